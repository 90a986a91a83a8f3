// slice_segment_header() with the multi-layer (H.265 Annex F) and 3D (Annex I)
// additions, and pred_weight_table().

#include <cstdint>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"
#include "TLibDecoder/TDecCAVLC.h"
#include "TLibDecoder/TDecGlobals.h"

namespace {

// Reads a slice segment header in bitstream order and stores what it finds in a TComSlice.
// parseSliceSegmentHeader drives the work: it first binds the PPS, SPS and VPS, because the
// presence and width of later elements depend on them, then hands each group of elements to a
// helper that either reads it or stores the inferred value. The helpers share the bitstream
// position and the slice itself, so calling them in another order would misread the stream. Entry
// points are read early but converted only after byte alignment, when the start of the slice data
// is known. The picture order count also depends on g_prevTid0Poc, which carries over from earlier
// pictures.
bool isBlaOrIdr(int t) {
  return t >= NAL_UNIT_CODED_SLICE_BLA_W_LP && t <= NAL_UNIT_CODED_SLICE_IDR_N_LP;
}

// x / 2^n rounded towards minus infinity.
int floorShift(int x, int n) {
  const int d = 1 << n;
  // C++ division truncates towards zero, so a negative x is negated, rounded up and negated back.
  // For x = -5 and n = 1, d is 2 and (5 + 1) / 2 = 3 gives -3, where plain -5 / 2 would give -2.
  return x >= 0 ? x / d : -((-x + d - 1) / d);
}

}  // namespace

// Narrows a value computed in 64 bits once it is known to fit, so the cast cannot change it. The
// caller's text in what names the quantity in the message.
int TDecCavlc::xToInt32(int64_t v, const char* what) {
  ALWAYS_ASSERT_MSG(v >= INT32_MIN && v <= INT32_MAX, "%s = %lld does not fit 32 bits", what,
                    static_cast<long long>(v));
  return static_cast<int>(v);
}

// Leaves the bitstream at the first byte of slice data, with the slice filled in. The slice must
// already hold its NAL unit type, layer id and temporal id, since the helpers read them from it
// rather than from the stream.
void TDecCavlc::parseSliceSegmentHeader(TComSlice* rpcSlice, ParameterSetManagerDecoder* parameterSetManager,
                                        int targetOlsIdx) {
  ALWAYS_ASSERT(rpcSlice != nullptr && parameterSetManager != nullptr && m_pcBitstream != nullptr);
  uint32_t uiCode;
  const int nalUnitType = rpcSlice->getNalUnitType();

  readFlag(uiCode);
  const bool firstSliceSegmentInPic = uiCode != 0;
  // Only these random access types carry the extra flag, which sits before the PPS id. Reading it
  // for another type, or skipping it here, would shift the elements that follow by one bit.
  if (nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && nalUnitType <= NAL_UNIT_CODED_SLICE_CRA) {
    readFlag(uiCode);
    rpcSlice->setNoOutputPriorPicsFlag(uiCode != 0);
  }

  // This has to precede the other helpers: the address, the POC and the tool flags are all read
  // with widths and conditions taken from the parameter sets it attaches.
  xParseSliceParameterSetId(rpcSlice, parameterSetManager, targetOlsIdx);
  xParseSliceSegmentAddress(rpcSlice, firstSliceSegmentInPic);
  // A dependent segment does not carry these fields, so nothing is read for it and the slice
  // object keeps the values it already holds.
  if (!rpcSlice->getDependentSliceSegmentFlag()) xParseIndependentSliceHeader(rpcSlice);

  // The offsets stay in a local list until alignment is done, because they count from the start of
  // the slice data and that position is not yet known here.
  std::vector<uint32_t> entryPointOffsets;
  xParseEntryPointOffsets(rpcSlice, entryPointOffsets);
  xParseSliceCameraParameters(rpcSlice);
  xParseSliceHeaderExtension(rpcSlice);

  // byte_alignment()
  m_pcBitstream->readRbspTrailingBits();

  // Runs after the trailing bits are consumed, as it takes the current byte location to be the
  // start of the slice data.
  xSetEntryPoints(rpcSlice, entryPointOffsets);
}

// slice_pic_parameter_set_id: the slice takes its PPS, SPS and VPS (pending sets first),
// the SPS is completed from the VPS for the slice's layer, and the slice derives its view
// and its 3D tool flags.
void TDecCavlc::xParseSliceParameterSetId(TComSlice* rpcSlice, ParameterSetManagerDecoder* parameterSetManager,
                                          int targetOlsIdx) {
  uint32_t uiCode;
  const int layerId = rpcSlice->getLayerId();
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= 63, "slice_pic_parameter_set_id = %u exceeds 63", uiCode);
  rpcSlice->setPPSId(static_cast<int>(uiCode));
  // The ids form a chain: the slice names the PPS, the PPS names the SPS and the SPS names the
  // VPS. Each link is checked before it is used to look up the next.
  TComPPS* pps = parameterSetManager->getPendingOrStoredPps(static_cast<int>(uiCode));
  ALWAYS_ASSERT_TEXT(pps != 0, "pps!=0");
  TComSPS* sps = parameterSetManager->getPendingOrStoredSps(pps->getSPSId());
  ALWAYS_ASSERT_TEXT(sps != 0, "sps!=0");
  TComVPS* vps = parameterSetManager->getPendingOrStoredVps(sps->getVPSId());
  ALWAYS_ASSERT_TEXT(vps != nullptr, "vps != NULL");

  // These calls write through the pointer into the manager's SPS rather than into a copy owned by
  // the slice. They run before the slice uses the SPS, because picture size and similar values may
  // come from the VPS for this layer.
  sps->inferRepFormat(vps, layerId);
  if (sps->getSpsInferScalingListFlag()) {
    const TComSPS* spsSrc = parameterSetManager->getActiveSps(sps->getSpsScalingListRefLayerId());
    // With no active SPS for the referenced layer, the copy is skipped and the scaling list stays
    // as it was.
    if (spsSrc != nullptr) sps->inferScalingList(spsSrc);
  }
  sps->inferDpbSizesFromVps(vps, targetOlsIdx, layerId);
  if (sps->getVuiParametersPresentFlag()) sps->inferVideoSignalInfo(vps, layerId);

  rpcSlice->setVPS(vps);
  rpcSlice->setViewId(vps->getViewId(layerId));
  rpcSlice->setViewIndex(vps->getViewIndex(layerId));
  rpcSlice->setIsDepth(vps->getDepthId(layerId));
  rpcSlice->setSPS(sps);
  // Called once the VPS, view, depth flag and SPS are in place, so that the derivation can draw on
  // them.
  rpcSlice->deriveSlice3dToolFlags();
  rpcSlice->setPPS(pps);
}

