// Neighbour access of a coding unit (H.265 6.4: availability across CTUs, slices and
// tiles), QP prediction (8.6.1) and what the parser derives from neighbours: the most
// probable intra modes, the chroma candidates and the context selections of the split,
// skip and residual-prediction flags, the IC flag's presence, the depth samples of depth
// intra skip and the coefficient scan.
#include <algorithm>
#include <cstdlib>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

// ---------------------------------------------------------------------------------------
// Neighbour access
// ---------------------------------------------------------------------------------------

const TComDataCU* TComDataCU::currentCtu() const {
  // A sub-CU view numbers partitions from its own origin, so neighbours outside the CU have to be
  // read through the picture's CTU object with CTU-relative indices.
  return m_isSubCuView ? m_pcPic->getCtu(m_ctuRsAddr) : this;
}

// A candidate CTU that is null or has no slice counts as unavailable. Otherwise the partition must
// not precede the start of the current slice and must share the current CTU's tile.
bool TComDataCU::isAvailableInOtherCtu(const TComDataCU* ctu, uint32_t partIdxInCtu, uint32_t curPartIdx) const {
  if (ctu == nullptr || ctu->getSlice() == nullptr) return false;
  const TComPicSym* sym = m_pcPic->getPicSym();
  // The sum is formed in signed 64 bits so that the comparison with the slice start cannot wrap.
  const int64_t addr = static_cast<int64_t>(ctu->getSCUAddr()) + partIdxInCtu;
  if (addr < currentCtu()->m_sliceStart) return false;
  return sym->getTileIdxMap(ctu->getCtuRsAddr()) == sym->getTileIdxMap(m_ctuRsAddr);
}

// curPartIdx is a z-order index within the CTU. The returned partIdx belongs to the returned
// object: relative to the CU when this is returned, relative to the CTU otherwise. Callers must
// test the pointer before using the index.
const TComDataCU* TComDataCU::findLeftPu(uint32_t& partIdx, uint32_t curPartIdx, bool enforceSliceRestriction,
                                         bool enforceTileRestriction) const {
  const uint32_t u = m_unitsPerRow;
  const uint32_t r = toRaster(curPartIdx);
  if (r % u != 0) {
    partIdx = toZ(r - 1);
    // The row width is a power of two, so XOR modulo it is zero exactly when both positions share
    // a column. With 16 units per row, origin 4 and r 20 give 16, and 16 % 16 is 0.
    if (((r ^ toRaster(m_absZIdxInCtu)) % u) == 0) return currentCtu();  // on the CU's left edge
    partIdx -= m_absZIdxInCtu;
    return this;
  }
  // From column 0 the neighbour is the last column of the same row in the left CTU: with 16 units
  // per row, r 32 becomes 47, which is row 2, column 15.
  partIdx = toZ(r + u - 1);
  const TComDataCU* left = m_pCtuLeft;
  if (enforceSliceRestriction || enforceTileRestriction) {
    if (left == nullptr || left->getSlice() == nullptr) return nullptr;
    const TComPicSym* sym = m_pcPic->getPicSym();
    if (enforceSliceRestriction && static_cast<int64_t>(left->getSCUAddr()) + partIdx < currentCtu()->m_sliceStart)
      return nullptr;
    if (enforceTileRestriction && sym->getTileIdxMap(left->getCtuRsAddr()) != sym->getTileIdxMap(m_ctuRsAddr))
      return nullptr;
  }
  return left;
}

