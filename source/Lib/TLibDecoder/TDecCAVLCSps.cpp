// seq_parameter_set_rbsp() (H.265 7.3.2.2) with the multi-layer form and extension of
// Annex F and the 3D extension of Annex I, and vui_parameters() (E.2.1).
#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComPTL.h"
#include "TLibCommon/TComRPSList.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComVPS.h"
#include "TLibCommon/TComVUI.h"
#include "TLibDecoder/TDecCAVLC.h"

namespace {
const uint32_t MAX_PIC_DIM = static_cast<uint32_t>(MAX_PIC_DIMENSION);

// SubWidthC x (left + right) < width and SubHeightC x (top + bottom) < height, in 64 bits.
bool windowFits(uint64_t left, uint64_t right, uint64_t top, uint64_t bottom, uint64_t width, uint64_t height,
                uint64_t unit) {
  // The strict comparison keeps at least one luma column and one luma row inside the window. For a
  // 1920x1088 picture with unit 2, a bottom offset of 4 gives 2 * (0 + 4) = 8 < 1088 and passes,
  // while a bottom offset of 544 gives 1088 and fails.
  return unit * (left + right) < width && unit * (top + bottom) < height;
}
}  // namespace

// Fills pcSPS in bitstream order. The helpers share one read position and later ones use values
// stored by earlier ones, so they cannot be swapped. The layer id has to be in pcSPS before the
// call, since it decides how the first fields are read. The multi-layer form sends no profile,
// picture format or sub-layer ordering, which is why those steps are conditional.
void TDecCavlc::parseSeqParameterSet(TComSPS* pcSPS) {
  uint32_t uiCode;
  readCode(4, uiCode);
  pcSPS->setVPSId(static_cast<int>(uiCode));
  readCode(3, uiCode);
  if (pcSPS->getLayerId() == 0) {
    const uint32_t uiMaxTLayers = uiCode + 1;
    ALWAYS_ASSERT(uiMaxTLayers <= MAX_TLAYER);
    pcSPS->setMaxTLayers(uiMaxTLayers);
  } else {
    // For a layer above the base the same three bits have a double use: 7 announces the extension
    // form and leaves the sub-layer count untouched, while other values are a count minus 1, so 2
    // gives three sub-layers.
    pcSPS->setSpsExtOrMaxSubLayersMinus1(static_cast<int>(uiCode));
    if (uiCode != 7) pcSPS->setMaxTLayers(uiCode + 1);
  }
  // In Annex F the multi-layer form follows from a non-zero layer id together with the value 7, so
  // the flag is asked for after both are stored.
  const bool multiLayer = pcSPS->getMultiLayerExtSpsFlag();

  if (!multiLayer) xParseSpsTemporalNestingAndPtl(pcSPS);

  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_SPS_IDS), "sps_seq_parameter_set_id = %u exceeds 15",
                    uiCode);
  pcSPS->setSPSId(static_cast<int>(uiCode));

  if (multiLayer) {
    // The picture format of this form lives in the VPS. The flag tells whether this SPS names a
    // rep_format() there by an 8-bit index; without it no index is read and the field keeps its
    // earlier value.
    readFlag(uiCode);
    pcSPS->setUpdateRepFormatFlag(uiCode == 1);
    if (pcSPS->getUpdateRepFormatFlag()) {
      readCode(8, uiCode);
      pcSPS->setUpdateRepFormatIndex(static_cast<int>(uiCode));
    }
  } else {
    xParseSpsPictureFormat(pcSPS);
  }

  readUe(uiCode);
  // At most 12 keeps the POC LSB length within 4..16 bits; a coded 4 gives 8 bits.
  // xParseSpsRefPicSets() reads long-term POC LSBs with this length, so it has to be stored before
  // that call.
  ALWAYS_ASSERT(uiCode <= 12);
  pcSPS->setBitsForPOC(uiCode + 4);

  if (!multiLayer) xParseSpsSubLayerOrdering(pcSPS);
  // The block sizes have to be known before PCM is parsed, because xParseSpsPcm() derives its
  // allowed range from the minimum coding block and CTU sizes stored here.
  xParseSpsBlockSizes(pcSPS);
  xParseSpsScalingList(pcSPS);

  readFlag(uiCode);
  pcSPS->setUseAMP(uiCode == 1);
  readFlag(uiCode);
  pcSPS->setUseSAO(uiCode == 1);

  readFlag(uiCode);
  pcSPS->setUsePCM(uiCode == 1);
  if (pcSPS->getUsePCM()) xParseSpsPcm(pcSPS);

  xParseSpsRefPicSets(pcSPS);

  readFlag(uiCode);
  pcSPS->setTMVPFlagsPresent(uiCode == 1);
  readFlag(uiCode);
  pcSPS->setUseStrongIntraSmoothing(uiCode == 1);

  readFlag(uiCode);
  pcSPS->setVuiParametersPresentFlag(uiCode == 1);
  if (pcSPS->getVuiParametersPresentFlag()) parseVui(pcSPS->getVuiParameters(), pcSPS);

  xParseSpsExtensions(pcSPS);
}

