// The 1D engine's warping of one row against the rule applied sample by sample, every
// target checked in full (hole, cracks with clamped neighbours, nearer test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "SynthesisKernels.h"
#include "ViewWarpRow1D.h"

namespace {

// The reference's own output buffers, one entry per warped column. A column starts with hole 1 and
// turns 0 once something is written; samples and z mean nothing before that.
struct Row {
  std::vector<uint32_t> samples;
  std::vector<unsigned char> hole;
  std::vector<float> z;
};

// Neighbours beyond the row are read from its border column. For a hole at column 0, t - 1 and t -
// 2 both land on the hole itself, so none of the crack patterns can match there.
int clampTo(int c, int W) {
  return std::min(std::max(c, 0), W - 1);
}

// Fills the crack at hole t when one of the three patterns holds and the levels agree;
// true when filled.
bool referenceCrack(const WarpRow1D& r, Row& o, int d, int t) {
  const int W = r.warpWidth;
  auto f = [&](int c) { return o.hole[clampTo(c, W)] == 0; };
  int c1, c2, pattern;
  // The first matching pattern wins: filled on both sides, then a two-column gap to the right,
  // then one to the left. The last needs no test of t - 1, because with t + 1 filled the first
  // pattern has already ruled it out.
  if (f(t - 1) && f(t + 1)) {
    c1 = t - 1, c2 = t + 1, pattern = 0;
  } else if (f(t - 1) && !f(t + 1) && f(t + 2)) {
    c1 = t - 1, c2 = t + 2, pattern = 1;
  } else if (f(t - 2) && f(t + 1)) {
    c1 = t - 2, c2 = t + 1, pattern = 2;
  } else {
    return false;
  }
  c1 = clampTo(c1, W), c2 = clampTo(c2, W);
  const uint32_t s1 = o.samples[c1], s2 = o.samples[c2];
  const int l1 = static_cast<int>(sampleByte(s1, 3)), l2 = static_cast<int>(sampleByte(s2, 3));
  const int m = (l1 + l2) >> 1;
  // The tolerance grows with the distance of the mean level from minDepth. With levels 100 and 104
  // and minDepth 0, m is 102 and pattern 0 gives int(5.1 + 0.5) = 5: the difference of 4 passes,
  // and the arriving sample's level must lie more than 5 away from 102. A mean at or below
  // minDepth gives 0 or less, so nothing is filled.
  const int thr = static_cast<int>((m - r.minDepth) * (pattern == 0 ? 0.05 : 0.08) + 0.5);
  const int bound = pattern == 0 ? thr : thr / 2;
  if (!(std::abs(l1 - l2) < thr && std::abs(d - m) > bound)) return false;
  unsigned yuv[3];
  for (int k = 0; k < 3; k++) yuv[k] = (sampleByte(s1, k) + sampleByte(s2, k)) >> 1;
  o.samples[t] = packSample(yuv[0], yuv[1], yuv[2], static_cast<unsigned>(m));
  o.hole[t] = 0;
  // The mean depth loses its fraction. With this test's depths of 1 to 2 the result is 1 unless
  // both neighbours are at 2.
  o.z[t] = std::trunc((o.z[c1] + o.z[c2]) * 0.5f);
  return true;
}

// Returns true when a crack was filled at t.
bool referencePut(const WarpRow1D& r, Row& o, int x, int t, bool crack) {
  const int d = r.depth[x];
  const float zs = r.depthOfLevel[d];
  const bool skip = r.clean && r.labels[x] == 4;
  // An occupied column gives way only to a nearer sample. nearSign picks the direction of the z
  // test and 0 turns it off; the level test needs a lead of more than 3, so a stored 100 yields to
  // 104 but not to 103.
  if (o.hole[t] == 0) {
    const float zt = o.z[t];
    const bool nearer =
        (r.nearSign > 0 && zs < zt) || (r.nearSign < 0 && zs > zt) || static_cast<int>(o.samples[t] >> 24) < d - 3;
    if (!nearer) return false;
  } else if (crack && referenceCrack(r, o, d, t)) {
    return true;
  }
  // This comes after the crack attempt on purpose: a sample labelled 4 is not written when
  // cleaning is on, yet it can still trigger the filling of a crack.
  if (skip) return false;
  o.samples[t] = r.src[x];
  o.hole[t] = 0;
  o.z[t] = zs;
  return false;
}

// Both targets of each sample come from the plain kernel, so this reference checks the writing
// rule and takes the target computation as given.
Row referenceWarp(const WarpRow1D& r, int splatting, bool crack, bool reverse) {
  Row o{std::vector<uint32_t>(r.warpWidth), std::vector<unsigned char>(r.warpWidth, 1),
        std::vector<float>(r.warpWidth)};
  std::vector<int32_t> first(r.refWidth), second(r.refWidth);
  WarpTargetsArgs t{r.depth,      r.labels,  r.disparityU, r.refWidth,   r.warpWidth,  r.upsample,
                    r.foreground, splatting, reverse,      first.data(), second.data()};
  CSynthesisKernels::plain().warpTargets(t);
  for (int i = 0; i < r.refWidth; i++) {
    // Scan order affects the result: on a tie the earlier sample stays, and a crack sees only the
    // columns filled so far.
    const int x = reverse ? r.refWidth - 1 - i : i;
    const bool filled = first[x] >= 0 && referencePut(r, o, x, first[x], crack);
    // A second target equal to the first is normally redundant. After a crack fill the sample
    // itself has not been stored, so it gets another try at the same column, now against the
    // filled value.
    if (second[x] >= 0 && (second[x] != first[x] || filled)) referencePut(r, o, x, second[x], crack);
  }
  return o;
}

TEST(WarpRow1D, RandomRowsMatchTheSampleBySampleRule) {
  // Steps of depth both ways (occlusions and disocclusions in either scan order),
  // disparities that send samples off either end, every splatting option, crack filling
  // and noise cleaning on and off, both scan orders and upsampling factors.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; round++) {
    const int wp = 3 + static_cast<int>(rng() % 60), U = 1 + static_cast<int>(rng() % 2), W = wp * U;
    std::vector<unsigned char> depth(wp), labels(wp);
    std::vector<uint32_t> src(wp);
    int level = static_cast<int>(rng() % 256);
    for (int x = 0; x < wp; x++) {
      if (rng() % 5 == 0) level = static_cast<int>(rng() % 256);
      depth[x] = static_cast<unsigned char>(level);
      labels[x] = static_cast<unsigned char>(rng() % 3 == 0 ? rng() % 5 : 0);
      // The level goes into the top byte, which the level test and crack filling read back.
      src[x] = packSample(rng() % 256, rng() % 256, rng() % 256, depth[x]);
    }
    double disparityU[256];
    float depthOfLevel[256];
    // The slope reaches 20/64 per level either way, about 80 columns at level 255 before
    // upsampling, while a source row has at most 62.
    const double scale = (static_cast<int>(rng() % 41) - 20) / 64.0, offset = static_cast<int>(rng() % 9) - 4;
    for (int d = 0; d < 256; d++) {
      disparityU[d] = (d * scale + offset + (rng() % 4) * 0.25) * U;
      // Level 255 maps to 1 and level 0 to 2, so z falls as the level rises.
      depthOfLevel[d] = 1.0f + (255 - d) / 255.0f;
    }
    std::vector<uint32_t> samples(W, 0);
    std::vector<unsigned char> hole(W, 1);
    std::vector<float> z(W, 0.0f);
    std::vector<int32_t> targets(2 * wp);
    const bool clean = rng() % 2 != 0, crack = rng() % 4 != 0, reverse = rng() % 2 != 0;
    const int splatting = static_cast<int>(rng() % 4), nearSign = static_cast<int>(rng() % 3) - 1;
    // Braced initialisers are evaluated left to right, so the random draws inside keep a fixed
    // order and a round can be reproduced.
    WarpRow1D r{depth.data(),
                src.data(),
                labels.data(),
                samples.data(),
                hole.data(),
                z.data(),
                disparityU,
                depthOfLevel,
                wp,
                W,
                U,
                static_cast<int>(rng() % 256),
                static_cast<int>(rng() % 64),
                clean,
                nearSign,
                targets.data(),
                &CSynthesisKernels::get()};
    const Row expected = referenceWarp(r, splatting, crack, reverse);
    warpRow1D(r, splatting, crack, reverse);
    // Holes are compared first and must agree, since samples and z are then checked only in filled
    // columns.
    ASSERT_EQ(expected.hole, hole) << "round " << round;
    for (int c = 0; c < W; c++) {
      if (hole[c]) continue;
      ASSERT_EQ(expected.samples[c], samples[c]) << "round " << round << " column " << c;
      ASSERT_EQ(expected.z[c], z[c]) << "round " << round << " column " << c;
    }
  }
}

}  // namespace
