// VPS syntax: hand-made VPS NAL units (two views; texture and depth; several output layer
// sets; camera parameters; VUI and bitstream-partition HRD), the corpus streams, and the
// refusal of counts and indices outside their tables.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "TLibCommon/TComHRD.h"
#include "TLibCommon/TComVPS.h"
#include "VpsTestBuilder.h"

using namespace vpstest;

namespace {

// Texture and depth of two views: nuh_layer_id 0 texture view 0, 1 depth view 0,
// 2 texture view 1, 3 depth view 1. Depth 0 and texture 1 depend on texture 0; depth 1 on
// depth 0 and texture 1. Layer sets {0,1} and {0,1,2,3}; default_output_layer_idc 1; one
// added output layer set over layer set 2 with texture 1 as its only output layer.
VpsDesc textureDepthDesc() {
  // The shared description brings two output layer sets without alternative-output flags; the
  // lines below replace its OLS list and DPB sizes and leave layers, dependencies and camera
  // parameters alone.
  VpsDesc d = vpstest::textureDepthDesc(false);
  // With layer set 0 there are three layer sets, so OLS 1 and 2 follow their layer sets and the
  // added one becomes OLS 3. For it the builder writes layer_set_idx_for_ols_minus1 in ceilLog2(3)
  // = 2 bits, and the value 1 selects layer set 2.
  d.numAddOlss = 1;
  d.defaultOutputLayerIdc = 1;
  d.ols = {
      OlsDesc{-1, {}, 2, {1, 3}, 1},           // OLS 1: layer set 1, output depth 0
      OlsDesc{-1, {}, 4, {1, 3, 2, 3}, 0},     // OLS 2: layer set 2, output depth 1
      OlsDesc{1, {0, 0, 1, 0}, 2, {1, 2}, 1},  // OLS 3: layer set 2, output texture 1
  };
  // The builder hands these out in order, one per necessary layer: two to OLS 1, four to OLS 2,
  // and the last two, 5 and 7, to OLS 3. Their distinct values let the test see at which positions
  // the parser stores them. A change of numNecessaryLayers above shifts the assignment.
  d.dpbSizes = {3, 3, 3, 3, 3, 3, 5, 7};
  return d;
}

}  // namespace

// The expected values come from the defaults of VpsDesc, so a change of a default there has to be
// carried over to this test.
TEST(VpsParse, TwoIndependentViews) {
  const VpsDesc d;  // two views, no inter-layer dependency, OLS 0 {0} and OLS 1 {0, 1}
  auto vps = parseVps(d);

  EXPECT_EQ(vps->getMaxLayersMinus1(), 1);
  EXPECT_EQ(vps->getMaxTLayers(), 1u);
  EXPECT_TRUE(vps->getTemporalNestingFlag());
  // The stream carries the value minus 1: 4 is sent and the getter returns 5. The extension's DPB
  // table further down is read without that addition.
  EXPECT_EQ(vps->getMaxDecPicBuffering(0), 5);
  EXPECT_EQ(vps->getNumReorderPics(0), 2);
  EXPECT_EQ(vps->getNumViews(), 2);
  EXPECT_EQ(vps->getViewId(0), 2);
  EXPECT_EQ(vps->getViewId(1), 5);
  EXPECT_EQ(vps->getViewIndex(1), 1);
  EXPECT_FALSE(vps->getDepthId(1));
  EXPECT_EQ(vps->getNumIndependentLayers(), 2);
  EXPECT_EQ(vps->getNumAddLayerSets(), 0);
  EXPECT_EQ(vps->getNumLayerSets(), 2);
  // Layer set 0 is not in the description but counts, so the one described set gives two layer
  // sets and, with no added OLS, two output layer sets.
  EXPECT_EQ(vps->getNumOutputLayerSets(), 2);
  EXPECT_EQ(vps->getTargetDecLayerIdList(1), (std::vector<int>{0, 1}));
  EXPECT_EQ(vps->getTargetOptLayerIdList(1), (std::vector<int>{0, 1}));
  // No index is written for OLS 0, so this 1 is inferred by the parser, while the 2 of OLS 1 below
  // is the second entry of its coded ptlIdx {1, 2}.
  EXPECT_EQ(vps->getProfileTierLevelIdx(0, 0), 1);
  EXPECT_EQ(vps->getProfileTierLevelIdx(1, 1), 2);
  EXPECT_EQ(vps->getVpsNumProfileTierLevelMinus1(), 2);
  EXPECT_EQ(vps->getPTL(1)->getGeneralPTL()->getProfileIdc(), 1u);  // inferred from structure 0
  EXPECT_EQ(vps->getPTL(2)->getGeneralPTL()->getProfileIdc(), 6u);
  EXPECT_TRUE(vps->getPocLsbNotPresentFlag(1));
  ASSERT_NE(vps->getRepFormat(0), nullptr);
  EXPECT_EQ(vps->getRepFormat(0)->getPicWidthVpsInLumaSamples(), 256);
  EXPECT_EQ(vps->getRepFormat(1), nullptr);
  // dpbSizes is empty here, and the builder then sends 3 for each necessary layer.
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsDecPicBufferingMinus1(1, 1, 0), 3);
  EXPECT_FALSE(vps->getVPSVUI()->getCrossLayerIrapAlignedFlag());  // no VPS VUI
  EXPECT_FALSE(vps->hasCamParTables());
}

