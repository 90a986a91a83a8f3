// Camera parameters of the VPS 3D extension (vps_3d_extension(), H.265 I.7.3.2.1.7),
// indexed by view order index.
#pragma once

#include <array>
#include <vector>

#include "TLibCommon/CommonDef.h"

class TComVps3dExt {
public:
  // One row of coded values of a view: [0][m] towards view m, [1][m] the inverse value.
  using CamParRow = std::array<std::array<int, MAX_NUM_LAYERS>, 2>;

  bool isAllocated() const { return m_allocated; }
  int getNumViews() const { return static_cast<int>(m_cpPresentFlag.size()); }

  // Tables for numViews view order indices, every flag false and every value 0.
  void allocCamParTables(int numViews) {
    ALWAYS_ASSERT_MSG(numViews >= 0 && numViews <= MAX_NUM_LAYERS, "NumViews = %d out of range", numViews);
    m_allocated = true;
    m_cpPrecision = 0;
    m_cpPresentFlag.assign(numViews, false);
    m_cpInSliceSegmentHeaderFlag.assign(numViews, false);
    CamParRow zero{};
    m_codedScale.assign(numViews, zero);
    m_codedOffset.assign(numViews, zero);
  }

  // Stores the parameters of view v from the parser's tables, [a][b] with a < b the value
  // of view b towards a and [b][a] its inverse.
  void setCamParsForView(int v, bool present, int precision, bool inSliceHeader, const int (*scale)[MAX_NUM_LAYERS],
                         const int (*offset)[MAX_NUM_LAYERS]) {
    ALWAYS_ASSERT_MSG(v >= 0 && v < getNumViews(), "view order index %d beyond NumViews = %d", v, getNumViews());
    if (v != 0 && !inSliceHeader) ALWAYS_ASSERT(scale != nullptr && offset != nullptr);
    if (v == 0) {
      m_cpPrecision = 0;
      m_cpPresentFlag[v] = false;
      m_cpInSliceSegmentHeaderFlag[v] = false;
      return;
    }
    m_cpPrecision = precision;
    m_cpPresentFlag[v] = present;
    m_cpInSliceSegmentHeaderFlag[v] = inSliceHeader;
    if (inSliceHeader) return;
    for (int m = 0; m < v; m++) {
      m_codedScale[v][0][m] = scale[m][v];
      m_codedScale[v][1][m] = scale[v][m];
      m_codedOffset[v][0][m] = offset[m][v];
      m_codedOffset[v][1][m] = offset[v][m];
    }
  }

  int getCpPrecision() const { return m_cpPrecision; }
  // View order indices up to 62 may be asked for; those beyond the tables read as absent.
  bool getCpPresentFlag(int v) const { return inTable(v) && m_cpPresentFlag[v]; }
  bool getCpInSliceSegmentHeaderFlag(int v) const { return inTable(v) && m_cpInSliceSegmentHeaderFlag[v]; }
  // Coded scale (offset) of view v: inverse 0 towards view m, 1 the inverse value.
  int getCodedScale(int v, int inverse, int m) const { return value(m_codedScale, v, inverse, m); }
  int getCodedOffset(int v, int inverse, int m) const { return value(m_codedOffset, v, inverse, m); }

private:
  bool inTable(int v) const {
    ALWAYS_ASSERT_MSG(v >= 0 && v < MAX_NUM_LAYERS, "view order index %d out of range", v);
    return v < getNumViews();
  }
  int value(const std::vector<CamParRow>& table, int v, int inverse, int m) const {
    ALWAYS_ASSERT((inverse == 0 || inverse == 1) && m >= 0 && m < MAX_NUM_LAYERS);
    return inTable(v) ? table[v][inverse][m] : 0;
  }

  bool m_allocated = false;
  int m_cpPrecision = 0;
  std::vector<bool> m_cpPresentFlag;               // [view order index]
  std::vector<bool> m_cpInSliceSegmentHeaderFlag;  // [view order index]
  std::vector<CamParRow> m_codedScale;             // [view order index][0 / 1][view order index]
  std::vector<CamParRow> m_codedOffset;
};
