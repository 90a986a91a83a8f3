// Video parameter set syntax: video_parameter_set_rbsp() (H.265 7.3.2.1) with
// vps_extension(), rep_format() and dpb_size() of Annex F and vps_3d_extension() of
// Annex I; vps_vui() is in TDecCAVLCVpsVui.cpp.
//
// Every count and index is range-checked right after it is read, before it writes a
// table or sizes one; a value out of range ends the run naming the syntax element.
#include <algorithm>
#include <memory>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComPTL.h"
#include "TLibCommon/TComRepFormat.h"
#include "TLibCommon/TComVPS.h"
#include "TLibCommon/TComVPSVUI.h"
#include "TLibDecoder/TDecCAVLC.h"

namespace {

const uint32_t MAX_CP_PRECISION = 5;  // cp_precision 0..5 (H.265 I.7.4.3.1.7)
const uint32_t MAX_NON_VUI_EXTENSION_LENGTH = 4096;
const uint32_t MAX_DIRECT_DEP_TYPE_LEN_MINUS2 = 30;  // u(v) of at most 32 bits

}  // namespace

// Parses the base part first and the extension on top of it, returning as soon as a flag says that
// nothing follows. Fields beyond that point then keep the values pcVPS came with. It expects a VPS
// object whose extension has not been parsed before, because xParseRepFormats() stops on a rep
// format slot already in use.
void TDecCavlc::parseVideoParameterSet(TComVPS* pcVPS) {
  ALWAYS_ASSERT(pcVPS);
  uint32_t uiCode;

  readCode(4, uiCode);
  pcVPS->setVPSId(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcVPS->setVpsBaseLayerInternalFlag(uiCode == 1);
  readFlag(uiCode);
  pcVPS->setVpsBaseLayerAvailableFlag(uiCode == 1);
  readCode(6, uiCode);
  pcVPS->setMaxLayersMinus1(static_cast<int>(uiCode));
  readCode(3, uiCode);
  ALWAYS_ASSERT_TEXT(uiCode + 1 <= MAX_TLAYER, "uiCode+1 <= MAX_TLAYER");
  pcVPS->setMaxTLayers(uiCode + 1);
  readFlag(uiCode);
  pcVPS->setTemporalNestingFlag(uiCode == 1);
  ALWAYS_ASSERT_TEXT(pcVPS->getMaxTLayers() > 1 || pcVPS->getTemporalNestingFlag(),
                     "pcVPS->getMaxTLayers()>1||pcVPS->getTemporalNestingFlag()");
  readCode(16, uiCode);
  ALWAYS_ASSERT(uiCode == 0xffff);

  const int maxSubLayersMinus1 = static_cast<int>(pcVPS->getMaxTLayers()) - 1;
  // PTL 0 is the start of a chain: the extension infers later entries from it, so it is completed
  // here, without a reference of its own.
  parseProfileTierLevel(pcVPS->getPTL(0), true, maxSubLayersMinus1);
  pcVPS->getPTL(0)->inferGeneralPtl(true, 0, nullptr);
  pcVPS->getPTL(0)->inferSubLayerPtl(maxSubLayersMinus1, 0, nullptr);

  xParseVpsSubLayerOrdering(pcVPS);
  xParseVpsLayerSets(pcVPS);
  xParseVpsTimingAndHrd(pcVPS);

  readFlag(uiCode);
  pcVPS->setVpsExtensionFlag(uiCode == 1);
  if (!pcVPS->getVpsExtensionFlag()) return;

  readByteAlignment();
  parseVpsExtension(pcVPS);

  readFlag(uiCode);  // vps_extension2_flag
  if (uiCode == 0) return;
  readFlag(uiCode);  // vps_3d_extension_flag
  pcVPS->setVps3dExtensionFlag(uiCode == 1);
  if (uiCode == 1) {
    readByteAlignment();
    // The view count is known since parseVpsExtension() derived it from the layer ids. The tables
    // have to be allocated before the call below, which asserts that they exist.
    pcVPS->allocCamParTables(pcVPS->getNumViews());
    parseVps3dExtension(pcVPS);
  }
  readFlag(uiCode);  // vps_extension3_flag
  if (uiCode == 1) {
    while (moreRbspData()) readFlag(uiCode);  // vps_extension_data_flag
  }
}

// vps_sub_layer_ordering_info_present_flag and the DPB size, reorder and latency values
// per sub-layer; without the flag sub-layer 0's values hold for all.
void TDecCavlc::xParseVpsSubLayerOrdering(TComVPS* pcVPS) {
  uint32_t uiCode;
  const int maxSubLayersMinus1 = static_cast<int>(pcVPS->getMaxTLayers()) - 1;
  readFlag(uiCode);
  const bool subLayerOrderingInfoPresentFlag = uiCode == 1;
  for (int i = 0; i <= maxSubLayersMinus1; i++) {
    // Without the flag the stream has values for sub-layer 0 alone. They were stored in the first
    // pass, so later passes copy them and read no bits.
    if (i > 0 && !subLayerOrderingInfoPresentFlag) {
      pcVPS->setMaxDecPicBuffering(pcVPS->getMaxDecPicBuffering(0), i);
      pcVPS->setNumReorderPics(pcVPS->getNumReorderPics(0), i);
      pcVPS->setMaxLatencyIncreasePlus1(pcVPS->getMaxLatencyIncreasePlus1(0), i);
      continue;
    }
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_DPB_SIZE),
                      "vps_max_dec_pic_buffering_minus1[%d] = %u exceeds %d", i, uiCode, MAX_VPS_DPB_SIZE - 1);
    pcVPS->setMaxDecPicBuffering(static_cast<int>(uiCode) + 1, i);
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_DPB_SIZE), "vps_max_num_reorder_pics[%d] = %u exceeds %d",
                      i, uiCode, MAX_VPS_DPB_SIZE - 1);
    pcVPS->setNumReorderPics(static_cast<int>(uiCode), i);
    readUe(uiCode);
    pcVPS->setMaxLatencyIncreasePlus1(static_cast<int>(uiCode), i);
  }
}

