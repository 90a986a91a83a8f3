// Disparity derivation of a coding unit (3D-HEVC neighbouring-block disparity vector,
// H.8.5.5): disparity motion vectors of the temporal candidate pictures at the CU centre,
// of the spatial neighbours A1 and B1, the implicit disparities that inter-view motion
// candidates left in skipped neighbours, and the default reference view; the horizontal
// component refined from the reference view's depth picture; the default disparity of
// depth CUs; the virtual depth block of depth-based block partitioning.
#include <algorithm>
#include <cstddef>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

namespace {

// Positions of the implicit-disparity store: A1 and B1.
constexpr uint32_t IDV_CANDS = 2;

// Holds the implicit disparities met during the spatial scan until that scan has ended without a
// real disparity vector. An entry of mv and view has meaning only where flag is set for the same
// position and list.
struct ImplicitDisparityStore {
  bool flag[IDV_CANDS][2] = {};
  TComMv mv[IDV_CANDS][2];
  int view[IDV_CANDS][2] = {};
  bool any = false;

  // Stores the disparity attached to v, not v itself, which is ordinary temporal motion of the
  // neighbour.
  void record(uint32_t uiMvpDvPos, int list, const TComMv& v) {
    ALWAYS_ASSERT(uiMvpDvPos < IDV_CANDS);
    flag[uiMvpDvPos][list] = true;
    mv[uiMvpDvPos][list] = TComMv(v.getIDVHor(), v.getIDVVer());
    view[uiMvpDvPos][list] = v.getIDVVId();
    any = true;
  }
};

// Also rejects -1, the value m_aVIdxCan holds when no disparity was derived.
bool isViewIndex(int v) {
  return v >= 0 && v < MAX_NUM_LAYERS;
}

// Entry refIdx of list of slice, null outside the list.
const TComPic* referencePicture(const TComSlice* slice, int list, int refIdx) {
  if (list < 0 || list > 1 || refIdx < 0 || refIdx >= slice->getNumRefIdx(list) || refIdx >= MAX_NUM_REF)
    return nullptr;
  return slice->getRefPic(list, refIdx);
}

// Temporal step: the motion of each candidate picture at the CU centre, rounded to the
// 16x16 grid of the compressed motion field.
bool temporalDisparity(const TComDataCU* cu, TComMv& mv, int& view) {
  const TComSlice* slice = cu->getSlice();
  const TComPic* pic = cu->getPic();
  // A B slice uses list 0 when the collocated-from-L0 flag is 1 and list 1 when it is 0; other
  // slices use list 0.
  const int colList = slice->isInterB() ? 1 - static_cast<int>(slice->getColFromL0Flag()) : 0;
  const int count = pic->getNumDisparityCandPics();
  // Example: a CU at x = 24 of width 8 has its centre at 28, which rounds down to 16.
  const uint32_t xCtr = ((cu->getCUPelX() + (cu->getWidth(0) >> 1)) >> 4) << 4;
  const uint32_t yCtr = ((cu->getCUPelY() + (cu->getHeight(0) >> 1)) >> 4) << 4;
  const uint32_t unit = cu->getUnitSize();
  const uint32_t unitsPerRow = g_uiMaxCUWidth / unit;
  // The position is taken modulo the CTU size because the same CTU address is used in the
  // candidate picture. With 64x64 CTUs and 4x4 units, offset (16, 32) gives raster index 8 * 16 +
  // 4 = 132, which is then mapped to z-order.
  const uint32_t centre =
      g_rasterToZOrder[((yCtr % g_uiMaxCUHeight) / unit) * unitsPerRow + (xCtr % g_uiMaxCUWidth) / unit];
  // The collocated picture is tried first, then the extra candidate chosen for the current
  // picture; the first usable vector ends the search.
  for (int i = 0; i < count && i < 2; i++) {
    const TComPic* cand = i == 0
                              ? referencePicture(slice, colList, slice->getColRefIdx())
                              : referencePicture(slice, pic->getDisparityCandRefList(), pic->getDisparityCandRefIdx());
    if (cand == nullptr || cand->getPicSym() == nullptr) continue;
    if (cu->getCtuRsAddr() >= cand->getPicSym()->getNumberOfCtusInFrame()) continue;
    const TComDataCU* colCtu = cand->getCtu(cu->getCtuRsAddr());
    if (colCtu == nullptr || colCtu->getPic() == nullptr || colCtu->getSlice() == nullptr) continue;
    if (centre >= colCtu->getTotalNumPart() || !colCtu->isInter(centre)) continue;
    const TComSlice* colSlice = colCtu->getSlice();
    const int numLists = colSlice->isInterB() ? 2 : 1;
    for (int l = 0; l < numLists; l++) {
      const RefPicList list = static_cast<RefPicList>(l);
      const int r = colCtu->getMotionInfo(list)->getRefIdx(centre);
      const TComPic* ref = referencePicture(colSlice, l, r);
      // A vector is a disparity only when its reference lies in another view than the candidate
      // picture; within the same view it is temporal motion.
      if (ref == nullptr || ref->getViewIndex() == cand->getViewIndex()) continue;
      if (!pic->isTemporalIvRef(i, l, r)) continue;
      mv = colCtu->getMotionInfo(list)->getMv(centre);
      mv.setIDVFlag(false);
      view = ref->getViewIndex();
      return true;
    }
  }
  return false;
}

}  // namespace

