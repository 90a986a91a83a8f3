// Merge candidates (H.265 8.5.3.2.2 to 8.5.3.2.5), motion vector predictors (8.5.3.2.6,
// 8.5.3.2.7) and temporal motion vector prediction (8.5.3.2.8, 8.5.3.2.9) of a coding
// unit, with the multi-layer rules: reference pictures are compared by POC, long-term
// status is the picture's mark, long-term collocated vectors may be scaled by view
// distance, and the temporal merge candidate may use an alternative reference index.
#include <cstdlib>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

namespace {

// Values follow the order in which buildBaseMergeList examines the neighbours, and serve as the
// index given to setSpatialAvailable.
enum SpatialCand { CAND_A1 = 0, CAND_B1 = 1, CAND_B0 = 2, CAND_A0 = 3, CAND_B2 = 4 };
// Selects the neighbour lookup in mvpNeighbour. The anchor partition must fit the direction:
// buildMvpList pairs the left and below-left directions with the bottom-left partition, above and
// above-right with the top-right one, and above-left with the top-left one.
enum MvpDirection { MVP_LEFT = 0, MVP_ABOVE = 1, MVP_ABOVE_RIGHT = 2, MVP_BELOW_LEFT = 3, MVP_ABOVE_LEFT = 4 };

// Motion is equal when the directions match and each list in use holds the same field. Lists
// outside the direction mask are skipped, so leftover data there cannot make two candidates
// differ: with direction 1 only list 0 is compared.
bool equalMotion(const TComDataCU* a, uint32_t ia, const TComDataCU* b, uint32_t ib) {
  const uint8_t dir = a->getInterDir(ia);
  if (dir != b->getInterDir(ib)) return false;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    if (!(dir & (1 << l))) continue;
    const RefPicList list = static_cast<RefPicList>(l);
    if (a->getMvField(list, ia) != b->getMvField(list, ib)) return false;
  }
  return true;
}

// The null test must come first, because the neighbour lookups can yield no CU. An intra neighbour
// is treated the same as an absent one.
bool isInterNeighbour(const TComDataCU* cu, uint32_t idx) {
  return cu != nullptr && cu->isInter(idx);
}

}  // namespace

// The other CU is dereferenced without a test, so it must not be null.
bool TComDataCU::hasEqualMotion(uint32_t partIdx, const TComDataCU* other, uint32_t otherPartIdx) const {
  return equalMotion(this, partIdx, other, otherPartIdx);
}

// Besides the DBBP case, this catches the 8x4 and 4x8 PUs of an 8-wide CU. A 16x4 PU of a 16-wide
// CU also has h < 8, but is not restricted because the CU width is not 8.
bool TComDataCU::isBiPredRestricted(uint32_t puIdx) const {
  uint32_t offset = 0;
  int w = 0, h = 0;
  partOffsetAndSize(puIdx, offset, w, h);
  return getDBBPFlag(0) || (getWidth(0) == 8 && (w < 8 || h < 8));
}

// Returns the ratio of the two distances with 256 standing for one, or 4096 for "use the vector as
// it is". The formula is clipped to 4095, so 4096 cannot result from a computed ratio and callers
// can test for it. Example: distances 4 (current) and 8 (collocated) give tx = 16388 / 8 = 2048
// and (4 * 2048 + 32) >> 6 = 128, one half.
int TComDataCU::xPocScaleFactor(int curPoc, int curRefPoc, int colPoc, int colRefPoc) {
  // The subtraction is done in 64 bits so that POCs far apart cannot overflow an int before the
  // clip to -128..127.
  const int64_t diffCur = static_cast<int64_t>(curPoc) - curRefPoc;
  const int64_t diffCol = static_cast<int64_t>(colPoc) - colRefPoc;
  // Tested before clipping, so equal distances beyond the clip range also count as unscaled.
  if (diffCur == diffCol) return 4096;
  const int td = static_cast<int>(Clip3<int64_t>(-128, 127, diffCol));
  // A collocated distance of 0 (a broken stream, or an inter-layer collocated reference)
  // leaves the vector unscaled rather than dividing by zero.
  if (td == 0) return 4096;
  const int tb = static_cast<int>(Clip3<int64_t>(-128, 127, diffCur));
  const int tx = (16384 + std::abs(td / 2)) / td;
  return Clip3(-4096, 4095, (tb * tx + 32) >> 6);
}