// dependent_slice_segment_flag and slice_segment_address, giving the segment's and, for a
// segment that starts a slice, the slice's partition range.
void TDecCavlc::xParseSliceSegmentAddress(TComSlice* rpcSlice, bool firstSliceSegmentInPic) {
  uint32_t uiCode;
  const TComSPS* sps = rpcSlice->getSPS();
  bool dependentSliceSegmentFlag = false;
  // The first segment of a picture has no earlier slice to depend on, so the flag is not coded for
  // it and stays false.
  if (!firstSliceSegmentInPic && rpcSlice->getPPS()->getDependentSliceSegmentsEnabledFlag()) {
    readFlag(uiCode);
    dependentSliceSegmentFlag = uiCode != 0;
  }
  rpcSlice->setDependentSliceSegmentFlag(dependentSliceSegmentFlag);

  const uint32_t maxCUWidth = sps->getMaxCUWidth();
  const uint32_t maxCUHeight = sps->getMaxCUHeight();
  ALWAYS_ASSERT(maxCUWidth > 0 && maxCUHeight > 0);
  // Both divisions round up, so a partial CTU at the right or bottom edge counts as a whole one. A
  // 1920x1080 picture with 64x64 CTUs gives 30 * 17 = 510.
  const uint32_t numCtus = ((sps->getPicWidthInLumaSamples() + maxCUWidth - 1) / maxCUWidth) *
                           ((sps->getPicHeightInLumaSamples() + maxCUHeight - 1) / maxCUHeight);
  uint32_t sliceSegmentAddress = 0;
  if (!firstSliceSegmentInPic) {
    const uint32_t uiLength = ceilLog2(numCtus);
    // A picture of a single CTU gives a length of 0. It has no room for a second segment, so a
    // segment that claims not to be the first is rejected.
    ALWAYS_ASSERT(uiLength > 0);
    readCode(uiLength, sliceSegmentAddress);
    // The field can hold addresses beyond the picture: 510 CTUs need 9 bits, which reach 511.
    ALWAYS_ASSERT_MSG(sliceSegmentAddress < numCtus, "slice_segment_address = %u in a picture of %u CTUs",
                      sliceSegmentAddress, numCtus);
  }
  ALWAYS_ASSERT(sps->getMaxCUDepth() <= 4);
  // Addresses are kept in smallest partitions, with four times as many for each level of depth.
  // Depth 4 gives 256 per CTU, so CTU address 30 becomes 7680. The depth limit above bounds the
  // shift.
  const uint32_t numPartsInCtu = 1u << (2 * sps->getMaxCUDepth());
  rpcSlice->setSliceSegmentCurStartAddr(sliceSegmentAddress * numPartsInCtu);
  // The header does not say where the segment ends, so the end starts out as the end of the
  // picture.
  rpcSlice->setSliceSegmentCurEndAddr(numCtus * numPartsInCtu);
  // Only an independent segment moves the slice's own range. A dependent one changes just the
  // segment range, so the slice start still points at the segment that opened the slice.
  if (!dependentSliceSegmentFlag) {
    rpcSlice->setSliceCurStartAddr(sliceSegmentAddress * numPartsInCtu);
    rpcSlice->setSliceCurEndAddr(numCtus * numPartsInCtu);
    rpcSlice->setNextSlice(true);
    rpcSlice->setNextSliceSegment(false);
  } else {
    rpcSlice->setNextSlice(false);
    rpcSlice->setNextSliceSegment(true);
  }
}

// The part of the header that a dependent slice segment takes from its slice.
void TDecCavlc::xParseIndependentSliceHeader(TComSlice* rpcSlice) {
  uint32_t uiCode;
  const TComPPS* pps = rpcSlice->getPPS();
  const TComSPS* sps = rpcSlice->getSPS();
  // These bits precede slice_type in the stream, so they are consumed even when their values do
  // not matter.
  xParseExtraSliceHeaderBits(rpcSlice);

  readUe(uiCode);
  // Checked before the cast, so that the enum receives one of the three coded slice types.
  ALWAYS_ASSERT_MSG(uiCode <= 2, "slice_type = %u exceeds 2", uiCode);
  rpcSlice->setSliceType(static_cast<SliceType>(uiCode));

  if (pps->getOutputFlagPresentFlag()) {
    readFlag(uiCode);
    rpcSlice->setPicOutputFlag(uiCode != 0);
  } else {
    rpcSlice->setPicOutputFlag(true);
  }

  // With 4:2:0 as the only accepted format there is no colour_plane_id to read, and the chroma SAO
  // flag and chroma weights are present whenever their luma counterparts may be.
  ALWAYS_ASSERT(sps->getChromaFormatIdc() == 1);

  // The three calls follow stream order. Their results also feed the inter part below, where the
  // number of available reference pictures sets the width of the list entries.
  xParseSlicePoc(rpcSlice);
  xParseSliceRps(rpcSlice);
  xParseInterLayerPrediction(rpcSlice);

  if (sps->getUseSAO()) {
    readFlag(uiCode);
    rpcSlice->setSaoEnabledFlagLuma(uiCode != 0);
    readFlag(uiCode);
    rpcSlice->setSaoEnabledFlagChroma(uiCode != 0);
  } else {
    rpcSlice->setSaoEnabledFlagLuma(false);
    rpcSlice->setSaoEnabledFlagChroma(false);
  }

  // IDR slices do not code the temporal motion vector flag. It is cleared before
  // xParseInterSliceHeader, whose collocated reference step reads elements only when the flag is
  // set.
  if (rpcSlice->isIDR()) rpcSlice->setEnableTMVPFlag(false);

  xParseInterSliceHeader(rpcSlice);
  xParseSliceQp(rpcSlice);
  xParseDeblockingFilter(rpcSlice);

  // Evaluated after xParseDeblockingFilter because the next flag is coded only if some in-loop
  // filter is active for this slice. With SAO and deblocking both off, the PPS value is taken
  // without reading a bit.
  const bool saoEnabled =
      sps->getUseSAO() && (rpcSlice->getSaoEnabledFlagLuma() || rpcSlice->getSaoEnabledFlagChroma());
  const bool deblockingEnabled = !rpcSlice->getDeblockingFilterDisable();
  if (pps->getLoopFilterAcrossSlicesEnabledFlag() && (saoEnabled || deblockingEnabled)) {
    readFlag(uiCode);
    rpcSlice->setLFCrossSliceBoundaryFlag(uiCode != 0);
  } else {
    rpcSlice->setLFCrossSliceBoundaryFlag(pps->getLoopFilterAcrossSlicesEnabledFlag());
  }
}

