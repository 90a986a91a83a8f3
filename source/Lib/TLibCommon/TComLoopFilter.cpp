/*
 * Deblocking runs in two steps: coding data is first turned into a CtuEdges record per CTU, then
 * the luma and chroma filters work from that record and the samples. filterPicture does this for a
 * finished picture, while ctuDecoded and finishPicture reach the same xFilterCtu row by row.
 * xSetPicture has to run before either step, since it caches the planes, geometry and scales both
 * use. The mark arrays m_aapucBS and m_aapbEdgeFilter are scratch space rewritten for each derived
 * CTU, and the incremental state covers one picture, so an object works on a single picture at a
 * time.
 */
#include "TLibCommon/TComLoopFilter.h"

#include <algorithm>
#include <cstdlib>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComLoopFilterTables.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

namespace {

inline int clipPel(int v, int maxVal) {
  return v < 0 ? 0 : (v > maxVal ? maxVal : v);
}

// QpC of the deblocking filter for 4:2:0 (H.265 Table 8-10), without clipping of qPi.
inline int chromaQpFromIndex(int qpi) {
  // A negative index must not reach the table. It passes through unchanged, and the clip of the tC
  // index in xFilterChromaEdges absorbs a negative result.
  if (qpi < 0) return qpi;
  if (qpi >= CHROMA_QP_MAP_SIZE) return qpi - 6;
  return g_chromaQpMap[qpi];
}

// The motion of one list of a partition as deblocking compares it: the picture referred
// to (null when the list is unused) and the vector (zero then).
struct EdgeMotion {
  const TComPic* pic;
  int hor, ver;
};
inline EdgeMotion edgeMotion(const TComDataCU* cu, uint32_t part, RefPicList list) {
  const TComMotionInfo* mi = cu->getMotionInfo(list);
  const int refIdx = mi->getRefIdx(part);
  // With null and zero for an unused list, two unused lists compare as equal, so the comparisons
  // in xBoundaryStrength need no special case for one-list prediction.
  if (refIdx < 0) return {nullptr, 0, 0};
  return {cu->getSlice()->getRefPic(list, refIdx), mi->getMvHor(part), mi->getMvVer(part)};
}

// True when the two vectors differ by 4 or more in a component (the units they are stored in).
inline bool mvDiffers(const EdgeMotion& a, const EdgeMotion& b) {
  // Horizontal components 5 and 2 differ by 3 and do not count; 5 and 1 differ by 4 and do.
  return std::abs(a.hor - b.hor) >= 4 || std::abs(a.ver - b.ver) >= 4;
}

// True when both lists of the two partitions hold the same reference index and, where
// used, the same vector. In one slice (the same reference lists) such sides never make a
// motion edge: every comparison below then finds the same pictures and equal vectors.
inline bool sameMotion(const TComDataCU* cuP, uint32_t partP, const TComDataCU* cuQ, uint32_t partQ) {
  for (const RefPicList list : {REF_PIC_LIST_0, REF_PIC_LIST_1}) {
    const TComMotionInfo* p = cuP->getMotionInfo(list);
    const TComMotionInfo* q = cuQ->getMotionInfo(list);
    const int refIdx = p->getRefIdx(partP);
    // Different indices may still refer to the same picture, so false only means that the full
    // comparison by picture has to decide.
    if (refIdx != q->getRefIdx(partQ)) return false;
    if (refIdx >= 0 && (p->getMvHor(partP) != q->getMvHor(partQ) || p->getMvVer(partP) != q->getMvVer(partQ)))
      return false;
  }
  return true;
}

}  // namespace

void TComLoopFilter::create(uint32_t maxDepth) {
  destroy();
  ALWAYS_ASSERT(maxDepth <= static_cast<uint32_t>(MAX_CU_DEPTH));
  // Each depth level splits a block in four: maxDepth 4 gives 1 << 8 = 256 partitions.
  m_numPartitions = 1u << (2 * maxDepth);
  for (int dir = 0; dir < 2; dir++) {
    m_aapucBS[dir].assign(m_numPartitions, 0);
    m_aapbEdgeFilter[dir].assign(m_numPartitions, 0);
  }
}