// sps_temporal_id_nesting_flag and profile_tier_level() of an SPS in the single-layer
// form.
void TDecCavlc::xParseSpsTemporalNestingAndPtl(TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcSPS->setTemporalNestingFlag(uiCode == 1);
  // With a single sub-layer there is nothing to nest, and H.265 requires the flag to be 1, so a 0
  // ends the run.
  if (pcSPS->getMaxTLayers() == 1) ALWAYS_ASSERT(uiCode == 1);
  const int maxSubLayersMinus1 = static_cast<int>(pcSPS->getMaxTLayers()) - 1;
  parseProfileTierLevel(pcSPS->getPTL(), true, maxSubLayersMinus1);
  // Inference runs after parsing and fills in what the stream left out. An SPS has no preceding
  // structure to infer from, hence index 0 and the null reference.
  pcSPS->getPTL()->inferGeneralPtl(true, 0, nullptr);
  pcSPS->getPTL()->inferSubLayerPtl(maxSubLayersMinus1, 0, nullptr);
}

// chroma_format_idc, the picture size, the conformance window and the bit depths of an
// SPS in the single-layer form.
void TDecCavlc::xParseSpsPictureFormat(TComSPS* pcSPS) {
  uint32_t uiCode;
  readUe(uiCode);
  // 0..3 is the range the syntax allows; the second assertion narrows it to 4:2:0. That is why the
  // window checks in this file can pass a fixed unit of 2 for both directions.
  ALWAYS_ASSERT(uiCode <= 3);
  ALWAYS_ASSERT(uiCode == 1);
  pcSPS->setChromaFormatIdc(static_cast<int>(uiCode));

  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode > 0 && uiCode <= MAX_PIC_DIM, "pic_width_in_luma_samples = %u outside 1..%u", uiCode,
                    MAX_PIC_DIM);
  pcSPS->setPicWidthInLumaSamples(uiCode);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode > 0 && uiCode <= MAX_PIC_DIM, "pic_height_in_luma_samples = %u outside 1..%u", uiCode,
                    MAX_PIC_DIM);
  pcSPS->setPicHeightInLumaSamples(uiCode);
  // Width and height may each be within the limit and still give too many samples together. The
  // product is formed in 64 bits so that it cannot wrap; uiCode still holds the height here.
  ALWAYS_ASSERT_MSG(int64_t(pcSPS->getPicWidthInLumaSamples()) * uiCode <= MAX_PIC_SIZE_IN_SAMPLES,
                    "picture size %ux%u exceeds %lld luma samples", pcSPS->getPicWidthInLumaSamples(), uiCode,
                    static_cast<long long>(MAX_PIC_SIZE_IN_SAMPLES));

  readFlag(uiCode);
  if (uiCode) {
    CropWindow& conf = pcSPS->getConformanceWindow();
    conf.setScaledFlag(false);
    // The four offsets, in the order left, right, top, bottom, are collected first because the
    // check needs opposite sides together. Once it has passed, each is below half the picture size
    // and fits an int. A bottom offset of 4 at height 1088 leaves 1080 rows.
    uint32_t off[4];
    for (uint32_t& o : off) readUe(o);
    ALWAYS_ASSERT_MSG(windowFits(off[0], off[1], off[2], off[3], pcSPS->getPicWidthInLumaSamples(),
                                 pcSPS->getPicHeightInLumaSamples(), 2),
                      "conformance window offsets (%u, %u, %u, %u) do not fit the %ux%u picture", off[0], off[1],
                      off[2], off[3], pcSPS->getPicWidthInLumaSamples(), pcSPS->getPicHeightInLumaSamples());
    conf.setWindowLeftOffset(static_cast<int>(off[0]));
    conf.setWindowRightOffset(static_cast<int>(off[1]));
    conf.setWindowTopOffset(static_cast<int>(off[2]));
    conf.setWindowBottomOffset(static_cast<int>(off[3]));
  }

  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 6);
  // The code is the depth minus 8, which limits luma to 8..14 bits. The QP range grows by 6 per
  // extra bit: a coded 2 gives 10-bit luma and a QP offset of 12. Chroma is coded separately and
  // may differ.
  pcSPS->setBitDepthY(static_cast<int>(uiCode) + 8);
  pcSPS->setQpBDOffsetY(6 * static_cast<int>(uiCode));
  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 6);
  pcSPS->setBitDepthC(static_cast<int>(uiCode) + 8);
  pcSPS->setQpBDOffsetC(6 * static_cast<int>(uiCode));
}

