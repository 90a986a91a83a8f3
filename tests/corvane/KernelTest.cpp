// The AVX2 kernels against their plain versions on random rows: every output byte the
// engines read must be the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "SynthesisKernels.h"

namespace {

// Runs the same randomly filled arguments through the plain and the AVX2 version of a kernel and
// compares what they write. The fixture holds both kernel tables, a generator with a fixed seed
// and two helpers that draw inputs. In the loops over k, 0 is plain and 1 is AVX2, and only the
// output pointers change between the two calls. Outputs are filled beforehand with one value, so a
// sample that just one version writes can show up as a difference. Small sizes are covered one by
// one, before or instead of random ones, because there a vector loop has little or nothing to do.
class KernelTest : public ::testing::Test {
protected:
  void SetUp() override {
    fast = CSynthesisKernels::avx2();
    // Skipping in SetUp keeps the test body from running, so the bodies may dereference fast
    // without a check.
    if (!fast) GTEST_SKIP() << "no AVX2 on this processor";
  }
  const CSynthesisKernels& plain = CSynthesisKernels::plain();
  const CSynthesisKernels* fast = nullptr;
  // The fixture is built anew for each test, so a test draws the same numbers whichever others run
  // beside it.
  std::mt19937 rng{20261227};
  // Both ends are included: uniform(1, 5) is 1 + rng() % 5. hi must not be below lo, as hi = lo -
  // 1 would divide by zero.
  int uniform(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); }
  bool chance(int percent) { return uniform(0, 99) < percent; }
};

TEST_F(KernelTest, ChoiceFollowsTheProcessor) {
  EXPECT_STREQ("avx2", CSynthesisKernels::get().name);
  EXPECT_STREQ("plain", plain.name);
}

// Two warped rows with runs of holes, levels and distances that often agree (so that
// every branch of merging option 2 is taken), and hole counts around the limit.
struct MergeInput {
  std::vector<unsigned char> yuv[2][3], level[2], hole[2];
  std::vector<uint32_t> samples[2];
  std::vector<float> z[2];
  std::vector<uint8_t> count[2];
};

TEST_F(KernelTest, MergeRowMatchesPlain) {
  const float inf = std::numeric_limits<float>::infinity();
  for (int round = 0; round < 400; round++) {
    const int width = round < 40 ? round + 1 : uniform(1, 700);
    MergeInput in;
    for (int v = 0; v < 2; v++) {
      for (auto& p : in.yuv[v]) p.resize(width);
      in.level[v].resize(width), in.hole[v].resize(width), in.z[v].resize(width), in.count[v].resize(width);
      int holeRun = 0;
      for (int x = 0; x < width; x++) {
        for (auto& p : in.yuv[v]) p[x] = static_cast<unsigned char>(rng());
        // A hole starts at a fifth of the free samples and lasts one to five; a new run may follow
        // at once, which gives longer gaps.
        if (holeRun == 0 && chance(20)) holeRun = uniform(1, 5);
        in.hole[v][x] = holeRun > 0 ? 1 : 0;
        if (holeRun > 0) holeRun--;
        // About half of the second view's levels are drawn within 80 of the first view's, so
        // differences fall on both sides of depthThreshold; sums outside a byte wrap, as 250 + 10
        // gives 4.
        in.level[v][x] = static_cast<unsigned char>(v == 1 && chance(50) ? in.level[0][x] + uniform(-80, 80) : rng());
        const float z = chance(5) ? (chance(50) ? inf : -inf) : static_cast<float>(uniform(-3000, 3000)) / 7.0f;
        in.z[v][x] = v == 1 && chance(30) ? in.z[0][x] : z;
        in.count[v][x] = static_cast<uint8_t>(uniform(0, 144));
      }
      for (int x = 0; x < width; x++) {
        in.samples[v].push_back(packSample(in.yuv[v][0][x], in.yuv[v][1][x], in.yuv[v][2][x], in.level[v][x]));
      }
    }
    MergeRowArgs a;
    for (int v = 0; v < 2; v++) {
      a.samples[v] = in.samples[v].data();
      a.hole[v] = in.hole[v].data(), a.z[v] = in.z[v].data();
      a.count[v] = in.count[v].data();
    }
    a.width = width;
    // Option 2 is listed three times and so drawn in about 3 of 7 rounds; 3 and -1 lie outside 0
    // to 2, and both versions must still treat them alike.
    const int options[] = {0, 1, 2, 2, 2, 3, -1};
    a.option = options[uniform(0, 6)];
    a.depthThreshold = uniform(0, 255);
    // Counts go up to 144, so a limit of 1 << 30 is never reached, while 0 lies at or below any
    // count.
    a.holeLimit = chance(10) ? 0 : (chance(10) ? 1 << 30 : uniform(1, 150));
    // About 30 % of the rounds get a weight of exactly 0.5, 0 or 1, where rounding ties and
    // one-sided blends occur.
    a.weightLeft = chance(30) ? (chance(50) ? 0.5 : (chance(50) ? 0.0 : 1.0)) : uniform(0, 1000) / 1000.0;
    a.weightRight = 1.0 - a.weightLeft;
    a.positiveNearest = chance(50);
    std::vector<unsigned char> outYuv[2][3], outHole[2];
    std::vector<float> outZ[2];
    for (int k = 0; k < 2; k++) {
      for (auto& p : outYuv[k]) p.assign(width, 7);
      outHole[k].assign(width, 7);
      outZ[k].assign(width, 7.0f);
      for (int c = 0; c < 3; c++) a.outYuv[c] = outYuv[k][c].data();
      a.outHole = outHole[k].data();
      a.outZ = outZ[k].data();
      (k == 0 ? plain : *fast).mergeRow(a);
    }
    for (int k = 1; k < 2; k++) {
      ASSERT_EQ(outHole[0], outHole[k]) << "round " << round << " option " << a.option;
      for (int x = 0; x < width; x++) {
        // Where a hole remains, colour and distance are not compared; the versions may leave
        // different bytes there.
        if (outHole[0][x]) continue;
        for (int c = 0; c < 3; c++) {
          ASSERT_EQ(outYuv[0][c][x], outYuv[k][c][x]) << "round " << round << " x " << x << " version " << k;
        }
        ASSERT_EQ(0, std::memcmp(&outZ[0][x], &outZ[k][x], sizeof(float))) << "round " << round << " x " << x;
      }
    }
  }
}

