// Advanced residual prediction on two synthetic views: temporal residual prediction
// (the difference of view 0 at the current and at the reference time added to the
// current view's prediction), inter-view residual prediction with the temporal vector
// from the partition's other list, from the block the disparity points at, or zero,
// and the lookups that may find nothing in a broken stream. The current picture is the
// texture of view 1 at POC 8; the CU under test is CTU 5, 16x16 at (16, 16). Every
// luma plane is a simple function of the position, so that each expectation is the sum
// of three samples, worked out per position.
#include <gtest/gtest.h>

#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComYuv.h"
#include "TwoViewScene.h"

namespace {

using scene3d::constant;
using scene3d::SampleFn;
using scene3d::TwoViewScene;

// Luma planes of the pictures (8 bits), and a constant Cb and Cr each.
const SampleFn kT0p4 = [](int x, int y) { return 10 + x + y; };
const SampleFn kT0p8 = [](int x, int) { return 20 + 2 * x; };
const SampleFn kT0p12 = [](int x, int) { return 5 + x; };
const SampleFn kT1p0 = [](int x, int) { return 200 - x; };
const SampleFn kT1p4 = [](int x, int y) { return 60 + x + 2 * y; };
const SampleFn kT1p12 = [](int, int y) { return 30 + 3 * y; };

int at(const SampleFn& f, int x, int y) {
  return f(Clip3(0, 63, x), Clip3(0, 31, y));
}

class ResidualPrediction : public ::testing::Test {
protected:
  ResidualPrediction() {
    t0p4 = add(0, 4, kT0p4, 20, 40);
    t0p8 = add(0, 8, kT0p8, 30, 30);
    t0p12 = add(0, 12, kT0p12, 128, 128);
    t1p0 = add(2, 0, kT1p0, 128, 128);
    t1p4 = add(2, 4, kT1p4, 100, 150);
    t1p12 = add(2, 12, kT1p12, 128, 128);
    cur = &pics.addPic(2, 8);
    // View 0 at POC 8 refers to POC 4 and 12.
    TwoViewScene::setLists(*t0p8, B_SLICE, {t0p4}, {t0p12});
    prediction.allocWorkBuffers();
    dst.create(16, 16);
  }
  TComPic* add(int layer, int poc, const SampleFn& luma, int cb, int cr) {
    TComPic& pic = pics.addPic(layer, poc);
    scene3d::fillLuma(pic, luma);
    scene3d::fillChroma(pic, constant(cb), constant(cr));
    return &pic;
  }
  void setUpSlice(SliceType type, const std::vector<TComPic*>& list0, const std::vector<TComPic*>& list1 = {}) {
    TwoViewScene::setLists(*cur, type, list0, list1);
    cur->getSlice(0)->setIvResPredFlag(true);
    pics.setUpSlice(*cur);
  }
  TComDataCU* cu() { return cur->getCtu(5); }
  // The CU's motion, weight index and disparity (view 0).
  void setCu(const TComMvField& f0, const TComMvField& f1, int arpw, bool bDV = true, TComMv dv = TComMv(-12, 4)) {
    scene3d::setCu(cu(), true, f0, f1);
    cu()->setARPWSubParts(static_cast<uint32_t>(arpw), 0, 0);
    DvInfo d;
    d.bDV = bDV;
    d.m_acNBDV = d.m_acDoNBDV = dv;
    d.m_aVIdxCan = bDV ? 0 : -1;
    cu()->setDvInfoSubParts(d, 0, 0);
  }
  // Every luma sample of the 16x16 prediction against want(x, y) at picture position (x, y).
  void expectLuma(const TComYuv& y, const std::function<int(int, int)>& want, int size = 16, int x0 = 16, int y0 = 16) {
    for (int j = 0; j < size; j++)
      for (int i = 0; i < size; i++)
        ASSERT_EQ(y.getLumaAddr()[j * static_cast<int>(y.getStride()) + i], Clip3(0, 255, want(x0 + i, y0 + j)))
            << "at " << x0 + i << ", " << y0 + j;
  }

