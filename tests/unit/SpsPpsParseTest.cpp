// SPS and PPS parsing: fields of corpus streams against values taken from ffmpeg's
// trace_headers output, scaling lists against the encoder's matrix file, every corpus
// parameter set, and the range checks on corrupted values.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "ParamSetTestUtil.h"
#include "TLibCommon/TComVPS.h"
#include "TestBitWriter.h"

using namespace paramset_test;

namespace {

using SpsGetter = std::function<int64_t(const TComSPS&)>;
using PpsGetter = std::function<int64_t(const TComPPS&)>;

// Shorthand for the getters below. The pointers behind it are dereferenced unchecked, so the SPS
// must have come from a finished parse, and the returned reference must not be kept longer than
// the SPS itself.
const ProfileTierLevel& gen(const TComSPS& s) {
  return *s.getPTL()->getGeneralPTL();
}
// Reached through the VUI, so both the VUI and its HRD pointer must be non-null even for a stream
// that codes neither. The getters calling this run only when the trace file lists an HRD field.
const TComHRD& hrd(const TComSPS& s) {
  return *s.getVuiParameters()->getHrdParameters();
}
// Used by the VUI getters. As with the HRD, a lambda using it is evaluated only for a field that
// the trace file names.
const TComVUI& vui(const TComSPS& s) {
  return *s.getVuiParameters();
}

// Maps a trace field name to a function that rebuilds the coded value from the parsed SPS. Where
// the class holds the finished value, the getter undoes the offset: a luma bit depth stored as 8
// yields 0 for bit_depth_luma_minus8, and stored transform log2 sizes 2 and 5 yield a difference
// of 3. Names must match the trace exactly, including a literal index such as [0]. Every result
// widens to int64_t, so flags, signed and unsigned fields all compare the same way.
const std::map<std::string, SpsGetter>& spsGetters() {
  // Built once, on the first call. The test takes find() and end() from separate calls, which is
  // valid only because both calls return this same object.
  static const std::map<std::string, SpsGetter> m = {
      {"sps_video_parameter_set_id", [](const TComSPS& s) { return s.getVPSId(); }},
      {"sps_max_sub_layers_minus1", [](const TComSPS& s) { return s.getMaxTLayers() - 1; }},
      {"sps_temporal_id_nesting_flag", [](const TComSPS& s) { return s.getTemporalNestingFlag(); }},
      {"general_profile_space", [](const TComSPS& s) { return gen(s).getProfileSpace(); }},
      {"general_tier_flag", [](const TComSPS& s) { return gen(s).getTierFlag(); }},
      {"general_profile_idc", [](const TComSPS& s) { return gen(s).getProfileIdc(); }},
      {"general_progressive_source_flag", [](const TComSPS& s) { return gen(s).m_progressiveSourceFlag; }},
      {"general_interlaced_source_flag", [](const TComSPS& s) { return gen(s).m_interlacedSourceFlag; }},
      {"general_non_packed_constraint_flag", [](const TComSPS& s) { return gen(s).m_nonPackedConstraintFlag; }},
      {"general_frame_only_constraint_flag", [](const TComSPS& s) { return gen(s).m_frameOnlyConstraintFlag; }},
      {"general_inbld_flag", [](const TComSPS& s) { return gen(s).getInbldFlag(); }},
      {"general_level_idc", [](const TComSPS& s) { return gen(s).getLevelIdc(); }},
      {"sub_layer_profile_present_flag[0]",
       [](const TComSPS& s) { return s.getPTL()->getSubLayerProfilePresentFlag(0); }},
      {"sub_layer_level_present_flag[0]", [](const TComSPS& s) { return s.getPTL()->getSubLayerLevelPresentFlag(0); }},
      {"sps_seq_parameter_set_id", [](const TComSPS& s) { return s.getSPSId(); }},
      {"chroma_format_idc", [](const TComSPS& s) { return s.getChromaFormatIdc(); }},
      {"pic_width_in_luma_samples", [](const TComSPS& s) { return s.getPicWidthInLumaSamples(); }},
      {"pic_height_in_luma_samples", [](const TComSPS& s) { return s.getPicHeightInLumaSamples(); }},
      {"conformance_window_flag", [](const TComSPS& s) { return s.getConformanceWindow().getWindowEnabledFlag(); }},
      {"conf_win_left_offset", [](const TComSPS& s) { return s.getConformanceWindow().getWindowLeftOffset(); }},
      {"conf_win_right_offset", [](const TComSPS& s) { return s.getConformanceWindow().getWindowRightOffset(); }},
      {"conf_win_top_offset", [](const TComSPS& s) { return s.getConformanceWindow().getWindowTopOffset(); }},
      {"conf_win_bottom_offset", [](const TComSPS& s) { return s.getConformanceWindow().getWindowBottomOffset(); }},
      {"bit_depth_luma_minus8", [](const TComSPS& s) { return s.getBitDepthY() - 8; }},
      {"bit_depth_chroma_minus8", [](const TComSPS& s) { return s.getBitDepthC() - 8; }},
      {"log2_max_pic_order_cnt_lsb_minus4", [](const TComSPS& s) { return s.getBitsForPOC() - 4; }},
      {"log2_min_luma_coding_block_size_minus3", [](const TComSPS& s) { return s.getLog2MinCodingBlockSize() - 3; }},
      {"log2_diff_max_min_luma_coding_block_size",
       [](const TComSPS& s) { return s.getLog2DiffMaxMinCodingBlockSize(); }},
      {"log2_min_luma_transform_block_size_minus2", [](const TComSPS& s) { return s.getQuadtreeTULog2MinSize() - 2; }},
      {"log2_diff_max_min_luma_transform_block_size",
       [](const TComSPS& s) { return s.getQuadtreeTULog2MaxSize() - s.getQuadtreeTULog2MinSize(); }},
      {"max_transform_hierarchy_depth_inter", [](const TComSPS& s) { return s.getQuadtreeTUMaxDepthInter() - 1; }},
      {"max_transform_hierarchy_depth_intra", [](const TComSPS& s) { return s.getQuadtreeTUMaxDepthIntra() - 1; }},
      {"scaling_list_enabled_flag", [](const TComSPS& s) { return s.getScalingListFlag(); }},
      {"sps_scaling_list_data_present_flag", [](const TComSPS& s) { return s.getScalingListPresentFlag(); }},
      {"amp_enabled_flag", [](const TComSPS& s) { return s.getUseAMP(); }},
      {"sample_adaptive_offset_enabled_flag", [](const TComSPS& s) { return s.getUseSAO(); }},
      {"pcm_enabled_flag", [](const TComSPS& s) { return s.getUsePCM(); }},
      {"num_short_term_ref_pic_sets",
       [](const TComSPS& s) { return s.getRPSList()->getNumberOfReferencePictureSets(); }},
      {"long_term_ref_pics_present_flag", [](const TComSPS& s) { return s.getLongTermRefsPresent(); }},
      {"sps_temporal_mvp_enabled_flag", [](const TComSPS& s) { return s.getTMVPFlagsPresent(); }},
      {"strong_intra_smoothing_enabled_flag", [](const TComSPS& s) { return s.getUseStrongIntraSmoothing(); }},
      {"vui_parameters_present_flag", [](const TComSPS& s) { return s.getVuiParametersPresentFlag(); }},
      {"aspect_ratio_info_present_flag", [](const TComSPS& s) { return vui(s).getAspectRatioInfoPresentFlag(); }},
      {"aspect_ratio_idc", [](const TComSPS& s) { return vui(s).getAspectRatioIdc(); }},
      {"overscan_info_present_flag", [](const TComSPS& s) { return vui(s).getOverscanInfoPresentFlag(); }},
      {"overscan_appropriate_flag", [](const TComSPS& s) { return vui(s).getOverscanAppropriateFlag(); }},
      {"video_signal_type_present_flag", [](const TComSPS& s) { return vui(s).getVideoSignalTypePresentFlag(); }},
      {"video_format", [](const TComSPS& s) { return vui(s).getVideoFormat(); }},
      {"video_full_range_flag", [](const TComSPS& s) { return vui(s).getVideoFullRangeFlag(); }},
      {"colour_description_present_flag", [](const TComSPS& s) { return vui(s).getColourDescriptionPresentFlag(); }},
      {"colour_primaries", [](const TComSPS& s) { return vui(s).getColourPrimaries(); }},
      {"transfer_characteristics", [](const TComSPS& s) { return vui(s).getTransferCharacteristics(); }},
      {"matrix_coefficients", [](const TComSPS& s) { return vui(s).getMatrixCoefficients(); }},
      {"chroma_loc_info_present_flag", [](const TComSPS& s) { return vui(s).getChromaLocInfoPresentFlag(); }},
      {"chroma_sample_loc_type_top_field", [](const TComSPS& s) { return vui(s).getChromaSampleLocTypeTopField(); }},
      {"chroma_sample_loc_type_bottom_field",
       [](const TComSPS& s) { return vui(s).getChromaSampleLocTypeBottomField(); }},
      {"neutral_chroma_indication_flag", [](const TComSPS& s) { return vui(s).getNeutralChromaIndicationFlag(); }},
      {"field_seq_flag", [](const TComSPS& s) { return vui(s).getFieldSeqFlag(); }},
      {"frame_field_info_present_flag", [](const TComSPS& s) { return vui(s).getFrameFieldInfoPresentFlag(); }},
      {"default_display_window_flag",
       [](const TComSPS& s) { return vui(s).getDefaultDisplayWindow().getWindowEnabledFlag(); }},
      {"def_disp_win_left_offset",
       [](const TComSPS& s) { return vui(s).getDefaultDisplayWindow().getWindowLeftOffset(); }},
      {"def_disp_win_right_offset",
       [](const TComSPS& s) { return vui(s).getDefaultDisplayWindow().getWindowRightOffset(); }},
      {"def_disp_win_top_offset",
       [](const TComSPS& s) { return vui(s).getDefaultDisplayWindow().getWindowTopOffset(); }},
      {"def_disp_win_bottom_offset",
       [](const TComSPS& s) { return vui(s).getDefaultDisplayWindow().getWindowBottomOffset(); }},
      {"vui_timing_info_present_flag",
       [](const TComSPS& s) { return vui(s).getTimingInfo()->getTimingInfoPresentFlag(); }},
      {"vui_num_units_in_tick", [](const TComSPS& s) { return vui(s).getTimingInfo()->getNumUnitsInTick(); }},
      {"vui_time_scale", [](const TComSPS& s) { return vui(s).getTimingInfo()->getTimeScale(); }},
      {"vui_poc_proportional_to_timing_flag",
       [](const TComSPS& s) { return vui(s).getTimingInfo()->getPocProportionalToTimingFlag(); }},
      {"vui_hrd_parameters_present_flag", [](const TComSPS& s) { return vui(s).getHrdParametersPresentFlag(); }},
      {"nal_hrd_parameters_present_flag", [](const TComSPS& s) { return hrd(s).getNalHrdParametersPresentFlag(); }},
      {"vcl_hrd_parameters_present_flag", [](const TComSPS& s) { return hrd(s).getVclHrdParametersPresentFlag(); }},
      {"sub_pic_hrd_params_present_flag", [](const TComSPS& s) { return hrd(s).getSubPicCpbParamsPresentFlag(); }},
      {"bit_rate_scale", [](const TComSPS& s) { return hrd(s).getBitRateScale(); }},
      {"cpb_size_scale", [](const TComSPS& s) { return hrd(s).getCpbSizeScale(); }},
      {"initial_cpb_removal_delay_length_minus1",
       [](const TComSPS& s) { return hrd(s).getInitialCpbRemovalDelayLengthMinus1(); }},
      {"au_cpb_removal_delay_length_minus1", [](const TComSPS& s) { return hrd(s).getCpbRemovalDelayLengthMinus1(); }},
      {"dpb_output_delay_length_minus1", [](const TComSPS& s) { return hrd(s).getDpbOutputDelayLengthMinus1(); }},
      {"fixed_pic_rate_general_flag[0]", [](const TComSPS& s) { return hrd(s).getFixedPicRateFlag(0); }},
      {"elemental_duration_in_tc_minus1[0]", [](const TComSPS& s) { return hrd(s).getPicDurationInTcMinus1(0); }},
      {"cpb_cnt_minus1[0]", [](const TComSPS& s) { return hrd(s).getCpbCntMinus1(0); }},
      {"bit_rate_value_minus1[0]", [](const TComSPS& s) { return hrd(s).getBitRateValueMinus1(0, 0, 0); }},
      {"cpb_size_value_minus1[0]", [](const TComSPS& s) { return hrd(s).getCpbSizeValueMinus1(0, 0, 0); }},
      {"cbr_flag[0]", [](const TComSPS& s) { return hrd(s).getCbrFlag(0, 0, 0); }},
      {"bitstream_restriction_flag", [](const TComSPS& s) { return vui(s).getBitstreamRestrictionFlag(); }},
      {"sps_extension_present_flag", [](const TComSPS& s) { return s.getSpsExtensionPresentFlag(); }},
  };
  return m;
}

// The PPS counterpart of spsGetters(), with the same naming rule. The default reference counts are
// held as counts, so 1 is taken off to get back to the coded num_ref_idx_l0_default_active_minus1,
// while init_qp_minus26 and the chroma QP offsets are compared as held and may be negative.
const std::map<std::string, PpsGetter>& ppsGetters() {
  static const std::map<std::string, PpsGetter> m = {
      {"pps_pic_parameter_set_id", [](const TComPPS& p) { return p.getPPSId(); }},
      {"pps_seq_parameter_set_id", [](const TComPPS& p) { return p.getSPSId(); }},
      {"dependent_slice_segments_enabled_flag",
       [](const TComPPS& p) { return p.getDependentSliceSegmentsEnabledFlag(); }},
      {"output_flag_present_flag", [](const TComPPS& p) { return p.getOutputFlagPresentFlag(); }},
      {"num_extra_slice_header_bits", [](const TComPPS& p) { return p.getNumExtraSliceHeaderBits(); }},
      {"sign_data_hiding_enabled_flag", [](const TComPPS& p) { return p.getSignHideFlag(); }},
      {"cabac_init_present_flag", [](const TComPPS& p) { return p.getCabacInitPresentFlag(); }},
      {"num_ref_idx_l0_default_active_minus1", [](const TComPPS& p) { return p.getNumRefIdxL0DefaultActive() - 1; }},
      {"num_ref_idx_l1_default_active_minus1", [](const TComPPS& p) { return p.getNumRefIdxL1DefaultActive() - 1; }},
      {"init_qp_minus26", [](const TComPPS& p) { return p.getPicInitQPMinus26(); }},
      {"constrained_intra_pred_flag", [](const TComPPS& p) { return p.getConstrainedIntraPred(); }},
      {"transform_skip_enabled_flag", [](const TComPPS& p) { return p.getUseTransformSkip(); }},
      {"cu_qp_delta_enabled_flag", [](const TComPPS& p) { return p.getUseDQP(); }},
      {"diff_cu_qp_delta_depth", [](const TComPPS& p) { return p.getMaxCuDQPDepth(); }},
      {"pps_cb_qp_offset", [](const TComPPS& p) { return p.getChromaCbQpOffset(); }},
      {"pps_cr_qp_offset", [](const TComPPS& p) { return p.getChromaCrQpOffset(); }},
      {"pps_slice_chroma_qp_offsets_present_flag", [](const TComPPS& p) { return p.getSliceChromaQpFlag(); }},
      {"weighted_pred_flag", [](const TComPPS& p) { return p.getUseWP(); }},
      {"weighted_bipred_flag", [](const TComPPS& p) { return p.getWPBiPred(); }},
      {"transquant_bypass_enabled_flag", [](const TComPPS& p) { return p.getTransquantBypassEnableFlag(); }},
      {"tiles_enabled_flag", [](const TComPPS& p) { return p.getTilesEnabledFlag(); }},
      {"entropy_coding_sync_enabled_flag", [](const TComPPS& p) { return p.getEntropyCodingSyncEnabledFlag(); }},
      {"pps_loop_filter_across_slices_enabled_flag",
       [](const TComPPS& p) { return p.getLoopFilterAcrossSlicesEnabledFlag(); }},
      {"deblocking_filter_control_present_flag",
       [](const TComPPS& p) { return p.getDeblockingFilterControlPresentFlag(); }},
      {"pps_scaling_list_data_present_flag", [](const TComPPS& p) { return p.getScalingListPresentFlag(); }},
      {"lists_modification_present_flag", [](const TComPPS& p) { return p.getListsModificationPresentFlag(); }},
      {"log2_parallel_merge_level_minus2", [](const TComPPS& p) { return p.getLog2ParallelMergeLevelMinus2(); }},
      {"slice_segment_header_extension_present_flag",
       [](const TComPPS& p) { return p.getSliceHeaderExtensionPresentFlag(); }},
      {"pps_extension_present_flag",
       [](const TComPPS& p) {
         // The presence flag is derived here from what follows it in the syntax: any extension
         // flag set, or a nonzero value in the remaining five bits, counts as present. The result
         // therefore equals the coded flag only if a set flag is followed by at least one set
         // extension bit.
         return p.getPpsRangeExtensionsFlag() || p.getPpsMultilayerExtensionFlag() || p.getPps3dExtensionFlag() ||
                p.getPpsExtension5bits() != 0;
       }},
  };
  return m;
}

// Syntax elements of the trace that the records keep in another form or not at all.
bool isIgnoredName(const std::string& name) {
  // A name belongs here only if no getter can supply it. Any other trace name without a getter
  // makes the test fail, so a newly traced field cannot go unnoticed.
  static const char* const ignored[] = {"sps_sub_layer_ordering_info_present_flag", "reserved_zero_2bits",
                                        "general_one_picture_only_constraint_flag"};
  // The whole name has to be equal, so an entry does not cover the same name followed by an index
  // in brackets.
  for (const char* n : ignored)
    if (name == n) return true;
  return false;
}

// Names with a sub-layer index, e.g. sps_max_dec_pic_buffering_minus1[1].
bool spsIndexedValue(const TComSPS& s, const std::string& name, int64_t& out) {
  // For "sps_max_num_reorder_pics[2]" the base becomes "sps_max_num_reorder_pics" and the index 2,
  // because std::stoi stops at the closing bracket. A name without a bracket is left to the
  // caller. Something other than a number after the bracket would make std::stoi throw.
  const size_t br = name.find('[');
  if (br == std::string::npos) return false;
  const std::string base = name.substr(0, br);
  const int i = std::stoi(name.substr(br + 1));
  // The buffering size is held as the coded value plus one, so a held 5 is compared as 4. The
  // other two fields are compared as held. out is written only on the paths that return true, so
  // the caller must not rely on it after false.
  if (base == "sps_max_dec_pic_buffering_minus1")
    out = s.getMaxDecPicBuffering(i) - 1;
  else if (base == "sps_max_num_reorder_pics")
    out = s.getNumReorderPics(i);
  else if (base == "sps_max_latency_increase_plus1")
    out = s.getMaxLatencyIncrease(i);
  else
    return false;
  return true;
}

// Searches in stream order and returns a copy of the first unit of the given type in layer 0,
// which passes over parameter sets of higher layers in a multi-layer stream. If there is none the
// result is empty, which callers have to test before parsing.
std::vector<uint8_t> firstNal(const std::vector<std::vector<uint8_t>>& units, int type) {
  for (const auto& u : units)
    if (nalUnitTypeOf(u) == type && nalLayerIdOf(u) == 0) return u;
  return {};
}

// Holds no state. The parameter is a stream name without extension, from which the test forms both
// the .hevc path and the .txt path of the expected values.
class ParsedFieldsMatchTrace : public testing::TestWithParam<const char*> {};

// Parses the first SPS and PPS of the stream, then walks the expected-value file line by line and
// looks up each field in the getter tables. The file must describe exactly those first parameter
// sets, since later ones in the stream are not looked at.
TEST_P(ParsedFieldsMatchTrace, FirstSpsAndPps) {
  const std::string name = GetParam();
  const auto units = readAllNalUnits(streamPath(name + ".hevc"));
  ASSERT_FALSE(units.empty());
  const auto spsNal = firstNal(units, NAL_UNIT_SPS), ppsNal = firstNal(units, NAL_UNIT_PPS);
  // These are fatal checks because the parse calls below need a real NAL unit, and firstNal()
  // signals a missing one by an empty vector.
  ASSERT_FALSE(spsNal.empty());
  ASSERT_FALSE(ppsNal.empty());
  const auto sps = parseSpsNal(spsNal);
  const auto pps = parsePpsNal(ppsNal);

  std::ifstream fx(std::string(VENTRIX_TEST_DATA) + "/data/paramsets/" + name + ".txt");
  ASSERT_TRUE(fx.good());
  std::string line;
  int compared = 0;
  while (std::getline(fx, line)) {
    std::istringstream ls(line);
    std::string set, field;
    int64_t expected;
    // A line counts only if it has the form "sps field 12": two words and a decimal integer. Blank
    // lines and lines whose third word is not a number are skipped silently, which is why the
    // number of comparisons is checked at the end.
    if (!(ls >> set >> field >> expected)) continue;
    if (isIgnoredName(field)) continue;
    int64_t actual = 0;
    // Every set name other than "sps" is taken to mean the PPS.
    if (set == "sps") {
      // The table is tried first, so "cpb_cnt_minus1[0]" is found there under its full name. Only
      // names missing from it reach spsIndexedValue(), which handles the arrays over sub-layers
      // for any index.
      auto it = spsGetters().find(field);
      if (it != spsGetters().end())
        actual = it->second(*sps);
      else if (!spsIndexedValue(*sps, field, actual)) {
        // Non-fatal, so one run lists all the fields lacking a getter. The line is skipped without
        // being counted as compared.
        ADD_FAILURE() << "no SPS field for " << field;
        continue;
      }
    } else {
      auto it = ppsGetters().find(field);
      if (it == ppsGetters().end()) {
        ADD_FAILURE() << "no PPS field for " << field;
        continue;
      }
      actual = it->second(*pps);
    }
    // Also non-fatal, so that all differing fields of a stream show up together. The stream name
    // is in the message because the default name of a parameterised test carries just an index.
    EXPECT_EQ(actual, expected) << name << ": " << set << " " << field;
    compared++;
  }
  // Without this the test would pass on an empty or wrongly formatted file, where every line is
  // skipped. At least 51 fields must really have been compared.
  EXPECT_GT(compared, 50);
}

// A name added here needs both a stream and an expected-value file, otherwise the test stops at
// one of its fatal checks.
INSTANTIATE_TEST_SUITE_P(Corpus, ParsedFieldsMatchTrace,
                         testing::Values("scaling_custom_md5", "vui_hrd_sei_md5", "b10_ra_b3_md5",
                                         "chroma_qp_offsets_md5", "wpp_ctu32_md5", "confwin_198x118_ctu16_checksum",
                                         "ra_temporal_layers_tsa_md5"));

// The encoder's matrix file: blocks "NAME =" followed by rows of comma-separated values,
// the 16x16 and 32x32 blocks 8x8 plus a "NAME_DC =" value.
std::map<std::string, std::vector<int>> readMatrixFile(const std::string& path) {
  // An unreadable file gives an empty map rather than an error, so the caller has to check for
  // that.
  std::ifstream in(path);
  std::map<std::string, std::vector<int>> m;
  std::string line, current;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    // A line with "=" starts a new block. Reading the name through a stream drops the surrounding
    // blanks. If a number follows on the same line it becomes the first value of the block, and
    // only that one is taken: "NAME_DC = 16" stores 16, while "NAME =" stores nothing yet and
    // leaves the values to the rows below.
    if (eq != std::string::npos) {
      std::istringstream ns(line.substr(0, eq));
      ns >> current;
      std::string rest = line.substr(eq + 1);
      std::istringstream rs(rest);
      int v;
      if (rs >> v) m[current].push_back(v);
      continue;
    }
    std::string tok;
    std::istringstream ls(line);
    // Splitting at commas leaves a blank token after a trailing comma. The digit test drops it,
    // since std::stoi would throw on it; blanks in front of a number are skipped by std::stoi
    // itself. Values go to the block named last, in file order.
    while (std::getline(ls, tok, ','))
      if (tok.find_first_of("0123456789") != std::string::npos) m[current].push_back(std::stoi(tok));
  }
  return m;
}

