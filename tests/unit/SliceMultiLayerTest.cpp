// Slice-level multi-layer and 3D derivations: inter-layer reference pictures in the
// lists, 3D tool flags and sub-PU sizes, the picture table of the access unit, the
// default reference view and the residual-prediction set-up.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "VpsTestBuilder.h"

namespace {

using vpstest::OlsDesc;
using vpstest::textureDepthDesc;
using vpstest::VpsDesc;

// Three texture views; view ids 0, 2, 1: the third view lies between the others.
VpsDesc threeViewDesc() {
  // Three layers with one view each. Layer 2 refers directly to layers 0 and 1, and its view id 1
  // lies between their ids 0 and 2, so its two reference views are on opposite sides.
  VpsDesc d;
  d.nuhIds = {0, 1, 2};
  d.layerSets = {{0, 1, 2}};
  d.scalabilityTypes = {VIEW_ORDER_INDEX};
  d.dimIdLen = {2};
  d.dimensionIds = {{0}, {1}, {2}};
  d.viewIdVal = {0, 2, 1};
  // Pairs of a layer and the layer it refers to: 1 uses 0, and 2 uses both 0 and 1.
  d.directDeps = {{1, 0}, {2, 0}, {2, 1}};
  d.ols = {OlsDesc{-1, {}, 3, {1, 2, 2}, -1}};
  d.dpbSizes = {3, 3, 3};
  return d;
}

// Keeps one picture list for each of four layers and makes them available through m_ivPicLists. A
// test parses a VPS, registers the lists, adds pictures and then sets up a slice. The pictures are
// owned by m_pics, and the lists only point to them.
class MultiLayerTest : public testing::Test {
protected:
  void SetUp() override {
    g_uiMaxCUWidth = g_uiMaxCUHeight = 64;
    g_uiMaxCUDepth = 4;
    m_sps.setPicWidthInLumaSamples(64);
    m_sps.setPicHeightInLumaSamples(64);
    m_sps.setMaxCUWidth(64);
    m_sps.setMaxCUHeight(64);
    m_sps.setMaxCUDepth(4);
  }

  // The layer id is stored both on the picture and on its slice 0, and the two have to agree. The
  // view index is a separate argument that the caller must match to the layer, for example 1 for
  // layer 2 in the texture and depth layout.
  TComPic* addPic(int layer, int poc, int viewIndex = 0) {
    auto pic = std::make_unique<TComPic>();
    const int reorder[MAX_TLAYER] = {};
    pic->create(64, 64, CropWindow(), CropWindow(), reorder);
    pic->setLayerId(layer);
    pic->setViewIndex(viewIndex);
    pic->getSlice(0)->setPOC(poc);
    pic->getSlice(0)->setReferenced(true);
    pic->getSlice(0)->setSPS(&m_sps);
    pic->getSlice(0)->setLayerId(layer);
    pic->setReconMark(true);
    m_layerLists[layer].push_back(pic.get());
    m_pics.push_back(std::move(pic));
    return m_pics.back().get();
  }

  // Passes pointers to the lists, not their contents, so pictures added after this call are found
  // as well. The tests register first and add afterwards.
  void registerLists(const TComVPS* vps) {
    for (int l = 0; l < 4; l++) m_ivPicLists.addList(l, &m_layerLists[l]);
    m_ivPicLists.setVPS(vps);
  }

  // View index, view id and depth flag are looked up in the VPS by layer, so the slice cannot
  // contradict it. The slice keeps a pointer to m_sps and sees later changes to it.
  void setSlice(TComSlice& s, const TComVPS* vps, int layer, SliceType type, int poc) {
    s.setVPS(vps);
    s.setSPS(&m_sps);
    s.setLayerId(layer);
    s.setViewIndex(vps->getViewIndex(layer));
    s.setViewId(vps->getViewId(layer));
    s.setIsDepth(vps->getDepthId(layer));
    s.setSliceType(type);
    s.setPOC(poc);
    s.setNalUnitType(NAL_UNIT_CODED_SLICE_TRAIL_R);
  }