// sps_sub_layer_ordering_info_present_flag and the DPB size, reorder and latency values
// per sub-layer; without the flag sub-layer 0's values hold for all.
void TDecCavlc::xParseSpsSubLayerOrdering(TComSPS* pcSPS) {
  uint32_t uiCode;
  uint32_t subLayerOrderingInfoPresentFlag;
  readFlag(subLayerOrderingInfoPresentFlag);
  for (uint32_t i = 0; i < pcSPS->getMaxTLayers(); i++) {
    const int tlayer = static_cast<int>(i);
    ALWAYS_ASSERT(tlayer < MAX_TLAYER);
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_DPB_SIZE),
                      "sps_max_dec_pic_buffering_minus1[%d] = %u exceeds %d", tlayer, uiCode, MAX_VPS_DPB_SIZE - 1);
    // The minus-1 value is kept to bound the reorder count: with 5 pictures in the buffer at most
    // 4 may be reordered.
    const uint32_t maxDecPicBufferingMinus1 = uiCode;
    pcSPS->setMaxDecPicBuffering(tlayer, uiCode + 1);
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= maxDecPicBufferingMinus1,
                      "sps_max_num_reorder_pics[%d] = %u exceeds sps_max_dec_pic_buffering_minus1 %u", tlayer, uiCode,
                      maxDecPicBufferingMinus1);
    pcSPS->setNumReorderPics(tlayer, static_cast<int>(uiCode));
    readUe(uiCode);
    pcSPS->setMaxLatencyIncrease(tlayer, uiCode);
    // Without the flag the stream carries one triple. The first pass has stored it for sub-layer
    // 0, copies it to the others and leaves the loop; going round again would read the following
    // syntax as DPB values.
    if (!subLayerOrderingInfoPresentFlag) {
      for (int j = 1; j < static_cast<int>(pcSPS->getMaxTLayers()); j++) {
        pcSPS->setMaxDecPicBuffering(j, pcSPS->getMaxDecPicBuffering(0));
        pcSPS->setNumReorderPics(j, pcSPS->getNumReorderPics(0));
        pcSPS->setMaxLatencyIncrease(j, pcSPS->getMaxLatencyIncrease(0));
      }
      break;
    }
  }
}

