// Disparity derivation on small synthetic two-view texture-plus-depth pictures: the
// temporal disparity-candidate pictures and their inter-view marks, the texture-to-depth
// reference index map, the neighbouring-block disparity from temporal, spatial and
// implicit candidates and the default view, the refinement from the reference view's
// depth, the default disparity of depth CUs and the virtual depth block. Expectations are
// worked out by hand. Pictures are 64x32 with 16x16 CTUs (4x2 CTUs); the CU under test
// is CTU 6 at (32, 16), its A1 lies in CTU 5 and its B1 in CTU 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComVPS.h"
#include "TwoViewScene.h"
#include "VpsTestBuilder.h"

namespace {

using scene3d::TwoViewScene;

struct Motion {
  bool inter = false;
  bool skip = false;
  TComMvField f0, f1;
};
const Motion kIntra;
TComMv idvMv(int x, int y, int idvHor, int idvVer, int idvView) {
  TComMv mv(x, y);
  mv.setIDVFlag(true);
  mv.setIDVHor(idvHor);
  mv.setIDVVer(idvVer);
  mv.setIDVVId(idvView);
  return mv;
}
Motion l0(const TComMv& mv, int r, bool skip = false) {
  return {true, skip, TComMvField(mv, r), TComMvField()};
}
Motion l1(const TComMv& mv, int r, bool skip = false) {
  return {true, skip, TComMvField(), TComMvField(mv, r)};
}

// Motion of the CU at absPartIdx of depth depth (one 2Nx2N prediction unit).
void setCu(TComDataCU* ctu, const Motion& m, uint32_t absPartIdx = 0, uint32_t depth = 0) {
  const uint32_t size = 16 >> depth;
  ctu->setDepthSubParts(depth, absPartIdx);
  ctu->setSizeSubParts(size, size, absPartIdx, depth);
  ctu->setPartSizeSubParts(SIZE_2Nx2N, absPartIdx, depth);
  ctu->setPredModeSubParts(m.inter ? MODE_INTER : MODE_INTRA, absPartIdx, depth);
  ctu->setSkipFlagSubParts(m.skip, absPartIdx, depth);
  const uint32_t dir = (m.f0.getRefIdx() >= 0 ? 1 : 0) | (m.f1.getRefIdx() >= 0 ? 2 : 0);
  ctu->setInterDirSubParts(dir, absPartIdx, 0, depth);
  ctu->setAllMvField(REF_PIC_LIST_0, m.f0, absPartIdx, 0, depth);
  ctu->setAllMvField(REF_PIC_LIST_1, m.f1, absPartIdx, 0, depth);
}

class Disparity : public ::testing::Test {
protected:
  // A decoded picture of layer (view layer / 2, depth layer % 2); every CTU intra.
  TComPic& addPic(int layer, int poc, int nalType = NAL_UNIT_CODED_SLICE_TRAIL_R, int tid = 0, int tileColumns = 1) {
    return m_scene.addPic(layer, poc, scene3d::PicOptions().nal(nalType).temporalId(tid).tiles(tileColumns));
  }
  static void setLists(TComPic& pic, SliceType type, const std::vector<TComPic*>& list0,
                       const std::vector<TComPic*>& list1 = {}) {
    TwoViewScene::setLists(pic, type, list0, list1);
  }
  // The slice set-up of the picture decoder for the current slice of pic.
  void setUpSlice(TComPic& pic) { m_scene.setUpSlice(pic); }

  // Texture of view 1 at POC 8, B slice: list 0 = (view 1 POC 4, view 0 POC 8), list 1 =
  // (view 1 POC 12, view 0 POC 8).
  TComPic& currentTexture(int tileColumns = 1) {
    t0 = &addPic(0, 8);
    d0 = &addPic(1, 8);
    t4 = &addPic(2, 4, NAL_UNIT_CODED_SLICE_CRA);
    t12 = &addPic(2, 12);
    TComPic& cur = addPic(2, 8, NAL_UNIT_CODED_SLICE_TRAIL_R, 0, tileColumns);
    setLists(cur, B_SLICE, {t4, t0}, {t12, t0});
    return cur;
  }

  DvInfo derive(TComDataCU* cu, bool refine = false) {
    DvInfo d;
    d.m_acNBDV = TComMv(99, 99);
    const bool found = cu->deriveNeighbourDisparity(d, refine);
    EXPECT_EQ(found, d.bDV);
    return d;
  }