// Tries the sources in falling priority: temporal, spatial, implicit, default view. On failure bDV
// is false and m_aVIdxCan is -1, while the vectors in dvInfo keep their former values.
bool TComDataCU::deriveNeighbourDisparity(DvInfo& dvInfo, bool refineRequested) const {
  const PartSize eCUMode = getPartitionSize(0);
  ALWAYS_ASSERT(eCUMode == SIZE_2Nx2N);
  const TComSlice* slice = getSlice();
  const int V = slice->getViewIndex();
  dvInfo.bDV = false;
  dvInfo.m_aVIdxCan = -1;
  ImplicitDisparityStore idv;

  TComMv found;
  int view = -1;
  bool isFound = slice->getEnableTMVPFlag() && temporalDisparity(this, found, view);

  // Spatial A1 (left of the bottom-left partition) and B1 (above the top-right one).
  if (!isFound) {
    const uint32_t unit = getUnitSize();
    const uint32_t unitsPerRow = g_uiMaxCUWidth / unit;
    // Neighbour positions are computed in raster order, where one row down is unitsPerRow further.
    // For a 16x16 CU at the CTU origin with 4x4 units and 16 units per row, the top-right unit is
    // 3 and the bottom-left one is 3 * 16 = 48.
    const uint32_t rLT = g_zOrderToRaster[getZorderIdxInCtu()];
    const uint32_t rRT = rLT + getWidth(0) / unit - 1;
    const uint32_t RT = g_rasterToZOrder[rRT];
    const uint32_t LB = g_rasterToZOrder[rLT + (getHeight(0) / unit - 1) * unitsPerRow];
    const int numLists = slice->isInterB() ? 2 : 1;
    // Only a real inter-view vector stops this loop, so one found in B1 takes precedence over an
    // implicit disparity recorded from A1.
    for (uint32_t uiMvpDvPos = 0; uiMvpDvPos < IDV_CANDS && !isFound; uiMvpDvPos++) {
      uint32_t idx = 0;
      const TComDataCU* nb = uiMvpDvPos == 0 ? findLeftPu(idx, LB) : findAbovePu(idx, RT);
      if (nb == nullptr || !nb->isInter(idx)) continue;
      // B1 in the CTU above records no implicit disparity.
      const bool implicitAllowed = uiMvpDvPos == 0 || rRT >= unitsPerRow;
      for (int l = 0; l < numLists && !isFound; l++) {
        const RefPicList eRefPicList = static_cast<RefPicList>(l);
        const int refId = nb->getMotionInfo(eRefPicList)->getRefIdx(idx);
        const TComPic* ref = referencePicture(slice, l, refId);
        if (ref == nullptr) continue;
        const TComMv mv = nb->getMotionInfo(eRefPicList)->getMv(idx);
        if (ref->getViewIndex() != V) {
          // An inter-view reference belongs to the same access unit, so its POC must equal the
          // current one.
          ALWAYS_ASSERT(getSlice()->getRefPic(eRefPicList, refId)->getPOC() == getSlice()->getPOC());
          found = mv;
          view = ref->getViewIndex();
          isFound = true;
        } else if (implicitAllowed && nb->isSkipped(idx) && mv.getIDVFlag()) {
          idv.record(uiMvpDvPos, l, mv);
        }
      }
    }
  }

  // Implicit disparities: A1 list 0, A1 list 1, B1 list 0, B1 list 1.
  if (!isFound && idv.any) {
    for (uint32_t pos = 0; pos < IDV_CANDS && !isFound; pos++) {
      for (int l = 0; l < 2 && !isFound; l++) {
        // In slices other than B the scan visits list 0 only, so the list 1 flags stay false here.
        if (!idv.flag[pos][l]) continue;
        found = idv.mv[pos][l];
        view = idv.view[pos][l];
        isFound = true;
      }
    }
  }

  // Default reference view with a zero vector.
  if (!isFound && slice->getDefaultRefViewIdxAvailableFlag()) {
    found = TComMv(0, 0);
    view = slice->getDefaultRefViewIdx();
    isFound = true;
  }
  if (!isFound) return false;

  dvInfo.bDV = true;
  dvInfo.m_acNBDV = found;
  // The refined vector starts as a copy, so it holds a valid disparity even when refinement is
  // off, not requested or has no depth picture.
  dvInfo.m_acDoNBDV = found;
  dvInfo.m_aVIdxCan = view;
  if (slice->getDepthRefinementFlag() && refineRequested && isViewIndex(view)) {
    const TComPic* depthPic = slice->getIvPic(true, view);
    if (depthPic != nullptr) refineDisparityFromDepth(view, depthPic, dvInfo.m_acDoNBDV);
  }
  return true;
}