// The coding and transform block sizes and the transform hierarchy depths, and the CU
// sizes and depths they give.
void TDecCavlc::xParseSpsBlockSizes(TComSPS* pcSPS) {
  uint32_t uiCode;
  // Coding block sizes: CTUs of at most 64x64 (the per-CTU tables hold 16x16 units).
  readUe(uiCode);
  // Gives minimum coding blocks from 8x8 to 64x64. The bound also keeps 6 - log2MinCUSize in the
  // next check from going negative and becoming a huge unsigned limit.
  ALWAYS_ASSERT_MSG(uiCode <= 3, "log2_min_luma_coding_block_size_minus3 = %u exceeds 3", uiCode);
  const int log2MinCUSize = static_cast<int>(uiCode) + 3;
  pcSPS->setLog2MinCodingBlockSize(log2MinCUSize);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(6 - log2MinCUSize),
                    "log2_diff_max_min_luma_coding_block_size = %u gives a CTU larger than 64", uiCode);
  pcSPS->setLog2DiffMaxMinCodingBlockSize(static_cast<int>(uiCode));
  // H.265 codes the level as 30 times its number, so this applies from level 5 on, where a CTU has
  // to be at least 32x32. The level must therefore be in pcSPS already.
  if (pcSPS->getPTL()->getGeneralPTL()->getLevelIdc() >= 150)
    ALWAYS_ASSERT(log2MinCUSize + pcSPS->getLog2DiffMaxMinCodingBlockSize() >= 5);
  const int log2CtbSize = log2MinCUSize + pcSPS->getLog2DiffMaxMinCodingBlockSize();
  pcSPS->setMaxCUWidth(1u << log2CtbSize);
  pcSPS->setMaxCUHeight(1u << log2CtbSize);
  // A multi-layer SPS has read no picture size, so there is nothing here to test. In the
  // single-layer form a height of 1080 passes with 8x8 minimum blocks and fails with 16x16, as
  // 1080 % 16 is 8.
  if (!pcSPS->getMultiLayerExtSpsFlag()) {
    const uint32_t minCb = 1u << log2MinCUSize;
    ALWAYS_ASSERT_MSG(pcSPS->getPicWidthInLumaSamples() % minCb == 0 && pcSPS->getPicHeightInLumaSamples() % minCb == 0,
                      "picture size %ux%u is not a multiple of the minimum coding block size %u",
                      pcSPS->getPicWidthInLumaSamples(), pcSPS->getPicHeightInLumaSamples(), minCb);
  }

  // Transform block sizes: the minimum TU lies below the minimum CU (a non-zero added
  // depth), the maximum TU is at most 32 and the CTU.
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode + 2 < static_cast<uint32_t>(log2MinCUSize),
                    "log2_min_luma_transform_block_size_minus2 = %u is not below the minimum coding block size",
                    uiCode);
  const int log2MinTUSize = static_cast<int>(uiCode) + 2;
  pcSPS->setQuadtreeTULog2MinSize(static_cast<uint32_t>(log2MinTUSize));
  readUe(uiCode);
  // The upper limit is 32x32, or the CTU if that is smaller: a 16x16 CTU gives 4 here. The minimum
  // transform is below the minimum coding block, so maxLog2Tb - log2MinTUSize is not negative.
  const int maxLog2Tb = log2CtbSize < 5 ? log2CtbSize : 5;
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(maxLog2Tb - log2MinTUSize),
                    "log2_diff_max_min_luma_transform_block_size = %u gives a transform larger than %d", uiCode,
                    1 << maxLog2Tb);
  pcSPS->setQuadtreeTULog2MaxSize(static_cast<uint32_t>(log2MinTUSize) + uiCode);
  pcSPS->setMaxTrSize(1u << pcSPS->getQuadtreeTULog2MaxSize());

  readUe(uiCode);
  // Splitting from the CTU down to the smallest transform takes log2CtbSize - log2MinTUSize steps,
  // which is 4 from 64x64 to 4x4. The stored depth is one more than the coded one, so that case is
  // kept as 5.
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(log2CtbSize - log2MinTUSize),
                    "max_transform_hierarchy_depth_inter = %u exceeds %d", uiCode, log2CtbSize - log2MinTUSize);
  pcSPS->setQuadtreeTUMaxDepthInter(uiCode + 1);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(log2CtbSize - log2MinTUSize),
                    "max_transform_hierarchy_depth_intra = %u exceeds %d", uiCode, log2CtbSize - log2MinTUSize);
  pcSPS->setQuadtreeTUMaxDepthIntra(uiCode + 1);

  // Coding depth is counted down to the minimum transform size and not just to the minimum coding
  // block. With CTU 64, minimum block 8 and minimum transform 4, the size difference is 3,
  // addCuDepth is 1 and the total depth is 4.
  const int addCuDepth = log2MinCUSize - log2MinTUSize > 0 ? log2MinCUSize - log2MinTUSize : 0;
  pcSPS->setAddCuDepth(addCuDepth);
  const uint32_t maxCuDepth = static_cast<uint32_t>(pcSPS->getLog2DiffMaxMinCodingBlockSize() + addCuDepth);
  ALWAYS_ASSERT_MSG(maxCuDepth <= static_cast<uint32_t>(MAX_CU_DEPTH), "coding depth %u exceeds %d", maxCuDepth,
                    MAX_CU_DEPTH);
  pcSPS->setMaxCUDepth(maxCuDepth);
}