  TwoViewScene pics{16, 64, 32};
  TComPic *t0p4, *t0p8, *t0p12, *t1p0, *t1p4, *t1p12, *cur;
  TComPrediction prediction;
  TComYuv dst;
};

// ---- temporal residual prediction ----

TEST_F(ResidualPrediction, TemporalResidualFromView0) {
  // List 0: view 1 POC 4 (the residual-prediction reference), view 0 POC 8. Vector
  // (1, 2) samples, disparity (-3, 1) samples.
  setUpSlice(P_SLICE, {t1p4, t0p8});
  ASSERT_EQ(cur->getSlice(0)->getARPStepNum(), 3);
  const auto c = [](int x, int y) { return at(kT1p4, x + 1, y + 2); };
  const auto residual = [](int x, int y) { return at(kT0p8, x - 3, y + 1) - at(kT0p4, x - 2, y + 3); };

  setCu(TComMvField(TComMv(4, 8), 0), TComMvField(), 1);
  prediction.predictInter(cu(), &dst);
  expectLuma(dst, [&](int x, int y) { return c(x, y) + residual(x, y); });
  EXPECT_EQ(dst.getCbAddr()[0], 100 + 30 - 20);
  EXPECT_EQ(dst.getCrAddr()[63], 150 + 30 - 40);

  // Weight index 2: the residual in the intermediate domain (64 x) halved by an
  // arithmetic shift, then rounded: floor((r + 1) / 2), also for negative r.
  cu()->setARPWSubParts(2, 0, 0);
  prediction.predictInter(cu(), &dst);
  expectLuma(dst, [&](int x, int y) { return c(x, y) + ((residual(x, y) + 1) >> 1); });
  EXPECT_EQ(dst.getCbAddr()[0], 100 + 5);

  // No disparity: the plain prediction (bi-linear; a whole-sample vector copies).
  setCu(TComMvField(TComMv(4, 8), 0), TComMvField(), 1, false);
  prediction.predictInter(cu(), &dst);
  expectLuma(dst, c);
  EXPECT_EQ(dst.getCbAddr()[0], 100);
}

TEST_F(ResidualPrediction, WithoutResidualTheFiltersAreBilinear) {
  // View 1 POC 4 with columns alternating 20 and 100; a quarter-sample vector gives
  // (48 a + 16 b + 32) >> 6 with the bi-linear filter (the 8-tap one gives 29 and 91).
  scene3d::fillLuma(*t1p4, [](int x, int) { return x % 2 ? 100 : 20; });
  setUpSlice(P_SLICE, {t1p4, t0p8});
  setCu(TComMvField(TComMv(1, 0), 0), TComMvField(), 1, false);
  prediction.predictInter(cu(), &dst);
  expectLuma(dst, [](int x, int) { return x % 2 ? (48 * 100 + 16 * 20 + 32) >> 6 : (48 * 20 + 16 * 100 + 32) >> 6; });
}

TEST_F(ResidualPrediction, EightByEightCuHasALumaResidualOnly) {
  setUpSlice(P_SLICE, {t1p4, t0p8});
  setCu(TComMvField(TComMv(4, 8), 0), TComMvField(), 1);
  TComDataCU* ctu = cu();
  for (uint32_t q = 0; q < 4; q++) {
    ctu->setDepthSubParts(1, 4 * q);
    ctu->setSizeSubParts(8, 8, 4 * q, 1);
    ctu->setPartSizeSubParts(SIZE_2Nx2N, 4 * q, 1);
  }
  TComDataCU view;
  view.create(4, 8, 8, true, 4);
  view.aliasSubCu(ctu, 12);  // (24, 24)
  TComYuv small;
  small.create(8, 8);
  prediction.predictInter(&view, &small);
  expectLuma(
      small, [](int x, int y) { return at(kT1p4, x + 1, y + 2) + at(kT0p8, x - 3, y + 1) - at(kT0p4, x - 2, y + 3); },
      8, 24, 24);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(small.getCbAddr()[i], 100);
    EXPECT_EQ(small.getCrAddr()[i], 150);
  }
  view.destroy();
}

TEST_F(ResidualPrediction, OtherTemporalReferenceIsScaledToTheResidualPredictionOne) {
  // List 0: view 1 POC 0, view 1 POC 4 (nearest: the residual-prediction reference),
  // view 0 POC 8. The partition refers to POC 0 with (16, -8); scaled by 4 / 8 to
  // (8, -4) = (2, -1) samples and predicted from POC 4, whose residual is added.
  setUpSlice(P_SLICE, {t1p0, t1p4, t0p8});
  ASSERT_EQ(cur->getSlice(0)->getFirstTRefIdxArp(0), 1);
  setCu(TComMvField(TComMv(16, -8), 0), TComMvField(), 1);
  prediction.predictInter(cu(), &dst);
  expectLuma(dst, [](int x, int y) {
    return at(kT1p4, x + 2, y - 1) + at(kT0p8, x - 3, y + 1) - at(kT0p4, x - 3 + 2, y + 1 - 1);
  });
}

TEST_F(ResidualPrediction, DisparityFarOutsideThePictureReadsTheBorder) {
  // (-30000, 30000) quarter samples, clipped to the margin: the whole block reads the
  // replicated bottom-left corner of view 0 (x 0, y 31) at both times.
  setUpSlice(P_SLICE, {t1p4, t0p8});
  setCu(TComMvField(TComMv(4, 8), 0), TComMvField(), 1, true, TComMv(-30000, 30000));
  prediction.predictInter(cu(), &dst);
  expectLuma(dst, [](int x, int y) { return at(kT1p4, x + 1, y + 2) + at(kT0p8, 0, 31) - at(kT0p4, 0, 31); });
}

