// The 1D synthesis engine on small synthetic scenes.
#include <gtest/gtest.h>

#include <random>

#include "UpsampleFilters.h"
#include "ViewInterpolation1DMode.h"

namespace {

// Two 4:4:4 views and depth maps of w x h, and the engine's 4:2:0 output.
struct Scene {
  Scene(int w_, int h_)
      : w(w_),
        h(h_),
        image{std::vector<unsigned char>(3 * w_ * h_), std::vector<unsigned char>(3 * w_ * h_)},
        depth{std::vector<unsigned char>(w_ * h_), std::vector<unsigned char>(w_ * h_)},
        output(w_ * h_ * 3 / 2) {}
  int w, h;
  std::vector<unsigned char> image[2];
  std::vector<unsigned char> depth[2];
  std::vector<unsigned char> output;
  unsigned char& px(int v, int plane, int x, int y) { return image[v][(plane * h + y) * w + x]; }
  void run(CViewInterpolation1DMode& e) {
    e.synthesizeFrame(image[0].data(), image[1].data(), depth[0].data(), depth[1].data(), output.data());
  }
};

// Level 255 is at distance 1 and level 0 at distance 2 (nearest 1, farthest 2).
CViewInterpolation1DMode::Settings settings(int w, int h, double f, double leftBaseline, double rightBaseline) {
  CViewInterpolation1DMode::Settings s;
  s.width = w;
  s.height = h;
  s.focalLength = f;
  s.baseline[0] = leftBaseline;
  s.baseline[1] = rightBaseline;
  for (int v = 0; v < 2; v++) s.nearestDepth[v] = 1.0, s.farthestDepth[v] = 2.0;
  s.temporalImprovementOption = 0;
  return s;
}

TEST(Engine1D, PlaneAtOneDepthIsShiftedByWholeSamples) {
  // Scene texture S(X); the left view sees S(x), the virtual one S(x + 4), the right S(x + 8).
  const int w = 64, h = 8;
  std::mt19937 rng(7);
  std::vector<unsigned char> scene[3];
  for (auto& s : scene) {
    s.resize((w + 8) * h);
    for (auto& v : s) v = static_cast<unsigned char>(rng() & 255);
  }
  for (int merging : {0, 1, 2}) {
    for (int splatting : {0, 1, 2}) {
      Scene sc(w, h);
      for (int v = 0; v < 2; v++) {
        std::fill(sc.depth[v].begin(), sc.depth[v].end(), 255);
        for (int p = 0; p < 3; p++)
          for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) sc.px(v, p, x, y) = scene[p][y * (w + 8) + x + 8 * v];
      }
      CViewInterpolation1DMode::Settings s = settings(w, h, 4.0, 1.0, -1.0);  // disparities +4 and -4
      s.mergingOption = merging;
      s.splattingOption = splatting;
      CViewInterpolation1DMode e;
      e.setSettings(s);
      ASSERT_EQ(0, e.allocateBuffers());
      sc.run(e);
      for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
          ASSERT_EQ(scene[0][y * (w + 8) + x + 4], sc.output[y * w + x])
              << "x " << x << " y " << y << " merging " << merging << " splatting " << splatting;
        }
      }
      const unsigned char* u = sc.output.data() + w * h;
      for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++) ASSERT_EQ(scene[1][2 * y * (w + 8) + 2 * x + 4], u[y * (w / 2) + x]);
    }
  }
}

TEST(Engine1D, VirtualCameraAtTheLeftCameraReproducesTheLeftView) {
  // A near square (level 255, disparity 8 towards the right camera) before a far
  // background (level 0, disparity 4); the right view is rendered from the same scene.
  const int w = 64, h = 16;
  std::mt19937 rng(11);
  Scene sc(w, h);
  for (int p = 0; p < 3; p++)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) sc.px(0, p, x, y) = static_cast<unsigned char>(rng() & 255);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) sc.depth[0][y * w + x] = (x >= 20 && x < 36 && y >= 4 && y < 12) ? 255 : 0;
  std::vector<int> zbuf(w * h, -1);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const int level = sc.depth[0][y * w + x];
      const int xr = x - (level == 255 ? 8 : 4);
      if (xr < 0 || zbuf[y * w + xr] >= level) continue;
      zbuf[y * w + xr] = level;
      sc.depth[1][y * w + xr] = static_cast<unsigned char>(level);
      for (int p = 0; p < 3; p++) sc.px(1, p, xr, y) = sc.px(0, p, x, y);
    }
    for (int xr = 0; xr < w; xr++) {
      if (zbuf[y * w + xr] >= 0) continue;
      sc.depth[1][y * w + xr] = 0;
      for (int p = 0; p < 3; p++) sc.px(1, p, xr, y) = static_cast<unsigned char>(rng() & 255);
    }
  }
  for (int merging : {0, 1, 2}) {
    // Right camera one unit to the right: disparity 8 at distance 1, 4 at distance 2.
    CViewInterpolation1DMode::Settings s = settings(w, h, 8.0, 0.0, -1.0);
    s.mergingOption = merging;
    // Noise cleaning would drop the left view's samples beside its depth edges, and
    // some of them are hidden in the right view.
    s.cleanNoiseOption = 0;
    CViewInterpolation1DMode e;
    e.setSettings(s);
    ASSERT_EQ(0, e.allocateBuffers());
    EXPECT_DOUBLE_EQ(1.0, e.getWeight(0));
    Scene run = sc;
    run.run(e);
    for (int i = 0; i < w * h; i++)
      ASSERT_EQ(sc.image[0][i], run.output[i]) << "sample " << i << " merging " << merging;
  }
}