// Limits the vector so the block stays within about one CTU plus a few samples of the picture.
// Bounds are in quarter samples for texture and whole samples for depth. Example for texture with
// cx = 64, a CTU width of 64 and a picture width of 1920: horMin = (-64 - 64 - 7) * 4 = -540 and
// horMax = (1920 - 64 + 7) * 4 = 7452.
void TComDataCU::clipMv(TComMv& mv) const {
  const int scale = m_pcSlice->getIsDepth() ? 1 : 4;
  // Converted to int before use, since negating the unsigned positions would wrap to huge values.
  const int cx = static_cast<int>(m_uiCUPelX), cy = static_cast<int>(m_uiCUPelY);
  const int w = static_cast<int>(picWidth()), h = static_cast<int>(picHeight());
  const int horMin = (-cx - static_cast<int>(g_uiMaxCUWidth) - 7) * scale;
  const int horMax = (w - cx + 7) * scale;
  const int verMin = (-cy - static_cast<int>(g_uiMaxCUHeight) - 7) * scale;
  const int verMax = (h - cy + 7) * scale;
  mv.setHor(Clip3(horMin, horMax, mv.getHor()));
  mv.setVer(Clip3(verMin, verMax, mv.getVer()));
}

// ---------------------------------------------------------------------------------------
// Temporal motion vector prediction
// ---------------------------------------------------------------------------------------

bool TComDataCU::xGetCollocatedMv(RefPicList refList, uint32_t colCtuAddr, uint32_t colPartIdx, TComMv& mv, int& refIdx,
                                  bool allowAltRefIdx) const {
  // Fetches one stored vector of the collocated picture and adapts it to the target reference. mv
  // and refIdx are written only on paths that return true, so a caller can try another position
  // after a failure.
  const TComSlice* slice = m_pcSlice;
  const int colPicList = slice->isInterB() ? 1 - static_cast<int>(slice->getColFromL0Flag()) : 0;
  const TComPic* colPic = slice->getRefPic(colPicList, slice->getColRefIdx());
  // From here to the inter test, anything that leaves no usable motion at this position simply
  // means there is no temporal candidate here.
  if (colPic == nullptr || colPic->getPicSym() == nullptr) return false;
  if (colCtuAddr >= colPic->getPicSym()->getNumberOfCtusInFrame()) return false;
  const TComDataCU* colCtu = colPic->getCtu(colCtuAddr);
  if (colCtu == nullptr || colCtu->getPic() == nullptr || colCtu->getSlice() == nullptr) return false;
  if (colPartIdx >= colCtu->getTotalNumPart()) return false;
  if (colCtu->getPartitionSize(colPartIdx) == SIZE_NONE || !colCtu->isInter(colPartIdx)) return false;

  // With getCheckLDC() set, the list being predicted is read first. Otherwise the list number is
  // the flag itself, which in a B slice is the opposite of the list the collocated picture came
  // from: flag 1 takes the picture from list 0 and reads its list 1 motion.
  int colList = slice->getCheckLDC() ? static_cast<int>(refList) : static_cast<int>(slice->getColFromL0Flag());
  int colRefIdx = colCtu->getMotionInfo(static_cast<RefPicList>(colList))->getRefIdx(colPartIdx);
  // A block predicted from one list only still gives a candidate: the other list is tried before
  // giving up.
  if (colRefIdx < 0) {
    colList = 1 - colList;
    colRefIdx = colCtu->getMotionInfo(static_cast<RefPicList>(colList))->getRefIdx(colPartIdx);
    if (colRefIdx < 0) return false;
  }
  const TComSlice* colSlice = colCtu->getSlice();
  const TComMv mvCol = colCtu->getMotionInfo(static_cast<RefPicList>(colList))->getMv(colPartIdx);
  const int colRefPoc = colSlice->getRefPOC(colList, colRefIdx);
  // The long-term status of the collocated reference is asked of the collocated slice, whereas the
  // target's status below is the mark on the picture itself.
  const bool bIsColRefLongTerm = colSlice->getIsUsedAsLongTerm(colList, colRefIdx);

  int targetIdx = refIdx;
  const TComPic* target = slice->getRefPic(refList, targetIdx);
  if (target == nullptr) return false;
  bool bIsCurrRefLongTerm = target->getIsLongTerm();
  // A short-term and a long-term distance cannot be related, so the pair is rejected unless the
  // caller permits a change of reference. The merge list asks for index 0, so an alternative must
  // be at least 1 to be a different picture. If it is 2, the vector is adapted to picture 2 and
  // refIdx returns 2.
  if (bIsCurrRefLongTerm != bIsColRefLongTerm) {
    const int alt = slice->getFirstTRefIdx(refList);
    if (!allowAltRefIdx || alt < 1) return false;
    targetIdx = alt;
    target = slice->getRefPic(refList, targetIdx);
    if (target == nullptr) return false;
    bIsCurrRefLongTerm = target->getIsLongTerm();
    // Relies on getFirstTRefIdx naming a picture whose long-term mark is the opposite of the
    // requested one's.
    ALWAYS_ASSERT(bIsCurrRefLongTerm == bIsColRefLongTerm);
  }

  if (bIsCurrRefLongTerm) {
    // Both long-term: scaled by the ratio of view distances when inter-view scaling is on.
    const TComPic* colRefPic = colSlice->getRefPic(colList, colRefIdx);
    int factor = 4096;
    // Without the collocated reference picture there is no view distance to compare, so the factor
    // stays 4096 and the vector is copied. Otherwise view indices take the place of POCs: current
    // view 2 to 0 against collocated view 1 to 0 gives 512, twice the vector.
    if (colRefPic != nullptr)
      factor = xPocScaleFactor(slice->getViewIndex(), target->getViewIndex(), colPic->getViewIndex(),
                               colRefPic->getViewIndex());
    if (factor != 4096 && slice->getIvMvScalingFlag()) {
      mv = mvCol.scaleByFactor(factor);
      mv.clearIDV();
    } else {
      mv = mvCol;
    }
  } else {
    const int factor =
        xPocScaleFactor(slice->getPOC(), slice->getRefPOC(refList, targetIdx), colSlice->getPOC(), colRefPoc);
    mv = factor == 4096 ? mvCol : mvCol.scaleByFactor(factor);
  }
  refIdx = targetIdx;
  return true;
}

