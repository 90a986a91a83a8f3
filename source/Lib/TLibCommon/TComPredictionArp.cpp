// Advanced residual prediction of the prediction engine (H.265 Annex I): temporal
// residual prediction for partitions with a temporal reference, inter-view residual
// prediction for partitions with an inter-view reference, both with the bi-linear
// filters, and the search for the temporal motion that inter-view residual prediction
// takes from the block its disparity vector points at.
//
// Pictures looked up in other views come from a broken or hostile stream as often as
// from a sound one: a missing picture switches the residual off where the process
// allows it and ends the run naming the picture where it does not; every picture read
// through this slice's CTU addressing has this slice's geometry and extended borders.
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"

namespace {

// Entry refIdx of a list of slice; null outside the list or for a list the slice type
// does not have.
TComPic* listPicture(const TComSlice* slice, int list, int refIdx) {
  if (slice == nullptr || list < 0 || list > 1 || slice->isIntra() || (list == 1 && !slice->isInterB())) return nullptr;
  if (refIdx < 0 || refIdx >= slice->getNumRefIdx(list) || refIdx >= MAX_NUM_REF) return nullptr;
  return slice->getRefPic(list, refIdx);
}

// A finished picture of another layer that is read through the CU's CTU and partition
// addresses.
TComPic* prepareForReading(const TComDataCU* cu, TComPic* pic, const char* role) {
  ALWAYS_ASSERT_MSG(pic != cu->getPic(), "%s picture (layer %d, POC %d) is the picture being decoded", role,
                    pic->getLayerId(), pic->getPOC());
  cu->getSlice()->checkSameGeometry(pic, role);
  pic->getPicYuvRec()->extendBorders();
  return pic;
}

// The slice's residual-prediction availability of list for the texture layer of view.
bool arpAvailable(const TComSlice* slice, RefPicList list, int view) {
  if (slice->getVPS() == nullptr || slice->getFirstTRefIdxArp(list) < 0) return false;
  const int layerId = slice->getVPS()->getLayerIdInNuhForView(view, false);
  return layerId >= 0 && layerId < MAX_NUM_LAYERS && slice->getArpRefPicAvailable(list, layerId);
}

TComMv scaled(const TComMv& mv, int curPoc, int targetPoc, int colPoc, int colRefPoc) {
  const int f = TComDataCU::xPocScaleFactor(curPoc, targetPoc, colPoc, colRefPoc);
  return f == 4096 ? mv : mv.scaleByFactor(f);
}

// The CTU of refPic holding the block at the centre of the partition displaced by the
// disparity dmv, and the block's partition index in that CTU; null when that CTU holds
// no decoded data.
const TComDataCU* ivReferenceBlock(const TComDataCU* cu, uint32_t partIdx, int width, int height, const TComPic* refPic,
                                   const TComMv& dmv, uint32_t& refPart) {
  const TComPicSym* sym = refPic->getPicSym();
  const TComPicYuv* rec = refPic->getPicYuvRec();
  if (sym == nullptr || rec == nullptr) return nullptr;
  const int x =
      Clip3(0, rec->getWidth() - 1, static_cast<int>(cu->getPartPelX(partIdx)) + width / 2 + ((dmv.getHor() + 2) >> 2));
  const int y = Clip3(0, rec->getHeight() - 1,
                      static_cast<int>(cu->getPartPelY(partIdx)) + height / 2 + ((dmv.getVer() + 2) >> 2));
  const uint32_t ctuW = sym->getCtuWidth(), ctuH = sym->getCtuHeight(), unit = sym->getMinCUWidth();
  if (ctuW != g_uiMaxCUWidth || ctuH != g_uiMaxCUHeight || unit == 0) return nullptr;
  const uint32_t ctuAddr =
      (static_cast<uint32_t>(y) / ctuH) * sym->getFrameWidthInCtus() + static_cast<uint32_t>(x) / ctuW;
  if (ctuAddr >= sym->getNumberOfCtusInFrame()) return nullptr;
  const TComDataCU* ctu = sym->getCtu(ctuAddr);
  if (ctu == nullptr || ctu->getPic() == nullptr || ctu->getSlice() == nullptr) return nullptr;
  const uint32_t raster =
      ((static_cast<uint32_t>(y) % ctuH) / unit) * (ctuW / unit) + (static_cast<uint32_t>(x) % ctuW) / unit;
  if (raster >= static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU)) return nullptr;
  refPart = g_rasterToZOrder[raster];
  return refPart < ctu->getTotalNumPart() ? ctu : nullptr;
}

