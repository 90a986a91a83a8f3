// pic_parameter_set_rbsp() (H.265 7.3.2.3) with pps_multilayer_extension() of Annex F
// and pps_3d_extension() with the depth lookup tables of Annex I.
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComDLT.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/TDecCAVLC.h"

namespace {
// Tile columns and rows of the highest levels (H.265 Table A.8).
const uint32_t MAX_TILE_COLUMNS = 20;
const uint32_t MAX_TILE_ROWS = 22;
}  // namespace

// Reads the PPS in syntax order and stores each field as soon as it is decoded, so later
// conditions can query the PPS itself. The SPS is recorded by id only and is not looked up. Limits
// that depend on SPS values are therefore checked here against the largest value any SPS could
// allow.
void TDecCavlc::parsePicParameterSet(TComPPS* pcPPS, const TComVPS* pcVPS) {
  uint32_t uiCode;
  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 63);
  pcPPS->setPPSId(static_cast<int>(uiCode));
  readUe(uiCode);
  // Checked while still unsigned, so that a huge code cannot turn into a negative id in the cast
  // below.
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_SPS_IDS), "pps_seq_parameter_set_id = %u exceeds 15",
                    uiCode);
  pcPPS->setSPSId(static_cast<int>(uiCode));

  readFlag(uiCode);
  pcPPS->setDependentSliceSegmentsEnabledFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setOutputFlagPresentFlag(uiCode == 1);
  readCode(3, uiCode);
  pcPPS->setNumExtraSliceHeaderBits(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcPPS->setSignHideFlag(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcPPS->setCabacInitPresentFlag(uiCode == 1);

  readUe(uiCode);
  // The syntax element is the count minus 1. Codes 0 to 14 are stored as 1 to 15 active
  // references, and the same holds for list 1 below.
  ALWAYS_ASSERT(uiCode <= 14);
  pcPPS->setNumRefIdxL0DefaultActive(uiCode + 1);
  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 14);
  pcPPS->setNumRefIdxL1DefaultActive(uiCode + 1);

  xParsePpsQp(pcPPS);

  readFlag(uiCode);
  pcPPS->setSliceChromaQpFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setUseWP(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setWPBiPred(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setTransquantBypassEnableFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setTilesEnabledFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setEntropyCodingSyncEnabledFlag(uiCode == 1);

  // The tile syntax exists only behind this flag. Calling the step without the flag would take the
  // bits of the loop filter flag and of what follows for tile counts.
  if (pcPPS->getTilesEnabledFlag()) xParsePpsTiles(pcPPS);

  readFlag(uiCode);
  pcPPS->setLoopFilterAcrossSlicesEnabledFlag(uiCode == 1);
  xParsePpsDeblockingFilter(pcPPS);

  readFlag(uiCode);
  pcPPS->setScalingListPresentFlag(uiCode == 1);
  // The list data follows its flag directly, so it must be consumed before
  // lists_modification_present_flag is read.
  if (pcPPS->getScalingListPresentFlag()) parseScalingListData(pcPPS->getScalingList());

  readFlag(uiCode);
  pcPPS->setListsModificationPresentFlag(uiCode == 1);
  readUe(uiCode);
  // Log2ParMrgLevel = value + 2 is at most CtbLog2SizeY, at most 6.
  ALWAYS_ASSERT_MSG(uiCode <= 4, "log2_parallel_merge_level_minus2 = %u exceeds 4", uiCode);
  pcPPS->setLog2ParallelMergeLevelMinus2(uiCode);
  readFlag(uiCode);
  pcPPS->setSliceHeaderExtensionPresentFlag(uiCode == 1);

  xParsePpsExtensions(pcPPS, pcVPS);
}

// init_qp_minus26, constrained_intra_pred_flag, transform_skip_enabled_flag, the CU QP
// delta depth and the chroma QP offsets.
void TDecCavlc::xParsePpsQp(TComPPS* pcPPS) {
  uint32_t uiCode;
  int iCode;
  readSe(iCode);
  // -(26 + QpBdOffsetY) .. 25 for the largest bit depth; the SPS is not known here.
  ALWAYS_ASSERT_MSG(iCode >= -(26 + 6 * 6) && iCode <= 25, "init_qp_minus26 = %d outside -62..25", iCode);
  // Stored without the 26. A code of -62 stands for an initial QP of 26 - 62 = -36, which is the
  // lowest luma QP at 14-bit depth.
  pcPPS->setPicInitQPMinus26(iCode);

  readFlag(uiCode);
  pcPPS->setConstrainedIntraPred(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setUseTransformSkip(uiCode == 1);

  readFlag(uiCode);
  pcPPS->setUseDQP(uiCode == 1);
  if (pcPPS->getUseDQP()) {
    readUe(uiCode);
    // At most log2_diff_max_min_luma_coding_block_size, which is at most 3.
    ALWAYS_ASSERT_MSG(uiCode <= 3, "diff_cu_qp_delta_depth = %u exceeds 3", uiCode);
    pcPPS->setMaxCuDQPDepth(uiCode);
  } else {
    // With no CU QP delta the depth is not coded. Writing 0 here keeps a value from an earlier use
    // of the PPS object from surviving.
    pcPPS->setMaxCuDQPDepth(0);
  }

  // The Cb and Cr offsets are signed and limited to -12..12. They are stored first and then
  // checked through the getter, so the check covers the value the PPS really holds.
  readSe(iCode);
  pcPPS->setChromaCbQpOffset(iCode);
  ALWAYS_ASSERT(pcPPS->getChromaCbQpOffset() >= -12);
  ALWAYS_ASSERT(pcPPS->getChromaCbQpOffset() <= 12);
  readSe(iCode);
  pcPPS->setChromaCrQpOffset(iCode);
  ALWAYS_ASSERT(pcPPS->getChromaCrQpOffset() >= -12);
  ALWAYS_ASSERT(pcPPS->getChromaCrQpOffset() <= 12);
}

// num_tile_columns_minus1, num_tile_rows_minus1, the column widths and row heights
// without uniform spacing, and loop_filter_across_tiles_enabled_flag.
void TDecCavlc::xParsePpsTiles(TComPPS* pcPPS) {
  uint32_t uiCode;
  readUe(uiCode);
  // The code is the count minus 1, so comparing with < admits codes 0 to 19, which is 1 to 20
  // columns. The row check below works alike.
  ALWAYS_ASSERT_MSG(uiCode < MAX_TILE_COLUMNS, "num_tile_columns_minus1 = %u exceeds %u", uiCode, MAX_TILE_COLUMNS - 1);
  pcPPS->setNumTileColumnsMinus1(static_cast<int>(uiCode));
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < MAX_TILE_ROWS, "num_tile_rows_minus1 = %u exceeds %u", uiCode, MAX_TILE_ROWS - 1);
  pcPPS->setNumTileRowsMinus1(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcPPS->setTileUniformSpacingFlag(uiCode == 1);
  if (!pcPPS->getTileUniformSpacingFlag()) {
    // The picture size is unknown here, so the bound assumes the smallest CTB size, 16, and the
    // largest picture dimension. The added 1 makes room for a partly filled last CTB. It also
    // keeps the codes small enough for the conversion to int and the + 1 below.
    const uint32_t maxCtus = static_cast<uint32_t>(MAX_PIC_DIMENSION) / 16 + 1;
    std::vector<int> widths, heights;
    // Only the first num_tile_columns_minus1 widths are coded, as the last column takes what
    // remains of the picture. Three columns, for instance, yield two entries in widths. The rows
    // are handled in the same way.
    for (int i = 0; i < pcPPS->getNumTileColumnsMinus1(); i++) {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode < maxCtus, "column_width_minus1[%d] = %u exceeds any picture", i, uiCode);
      widths.push_back(static_cast<int>(uiCode) + 1);
    }
    for (int i = 0; i < pcPPS->getNumTileRowsMinus1(); i++) {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode < maxCtus, "row_height_minus1[%d] = %u exceeds any picture", i, uiCode);
      heights.push_back(static_cast<int>(uiCode) + 1);
    }
    pcPPS->setTileColumnWidths(widths);
    pcPPS->setTileRowHeights(heights);
  }
  if (pcPPS->getNumTileColumnsMinus1() != 0 || pcPPS->getNumTileRowsMinus1() != 0) {
    readFlag(uiCode);
    pcPPS->setLoopFilterAcrossTilesEnabledFlag(uiCode == 1);
  }
}

// deblocking_filter_control_present_flag with the override and disable flags and the
// offsets.
void TDecCavlc::xParsePpsDeblockingFilter(TComPPS* pcPPS) {
  uint32_t uiCode;
  int iCode;
  readFlag(uiCode);
  pcPPS->setDeblockingFilterControlPresentFlag(uiCode == 1);
  // When the control flag is 0, the override flag, the disable flag and the offsets are not
  // touched, so they keep the values the PPS object came with.
  if (pcPPS->getDeblockingFilterControlPresentFlag()) {
    readFlag(uiCode);
    pcPPS->setDeblockingFilterOverrideEnabledFlag(uiCode == 1);
    readFlag(uiCode);
    pcPPS->setPicDisableDeblockingFilterFlag(uiCode == 1);
    // The offsets are coded only while the filter is on. They are stored in halves, as the syntax
    // has them: a stored 6 stands for an offset of 12.
    if (!pcPPS->getPicDisableDeblockingFilterFlag()) {
      readSe(iCode);
      ALWAYS_ASSERT_MSG(iCode >= -6 && iCode <= 6, "pps_beta_offset_div2 = %d outside -6..6", iCode);
      pcPPS->setDeblockingFilterBetaOffsetDiv2(iCode);
      readSe(iCode);
      ALWAYS_ASSERT_MSG(iCode >= -6 && iCode <= 6, "pps_tc_offset_div2 = %d outside -6..6", iCode);
      pcPPS->setDeblockingFilterTcOffsetDiv2(iCode);
    }
  }
}

// pps_extension_present_flag with the extension flags, pps_multilayer_extension(),
// pps_3d_extension() and the extension data bits.
void TDecCavlc::xParsePpsExtensions(TComPPS* pcPPS, const TComVPS* pcVPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  // Without extensions nothing else is read and the extension flags of the PPS stay as they were.
  if (!uiCode) return;
  readFlag(uiCode);
  pcPPS->setPpsRangeExtensionsFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setPpsMultilayerExtensionFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setPps3dExtensionFlag(uiCode == 1);
  // All the flags come before the first extension payload. They are stored first and the payloads
  // are then parsed in flag order: multilayer before 3D.
  readCode(5, uiCode);
  pcPPS->setPpsExtension5bits(static_cast<int>(uiCode));

  // The payload of the range extension would come next in the stream. As it is not parsed, the
  // start of the following extensions would be unknown, so parsing cannot go on past it.
  if (pcPPS->getPpsRangeExtensionsFlag()) ALWAYS_ASSERT_MSG(0, "the PPS range extension is not supported");
  if (pcPPS->getPpsMultilayerExtensionFlag()) parsePpsMultilayerExtension(pcPPS);
  if (pcPPS->getPps3dExtensionFlag()) parsePps3dExtension(pcPPS, pcVPS);
  // Extension data has no length field. It is consumed bit by bit and thrown away until
  // moreRbspData() reports the end of the payload.
  if (pcPPS->getPpsExtension5bits()) {
    while (moreRbspData()) readFlag(uiCode);
  }
}

// Keeps only the POC reset flag and the scaling list inference fields. The reference layer offsets
// are read to reach the right bit position and are then dropped.
void TDecCavlc::parsePpsMultilayerExtension(TComPPS* pcPPS) {
  uint32_t uiCode;
  int iCode;
  readFlag(uiCode);
  pcPPS->setPocResetInfoPresentFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setPpsInferScalingListFlag(uiCode == 1);
  if (pcPPS->getPpsInferScalingListFlag()) {
    readCode(6, uiCode);
    // Six bits can hold 63, one more than the highest layer id the check lets through.
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_LAYERS), "pps_scaling_list_ref_layer_id = %u exceeds 62",
                      uiCode);
    pcPPS->setPpsScalingListRefLayerId(static_cast<int>(uiCode));
  }
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_LAYER_IDS), "num_ref_loc_offsets = %u exceeds 63", uiCode);
  // The count is copied because uiCode is overwritten by each read inside the loop.
  const uint32_t numRefLocOffsets = uiCode;
  for (uint32_t i = 0; i < numRefLocOffsets; i++) {
    // Each entry is a layer id followed by three optional groups of four values. The scaled and
    // region offsets are signed codes and the phases are unsigned ones; mixing up the two would
    // still consume the same bits, but decode other numbers.
    readCode(6, uiCode);  // ref_loc_offset_layer_id
    readFlag(uiCode);     // scaled_ref_layer_offset_present_flag
    if (uiCode)
      for (int k = 0; k < 4; k++) readSe(iCode);
    readFlag(uiCode);  // ref_region_offset_present_flag
    if (uiCode)
      for (int k = 0; k < 4; k++) readSe(iCode);
    readFlag(uiCode);  // resample_phase_set_present_flag
    if (uiCode)
      for (int k = 0; k < 4; k++) readUe(uiCode);
  }
  readFlag(uiCode);  // colour_mapping_enabled_flag
  // The colour mapping table is not parsed, so a flag of 1 is rejected: the bits after it could
  // not be interpreted.
  ALWAYS_ASSERT(uiCode == 0);
}