// vps_max_layer_id, vps_num_layer_sets_minus1 and layer_id_included_flag[][], with the
// layer sets' layer id lists.
void TDecCavlc::xParseVpsLayerSets(TComVPS* pcVPS) {
  uint32_t uiCode;
  readCode(6, uiCode);
  pcVPS->setVpsMaxLayerId(uiCode);
  ALWAYS_ASSERT(pcVPS->getVpsMaxLayerId() < MAX_VPS_NUH_LAYER_ID_PLUS1);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_LAYER_SETS), "vps_num_layer_sets_minus1 = %u exceeds %d",
                    uiCode, MAX_VPS_LAYER_SETS - 1);
  pcVPS->setVpsNumLayerSetsMinus1(static_cast<int>(uiCode));
  // Layer set 0 is not coded; in H.265 it holds just the base layer. For two further sets and a
  // highest layer id of 3 the loops read 2 * 4 = 8 flags, one per id from 0 up.
  for (int i = 1; i <= pcVPS->getVpsNumLayerSetsMinus1(); i++) {
    for (int j = 0; j <= static_cast<int>(pcVPS->getVpsMaxLayerId()); j++) {
      readFlag(uiCode);
      pcVPS->setLayerIdIncludedFlag(uiCode == 1, i, j);
    }
  }
  // The id lists are built from the complete flag table. Later steps walk the layer sets through
  // these lists, so this cannot be postponed.
  pcVPS->deriveLayerSetLayerIdList();
}

// vps_timing_info_present_flag with the timing information and the HRD parameters of
// the operation points.
void TDecCavlc::xParseVpsTimingAndHrd(TComVPS* pcVPS) {
  uint32_t uiCode;
  const int maxSubLayersMinus1 = static_cast<int>(pcVPS->getMaxTLayers()) - 1;
  TimingInfo* timingInfo = pcVPS->getTimingInfo();
  parseTimingInfo(timingInfo);
  if (timingInfo->getTimingInfoPresentFlag()) {
    readUe(uiCode);
    pcVPS->setNumHrdParameters(uiCode);
    ALWAYS_ASSERT(pcVPS->getNumHrdParameters() < MAX_VPS_OP_SETS_PLUS1);
    // The buffer depends on the count just checked and has to exist before getHrdParameters(i) is
    // used as a parse target.
    pcVPS->createHrdParamBuffer();
    for (int i = 0; i < static_cast<int>(pcVPS->getNumHrdParameters()); i++) {
      readUe(uiCode);
      pcVPS->setHrdOpSetIdx(static_cast<int>(uiCode), i);
      // The first HRD structure carries the common fields, so its flag is not coded but set to
      // true. Later ones may drop them, and the flag tells parseHrdParameters() which form to
      // read.
      if (i > 0) {
        readFlag(uiCode);
        pcVPS->setCprmsPresentFlag(uiCode == 1, i);
      } else {
        pcVPS->setCprmsPresentFlag(true, i);
      }
      parseHrdParameters(pcVPS->getHrdParameters(i), pcVPS->getCprmsPresentFlag(i),
                         static_cast<uint32_t>(maxSubLayersMinus1));
    }
  }
}