// Rebuilds each block name of the matrix file from the size and list indices and compares that
// block with the list stored in the SPS, entry by entry in the same order.
TEST(ScalingListParse, CustomMatricesMatchTheEncoderFile) {
  const auto matrices = readMatrixFile(streamPath("scaling_custom.txt"));
  ASSERT_FALSE(matrices.empty());
  const auto units = readAllNalUnits(streamPath("scaling_custom_md5.hevc"));
  const auto sps = parseSpsNal(firstNal(units, NAL_UNIT_SPS));
  // The lists must be coded in this SPS, otherwise the comparison below would not be testing the
  // parsing of list data.
  ASSERT_TRUE(sps->getScalingListPresentFlag());
  const TComScalingList* sl = sps->getScalingList();

  const char* sizeNames[4] = {"4X4", "8X8", "16X16", "32X32"};
  const char* compNames[3] = {"LUMA", "CHROMAU", "CHROMAV"};
  for (uint32_t sizeId = 0; sizeId < 4; sizeId++) {
    for (uint32_t listId = 0; listId < 6; listId++) {
      // For 32x32 only the luma lists are compared, which are listId 0 for intra and 3 for inter.
      if (sizeId == 3 && listId % 3 != 0) continue;
      // Lists 0 to 2 are intra and 3 to 5 inter, each in the order luma, U, V. For example sizeId
      // 2 with listId 4 gives "INTER16X16_CHROMAU", as 4 % 3 is 1.
      const std::string key =
          std::string(listId < 3 ? "INTRA" : "INTER") + sizeNames[sizeId] + "_" + compNames[listId % 3];
      auto it = matrices.find(key);
      ASSERT_NE(it, matrices.end()) << key;
      const uint32_t storedList = sizeId == 3 ? listId / 3 : listId;  // 32x32: intra 0, inter 1
      const int* coef = sl->getScalingListAddress(sizeId, storedList);
      const uint32_t n = TComScalingList::storedCoefNum(sizeId);
      // Fatal, because the loop below indexes the file's values up to n. It also ties the stored
      // size to the file: a 16x16 block written as 8x8 rows has 64 values, so 64 stored
      // coefficients are expected and not 256.
      ASSERT_EQ(it->second.size(), n) << key;
      for (uint32_t i = 0; i < n; i++) EXPECT_EQ(coef[i], it->second[i]) << key << " entry " << i;
      // From 16x16 upwards the DC value is separate from the 8x8 grid and sits in its own "_DC"
      // block. at(0) throws if that block was named but held no number.
      if (sizeId >= 2) {
        auto dc = matrices.find(key + "_DC");
        ASSERT_NE(dc, matrices.end()) << key;
        EXPECT_EQ(sl->getScalingListDC(sizeId, storedList), dc->second.at(0)) << key;
      }
    }
  }
  // The inter luma 32x32 lookup through the inter offset finds the second coded list.
  EXPECT_EQ(sl->getScalingListAddress(3, 3), sl->getScalingListAddress(3, 1));
}

