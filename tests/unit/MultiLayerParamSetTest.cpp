// Parameter sets of the two-layer corpus streams: multi-layer SPSs completed from the VPS,
// PPSs (with their 3D extension) parsed against it, and the depth lookup table.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "ParamSetTestUtil.h"
#include "TLibCommon/TComDLT.h"
#include "TLibCommon/TComReferencePictureSet.h"
#include "TLibCommon/TComVPS.h"
#include "TestBitWriter.h"
#include "VpsTestBuilder.h"

using namespace paramset_test;

namespace {

std::string multilayerPath(const std::string& name) {
  return std::string(VENTRIX_TEST_DATA) + "/streams-multilayer/" + name;
}

std::unique_ptr<TComVPS> parseVpsNal(const std::vector<uint8_t>& nal) {
  ReadNal rn(nal);
  auto vps = std::make_unique<TComVPS>();
  TDecCavlc cavlc;
  cavlc.setBitstream(rn.nalu.m_bitstream.get());
  cavlc.parseVideoParameterSet(vps.get());
  return vps;
}

struct StreamCase {
  const char* file;
  int numLayers;
};

// What a failing case prints of its parameter.
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.file;
}

class MultiLayerStream : public testing::TestWithParam<StreamCase> {};

TEST_P(MultiLayerStream, SpsOfEveryLayerIsCompletedFromTheVps) {
  const auto units = readAllNalUnits(multilayerPath(GetParam().file));
  ASSERT_FALSE(units.empty());
  std::unique_ptr<TComVPS> vps;
  int numSps = 0, numPps = 0;
  for (const auto& u : units) {
    const int type = nalUnitTypeOf(u);
    if (type == NAL_UNIT_VPS) {
      vps = parseVpsNal(u);
    } else if (type == NAL_UNIT_SPS) {
      ASSERT_NE(vps, nullptr);
      auto sps = parseSpsNal(u);
      // The streams share one SPS of layer 0 between all layers.
      const int olsIdx = vps->getNumOutputLayerSets() - 1;
      for (int layer = 0; layer < GetParam().numLayers; layer++) {
        const int layerId = vps->getLayerIdInNuh(layer);
        sps->inferRepFormat(vps.get(), layerId);
        sps->inferDpbSizesFromVps(vps.get(), olsIdx, layerId);
        if (sps->getVuiParametersPresentFlag()) sps->inferVideoSignalInfo(vps.get(), layerId);
        EXPECT_EQ(sps->getPicWidthInLumaSamples(), 256u) << "layer " << layerId;
        EXPECT_EQ(sps->getPicHeightInLumaSamples(), 144u) << "layer " << layerId;
        EXPECT_EQ(sps->getBitDepthY(), 8);
        EXPECT_TRUE(sps->getConformanceWindow().getScaledFlag());
        sps->assertRpsSizes(vps.get());
      }
      numSps++;
    } else if (type == NAL_UNIT_PPS) {
      ASSERT_NE(vps, nullptr);
      auto pps = parsePpsNal(u, vps.get());
      if (pps->getPps3dExtensionFlag()) {
        ASSERT_NE(pps->getDLT(), nullptr);
        const TComDLT* dlt = pps->getDLT();
        for (int i = 0; i < MAX_NUM_LAYERS; i++) {
          if (!dlt->getUseDLTFlag(i)) continue;
          // A table maps each of its values to its own index and back.
          const auto values = dlt->getDepthValues(i);
          for (size_t k = 0; k < values.size(); k++) {
            EXPECT_EQ(dlt->getDepthIndex(i, values[k]), static_cast<int>(k));
            EXPECT_EQ(dlt->getDepthValue(i, static_cast<int>(k)), values[k]);
          }
        }
      }
      numPps++;
    }
  }
  EXPECT_GE(numSps, 1);
  ASSERT_NE(vps, nullptr);
  EXPECT_EQ(vps->getMaxLayersMinus1() + 1, GetParam().numLayers);
  EXPECT_GE(numPps, 1);
}

INSTANTIATE_TEST_SUITE_P(Corpus, MultiLayerStream,
                         testing::Values(StreamCase{"mvhevc_2view.265", 2},
                                         StreamCase{"3dhevc_2view_texdepth.265", 4}));

