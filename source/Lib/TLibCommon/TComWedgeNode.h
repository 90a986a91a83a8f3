// A wedgelet pattern index with the indices of its refinements (used by no decoding path;
// the node lists stay empty).
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"

static const uint32_t DMM_NUM_WEDGE_REFINES = 8;

class TComWedgeNode {
public:
  TComWedgeNode() {
    for (uint32_t i = 0; i < DMM_NUM_WEDGE_REFINES; i++) m_refineIdx[i] = -1;
  }
  virtual ~TComWedgeNode() = default;

  int getPatternIdx() const { return m_patternIdx; }
  void setPatternIdx(int idx) { m_patternIdx = idx; }
  int getRefineIdx(uint32_t uiPos) const {
    ALWAYS_ASSERT(uiPos < DMM_NUM_WEDGE_REFINES);
    return m_refineIdx[uiPos];
  }
  void setRefineIdx(int idx, uint32_t uiPos) {
    ALWAYS_ASSERT(uiPos < DMM_NUM_WEDGE_REFINES);
    m_refineIdx[uiPos] = idx;
  }

private:
  int m_patternIdx = -1;
  int m_refineIdx[DMM_NUM_WEDGE_REFINES];
};