// num_extra_slice_header_bits of the PPS: discardable_flag, cross_layer_bla_flag, then
// slice_reserved_flag bits that are dropped.
void TDecCavlc::xParseExtraSliceHeaderBits(TComSlice* rpcSlice) {
  uint32_t uiCode;
  // Both flags are cleared first, since a PPS that allots fewer than two extra bits leaves one or
  // both of them uncoded.
  rpcSlice->setDiscardableFlag(false);
  rpcSlice->setCrossLayerBlaFlag(false);
  const int numExtraBits = rpcSlice->getPPS()->getNumExtraSliceHeaderBits();
  ALWAYS_ASSERT_MSG(numExtraBits >= 0 && numExtraBits <= 8, "num_extra_slice_header_bits = %d", numExtraBits);
  for (int i = 0; i < numExtraBits; i++) {
    readFlag(uiCode);
    if (i == 0) {
      rpcSlice->setDiscardableFlag(uiCode != 0);
      if (rpcSlice->getDiscardableFlag()) {
        // The _R types mark pictures that others of the same sub-layer may reference, which
        // contradicts a picture declared discardable.
        ALWAYS_ASSERT(rpcSlice->getNalUnitType() != NAL_UNIT_CODED_SLICE_TRAIL_R &&
                      rpcSlice->getNalUnitType() != NAL_UNIT_CODED_SLICE_TSA_R &&
                      rpcSlice->getNalUnitType() != NAL_UNIT_CODED_SLICE_STSA_R &&
                      rpcSlice->getNalUnitType() != NAL_UNIT_CODED_SLICE_RADL_R &&
                      rpcSlice->getNalUnitType() != NAL_UNIT_CODED_SLICE_RASL_R);
      }
    } else if (i == 1) {
      rpcSlice->setCrossLayerBlaFlag(uiCode != 0);
      rpcSlice->checkCrossLayerBlaFlag();
    }
  }
}

// slice_pic_order_cnt_lsb and the picture order count it gives (H.265 8.3.1), which
// becomes g_prevTid0Poc for a TemporalId-0 reference or IRAP picture.
void TDecCavlc::xParseSlicePoc(TComSlice* rpcSlice) {
  uint32_t uiCode;
  const int nalUnitType = rpcSlice->getNalUnitType();
  const int layerId = rpcSlice->getLayerId();
  const TComVPS* vps = rpcSlice->getVPS();
  const uint32_t bitsForPoc = rpcSlice->getSPS()->getBitsForPOC();
  ALWAYS_ASSERT_MSG(bitsForPoc >= 4 && bitsForPoc <= 16, "log2_max_pic_order_cnt_lsb = %u", bitsForPoc);
  const int maxPocLsb = 1 << bitsForPoc;
  int pocLsb = 0;
  // IDR pictures of the base layer omit the LSBs and count as 0. In a higher layer even an IDR
  // picture codes them, unless the VPS says that they are absent for that layer.
  const bool lsbPresent =
      (layerId > 0 && !vps->getPocLsbNotPresentFlag(vps->getLayerIdInVps(layerId))) ||
      (nalUnitType != NAL_UNIT_CODED_SLICE_IDR_W_RADL && nalUnitType != NAL_UNIT_CODED_SLICE_IDR_N_LP);
  if (lsbPresent) {
    readCode(bitsForPoc, uiCode);
    pocLsb = static_cast<int>(uiCode);
  }
  rpcSlice->setSlicePicOrderCntLsb(pocLsb);
  int poc;
  // BLA and IDR pictures restart the count, so the MSB part is 0 and the previous picture plays no
  // role.
  if (isBlaOrIdr(nalUnitType)) {
    poc = pocLsb;
  } else {
    const int prevTid0Poc = g_prevTid0Poc;
    // The mask also splits negative counts correctly: with 8 LSB bits, -3 gives an LSB of 253 and
    // an MSB of -256, which add up to -3 again.
    const int prevPocLsb = prevTid0Poc & (maxPocLsb - 1);
    const int prevPocMsb = prevTid0Poc - prevPocLsb;
    int pocMsb;
    // A large drop in the LSBs means that they wrapped forwards. With 8 bits, a previous POC of
    // 250 and a new LSB of 3 differ by 247, at least 128, so the MSB rises by 256 and the POC is
    // 259.
    if (pocLsb < prevPocLsb && (prevPocLsb - pocLsb) >= maxPocLsb / 2) {
      pocMsb = prevPocMsb + maxPocLsb;
    } else if (pocLsb > prevPocLsb && (pocLsb - prevPocLsb) > maxPocLsb / 2) {
      pocMsb = prevPocMsb - maxPocLsb;
    } else {
      pocMsb = prevPocMsb;
    }
    poc = xToInt32(static_cast<int64_t>(pocMsb) + pocLsb, "PicOrderCntVal");
  }
  rpcSlice->setPOC(poc);
  // Odd types up to RSV_VCL_R15 are the sub-layer reference pictures. RADL and RASL pictures are
  // left out because a decoder may drop them after random access, and later counts must not depend
  // on a picture that may be missing.
  if (rpcSlice->getTLayer() == 0 &&
      (((nalUnitType & 1) == 1 && nalUnitType <= NAL_UNIT_RESERVED_VCL_R15 &&
        nalUnitType != NAL_UNIT_CODED_SLICE_RADL_R && nalUnitType != NAL_UNIT_CODED_SLICE_RASL_R) ||
       (nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && nalUnitType <= NAL_UNIT_RESERVED_IRAP_VCL23))) {
    g_prevTid0Poc = poc;
  }
}

// inter_layer_pred_enabled_flag, num_inter_layer_ref_pics_minus1 and
// inter_layer_pred_layer_idc, coded or inferred (H.265 F.7.4.7.1).
void TDecCavlc::xParseInterLayerPrediction(TComSlice* rpcSlice) {
  uint32_t uiCode;
  const int layerId = rpcSlice->getLayerId();
  const TComVPS* vps = rpcSlice->getVPS();
  const int numRefListLayers = layerId > 0 ? vps->getNumRefListLayers(layerId) : 0;
  // The defaults are stored first, so an element that is not coded reads as no prediction, one
  // picture and index -1.
  rpcSlice->setInterLayerPredEnabledFlag(false);
  rpcSlice->setNumInterLayerRefPicsMinus1(0);
  for (int i = 0; i < MAX_NUM_LAYERS; i++) rpcSlice->setInterLayerPredLayerIdc(i, -1);
  bool idcRead = false;
  if (layerId > 0 && !vps->getDefaultRefLayersActiveFlag() && numRefListLayers > 0) {
    readFlag(uiCode);
    rpcSlice->setInterLayerPredEnabledFlag(uiCode != 0);
    if (rpcSlice->getInterLayerPredEnabledFlag() && numRefListLayers > 1) {
      // Both the count and the layer indexes use this width. Three reference layers need 2 bits,
      // which can also hold the value 3, so each value read is checked against the number of
      // layers.
      const uint32_t numBits = ceilLog2(static_cast<uint32_t>(numRefListLayers));
      if (!vps->getMaxOneActiveRefLayerFlag()) {
        readCode(numBits, uiCode);
        ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(numRefListLayers),
                          "num_inter_layer_ref_pics_minus1 = %u with %d reference layers", uiCode, numRefListLayers);
        rpcSlice->setNumInterLayerRefPicsMinus1(static_cast<int>(uiCode));
      }
      // Asked only after the enabled flag and the count have been stored in the slice.
      const int numActive = rpcSlice->getNumActiveRefLayerPics();
      // If all reference layers are active there is nothing to choose, so the indexes are not
      // coded and the fallback below fills them in.
      if (numActive != numRefListLayers) {
        for (int i = 0; i < numActive; i++) {
          readCode(numBits, uiCode);
          ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(numRefListLayers),
                            "inter_layer_pred_layer_idc[%d] = %u with %d reference layers", i, uiCode,
                            numRefListLayers);
          rpcSlice->setInterLayerPredLayerIdc(i, static_cast<int>(uiCode));
        }
        idcRead = true;
      }
    }
  }
  if (!idcRead) {
    const int numActive = rpcSlice->getNumActiveRefLayerPics();
    for (int i = 0; i < numActive; i++) rpcSlice->setInterLayerPredLayerIdc(i, rpcSlice->getRefLayerPicIdc(i));
  }
}

