// Depth-based block partitioning: the segmentation mask of a depth block and its two
// failure cases, the merge of two predictions by a mask with the boundary filter, and
// the CU decoder's prediction of a DBBP CU on two synthetic views (the texture of view
// 1 at POC 8, CTU 5 of 16x16 at (16, 16), coded as two prediction units), including the
// rectangular split it falls back to where the depth yields no mask.
#include <gtest/gtest.h>

#include <cstring>

#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComYuv.h"
#include "TLibDecoder/TDecCu.h"
#include "TwoViewTestPictures.h"

namespace {

using twoview::constant;
using twoview::SampleFn;
using twoview::TwoViewPictures;

const int kStride = TComPrediction::DBBP_MASK_STRIDE;

struct MaskCase {
  const char* name;
  std::function<int(int x, int y)> depth;  // 16x16
  bool derived;
  bool written;
  int topLeft, bottomRight;  // mask values when written
};

TEST(DbbpMask, CornerRangeSegmentSizesAndInversion) {
  const MaskCase cases[] = {
      {"corners span 9: no mask, untouched", [](int x, int y) { return x >= 8 && y >= 8 ? 109 : 100; }, false, false, 0,
       0},
      {"corners span 10: a mask", [](int x, int y) { return x >= 8 && y >= 8 ? 110 : 100; }, true, true, 0, 1},
      {"segment 1 of 32 samples (256 >> 3): none", [](int, int y) { return y >= 14 ? 200 : 0; }, false, true, 0, 1},
      {"segment 1 of 33 samples", [](int x, int y) { return y >= 14 || (y == 13 && x == 15) ? 200 : 0; }, true, true, 0,
       1},
      {"top-left above the threshold: inverted", [](int x, int y) { return x < 8 && y < 8 ? 200 : 0; }, true, true, 0,
       1},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pel depth[16 * 20];
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 20; x++) depth[y * 20 + x] = static_cast<Pel>(x < 16 ? c.depth(x, y) : 999);
    uint8_t mask[kStride * kStride];
    std::memset(mask, 7, sizeof(mask));
    EXPECT_EQ(TComPrediction::computeDbbpMask(depth, 20, 16, 16, mask), c.derived);
    if (!c.written) {
      EXPECT_EQ(mask[0], 7);
      EXPECT_EQ(mask[15 * kStride + 15], 7);
      continue;
    }
    EXPECT_EQ(mask[0], c.topLeft);
    EXPECT_EQ(mask[15 * kStride + 15], c.bottomRight);
    EXPECT_EQ(mask[16], 7);  // rows of 64 bytes, only 16 written
  }
  Pel flat[16 * 8];
  for (int i = 0; i < 16 * 8; i++) flat[i] = static_cast<Pel>(i % 16 < 8 ? 0 : 100);
  uint8_t mask[kStride * kStride];
  EXPECT_EXIT(TComPrediction::computeDbbpMask(flat, 16, 16, 8, mask), testing::ExitedWithCode(2),
              "check failed: 0 \\(TComPredictionDbbp");
}

class DbbpMerge : public ::testing::Test {
protected:
  DbbpMerge() {
    for (TComYuv* y : {&p0, &p1, &out}) y->create(16, 16);
    fill(p0, 40, 10, 20);
    fill(p1, 200, 90, 100);
    std::memset(mask, 0, sizeof(mask));
  }
  static void fill(TComYuv& y, int luma, int cb, int cr) {
    std::fill_n(y.getLumaAddr(), 256, static_cast<Pel>(luma));
    std::fill_n(y.getCbAddr(), 64, static_cast<Pel>(cb));
    std::fill_n(y.getCrAddr(), 64, static_cast<Pel>(cr));
  }
  void maskRows(int from, int to) {
    for (int y = from; y < to; y++) std::fill_n(mask + y * kStride, 16, 1);
  }
  void merge(PartSize shape, TComYuv* dst) {
    const TComYuv* const preds[2] = {&p0, &p1};
    TComPrediction::mergeDbbpPredictions(preds, dst, mask, 16, 16, shape);
  }
  int luma(const TComYuv& y, int x, int row) { return y.getLumaAddr()[row * 16 + x]; }
  int cb(const TComYuv& y, int x, int row) { return y.getCbAddr()[row * 8 + x]; }

  TComYuv p0, p1, out;
  uint8_t mask[kStride * kStride];
};