// The steps follow the bitstream and feed each other: the dependency flags give the independent
// layers, these decide whether additional layer sets are coded, the layer sets lead to the output
// layer sets, and those decide which DPB sizes are present. The derive calls between the reads are
// part of this order and cannot be collected at the end.
void TDecCavlc::parseVpsExtension(TComVPS* pcVPS) {
  ALWAYS_ASSERT(pcVPS);
  uint32_t uiCode;
  const int maxLayersMinus1 = pcVPS->getMaxLayersMinus1();
  const int maxSubLayersMinus1 = static_cast<int>(pcVPS->getMaxTLayers()) - 1;
  const bool baseInternal = pcVPS->getVpsBaseLayerInternalFlag();

  // PTL 1 is sent without profile fields, which are inferred from PTL 0. It is read when there is
  // a layer above an internal base layer; xParseVpsProfileTierLevels() uses the same condition to
  // pick its first free slot.
  if (maxLayersMinus1 > 0 && baseInternal) {
    parseProfileTierLevel(pcVPS->getPTL(1), false, maxSubLayersMinus1);
    pcVPS->getPTL(1)->inferGeneralPtl(false, 1, pcVPS->getPTL(0));
    pcVPS->getPTL(1)->inferSubLayerPtl(maxSubLayersMinus1, 1, pcVPS->getPTL(0));
  }

  xParseScalabilityDimensions(pcVPS);
  xParseLayerIds(pcVPS);
  xParseViewIds(pcVPS);

  // A layer can depend on lower layers only, so the flags form a triangle: three layers give
  // (1,0), (2,0) and (2,1).
  for (int i = 1; i <= maxLayersMinus1; i++) {
    for (int j = 0; j < i; j++) {
      readFlag(uiCode);
      pcVPS->setDirectDependencyFlag(i, j, uiCode == 1);
    }
  }
  // Turns the flags into the counts that the next steps rely on, such as the number of independent
  // layers and of direct reference layers.
  pcVPS->deriveLayerDependencies();

  xParseAddLayerSets(pcVPS);
  xParseSubLayerLimits(pcVPS);

  readFlag(uiCode);
  pcVPS->setDefaultRefLayersActiveFlag(uiCode == 1);

  // Output layer sets refer to profile entries by an index whose coded length depends on the entry
  // count. The profile entries therefore come first.
  xParseVpsProfileTierLevels(pcVPS);
  xParseOutputLayerSets(pcVPS);
  xParseRepFormats(pcVPS);

  readFlag(uiCode);
  pcVPS->setMaxOneActiveRefLayerFlag(uiCode == 1);
  readFlag(uiCode);
  pcVPS->setVpsPocLsbAlignedFlag(uiCode == 1);
  for (int i = 1; i <= maxLayersMinus1; i++) {
    // The flag is sent just for layers without direct reference layers. The lookup takes a
    // nuh_layer_id, while the flag is stored by layer index i; the two differ when the ids have
    // gaps.
    if (pcVPS->getNumDirectRefLayers(pcVPS->getLayerIdInNuh(i)) == 0) {
      readFlag(uiCode);
      pcVPS->setPocLsbNotPresentFlag(i, uiCode == 1);
    }
  }

  // Needs the necessary-layer flags that xParseOutputLayerSets() derived, since these decide how
  // many sizes are in the stream.
  parseDpbSize(pcVPS);
  xParseDirectDependencyTypes(pcVPS);

  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= MAX_NON_VUI_EXTENSION_LENGTH, "vps_non_vui_extension_length = %u exceeds %u", uiCode,
                    MAX_NON_VUI_EXTENSION_LENGTH);
  pcVPS->setVpsNonVuiExtensionLength(static_cast<int>(uiCode));
  for (int i = 0; i < pcVPS->getVpsNonVuiExtensionLength(); i++)
    readCode(8, uiCode);  // vps_non_vui_extension_data_byte

  readFlag(uiCode);
  pcVPS->setVpsVuiPresentFlag(uiCode == 1);
  if (pcVPS->getVpsVuiPresentFlag()) {
    readByteAlignment();
    parseVpsVui(pcVPS);
  } else {
    pcVPS->getVPSVUI()->setCrossLayerIrapAlignedFlag(false);
  }

  pcVPS->checkVpsExtensionSyntax();
}

// splitting_flag, scalability_mask_flag[] and dimension_id_len_minus1[]; with splitting
// the last length fills nuh_layer_id up to its 6 bits.
void TDecCavlc::xParseScalabilityDimensions(TComVPS* pcVPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcVPS->setSplittingFlag(uiCode == 1);
  for (int i = 0; i < MAX_NUM_SCALABILITY_TYPES; i++) {
    readFlag(uiCode);
    pcVPS->setScalabilityMaskFlag(i, uiCode == 1);
  }
  const int numScalabilityTypes = pcVPS->getNumScalabilityTypes();
  const int splitting = pcVPS->getSplittingFlag() ? 1 : 0;
  int dimBitSum = 0;
  // With splitting the last length is left out of the stream, so one fewer is read. Two types and
  // a coded 1 give a first length of 2 and a last one of 6 - 2 = 4.
  for (int j = 0; j < numScalabilityTypes - splitting; j++) {
    readCode(3, uiCode);
    pcVPS->setDimensionIdLen(j, static_cast<int>(uiCode) + 1);
    dimBitSum += static_cast<int>(uiCode) + 1;
  }
  // The count test avoids index -1 when no scalability type is set. The sum has to stay below 6 so
  // that the last dimension gets at least one bit.
  if (splitting && numScalabilityTypes > 0) {
    ALWAYS_ASSERT_MSG(dimBitSum < 6,
                      "dimension_id_len_minus1 lengths add up to %d bits, leaving none of 6 for the last", dimBitSum);
    pcVPS->setDimensionIdLen(numScalabilityTypes - 1, 6 - dimBitSum);
  }
}

