// Motion of one reference list for the minimum partitions of a CTU or a coding unit:
// vectors, vector differences and reference indices in z-scan order, the list's AMVP
// predictors, and the motion compression of finished pictures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TLibCommon/TComAlignedArray.h"
#include "TLibCommon/TComMv.h"
#include "TLibCommon/TComMvField.h"
#include "TLibCommon/TComMvpCandList.h"
#include "TLibCommon/TypeDef.h"

// Runs of consecutive z-scan partitions covered by one prediction unit.
struct TComPuRuns {
  uint32_t start[6];  // offsets relative to the prediction unit's first partition
  uint32_t length[6];
  int count = 0;
};

// The partitions of prediction unit puIdx of a CU of the given shape, relative to the
// unit's first partition, for a CU of 4 x quadrant partitions. A shape outside 0..7,
// or a puIdx other than 0 or 1 for an asymmetric shape, ends the run.
TComPuRuns getPuRuns(int shape, uint32_t puIdx, uint32_t quadrant);

class TComMotionInfo {
public:
  TComMotionInfo() = default;
  TComMotionInfo(const TComMotionInfo&) = delete;
  TComMotionInfo& operator=(const TComMotionInfo&) = delete;

  // Owned arrays for numPartitions partitions (vectors zero, reference indices -1).
  void create(uint32_t numPartitions);
  void destroy();
  // Every vector and difference zero, every reference index -1.
  void clear();

  // Points the three arrays into src's at a partition offset (owns nothing then).
  void linkToWithOffset(const TComMotionInfo* src, uint32_t partOffset);
  void setNumPartition(uint32_t n) { m_uiNumPartition = n; }
  uint32_t getNumPartition() const { return m_uiNumPartition; }
  bool ownsArrays() const { return m_mvStore.data() != nullptr; }

  const TComMv& getMv(uint32_t idx) const { return m_pcMv[idx]; }
  const TComMv& getMvd(uint32_t idx) const { return m_pcMvd[idx]; }
  int getRefIdx(uint32_t idx) const { return m_piRefIdx[idx]; }
  TComMvField getMvField(uint32_t idx) const { return TComMvField(m_pcMv[idx], m_piRefIdx[idx]); }
  TComMv* getMvArray() { return m_pcMv; }
  TComMv* getMvdArray() { return m_pcMvd; }
  int8_t* getRefIdxArray() { return m_piRefIdx; }
  const TComMv* getMvArray() const { return m_pcMv; }
  const TComMv* getMvdArray() const { return m_pcMvd; }
  const int8_t* getRefIdxArray() const { return m_piRefIdx; }

  TComMvpCandList* getAMVPInfo() { return &m_cAMVPInfo; }
  const TComMvpCandList* getAMVPInfo() const { return &m_cAMVPInfo; }

  // Prediction-unit fills: the partitions of PU puIdx of a CU of the given shape whose
  // first partition is absPartIdx; the CU covers m_uiNumPartition >> (2 x depth)
  // partitions of this store.
  void setAllMv(const TComMv& mv, PartSize shape, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx);
  void setAllMvd(const TComMv& mvd, PartSize shape, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx);
  void setAllRefIdx(int refIdx, PartSize shape, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx);
  void setAllMvField(const TComMvField& mvField, PartSize shape, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx);
  // The same with the quadrant size given (partitions in a quarter of the CU).
  void fillMvFieldByShape(const TComMvField* mvField, const TComMv* mvd, PartSize shape, uint32_t absPartIdx,
                          uint32_t quadrant, uint32_t puIdx);

  // Vector and reference index of mvField into every partition of the width x height
  // luma rectangle whose top-left is partition partIdx of a coding unit; the coding unit
  // starts at z-scan index absZ of its CTU, whose minimum units are unit x unit luma
  // samples (partition indices relative to the coding unit).
  void fillRect(uint32_t absZ, uint32_t unit, uint32_t partIdx, const TComMvField& mvField, int width, int height);

  // Copies, for each aligned run of n x n partitions in z-scan order, the vector, the
  // reference index and the prediction-mode entry of the run's first partition into
  // the whole run.
  void compressToGrid(int8_t* predModes, int n);

private:
  static void checkRefIdx(int refIdx) {
    ALWAYS_ASSERT_MSG(refIdx >= NOT_VALID && refIdx < MAX_NUM_REF, "reference index %d", refIdx);
  }

  TComMv* m_pcMv = nullptr;
  TComMv* m_pcMvd = nullptr;
  int8_t* m_piRefIdx = nullptr;
  uint32_t m_uiNumPartition = 0;
  TComMvpCandList m_cAMVPInfo;

  TComAlignedArray<TComMv> m_mvStore;
  TComAlignedArray<TComMv> m_mvdStore;
  TComAlignedArray<int8_t> m_refIdxStore;
};
