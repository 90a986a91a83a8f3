// The 3D-HEVC merge candidates of the decoder on synthetic two-view access units, against
// values worked out by hand: the sub-PU grid, the texture merge candidate of depth PUs,
// the inter-view candidates at their central and shifted positions, the pruning of the
// slots, the sub-block shapes of view synthesis prediction, and missing pictures.
#include <gtest/gtest.h>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPic.h"
#include "TwoViewScene.h"

namespace {

using scene3d::TwoViewScene;

TComMvField mvf(int hor, int ver, int refIdx) {
  return TComMvField(TComMv(hor, ver), refIdx);
}

DvInfo disparity(int hor, int ver, int view) {
  DvInfo d;
  d.bDV = true;
  d.m_acNBDV = TComMv(hor, ver);
  d.m_acDoNBDV = TComMv(hor, ver);
  d.m_aVIdxCan = view;
  return d;
}

// Texture of view 1 at POC 8 with list 0 = (view 1 POC 4, view 0 POC 8) and list 1 =
// (view 1 POC 12, view 0 POC 8); the texture of view 0 at POC 8 predicts from POC 4 and
// POC 12 of its own view. Pictures 128x64 with 16x16 CTUs.
class Merge3d : public ::testing::Test {
protected:
  Merge3d() : scene(16, 128, 64) {
    t0p4 = &scene.addPic(0, 4);
    t0p12 = &scene.addPic(0, 12);
    t0 = &scene.addPic(0, 8);
    TwoViewScene::setLists(*t0, B_SLICE, {t0p4}, {t0p12});
    d0 = &scene.addPic(1, 8);
    t1p4 = &scene.addPic(2, 4);
    t1p12 = &scene.addPic(2, 12);
  }

  TComPic& currentTexture() {
    TComPic& cur = scene.addPic(2, 8);
    TwoViewScene::setLists(cur, B_SLICE, {t1p4, t0}, {t1p12, t0});
    TComSlice* s = cur.getSlice(0);
    s->setIvMvPredFlag(true);
    s->setSubPbSize(16);
    s->setMaxNumMergeCand(6);
    scene.setUpSlice(cur);
    return cur;
  }

