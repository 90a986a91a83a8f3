// The general synthesis engine: homographies from the cameras, and synthesis.
#include <gtest/gtest.h>

#include <random>

#include "ViewInterpolationGeneral.h"

namespace {

// Checks the general engine's homographies, its synthesized picture, its refusal of bad set-ups
// and its marking of hole runs. The camera helper builds parameters whose vertical focal length is
// 1 % above the horizontal one, with an optional turn about the vertical axis. A homography is
// defined only up to a factor, so both sides pass through normalised before maxAbsDiff compares
// them. A single view is set up with initView and a pair with initPair, and this must succeed
// before homographies or pictures are asked for.
CCameraParameters camera(double f, double cx, double cy, double tx, double ty, double tz, double yaw = 0.0) {
  CCameraParameters c;
  c.m_intrinsic[0][0] = f, c.m_intrinsic[0][2] = cx;
  c.m_intrinsic[1][1] = f * 1.01, c.m_intrinsic[1][2] = cy;
  c.m_intrinsic[2][2] = 1.0;
  c.m_rotation[0][0] = std::cos(yaw), c.m_rotation[0][2] = std::sin(yaw);
  c.m_rotation[1][1] = 1.0;
  c.m_rotation[2][0] = -std::sin(yaw), c.m_rotation[2][2] = std::cos(yaw);
  c.m_translation[0] = tx, c.m_translation[1] = ty, c.m_translation[2] = tz;
  return c;
}

// The last element becomes 1, so h(2, 2) must not be zero.
cv::Matx33d normalised(const cv::Matx33d& h) {
  return h * (1.0 / h(2, 2));
}

double maxAbsDiff(const cv::Matx33d& a, const cv::Matx33d& b) {
  double m = 0.0;
  for (int i = 0; i < 9; i++) m = std::max(m, std::fabs(a.val[i] - b.val[i]));
  return m;
}

TEST(GeneralEngine, HomographiesAreThePlaneInducedOnes) {
  // Reference camera at the world origin; the virtual camera turned and moved. A point
  // of the plane Z = z seen by the reference maps by K_v (R - t n^T / z) K_r^-1 with
  // t = R T_v (the virtual camera centre in its own axes) and n = (0, 0, 1).
  const CCameraParameters ref = camera(500.0, 160.0, 120.0, 0.0, 0.0, 0.0);
  const CCameraParameters virt = camera(520.0, 150.0, 125.0, 3.0, -1.0, 2.0, 0.05);
  // Both depth types must give the same result here, because the reference camera is unrotated at
  // the world origin.
  for (int depthType : {0, 1}) {
    CViewInterpolationGeneral view;
    ASSERT_TRUE(view.initView(320, 240, 2, depthType, 40.0, 120.0, ref, virt));
    EXPECT_DOUBLE_EQ(40.0, view.getDistanceOfLevel(255));
    EXPECT_DOUBLE_EQ(120.0, view.getDistanceOfLevel(0));
    const cv::Matx33d kr(ref.m_intrinsic[0]), kv(virt.m_intrinsic[0]), r(virt.m_rotation[0]);
    const cv::Vec3d t = r * cv::Vec3d(virt.m_translation);
    for (int d : {0, 1, 64, 128, 200, 255}) {
      // Levels are spaced evenly in 1 / z, not in z: level 128 gives about 59.9, while the middle
      // of 40 and 120 is 80.
      const double z = 1.0 / ((d / 255.0) * (1.0 / 40.0 - 1.0 / 120.0) + 1.0 / 120.0);
      const cv::Matx33d tn(0, 0, t[0], 0, 0, t[1], 0, 0, t[2]);
      const cv::Matx33d expected = normalised(kv * (r - tn * (1.0 / z)) * kr.inv());
      const cv::Matx33d got = normalised(view.getHomography(d));
      EXPECT_LT(maxAbsDiff(expected, got), 1e-6 * (1.0 + cv::norm(expected, cv::NORM_INF))) << "level " << d;
      const cv::Matx33d product = normalised(view.getHomography(d) * view.getInverseHomographies()[d]);
      EXPECT_LT(maxAbsDiff(product, cv::Matx33d::eye()), 1e-9) << "level " << d;
    }
  }
}

TEST(GeneralEngine, SameCameraGivesIdentityAndReproducesTheView) {
  const int w = 32, h = 16;
  const CCameraParameters cam = camera(300.0, 16.0, 8.0, 1.0, 2.0, 3.0);
  const CCameraParameters far = camera(300.0, 16.0, 8.0, 4.0, 2.0, 3.0);
  for (int precision : {1, 2, 4}) {
    CViewInterpolationGeneral pair(w, h, 0, 0, precision, 0, 0);
    // The last camera is the virtual one, equal to the left, so its distance is 0 and the left
    // view takes the whole weight.
    ASSERT_TRUE(pair.initPair(w, h, precision, 0, 10.0, 50.0, 10.0, 50.0, cam, far, cam));
    for (int d = 0; d < 256; d++) {
      ASSERT_LT(maxAbsDiff(normalised(pair.getView(0)->getHomography(d)), cv::Matx33d::eye()), 1e-9);
      ASSERT_LT(maxAbsDiff(normalised(pair.getView(0)->getInverseHomographies()[d]), cv::Matx33d::eye()), 1e-9);
    }
    EXPECT_DOUBLE_EQ(0.0, pair.getView(0)->getCameraDistance());
    EXPECT_DOUBLE_EQ(1.0, pair.getWeightLeft());
    EXPECT_DOUBLE_EQ(0.0, pair.getWeightRight());

    // Working frames widened by Precision (every sample repeated); depth a ramp.
    std::mt19937 rng(3);
    // Planes 0 to 2 belong to the left view and 3 to 5 to the right. The right ones hold unrelated
    // noise, so a blended-in right sample would show up in the comparison.
    std::vector<std::vector<unsigned char>> planes(6, std::vector<unsigned char>(w * precision * h));
    std::vector<unsigned char> depth(w * h);
    std::vector<unsigned char> luma(w * h);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        // The ramp ends at 8 * 31 = 248, inside a byte; since the left homographies are the
        // identity at each level, depth must not move a sample.
        depth[y * w + x] = static_cast<unsigned char>(8 * x);
        for (int p = 0; p < 6; p++) {
          const unsigned char v = static_cast<unsigned char>(rng() & 255);
          for (int k = 0; k < precision; k++) planes[p][(y * w + x) * precision + k] = v;
          if (p == 0) luma[y * w + x] = v;
        }
      }
    }
    // The engine takes arrays of row pointers, which point into planes and depth; these must stay
    // alive and unresized until synthesizeFrame returns.
    std::vector<std::vector<const unsigned char*>> rows(6, std::vector<const unsigned char*>(h));
    std::vector<const unsigned char*> depthRows(h);
    for (int y = 0; y < h; y++) {
      for (int p = 0; p < 6; p++) rows[p][y] = planes[p].data() + y * w * precision;
      depthRows[y] = depth.data() + y * w;
    }
    const unsigned char* const* left[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    const unsigned char* const* right[3] = {rows[3].data(), rows[4].data(), rows[5].data()};
    CIYuv<unsigned char> out(h, w, 420);
    pair.synthesizeFrame(left, right, depthRows.data(), depthRows.data(), out);
    EXPECT_EQ(0, cv::countNonZero(pair.getView(0)->getHoleMask()));
    for (int i = 0; i < w * h; i++)
      ASSERT_EQ(luma[i], out.getBuffer()[i]) << "sample " << i << " precision " << precision;
  }
}