void TComLoopFilter::destroy() {
  for (int dir = 0; dir < 2; dir++) {
    // Swapping with an empty temporary gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(m_aapucBS[dir]);
    std::vector<uint8_t>().swap(m_aapbEdgeFilter[dir]);
  }
  m_numPartitions = 0;
}

// Plane pointers and strides are cached here, so this is called again before each batch of
// filtering in case the object has since worked on another picture.
void TComLoopFilter::xSetPicture(TComPic* pic) {
  TComPicSym* sym = pic->getPicSym();
  TComPicYuv* rec = pic->getPicYuvRec();
  // The work arrays follow the picture's CTU geometry.
  if (m_numPartitions != sym->getNumPartitionsInCtu()) create(sym->getTotalDepth());

  m_maxDepth = sym->getTotalDepth();
  m_unitSize = sym->getMinCUWidth();
  m_unitsPerRow = sym->getNumPartInCtuWidth();
  // Luma is filtered in segments of 4 lines, so a smaller unit would hold none. One m_unitSize
  // serves both directions, hence the square units.
  ALWAYS_ASSERT(m_unitSize >= 4 && sym->getMinCUHeight() == m_unitSize);
  m_picWidth = rec->getWidth();
  m_picHeight = rec->getHeight();
  m_planes[0] = rec->getLumaAddr();
  m_planes[1] = rec->getCbAddr();
  m_planes[2] = rec->getCrAddr();
  m_strides[0] = rec->getStride();
  m_strides[1] = m_strides[2] = rec->getCStride();
  // A depth below 8 would make the shift counts of the scales below negative.
  ALWAYS_ASSERT(g_lumaBitDepth >= 8 && g_lumaBitDepth <= 16 && g_chromaBitDepth >= 8 && g_chromaBitDepth <= 16);
  m_maxLuma = (1 << g_lumaBitDepth) - 1;
  m_maxChroma = (1 << g_chromaBitDepth) - 1;
  // For 10-bit luma the largest value is 1023 and the table thresholds are multiplied by 4.
  m_lumaScale = 1 << (g_lumaBitDepth - 8);
  m_chromaScale = 1 << (g_chromaBitDepth - 8);
}

void TComLoopFilter::xFilterCtu(const TComPic* pic, uint32_t ctuRsAddr, int dir) {
  const TComDataCU* ctu = pic->getPicSym()->getCtu(ctuRsAddr);
  if (ctu == nullptr || ctu->getPic() == nullptr || ctu->getSlice() == nullptr) return;
  const CtuEdges* edges = nullptr;
  // Kept records are usable only for the picture now being decoded; the slot's own address is
  // checked too, because every second CTU row shares the same slots.
  if (m_incrementalPic == pic && !m_rowEdges.empty()) {
    const uint32_t W = pic->getPicSym()->getFrameWidthInCtus();
    // With W = 10, CTU 37 is in row 3 and uses slot 1 * 10 + 7 = 17, the slot CTU 17 used before
    // it.
    const CtuEdges& kept = m_rowEdges[(ctuRsAddr / W % 2) * W + ctuRsAddr % W];
    if (kept.ctuAddr == ctuRsAddr) edges = &kept;
  }
  if (edges == nullptr) {
    // Only the wanted direction is derived, so the other direction of m_ctuEdges is stale and must
    // not be read.
    xDeriveCtuEdges(ctu, m_ctuEdges, 1 << dir);
    edges = &m_ctuEdges;
  }
  xFilterLumaEdges(ctu, *edges, dir);
  xFilterChromaEdges(ctu, *edges, dir);
}

void TComLoopFilter::filterPicture(TComPic* pic) {
  ALWAYS_ASSERT(pic != nullptr);
  TComPicSym* sym = pic->getPicSym();
  if (sym == nullptr || pic->getPicYuvRec() == nullptr) return;
  xSetPicture(pic);
  const uint32_t numCtus = sym->getNumberOfCtusInFrame();
  for (int dir = EDGE_VER; dir <= EDGE_HOR; dir++)
    for (uint32_t addr = 0; addr < numCtus; addr++) xFilterCtu(pic, addr, dir);
}

