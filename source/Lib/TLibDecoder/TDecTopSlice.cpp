// The slice path of the per-layer decoder: the slice segment header, random access and
// IRAP handling, new-picture detection, activation, lost pictures, picture set-up, the
// binding of the slice to its picture, reference lists, scaling lists and the slice data.
#include <cstdio>

#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComScalingList.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/CamParamCollector.h"
#include "TLibDecoder/NalUnitTypes.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"
#include "TLibDecoder/TDecGlobals.h"
#include "TLibDecoder/TDecTop.h"

namespace {

// Random-access warnings still due, per nuh_layer_id, for the whole run.
bool g_randomAccessWarningDue[MAX_NUM_LAYERS] = {
    true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true, true, true, true, true, true};

}  // namespace

bool TDecTop::xSkipForRandomAccess(int& skipFrames) {
  TComSlice* slice = m_slicePilot.get();
  const int t = slice->getNalUnitType();
  const int poc = slice->getPOC();
  bool* initialized = m_layerInitializedFlags;
  ALWAYS_ASSERT(initialized != nullptr);

  if (skipFrames > 0) {
    skipFrames--;
    return true;
  }
  if (initialized[m_layerId]) {
    if (isRaslNalType(t) && poc < m_randomAccessPoc) return true;
  } else {
    const bool irap = isBlaNalType(t) || t == NAL_UNIT_CODED_SLICE_CRA || isIdrNalType(t);
    if (!irap) {
      if (g_randomAccessWarningDue[m_layerId]) {
        std::printf(
            "\nLayer%3d   No valid random access point. VCL NAL units of this layer are discarded until next layer "
            "initialization picture. ",
            m_layerId);
        g_randomAccessWarningDue[m_layerId] = false;
      }
      return true;
    }
    const TComVPS* vps = g_parameterSetManagerDecoder.getPendingOrStoredVps(0);
    ALWAYS_ASSERT(vps != nullptr);
    for (int i = 0; i < vps->getNumDirectRefLayers(m_layerId); i++) {
      const int refLayer = vps->getIdDirectRefLayer(m_layerId, i);
      ALWAYS_ASSERT(refLayer >= 0 && refLayer < MAX_NUM_LAYERS);
      if (!initialized[refLayer]) return true;
    }
    initialized[m_layerId] = true;
    m_randomAccessPoc = isIdrNalType(t) ? -INT32_MAX : poc;
    return false;
  }
  if (isBlaNalType(m_lastIrapType) && isRaslNalType(t) && poc < m_lastIrapPoc) return true;
  return false;
}

bool TDecTop::xHandleSliceNal(ParsedNalUnit& nalu, int& skipFrames, int /*lastWrittenPoc*/, bool newLayer,
                              bool& sliceSkipped) {
  ALWAYS_ASSERT(nalu.m_layerId == m_layerId);
  TComSlice* pilot = m_slicePilot.get();
  xParseSliceHeader(nalu);
  xSetSliceIdentity(pilot, nalu.m_nalUnitType);
  xHandleIrapPicture(pilot, nalu.m_nalUnitType);

  if (xSkipForRandomAccess(skipFrames)) {
    m_lastSliceSkipped = true;
    m_lastSkippedPoc = pilot->getPOC();
    sliceSkipped = true;
    // The prefix SEI messages belong to the skipped picture.
    xDropPendingSei();
    return false;
  }
  m_lastSliceSkipped = false;

  const bool startsSlice = !pilot->getDependentSliceSegmentFlag();
  if (startsSlice && pilot->getPOC() != m_lastSlicePoc && !m_isFirstSliceOfSequence &&
      pilot->getSliceCurStartAddr() != 0) {
    std::printf("Warning, the first slice of a picture might have been lost!\n");
  }
  // A new picture: the caller finishes the one in progress and hands this slice in again.
  if (startsSlice && pilot->getSliceCurStartAddr() == 0 && !m_isFirstSliceOfPicture && !m_isFirstSliceOfSequence) {
    const bool previousDecoded = m_lastSlicePoc >= m_randomAccessPoc;
    m_lastSlicePoc = pilot->getPOC();
    if (previousDecoded) return true;
  }
  if (newLayer) return false;
  // From here on the slice changes the picture in progress or begins a new one.
  m_curPicSliceInHand = true;

  xApplyPocDecrement(pilot);
  xUpdateTmvpAvailability(pilot);
  xActivateSliceParameterSets();
  if (startsSlice) m_lastSlicePoc = pilot->getPOC();
  m_isFirstSliceOfSequence = false;
  m_isFirstSliceOfBitstream = false;
  xReplaceLostPictures(pilot);
  if (m_isFirstSliceOfPicture) {
    xStartPicture(pilot);
  } else {
    SEIMessages duInfo = extractSeiByPayloadType(m_pendingSeiMessages, SEI::DECODING_UNIT_INFO);
    m_curPic->getSEIs().splice(m_curPic->getSEIs().end(), duInfo);
    xDropPendingSei();
  }

  TComSlice* pcSlice = xBindSliceToPicture(nalu, startsSlice);
  if (startsSlice) xSetUpReferenceLists(pcSlice, nalu.m_layerId);
  m_curPic->setCurrSliceIdx(m_uiSliceIdx);
  xSetScalingLists(pcSlice);
  // Camera parameters of depth slices come from the texture slice headers of the view.
  if (m_isDepth && m_camParamCollector != nullptr && m_camParamCollector->isInitialized() &&
      m_camParamCollector->getCpInSliceHeader()) {
    pcSlice->setCamParsFromSliceHeader(m_camParamCollector->getCodedScale(), m_camParamCollector->getCodedOffset());
  }
  xDecodeSliceData(nalu, pcSlice);
  return false;
}

