// vps_vui() (H.265 F.7.3.2.1.4) with video_signal_info() and vps_vui_bsp_hrd_params().
//
// Every count and index is range-checked right after it is read, before it writes a
// table or sizes one; a value out of range ends the run naming the syntax element.
#include <memory>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComHRD.h"
#include "TLibCommon/TComVPS.h"
#include "TLibCommon/TComVPSVUI.h"
#include "TLibCommon/TComVideoSignalInfo.h"
#include "TLibCommon/TComVpsVuiBspHrd.h"
#include "TLibDecoder/TDecCAVLC.h"

namespace {
// Inclusive limit: the check on the count uses <=, so 0 to 16 pass. Scheme 0 is never counted,
// which means an output layer set can hold up to 17 schemes.
const uint32_t MAX_PARTITIONING_SCHEMES = 16;  // num_signalled_partitioning_schemes
// Exclusive limit shared by two syntax elements: both are compared with <, so 0 to 31 pass. For
// num_bsp_schedules_minus1 that means 1 to 32 schedules.
const uint32_t MAX_BSP_SCHEDULES = 32;         // num_bsp_schedules_minus1, bsp_sched_idx
}  // namespace

// Fills the TComVPSVUI that pcVPS already owns, reading straight from the decoder's current bit
// position. The syntax has no markers between its parts, so the reads and the helper calls must
// stay in this order; one flag read too many or too few shifts the meaning of everything after it.
// The layer counts, layer sets, reference layers and timing info of pcVPS steer the loops and
// conditions, so they must be set before this runs.
void TDecCavlc::parseVpsVui(TComVPS* pcVPS) {
  ALWAYS_ASSERT(pcVPS);
  TComVPSVUI* pcVPSVUI = pcVPS->getVPSVUI();
  ALWAYS_ASSERT(pcVPSVUI);
  uint32_t uiCode;
  const int maxLayersMinus1 = pcVPS->getMaxLayersMinus1();

  readFlag(uiCode);
  pcVPSVUI->setCrossLayerPicTypeAlignedFlag(uiCode == 1);
  if (!pcVPSVUI->getCrossLayerPicTypeAlignedFlag()) {
    readFlag(uiCode);
    pcVPSVUI->setCrossLayerIrapAlignedFlag(uiCode == 1);
  }
  // Tests the stored flag and not uiCode, because the read above may have been skipped. In that
  // case the value already held by the VUI object decides whether the IDR flag follows in the
  // stream.
  if (pcVPSVUI->getCrossLayerIrapAlignedFlag()) {
    readFlag(uiCode);
    pcVPSVUI->setAllLayersIdrAlignedFlag(uiCode == 1);
  }

  xParseVpsVuiRates(pcVPS);
  xParseVpsVuiVideoSignalInfo(pcVPS);
  xParseVpsVuiTilesAndWpp(pcVPS);

  readFlag(uiCode);
  pcVPSVUI->setSingleLayerForNonIrapFlag(uiCode == 1);
  readFlag(uiCode);
  pcVPSVUI->setHigherLayerIrapSkipFlag(uiCode == 1);
  readFlag(uiCode);
  pcVPSVUI->setIlpRestrictedRefLayersFlag(uiCode == 1);
  if (pcVPSVUI->getIlpRestrictedRefLayersFlag()) xParseVpsVuiIlpRestrictions(pcVPS);

  readFlag(uiCode);
  pcVPSVUI->setVpsVuiBspHrdPresentFlag(uiCode == 1);
  if (pcVPSVUI->getVpsVuiBspHrdPresentFlag()) {
    // The HRD syntax is accepted only alongside VPS timing info, which must therefore have been
    // parsed before the VUI.
    ALWAYS_ASSERT(pcVPS->getTimingInfo()->getTimingInfoPresentFlag() == 1);
    parseVpsVuiBspHrd(pcVPS);
  }

  // Starts at 1 because the flag describes a layer's relation to the base layer. It is sent just
  // for layers without direct reference layers: if layer 1 is independent and layer 2 predicts
  // from layer 1, one bit is read, for i = 1.
  for (int i = 1; i <= maxLayersMinus1; i++) {
    if (pcVPS->getNumDirectRefLayers(pcVPS->getLayerIdInNuh(i)) == 0) {
      readFlag(uiCode);
      pcVPSVUI->setBaseLayerParameterSetCompatibilityFlag(i, uiCode == 1);
    }
  }
}