// vps_nuh_layer_id_present_flag, layer_id_in_nuh[] and dimension_id[][] (coded, or cut
// from nuh_layer_id with splitting), then NumViews.
void TDecCavlc::xParseLayerIds(TComVPS* pcVPS) {
  uint32_t uiCode;
  const int numScalabilityTypes = pcVPS->getNumScalabilityTypes();
  readFlag(uiCode);
  pcVPS->setVpsNuhLayerIdPresentFlag(uiCode == 1);
  for (int i = 1; i <= pcVPS->getMaxLayersMinus1(); i++) {
    if (pcVPS->getVpsNuhLayerIdPresentFlag()) {
      readCode(6, uiCode);
      ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_LAYERS), "layer_id_in_nuh[%d] = %u exceeds %d", i,
                        uiCode, MAX_NUM_LAYERS - 1);
    } else {
      uiCode = static_cast<uint32_t>(i);
    }
    // Strictly rising ids exclude duplicates, so the reverse table filled below maps an id back to
    // one layer index. Gaps are allowed: 0, 2, 5 passes and 0, 2, 2 ends the run.
    ALWAYS_ASSERT_MSG(static_cast<int>(uiCode) > pcVPS->getLayerIdInNuh(i - 1),
                      "layer_id_in_nuh[%d] = %u does not exceed layer_id_in_nuh[%d] = %d", i, uiCode, i - 1,
                      pcVPS->getLayerIdInNuh(i - 1));
    // Saved because the dimension loop reads into uiCode again.
    const int layerIdInNuh = static_cast<int>(uiCode);
    pcVPS->setLayerIdInNuh(i, layerIdInNuh);
    pcVPS->setLayerIdInVps(layerIdInNuh, i);

    for (int j = 0; j < numScalabilityTypes; j++) {
      if (!pcVPS->getSplittingFlag()) {
        readCode(static_cast<uint32_t>(pcVPS->getDimensionIdLen(j)), uiCode);
        pcVPS->setDimensionId(i, j, static_cast<int>(uiCode));
      } else {
        // The dimension is the bit range start..end-1 of the layer id. With lengths 2 and 4 the
        // offsets are 0, 2 and 6, so id 13 (001101) gives 13 & 3 = 1 for the first and (13 & 63)
        // >> 2 = 3 for the second.
        const int start = pcVPS->getDimensionIdOffset(j);
        const int end = pcVPS->getDimensionIdOffset(j + 1);
        pcVPS->setDimensionId(i, j, (layerIdInNuh & ((1 << end) - 1)) >> start);
      }
    }
    // View order indices address the per-view tables (view ids, camera parameters).
    const int viewOrderIdx = pcVPS->getScalabilityId(i, VIEW_ORDER_INDEX);
    ALWAYS_ASSERT_MSG(viewOrderIdx < MAX_NUM_LAYERS, "view order index %d of layer %d exceeds %d", viewOrderIdx, i,
                      MAX_NUM_LAYERS - 1);
  }
  pcVPS->deriveNumViews();
}

// view_id_len and view_id_val[] of every view.
void TDecCavlc::xParseViewIds(TComVPS* pcVPS) {
  uint32_t uiCode;
  readCode(4, uiCode);
  pcVPS->setViewIdLen(static_cast<int>(uiCode));
  for (int i = 0; i < pcVPS->getNumViews(); i++) {
    // A length of 0 means that no ids are sent; the views then get id 0 and no zero-length read is
    // made.
    if (pcVPS->getViewIdLen() > 0) {
      readCode(static_cast<uint32_t>(pcVPS->getViewIdLen()), uiCode);
      pcVPS->setViewIdVal(i, static_cast<int>(uiCode));
    } else {
      pcVPS->setViewIdVal(i, 0);
    }
  }
}

// num_add_layer_sets and highest_layer_idx_plus1[][], with more than one independent
// layer.
void TDecCavlc::xParseAddLayerSets(TComVPS* pcVPS) {
  uint32_t uiCode;
  // Additional layer sets combine independent layer trees. With one tree there is nothing to
  // combine and the syntax is absent.
  if (pcVPS->getNumIndependentLayers() <= 1) return;
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(MAX_VPS_LAYER_SETS - 1 - pcVPS->getVpsNumLayerSetsMinus1()),
                    "num_add_layer_sets = %u with vps_num_layer_sets_minus1 = %d exceeds %d layer sets", uiCode,
                    pcVPS->getVpsNumLayerSetsMinus1(), MAX_VPS_LAYER_SETS);
  pcVPS->setNumAddLayerSets(static_cast<int>(uiCode));
  for (int i = 0; i < pcVPS->getNumAddLayerSets(); i++) {
    for (int j = 1; j < pcVPS->getNumIndependentLayers(); j++) {
      // The value runs from 0 (no layer of this tree) to the number of layers, hence the + 1:
      // three layers give four values and 2 bits. Tree 0 is not coded, so j starts at 1.
      const uint32_t len = ceilLog2(static_cast<uint32_t>(pcVPS->getNumLayersInTreePartition(j)) + 1);
      readCode(len, uiCode);
      pcVPS->setHighestLayerIdxPlus1(i, j, static_cast<int>(uiCode));
    }
    pcVPS->deriveAddLayerSetLayerIdList(i);
  }
}

