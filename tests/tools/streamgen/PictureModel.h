// What the writer remembers of a coded picture, per 4x4 luma unit: the size and shape of
// the coding unit covering it, intra or inter, skip, intra luma mode and residual
// prediction weight. It answers the neighbour questions of the context selection and the
// most probable modes, and it is the texture CU tree that depth partition prediction and
// the texture-inherited candidate look at.
#pragma once

#include <cstdint>
#include <vector>

#include "StreamTypes.h"

struct UnitState {
  int8_t log2Cu = -1;  // -1: not coded yet
  uint8_t partMode = PART_2Nx2N;
  bool intra = false;
  bool skip = false;
  uint8_t intraMode = 1;  // luma direction; 37 wedgelet, 38 contour
  uint8_t arpWeight = 0;
};

class PictureModel {
public:
  PictureModel(int width, int height, int log2Ctb, int poc, int layerId);

  int width() const { return m_width; }
  int height() const { return m_height; }
  int log2Ctb() const { return m_log2Ctb; }
  int poc() const { return m_poc; }
  int layerId() const { return m_layerId; }

  // The unit covering luma sample (x, y); null outside the picture or not coded yet.
  const UnitState* at(int x, int y) const;
  // Writes the state into every unit of the square block.
  void fill(int x0, int y0, int size, const UnitState& state);
  void setIntraMode(int x0, int y0, int size, int mode);

  // Coded CU counts, for checking a picture's planned content.
  int numIntraCus() const { return m_numIntra; }
  int numInterCus() const { return m_numInter; }
  void countCu(bool intra) { (intra ? m_numIntra : m_numInter)++; }

private:
  UnitState* unit(int x, int y);

  int m_width, m_height, m_log2Ctb, m_poc, m_layerId;
  int m_unitsPerRow;
  std::vector<UnitState> m_units;
  int m_numIntra = 0, m_numInter = 0;
};