// The slice segment header into the pilot slice, which starts from the previous segment
// of the picture in progress.
void TDecTop::xParseSliceHeader(ParsedNalUnit& nalu) {
  TComSlice* pilot = m_slicePilot.get();
  pilot->resetForNewSlice();
  if (m_isFirstSliceOfPicture || m_curPic == nullptr) {
    m_uiSliceIdx = 0;
  } else {
    pilot->copyInfoFrom(m_curPic->getSlice(static_cast<int>(m_uiSliceIdx) - 1));
  }
  const int t = nalu.m_nalUnitType;
  pilot->setSliceIdx(m_uiSliceIdx);
  pilot->setNalUnitType(t);
  pilot->setTemporalLayerNonReferenceFlag(t == NAL_UNIT_CODED_SLICE_TRAIL_N || t == NAL_UNIT_CODED_SLICE_TSA_N ||
                                          t == NAL_UNIT_CODED_SLICE_STSA_N || t == NAL_UNIT_CODED_SLICE_RADL_N ||
                                          t == NAL_UNIT_CODED_SLICE_RASL_N);
  pilot->setReferenced(true);
  pilot->setTLayer(nalu.m_tempId);
  pilot->setInterLayerRefSets(&m_interLayerRefSet0, &m_interLayerRefSet1);
  pilot->setLayerId(nalu.m_layerId);
  m_cavlcDecoder.parseSliceSegmentHeader(pilot, &g_parameterSetManagerDecoder, m_targetOlsIdx);
}

// The POC of a skipped picture's dependent segments, the IRAP association and the
// layer's identity from the VPS.
void TDecTop::xSetSliceIdentity(TComSlice* pilot, int t) {
  if (pilot->getDependentSliceSegmentFlag() && m_lastSliceSkipped) {
    pilot->setPOC(m_lastSkippedPoc);
    updatePrevTid0Poc(pilot->getPOC(), t, pilot->getTLayer());
  }
  pilot->setAssociatedIRAPPOC(m_lastIrapPoc);
  pilot->setAssociatedIRAPType(m_lastIrapType);
  const TComVPS* vps = pilot->getVPS();
  ALWAYS_ASSERT(vps != nullptr);
  m_viewId = vps->getViewId(m_layerId);
  m_viewIndex = vps->getViewIndex(m_layerId);
  m_isDepth = vps->getDepthId(m_layerId);
  pilot->setViewId(m_viewId);
  pilot->setViewIndex(m_viewIndex);
  pilot->setIsDepth(m_isDepth);
  m_sharedPicLists->setVPS(vps);
}