// Works like findLeftPu one row up, with the same rule for partIdx. stopAtCtuBoundary makes
// everything above the CTU count as missing, whatever the two restriction flags say.
const TComDataCU* TComDataCU::findAbovePu(uint32_t& partIdx, uint32_t curPartIdx, bool enforceSliceRestriction,
                                          bool stopAtCtuBoundary, bool enforceTileRestriction) const {
  const uint32_t u = m_unitsPerRow;
  const uint32_t r = toRaster(curPartIdx);
  if (r >= u) {
    partIdx = toZ(r - u);
    // An XOR below the row width means that the row bits agree: with 16 units per row, 35 ^ 32 is
    // 3, so both lie in row 2.
    if ((r ^ toRaster(m_absZIdxInCtu)) < u) return currentCtu();  // on the CU's top edge
    partIdx -= m_absZIdxInCtu;
    return this;
  }
  if (stopAtCtuBoundary) return nullptr;
  // Moves to the bottom row of the CTU above, keeping the column: with 256 partitions in rows of
  // 16, r 3 becomes 243, which is row 15, column 3.
  partIdx = toZ(r + m_numPartInCtu - u);
  const TComDataCU* above = m_pCtuAbove;
  if (enforceSliceRestriction || enforceTileRestriction) {
    if (above == nullptr || above->getSlice() == nullptr) return nullptr;
    const TComPicSym* sym = m_pcPic->getPicSym();
    if (enforceSliceRestriction && static_cast<int64_t>(above->getSCUAddr()) + partIdx < currentCtu()->m_sliceStart)
      return nullptr;
    if (enforceTileRestriction && sym->getTileIdxMap(above->getCtuRsAddr()) != sym->getTileIdxMap(m_ctuRsAddr))
      return nullptr;
  }
  return above;
}

// Chooses among four places by whether r lies in the first column or first row of the CTU.
// Candidates from another CTU pass through isAvailableInOtherCtu; partIdx is already written when
// that check fails, so a null result makes it meaningless.
const TComDataCU* TComDataCU::findAboveLeftPu(uint32_t& partIdx, uint32_t curPartIdx) const {
  const uint32_t u = m_unitsPerRow, P = m_numPartInCtu;
  const uint32_t r = toRaster(curPartIdx);
  const TComDataCU* cand;
  if (r % u != 0) {
    if (r >= u) {
      partIdx = toZ(r - u - 1);
      // On the CU's top row or left column the diagonal neighbour is outside the CU, so the CTU is
      // returned with the index left CTU-relative.
      if (sameRowOrCol(r, toRaster(m_absZIdxInCtu))) return currentCtu();
      partIdx -= m_absZIdxInCtu;
      return this;
    }
    partIdx = toZ(r + P - u - 1);
    cand = m_pCtuAbove;
  } else if (r >= u) {
    // In column 0, r - 1 is the last column of the row before, which is the diagonal position once
    // read in the left CTU: r 32 gives 31, row 1, column 15.
    partIdx = toZ(r - 1);
    cand = m_pCtuLeft;
  } else {
    partIdx = toZ(P - 1);
    cand = m_pCtuAboveLeft;
  }
  return isAvailableInOtherCtu(cand, partIdx, curPartIdx) ? cand : nullptr;
}

const TComDataCU* TComDataCU::findAboveRightPu(uint32_t& partIdx, uint32_t partIdxRT) const {
  return findAboveRightPuWithOffset(partIdx, partIdxRT, 1);
}

const TComDataCU* TComDataCU::findBelowLeftPu(uint32_t& partIdx, uint32_t partIdxLB) const {
  return findBelowLeftPuWithOffset(partIdx, partIdxLB, 1);
}