bool TComDataCU::xGetTemporalMv(uint32_t puPartIdx, int width, int height, RefPicList refList, TComMv& mv, int& refIdx,
                                bool allowAltRefIdx) const {
  // Collocated positions are rounded down to the 16x16 grid of the stored motion
  // (H.265 8.5.3.2.8), so the result does not depend on the motion compression of the
  // collocated picture.
  const uint32_t ctuW = g_uiMaxCUWidth, ctuH = g_uiMaxCUHeight;
  const uint32_t ctusPerRow = m_pcPic->getPicSym()->getFrameWidthInCtus();
  // Turns a picture position into a CTU address and a z-order partition, using the current
  // picture's layout for the collocated one. With 64x64 CTUs and 4x4 units, (85, 20) rounds to
  // (80, 16), which is CTU column 1 and raster unit 4 * 16 + 4 = 68.
  auto colAt = [&](uint32_t px, uint32_t py, int& r) {
    px = (px >> 4) << 4;
    py = (py >> 4) << 4;
    const uint32_t ctu = (py / ctuH) * ctusPerRow + px / ctuW;
    const uint32_t part = toZ(((py % ctuH) / m_unitSize) * m_unitsPerRow + (px % ctuW) / m_unitSize);
    return xGetCollocatedMv(refList, ctu, part, mv, r, allowAltRefIdx);
  };
  const uint32_t x = getPartPelX(puPartIdx), y = getPartPelY(puPartIdx);

  // Bottom right, inside the picture and in the CTU row of the PU.
  const uint32_t xBR = x + static_cast<uint32_t>(width), yBR = y + static_cast<uint32_t>(height);
  // The row test keeps the access out of the CTU row below; crossing into the CTU to the right is
  // allowed. With 64-high CTUs, a PU at y = 48 of height 16 has yBR = 64, so it goes straight to
  // the centre.
  if (xBR < picWidth() && yBR < picHeight() && yBR / ctuH == y / ctuH) {
    // A copy is passed so the requested index survives for the centre attempt.
    int r = refIdx;
    if (colAt(xBR, yBR, r)) {
      refIdx = r;
      return true;
    }
  }
  // Centre.
  int r = refIdx;
  if (colAt(x + static_cast<uint32_t>(width >> 1), y + static_cast<uint32_t>(height >> 1), r)) {
    refIdx = r;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Merge candidates
// ---------------------------------------------------------------------------------------

void TComDataCU::buildBaseMergeList(uint32_t puPartIdx, uint32_t puIdx, TComMvField* mvFields, uint8_t* interDirs,
                                    uint32_t& numCands, int mrgCandIdx) {
  // Candidate i occupies mvFields[2 * i] for list 0 and mvFields[2 * i + 1] for list 1, so the
  // caller's arrays must hold 2 * N fields and N directions. Filling stops early once the
  // candidate mrgCandIdx is found in a later step; a negative index matches none and gives the
  // full list.
  const TComSlice* slice = m_pcSlice;
  const int N = slice->getMaxNumMergeCand();
  ALWAYS_ASSERT(N >= 1 && N <= MRG_MAX_NUM_CANDS);
  for (int i = 0; i < N; i++) {
    interDirs[i] = 0;
    mvFields[2 * i] = TComMvField();
    mvFields[2 * i + 1] = TComMvField();
  }
  // Set before the early returns, which therefore report N even though entries not yet reached
  // still have direction 0.
  numCands = static_cast<uint32_t>(N);
  const bool isB = slice->isInterB();

  int x = 0, y = 0, w = 0, h = 0;
  getPuPosAndSize(puIdx, x, y, w, h);
  const PartSize shape = getPartitionSize(0);
  const uint32_t u = m_unitsPerRow;
  const uint32_t LT = m_absZIdxInCtu + puPartIdx;
  const uint32_t rLT = toRaster(LT);
  const uint32_t RT = toZ(rLT + static_cast<uint32_t>(w) / m_unitSize - 1);
  const uint32_t LB = toZ(rLT + (static_cast<uint32_t>(h) / m_unitSize - 1) * u);
  // Neighbours in the same 2^L square as the PU are ignored so that the PUs of a merge region can
  // be derived independently. With L = 4, a PU at x = 24 shares column 1 with x = 23, while a PU
  // at x = 16 does not with x = 15.
  const int L = static_cast<int>(slice->getPPS()->getLog2ParallelMergeLevelMinus2()) + 2;
  auto sameRegion = [&](int xN, int yN) { return (xN >> L) == (x >> L) && (yN >> L) == (y >> L); };

  int count = 0;
  // In a P slice the list 1 field keeps the default set during the reset. The callers return as
  // soon as count reaches N, so the slot written here is free.
  auto addFrom = [&](const TComDataCU* cu, uint32_t idx) {
    interDirs[count] = cu->getInterDir(idx);
    mvFields[2 * count] = cu->getMvField(REF_PIC_LIST_0, idx);
    if (isB) mvFields[2 * count + 1] = cu->getMvField(REF_PIC_LIST_1, idx);
    count++;
  };

  // A1
  uint32_t idxA1 = 0;
  const TComDataCU* a1 = findLeftPu(idxA1, LB);
  // availX: the neighbour is usable (present, inter, outside the merge region, not the
  // other PU of the CU); later candidates are pruned against usable ones, whether or not
  // those were added themselves.
  const bool availA1 = isInterNeighbour(a1, idxA1) && !sameRegion(x - 1, y + h - 1) &&
                       !(puIdx == 1 && (shape == SIZE_Nx2N || shape == SIZE_nLx2N || shape == SIZE_nRx2N));
  if (availA1) {
    addFrom(a1, idxA1);
    setSpatialAvailable(CAND_A1, true);
    if (count == N) return;
  }
  // B1
  uint32_t idxB1 = 0;
  const TComDataCU* b1 = findAbovePu(idxB1, RT);
  // The second PU of a vertical split may not merge with the first through A1, nor that of a
  // horizontal split through B1, since equal motion in both halves would merely repeat an unsplit
  // CU.
  const bool availB1 = isInterNeighbour(b1, idxB1) && !sameRegion(x + w - 1, y - 1) &&
                       !(puIdx == 1 && (shape == SIZE_2NxN || shape == SIZE_2NxnU || shape == SIZE_2NxnD));
  if (availB1 && !(availA1 && equalMotion(a1, idxA1, b1, idxB1))) {
    addFrom(b1, idxB1);
    setSpatialAvailable(CAND_B1, true);
    if (mrgCandIdx == count - 1 || count == N) return;
  }
  // B0
  uint32_t idxB0 = 0;
  const TComDataCU* b0 = findAboveRightPu(idxB0, RT);
  // B0 is compared with B1 only and A0 with A1 only, while B2 is compared with both. Duplicates
  // between other pairs, such as B0 and A1, may stay in the list. Adding comparisons would change
  // candidate positions and thus what a merge index means.
  if (isInterNeighbour(b0, idxB0) && !sameRegion(x + w, y - 1) && !(availB1 && equalMotion(b1, idxB1, b0, idxB0))) {
    addFrom(b0, idxB0);
    setSpatialAvailable(CAND_B0, true);
    if (mrgCandIdx == count - 1 || count == N) return;
  }
  // A0
  uint32_t idxA0 = 0;
  const TComDataCU* a0 = findBelowLeftPu(idxA0, LB);
  if (isInterNeighbour(a0, idxA0) && !sameRegion(x - 1, y + h) && !(availA1 && equalMotion(a1, idxA1, a0, idxA0))) {
    addFrom(a0, idxA0);
    setSpatialAvailable(CAND_A0, true);
    if (mrgCandIdx == count - 1 || count == N) return;
  }
  // B2
  if (count < 4) {
    // B2 is a substitute, looked at only when fewer than four of the other positions were added.
    uint32_t idxB2 = 0;
    const TComDataCU* b2 = findAboveLeftPu(idxB2, LT);
    if (isInterNeighbour(b2, idxB2) && !sameRegion(x - 1, y - 1) && !(availA1 && equalMotion(a1, idxA1, b2, idxB2)) &&
        !(availB1 && equalMotion(b1, idxB1, b2, idxB2))) {
      addFrom(b2, idxB2);
      setSpatialAvailable(CAND_B2, true);
      if (mrgCandIdx == count - 1 || count == N) return;
    }
  }

  // Temporal
  if (slice->getEnableTMVPFlag()) {
    uint8_t dir = 0;
    for (int l = 0; l < (isB ? 2 : 1); l++) {
      TComMv mv;
      // Index 0 is requested for each list, but the call may replace it with the alternative
      // reference, so the stored index is the returned one. The lists succeed independently: if
      // only list 1 does, dir becomes 2.
      int refIdx = 0;
      if (xGetTemporalMv(puPartIdx, w, h, static_cast<RefPicList>(l), mv, refIdx, true)) {
        mv.clearIDV();
        mvFields[2 * count + l].setMvField(mv, refIdx);
        dir |= static_cast<uint8_t>(1 << l);
      }
    }
    if (dir != 0) {
      interDirs[count] = dir;
      count++;
      if (mrgCandIdx == count - 1 || count == N) return;
    } else {
      mvFields[2 * count] = TComMvField();
      mvFields[2 * count + 1] = TComMvField();
    }
  }

  // Combined bi-predictive
  if (isB && count > 1 && count < 5) {
    // Column k of both tables names the candidates giving the list 0 and list 1 motion. With n
    // originals the first n * (n - 1) columns refer only to entries below n: 2 for two, 6 for
    // three, 12 for four. The count < 5 condition keeps k inside the tables.
    static const int l0Cand[12] = {0, 1, 0, 2, 1, 2, 0, 3, 1, 3, 2, 3};
    static const int l1Cand[12] = {1, 0, 2, 0, 2, 1, 3, 0, 3, 1, 3, 2};
    // Fixed before the loop so that combined candidates are not combined again.
    const int orig = count;
    for (int k = 0; k < orig * (orig - 1) && count < N; k++) {
      const int i0 = l0Cand[k], i1 = l1Cand[k];
      // The pair is usable only if the first candidate has list 0 motion and the second has list 1
      // motion.
      if (!(interDirs[i0] & 1) || !(interDirs[i1] & 2)) continue;
      const TComMvField& f0 = mvFields[2 * i0];
      const TComMvField& f1 = mvFields[2 * i1 + 1];
      // Two identical predictions from the same picture would add nothing over uni-prediction.
      // Pictures are compared by POC because an index means different things in the two lists.
      if (slice->getRefPOC(REF_PIC_LIST_0, f0.getRefIdx()) == slice->getRefPOC(REF_PIC_LIST_1, f1.getRefIdx()) &&
          f0.getMv() == f1.getMv())
        continue;
      mvFields[2 * count] = f0;
      mvFields[2 * count + 1] = f1;
      interDirs[count] = 3;
      count++;
    }
  }

  // Zero
  const int numRef = isB ? std::min(slice->getNumRefIdx(REF_PIC_LIST_0), slice->getNumRefIdx(REF_PIC_LIST_1))
                         : slice->getNumRefIdx(REF_PIC_LIST_0);
  int zeroIdx = 0;
  while (count < N) {
    // Zero vectors step through the reference indices valid in the slice's lists, then repeat
    // index 0. With numRef = 2 and four free slots the indices are 0, 1, 0, 0.
    const int r = zeroIdx < numRef ? zeroIdx : 0;
    mvFields[2 * count].setMvField(TComMv(), r);
    mvFields[2 * count + 1] = isB ? TComMvField(TComMv(), r) : TComMvField();
    interDirs[count] = isB ? 3 : 1;
    count++;
    zeroIdx++;
  }
  numCands = static_cast<uint32_t>(count);
}

// ---------------------------------------------------------------------------------------
// Motion vector predictors
// ---------------------------------------------------------------------------------------

namespace {

// idx receives the neighbour's partition index within the returned CU, which may be a different CU
// from the one asked.
const TComDataCU* mvpNeighbour(const TComDataCU* cu, uint32_t partIdx, int direction, uint32_t& idx) {
  switch (direction) {
    case MVP_LEFT:
      return cu->findLeftPu(idx, partIdx);
    case MVP_ABOVE:
      return cu->findAbovePu(idx, partIdx);
    case MVP_ABOVE_RIGHT:
      return cu->findAboveRightPu(idx, partIdx);
    case MVP_BELOW_LEFT:
      return cu->findBelowLeftPu(idx, partIdx);
    default:
      return cu->findAboveLeftPu(idx, partIdx);
  }
}

void appendMvp(TComMvpCandList* list, const TComMv& mv) {
  ALWAYS_ASSERT(list->iN < AMVP_MAX_NUM_CANDS_MEM);
  list->m_acMvCand[list->iN++] = mv;
}

}  // namespace

// Takes a neighbour vector only if it points to the picture with the target's POC, trying the
// wanted list first. The other list can match too: if the target POC is 8, a list 1 vector to POC
// 8 serves a list 0 prediction unchanged.
bool TComDataCU::xAddMvpCandUnscaled(TComMvpCandList* list, RefPicList refList, int refIdx, uint32_t partIdx,
                                     int direction) const {
  uint32_t idx = 0;
  const TComDataCU* nb = mvpNeighbour(this, partIdx, direction, idx);
  if (!isInterNeighbour(nb, idx)) return false;
  const int targetPoc = m_pcSlice->getRefPOC(refList, refIdx);
  const RefPicList lists[2] = {refList, static_cast<RefPicList>(1 - refList)};
  for (RefPicList l : lists) {
    const int nbRefIdx = nb->getMotionInfo(l)->getRefIdx(idx);
    if (nbRefIdx >= 0 && nb->getSlice()->getRefPOC(l, nbRefIdx) == targetPoc) {
      appendMvp(list, nb->getMotionInfo(l)->getMv(idx));
      return true;
    }
  }
  return false;
}

// Takes the first neighbour vector whose reference has the same long-term status as the target,
// even if it points to another picture. Long-term vectors are copied, since POC distance is no
// measure for them.
bool TComDataCU::xAddMvpCandScaled(TComMvpCandList* list, RefPicList refList, int refIdx, uint32_t partIdx,
                                   int direction) const {
  uint32_t idx = 0;
  const TComDataCU* nb = mvpNeighbour(this, partIdx, direction, idx);
  if (!isInterNeighbour(nb, idx)) return false;
  const TComPic* target = m_pcSlice->getRefPic(refList, refIdx);
  if (target == nullptr) return false;
  const bool targetLongTerm = target->getIsLongTerm();
  const RefPicList lists[2] = {refList, static_cast<RefPicList>(1 - refList)};
  for (RefPicList l : lists) {
    const int nbRefIdx = nb->getMotionInfo(l)->getRefIdx(idx);
    if (nbRefIdx < 0) continue;
    const TComPic* nbRef = nb->getSlice()->getRefPic(l, nbRefIdx);
    if (nbRef == nullptr || nbRef->getIsLongTerm() != targetLongTerm) continue;
    const TComMv mv = nb->getMotionInfo(l)->getMv(idx);
    if (targetLongTerm) {
      appendMvp(list, mv);
    } else {
      // Both distances start at the current POC because the neighbour belongs to the same picture.
      // At POC 8 with target 4 and neighbour reference 0, they are 4 and 8, giving factor 128, one
      // half.
      const int factor = xPocScaleFactor(m_pcSlice->getPOC(), m_pcSlice->getRefPOC(refList, refIdx),
                                         m_pcSlice->getPOC(), nb->getSlice()->getRefPOC(l, nbRefIdx));
      if (factor == 4096) {
        appendMvp(list, mv);
      } else {
        TComMv scaled = mv.scaleByFactor(factor);
        scaled.clearIDV();
        appendMvp(list, scaled);
      }
    }
    return true;
  }
  return false;
}

void TComDataCU::buildMvpList(uint32_t puIdx, RefPicList refList, int refIdx, TComMvpCandList* list) const {
  list->iN = 0;
  // A list that is not used gets an empty result; this is the one exit that skips the padding to
  // full length.
  if (refIdx < 0) return;
  uint32_t offset = 0;
  int w = 0, h = 0;
  partOffsetAndSize(puIdx, offset, w, h);
  const uint32_t u = m_unitsPerRow;
  const uint32_t LT = m_absZIdxInCtu + offset;
  const uint32_t rLT = toRaster(LT);
  const uint32_t RT = toZ(rLT + static_cast<uint32_t>(w) / m_unitSize - 1);
  const uint32_t LB = toZ(rLT + (static_cast<uint32_t>(h) / m_unitSize - 1) * u);

  uint32_t idx = 0;
  const TComDataCU* a0 = findBelowLeftPu(idx, LB);
  // Records whether either left neighbour is inter, not whether it yields a predictor. Scaling of
  // the above neighbours is allowed only when both left ones are unusable.
  bool isScaled = isInterNeighbour(a0, idx);
  if (!isScaled) {
    const TComDataCU* a1 = findLeftPu(idx, LB);
    isScaled = isInterNeighbour(a1, idx);
  }

  // Left predictor.
  if (!xAddMvpCandUnscaled(list, refList, refIdx, LB, MVP_BELOW_LEFT))
    if (!xAddMvpCandUnscaled(list, refList, refIdx, LB, MVP_LEFT))
      if (!xAddMvpCandScaled(list, refList, refIdx, LB, MVP_BELOW_LEFT))
        xAddMvpCandScaled(list, refList, refIdx, LB, MVP_LEFT);
  // Above predictor.
  if (!xAddMvpCandUnscaled(list, refList, refIdx, RT, MVP_ABOVE_RIGHT))
    if (!xAddMvpCandUnscaled(list, refList, refIdx, RT, MVP_ABOVE))
      xAddMvpCandUnscaled(list, refList, refIdx, LT, MVP_ABOVE_LEFT);
  // Runs even if an unscaled above vector was found, so the above neighbours can fill both places.
  // The left ones added nothing in this case, so there are still at most two spatial entries.
  if (!isScaled) {
    if (!xAddMvpCandScaled(list, refList, refIdx, RT, MVP_ABOVE_RIGHT))
      if (!xAddMvpCandScaled(list, refList, refIdx, RT, MVP_ABOVE))
        xAddMvpCandScaled(list, refList, refIdx, LT, MVP_ABOVE_LEFT);
  }
  // Duplicates are removed before the temporal step, because the freed place is what lets the
  // temporal predictor in.
  if (list->iN == 2 && list->m_acMvCand[0] == list->m_acMvCand[1]) list->iN = 1;

  // Temporal predictor, only needed while the list is short.
  if (list->iN < AMVP_MAX_NUM_CANDS && m_pcSlice->getEnableTMVPFlag()) {
    TComMv mv;
    // The alternative reference is disallowed because the predictor must serve exactly the given
    // refIdx, so r comes back unchanged and can be dropped.
    int r = refIdx;
    if (xGetTemporalMv(offset, w, h, refList, mv, r, false)) appendMvp(list, mv);
  }
  // Together with the zero padding this leaves exactly AMVP_MAX_NUM_CANDS entries, so each
  // predictor index below that limit selects a defined vector.
  if (list->iN > AMVP_MAX_NUM_CANDS) list->iN = AMVP_MAX_NUM_CANDS;
  while (list->iN < AMVP_MAX_NUM_CANDS) list->m_acMvCand[list->iN++] = TComMv();
}