TEST_F(ResidualPrediction, ResidualOffWithoutTheViewsPictureAtTheSetUp) {
  // View 0 has no picture at POC 4 when the slice is set up: no residual.
  pics.layerList(0).erase(pics.layerList(0).begin());
  setUpSlice(P_SLICE, {t1p4, t0p8});
  EXPECT_FALSE(cur->getSlice(0)->getArpRefPicAvailable(0, 0));
  setCu(TComMvField(TComMv(4, 8), 0), TComMvField(), 1);
  prediction.predictInter(cu(), &dst);
  expectLuma(dst, [](int x, int y) { return at(kT1p4, x + 1, y + 2); });
}

TEST_F(ResidualPrediction, MissingOrMismatchedPicturesOfTheView) {
  setUpSlice(P_SLICE, {t1p4, t0p8});
  setCu(TComMvField(TComMv(4, 8), 0), TComMvField(), 1);
  // The picture of view 0 at POC 4 went away after the set-up promised it.
  TComPicList saved = pics.layerList(0);
  pics.layerList(0).erase(pics.layerList(0).begin());
  EXPECT_EXIT(prediction.predictInter(cu(), &dst), testing::ExitedWithCode(2),
              "residual-prediction picture of view 0 at POC 4 is missing");
  pics.layerList(0) = saved;
  // A picture of view 0 at POC 8 of another size comes first in its list.
  TComPic& small = pics.addPic(0, 8, scene3d::PicOptions().size(32, 32));
  pics.layerList(0).pop_back();
  pics.layerList(0).insert(pics.layerList(0).begin(), &small);
  EXPECT_EXIT(prediction.predictInter(cu(), &dst), testing::ExitedWithCode(2),
              "residual-prediction picture \\(layer 0, POC 8\\) is 32x32.*not supported");
}

// ---- inter-view residual prediction ----

struct IvCase {
  const char* name;
  bool bSlice;           // current slice B (list 1: view 1 POC 12, view 0 POC 8), else P
  bool blockInter;       // the block of view 0 POC 8 the disparity points at
  TComMvField block[2];  // its motion (list 0 refers to POC 4, list 1 to POC 12)
  // expected temporal vector (samples) and pictures C (view 1) and B (view 0), or no residual
  bool residual;
  int tx, ty;
  int timePoc;  // POC of C and B: 4 or 12
};

TEST_F(ResidualPrediction, InterViewResidualFromTheReferenceBlock) {
  // The partition refers to view 0 POC 8 (list 0 entry 1) with (-16, 4): (-4, 1)
  // samples; the reference block at (16 + 8 - 4, 16 + 8 + 1) lies in CTU 5 of view 0.
  const IvCase cases[] = {
      {"the block's list-0 motion", false, true, {TComMvField(TComMv(8, -4), 0), TComMvField()}, true, 2, -1, 4},
      {"intra block: zero vector, the block's list-0 reference", false, false, {}, true, 0, 0, 4},
      {"P slice: the block's list-1 motion is not used",
       false,
       true,
       {TComMvField(), TComMvField(TComMv(8, 8), 0)},
       true,
       0,
       0,
       4},
      {"B slice: the block's list-1 motion", true, true, {TComMvField(), TComMvField(TComMv(8, 8), 0)}, true, 2, 2, 12},
      // Clipped to the margin: both blocks read the replicated bottom-left corner.
      {"a block vector far outside the picture",
       false,
       true,
       {TComMvField(TComMv(-30000, 30000), 0), TComMvField()},
       true,
       -1000,
       1000,
       4},
  };
  const std::vector<TComPic*> list0 = {t1p4, t0p8};
  for (const IvCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bSlice)
      setUpSlice(B_SLICE, list0, {t1p12, t0p8});
    else
      setUpSlice(P_SLICE, list0);
    scene3d::setCu(t0p8->getCtu(5), c.blockInter, c.block[0], c.block[1]);
    setCu(TComMvField(TComMv(-16, 4), 1), TComMvField(), 1);
    prediction.predictInter(cu(), &dst);
    const SampleFn& C = c.timePoc == 4 ? kT1p4 : kT1p12;
    const SampleFn& B = c.timePoc == 4 ? kT0p4 : kT0p12;
    expectLuma(dst, [&](int x, int y) {
      return at(kT0p8, x - 4, y + 1) + at(C, x + c.tx, y + c.ty) - at(B, x - 4 + c.tx, y + 1 + c.ty);
    });
  }
  // The block's picture has no reference: the zero vector between view 1 and view 0 at
  // POC 4 all the same, whatever the block's own lists hold.
  TwoViewScene::setLists(*t0p8, I_SLICE, {});
  scene3d::setCu(t0p8->getCtu(5), false);
  setUpSlice(P_SLICE, list0);
  setCu(TComMvField(TComMv(-16, 4), 1), TComMvField(), 1);
  prediction.predictInter(cu(), &dst);
  expectLuma(dst, [&](int x, int y) { return at(kT0p8, x - 4, y + 1) + at(kT1p4, x, y) - at(kT0p4, x - 4, y + 1); });
}

