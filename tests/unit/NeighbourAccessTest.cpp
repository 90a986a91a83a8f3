// Neighbour access across CU, CTU, slice and tile boundaries, and QP prediction, on
// pictures of 16x16 CTUs with 4x4 units (16 partitions per CTU, 4 per CTU row).
//
// z-scan index of each 4x4 unit of a CTU, by raster position:
//    0  1  4  5
//    2  3  6  7
//    8  9 12 13
//   10 11 14 15
#include <gtest/gtest.h>

#include <memory>

#include "CodingUnitTestPicture.h"

namespace {

enum Dir { LEFT, ABOVE, ABOVE_LEFT, ABOVE_RIGHT, BELOW_LEFT };

struct NeighbourCase {
  const char* what;
  int layout;    // 0: one slice; 1: second slice from CTU 5; 2: two tile columns
  uint32_t ctu;  // raster address of the CTU queried
  Dir dir;
  uint32_t part;    // z-index of the partition (top-right / bottom-left one for AR / BL)
  uint32_t offset;  // units for the offset forms of AR and BL (1 = plain form)
  bool restricted;  // slice and tile restrictions (left, above)
  bool stop;        // CTU-boundary stop (above)
  int expectCtu;    // -1: no neighbour
  uint32_t expectPart;
};

// 64x32 picture: CTUs 0 1 2 3 / 4 5 6 7. Two tile columns scan 0 1 4 5 2 3 6 7.
const NeighbourCase kCases[] = {
    {"left in the left CTU", 0, 5, LEFT, 0, 1, true, false, 4, 5},
    {"left in the left CTU, second row", 0, 5, LEFT, 2, 1, true, false, 4, 7},
    {"left inside the CTU", 0, 5, LEFT, 1, 1, true, false, 5, 0},
    {"left at the picture edge", 0, 4, LEFT, 0, 1, false, false, -1, 0},
    {"above in the above CTU", 0, 5, ABOVE, 0, 1, true, false, 1, 10},
    {"above in the above CTU, third column", 0, 5, ABOVE, 4, 1, true, false, 1, 14},
    {"above stops at the CTU boundary", 0, 5, ABOVE, 0, 1, true, true, -1, 0},
    {"above inside the CTU despite the stop", 0, 5, ABOVE, 2, 1, true, true, 5, 0},
    {"above-left in the above-left CTU", 0, 5, ABOVE_LEFT, 0, 1, true, false, 0, 15},
    {"above-left in the above CTU", 0, 5, ABOVE_LEFT, 4, 1, true, false, 1, 11},
    {"above-left in the left CTU", 0, 5, ABOVE_LEFT, 2, 1, true, false, 4, 5},
    {"above-left inside the CTU", 0, 5, ABOVE_LEFT, 3, 1, true, false, 5, 0},
    {"above-right in the above-right CTU", 0, 5, ABOVE_RIGHT, 5, 1, true, false, 2, 10},
    {"above-right beyond the last column below the first row", 0, 5, ABOVE_RIGHT, 7, 1, true, false, -1, 0},
    {"above-right in the above CTU", 0, 5, ABOVE_RIGHT, 1, 1, true, false, 1, 14},
    {"above-right not decoded yet", 0, 5, ABOVE_RIGHT, 3, 1, true, false, -1, 0},
    {"above-right decoded inside the CTU", 0, 5, ABOVE_RIGHT, 6, 1, true, false, 5, 5},
    {"above-right at the picture's right edge", 0, 3, ABOVE_RIGHT, 5, 1, true, false, -1, 0},
    {"above-right two units on, above CTU", 0, 5, ABOVE_RIGHT, 1, 2, true, false, 1, 15},
    {"above-right three units on, above-right CTU", 0, 5, ABOVE_RIGHT, 1, 3, true, false, 2, 10},
    {"below-left in the left CTU", 0, 5, BELOW_LEFT, 0, 1, true, false, 4, 7},
    {"below-left not decoded yet", 0, 5, BELOW_LEFT, 5, 1, true, false, -1, 0},
    {"below-left decoded inside the CTU", 0, 5, BELOW_LEFT, 12, 1, true, false, 5, 11},
    {"below-left in the left CTU's last row", 0, 5, BELOW_LEFT, 8, 1, true, false, 4, 15},
    {"below-left at the picture's bottom", 0, 5, BELOW_LEFT, 10, 1, true, false, -1, 0},
    {"below-left from the CTU's last row", 0, 1, BELOW_LEFT, 10, 1, true, false, -1, 0},
    {"below-left two units down", 0, 5, BELOW_LEFT, 2, 2, true, false, 4, 15},
    {"left CTU in an earlier slice", 1, 5, LEFT, 0, 1, true, false, -1, 0},
    {"left CTU in an earlier slice, unrestricted", 1, 5, LEFT, 0, 1, false, false, 4, 5},
    {"above CTU in an earlier slice", 1, 5, ABOVE, 0, 1, true, false, -1, 0},
    {"above-right CTU in an earlier slice", 1, 5, ABOVE_RIGHT, 5, 1, true, false, -1, 0},
    {"above-left CTU in an earlier slice", 1, 6, ABOVE_LEFT, 0, 1, true, false, -1, 0},
    {"left CTU in the same slice", 1, 6, LEFT, 0, 1, true, false, 5, 5},
    {"below-left CTU in an earlier slice", 1, 5, BELOW_LEFT, 0, 1, true, false, -1, 0},
    {"left CTU in another tile", 2, 2, LEFT, 0, 1, true, false, -1, 0},
    {"above-right CTU later in tile scan", 2, 5, ABOVE_RIGHT, 5, 1, true, false, -1, 0},
    {"above CTU in the same tile", 2, 6, ABOVE, 0, 1, true, false, 2, 10},
    {"above-left CTU in another tile", 2, 6, ABOVE_LEFT, 0, 1, true, false, -1, 0},
    {"above-right CTU earlier in the same tile", 2, 4, ABOVE_RIGHT, 5, 1, true, false, 1, 10},
};

class NeighbourAccess : public testing::Test {
protected:
  void build(int layout) {
    pic.reset(new TestPicture(64, 32, layout == 2 ? 2 : 1));
    if (layout == 1)
      pic->decode({0, 5}, {30, 34});
    else
      pic->decode();
  }
  ScopedCtuGeometry geometry{16};
  std::unique_ptr<TestPicture> pic;
};

TEST_F(NeighbourAccess, TableOfCases) {
  for (const NeighbourCase& c : kCases) {
    SCOPED_TRACE(c.what);
    build(c.layout);
    const TComDataCU* cu = pic->ctu(c.ctu);
    uint32_t idx = 12345;
    const TComDataCU* found = nullptr;
    switch (c.dir) {
      case LEFT:
        found = cu->findLeftPu(idx, c.part, c.restricted, c.restricted);
        break;
      case ABOVE:
        found = cu->findAbovePu(idx, c.part, c.restricted, c.stop, c.restricted);
        break;
      case ABOVE_LEFT:
        found = cu->findAboveLeftPu(idx, c.part);
        break;
      case ABOVE_RIGHT:
        found = cu->findAboveRightPuWithOffset(idx, c.part, c.offset);
        break;
      case BELOW_LEFT:
        found = cu->findBelowLeftPuWithOffset(idx, c.part, c.offset);
        break;
    }
    if (c.expectCtu < 0) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    EXPECT_EQ(found, pic->ctu(static_cast<uint32_t>(c.expectCtu)));
    EXPECT_EQ(idx, c.expectPart);
  }
}

TEST_F(NeighbourAccess, SliceRestrictionAloneCrossesTiles) {
  build(2);
  uint32_t idx = 0;
  EXPECT_EQ(pic->ctu(2)->findLeftPu(idx, 0, true, false), pic->ctu(1));
  EXPECT_EQ(idx, 5u);
  EXPECT_EQ(pic->ctu(2)->findLeftPu(idx, 0, false, true), nullptr);
}

TEST_F(NeighbourAccess, PlainFormsMatchOffsetOne) {
  build(0);
  for (uint32_t z = 0; z < 16; z++) {
    uint32_t a = 0, b = 0;
    EXPECT_EQ(pic->ctu(5)->findAboveRightPu(a, z), pic->ctu(5)->findAboveRightPuWithOffset(b, z, 1)) << z;
    EXPECT_EQ(a, b) << z;
    EXPECT_EQ(pic->ctu(5)->findBelowLeftPu(a, z), pic->ctu(5)->findBelowLeftPuWithOffset(b, z, 1)) << z;
    EXPECT_EQ(a, b) << z;
  }
}

// An 8x8 CU view in the top-right quadrant of CTU 5 (partitions 4..7).
TEST_F(NeighbourAccess, ViewReturnsItselfInsideAndTheCtuOutside) {
  build(0);
  TComDataCU view;
  view.create(4, 8, 8, true, 4);
  view.aliasSubCu(pic->ctu(5), 4);
  view.setSizeSubParts(8, 8, 0, 1);
  uint32_t idx = 0;
  EXPECT_EQ(view.findLeftPu(idx, 4), pic->ctu(5));  // left of the CU: quadrant 0
  EXPECT_EQ(idx, 1u);
  EXPECT_EQ(view.findLeftPu(idx, 5), &view);  // inside the CU, relative index
  EXPECT_EQ(idx, 0u);
  EXPECT_EQ(view.findAbovePu(idx, 6), &view);
  EXPECT_EQ(idx, 0u);
  EXPECT_EQ(view.findAboveRightPu(idx, 5), pic->ctu(2));
  EXPECT_EQ(idx, 10u);
  EXPECT_EQ(view.findBelowLeftPu(idx, 6), nullptr);  // quadrant 2 comes later
  EXPECT_EQ(idx, NOT_VALID_PART);
}

// ---------------------------------------------------------------------------------
// QP prediction. 32x32 picture of 2x2 CTUs, each split into four 8x8 intra CUs; the
// CU in quadrant q of CTU c has QP 20 + 5c + q. Quantisation groups are 8x8.
struct QpCase {
  const char* what;
  int layout;  // 0: one slice (QP 45); 1: WPP; 2: two tile columns; 3: second slice (QP 44) from CTU 1
  uint32_t ctu;
  uint32_t quadrant;
  int expect;
};

const QpCase kQpCases[] = {
    {"first group of the slice", 0, 0, 0, 45},
    {"left and above inside the CTU", 0, 0, 3, (22 + 21 + 1) >> 1},
    {"left from the last coded group", 0, 0, 2, (21 + 20 + 1) >> 1},
    {"above from the last coded group", 0, 0, 1, 20},
    {"both from the previous CTU", 0, 1, 0, 23},
    {"left from the previous group of the CTU", 0, 1, 2, (26 + 25 + 1) >> 1},
    {"first CTU of a row without WPP", 0, 2, 0, 28},
    {"first CTU of a row with WPP", 1, 2, 0, 45},
    {"second CTU of a row with WPP", 1, 3, 0, 33},
    {"first CTU of a tile", 2, 1, 0, 45},
    {"previous CTU of the same tile", 2, 2, 0, 23},
    {"previous CTU in tile scan", 2, 3, 0, 28},
    {"first group of the second slice", 3, 1, 0, 44},
    {"second group of the second slice", 3, 1, 1, 25},
    {"previous CTU of the same slice", 3, 2, 0, 28},
};

class QpPrediction : public testing::Test {
protected:
  void build(int layout) {
    pic.reset(new TestPicture(32, 32, layout == 2 ? 2 : 1));
    pic->pps().setMaxCuDQPDepth(1);
    pic->pps().setEntropyCodingSyncEnabledFlag(layout == 1);
    auto fill = [](TComDataCU* ctu) {
      for (uint32_t q = 0; q < 4; q++) {
        ctu->setDepthSubParts(1, q * 4);
        ctu->setPredModeSubParts(MODE_INTRA, q * 4, 1);
        ctu->setQPSubParts(20 + 5 * static_cast<int>(ctu->getCtuRsAddr()) + static_cast<int>(q), q * 4, 1);
      }
    };
    if (layout == 3)
      pic->decode({0, 1}, {45, 44}, fill);
    else
      pic->decode({0}, {45}, fill);
  }
  ScopedCtuGeometry geometry{16};
  std::unique_ptr<TestPicture> pic;
};

TEST_F(QpPrediction, TableOfCases) {
  for (const QpCase& c : kQpCases) {
    SCOPED_TRACE(c.what);
    build(c.layout);
    EXPECT_EQ(pic->ctu(c.ctu)->predictQp(c.quadrant * 4), c.expect);
    // The same through a sub-CU view of the CU, as the CU decoder asks.
    TComDataCU view;
    view.create(4, 8, 8, true, 4);
    view.aliasSubCu(pic->ctu(c.ctu), c.quadrant * 4);
    EXPECT_EQ(view.predictQp(0), c.expect);
  }
}

TEST_F(QpPrediction, GroupOfTheWholeCtuLooksBeforeTheGroup) {
  build(0);
  pic->pps().setMaxCuDQPDepth(0);
  // Quadrant 2 of CTU 1 is in the group starting at partition 0: last coded QP is CTU 0's.
  EXPECT_EQ(pic->ctu(1)->predictQp(8), 23);
}

TEST_F(QpPrediction, QpWrittenOnlyUpToTheFirstCodedBlock) {
  build(0);
  TComDataCU* ctu = pic->ctu(3);
  ctu->setCbfSubParts(1, 0, 0, 8, 1);  // quadrant 2 has a coded luma block
  bool found = false;
  ctu->setDepthSubParts(1, 0);
  ctu->setQpWhereNoCbf(40, 0, 0, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(ctu->getQP(0), 40);
  EXPECT_EQ(ctu->getQP(4), 40);
  EXPECT_EQ(ctu->getQP(8), 37);   // stays
  EXPECT_EQ(ctu->getQP(12), 38);  // after the coded block: stays
}

TEST_F(QpPrediction, OutOfRangeQpEndsTheRun) {
  build(0);
  EXPECT_EXIT(pic->ctu(0)->setQPSubParts(52, 0, 0), testing::ExitedWithCode(2), "QP 52");
  EXPECT_EXIT(pic->ctu(0)->setCodedQP(-37), testing::ExitedWithCode(2), "QP -37");
}

}  // namespace