// The elements of P and B slices, from num_ref_idx_active_override_flag to
// five_minus_max_num_merge_cand; an I slice has no reference and keeps its merge count.
void TDecCavlc::xParseInterSliceHeader(TComSlice* rpcSlice) {
  uint32_t uiCode;
  const TComPPS* pps = rpcSlice->getPPS();
  const TComVPS* vps = rpcSlice->getVPS();
  TComRefPicListModification* refPicListModification = rpcSlice->getRefPicListModification();
  refPicListModification->setRefPicListModificationFlagL0(false);
  refPicListModification->setRefPicListModificationFlagL1(false);
  rpcSlice->setMvdL1ZeroFlag(false);
  rpcSlice->setCabacInitFlag(false);
  rpcSlice->setApplyIC(false);
  rpcSlice->setIcSkipParseFlag(false);
  if (rpcSlice->isIntra()) {
    rpcSlice->setNumRefIdx(REF_PIC_LIST_0, 0);
    rpcSlice->setNumRefIdx(REF_PIC_LIST_1, 0);
    return;
  }
  // The active reference counts come first because list modification, the collocated index and the
  // weight table all loop over them or are limited by them.
  xParseNumRefIdxActive(rpcSlice);
  xParseRefPicListModification(rpcSlice);

  if (rpcSlice->isInterB()) {
    readFlag(uiCode);
    rpcSlice->setMvdL1ZeroFlag(uiCode != 0);
  }
  if (pps->getCabacInitPresentFlag()) {
    readFlag(uiCode);
    rpcSlice->setCabacInitFlag(uiCode != 0);
  }
  xParseCollocatedRef(rpcSlice);

  const int layerId = rpcSlice->getLayerId();
  const int numRefListLayers = layerId > 0 ? vps->getNumRefListLayers(layerId) : 0;
  // P slices follow one PPS flag and B slices the other. The illumination compensation flags sit
  // in the else branch, so a slice with a weight table never codes them.
  if ((pps->getUseWP() && rpcSlice->isInterP()) || (pps->getWPBiPred() && rpcSlice->isInterB())) {
    parsePredWeightTable(rpcSlice);
    rpcSlice->deriveWpScaling();
  } else if (vps->getVps3dExtensionFlag() && rpcSlice->getViewIndex() > 0 && !rpcSlice->getIsDepth() &&
             numRefListLayers > 0) {
    // Only 3D-HEVC streams carry the illumination-compensation flags: in a multi-view
    // stream without the 3D extension (MV-HEVC) the next element is five_minus_max_num_merge_cand.
    readFlag(uiCode);
    rpcSlice->setApplyIC(uiCode != 0);
    if (rpcSlice->getApplyIC()) {
      readFlag(uiCode);
      rpcSlice->setIcSkipParseFlag(uiCode != 0);
    }
  }

  readUe(uiCode);
  // The code is subtracted from the baseline, so a baseline of 5 and a code of 2 leave 3
  // candidates. Clamping to 6 before the cast matters for huge codes: UINT32_MAX would become -1
  // and raise the count instead of failing the check below.
  const int maxNumMergeCand = rpcSlice->getMaxNumMergeCandBaseline() - static_cast<int>(uiCode > 6 ? 6 : uiCode);
  ALWAYS_ASSERT_MSG(maxNumMergeCand >= 1, "five_minus_max_num_merge_cand = %u leaves no merge candidate", uiCode);
  rpcSlice->setMaxNumMergeCand(maxNumMergeCand);
}

// num_ref_idx_active_override_flag with num_ref_idx_l0_active_minus1 and
// num_ref_idx_l1_active_minus1, or the PPS's defaults.
void TDecCavlc::xParseNumRefIdxActive(TComSlice* rpcSlice) {
  uint32_t uiCode;
  readFlag(uiCode);
  if (uiCode) {
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 14, "num_ref_idx_l0_active_minus1 = %u exceeds 14", uiCode);
    rpcSlice->setNumRefIdx(REF_PIC_LIST_0, static_cast<int>(uiCode) + 1);
    if (rpcSlice->isInterB()) {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode <= 14, "num_ref_idx_l1_active_minus1 = %u exceeds 14", uiCode);
      rpcSlice->setNumRefIdx(REF_PIC_LIST_1, static_cast<int>(uiCode) + 1);
    } else {
      // A P slice has no second list. Its count is set to 0 so that loops over list 1 do nothing.
      rpcSlice->setNumRefIdx(REF_PIC_LIST_1, 0);
    }
  } else {
    const TComPPS* pps = rpcSlice->getPPS();
    const uint32_t l0 = pps->getNumRefIdxL0DefaultActive();
    const uint32_t l1 = pps->getNumRefIdxL1DefaultActive();
    // The PPS defaults are held to the same range of 1 to 15 as the coded counts, for which a
    // coded value of 14 means 15 references.
    ALWAYS_ASSERT_MSG(l0 >= 1 && l0 <= 15 && l1 >= 1 && l1 <= 15, "default active reference counts %u, %u", l0, l1);
    rpcSlice->setNumRefIdx(REF_PIC_LIST_0, static_cast<int>(l0));
    rpcSlice->setNumRefIdx(REF_PIC_LIST_1, rpcSlice->isInterB() ? static_cast<int>(l1) : 0);
  }
}