// sub_layers_vps_max_minus1[] and max_tid_il_ref_pics_plus1[][].
void TDecCavlc::xParseSubLayerLimits(TComVPS* pcVPS) {
  uint32_t uiCode;
  const int maxLayersMinus1 = pcVPS->getMaxLayersMinus1();
  const int maxSubLayersMinus1 = static_cast<int>(pcVPS->getMaxTLayers()) - 1;
  readFlag(uiCode);
  pcVPS->setVpsSubLayersMaxMinus1PresentFlag(uiCode == 1);
  for (int i = 0; i <= maxLayersMinus1; i++) {
    if (pcVPS->getVpsSubLayersMaxMinus1PresentFlag()) {
      readCode(3, uiCode);
      pcVPS->setSubLayersVpsMaxMinus1(i, static_cast<int>(uiCode));
      pcVPS->checkSubLayersVpsMaxMinus1(i);
    } else {
      pcVPS->setSubLayersVpsMaxMinus1(i, maxSubLayersMinus1);
    }
  }

  readFlag(uiCode);
  pcVPS->setMaxTidRefPresentFlag(uiCode == 1);
  if (!pcVPS->getMaxTidRefPresentFlag()) return;
  // Here i is the reference layer and j the dependent one, the reverse of
  // getDirectDependencyFlag(), which takes the dependent layer first. Pairs without a dependency
  // have no bits in the stream.
  for (int i = 0; i < maxLayersMinus1; i++) {
    for (int j = i + 1; j <= maxLayersMinus1; j++) {
      if (pcVPS->getDirectDependencyFlag(j, i)) {
        readCode(3, uiCode);
        pcVPS->setMaxTidIlRefPicsPlus1(i, j, static_cast<int>(uiCode));
      }
    }
  }
}

// vps_num_profile_tier_level_minus1 and the profile_tier_level() structures after the
// first ones, each inferred from the one before it.
void TDecCavlc::xParseVpsProfileTierLevels(TComVPS* pcVPS) {
  uint32_t uiCode;
  const int maxSubLayersMinus1 = static_cast<int>(pcVPS->getMaxTLayers()) - 1;
  const bool baseInternal = pcVPS->getVpsBaseLayerInternalFlag();
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_PROFILE_TIER_LEVELS),
                    "vps_num_profile_tier_level_minus1 = %u exceeds %d", uiCode, MAX_VPS_PROFILE_TIER_LEVELS - 1);
  pcVPS->setVpsNumProfileTierLevelMinus1(static_cast<int>(uiCode));
  // k is the storage slot and i the syntax index. Both start at 2 with an internal base and
  // further layers, and at 1 with an external base. With an internal base alone, PTL 1 was not
  // parsed, so k starts at 1 while i starts at 2.
  int k = (pcVPS->getMaxLayersMinus1() > 0 && baseInternal) ? 2 : 1;
  for (int i = baseInternal ? 2 : 1; i <= pcVPS->getVpsNumProfileTierLevelMinus1(); i++, k++) {
    readFlag(uiCode);
    pcVPS->setVpsProfilePresentFlag(i, uiCode == 1);
    const bool profilePresent = pcVPS->getVpsProfilePresentFlag(i);
    parseProfileTierLevel(pcVPS->getPTL(k), profilePresent, maxSubLayersMinus1);
    pcVPS->getPTL(k)->inferGeneralPtl(profilePresent, k, pcVPS->getPTL(k - 1));
    pcVPS->getPTL(k)->inferSubLayerPtl(maxSubLayersMinus1, k, pcVPS->getPTL(k - 1));
  }
}

// num_add_olss, default_output_layer_idc and every output layer set; output layer set 0
// is inferred.
void TDecCavlc::xParseOutputLayerSets(TComVPS* pcVPS) {
  uint32_t uiCode;
  if (pcVPS->getNumLayerSets() > 1) {
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(MAX_VPS_OUTPUT_LAYER_SETS - pcVPS->getNumLayerSets()),
                      "num_add_olss = %u with %d layer sets exceeds %d output layer sets", uiCode,
                      pcVPS->getNumLayerSets(), MAX_VPS_OUTPUT_LAYER_SETS);
    pcVPS->setNumAddOlss(static_cast<int>(uiCode));
    readCode(2, uiCode);
    pcVPS->setDefaultOutputLayerIdc(static_cast<int>(uiCode));
  }

  pcVPS->initTargetLayerIdLists();
  // Output layer set 0 has no syntax. Its steps run in the same order as for the other sets:
  // output flags, then necessary layers, then the target list, as later ones build on the earlier.
  pcVPS->setOutputLayerFlag(0, 0, pcVPS->inferOutputLayerFlag(0, 0));
  pcVPS->setLayerSetIdxForOlsMinus1(0, -1);
  pcVPS->deriveNecessaryLayerFlags(0);
  pcVPS->deriveTargetLayerIdList(0);
  if (pcVPS->getVpsBaseLayerInternalFlag()) pcVPS->setProfileTierLevelIdx(0, 0, pcVPS->inferProfileTierLevelIdx(0, 0));

  for (int i = 1; i < pcVPS->getNumOutputLayerSets(); i++) xParseOutputLayerSet(pcVPS, i);
}

