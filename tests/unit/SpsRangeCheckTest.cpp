// Hand-made SPS and PPS NAL units: multi-sub-layer HRD parameters, the range checks on
// corrupted values, and the PPS 3D extension without a VPS.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <ostream>

#include "ParamSetTestUtil.h"
#include "TestBitWriter.h"

using namespace paramset_test;

namespace {

// The fields of a small single-layer SPS; each test changes a few.
struct SpsSpec {
  // Sub-layers are numbered 0 to this value, so 2 means three of them. The profile, ordering and
  // HRD parts all repeat according to it.
  int maxSubLayersMinus1 = 0;
  uint32_t spsId = 0;
  uint32_t width = 64, height = 64;
  bool confWin = false;
  uint32_t confLeft = 0, confRight = 0, confTop = 0, confBottom = 0;
  uint32_t bitDepthLumaMinus8 = 0, bitDepthChromaMinus8 = 0;
  // Log2 sizes: 0 + 3 gives an 8x8 minimum coding block, and 3 more a 64x64 CTU, the largest
  // allowed.
  uint32_t log2MinCbMinus3 = 0, log2DiffMaxMinCb = 3;
  // 0 + 2 gives 4x4 as the smallest transform and 2 + 3 gives 32x32 as the largest. The smallest
  // must stay below the minimum coding block.
  uint32_t log2MinTbMinus2 = 0, log2DiffMaxMinTb = 3;
  uint32_t maxTrDepthInter = 0, maxTrDepthIntra = 0;
  bool scalingList = false;
  uint32_t scalingPredDelta = 0;  // first 4x4 list predicted with this delta
  bool pcm = false;
  // 7 + 1 is 8 bits, exactly the default luma and chroma depth and so the highest PCM depth that
  // passes.
  uint32_t pcmBitDepthLumaMinus1 = 7, pcmBitDepthChromaMinus1 = 7;
  uint32_t log2MinPcmMinus3 = 0, log2DiffMaxMinPcm = 1;
  uint32_t numShortTermRps = 0;
  bool longTerm = false;
  uint32_t numLongTerm = 0;
  // Also decides whether the SPS has VUI parameters at all.
  bool hrd = false;
  // One less than the number of CPBs in sub-layer 0; writeHrd() gives the other sub-layers one
  // each.
  uint32_t cpbCntMinus1Layer0 = 1;
};

void writePtl(TestBitWriter& w, int maxSubLayersMinus1) {
  w.u(0, 2).flag(false).u(1, 5);
  // The 32 compatibility flags, with those for profiles 1 and 2 set.
  for (int j = 0; j < 32; j++) w.flag(j == 1 || j == 2);
  w.flag(true).flag(false).flag(false).flag(true);
  // 43 zero bits in three pieces; together with the inbld flag they fill the 44 bits between the
  // source flags and the level.
  w.u(0, 16).u(0, 16).u(0, 11);
  w.flag(false);  // inbld
  w.u(93, 8);
  for (int i = 0; i < maxSubLayersMinus1; i++) w.flag(false).flag(false);
  // Once there is more than one sub-layer, the flag pairs are padded to eight. With
  // maxSubLayersMinus1 = 2 that is 2 pairs plus 6 pairs of padding, 16 bits in all.
  if (maxSubLayersMinus1 > 0)
    for (int i = maxSubLayersMinus1; i < 8; i++) w.u(0, 2);
}

// hrd_parameters(1, maxSubLayersMinus1) with NAL and VCL parameters; sub-layer i has
// cpb_cnt_minus1 = (i == 0 ? cpbCnt0 : 0) and bit rate values 100 * (i + 1) + j (NAL)
// and 1000 * (i + 1) + j (VCL).
void writeHrd(TestBitWriter& w, int maxSubLayersMinus1, uint32_t cpbCnt0) {
  w.flag(true).flag(true);  // NAL, VCL present
  w.flag(false);            // no sub-picture parameters
  w.u(2, 4).u(3, 4);        // bit_rate_scale, cpb_size_scale
  w.u(23, 5).u(15, 5).u(4, 5);
  for (int i = 0; i <= maxSubLayersMinus1; i++) {
    const uint32_t cpbCnt = i == 0 ? cpbCnt0 : 0;
    // A fixed general picture rate implies the within-CVS flag, so the duration follows directly
    // and no low-delay flag is coded. The other sub-layers take the opposite path, so both
    // branches of the syntax get read.
    if (i == 0) {
      w.flag(true);  // fixed_pic_rate_general_flag
      w.ue(0);       // elemental_duration_in_tc_minus1
    } else {
      w.flag(false).flag(false);  // fixed_pic_rate_general / within_cvs
      // Has to be false, as cpb_cnt_minus1 is left out of the syntax when low delay is set.
      w.flag(false);              // low_delay_hrd_flag
    }
    w.ue(cpbCnt);
    // All NAL entries of a sub-layer come before its VCL entries. Sub-layer 0, j = 1 gives 101 for
    // NAL and 1001 for VCL; sub-layer 1, j = 0 gives 200 and 2000, so an entry read into the wrong
    // place shows up.
    for (int kind = 0; kind < 2; kind++)
      for (uint32_t j = 0; j <= cpbCnt; j++) {
        w.ue((kind == 0 ? 100 : 1000) * (i + 1) + j).ue(7).flag(j == 1);
      }
  }
}

// Writes the elements in syntax order and checks none of them, so that out-of-range values reach
// the parser. Optional parts must be written exactly when their flag says so, or everything after
// them shifts.
std::vector<uint8_t> writeSps(const SpsSpec& s) {
  TestBitWriter w;
  w.u(0, 4).u(s.maxSubLayersMinus1, 3).flag(true);
  writePtl(w, s.maxSubLayersMinus1);
  w.ue(s.spsId).ue(1).ue(s.width).ue(s.height);
  w.flag(s.confWin);
  if (s.confWin) w.ue(s.confLeft).ue(s.confRight).ue(s.confTop).ue(s.confBottom);
  w.ue(s.bitDepthLumaMinus8).ue(s.bitDepthChromaMinus8);
  // 4 + 4 makes the POC LSBs 8 bits wide, which fixes the width of the long-term entries written
  // further down.
  w.ue(4);  // log2_max_pic_order_cnt_lsb_minus4
  // Set, so the three ordering values are coded for each sub-layer and not just once.
  w.flag(true);
  for (int i = 0; i <= s.maxSubLayersMinus1; i++) w.ue(4).ue(2).ue(0);
  w.ue(s.log2MinCbMinus3).ue(s.log2DiffMaxMinCb).ue(s.log2MinTbMinus2).ue(s.log2DiffMaxMinTb);
  w.ue(s.maxTrDepthInter).ue(s.maxTrDepthIntra);
  w.flag(s.scalingList);
  if (s.scalingList) {
    w.flag(true);  // sps_scaling_list_data_present_flag
    // Six lists per size, two for 32x32, each coded as a prediction. Delta 0 selects the default
    // list.
    for (int sizeId = 0; sizeId < 4; sizeId++)
      for (int m = 0; m < (sizeId == 3 ? 2 : 6); m++) w.flag(false).ue(sizeId == 0 && m == 0 ? s.scalingPredDelta : 0);
  }
  w.flag(false).flag(true);  // amp, sao
  w.flag(s.pcm);
  if (s.pcm) {
    w.u(s.pcmBitDepthLumaMinus1, 4).u(s.pcmBitDepthChromaMinus1, 4).ue(s.log2MinPcmMinus3).ue(s.log2DiffMaxMinPcm);
    w.flag(false);
  }
  w.ue(s.numShortTermRps);
  for (uint32_t i = 0; i < s.numShortTermRps; i++) {
    // The first set has no inter prediction flag; later ones do, and false keeps them explicitly
    // coded.
    if (i > 0) w.flag(false);
    // One negative picture and no positive one, with delta_poc_s0_minus1 = 0, which makes a delta
    // POC of -1.
    w.ue(1).ue(0).ue(0).flag(true);
  }
  w.flag(s.longTerm);
  if (s.longTerm) {
    w.ue(s.numLongTerm);
    for (uint32_t i = 0; i < s.numLongTerm; i++) w.u(i, 8).flag(true);
  }
  w.flag(true).flag(true);  // TMVP, strong intra smoothing
  w.flag(s.hrd);            // VUI
  if (s.hrd) {
    w.flag(false).flag(false).flag(false).flag(false);  // aspect, overscan, signal type, chroma loc
    w.flag(false).flag(false).flag(false);              // neutral chroma, field seq, frame field info
    w.flag(false);                                      // default display window
    w.flag(true).u(1001, 32).u(60000, 32).flag(false);  // timing
    w.flag(true);                                       // vui_hrd_parameters_present_flag
    writeHrd(w, s.maxSubLayersMinus1, s.cpbCntMinus1Layer0);
    w.flag(false);  // bitstream_restriction_flag
  }
  w.flag(true);  // sps_extension_present_flag
  w.flag(false).flag(true).flag(false).u(0, 5);
  // Acts as an end marker: an element read with the wrong length earlier on is likely to leave
  // something other than this 1 here.
  w.flag(true);  // inter_view_mv_vert_constraint_flag: the last bit read
  w.rbspTrailingBits();
  return TestBitWriter::nalUnit(NAL_UNIT_SPS, 0, 0, w.data());
}

// Turns on most optional parts at once, with the long-term count at its limit of 32.
TEST(SpsSynthetic, ValidSpsParsesToTheEnd) {
  SpsSpec s;
  s.pcm = true;
  s.numShortTermRps = 2;
  s.longTerm = true;
  s.numLongTerm = 32;
  s.scalingList = true;
  s.scalingPredDelta = 0;
  auto sps = parseSpsNal(writeSps(s));
  EXPECT_EQ(sps->getMaxCUWidth(), 64u);
  // Three halvings lead from the 64x64 CTU to the 8x8 coding block, and one more to the 4x4
  // transform, hence 4 here and 1 for the added depth.
  EXPECT_EQ(sps->getMaxCUDepth(), 4u);
  EXPECT_EQ(sps->getAddCuDepth(), 1);
  EXPECT_EQ(sps->getNumLongTermRefPicSPS(), 32u);
  EXPECT_EQ(sps->getLtRefPicPocLsbSps(31), 31u);
  EXPECT_EQ(sps->getRPSList()->getNumberOfReferencePictureSets(), 2);
  EXPECT_EQ(sps->getRPSList()->getReferencePictureSet(1)->getDeltaPOC(0), -1);
  EXPECT_TRUE(sps->getInterViewMvVertConstraintFlag());
  // Predicted from the default with delta 0: the default 8x8 intra list, DC 16.
  EXPECT_EQ(sps->getScalingList()->getScalingListAddress(1, 0)[63], 115);
  EXPECT_EQ(sps->getScalingList()->getScalingListDC(2, 0), 16);
}

// H.265 E.2.2: the NAL and VCL parameters of each sub-layer follow its cpb_cnt_minus1.
TEST(SpsSynthetic, HrdOfSeveralSubLayersReadsEachSubLayersCpbs) {
  SpsSpec s;
  s.maxSubLayersMinus1 = 2;
  s.hrd = true;
  s.cpbCntMinus1Layer0 = 1;
  auto sps = parseSpsNal(writeSps(s));
  const TComHRD* hrd = sps->getVuiParameters()->getHrdParameters();
  EXPECT_EQ(hrd->getCpbCntMinus1(0), 1u);
  EXPECT_EQ(hrd->getCpbCntMinus1(1), 0u);
  EXPECT_EQ(hrd->getCpbCntMinus1(2), 0u);
  for (int i = 0; i <= 2; i++) {
    // The CPB counts per sub-layer are 2, 1 and 1, matching the cpb_cnt_minus1 values checked
    // above.
    const uint32_t n = i == 0 ? 2 : 1;
    for (uint32_t j = 0; j < n; j++) {
      EXPECT_EQ(hrd->getBitRateValueMinus1(i, j, 0), 100u * (i + 1) + j) << i << " " << j;
      EXPECT_EQ(hrd->getBitRateValueMinus1(i, j, 1), 1000u * (i + 1) + j) << i << " " << j;
      EXPECT_EQ(hrd->getCbrFlag(i, j, 1), j == 1);
    }
  }
  EXPECT_FALSE(hrd->getFixedPicRateFlag(1));
  // The HRD data lies before this bit, so it also confirms that the right number of entries was
  // consumed.
  EXPECT_TRUE(sps->getInterViewMvVertConstraintFlag());
}

// One corrupted case. The name becomes part of the test name and so must be unique and made of
// letters and digits. The message is a regular expression searched for in the error output, so
// parentheses in it need escaping.
struct BadSps {
  const char* name;
  std::function<void(SpsSpec&)> change;
  const char* message;
};

// What a failing case prints of its parameter.
void PrintTo(const BadSps& c, std::ostream* os) {
  *os << c.name;
}

class SpsRangeCheck : public testing::TestWithParam<BadSps> {};

// The parse runs in a child process, which must end with exit status 2 and print the expected
// message. Death by a signal or a normal return fails the case.
TEST_P(SpsRangeCheck, EndsTheRunNamingTheValue) {
  SpsSpec s;
  GetParam().change(s);
  const auto nal = writeSps(s);
  EXPECT_EXIT(parseSpsNal(nal), testing::ExitedWithCode(2), GetParam().message);
}

// Each case starts from the valid default SPS and should break just the rule it names, or another
// check could fire first with a different message. Limits are mostly exceeded by the smallest
// step, such as 33 long-term pictures for 32.
const BadSps kBadSps[] = {
    {"LongTermCount",
     [](SpsSpec& s) {
       s.longTerm = true;
       s.numLongTerm = 33;
     },
     "num_long_term_ref_pics_sps = 33 exceeds 32"},
    {"CpbCount",
     [](SpsSpec& s) {
       s.hrd = true;
       s.cpbCntMinus1Layer0 = 32;
     },
     "cpb_cnt_minus1 = 32 exceeds 31"},
    {"ScalingPredDelta",
     [](SpsSpec& s) {
       // List 0 has no earlier list to refer to, so 0 is its only valid delta.
       s.scalingList = true;
       s.scalingPredDelta = 1;
     },
     "scaling_list_pred_matrix_id_delta = 1 exceeds matrixId 0"},
    {"Ctu128",
     [](SpsSpec& s) {
       // 1 + 3 + 3 = 7, a CTU of 128.
       s.log2MinCbMinus3 = 1;
       s.log2DiffMaxMinCb = 3;
       s.width = s.height = 128;
     },
     "gives a CTU larger than 64"},
    {"MinTuEqualsMinCu",
     [](SpsSpec& s) {
       // 1 + 2 = 3 makes the smallest transform 8x8, the same as the coding block. Lowering the
       // difference to 2 keeps the largest at 32x32, so that limit is not hit as well.
       s.log2MinTbMinus2 = 1;
       s.log2DiffMaxMinTb = 2;
     },
     "is not below the minimum coding block size"},
    {"TransformAbove32", [](SpsSpec& s) { s.log2DiffMaxMinTb = 4; }, "gives a transform larger than 32"},
    {"TransformDepth", [](SpsSpec& s) { s.maxTrDepthIntra = 5; }, "max_transform_hierarchy_depth_intra = 5"},
    {"PcmDeeperThanLuma",
     [](SpsSpec& s) {
       s.pcm = true;
       s.pcmBitDepthLumaMinus1 = 8;
     },
     "PCM luma bit depth 9 exceeds the luma bit depth 8"},
    {"PcmDeeperThanChroma",
     [](SpsSpec& s) {
       s.pcm = true;
       s.pcmBitDepthChromaMinus1 = 9;
     },
     "PCM chroma bit depth 10 exceeds"},
    {"BitDepth15", [](SpsSpec& s) { s.bitDepthLumaMinus8 = 7; }, "uiCode <= 6"},
    {"ConformanceWindowTooWide",
     [](SpsSpec& s) {
       // In 4:2:0 an offset unit is two luma samples, so 16 + 16 units crop 64 samples and leave
       // nothing of the width.
       s.confWin = true;
       s.confLeft = 16;
       s.confRight = 16;
     },
     "conformance window offsets \\(16, 16, 0, 0\\) do not fit the 64x64 picture"},
    {"ConformanceWindowHuge",
     [](SpsSpec& s) {
       s.confWin = true;
       // Doubled to luma samples this no longer fits a signed 32-bit integer, so the case covers
       // offsets whose arithmetic could wrap.
       s.confBottom = 0x7fffffff;
     },
     "do not fit the 64x64 picture"},
    {"ShortTermSets", [](SpsSpec& s) { s.numShortTermRps = 65; }, "uiCode <= 64"},
    {"SpsId", [](SpsSpec& s) { s.spsId = 16; }, "sps_seq_parameter_set_id = 16 exceeds 15"},
    {"ZeroWidth", [](SpsSpec& s) { s.width = 0; }, "pic_width_in_luma_samples = 0"},
    {"WidthNotMultipleOfMinCu", [](SpsSpec& s) { s.width = 60; }, "not a multiple of the minimum coding block size"},
};

INSTANTIATE_TEST_SUITE_P(Corrupted, SpsRangeCheck, testing::ValuesIn(kBadSps),
                         [](const testing::TestParamInfo<BadSps>& i) { return std::string(i.param.name); });

// pic_parameter_set_rbsp() with the given extension bits after the base part.
std::vector<uint8_t> writePps(const std::function<void(TestBitWriter&)>& extension, uint32_t numRefIdxMinus1 = 0) {
  // The optional parts of the base syntax are switched off. The callback must begin with
  // pps_extension_present_flag, as the base part stops just before it.
  TestBitWriter w;
  w.ue(0).ue(0).flag(false).flag(false).u(0, 3).flag(false).flag(false);
  w.ue(numRefIdxMinus1).ue(0).se(0).flag(false).flag(false).flag(false);
  w.se(0).se(0);
  w.flag(false).flag(false).flag(false).flag(false).flag(false).flag(false);  // no tiles, no WPP
  w.flag(true).flag(false).flag(false).flag(false).ue(0).flag(false);
  extension(w);
  w.rbspTrailingBits();
  return TestBitWriter::nalUnit(NAL_UNIT_PPS, 1, 0, w.data());
}

TEST(PpsSynthetic, ThreeDExtensionWithoutVpsEndsTheRun) {
  const auto nal = writePps([](TestBitWriter& w) {
    w.flag(true).flag(false).flag(false).flag(true).u(0, 5);  // 3D extension only
    w.flag(true).u(0, 6).u(0, 4);
  });
  // The null VPS has to be noticed and refused before the depth data is used.
  EXPECT_EXIT(parsePpsNal(nal, nullptr), testing::ExitedWithCode(2), "no VPS has been received");
}

TEST(PpsSynthetic, MultilayerExtensionAndPlainEnd) {
  auto pps = parsePpsNal(writePps([](TestBitWriter& w) {
    w.flag(true).flag(false).flag(true).flag(false).u(0, 5);
    w.flag(true);          // poc_reset_info_present_flag
    w.flag(true).u(5, 6);  // pps_infer_scaling_list_flag, ref layer 5
    // One reference layer entry: layer 1 with four scaled offsets, no region offsets, and four
    // phase values.
    w.ue(1).u(1, 6).flag(true).se(1).se(-1).se(2).se(-2).flag(false).flag(true).ue(0).ue(1).ue(2).ue(3);
    w.flag(false);  // colour_mapping_enabled_flag
  }));
  EXPECT_TRUE(pps->getPocResetInfoPresentFlag());
  EXPECT_EQ(pps->getPpsScalingListRefLayerId(), 5);
  EXPECT_EQ(pps->getDLT(), nullptr);
  auto plain = parsePpsNal(writePps([](TestBitWriter& w) { w.flag(false); }));
  EXPECT_FALSE(plain->getPpsMultilayerExtensionFlag());
  EXPECT_EQ(plain->getDLT(), nullptr);
  // Tiles are off, so this flag is not coded and must take its inferred value of 1.
  EXPECT_TRUE(plain->getLoopFilterAcrossTilesEnabledFlag());
}

TEST(PpsSynthetic, ReferenceIndexCountAbove15EndsTheRun) {
  // The value 15 would mean 16 active references; 14, meaning 15, is the highest accepted.
  const auto nal = writePps([](TestBitWriter& w) { w.flag(false); }, 15);
  EXPECT_EXIT(parsePpsNal(nal), testing::ExitedWithCode(2), "uiCode <= 14");
}

}  // namespace