// NoRaslOutputFlag and NoOutputOfPriorPicsFlag of IRAP pictures, the leading pictures of
// a CRA that starts decoding, and the layer-initialised reset (H.265 F.8.1.3: the
// NoClrasOutputFlag of a base-layer IRAP picture).
void TDecTop::xHandleIrapPicture(TComSlice* pilot, int t) {
  if (t >= NAL_UNIT_CODED_SLICE_BLA_W_LP && t <= NAL_UNIT_CODED_SLICE_CRA) {
    if (t != NAL_UNIT_CODED_SLICE_CRA) {
      pilot->setNoRaslOutputFlag(true);
    } else if (m_isFirstSliceOfSequence || pilot->getHandleCraAsBlaFlag()) {
      pilot->setNoRaslOutputFlag(true);
    } else {
      pilot->setNoRaslOutputFlag(false);
    }
    if (m_isFirstSliceOfBitstream || !pilot->getNoRaslOutputFlag()) {
      pilot->setNoOutputPriorPicsFlag(false);
    } else if (t == NAL_UNIT_CODED_SLICE_CRA) {
      pilot->setNoOutputPriorPicsFlag(true);
    }
    if (t == NAL_UNIT_CODED_SLICE_CRA) m_lastCraNoRaslOutput = pilot->getNoRaslOutputFlag();
  }
  m_hasNoOutputPriorPics = pilot->isIRAP() && pilot->getNoOutputPriorPicsFlag();
  if (m_hasNoOutputPriorPics) m_noOutputPriorPicsPoc = pilot->getPOC();

  if (isRaslNalType(t) && m_lastCraNoRaslOutput) pilot->setPicOutputFlag(false);
  if (t == NAL_UNIT_CODED_SLICE_CRA && m_lastCraNoRaslOutput) {
    const TComSPS* sps = pilot->getSPS();
    ALWAYS_ASSERT(sps != nullptr);
    const int maxPocLsb = 1 << sps->getBitsForPOC();
    pilot->setPOC(pilot->getPOC() & (maxPocLsb - 1));
    updatePrevTid0Poc(pilot->getPOC(), t, pilot->getTLayer());
  }

  if (m_layerId == 0 && isIrapNalType(t)) {
    const bool clear = isBlaNalType(t) || (isIdrNalType(t) && pilot->getCrossLayerBlaFlag()) ||
                       m_noClrasOutputPending || pilot->getHandleCraAsBlaFlag();
    if (clear) {
      for (int i = 0; i < MAX_NUM_LAYERS; i++) m_layerInitializedFlags[i] = false;
    }
    m_noClrasOutputPending = false;
  }
}

// A POC reset lowers the POC of every decoded picture of the layer by the decrement.
void TDecTop::xApplyPocDecrement(const TComSlice* pilot) {
  if (!pilot->getPocResetFlag()) return;
  for (TComPic* pic : m_picList) {
    if (!pic->getReconMark()) continue;
    for (uint32_t i = 0; i < pic->getNumAllocatedSlice(); i++) {
      TComSlice* s = pic->getSlice(static_cast<int>(i));
      s->setPOC(s->getPOC() - pilot->getPocDecrement());
      updatePrevTid0Poc(s->getPOC(), s->getNalUnitType(), s->getTLayer());
    }
  }
}

// A sub-layer 0 picture without TMVP makes the earlier pictures of the layer unavailable
// as collocated pictures.
void TDecTop::xUpdateTmvpAvailability(TComSlice* pilot) {
  if (pilot->getTLayer() != 0 || pilot->getEnableTMVPFlag()) return;
  for (TComPic* pic : m_picList) {
    if (!pic->getReconMark()) continue;
    for (uint32_t i = 0; i < pic->getNumAllocatedSlice(); i++) {
      TComSlice* s = pic->getSlice(static_cast<int>(i));
      if (s->getLayerId() == pilot->getLayerId()) s->setAvailableForTMVPRefFlag(false);
    }
  }
  pilot->setAvailableForTMVPRefFlag(true);
}

// Re-creates the reference pictures the RPS lists but the layer does not hold.
void TDecTop::xReplaceLostPictures(const TComSlice* pilot) {
  if (pilot->getRPS() == nullptr) return;
  // Each pass re-creates one picture; a stream whose losses do not go away with that
  // ends the run instead of looping.
  for (int pass = 0;; pass++) {
    const LostRefPicResult lost = pilot->findLostRefPic(m_picList, pilot->getRPS(), m_randomAccessPoc);
    if (!lost.lost) break;
    ALWAYS_ASSERT_MSG(pass <= MAX_NUM_REF_PICS, "lost reference picture POC %d of POC %d cannot be replaced",
                      lost.lostPoc, pilot->getPOC());
    xCreateLostPicture(lost.lostPoc);
  }
}