TEST_F(ResidualPrediction, InterViewResidualFromThePartitionsOtherList) {
  // B slice: list 0 = (view 1 POC 4, view 0 POC 8), list 1 = (view 1 POC 12, view 0 POC 8).
  setUpSlice(B_SLICE, {t1p4, t0p8}, {t1p12, t0p8});
  scene3d::setCu(t0p8->getCtu(5), true, TComMvField(TComMv(8, -4), 0));

  // List 0 inter-view, list 1 temporal (POC 12, (4, 8)): the temporal vector of list 1,
  // C = view 1 POC 12, B = view 0 POC 12.
  setCu(TComMvField(TComMv(-16, 4), 1), TComMvField(TComMv(4, 8), 0), 1);
  prediction.xPredictArpInterView(cu(), 0, 16, 16, REF_PIC_LIST_0, &dst, false);
  expectLuma(dst, [](int x, int y) {
    return at(kT0p8, x - 4, y + 1) + at(kT1p12, x + 1, y + 2) - at(kT0p12, x - 4 + 1, y + 1 + 2);
  });

  // Both lists inter-view: list 1 takes the temporal motion of the block that list 0's
  // disparity points at ((2, -1) towards POC 4), with its own disparity (-8, 0).
  setCu(TComMvField(TComMv(-16, 4), 1), TComMvField(TComMv(-8, 0), 1), 1);
  prediction.xPredictArpInterView(cu(), 0, 16, 16, REF_PIC_LIST_1, &dst, false);
  expectLuma(dst,
             [](int x, int y) { return at(kT0p8, x - 2, y) + at(kT1p4, x + 2, y - 1) - at(kT0p4, x - 2 + 2, y - 1); });
  TComPic* c = nullptr;
  TComMv tmv;
  int poc = -1;
  EXPECT_TRUE(prediction.xFetchIvRefTemporalMotion(cu(), 0, 16, 16, c, tmv, poc));
  EXPECT_EQ(c, t1p4);
  EXPECT_EQ(tmv, TComMv(8, -4));
  EXPECT_EQ(poc, 4);
  // An intra block: the residual-prediction reference of list 0 with a zero vector.
  scene3d::setCu(t0p8->getCtu(5), false);
  EXPECT_TRUE(prediction.xFetchIvRefTemporalMotion(cu(), 0, 16, 16, c, tmv, poc));
  EXPECT_EQ(c, t1p4);
  EXPECT_EQ(tmv, TComMv(0, 0));
}

TEST_F(ResidualPrediction, InterViewResidualPictureOfAnotherGeometry) {
  setUpSlice(P_SLICE, {t1p4, t0p8});
  scene3d::setCu(t0p8->getCtu(5), true, TComMvField(TComMv(8, -4), 0));
  setCu(TComMvField(TComMv(-16, 4), 1), TComMvField(), 1);
  TComPic& small = pics.addPic(0, 4, scene3d::PicOptions().size(32, 32));
  pics.layerList(0).pop_back();
  pics.layerList(0).insert(pics.layerList(0).begin(), &small);
  EXPECT_EXIT(prediction.predictInter(cu(), &dst), testing::ExitedWithCode(2),
              "residual-prediction picture \\(layer 0, POC 4\\) is 32x32.*not supported");
}

TEST_F(ResidualPrediction, ViewPictureLookupAndBufferSize) {
  setUpSlice(P_SLICE, {t1p4, t0p8});
  const TComSlice* s = cur->getSlice(0);
  EXPECT_EQ(TComPrediction::xFindViewPicture(s, 0, 8), t0p8);
  EXPECT_EQ(TComPrediction::xFindViewPicture(s, 0, 16), nullptr);
  EXPECT_EQ(TComPrediction::xFindViewPicture(s, 1, 4), nullptr);  // no list for the own view
  EXPECT_EQ(TComPrediction::xFindViewPicture(s, -1, 4), nullptr);
  EXPECT_EQ(TComPrediction::xFindViewPicture(s, MAX_NUM_LAYERS, 4), nullptr);
  // The residual buffers hold the largest CU whatever the CTU size at their creation.
  EXPECT_EQ(prediction.getArpYuv(0)->getWidth(), 64u);
  EXPECT_EQ(prediction.getArpYuv(1)->getHeight(), 64u);
}

}  // namespace