void TComLoopFilter::xFilterRowsBefore(TComPic* pic, uint32_t endRow) {
  const TComPicSym* sym = pic->getPicSym();
  const uint32_t W = sym->getFrameWidthInCtus();
  const uint32_t numCtus = sym->getNumberOfCtusInFrame();
  // m_rowsFiltered is the cursor between calls: rows below it are done and must not be filtered
  // twice, since the filter works in place.
  if (m_rowsFiltered >= endRow) return;
  xSetPicture(pic);
  for (; m_rowsFiltered < endRow; m_rowsFiltered++) {
    const uint32_t first = m_rowsFiltered * W, end = std::min(first + W, numCtus);
    // The left edge of a CTU also changes samples of the CTU to its left, so horizontal edges wait
    // until the vertical edges of the whole row are done.
    for (int dir = EDGE_VER; dir <= EDGE_HOR; dir++)
      for (uint32_t addr = first; addr < end; addr++) xFilterCtu(pic, addr, dir);
  }
}

// Filtering lags decoding by one row. With W = 10, CTU 29 ends row 2, so rows up to row 1 are
// filtered then; the last row is left to finishPicture.
void TComLoopFilter::ctuDecoded(TComPic* pic, uint32_t ctuRsAddr) {
  ALWAYS_ASSERT(pic != nullptr);
  const TComPicSym* sym = pic->getPicSym();
  if (sym->getNumTiles() > 1) return;  // filtered whole when finished
  const uint32_t W = sym->getFrameWidthInCtus();
  // The POC is compared as well as the pointer, because a picture object can be used again for
  // another picture.
  if (m_incrementalPic != pic || m_incrementalPoc != pic->getPOC()) {
    m_incrementalPic = pic;
    m_incrementalPoc = pic->getPOC();
    m_rowsFiltered = 0;
    m_rowEdges.assign(2 * static_cast<size_t>(W), CtuEdges());
    // The derivation below already needs the geometry and the work arrays, long before the first
    // row is filtered.
    xSetPicture(pic);
  }
  const TComDataCU* ctu = sym->getCtu(ctuRsAddr);
  if (ctu != nullptr && ctu->getPic() != nullptr && ctu->getSlice() != nullptr) {
    CtuEdges& kept = m_rowEdges[(ctuRsAddr / W % 2) * W + ctuRsAddr % W];
    xDeriveCtuEdges(ctu, kept, 3);
    // xDeriveCtuEdges resets the address to none, so the record becomes valid only here, once it
    // is complete.
    kept.ctuAddr = ctuRsAddr;
  }
  // The end of row r + 1: row r (and any row before it still waiting) is filtered.
  if (ctuRsAddr % W == W - 1 && ctuRsAddr / W >= 1) xFilterRowsBefore(pic, ctuRsAddr / W);
}

void TComLoopFilter::finishPicture(TComPic* pic) {
  ALWAYS_ASSERT(pic != nullptr);
  const bool incremental = m_incrementalPic == pic && m_incrementalPoc == pic->getPOC();
  if (incremental) {
    const TComPicSym* sym = pic->getPicSym();
    const uint32_t W = sym->getFrameWidthInCtus();
    // The row count is rounded up so that the final row is included: 40 CTUs with W = 10 give 49 /
    // 10 = 4 rows.
    xFilterRowsBefore(pic, (sym->getNumberOfCtusInFrame() + W - 1) / W);
  }
  // The incremental state is dropped before filterPicture runs; otherwise records kept from an
  // earlier use of the same picture object could be taken for current ones.
  m_incrementalPic = nullptr;
  m_rowEdges.clear();
  if (!incremental) filterPicture(pic);
}

void TComLoopFilter::xDeriveCtuEdges(const TComDataCU* ctu, CtuEdges& edges, int dirMask) {
  const TComSlice* slice = ctu->getSlice();
  const TComPPS* pps = slice->getPPS();
  ALWAYS_ASSERT(pps != nullptr);
  edges.ctuAddr = UINT32_MAX;
  edges.tcOffset = 2 * slice->getDeblockingFilterTcOffsetDiv2();
  edges.betaOffset = 2 * slice->getDeblockingFilterBetaOffsetDiv2();
  edges.chromaQpOffset[0] = pps->getChromaCbQpOffset();
  edges.chromaQpOffset[1] = pps->getChromaCrQpOffset();
  for (int dir = EDGE_VER; dir <= EDGE_HOR; dir++) {
    if (!(dirMask & (1 << dir))) continue;
    edges.count[dir] = 0;
    // Marks of the previously derived CTU would otherwise survive wherever this CTU sets none,
    // such as blocks outside the picture.
    std::fill(m_aapucBS[dir].begin(), m_aapucBS[dir].end(), 0);
    std::fill(m_aapbEdgeFilter[dir].begin(), m_aapbEdgeFilter[dir].end(), 0);
  }
  xDeriveCuEdges(ctu, 0, 0, dirMask, edges);
}