// Looks offset units to the right of partIdxRT and one row up. partIdx stays NOT_VALID_PART on
// each null return, unlike in findAboveLeftPu.
const TComDataCU* TComDataCU::findAboveRightPuWithOffset(uint32_t& partIdx, uint32_t partIdxRT, uint32_t offset) const {
  const uint32_t u = m_unitsPerRow, P = m_numPartInCtu;
  const uint32_t r = toRaster(partIdxRT);
  const uint32_t col = r % u;
  partIdx = NOT_VALID_PART;
  if (m_ctuPelX + g_rasterToPixelX[r] + offset * m_unitSize >= picWidth()) return nullptr;
  if (col + offset < u) {
    if (r >= u) {
      const uint32_t cand = toZ(r - u + offset);
      // Z-order is decoding order inside the CTU. Partition 3 (row 1, column 1) would need row 0,
      // column 2, which is partition 4 and still to come; partition 2 needs partition 1, which is
      // done.
      if (partIdxRT <= cand) return nullptr;  // not decoded yet
      partIdx = cand;
      const uint32_t cuWidthUnits = m_puhWidth[0] / m_unitSize;
      const uint32_t rTopRight = toRaster(m_absZIdxInCtu) + cuWidthUnits - 1;
      // From the CU's top row or right column the above-right position falls outside the CU, so
      // the index must stay relative to the CTU.
      if (sameRowOrCol(r, rTopRight)) return currentCtu();
      partIdx -= m_absZIdxInCtu;
      return this;
    }
    const uint32_t cand = toZ(r + P - u + offset);
    if (!isAvailableInOtherCtu(m_pCtuAbove, cand, partIdxRT)) return nullptr;
    partIdx = cand;
    return m_pCtuAbove;
  }
  // Beyond the right edge and below the first row, the position belongs to the CTU on the right,
  // which is decoded later.
  if (r >= u) return nullptr;
  // Continues in the bottom row of the above-right CTU. With 16 units per row, column 15 and
  // offset 1 give 240, the first unit of row 15.
  const uint32_t cand = toZ(P - u + (col + offset - u));
  const TComDataCU* ar = m_pCtuAboveRight;
  if (ar == nullptr || ar->getSlice() == nullptr) return nullptr;
  const TComPicSym* sym = m_pcPic->getPicSym();
  // Raster position does not settle decoding order once tiles are used, so the two CTUs are
  // compared by their place in coding order.
  if (sym->getInverseCtuOrderMap(ar->getCtuRsAddr()) > sym->getInverseCtuOrderMap(m_ctuRsAddr)) return nullptr;
  if (!isAvailableInOtherCtu(ar, cand, partIdxRT)) return nullptr;
  partIdx = cand;
  return ar;
}

// Mirrors the above-right search: offset units down and one column to the left, with partIdx left
// at NOT_VALID_PART on each null return.
const TComDataCU* TComDataCU::findBelowLeftPuWithOffset(uint32_t& partIdx, uint32_t partIdxLB, uint32_t offset) const {
  const uint32_t u = m_unitsPerRow;
  const uint32_t r = toRaster(partIdxLB);
  const uint32_t row = r / u;
  partIdx = NOT_VALID_PART;
  if (m_ctuPelY + g_rasterToPixelY[r] + offset * m_unitSize >= picHeight()) return nullptr;
  // Rows below the CTU belong to a later CTU row and are not decoded yet.
  if (row + offset >= m_unitsPerColumn) return nullptr;
  if (r % u != 0) {
    const uint32_t cand = toZ(r + offset * u - 1);
    if (partIdxLB <= cand) return nullptr;  // not decoded yet
    partIdx = cand;
    const uint32_t cuHeightUnits = m_puhHeight[0] / m_unitSize;
    const uint32_t rBottomLeft = toRaster(m_absZIdxInCtu) + (cuHeightUnits - 1) * u;
    if (sameRowOrCol(r, rBottomLeft)) return currentCtu();
    partIdx -= m_absZIdxInCtu;
    return this;
  }
  // From column 0, this reaches the last column of the left CTU, offset rows down: with 16 units
  // per row, r 32 and offset 1 give 63, row 3, column 15.
  const uint32_t cand = toZ(r + (1 + offset) * u - 1);
  if (!isAvailableInOtherCtu(m_pCtuLeft, cand, partIdxLB)) return nullptr;
  partIdx = cand;
  return m_pCtuLeft;
}

// ---------------------------------------------------------------------------------------
// QP prediction
// ---------------------------------------------------------------------------------------

int TComDataCU::getLastValidPartIdx(int absPartIdx) const {
  // Walks backwards from the partition before absPartIdx past entries without a prediction mode. A
  // negative result means that nothing was found, as happens at once for absPartIdx 0.
  int p = absPartIdx - 1;
  while (p >= 0 && m_pePredMode[p] == MODE_NONE) {
    // Skips a whole block of the recorded depth at a time: with 256 partitions, depth 2 gives a
    // step of 16. The depth is capped to bound the shift, and the step is at least 1 so that the
    // loop ends.
    const uint32_t step = m_numPartInCtu >> (2 * std::min<uint32_t>(m_puhDepth[p], MAX_CU_DEPTH));
    p -= static_cast<int>(std::max(1u, step));
  }
  return p;
}