// The parameter sets of a two-layer conformance stream whose layer-1 SPS is sent in the
// multi-layer form.
TEST(MultiLayerSps, ConformanceStreamLayerOneTakesFormatAndDpbFromTheVps) {
  const auto units = readAllNalUnits(std::string(VENTRIX_TEST_DATA) + "/data/paramsets/B025_paramsets.265");
  ASSERT_EQ(units.size(), 5u);
  std::unique_ptr<TComVPS> vps;
  int checked = 0;
  for (const auto& u : units) {
    if (nalUnitTypeOf(u) == NAL_UNIT_VPS) vps = parseVpsNal(u);
    if (nalUnitTypeOf(u) == NAL_UNIT_PPS) parsePpsNal(u, vps.get());
    if (nalUnitTypeOf(u) != NAL_UNIT_SPS || nalLayerIdOf(u) != 1) continue;
    ASSERT_NE(vps, nullptr);
    auto sps = parseSpsNal(u);
    ASSERT_TRUE(sps->getMultiLayerExtSpsFlag());
    EXPECT_EQ(sps->getPicWidthInLumaSamples(), 352u);  // the defaults until completed
    sps->inferRepFormat(vps.get(), 1);
    sps->inferDpbSizesFromVps(vps.get(), vps->getNumOutputLayerSets() - 1, 1);
    EXPECT_EQ(sps->getPicWidthInLumaSamples(), 512u);
    EXPECT_EQ(sps->getPicHeightInLumaSamples(), 256u);
    EXPECT_EQ(sps->getChromaFormatIdc(), 1);
    EXPECT_EQ(sps->getBitDepthY(), 8);
    EXPECT_EQ(sps->getMaxDecPicBuffering(0), 5u);
    checked++;
  }
  EXPECT_EQ(checked, 1);
}

// Inter-predicted short-term sets of the same stream's base-layer SPS (H.265 7.4.8):
// set 0 = {-8, -10, -12, -16}; set 1 from set 0 with deltaRps +4, entries 2 and 3
// dropped and the new entry +4 used; set 2 from set 1 with deltaRps +2, all used.
TEST(ShortTermRefPicSets, InterPredictedSetsOfAConformanceStream) {
  const auto units = readAllNalUnits(std::string(VENTRIX_TEST_DATA) + "/data/paramsets/B025_paramsets.265");
  std::vector<uint8_t> spsNal;
  for (const auto& u : units)
    if (nalUnitTypeOf(u) == NAL_UNIT_SPS && nalLayerIdOf(u) == 0) spsNal = u;
  const auto sps = parseSpsNal(spsNal);
  ASSERT_EQ(sps->getRPSList()->getNumberOfReferencePictureSets(), 12);
  const struct {
    int idx;
    std::vector<int> deltas;
    int numNegative;
  } expected[] = {{0, {-8, -10, -12, -16}, 4}, {1, {-4, -6, 4}, 2}, {2, {-2, -4, 2, 6}, 2}};
  for (const auto& e : expected) {
    const TComReferencePictureSet* rps = sps->getRPSList()->getReferencePictureSet(e.idx);
    ASSERT_EQ(rps->getNumberOfPictures(), static_cast<int>(e.deltas.size())) << "set " << e.idx;
    EXPECT_EQ(rps->getNumberOfNegativePictures(), e.numNegative) << "set " << e.idx;
    for (size_t k = 0; k < e.deltas.size(); k++) {
      EXPECT_EQ(rps->getDeltaPOC(static_cast<int>(k)), e.deltas[k]) << "set " << e.idx << " entry " << k;
      EXPECT_TRUE(rps->getUsed(static_cast<int>(k)));
    }
  }
  EXPECT_TRUE(sps->getRPSList()->getReferencePictureSet(1)->getInterRPSPrediction());
  EXPECT_EQ(sps->getRPSList()->getReferencePictureSet(1)->getDeltaRPS(), 4);
}

// A multi-layer SPS (sps_ext_or_max_sub_layers_minus1 = 7) of the given layer.
std::vector<uint8_t> writeMultiLayerSps(int layerId, bool updateRepFormat, uint32_t repFormatIdx) {
  TestBitWriter w;
  w.u(0, 4).u(7, 3);
  w.ue(1);  // sps_seq_parameter_set_id
  w.flag(updateRepFormat);
  if (updateRepFormat) w.u(repFormatIdx, 8);
  w.ue(4);                                           // log2_max_pic_order_cnt_lsb_minus4
  w.ue(0).ue(3).ue(0).ue(3).ue(0).ue(0);             // 8x8..64x64 CUs, 4x4..32x32 TUs
  w.flag(false).flag(false).flag(true).flag(false);  // scaling, amp, sao, pcm
  w.ue(0).flag(false).flag(true).flag(true).flag(false).flag(false);
  w.rbspTrailingBits();
  return TestBitWriter::nalUnit(NAL_UNIT_SPS, layerId, 0, w.data());
}