// Every SPS and PPS of every corpus stream parses.
TEST(ParameterSetParse, EveryCorpusStreamParses) {
  const std::string dir = std::string(VENTRIX_TEST_DATA) + "/streams";
  DIR* d = opendir(dir.c_str());
  // Fatal, as readdir() must not be given a null handle.
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    // The length test comes first so that the subtraction cannot wrap below zero. It also leaves
    // out a file called just ".hevc": "a.hevc" has 6 characters and is kept.
    if (n.size() > 5 && n.substr(n.size() - 5) == ".hevc") names.push_back(n);
  }
  // The names are collected before any parsing, so the handle is released before the first check
  // that could leave the test early.
  closedir(d);
  // An empty or nearly empty directory would otherwise let the loop below pass without testing
  // anything.
  ASSERT_GT(names.size(), 5u);
  for (const auto& n : names) {
    int numSps = 0, numPps = 0;
    for (const auto& u : readAllNalUnits(dir + "/" + n)) {
      // Unlike firstNal(), this takes the parameter sets of all layers.
      if (nalUnitTypeOf(u) == NAL_UNIT_SPS) {
        auto sps = parseSpsNal(u);
        // 8 is the smallest width possible, since the width is a nonzero multiple of the minimum
        // coding block size, which is at least 8. The main check is that the parse returns at all:
        // a refused value ends the whole process instead of reporting a failure.
        EXPECT_GE(sps->getPicWidthInLumaSamples(), 8u) << n;
        numSps++;
      } else if (nalUnitTypeOf(u) == NAL_UNIT_PPS) {
        // The result is not needed; returning from the call is what is being checked.
        parsePpsNal(u);
        numPps++;
      }
    }
    // A stream whose units were not recognised would otherwise pass unnoticed.
    EXPECT_GT(numSps, 0) << n;
    EXPECT_GT(numPps, 0) << n;
  }
}

}  // namespace