TEST_F(KernelTest, WarpTargetsMatchPlain) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 600; round++) {
    const int refWidth = round < 40 ? round + 1 : uniform(1, 500);
    const int upsample = uniform(1, 2);
    std::vector<unsigned char> depth(refWidth), labels(refWidth);
    for (auto& d : depth) d = static_cast<unsigned char>(rng());
    for (auto& l : labels) l = static_cast<unsigned char>(chance(70) ? 0 : uniform(1, 4));
    // Disparities of whole, half and nearly whole samples, beyond the row, and NaN.
    double disparity[256];
    for (double& e : disparity) {
      switch (uniform(0, 5)) {
        case 0:
          e = uniform(-40, 40);
          break;
        case 1:
          e = uniform(-80, 80) / 2.0;
          break;
        case 2:
          // A step of 1e-12 beside a whole number is enough to change a floor or ceiling by one: 4
          // - 1e-12 has the floor 3.
          e = uniform(-40, 40) + (chance(50) ? 1e-12 : -1e-12);
          break;
        case 3:
          // Up to 2000000 / 997, about 2006, while a reference row has at most 500 samples; 1e300
          // does not even fit a 32-bit target.
          e = chance(80) ? uniform(-2000000, 2000000) / 997.0 : (chance(50) ? 1e300 : -1e300);
          break;
        case 4:
          e = chance(50) ? nan : (chance(50) ? inf : -inf);
          break;
        default:
          e = (rng() % 100000) / 1000.0 - 50.0;
          break;
      }
      // The table is in samples of the warped row, which is upsample times as wide as the
      // reference row.
      e *= upsample;
    }
    WarpTargetsArgs a;
    a.depth = depth.data();
    a.labels = chance(30) ? nullptr : labels.data();
    a.disparityU = disparity;
    a.refWidth = refWidth;
    a.warpWidth = refWidth * upsample;
    a.upsample = upsample;
    // 256 lies above every level, so no sample can reach it; 0 is reached by all.
    a.foreground = uniform(0, 256);
    a.mode = uniform(0, 3);
    a.upFirst = chance(50);
    std::vector<int32_t> first[2], second[2];
    for (int k = 0; k < 2; k++) {
      // The arrays are compared whole, so the versions must also agree on the entries they leave
      // at 12345.
      first[k].assign(refWidth, 12345);
      second[k].assign(refWidth, 12345);
      a.first = first[k].data();
      a.second = second[k].data();
      (k == 0 ? plain : *fast).warpTargets(a);
    }
    ASSERT_EQ(first[0], first[1]) << "round " << round << " mode " << a.mode;
    ASSERT_EQ(second[0], second[1]) << "round " << round << " mode " << a.mode;
  }
}