  // Lists of slice s from an RPS of one picture before and one after the current one,
  // with the inter-layer pictures of the access unit.
  void buildLists(TComSlice& s, int numRef0, int numRef1, int before = -2, int after = 2) {
    // With the default deltas a slice at POC 8 refers to POC 6 and 10 in its own layer. Both
    // pictures must already be in the list of that layer.
    m_rps.clear();
    m_rps.setDeltaPOC(0, before);
    m_rps.setUsed(0, true);
    m_rps.setDeltaPOC(1, after);
    m_rps.setUsed(1, true);
    m_rps.setNumberOfNegativePictures(1);
    m_rps.setNumberOfPositivePictures(1);
    m_rps.setNumberOfPictures(2);
    s.setRPS(&m_rps);
    s.setNumRefIdx(0, numRef0);
    s.setNumRefIdx(1, numRef1);
    // The inter-layer sets have to exist before the temporary lists are built, because they are
    // merged into them. They are members so that a test can inspect them and remove the long-term
    // marks later.
    s.setRefPicSetInterLayer(&m_ivPicLists, m_set0, m_set1);
    std::vector<TComPic*> temp[2];
    std::vector<bool> lt[2];
    int total = 0;
    s.buildTempRefPicLists(m_layerLists[s.getLayerId()], m_set0, m_set1, temp, lt, total);
    s.setRefPicListsFromTemp(temp, lt, total);
    // Fills the tables behind getRefPOC and getRefLayerId, so it runs once the final lists are in
    // place.
    s.setRefPocAndLayerLists();
  }

