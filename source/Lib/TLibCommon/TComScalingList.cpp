/*
 * Keeps the coefficient arrays of the scaling lists and reaches them through a pointer table, so
 * that two list ids can refer to one array. The constructor allocates the arrays and sets up the
 * table; lookups, copies and defaults then go through the table and never reallocate.
 */
#include "TLibCommon/TComScalingList.h"

#include <algorithm>

#include "TLibCommon/CommonDef.h"

TComScalingList::TComScalingList() {
  for (uint32_t sizeId = 0; sizeId < SCALING_LIST_SIZE_NUM; sizeId++) {
    for (uint32_t listId = 0; listId < g_scalingListMatrixCount[sizeId]; listId++) {
      // The trailing () zero-fills the array, so a list reads as zeros until it is copied or set
      // to its default.
      m_coef[sizeId][listId].reset(new int[storedCoefNum(sizeId)]());
      m_list[sizeId][listId] = m_coef[sizeId][listId].get();
    }
  }
  // 32x32: lists 2, 4 and 5 do not exist; list 3 (inter luma) is list 1.
  m_list[3][3] = m_list[3][1];
}

void TComScalingList::checkIds(uint32_t sizeId, uint32_t listId) {
  ALWAYS_ASSERT_MSG(sizeId < SCALING_LIST_SIZE_NUM && listId < SCALING_LIST_NUM, "scaling list [%u][%u] does not exist",
                    sizeId, listId);
}

int* TComScalingList::getScalingListAddress(uint32_t sizeId, uint32_t listId) {
  checkIds(sizeId, listId);
  // The range check accepts 32x32 ids 2, 4 and 5, whose pointers stay null, so the null check is
  // what catches them.
  int* p = m_list[sizeId][listId];
  ALWAYS_ASSERT_MSG(p != nullptr, "scaling list [%u][%u] does not exist", sizeId, listId);
  return p;
}

const int* TComScalingList::getScalingListAddress(uint32_t sizeId, uint32_t listId) const {
  return const_cast<TComScalingList*>(this)->getScalingListAddress(sizeId, listId);
}

void TComScalingList::copyFrom(const TComScalingList& src) {
  for (uint32_t sizeId = 0; sizeId < SCALING_LIST_SIZE_NUM; sizeId++) {
    for (uint32_t listId = 0; listId < g_scalingListMatrixCount[sizeId]; listId++) {
      m_scalingListDC[sizeId][listId] = src.m_scalingListDC[sizeId][listId];
      m_refMatrixId[sizeId][listId] = src.m_refMatrixId[sizeId][listId];
      // Copies values, not pointers, so each object keeps its own arrays; 32x32 list 3 follows
      // through the shared array.
      std::copy_n(src.m_list[sizeId][listId], storedCoefNum(sizeId), m_list[sizeId][listId]);
    }
  }
}

const int* TComScalingList::getScalingListDefaultAddress(uint32_t sizeId, uint32_t listId) {
  switch (sizeId) {
    case 0:
      return g_defaultScalingList4x4;
    case 1:
    case 2:
      return listId < 3 ? g_defaultScalingListIntra8x8 : g_defaultScalingListInter8x8;
    case 3:
      // 32x32 has a single intra list, so id 1 already takes the inter default, as does its alias
      // 3.
      return listId < 1 ? g_defaultScalingListIntra8x8 : g_defaultScalingListInter8x8;
    default:
      ALWAYS_ASSERT(0);
  }
  return nullptr;
}

void TComScalingList::setDefaultScalingList(uint32_t sizeId, uint32_t listId) {
  std::copy_n(getScalingListDefaultAddress(sizeId, listId), storedCoefNum(sizeId),
              getScalingListAddress(sizeId, listId));
  setScalingListDC(sizeId, listId, 16);
}
