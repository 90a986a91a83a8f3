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

  // Owned arrays for numPartitions partitions (vectors zero, reference indices -1). The
  // implicit-disparity parts of the vectors are stored only once a vector that carries
  // one is written (or allocateImplicitDisparities asks for them): layers without the
  // 3D tools never hold them. With sharedDifferences 0 or 1 the vector differences live
  // in a buffer of a CTU's worth that every store created so shares (one per list): a
  // difference is only read while its CU is decoded, one CU at a time.
  void create(uint32_t numPartitions, int sharedDifferences = -1);
  void destroy();
  // Every vector and difference zero, every reference index -1.
  void clear();
  // Storage for the implicit-disparity parts of this store's vectors (all clear).
  void allocateImplicitDisparities();
  bool hasImplicitDisparities() const { return m_owner != nullptr && m_owner->m_idv != nullptr; }

  // Points the arrays into src's at a partition offset (owns nothing then).
  void linkToWithOffset(TComMotionInfo* src, uint32_t partOffset);
  void setNumPartition(uint32_t n) { m_uiNumPartition = n; }
  uint32_t getNumPartition() const { return m_uiNumPartition; }
  bool ownsArrays() const { return m_mvStore.data() != nullptr; }

  TComMv getMv(uint32_t idx) const {
    TComMv mv(m_pcMv[idx].hor, m_pcMv[idx].ver);
    if (hasImplicitDisparities()) {
      const StoredIdv& d = m_owner->m_idv[m_offset + idx];
      mv.setIDVFlag(d.flag);
      mv.setIDVHor(d.hor);
      mv.setIDVVer(d.ver);
      mv.setIDVVId(d.viewId);
    }
    return mv;
  }
  // The two components alone (no implicit disparity).
  int getMvHor(uint32_t idx) const { return m_pcMv[idx].hor; }
  int getMvVer(uint32_t idx) const { return m_pcMv[idx].ver; }
  TComMv getMvd(uint32_t idx) const { return TComMv(m_pcMvd[idx].hor, m_pcMvd[idx].ver); }
  int getRefIdx(uint32_t idx) const { return m_piRefIdx[idx]; }
  TComMvField getMvField(uint32_t idx) const { return TComMvField(getMv(idx), m_piRefIdx[idx]); }
  // One partition's vector (its implicit disparity included) or difference.
  void setMv(uint32_t idx, const TComMv& mv) { xFillMv(idx, 1, mv); }
  void setMvd(uint32_t idx, const TComMv& mvd) {
    m_pcMvd[idx] = StoredMv{static_cast<int16_t>(mvd.getHor()), static_cast<int16_t>(mvd.getVer())};
  }
  const void* mvArray() const { return m_pcMv; }
  int8_t* getRefIdxArray() { return m_piRefIdx; }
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
  // The same with the quadrant size given (partitions in a quarter of the CU); mvField,
  // mvd or mv may be null.
  void fillMvFieldByShape(const TComMvField* mvField, const TComMv* mvd, PartSize shape, uint32_t absPartIdx,
                          uint32_t quadrant, uint32_t puIdx, const TComMv* mv = nullptr);

  // Vector and reference index of mvField into every partition of the width x height
  // luma rectangle whose top-left is partition partIdx of a coding unit; the coding unit
  // starts at z-scan index absZ of its CTU, whose minimum units are unit x unit luma
  // samples (partition indices relative to the coding unit).
  void fillRect(uint32_t absZ, uint32_t unit, uint32_t partIdx, const TComMvField& mvField, int width, int height);

  // Copies, for each aligned run of n x n partitions in z-scan order, the vector, the
  // reference index and the prediction-mode entry (unless predModes is null) of the run's
  // first partition into the whole run.
  void compressToGrid(int8_t* predModes, int n);

private:
  // A vector as stored: its two components; the implicit-disparity part in m_idv.
  struct StoredMv {
    int16_t hor;
    int16_t ver;
  };
  struct StoredIdv {
    bool flag;
    int16_t hor;
    int16_t ver;
    int16_t viewId;
  };
  static void checkRefIdx(int refIdx) {
    ALWAYS_ASSERT_MSG(refIdx >= NOT_VALID && refIdx < MAX_NUM_REF, "reference index %d", refIdx);
  }
  static bool carriesImplicitDisparity(const TComMv& mv) {
    return mv.getIDVFlag() || mv.getIDVHor() != 0 || mv.getIDVVer() != 0 || mv.getIDVVId() != 0;
  }
  // Writes mv into count partitions from idx.
  void xFillMv(uint32_t idx, uint32_t count, const TComMv& mv);
  static StoredMv* sharedDifferenceBuffer(int list);

  StoredMv* m_pcMv = nullptr;
  StoredMv* m_pcMvd = nullptr;
  int8_t* m_piRefIdx = nullptr;
  uint32_t m_uiNumPartition = 0;
  TComMvpCandList m_cAMVPInfo;
  // The store whose arrays these are (this store, or the one linked to) and the offset
  // of partition 0 in them.
  TComMotionInfo* m_owner = nullptr;
  uint32_t m_offset = 0;

  TComAlignedArray<StoredMv> m_mvStore;
  TComAlignedArray<StoredMv> m_mvdStore;
  TComAlignedArray<int8_t> m_refIdxStore;
  TComAlignedArray<StoredIdv> m_idvStore;
  StoredIdv* m_idv = nullptr;  // m_idvStore's data, null while none is stored
};