// Output layer set i: layer_set_idx_for_ols_minus1, output_layer_flag[][] (coded or
// inferred), profile_tier_level_idx[][] of the necessary layers and
// alt_output_layer_flag.
void TDecCavlc::xParseOutputLayerSet(TComVPS* pcVPS, int i) {
  uint32_t uiCode;
  const int numLayerSets = pcVPS->getNumLayerSets();
  // The first output layer sets correspond to the layer sets of the same index, so an index is
  // coded only for added ones, and only with more than two layer sets. For five layer sets it has
  // 3 bits, of which 0..3 pass; the value is one less than the layer set.
  if (numLayerSets > 2 && i >= numLayerSets) {
    readCode(ceilLog2(static_cast<uint32_t>(numLayerSets)), uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(numLayerSets - 2),
                      "layer_set_idx_for_ols_minus1[%d] = %u exceeds %d", i, uiCode, numLayerSets - 2);
    pcVPS->setLayerSetIdxForOlsMinus1(i, static_cast<int>(uiCode));
  }
  const int lsIdx = pcVPS->olsIdxToLsIdx(i);
  const int numLayers = pcVPS->getNumLayersInIdList(lsIdx);
  // Sets beyond those coded in the base part of the VPS list their output layers explicitly, and
  // so does default_output_layer_idc 2. In the other cases the flags are inferred and take no
  // bits.
  if (i > pcVPS->getVpsNumLayerSetsMinus1() || pcVPS->getDefaultOutputLayerIdc() == 2) {
    for (int j = 0; j < numLayers; j++) {
      readFlag(uiCode);
      pcVPS->setOutputLayerFlag(i, j, uiCode == 1);
    }
  } else {
    for (int j = 0; j < numLayers; j++) pcVPS->setOutputLayerFlag(i, j, pcVPS->inferOutputLayerFlag(i, j));
  }
  pcVPS->deriveNecessaryLayerFlags(i);
  pcVPS->deriveTargetLayerIdList(i);

  for (int j = 0; j < numLayers; j++) {
    if (!pcVPS->getNecessaryLayerFlag(i, j)) continue;
    // The index length covers vps_num_profile_tier_level_minus1 + 1 entries: for a value of 4 it
    // is ceilLog2(5) = 3 bits, and codes 5..7 end the run. A single entry needs no bits.
    if (pcVPS->getVpsNumProfileTierLevelMinus1() > 0) {
      readCode(ceilLog2(static_cast<uint32_t>(pcVPS->getVpsNumProfileTierLevelMinus1()) + 1), uiCode);
      ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(pcVPS->getVpsNumProfileTierLevelMinus1()),
                        "profile_tier_level_idx[%d][%d] = %u exceeds vps_num_profile_tier_level_minus1 = %d", i, j,
                        uiCode, pcVPS->getVpsNumProfileTierLevelMinus1());
      pcVPS->setProfileTierLevelIdx(i, j, static_cast<int>(uiCode));
    } else {
      pcVPS->setProfileTierLevelIdx(i, j, 0);
    }
  }

  // The count is tested first, so element [0] is looked at only when the set has one output layer.
  // An alternative output makes sense just for a layer that depends on others.
  if (pcVPS->getNumOutputLayersInOutputLayerSet(i) == 1 &&
      pcVPS->getNumDirectRefLayers(pcVPS->getTargetOptLayerIdList(i)[0]) > 0) {
    readFlag(uiCode);
    pcVPS->setAltOutputLayerFlag(i, uiCode == 1);
  }
}

// vps_num_rep_formats_minus1, the rep_format() structures and vps_rep_format_idx[].
void TDecCavlc::xParseRepFormats(TComVPS* pcVPS) {
  uint32_t uiCode;
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_REP_FORMATS), "vps_num_rep_formats_minus1 = %u exceeds %d",
                    uiCode, MAX_VPS_REP_FORMATS - 1);
  pcVPS->setVpsNumRepFormatsMinus1(static_cast<int>(uiCode));
  for (int i = 0; i <= pcVPS->getVpsNumRepFormatsMinus1(); i++) {
    // A slot may be filled once per VPS object. The structure is handed over only when fully
    // parsed, and the next pass then reads it back as the format to infer from.
    ALWAYS_ASSERT_TEXT(pcVPS->getRepFormat(i) == nullptr, "pcVPS->getRepFormat(i) == NULL");
    std::unique_ptr<TComRepFormat> repFormat(new TComRepFormat);
    parseRepFormat(static_cast<uint32_t>(i), repFormat.get(), i > 0 ? pcVPS->getRepFormat(i - 1) : nullptr);
    pcVPS->setRepFormat(i, std::move(repFormat));
  }

  if (pcVPS->getVpsNumRepFormatsMinus1() > 0) {
    readFlag(uiCode);
    pcVPS->setRepFormatIdxPresentFlag(uiCode == 1);
  } else {
    pcVPS->setRepFormatIdxPresentFlag(false);
  }
  for (int i = pcVPS->getVpsBaseLayerInternalFlag() ? 1 : 0; i <= pcVPS->getMaxLayersMinus1(); i++) {
    if (pcVPS->getRepFormatIdxPresentFlag()) {
      readCode(ceilLog2(static_cast<uint32_t>(pcVPS->getVpsNumRepFormatsMinus1()) + 1), uiCode);
      ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(pcVPS->getVpsNumRepFormatsMinus1()),
                        "vps_rep_format_idx[%d] = %u exceeds vps_num_rep_formats_minus1 = %d", i, uiCode,
                        pcVPS->getVpsNumRepFormatsMinus1());
      pcVPS->setVpsRepFormatIdx(i, static_cast<int>(uiCode));
    } else {
      // Without coded indices layer i uses format i, and the last format once they run out: two
      // formats and four layers give 0, 1, 1, 1.
      pcVPS->setVpsRepFormatIdx(i, std::min(i, pcVPS->getVpsNumRepFormatsMinus1()));
    }
  }
}