// ref_pic_lists_modification(), when the PPS allows it and NumPicTotalCurr is above 1.
void TDecCavlc::xParseRefPicListModification(TComSlice* rpcSlice) {
  uint32_t uiCode;
  TComRefPicListModification* refPicListModification = rpcSlice->getRefPicListModification();
  const int numPicTotalCurr = rpcSlice->getNumRpsCurrTempList();
  // With at most one candidate picture there is nothing to reorder, and no flag is coded.
  if (!rpcSlice->getPPS()->getListsModificationPresentFlag() || numPicTotalCurr <= 1) return;
  const uint32_t numBits = ceilLog2(static_cast<uint32_t>(numPicTotalCurr));
  for (int li = 0; li < (rpcSlice->isInterB() ? 2 : 1); li++) {
    readFlag(uiCode);
    if (li == 0) {
      refPicListModification->setRefPicListModificationFlagL0(uiCode != 0);
    } else {
      refPicListModification->setRefPicListModificationFlagL1(uiCode != 0);
    }
    // An unset flag means that no entries follow for this list, but a B slice still has to read
    // the flag of list 1.
    if (!uiCode) continue;
    for (int i = 0; i < rpcSlice->getNumRefIdx(li); i++) {
      readCode(numBits, uiCode);
      // An entry selects one of the available pictures. With 5 of them the width is 3 bits, so the
      // codes 5 to 7 are possible in the stream but invalid.
      ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(numPicTotalCurr),
                        "list_entry_l%d[%d] = %u with NumPicTotalCurr %d", li, i, uiCode, numPicTotalCurr);
      if (li == 0) {
        refPicListModification->setRefPicSetIdxL0(i, uiCode);
      } else {
        refPicListModification->setRefPicSetIdxL1(i, uiCode);
      }
    }
  }
}

// collocated_from_l0_flag and collocated_ref_idx, with temporal motion vector prediction.
void TDecCavlc::xParseCollocatedRef(TComSlice* rpcSlice) {
  uint32_t uiCode;
  if (!rpcSlice->getEnableTMVPFlag()) return;
  // P slices take the collocated picture from list 0 without coding a flag, so true is the
  // inferred value.
  rpcSlice->setColFromL0Flag(true);
  if (rpcSlice->isInterB()) {
    readFlag(uiCode);
    rpcSlice->setColFromL0Flag(uiCode != 0);
  }
  const int colList = rpcSlice->getColFromL0Flag() ? 0 : 1;
  rpcSlice->setColRefIdx(0);
  // With a single reference the index can only be 0, which is stored above, and it is not coded.
  if (rpcSlice->getNumRefIdx(colList) > 1) {
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(rpcSlice->getNumRefIdx(colList)),
                      "collocated_ref_idx = %u with %d references in list %d", uiCode, rpcSlice->getNumRefIdx(colList),
                      colList);
    rpcSlice->setColRefIdx(static_cast<int>(uiCode));
  }
}

// slice_qp_delta and, when the PPS sends them, slice_cb_qp_offset and slice_cr_qp_offset.
void TDecCavlc::xParseSliceQp(TComSlice* rpcSlice) {
  int iCode;
  const TComPPS* pps = rpcSlice->getPPS();
  const TComSPS* sps = rpcSlice->getSPS();
  readSe(iCode);
  // This coarse limit keeps the sum on the next line small. The exact range of the resulting QP is
  // checked after it: with a PPS value of 0, a delta of 6 gives 26 + 0 + 6 = 32.
  ALWAYS_ASSERT_MSG(iCode >= -128 && iCode <= 128, "slice_qp_delta = %d", iCode);
  rpcSlice->setSliceQp(26 + pps->getPicInitQPMinus26() + iCode);
  // The lower bound drops below 0 as the luma bit depth grows, while the upper bound stays at 51.
  ALWAYS_ASSERT(rpcSlice->getSliceQp() >= -sps->getQpBDOffsetY());
  ALWAYS_ASSERT(rpcSlice->getSliceQp() <= 51);

  if (!pps->getSliceChromaQpFlag()) return;
  readSe(iCode);
  rpcSlice->setSliceQpDeltaCb(iCode);
  ALWAYS_ASSERT(rpcSlice->getSliceQpDeltaCb() >= -12);
  ALWAYS_ASSERT(rpcSlice->getSliceQpDeltaCb() <= 12);
  // The slice offset is added to the PPS offset, so the sum has to stay within -12..12 as well as
  // the slice's part alone. A PPS offset of 8 with a slice offset of 6 passes the first pair of
  // checks and fails this one.
  ALWAYS_ASSERT((rpcSlice->getPPS()->getChromaCbQpOffset() + rpcSlice->getSliceQpDeltaCb()) >= -12);
  ALWAYS_ASSERT((rpcSlice->getPPS()->getChromaCbQpOffset() + rpcSlice->getSliceQpDeltaCb()) <= 12);
  readSe(iCode);
  rpcSlice->setSliceQpDeltaCr(iCode);
  ALWAYS_ASSERT(rpcSlice->getSliceQpDeltaCr() >= -12);
  ALWAYS_ASSERT(rpcSlice->getSliceQpDeltaCr() <= 12);
  ALWAYS_ASSERT((rpcSlice->getPPS()->getChromaCrQpOffset() + rpcSlice->getSliceQpDeltaCr()) >= -12);
  ALWAYS_ASSERT((rpcSlice->getPPS()->getChromaCrQpOffset() + rpcSlice->getSliceQpDeltaCr()) <= 12);
}

// deblocking_filter_override_flag, slice_deblocking_filter_disabled_flag and the two
// offsets, or the PPS's values.
void TDecCavlc::xParseDeblockingFilter(TComSlice* rpcSlice) {
  uint32_t uiCode;
  int iCode;
  const TComPPS* pps = rpcSlice->getPPS();
  // Without control syntax in the PPS, deblocking runs with zero offsets and the slice header
  // holds no deblocking elements.
  if (!pps->getDeblockingFilterControlPresentFlag()) {
    rpcSlice->setDeblockingFilterOverrideFlag(false);
    rpcSlice->setDeblockingFilterDisable(false);
    rpcSlice->setDeblockingFilterBetaOffsetDiv2(0);
    rpcSlice->setDeblockingFilterTcOffsetDiv2(0);
    return;
  }
  if (pps->getDeblockingFilterOverrideEnabledFlag()) {
    readFlag(uiCode);
    rpcSlice->setDeblockingFilterOverrideFlag(uiCode != 0);
  } else {
    rpcSlice->setDeblockingFilterOverrideFlag(false);
  }
  if (rpcSlice->getDeblockingFilterOverrideFlag()) {
    readFlag(uiCode);
    rpcSlice->setDeblockingFilterDisable(uiCode != 0);
    // Offsets are coded only if the filter stays on. They are stored in halved units, hence the
    // range -6..6.
    if (!rpcSlice->getDeblockingFilterDisable()) {
      readSe(iCode);
      rpcSlice->setDeblockingFilterBetaOffsetDiv2(iCode);
      ALWAYS_ASSERT(rpcSlice->getDeblockingFilterBetaOffsetDiv2() >= -6 &&
                    rpcSlice->getDeblockingFilterBetaOffsetDiv2() <= 6);
      readSe(iCode);
      rpcSlice->setDeblockingFilterTcOffsetDiv2(iCode);
      ALWAYS_ASSERT(rpcSlice->getDeblockingFilterTcOffsetDiv2() >= -6 &&
                    rpcSlice->getDeblockingFilterTcOffsetDiv2() <= 6);
    }
  } else {
    rpcSlice->setDeblockingFilterDisable(pps->getPicDisableDeblockingFilterFlag());
    rpcSlice->setDeblockingFilterBetaOffsetDiv2(pps->getDeblockingFilterBetaOffsetDiv2());
    rpcSlice->setDeblockingFilterTcOffsetDiv2(pps->getDeblockingFilterTcOffsetDiv2());
  }
}