// Walks the coding quadtree down to each CU, then marks its edges and appends the resulting
// records. The caller must have cleared the marks and counts of the directions in dirMask.
void TComLoopFilter::xDeriveCuEdges(const TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, int dirMask,
                                    CtuEdges& edges) {
  if (ctu->getPartitionSize(absZIdx) == SIZE_NONE || ctu->getPredictionMode(absZIdx) == MODE_NONE) return;

  if (depth < ctu->getDepth(absZIdx) && depth < m_maxDepth) {
    // The four children are consecutive in z-scan order: with 256 partitions at depth 0 they start
    // at 0, 64, 128 and 192.
    const uint32_t quarter = m_numPartitions >> (2 * (depth + 1));
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t idx = absZIdx + k * quarter;
      const uint32_t raster = g_zOrderToRaster[idx];
      const uint32_t x = ctu->getCUPelX() + g_rasterToPixelX[raster];
      const uint32_t y = ctu->getCUPelY() + g_rasterToPixelY[raster];
      // A child whose top-left corner lies outside the picture has no samples to filter. One that
      // is only partly outside is entered and split further where its coding depth says so.
      if (x < static_cast<uint32_t>(m_picWidth) && y < static_cast<uint32_t>(m_picHeight))
        xDeriveCuEdges(ctu, idx, depth + 1, dirMask, edges);
    }
    return;
  }

  xSetLoopfilterParam(ctu, absZIdx);
  // Boundary strengths only on the 8x8 grid (every 8 luma samples from the CU's side).
  const uint32_t unitsAcross = m_unitsPerRow >> depth;
  // Units of 4 samples give a step of 2; units of 8 or more give 1, where max() keeps the step
  // from becoming 0.
  const uint32_t lumaStep = std::max(1u, 8 / m_unitSize);
  for (int dir = EDGE_VER; dir <= EDGE_HOR; dir++) {
    if (!(dirMask & (1 << dir))) continue;
    // The order matters: the transform pass marks the CU's own left or top side without regard to
    // neighbours, and the prediction pass then overwrites that side with the real availability.
    // Swapped, the picture border would stay marked.
    xSetEdgefilterTu(ctu, absZIdx, depth, dir);
    xSetEdgefilterPu(ctu, absZIdx, depth, dir);
    for (uint32_t e = 0; e < unitsAcross; e += lumaStep) xDeriveEdgeUnits(ctu, absZIdx, depth, dir, e, edges);
  }
}

const TComDataCU* TComLoopFilter::xGetNeighbour(const TComDataCU* ctu, int dir, uint32_t partQ, uint32_t& partP) const {
  // Inside the CTU the neighbour is the adjacent unit of the same store, in the same slice
  // and tile (what findLeftPu and findAbovePu return there).
  const uint32_t r = g_zOrderToRaster[partQ];
  // True when the unit is not in the CTU's first column or first row. With 16 units per row,
  // raster 35 is in column 3 of row 2, so its left neighbour is 34 and the one above is 19.
  if (dir == EDGE_VER ? r % m_unitsPerRow != 0 : r >= m_unitsPerRow) {
    partP = g_rasterToZOrder[dir == EDGE_VER ? r - 1 : r - m_unitsPerRow];
    return ctu->getPredictionMode(partP) == MODE_NONE ? nullptr : ctu;
  }
  const bool sliceRestriction = !ctu->getSlice()->getLFCrossSliceBoundaryFlag();
  const bool tileRestriction = !m_filterAcrossTiles;
  const TComDataCU* cuP = dir == EDGE_VER ? ctu->findLeftPu(partP, partQ, sliceRestriction, tileRestriction)
                                          : ctu->findAbovePu(partP, partQ, sliceRestriction, false, tileRestriction);
  // A CTU store can exist without having been decoded; without a picture or slice its modes and
  // motion mean nothing.
  if (cuP == nullptr || cuP->getPic() == nullptr || cuP->getSlice() == nullptr) return nullptr;
  if (partP >= m_numPartitions || cuP->getPredictionMode(partP) == MODE_NONE) return nullptr;
  return cuP;
}

