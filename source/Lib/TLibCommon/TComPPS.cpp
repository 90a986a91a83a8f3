/*
 * Range-checked reads of the stored tile sizes, and construction of the parameter set, which
 * allocates its scaling list at once so the accessors have one.
 */
#include "TLibCommon/TComPPS.h"

TComPPS::TComPPS() : m_scalingList(new TComScalingList) {}

TComPPS::~TComPPS() = default;

int TComPPS::getTileColumnWidth(int i) const {
  ALWAYS_ASSERT_MSG(i >= 0 && i < static_cast<int>(m_tileColumnWidth.size()), "tile column %d was not signalled", i);
  return m_tileColumnWidth[i];
}

int TComPPS::getTileRowHeight(int i) const {
  ALWAYS_ASSERT_MSG(i >= 0 && i < static_cast<int>(m_tileRowHeight.size()), "tile row %d was not signalled", i);
  return m_tileRowHeight[i];
}
