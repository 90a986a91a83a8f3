// Intra sample prediction against a direct transcription of H.265: filtering of the
// neighbouring samples (8.4.4.2.3, with the bi-linear strong smoothing), INTRA_PLANAR
// (8.4.4.2.4), INTRA_DC with its boundary filter (8.4.4.2.5) and INTRA_ANGULAR with
// the edge filters of modes 10 and 26 (8.4.4.2.6), for every mode and block size 4 to
// 32, luma and chroma, at 8 and 10 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPattern.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComRom.h"

namespace {

// ---- the standard's process, written the way the text reads ----

// H.265 Table 8-4 (intraPredAngle) and Table 8-5 (invAngle), by predModeIntra.
const int kIntraPredAngle[35] = {0,   0,   32,  26,  21,  17, 13, 9,  5, 2, 0, -2, -5, -9, -13, -17, -21, -26,
                                 -32, -26, -21, -17, -13, -9, -5, -2, 0, 2, 5, 9,  13, 17, 21,  26,  32};
// Defined only for modes 11 to 25, the ones with a negative angle; another mode would index
// outside the table. Each entry is about 8192 divided by the angle, so mode 18 with angle -32 has
// -256.
int invAngleOf(int mode) {
  static const int kInv[15] = {-4096, -1638, -910, -630, -482, -390,  -315, -256,
                               -315,  -390,  -482, -630, -910, -1638, -4096};
  return kInv[mode - 11];
}

// p[x][-1] for x = -1 .. 2N-1 and p[-1][y] for y = -1 .. 2N-1 of an N x N block.
struct Neighbours {
  int n = 0;
  std::vector<int> top, left;  // top[x + 1], left[y + 1]; top[0] == left[0] is the corner
  explicit Neighbours(int size) : n(size), top(2 * size + 1), left(2 * size + 1) {}
  // The corner is read from top, and for y of 0 or more x is ignored because the sample must lie
  // in the left column.
  int p(int x, int y) const { return y == -1 ? top[x + 1] : left[y + 1]; }
  // Two separate tests and no else, so that setting (-1, -1) writes both copies of the corner and
  // keeps top[0] equal to left[0].
  void set(int x, int y, int v) {
    if (y == -1) top[x + 1] = v;
    if (x == -1) left[y + 1] = v;
  }
};

// 8.4.4.2.3 for cIdx 0.
Neighbours filterNeighbours(const Neighbours& p, int mode, bool strongEnabled, int bitDepth) {
  const int N = p.n;
  bool filterFlag = false;
  // DC and 4x4 blocks use the samples as they are. Planar is mode 0 with a distance of 10, so it
  // is filtered at sizes 8, 16 and 32.
  if (mode != 1 && N != 4) {
    const int minDistVerHor = std::min(std::abs(mode - 26), std::abs(mode - 10));
    // Larger blocks filter more directions. Mode 12 is 2 away from horizontal, so it is filtered
    // at 16 and 32 but not at 8.
    const int intraHorVerDistThres = N == 8 ? 7 : (N == 16 ? 1 : 0);
    filterFlag = minDistVerHor > intraHorVerDistThres;
  }
  if (!filterFlag) return p;
  // Each side passes when its middle sample is close to the straight line between its ends. The
  // limit is 8 at 8 bits and 32 at 10 bits, and both sides must pass.
  const bool biIntFlag = strongEnabled && N == 32 &&
                         std::abs(p.p(-1, -1) + p.p(N * 2 - 1, -1) - 2 * p.p(N - 1, -1)) < (1 << (bitDepth - 5)) &&
                         std::abs(p.p(-1, -1) + p.p(-1, N * 2 - 1) - 2 * p.p(-1, N - 1)) < (1 << (bitDepth - 5));
  Neighbours f(N);
  if (biIntFlag) {
    f.set(-1, -1, p.p(-1, -1));
    // The weights sum to 64, so the column becomes a straight line from the corner to p[-1][63],
    // and both ends keep their value. The literal 62 and 63 hold because biIntFlag implies N ==
    // 32.
    for (int y = 0; y <= 62; y++) f.set(-1, y, ((63 - y) * p.p(-1, -1) + (y + 1) * p.p(-1, 63) + 32) >> 6);
    f.set(-1, 63, p.p(-1, 63));
    for (int x = 0; x <= 62; x++) f.set(x, -1, ((63 - x) * p.p(-1, -1) + (x + 1) * p.p(63, -1) + 32) >> 6);
    f.set(63, -1, p.p(63, -1));
  } else {
    // All smoothing reads from p and writes to f, so a filtered sample never feeds the next one.
    // The far ends are copied because they have no outer neighbour.
    f.set(-1, -1, (p.p(-1, 0) + 2 * p.p(-1, -1) + p.p(0, -1) + 2) >> 2);
    for (int y = 0; y <= N * 2 - 2; y++) f.set(-1, y, (p.p(-1, y + 1) + 2 * p.p(-1, y) + p.p(-1, y - 1) + 2) >> 2);
    f.set(-1, N * 2 - 1, p.p(-1, N * 2 - 1));
    for (int x = 0; x <= N * 2 - 2; x++) f.set(x, -1, (p.p(x - 1, -1) + 2 * p.p(x, -1) + p.p(x + 1, -1) + 2) >> 2);
    f.set(N * 2 - 1, -1, p.p(N * 2 - 1, -1));
  }
  return f;
}

// predSamples[x][y] stored at [y * N + x]; cIdx 0 is luma.
std::vector<int> predictStandard(const Neighbours& p, int mode, int cIdx, int bitDepth) {
  const int N = p.n;
  int log2N = 0;
  while ((1 << log2N) < N) log2N++;
  std::vector<int> pred(N * N);
  // Returns a reference, so the same lambda both stores and addresses samples as (x, y).
  auto at = [&](int x, int y) -> int& { return pred[y * N + x]; };
  const int maxVal = (1 << bitDepth) - 1;

  if (mode == 0) {  // 8.4.4.2.4
    // The horizontal pair of weights sums to N and so does the vertical pair, which makes 2N in
    // total. Adding N rounds before the shift by log2N + 1.
    for (int y = 0; y < N; y++)
      for (int x = 0; x < N; x++)
        at(x, y) =
            ((N - 1 - x) * p.p(-1, y) + (x + 1) * p.p(N, -1) + (N - 1 - y) * p.p(x, -1) + (y + 1) * p.p(-1, N) + N) >>
            (log2N + 1);
    return pred;
  }
  if (mode == 1) {  // 8.4.4.2.5
    int sum = 0;
    // Only the N samples directly above and the N directly to the left count towards the mean; the
    // farther halves of both sides are not used.
    for (int i = 0; i < N; i++) sum += p.p(i, -1) + p.p(-1, i);
    const int dcVal = (sum + N) >> (log2N + 1);
    std::fill(pred.begin(), pred.end(), dcVal);
    // Softens the step between the flat block and its neighbours, for luma below 32x32 only. The
    // corner blends both sides, and the loops start at 1 so that they do not overwrite it.
    if (cIdx == 0 && N < 32) {
      at(0, 0) = (p.p(-1, 0) + 2 * dcVal + p.p(0, -1) + 2) >> 2;
      for (int x = 1; x < N; x++) at(x, 0) = (p.p(x, -1) + 3 * dcVal + 2) >> 2;
      for (int y = 1; y < N; y++) at(0, y) = (p.p(-1, y) + 3 * dcVal + 2) >> 2;
    }
    return pred;
  }

  // 8.4.4.2.6
  const int intraPredAngle = kIntraPredAngle[mode];
  // Room for indices -N to 2N, which the lambda below shifts by N.
  std::vector<int> refStore(3 * N + 1);
  auto ref = [&](int x) -> int& { return refStore[x + N]; };  // x = -N .. 2N
  // Modes from 18 up project onto the row above. Lower modes do the same from the left column in
  // the other branch, with x and y exchanged.
  if (mode >= 18) {
    for (int x = 0; x <= N; x++) ref(x) = p.p(-1 + x, -1);
    if (intraPredAngle < 0) {
      // A negative angle reaches left of the corner, so the reference is extended with left-column
      // samples found through the inverse angle. For mode 18 and N = 4 the loop runs from -4 to
      // -1, and ref(-1) takes p[-1][0] while ref(-4) takes p[-1][3]. A bound of -1 needs no
      // extension, since the lowest index read is then 0.
      if (((N * intraPredAngle) >> 5) < -1)
        for (int x = (N * intraPredAngle) >> 5; x <= -1; x++)
          ref(x) = p.p(-1, -1 + ((x * invAngleOf(mode) + 128) >> 8));
    } else {
      for (int x = N + 1; x <= 2 * N; x++) ref(x) = p.p(-1 + x, -1);
    }
    for (int y = 0; y < N; y++) {
      // The displacement of row y is split into whole samples and 32nds. The split also holds for
      // negative values: -5 gives iIdx -1 and iFact 27, and -32 + 27 = -5.
      const int iIdx = ((y + 1) * intraPredAngle) >> 5;
      const int iFact = ((y + 1) * intraPredAngle) & 31;
      // The test for iFact 0 is more than a shortcut. In mode 34 the last sample reads ref(2N),
      // and the second term would lie one past the end of refStore.
      for (int x = 0; x < N; x++)
        at(x, y) =
            iFact != 0 ? ((32 - iFact) * ref(x + iIdx + 1) + iFact * ref(x + iIdx + 2) + 16) >> 5 : ref(x + iIdx + 1);
    }
    // Pure vertical prediction adds half of the left column's change to the first column. That sum
    // can leave the sample range, hence the clamp.
    if (mode == 26 && cIdx == 0 && N < 32)
      for (int y = 0; y < N; y++) at(0, y) = std::clamp(p.p(0, -1) + ((p.p(-1, y) - p.p(-1, -1)) >> 1), 0, maxVal);
  } else {
    for (int x = 0; x <= N; x++) ref(x) = p.p(-1, -1 + x);
    if (intraPredAngle < 0) {
      if (((N * intraPredAngle) >> 5) < -1)
        for (int x = (N * intraPredAngle) >> 5; x <= -1; x++)
          ref(x) = p.p(-1 + ((x * invAngleOf(mode) + 128) >> 8), -1);
    } else {
      for (int x = N + 1; x <= 2 * N; x++) ref(x) = p.p(-1, -1 + x);
    }
    // Mirror of the loop above: the displacement now depends on the column, and the reference runs
    // down the left side.
    for (int x = 0; x < N; x++) {
      const int iIdx = ((x + 1) * intraPredAngle) >> 5;
      const int iFact = ((x + 1) * intraPredAngle) & 31;
      for (int y = 0; y < N; y++)
        at(x, y) =
            iFact != 0 ? ((32 - iFact) * ref(y + iIdx + 1) + iFact * ref(y + iIdx + 2) + 16) >> 5 : ref(y + iIdx + 1);
    }
    // Pure horizontal counterpart of the mode 26 edge filter, applied to the first row.
    if (mode == 10 && cIdx == 0 && N < 32)
      for (int x = 0; x < N; x++) at(x, 0) = std::clamp(p.p(-1, 0) + ((p.p(x, -1) - p.p(-1, -1)) >> 1), 0, maxVal);
  }
  return pred;
}

// ---- neighbour sets ----

enum Kind { RANDOM, GRADIENT, EXTREMES, CONSTANT };

Neighbours makeNeighbours(int N, Kind kind, int bitDepth, std::mt19937& rng) {
  const int maxVal = (1 << bitDepth) - 1;
  Neighbours p(N);
  std::uniform_int_distribution<int> any(0, maxVal);
  // Chosen so that GRADIENT stays in range without clipping. At 8 bits and N = 32 the last left
  // sample is 85 + 2 * 64 = 213.
  const int base = maxVal / 3, slopeTop = 1 << (bitDepth - 8), slopeLeft = 2 << (bitDepth - 8);
  for (int i = -1; i < 2 * N; i++) {
    int top = 0, left = 0;
    switch (kind) {
      case RANDOM:
        // The comma operator fixes the order of the two draws, so the sequence for a given seed
        // does not depend on evaluation order.
        top = any(rng), left = any(rng);
        break;
      case GRADIENT:  // linear along both sides: passes the flatness tests
        top = base + slopeTop * (i + 1), left = base + slopeLeft * (i + 1);
        break;
      case EXTREMES:
        // The row above flips with every sample and the left column with every second one, which
        // gives the filters the steepest steps possible.
        top = (i & 1) ? maxVal : 0, left = (i & 2) ? 0 : maxVal;
        break;
      case CONSTANT:
        top = left = base;
        break;
    }
    p.set(i, -1, top);
    // The corner comes from top alone; the left value computed for i = -1 is dropped.
    if (i >= 0) p.set(-1, i, left);
  }
  return p;
}

// Lays p into a reference-sample array (first row and column of rows of 2N + 1).
void toArray(const Neighbours& p, int* array) {
  // For N = 4 the stride is 9 and left sample y sits at array[(y + 1) * 9]. Elements outside the
  // first row and column are left untouched.
  const int N = p.n, stride = 2 * N + 1;
  for (int i = 0; i <= 2 * N; i++) {
    array[i] = p.top[i];
    array[i * stride] = p.left[i];
  }
}

// Sets the two global depths separately and restores them on scope exit, so a test can give luma
// and chroma different depths and notice when the wrong one is used.
class BitDepths {
public:
  BitDepths(int luma, int chroma) : m_luma(g_lumaBitDepth), m_chroma(g_chromaBitDepth) {
    g_lumaBitDepth = luma;
    g_chromaBitDepth = chroma;
  }
  ~BitDepths() {
    g_lumaBitDepth = m_luma;
    g_chromaBitDepth = m_chroma;
  }

private:
  int m_luma, m_chroma;
};

class IntraPred : public testing::Test {
protected:
  void SetUp() override {
    // A null scan table means the shared tables have not been built yet, so they are built once
    // and not again for every test.
    if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
    engine.allocWorkBuffers();
  }
  TComPrediction engine;
};

const int kSizes[] = {4, 8, 16, 32};
const int kBitDepths[] = {8, 10};
const Kind kKinds[] = {RANDOM, GRADIENT, EXTREMES, CONSTANT};
// Negative, so it cannot be mistaken for a predicted sample.
const Pel kSentinel = -7;

// Compares a predicted block (with a row stride of N + 3) against the standard and
// checks that nothing beyond the block's right edge was written.
void expectBlock(const std::vector<Pel>& dst, const std::vector<int>& expected, int N) {
  const int stride = N + 3;
  // Reports at most three wrong samples per block; the counter grows only on a real mismatch
  // because && stops early otherwise.
  int mismatches = 0;
  for (int y = 0; y < N; y++) {
    for (int x = 0; x < N; x++)
      if (dst[y * stride + x] != expected[y * N + x] && mismatches++ < 3)
        ADD_FAILURE() << "sample (" << x << ", " << y << "): " << dst[y * stride + x] << " instead of "
                      << expected[y * N + x];
    EXPECT_EQ(dst[y * stride + N], kSentinel) << "row " << y;
  }
}

TEST_F(IntraPred, LumaEveryModeAndSizeMatchesTheStandard) {
  std::mt19937 rng(11);
  for (int bitDepth : kBitDepths) {
    BitDepths depths(bitDepth, 8);
    for (int N : kSizes) {
      for (Kind kind : kKinds) {
        const Neighbours p = makeNeighbours(N, kind, bitDepth, rng);
        for (bool strong : {false, true}) {
          // The builder's two arrays: unfiltered, then filtered right behind it.
          int* buffer = engine.getRefSampleBuffer();
          toArray(p, buffer);
          // Must run before the predictions. predictIntraLuma takes no reference pointer, so it
          // relies on both arrays being in the engine's buffer, the filtered one refArraySize(N)
          // elements after the first.
          TComPattern::filterLumaRefSamples(bitDepth, strong, N, buffer, buffer + TComPattern::refArraySize(N));
          for (int mode = 0; mode < 35; mode++) {
            SCOPED_TRACE(testing::Message() << "bit depth " << bitDepth << ", " << N << "x" << N << ", kind " << kind
                                            << ", strong " << strong << ", mode " << mode);
            std::vector<Pel> dst((N + 3) * N, kSentinel);
            engine.predictIntraLuma(mode, dst.data(), N + 3, N, N);
            // The library filters once for all modes and chooses an array per mode, whereas the
            // reference decides and filters afresh for each mode. A wrong choice therefore shows
            // up as wrong samples.
            expectBlock(dst, predictStandard(filterNeighbours(p, mode, strong, bitDepth), mode, 0, bitDepth), N);
          }
        }
      }
    }
  }
}

TEST_F(IntraPred, ChromaEveryModeAndSizeMatchesTheStandard) {
  std::mt19937 rng(12);
  // Sized for the largest block and reused for smaller ones, which are laid out with their own
  // stride of 2N + 1.
  std::vector<int> array(TComPattern::refArraySize(32));
  for (int bitDepth : kBitDepths) {
    BitDepths depths(8, bitDepth);
    for (int N : kSizes) {
      for (Kind kind : kKinds) {
        const Neighbours p = makeNeighbours(N, kind, bitDepth, rng);
        toArray(p, array.data());
        for (int mode = 0; mode < 35; mode++) {
          SCOPED_TRACE(testing::Message()
                       << "bit depth " << bitDepth << ", " << N << "x" << N << ", kind " << kind << ", mode " << mode);
          std::vector<Pel> dst((N + 3) * N, kSentinel);
          engine.predictIntraChroma(array.data(), mode, dst.data(), N + 3, N, N);
          // Chroma is compared with unfiltered neighbours, and cIdx 1 turns off the edge filters
          // of DC and of modes 10 and 26.
          expectBlock(dst, predictStandard(p, mode, 1, bitDepth), N);
        }
      }
    }
  }
}

// The sample that the strong smoothing replaces by the bi-linear value: p[-1][31] of a
// flat 32x32 neighbourhood with a bump of `bump` there (second difference 2 x bump).
struct StrongCase {
  bool enabled;
  int bitDepth;
  int leftBump, topBump;
  bool expectStrong;
};

// The limit is 1 << (bitDepth - 5), and the second difference is twice the bump, so the cases sit
// on either side of it at both depths.
const StrongCase kStrongCases[] = {
    {true, 8, 3, 0, true},     // 6 < 8
    {true, 8, 4, 0, false},    // 8 is not below 8
    {true, 8, 0, 4, false},    // the row above alone fails
    {true, 8, 3, 3, true},     // both just flat enough
    {false, 8, 0, 0, false},   // disabled in the SPS
    {true, 10, 15, 15, true},  // 30 < 32
    {true, 10, 16, 0, false},
};

TEST(IntraRefFilter, StrongSmoothingNeedsTheFlagAndBothFlatnessTests) {
  const int N = 32, stride = 2 * N + 1;
  for (const StrongCase& c : kStrongCases) {
    SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", bit depth " << c.bitDepth << ", bumps "
                                    << c.leftBump << "/" << c.topBump);
    const int flat = 100 << (c.bitDepth - 8);
    // The output starts at -1, so a sample the filter fails to write cannot pass for a valid one.
    std::vector<int> unfiltered(TComPattern::refArraySize(N), flat), filtered(unfiltered.size(), -1);
    unfiltered[(1 + 31) * stride] += c.leftBump;  // p[-1][31]
    unfiltered[1 + 31] += c.topBump;              // p[31][-1]
    TComPattern::filterLumaRefSamples(c.bitDepth, c.enabled, N, unfiltered.data(), filtered.data());
    // What the ordinary three-tap filter gives at the bump: with flat 100 and a bump of 3, (100 +
    // 206 + 100 + 2) >> 2 = 102. The bi-linear line ignores the bump and gives 100.
    const int smoothedLeft = (flat + 2 * (flat + c.leftBump) + flat + 2) >> 2;
    const int smoothedTop = (flat + 2 * (flat + c.topBump) + flat + 2) >> 2;
    EXPECT_EQ(filtered[(1 + 31) * stride], c.expectStrong ? flat : smoothedLeft);
    EXPECT_EQ(filtered[1 + 31], c.expectStrong ? flat : smoothedTop);
    EXPECT_EQ(filtered[0], flat);
  }
}