void TComLoopFilter::xSetLoopfilterParam(const TComDataCU* ctu, uint32_t absZIdx) {
  // With deblocking disabled in the slice all three flags are false, so no edge gets marked and
  // the CTU yields no records.
  m_internalEdge = !ctu->getSlice()->getDeblockingFilterDisable();
  uint32_t partP = 0;
  // The position test excludes the picture border before a neighbour is looked up. Only the CU's
  // first unit is tested here; xDeriveEdgeUnits looks up the neighbour of each marked unit again.
  m_leftEdge = ctu->getPartPelX(absZIdx) > 0 && m_internalEdge && xGetNeighbour(ctu, EDGE_VER, absZIdx, partP);
  m_topEdge = ctu->getPartPelY(absZIdx) > 0 && m_internalEdge && xGetNeighbour(ctu, EDGE_HOR, absZIdx, partP);
}

uint32_t TComLoopFilter::xEdgePartIdx(uint32_t absZIdx, int dir, uint32_t edgeIdx, uint32_t i) const {
  const uint32_t r0 = g_zOrderToRaster[absZIdx];
  // Steps are simple in raster order only, so the index is converted there and back. With 16 units
  // per row and a block at raster 0, unit 3 of vertical edge 2 is 2 + 3 * 16 = 50.
  const uint32_t r = dir == EDGE_VER ? r0 + edgeIdx + i * m_unitsPerRow : r0 + edgeIdx * m_unitsPerRow + i;
  return g_rasterToZOrder[r];
}

void TComLoopFilter::xSetEdgefilterMultiple(uint32_t absZIdx, uint32_t depth, int dir, uint32_t edgeIdx, bool value) {
  const uint32_t units = m_unitsPerRow >> depth;
  for (uint32_t i = 0; i < units; i++) {
    const uint32_t z = xEdgePartIdx(absZIdx, dir, edgeIdx, i);
    m_aapbEdgeFilter[dir][z] = value;
    // Only a block's own side counts as a transform edge. Internal prediction edges get the filter
    // mark alone, so coded residual does not raise their strength.
    if (edgeIdx == 0) m_aapucBS[dir][z] = value;
  }
}

void TComLoopFilter::xSetEdgefilterTu(const TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, int dir) {
  // The transform depth is read again at each sub-block, so uneven trees work. A CU at depth 1
  // with transform index 1 is split once, into blocks at depth 2.
  if (ctu->getTransformIdx(absZIdx) + ctu->getDepth(absZIdx) > depth && depth < m_maxDepth) {
    const uint32_t quarter = m_numPartitions >> (2 * (depth + 1));
    for (uint32_t k = 0; k < 4; k++) xSetEdgefilterTu(ctu, absZIdx + k * quarter, depth + 1, dir);
    return;
  }
  // Marking the left or top side of each leaf is enough, since every transform edge inside the CU
  // is such a side of some leaf.
  xSetEdgefilterMultiple(absZIdx, depth, dir, 0, m_internalEdge);
}

void TComLoopFilter::xSetEdgefilterPu(const TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, int dir) {
  const uint32_t units = m_unitsPerRow >> depth;
  xSetEdgefilterMultiple(absZIdx, depth, dir, 0, dir == EDGE_VER ? m_leftEdge : m_topEdge);

  // Internal prediction edge at num/4 of the CU. An edge that falls inside a minimum unit
  // (units larger than 4x4) is off the unit grid, hence off the 8x8 grid: it is never
  // filtered and is not marked, rather than being rounded onto another position.
  auto internalEdge = [&](int edgeDir, uint32_t num) {
    // With 8 units across, num 3 gives position 6. With 2 units across, num 1 gives 2 % 4 != 0 and
    // nothing is marked. Positions marked off the 8x8 grid are skipped later by the step in
    // xDeriveCuEdges.
    if (edgeDir != dir || (units * num) % 4 != 0) return;
    const uint32_t pos = units * num / 4;
    if (pos > 0 && pos < units) xSetEdgefilterMultiple(absZIdx, depth, dir, pos, m_internalEdge);
  };
  switch (ctu->getPartitionSize(absZIdx)) {
    case SIZE_2NxN:
      internalEdge(EDGE_HOR, 2);
      break;
    case SIZE_Nx2N:
      internalEdge(EDGE_VER, 2);
      break;
    case SIZE_NxN:
      internalEdge(EDGE_VER, 2);
      internalEdge(EDGE_HOR, 2);
      break;
    case SIZE_2NxnU:
      internalEdge(EDGE_HOR, 1);
      break;
    case SIZE_2NxnD:
      internalEdge(EDGE_HOR, 3);
      break;
    case SIZE_nLx2N:
      internalEdge(EDGE_VER, 1);
      break;
    case SIZE_nRx2N:
      internalEdge(EDGE_VER, 3);
      break;
    default:
      break;
  }
}

