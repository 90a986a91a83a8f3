// Illumination compensation: the model parameters fitted on the neighbours of a CU and
// of its reference block, at 8 to 14 bits, their application inside motion
// compensation, and the edge cases. The current picture is the texture of view 1 at
// POC 8, its reference the texture of view 0 at POC 8; the CU under test is CTU 5 at
// (16, 16) with its above neighbour in CTU 1 and its left one in CTU 4. Expected values
// are worked out by hand.
#include <gtest/gtest.h>

#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComYuv.h"
#include "TwoViewScene.h"

namespace {

using scene3d::constant;
using scene3d::ScopedBitDepth;
using scene3d::TwoViewScene;

// Neighbours of a block at (x0, y0): the row above and the column on the left, n
// samples each; sample i of each is value(i).
void setNeighbours(TComPicYuv* p, bool luma, int x0, int y0, int n, const std::function<int(int)>& value) {
  for (int plane = 0; plane < (luma ? 1 : 2); plane++) {
    Pel* o = luma ? p->getLumaAddr() : (plane == 0 ? p->getCbAddr() : p->getCrAddr());
    const int stride = luma ? p->getStride() : p->getCStride();
    for (int i = 0; i < n; i++) {
      o[(y0 - 1) * stride + x0 + i] = static_cast<Pel>(value(i));
      o[(y0 + i) * stride + x0 - 1] = static_cast<Pel>(value(i));
    }
  }
}

class IlluminationCompensation : public ::testing::Test {
protected:
  IlluminationCompensation() : ref(pics.addPic(0, 8)), cur(pics.addPic(2, 8)) {
    TwoViewScene::setLists(cur, P_SLICE, {&ref});
    prediction.allocWorkBuffers();
    dst.create(16, 16);
  }
  TComDataCU* cu() { return cur.getCtu(5); }
  void expectParams(const TComMv& mv, TextType t, int a, int b) {
    int gotA = -1, gotB = -1;
    prediction.xDeriveIcParams(cu(), mv, ref.getPicYuvRec(), gotA, gotB, t);
    EXPECT_EQ(gotA, a);
    EXPECT_EQ(gotB, b);
  }