TEST(GeneralEngine, RefusesBrokenSetUps) {
  const CCameraParameters ref = camera(500.0, 160.0, 120.0, 0.0, 0.0, 0.0);
  const CCameraParameters virt = camera(500.0, 160.0, 120.0, 1.0, 0.0, 0.0);
  CCameraParameters flat = virt;
  // Only cx and cy remain, in the third column, so the matrix has rank 1 and cannot be inverted.
  flat.m_intrinsic[0][0] = flat.m_intrinsic[1][1] = flat.m_intrinsic[2][2] = 0.0;  // all points on one line
  struct Case {
    int precision, depthType;
    const CCameraParameters *reference, *virtualCamera;
    const char* message;
  } cases[] = {
      {3, 0, &ref, &virt, "Illegal Precision setting\n"},
      {2, 2, &ref, &virt, "Error: DepthType must be 0 or 1.\n"},
      {2, 0, &flat, &virt, "Error: the projection matrix of a reference camera is singular.\n"},
      {2, 0, &ref, &flat, "Error: no homography for depth level 0: the camera set-up is degenerate.\n"},
  };
  // Each case breaks one setting and leaves the others valid, so the message must name exactly
  // that one.
  for (const Case& c : cases) {
    CViewInterpolationGeneral view;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(view.initView(64, 48, c.precision, c.depthType, 10.0, 50.0, *c.reference, *c.virtualCamera));
    EXPECT_EQ(c.message, testing::internal::GetCapturedStderr());
  }
}