// The first slice of a picture: buffer emptying and marking, the inter-layer references,
// a picture buffer, the pending SEI messages (field flags from picture timing), and the CU
// decoder re-created for the CTU size in force (it rebuilds the z-scan, raster and
// sample-position tables).
void TDecTop::xStartPicture(TComSlice* pilot) {
  m_prediction.allocWorkBuffers();
  if (pilot->isIRAP() && pilot->getNoRaslOutputFlag()) xEmptyPictureBuffer();
  if (pilot->getRPS() != nullptr) pilot->markPicturesByRps(m_picList, pilot->getRPS());
  pilot->setRefPicSetInterLayer(m_sharedPicLists, m_interLayerRefSet0, m_interLayerRefSet1);
  m_curPic = xGetNewPictureBuffer(*pilot);
  m_picInProgress = true;
  m_curPicPoc = pilot->getPOC();
  m_curPicDecodedCtus = 0;
  m_curPicHasGap = false;

  SEIMessages timing = extractSeiByPayloadType(m_pendingSeiMessages, SEI::PICTURE_TIMING);
  int picStruct = 0;
  if (!timing.empty())
    picStruct = static_cast<int>(static_cast<const SEIPictureTiming*>(timing.front().get())->m_picStruct);
  m_curPic->setField(picStruct == 1 || picStruct == 2);
  m_curPic->setTopField(picStruct == 1);
  deleteSeiList(timing);
  m_curPic->getSEIs().splice(m_curPic->getSEIs().end(), m_pendingSeiMessages);
  xDropPendingSei();

  m_cuDecoder.create();
  m_trQuant.init(g_uiMaxCUWidth);
}

// Every slice: the tile grid and CTU maps from its PPS, its addresses in tile-scan order,
// the pilot exchanged into the picture's slice slot, the picture's layer identity.
TComSlice* TDecTop::xBindSliceToPicture(const ParsedNalUnit& nalu, bool startsSlice) {
  TComSlice* pilot = m_slicePilot.get();
  TComPic* pcPic = m_curPic;
  TComPicSym* picSym = pcPic->getPicSym();
  picSym->initTileGrid(pilot->getSPS(), pilot->getPPS());
  picSym->buildCtuOrderMaps();
  pilot->setSliceSegmentCurStartAddr(picSym->convertPartAddrByInverseOrderMap(pilot->getSliceSegmentCurStartAddr()));
  pilot->setSliceSegmentCurEndAddr(picSym->convertPartAddrByInverseOrderMap(pilot->getSliceSegmentCurEndAddr()));
  if (startsSlice) {
    pilot->setSliceCurStartAddr(picSym->convertPartAddrByInverseOrderMap(pilot->getSliceCurStartAddr()));
    pilot->setSliceCurEndAddr(picSym->convertPartAddrByInverseOrderMap(pilot->getSliceCurEndAddr()));
  }
  if (m_isFirstSliceOfPicture) {
    if (pcPic->getNumAllocatedSlice() != 1) pcPic->releaseExtraSlices();
  } else {
    pcPic->allocateNewSlice();
  }
  ALWAYS_ASSERT(pcPic->getNumAllocatedSlice() == (m_uiSliceIdx + 1));
  m_slicePilot = picSym->swapSlice(m_uiSliceIdx, std::move(m_slicePilot));
  TComSlice* pcSlice = pcPic->getSlice(static_cast<int>(m_uiSliceIdx));
  xHoldParameterSets(pcPic);
  pcPic->setTLayer(nalu.m_tempId);
  pcPic->setLayerId(nalu.m_layerId);
  pcPic->setViewId(m_viewId);
  pcPic->setViewIndex(m_viewIndex);
  pcPic->setIsDepth(m_isDepth);
  return pcSlice;
}

