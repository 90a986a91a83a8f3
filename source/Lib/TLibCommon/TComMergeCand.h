// One slot of the 3D merge candidate list: motion of both lists, inter direction and
// the view-synthesis and sub-PU flags.
#pragma once

#include <cstdint>

#include "TLibCommon/TComMvField.h"

class TComMergeCand {
public:
  TComMergeCand() { reset(); }

  void reset() {
    m_bAvailable = false;
    m_cMvField[0] = TComMvField();
    m_cMvField[1] = TComMvField();
    m_uDir = 0;
    m_iVspFlag = 0;
    m_bSPIVMPFlag = false;
  }
  // Fills the slot (mvFields holds list 0 and list 1) and marks it available.
  void set(const TComMvField mvFields[2], uint8_t interDir, int vspFlag, bool subPuFlag) {
    m_bAvailable = true;
    m_cMvField[0] = mvFields[0];
    m_cMvField[1] = mvFields[1];
    m_uDir = interDir;
    m_iVspFlag = vspFlag;
    m_bSPIVMPFlag = subPuFlag;
  }
  // Writes the slot as candidate i of the merge list outputs.
  void writeToList(int i, TComMvField* mvFields, uint8_t* interDirs, int* vspFlags, bool* subPuFlags) const {
    mvFields[2 * i] = m_cMvField[0];
    mvFields[2 * i + 1] = m_cMvField[1];
    interDirs[i] = m_uDir;
    vspFlags[i] = m_iVspFlag;
    subPuFlags[i] = m_bSPIVMPFlag;
  }

  bool isAvailable() const { return m_bAvailable; }
  // Pruning takes a candidate out of the list and keeps its motion.
  void setAvailable(bool b) { m_bAvailable = b; }
  const TComMvField& getMvField(int list) const { return m_cMvField[list & 1]; }
  uint8_t getInterDir() const { return m_uDir; }
  int getVspFlag() const { return m_iVspFlag; }
  bool getSubPuFlag() const { return m_bSPIVMPFlag; }

private:
  bool m_bAvailable = false;
  TComMvField m_cMvField[2];
  uint8_t m_uDir = 0;
  int m_iVspFlag = 0;
  bool m_bSPIVMPFlag = false;
};