// bit_rate_present_vps_flag, pic_rate_present_vps_flag and the bit and picture rates
// of every sub-layer of every layer set.
void TDecCavlc::xParseVpsVuiRates(TComVPS* pcVPS) {
  TComVPSVUI* pcVPSVUI = pcVPS->getVPSVUI();
  uint32_t uiCode;
  const bool baseInternal = pcVPS->getVpsBaseLayerInternalFlag();
  readFlag(uiCode);
  pcVPSVUI->setBitRatePresentVpsFlag(uiCode == 1);
  readFlag(uiCode);
  pcVPSVUI->setPicRatePresentVpsFlag(uiCode == 1);
  if (pcVPSVUI->getBitRatePresentVpsFlag() || pcVPSVUI->getPicRatePresentVpsFlag()) {
    // Layer set 0 is skipped when the base layer is supplied from outside the bitstream, as no
    // rates are sent for it then.
    for (int i = baseInternal ? 0 : 1; i < pcVPS->getNumLayerSets(); i++) {
      // The bound is inclusive since the getter returns a count minus 1: a value of 2 gives three
      // passes, j = 0 to 2.
      for (int j = 0; j <= pcVPS->getMaxSubLayersInLayerSetMinus1(i); j++) {
        if (pcVPSVUI->getBitRatePresentVpsFlag()) {
          readFlag(uiCode);
          pcVPSVUI->setBitRatePresentFlag(i, j, uiCode == 1);
        }
        if (pcVPSVUI->getPicRatePresentVpsFlag()) {
          readFlag(uiCode);
          pcVPSVUI->setPicRatePresentFlag(i, j, uiCode == 1);
        }
        // These two tests sit outside the VPS-level checks, so when a VPS-level flag is clear they
        // see the value the VUI object already holds for (i, j). All presence flags of a sub-layer
        // come before its rates in the stream, hence two separate pairs of tests.
        if (pcVPSVUI->getBitRatePresentFlag(i, j)) {
          readCode(16, uiCode);
          pcVPSVUI->setAvgBitRate(i, j, static_cast<int>(uiCode));
          readCode(16, uiCode);
          pcVPSVUI->setMaxBitRate(i, j, static_cast<int>(uiCode));
        }
        if (pcVPSVUI->getPicRatePresentFlag(i, j)) {
          readCode(2, uiCode);
          pcVPSVUI->setConstantPicRateIdc(i, j, static_cast<int>(uiCode));
          readCode(16, uiCode);
          pcVPSVUI->setAvgPicRate(i, j, static_cast<int>(uiCode));
        }
      }
    }
  }
}

// video_signal_info_idx_present_flag, the video_signal_info() structures and
// vps_video_signal_info_idx[] of every layer. With the index flag clear there is one
// structure per layer (up to 63, more than the 4-bit count could send).
void TDecCavlc::xParseVpsVuiVideoSignalInfo(TComVPS* pcVPS) {
  TComVPSVUI* pcVPSVUI = pcVPS->getVPSVUI();
  uint32_t uiCode;
  const bool baseInternal = pcVPS->getVpsBaseLayerInternalFlag();
  const int maxLayersMinus1 = pcVPS->getMaxLayersMinus1();
  readFlag(uiCode);
  pcVPSVUI->setVideoSignalInfoIdxPresentFlag(uiCode == 1);
  if (pcVPSVUI->getVideoSignalInfoIdxPresentFlag()) {
    readCode(4, uiCode);
    pcVPSVUI->setVpsNumVideoSignalInfoMinus1(static_cast<int>(uiCode));
  } else {
    // No count is in the stream here, so it is derived from the number of layers. With an internal
    // base layer and maxLayersMinus1 = 2 the result is 2, and the loop below reads three
    // structures.
    pcVPSVUI->setVpsNumVideoSignalInfoMinus1(maxLayersMinus1 - (baseInternal ? 0 : 1));
  }
  for (int i = 0; i <= pcVPSVUI->getVpsNumVideoSignalInfoMinus1(); i++) {
    // An entry that is already filled means this VUI object was parsed before; the run stops
    // instead of replacing the structure.
    ALWAYS_ASSERT_TEXT(pcVPSVUI->getVideoSignalInfo(i) == nullptr, "pcVPSVUI->getVideoSignalInfo( i ) == NULL");
    // The local pointer owns the structure while it is being parsed, then ownership moves to the
    // VUI object.
    std::unique_ptr<TComVideoSignalInfo> info(new TComVideoSignalInfo);
    parseVideoSignalInfo(info.get());
    pcVPSVUI->setVideoSignalInfo(i, std::move(info));
  }
  for (int i = baseInternal ? 0 : 1; i <= maxLayersMinus1; i++) {
    // An index is sent only if there is a choice. With the flag set and a single structure, no
    // bits are read and the index becomes 0.
    if (pcVPSVUI->getVideoSignalInfoIdxPresentFlag() && pcVPSVUI->getVpsNumVideoSignalInfoMinus1() > 0) {
      readCode(4, uiCode);
      // Four bits can express 0 to 15 whatever the count is. With three structures (minus1 = 2),
      // codes 3 to 15 would point past the last one and are rejected.
      ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(pcVPSVUI->getVpsNumVideoSignalInfoMinus1()),
                        "vps_video_signal_info_idx[%d] = %u exceeds vps_num_video_signal_info_minus1 = %d", i, uiCode,
                        pcVPSVUI->getVpsNumVideoSignalInfoMinus1());
      pcVPSVUI->setVpsVideoSignalInfoIdx(i, static_cast<int>(uiCode));
    } else {
      pcVPSVUI->setVpsVideoSignalInfoIdx(i, pcVPSVUI->getVideoSignalInfoIdxPresentFlag() ? 0 : i);
    }
  }
}