TEST(VpsParse, TextureAndDepthOfTwoViews) {
  auto vps = parseVps(textureDepthDesc());

  EXPECT_EQ(vps->getNumViews(), 2);
  EXPECT_TRUE(vps->getDepthId(1));
  EXPECT_FALSE(vps->getDepthId(2));
  EXPECT_EQ(vps->getViewIndex(3), 1);
  EXPECT_EQ(vps->getViewId(3), 5);
  EXPECT_EQ(vps->getLayerIdInNuhForView(1, true), 3);
  EXPECT_EQ(vps->getLayerIdInNuhForView(1, false), 2);
  // View order index 2 does not exist among the two views, and the lookup answers -1 instead of a
  // layer id.
  EXPECT_EQ(vps->getLayerIdInNuhForView(2, false), -1);

  // Dependencies: depth 1 reaches texture 0 through texture 1 (and depth 0).
  EXPECT_EQ(vps->getDependencyFlag(3, 0), 1);
  // Texture 1 must not depend on depth 0 here. This is what leaves depth 0 out of the necessary
  // layers of OLS 3 below.
  EXPECT_EQ(vps->getDependencyFlag(2, 1), 0);
  ASSERT_EQ(vps->getNumDirectRefLayers(3), 2);
  EXPECT_EQ(vps->getIdDirectRefLayer(3, 0), 1);
  EXPECT_EQ(vps->getIdDirectRefLayer(3, 1), 2);
  ASSERT_EQ(vps->getNumRefListLayers(3), 1);  // depth references among the direct ones
  EXPECT_EQ(vps->getIdRefListLayer(3, 0), 1);
  ASSERT_EQ(vps->getNumRefListLayers(2), 1);
  EXPECT_EQ(vps->getIdRefListLayer(2, 0), 0);
  EXPECT_EQ(vps->getNumRefListLayers(1), 0);  // texture 0 is not a depth layer
  // This counts indirect references too: layer 3 refers to 1 and 2 directly and reaches 0 through
  // them, hence three. Seen from the other end, layer 0 has the three predicted layers 1, 2 and 3.
  EXPECT_EQ(vps->getNumRefLayers(3), 3);
  EXPECT_EQ(vps->getNumPredictedLayers(0), 3);
  ASSERT_EQ(vps->getNumIndependentLayers(), 1);
  EXPECT_EQ(vps->getNumLayersInTreePartition(0), 4);

  // Output layer sets.
  ASSERT_EQ(vps->getNumOutputLayerSets(), 4);
  // The coded layer_set_idx_for_ols_minus1 is 1, so the layer set is 1 + 1 = 2.
  EXPECT_EQ(vps->olsIdxToLsIdx(3), 2);
  EXPECT_EQ(vps->getTargetOptLayerIdList(1), (std::vector<int>{1}));
  EXPECT_EQ(vps->getTargetDecLayerIdList(1), (std::vector<int>{0, 1}));
  EXPECT_EQ(vps->getTargetOptLayerIdList(2), (std::vector<int>{3}));
  EXPECT_EQ(vps->getTargetDecLayerIdList(2), (std::vector<int>{0, 1, 2, 3}));
  // OLS 3 outputs layer 2 alone. That layer needs layer 0, so the decoded list is {0, 2} although
  // the layer set holds four layers, and layers 1 and 3 are not necessary.
  EXPECT_EQ(vps->getTargetOptLayerIdList(3), (std::vector<int>{2}));
  EXPECT_EQ(vps->getTargetDecLayerIdList(3), (std::vector<int>{0, 2}));
  EXPECT_FALSE(vps->getNecessaryLayerFlag(3, 1));
  // The two coded indices {1, 2} belong to the necessary positions 0 and 2. Position 1 is skipped
  // without consuming bits and keeps -1; reading an index for it would shift everything that
  // follows.
  EXPECT_EQ(vps->getProfileTierLevelIdx(3, 0), 1);
  EXPECT_EQ(vps->getProfileTierLevelIdx(3, 1), -1);  // not necessary
  EXPECT_EQ(vps->getProfileTierLevelIdx(3, 2), 2);
  EXPECT_TRUE(vps->getEffectiveAltOutputLayerFlag(3));
  EXPECT_FALSE(vps->getEffectiveAltOutputLayerFlag(2));

  // DPB sizes of OLS 3 are stored at the layer-set positions of its necessary layers
  // (0 and 2), not at their positions in TargetDecLayerIdList (0 and 1).
  const TComVpsDpbSizeTable* dpb = vps->getDpbSize();
  EXPECT_EQ(dpb->getMaxVpsDecPicBufferingMinus1(3, 0, 0), 5);
  EXPECT_EQ(dpb->getMaxVpsDecPicBufferingMinus1(3, 2, 0), 7);
  // The raw getter hands back the INT_MIN marker of an entry that was not sent, where the plain
  // getter ends the run, as the death test below shows.
  EXPECT_EQ(dpb->getMaxVpsDecPicBufferingMinus1Raw(3, 1, 0), INT_MIN);
  EXPECT_EQ(vps->getMaxVpsDecPicBufferingMinus1ForLayer(3, 2, 0), 7);
  EXPECT_EQ(vps->getLayerIdxInLayerSet(vps->olsIdxToLsIdx(3), 2), 2);

  // Camera parameters of view 1 towards view 0.
  ASSERT_TRUE(vps->hasCamParTables());
  EXPECT_EQ(vps->getCpPrecision(), 5);
  EXPECT_TRUE(vps->getCpPresentFlag(1));
  EXPECT_FALSE(vps->getCpPresentFlag(0));
  EXPECT_FALSE(vps->getCpInSliceSegmentHeaderFlag(1));
  EXPECT_EQ(vps->getCodedScale(1, 0, 0), 515);
  // The builder sends 518 as the sum, so the stored inverse scale is 518 - 515 = 3. The inverse
  // offset follows the same way: -4 - (-2) = -2.
  EXPECT_EQ(vps->getCodedScale(1, 1, 0), 3);  // inv_scale_plus_scale - scale
  EXPECT_EQ(vps->getCodedOffset(1, 0, 0), -2);
  EXPECT_EQ(vps->getCodedOffset(1, 1, 0), -2);
  // A view order index beyond NumViews (but within the 63 views) reads as absent.
  EXPECT_FALSE(vps->getCpPresentFlag(40));
  // Reading beyond the views must not end the run; an absent parameter set gives zero.
  EXPECT_EQ(vps->getCodedScale(40, 0, 0), 0);
}