TEST(Engine1D, EverySampleWarpedOutsideGivesBlackRowsWithoutOverrun) {
  // A disparity far beyond the row (and an infinite one) drops every sample; each row is
  // all holes, which fill with 0 in Y, U and V.
  for (double f : {1.0e6, 1.0e308}) {
    const int w = 16, h = 4;
    Scene sc(w, h);
    CViewInterpolation1DMode::Settings s = settings(w, h, f, 10.0, -10.0);
    CViewInterpolation1DMode e;
    e.setSettings(s);
    ASSERT_EQ(0, e.allocateBuffers());
    sc.run(e);
    for (unsigned char v : sc.output) ASSERT_EQ(0, v);
  }
}

TEST(Engine1D, TemporalImprovementPullsStaticBlocksTowardsThePreviousDepth) {
  const int w = 24, h = 8;
  Scene sc(w, h);
  CViewInterpolation1DMode::Settings s = settings(w, h, 1.0, 0.0, 0.0);
  s.temporalImprovementOption = 1;
  CViewInterpolation1DMode e;
  e.setSettings(s);
  ASSERT_EQ(0, e.allocateBuffers());
  for (auto& d : sc.depth) std::fill(d.begin(), d.end(), 100);
  e.setFrameNumber(0);
  sc.run(e);
  EXPECT_EQ(100, sc.depth[0][0]);  // the first frame only stores
  for (auto& d : sc.depth) std::fill(d.begin(), d.end(), 200);
  // Luma changes in the last block column of the left view only: blocks 3..5 are
  // within two blocks of it and keep their depth.
  for (int y = 0; y < 4; y++)
    for (int x = 20; x < 24; x++) sc.px(0, 0, x, y) = 50;
  e.setFrameNumber(1);
  sc.run(e);
  EXPECT_EQ(125, sc.depth[0][0]);           // trunc(0.75 x 100 + 0.25 x 200)
  EXPECT_EQ(125, sc.depth[0][2 * 4 - 1]);   // block 1
  EXPECT_EQ(200, sc.depth[0][3 * 4]);       // block 3 sees the change of block 5
  EXPECT_EQ(125, sc.depth[0][4 * w + 20]);  // second block row is static
  EXPECT_EQ(125, sc.depth[1][3 * w + 23]);
}

TEST(Engine1D, DepthRangeAndEdgeLabels) {
  const int w = 64, h = 4;
  Scene sc(w, h);
  CViewInterpolation1DMode::Settings s = settings(w, h, 1.0, 0.0, 0.0);
  s.boundaryGrowth = 4;
  CViewInterpolation1DMode e;
  e.setSettings(s);
  ASSERT_EQ(0, e.allocateBuffers());
  // A rising ramp: every scanned sample raises the maximum, and the lowest is the first.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) sc.depth[0][y * w + x] = static_cast<unsigned char>(10 + 2 * x);
  sc.run(e);
  EXPECT_EQ(10, e.getMinDepth());
  EXPECT_EQ(106, e.getMaxDepth());
  EXPECT_EQ(67, e.getForegroundThreshold());  // trunc(96 x 0.6 + 10)

  // A step from 50 to 200 at column 32: edge threshold trunc(150 x 0.15 + 1) = 23.
  for (int v = 0; v < 2; v++)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) sc.depth[v][y * w + x] = x < 32 ? 50 : 200;
  sc.run(e);
  const unsigned char* labels = e.getEdgeLabels(0);
  for (int x = 0; x < w; x++) {
    int expected = 0;
    if (x == 28 || x == 29 || (x >= 33 && x <= 36)) expected = 3;
    if (x == 30 || x == 31) expected = 4;
    if (x == 32) expected = 1;
    EXPECT_EQ(expected, labels[2 * w + x]) << "column " << x;
  }
}