// tiles_not_in_use_flag with the tile flags of every layer and its reference layers,
// and wpp_not_in_use_flag with the wavefront flags.
void TDecCavlc::xParseVpsVuiTilesAndWpp(TComVPS* pcVPS) {
  TComVPSVUI* pcVPSVUI = pcVPS->getVPSVUI();
  uint32_t uiCode;
  const bool baseInternal = pcVPS->getVpsBaseLayerInternalFlag();
  const int maxLayersMinus1 = pcVPS->getMaxLayersMinus1();
  readFlag(uiCode);
  pcVPSVUI->setTilesNotInUseFlag(uiCode == 1);
  if (!pcVPSVUI->getTilesNotInUseFlag()) {
    for (int i = baseInternal ? 0 : 1; i <= maxLayersMinus1; i++) {
      readFlag(uiCode);
      pcVPSVUI->setTilesInUseFlag(i, uiCode == 1);
      // The loop filter flag follows in the stream only for a layer that uses tiles, so the bit
      // count of this loop depends on the values just read.
      if (pcVPSVUI->getTilesInUseFlag(i)) {
        readFlag(uiCode);
        pcVPSVUI->setLoopFilterNotAcrossTilesFlag(i, uiCode == 1);
      }
    }
    // Starts one layer later than the loop above, because a layer's references lie below it: the
    // first layer with tile flags has no lower layer whose flags were read.
    for (int i = baseInternal ? 1 : 2; i <= maxLayersMinus1; i++) {
      const int layerIdInNuh = pcVPS->getLayerIdInNuh(i);
      for (int j = 0; j < pcVPS->getNumDirectRefLayers(layerIdInNuh); j++) {
        // Direct references are listed by nuh_layer_id, while the tile flags are stored by
        // position in the VPS. If the layer at position 1 has nuh_layer_id 4, the id 4 has to be
        // mapped back to 1 before the lookup.
        const int refLayerIdx = pcVPS->getLayerIdInVps(pcVPS->getIdDirectRefLayer(layerIdInNuh, j));
        // Alignment of tile boundaries is meaningful only if both pictures have tiles; otherwise
        // no bit is sent. The result is stored under j, the position in the reference list, not
        // under refLayerIdx.
        if (pcVPSVUI->getTilesInUseFlag(i) && pcVPSVUI->getTilesInUseFlag(refLayerIdx)) {
          readFlag(uiCode);
          pcVPSVUI->setTileBoundariesAlignedFlag(i, j, uiCode == 1);
        }
      }
    }
  }

  readFlag(uiCode);
  pcVPSVUI->setWppNotInUseFlag(uiCode == 1);
  if (!pcVPSVUI->getWppNotInUseFlag()) {
    for (int i = 0; i <= maxLayersMinus1; i++) {
      readFlag(uiCode);
      pcVPSVUI->setWppInUseFlag(i, uiCode == 1);
    }
  }
}