// Rule c: the first list X of the inter-coded reference block with a temporal
// reference, for which the current slice has a residual-prediction reference C whose
// POC view `view` has a picture B. tmv: the block's vector scaled to C. In P slices only
// list 0 takes part (H.265 I.8.5.3.3.7; list 1 has no residual-prediction reference
// there).
bool searchReferenceBlockMotion(const TComDataCU* cu, const TComDataCU* refCtu, uint32_t refPart, int view,
                                TComPic*& picC, TComPic*& picB, TComMv& tmv) {
  if (refCtu == nullptr || !refCtu->isInter(refPart)) return false;
  const TComSlice* slice = cu->getSlice();
  const TComSlice* refSlice = refCtu->getSlice();
  const int blockPoc = refCtu->getPic()->getPOC();
  const int numLists = refSlice->isInterB() && slice->isInterB() ? 2 : 1;
  for (int l = 0; l < numLists; l++) {
    const RefPicList list = static_cast<RefPicList>(l);
    const TComPic* blockRef = listPicture(refSlice, l, refCtu->getMotionInfo(list)->getRefIdx(refPart));
    if (blockRef == nullptr || blockRef->getPOC() == blockPoc) continue;
    TComPic* c = listPicture(slice, l, slice->getFirstTRefIdxArp(list));
    if (c == nullptr) continue;
    TComPic* b = TComPrediction::xFindViewPicture(slice, view, c->getPOC());
    if (b == nullptr) continue;
    picC = c;
    picB = b;
    tmv = scaled(refCtu->getMotionInfo(list)->getMv(refPart), blockPoc, c->getPOC(), blockPoc, blockRef->getPOC());
    return true;
  }
  return false;
}

}  // namespace