TEST(VpsParseDeathTest, DpbSizeNotSentForPositionEndsTheRun) {
  auto vps = parseVps(textureDepthDesc());
  // Position 1 of OLS 3 is depth 0, which is not necessary and has no DPB size. The statement runs
  // in a child process, which has to exit with code 2. The text is a regular expression matched
  // against stderr, so the brackets are escaped.
  EXPECT_EXIT(vps->getDpbSize()->getMaxVpsDecPicBufferingMinus1(3, 1, 0), testing::ExitedWithCode(2),
              "m_maxVpsDecPicBufferingMinus1\\[i\\]\\[k\\]\\[j\\] >= 0");
}

TEST(VpsParse, SplittingFlagTakesDimensionIdsFromLayerIdBits) {
  VpsDesc d = textureDepthDesc();
  d.splitting = true;
  // The lengths are paired by position with the scalability types, here depth first and view order
  // index second. The last length is not sent: 6 - 1 = 5 bits remain for it, which is the 5
  // checked below.
  d.dimIdLen = {1};  // depth in bit 0; the view order index takes bits 1..5
  d.nuhLayerIdPresent = true;
  d.nuhIds = {0, 1, 2, 3};
  auto vps = parseVps(d);
  EXPECT_EQ(vps->getDimensionIdLen(1), 5);
  // Layer id 3 is 000011b: bit 0 gives depth 1 and bits 1..5 give view 1. Layer id 2 is 000010b,
  // so depth 0 and view 1. The builder does not write dimensionIds when splitting is set, so these
  // values can come from the layer ids alone.
  EXPECT_EQ(vps->getDimensionId(3, 0), 1);
  EXPECT_EQ(vps->getDimensionId(3, 1), 1);
  EXPECT_EQ(vps->getDimensionId(2, 0), 0);
  EXPECT_EQ(vps->getDimensionId(2, 1), 1);
  EXPECT_EQ(vps->getLayerIdInNuhForView(0, true), 1);
  EXPECT_EQ(vps->getNumViews(), 2);
}

// Three types with splitting: two lengths are sent and the third takes the rest of the
// six bits, so the dimension ids are bit fields of nuh_layer_id 45 = 101101b.
TEST(VpsParse, SplittingWithThreeTypes) {
  VpsDesc d;
  d.splitting = true;
  d.scalabilityTypes = {DEPTH_ID, VIEW_ORDER_INDEX, DEPENDENCY_ID};
  d.dimIdLen = {1, 2};
  d.nuhLayerIdPresent = true;
  // The ids are sparse, so nuh_layer_id 45 sits at VPS index 1. This keeps apart getters that take
  // a layer id from those that take an index.
  d.nuhIds = {0, 45};
  d.layerSets = {{0, 45}};
  auto vps = parseVps(d);
  EXPECT_EQ(vps->getDimensionIdLen(2), 3);
  // Read from the low end, 101101b splits into 1 (depth), 10b = 2 (view order index) and 101b = 5
  // (dependency id), with lengths 1, 2 and 3.
  EXPECT_TRUE(vps->getDepthId(45));
  EXPECT_EQ(vps->getViewIndex(45), 2);
  EXPECT_EQ(vps->getDependencyId(45), 5);
  EXPECT_EQ(vps->getLayerIdInVps(45), 1);
  EXPECT_EQ(vps->getTargetDecLayerIdList(1), (std::vector<int>{0, 45}));
}