  TComSPS m_sps;
  TComReferencePictureSet m_rps;
  std::vector<std::unique_ptr<TComPic>> m_pics;
  TComPicList m_layerLists[4];
  TComIvPicLists m_ivPicLists;
  std::vector<TComPic*> m_set0, m_set1;
};

// Layers 0 and 1 are texture and depth of view 0, layers 2 and 3 those of view 1. The slice in
// layer 2 has two temporal references and the base view picture at the same POC.
TEST_F(MultiLayerTest, InterLayerReferenceOfTheBaseViewComesAfterTheEarlierPictures) {
  auto vps = vpstest::parseVps(textureDepthDesc(false));
  registerLists(vps.get());
  TComPic* a = addPic(2, 6, 1);
  TComPic* b = addPic(2, 10, 1);
  TComPic* c = addPic(0, 8, 0);
  TComSlice s;
  setSlice(s, vps.get(), 2, B_SLICE, 8);
  s.setInterLayerPredEnabledFlag(true);
  s.setInterLayerPredLayerIdc(0, 0);
  // The lists are checked for three entries below, which only works with exactly one inter-layer
  // picture, so the test stops here if the count differs.
  ASSERT_EQ(s.getNumActiveRefLayerPics(), 1);
  buildLists(s, 3, 3);
  EXPECT_EQ(s.getNumRpsCurrTempList(), 3);
  ASSERT_EQ(m_set0.size(), 1u);
  EXPECT_TRUE(m_set1.empty());
  // List 0 takes the earlier picture, the first inter-layer set and then the later picture. List 1
  // takes the later one, the second set, which is empty here, the earlier one and then the first
  // set.
  EXPECT_EQ(s.getRefPic(0, 0), a);
  EXPECT_EQ(s.getRefPic(0, 1), c);
  EXPECT_EQ(s.getRefPic(0, 2), b);
  EXPECT_EQ(s.getRefPic(1, 0), b);
  EXPECT_EQ(s.getRefPic(1, 1), a);
  EXPECT_EQ(s.getRefPic(1, 2), c);
  // The inter-layer picture is a long-term reference of the current picture.
  EXPECT_TRUE(s.getIsUsedAsLongTerm(0, 1));
  // The mark sits on the base layer picture itself, which its own layer uses too. That is why it
  // has to be taken off again after the slice, as done at the end of the test.
  EXPECT_TRUE(c->getIsLongTerm());
  EXPECT_FALSE(s.getIsUsedAsLongTerm(0, 0));
  EXPECT_EQ(s.getRefLayerId(0, 1), 0);
  EXPECT_EQ(s.getRefPOC(0, 1), 8);
  s.setFirstOppositeTermRefIdx();
  // The base view picture is the only long-term entry: it is at index 1 in list 0 and at index 2
  // in list 1.
  EXPECT_EQ(s.getFirstTRefIdx(0), 1);
  EXPECT_EQ(s.getFirstTRefIdx(1), 2);

  // The default reference view is the inter-view picture of view 0.
  s.setDefaultRefView();
  EXPECT_TRUE(s.getDefaultRefViewIdxAvailableFlag());
  EXPECT_EQ(s.getDefaultRefViewIdx(), 0);

  TComSlice::clearInterLayerRefLongTermMarks(m_set0, m_set1);
  EXPECT_FALSE(c->getIsLongTerm());
}

TEST_F(MultiLayerTest, ReferenceViewBeyondTheCurrentViewGoesToTheSecondSet) {
  auto vps = vpstest::parseVps(threeViewDesc());
  // The two-set case needs both reference layers, so the test stops if the VPS does not yield
  // them.
  ASSERT_EQ(vps->getNumRefListLayers(2), 2);
  registerLists(vps.get());
  TComPic* a = addPic(2, 6, 2);
  TComPic* b = addPic(2, 10, 2);
  TComPic* v0 = addPic(0, 8, 0);
  TComPic* v1 = addPic(1, 8, 1);
  TComSlice s;
  setSlice(s, vps.get(), 2, B_SLICE, 8);
  s.setInterLayerPredEnabledFlag(true);
  // The field stores the count less one, so 1 stands for two inter-layer pictures.
  s.setNumInterLayerRefPicsMinus1(1);
  s.setInterLayerPredLayerIdc(0, 0);
  s.setInterLayerPredLayerIdc(1, 1);
  buildLists(s, 4, 4);
  // The current view id is 1. View id 0 is on the side of the base view and goes to the first set,
  // view id 2 is beyond the current view and goes to the second.
  EXPECT_EQ(m_set0, std::vector<TComPic*>{v0});
  EXPECT_EQ(m_set1, std::vector<TComPic*>{v1});
  // Both sets now take part: list 0 is earlier, first set, later, second set, and list 1 is later,
  // second set, earlier, first set.
  const TComPic* exp0[] = {a, v0, b, v1};
  const TComPic* exp1[] = {b, v1, a, v0};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(s.getRefPic(0, i), exp0[i]) << i;
    EXPECT_EQ(s.getRefPic(1, i), exp1[i]) << i;
  }
}

TEST_F(MultiLayerTest, InterLayerReferenceOfAnotherBitDepthIsRefused) {
  auto vps = vpstest::parseVps(textureDepthDesc(false));
  registerLists(vps.get());
  addPic(2, 6, 1);
  addPic(2, 10, 1);
  TComPic* c = addPic(0, 8, 0);
  // The reference layer is coded with 10-bit samples, the current one with 8.
  TComSPS tenBit;
  tenBit.setPicWidthInLumaSamples(64);
  tenBit.setPicHeightInLumaSamples(64);
  tenBit.setMaxCUWidth(64);
  tenBit.setMaxCUHeight(64);
  tenBit.setMaxCUDepth(4);
  // Size and block structure equal those of m_sps, so the luma bit depth is the only reason for
  // the refusal.
  tenBit.setBitDepthY(10);
  c->getSlice(0)->setSPS(&tenBit);
  TComSlice s;
  setSlice(s, vps.get(), 2, P_SLICE, 8);
  s.setInterLayerPredEnabledFlag(true);
  s.setInterLayerPredLayerIdc(0, 0);
  EXPECT_EXIT(s.setRefPicSetInterLayer(&m_ivPicLists, m_set0, m_set1), testing::ExitedWithCode(2),
              "inter-layer reference picture \\(layer 0, POC 8\\).*not supported");
  // A missing picture of the reference layer ends the run as well.
  TComSlice t;
  // Layer 0 has a picture at POC 8 but none at 12, so the lookup for this slice returns nothing.
  setSlice(t, vps.get(), 2, P_SLICE, 12);
  t.setInterLayerPredEnabledFlag(true);
  t.setInterLayerPredLayerIdc(0, 0);
  EXPECT_EXIT(t.setRefPicSetInterLayer(&m_ivPicLists, m_set0, m_set1), testing::ExitedWithCode(2), "picRef != 0");
}