// Reads one depth lookup table per depth layer of the VPS, either as flags, as a list of
// differences, or predicted from the table of layer 1.
void TDecCavlc::parsePps3dExtension(TComPPS* pcPPS, const TComVPS* pcVPS) {
  ALWAYS_ASSERT_MSG(pcVPS != nullptr, "a PPS with the 3D extension needs the VPS, but no VPS has been received");
  uint32_t uiCode;
  // The PPS takes ownership through the unique_ptr, and pcDLT below is just a view of it. A new
  // object is created on each call, so no table from an earlier parse is carried over.
  pcPPS->setDLT(std::unique_ptr<TComDLT>(new TComDLT(8)));
  TComDLT* pcDLT = pcPPS->getDLT();

  readFlag(uiCode);
  pcDLT->setDltPresentFlag(uiCode == 1);
  if (!pcDLT->getDltPresentFlag()) return;

  readCode(6, uiCode);
  pcDLT->setNumDepthViews(static_cast<int>(uiCode));
  readCode(4, uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= 6, "pps_bit_depth_for_depth_layers_minus8 = %u exceeds 6", uiCode);
  // Codes 0 to 6 give depths of 8 to 14 bits.
  pcDLT->setDepthViewBitDepth(static_cast<int>(uiCode) + 8);
  const int depthBitDepth = pcDLT->getDepthViewBitDepth();

  // The loop visits nuh_layer_id 1 .. vps_max_layers_minus1; the tables are stored by the
  // layer's index in the VPS, the index under which the decoder reads them.
  for (int i = 1; i <= pcVPS->getMaxLayersMinus1(); i++) {
    const int layerIdInNuh = i;
    // A negative index means the layer is not in the VPS. This has to be ruled out before the
    // index is used to address a table.
    ALWAYS_ASSERT_MSG(pcVPS->getLayerIdInVps(layerIdInNuh) >= 0,
                      "layer %d of the depth lookup tables is not in the VPS", layerIdInNuh);
    // Texture layers have no bits in this loop, so they are skipped before the first read.
    if (!(pcVPS->getScalabilityMaskFlag(DEPTH_ID) && pcVPS->getDepthId(layerIdInNuh))) continue;
    const int layerIdx = pcVPS->getLayerIdInVps(layerIdInNuh);

    readFlag(uiCode);
    pcDLT->setUseDLTFlag(layerIdx, uiCode == 1);
    if (!pcDLT->getUseDLTFlag(layerIdx)) continue;

    readFlag(uiCode);
    const bool predFlag = uiCode == 1;
    pcDLT->setInterViewDltPredEnableFlag(layerIdx, predFlag);
    // Stays -1 without prediction, and is then not used below.
    int refLayerIdx = -1;
    if (predFlag) {
      // Predicted from the table of nuh_layer_id 1, which must be a depth layer with a table.
      if (!(pcVPS->getLayerIdInVps(1) >= 0 && pcVPS->getDepthId(1)))
        ALWAYS_ASSERT_MSG(0, "layer 1 is not a depth layer");
      if (layerIdInNuh <= 1) ALWAYS_ASSERT_MSG(0, "layer %d predicts its depth lookup table from itself", layerIdInNuh);
      // Layers are visited in ascending order, so the table of layer 1 is complete by the time a
      // higher layer refers to it.
      refLayerIdx = pcVPS->getLayerIdInVps(1);
      ALWAYS_ASSERT_MSG(pcDLT->getUseDLTFlag(refLayerIdx), "layer 1 has no depth lookup table to predict from");
    }

    // The choice between the two list forms is coded only without prediction. A predicted table
    // always uses the difference form, so the flag keeps its default of false.
    bool valFlagsPresent = false;
    if (!predFlag) {
      readFlag(uiCode);
      valFlagsPresent = uiCode == 1;
    }

    std::vector<int> values;
    if (valFlagsPresent) {
      // Each set flag adds its own index, so the list comes out in ascending order: flags 0, 64
      // and 255 give {0, 64, 255}.
      for (int j = 0; j < 256; j++) {
        readFlag(uiCode);
        if (uiCode) values.push_back(j);
      }
    } else {
      parseDeltaDlt(values, depthBitDepth);
    }

    // With prediction, values is not the table itself but the coded change against the table of
    // layer 1, so both lists are passed on.
    if (predFlag)
      pcDLT->setDepthValuesFromDelta(layerIdx, pcDLT->getDepthValues(refLayerIdx), values);
    else
      pcDLT->setDepthValues(layerIdx, values);
  }
}