// min_spatial_segment_offset_plus1, ctu_based_offset_enabled_flag and
// min_horizontal_ctu_offset_plus1 of every direct reference layer.
void TDecCavlc::xParseVpsVuiIlpRestrictions(TComVPS* pcVPS) {
  TComVPSVUI* pcVPSVUI = pcVPS->getVPSVUI();
  uint32_t uiCode;
  const bool baseInternal = pcVPS->getVpsBaseLayerInternalFlag();
  const int maxLayersMinus1 = pcVPS->getMaxLayersMinus1();
  for (int i = 1; i <= maxLayersMinus1; i++) {
    const int layerIdInNuh = pcVPS->getLayerIdInNuh(i);
    for (int j = 0; j < pcVPS->getNumDirectRefLayers(layerIdInNuh); j++) {
      // An external base layer has no restriction syntax, so the skip consumes no bits. The index
      // j still advances, which keeps the stored entries lined up with the reference list.
      if (!baseInternal && pcVPS->getIdDirectRefLayer(layerIdInNuh, j) == 0) continue;
      readUe(uiCode);
      pcVPSVUI->setMinSpatialSegmentOffsetPlus1(i, j, static_cast<int>(uiCode));
      // The value is coded plus 1, so 0 means that no spatial segment offset is given and neither
      // of the two following elements is present. The horizontal offset in turn depends on the CTU
      // flag.
      if (pcVPSVUI->getMinSpatialSegmentOffsetPlus1(i, j) > 0) {
        readFlag(uiCode);
        pcVPSVUI->setCtuBasedOffsetEnabledFlag(i, j, uiCode == 1);
        if (pcVPSVUI->getCtuBasedOffsetEnabledFlag(i, j)) {
          readUe(uiCode);
          pcVPSVUI->setMinHorizontalCtuOffsetPlus1(i, j, static_cast<int>(uiCode));
        }
      }
    }
  }
}