// The conditions run from strongest to weakest and the first match decides: intra gives 2, coded
// residual at a transform edge gives 1, and only then is motion compared.
uint8_t TComLoopFilter::xBoundaryStrength(const TComDataCU* cuQ, uint32_t partQ, const TComDataCU* cuP, uint32_t partP,
                                          int dir) const {
  uint8_t bs = 0;
  if (cuQ->isIntra(partQ) || cuP->isIntra(partP)) {
    bs = 2;
  } else if (m_aapucBS[dir][partQ] && (cuQ->getCbf(partQ, TEXT_LUMA, cuQ->getTransformIdx(partQ)) ||
                                       cuP->getCbf(partP, TEXT_LUMA, cuP->getTransformIdx(partP)))) {
    bs = 1;
  } else if (cuQ->getSlice() == cuP->getSlice() && sameMotion(cuP, partP, cuQ, partQ)) {
    // A shortcut for the common case of equal motion. It needs the same slice, because an index
    // may mean another picture under different reference lists.
    bs = 0;
  } else if (cuQ->getSlice()->isInterB() || cuP->getSlice()->isInterB()) {
    const EdgeMotion p0 = edgeMotion(cuP, partP, REF_PIC_LIST_0), p1 = edgeMotion(cuP, partP, REF_PIC_LIST_1);
    const EdgeMotion q0 = edgeMotion(cuQ, partQ, REF_PIC_LIST_0), q1 = edgeMotion(cuQ, partQ, REF_PIC_LIST_1);
    // The pictures are compared as an unordered pair, with null as a value of its own. A side
    // using picture A from list 0 matches one using A from list 1, whereas A alone against A twice
    // does not match and gives 1.
    if ((p0.pic == q0.pic && p1.pic == q1.pic) || (p0.pic == q1.pic && p1.pic == q0.pic)) {
      if (p0.pic != p1.pic) {
        // Two different pictures: compare the vectors that refer to the same picture.
        if (p0.pic == q0.pic)
          bs = (mvDiffers(p0, q0) || mvDiffers(p1, q1)) ? 1 : 0;
        else
          bs = (mvDiffers(p0, q1) || mvDiffers(p1, q0)) ? 1 : 0;
      } else {
        // The same picture twice: both pairings must differ.
        bs = ((mvDiffers(p0, q0) || mvDiffers(p1, q1)) && (mvDiffers(p0, q1) || mvDiffers(p1, q0))) ? 1 : 0;
      }
    } else {
      bs = 1;
    }
  } else {
    // Neither slice is a B slice here, so list 1 is not in use.
    const EdgeMotion p0 = edgeMotion(cuP, partP, REF_PIC_LIST_0), q0 = edgeMotion(cuQ, partQ, REF_PIC_LIST_0);
    bs = (p0.pic != q0.pic || mvDiffers(p0, q0)) ? 1 : 0;
  }
  return bs;
}