// Without sub-layer ordering information, and with sub_layer_flag_info_present_flag clear
// in dpb_size(), the higher sub-layers carry the values of sub-layer 0.
TEST(VpsParse, SubLayersCopySubLayerZero) {
  VpsDesc d;
  d.maxSubLayersMinus1 = 2;
  // OLS 1 has two necessary layers, so position 0 gets 6 and position 1 gets 7. With differing
  // values a copy across sub-layers cannot be confused with a copy across layers.
  d.dpbSizes = {6, 7};
  auto vps = parseVps(d);
  EXPECT_EQ(vps->getMaxTLayers(), 3u);
  EXPECT_EQ(vps->getMaxDecPicBuffering(2), 5);
  EXPECT_EQ(vps->getNumReorderPics(2), 2);
  EXPECT_EQ(vps->getMaxSubLayersInLayerSetMinus1(1), 2);
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsDecPicBufferingMinus1(1, 1, 2), 7);
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsDecPicBufferingMinus1(1, 0, 1), 6);
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsLatencyIncreasePlus1(1, 2), 1);
  // The copied values do not turn the flag on: it still tells that nothing was sent for sub-layer
  // 2.
  EXPECT_FALSE(vps->getDpbSize()->getSubLayerDpbInfoPresentFlag(1, 2));
}

// A single layer with one profile_tier_level structure: the index of the necessary layer
// of OLS 1 is 0 and no bits are read for it.
TEST(VpsParse, SingleProfileTierLevelGivesIndexZero) {
  VpsDesc d;
  // All lists that describe a second layer by default have to shrink together, since the builder
  // writes dimension ids, view ids and OLS entries straight from them.
  d.nuhIds = {0};
  d.layerSets = {{0}};
  d.dimensionIds = {{0}};
  d.viewIdLen = 0;
  d.viewIdVal = {};
  d.extraPtlProfiles = {};
  // The override is needed: with an internal base layer the builder would otherwise derive 2 - 1 +
  // 0 = 1 and announce a second structure.
  d.numPtlMinus1Coded = 0;
  d.ols = {OlsDesc{-1, {}, 1, {}, -1}};
  auto vps = parseVps(d);
  EXPECT_EQ(vps->getProfileTierLevelIdx(0, 0), 0);
  EXPECT_EQ(vps->getProfileTierLevelIdx(1, 0), 0);
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsDecPicBufferingMinus1(1, 0, 0), 3);
}

TEST(VpsParse, LaterRepFormatInheritsChromaAndBitDepth) {
  VpsDesc d;
  RepFormatDesc f0;
  f0.bitDepthLumaMinus8 = 2;
  f0.bitDepthChromaMinus8 = 2;
  RepFormatDesc f1;
  f1.width = 128;
  f1.height = 72;
  // With the flag clear the builder sends neither chroma format nor bit depths for format 1. The
  // checks below therefore expect chroma 1 and bit depth 2 taken from format 0, next to the
  // format's own 128 x 72 size.
  f1.chromaAndBitDepthPresent = false;
  f1.confWin = {1, 2, 3, 4};
  d.repFormats = {f0, f1};
  d.repFormatIdxPresent = true;
  // The list begins at layer 1 because the base layer is internal. Layer 0 has no coded index and
  // reads as 0.
  d.repFormatIdx = {1};
  auto vps = parseVps(d);
  ASSERT_NE(vps->getRepFormat(1), nullptr);
  const TComRepFormat* f = vps->getRepFormat(1);
  EXPECT_EQ(f->getPicWidthVpsInLumaSamples(), 128);
  EXPECT_EQ(f->getChromaFormatVpsIdc(), 1);
  EXPECT_EQ(f->getBitDepthVpsLumaMinus8(), 2);
  EXPECT_EQ(f->getBitDepthVpsChromaMinus8(), 2);
  EXPECT_EQ(f->getConfWinVpsBottomOffset(), 4);
  EXPECT_EQ(vps->getVpsRepFormatIdx(1), 1);
  EXPECT_EQ(vps->getVpsRepFormatIdx(0), 0);
}

// With more layers than the 4-bit count can name and the index flag clear, every layer
// has a video_signal_info() of its own.
TEST(VpsParse, InferredVideoSignalInfoCountCoversEveryLayer) {
  VpsDesc d;
  // A 4-bit count minus 1 reaches 15 and so names at most 16 entries; 18 layers exceed that and
  // need the inferred count.
  const int numLayers = 18;
  d.nuhIds.clear();
  d.dimensionIds.clear();
  d.viewIdVal.clear();
  for (int i = 0; i < numLayers; i++) {
    d.nuhIds.push_back(i);
    d.dimensionIds.push_back({i});
    d.viewIdVal.push_back(i);
  }
  // Five bits hold dimension and view ids up to 31, enough for the largest one here, 17.
  d.dimIdLen = {5};
  d.viewIdLen = 5;
  d.layerSets = {};
  d.extraPtlProfiles = {};
  d.ols = {};
  d.vui = true;
  auto vps = parseVps(d);
  const TComVPSVUI* vui = vps->getVPSVUI();
  EXPECT_EQ(vui->getVpsNumVideoSignalInfoMinus1(), numLayers - 1);
  ASSERT_NE(vui->getVideoSignalInfo(numLayers - 1), nullptr);
  // The builder gives entry i the colour primaries 1 + i % 8, so entry 17 must read 2. A parser
  // that stopped at 16 entries would have no such entry.
  EXPECT_EQ(vui->getVideoSignalInfo(numLayers - 1)->getColourPrimariesVps(), 1 + (numLayers - 1) % 8);
  EXPECT_EQ(vui->getVpsVideoSignalInfoIdx(numLayers - 1), numLayers - 1);
  EXPECT_EQ(vui->getVideoSignalInfo(numLayers), nullptr);
  EXPECT_TRUE(vui->getCrossLayerIrapAlignedFlag());
  EXPECT_EQ(vps->getNumIndependentLayers(), numLayers);
}