TEST(GeneralEngine, HoleRunsKeepOneEnd) {
  // Runs cover samples 1 to 3, 5 and 7. The long one shrinks to sample 3 or sample 1, and single
  // holes stay, also at the row end.
  const unsigned char row[8] = {0, 255, 255, 255, 0, 255, 0, 255};
  const unsigned char last[8] = {0, 0, 0, 255, 0, 255, 0, 255};
  const unsigned char first[8] = {0, 255, 0, 0, 0, 255, 0, 255};
  for (bool keepLast : {true, false}) {
    cv::Mat m(1, 8, CV_8UC1);
    std::memcpy(m.data, row, 8);
    CViewInterpolationGeneral::xMarkHoleRunEnds(m, keepLast);
    EXPECT_EQ(0, std::memcmp(m.data, keepLast ? last : first, 8));
  }
}

TEST(GeneralEngine, HoleRunsOfRandomRowsKeepOneEnd) {
  // Runs of every length across the eight-sample words that the scan skips.
  std::mt19937 rng(8);
  for (int round = 0; round < 200; round++) {
    const int w = 1 + static_cast<int>(rng() % 70);
    cv::Mat m(2, w, CV_8UC1);
    // A hole follows another with probability 1/4 + 3/4 * 2/3 = 3/4, otherwise 1/4, which gives
    // runs of about four samples. The second row continues from the last sample of the first, so
    // runs can touch across the row boundary and must still be treated as two.
    for (int i = 0; i < 2 * w; i++) m.data[i] = (rng() % 4 == 0 || (i > 0 && m.data[i - 1] && rng() % 3)) ? 255 : 0;
    for (bool keepLast : {true, false}) {
      cv::Mat expected = m.clone(), got = m.clone();
      for (int y = 0; y < 2; y++) {
        unsigned char* r = expected.ptr<unsigned char>(y);
        for (int x = 0; x < w; x++) {
          // Neighbours are read from m, not from expected, whose earlier samples in the row may
          // already be cleared.
          const bool start = r[x] == 255 && (x == 0 || m.at<unsigned char>(y, x - 1) != 255);
          const bool end = r[x] == 255 && (x == w - 1 || m.at<unsigned char>(y, x + 1) != 255);
          if (r[x] == 255 && !(keepLast ? end : start)) r[x] = 0;
        }
      }
      CViewInterpolationGeneral::xMarkHoleRunEnds(got, keepLast);
      ASSERT_EQ(0, cv::norm(expected, got, cv::NORM_INF)) << "round " << round;
    }
  }
}

}  // namespace