// Uses the disparity of the mid-range depth value, with no neighbour or sample involved. On false
// dvInfo is left untouched; on true m_acDoNBDV is still not written.
bool TComDataCU::deriveDefaultDisparity(DvInfo& dvInfo) const {
  const uint32_t uiPartAddr = 0;
  ALWAYS_ASSERT_TEXT(getPartitionSize(uiPartAddr) == SIZE_2Nx2N, "getPartitionSize( uiPartAddr ) == SIZE_2Nx2N");
  const TComSlice* slice = getSlice();
  if (!slice->getDefaultRefViewIdxAvailableFlag()) return false;
  const int view = slice->getDefaultRefViewIdx();
  const int bitDepthY = slice->getSPS()->getBitDepthY();
  ALWAYS_ASSERT(bitDepthY >= 1 && bitDepthY <= 16);
  dvInfo.bDV = true;
  dvInfo.m_aVIdxCan = view;
  // At 8 bits the index is 1 << 7 = 128, the middle of a table of 256 entries.
  dvInfo.m_acNBDV = TComMv(slice->getDepthToDisparityB(view)[1 << (bitDepthY - 1)], 0);
  return true;
}

// Converts the largest of the four corner samples of the displaced block; samples between the
// corners are not read. The caller must ensure that sample values stay within the table.
int TComDataCU::xDepthToDisparity(const TComPicYuv* depthPlanes, const TComMv& dv, int x, int y, int w, int h,
                                  const int* table) {
  const int W = depthPlanes->getWidth(), H = depthPlanes->getHeight();
  // Rounds quarter samples to whole ones: 7 gives 9 >> 2 = 2, and -7 gives -5 >> 2 = -2.
  const int dx = (dv.getHor() + 2) >> 2, dy = (dv.getVer() + 2) >> 2;
  // Each corner is clamped on its own, so a block crossing the edge shrinks: with W = 1024, a
  // 16-wide block starting at 1020 uses columns 1020 and 1023.
  const int x0 = Clip3(0, W - 1, x + dx), x1 = Clip3(0, W - 1, x + dx + w - 1);
  const int y0 = Clip3(0, H - 1, y + dy), y1 = Clip3(0, H - 1, y + dy + h - 1);
  const Pel* p = depthPlanes->getLumaAddr();
  const int stride = depthPlanes->getStride();
  const int top = std::max(p[y0 * stride + x0], p[y0 * stride + x1]);
  const int bottom = std::max(p[y1 * stride + x0], p[y1 * stride + x1]);
  return table[std::max(top, bottom)];
}