TEST(VpsParse, BitstreamPartitionHrd) {
  VpsDesc d;
  // The partition HRD is accepted only with timing information present; the BspWithoutTiming case
  // below covers the refusal.
  d.timingInfo = true;
  d.vui = true;
  d.bspHrd = true;
  d.bsp.numAddHrdParams = 2;
  d.bsp.schemes = {{1, 1}};  // OLS 1: one signalled scheme of two partitions
  d.bsp.numBspSchedulesMinus1 = 1;
  d.bsp.bspSchedIdx = 3;
  auto vps = parseVps(d);
  const TComVpsVuiBspHrdParameters* bsp = vps->getVPSVUI()->getVpsVuiBspHrdParameters();
  ASSERT_NE(bsp, nullptr);
  EXPECT_EQ(bsp->getVpsNumAddHrdParams(), 2);
  EXPECT_TRUE(bsp->getHrdParametersVps(1)->getFixedPicRateFlag(0));
  EXPECT_EQ(bsp->getNumSignalledPartitioningSchemes(1), 1);
  EXPECT_EQ(bsp->getNumPartitionsInSchemeMinus1(1, 0), 1);  // default scheme: one partition per layer
  // In the default scheme partition 1 holds layer 1 and not layer 0. The builder sets all
  // inclusion flags of a signalled scheme, so these two results cannot stem from the coded scheme
  // 1.
  EXPECT_TRUE(bsp->getLayerIncludedInPartitionFlag(1, 0, 1, 1));
  EXPECT_FALSE(bsp->getLayerIncludedInPartitionFlag(1, 0, 1, 0));
  EXPECT_EQ(bsp->getNumPartitionsInSchemeMinus1(1, 1), 1);
  EXPECT_EQ(bsp->getNumBspSchedulesMinus1(1, 1, 0), 1);
  EXPECT_EQ(bsp->getBspSchedIdx(1, 1, 0, 1, 1), 3);
}

TEST(VpsParse, WithoutExtensionOnlyTheSignalledLayerSetsExist) {
  VpsDesc d;
  d.nuhIds = {0};
  d.layerSets = {{0}};
  // The builder stops right after this flag, so views, profile structures and output layer sets of
  // the description are not sent. The getters must then report their empty state, such as 0 views
  // and -1 for the profile count.
  d.extension = false;
  auto vps = parseVps(d);
  EXPECT_FALSE(vps->getVpsExtensionFlag());
  EXPECT_EQ(vps->getNumLayerSets(), 2);
  EXPECT_EQ(vps->getNumViews(), 0);
  EXPECT_EQ(vps->getNumIndependentLayers(), 0);
  EXPECT_EQ(vps->getVpsNumProfileTierLevelMinus1(), -1);
  EXPECT_TRUE(vps->getTargetDecLayerIdList(0).empty());
  EXPECT_EQ(vps->getNumLayersInIdList(1), 1);
}

// ---------------------------------------------------------------------------------------
// Counts and indices out of range: each case changes one value of a valid VPS.

struct BadVpsCase {
  // Becomes the suffix of the test name, so it has to be unique and made of letters and digits.
  const char* name;
  // A plain function pointer, which a lambda converts to only when it captures nothing.
  void (*mutate)(VpsDesc&);
  // A regular expression searched in the child's stderr: brackets, parentheses, plus signs and
  // bars of the expected text need escaping.
  const char* message;
};

// What a failing case prints of its parameter.
void PrintTo(const BadVpsCase& c, std::ostream* os) {
  *os << c.name;
}

class VpsRangeDeathTest : public testing::TestWithParam<BadVpsCase> {};

TEST_P(VpsRangeDeathTest, EndsTheRunNamingTheValue) {
  // Each case starts from a fresh valid description, so the mutations do not add up.
  VpsDesc d = textureDepthDesc();
  GetParam().mutate(d);
  // The NAL unit is built in the parent, which leaves the parsing as the one statement expected to
  // end the child process.
  const std::vector<uint8_t> nal = TestBitWriter::nalUnit(NAL_UNIT_VPS, 0, 0, buildVpsRbsp(d));
  EXPECT_EXIT(parseVpsNalUnit(nal), testing::ExitedWithCode(2), GetParam().message);
}