// direct_dep_type_len_minus2, direct_dependency_all_layers_flag and
// direct_dependency_type[][] of every direct dependency.
void TDecCavlc::xParseDirectDependencyTypes(TComVPS* pcVPS) {
  uint32_t uiCode;
  const bool baseInternal = pcVPS->getVpsBaseLayerInternalFlag();
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= MAX_DIRECT_DEP_TYPE_LEN_MINUS2, "direct_dep_type_len_minus2 = %u exceeds %u", uiCode,
                    MAX_DIRECT_DEP_TYPE_LEN_MINUS2);
  pcVPS->setDirectDepTypeLenMinus2(static_cast<int>(uiCode));
  const uint32_t directDepTypeLen = uiCode + 2;
  readFlag(uiCode);
  pcVPS->setDirectDependencyAllLayersFlag(uiCode == 1);
  if (pcVPS->getDirectDependencyAllLayersFlag()) {
    readCode(directDepTypeLen, uiCode);
    pcVPS->setDirectDependencyAllLayersType(static_cast<int>(uiCode));
  }
  // With an external base layer the pairs that involve layer 0 are passed over, so both loops
  // start one higher.
  for (int i = baseInternal ? 1 : 2; i <= pcVPS->getMaxLayersMinus1(); i++) {
    for (int j = baseInternal ? 0 : 1; j < i; j++) {
      if (!pcVPS->getDirectDependencyFlag(i, j)) continue;
      // A type common to all layers has been read once and is copied to each dependent pair
      // without further bits.
      if (pcVPS->getDirectDependencyAllLayersFlag()) {
        pcVPS->setDirectDependencyType(i, j, pcVPS->getDirectDependencyAllLayersType());
      } else {
        readCode(directDepTypeLen, uiCode);
        pcVPS->setDirectDependencyType(i, j, static_cast<int>(uiCode));
      }
    }
  }
}

// Fills one format; ownership stays with the caller. pcPrevRepFormat may be null only if the
// chroma and bit depth fields are coded, because otherwise they are inferred from it.
void TDecCavlc::parseRepFormat(uint32_t i, TComRepFormat* pcRepFormat, const TComRepFormat* pcPrevRepFormat) {
  ALWAYS_ASSERT(pcRepFormat);
  uint32_t uiCode;
  readCode(16, uiCode);
  pcRepFormat->setPicWidthVpsInLumaSamples(static_cast<int>(uiCode));
  readCode(16, uiCode);
  pcRepFormat->setPicHeightVpsInLumaSamples(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcRepFormat->setChromaAndBitDepthVpsPresentFlag(uiCode == 1);
  pcRepFormat->checkChromaAndBitDepthPresent(static_cast<int>(i));

  if (pcRepFormat->getChromaAndBitDepthVpsPresentFlag()) {
    readCode(2, uiCode);
    pcRepFormat->setChromaFormatVpsIdc(static_cast<int>(uiCode));
    // Separately coded colour planes exist just for 4:4:4 (idc 3), so the flag is in the stream
    // only then.
    if (pcRepFormat->getChromaFormatVpsIdc() == 3) {
      readFlag(uiCode);
      pcRepFormat->setSeparateColourPlaneVpsFlag(uiCode == 1);
    }
    // The bit depths are checked where an SPS takes them over.
    readCode(4, uiCode);
    pcRepFormat->setBitDepthVpsLumaMinus8(static_cast<int>(uiCode));
    readCode(4, uiCode);
    pcRepFormat->setBitDepthVpsChromaMinus8(static_cast<int>(uiCode));
  } else {
    ALWAYS_ASSERT(pcPrevRepFormat);
    pcRepFormat->inferChromaAndBitDepth(*pcPrevRepFormat);
  }

  readFlag(uiCode);
  pcRepFormat->setConformanceWindowVpsFlag(uiCode == 1);
  if (pcRepFormat->getConformanceWindowVpsFlag()) {
    readUe(uiCode);
    pcRepFormat->setConfWinVpsLeftOffset(static_cast<int>(uiCode));
    readUe(uiCode);
    pcRepFormat->setConfWinVpsRightOffset(static_cast<int>(uiCode));
    readUe(uiCode);
    pcRepFormat->setConfWinVpsTopOffset(static_cast<int>(uiCode));
    readUe(uiCode);
    pcRepFormat->setConfWinVpsBottomOffset(static_cast<int>(uiCode));
  }
}

// Fills the DPB table per output layer set, sub-layer and necessary layer. Set 0 has no syntax
// here and is skipped. Within a set, sub-layers are taken upwards because an unsent sub-layer
// copies the values of the one below.
void TDecCavlc::parseDpbSize(TComVPS* pcVPS) {
  ALWAYS_ASSERT(pcVPS);
  TComVpsDpbSizeTable* dpbSize = pcVPS->getDpbSize();
  ALWAYS_ASSERT(dpbSize != 0);
  uint32_t uiCode;
  const bool baseInternal = pcVPS->getVpsBaseLayerInternalFlag();

  for (int i = 1; i < pcVPS->getNumOutputLayerSets(); i++) {
    const int currLsIdx = pcVPS->olsIdxToLsIdx(i);
    const int numLayers = pcVPS->getNumLayersInIdList(currLsIdx);
    readFlag(uiCode);
    dpbSize->setSubLayerFlagInfoPresentFlag(i, uiCode == 1);
    for (int j = 0; j <= pcVPS->getMaxSubLayersInLayerSetMinus1(currLsIdx); j++) {
      // Sub-layer 0 has no flag of its own and must count as present, which the assertion in the
      // other branch enforces. For higher ones the flag is read only if the set announces such
      // flags.
      if (j > 0 && dpbSize->getSubLayerFlagInfoPresentFlag(i)) {
        readFlag(uiCode);
        dpbSize->setSubLayerDpbInfoPresentFlag(i, j, uiCode == 1);
      }
      if (dpbSize->getSubLayerDpbInfoPresentFlag(i, j)) {
        for (int k = 0; k < numLayers; k++) {
          if (!pcVPS->getNecessaryLayerFlag(i, k)) continue;
          // The slot is still written so that higher sub-layers have a value to copy: 0 at the
          // bottom, then the entry below.
          if (!baseInternal && pcVPS->getLayerSetLayerIdList(currLsIdx, k) == 0) {
            // An external base layer sends no DPB size.
            dpbSize->setMaxVpsDecPicBufferingMinus1(
                i, k, j, j == 0 ? 0 : dpbSize->getMaxVpsDecPicBufferingMinus1Raw(i, k, j - 1));
            continue;
          }
          readUe(uiCode);
          ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_DPB_SIZE),
                            "max_vps_dec_pic_buffering_minus1[%d][%d][%d] = %u exceeds %d", i, k, j, uiCode,
                            MAX_VPS_DPB_SIZE - 1);
          dpbSize->setMaxVpsDecPicBufferingMinus1(i, k, j, static_cast<int>(uiCode));
        }
        readUe(uiCode);
        ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_DPB_SIZE),
                          "max_vps_num_reorder_pics[%d][%d] = %u exceeds %d", i, j, uiCode, MAX_VPS_DPB_SIZE - 1);
        dpbSize->setMaxVpsNumReorderPics(i, j, static_cast<int>(uiCode));
        readUe(uiCode);
        dpbSize->setMaxVpsLatencyIncreasePlus1(i, j, static_cast<int>(uiCode));
      } else {
        // Nothing is sent for this sub-layer, so sizes, reorder count and latency are repeated
        // from j - 1; at j = 0 there would be nothing to copy.
        ALWAYS_ASSERT(j > 0);
        for (int k = 0; k < numLayers; k++) {
          if (!pcVPS->getNecessaryLayerFlag(i, k)) continue;
          dpbSize->setMaxVpsDecPicBufferingMinus1(i, k, j, dpbSize->getMaxVpsDecPicBufferingMinus1(i, k, j - 1));
        }
        dpbSize->setMaxVpsNumReorderPics(i, j, dpbSize->getMaxVpsNumReorderPics(i, j - 1));
        dpbSize->setMaxVpsLatencyIncreasePlus1(i, j, dpbSize->getMaxVpsLatencyIncreasePlus1(i, j - 1));
      }
    }
  }
}