// Finds the QP of the last coded CU before the current quantization group, moving from the CU view
// to its CTU and then to earlier CTUs in coding order. It falls back to the slice QP wherever the
// QP history restarts.
int TComDataCU::getLastCodedQp(uint32_t absPartIdx) const {
  const uint32_t dqpDepth = m_pcSlice->getPPS()->getMaxCuDQPDepth();
  ALWAYS_ASSERT_MSG(dqpDepth <= g_uiMaxCUDepth, "diff_cu_qp_delta_depth %u", dqpDepth);
  // Number of partitions in a quantization group: a maximum depth of 4 and a delta QP depth of 1
  // give 1 << 6, or 64.
  const uint32_t G = 1u << (2 * (g_uiMaxCUDepth - dqpDepth));
  const TComPicSym* sym = m_pcPic->getPicSym();
  const int sliceQp = m_pcSlice->getSliceQp();
  const TComDataCU* cu = this;
  uint32_t i = absPartIdx;
  for (;;) {
    // Rounding down to the group start keeps QPs of the same group out of the prediction.
    const int p = cu->getLastValidPartIdx(static_cast<int>(i / G * G));
    // When the slice begins at this CTU and nothing precedes the group, p is -1 and the address
    // falls just below the slice start, which selects the slice QP.
    if (i < cu->m_uiNumPartition && static_cast<int64_t>(cu->getSCUAddr()) + p < cu->m_sliceStart) return sliceQp;
    if (p >= 0) return cu->getQP(static_cast<uint32_t>(p));
    if (cu->m_absZIdxInCtu > 0) {
      i = cu->m_absZIdxInCtu;
      cu = cu->currentCtu();
      continue;
    }
    const uint32_t ctu = cu->m_ctuRsAddr;
    const uint32_t ts = sym->getInverseCtuOrderMap(ctu);
    // QP history restarts at the first CTU of the picture, at the first CTU of a tile and, with
    // wavefront coding, at the start of a CTU row.
    if (ts == 0) return sliceQp;
    const uint32_t prev = sym->getCtuOrderMap(ts - 1);
    if (sym->getTileIdxMap(prev) != sym->getTileIdxMap(ctu)) return sliceQp;
    if (m_pcSlice->getPPS()->getEntropyCodingSyncEnabledFlag() && ctu % sym->getFrameWidthInCtus() == 0) return sliceQp;
    cu = m_pcPic->getCtu(prev);
    // A CTU never decoded in this picture (lost data) gives no QP history.
    if (cu == nullptr || cu->getSlice() == nullptr) return sliceQp;
    // One past the last partition, so the next pass searches the previous CTU from its end.
    i = m_numPartInCtu;
  }
}

// Averages the QPs to the left of and above the quantization group, rounding up: 30 and 33 give
// 32. A neighbour outside the current CTU is replaced by the last coded QP.
int TComDataCU::predictQp(uint32_t absPartIdx) const {
  const uint32_t dqpDepth = m_pcSlice->getPPS()->getMaxCuDQPDepth();
  ALWAYS_ASSERT_MSG(dqpDepth <= g_uiMaxCUDepth, "diff_cu_qp_delta_depth %u", dqpDepth);
  const uint32_t G = 1u << (2 * (g_uiMaxCUDepth - dqpDepth));
  // The group origin is taken in CTU coordinates, so the neighbours are read from the CTU rather
  // than from a sub-CU view. Index 70 with groups of 64 gives 64.
  const uint32_t q = (absPartIdx + m_absZIdxInCtu) / G * G;
  const uint32_t r = toRaster(q);
  const uint32_t u = m_unitsPerRow;
  const TComDataCU* ctu = currentCtu();
  const int left = (r % u != 0) ? ctu->getQP(toZ(r - 1)) : getLastCodedQp(absPartIdx);
  const int above = (r >= u) ? ctu->getQP(toZ(r - u)) : getLastCodedQp(absPartIdx);
  return (left + above + 1) >> 1;
}

