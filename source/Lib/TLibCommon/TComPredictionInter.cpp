// Motion-compensated prediction of the prediction engine (H.265 8.5.3.3): uni- and
// bi-prediction of every prediction unit of a CU with default or explicit weighting,
// sub-PU motion with merged runs of equal motion, view synthesis prediction by
// sub-blocks, full-sample vectors in depth pictures, illumination compensation inside
// the block motion compensation, the hand-over to advanced residual prediction, and the
// predictor hand-over to the parser.
#include <algorithm>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComInterpolationFilter.h"
#include "TLibCommon/TComInterpolationFilterTables.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSlice.h"

namespace {

// Largest number of sub-PUs one prediction unit can split into, one per partition index of a CTU;
// it sizes the stack arrays in predictInter.
const int MAX_SUB_PUS = MAX_NUM_PART_IDXS_IN_CTU;

// Two units count as equal when both lists hold the same reference index and, for a list in use,
// the same vector. The vector of an unused list (negative index) is ignored, so leftover values
// there cannot keep two units apart.
bool sameMotion(const TComDataCU* cu, uint32_t a, uint32_t b) {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    const TComMotionInfo* mi = cu->getMotionInfo(static_cast<RefPicList>(l));
    if (mi->getRefIdx(a) != mi->getRefIdx(b)) return false;
    if (mi->getRefIdx(a) >= 0 && mi->getMv(a) != mi->getMv(b)) return false;
  }
  return true;
}

