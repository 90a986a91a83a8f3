// ref_pic_lists_modification() of a slice segment header (H.265 7.3.6.2).
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"

// Plain storage for two flags and two index arrays. Setting a flag does not touch the indices, so
// a reader should consult the flag first.
class TComRefPicListModification {
public:
  // Capacity of each index array; valid entries are 0 to 31.
  static const int MAX_LIST_ENTRIES = 32;

  TComRefPicListModification() = default;
  virtual ~TComRefPicListModification() = default;

  bool getRefPicListModificationFlagL0() const { return m_refPicListModificationFlagL0; }
  void setRefPicListModificationFlagL0(bool flag) { m_refPicListModificationFlagL0 = flag; }
  bool getRefPicListModificationFlagL1() const { return m_refPicListModificationFlagL1; }
  void setRefPicListModificationFlagL1(bool flag) { m_refPicListModificationFlagL1 = flag; }
  // List 0 selects L0 and any other value selects L1, as in getRefPicSetIdx.
  bool getRefPicListModificationFlag(int list) const {
    return list == 0 ? m_refPicListModificationFlagL0 : m_refPicListModificationFlagL1;
  }

  uint32_t getRefPicSetIdxL0(int idx) const { return m_refPicSetIdxL0[checkedIdx(idx)]; }
  void setRefPicSetIdxL0(int idx, uint32_t refPicSetIdx) { m_refPicSetIdxL0[checkedIdx(idx)] = refPicSetIdx; }
  uint32_t getRefPicSetIdxL1(int idx) const { return m_refPicSetIdxL1[checkedIdx(idx)]; }
  void setRefPicSetIdxL1(int idx, uint32_t refPicSetIdx) { m_refPicSetIdxL1[checkedIdx(idx)] = refPicSetIdx; }
  uint32_t getRefPicSetIdx(int list, int idx) const {
    return list == 0 ? getRefPicSetIdxL0(idx) : getRefPicSetIdxL1(idx);
  }

private:
  // Every entry access passes through here, so an index outside the arrays stops the run instead
  // of reaching other members.
  static int checkedIdx(int i) {
    ALWAYS_ASSERT(i >= 0 && i < MAX_LIST_ENTRIES);
    return i;
  }

  bool m_refPicListModificationFlagL0 = false;
  bool m_refPicListModificationFlagL1 = false;
  // Entries start at zero, so an unset one reads as index 0.
  uint32_t m_refPicSetIdxL0[MAX_LIST_ENTRIES] = {};
  uint32_t m_refPicSetIdxL1[MAX_LIST_ENTRIES] = {};
};