  TwoViewScene m_scene{16, 64, 32};
  TComPic* t0 = nullptr;
  TComPic* d0 = nullptr;
  TComPic* t4 = nullptr;
  TComPic* t12 = nullptr;
};

struct RefDesc {
  int poc;
  int view;
  int tid;
  bool irap;
};

struct SelectCase {
  const char* name;
  bool tmvp;
  SliceType type;
  bool colFromL0;
  std::vector<RefDesc> list0, list1;
  int count, list, idx;  // expected; list and idx only with count 2
};

TEST_F(Disparity, TemporalCandidatePictures) {
  // Current: view 1, POC 16; the collocated picture is entry 0 of its list.
  const SelectCase cases[] = {
      {"no TMVP", false, B_SLICE, true, {{8, 1, 0, false}}, {{24, 1, 0, false}}, 0, 0, 0},
      {"only the collocated picture", true, P_SLICE, true, {{8, 1, 0, false}, {16, 0, 0, false}}, {}, 1, 0, 0},
      {"lowest sub-layer before distance",
       true,
       B_SLICE,
       false,
       {{12, 1, 2, false}, {8, 1, 1, false}, {16, 0, 0, false}},
       {{24, 1, 0, false}},
       2,
       0,
       1},
      {"IRAP whatever its distance",
       true,
       B_SLICE,
       false,
       {{12, 1, 0, false}, {0, 1, 0, true}},
       {{20, 1, 0, false}},
       2,
       0,
       1},
      {"distance of 255 or more", true, B_SLICE, false, {{300, 1, 0, false}}, {{20, 1, 0, false}}, 1, 0, 0},
      {"collocated list first on ties",
       true,
       B_SLICE,
       false,
       {{12, 1, 1, false}},
       {{24, 1, 0, false}, {20, 1, 1, false}},
       2,
       1,
       1},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TComPic*> lists[2];
    const std::vector<RefDesc>* descs[2] = {&c.list0, &c.list1};
    for (int l = 0; l < 2; l++)
      for (const RefDesc& r : *descs[l])
        lists[l].push_back(
            &addPic(2 * r.view, r.poc, r.irap ? NAL_UNIT_CODED_SLICE_CRA : NAL_UNIT_CODED_SLICE_TRAIL_R, r.tid));
    TComPic& cur = addPic(2, 16);
    setLists(cur, c.type, lists[0], lists[1]);
    TComSlice* s = cur.getSlice(0);
    s->setEnableTMVPFlag(c.tmvp);
    s->setColFromL0Flag(c.colFromL0);
    s->setColRefIdx(0);
    cur.setDisparityCandRefList(-1);
    cur.setDisparityCandRefIdx(-1);
    const int colList = c.type == B_SLICE && !c.colFromL0 ? 1 : 0;
    EXPECT_EQ(cur.selectDisparityCandidatePictures(s->getRefPOC(colList, 0)), c.count);
    if (c.count == 2) {
      EXPECT_EQ(cur.getDisparityCandRefList(), c.list);
      EXPECT_EQ(cur.getDisparityCandRefIdx(), c.idx);
    }
  }
}

TEST_F(Disparity, TemporalInterViewMarksAndTextureReferenceMap) {
  // Collocated picture (view 1, POC 12): list 0 = (view 1 POC 4, view 0 POC 12, view 2
  // POC 12); the current slice has references of views 1 and 0 only.
  TComPic& v0p12 = addPic(0, 12);
  TComPic& v1p4 = addPic(2, 4);
  TComPic& v2p12 = addPic(0, 12);  // a third view, in no layer list
  m_scene.layerList(0).pop_back();
  v2p12.setViewIndex(2);
  TComPic& col = addPic(2, 12);
  setLists(col, P_SLICE, {&v1p4, &v0p12, &v2p12});
  TComPic& v0p8 = addPic(0, 8);
  TComPic& cur = addPic(2, 8);
  setLists(cur, B_SLICE, {&v1p4, &v0p8}, {&col});
  TComSlice* s = cur.getSlice(0);
  s->setEnableTMVPFlag(true);
  s->setColFromL0Flag(false);
  setUpSlice(cur);
  ASSERT_EQ(cur.getNumDisparityCandPics(), 2);  // and POC 4 at list 0 entry 0
  EXPECT_FALSE(cur.isTemporalIvRef(0, 0, 0));   // same view
  EXPECT_TRUE(cur.isTemporalIvRef(0, 0, 1));    // view 0, referenced by the current slice
  EXPECT_FALSE(cur.isTemporalIvRef(0, 0, 2));   // view 2, not referenced

  // Depth of view 1 at POC 8 and its texture (view 1 POC 8): list 0 = (view 1 POC 4,
  // view 0 POC 8), list 1 = (view 1 POC 12, view 1 POC 16).
  TComPic& t16 = addPic(2, 16);
  setLists(cur, B_SLICE, {&v1p4, &v0p8}, {&col, &t16});
  TComPic& d4 = addPic(3, 4);
  TComPic& d0p8 = addPic(1, 8);
  TComPic& d12 = addPic(3, 12);
  TComPic& depth = addPic(3, 8);
  setLists(depth, B_SLICE, {&d0p8, &d4}, {&d12});
  setUpSlice(depth);
  EXPECT_EQ(depth.getTextureRefIdx(0, 0), 1);
  EXPECT_EQ(depth.getTextureRefIdx(0, 1), 0);
  EXPECT_EQ(depth.getTextureRefIdx(1, 0), 0);
  EXPECT_EQ(depth.getTextureRefIdx(1, 1), -1);
}

struct SpatialCase {
  const char* name;
  Motion a1, b1;
  int hor, ver;  // expected neighbouring-block disparity, view 0 in every case
};

TEST_F(Disparity, SpatialImplicitAndDefaultDisparity) {
  TComPic& cur = currentTexture();
  setUpSlice(cur);
  // List 0 entry 1 and list 1 entry 1 are view 0 (inter-view); entry 0 is temporal.
  const SpatialCase cases[] = {
      {"A1 list 0", l0(TComMv(-20, 3), 1), kIntra, -20, 3},
      {"A1 list 1", l1(TComMv(-9, 0), 1), kIntra, -9, 0},
      {"B1 when A1 is temporal", l0(TComMv(5, 5), 0), l0(TComMv(-12, 1), 1), -12, 1},
      {"A1 before B1", l0(TComMv(-4, 0), 1), l0(TComMv(-12, 1), 1), -4, 0},
      {"default view without neighbours", kIntra, kIntra, 0, 0},
      {"implicit of a skipped A1", l0(idvMv(5, 5, 12, -1, 0), 0, true), l0(TComMv(5, 5), 0), 12, -1},
      {"no implicit of an A1 not skipped", l0(idvMv(5, 5, 12, -1, 0), 0), kIntra, 0, 0},
      {"no implicit of a B1 in the CTU above", kIntra, l0(idvMv(5, 5, 12, -1, 0), 0, true), 0, 0},
      {"B1 disparity before an implicit one", l0(idvMv(5, 5, 12, -1, 0), 0, true), l0(TComMv(-7, 0), 1), -7, 0},
  };
  for (const SpatialCase& c : cases) {
    SCOPED_TRACE(c.name);
    setCu(cur.getCtu(5), c.a1);
    setCu(cur.getCtu(2), c.b1);
    setCu(cur.getCtu(6), l0(TComMv(), 0));
    const DvInfo d = derive(cur.getCtu(6));
    EXPECT_TRUE(d.bDV);
    EXPECT_EQ(d.m_acNBDV, TComMv(c.hor, c.ver));
    EXPECT_EQ(d.m_acDoNBDV, TComMv(c.hor, c.ver));
    EXPECT_EQ(d.m_aVIdxCan, 0);
  }

  // Without inter-view references there is nothing, not even a default.
  TComPic& alone = addPic(2, 8);
  setLists(alone, P_SLICE, {t4});
  setUpSlice(alone);
  setCu(alone.getCtu(6), l0(TComMv(), 0));
  const DvInfo none = derive(alone.getCtu(6));
  EXPECT_FALSE(none.bDV);
  EXPECT_EQ(none.m_aVIdxCan, -1);
}

TEST_F(Disparity, LeftNeighbourInAnotherTileIsNotUsed) {
  TComPic& cur = currentTexture(2);  // tile columns of 2 CTUs: CTU 5 and CTU 6 in different tiles
  setUpSlice(cur);
  setCu(cur.getCtu(5), l0(TComMv(-20, 3), 1));
  setCu(cur.getCtu(6), l0(TComMv(), 0));
  EXPECT_EQ(derive(cur.getCtu(6)).m_acNBDV, TComMv(0, 0));
  setCu(cur.getCtu(2), l0(TComMv(-12, 1), 1));
  EXPECT_EQ(derive(cur.getCtu(6)).m_acNBDV, TComMv(-12, 1));
}

TEST_F(Disparity, ImplicitDisparityOfB1InsideTheCtu) {
  // The 8x8 CU at the bottom left of CTU 6 (32, 24): A1 in CTU 5, B1 in the top-left 8x8
  // CU of CTU 6.
  TComPic& cur = currentTexture();
  setUpSlice(cur);
  TComDataCU* ctu = cur.getCtu(6);
  for (uint32_t q = 0; q < 4; q++) setCu(ctu, l0(TComMv(), 0), 4 * q, 1);
  TComDataCU view;
  view.create(4, 8, 8, true, 4);
  view.aliasSubCu(ctu, 8);
  setCu(cur.getCtu(5), l0(TComMv(5, 5), 0));
  setCu(ctu, l0(idvMv(1, 1, 3, 2, 0), 0, true), 0, 1);
  EXPECT_EQ(derive(&view).m_acNBDV, TComMv(3, 2));
  // Implicit disparities in the order A1 list 0, A1 list 1, B1 list 0.
  setCu(cur.getCtu(5), l1(idvMv(5, 5, 12, -1, 0), 0, true));
  EXPECT_EQ(derive(&view).m_acNBDV, TComMv(12, -1));
  view.destroy();
}

TEST_F(Disparity, TemporalCandidatesComeFirst) {
  // The collocated picture is list 1 entry 0 (view 1 POC 12), the second candidate the
  // IRAP picture at list 0 entry 0 (view 1 POC 4). Both refer to view 0 of their own POC.
  TComPic& cur = currentTexture();
  TComPic& v0p12 = addPic(0, 12);
  TComPic& v0p4 = addPic(0, 4);
  setLists(*t12, P_SLICE, {t4, &v0p12});
  setLists(*t4, P_SLICE, {&v0p4});
  TComSlice* s = cur.getSlice(0);
  s->setEnableTMVPFlag(true);
  s->setColFromL0Flag(false);
  setUpSlice(cur);
  ASSERT_EQ(cur.getNumDisparityCandPics(), 2);
  setCu(cur.getCtu(5), l0(TComMv(-20, 3), 1));
  setCu(cur.getCtu(6), l0(TComMv(), 0));

  // The centre (40, 24) falls in the 16x16 block at (32, 16) of CTU 6.
  setCu(t12->getCtu(6), l0(idvMv(-30, 2, 7, 7, 0), 1));
  setCu(t4->getCtu(6), l0(TComMv(-16, 0), 0));
  DvInfo d = derive(cur.getCtu(6));
  EXPECT_EQ(d.m_acNBDV, TComMv(-30, 2));
  EXPECT_FALSE(d.m_acNBDV.getIDVFlag());
  EXPECT_EQ(d.m_aVIdxCan, 0);
  // Collocated CU intra: the IRAP picture.
  setCu(t12->getCtu(6), kIntra);
  EXPECT_EQ(derive(cur.getCtu(6)).m_acNBDV, TComMv(-16, 0));
  // Only temporal motion in both: the spatial neighbour.
  setCu(t12->getCtu(6), l0(TComMv(-30, 2), 0));
  setCu(t4->getCtu(6), kIntra);
  EXPECT_EQ(derive(cur.getCtu(6)).m_acNBDV, TComMv(-20, 3));
}

TEST_F(Disparity, DepthRefinementTakesTheLargestCornerSample) {
  TComPic& cur = currentTexture();
  cur.getSlice(0)->setDepthRefinementFlag(true);
  setUpSlice(cur);
  ASSERT_EQ(cur.getSlice(0)->getDepthToDisparityB(0)[200], 25);
  // NBDV (-20, 3) from A1: offset ((-20 + 2) >> 2, (3 + 2) >> 2) = (-5, 1), corners x 27
  // and 42, y 17 and 32 clipped to 31.
  TComPicYuv* depth = d0->getPicYuvRec();
  Pel* p = depth->getLumaAddr();
  const int stride = depth->getStride();
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) p[y * stride + x] = 250;
  for (int y = 17; y < 32; y++)
    for (int x = 27; x <= 42; x++) p[y * stride + x] = 10;
  p[17 * stride + 27] = 30;
  p[31 * stride + 27] = 200;
  p[17 * stride + 42] = 90;
  p[31 * stride + 42] = 199;
  setCu(cur.getCtu(5), l0(TComMv(-20, 3), 1));
  setCu(cur.getCtu(6), l0(TComMv(), 0));
  DvInfo d = derive(cur.getCtu(6), true);
  EXPECT_EQ(d.m_acNBDV, TComMv(-20, 3));
  EXPECT_EQ(d.m_acDoNBDV, TComMv(25, 3));
  // Without the request, or without the slice's flag, no refinement.
  EXPECT_EQ(derive(cur.getCtu(6), false).m_acDoNBDV, TComMv(-20, 3));
  cur.getSlice(0)->setDepthRefinementFlag(false);
  EXPECT_EQ(derive(cur.getCtu(6), true).m_acDoNBDV, TComMv(-20, 3));