// The SPS allows the tools for texture (index 0) and depth (index 1) alike. Any flag that comes
// out false is therefore due to the layer's dependencies or its kind, not to the SPS.
TEST_F(MultiLayerTest, ToolFlagsFollowTheLayerDependencies) {
  for (int d = 0; d < 2; d++) {
    m_sps.setIvDiMcEnabledFlag(d, true);
    m_sps.setIvMvScalEnabledFlag(d, true);
    m_sps.setIvResPredEnabledFlag(d, true);
    m_sps.setDepthRefEnabledFlag(d, true);
    m_sps.setVspMcEnabledFlag(d, true);
    m_sps.setDbbpEnabledFlag(d, true);
    m_sps.setTexMcEnabledFlag(d, true);
    m_sps.setIntraContourEnabledFlag(d, true);
    m_sps.setIntraDcOnlyWedgeEnabledFlag(d, true);
    m_sps.setCqtCuPartPredEnabledFlag(d, true);
    m_sps.setInterDcOnlyEnabledFlag(d, true);
    m_sps.setSkipIntraEnabledFlag(d, true);
  }
  // The fields store the binary logarithm less 3, so 1 gives blocks of 1 << 4 = 16 for texture,
  // and 0 in the next line gives 1 << 3 = 8 for depth.
  m_sps.setLog2IvmcSubPbSizeMinus3(0, 1);
  m_sps.setLog2TexmcSubPbSizeMinus3(1, 0);
  auto vps = vpstest::parseVps(textureDepthDesc(false));
  auto vpsDepth = vpstest::parseVps(textureDepthDesc(true));

  TComSlice base;
  setSlice(base, vps.get(), 0, P_SLICE, 0);
  base.deriveSlice3dToolFlags();
  EXPECT_FALSE(base.getIvMvPredFlag() || base.getIvMvScalingFlag() || base.getIvResPredFlag() ||
               base.getDepthRefinementFlag() || base.getViewSynthesisPredFlag() || base.getDepthBasedBlkPartFlag() ||
               base.getMpiFlag() || base.getIntraContourFlag() || base.getIntraSdcWedgeFlag() || base.getQtPredFlag() ||
               base.getInterSdcFlag() || base.getDepthIntraSkipFlag());
  // Without inter-view motion prediction the sub-block size is the full block size of 64, and the
  // merge list keeps its 5 candidates. With the tool on, the texture slice below has 6.
  EXPECT_EQ(base.getSubPbSize(), 64);
  EXPECT_EQ(base.getMaxNumMergeCandBaseline(), 5);

  // Texture of view 1 without the depth of view 0: no depth-based tools.
  TComSlice tex;
  setSlice(tex, vps.get(), 2, P_SLICE, 0);
  tex.deriveSlice3dToolFlags();
  EXPECT_TRUE(tex.getIvMvPredFlag());
  EXPECT_TRUE(tex.getIvMvScalingFlag());
  EXPECT_TRUE(tex.getIvResPredFlag());
  EXPECT_FALSE(tex.getDepthRefinementFlag());
  EXPECT_FALSE(tex.getViewSynthesisPredFlag());
  EXPECT_FALSE(tex.getDepthBasedBlkPartFlag());
  EXPECT_FALSE(tex.getMpiFlag());
  EXPECT_EQ(tex.getSubPbSize(), 16);
  EXPECT_EQ(tex.getMpiSubPbSize(), 64);
  EXPECT_EQ(tex.getMaxNumMergeCandBaseline(), 6);

  // With the depth of view 0 as a direct reference they are on.
  TComSlice texDepth;
  // The same layer as before, with a VPS that differs in its dependencies, so the change in the
  // flags comes from the VPS alone.
  setSlice(texDepth, vpsDepth.get(), 2, P_SLICE, 0);
  texDepth.deriveSlice3dToolFlags();
  EXPECT_TRUE(texDepth.getDepthRefinementFlag());
  EXPECT_TRUE(texDepth.getViewSynthesisPredFlag());
  EXPECT_TRUE(texDepth.getDepthBasedBlkPartFlag());

  // Depth of view 1 depends on its texture: texture-based depth tools as the SPS allows.
  TComSlice depth;
  setSlice(depth, vps.get(), 3, P_SLICE, 0);
  depth.deriveSlice3dToolFlags();
  EXPECT_TRUE(depth.getMpiFlag());
  EXPECT_TRUE(depth.getIntraContourFlag());
  EXPECT_TRUE(depth.getQtPredFlag());
  EXPECT_TRUE(depth.getIvMvPredFlag());  // the depth of view 0 is a reference-list layer
  EXPECT_FALSE(depth.getDepthRefinementFlag());
  // Inter-view motion prediction is on for this depth slice, yet its sub-block size stays 64. The
  // size 8 applies to motion taken from the texture.
  EXPECT_EQ(depth.getSubPbSize(), 64);
  EXPECT_EQ(depth.getMpiSubPbSize(), 8);
  // Depth of view 0 has no texture reference-list layer of its own depth flag.
  TComSlice depth0;
  setSlice(depth0, vps.get(), 1, P_SLICE, 0);
  depth0.deriveSlice3dToolFlags();
  EXPECT_FALSE(depth0.getIvMvPredFlag());
  EXPECT_TRUE(depth0.getMpiFlag());

  // The slice reads the SPS through its pointer, so it sees the new value. An exponent of 4 + 3
  // would mean blocks of 128, larger than the 64x64 coding tree block.
  m_sps.setLog2IvmcSubPbSizeMinus3(0, 4);
  EXPECT_EXIT(tex.deriveSlice3dToolFlags(), testing::ExitedWithCode(2), "log2_ivmc_sub_pb_size_minus3 = 4");
}