// scaling_list_enabled_flag with sps_infer_scaling_list_flag and
// sps_scaling_list_ref_layer_id (multi-layer form), or scaling_list_data().
void TDecCavlc::xParseSpsScalingList(TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcSPS->setScalingListFlag(uiCode == 1);
  if (!pcSPS->getScalingListFlag()) return;
  if (pcSPS->getMultiLayerExtSpsFlag()) {
    readFlag(uiCode);
    pcSPS->setSpsInferScalingListFlag(uiCode == 1);
  }
  // The flag is read in the multi-layer form alone, so a single-layer SPS has to arrive with it
  // false to get to the list data. Inferring and sending lists exclude each other: the layer id
  // replaces the data.
  if (pcSPS->getSpsInferScalingListFlag()) {
    readCode(6, uiCode);
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_LAYERS), "sps_scaling_list_ref_layer_id = %u exceeds 62",
                      uiCode);
    pcSPS->setSpsScalingListRefLayerId(static_cast<int>(uiCode));
  } else {
    readFlag(uiCode);
    pcSPS->setScalingListPresentFlag(uiCode == 1);
    if (pcSPS->getScalingListPresentFlag()) parseScalingListData(pcSPS->getScalingList());
  }
}

// The PCM sample bit depths, block sizes and pcm_loop_filter_disabled_flag.
void TDecCavlc::xParseSpsPcm(TComSPS* pcSPS) {
  uint32_t uiCode;
  readCode(4, uiCode);
  // Four bits code depths 1..16, but PCM samples may not be deeper than the decoded samples: with
  // 8-bit luma a coded 7 passes and 8 ends the run. The bit depths must be in pcSPS by now.
  ALWAYS_ASSERT_MSG(static_cast<int>(uiCode) + 1 <= pcSPS->getBitDepthY(),
                    "PCM luma bit depth %u exceeds the luma bit depth %d", uiCode + 1, pcSPS->getBitDepthY());
  pcSPS->setPCMBitDepthLuma(uiCode + 1);
  readCode(4, uiCode);
  ALWAYS_ASSERT_MSG(static_cast<int>(uiCode) + 1 <= pcSPS->getBitDepthC(),
                    "PCM chroma bit depth %u exceeds the chroma bit depth %d", uiCode + 1, pcSPS->getBitDepthC());
  pcSPS->setPCMBitDepthChroma(uiCode + 1);
  // Min(MinCbLog2SizeY, 5) .. Min(CtbLog2SizeY, 5)
  const int log2MinCUSize = pcSPS->getLog2MinCodingBlockSize();
  const int log2CtbSize = log2MinCUSize + pcSPS->getLog2DiffMaxMinCodingBlockSize();
  // With 8x8 minimum blocks and a 64x64 CTU, lo is 3 and hi is 5, so the code may be 0..2. A CTU
  // of 16 lowers hi to 4.
  const uint32_t lo = static_cast<uint32_t>(log2MinCUSize < 5 ? log2MinCUSize : 5);
  const uint32_t hi = static_cast<uint32_t>(log2CtbSize < 5 ? log2CtbSize : 5);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode + 3 >= lo && uiCode + 3 <= hi,
                    "log2_min_pcm_luma_coding_block_size_minus3 = %u outside %u..%u", uiCode, lo - 3, hi - 3);
  pcSPS->setPCMLog2MinSize(uiCode + 3);
  readUe(uiCode);
  // The previous check has kept the minimum at or below hi, so this unsigned subtraction cannot
  // wrap.
  ALWAYS_ASSERT_MSG(uiCode <= hi - pcSPS->getPCMLog2MinSize(),
                    "log2_diff_max_min_pcm_luma_coding_block_size = %u gives a PCM block larger than %d", uiCode,
                    1 << hi);
  pcSPS->setPCMLog2MaxSize(pcSPS->getPCMLog2MinSize() + uiCode);
  readFlag(uiCode);
  pcSPS->setPCMFilterDisableFlag(uiCode == 1);
}