  // The virtual depth block: the refined vector with vertical 0 moves the CU by
  // (25 + 2) >> 2 = 6 samples; the plain one by (-5, 1), kept inside the picture (y 16).
  cur.getCtu(6)->setDvInfoSubParts(d, 0, 0);
  int blockStride = 0;
  cur.getSlice(0)->setDepthRefinementFlag(true);
  EXPECT_EQ(cur.getCtu(6)->fetchVirtualDepthBlock(16, 16, blockStride), p + 16 * stride + 38);
  EXPECT_EQ(blockStride, stride);
  cur.getSlice(0)->setDepthRefinementFlag(false);
  EXPECT_EQ(cur.getCtu(6)->fetchVirtualDepthBlock(16, 16, blockStride), p + 16 * stride + 27);
}

TEST_F(Disparity, DepthToDisparityOfTheCornerSamples) {
  TComPic& pic = addPic(1, 0);
  TComPicYuv* planes = pic.getPicYuvRec();
  Pel* p = planes->getLumaAddr();
  const int stride = planes->getStride();
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) p[y * stride + x] = static_cast<Pel>(x + 64 * (y & 1));
  int identity[256];
  for (int i = 0; i < 256; i++) identity[i] = i;
  struct Case {
    int hor, ver, x, y, w, h, want;
  };
  const Case cases[] = {
      {0, 0, 8, 8, 8, 8, 64 + 15},    // corners x 8 and 15, y 8 and 15 (odd row adds 64)
      {-2, 0, 8, 8, 8, 8, 64 + 15},   // (-2 + 2) >> 2 = 0
      {-3, 0, 8, 8, 8, 8, 64 + 14},   // (-3 + 2) >> 2 = -1
      {-400, 0, 8, 8, 8, 8, 64 + 0},  // clipped at the left edge
      {400, 0, 8, 8, 8, 8, 64 + 63},  // clipped at the right edge
      {0, 400, 8, 8, 8, 8, 64 + 15},  // both rows clipped to 31
      {0, -400, 8, 8, 8, 8, 15},      // both rows clipped to 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TComDataCU::xDepthToDisparity(planes, TComMv(c.hor, c.ver), c.x, c.y, c.w, c.h, identity), c.want)
        << c.hor << ", " << c.ver;
  }
}