// Reads the camera parameters of view n towards the views below it, collects them in the
// m_aaiCoded tables and hands them to pcVPS view by view. The tables are members, so entries not
// written for a view still hold earlier values.
void TDecCavlc::parseVps3dExtension(TComVPS* pcVPS) {
  ALWAYS_ASSERT(pcVPS);
  ALWAYS_ASSERT(pcVPS->hasCamParTables());
  uint32_t uiCode;
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= MAX_CP_PRECISION, "cp_precision = %u exceeds %u", uiCode, MAX_CP_PRECISION);
  const int cpPrecision = static_cast<int>(uiCode);

  for (int n = 1; n < pcVPS->getNumViews(); n++) {
    readFlag(uiCode);
    const bool cpPresentFlag = uiCode == 1;
    // A view without parameters is not passed to pcVPS at all, in contrast to one whose parameters
    // come in the slice header: that one is recorded with its flag.
    if (!cpPresentFlag) continue;
    readFlag(uiCode);
    const bool cpInSliceSegmentHeaderFlag = uiCode == 1;
    if (!cpInSliceSegmentHeaderFlag) {
      for (int m = 0; m < n; m++) {
        int values[4];  // vps_cp_scale, vps_cp_off, vps_cp_inv_scale_plus_scale, vps_cp_inv_off_plus_off
        // The range is checked before the subtractions below, so they cannot overflow an int.
        for (int& v : values) {
          readSe(v);
          ALWAYS_ASSERT_MSG(v >= MIN_CP_VALUE && v <= MAX_CP_VALUE,
                            "camera parameter %d of view %d towards view %d outside -32768..32767", v, n, m);
        }
        m_aaiCodedScale[m][n] = values[0];
        m_aaiCodedOffset[m][n] = values[1];
        // The reverse direction is sent as a sum with the forward value. If scale 4 comes with a
        // sum of 10, [m][n] gets 4 and [n][m] gets 10 - 4 = 6; the offsets work the same way.
        m_aaiCodedScale[n][m] = values[2] - values[0];
        m_aaiCodedOffset[n][m] = values[3] - values[1];
      }
    }
    pcVPS->setCamParsForView(n, cpPresentFlag, cpPrecision, cpInSliceSegmentHeaderFlag, m_aaiCodedScale,
                             m_aaiCodedOffset);
  }
}
