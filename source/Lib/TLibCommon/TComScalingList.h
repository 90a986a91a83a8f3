// Scaling lists of an SPS or PPS: 4 sizes with 6, 6, 6 and 2 matrices and their DC values.
// Matrix 3 of 32x32 shares the storage of matrix 1, so that the inter luma 32x32 lookup
// through the inter offset 3 finds the second coded 32x32 list.
#pragma once

#include <memory>

#include "TLibCommon/TComRomTables.h"

class TComScalingList {
public:
  TComScalingList();
  virtual ~TComScalingList() = default;
  TComScalingList(const TComScalingList&) = delete;
  TComScalingList& operator=(const TComScalingList&) = delete;

  // Coefficients of [sizeId][listId]: min(coefficient count, 64) entries in raster order.
  int* getScalingListAddress(uint32_t sizeId, uint32_t listId);
  const int* getScalingListAddress(uint32_t sizeId, uint32_t listId) const;
  int getScalingListDC(uint32_t sizeId, uint32_t listId) const { return m_scalingListDC[sizeId][listId]; }
  void setScalingListDC(uint32_t sizeId, uint32_t listId, int v) { m_scalingListDC[sizeId][listId] = v; }
  int getRefMatrixId(uint32_t sizeId, uint32_t listId) const { return m_refMatrixId[sizeId][listId]; }
  void setRefMatrixId(uint32_t sizeId, uint32_t listId, int v) { m_refMatrixId[sizeId][listId] = v; }

  // Copies DC values, reference ids and coefficients of every matrix.
  void copyFrom(const TComScalingList& src);
  // Sets matrix [sizeId][listId] to its default and its DC value to 16.
  void setDefaultScalingList(uint32_t sizeId, uint32_t listId);
  // The default coefficient array of [sizeId][listId].
  static const int* getScalingListDefaultAddress(uint32_t sizeId, uint32_t listId);
  // Number of coefficients stored per matrix of sizeId (16 or 64).
  static uint32_t storedCoefNum(uint32_t sizeId) {
    return g_scalingListCoefNum[sizeId] < 64 ? g_scalingListCoefNum[sizeId] : 64;
  }

private:
  static void checkIds(uint32_t sizeId, uint32_t listId);

  int m_scalingListDC[SCALING_LIST_SIZE_NUM][SCALING_LIST_NUM] = {};
  int m_refMatrixId[SCALING_LIST_SIZE_NUM][SCALING_LIST_NUM] = {};
  std::unique_ptr<int[]> m_coef[SCALING_LIST_SIZE_NUM][SCALING_LIST_NUM];  // null for the aliased and absent lists
  int* m_list[SCALING_LIST_SIZE_NUM][SCALING_LIST_NUM] = {};               // what each [size][list] refers to
};