// num_entry_point_offsets, offset_len_minus1 and the offsets as sent (in bytes with
// emulation prevention), with tiles or wavefronts.
void TDecCavlc::xParseEntryPointOffsets(TComSlice* rpcSlice, std::vector<uint32_t>& entryPointOffsets) {
  uint32_t uiCode;
  const TComPPS* pps = rpcSlice->getPPS();
  const TComSPS* sps = rpcSlice->getSPS();
  entryPointOffsets.clear();
  if (!pps->getTilesEnabledFlag() && !pps->getEntropyCodingSyncEnabledFlag()) {
    rpcSlice->setNumEntryPointOffsets(0);
    return;
  }
  readUe(uiCode);
  const uint32_t maxCUHeight = sps->getMaxCUHeight();
  const uint32_t picHeightInCtbs = (sps->getPicHeightInLumaSamples() + maxCUHeight - 1) / maxCUHeight;
  const uint32_t numTileColumns = static_cast<uint32_t>(pps->getNumTileColumnsMinus1()) + 1;
  const uint32_t numTileRows = static_cast<uint32_t>(pps->getNumTileRowsMinus1()) + 1;
  uint32_t maxOffsets;
  if (pps->getTilesEnabledFlag() && pps->getEntropyCodingSyncEnabledFlag()) {
    // The limit follows from how the picture can be cut: one sub-stream per CTU row of each tile
    // column here, one per tile or one per CTU row in the other cases. The first sub-stream needs
    // no offset, hence the minus 1. Four tile columns and 17 CTU rows allow 67.
    maxOffsets = numTileColumns * picHeightInCtbs - 1;
  } else if (pps->getTilesEnabledFlag()) {
    maxOffsets = numTileColumns * numTileRows - 1;
  } else {
    maxOffsets = picHeightInCtbs - 1;
  }
  ALWAYS_ASSERT_MSG(uiCode <= maxOffsets, "num_entry_point_offsets = %u exceeds %u", uiCode, maxOffsets);
  // Every sub-stream takes at least one byte of what is left of the NAL unit.
  ALWAYS_ASSERT_DATA_LEFT(uiCode <= m_pcBitstream->getNumBitsLeft() / 8,
                          "the slice segment ends too soon: num_entry_point_offsets = %u with %u bytes left", uiCode,
                          m_pcBitstream->getNumBitsLeft() / 8);
  rpcSlice->setNumEntryPointOffsets(static_cast<int>(uiCode));
  if (uiCode == 0) return;
  const uint32_t numOffsets = uiCode;
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= 31, "offset_len_minus1 = %u exceeds 31", uiCode);
  const uint32_t offsetLen = uiCode + 1;
  entryPointOffsets.resize(numOffsets);
  for (uint32_t i = 0; i < numOffsets; i++) {
    readCode(offsetLen, uiCode);
    // The offsets are coded minus one, and with a 32-bit length the largest code would wrap to 0
    // when 1 is added.
    ALWAYS_ASSERT_MSG(uiCode < UINT32_MAX, "entry_point_offset_minus1[%u] = %u", i, uiCode);
    entryPointOffsets[i] = uiCode + 1;
  }
}

// cp_scale, cp_off, cp_inv_scale_plus_scale and cp_inv_off_plus_off of this view against
// each lower view, when the VPS sends them in the slice headers of texture layers.
void TDecCavlc::xParseSliceCameraParameters(TComSlice* rpcSlice) {
  const int viewIndex = rpcSlice->getViewIndex();
  // The base view has no lower view to relate to, and depth layers do not carry these parameters,
  // so nothing is read and the stored tables are left alone.
  if (viewIndex <= 0 || !rpcSlice->getVPS()->getCpInSliceSegmentHeaderFlag(viewIndex) || rpcSlice->getIsDepth()) return;
  ALWAYS_ASSERT(viewIndex < MAX_NUM_LAYERS);
  for (int j = 0; j < viewIndex; j++) {
    int values[4];  // cp_scale, cp_off, cp_inv_scale_plus_scale, cp_inv_off_plus_off
    for (int& v : values) {
      readSe(v);
      ALWAYS_ASSERT_MSG(v >= MIN_CP_VALUE && v <= MAX_CP_VALUE,
                        "camera parameter %d of view %d towards view %d outside -32768..32767", v, viewIndex, j);
    }
    const int scale = values[0], offset = values[1], invScalePlusScale = values[2], invOffsetPlusOffset = values[3];
    m_aaiCodedScale[j][viewIndex] = scale;
    m_aaiCodedOffset[j][viewIndex] = offset;
    // The stream sends the inverse parameter as a sum with the forward one, so the forward value
    // is subtracted to recover it. A cp_scale of 100 and a coded sum of 30 store 100 at
    // [j][viewIndex] and -70 at [viewIndex][j].
    m_aaiCodedScale[viewIndex][j] =
        xToInt32(static_cast<int64_t>(invScalePlusScale) - scale, "cp_inv_scale_plus_scale - cp_scale");
    m_aaiCodedOffset[viewIndex][j] =
        xToInt32(static_cast<int64_t>(invOffsetPlusOffset) - offset, "cp_inv_off_plus_off - cp_off");
  }
  rpcSlice->setCamParsFromSliceHeader(m_aaiCodedScale, m_aaiCodedOffset);
}