// POC 8 exists in layers 0, 1 and 2, POC 4 in layers 0 and 2, and POC 12 in layer 2 only. These
// gaps decide which table entries are null and which temporal reference has a counterpart in view
// 0.
TEST_F(MultiLayerTest, PictureTableAndResidualPredictionSetUp) {
  auto vps = vpstest::parseVps(textureDepthDesc(false));
  registerLists(vps.get());
  TComPic* t0 = addPic(0, 8, 0);
  TComPic* d0 = addPic(1, 8, 0);
  TComPic* t1 = addPic(2, 8, 1);
  addPic(0, 4, 0);
  TComPic* p4 = addPic(2, 4, 1);
  TComPic* p12 = addPic(2, 12, 1);
  TComSlice s;
  setSlice(s, vps.get(), 2, B_SLICE, 8);
  // The flag is set by hand because deriveSlice3dToolFlags is not called here.
  s.setIvResPredFlag(true);
  s.setInterLayerPredEnabledFlag(true);
  s.setInterLayerPredLayerIdc(0, 0);
  buildLists(s, 3, 3, -4, 4);
  ASSERT_EQ(s.getRefPic(0, 0), p4);
  ASSERT_EQ(s.getRefPic(1, 0), p12);

  // Collects the pictures with the slice's POC, addressed by depth flag and view index. An entry
  // without a picture is null.
  s.buildIvPicTable(&m_ivPicLists);
  EXPECT_EQ(s.getIvPic(false, 0), t0);
  EXPECT_EQ(s.getIvPic(true, 0), d0);
  EXPECT_EQ(s.getTexturePic(), t1);
  EXPECT_EQ(s.getIvPic(true, 1), nullptr);  // the depth of view 1 is not decoded
  EXPECT_EQ(s.getIvPic(false, 2), nullptr);

  s.setDefaultRefView();
  ASSERT_TRUE(s.getDefaultRefViewIdxAvailableFlag());
  // Runs after the lists, the picture table and the default reference view are ready, the same
  // order a caller has to keep.
  s.setupArp(&m_ivPicLists);
  EXPECT_EQ(s.getARPStepNum(), 3);
  // Nearest temporal references; POC 4 and 12 tie in list 0, the first wins.
  EXPECT_EQ(s.getFirstTRefIdxArp(0), 0);
  EXPECT_EQ(s.getFirstTRefIdxArp(1), 0);
  // View 0 has a picture at POC 4 (list 0's temporal reference), none at POC 12.
  EXPECT_TRUE(s.getArpRefPicAvailable(0, 0));
  EXPECT_FALSE(s.getArpRefPicAvailable(1, 0));

  // An IRAP picture has no residual prediction.
  s.setNalUnitType(NAL_UNIT_CODED_SLICE_CRA);
  // A second call derives the state anew, so the step count of 3 from the first call must not
  // remain.
  s.setupArp(&m_ivPicLists);
  EXPECT_EQ(s.getARPStepNum(), 0);
}