// Reads a fixed 28 bits (3 + 1 + 8 + 8 + 8) with no conditions, and stores the codes as they come.
// The caller keeps ownership of the structure.
void TDecCavlc::parseVideoSignalInfo(TComVideoSignalInfo* pcVideoSignalInfo) {
  ALWAYS_ASSERT(pcVideoSignalInfo);
  uint32_t uiCode;
  readCode(3, uiCode);
  pcVideoSignalInfo->setVideoVpsFormat(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcVideoSignalInfo->setVideoFullRangeVpsFlag(uiCode == 1);
  readCode(8, uiCode);
  pcVideoSignalInfo->setColourPrimariesVps(static_cast<int>(uiCode));
  readCode(8, uiCode);
  pcVideoSignalInfo->setTransferCharacteristicsVps(static_cast<int>(uiCode));
  readCode(8, uiCode);
  pcVideoSignalInfo->setMatrixCoeffsVps(static_cast<int>(uiCode));
}

// Works in two stages: first the additional HRDs, then the partitioning schemes and schedules of
// each output layer set. The second stage needs the total number of HRDs, as it fixes the width of
// bsp_hrd_idx. Tables are created level by level, each create call following the count it takes
// and preceding the setters for that level; keep that order.
void TDecCavlc::parseVpsVuiBspHrd(TComVPS* pcVPS) {
  ALWAYS_ASSERT(pcVPS);
  TComVPSVUI* pcVPSVUI = pcVPS->getVPSVUI();
  ALWAYS_ASSERT(pcVPSVUI);
  TComVpsVuiBspHrdParameters* vpsVuiBspHrdP = pcVPSVUI->getVpsVuiBspHrdParameters();
  // The parameters may be created once per VUI object. A second parse into the same object stops
  // here.
  ALWAYS_ASSERT_TEXT(vpsVuiBspHrdP == nullptr, "vpsVuiBspHrdP == NULL");
  pcVPSVUI->setVpsVuiBspHrdParameters(std::unique_ptr<TComVpsVuiBspHrdParameters>(new TComVpsVuiBspHrdParameters));
  vpsVuiBspHrdP = pcVPSVUI->getVpsVuiBspHrdParameters();
  uint32_t uiCode;

  const int numHrd = static_cast<int>(pcVPS->getNumHrdParameters());
  readUe(uiCode);
  // The new count is compared with the room left instead of being added to numHrd first, so a huge
  // code cannot wrap the sum around and pass.
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(MAX_VPS_OP_SETS_PLUS1 - numHrd),
                    "vps_num_add_hrd_params = %u with vps_num_hrd_parameters = %d exceeds %d HRDs", uiCode, numHrd,
                    MAX_VPS_OP_SETS_PLUS1);
  const int numAddHrd = static_cast<int>(uiCode);
  const int numOls = pcVPS->getNumOutputLayerSets();
  vpsVuiBspHrdP->createAfterVpsNumAddHrdParams(pcVPS, numHrd, numAddHrd, numOls);

  // The index i continues the numbering of the HRDs sent in the VPS itself, while k counts the
  // additional ones from 0 for storage. With numHrd = 2 and numAddHrd = 3, i runs from 2 to 4 and
  // k from 0 to 2.
  for (int i = numHrd; i < numHrd + numAddHrd; i++) {
    const int k = i - numHrd;
    if (i > 0) {
      readFlag(uiCode);
      vpsVuiBspHrdP->setCprmsAddPresentFlag(k, uiCode == 1);
    } else {
      // The very first HRD has no predecessor to take common parameters from, so the flag is not
      // sent and they must be present.
      vpsVuiBspHrdP->setCprmsAddPresentFlag(k, true);
    }
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode < pcVPS->getMaxTLayers(), "num_sub_layer_hrd_minus1[%d] = %u exceeds %u", k, uiCode,
                      pcVPS->getMaxTLayers() - 1);
    vpsVuiBspHrdP->setNumSubLayerHrdMinus1(k, static_cast<int>(uiCode));
    // At this point uiCode still holds num_sub_layer_hrd_minus1, checked above; a read placed in
    // between would pass on a wrong sub-layer count.
    parseHrdParameters(vpsVuiBspHrdP->getHrdParametersVps(k), vpsVuiBspHrdP->getCprmsAddPresentFlag(k), uiCode);
  }

  const int numHrdTotal = numHrd + numAddHrd;
  for (int h = 0; h < numOls; h++) {
    // Output layer set 0 has no signalled schemes and no schedules, so just its default scheme is
    // filled in.
    if (h == 0) {
      vpsVuiBspHrdP->setNumSignalledPartitioningSchemes(h, 0);
    } else {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode <= MAX_PARTITIONING_SCHEMES, "num_signalled_partitioning_schemes[%d] = %u exceeds %u", h,
                        uiCode, MAX_PARTITIONING_SCHEMES);
      vpsVuiBspHrdP->setNumSignalledPartitioningSchemes(h, static_cast<int>(uiCode));
    }
    const int numSchemes = vpsVuiBspHrdP->getNumSignalledPartitioningSchemes(h);
    vpsVuiBspHrdP->createAfterNumSignalledPartitioningSchemes(h, numSchemes);
    xParseBspPartitioningSchemes(pcVPS, h);
    if (h > 0) xParseBspSchedules(pcVPS, h, numHrdTotal);
  }
}

// num_partitions_in_scheme_minus1 and layer_included_in_partition_flag of every
// partitioning scheme of output layer set h; scheme 0 is the default one.
void TDecCavlc::xParseBspPartitioningSchemes(TComVPS* pcVPS, int h) {
  uint32_t uiCode;
  TComVpsVuiBspHrdParameters* vpsVuiBspHrdP = pcVPS->getVPSVUI()->getVpsVuiBspHrdParameters();
  const int numLayers = pcVPS->getNumLayersInIdList(pcVPS->olsIdxToLsIdx(h));
  const int numSchemes = vpsVuiBspHrdP->getNumSignalledPartitioningSchemes(h);
  for (int j = 0; j <= numSchemes; j++) {
    if (j == 0) {
      // The default scheme puts each layer in a partition of its own, so it has as many partitions
      // as the set has layers.
      vpsVuiBspHrdP->setNumPartitionsInSchemeMinus1(h, j, numLayers - 1);
    } else {
      readUe(uiCode);
      // There can be no more partitions than layers: for a set of three layers the codes 0 to 2
      // pass, giving one to three partitions.
      ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(numLayers),
                        "num_partitions_in_scheme_minus1[%d][%d] = %u exceeds %d", h, j, uiCode, numLayers - 1);
      vpsVuiBspHrdP->setNumPartitionsInSchemeMinus1(h, j, static_cast<int>(uiCode));
    }
    const int numPartitions = vpsVuiBspHrdP->getNumPartitionsInSchemeMinus1(h, j) + 1;
    vpsVuiBspHrdP->createAfterNumPartitionsInSchemeMinus1(h, j, numPartitions, numLayers);
    for (int k = 0; k < numPartitions; k++) {
      for (int r = 0; r < numLayers; r++) {
        bool included;
        if (j > 0) {
          readFlag(uiCode);
          included = uiCode == 1;
        } else if (h > 0) {
          // Derived, not read: partition k holds exactly layer k. With three layers, partition 1
          // gets the flags 0, 1, 0.
          included = k == r;
        } else if (k == 0 && r == 0) {
          // In output layer set 0 the first layer belongs to the first partition without a bit
          // being sent. If the set has a single layer, this is the only entry and nothing is read.
          included = true;
        } else {
          readFlag(uiCode);
          included = uiCode == 1;
        }
        vpsVuiBspHrdP->setLayerIncludedInPartitionFlag(h, j, k, r, included);
      }
    }
  }
}

