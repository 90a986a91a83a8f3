// Boundary noise removal steps.
#include <gtest/gtest.h>

#include "BoundaryNoiseRemoval.h"

namespace {

TEST(BoundaryNoiseRemoval, HoleFillingEndsOnRowsOfHolesOnly) {
  CBoundaryNoiseRemoval b;
  b.setSize(6, 2, 1);
  b.allocateImages();
  // Row 0: 10 _ _ _ 40 _ (holes are 0); row 1: holes only.
  unsigned char y[12] = {10, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0};
  unsigned char u[12], v[12];
  for (int i = 0; i < 12; i++) u[i] = v[i] = y[i] ? 100 : 0;
  b.fillHolesPlanar(y, u, v);
  const unsigned char expected[12] = {10, 10, 10, 25, 40, 40, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(expected, y, 12));
  EXPECT_EQ(100, u[3]);
  EXPECT_EQ(0, v[8]);
}

TEST(BoundaryNoiseRemoval, HoleRunAtTheRowStartFillsFromItsRight) {
  CBoundaryNoiseRemoval b;
  b.setSize(5, 1, 1);
  b.allocateImages();
  unsigned char px[15] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 1, 2, 3};
  b.fillHolesInterleaved(px);
  const unsigned char expected[15] = {7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(expected, px, 15));
}

TEST(BoundaryNoiseRemoval, BackgroundSideOfWideHoles) {
  CBoundaryNoiseRemoval b;
  b.setSize(12, 3, 1);
  b.allocateImages();
  b.setDepthStep(5);
  // Middle row: holes 2..6 between depth 200 (left, near) and 20 (right, far), then holes
  // 8..10 up to the last column, whose sample ends the row.
  std::vector<unsigned char> holes(36, 0), depth(36, 100), boundary(36), out(36);
  for (int x = 2; x <= 6; x++) holes[12 + x] = 255;
  for (int x = 8; x <= 10; x++) holes[12 + x] = 255;
  depth[12 + 1] = 200;
  depth[12 + 8] = 20;
  b.markHoleBoundary(holes.data(), boundary.data());
  b.detectBackgroundBoundary(boundary.data(), depth.data(), holes.data(), out.data());
  for (int x = 0; x < 12; x++) EXPECT_EQ(x == 7 ? 255 : 0, out[12 + x]) << x;

  // A wide run whose next sample is the last column reads no further than the row.
  std::fill(holes.begin(), holes.end(), 0);
  for (int x = 5; x <= 10; x++) holes[12 + x] = 255;
  std::fill(depth.begin(), depth.end(), 100);
  depth[12 + 4] = 10;
  depth[24] = 0;  // the first sample of the next row must not be read
  b.markHoleBoundary(holes.data(), boundary.data());
  b.detectBackgroundBoundary(boundary.data(), depth.data(), holes.data(), out.data());
  EXPECT_EQ(255, out[12 + 5]);
  EXPECT_EQ(0, out[12 + 11]);
}

TEST(BoundaryNoiseRemoval, DepthStepCountsLevelsPerThreeSamples) {
  std::vector<cv::Matx33d> hInv(256);
  for (int d = 0; d < 256; d++) hInv[d] = cv::Matx33d(1, 0, 0.5 * d, 0, 1, 0, 0, 0, 1);
  CBoundaryNoiseRemoval b;
  b.setSize(16, 16, 1);
  b.estimateDepthStepHomography(hInv.data());
  EXPECT_EQ(5, b.getDepthStep());  // segments of 6 levels and a last one of 3: 255 / 43
}

}  // namespace