// slice_segment_header_extension_length and the POC reset and POC MSB elements of the
// extension (H.265 F.7.3.6.1); the remaining extension bits are dropped.
void TDecCavlc::xParseSliceHeaderExtension(TComSlice* rpcSlice) {
  uint32_t uiCode;
  if (!rpcSlice->getPPS()->getSliceHeaderExtensionPresentFlag()) return;
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= 256, "slice_segment_header_extension_length = %u exceeds 256", uiCode);
  rpcSlice->setSliceSegmentHeaderExtensionLength(static_cast<int>(uiCode));
  // The extension length counts the bytes after the length element itself, so the position is
  // taken right here and consumption is measured against it.
  const uint32_t posFollSliceSegHeaderExtLen = m_pcBitstream->getNumBitsRead();
  // Set to defaults before the elements are read, because each is conditional and a zero-length
  // extension codes none of them.
  rpcSlice->setPocResetIdc(0);
  rpcSlice->setPocResetPeriodId(0);
  rpcSlice->setFullPocResetFlag(false);
  rpcSlice->setPocLsbVal(0);
  rpcSlice->setPocMsbCycleValPresentFlag(false);
  rpcSlice->setPocMsbCycleVal(0);
  if (rpcSlice->getSliceSegmentHeaderExtensionLength() > 0) {
    xParsePocResetInfo(rpcSlice);
    // slice_segment_header_extension_data_bit
    while ((m_pcBitstream->getNumBitsRead() - posFollSliceSegHeaderExtLen) <
           static_cast<uint32_t>(rpcSlice->getSliceSegmentHeaderExtensionLength()) * 8) {
      readFlag(uiCode);
    }
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
  // The loop above stops at the announced length, so a mismatch means that the known elements
  // alone ran past it.
  ALWAYS_ASSERT_TEXT((m_pcBitstream->getNumBitsRead() - posFollSliceSegHeaderExtLen) ==
                         rpcSlice->getSliceSegmentHeaderExtensionLength() * 8,
                     "( m_pcBitstream->getNumBitsRead() - posFollSliceSegHeaderExtLen ) == "
                     "rpcSlice->getSliceSegmentHeaderExtensionLength() * 8");
#pragma GCC diagnostic pop
}

// poc_reset_idc, poc_reset_period_id, full_poc_reset_flag, poc_lsb_val,
// poc_msb_cycle_val_present_flag and poc_msb_cycle_val.
void TDecCavlc::xParsePocResetInfo(TComSlice* rpcSlice) {
  uint32_t uiCode;
  const int nalUnitType = rpcSlice->getNalUnitType();
  const TComVPS* vps = rpcSlice->getVPS();
  if (rpcSlice->getPPS()->getPocResetInfoPresentFlag()) {
    readCode(2, uiCode);
    rpcSlice->setPocResetIdc(static_cast<int>(uiCode));
  }
  rpcSlice->checkPocResetIdc();
  if (vps->getPocLsbNotPresentFlag(rpcSlice->getLayerId()) && rpcSlice->getSlicePicOrderCntLsb() > 0) {
    ALWAYS_ASSERT(rpcSlice->getPocResetIdc() != 2);
  }
  // A reset idc of 0 means no POC reset, so no period id follows. Only the value 3 adds the
  // full-reset flag and the LSB value, which is as wide as the LSBs in the slice header.
  if (rpcSlice->getPocResetIdc() != 0) {
    readCode(6, uiCode);
    rpcSlice->setPocResetPeriodId(static_cast<int>(uiCode));
  }
  if (rpcSlice->getPocResetIdc() == 3) {
    readFlag(uiCode);
    rpcSlice->setFullPocResetFlag(uiCode != 0);
    readCode(rpcSlice->getSPS()->getBitsForPOC(), uiCode);
    rpcSlice->setPocLsbVal(static_cast<int>(uiCode));
    rpcSlice->checkPocLsbVal();
  }
  const bool blaOrCra = rpcSlice->isBLA() || nalUnitType == NAL_UNIT_CODED_SLICE_CRA;
  // The presence flag is coded only for streams with aligned LSBs and for pictures other than BLA
  // and CRA. In the other cases the slice infers it, and the inferred value still decides whether
  // a cycle value is read.
  if (vps->getVpsPocLsbAlignedFlag() && !blaOrCra) {
    readFlag(uiCode);
    rpcSlice->setPocMsbCycleValPresentFlag(uiCode != 0);
  } else {
    rpcSlice->setPocMsbCycleValPresentFlag(rpcSlice->inferPocMsbPresentFlag());
  }
  if (rpcSlice->getPocMsbCycleValPresentFlag()) {
    readUe(uiCode);
    rpcSlice->setPocMsbCycleVal(static_cast<int>(uiCode));
  }
}

// The entry points as positions in the RBSP, whose emulation-prevention bytes the reader
// removed: with tiles the end of each tile's data, with wavefronts alone the size of each
// sub-stream in bits.
void TDecCavlc::xSetEntryPoints(TComSlice* rpcSlice, const std::vector<uint32_t>& entryPointOffsets) {
  const TComPPS* pps = rpcSlice->getPPS();
  std::vector<uint32_t>& tileLocations = rpcSlice->getTileByteLocations();
  if (!pps->getTilesEnabledFlag() && !pps->getEntropyCodingSyncEnabledFlag()) {
    tileLocations.clear();
    rpcSlice->allocSubstreamSizes(0);
    return;
  }
  const std::vector<uint32_t>& epb = m_pcBitstream->epbPositions();
  const uint32_t rbspStart = m_pcBitstream->getByteLocation();
  // Turns the reader's position into a position in the bytes as sent by adding one for each
  // removed byte before it. The removed positions must be in ascending order, as the start moves
  // while it is compared. With removed bytes at 5 and 20 and an RBSP start of 10, the result is
  // 11.
  uint64_t sentStart = rbspStart;
  for (uint32_t p : epb) {
    if (p < sentStart) sentStart++;
  }
  const uint64_t dataBytes = m_pcBitstream->getNumBitsLeft() / 8;
  std::vector<uint32_t> converted(entryPointOffsets.size());
  uint64_t cur = sentStart;
  uint64_t total = 0;
  for (size_t i = 0; i < entryPointOffsets.size(); i++) {
    const uint64_t end = cur + entryPointOffsets[i];
    uint32_t removed = 0;
    for (uint32_t p : epb) {
      // Counts the removed bytes inside this sub-stream's half-open range. Continuing the example,
      // an offset of 30 covers 11 to 40, which includes 20, so 29 bytes remain.
      if (p >= cur && p < end) removed++;
    }
    // Guards the unsigned subtraction below and ensures that each sub-stream keeps at least one
    // byte.
    ALWAYS_ASSERT_MSG(entryPointOffsets[i] > removed, "entry point %zu holds no slice data", i);
    converted[i] = entryPointOffsets[i] - removed;
    total += converted[i];
    // Strictly less, because the last sub-stream has no entry point and still needs at least one
    // byte after the ones counted here.
    ALWAYS_ASSERT_DATA_LEFT(total < dataBytes,
                            "the slice data ran out: its entry points reach byte %llu of %llu bytes of slice data",
                            static_cast<unsigned long long>(total), static_cast<unsigned long long>(dataBytes));
    cur = end;
  }
  tileLocations.clear();
  if (pps->getTilesEnabledFlag()) {
    // Running totals from the start of the slice data: sizes of 29 and 40 give 29 and 69. The
    // substream sizes are emptied, as only the wavefront branch fills them.
    uint32_t sum = 0;
    for (uint32_t c : converted) {
      sum += c;
      tileLocations.push_back(sum);
    }
    rpcSlice->allocSubstreamSizes(0);
  } else {
    rpcSlice->allocSubstreamSizes(static_cast<uint32_t>(converted.size()));
    // Sizes are in bits, so 29 bytes become 232. The final sub-stream has no entry here because
    // its size is not signalled.
    for (size_t i = 0; i < converted.size(); i++) rpcSlice->getSubstreamSizes()[i] = converted[i] * 8;
  }
}