// Partition index (relative to the CU) of the minimum unit at luma offset (px, py) from
// the CU's top-left sample.
uint32_t partIdxAt(const TComDataCU* cu, int px, int py) {
  // Z-order is not linear in x and y, so the offset is added in pixels inside the CTU and turned
  // back through the raster index. For a 64-wide CTU with 4x4 units and a CU at pixel (32, 0),
  // offset (8, 4) gives pixel (40, 4), raster 1 * 16 + 10 = 26 and z-order 70; the CU starts at
  // 64, so the result is 6.
  const uint32_t unit = cu->getUnitSize();
  const uint32_t unitsPerRow = g_uiMaxCUWidth / unit;
  const uint32_t r0 = g_zOrderToRaster[cu->getZorderIdxInCtu()];
  const uint32_t x = g_rasterToPixelX[r0] + static_cast<uint32_t>(px);
  const uint32_t y = g_rasterToPixelY[r0] + static_cast<uint32_t>(py);
  const uint32_t r = (y / unit) * unitsPerRow + x / unit;
  ALWAYS_ASSERT(r < static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  const uint32_t z = g_rasterToZOrder[r];
  // The subtraction below is unsigned: a unit that precedes the CU in z-order would wrap to a huge
  // index.
  ALWAYS_ASSERT(z >= cu->getZorderIdxInCtu());
  return z - cu->getZorderIdxInCtu();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Whole CU
// ---------------------------------------------------------------------------------------

void TComPrediction::predictInter(TComDataCU* pcCU, TComYuv* dst) {
  // Each prediction unit takes one of three routes into dst: view synthesis by sub-blocks, plain
  // motion, or sub-PU motion after merging. The flags are read at the unit's first partition. On
  // each route, identical motion in both lists is reduced to a single prediction from list 0.
  const TComSlice* slice = pcCU->getSlice();
  const int shape = pcCU->getPartitionSize(0);
  // The shape is read only for this range check; the geometry of each unit comes from
  // partOffsetAndSize.
  if (shape > 7 || shape < 0) ALWAYS_ASSERT(0);
  const uint32_t numPu = pcCU->countPartitions();
  for (uint32_t k = 0; k < numPu; k++) {
    uint32_t partIdx = 0;
    int width = 0, height = 0;
    pcCU->partOffsetAndSize(k, partIdx, width, height);

    // This test comes before the sub-PU one, so a unit with both flags set is handled as view
    // synthesis.
    const int vsp = pcCU->getVSPFlag(partIdx);
    if (vsp != 0) {
      // Flag value 1 selects 4x8 sub-blocks and any other nonzero value 8x4; xPredictVspBi repeats
      // the same mapping.
      const int subW = vsp == 1 ? 4 : 8, subH = vsp == 1 ? 8 : 4;
      if (xHasIdenticalBiMotion(pcCU, partIdx))
        xPredictVspSubBlocks(pcCU, partIdx, width, height, REF_PIC_LIST_0, dst, false, subW, subH);
      else
        xPredictVspBi(pcCU, partIdx, width, height, dst);
      continue;
    }
    if (!pcCU->getSPIVMPFlag(partIdx)) {
      if (xHasIdenticalBiMotion(pcCU, partIdx))
        xPredictUni(pcCU, partIdx, width, height, REF_PIC_LIST_0, dst, false);
      else
        xPredictBi(pcCU, partIdx, width, height, dst);
      continue;
    }

    // Sub-PU motion.
    const int s = slice->getIsDepth() ? slice->getMpiSubPbSize() : slice->getSubPbSize();
    // The whole unit is the fallback when the configured size is zero or does not divide both
    // dimensions. With size 8, a 32x16 unit gives 4 per row and 8 in all, while a 16x12 unit stays
    // one block because 12 is not a multiple of 8.
    int subW = width, subH = height;
    if (s > 0 && width % s == 0 && height % s == 0) subW = subH = s;
    const int perRow = width / subW;
    const int count = perRow * (height / subH);
    // The fixed arrays below are filled up to count, so this check has to come before the merge.
    ALWAYS_ASSERT(count >= 1 && count <= MAX_SUB_PUS);
    int widths[MAX_SUB_PUS], heights[MAX_SUB_PUS];
    uint32_t parts[MAX_SUB_PUS];
    xMergeSubPuRuns(pcCU, partIdx, subW, subH, perRow, count, widths, heights, parts);
    for (int i = 0; i < count; i++) {
      // A zero size marks a sub-PU that an earlier entry has absorbed; its samples are written by
      // that entry.
      if (widths[i] == 0 || heights[i] == 0) continue;
      if (xHasIdenticalBiMotion(pcCU, parts[i]))
        xPredictUni(pcCU, parts[i], widths[i], heights[i], REF_PIC_LIST_0, dst, false);
      else
        xPredictBi(pcCU, parts[i], widths[i], heights[i], dst);
    }
  }
}

// Tells whether both lists would fetch the same block from the same picture. The average of two
// equal intermediate values rounds to the same sample as one of them alone, so the callers can
// then predict list 0 only and save a full interpolation.
bool TComPrediction::xHasIdenticalBiMotion(const TComDataCU* pcCU, uint32_t partIdx) {
  const TComSlice* slice = pcCU->getSlice();
  // With explicit bi-prediction weights the two lists may be scaled differently, so equal motion
  // no longer means that one list is enough.
  if (!slice->isInterB() || slice->getPPS()->getWPBiPred()) return false;
  const int r0 = pcCU->getMotionInfo(REF_PIC_LIST_0)->getRefIdx(partIdx);
  const int r1 = pcCU->getMotionInfo(REF_PIC_LIST_1)->getRefIdx(partIdx);
  if (r0 < 0 || r1 < 0 || pcCU->getARPW(partIdx) != 0) return false;
  // The range is checked before the POC lookups use the indices. An index out of range yields
  // false here, and the bi-prediction path taken instead stops on its own assertion.
  if (r0 >= slice->getNumRefIdx(REF_PIC_LIST_0) || r1 >= slice->getNumRefIdx(REF_PIC_LIST_1)) return false;
  // Pictures are compared by POC and layer, not by index, since the same picture can sit at index
  // 0 in one list and index 2 in the other.
  if (slice->getRefPOC(REF_PIC_LIST_0, r0) != slice->getRefPOC(REF_PIC_LIST_1, r1) ||
      slice->getRefLayerId(REF_PIC_LIST_0, r0) != slice->getRefLayerId(REF_PIC_LIST_1, r1))
    return false;
  return pcCU->getMotionInfo(REF_PIC_LIST_0)->getMv(partIdx) == pcCU->getMotionInfo(REF_PIC_LIST_1)->getMv(partIdx);
}

// Joins neighbouring sub-PUs of equal motion into larger rectangles so that fewer blocks are
// interpolated. The top-left entry of a run grows and the absorbed ones get size zero. A 4x2 grid
// of 8x8 sub-PUs with equal motion first becomes two 32x8 rows and then one 32x16 block in entry
// 0, with the other seven entries zero.
void TComPrediction::xMergeSubPuRuns(const TComDataCU* pcCU, uint32_t partIdx, int subWidth, int subHeight, int perRow,
                                     int count, int* outWidths, int* outHeights, uint32_t* outPartIdx) {
  // partIdxAt expects offsets from the CU's corner, so the unit's picture position is made
  // relative first.
  const int px = static_cast<int>(pcCU->getPartPelX(partIdx) - pcCU->getCUPelX());
  const int py = static_cast<int>(pcCU->getPartPelY(partIdx) - pcCU->getCUPelY());
  for (int k = 0; k < count; k++) {
    outWidths[k] = subWidth;
    outHeights[k] = subHeight;
    // Entries run in raster order within the unit, k % perRow being the column and k / perRow the
    // row; the partition index is looked up because it follows z-order instead.
    outPartIdx[k] = partIdxAt(pcCU, px + (k % perRow) * subWidth, py + (k / perRow) * subHeight);
  }
  // With a nonzero ARPW value the grid stays unmerged, and the caller predicts every sub-PU at its
  // own size.
  if (pcCU->getARPW(partIdx) != 0) return;
  // Horizontal runs.
  for (int k = 0; k < count; k++) {
    // An absorbed entry cannot start a run, and the last one in a row has no right neighbour.
    if (outWidths[k] == 0 || k % perRow == perRow - 1) continue;
    // The next multiple of perRow is the start of the following row, so a run cannot wrap around
    // the unit's right edge.
    for (int j = k + 1; j % perRow != 0; j++) {
      if (!sameMotion(pcCU, outPartIdx[k], outPartIdx[j])) break;
      outWidths[k] += subWidth;
      outWidths[j] = outHeights[j] = 0;
    }
  }
  // Vertical runs of equal width.
  for (int k = 0; k + perRow < count; k++) {
    // This pass relies on the widths the horizontal pass has settled, so the two cannot be
    // swapped.
    if (outWidths[k] == 0 || outHeights[k] == 0) continue;
    for (int j = k + perRow; j < count; j += perRow) {
      // Equal widths in the same column keep the result a rectangle. If row 0 has widths 16, 0,
      // 16, 0 and row 1 has 8, 8, 16, 0, only the pair in column 2 can join, giving 16x16. An
      // absorbed entry below has width zero and also ends the run.
      if (outWidths[j] != outWidths[k] || !sameMotion(pcCU, outPartIdx[k], outPartIdx[j])) break;
      outHeights[k] += subHeight;
      outWidths[j] = outHeights[j] = 0;
    }
  }
}

// ---------------------------------------------------------------------------------------
// One list, both lists
// ---------------------------------------------------------------------------------------

void TComPrediction::xPredictUni(TComDataCU* pcCU, uint32_t partIdx, int width, int height, RefPicList eRefPicList,
                                 TComYuv* dst, bool toIntermediate) {
  // Predicts one list of a unit. With toIntermediate the result keeps the higher precision of the
  // interpolation for a later average or weighting; without it dst receives final samples,
  // averaged with m_averageWith when xPredictBi has set that pointer.
  const TComSlice* slice = pcCU->getSlice();
  const int iRefIdx = pcCU->getMotionInfo(eRefPicList)->getRefIdx(partIdx);
  ALWAYS_ASSERT(iRefIdx >= 0);
  ALWAYS_ASSERT(iRefIdx < pcCU->getSlice()->getNumRefIdx(eRefPicList));
  TComMv mv = pcCU->getMotionInfo(eRefPicList)->getMv(partIdx);
  // The clip changes a local copy, so the motion stored in the CU keeps its vector for later
  // readers.
  pcCU->clipMv(mv);
  TComPic* refPic = slice->getRefPic(eRefPicList, iRefIdx);
  ALWAYS_ASSERT(refPic != nullptr);

  if (pcCU->getARPW(partIdx) != 0) {
    // Advanced residual prediction replaces the whole prediction for inter-view
    // references and for SIZE_2Nx2N CUs; the other partitions are predicted plainly.
    if (refPic->getPOC() == slice->getPOC()) {
      // An equal POC means a picture of the same time instant, hence one from another view.
      xPredictArpInterView(pcCU, partIdx, width, height, eRefPicList, dst, toIntermediate);
      return;
    }
    if (pcCU->getPartitionSize(0) == SIZE_2Nx2N) {
      xPredictArpTemporal(pcCU, partIdx, width, height, eRefPicList, dst, toIntermediate);
      return;
    }
  }
  // Illumination compensation needs the flag and a reference from another view. In a bi-predicted
  // unit it can therefore apply to one list and not to the other.
  const bool ic = pcCU->getICFlag(partIdx) && refPic->getViewIndex() != slice->getViewIndex();
  xMotionCompLuma(pcCU, refPic, partIdx, mv, width, height, dst, toIntermediate, false, ic);
  // Chroma is compensated only for units wider than 8: a width of 8 leaves chroma blocks 4 samples
  // wide, which are predicted without it.
  xMotionCompChroma(pcCU, refPic, partIdx, mv, width, height, dst, toIntermediate, false, ic && width > 8);
}

void TComPrediction::xPredictBi(TComDataCU* pcCU, uint32_t partIdx, int width, int height, TComYuv* dst) {
  // Despite the two-list case being the main one, single-list units come through here too. The
  // choice is between averaging during the last filter pass, writing one list directly, and
  // collecting intermediate values in m_predYuv for weighting or a separate average. With neither
  // list in use, dst is left untouched.
  const TComSlice* slice = pcCU->getSlice();
  const TComPPS* pps = slice->getPPS();
  int iRefIdx[2];
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    iRefIdx[l] = pcCU->getMotionInfo(static_cast<RefPicList>(l))->getRefIdx(partIdx);
  const bool both = iRefIdx[0] >= 0 && iRefIdx[1] >= 0;
  // Which weighting applies depends on the slice type, not on the number of lists used: a unit
  // with one list in a B slice still goes through the bi-prediction weights.
  bool biWeighted = slice->isInterB() && pps->getWPBiPred();
  bool uniWeighted = slice->isInterP() && pps->getUseWP();
  if (biWeighted || uniWeighted) {
    // Explicit weights that are the default ones give the default weighted prediction.
    bool defaults = true;
    for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
      // An unused list has no weights to look up and must not influence the result.
      if (iRefIdx[l] < 0) continue;
      ALWAYS_ASSERT(iRefIdx[l] < slice->getNumRefIdx(static_cast<RefPicList>(l)));
      defaults = defaults && TComWeightPrediction::hasDefaultWeights(slice, l, iRefIdx[l]);
    }
    // Clearing both flags opens the cheaper unweighted paths below.
    if (defaults) biWeighted = uniWeighted = false;
  }

  // The combined average happens inside the last filter pass of the block motion compensation.
  // Advanced residual prediction returns before reaching that pass, and illumination compensation
  // must alter the samples after it, so both are kept out of this path.
  if (both && !biWeighted && pcCU->getARPW(partIdx) == 0 && !pcCU->getICFlag(partIdx)) {
    // Default weighted bi-prediction: list 1's last pass averages with list 0's
    // intermediate values straight into the destination.
    for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
      ALWAYS_ASSERT(iRefIdx[l] < pcCU->getSlice()->getNumRefIdx(static_cast<RefPicList>(l)));
    // The order matters: list 0 must be complete in the scratch buffer before list 1 reads it
    // through m_averageWith.
    xPredictUni(pcCU, partIdx, width, height, REF_PIC_LIST_0, &m_predYuv[0], true);
    m_averageWith = &m_predYuv[0];
    // Passing false for toIntermediate is what makes the motion compensation take its averaging
    // branch.
    xPredictUni(pcCU, partIdx, width, height, REF_PIC_LIST_1, dst, false);
    // A pointer left set would make the next prediction of final samples average with this unit's
    // data.
    m_averageWith = nullptr;
    return;
  }
  for (int iRefList = 0; iRefList < NUM_REF_PIC_LIST_01; iRefList++) {
    const RefPicList eRefPicList = static_cast<RefPicList>(iRefList);
    if (iRefIdx[iRefList] < 0) continue;
    ALWAYS_ASSERT(iRefIdx[iRefList] < pcCU->getSlice()->getNumRefIdx(eRefPicList));
    if (!both && !biWeighted && !uniWeighted) {
      // A single unweighted list is predicted straight into the destination.
      xPredictUni(pcCU, partIdx, width, height, eRefPicList, dst, false);
      return;
    }
    // Each list has its own scratch buffer, so the second does not overwrite the first before they
    // are combined.
    xPredictUni(pcCU, partIdx, width, height, eRefPicList, &m_predYuv[iRefList], true);
  }

  if (biWeighted) {
    // An unused list is passed with its negative index; its scratch buffer was not filled by this
    // call.
    applyBiSliceWeights(pcCU, &m_predYuv[0], &m_predYuv[1], iRefIdx[0], iRefIdx[1], partIdx, width, height, dst);
  } else if (uniWeighted) {
    // P slices use list 0 only, so no list has to be chosen.
    applyUniWeights(pcCU, &m_predYuv[0], partIdx, width, height, REF_PIC_LIST_0, dst);
  } else if (both) {
    // Reached by unweighted bi-prediction that the combined path above turned away, that is, with
    // residual prediction or illumination compensation.
    dst->averageBi(&m_predYuv[0], &m_predYuv[1], partIdx, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  }
}

// ---------------------------------------------------------------------------------------
// View synthesis prediction
// ---------------------------------------------------------------------------------------

void TComPrediction::xPredictVspSubBlocks(TComDataCU* pcCU, uint32_t partIdx, int width, int height,
                                          RefPicList eRefPicList, TComYuv* dst, bool toIntermediate, int subWidth,
                                          int subHeight) {
  // Predicts one list block by block, since every sub-block carries its own vector and reference
  // index. A caller that wants to combine two lists passes a scratch buffer and toIntermediate.
  const TComSlice* slice = pcCU->getSlice();
  const int px = static_cast<int>(pcCU->getPartPelX(partIdx) - pcCU->getCUPelX());
  const int py = static_cast<int>(pcCU->getPartPelY(partIdx) - pcCU->getCUPelY());
  // The store holds one disparity per minimum unit: with units above 4x4 the sub-blocks
  // are whole units, as the view synthesis motion derivation wrote them.
  const int unit = static_cast<int>(pcCU->getUnitSize());
  // The size is raised to the minimum unit and then capped at the prediction unit. With 8x8 units
  // a 4x8 sub-block becomes 8x8; with 4x4 units it stays 4x8, with a 2x4 block in each chroma
  // plane.
  subWidth = std::min(std::max(subWidth, unit), width);
  subHeight = std::min(std::max(subHeight, unit), height);
  for (int y = 0; y < height; y += subHeight) {
    for (int x = 0; x < width; x += subWidth) {
      // Motion is read at the sub-block's own partition, which also serves as its position in the
      // reference picture and in dst.
      const uint32_t sub = partIdxAt(pcCU, px + x, py + y);
      const int refIdx = pcCU->getMotionInfo(eRefPicList)->getRefIdx(sub);
      ALWAYS_ASSERT(refIdx >= 0);
      ALWAYS_ASSERT(refIdx < slice->getNumRefIdx(eRefPicList));
      TComMv mv = pcCU->getMotionInfo(eRefPicList)->getMv(sub);
      pcCU->clipMv(mv);
      TComPic* refPic = slice->getRefPic(eRefPicList, refIdx);
      ALWAYS_ASSERT(refPic != nullptr);
      // The last column or row may be narrower: a width of 12 in steps of 8 gives blocks of 8 and
      // 4.
      const int bw = std::min(subWidth, width - x), bh = std::min(subHeight, height - y);
      xMotionCompLuma(pcCU, refPic, sub, mv, bw, bh, dst, toIntermediate, false, false);
      xMotionCompChroma(pcCU, refPic, sub, mv, bw, bh, dst, toIntermediate, false, false);
    }
  }
}

void TComPrediction::xPredictVspBi(TComDataCU* pcCU, uint32_t partIdx, int width, int height, TComYuv* dst) {
  // Each used list is predicted into its own m_predYuv buffer and only then brought to dst, by
  // averaging two lists or copying one.
  const int vsp = pcCU->getVSPFlag(partIdx);
  const int subW = vsp == 1 ? 4 : 8, subH = vsp == 1 ? 8 : 4;
  int iRefIdx[2];
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    iRefIdx[l] = pcCU->getMotionInfo(static_cast<RefPicList>(l))->getRefIdx(partIdx);
  const bool both = iRefIdx[0] >= 0 && iRefIdx[1] >= 0;
  for (int iRefList = 0; iRefList < NUM_REF_PIC_LIST_01; iRefList++) {
    const RefPicList eRefPicList = static_cast<RefPicList>(iRefList);
    if (iRefIdx[iRefList] < 0) continue;
    ALWAYS_ASSERT(iRefIdx[iRefList] < pcCU->getSlice()->getNumRefIdx(eRefPicList));
    // Passing both as toIntermediate keeps the higher precision only when an average follows; a
    // single list is already in final samples, ready for a plain copy.
    xPredictVspSubBlocks(pcCU, partIdx, width, height, eRefPicList, &m_predYuv[iRefList], both, subW, subH);
  }
  if (both) {
    dst->averageBi(&m_predYuv[0], &m_predYuv[1], partIdx, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  } else {
    for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
      if (iRefIdx[l] < 0) continue;
      m_predYuv[l].copyPartitionLumaTo(dst, partIdx, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
      // Chroma sizes are halved in both directions, as the 4:2:0 planes require.
      m_predYuv[l].copyPartitionChromaTo(dst, partIdx, static_cast<uint32_t>(width) >> 1,
                                         static_cast<uint32_t>(height) >> 1);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Block motion compensation
// ---------------------------------------------------------------------------------------

void TComPrediction::xMotionCompLuma(TComDataCU* pcCU, TComPic* refPic, uint32_t partIdx, const TComMv& mv, int width,
                                     int height, TComYuv* dst, bool toIntermediate, bool bilinear, bool ic) {
  // Interpolates one luma block, with one filter pass when at most one vector component is
  // fractional and two passes otherwise. The size limit keeps the intermediate rows within the
  // scratch picture m_filterTmpYuv.
  ALWAYS_ASSERT(width > 0 && width <= MAX_CU_SIZE && height > 0 && height <= MAX_CU_SIZE);
  TComPicYuv* ref = refPic->getPicYuvRec();
  const int refStride = ref->getStride();
  const bool depth = pcCU->getSlice()->getIsDepth();
  const int mvx = mv.getHor(), mvy = mv.getVer();
  // Texture vectors count quarter samples, depth vectors full ones. The shift rounds down, so the
  // fraction is never negative: -5 gives -2 full samples plus 3 quarters, which is -1.25.
  const int xInt = depth ? mvx : mvx >> 2, yInt = depth ? mvy : mvy >> 2;
  const int xFrac = depth ? 0 : mvx & 3, yFrac = depth ? 0 : mvy & 3;
  const Pel* src = ref->getLumaAddr(static_cast<int>(pcCU->getCtuRsAddr()), pcCU->getZorderIdxInCtu() + partIdx) +
                   static_cast<ptrdiff_t>(yInt) * refStride + xInt;
  Pel* out = dst->getLumaAddr(partIdx);
  const int outStride = static_cast<int>(dst->getStride());
  // Illumination compensation works on final samples, so the last pass produces those even when
  // the caller wants intermediate values; xApplyIc receives toIntermediate to deliver the
  // requested form.
  const bool last = !toIntermediate || ic;
  // All three conditions are needed: list 0's own pass in the combined path asks for intermediate
  // values and must not average.
  if (m_averageWith != nullptr && !toIntermediate && !ic) {
    xMotionCompLumaAvg(src, refStride, out, outStride, width, height, xFrac, yFrac, bilinear,
                       m_averageWith->getLumaAddr(partIdx), static_cast<int>(m_averageWith->getStride()));
    return;
  }

  // This branch also takes full-sample vectors, where xFrac is 0 as well.
  if (yFrac == 0) {
    TComInterpolationFilter::filterLumaHorizontal(src, refStride, out, outStride, width, height, xFrac, last, bilinear);
  } else if (xFrac == 0) {
    TComInterpolationFilter::filterLumaVertical(src, refStride, out, outStride, width, height, yFrac, true, last,
                                                bilinear);
  } else {
    Pel* tmp = m_filterTmpYuv.getLumaAddr();
    const int tmpStride = static_cast<int>(m_filterTmpYuv.getStride());
    // With the 8 luma taps of H.265 this is 3, the number of rows the vertical filter reads above
    // a sample. The horizontal pass therefore covers height + 7 rows, 3 above and 4 below: 23 rows
    // for a block 16 high.
    const int halfTaps = NTAPS_LUMA / 2 - 1;
    TComInterpolationFilter::filterLumaHorizontal(src - halfTaps * refStride, refStride, tmp, tmpStride, width,
                                                  height + 2 * halfTaps + 1, xFrac, false, bilinear);
    // Filtering starts at the block's own first row in the scratch, so the taps above find the
    // extra rows. The false after yFrac says that the input is already at intermediate precision.
    TComInterpolationFilter::filterLumaVertical(tmp + halfTaps * tmpStride, tmpStride, out, outStride, width, height,
                                                yFrac, false, last, bilinear);
  }
  if (ic) {
    int a = 0, b = 0;
    // The parameters are derived from the reference at the block's vector and applied in place on
    // the samples just written.
    xDeriveIcParams(pcCU, mv, ref, a, b, TEXT_LUMA);
    xApplyIc(out, outStride, width, height, a, b, g_lumaBitDepth, toIntermediate);
  }
}

void TComPrediction::xMotionCompChroma(TComDataCU* pcCU, TComPic* refPic, uint32_t partIdx, const TComMv& mv, int width,
                                       int height, TComYuv* dst, bool toIntermediate, bool bilinear, bool ic) {
  TComPicYuv* ref = refPic->getPicYuvRec();
  const int refStride = ref->getCStride();
  const int cw = width >> 1, ch = height >> 1;
  const int mvx = mv.getHor(), mvy = mv.getVer();
  // The same vector counts eighths of a chroma sample, as the planes have half the luma
  // resolution. A component of 13 gives 1 full sample and 5 eighths, or 1.625 chroma samples,
  // equal to 3.25 luma samples.
  const int xFrac = mvx & 7, yFrac = mvy & 7;
  const ptrdiff_t refOffset = static_cast<ptrdiff_t>(mvy >> 3) * refStride + (mvx >> 3);
  const int ctu = static_cast<int>(pcCU->getCtuRsAddr());
  const uint32_t z = pcCU->getZorderIdxInCtu() + partIdx;
  const Pel* srcs[2] = {ref->getCbAddr(ctu, z) + refOffset, ref->getCrAddr(ctu, z) + refOffset};
  Pel* outs[2] = {dst->getCbAddr(partIdx), dst->getCrAddr(partIdx)};
  const int outStride = static_cast<int>(dst->getCStride());
  const bool last = !toIntermediate || ic;
  // Cb and Cr share the luma plane of the scratch picture; this works because each component
  // finishes both passes before the next begins.
  Pel* tmp = m_filterTmpYuv.getLumaAddr();
  const int tmpStride = static_cast<int>(m_filterTmpYuv.getStride());

  // Same test as for luma, so that both kinds of plane combine the lists in the same way.
  if (m_averageWith != nullptr && !toIntermediate && !ic) {
    const Pel* others[2] = {m_averageWith->getCbAddr(partIdx), m_averageWith->getCrAddr(partIdx)};
    for (int c = 0; c < 2; c++)
      xMotionCompChromaAvg(srcs[c], refStride, outs[c], outStride, cw, ch, xFrac, yFrac, bilinear, others[c],
                           static_cast<int>(m_averageWith->getCStride()));
    return;
  }
  for (int c = 0; c < 2; c++) {
    const Pel* src = srcs[c];
    Pel* out = outs[c];
    if (yFrac == 0) {
      TComInterpolationFilter::filterChromaHorizontal(src, refStride, out, outStride, cw, ch, xFrac, last, bilinear);
    } else if (xFrac == 0) {
      TComInterpolationFilter::filterChromaVertical(src, refStride, out, outStride, cw, ch, yFrac, true, last,
                                                    bilinear);
    } else {
      // The 4-tap chroma filter reads one row above and two below, hence the start one row up and
      // ch + 3 rows: 11 rows for a chroma block 8 high.
      TComInterpolationFilter::filterChromaHorizontal(src - refStride, refStride, tmp, tmpStride, cw, ch + 3, xFrac,
                                                      false, bilinear);
      TComInterpolationFilter::filterChromaVertical(tmp + tmpStride, tmpStride, out, outStride, cw, ch, yFrac, false,
                                                    last, bilinear);
    }
    if (ic) {
      int a = 0, b = 0;
      // Every component gets its own parameters, as the brightness difference between views need
      // not match across planes.
      xDeriveIcParams(pcCU, mv, ref, a, b, c == 0 ? TEXT_CHROMA_U : TEXT_CHROMA_V);
      xApplyIc(out, outStride, cw, ch, a, b, g_chromaBitDepth, toIntermediate);
    }
  }
}

void TComPrediction::xMotionCompLumaAvg(const Pel* src, int srcStride, Pel* out, int outStride, int width, int height,
                                        int xFrac, int yFrac, bool bilinear, const Pel* other, int otherStride) {
  // Mirrors the three cases of xMotionCompLuma, but the last pass adds the other list's values
  // before rounding. The data in other must be at intermediate precision and cover the same block.
  if (yFrac == 0) {
    TComInterpolationFilter::filterLumaHorizontalAvg(src, srcStride, other, otherStride, out, outStride, width, height,
                                                     xFrac, bilinear);
  } else if (xFrac == 0) {
    TComInterpolationFilter::filterLumaVerticalAvg(src, srcStride, other, otherStride, out, outStride, width, height,
                                                   yFrac, true, bilinear);
  } else {
    Pel* tmp = m_filterTmpYuv.getLumaAddr();
    const int tmpStride = static_cast<int>(m_filterTmpYuv.getStride());
    const int halfTaps = NTAPS_LUMA / 2 - 1;
    // The first of the two passes stays a plain one; averaging here as well would count the other
    // list twice.
    TComInterpolationFilter::filterLumaHorizontal(src - halfTaps * srcStride, srcStride, tmp, tmpStride, width,
                                                  height + 2 * halfTaps + 1, xFrac, false, bilinear);
    TComInterpolationFilter::filterLumaVerticalAvg(tmp + halfTaps * tmpStride, tmpStride, other, otherStride, out,
                                                   outStride, width, height, yFrac, false, bilinear);
  }
}

void TComPrediction::xMotionCompChromaAvg(const Pel* src, int srcStride, Pel* out, int outStride, int width, int height,
                                          int xFrac, int yFrac, bool bilinear, const Pel* other, int otherStride) {
  // Called once per component, with width and height already in chroma samples.
  if (yFrac == 0) {
    TComInterpolationFilter::filterChromaHorizontalAvg(src, srcStride, other, otherStride, out, outStride, width,
                                                       height, xFrac, bilinear);
  } else if (xFrac == 0) {
    TComInterpolationFilter::filterChromaVerticalAvg(src, srcStride, other, otherStride, out, outStride, width, height,
                                                     yFrac, true, bilinear);
  } else {
    Pel* tmp = m_filterTmpYuv.getLumaAddr();
    const int tmpStride = static_cast<int>(m_filterTmpYuv.getStride());
    // As in xMotionCompChroma, three extra rows feed the vertical taps, and the second pass starts
    // one row down in the scratch.
    TComInterpolationFilter::filterChromaHorizontal(src - srcStride, srcStride, tmp, tmpStride, width, height + 3,
                                                    xFrac, false, bilinear);
    TComInterpolationFilter::filterChromaVerticalAvg(tmp + tmpStride, tmpStride, other, otherStride, out, outStride,
                                                     width, height, yFrac, false, bilinear);
  }
}

// ---------------------------------------------------------------------------------------
// Motion vector predictor
// ---------------------------------------------------------------------------------------

void TComPrediction::fetchAmvpPredictor(TComDataCU* pcCU, uint32_t puIdx, uint32_t uiPartAddr, RefPicList eRefPicList,
                                        TComMv& mvPred) {
  // Picks the predictor from the candidate list, which must have been built for this unit. With
  // several candidates the index stored in the CU decides; otherwise there is nothing to choose
  // and candidate 0 is taken.
  const TComMvpCandList* info = pcCU->getMotionInfo(eRefPicList)->getAMVPInfo();
  const int n = info->iN;
  if (n > 1) {
    // The text of this check is its expression as written here.
    ALWAYS_ASSERT_TEXT(pcCU->getMVPIdx(eRefPicList, uiPartAddr) >= 0, "pcCU->getMVPIdx(eRefPicList,uiPartAddr) >= 0");
    const int idx = pcCU->getMVPIdx(eRefPicList, uiPartAddr);
    // The index is held against both the number of candidates found and the array's capacity
    // before it is used.
    ALWAYS_ASSERT_MSG(idx < n && idx < AMVP_MAX_NUM_CANDS_MEM, "mvp_l%d_flag %d", static_cast<int>(eRefPicList), idx);
    mvPred = info->m_acMvCand[idx];
    return;
  }
  mvPred = info->m_acMvCand[0];
  const uint32_t depth = pcCU->getDepth(uiPartAddr);
  // No choice was needed, so index 0 and the candidate count are stored for the whole unit; later
  // readers then find defined values.
  pcCU->setMVPIdxSubParts(0, eRefPicList, uiPartAddr, puIdx, depth);
  pcCU->setMVPNumSubParts(n, eRefPicList, uiPartAddr, puIdx, depth);
}