TEST_F(KernelTest, DownsampleRowMatchesPlainAlsoInPlace) {
  for (int width = 1; width < 300; width++) {
    std::vector<unsigned char> src(width);
    for (auto& v : src) v = static_cast<unsigned char>(rng());
    std::vector<unsigned char> out[2];
    for (int k = 0; k < 2; k++) {
      out[k].assign((width + 1) / 2, 0);
      (k == 0 ? plain : *fast).downsampleRow(src.data(), out[k].data(), width);
    }
    ASSERT_EQ(out[0], out[1]) << "width " << width;
    std::vector<unsigned char> inPlace = src;
    // Output i lands on source i while the reading is near 2 * i, so the kernel must load samples
    // before its own writes reach them.
    fast->downsampleRow(inPlace.data(), inPlace.data(), width);
    inPlace.resize((width + 1) / 2);
    ASSERT_EQ(out[0], inPlace) << "in place, width " << width;
  }
}

TEST_F(KernelTest, ProjectRowMatchesPlain) {
  // Homographies near the identity, shears and perspective terms, some degenerate (a
  // zero or NaN W); levels in runs (the broadcast path) and scattered (the gathers).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> table(256 * 9);
  for (int l = 0; l < 256; l++) {
    double* h = table.data() + 9 * l;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Translations vary by up to 1000 * 0.05 = 50 samples, the other elements by up to 0.1.
    for (int k = 0; k < 9; k++)
      h[k] = identity[k] + (static_cast<int>(rng() % 2001) - 1000) * (k == 2 || k == 5 ? 0.05 : 1e-4);
    // With the whole last row zero, W is zero at any position for levels 5, 42, 79 and so on.
    if (l % 37 == 5) h[6] = h[7] = h[8] = 0.0;
    if (l % 53 == 7) h[8] = nan;
  }
  // Translations that put samples exactly on the ends of the range in row 10 of 20 rows
  // with a scale of 1: column x + 1 (the last sample reaches cols), column x - 1 (the
  // first reaches -1), row 20 and row -1.
  const double edges[4][2] = {{0.5, 0.0}, {-1.5, 0.0}, {0.0, 9.5}, {0.0, -11.5}};
  for (int i = 0; i < 4; i++) {
    double* h = table.data() + 9 * (250 + i);
    const double m[9] = {1, 0, edges[i][0], 0, 1, edges[i][1], 0, 0, 1};
    std::copy(m, m + 9, h);
  }
  for (int round = 0; round < 300; round++) {
    const int width = round < 30 ? round + 1 : uniform(1, 400);
    std::vector<unsigned char> levels(width);
    unsigned char level = static_cast<unsigned char>(rng());
    for (auto& l : levels) {
      // A level lasts a little over three samples on average, so long and short runs mix in one
      // row.
      if (chance(30)) level = static_cast<unsigned char>(rng());
      l = level;
    }
    ProjectRowArgs a;
    a.homographies = table.data();
    a.levels = levels.data();
    a.y = uniform(0, 300);
    a.width = width;
    a.scale = uniform(1, 4);
    a.cols = width * uniform(1, 4);
    a.rows = uniform(1, 300);
    if (round % 4 == 0) {
      // Only levels 250 to 253 are used here, about 70 % drawn alike and the rest scattered, so
      // the range ends are met in runs and in mixed groups.
      for (auto& l : levels) l = static_cast<unsigned char>(250 + (chance(70) ? levels[0] % 4 : uniform(0, 3)));
      a.y = 10, a.rows = 20, a.scale = 1.0, a.cols = width;
    }
    std::vector<int32_t> column[2], row[2];
    for (int k = 0; k < 2; k++) {
      column[k].assign(width, 777);
      row[k].assign(width, 777);
      a.outColumn = column[k].data();
      a.outRow = row[k].data();
      (k == 0 ? plain : *fast).projectRow(a);
    }
    ASSERT_EQ(column[0], column[1]) << "round " << round;
    for (int x = 0; x < width; x++) {
      // A negative column marks a sample outside the picture; its row is then not compared.
      if (column[0][x] >= 0) {
        ASSERT_EQ(row[0][x], row[1][x]) << "round " << round << " x " << x;
      }
    }
  }
}