TEST(DefaultRefView, FirstLowerViewFoundInTheLists) {
  g_uiMaxCUWidth = g_uiMaxCUHeight = 64;
  g_uiMaxCUDepth = 4;
  std::vector<std::unique_ptr<TComPic>> pics;
  // Returns a plain pointer while pics keeps ownership. Growth of the vector moves only the owning
  // pointers, so the pictures stay where they are.
  auto make = [&](int poc, int view) {
    auto pic = std::make_unique<TComPic>();
    const int reorder[MAX_TLAYER] = {};
    pic->create(64, 64, CropWindow(), CropWindow(), reorder);
    pic->getSlice(0)->setPOC(poc);
    pic->setViewIndex(view);
    pics.push_back(std::move(pic));
    return pics.back().get();
  };
  TComSlice s;
  s.setViewIndex(2);
  s.setPOC(8);
  s.setSliceType(B_SLICE);
  s.setNumRefIdx(0, 2);
  s.setNumRefIdx(1, 2);
  // The arguments are picture, list and index. Views 1 and 0 are both present at the current POC
  // 8, view 1 in list 0 and view 0 in list 1. View 0 wins, so the view index decides and not the
  // place in the lists.
  s.setRefPic(make(4, 2), 0, 0);
  s.setRefPic(make(8, 1), 0, 1);
  s.setRefPic(make(12, 2), 1, 0);
  s.setRefPic(make(8, 0), 1, 1);
  s.setDefaultRefView();
  EXPECT_TRUE(s.getDefaultRefViewIdxAvailableFlag());
  EXPECT_EQ(s.getDefaultRefViewIdx(), 0);
  // Without inter-view pictures there is none.
  s.setNumRefIdx(1, 1);
  s.setRefPic(make(4, 1), 0, 1);  // another view, but another POC
  s.setDefaultRefView();
  EXPECT_FALSE(s.getDefaultRefViewIdxAvailableFlag());
  EXPECT_EQ(s.getDefaultRefViewIdx(), -1);
}

}  // namespace
