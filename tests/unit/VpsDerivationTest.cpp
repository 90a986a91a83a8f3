// Layer structure derived from the VPS: scalability ids, dependencies, reference and
// predicted layers, tree partitions, output layer sets and camera-parameter tables.
#include <gtest/gtest.h>

#include <vector>

#include "TLibCommon/TComVPS.h"

namespace {

// A VPS of numLayers layers with nuh_layer_id = VPS index, views only (one dimension of
// 3 bits, view order index = VPS index), and the given direct dependencies (i on j).
void setUpLayers(TComVPS& vps, int numLayers, const std::vector<std::pair<int, int>>& deps) {
  vps.setMaxLayersMinus1(numLayers - 1);
  vps.setVpsMaxLayerId(static_cast<uint32_t>(numLayers - 1));
  vps.setScalabilityMaskFlag(VIEW_ORDER_INDEX, true);
  vps.setDimensionIdLen(0, 3);
  for (int i = 1; i < numLayers; i++) {
    vps.setLayerIdInNuh(i, i);
    vps.setLayerIdInVps(i, i);
    vps.setDimensionId(i, 0, i);
  }
  for (const auto& d : deps) vps.setDirectDependencyFlag(d.first, d.second, true);
  vps.deriveNumViews();
  vps.deriveLayerDependencies();
}

// Layer set 1 = all layers; output layer sets 0 and 1 with the given default_output_layer_idc.
void setUpOutputLayerSets(TComVPS& vps, int numLayers, int defaultOutputLayerIdc) {
  vps.setVpsNumLayerSetsMinus1(1);
  for (int m = 0; m < numLayers; m++) vps.setLayerIdIncludedFlag(true, 1, m);
  vps.deriveLayerSetLayerIdList();
  vps.setDefaultOutputLayerIdc(defaultOutputLayerIdc);
  vps.initTargetLayerIdLists();
  for (int i = 0; i < vps.getNumOutputLayerSets(); i++) {
    for (int j = 0; j < vps.getNumLayersInIdList(vps.olsIdxToLsIdx(i)); j++) {
      vps.setOutputLayerFlag(i, j, vps.inferOutputLayerFlag(i, j));
    }
    vps.deriveNecessaryLayerFlags(i);
    vps.deriveTargetLayerIdList(i);
  }
}

}  // namespace

TEST(VpsDerivation, NewVpsDefaults) {
  TComVPS vps;
  EXPECT_EQ(vps.getMaxLayersMinus1(), 0);
  EXPECT_EQ(vps.getMaxTLayers(), 1u);
  EXPECT_EQ(vps.getLayerIdInNuh(0), 0);
  EXPECT_EQ(vps.getLayerIdInVps(0), 0);
  EXPECT_TRUE(vps.getLayerIdIncludedFlag(0, 0));
  EXPECT_FALSE(vps.getLayerIdIncludedFlag(0, 1));
  EXPECT_FALSE(vps.getLayerIdIncludedFlag(1023, 0));
  EXPECT_EQ(vps.getMaxTidIlRefPicsPlus1(5, 9), 7);
  EXPECT_EQ(vps.getProfileTierLevelIdx(3071, 62), -1);
  EXPECT_EQ(vps.getLayerSetIdxForOlsMinus1(1023), 0);
  EXPECT_EQ(vps.getLayerSetIdxForOlsMinus1(1024), -1);
  EXPECT_EQ(vps.getNumViews(), 0);
  EXPECT_EQ(vps.getNumIndependentLayers(), 0);
  EXPECT_EQ(vps.getNumDirectRefLayers(0), 0);
  EXPECT_EQ(vps.getTimingInfo()->getNumUnitsInTick(), 1001u);
  EXPECT_EQ(vps.getTimingInfo()->getTimeScale(), 60000u);
  EXPECT_EQ(vps.getVpsNumProfileTierLevelMinus1(), -1);
  EXPECT_EQ(vps.getRepFormat(62), nullptr);
  EXPECT_FALSE(vps.hasCamParTables());
  EXPECT_TRUE(vps.getDpbSize()->getSubLayerDpbInfoPresentFlag(3071, 0));
  EXPECT_FALSE(vps.getDpbSize()->getSubLayerDpbInfoPresentFlag(3071, 1));
  EXPECT_TRUE(vps.getTargetDecLayerIdList(0).empty());
  // vps_max_layers_minus1 = 63 is kept as 62.
  vps.setMaxLayersMinus1(63);
  EXPECT_EQ(vps.getMaxLayersMinus1(), 62);
}