// The parser ends at the first value it refuses, so a case must leave everything sent before its
// bad value valid. What the builder writes after it need not fit.
const BadVpsCase kBadVpsCases[] = {
    {"MaxSubLayers", [](VpsDesc& d) { d.maxSubLayersMinus1 = 7; }, "uiCode\\+1 <= MAX_TLAYER"},
    {"TemporalNesting", [](VpsDesc& d) { d.temporalIdNesting = false; },
     "pcVPS->getMaxTLayers\\(\\)>1\\|\\|pcVPS->getTemporalNestingFlag\\(\\)"},
    {"Reserved16Bits", [](VpsDesc& d) { d.reserved0xffff = 0xfffe; }, "uiCode == 0xffff"},
    {"PtlIdxInference", [](VpsDesc& d) { d.numPtlMinus1Coded = 0; }, "ptlIdx == 0"},
    {"MaxLayerId", [](VpsDesc& d) { d.vpsMaxLayerId = 63; }, "getVpsMaxLayerId\\(\\) < MAX_VPS_NUH_LAYER_ID_PLUS1"},
    {"VpsDpbSize", [](VpsDesc& d) { d.decPicBufferingMinus1 = 16; }, "vps_max_dec_pic_buffering_minus1\\[0\\] = 16"},
    {"NumLayerSets", [](VpsDesc& d) { d.numLayerSetsMinus1Coded = 1024; }, "vps_num_layer_sets_minus1 = 1024"},
    {"NumAddLayerSets",
     [](VpsDesc& d) {
       d.directDeps = {};              // four independent layers
       d.numAddLayerSetsCoded = 1022;  // 2 signalled + 1022 > 1024 rows
     },
     "num_add_layer_sets = 1022"},
    {"LayerIdInNuh",
     [](VpsDesc& d) {
       d.nuhLayerIdPresent = true;
       d.nuhIds = {0, 1, 2, 63};
       // Without this the builder would announce the largest id, 63, as vps_max_layer_id, and the
       // run would end at the check of the MaxLayerId case.
       d.vpsMaxLayerId = 3;
     },
     "layer_id_in_nuh\\[3\\] = 63"},
    {"LayerIdInNuhNotIncreasing",
     [](VpsDesc& d) {
       d.nuhLayerIdPresent = true;
       d.nuhIds = {0, 2, 2, 3};
     },
     "layer_id_in_nuh\\[2\\] = 2 does not exceed"},
    {"ViewOrderIndex",
     [](VpsDesc& d) {
       // The wider field lets 63 be sent as a plain dimension id. Layer 2 is the first to carry
       // it, so the message names layer 2 and not layer 3.
       d.dimIdLen = {1, 7};
       d.dimensionIds = {{0, 0}, {1, 0}, {0, 63}, {1, 63}};
     },
     "view order index 63 of layer 2"},
    {"SplittingLengths",
     [](VpsDesc& d) {
       d.splitting = true;
       // The one coded length already uses all six bits of nuh_layer_id and leaves none for the
       // view order index.
       d.dimIdLen = {6};
     },
     "lengths add up to 6 bits"},
    {"NumProfileTierLevels", [](VpsDesc& d) { d.numPtlMinus1Coded = 1024; },
     "vps_num_profile_tier_level_minus1 = 1024"},
    {"NumAddOlss", [](VpsDesc& d) { d.numAddOlss = 3070; }, "num_add_olss = 3070"},
    {"LayerSetIdxForOls", [](VpsDesc& d) { d.ols[2].layerSetIdxForOlsMinus1 = 2; },
     "layer_set_idx_for_ols_minus1\\[3\\] = 2"},
    {"NoOutputLayer",
     [](VpsDesc& d) {
       d.ols[2].outputLayerFlags = {0, 0, 0, 0};
     },
     "getNumOutputLayersInOutputLayerSet\\( i \\) > 0"},
    {"NumRepFormats", [](VpsDesc& d) { d.numRepFormatsMinus1Coded = 63; }, "vps_num_rep_formats_minus1 = 63"},
    {"RepFormatIdx",
     [](VpsDesc& d) {
       // Three formats make the index ceilLog2(3) = 2 bits wide, so 3 can be sent although the
       // last valid index is 2. With two formats the index would have a single bit.
       d.repFormats = {RepFormatDesc{}, RepFormatDesc{}, RepFormatDesc{}};
       d.repFormatIdxPresent = true;
       d.repFormatIdx = {1, 3, 0};
     },
     "vps_rep_format_idx\\[2\\] = 3"},
    {"FirstRepFormatWithoutBitDepth", [](VpsDesc& d) { d.repFormats[0].chromaAndBitDepthPresent = false; },
     "i != 0 \\|\\| m_chromaAndBitDepthVpsPresentFlag"},
    {"OlsDpbSize",
     [](VpsDesc& d) {
       // The second value falls on position 1 of OLS 1. The positions beyond this list get the
       // builder's 3.
       d.dpbSizes = {3, 16};
     },
     "max_vps_dec_pic_buffering_minus1\\[1\\]\\[1\\]\\[0\\] = 16"},
    {"DirectDepTypeLen", [](VpsDesc& d) { d.directDepTypeLenMinus2 = 31; }, "direct_dep_type_len_minus2 = 31"},
    {"VideoSignalInfoIdx",
     [](VpsDesc& d) {
       d.vui = true;
       d.videoSignalInfoIdxPresent = true;
       // Two entries exist, so index 2 of layer 2 is one past the end while the indices of layers
       // 0 and 1 are valid.
       d.numVideoSignalInfoMinus1 = 1;
       d.videoSignalInfoIdx = {0, 1, 2, 0};
     },
     "vps_video_signal_info_idx\\[2\\] = 2"},
    {"BspWithoutTiming",
     [](VpsDesc& d) {
       d.vui = true;
       d.bspHrd = true;
     },
     "getTimingInfoPresentFlag\\(\\) == 1"},
    {"BspNumAddHrdParams",
     [](VpsDesc& d) {
       d.timingInfo = d.vui = d.bspHrd = true;
       // The builder writes at most four of the announced structures, since the parser has to end
       // at the count itself.
       d.bsp.numAddHrdParams = 1025;
     },
     "vps_num_add_hrd_params = 1025"},
    {"BspPartitioningSchemes",
     [](VpsDesc& d) {
       d.timingInfo = d.vui = d.bspHrd = true;
       d.bsp.numAddHrdParams = 1;
       d.bsp.schemes = {{17}};
     },
     "num_signalled_partitioning_schemes\\[1\\] = 17"},
    {"BspPartitionsInScheme",
     [](VpsDesc& d) {
       d.timingInfo = d.vui = d.bspHrd = true;
       d.bsp.numAddHrdParams = 1;
       d.bsp.schemes = {{1, 2}};  // layer set 1 has two layers
     },
     "num_partitions_in_scheme_minus1\\[1\\]\\[1\\] = 2"},
    {"BspSchedules",
     [](VpsDesc& d) {
       d.timingInfo = d.vui = d.bspHrd = true;
       d.bsp.numAddHrdParams = 1;
       // No scheme is signalled, so the schedule count belongs to the default scheme 0, as the
       // indices in the message show.
       d.bsp.schemes = {{0}};
       d.bsp.numBspSchedulesMinus1 = 32;
     },
     "num_bsp_schedules_minus1\\[1\\]\\[0\\]\\[0\\] = 32"},
    {"BspSchedIdx",
     [](VpsDesc& d) {
       d.timingInfo = d.vui = d.bspHrd = true;
       d.bsp.numAddHrdParams = 1;
       d.bsp.schemes = {{0}};
       d.bsp.bspSchedIdx = 32;
     },
     "bsp_sched_idx\\[1\\]\\[0\\]\\[0\\]\\[0\\]\\[0\\] = 32"},
    {"CpPrecision", [](VpsDesc& d) { d.cpPrecision = 6; }, "cp_precision = 6"},
    {"CpScale",
     [](VpsDesc& d) {
       // The signed Exp-Golomb code can carry 40000, so the refusal has to come from a range check
       // on the value read.
       d.camPars = {{40000, 0, 0, 0}};
     },
     "camera parameter 40000 of view 1"},
};