// Range-checks the QP first, then fills the area if the CTU belongs to the picture's current slice
// segment; otherwise the stored values stay as they are.
void TComDataCU::setQpInCurrentSegment(int qp, uint32_t absPartIdx, uint32_t depth) {
  checkQp(qp);
  const uint32_t n = subPartCount(absPartIdx, depth);
  const int segmentStart = static_cast<int>(m_pcPic->getCurrSlice()->getSliceSegmentCurStartAddr());
  // All partitions of the CTU lie in one slice segment.
  if (currentCtu()->m_sliceSegmentStart == segmentStart) std::fill_n(m_phQP + absPartIdx, n, static_cast<int8_t>(qp));
}

// Visits the CUs of the area in z-order and gives them qp until one with coefficients is met. That
// CU and those after it keep their QP. found is shared by the whole recursion and must be false at
// the outer call.
void TComDataCU::setQpWhereNoCbf(int qp, uint32_t absPartIdx, uint32_t depth, bool& found) {
  if (found) return;
  const uint32_t quarter = subPartCount(absPartIdx, depth) >> 2;
  // A recorded depth below the requested level means the area is split further; the quarter test
  // stops the recursion at a single partition.
  if (m_puhDepth[absPartIdx] > depth && quarter > 0) {
    for (uint32_t k = 0; k < 4; k++) setQpWhereNoCbf(qp, absPartIdx + k * quarter, depth + 1, found);
    return;
  }
  if (m_puhCbf[0][absPartIdx] || m_puhCbf[1][absPartIdx] || m_puhCbf[2][absPartIdx])
    found = true;
  else
    setQpInCurrentSegment(qp, absPartIdx, depth);
}

// The stored flag counts only while the PPS enables transquant bypass.
bool TComDataCU::isBypassCoded(uint32_t partIdx) const {
  return m_pcSlice->getPPS()->getTransquantBypassEnableFlag() && m_CUTransquantBypass[partIdx];
}

// ---------------------------------------------------------------------------------------
// Intra modes and parser contexts
// ---------------------------------------------------------------------------------------

int TComDataCU::deriveMostProbableModes(uint32_t partIdx, int modes[3]) const {
  // The neighbour searches expect an index within the CTU, so the view's origin is added first.
  const uint32_t absIdx = m_absZIdxInCtu + partIdx;
  uint32_t idx = 0;
  const TComDataCU* left = findLeftPu(idx, absIdx, true, true);
  // A neighbour that is missing or not intra coded counts as DC.
  int a = (left != nullptr && left->isIntra(idx)) ? left->getLumaIntraDir(idx) : DC_IDX;
  // The search stops at the CTU's top edge, so a block in the first row uses DC for its upper
  // neighbour.
  const TComDataCU* above = findAbovePu(idx, absIdx, true, true, true);
  int b = (above != nullptr && above->isIntra(idx)) ? above->getLumaIntraDir(idx) : DC_IDX;
  a = regularIntraMode(a);
  b = regularIntraMode(b);
  if (a != b) {
    modes[0] = a;
    modes[1] = b;
    if (a != PLANAR_IDX && b != PLANAR_IDX)
      modes[2] = PLANAR_IDX;
    else
      modes[2] = (a + b) < 2 ? VER_IDX : DC_IDX;
  } else if (a < 2) {
    modes[0] = PLANAR_IDX;
    modes[1] = DC_IDX;
    modes[2] = VER_IDX;
  } else {
    modes[0] = a;
    // Equal angular modes add their two nearest directions, wrapping within the angular range: 10
    // gives 9 and 11, 2 gives 33 and 3, and 34 also gives 33 and 3.
    modes[1] = 2 + ((a + 29) % 32);
    modes[2] = 2 + ((a - 2 + 1) % 32);
  }
  return 3;
}