TEST(VpsDerivation, ScalabilityIdsFollowTheMaskFlags) {
  TComVPS vps;
  vps.setScalabilityMaskFlag(VIEW_ORDER_INDEX, true);
  vps.setDimensionId(1, 0, 4);
  EXPECT_EQ(vps.getScalabilityId(1, VIEW_ORDER_INDEX), 4);
  EXPECT_EQ(vps.getScalabilityId(1, DEPTH_ID), 0);
  vps.setScalabilityMaskFlag(DEPTH_ID, true);  // now dimension 0 is depth, dimension 1 the view
  vps.setDimensionId(1, 0, 1);
  vps.setDimensionId(1, 1, 3);
  EXPECT_EQ(vps.getScalabilityId(1, DEPTH_ID), 1);
  EXPECT_EQ(vps.getScalabilityId(1, VIEW_ORDER_INDEX), 3);
  EXPECT_EQ(vps.getNumScalabilityTypes(), 2);
}

// C depends on B and B on A.
TEST(VpsDerivation, IndirectDependencyChain) {
  TComVPS vps;
  setUpLayers(vps, 3, {{1, 0}, {2, 1}});
  EXPECT_EQ(vps.getDependencyFlag(2, 0), 1);
  EXPECT_EQ(vps.getDependencyFlag(0, 2), 0);
  ASSERT_EQ(vps.getNumRefLayers(2), 2);
  EXPECT_EQ(vps.getIdRefLayer(2, 0), 0);
  EXPECT_EQ(vps.getIdRefLayer(2, 1), 1);
  EXPECT_EQ(vps.getNumDirectRefLayers(2), 1);
  ASSERT_EQ(vps.getNumPredictedLayers(0), 2);
  EXPECT_EQ(vps.getIdPredictedLayer(0, 0), 1);
  EXPECT_EQ(vps.getIdPredictedLayer(0, 1), 2);
  ASSERT_EQ(vps.getNumIndependentLayers(), 1);
  ASSERT_EQ(vps.getNumLayersInTreePartition(0), 3);
  EXPECT_EQ(vps.getTreePartitionLayerIdList(0, 2), 2);
  EXPECT_EQ(vps.getNumViews(), 3);
}

TEST(VpsDerivation, AdditionalLayerSetFromTreePartitions) {
  TComVPS vps;
  setUpLayers(vps, 3, {{2, 1}});  // partitions {0} and {1, 2}
  ASSERT_EQ(vps.getNumIndependentLayers(), 2);
  vps.setVpsNumLayerSetsMinus1(0);
  vps.deriveLayerSetLayerIdList();
  vps.setNumAddLayerSets(1);
  vps.setHighestLayerIdxPlus1(0, 1, 2);
  vps.deriveAddLayerSetLayerIdList(0);
  EXPECT_EQ(vps.getNumLayerSets(), 2);
  EXPECT_EQ(vps.getLayerSetLayerIdList(1), (std::vector<int>{1, 2}));
}

// default_output_layer_idc 1 with layer set {0, 1, 2}: layer 2 is the output layer; it
// depends on layer 0 only, so layer 1 is not necessary.
TEST(VpsDerivation, OutputOfTheHighestLayerAndItsReferences) {
  TComVPS vps;
  setUpLayers(vps, 3, {{1, 0}, {2, 0}});
  setUpOutputLayerSets(vps, 3, 1);
  EXPECT_EQ(vps.getTargetOptLayerIdList(1), (std::vector<int>{2}));
  EXPECT_EQ(vps.getTargetDecLayerIdList(1), (std::vector<int>{0, 2}));
  EXPECT_EQ(vps.getNumNecessaryLayers(1), 2);
  EXPECT_FALSE(vps.getNecessaryLayerFlag(1, 1));
  EXPECT_EQ(vps.getTargetOptLayerIdList(0), (std::vector<int>{0}));
  // Alternative output: OLS 1 has one output layer with direct references.
  vps.setAltOutputLayerFlag(1, true);
  vps.setAltOutputLayerFlag(0, true);
  EXPECT_TRUE(vps.getEffectiveAltOutputLayerFlag(1));
  EXPECT_FALSE(vps.getEffectiveAltOutputLayerFlag(0));
  // No output layer set has derived lists beyond the ones that exist.
  EXPECT_TRUE(vps.getTargetDecLayerIdList(5).empty());
  EXPECT_EQ(vps.getMaxSubLayersInLayerSetMinus1(1), 0);
}