// Decodes an ascending list from its first value and bounded steps. Take 4 values with max_diff 10
// and min_diff_minus1 3: the smallest step is 4 and each step is coded in ceilLog2(7) = 3 bits. A
// first value of 20 and codes 0, 2 and 6 give 20, 24, 30 and 40.
void TDecCavlc::parseDeltaDlt(std::vector<int>& values, int depthBitDepth) {
  uint32_t uiCode;
  readCode(9, uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= 256, "num_val_delta_dlt = %u exceeds 256", uiCode);
  const uint32_t numVal = uiCode;
  uint32_t maxDiff = 0;
  if (numVal > 1) readCode(8, maxDiff);
  // With two values there is a single step, so its minimum equals its maximum and no step code is
  // read: the second value is val0 + max_diff.
  uint32_t minDiff = maxDiff;
  if (numVal > 2) {
    readCode(ceilLog2(maxDiff + 1), uiCode);
    minDiff = uiCode + 1;
    ALWAYS_ASSERT_MSG(minDiff <= maxDiff, "min_diff_minus1 = %u is not below max_diff %u", uiCode, maxDiff);
  }
  uint32_t val0;
  readCode(8, val0);
  if (numVal == 0) return;
  const int maxValue = (1 << depthBitDepth) - 1;
  // val0 has 8 bits and the caller passes a depth of at least 8 bits, so this value needs no check
  // against maxValue.
  values.push_back(static_cast<int>(val0));
  for (uint32_t k = 1; k < numVal; k++) {
    uint32_t diff = 0;
    if (maxDiff != minDiff) readCode(ceilLog2(maxDiff - minDiff + 1), diff);
    // Steps add up from the previous entry, so the limit has to be tested for each new value and
    // not just for the step.
    const int v = values.back() + static_cast<int>(minDiff + diff);
    ALWAYS_ASSERT_MSG(v <= maxValue, "depth lookup value %d exceeds %d", v, maxValue);
    values.push_back(v);
  }
}