TEST_F(Disparity, DepthCuTakesTheDefaultViewAtTheMiddleDepth) {
  addPic(0, 8);
  TComPic& dep0 = addPic(1, 8);
  TComPic& tex = addPic(2, 8);
  TComPic& d4 = addPic(3, 4);
  TComPic& cur = addPic(3, 8);
  (void)tex;
  setLists(cur, P_SLICE, {&d4, &dep0});
  cur.getSlice(0)->setIvMvPredFlag(true);
  setUpSlice(cur);
  setCu(cur.getCtu(6), l0(TComMv(), 0));
  DvInfo d;
  EXPECT_TRUE(cur.getCtu(6)->deriveDefaultDisparity(d));
  EXPECT_EQ(d.m_acNBDV, TComMv(16, 0));
  EXPECT_FALSE(d.m_acNBDV.getIDVFlag());
  EXPECT_EQ(d.m_aVIdxCan, 0);
  int stride = -1;
  EXPECT_EQ(cur.getCtu(6)->fetchVirtualDepthBlock(16, 16, stride), nullptr);

  // Without an inter-view reference the record stays as it was.
  setLists(cur, P_SLICE, {&d4});
  cur.getSlice(0)->setDefaultRefView();
  DvInfo unchanged;
  unchanged.m_acNBDV = TComMv(5, 5);
  EXPECT_FALSE(cur.getCtu(6)->deriveDefaultDisparity(unchanged));
  EXPECT_EQ(unchanged.m_acNBDV, TComMv(5, 5));
  EXPECT_EQ(unchanged.m_aVIdxCan, -1);
}

TEST_F(Disparity, OnlyOne2Nx2NPredictionUnit) {
  TComPic& cur = currentTexture();
  setUpSlice(cur);
  setCu(cur.getCtu(6), l0(TComMv(), 0));
  cur.getCtu(6)->setPartSizeSubParts(SIZE_2NxN, 0, 0);
  DvInfo d;
  EXPECT_EXIT(cur.getCtu(6)->deriveNeighbourDisparity(d, false), testing::ExitedWithCode(2), "eCUMode == SIZE_2Nx2N");
  EXPECT_EXIT(cur.getCtu(6)->deriveDefaultDisparity(d), testing::ExitedWithCode(2),
              "getPartitionSize\\( uiPartAddr \\) == SIZE_2Nx2N");
}

}  // namespace