TEST_F(KernelTest, FillSingleHolesMatchesPlain) {
  // Holes alone, in pairs and in runs, at the row ends too; distances that are often
  // equal on both sides of a hole, infinite or NaN.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (int round = 0; round < 400; round++) {
    const int width = round < 70 ? round + 3 : uniform(3, 700);
    std::vector<unsigned char> hole(width), src[3], dst[2][3], run[2];
    std::vector<float> z(width);
    int holeRun = 0;
    for (int x = 0; x < width; x++) {
      if (holeRun == 0 && chance(30)) holeRun = chance(60) ? 1 : uniform(2, 4);
      hole[x] = holeRun > 0 ? 1 : 0;
      if (holeRun > 0) holeRun--;
      const int kind = uniform(0, 99);
      // Thirds between -20/3 and 20/3 give just 41 values, so equal distances on both sides of a
      // hole are common.
      z[x] = kind < 3 ? inf : (kind < 6 ? -inf : (kind < 9 ? nan : static_cast<float>(uniform(-20, 20)) / 3.0f));
    }
    for (auto& p : src) {
      p.resize(width);
      for (auto& v : p) v = static_cast<unsigned char>(rng());
    }
    const bool positiveNearest = chance(50);
    for (int k = 0; k < 2; k++) {
      FillSingleHolesArgs a;
      a.hole = hole.data();
      a.z = z.data();
      for (int c = 0; c < 3; c++) dst[k][c].assign(width, 0), a.src[c] = src[c].data(), a.dst[c] = dst[k][c].data();
      run[k].assign(width, 7);
      a.run = run[k].data();
      a.width = width;
      a.positiveNearest = positiveNearest;
      (k == 0 ? plain : *fast).fillSingleHoles(a);
    }
    for (int c = 0; c < 3; c++) ASSERT_EQ(dst[0][c], dst[1][c]) << "round " << round << " plane " << c;
    ASSERT_EQ(run[0], run[1]) << "round " << round;
  }
}

TEST_F(KernelTest, PackRowMatchesPlain) {
  for (int width = 0; width < 200; width++) {
    std::vector<unsigned char> planes[4];
    for (auto& p : planes) {
      p.resize(width);
      for (auto& v : p) v = static_cast<unsigned char>(rng());
    }
    std::vector<uint32_t> out[2];
    for (int k = 0; k < 2; k++) {
      out[k].assign(width + 1, 0xDEADBEEF);  // one beyond the row, which must stay
      (k == 0 ? plain : *fast)
          .packRow(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(), out[k].data(), width);
    }
    ASSERT_EQ(out[0], out[1]) << "width " << width;
    // Equal outputs alone would not show an overrun that both versions share, so the extra word is
    // also checked by value.
    ASSERT_EQ(0xDEADBEEFu, out[1][width]) << "width " << width;
  }
}

TEST_F(KernelTest, WindowSumsMatchPlain) {
  // Any bytes (the sums wrap as the plain version's do) over rows of 2 reach more
  // columns than sums, as the engine lays them out.
  for (int reach : {3, 6, 12}) {
    for (int width = 0; width < 150; width++) {
      std::vector<uint8_t> pad(width + 2 * reach);
      // Small counts are mixed with arbitrary bytes, so sums can pass 255; a total of 300 is
      // stored as 44.
      for (auto& v : pad) v = static_cast<uint8_t>(chance(50) ? uniform(0, 6) : rng());
      std::vector<uint8_t> count[2];
      for (int k = 0; k < 2; k++) {
        count[k].assign(width, 0);
        (k == 0 ? plain : *fast).windowSums(pad.data(), count[k].data(), width, reach);
      }
      ASSERT_EQ(count[0], count[1]) << "reach " << reach << " width " << width;
    }
  }
}

TEST_F(KernelTest, MedianMatchesOpenCvAndPlain) {
  // Random levels, binary masks (the hole masks the engine smooths) and flat areas.
  for (int round = 0; round < 120; round++) {
    // Small images, widths about the 32-column groups, then any.
    const int edgeWidths[] = {33, 34, 35, 64, 65, 66, 97, 98};
    // The first 20 rounds walk through sizes from 1 x 1 to 5 x 4: round 7 gives width 3 and height
    // 2.
    const int w = round < 20 ? round % 5 + 1 : (round < 28 ? edgeWidths[round - 20] : uniform(1, 200));
    const int h = round < 20 ? round / 5 + 1 : uniform(1, 60);
    cv::Mat src(h, w, CV_8UC1);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const int kind = round % 3;
        // The third kind is made of flat patches of 7 x 5 samples in steps of 9, wrapping past
        // 255.
        src.at<unsigned char>(y, x) =
            static_cast<unsigned char>(kind == 0 ? rng() : (kind == 1 ? (chance(50) ? 255 : 0) : (x / 7 + y / 5) * 9));
      }
    }
    cv::Mat expected, got[2];
    // medianBlur repeats the border samples, so the kernels must do the same, down to an image of
    // one sample. Here the plain version is checked against an outside reference as well.
    cv::medianBlur(src, expected, 3);
    for (int k = 0; k < 2; k++) {
      got[k] = cv::Mat(h, w, CV_8UC1, cv::Scalar(7));
      (k == 0 ? plain : *fast).median3x3(src.data, src.step, got[k].data, got[k].step, w, h);
      ASSERT_EQ(0, cv::norm(expected, got[k], cv::NORM_INF)) << (k ? "avx2" : "plain") << " " << w << "x" << h;
    }
  }
}

}  // namespace