// Three views; the output layer set {0, 1, 2} outputs layer 2 only, which depends on
// layer 0: the necessary layers are 0 and 2, at layer-set positions 0 and 2 but at
// positions 0 and 1 of TargetDecLayerIdList.
vpstest::VpsDesc threeViewsOutputLast() {
  vpstest::VpsDesc d;
  d.nuhIds = {0, 1, 2};
  d.dimIdLen = {2};
  d.dimensionIds = {{0}, {1}, {2}};
  d.viewIdVal = {0, 1, 2};
  d.directDeps = {{1, 0}, {2, 0}};
  d.layerSets = {{0, 1, 2}};
  d.defaultOutputLayerIdc = 2;
  d.ols = {vpstest::OlsDesc{-1, {0, 0, 1}, 2, {1, 2}, 0}};
  d.repFormats = {vpstest::RepFormatDesc{}, vpstest::RepFormatDesc{}};
  d.repFormats[1].width = 128;
  d.repFormats[1].height = 72;
  d.repFormats[1].confWin = {1, 2, 3, 4};
  d.repFormatIdxPresent = true;
  d.repFormatIdx = {0, 1};
  d.dpbSizes = {5, 7};
  return d;
}

TEST(MultiLayerSps, CompletedFromTheVpsOfItsLayer) {
  ensureRomTables();
  const auto vps = vpstest::parseVps(threeViewsOutputLast());
  auto sps = parseSpsNal(writeMultiLayerSps(2, false, 0));
  ASSERT_TRUE(sps->getMultiLayerExtSpsFlag());
  for (int repeat = 0; repeat < 3; repeat++) {
    sps->inferRepFormat(vps.get(), 2);
    sps->inferDpbSizesFromVps(vps.get(), 1, 2);
  }
  EXPECT_EQ(sps->getPicWidthInLumaSamples(), 128u);
  EXPECT_EQ(sps->getPicHeightInLumaSamples(), 72u);
  const CropWindow& conf = sps->getConformanceWindow();
  EXPECT_EQ(conf.getWindowLeftOffset(), 2);
  EXPECT_EQ(conf.getWindowRightOffset(), 4);
  EXPECT_EQ(conf.getWindowTopOffset(), 6);
  EXPECT_EQ(conf.getWindowBottomOffset(), 8);
  // The DPB size sent for layer 2 (layer-set position 2), not the one of position 1.
  EXPECT_EQ(sps->getMaxDecPicBuffering(0), 8u);

  auto explicitFormat = parseSpsNal(writeMultiLayerSps(1, true, 0));
  explicitFormat->inferRepFormat(vps.get(), 1);
  EXPECT_EQ(explicitFormat->getPicWidthInLumaSamples(), 256u);
}

TEST(MultiLayerSps, RepresentationFormatIndexBeyondTheVpsEndsTheRun) {
  ensureRomTables();
  const auto vps = vpstest::parseVps(threeViewsOutputLast());
  auto sps = parseSpsNal(writeMultiLayerSps(1, true, 2));
  EXPECT_EXIT(sps->inferRepFormat(vps.get(), 1), testing::ExitedWithCode(2),
              "representation format index 2 exceeds vps_num_rep_formats_minus1 = 1");
}

TEST(MultiLayerSps, DpbSizeThatWasNotSentEndsTheRun) {
  ensureRomTables();
  auto d = threeViewsOutputLast();
  const auto vps = vpstest::parseVps(d);
  auto sps = parseSpsNal(writeMultiLayerSps(1, false, 0));
  // Layer 1 is in the layer set but not necessary: its DPB size was not sent.
  EXPECT_EXIT(sps->inferDpbSizesFromVps(vps.get(), 1, 1), testing::ExitedWithCode(2), "was not sent");
}

TEST(SingleLayerSps, ConformanceWindowIsScaledOnce) {
  TComSPS sps;
  sps.getConformanceWindow().setScaledFlag(false);
  sps.getConformanceWindow().setWindow(1, 2, 3, 4);
  for (int i = 0; i < 3; i++) sps.inferRepFormat(nullptr, 0);
  EXPECT_EQ(sps.getConformanceWindow().getWindowLeftOffset(), 2);
  EXPECT_EQ(sps.getConformanceWindow().getWindowBottomOffset(), 8);
}