void TComLoopFilter::xDeriveEdgeUnits(const TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, int dir,
                                      uint32_t edgeIdx, CtuEdges& edges) const {
  const TComSlice* slice = ctu->getSlice();
  const TComSPS* sps = slice->getSPS();
  const bool pcmNoFilter = sps != nullptr && sps->getUsePCM() && sps->getPCMFilterDisableFlag();
  // (isBypassCoded: the PPS is the picture's, the same for both sides.)
  const bool bypass = slice->getPPS()->getTransquantBypassEnableFlag();
  const uint32_t count = m_unitsPerRow >> depth;
  // Raster index of the edge's first unit in the CTU, and the step along the edge.
  const uint32_t r0 = g_zOrderToRaster[absZIdx] + (dir == EDGE_VER ? edgeIdx : edgeIdx * m_unitsPerRow);
  const uint32_t rStep = dir == EDGE_VER ? m_unitsPerRow : 1;
  // The neighbour across the edge is in the same CTU unless the edge is the CTU's own.
  const bool insideCtu = dir == EDGE_VER ? r0 % m_unitsPerRow != 0 : r0 >= m_unitsPerRow;
  const uint32_t rBack = dir == EDGE_VER ? 1 : m_unitsPerRow;
  const uint8_t* edgeFlags = m_aapbEdgeFilter[dir].data();
  EdgeUnit* out = edges.units[dir];
  // A reference into the record, so the edges of successive CUs are appended one after another. A
  // unit is visited at most once per direction, which bounds the count by the units in a CTU.
  uint32_t& n = edges.count[dir];

  for (uint32_t i = 0; i < count; i++) {
    const uint32_t r = r0 + i * rStep;
    const uint32_t partQ = g_rasterToZOrder[r];
    if (!edgeFlags[partQ]) continue;
    uint32_t partP = 0;
    const TComDataCU* cuP = nullptr;
    // Inside the CTU the neighbour is found by index alone, which spares the call and needs no
    // slice or tile check.
    if (insideCtu) {
      partP = g_rasterToZOrder[r - rBack];
      cuP = ctu->getPredictionMode(partP) == MODE_NONE ? nullptr : ctu;
    } else {
      cuP = xGetNeighbour(ctu, dir, partQ, partP);
    }
    if (cuP == nullptr) continue;
    const uint8_t bs = xBoundaryStrength(ctu, partQ, cuP, partP, dir);
    if (bs == 0) continue;
    // The flags go into the record because the filters no longer look at the coding data. A marked
    // side keeps its samples while the other side is still filtered.
    const bool noP = (pcmNoFilter && cuP->getIPCMFlag(partP)) || (bypass && cuP->getCUTransquantBypass(partP));
    const bool noQ = (pcmNoFilter && ctu->getIPCMFlag(partQ)) || (bypass && ctu->getCUTransquantBypass(partQ));
    // The uint8_t index holds raster positions up to 255, so a CTU may have at most 256 units. The
    // QP is a rounded average: 30 and 33 give 64 >> 1 = 32.
    out[n++] = {static_cast<uint8_t>(r), static_cast<uint8_t>(bs | (noP ? NO_P : 0) | (noQ ? NO_Q : 0)),
                static_cast<int8_t>((ctu->getQP(partQ) + cuP->getQP(partP) + 1) >> 1)};
  }
}

void TComLoopFilter::xFilterLumaEdges(const TComDataCU* ctu, const CtuEdges& edges, int dir) {
  const int stride = m_strides[0];
  const int step = dir == EDGE_VER ? stride : 1;  // along the edge
  // A unit of 8 samples holds two segments, which share the thresholds but are passed to the
  // kernel separately.
  const uint32_t segments = m_unitSize / 4;
  Pel* const plane = m_planes[0] + static_cast<ptrdiff_t>(ctu->getCUPelY()) * stride + ctu->getCUPelX();
  const TComKernels::DeblockLumaFn filter = g_kernels.deblockLuma[dir];

  for (uint32_t k = 0; k < edges.count[dir]; k++) {
    const EdgeUnit& unit = edges.units[dir][k];
    const int bs = unit.strength & BS_MASK;
    // Strength 2 raises the index by 2: QP 30 with an offset of -4 gives 30 + 2 - 4 = 28. The clip
    // is needed because the slice offsets can push the index past either end of the table.
    const int tcIdx = Clip3(0, LOOP_FILTER_TC_TABLE_SIZE - 1, unit.qp + 2 * (bs - 1) + edges.tcOffset);
    const int betaIdx = Clip3(0, LOOP_FILTER_BETA_TABLE_SIZE - 1, unit.qp + edges.betaOffset);
    const int tc = g_tcTable[tcIdx] * m_lumaScale;
    const int beta = g_betaTable[betaIdx] * m_lumaScale;
    const bool noP = (unit.strength & NO_P) != 0, noQ = (unit.strength & NO_Q) != 0;
    const uint32_t x = unit.unit % m_unitsPerRow, y = unit.unit / m_unitsPerRow;
    // src is the first sample on the Q side; the P samples lie before it and, for the CTU's own
    // left or top edge, belong to the neighbouring CTU.
    Pel* src = plane + static_cast<ptrdiff_t>(y * m_unitSize) * stride + x * m_unitSize;
    for (uint32_t seg = 0; seg < segments; seg++) filter(src + 4 * seg * step, stride, tc, beta, noP, noQ, m_maxLuma);
  }
}