// The reference lists of a slice (not a dependent segment) and what the 3D tools derive
// from them: default view, residual prediction, the texture picture lists of the lower
// views, the picture table of the access unit.
void TDecTop::xSetUpReferenceLists(TComSlice* pcSlice, int layerId) {
  const TComVPS* vps = pcSlice->getVPS();
  if (pcSlice->getRPS() != nullptr)
    pcSlice->checkRpsAgainstCra(pcSlice->getRPS(), m_lastIrapPoc, m_lastIrapType, m_picList);

  std::vector<TComPic*> rpsCurrList[NUM_REF_PIC_LIST_01];
  std::vector<bool> refPicSetLtCurr[NUM_REF_PIC_LIST_01];
  int numPocTotalCurr = 0;
  pcSlice->buildTempRefPicLists(m_picList, m_interLayerRefSet0, m_interLayerRefSet1, rpsCurrList, refPicSetLtCurr,
                                numPocTotalCurr);
  pcSlice->setRefPicListsFromTemp(rpsCurrList, refPicSetLtCurr, numPocTotalCurr);
  pcSlice->setDefaultRefView();
  pcSlice->setupArp(m_sharedPicLists);

  if (layerId > 0 && vps->getMaxLayersMinus1() > 0) {
    for (int k = 0; k <= vps->getMaxLayersMinus1(); k++) {
      const int i = vps->getLayerIdInNuh(k);
      if (i >= layerId || vps->getDepthId(i) || vps->getViewIndex(i) >= m_viewIndex) continue;
      TComPicList* list = m_sharedPicLists->getPicList(i);
      if (list != nullptr) pcSlice->setTexturePicList(vps->getViewIndex(i), list);
    }
  }
  pcSlice->buildIvPicTable(m_sharedPicLists);
  ALWAYS_ASSERT_MSG_TEXT(!getIsDepth() || (pcSlice->getTexturePic() != 0),
                         "!getIsDepth() || ( pcSlice->getTexturePic() != 0 )",
                         "the texture picture of view %d at POC %d, which the depth layer %d needs, is missing",
                         pcSlice->getViewIndex(), pcSlice->getPOC(), pcSlice->getLayerId());
  if (layerId > 0) pcSlice->checkInterLayerCollocatedPicture();
  pcSlice->finishReferenceLists();
  // The temporal merge candidate's alternative reference index is a 3D-HEVC tool (H.265
  // Annex I); a multi-view stream without the 3D extension (MV-HEVC, Annex F) keeps the
  // clause 8 derivation, in which a long-term mismatch leaves the candidate unavailable.
  if (layerId > 0 && vps->getVps3dExtensionFlag()) pcSlice->setFirstOppositeTermRefIdx();
}

// The scaling lists of the slice (the PPS's, else the SPS's, else the defaults) or flat
// tables.
void TDecTop::xSetScalingLists(TComSlice* pcSlice) {
  const TComSPS* sps = pcSlice->getSPS();
  const TComPPS* pps = pcSlice->getPPS();
  if (!sps->getScalingListFlag()) {
    m_trQuant.fillFlatScalingTables();
    return;
  }
  TComSPS* spsW = g_parameterSetManagerDecoder.getSPS(sps->getSPSId());
  TComPPS* ppsW = g_parameterSetManagerDecoder.getPPS(pps->getPPSId());
  ALWAYS_ASSERT(spsW == sps && ppsW == pps);
  TComScalingList* list = (pps->getScalingListPresentFlag() && ppsW->getScalingList() != nullptr)
                              ? ppsW->getScalingList()
                              : spsW->getScalingList();
  ALWAYS_ASSERT_MSG(list != nullptr, "scaling lists enabled without a scaling list");
  pcSlice->setScalingList(list);
  if (!pps->getScalingListPresentFlag() && !sps->getScalingListPresentFlag() && !sps->getSpsInferScalingListFlag()) {
    pcSlice->resetScalingListToDefault();
  }
  m_trQuant.buildScalingDequant(*list);
}

// The slice data, then the bookkeeping of the CTUs the picture's segments cover.
void TDecTop::xDecodeSliceData(ParsedNalUnit& nalu, TComSlice* pcSlice) {
  TComPic* pcPic = m_curPic;
  m_gopDecoder.decodeSlice(nalu.m_bitstream.get(), pcPic);
  // Segments end with the last coded partition, which lies inside the last CTU when that
  // CTU crosses the picture's border.
  const uint32_t P = pcPic->getPicSym()->getNumPartitionsInCtu();
  if (pcSlice->getSliceSegmentCurStartAddr() / P != m_curPicDecodedCtus) m_curPicHasGap = true;
  m_curPicDecodedCtus = (pcSlice->getSliceSegmentCurEndAddr() + P - 1) / P;
  m_curPicSliceInHand = false;
  if (m_camParamCollector != nullptr) m_camParamCollector->collectFromSlice(pcSlice);
  m_isFirstSliceOfPicture = false;
  m_uiSliceIdx++;
}