INSTANTIATE_TEST_SUITE_P(Counts, VpsRangeDeathTest, testing::ValuesIn(kBadVpsCases),
                         [](const testing::TestParamInfo<BadVpsCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Corpus streams.

TEST(VpsParse, MultiviewCorpusStream) {
  auto vps = parseFirstVpsOfStream(std::string(VENTRIX_TEST_DATA) + "/streams-multilayer/mvhevc_2view.265");
  // The helper returns null when the file cannot be opened or holds no VPS; the assertion stops
  // the test before the pointer is used.
  ASSERT_NE(vps, nullptr);
  // Values of mvhevc_2view.vps.txt.
  EXPECT_EQ(vps->getMaxLayersMinus1(), 1);
  EXPECT_EQ(vps->getMaxDecPicBuffering(0), 5);
  EXPECT_EQ(vps->getNumReorderPics(0), 2);
  EXPECT_EQ(vps->getMaxLatencyIncreasePlus1(0), 4);
  EXPECT_EQ(vps->getNumViews(), 2);
  EXPECT_EQ(vps->getViewIdLen(), 3);
  EXPECT_EQ(vps->getViewId(0), 2);
  EXPECT_EQ(vps->getViewId(1), 5);
  EXPECT_EQ(vps->getNumIndependentLayers(), 2);
  EXPECT_EQ(vps->getVpsNumProfileTierLevelMinus1(), 2);
  EXPECT_EQ(vps->getPTL(2)->getGeneralPTL()->getProfileIdc(), 6u);
  EXPECT_EQ(vps->getPTL(1)->getGeneralPTL()->getLevelIdc(), 60u);
  EXPECT_EQ(vps->getNumOutputLayerSets(), 2);
  EXPECT_EQ(vps->getTargetDecLayerIdList(1), (std::vector<int>{0, 1}));
  EXPECT_EQ(vps->getProfileTierLevelIdx(1, 1), 2);
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsDecPicBufferingMinus1(1, 0, 0), 4);
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsNumReorderPics(1, 0), 2);
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsLatencyIncreasePlus1(1, 0), 4);
  EXPECT_TRUE(vps->getPocLsbNotPresentFlag(1));
  EXPECT_FALSE(vps->getVpsVuiPresentFlag());
  EXPECT_FALSE(vps->hasCamParTables());
}