void TComLoopFilter::xFilterChromaEdges(const TComDataCU* ctu, const CtuEdges& edges, int dir) {
  // Chroma edges lie on the 8x8 chroma sample grid: every 16 luma samples.
  const uint32_t gridStep = std::max(1u, 16 / m_unitSize);
  const int stride = m_strides[1];
  // The sample step across the edge: one column for vertical edges, one row for horizontal ones.
  const int offset = dir == EDGE_VER ? 1 : stride;
  const int step = dir == EDGE_VER ? stride : 1;
  // Chroma has half the resolution in both directions, so a unit of 4 luma samples covers 2 chroma
  // lines.
  const int lines = static_cast<int>(m_unitSize / 2);
  const ptrdiff_t origin = static_cast<ptrdiff_t>(ctu->getCUPelY() / 2) * stride + ctu->getCUPelX() / 2;

  for (uint32_t k = 0; k < edges.count[dir]; k++) {
    const EdgeUnit& unit = edges.units[dir][k];
    // Chroma is filtered only where one side is intra, which is what strength 2 stands for.
    if ((unit.strength & BS_MASK) != 2) continue;
    const uint32_t x = unit.unit % m_unitsPerRow, y = unit.unit / m_unitsPerRow;
    // With units of 4 samples the step is 4: unit column 2, at luma 8, is dropped and column 4, at
    // luma 16, is kept.
    if ((dir == EDGE_VER ? x : y) % gridStep != 0) continue;
    const bool noP = (unit.strength & NO_P) != 0, noQ = (unit.strength & NO_Q) != 0;
    const ptrdiff_t at = origin + static_cast<ptrdiff_t>(y * m_unitSize / 2) * stride + x * m_unitSize / 2;
    for (int c = 0; c < 2; c++) {
      // The QP is mapped per component, since Cb and Cr have separate offsets and may end up with
      // different thresholds.
      const int qpc = chromaQpFromIndex(unit.qp + edges.chromaQpOffset[c]);
      // The constant 2 is the luma term 2 * (bs - 1) for the only strength that gets here.
      const int tcIdx = Clip3(0, LOOP_FILTER_TC_TABLE_SIZE - 1, qpc + 2 + edges.tcOffset);
      const int tc = g_tcTable[tcIdx] * m_chromaScale;
      filterChromaLines(m_planes[1 + c] + at, offset, step, lines, tc, noP, noQ, m_maxChroma);
    }
  }
}

void TComLoopFilter::filterLumaSegment(Pel* src, int offset, int step, int tc, int beta, bool noP, bool noQ,
                                       int maxVal) {
  filterLumaSegmentC(src, offset, step, tc, beta, noP, noQ, maxVal);
}

void TComLoopFilter::filterChromaLines(Pel* src, int offset, int step, int numLines, int tc, bool noP, bool noQ,
                                       int maxVal) {
  for (int k = 0; k < numLines; k++) {
    Pel* s = src + k * step;
    // All four samples are read before either is written, so both sides get the same correction.
    const int p0 = s[-offset], p1 = s[-2 * offset];
    const int q0 = s[0], q1 = s[offset];
    // With p1 = p0 = 100 and q0 = q1 = 108 the result is (32 - 8 + 4) >> 3 = 3. A tc of 2 limits
    // it to 2, giving 102 and 106; a tc of 0 leaves the line unchanged.
    const int delta = Clip3(-tc, tc, ((((q0 - p0) * 4) + p1 - q1 + 4) >> 3));
    if (!noP) s[-offset] = static_cast<Pel>(clipPel(p0 + delta, maxVal));
    if (!noQ) s[0] = static_cast<Pel>(clipPel(q0 - delta, maxVal));
  }
}