TEST(VpsDerivation, LayerLookupByViewAndDepth) {
  TComVPS vps;
  setUpLayers(vps, 2, {});
  EXPECT_EQ(vps.getLayerIdInNuhForView(1, false), 1);
  EXPECT_EQ(vps.getLayerIdInNuhForView(1, true), -1);  // no depth dimension
  EXPECT_EQ(vps.getLayerIdInNuhForView(2, false), -1);
}

TEST(VpsDerivation, CameraParameterTablesCopyOneView) {
  TComVPS vps;
  vps.allocCamParTables(3);
  int scale[MAX_NUM_LAYERS][MAX_NUM_LAYERS] = {};
  int offset[MAX_NUM_LAYERS][MAX_NUM_LAYERS] = {};
  scale[0][2] = 10;  // view 2 towards view 0
  scale[2][0] = 11;  // the inverse
  scale[1][2] = 20;
  scale[2][1] = 21;
  offset[0][2] = -1;
  offset[2][0] = -2;
  vps.setCamParsForView(2, true, 4, false, scale, offset);
  EXPECT_EQ(vps.getCpPrecision(), 4);
  EXPECT_TRUE(vps.getCpPresentFlag(2));
  EXPECT_FALSE(vps.getCpPresentFlag(1));
  EXPECT_EQ(vps.getCodedScale(2, 0, 0), 10);
  EXPECT_EQ(vps.getCodedScale(2, 1, 0), 11);
  EXPECT_EQ(vps.getCodedScale(2, 0, 1), 20);
  EXPECT_EQ(vps.getCodedScale(2, 1, 1), 21);
  EXPECT_EQ(vps.getCodedOffset(2, 0, 0), -1);
  EXPECT_EQ(vps.getCodedOffset(2, 1, 0), -2);
  EXPECT_EQ(vps.getCodedScale(1, 0, 0), 0);
  EXPECT_EQ(vps.getCodedScale(62, 1, 0), 0);  // beyond NumViews: absent
}

TEST(VpsDerivationDeathTest, LookupsOutsideTheirTablesEndTheRun) {
  TComVPS vps;
  setUpLayers(vps, 3, {{1, 0}, {2, 0}});
  setUpOutputLayerSets(vps, 3, 0);
  // One past the last layer set (the check is lsIdx < NumLayerSets).
  EXPECT_EXIT(vps.getNumLayersInIdList(vps.getNumLayerSets()), testing::ExitedWithCode(2),
              "lsIdx < getNumLayerSets\\(\\)");
  EXPECT_EXIT(vps.getLayerIdInVps(5), testing::ExitedWithCode(2), "m_layerIdInVps\\[layerIdInNuh\\] >= 0");
  EXPECT_EXIT(vps.getLayerIdInNuh(4), testing::ExitedWithCode(2), "m_layerIdInNuh\\[layerIdInVps\\] >= 0");
  EXPECT_EXIT(vps.getIdDirectRefLayer(2, 1), testing::ExitedWithCode(2),
              "j >= 0 && j < getNumDirectRefLayers\\( i \\)");
  EXPECT_EXIT(vps.getNecessaryLayerFlag(2, 0), testing::ExitedWithCode(2), "0");
  EXPECT_EXIT(vps.getMaxVpsDecPicBufferingMinus1ForLayer(1, 2, 0), testing::ExitedWithCode(2), "was not sent");
  EXPECT_EXIT(vps.getLayerIdInVps(63), testing::ExitedWithCode(2), "nuh_layer_id 63 out of range");
}

TEST(VpsDerivationDeathTest, OutputLayerSetWithoutOutputLayerEndsTheRun) {
  TComVPS vps;
  setUpLayers(vps, 2, {{1, 0}});
  vps.setVpsNumLayerSetsMinus1(1);
  vps.setLayerIdIncludedFlag(true, 1, 1);
  vps.deriveLayerSetLayerIdList();
  vps.initTargetLayerIdLists();
  vps.deriveNecessaryLayerFlags(1);
  EXPECT_EXIT(vps.deriveTargetLayerIdList(1), testing::ExitedWithCode(2),
              "getNumOutputLayersInOutputLayerSet\\( i \\) > 0");
}