TComPic* TComPrediction::xFindViewPicture(const TComSlice* slice, int viewIndex, int poc) {
  if (viewIndex < 0 || viewIndex >= MAX_NUM_LAYERS) return nullptr;
  const TComPicList* list = slice->getTexturePicList(viewIndex);
  if (list == nullptr) return nullptr;
  for (TComPic* pic : *list) {
    if (pic != nullptr && pic->getPicSym() != nullptr && pic->getPOC() == poc) return pic;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Temporal residual prediction
// ---------------------------------------------------------------------------------------

void TComPrediction::xPredictArpTemporal(TComDataCU* pcCU, uint32_t partIdx, int width, int height,
                                         RefPicList eRefPicList, TComYuv* dst, bool toIntermediate) {
  const TComSlice* slice = pcCU->getSlice();
  const uint32_t uiPartAddr = partIdx;
  int refIdx = pcCU->getMotionInfo(eRefPicList)->getRefIdx(partIdx);
  TComMv mv = pcCU->getMotionInfo(eRefPicList)->getMv(partIdx);
  const DvInfo dvInfo = pcCU->getDvInfo(uiPartAddr);
  TComPic* pcPicYuvBaseCol = nullptr;
  TComPic* pcPicYuvBaseRef = nullptr;

  if (dvInfo.bDV) {
    ALWAYS_ASSERT(pcCU->getDvInfo(uiPartAddr).bDV == pcCU->getDvInfo(0).bDV);
    const int view = dvInfo.m_aVIdxCan;
    const int arpRefIdx = slice->getFirstTRefIdxArp(eRefPicList);
    if (arpAvailable(slice, eRefPicList, view) && listPicture(slice, eRefPicList, arpRefIdx) != nullptr) {
      const int refPoc = slice->getRefPic(eRefPicList, arpRefIdx)->getPOC();
      pcPicYuvBaseCol = xFindViewPicture(slice, view, slice->getPOC());
      pcPicYuvBaseRef = xFindViewPicture(slice, view, refPoc);
      ALWAYS_ASSERT_MSG(pcPicYuvBaseCol != nullptr, "residual-prediction picture of view %d at POC %d is missing", view,
                        slice->getPOC());
      ALWAYS_ASSERT_MSG(pcPicYuvBaseRef != nullptr, "residual-prediction picture of view %d at POC %d is missing", view,
                        refPoc);
      // The text of this check is its expression as written here.
      ALWAYS_ASSERT_TEXT(pcPicYuvBaseCol->getPOC() == pcCU->getSlice()->getPOC() &&
                             pcPicYuvBaseRef->getPOC() == pcCU->getSlice()->getRefPic(eRefPicList, arpRefIdx)->getPOC(),
                         "pcPicYuvBaseCol->getPOC() == pcCU->getSlice()->getPOC() && pcPicYuvBaseRef->getPOC() == "
                         "pcCU->getSlice()->getRefPic( eRefPicList, arpRefIdx )->getPOC()");
      prepareForReading(pcCU, pcPicYuvBaseCol, "residual-prediction");
      prepareForReading(pcCU, pcPicYuvBaseRef, "residual-prediction");
      // The current block is predicted from the residual-prediction reference, with the
      // vector scaled to its distance (a no-op when it is the partition's own reference).
      if (refIdx != arpRefIdx) {
        mv = scaled(mv, slice->getPOC(), refPoc, slice->getPOC(), slice->getRefPic(eRefPicList, refIdx)->getPOC());
        refIdx = arpRefIdx;
      }
    }
  }
  const bool residual = pcPicYuvBaseCol != nullptr;

  pcCU->clipMv(mv);
  TComPic* refPic = slice->getRefPic(eRefPicList, refIdx);
  xMotionCompLuma(pcCU, refPic, partIdx, mv, width, height, dst, toIntermediate || residual, true, false);
  xMotionCompChroma(pcCU, refPic, partIdx, mv, width, height, dst, toIntermediate || residual, true, false);
  if (residual) {
    xAddArpResidual(pcCU, partIdx, width, height, pcPicYuvBaseCol, dvInfo.m_acNBDV, pcPicYuvBaseRef,
                    dvInfo.m_acNBDV + mv, dst, toIntermediate);
  }
}

void TComPrediction::xAddArpResidual(TComDataCU* pcCU, uint32_t partIdx, int width, int height, TComPic* c, TComMv mvC,
                                     TComPic* b, TComMv mvB, TComYuv* dst, bool toIntermediate) {
  const int dW = pcCU->getARPW(partIdx);
  pcCU->clipMv(mvC);
  pcCU->clipMv(mvB);
  if (width <= 8) {
    m_arpYuv[0].clear();
    m_arpYuv[1].clear();
  }
  xMotionCompLuma(pcCU, c, partIdx, mvC, width, height, &m_arpYuv[0], true, true, false);
  xMotionCompLuma(pcCU, b, partIdx, mvB, width, height, &m_arpYuv[1], true, true, false);
  if (width > 8) {
    xMotionCompChroma(pcCU, c, partIdx, mvC, width, height, &m_arpYuv[0], true, true, false);
    xMotionCompChroma(pcCU, b, partIdx, mvB, width, height, &m_arpYuv[1], true, true, false);
  }
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  m_arpYuv[0].subtractArpResidual(&m_arpYuv[0], &m_arpYuv[1], partIdx, w, h);
  if (dW > 1) m_arpYuv[0].halveArpResidual(partIdx, w, h, dW);
  dst->addArpResidual(dst, &m_arpYuv[0], partIdx, w, h, !toIntermediate);
}

// ---------------------------------------------------------------------------------------
// Inter-view residual prediction
// ---------------------------------------------------------------------------------------

void TComPrediction::xPredictArpInterView(TComDataCU* pcCU, uint32_t partIdx, int width, int height,
                                          RefPicList eRefPicList, TComYuv* dst, bool toIntermediate) {
  const TComSlice* slice = pcCU->getSlice();
  const int dW = pcCU->getARPW(partIdx);
  ALWAYS_ASSERT(dW > 0);
  const int refIdx = pcCU->getMotionInfo(eRefPicList)->getRefIdx(partIdx);
  TComPic* refPic = slice->getRefPic(eRefPicList, refIdx);
  const TComMv dmv = pcCU->getMotionInfo(eRefPicList)->getMv(partIdx);
  TComMv dmvC = dmv;
  pcCU->clipMv(dmvC);

  TComPic* picC = nullptr;
  TComPic* picB = nullptr;
  TComMv tmv;
  const bool arp = arpAvailable(slice, eRefPicList, refPic->getViewIndex()) &&
                   xDeriveIvArpMotion(pcCU, partIdx, width, height, eRefPicList, refPic, picC, picB, tmv);

  xMotionCompLuma(pcCU, refPic, partIdx, dmvC, width, height, dst, toIntermediate || arp, true, false);
  xMotionCompChroma(pcCU, refPic, partIdx, dmvC, width, height, dst, toIntermediate || arp, true, false);
  if (arp) {
    prepareForReading(pcCU, picB, "residual-prediction");
    xAddArpResidual(pcCU, partIdx, width, height, picC, tmv, picB, dmv + tmv, dst, toIntermediate);
  }
}

bool TComPrediction::xDeriveIvArpMotion(TComDataCU* pcCU, uint32_t partIdx, int width, int height,
                                        RefPicList eRefPicList, const TComPic* refPic, TComPic*& picC, TComPic*& picB,
                                        TComMv& tmv) {
  const TComSlice* slice = pcCU->getSlice();
  const int view = refPic->getViewIndex();
  const int curPoc = slice->getPOC();
  const bool textureB = slice->isInterB() && !slice->getIsDepth();
  const RefPicList other = eRefPicList == REF_PIC_LIST_0 ? REF_PIC_LIST_1 : REF_PIC_LIST_0;
  const int otherRefIdx = pcCU->getMotionInfo(other)->getRefIdx(partIdx);
  const TComPic* otherRef = textureB ? listPicture(slice, other, otherRefIdx) : nullptr;

  // a. The other list of the partition refers to the current view: its motion.
  if (otherRef != nullptr && otherRef->getViewIndex() == slice->getViewIndex()) {
    picC = listPicture(slice, other, slice->getFirstTRefIdxArp(other));
    if (picC == nullptr) return false;
    picB = xFindViewPicture(slice, view, picC->getPOC());
    if (picB == nullptr) return false;
    tmv = scaled(pcCU->getMotionInfo(other)->getMv(partIdx), curPoc, picC->getPOC(), curPoc, otherRef->getPOC());
    return true;
  }
  // b. Both lists inter-view: the temporal motion found for list 0.
  if (otherRef != nullptr && eRefPicList == REF_PIC_LIST_1) {
    int poc = 0;
    if (!xFetchIvRefTemporalMotion(pcCU, partIdx, width, height, picC, tmv, poc)) return false;
    picB = xFindViewPicture(slice, view, poc);
    return picB != nullptr;
  }
  // c. The motion of the block the disparity points at.
  uint32_t refPart = 0;
  const TComDataCU* refCtu =
      ivReferenceBlock(pcCU, partIdx, width, height, refPic, pcCU->getMotionInfo(eRefPicList)->getMv(partIdx), refPart);
  if (searchReferenceBlockMotion(pcCU, refCtu, refPart, view, picC, picB, tmv)) return true;
  // d. A zero vector between the residual-prediction reference C and the picture of the
  // reference view at C's time (H.265 I.8.5.3.3.7: the picture whose presence the
  // slice's residual-prediction availability checked), whatever the reference block's
  // own lists hold.
  const int r = slice->getFirstTRefIdxArp(eRefPicList);
  picC = listPicture(slice, eRefPicList, r);
  picB = picC != nullptr ? xFindViewPicture(slice, view, picC->getPOC()) : nullptr;
  tmv.setZero();
  return picC != nullptr && picB != nullptr;
}

bool TComPrediction::xFetchIvRefTemporalMotion(TComDataCU* pcCU, uint32_t partIdx, int width, int height,
                                               TComPic*& refPic, TComMv& mv, int& poc) {
  const TComSlice* slice = pcCU->getSlice();
  const TComPic* ivRef = listPicture(slice, REF_PIC_LIST_0, pcCU->getMotionInfo(REF_PIC_LIST_0)->getRefIdx(partIdx));
  if (ivRef != nullptr) {
    uint32_t refPart = 0;
    const TComDataCU* refCtu = ivReferenceBlock(pcCU, partIdx, width, height, ivRef,
                                                pcCU->getMotionInfo(REF_PIC_LIST_0)->getMv(partIdx), refPart);
    TComPic* picB = nullptr;
    if (searchReferenceBlockMotion(pcCU, refCtu, refPart, ivRef->getViewIndex(), refPic, picB, mv)) {
      poc = refPic->getPOC();
      return true;
    }
  }
  refPic = listPicture(slice, REF_PIC_LIST_0, slice->getFirstTRefIdxArp(REF_PIC_LIST_0));
  mv.setZero();
  if (refPic == nullptr) return false;
  poc = refPic->getPOC();
  return true;
}