// Reads the two weight denominators and then the weights of one list for P slices or two for B
// slices. The active reference counts must already be set. The results go into the slice's own
// weight entries, and the caller derives the final scaling afterwards.
void TDecCavlc::parsePredWeightTable(TComSlice* pcSlice) {
  uint32_t uiCode;
  int iCode;
  readUe(uiCode);
  const uint32_t uiLog2WeightDenomLuma = uiCode;
  ALWAYS_ASSERT(uiLog2WeightDenomLuma <= 7);
  readSe(iCode);
  const int iDeltaDenom = iCode;
  ALWAYS_ASSERT_TEXT((iDeltaDenom + (int)uiLog2WeightDenomLuma) >= 0, "(iDeltaDenom + (int)uiLog2WeightDenomLuma)>=0");
  ALWAYS_ASSERT_TEXT((iDeltaDenom + (int)uiLog2WeightDenomLuma) <= 7, "(iDeltaDenom + (int)uiLog2WeightDenomLuma)<=7");
  // The chroma denominator is coded as a difference from the luma one, and both have to lie in
  // 0..7. A luma value of 6 with a delta of -1 gives 5, so a chroma weight of 32 stands for 1.0.
  const int log2WeightDenomChroma = iDeltaDenom + static_cast<int>(uiLog2WeightDenomLuma);

  uint32_t uiTotalSignalledWeightFlags = 0;
  const int numLists = pcSlice->isInterB() ? 2 : 1;
  for (int list = 0; list < numLists; list++) {
    uiTotalSignalledWeightFlags +=
        xParsePredWeightsOfList(pcSlice, list, static_cast<int>(uiLog2WeightDenomLuma), log2WeightDenomChroma);
  }
  // The limit applies to both lists together, so it can be checked only after the last one. A
  // reference with luma and chroma weights counts 3, so eight such references reach 24.
  ALWAYS_ASSERT_TEXT(uiTotalSignalledWeightFlags <= 24, "uiTotalSignalledWeightFlags<=24");
}

// The weights of the active references of one list: luma_weight_lX_flag and
// chroma_weight_lX_flag of every reference, then each reference's weights and offsets.
// Returns the number of weights signalled (a chroma flag counting two).
uint32_t TDecCavlc::xParsePredWeightsOfList(TComSlice* pcSlice, int list, int log2WeightDenomLuma,
                                            int log2WeightDenomChroma) {
  uint32_t uiCode;
  uint32_t numSignalled = 0;
  const int numRef = pcSlice->getNumRefIdx(list);
  ALWAYS_ASSERT(numRef >= 0 && numRef <= MAX_NUM_REF);
  // The stream holds all luma flags of the list, then all chroma flags, then the weights. Three
  // separate loops keep that order; merging them would misread any list with more than one
  // reference.
  for (int r = 0; r < numRef; r++) {
    WPScalingParam* wp = pcSlice->getWpScaling(list, r);
    wp[0].uiLog2WeightDenom = log2WeightDenomLuma;
    wp[1].uiLog2WeightDenom = log2WeightDenomChroma;
    wp[2].uiLog2WeightDenom = log2WeightDenomChroma;
    readFlag(uiCode);
    wp[0].bPresentFlag = uiCode != 0;
    numSignalled += uiCode;
  }
  for (int r = 0; r < numRef; r++) {
    WPScalingParam* wp = pcSlice->getWpScaling(list, r);
    readFlag(uiCode);
    wp[1].bPresentFlag = uiCode != 0;
    // Cb and Cr share a single flag, which is why it counts twice in the total.
    wp[2].bPresentFlag = uiCode != 0;
    numSignalled += 2 * uiCode;
  }
  for (int r = 0; r < numRef; r++) xParseWeightsOfRef(pcSlice->getWpScaling(list, r));
  // Entries beyond the active references are cleared, so presence flags from an earlier slice do
  // not remain.
  for (int r = numRef; r < MAX_NUM_REF; r++) {
    WPScalingParam* wp = pcSlice->getWpScaling(list, r);
    wp[0].bPresentFlag = false;
    wp[1].bPresentFlag = false;
    wp[2].bPresentFlag = false;
  }
  return numSignalled;
}

// delta_luma_weight and luma_offset, then delta_chroma_weight and delta_chroma_offset of
// Cb and Cr, of one reference whose presence flags and denominators are set; an absent
// weight is the default one with offset 0.
void TDecCavlc::xParseWeightsOfRef(WPScalingParam* wp) {
  int iCode;
  if (wp[0].bPresentFlag) {
    readSe(iCode);
    const int iDeltaWeight = iCode;
    ALWAYS_ASSERT(iDeltaWeight >= -128);
    ALWAYS_ASSERT(iDeltaWeight <= 127);
    // The coded value is the difference from a weight of 1.0, which is 1 << denominator. With a
    // denominator of 6, a delta of 10 gives 74, that is 74/64.
    wp[0].iWeight = iDeltaWeight + (1 << wp[0].uiLog2WeightDenom);
    readSe(iCode);
    wp[0].iOffset = iCode;
    ALWAYS_ASSERT(wp[0].iOffset >= -128);
    ALWAYS_ASSERT(wp[0].iOffset <= 127);
  } else {
    wp[0].iWeight = 1 << wp[0].uiLog2WeightDenom;
    wp[0].iOffset = 0;
  }
  for (int c = 1; c < 3; c++) {
    if (wp[c].bPresentFlag) {
      readSe(iCode);
      const int iDeltaWeight = iCode;
      ALWAYS_ASSERT(iDeltaWeight >= -128);
      ALWAYS_ASSERT(iDeltaWeight <= 127);
      wp[c].iWeight = iDeltaWeight + (1 << wp[c].uiLog2WeightDenom);
      readSe(iCode);
      const int iDeltaChroma = iCode;
      ALWAYS_ASSERT(iDeltaChroma >= -512);
      ALWAYS_ASSERT(iDeltaChroma <= 511);
      // The chroma offset is coded relative to a prediction that keeps mid-grey 128 in place under
      // the weight. With weight 74 and denominator 6, 128 * 74 / 64 = 148 gives a prediction of
      // -20, so a coded delta of 5 yields -15.
      const int pred = 128 - floorShift(128 * wp[c].iWeight, wp[c].uiLog2WeightDenom);
      // The delta spans -512..511 and the prediction can be large for extreme weights, so the sum
      // is clipped to the offset range that luma uses too.
      wp[c].iOffset = Clip3(-128, 127, iDeltaChroma + pred);
    } else {
      wp[c].iWeight = 1 << wp[c].uiLog2WeightDenom;
      wp[c].iOffset = 0;
    }
  }
}