TEST_F(DbbpMerge, VerticalFilterAcrossAHorizontalBoundary) {
  // Rows 6.. in segment 1. SIZE_2NxN compares the rows above and below: rows 5 and 6
  // are smoothed, (40 + 80 + 200) >> 2 and (40 + 400 + 200) >> 2.
  maskRows(6, 16);
  merge(SIZE_2NxN, &out);
  const int want[16] = {40, 40, 40, 40, 40, 80, 160, 200, 200, 200, 200, 200, 200, 200, 200, 200};
  for (int row = 0; row < 16; row++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(luma(out, x, row), want[row]) << x << ", " << row;
  // Chroma takes the mask at even positions: chroma row 3 is mask row 6.
  const int wantC[8] = {10, 10, 30, 70, 90, 90, 90, 90};
  for (int row = 0; row < 8; row++) EXPECT_EQ(cb(out, 5, row), wantC[row]) << row;
  EXPECT_EQ(out.getCrAddr()[2 * 8], (20 + 40 + 100) >> 2);

  // SIZE_Nx2N compares left and right: the same mask selects without smoothing.
  merge(SIZE_Nx2N, &out);
  for (int row = 0; row < 16; row++) EXPECT_EQ(luma(out, 3, row), row < 6 ? 40 : 200) << row;

  // Into the first prediction's own buffer: the same result.
  merge(SIZE_2NxN, &p0);
  for (int row = 0; row < 16; row++) EXPECT_EQ(luma(p0, 9, row), want[row]) << row;
}

TEST_F(DbbpMerge, EdgeRowsCompareWithThemselves) {
  // Only row 0 in segment 1: row 0 compares itself with row 1 and is smoothed with
  // itself on the missing side, (200 + 400 + 40) >> 2; row 1 sees rows 0 and 2.
  maskRows(0, 1);
  merge(SIZE_2NxN, &out);
  EXPECT_EQ(luma(out, 0, 0), 160);
  EXPECT_EQ(luma(out, 0, 1), (200 + 80 + 40) >> 2);
  EXPECT_EQ(luma(out, 0, 2), 40);
  // Segment 1 on the odd rows only: chroma, reading even rows, is prediction 0 throughout.
  std::memset(mask, 0, sizeof(mask));
  for (int y = 1; y < 16; y += 2) maskRows(y, y + 1);
  merge(SIZE_2NxN, &out);
  for (int i = 0; i < 64; i++) ASSERT_EQ(out.getCbAddr()[i], 10) << i;
  // A mask value other than 0 and 1 ends the run.
  mask[5] = 2;
  EXPECT_EXIT(merge(SIZE_2NxN, &out), testing::ExitedWithCode(2), "check failed: 0 \\(TComPredictionDbbp");
}

TEST(DbbpPartitionMask, ThresholdedMaskWithoutTheUsabilityTests) {
  // Corners 100, 100, 100, 109 fail the corner range; the thresholded mask still splits
  // at the mean 102: the samples above it form segment 1.
  Pel depth[16 * 16];
  for (int i = 0; i < 256; i++) depth[i] = static_cast<Pel>(i % 16 >= 12 && i / 16 >= 12 ? 109 : 100);
  uint8_t mask[kStride * kStride];
  uint32_t count[2] = {0, 0};
  EXPECT_FALSE(TComPrediction::computeDbbpMask(depth, 16, 16, 16, mask));
  TComPrediction::segmentDbbpMask(depth, 16, 16, 16, mask, count);
  EXPECT_EQ(count[1], 16u);
  EXPECT_EQ(mask[11 * kStride + 11], 0);
  EXPECT_EQ(mask[12 * kStride + 12], 1);
  // Flat depth: a single segment.
  for (Pel& d : depth) d = 100;
  TComPrediction::segmentDbbpMask(depth, 16, 16, 16, mask, count);
  EXPECT_EQ(count[0], 256u);
}

// ---- the CU decoder ----

class DbbpCu : public ::testing::Test {
protected:
  DbbpCu() {
    // View 1 POC 4: luma 40, Cb 10. View 0 POC 8: luma 100 + x, Cb 90.
    TComPic& t0p8 = pics.addPic(0, 8);
    twoview::fillLuma(t0p8, [](int x, int) { return 100 + x; });
    twoview::fillChroma(t0p8, constant(90), constant(90));
    depth = &pics.addPic(1, 8);
    TComPic& t1p4 = pics.addPic(2, 4);
    twoview::fillLuma(t1p4, constant(40));
    twoview::fillChroma(t1p4, constant(10), constant(10));
    cur = &pics.addPic(2, 8);
    TwoViewPictures::setLists(*cur, P_SLICE, {&t1p4, &t0p8});
    pics.setUpSlice(*cur, false, true);
    prediction.allocWorkBuffers();
    decoder.init(nullptr, nullptr, &prediction);
    pred.create(16, 16);
    second.create(16, 16);
  }
  TComDataCU* cu() { return cur->getCtu(5); }
  // CU of two prediction units: PU 0 from view 1 POC 4 with a zero vector, PU 1 from
  // view 0 POC 8 two samples to the right (AMVP with a zero predictor).
  void setDbbpCu(PartSize shape) {
    TComDataCU* c = cu();
    twoview::setCu(c, true, TComMvField(), TComMvField(), shape);
    const TComMv mvd[2] = {TComMv(0, 0), TComMv(8, 0)};
    for (uint32_t k = 0; k < 2; k++) {
      uint32_t part = 0;
      int w = 0, h = 0;
      c->partOffsetAndSize(k, part, w, h);
      c->setDBBPFlagSubParts(true, part, k, 0);
      c->setMergeFlagSubParts(false, part, k, 0);
      c->setInterDirSubParts(1, part, k, 0);
      c->setAllRefIdx(REF_PIC_LIST_0, static_cast<int>(k), part, k, 0);
      c->setAllMvd(REF_PIC_LIST_0, mvd[k], part, k, 0);
      c->setMVPIdxSubParts(0, REF_PIC_LIST_0, part, k, 0);
    }
    DvInfo d;
    d.bDV = true;
    d.m_aVIdxCan = 0;
    c->setDvInfoSubParts(d, 0, 0);
  }

  TwoViewPictures pics;
  TComPic* depth;
  TComPic* cur;
  TComPrediction prediction;
  TDecCu decoder;
  TComYuv pred, second;
};

struct DbbpCuCase {
  const char* name;
  PartSize shape;
  SampleFn depth;
  std::function<int(int x, int y)> luma;  // CU-relative position
  std::function<int(int x, int y)> chromaCb;
};

TEST_F(DbbpCu, PredictedTwiceAndMergedByTheDepthMask) {
  // Prediction 0: 40 (Cb 10); prediction 1: 100 + 16 + x + 2 (Cb 90).
  const auto p1 = [](int x) { return 118 + x; };
  const DbbpCuCase cases[] = {
      // Depth 50 left of x 24, 150 right of it: segment 1 on the right; SIZE_2NxN filters
      // vertically, where the mask does not change.
      {"depth edge", SIZE_2NxN, [](int x, int) { return x < 24 ? 50 : 150; },
       [&](int x, int) { return x < 8 ? 40 : p1(x); }, [](int x, int) { return x < 4 ? 10 : 90; }},
      // Flat depth: one segment, the first PU's prediction throughout, unfiltered.
      {"flat depth", SIZE_2NxN, constant(100), [](int, int) { return 40; }, [](int, int) { return 10; }},
      // One deviating sample: the mask of one sample at (15, 15), smoothed along x; chroma
      // reads even positions only.
      {"segment too small, SIZE_Nx2N", SIZE_Nx2N, [](int x, int y) { return x == 31 && y == 31 ? 150 : 50; },
       [&](int x, int y) {
         return y != 15 || x < 14 ? 40 : x == 14 ? (40 + 80 + p1(15)) >> 2 : (40 + 3 * p1(15)) >> 2;
       },
       [](int, int) { return 10; }},
  };
  for (const DbbpCuCase& c : cases) {
    SCOPED_TRACE(c.name);
    twoview::fillLuma(*depth, c.depth);
    setDbbpCu(c.shape);
    decoder.xPredictDbbp(cu(), &pred, &second);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) ASSERT_EQ(pred.getLumaAddr()[y * 16 + x], c.luma(x, y)) << x << ", " << y;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) ASSERT_EQ(pred.getCbAddr()[y * 8 + x], c.chromaCb(x, y)) << x << ", " << y;
    // The coded motion is left in the CU.
    const uint32_t second = c.shape == SIZE_2NxN ? 8 : 4;
    EXPECT_EQ(cu()->getPartitionSize(0), c.shape);
    EXPECT_EQ(cu()->getMvField(REF_PIC_LIST_0, 0), TComMvField(TComMv(0, 0), 0));
    EXPECT_EQ(cu()->getMvField(REF_PIC_LIST_0, second), TComMvField(TComMv(8, 0), 1));
    EXPECT_EQ(cu()->getMvField(REF_PIC_LIST_0, 15), TComMvField(TComMv(8, 0), 1));
    EXPECT_TRUE(cu()->getDBBPFlag(second));
  }
}

TEST_F(DbbpCu, MissingDepthPictureOrToolsOnItsUnits) {
  setDbbpCu(SIZE_2NxN);
  cu()->setICFlagSubParts(true, 0, 0);
  twoview::fillLuma(*depth, [](int x, int) { return x < 24 ? 50 : 150; });
  EXPECT_EXIT(decoder.xPredictDbbp(cu(), &pred, &second), testing::ExitedWithCode(2), "check failed: 0 \\(TDecCu");
  cu()->setICFlagSubParts(false, 0, 0);
  pics.layerList(1).clear();
  pics.setUpSlice(*cur, false, true);
  EXPECT_EXIT(decoder.xPredictDbbp(cu(), &pred, &second), testing::ExitedWithCode(2),
              "depth picture of view 0 \\(POC 8\\) for depth-based block partitioning is missing");
}

}  // namespace