// The edge labels of one row as defined, step by step over the whole row.
std::vector<unsigned char> referenceLabels(const unsigned char* d, int wp, int a, int g) {
  std::vector<unsigned char> L(wp, 0), mark(wp, 0);
  for (int j = 1; j < wp; j++) {
    const int diff = d[j] - d[j - 1];
    if (diff > a) {
      L[j] = 1;
    } else if (diff < -a) {
      L[j - 1] = 2;
    } else {
      L[j] = 0;
    }
  }
  for (int j = 1; j < wp - 1; j++) {
    if (L[j] == 1 && L[j + 1] == 0 && d[j + 1] - d[j] > 5) {
      mark[j + 1] = 50;
    } else if (L[j] == 2 && L[j - 1] == 0 && d[j - 1] - d[j] > 5) {
      mark[j - 1] = 60;
    } else if (L[j] == 1 && L[j + 1] == 1) {
      mark[j] = 40;
    } else if (L[j] == 2 && L[j - 1] == 2) {
      mark[j] = 40;
    }
  }
  for (int c = 0; c < wp; c++) {
    if (mark[c] == 50) {
      L[c] = 1;
      if (c > 0) L[c - 1] = 0;
    } else if (mark[c] == 60) {
      L[c] = 2;
      if (c + 1 < wp) L[c + 1] = 0;
    } else if (mark[c] == 40) {
      L[c] = 0;
    }
  }
  for (int j = 2; j < wp - 2; j++) {
    if (L[j + 1] == 1 || L[j + 2] == 1 || L[j - 1] == 2 || L[j - 2] == 2) L[j] = 4;
  }
  for (int c = g; c < wp - g; c++) {
    if (L[c] == 1 || L[c] == 2) {
      for (int k = c - g; k <= c + g; k++) {
        if (L[k] == 0) L[k] = 3;
      }
    }
  }
  return L;
}

TEST(Engine1D, EdgeLabelsOfRandomRowsFollowTheDefinition) {
  // Rows of steps, ramps, single spikes and noise, so that rises and falls meet in every
  // arrangement (pairs, neighbours, a 2 turned into 4 before it marks its right side).
  std::mt19937 rng(99);
  for (int round = 0; round < 60; round++) {
    const int w = 8 + static_cast<int>(rng() % 90), h = 4;
    const int precision = round % 3 == 2 ? 4 : 1;
    Scene sc(w, h);
    for (int v = 0; v < 2; v++) {
      for (int y = 0; y < h; y++) {
        int level = static_cast<int>(rng() % 256);
        for (int x = 0; x < w; x++) {
          switch (rng() % 6) {
            case 0:
              level = static_cast<int>(rng() % 256);
              break;
            case 1:
              level += static_cast<int>(rng() % 21) - 10;
              break;
            case 2:
              level += static_cast<int>(rng() % 7) - 3;
              break;
            default:
              break;
          }
          level = std::min(255, std::max(0, level));
          sc.depth[v][y * w + x] = static_cast<unsigned char>(level);
        }
      }
    }
    CViewInterpolation1DMode::Settings s = settings(w, h, 1.0, 0.0, 0.0);
    s.boundaryGrowth = static_cast<int>(rng() % 6);
    s.upsampleFactor = precision == 4 ? 2 : 1;
    s.subPelFactor = precision == 4 ? 2 : 1;
    CViewInterpolation1DMode e;
    e.setSettings(s);
    ASSERT_EQ(0, e.allocateBuffers());
    const std::vector<unsigned char> depth[2] = {sc.depth[0], sc.depth[1]};
    sc.run(e);
    const int S = s.subPelFactor, wp = w * S;
    const int a = static_cast<int>((e.getMaxDepth() - e.getMinDepth()) * 0.15 / S + 1.0);
    for (int v = 0; v < 2; v++) {
      for (int y = 0; y < h; y++) {
        std::vector<unsigned char> row(wp);
        if (S == 1) {
          std::copy(depth[v].begin() + y * w, depth[v].begin() + (y + 1) * w, row.begin());
        } else {
          upsampleRow6TapX2(depth[v].data() + y * w, row.data(), w);
        }
        const std::vector<unsigned char> expected = referenceLabels(row.data(), wp, a, s.boundaryGrowth);
        const std::vector<unsigned char> got(e.getEdgeLabels(v) + y * wp, e.getEdgeLabels(v) + (y + 1) * wp);
        ASSERT_EQ(expected, got) << "round " << round << " view " << v << " row " << y;
      }
    }
  }
}

TEST(Engine1D, TinyFramesStayInsideTheirRows) {
  // Rows of 2 to 8 samples with every option: the crack and hole-count windows reach
  // past both ends of the rows (checked by the sanitizer build).
  std::mt19937 rng(3);
  for (int w : {2, 4, 6, 8}) {
    for (int precision : {1, 2, 4}) {
      for (int splatting : {0, 1, 2}) {
        Scene sc(w, 2);
        for (auto& img : sc.image)
          for (auto& v : img) v = static_cast<unsigned char>(rng());
        for (auto& d : sc.depth)
          for (auto& v : d) v = static_cast<unsigned char>(rng());
        CViewInterpolation1DMode::Settings s = settings(w, 2, 2.0, 0.5, -0.5);
        s.upsampleFactor = precision == 1 ? 1 : 2;
        s.subPelFactor = precision == 4 ? 2 : 1;
        s.splattingOption = splatting;
        s.boundaryGrowth = 1;
        CViewInterpolation1DMode e;
        e.setSettings(s);
        ASSERT_EQ(0, e.allocateBuffers());
        for (int frame = 0; frame < 2; frame++) {
          e.setFrameNumber(frame);
          sc.run(e);
        }
      }
    }
  }
}

}  // namespace