  TwoViewScene scene;
  TComPic *t0p4 = nullptr, *t0p12 = nullptr, *t0 = nullptr, *d0 = nullptr, *t1p4 = nullptr, *t1p12 = nullptr;
};

TEST_F(Merge3d, SubPuGrid) {
  TComPic& cur = currentTexture();
  TComDataCU* cu = scene.inter(cur, 0, 0, 16, SIZE_2Nx2N);
  struct Case {
    int size, w, h;
    int count, perRow, subW, subH;
  } cases[] = {
      {8, 16, 16, 4, 2, 8, 8}, {8, 12, 16, 1, 1, 12, 16},  {16, 16, 16, 1, 1, 16, 16},
      {8, 32, 16, 8, 4, 8, 8}, {64, 16, 16, 1, 1, 16, 16},
  };
  for (const Case& c : cases) {
    cur.getSlice(0)->setSubPbSize(c.size);
    int count = 0, perRow = 0, subW = 0, subH = 0;
    cu->getSubPuParams(c.w, c.h, count, perRow, subW, subH);
    EXPECT_EQ(count, c.count) << c.size << " " << c.w << "x" << c.h;
    EXPECT_EQ(perRow, c.perRow);
    EXPECT_EQ(subW, c.subW);
    EXPECT_EQ(subH, c.subH);
  }
}

TEST_F(Merge3d, InterViewCandidatesAtCentralAndShiftedPositions) {
  // A 16x16 PU at (64, 32) with disparity (-20, 0): central position (67, 40), shifted
  // (76, 49); the view-0 blocks there (8x8 motion) point at POC 4 and POC 12.
  TwoViewScene::setUnit(*t0, 64, 40, mvf(5, -3, 0), TComMvField());
  TwoViewScene::setUnit(*t0, 72, 48, TComMvField(), mvf(-7, 2, 0));
  t0->compressMotion(2);
  TComPic& cur = currentTexture();
  TComDataCU* cu = scene.inter(cur, 64, 32, 16, SIZE_2Nx2N);
  int refIdx[8], dirs[4];
  TComMv mvs[8];
  TComMvField subFields[2 * MAX_NUM_PART_IDXS_IN_CTU];
  uint8_t subDirs[MAX_NUM_PART_IDXS_IN_CTU];
  cu->deriveInterViewMergeCands(0, refIdx, mvs, disparity(-20, 0, 0), dirs, false, subFields, subDirs, false);
  EXPECT_EQ(dirs[0], 1);  // list 0 from the block's list 0
  EXPECT_EQ(mvs[0], TComMv(5, -3));
  EXPECT_EQ(refIdx[0], 0);
  EXPECT_TRUE(mvs[0].getIDVFlag());
  EXPECT_EQ(mvs[0].getIDVHor(), -20);
  EXPECT_EQ(mvs[0].getIDVVId(), 0);
  EXPECT_EQ(subDirs[0], 1);  // one sub-PU of the whole PU
  EXPECT_EQ(dirs[2], 2);     // shifted: list 1, POC 12
  EXPECT_EQ(mvs[5], TComMv(-7, 2));
  EXPECT_EQ(refIdx[5], 0);
  // Disparity candidates toward view 0 (index 1 of both lists), shifted by 4.
  EXPECT_EQ(dirs[1], 3);
  EXPECT_EQ(mvs[2], TComMv(-20, 0));
  EXPECT_EQ(refIdx[2], 1);
  EXPECT_EQ(mvs[7], TComMv(-16, 0));
  EXPECT_EQ(refIdx[7], 1);

  // With illumination compensation the motion candidates are not derived.
  cu->deriveInterViewMergeCands(0, refIdx, mvs, disparity(-20, 0, 0), dirs, false, subFields, subDirs, true);
  EXPECT_EQ(dirs[0], 0);
  EXPECT_EQ(dirs[2], 0);
  EXPECT_EQ(dirs[1], 3);
  EXPECT_EQ(dirs[3], 3);
}

TEST_F(Merge3d, TextureCandidateOfDepthSubPus) {
  // Depth of view 1 at POC 8; its texture (view 1 POC 8) has a vector (-3, 6) toward
  // POC 4 at the centre of the PU and an intra block under one of its sub-PUs.
  TComPic& tex = scene.addPic(2, 8);
  TwoViewScene::setLists(tex, P_SLICE, {t1p4, t0});
  for (int y = 0; y < 16; y += 4)
    for (int x = 0; x < 16; x += 4) TwoViewScene::setUnit(tex, 16 + x, y, mvf(-3, 6, 0), TComMvField());
  TwoViewScene::setUnit(tex, 16, 8, mvf(9, 9, 1), TComMvField());   // inter-view in the texture
  TwoViewScene::setUnit(tex, 24, 0, TComMvField(), TComMvField());  // intra
  tex.compressMotion(2);
  TComPic& d1p4 = scene.addPic(3, 4);
  TComPic& cur = scene.addPic(3, 8);
  TwoViewScene::setLists(cur, P_SLICE, {&d1p4, d0});
  TComSlice* s = cur.getSlice(0);
  s->setMpiFlag(true);
  s->setMpiSubPbSize(8);
  scene.setUpSlice(cur);
  TComDataCU* cu = scene.inter(cur, 16, 0, 16, SIZE_2Nx2N);
  TComMvField fields[2];
  uint8_t dir = 0;
  TComMvField subFields[2 * MAX_NUM_PART_IDXS_IN_CTU];
  uint8_t subDirs[MAX_NUM_PART_IDXS_IN_CTU];
  ASSERT_TRUE(cu->deriveTextureMergeCand(0, fields, dir, subFields, subDirs));
  EXPECT_EQ(dir, 1);
  EXPECT_EQ(fields[0], mvf(-1, 2, 0));  // (-3 + 2) >> 2, (6 + 2) >> 2
  // Sub-PUs: (0,0) texture motion, (8,0) intra -> default, (0,8) an inter-view vector
  // toward view 0 POC 8, mapped to index 1 of the depth list, (8,8) texture motion.
  EXPECT_EQ(subFields[0], mvf(-1, 2, 0));
  EXPECT_EQ(subFields[2], mvf(-1, 2, 0));
  EXPECT_EQ(subDirs[1], 1);
  EXPECT_EQ(subFields[4], mvf(2, 2, 1));
  EXPECT_EQ(subFields[6], mvf(-1, 2, 0));
}

TEST_F(Merge3d, MissingPicturesEndTheRun) {
  TComPic& cur = currentTexture();
  TComDataCU* cu = scene.inter(cur, 64, 32, 16, SIZE_2Nx2N);
  int refIdx[8], dirs[4];
  TComMv mvs[8];
  TComMvField subFields[2 * MAX_NUM_PART_IDXS_IN_CTU];
  uint8_t subDirs[MAX_NUM_PART_IDXS_IN_CTU];
  // View 1 has no picture of its own as a reference view.
  EXPECT_EXIT(cu->deriveInterViewMergeCands(0, refIdx, mvs, disparity(0, 0, 2), dirs, false, subFields, subDirs, false),
              ::testing::ExitedWithCode(2), "texture picture of view 2 at POC 8 for the inter-view merge candidate");
  int vsp = 0;
  cur.getSlice(0)->setViewSynthesisPredFlag(true);
  cu->setDvInfoSubParts(disparity(0, 0, 2), 0, cu->getDepth(0));
  EXPECT_EXIT(cu->deriveVspSubBlockMotion(0, 16, 16, REF_PIC_LIST_0, 1, vsp), ::testing::ExitedWithCode(2),
              "pRefPicBaseDepth != NULL");
}

TEST_F(Merge3d, ViewSynthesisSubBlocks) {
  // Depth of view 0: corners of the 16x16 block at (32, 16) with TL < BR and TR < BL
  // give 8x4 sub-blocks; a 16x12 PU always does.
  for (int y = 16; y < 32; y++)
    for (int x = 32; x < 48; x++) TwoViewScene::setLuma(*d0, x, y, x < 40 ? 10 : 200);
  TComPic& cur = currentTexture();
  cur.getSlice(0)->setViewSynthesisPredFlag(true);
  cur.getSlice(0)->setDepthToDisparityLUTs();
  TComDataCU* cu = scene.inter(cur, 32, 16, 16, SIZE_2Nx2N);
  cu->setDvInfoSubParts(disparity(0, 0, 0), 0, cu->getDepth(0));
  int vsp = 0;
  cu->deriveVspSubBlockMotion(0, 16, 16, REF_PIC_LIST_0, 1, vsp);
  // TL 10, TR 200, BL 10, BR 200: (TR < BL) = false differs from (TL < BR) = true: 4x8.
  EXPECT_EQ(vsp, 1);
  const int* table = cur.getSlice(0)->getDepthToDisparityB(0);
  EXPECT_EQ(cu->getMvField(REF_PIC_LIST_0, 0), mvf(table[10], 0, 1));
  EXPECT_EQ(cu->getMvField(REF_PIC_LIST_0, 5), mvf(table[200], 0, 1));  // (8, 0): the right half
  EXPECT_EQ(cu->getMvField(REF_PIC_LIST_0, 15), mvf(table[200], 0, 1));
  vsp = 0;
  cu->deriveVspSubBlockMotion(0, 16, 12, REF_PIC_LIST_0, 1, vsp);
  EXPECT_EQ(vsp, 5);
}

}  // namespace