// The derived mode already stands for the luma direction, so a fixed candidate equal to it is
// replaced by mode 34. The result is the replaced position, or 4 if none matched; vertical luma
// gives 1.
int TComDataCU::deriveChromaCandidates(uint32_t partIdx, int modes[5]) const {
  modes[0] = PLANAR_IDX;
  modes[1] = VER_IDX;
  modes[2] = HOR_IDX;
  modes[3] = DC_IDX;
  modes[4] = DM_CHROMA_IDX;
  const int luma = regularIntraMode(m_puhLumaIntraDir[partIdx]);
  for (int k = 0; k < 4; k++) {
    if (modes[k] == luma) {
      modes[k] = 34;
      return k;
    }
  }
  return 4;
}

// Counts the available neighbours, left and above, that are split deeper than depth, giving 0 to
// 2. Unlike the mode derivation, the upper search may cross into the CTU above.
uint32_t TComDataCU::splitFlagContext(uint32_t partIdx, uint32_t depth) const {
  uint32_t idx = 0, ctx = 0;
  const TComDataCU* left = findLeftPu(idx, m_absZIdxInCtu + partIdx, true, true);
  if (left != nullptr && left->getDepth(idx) > depth) ctx++;
  const TComDataCU* above = findAbovePu(idx, m_absZIdxInCtu + partIdx, true, false, true);
  if (above != nullptr && above->getDepth(idx) > depth) ctx++;
  return ctx;
}

uint32_t TComDataCU::skipFlagContext(uint32_t partIdx) const {
  uint32_t idx = 0, ctx = 0;
  const TComDataCU* left = findLeftPu(idx, m_absZIdxInCtu + partIdx, true, true);
  if (left != nullptr && left->isSkipped(idx)) ctx++;
  const TComDataCU* above = findAbovePu(idx, m_absZIdxInCtu + partIdx, true, false, true);
  if (above != nullptr && above->isSkipped(idx)) ctx++;
  return ctx;
}

// Consults the left neighbour alone, so the context is 0 or 1.
uint32_t TComDataCU::arpWeightContext(uint32_t partIdx) const {
  uint32_t idx = 0;
  const TComDataCU* left = findLeftPu(idx, m_absZIdxInCtu + partIdx, true, true);
  return (left != nullptr && left->getARPW(idx) != 0) ? 1 : 0;
}

// Finds the smallest transform size reachable by splitting, as a log2 value held between the SPS
// limits.
uint32_t TComDataCU::minTuLog2Size(uint32_t partIdx) const {
  const TComSPS* sps = m_pcSlice->getSPS();
  const int conv = g_aucConvertToBit[std::min<uint32_t>(m_puhWidth[partIdx], MAX_CU_SIZE)];
  ALWAYS_ASSERT_MSG(conv >= 0, "CU width %u", m_puhWidth[partIdx]);
  const uint32_t log2CbSize = static_cast<uint32_t>(conv) + 2;
  const bool intra = m_pePredMode[partIdx] == MODE_INTRA;
  const PartSize shape = getPartitionSize(partIdx);
  const uint32_t maxDepth = intra ? sps->getQuadtreeTUMaxDepthIntra() : sps->getQuadtreeTUMaxDepthInter();
  // An NxN intra CU, or a partitioned inter CU when the maximum depth is 1, gets one more split
  // level.
  const uint32_t intraSplit = (intra && shape == SIZE_NxN) ? 1 : 0;
  const uint32_t interSplit = (maxDepth == 1 && m_pePredMode[partIdx] == MODE_INTER && shape != SIZE_2Nx2N) ? 1 : 0;
  const uint32_t minLog2 = sps->getQuadtreeTULog2MinSize();
  // Signed arithmetic keeps a maximum depth of 0 from wrapping when 1 is subtracted.
  const int64_t depthSum = static_cast<int64_t>(maxDepth) - 1 + intraSplit + interSplit;
  // A 64-wide CU (log2 6) with maximum depth 3 and no extra split gives 6 - 2 = 4; an 8-wide one
  // would drop below a minimum of 2, so the minimum is returned.
  if (static_cast<int64_t>(log2CbSize) < minLog2 + depthSum) return minLog2;
  return std::min<uint32_t>(sps->getQuadtreeTULog2MaxSize(), static_cast<uint32_t>(log2CbSize - depthSum));
}