// num_short_term_ref_pic_sets with the st_ref_pic_set() structures, and the long-term
// reference picture candidates.
void TDecCavlc::xParseSpsRefPicSets(TComSPS* pcSPS) {
  uint32_t uiCode;
  readUe(uiCode);
  // H.265 allows at most 64 sets. The list is then created with this number of entries before
  // parsing, because the loop takes its bound and its targets from the list.
  ALWAYS_ASSERT(uiCode <= 64);
  TComRPSList* rpsList = pcSPS->getRPSList();
  rpsList->create(static_cast<int>(uiCode));
  // The sets go in index order since a set may be predicted from an earlier one in the list. Hence
  // the index is passed along with the set.
  for (int i = 0; i < rpsList->getNumberOfReferencePictureSets(); i++)
    parseShortTermRefPicSet(pcSPS, rpsList->getReferencePictureSet(i), i);

  readFlag(uiCode);
  pcSPS->setLongTermRefsPresent(uiCode == 1);
  if (!pcSPS->getLongTermRefsPresent()) return;
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(MAX_NUM_LONG_TERM_REF_PICS_SPS),
                    "num_long_term_ref_pics_sps = %u exceeds %d", uiCode, MAX_NUM_LONG_TERM_REF_PICS_SPS);
  pcSPS->setNumLongTermRefPicSPS(uiCode);
  for (int k = 0; k < static_cast<int>(pcSPS->getNumLongTermRefPicSPS()); k++) {
    // The LSB is a fixed-length field whose width was set by log2_max_pic_order_cnt_lsb_minus4;
    // with 8 bits a candidate takes 9 bits including its flag.
    readCode(pcSPS->getBitsForPOC(), uiCode);
    pcSPS->setLtRefPicPocLsbSps(k, uiCode);
    readFlag(uiCode);
    pcSPS->setUsedByCurrPicLtSPSFlag(k, uiCode == 1);
  }
}

// sps_extension_present_flag with the extension flags, sps_multilayer_extension(),
// sps_3d_extension() and the extension data bits.
void TDecCavlc::xParseSpsExtensions(TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcSPS->setSpsExtensionPresentFlag(uiCode == 1);
  if (pcSPS->getSpsExtensionPresentFlag()) {
    readFlag(uiCode);
    pcSPS->setSpsRangeExtensionsFlag(uiCode == 1);
    readFlag(uiCode);
    pcSPS->setSpsMultilayerExtensionFlag(uiCode == 1);
    readFlag(uiCode);
    pcSPS->setSps3dExtensionFlag(uiCode == 1);
    readCode(5, uiCode);
    pcSPS->setSpsExtension5bits(static_cast<int>(uiCode));
  }
  // The range extension comes first in the stream and has no parser here, so the position of the
  // data after it would be unknown. Stopping avoids misreading it.
  if (pcSPS->getSpsRangeExtensionsFlag()) ALWAYS_ASSERT_MSG(0, "the SPS range extension is not supported");
  if (pcSPS->getSpsMultilayerExtensionFlag()) {
    readFlag(uiCode);
    pcSPS->setInterViewMvVertConstraintFlag(uiCode == 1);
  }
  if (pcSPS->getSps3dExtensionFlag()) parseSps3dExtension(pcSPS);
  // Extension bits with no known meaning are read and dropped up to the RBSP trailing bits. This
  // has to stay last, since it consumes everything that is left.
  if (pcSPS->getSpsExtension5bits()) {
    while (moreRbspData()) readFlag(uiCode);
  }
}