TEST(IntraRefFilter, FilteredArrayChoiceFollowsTheDistanceThresholds) {
  // Mode -> filtered for 8x8, 16x16, 32x32 (4x4 and 64x64 never).
  struct Case {
    uint32_t mode;
    bool f8, f16, f32;
  };
  // Modes 2, 18 and 34 are 8 away from the nearest pure direction and just pass the 8x8 threshold
  // of 7, while mode 3 is exactly 7 away and fails it.
  const Case cases[] = {{0, true, true, true},     {1, false, false, false}, {2, true, true, true},
                        {10, false, false, false}, {11, false, false, true}, {12, false, true, true},
                        {18, true, true, true},    {25, false, false, true}, {26, false, false, false},
                        {3, false, true, true},    {34, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The second argument is the base-2 logarithm of the block size, so 2 stands for 4x4 and 6 for
    // 64x64.
    EXPECT_FALSE(TComPattern::useFilteredRefSamples(c.mode, 2));
    EXPECT_EQ(TComPattern::useFilteredRefSamples(c.mode, 3), c.f8);
    EXPECT_EQ(TComPattern::useFilteredRefSamples(c.mode, 4), c.f16);
    EXPECT_EQ(TComPattern::useFilteredRefSamples(c.mode, 5), c.f32);
    EXPECT_FALSE(TComPattern::useFilteredRefSamples(c.mode, 6));
  }
  // Two arrays of 17 x 17 for an 8x8 block. Mode 18 must select the second, filtered one, and mode
  // 26 the first.
  int buffer[2 * 17 * 17] = {};
  EXPECT_EQ(TComPattern::getRefSamplesForMode(18, 3, buffer), buffer + 17 * 17);
  EXPECT_EQ(TComPattern::getRefSamplesForMode(26, 3, buffer), buffer);
}

TEST(IntraChromaMode, DerivedModeTakesTheLumaDirection) {
  struct Case {
    uint32_t chroma, luma, expect;
  };
  // Chroma mode 36 takes over the luma mode, with luma 37 and 38 turned into mode 1. Any other
  // chroma mode in the table comes back unchanged, whatever the luma mode is.
  const Case cases[] = {{36, 0, 0}, {36, 1, 1},  {36, 26, 26}, {36, 34, 34}, {36, 37, 1},  {36, 38, 1},
                        {0, 26, 0}, {26, 3, 26}, {10, 37, 10}, {1, 0, 1},    {34, 34, 34}, {34, 0, 34}};
  for (const Case& c : cases)
    EXPECT_EQ(TComPrediction::deriveChromaPredMode(c.chroma, c.luma), c.expect) << c.chroma << "/" << c.luma;
}

using IntraPredDeathTest = IntraPred;

TEST_F(IntraPredDeathTest, RefusesBlocksAndModesOutsideTheTables) {
  // This style runs the test binary again for each death check, so SetUp is repeated in the child
  // before the statement under test.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  Pel dst[64 * 64];
  int array[33 * 33] = {};
  EXPECT_EXIT(engine.predictIntraLuma(0, dst, 8, 8, 4), testing::ExitedWithCode(2), "iWidth == iHeight");
  // 12 is square but not a power of two, so it gets past the first check and must be caught by the
  // size table. The brackets are escaped because the expected text is a regular expression.
  EXPECT_EXIT(engine.predictIntraLuma(0, dst, 12, 12, 12), testing::ExitedWithCode(2),
              "g_aucConvertToBit\\[ iWidth \\] >= 0");
  EXPECT_EXIT(TComPattern::getRefSamplesForMode(2, 7, array), testing::ExitedWithCode(2),
              "log2BlkSize >= 2 && log2BlkSize < 7");
  // With a stride of 17, array + 18 is row 1, column 1, so the row above and the left column lie
  // at negative offsets inside the array. Mode 0 is not an angular direction and must be refused.
  EXPECT_EXIT(TComPrediction::xPredictAngular(8, array + 18, 17, dst, 8, 8, 8, 0, false), testing::ExitedWithCode(2),
              "dirMode > 0");
  EXPECT_EXIT(TComPrediction::xPredictDc(array + 18, 17, 0, 8), testing::ExitedWithCode(2),
              "iWidth > 0 && iHeight > 0");
  EXPECT_EXIT(TComPrediction::xPredictPlanar(array + 18, 17, dst, 8, 8, 4), testing::ExitedWithCode(2),
              "width == height");
  EXPECT_EXIT(engine.predictIntraLuma(37, dst, 8, 8, 8), testing::ExitedWithCode(2), "mode <");
  EXPECT_EXIT(TComPrediction::deriveChromaPredMode(36, 35), testing::ExitedWithCode(2), "chroma intra mode");
}

}  // namespace