TEST(VpsParse, TextureDepthCorpusStream) {
  auto vps = parseFirstVpsOfStream(std::string(VENTRIX_TEST_DATA) + "/streams-multilayer/3dhevc_2view_texdepth.265");
  ASSERT_NE(vps, nullptr);
  // Values of 3dhevc_2view_texdepth.vps.txt.
  EXPECT_EQ(vps->getMaxLayersMinus1(), 3);
  EXPECT_EQ(vps->getVpsNumLayerSetsMinus1(), 3);
  EXPECT_EQ(vps->getLayerSetLayerIdList(2), (std::vector<int>{0, 2, 3}));
  EXPECT_TRUE(vps->getScalabilityMaskFlag(DEPTH_ID));
  EXPECT_TRUE(vps->getScalabilityMaskFlag(VIEW_ORDER_INDEX));
  EXPECT_TRUE(vps->getDepthId(3));
  EXPECT_EQ(vps->getViewIndex(2), 1);
  EXPECT_EQ(vps->getNumViews(), 2);
  EXPECT_EQ(vps->getNumIndependentLayers(), 4);
  EXPECT_EQ(vps->getPTL(3)->getGeneralPTL()->getProfileIdc(), 8u);
  EXPECT_EQ(vps->getNumOutputLayerSets(), 4);
  EXPECT_EQ(vps->getTargetOptLayerIdList(2), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(vps->getProfileTierLevelIdx(3, 1), 3);
  EXPECT_EQ(vps->getProfileTierLevelIdx(3, 2), 2);
  EXPECT_EQ(vps->getDpbSize()->getMaxVpsDecPicBufferingMinus1(3, 3, 0), 3);
  ASSERT_TRUE(vps->hasCamParTables());
  EXPECT_EQ(vps->getCpPrecision(), 5);
  EXPECT_FALSE(vps->getCpPresentFlag(0));
  EXPECT_TRUE(vps->getCpPresentFlag(1));
  EXPECT_FALSE(vps->getCpInSliceSegmentHeaderFlag(1));
  EXPECT_EQ(vps->getCodedScale(1, 0, 0), 515);
  EXPECT_EQ(vps->getCodedOffset(1, 0, 0), -2);
  // This stream codes 3 as the sum, so subtracting the scale 515 gives -512; the hand-made VPS
  // above codes 518 and gets 3. The offset is likewise -2 - (-2) = 0.
  EXPECT_EQ(vps->getCodedScale(1, 1, 0), 3 - 515);
  EXPECT_EQ(vps->getCodedOffset(1, 1, 0), -2 - -2);
}

TEST(VpsParse, ExternalTwoLayerStreams) {
  for (const char* name : {"B020.265", "B021.265", "B025.265"}) {
    SCOPED_TRACE(name);
    auto vps = parseFirstVpsOfStream(std::string(VENTRIX_TEST_DATA) + "/external/multilayer/" + name);
    ASSERT_NE(vps, nullptr);
    EXPECT_TRUE(vps->getVpsExtensionFlag());
    EXPECT_EQ(vps->getMaxLayersMinus1(), 1);
    EXPECT_GE(vps->getNumOutputLayerSets(), 2);
    const std::vector<int> all = vps->getTargetDecLayerIdList(vps->getNumOutputLayerSets() - 1);
    EXPECT_FALSE(all.empty());
  }
}

// The VPS of every stream of the corpus parses, and its layer report prints.
TEST(VpsParse, EveryCorpusStream) {
  namespace fs = std::filesystem;
  // Missing directories are skipped, so the count is what makes the test fail when no stream was
  // found at all.
  int numStreams = 0;
  for (const char* dir :
       {"streams", "streams-multilayer", "external/hevc-v1", "external/hevc-v1/small-streams", "external/multilayer"}) {
    const fs::path path = fs::path(VENTRIX_TEST_DATA) / dir;
    if (!fs::is_directory(path)) continue;
    // The iteration does not descend into subdirectories, which is why small-streams has its own
    // entry in the list.
    for (const auto& entry : fs::directory_iterator(path)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".265" && ext != ".hevc" && ext != ".h265") continue;
      SCOPED_TRACE(entry.path().string());
      auto vps = parseFirstVpsOfStream(entry.path().string());
      ASSERT_NE(vps, nullptr);
      // The capture keeps the reports out of the test log and makes them searchable. It has to be
      // closed by GetCapturedStdout before the next stream, as GoogleTest permits one stdout
      // capture at a time.
      testing::internal::CaptureStdout();
      vps->printScalabilityIds();
      vps->printLayerDependencies();
      vps->printLayerSets();
      vps->printPtli();
      EXPECT_NE(testing::internal::GetCapturedStdout().find("PTLI"), std::string::npos);
      numStreams++;
    }
  }
  EXPECT_GT(numStreams, 0);
}