// Reads the VUI fields in stream order. Optional groups sit behind present flags, and a cleared
// flag leaves the fields of its group at their earlier values. pcSPS must already hold the layer
// id, the sub-layer count and, in the single-layer form, the picture size.
void TDecCavlc::parseVui(TComVUI* pcVUI, TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcVUI->setAspectRatioInfoPresentFlag(uiCode == 1);
  if (pcVUI->getAspectRatioInfoPresentFlag()) {
    readCode(8, uiCode);
    pcVUI->setAspectRatioIdc(static_cast<int>(uiCode));
    // 255 is the H.265 code for an explicit sample aspect ratio, sent as two 16-bit numbers; with
    // other codes no size follows.
    if (pcVUI->getAspectRatioIdc() == 255) {
      readCode(16, uiCode);
      pcVUI->setSarWidth(static_cast<int>(uiCode));
      readCode(16, uiCode);
      pcVUI->setSarHeight(static_cast<int>(uiCode));
    }
  }
  readFlag(uiCode);
  pcVUI->setOverscanInfoPresentFlag(uiCode == 1);
  if (pcVUI->getOverscanInfoPresentFlag()) {
    readFlag(uiCode);
    pcVUI->setOverscanAppropriateFlag(uiCode == 1);
  }
  xParseVuiVideoSignalType(pcVUI, pcSPS);
  readFlag(uiCode);
  pcVUI->setChromaLocInfoPresentFlag(uiCode == 1);
  if (pcVUI->getChromaLocInfoPresentFlag()) {
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 5, "chroma_sample_loc_type_top_field = %u exceeds 5", uiCode);
    pcVUI->setChromaSampleLocTypeTopField(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 5, "chroma_sample_loc_type_bottom_field = %u exceeds 5", uiCode);
    pcVUI->setChromaSampleLocTypeBottomField(static_cast<int>(uiCode));
  }
  readFlag(uiCode);
  pcVUI->setNeutralChromaIndicationFlag(uiCode == 1);
  readFlag(uiCode);
  pcVUI->setFieldSeqFlag(uiCode == 1);
  readFlag(uiCode);
  pcVUI->setFrameFieldInfoPresentFlag(uiCode == 1);

  xParseVuiDefaultDisplayWindow(pcVUI, pcSPS);

  TimingInfo* timingInfo = pcVUI->getTimingInfo();
  parseTimingInfo(timingInfo);
  // The HRD flag is in the stream just when timing information is. Reading it regardless would
  // take a bit from the next field.
  if (timingInfo->getTimingInfoPresentFlag()) {
    readFlag(uiCode);
    pcVUI->setHrdParametersPresentFlag(uiCode == 1);
    if (pcVUI->getHrdParametersPresentFlag())
      parseHrdParameters(pcVUI->getHrdParameters(), true, pcSPS->getMaxTLayers() - 1);
  }

  xParseVuiBitstreamRestriction(pcVUI);
}

// video_signal_type_present_flag with the video format, the range flag and the colour
// description.
void TDecCavlc::xParseVuiVideoSignalType(TComVUI* pcVUI, const TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcVUI->setVideoSignalTypePresentFlag(uiCode == 1);
  // Layers above the base may not carry their own video signal type here, so a set flag ends the
  // run before its fields are read.
  ALWAYS_ASSERT(pcSPS->getLayerId() == 0 || !pcVUI->getVideoSignalTypePresentFlag());
  if (pcVUI->getVideoSignalTypePresentFlag()) {
    readCode(3, uiCode);
    pcVUI->setVideoFormat(static_cast<int>(uiCode));
    readFlag(uiCode);
    pcVUI->setVideoFullRangeFlag(uiCode == 1);
    readFlag(uiCode);
    pcVUI->setColourDescriptionPresentFlag(uiCode == 1);
    if (pcVUI->getColourDescriptionPresentFlag()) {
      readCode(8, uiCode);
      pcVUI->setColourPrimaries(static_cast<int>(uiCode));
      readCode(8, uiCode);
      pcVUI->setTransferCharacteristics(static_cast<int>(uiCode));
      readCode(8, uiCode);
      pcVUI->setMatrixCoefficients(static_cast<int>(uiCode));
    }
  }
}