// The incoming mv locates the depth block, then its horizontal part is replaced by the result; the
// vertical part is kept. Without reconstructed samples mv stays as it was.
void TComDataCU::refineDisparityFromDepth(int view, const TComPic* depthPic, TComMv& mv) const {
  const TComPicYuv* planes = depthPic->getPicYuvRec();
  if (planes == nullptr) return;
  const TComSlice* slice = getSlice();
  // The table has 1 << BitDepthY entries; depth samples of another bit depth would
  // index beyond it.
  const TComSPS* depthSps = depthPic->getSlice(0)->getSPS();
  ALWAYS_ASSERT_MSG(depthSps == nullptr || depthSps->getBitDepthY() == slice->getSPS()->getBitDepthY(),
                    "depth picture of view %d has bit depth %d, the texture %d", view, depthSps->getBitDepthY(),
                    slice->getSPS()->getBitDepthY());
  mv.setHor(xDepthToDisparity(planes, mv, static_cast<int>(getCUPelX()), static_cast<int>(getCUPelY()), getWidth(0),
                              getHeight(0), slice->getDepthToDisparityB(view)));
}

// Returns a pointer into the depth picture's own luma buffer, not a copy, to be read with the
// returned stride. Null comes with stride 0.
const Pel* TComDataCU::fetchVirtualDepthBlock(int width, int height, int& stride) const {
  stride = 0;
  const TComSlice* slice = getSlice();
  if (slice->getIsDepth()) return nullptr;
  const DvInfo d = getDvInfo(0);
  if (!isViewIndex(d.m_aVIdxCan)) return nullptr;
  TComPic* depthPic = slice->getIvPic(true, d.m_aVIdxCan);
  if (depthPic == nullptr || depthPic->getPicYuvRec() == nullptr) return nullptr;
  TComPicYuv* planes = depthPic->getPicYuvRec();
  const int W = planes->getWidth(), H = planes->getHeight();
  // A block larger than the picture would make the upper clipping bounds below negative.
  if (width <= 0 || height <= 0 || width > W || height > H) return nullptr;
  planes->extendBorders();
  // With refinement the vertical component is forced to 0; otherwise both components of the
  // neighbouring disparity apply.
  const TComMv v = slice->getDepthRefinementFlag() ? TComMv(d.m_acDoNBDV.getHor(), 0) : d.m_acNBDV;
  // The block is moved as a whole to fit inside the picture, unlike the corner clamping in
  // xDepthToDisparity: with W = 1024 and width 64, x is at most 960.
  const int x = Clip3(0, W - width, static_cast<int>(getCUPelX()) + ((v.getHor() + 2) >> 2));
  const int y = Clip3(0, H - height, static_cast<int>(getCUPelY()) + ((v.getVer() + 2) >> 2));
  stride = planes->getStride();
  return planes->getLumaAddr() + static_cast<ptrdiff_t>(y) * stride + x;
}