// Texture and depth of two views (nuh_layer_id 0 T0, 1 D0, 2 T1, 3 D1).
vpstest::VpsDesc textureDepthDesc() {
  vpstest::VpsDesc d = vpstest::textureDepthDesc(false);
  d.numAddOlss = 1;
  d.defaultOutputLayerIdc = 1;
  d.ols = {
      vpstest::OlsDesc{-1, {}, 2, {1, 3}, 1},           // OLS 1: layer set 1, output depth 0
      vpstest::OlsDesc{-1, {}, 4, {1, 3, 2, 3}, 0},     // OLS 2: layer set 2, output depth 1
      vpstest::OlsDesc{1, {0, 0, 1, 0}, 2, {1, 2}, 1},  // OLS 3: layer set 2, output texture 1
  };
  d.dpbSizes = {3, 3, 3, 3, 3, 3, 5, 7};
  d.ext3d = false;
  return d;
}

// A PPS of layer 1 whose 3D extension carries the given depth lookup table syntax.
std::vector<uint8_t> writeDltPps(const std::function<void(TestBitWriter&)>& layers) {
  TestBitWriter w;
  w.ue(0).ue(0).flag(false).flag(false).u(0, 3).flag(false).flag(false);
  w.ue(0).ue(0).se(0).flag(false).flag(false).flag(false).se(0).se(0);
  w.flag(false).flag(false).flag(false).flag(false).flag(false).flag(false);
  w.flag(true).flag(false).flag(false).flag(false).ue(0).flag(false);
  w.flag(true).flag(false).flag(false).flag(true).u(0, 5);  // 3D extension
  w.flag(true).u(1, 6).u(0, 4);                             // dlts_present, 2 depth layers, 8 bits
  layers(w);
  w.rbspTrailingBits();
  return TestBitWriter::nalUnit(NAL_UNIT_PPS, 1, 0, w.data());
}

// Parses the PPS and checks that exactly its trailing bits remain.
std::unique_ptr<TComPPS> parseWholePps(const std::vector<uint8_t>& nal, const TComVPS* vps) {
  ensureRomTables();
  ReadNal rn(nal);
  auto pps = std::make_unique<TComPPS>();
  TDecCavlc cavlc;
  cavlc.setBitstream(rn.nalu.m_bitstream.get());
  cavlc.parsePicParameterSet(pps.get(), vps);
  EXPECT_FALSE(cavlc.moreRbspData());
  return pps;
}

TEST(PpsDepthLookupTables, ValueFlagsAndPredictionFromLayerOne) {
  const auto vps = vpstest::parseVps(textureDepthDesc());
  const auto pps = parseWholePps(writeDltPps([](TestBitWriter& w) {
                                   // nuh_layer_id 1 (depth): table from 256 value flags {10, 20, 40}
                                   w.flag(true).flag(false).flag(true);
                                   for (int j = 0; j < 256; j++) w.flag(j == 10 || j == 20 || j == 40);
                                   // nuh_layer_id 2 (texture): nothing; 3 (depth): predicted, delta {20, 50}
                                   w.flag(true).flag(true);
                                   w.u(2, 9).u(30, 8).u(20, 8);  // two values, max_diff 30 = min_diff, first 20
                                 }),
                                 vps.get());
  const TComDLT* dlt = pps->getDLT();
  ASSERT_NE(dlt, nullptr);
  EXPECT_TRUE(dlt->getDltPresentFlag());
  EXPECT_EQ(dlt->getDepthValues(1), (std::vector<int>{10, 20, 40}));
  EXPECT_FALSE(dlt->getUseDLTFlag(2));
  EXPECT_EQ(dlt->getDepthValues(3), (std::vector<int>{10, 40, 50}));
  EXPECT_EQ(dlt->getDepthIndex(1, 15), 1);
  EXPECT_EQ(dlt->getDepthViewBitDepth(), 8);
}