// default_display_window_flag with the window's offsets.
void TDecCavlc::xParseVuiDefaultDisplayWindow(TComVUI* pcVUI, const TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  if (uiCode) {
    CropWindow& win = pcVUI->getDefaultDisplayWindow();
    win.setScaledFlag(false);
    uint32_t off[4];
    for (uint32_t& o : off) readUe(o);
    // A multi-layer SPS takes its picture size from the VPS; its window is checked there.
    if (!pcSPS->getMultiLayerExtSpsFlag())
      ALWAYS_ASSERT_MSG(windowFits(off[0], off[1], off[2], off[3], pcSPS->getPicWidthInLumaSamples(),
                                   pcSPS->getPicHeightInLumaSamples(), 2),
                        "default display window offsets (%u, %u, %u, %u) do not fit the %ux%u picture", off[0], off[1],
                        off[2], off[3], pcSPS->getPicWidthInLumaSamples(), pcSPS->getPicHeightInLumaSamples());
    // Applies to both forms. For the multi-layer form it is the only bound at this point, and it
    // keeps the conversions to int below from turning a large code negative.
    ALWAYS_ASSERT_MSG(off[0] <= MAX_PIC_DIM && off[1] <= MAX_PIC_DIM && off[2] <= MAX_PIC_DIM && off[3] <= MAX_PIC_DIM,
                      "default display window offsets (%u, %u, %u, %u) exceed any picture", off[0], off[1], off[2],
                      off[3]);
    win.setWindowLeftOffset(static_cast<int>(off[0]));
    win.setWindowRightOffset(static_cast<int>(off[1]));
    win.setWindowTopOffset(static_cast<int>(off[2]));
    win.setWindowBottomOffset(static_cast<int>(off[3]));
  }
}

// bitstream_restriction_flag with the restriction flags and limits.
void TDecCavlc::xParseVuiBitstreamRestriction(TComVUI* pcVUI) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcVUI->setBitstreamRestrictionFlag(uiCode == 1);
  if (pcVUI->getBitstreamRestrictionFlag()) {
    readFlag(uiCode);
    pcVUI->setTilesFixedStructureFlag(uiCode == 1);
    readFlag(uiCode);
    pcVUI->setMotionVectorsOverPicBoundariesFlag(uiCode == 1);
    readFlag(uiCode);
    pcVUI->setRestrictedRefPicListsFlag(uiCode == 1);
    readUe(uiCode);
    // This and the following codes are bounded before their conversion to int. Without the
    // restriction flag the whole block is skipped and the limits keep their earlier values.
    ALWAYS_ASSERT(uiCode < 4096);
    pcVUI->setMinSpatialSegmentationIdc(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 16, "max_bytes_per_pic_denom = %u exceeds 16", uiCode);
    pcVUI->setMaxBytesPerPicDenom(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 16, "max_bits_per_min_cu_denom = %u exceeds 16", uiCode);
    pcVUI->setMaxBitsPerMinCuDenom(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 15, "log2_max_mv_length_horizontal = %u exceeds 15", uiCode);
    pcVUI->setLog2MaxMvLengthHorizontal(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 15, "log2_max_mv_length_vertical = %u exceeds 15", uiCode);
    pcVUI->setLog2MaxMvLengthVertical(static_cast<int>(uiCode));
  }
}

// In Annex I, d = 0 stands for texture layers and d = 1 for depth layers. Both halves are read
// whatever the SPS's own layer is, and each half has its own set of tools after the two shared
// flags.
void TDecCavlc::parseSps3dExtension(TComSPS* pcSPS) {
  uint32_t uiCode;
  for (int d = 0; d <= 1; d++) {
    readFlag(uiCode);
    pcSPS->setIvDiMcEnabledFlag(d, uiCode == 1);
    readFlag(uiCode);
    pcSPS->setIvMvScalEnabledFlag(d, uiCode == 1);
    if (d == 0) {
      readUe(uiCode);
      // The code is the log2 size minus 3: 0 gives 8x8 sub-blocks and 3 gives 64x64.
      ALWAYS_ASSERT_MSG(uiCode <= 3, "log2_ivmc_sub_pb_size_minus3 = %u exceeds 3", uiCode);
      pcSPS->setLog2IvmcSubPbSizeMinus3(d, static_cast<int>(uiCode));
      readFlag(uiCode);
      pcSPS->setIvResPredEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setDepthRefEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setVspMcEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setDbbpEnabledFlag(d, uiCode == 1);
    } else {
      readFlag(uiCode);
      pcSPS->setTexMcEnabledFlag(d, uiCode == 1);
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode <= 3, "log2_texmc_sub_pb_size_minus3 = %u exceeds 3", uiCode);
      pcSPS->setLog2TexmcSubPbSizeMinus3(d, static_cast<int>(uiCode));
      readFlag(uiCode);
      pcSPS->setIntraContourEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setIntraDcOnlyWedgeEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setCqtCuPartPredEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setInterDcOnlyEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setSkipIntraEnabledFlag(d, uiCode == 1);
    }
  }
}