namespace {

// Corrupted corpus parameter sets: every run either parses or ends with the check's exit
// status; never a crash, a hang or another status.
bool parsedOrRefused(int status) {
  // The exit status is meaningful only after WIFEXITED, so the order matters. A child killed by a
  // signal fails the first test.
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
}

TEST(ParameterSetRobustness, CorruptedCorpusSetsEndInAnOrderlyWay) {
  const char* streams[] = {"vui_hrd_sei_md5.hevc", "scaling_custom_md5.hevc", "b10_ra_b3_md5.hevc"};
  // A fixed seed makes each trial repeatable. The sequence runs on across streams and types, so
  // changing the list or the trial count changes the later corruptions.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    return seed >> 8;
  };
  for (const char* name : streams) {
    const auto units = readAllNalUnits(streamPath(name));
    for (int type : {NAL_UNIT_SPS, NAL_UNIT_PPS}) {
      std::vector<uint8_t> original;
      for (const auto& u : units)
        if (nalUnitTypeOf(u) == type) {
          original = u;
          break;
        }
      // The modulo operations below divide by size minus 2, which must not be zero.
      ASSERT_GT(original.size(), 4u);
      for (int trial = 0; trial < 40; trial++) {
        std::vector<uint8_t> nal = original;
        const int flips = 1 + static_cast<int>(next() % 4);
        // One to four single-bit flips. Two may hit the same bit and cancel out, which is harmless
        // because a successful parse is accepted too.
        for (int f = 0; f < flips; f++) {
          const size_t pos = 2 + next() % (nal.size() - 2);  // keep the NAL unit header
          nal[pos] ^= static_cast<uint8_t>(1u << (next() % 8));
        }
        // Every fifth trial is also cut to between 2 and size - 1 bytes, so the header stays and
        // at least one byte is lost.
        if (trial % 5 == 4) nal.resize(2 + next() % (nal.size() - 2));  // truncated
        // The explicit exit with 0 turns a completed parse into an exit status; without it the
        // statement would simply return, which counts as a failure here.
        EXPECT_EXIT(
            {
              if (type == NAL_UNIT_SPS)
                parseSpsNal(nal);
              else
                parsePpsNal(nal);
              std::exit(0);
            },
            parsedOrRefused, "")
            << name << " type " << type << " trial " << trial;
      }
    }
  }
}

}  // namespace