TEST(PpsDepthLookupTables, DeltaCodedValues) {
  const auto vps = vpstest::parseVps(textureDepthDesc());
  const auto pps = parseWholePps(writeDltPps([](TestBitWriter& w) {
                                   w.flag(true).flag(false).flag(false);  // layer 1: delta_dlt
                                   // three values, max_diff 4, min_diff_minus1 1 in 3 bits, first 100, differences in 2
                                   // bits
                                   w.u(3, 9).u(4, 8).u(1, 3).u(100, 8).u(0, 2).u(2, 2);
                                   w.flag(false);  // layer 3: no table
                                 }),
                                 vps.get());
  EXPECT_EQ(pps->getDLT()->getDepthValues(1), (std::vector<int>{100, 102, 106}));
  EXPECT_FALSE(pps->getDLT()->getUseDLTFlag(3));
}

TEST(PpsDepthLookupTables, BrokenTablesEndTheRun) {
  const auto vps = vpstest::parseVps(textureDepthDesc());
  const auto tooMany = writeDltPps([](TestBitWriter& w) { w.flag(true).flag(false).flag(false).u(300, 9); });
  EXPECT_EXIT(parsePpsNal(tooMany, vps.get()), testing::ExitedWithCode(2), "num_val_delta_dlt = 300 exceeds 256");
  const auto noReference = writeDltPps([](TestBitWriter& w) { w.flag(false).flag(true).flag(true); });
  EXPECT_EXIT(parsePpsNal(noReference, vps.get()), testing::ExitedWithCode(2), "layer 1 has no depth lookup table");
  const auto beyond =
      writeDltPps([](TestBitWriter& w) { w.flag(true).flag(false).flag(false).u(2, 9).u(200, 8).u(100, 8); });
  EXPECT_EXIT(parsePpsNal(beyond, vps.get()), testing::ExitedWithCode(2), "depth lookup value 300 exceeds 255");
}

// Depth lookup tables (values of the tables and nearest-entry mapping).
TEST(DepthLookupTable, NearestEntryTiesGoToTheLargerValue) {
  TComDLT dlt(8);
  dlt.setUseDLTFlag(1, true);
  dlt.setDepthValues(1, {10, 20, 40});
  for (int d = 0; d <= 255; d++) {
    const int expected = d < 15 ? 0 : d < 30 ? 1 : 2;
    EXPECT_EQ(dlt.getDepthIndex(1, d), expected) << d;
  }
  EXPECT_EQ(dlt.getDepthValueCount(1), 3);
  EXPECT_EQ(dlt.getDepthValue(1, 2), 40);
  EXPECT_EQ(dlt.getDepthValue(1, -5), 10);
  EXPECT_EQ(dlt.getDepthValue(1, 7), 7);  // beyond the count: the identity value left there
  // A layer without a table passes values through.
  EXPECT_EQ(dlt.getDepthIndex(2, 77), 77);
  EXPECT_EQ(dlt.getDepthValue(2, 300), 300);
}

TEST(DepthLookupTable, SingleValueAndPrediction) {
  TComDLT dlt(8);
  dlt.setUseDLTFlag(1, true);
  dlt.setUseDLTFlag(3, true);
  dlt.setDepthValues(1, {128});
  for (int d : {0, 100, 128, 255}) EXPECT_EQ(dlt.getDepthIndex(1, d), 0);
  EXPECT_EQ(dlt.getDepthValue(1, 0), 128);
  dlt.setDepthValuesFromDelta(3, {10, 20, 30}, {20, 50});
  EXPECT_EQ(dlt.getDepthValues(3), (std::vector<int>{10, 30, 50}));
  dlt.setDepthValues(3, {});  // an empty list changes nothing
  EXPECT_EQ(dlt.getDepthValueCount(3), 3);
}

TEST(DepthLookupTable, SizedAndClippedByTheDepthBitDepth) {
  TComDLT dlt(10);
  dlt.setUseDLTFlag(1, true);
  dlt.setDepthValues(1, {100, 1000});
  EXPECT_EQ(dlt.getDepthIndex(1, 1023), 1);
  EXPECT_EQ(dlt.getDepthValue(1, 5000), 1023);  // clipped to 1023, identity entry
  EXPECT_EXIT(dlt.getDepthIndex(1, 1024), testing::ExitedWithCode(2), "depth value 1024 outside 0..1023");
  TComDLT dlt8(8);
  EXPECT_EXIT(dlt8.setDepthValues(1, {10, 300}), testing::ExitedWithCode(2), "depth lookup value 300 outside 0..255");
  EXPECT_EXIT(dlt.setDepthValuesFromDelta(3, {1000}, {}), testing::ExitedWithCode(2), "above 255");
}

}  // namespace