// For merge CUs the answer depends on the merge index and a slice flag; for others, one used
// reference picture from another view suffices. Merge data, inter direction and reference indices
// must therefore be set before the call.
bool TComDataCU::isIcFlagCoded(uint32_t partIdx) const {
  if (getPartitionSize(partIdx) != SIZE_2Nx2N) return false;
  if (m_pbMergeFlag[partIdx]) return !(m_puhMergeIndex[partIdx] == 0 && m_pcSlice->getIcSkipParseFlag());
  for (int l = 0; l < 2; l++) {
    // Bit l of the inter direction tells whether reference list l is used.
    if ((m_puhInterDir[partIdx] & (1 << l)) == 0) continue;
    const int refIdx = m_acMotionInfo[l].getRefIdx(partIdx);
    if (refIdx < 0) continue;
    const TComPic* ref = m_pcSlice->getRefPic(l, refIdx);
    if (ref != nullptr && ref->getViewIndex() != m_pcSlice->getViewIndex()) return true;
  }
  return false;
}

// Besides the stored flag, the conditions for coding it are tested again, so a value left where
// the flag is not coded has no effect.
bool TComDataCU::isIcApplied(uint32_t partIdx) const {
  if (m_pcSlice->isIntra()) return false;
  if (!m_skipFlag[partIdx] && m_pePredMode[partIdx] != MODE_INTER) return false;
  return getICFlag(partIdx) && isIcFlagCoded(partIdx);
}

// Takes one reconstructed luma sample next to the CU: left of its middle row for direction 0,
// otherwise above its middle column. On false, sample is left unchanged.
bool TComDataCU::neighbourDepthSample(Pel& sample, int direction) const {
  uint32_t offset = 0;
  int w = 0, h = 0;
  partOffsetAndSize(0, offset, w, h);
  const int x = static_cast<int>(m_uiCUPelX), y = static_cast<int>(m_uiCUPelY);
  const TComPicYuv* rec = m_pcPic->getPicYuvRec();
  const int stride = rec->getStride();
  if (direction == 0) {
    if (x <= 0 || y + h / 2 >= static_cast<int>(picHeight())) return false;
    // For a CU at x 64, y 32 with height 16, this reads column 63 of row 40.
    sample = rec->getLumaAddr()[(y + h / 2) * stride + x - 1];
    return true;
  }
  if (y <= 0 || x + w / 2 >= static_cast<int>(picWidth())) return false;
  sample = rec->getLumaAddr()[(y - 1) * stride + x + w / 2];
  return true;
}

// Returns 1 for modes near vertical, 2 for modes near horizontal and 0 otherwise, including for
// inter blocks and block widths outside the listed ones.
uint32_t TComDataCU::coefScanIndex(uint32_t partIdx, uint32_t width, bool isLuma, bool isIntra) const {
  if (!isIntra) return 0;
  int mode;
  if (isLuma) {
    if (width != 4 && width != 8) return 0;
    mode = m_puhLumaIntraDir[partIdx];
  } else {
    if (width != 4 && width != 2) return 0;
    mode = m_puhChromaIntraDir[partIdx];
    // The derived chroma mode follows the luma direction of the CU's first partition, whatever
    // partIdx is.
    if (mode == DM_CHROMA_IDX) mode = m_puhLumaIntraDir[0];
  }
  mode = regularIntraMode(mode);
  // Both tests accept four modes on either side: 22 to 30 around vertical 26, and 6 to 14 around
  // horizontal 10. Planar and DC fall outside both.
  if (std::abs(mode - VER_IDX) <= 4) return 1;
  if (std::abs(mode - HOR_IDX) < 5) return 2;
  return 0;
}