// num_bsp_schedules_minus1, bsp_hrd_idx and bsp_sched_idx of every scheme and sub-layer
// of output layer set h (h > 0), with numHrdTotal HRDs to choose from.
void TDecCavlc::xParseBspSchedules(TComVPS* pcVPS, int h, int numHrdTotal) {
  uint32_t uiCode;
  TComVpsVuiBspHrdParameters* vpsVuiBspHrdP = pcVPS->getVPSVUI()->getVpsVuiBspHrdParameters();
  // Sub-layer counts are kept per layer set, so the output layer set index has to be mapped first.
  const int lsIdx = pcVPS->olsIdxToLsIdx(h);
  const int numSchemes = vpsVuiBspHrdP->getNumSignalledPartitioningSchemes(h);
  const int numSubLayers = pcVPS->getMaxSubLayersInLayerSetMinus1(lsIdx) + 1;
  // Includes the default scheme 0, whose partitions are derived but whose schedules are still read
  // from the stream. The partition counts come from xParseBspPartitioningSchemes, which must have
  // run for the same h.
  for (int i = 0; i <= numSchemes; i++) {
    const int numPartitions = vpsVuiBspHrdP->getNumPartitionsInSchemeMinus1(h, i) + 1;
    vpsVuiBspHrdP->createAfterMaxSubLayers(h, i, numSubLayers);
    for (int t = 0; t < numSubLayers; t++) {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode < MAX_BSP_SCHEDULES, "num_bsp_schedules_minus1[%d][%d][%d] = %u exceeds %u", h, i, t,
                        uiCode, MAX_BSP_SCHEDULES - 1);
      vpsVuiBspHrdP->setNumBspSchedulesMinus1(h, i, t, static_cast<int>(uiCode));
      // Saved at once because uiCode is reused by the reads in the loops below.
      const int numSchedules = static_cast<int>(uiCode) + 1;
      vpsVuiBspHrdP->createAfterNumBspSchedulesMinus1(h, i, t, numSchedules, numPartitions);
      for (int s = 0; s < numSchedules; s++) {
        for (int k = 0; k < numPartitions; k++) {
          if (numHrdTotal > 1) {
            // The index has a fixed width just large enough for the number of HRDs. Five HRDs need
            // 3 bits, which can also express 5, 6 and 7; the check below rejects those.
            readCode(ceilLog2(static_cast<uint32_t>(numHrdTotal)), uiCode);
            ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(numHrdTotal),
                              "bsp_hrd_idx[%d][%d][%d][%d][%d] = %u exceeds %d", h, i, t, s, k, uiCode,
                              numHrdTotal - 1);
            vpsVuiBspHrdP->setBspHrdIdx(h, i, t, s, k, static_cast<int>(uiCode));
          } else {
            // A single HRD leaves nothing to choose, so the index is 0 and takes no bits. The
            // schedule index below is still read.
            vpsVuiBspHrdP->setBspHrdIdx(h, i, t, s, k, 0);
          }
          readUe(uiCode);
          ALWAYS_ASSERT_MSG(uiCode < MAX_BSP_SCHEDULES, "bsp_sched_idx[%d][%d][%d][%d][%d] = %u exceeds %u", h, i, t, s,
                            k, uiCode, MAX_BSP_SCHEDULES - 1);
          vpsVuiBspHrdP->setBspSchedIdx(h, i, t, s, k, static_cast<int>(uiCode));
        }
      }
    }
  }
}
