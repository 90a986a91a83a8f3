// Fractional-sample interpolation and weighted sample prediction against direct
// transcriptions of H.265 8.5.3.3.3 (luma and chroma sample interpolation) and
// 8.5.3.3.4.2 / 8.5.3.3.4.3 (default and explicit weighted sample prediction), for
// every fractional position, several block sizes and bit depths 8, 10, 12 and 14.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "TLibCommon/TComInterpolationFilter.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComWeightPrediction.h"

namespace {

// Each row sums to 64, so a flat area keeps its value once the gain is shifted out. Column 3 is
// the sample at the integer position, which is why refPredSample starts reading 3 samples earlier,
// and row 3 is row 1 reversed.
const int kLumaCoeff[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                              {-1, 4, -10, 58, 17, -5, 1, 0},
                              {-1, 4, -11, 40, 40, -11, 4, -1},
                              {0, 1, -5, 17, 58, -10, 4, -1}};
// Rows 5 to 7 are rows 3 to 1 reversed, and the integer position is column 1.
const int kChromaCoeff[8][4] = {{0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
                                {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};

// A reference plane with a margin of 8 samples on each side.
struct RefPlane {
  // An 8-tap filter reads 3 samples before and 4 after the block, so blocks that fill the whole
  // plane still stay inside this margin.
  static const int M = 8;
  int w, h, stride;
  std::vector<Pel> buf;
  RefPlane(int width, int height, int bitDepth, unsigned seed) : w(width), h(height), stride(width + 2 * M) {
    buf.resize(static_cast<size_t>(stride) * (height + 2 * M));
    std::mt19937 rng(seed);
    const int maxVal = (1 << bitDepth) - 1;
    for (Pel& p : buf) {
      const unsigned r = rng() % 8;  // extremes often, to reach the clipping
      p = static_cast<Pel>(r == 0 ? 0 : (r == 1 ? maxVal : static_cast<int>(rng() % (maxVal + 1))));
    }
  }
  // Valid for coordinates from -M up to w + M - 1 and h + M - 1. The row is shifted by M before
  // the cast to an unsigned type, so it must not go below -M.
  const Pel* at(int x, int y) const { return &buf[static_cast<size_t>(y + M) * stride + x + M]; }
  int operator()(int x, int y) const { return *at(x, y); }
};

// H.265 8.5.3.3.3.1 / 8.5.3.3.3.2: the 14-bit prediction sample predSampleLX of block
// position (x, y), with N taps and coefficient table c.
template <int N>
int refPredSample(const RefPlane& p, int x, int y, int xFrac, int yFrac, const int (*c)[N], int bitDepth) {
  // The shifts bring every path to 14 bits. At 8 bits shift1 is 0 and shift3 is 6, so a full
  // sample of 255 becomes 16320; at 14 bits shift1 is 6 and shift3 is 0.
  const int shift1 = bitDepth - 8, shift2 = 6, shift3 = 14 - bitDepth;
  const int o = N / 2 - 1;
  if (xFrac == 0 && yFrac == 0) return p(x, y) << shift3;
  // Filters one row around column x. The sum is shifted without a rounding offset, and rounding is
  // left to the final conversion to samples.
  auto hor = [&](int yy) {
    int s = 0;
    for (int i = 0; i < N; i++) s += c[xFrac][i] * p(x + i - o, yy);
    return s >> shift1;
  };
  if (yFrac == 0) return hor(y);
  // The vertical filter reads raw samples here, so it needs the same depth-dependent shift as the
  // horizontal one.
  if (xFrac == 0) {
    int s = 0;
    for (int i = 0; i < N; i++) s += c[yFrac][i] * p(x, y + i - o);
    return s >> shift1;
  }
  // In the two-dimensional case the inputs are already 14-bit values from hor, so only the filter
  // gain of 64 is removed, by shift2, whatever the bit depth.
  int s = 0;
  for (int i = 0; i < N; i++) s += c[yFrac][i] * hor(y + i - o);
  return s >> shift2;
}

int clip(int v, int bitDepth) {
  return v < 0 ? 0 : (v > (1 << bitDepth) - 1 ? (1 << bitDepth) - 1 : v);
}

// H.265 8.5.3.3.4.2, one list.
int refDefaultUni(int pred, int bitDepth) {
  const int shift1 = 14 - bitDepth;
  // At 14 bits shift1 is 0 and the guard avoids a shift by -1. At 8 bits a prediction of 16320
  // gives (16320 + 32) >> 6 = 255.
  const int offset1 = shift1 > 0 ? 1 << (shift1 - 1) : 0;
  return clip((pred + offset1) >> shift1, bitDepth);
}

// The two-stage interpolation a motion-compensation caller runs: vertical fraction 0,
// horizontal fraction 0, or horizontal into a temporary plane then vertical.
void interpolate(bool luma, const RefPlane& p, int width, int height, int xFrac, int yFrac, bool isLast, Pel* dst,
                 int dstStride) {
  // Rows the vertical filter needs above the block; extra is the number of taps minus one, the
  // rows needed above and below together.
  const int halfTaps = luma ? 3 : 1;
  const int extra = luma ? 7 : 3;
  // Default arguments do not apply to calls through a function pointer, so the calls below spell
  // out the last argument.
  auto hor = luma ? TComInterpolationFilter::filterLumaHorizontal : TComInterpolationFilter::filterChromaHorizontal;
  auto ver = luma ? TComInterpolationFilter::filterLumaVertical : TComInterpolationFilter::filterChromaVertical;
  if (yFrac == 0) {
    hor(p.at(0, 0), p.stride, dst, dstStride, width, height, xFrac, isLast, false);
  } else if (xFrac == 0) {
    ver(p.at(0, 0), p.stride, dst, dstStride, width, height, yFrac, true, isLast, false);
  } else {
    // A 64x64 luma block needs 71 rows here, because the horizontal stage must also supply the
    // rows above and below that the vertical taps reach.
    std::vector<Pel> tmp(static_cast<size_t>(width) * (height + extra));
    // Starts halfTaps rows above the block and passes false for isLast, so the second stage
    // receives intermediate precision and not clipped samples.
    hor(p.at(0, -halfTaps), p.stride, tmp.data(), width, width, height + extra, xFrac, false, false);
    // Skips the extra rows at the top so that output row 0 lines up with block row 0. The flag
    // before isLast is false because the input is no longer raw samples, unlike in the
    // vertical-only call above.
    ver(tmp.data() + halfTaps * width, width, dst, dstStride, width, height, yFrac, false, isLast, false);
  }
}

// Sets both global bit depths for one scope, since the interpolation calls take no depth argument.
// The destructor also runs when a failed ASSERT returns early, so the next test finds the old
// values.
class ScopedBitDepth {
public:
  explicit ScopedBitDepth(int bd) : m_l(g_lumaBitDepth), m_c(g_chromaBitDepth) {
    g_lumaBitDepth = g_chromaBitDepth = bd;
  }
  ~ScopedBitDepth() {
    g_lumaBitDepth = m_l;
    g_chromaBitDepth = m_c;
  }

private:
  int m_l, m_c;
};

struct BlockSize {
  int w, h;
};
// Includes widths such as 12 and 24 that are not powers of two. An entry larger than 64 would not
// fit the planes the tests build.
const BlockSize kSizes[] = {{4, 4}, {8, 4}, {4, 8}, {12, 16}, {16, 16}, {24, 32}, {64, 64}};
const int kBitDepths[] = {8, 10, 12, 14};

TEST(Interpolation, LumaEveryPositionMatchesTheStandard) {
  for (int bd : kBitDepths) {
    ScopedBitDepth scoped(bd);
    RefPlane plane(64, 64, bd, 17u + bd);
    for (const BlockSize& s : kSizes) {
      for (int frac = 0; frac < 16; frac++) {
        // The low two bits give the horizontal quarter position and the high two the vertical one:
        // frac 6 is xf 2, yf 1.
        const int xf = frac & 3, yf = frac >> 2;
        std::vector<Pel> fin(s.w * s.h), mid(s.w * s.h);
        interpolate(true, plane, s.w, s.h, xf, yf, true, fin.data(), s.w);
        interpolate(true, plane, s.w, s.h, xf, yf, false, mid.data(), s.w);
        for (int y = 0; y < s.h; y++)
          for (int x = 0; x < s.w; x++) {
            const int ref = refPredSample<8>(plane, x, y, xf, yf, kLumaCoeff, bd);
            // Intermediate samples are stored 8192 lower than the standard's 14-bit value, so an
            // 8-bit 255 is held as 16320 - 8192 = 8128.
            ASSERT_EQ(mid[y * s.w + x], ref - 8192)
                << bd << "-bit " << s.w << "x" << s.h << " frac " << xf << "," << yf << " at " << x << "," << y;
            ASSERT_EQ(fin[y * s.w + x], refDefaultUni(ref, bd))
                << bd << "-bit " << s.w << "x" << s.h << " frac " << xf << "," << yf << " at " << x << "," << y;
          }
      }
    }
  }
}

TEST(Interpolation, ChromaEveryPositionMatchesTheStandard) {
  for (int bd : kBitDepths) {
    ScopedBitDepth scoped(bd);
    RefPlane plane(32, 32, bd, 99u + bd);
    for (const BlockSize& s : kSizes) {
      // Chroma blocks have half the luma size, so 64x64 becomes 32x32 and just fills the plane.
      const int w = s.w / 2 < 2 ? 2 : s.w / 2, h = s.h / 2 < 2 ? 2 : s.h / 2;
      for (int frac = 0; frac < 64; frac++) {
        // Chroma fractions are eighths, three bits each: frac 10 is xf 2, yf 1.
        const int xf = frac & 7, yf = frac >> 3;
        std::vector<Pel> fin(w * h), mid(w * h);
        interpolate(false, plane, w, h, xf, yf, true, fin.data(), w);
        interpolate(false, plane, w, h, xf, yf, false, mid.data(), w);
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w; x++) {
            const int ref = refPredSample<4>(plane, x, y, xf, yf, kChromaCoeff, bd);
            ASSERT_EQ(mid[y * w + x], ref - 8192) << bd << "-bit frac " << xf << "," << yf << " at " << x << "," << y;
            ASSERT_EQ(fin[y * w + x], refDefaultUni(ref, bd)) << bd << "-bit frac " << xf << "," << yf;
          }
      }
    }
  }
}

TEST(Interpolation, CopyStageConvertsBothWays) {
  for (int bd : kBitDepths) {
    const Pel samples[4] = {0, 1, static_cast<Pel>((1 << bd) - 2), static_cast<Pel>((1 << bd) - 1)};
    Pel mid[4], back[4];
    // The two flags name the first and the last stage. The first call goes from samples to the
    // centred 14-bit form, the second goes back, and the round trip must be lossless at both ends
    // of the range.
    TComInterpolationFilter::filterCopy(bd, samples, 4, mid, 4, 4, 1, true, false);
    TComInterpolationFilter::filterCopy(bd, mid, 4, back, 4, 4, 1, false, true);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(mid[i], (samples[i] << (14 - bd)) - 8192);
      EXPECT_EQ(back[i], samples[i]);
    }
  }
}

TEST(Interpolation, BilinearHalfPositionAveragesNeighbours) {
  ScopedBitDepth scoped(8);
  const Pel src[3] = {10, 20, 31};
  Pel out[2];
  // The last argument selects the two-tap filter. Fraction 2 weighs both neighbours by 32, and
  // only x and x + 1 may be read because src has just three samples.
  TComInterpolationFilter::filterLumaHorizontal(src, 3, out, 2, 2, 1, 2, true, true);
  EXPECT_EQ(out[0], 15);
  EXPECT_EQ(out[1], 26);  // (32 x 20 + 32 x 31 + 32) >> 6
}

TEST(InterpolationDeathTest, FractionOutOfRangeEndsTheRun) {
  Pel buf[64] = {};
  // A luma fraction of 4 is the first value past the table. The statement runs in a child process
  // that must exit with code 2 and print the quoted condition.
  EXPECT_EXIT(TComInterpolationFilter::filterLumaHorizontal(buf + 16, 8, buf, 8, 1, 1, 4, true),
              testing::ExitedWithCode(2), "frac >= 0 && frac < 4");
  EXPECT_EXIT(TComInterpolationFilter::filterChromaVertical(buf + 16, 8, buf, 8, 1, 1, 8, true, true),
              testing::ExitedWithCode(2), "frac >= 0 && frac < 8");
}

// ---- weighted sample prediction ----

// H.265 8.5.3.3.4.3 with o = offset << (bitDepth - 8).
int refExplicitUni(int pred, int bd, int denom, int w0, int off0) {
  const int log2WD = denom + 14 - bd;
  // Multiplies instead of shifting because the offset may be negative; -128 becomes -512 at 10
  // bits.
  const int o0 = off0 * (1 << (bd - 8));
  // log2WD is 0 only for 14-bit video with denom 0, where there is nothing to round and the shift
  // by log2WD - 1 would be invalid.
  if (log2WD >= 1) return clip(((pred * w0 + (1 << (log2WD - 1))) >> log2WD) + o0, bd);
  return clip(pred * w0 + o0, bd);
}
int refExplicitBi(int p0, int p1, int bd, int denom, int w0, int w1, int off0, int off1) {
  const int log2WD = denom + 14 - bd;
  const int o0 = off0 * (1 << (bd - 8)), o1 = off1 * (1 << (bd - 8));
  // The offsets are added before the shift, so their sum is halved along with the two predictions.
  // The extra 1 is the rounding term, and the shift is at least 1, so no special case is needed.
  return clip((p0 * w0 + p1 * w1 + (o0 + o1 + 1) * (1 << log2WD)) >> (log2WD + 1), bd);
}

struct WpCase {
  int denom, w0, w1, off0, off1;
};
const WpCase kWpCases[] = {
    {0, 1, 1, 0, 0},       {0, 3, -2, -128, 127}, {6, 64, 64, 0, 0},    {6, 90, 20, 5, -7},
    {7, -128, 127, 1, -1}, {3, 8, 8, 0, 0},       {1, 0, 5, 100, -100}, {5, 40, -10, -50, 60},
};

TEST(WeightedPrediction, ExplicitMatchesTheStandard) {
  std::mt19937 rng(5);
  for (int bd : kBitDepths) {
    // 14-bit predictions, as interpolation yields them, over a range a little wider
    // than the samples (the filters overshoot).
    const int lo = -(1 << (14 - 3)), hi = (1 << 14) + (1 << 12);
    std::vector<Pel> p0(64), p1(64), uni(64), bi(64);
    for (int i = 0; i < 64; i++) {
      // The result of the modulo is cast to int before lo is added, which keeps the sum signed.
      // Stored values run from -10240 to 12287.
      p0[i] = static_cast<Pel>(lo + static_cast<int>(rng() % (hi - lo)) - 8192);
      p1[i] = static_cast<Pel>(lo + static_cast<int>(rng() % (hi - lo)) - 8192);
    }
    for (const WpCase& c : kWpCases) {
      // The offset is passed already scaled to the bit depth, and the shift argument is the plain
      // denominator.
      TComWeightPrediction::weightUniPlane(bd, p0.data(), 8, uni.data(), 8, 8, 8, c.w0, c.off0 * (1 << (bd - 8)),
                                           c.denom);
      // The two-list call takes the sum of both scaled offsets and a denominator raised by one,
      // which accounts for the averaging.
      TComWeightPrediction::weightBiPlane(bd, p0.data(), p1.data(), 8, bi.data(), 8, 8, 8, c.w0, c.w1,
                                          (c.off0 + c.off1) * (1 << (bd - 8)), c.denom + 1);
      for (int i = 0; i < 64; i++) {
        ASSERT_EQ(uni[i], refExplicitUni(p0[i] + 8192, bd, c.denom, c.w0, c.off0)) << bd << "-bit denom " << c.denom;
        ASSERT_EQ(bi[i], refExplicitBi(p0[i] + 8192, p1[i] + 8192, bd, c.denom, c.w0, c.w1, c.off0, c.off1))
            << bd << "-bit denom " << c.denom << " w " << c.w0 << "," << c.w1;
      }
    }
  }
}

TEST(WeightedPrediction, EqualWeightsGiveTheDefaultAverage) {
  // H.265 8.5.3.3.4.2 for two lists: (p0 + p1 + offset2) >> shift2, shift2 = 15 - bd.
  for (int bd : kBitDepths) {
    std::vector<Pel> p0(16), p1(16), out(16);
    for (int i = 0; i < 16; i++) {
      // One ramp rises from 0 to 15015 and the other falls from 16000 to 1345, before both are
      // centred.
      p0[i] = static_cast<Pel>(i * 1001 - 8192);
      p1[i] = static_cast<Pel>(16000 - i * 977 - 8192);
    }
    // A weight of 1 << denom cancels the denominator, so all eight denominators must give the same
    // average.
    for (int denom = 0; denom < 8; denom++) {
      TComWeightPrediction::weightBiPlane(bd, p0.data(), p1.data(), 4, out.data(), 4, 4, 4, 1 << denom, 1 << denom, 0,
                                          denom + 1);
      for (int i = 0; i < 16; i++) {
        const int shift2 = 15 - bd;
        // The 16384 puts back the 8192 taken from each list. For i = 0 at 8 bits this is (-8192 +
        // 7808 + 16384 + 64) >> 7 = 125.
        EXPECT_EQ(out[i], clip((p0[i] + p1[i] + 16384 + (1 << (shift2 - 1))) >> shift2, bd));
      }
    }
  }
}

}  // namespace
