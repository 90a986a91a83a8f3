// Collector of the camera parameters of a 3D stream: coded scale and offset of every
// ordered pair of views, from the VPS or from the slice headers of texture slices. It
// checks that all texture slices of one POC agree, lends the tables to depth slices and
// writes them as a text table (the camera table file).
//
// Everything the collector needs from the VPS is copied when it is set up, so a later
// VPS that replaces the first one does not leave it with a dangling pointer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "TLibCommon/CommonDef.h"

class TComVPS;
class TComSlice;

class CamParamCollector {
public:
  CamParamCollector() = default;
  ~CamParamCollector() = default;
  CamParamCollector(const CamParamCollector&) = delete;
  CamParamCollector& operator=(const CamParamCollector&) = delete;

  // Sets the collector up from the first VPS of the run; logFile (not owned) may be null.
  void init(std::FILE* logFile, const TComVPS* vps);
  bool isInitialized() const { return m_isInitialized; }
  // Makes the collector inactive again (teardown); the file is the caller's to close.
  void uninit();

  // Takes the camera parameters of a decoded slice (depth slices are ignored).
  void collectFromSlice(const TComSlice* slice);
  // Writes the rows of POC poc (and the header at the first POC) to the file.
  void printForPoc(int poc);

  int getLastPoc() const { return m_lastPoc; }
  bool getCpInSliceHeader() const { return m_cpInSliceHeader; }
  // [a][b]: with a < b the value of view b towards view a, with a > b the inverse value.
  const int (*getCodedScale() const)[MAX_NUM_LAYERS] { return m_codedScale; }
  const int (*getCodedOffset() const)[MAX_NUM_LAYERS] { return m_codedOffset; }

private:
  int& received(int a, int b) { return m_receivedIdc[static_cast<size_t>(a) * (m_maxViewIndex + 1) + b]; }
  // Stores or checks one pair of values received in a slice header.
  void xSetOrCheck(int a, int b, int scale, int offset);

  bool m_isInitialized = false;
  std::FILE* m_logFile = nullptr;
  int m_codedScale[MAX_NUM_LAYERS][MAX_NUM_LAYERS] = {};
  int m_codedOffset[MAX_NUM_LAYERS][MAX_NUM_LAYERS] = {};
  // (m_maxViewIndex + 1)^2 entries: -1 from the VPS, 1 received for the current POC, 0 not
  // received. Empty until init.
  std::vector<int> m_receivedIdc;
  int m_maxViewIndex = -1;
  int m_lastPoc = -1;
  int m_firstPoc = -2;
  bool m_cpInSliceHeader = false;

  // Copied from the VPS at init, by view order index.
  int m_cpPrecision = 0;
  bool m_cpPresentFlag[MAX_NUM_LAYERS] = {};
  bool m_cpInSliceSegmentHeaderFlag[MAX_NUM_LAYERS] = {};
  int m_viewIdVal[MAX_NUM_LAYERS] = {};
};