  TwoViewScene pics{16, 64, 32};
  TComPic& ref;
  TComPic& cur;
  TComPrediction prediction;
  TComYuv dst;
};

struct ParamCase {
  const char* name;
  int bitDepth;
  int refEven, refOdd;  // reference neighbours used, alternating along each edge
  int curEven, curOdd;  // the current block's
  int a, b;
};

TEST_F(IlluminationCompensation, LumaModelAtEveryBitDepth) {
  // 16x16 CU with both neighbours: 8 pairs above and 8 on the left, k = 4. The vector
  // (6, -6) displaces the reference block by ((6 + 2) >> 2, (-6 + 2) >> 2) = (2, -1).
  // Every odd neighbour and everything else is at the maximum value and must not count.
  const ParamCase cases[] = {
      {"offset +10", 8, 100, 120, 110, 130, 32, 10},
      {"scale 2, pulled towards 1 by the regularisation", 8, 50, 70, 100, 140, 57, 13},
      {"flat reference", 8, 100, 100, 80, 80, 32, -20},
      {"zero reference: the mean of the current neighbours", 8, 0, 0, 50, 50, 0, 50},
      {"offset at 10 bits", 10, 900, 1000, 880, 980, 32, -20},
      {"offset at 12 bits, sums beyond 32 bits", 12, 4000, 4090, 3997, 4087, 32, -3},
      {"offset at 13 bits", 13, 8000, 8190, 7995, 8185, 32, -5},
      {"offset at 14 bits", 14, 16000, 16380, 16003, 16383, 32, 3},
      {"13 bits, shifted variance below zero: flat", 13, 1, 1, 1000, 1000, 0, 1000},
      {"14 bits, shifted variance below zero: flat", 14, 1, 1, 1000, 1000, 0, 1000},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedBitDepth depth(c.bitDepth, 8);
    const int maxVal = (1 << c.bitDepth) - 1;
    scene3d::fillLuma(ref, constant(maxVal));
    scene3d::fillLuma(cur, constant(maxVal));
    setNeighbours(ref.getPicYuvRec(), true, 18, 15, 16,
                  [&](int i) { return i % 2 ? maxVal : (i % 4 ? c.refOdd : c.refEven); });
    setNeighbours(cur.getPicYuvRec(), true, 16, 16, 16,
                  [&](int i) { return i % 2 ? maxVal : (i % 4 ? c.curOdd : c.curEven); });
    expectParams(TComMv(6, -6), TEXT_LUMA, c.a, c.b);
  }
}

TEST_F(IlluminationCompensation, ChromaOffsetAndDepthDisplacements) {
  // Chroma: 8x8 block, 4 + 4 pairs, k = 3; (6, -6) displaces by ((6 + 4) >> 3,
  // (-6 + 4) >> 3) = (1, -1). Cb references 60, current 120; Cr references 90, current 80.
  scene3d::fillChroma(ref, constant(255), constant(255));
  scene3d::fillChroma(cur, constant(255), constant(255));
  TComPicYuv* r = ref.getPicYuvRec();
  TComPicYuv* c = cur.getPicYuvRec();
  for (int i = 0; i < 8; i += 2) {
    r->getCbAddr()[6 * r->getCStride() + 9 + i] = r->getCbAddr()[(7 + i) * r->getCStride() + 8] = 60;
    r->getCrAddr()[6 * r->getCStride() + 9 + i] = r->getCrAddr()[(7 + i) * r->getCStride() + 8] = 90;
    c->getCbAddr()[7 * c->getCStride() + 8 + i] = c->getCbAddr()[(8 + i) * c->getCStride() + 7] = 120;
    c->getCrAddr()[7 * c->getCStride() + 8 + i] = c->getCrAddr()[(8 + i) * c->getCStride() + 7] = 80;
  }
  expectParams(TComMv(6, -6), TEXT_CHROMA_U, 32, 60);
  expectParams(TComMv(6, -6), TEXT_CHROMA_V, 32, -10);

  // Depth: luma vectors are whole samples, chroma (mv + 1) >> 1: (2, -2) displaces luma
  // by (2, -2) and chroma by (1, -1).
  cur.getSlice(0)->setIsDepth(true);
  expectParams(TComMv(2, -2), TEXT_CHROMA_U, 32, 60);
  scene3d::fillLuma(ref, constant(255));
  scene3d::fillLuma(cur, constant(255));
  setNeighbours(ref.getPicYuvRec(), true, 18, 14, 16, [](int i) { return i % 4 < 2 ? 100 : 120; });
  setNeighbours(cur.getPicYuvRec(), true, 16, 16, 16, [](int i) { return i % 4 < 2 ? 105 : 125; });
  expectParams(TComMv(2, -2), TEXT_LUMA, 32, 5);
  cur.getSlice(0)->setIsDepth(false);

  EXPECT_EXIT(expectParams(TComMv(), TEXT_CHROMA, 0, 0), testing::ExitedWithCode(2), "eType == TEXT_CHROMA_V");
}

TEST_F(IlluminationCompensation, OnlyAvailableNeighboursCount) {
  // Reference neighbours 100 everywhere, current ones 107: the offset 7 comes out only
  // with k matching the neighbours used (8 pairs from one side: k = 3).
  scene3d::fillLuma(ref, constant(100));
  scene3d::fillLuma(cur, constant(107));
  struct Case {
    const char* name;
    uint32_t ctu;
    std::vector<uint32_t> sliceStarts;
    int a, b;
  } cases[] = {
      {"both", 5, {0}, 32, 7},
      {"above only (left of the picture)", 4, {0}, 32, 7},
      {"left only (top of the picture)", 1, {0}, 32, 7},
      {"none (top-left corner)", 0, {0}, 32, 0},
      {"none (neighbours in an earlier slice)", 5, {0, 5}, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComPic& pic = pics.addPic(2, 8, scene3d::PicOptions().slices(c.sliceStarts));
    TwoViewScene::setLists(pic, P_SLICE, {&ref});
    scene3d::fillLuma(pic, constant(107));
    int a = -1, b = -1;
    prediction.xDeriveIcParams(pic.getCtu(c.ctu), TComMv(), ref.getPicYuvRec(), a, b, TEXT_LUMA);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST_F(IlluminationCompensation, AppliedInsideMotionCompensation) {
  // Reference block 40 + x, its neighbours alternating 100 and 120, the current ones 10
  // above them: every luma sample + 10. Chroma references 128, current 120: - 8.
  scene3d::fillLuma(ref, [](int x, int) { return 40 + x; });
  scene3d::fillChroma(ref, constant(128), constant(128));
  scene3d::fillLuma(cur, constant(65));
  scene3d::fillChroma(cur, constant(120), constant(120));
  const auto refNeighbour = [](int i) { return i % 4 < 2 ? 100 : 120; };
  const auto curNeighbour = [](int i) { return i % 4 < 2 ? 110 : 130; };
  setNeighbours(ref.getPicYuvRec(), true, 16, 16, 16, refNeighbour);
  setNeighbours(cur.getPicYuvRec(), true, 16, 16, 16, curNeighbour);
  scene3d::setCu(cu(), true, TComMvField(TComMv(0, 0), 0));
  cu()->setICFlagSubParts(true, 0, 0);
  prediction.predictInter(cu(), &dst);
  EXPECT_EQ(dst.getLumaAddr()[0], 40 + 16 + 10);
  EXPECT_EQ(dst.getLumaAddr()[5 * 16 + 9], 40 + 25 + 10);
  EXPECT_EQ(dst.getCbAddr()[3 * 8 + 3], 120);
  EXPECT_EQ(dst.getCrAddr()[7 * 8 + 7], 120);

  // Without the flag, or from a reference of the same view, the plain prediction.
  cu()->setICFlagSubParts(false, 0, 0);
  prediction.predictInter(cu(), &dst);
  EXPECT_EQ(dst.getLumaAddr()[0], 40 + 16);
  EXPECT_EQ(dst.getCbAddr()[0], 128);
  cu()->setICFlagSubParts(true, 0, 0);
  ref.setViewIndex(1);
  prediction.predictInter(cu(), &dst);
  EXPECT_EQ(dst.getLumaAddr()[0], 40 + 16);
  ref.setViewIndex(0);

  // The 8x8 CU at (24, 24) of CTU 5: luma compensated, chroma not.
  TComDataCU* ctu = cu();
  for (uint32_t q = 0; q < 4; q++) {
    ctu->setDepthSubParts(1, 4 * q);
    ctu->setSizeSubParts(8, 8, 4 * q, 1);
    ctu->setPartSizeSubParts(SIZE_2Nx2N, 4 * q, 1);
  }
  TComDataCU view;
  view.create(4, 8, 8, true, 4);
  view.aliasSubCu(ctu, 12);
  setNeighbours(ref.getPicYuvRec(), true, 24, 24, 8, refNeighbour);
  setNeighbours(cur.getPicYuvRec(), true, 24, 24, 8, curNeighbour);
  TComYuv small;
  small.create(8, 8);
  prediction.predictInter(&view, &small);
  EXPECT_EQ(small.getLumaAddr()[0], 40 + 24 + 10);
  EXPECT_EQ(small.getCbAddr()[0], 128);
  view.destroy();
}

TEST(IlluminationCompensationApply, ClippedThenConvertedWhenIntermediate) {
  ScopedBitDepth depth(8, 8);
  struct Case {
    int p, a, b;
    bool toIntermediate;
    int want;
  } cases[] = {
      {100, 32, 10, false, 110},
      {250, 32, 10, false, 255},
      {5, 32, -10, false, 0},
      {100, 48, 0, false, 150},
      {100, 32, 10, true, 110 * 64 - 8192},
      {0, 32, -3, true, -8192},
  };
  for (const Case& c : cases) {
    Pel block[4] = {static_cast<Pel>(c.p), static_cast<Pel>(c.p), static_cast<Pel>(c.p), static_cast<Pel>(c.p)};
    TComPrediction::xApplyIc(block, 2, 2, 2, c.a, c.b, 8, c.toIntermediate);
    EXPECT_EQ(block[3], c.want) << c.p << " " << c.a << " " << c.b;
  }
}

}  // namespace
