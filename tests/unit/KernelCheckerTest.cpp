// Kernel checker: every SIMD kernel of TComKernels against its plain C version on random
// inputs, at every block size the decoder uses and at bit depths 8, 10 and 12. Any
// difference fails. On a processor without a level's instruction set that level's
// tests are skipped with a message saying so.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TLibCommon/TComInterpolationFilterTables.h"
#include "TLibCommon/TComKernels.h"

namespace {

// Several tests compute 1 << (bd - 8), so the smallest depth listed here must stay at 8 or above.
const int kBitDepths[] = {8, 10, 12};
// Block widths of luma and chroma prediction blocks, transform and filter blocks.
const int kWidths[] = {2, 4, 6, 8, 12, 16, 24, 32, 48, 64};
// Every width is crossed with every height, so shapes such as 2x64 and 64x2 run too. Widths like
// 6, 12 and 24 leave a remainder after full vectors of 8 or 16 samples.
const int kHeights[] = {2, 4, 8, 12, 16, 32, 64};

// A plane of 16-bit values with a margin of 8 on every side, for kernels that read
// around the block.
struct Plane {
  // An 8-tap filter reads 3 samples before and 4 after the current one, so a margin of 8 keeps
  // those reads inside the buffer and still leaves room to notice stray writes.
  static const int M = 8;
  // Must stay declared before buf: members are initialised in declaration order and the size of
  // buf is computed from stride.
  int stride;
  std::vector<Pel> buf;
  // The margin counts twice in each direction: a 4x4 block gets stride 20 and 20 rows, 400 values,
  // all zero at first.
  Plane(int width, int height) : stride(width + 2 * M), buf(static_cast<size_t>(stride) * (height + 2 * M), 0) {}
  // Coordinates are relative to the block, so -8 up to width + 7 (or height + 7) are valid;
  // nothing checks them. With width 4, at(0, 0) is index 8 * 20 + 8 = 168.
  Pel* at(int x, int y) { return &buf[static_cast<size_t>(y + M) * stride + x + M]; }
  const Pel* at(int x, int y) const { return &buf[static_cast<size_t>(y + M) * stride + x + M]; }
};

// Random samples of bitDepth bits, the extremes often (to reach clipping and the
// largest sums).
void fillSamples(Plane& p, int bitDepth, std::mt19937& rng) {
  const int maxVal = (1 << bitDepth) - 1;
  // The walk covers the whole buffer, margins included, so filters that read around the block also
  // meet random samples and extremes there.
  for (Pel& v : p.buf) {
    const unsigned r = rng() % 8;
    // One value in eight is forced to 0 and one in eight to the maximum (1023 at 10 bits); the
    // rest are uniform over the full range.
    v = static_cast<Pel>(r == 0 ? 0 : (r == 1 ? maxVal : static_cast<int>(rng() % (maxVal + 1))));
  }
}

// Random values of an intermediate-value range: what a first pass can produce (about
// -10 x 2^14 / 8 .. 1.4 x 2^14 - 8192), extremes included.
void fillIntermediate(Plane& p, std::mt19937& rng) {
  for (Pel& v : p.buf) {
    const unsigned r = rng() % 8;
    // The uniform part spans -12000 to 17999. The two fixed values lie outside it, so the ends of
    // the range turn up in about a quarter of the positions.
    v = static_cast<Pel>(r == 0 ? -14000 : (r == 1 ? 20000 : static_cast<int>(rng() % 30000) - 12000));
  }
}

// Compares in raster order, margins included, and stops at the first difference. The text in where
// is set only when the result is false; a negative coordinate in it, or one at or past the block
// size, points to a write outside the block.
bool samePlanes(const Plane& a, const Plane& b, int width, int height, std::string& where) {
  for (int y = -Plane::M; y < height + Plane::M; y++) {
    for (int x = -Plane::M; x < width + Plane::M; x++) {
      if (*a.at(x, y) != *b.at(x, y)) {
        where = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(*a.at(x, y)) + " vs " +
                std::to_string(*b.at(x, y));
        return false;
      }
    }
  }
  return true;
}

// The parameter is the SIMD level under test, so each TEST_P body runs once per level. The bodies
// draw inputs from rng and hand them to expectSame together with the tables c() and simd().
class KernelChecker : public testing::TestWithParam<TComKernels::Level> {
protected:
  void SetUp() override {
    // Relies on the levels being ordered from least to most capable. A skip in SetUp keeps
    // googletest from running the test body, so kernels with instructions the processor lacks are
    // not executed.
    if (TComKernels::bestLevel() < GetParam())
      GTEST_SKIP() << "this processor lacks " << TComKernels::levelName(GetParam()) << ": its kernels are not checked";
  }
  const TComKernels& c() const { return TComKernels::forLevel(TComKernels::LEVEL_C); }
  const TComKernels& simd() const { return TComKernels::forLevel(GetParam()); }
  // The seed is fixed and googletest builds a new fixture for each test, so a test's inputs do not
  // depend on which other tests ran. Adding or removing a draw changes all inputs after it in that
  // test.
  std::mt19937 rng{20240611u};
};

// Runs kernel call `run(table, src, dst)` with the C and the SIMD table on the same input
// and compares the whole destination planes (margins included: nothing outside the block
// may be written).
template <typename Run>
void expectSame(const TComKernels& c, const TComKernels& simd, const Plane& src, int width, int height, Run run,
                const std::string& what) {
  Plane outC(width, height), outS(width, height);
  // Both outputs start from the same pattern, so positions neither kernel writes compare equal,
  // while a stray or missing write by one of them shows. The values start at 23130, far above any
  // 12-bit sample, and horizontal neighbours differ.
  for (size_t i = 0; i < outC.buf.size(); i++) outC.buf[i] = outS.buf[i] = static_cast<Pel>(0x5a5a + i % 7);
  run(c, src, outC);
  run(simd, src, outS);
  std::string where;
  // An EXPECT inside a helper does not end the calling test, which is why the callers look at
  // HasFailure() themselves.
  EXPECT_TRUE(samePlanes(outC, outS, width, height, where)) << what << " differs at " << where;
}

TEST_P(KernelChecker, InterpolationPasses) {
  struct TapKind {
    int kind, taps, positions;
    // Points at the first coefficient of a two-dimensional table that is then walked as a flat
    // array, one row of taps coefficients per fractional position.
    const int16_t* table;
  };
  // The kind is the first index into the filter kernel arrays, so it must match the order used in
  // TComKernels. The bilinear filter has as many fractional positions as the luma filter.
  const TapKind kinds[] = {{0, NTAPS_LUMA, LUMA_FRAC_POSITIONS, &g_lumaFilter[0][0]},
                           {1, NTAPS_CHROMA, CHROMA_FRAC_POSITIONS, &g_chromaFilter[0][0]},
                           {2, NTAPS_BILINEAR, LUMA_FRAC_POSITIONS, &g_lumaBilinearFilter[0][0]}};
  for (const int bd : kBitDepths) {
    for (const int w : kWidths) {
      for (const int h : kHeights) {
        Plane samples(w, h), inter(w, h), other(w, h);
        fillSamples(samples, bd, rng);
        fillIntermediate(inter, rng);
        fillIntermediate(other, rng);
        for (const TapKind& t : kinds) {
          // Starts at 1 because position 0 needs no filter; that case is the copy stage, which
          // CopyStageWeightingAndReconstruction checks.
          for (int frac = 1; frac < t.positions; frac++) {
            // Row frac of the flat table: for 8 taps and frac 2 the coefficients start at entry
            // 16.
            const int16_t* coeff = t.table + frac * t.taps;
            const std::string what = std::to_string(t.taps) + "-tap frac " + std::to_string(frac) + " " +
                                     std::to_string(w) + "x" + std::to_string(h) + " bd " + std::to_string(bd);
            // With last = 0 the pass leaves intermediate values, the form averageBi takes as input
            // in KernelComposition.
            for (int last = 0; last < 2; last++) {
              expectSame(
                  c(), simd(), samples, w, h,
                  [&](const TComKernels& k, const Plane& s, Plane& d) {
                    k.filterHor[t.kind][last](s.at(0, 0), s.stride, d.at(0, 0), d.stride, w, h, coeff, bd);
                  },
                  "horizontal " + what + (last ? " last" : ""));
              for (int first = 0; first < 2; first++) {
                // The input has to suit the kernel: a first pass reads picture samples, a second
                // pass reads the wider signed values a horizontal pass leaves behind.
                expectSame(
                    c(), simd(), first ? samples : inter, w, h,
                    [&](const TComKernels& k, const Plane& s, Plane& d) {
                      k.filterVer[t.kind][first][last](s.at(0, 0), s.stride, d.at(0, 0), d.stride, w, h, coeff, bd);
                    },
                    "vertical " + what + (first ? " first" : "") + (last ? " last" : ""));
              }
            }
            // The averaging kernels take a second input, other, standing for the prediction from
            // the other list. It is captured by reference, so both tables see the same values.
            expectSame(
                c(), simd(), samples, w, h,
                [&](const TComKernels& k, const Plane& s, Plane& d) {
                  k.filterHorAvg[t.kind](s.at(0, 0), s.stride, other.at(0, 0), other.stride, d.at(0, 0), d.stride, w, h,
                                         coeff, bd);
                },
                "horizontal averaged " + what);
            for (int first = 0; first < 2; first++) {
              expectSame(
                  c(), simd(), first ? samples : inter, w, h,
                  [&](const TComKernels& k, const Plane& s, Plane& d) {
                    k.filterVerAvg[t.kind][first](s.at(0, 0), s.stride, other.at(0, 0), other.stride, d.at(0, 0),
                                                  d.stride, w, h, coeff, bd);
                  },
                  "vertical averaged " + what + (first ? " first" : ""));
            }
          }
        }
        // Checked once per block size: all kernels that fail at this size are reported, but the
        // remaining sizes are skipped so that one broken kernel does not flood the log.
        if (HasFailure()) return;
      }
    }
  }
}

// Random 16-bit values over the whole range.
void fillAny(Plane& p, std::mt19937& rng) {
  // Gives -32768 to 32767, both ends included, to drive sums into the region where 16-bit
  // arithmetic would saturate or wrap.
  for (Pel& v : p.buf) v = static_cast<Pel>(static_cast<int>(rng() % 65536) - 32768);
}

TEST_P(KernelChecker, CopyStageWeightingAndReconstruction) {
  for (const int bd : kBitDepths) {
    for (const int w : kWidths) {
      for (const int h : kHeights) {
        Plane samples(w, h), inter0(w, h), inter1(w, h), any(w, h);
        fillSamples(samples, bd, rng);
        fillIntermediate(inter0, rng);
        fillIntermediate(inter1, rng);
        fillAny(any, rng);
        const std::string size = std::to_string(w) + "x" + std::to_string(h) + " bd " + std::to_string(bd);
        expectSame(
            c(), simd(), samples, w, h,
            [&](const TComKernels& k, const Plane& s, Plane& d) {
              k.toIntermediate(s.at(0, 0), s.stride, d.at(0, 0), d.stride, w, h, bd);
            },
            "toIntermediate " + size);
        // The second round uses values no prediction pass would produce, so the kernels must also
        // agree where the sum with the other list leaves 16 bits.
        for (const Plane* other : {&inter1, &any}) {
          expectSame(
              c(), simd(), samples, w, h,
              [&](const TComKernels& k, const Plane& s, Plane& d) {
                k.toIntermediateAvg(s.at(0, 0), s.stride, other->at(0, 0), other->stride, d.at(0, 0), d.stride, w, h,
                                    bd);
              },
              "toIntermediateAvg " + size);
        }
        // The full-range input makes the clipping to 0 and to the largest sample value happen
        // often, next to the usual intermediate range.
        for (const Plane* in : {&inter0, &any}) {
          expectSame(
              c(), simd(), *in, w, h,
              [&](const TComKernels& k, const Plane& s, Plane& d) {
                k.toSamples(s.at(0, 0), s.stride, d.at(0, 0), d.stride, w, h, bd);
              },
              "toSamples " + size);
        }
        expectSame(
            c(), simd(), inter0, w, h,
            [&](const TComKernels& k, const Plane& s, Plane& d) {
              k.averageBi(s.at(0, 0), s.stride, inter1.at(0, 0), inter1.stride, d.at(0, 0), d.stride, w, h, bd);
            },
            "averageBi " + size);
        for (int trial = 0; trial < 4; trial++) {
          // Weights of H.265 (-128 .. 127 plus 2^log2WD), offsets scaled to the bit depth.
          const int denom = static_cast<int>(rng() % 8);
          // Centred on the weight that means a factor of one: with denom 6 the weights run from 64
          // - 128 = -64 to 64 + 127 = 191.
          const int w0 = (1 << denom) + static_cast<int>(rng() % 256) - 128;
          const int w1 = (1 << denom) + static_cast<int>(rng() % 256) - 128;
          // A multiplication instead of a shift, because the left operand can be negative. At 10
          // bits the offsets run from -512 to 508 in steps of 4.
          const int o0 = (static_cast<int>(rng() % 256) - 128) * (1 << (bd - 8));
          const int o1 = (static_cast<int>(rng() % 256) - 128) * (1 << (bd - 8));
          const std::string weights =
              " w " + std::to_string(w0) + "," + std::to_string(w1) + " denom " + std::to_string(denom) + " " + size;
          expectSame(
              c(), simd(), inter0, w, h,
              [&](const TComKernels& k, const Plane& s, Plane& d) {
                k.weightUni(s.at(0, 0), s.stride, d.at(0, 0), d.stride, w, h, w0, o0, denom, bd);
              },
              "weightUni" + weights);
          expectSame(
              c(), simd(), inter0, w, h,
              [&](const TComKernels& k, const Plane& s, Plane& d) {
                // Both inputs share one stride.
                Plane second(w, h);
                // Copying the buffer is enough because both planes are built with the same w and
                // h, so second has the layout of inter1 and the stride of s.
                second.buf = inter1.buf;
                // The kernel takes the two offsets already summed, and a denominator one larger
                // because two weighted inputs are added: with denom 6, weights 64 and 64 add up to
                // 128 = 2^7.
                k.weightBi(s.at(0, 0), second.at(0, 0), s.stride, d.at(0, 0), d.stride, w, h, w0, w1, o0 + o1,
                           denom + 1, bd);
              },
              "weightBi" + weights);
        }
        expectSame(
            c(), simd(), samples, w, h,
            [&](const TComKernels& k, const Plane& s, Plane& d) {
              // The residual spans all 16-bit values, so most sums fall outside the sample range
              // and the clipping at both ends is exercised.
              k.addClip(s.at(0, 0), s.stride, any.at(0, 0), any.stride, d.at(0, 0), d.stride, w, h, bd);
            },
            "addClip " + size);
        if (HasFailure()) return;
      }
    }
  }
}

TEST_P(KernelChecker, SampleAdaptiveOffset) {
  for (const int bd : kBitDepths) {
    for (const int w : kWidths) {
      for (const int h : kHeights) {
        Plane samples(w, h), any(w, h);
        fillSamples(samples, bd, rng);
        fillAny(any, rng);
        int offsets[32];
        // Offsets from -200 to 200. The same 32 entries are handed to the edge and the band
        // kernels.
        for (int& o : offsets) o = static_cast<int>(rng() % 401) - 200;
        const std::string size = std::to_string(w) + "x" + std::to_string(h) + " bd " + std::to_string(bd);
        // Beyond valid samples, the kernels must also agree on values outside the bit depth,
        // negative ones included.
        for (const Plane* in : {&samples, &any}) {
          for (int cls = 0; cls < 4; cls++) {
            expectSame(
                c(), simd(), *in, w, h,
                [&](const TComKernels& k, const Plane& s, Plane& d) {
                  // The edge classes compare each sample with its neighbours, so samples at the
                  // block's border read the margin, which was filled with random values as well.
                  k.saoEdge[cls](s.at(0, 0), s.stride, d.at(0, 0), d.stride, w, h, offsets, bd);
                },
                "saoEdge class " + std::to_string(cls) + " " + size);
          }
          expectSame(
              c(), simd(), *in, w, h,
              [&](const TComKernels& k, const Plane& s, Plane& d) {
                k.saoBand(s.at(0, 0), s.stride, d.at(0, 0), d.stride, w, h, offsets, bd);
              },
              "saoBand " + size);
        }
        if (HasFailure()) return;
      }
    }
  }
}

// Luma edge segments of the kinds deblocking meets (smooth sides with a step, noise),
// reaching the strong, the normal and no filter, sides protected now and then.
TEST_P(KernelChecker, DeblockingLumaSegments) {
  for (const int bd : kBitDepths) {
    // Thresholds, steps, slopes and noise are chosen for 8 bits and multiplied by scale, 4 at 10
    // bits and 16 at 12 bits, so the mix of filter decisions stays similar across depths.
    const int maxVal = (1 << bd) - 1, scale = 1 << (bd - 8);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int iter = 0; iter < 3000; iter++) {
      // Alternates between the two directions: 0 is a vertical edge, with the sides left and right
      // of it, and 1 a horizontal edge, with the sides above and below.
      const int dir = iter & 1;
      const int beta = (6 + uni(0, 58)) * scale, tc = uni(0, 24) * scale;
      const bool noP = uni(0, 9) == 0, noQ = uni(0, 9) == 0;
      // The step is a product, so it is zero in about a fifth of the cases and reaches at most 36
      // either way at 8 bits.
      const int base = uni(0, maxVal), step = uni(-3, 3) * uni(0, 12) * scale;
      // The noise amplitude is zero in half of the cases, which leaves straight ramps smooth
      // enough for the strong filter; otherwise it goes up to 6 at 8 bits.
      const int slopeP = uni(-2, 2) * scale, slopeQ = uni(-2, 2) * scale, noise = uni(0, 3) * uni(0, 2) * scale;
      Plane in(16, 16);
      for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 4; i++) {
          const int p = base + slopeP * i + uni(-noise, noise), q = base + step + slopeQ * i + uni(-noise, noise);
          // i is the distance from the edge, which lies between positions 7 and 8: the p side
          // counts down from 7 and the q side up from 8. The four lines k run along the edge.
          Pel& ps = dir == 0 ? *in.at(7 - i, k) : *in.at(k, 7 - i);
          Pel& qs = dir == 0 ? *in.at(8 + i, k) : *in.at(k, 8 + i);
          ps = static_cast<Pel>(p < 0 ? 0 : (p > maxVal ? maxVal : p));
          qs = static_cast<Pel>(q < 0 ? 0 : (q > maxVal ? maxVal : q));
        }
      }
      const std::string what = std::string(dir == 0 ? "vertical" : "horizontal") + " edge, bd " + std::to_string(bd) +
                               " case " + std::to_string(iter);
      expectSame(
          c(), simd(), in, 16, 16,
          [&](const TComKernels& k, const Plane& s, Plane& d) {
            // Deblocking works in place, so the input first replaces the pattern expectSame put
            // into the destination. Both planes are 16x16, so the buffers have the same layout.
            d.buf = s.buf;
            // The kernel gets the first sample on the q side and reaches the p side at negative
            // offsets from it.
            Pel* q0 = dir == 0 ? d.at(8, 0) : d.at(0, 8);
            k.deblockLuma[dir](q0, d.stride, tc, beta, noP, noQ, maxVal);
          },
          what);
      if (HasFailure()) return;
    }
  }
}

// Flat dequantisation of every block size at every QP of bit depths 8, 10 and 12: levels
// dense, sparse and beyond 16 bits.
TEST_P(KernelChecker, Dequantisation) {
  // The six scale factors of H.265, indexed by QP modulo 6; each further 6 QP steps double the
  // scale.
  const int levelScale[6] = {40, 45, 51, 57, 64, 72};
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (const int bd : kBitDepths) {
    for (int log2 = 2; log2 <= 5; log2++) {
      // The shift of H.265 with the flat scaling factor 16 already divided out: 1 for 4x4 at 8
      // bits, 8 for 32x32 at 12 bits.
      const int count = 1 << (2 * log2), shift = log2 + bd - 9;
      // The QP range grows by 6 per extra bit, so it ends at 51, 63 and 75 for the three depths.
      for (int qp = 0; qp <= 51 + 6 * (bd - 8); qp++) {
        std::vector<TCoeff> levels(static_cast<size_t>(count));
        for (TCoeff& l : levels) {
          const int kind = uni(0, 9);
          // Half of the levels are zero, three in ten small, one in ten up to 40000 either way and
          // one in ten over the whole 16-bit range.
          l = kind < 5 ? 0 : (kind < 8 ? uni(-300, 300) : (kind == 8 ? uni(-40000, 40000) : uni(-32768, 32767)));
        }
        // QP 37 gives 45 << 6 = 2880. QP 75 gives 57 << 12 = 233472, and its product with a level
        // of 40000 no longer fits in 32 bits, so the kernels must agree on large results too.
        const int scale = levelScale[qp % 6] << (qp / 6);
        // Both outputs start at 7, so an entry that only one kernel leaves unwritten shows up as a
        // difference unless its result happens to be 7.
        std::vector<TCoeff> outC(levels.size(), 7), outS(levels.size(), 7);
        c().dequantFlat(levels.data(), outC.data(), count, scale, shift);
        simd().dequantFlat(levels.data(), outS.data(), count, scale, shift);
        ASSERT_EQ(outC, outS) << "dequantisation of " << count << " levels, QP " << qp << " bd " << bd;
      }
    }
  }
}

// Inverse transforms of every kind on dequantised coefficient blocks: dense, sparse
// (the low-frequency corner only, as most blocks are) and with values beyond 16 bits.
TEST_P(KernelChecker, InverseTransforms) {
  const struct {
    TComKernels::TransformKind kind;
    int size;
  } kinds[] = {{TComKernels::TRANSFORM_DST4, 4},
               {TComKernels::TRANSFORM_DCT4, 4},
               {TComKernels::TRANSFORM_DCT8, 8},
               {TComKernels::TRANSFORM_DCT16, 16},
               {TComKernels::TRANSFORM_DCT32, 32}};
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (const int bd : kBitDepths) {
    for (const auto& k : kinds) {
      const int n = k.size;
      for (int trial = 0; trial < 60; trial++) {
        std::vector<TCoeff> coeff(static_cast<size_t>(n) * n, 0);
        // Cycles through four fills: 0 is a full block of 16-bit values, 1 keeps about a quarter
        // of the positions, 2 uses small values (-512 to 511) and 3 uses values up to 200000
        // either way. Kinds 1 to 3 fill only a random top-left rectangle.
        const int kind = trial % 4;
        const int rows = kind == 0 ? n : uni(1, n), cols = kind == 0 ? n : uni(1, n);
        for (int y = 0; y < rows; y++) {
          for (int x = 0; x < cols; x++) {
            if (kind == 1 && uni(0, 3) != 0) continue;
            coeff[y * n + x] = kind == 3 ? uni(-200000, 200000) : uni(-32768, 32767) / (kind == 2 ? 64 : 1);
          }
        }
        // The last trial is cleared to cover a block without any coefficients.
        if (trial == 59) std::fill(coeff.begin(), coeff.end(), 0);
        // Only fills the source argument of expectSame; the transform reads coeff, which the
        // lambda captures.
        Plane src(n, n);
        expectSame(
            c(), simd(), src, n, n,
            [&](const TComKernels& t, const Plane&, Plane& d) {
              // The shift of the second transform stage in H.265, which depends on the bit depth:
              // 12 at 8 bits, 10 at 10 bits and 8 at 12 bits.
              t.invTransform[k.kind](coeff.data(), d.at(0, 0), d.stride, 20 - bd);
            },
            "transform kind " + std::to_string(k.kind) + " bd " + std::to_string(bd) + " trial " +
                std::to_string(trial));
        if (HasFailure()) return;
      }
    }
  }
}

// The passes that end bi-prediction are, at every level, the pass to intermediate values
// followed by averageBi with the other list's values.
TEST(KernelComposition, AveragedPassesAreThePassThenTheAverage) {
  std::mt19937 rng(77u);
  const struct {
    int kind, taps;
    const int16_t* coeff;
  } filters[] = {{0, NTAPS_LUMA, g_lumaFilter[1]},
                 {0, NTAPS_LUMA, g_lumaFilter[2]},
                 {1, NTAPS_CHROMA, g_chromaFilter[3]},
                 {1, NTAPS_CHROMA, g_chromaFilter[7]},
                 {2, NTAPS_BILINEAR, g_lumaBilinearFilter[1]}};
  // Stopping at bestLevel() takes the place of the skip in KernelChecker. It needs the levels to
  // be numbered consecutively from 0.
  for (int level = 0; level <= TComKernels::bestLevel(); level++) {
    const TComKernels& k = TComKernels::forLevel(static_cast<TComKernels::Level>(level));
    for (const int bd : kBitDepths) {
      for (const int w : {4, 6, 8, 24, 64}) {
        const int h = 8;
        // mid, composed and folded are reused by every pass. Their margins start at zero, so a
        // write outside the block by either path shows up in the comparison.
        Plane samples(w, h), inter(w, h), other(w, h), mid(w, h), composed(w, h), folded(w, h);
        fillSamples(samples, bd, rng);
        fillIntermediate(inter, rng);
        fillIntermediate(other, rng);
        const std::string what = std::string(TComKernels::levelName(static_cast<TComKernels::Level>(level))) + " " +
                                 std::to_string(w) + "x" + std::to_string(h) + " bd " + std::to_string(bd);
        // Expects mid to hold the plain pass and folded the averaging pass for the same input, so
        // both kernels must have run before each call. It then averages mid with other and
        // compares the result with folded.
        auto compare = [&](const std::string& pass) {
          k.averageBi(other.at(0, 0), other.stride, mid.at(0, 0), mid.stride, composed.at(0, 0), composed.stride, w, h,
                      bd);
          std::string where;
          EXPECT_TRUE(samePlanes(composed, folded, w, h, where)) << pass << " " << what << " differs at " << where;
        };
        k.toIntermediate(samples.at(0, 0), samples.stride, mid.at(0, 0), mid.stride, w, h, bd);
        k.toIntermediateAvg(samples.at(0, 0), samples.stride, other.at(0, 0), other.stride, folded.at(0, 0),
                            folded.stride, w, h, bd);
        compare("copy stage");
        for (const auto& f : filters) {
          // The variant with last = 0 is needed here because averageBi works on intermediate
          // values, not on finished samples.
          k.filterHor[f.kind][0](samples.at(0, 0), samples.stride, mid.at(0, 0), mid.stride, w, h, f.coeff, bd);
          k.filterHorAvg[f.kind](samples.at(0, 0), samples.stride, other.at(0, 0), other.stride, folded.at(0, 0),
                                 folded.stride, w, h, f.coeff, bd);
          compare("horizontal " + std::to_string(f.taps) + "-tap");
          for (int first = 0; first < 2; first++) {
            const Plane& in = first ? samples : inter;
            k.filterVer[f.kind][first][0](in.at(0, 0), in.stride, mid.at(0, 0), mid.stride, w, h, f.coeff, bd);
            k.filterVerAvg[f.kind][first](in.at(0, 0), in.stride, other.at(0, 0), other.stride, folded.at(0, 0),
                                          folded.stride, w, h, f.coeff, bd);
            compare("vertical " + std::to_string(f.taps) + "-tap" + (first ? " first" : ""));
          }
        }
      }
    }
  }
}

// Explicit weights that are the default ones (weight 2^denominator, offset 0) give the
// default weighted prediction: weighted prediction skips them (hasDefaultWeights).
TEST(KernelComposition, DefaultExplicitWeightsAreTheDefaultPrediction) {
  std::mt19937 rng(78u);
  // The C table is enough here: KernelChecker compares the SIMD versions of these kernels with it.
  const TComKernels& k = TComKernels::forLevel(TComKernels::LEVEL_C);
  for (const int bd : kBitDepths) {
    const int w = 16, h = 4;
    Plane a(w, h), b(w, h), expected(w, h), got(w, h);
    fillIntermediate(a, rng);
    fillIntermediate(b, rng);
    for (int denom = 0; denom < 8; denom++) {
      std::string where;
      // Computed again for each denominator, although it does not depend on it, because the
      // two-list check below overwrites expected.
      k.toSamples(a.at(0, 0), a.stride, expected.at(0, 0), expected.stride, w, h, bd);
      k.weightUni(a.at(0, 0), a.stride, got.at(0, 0), got.stride, w, h, 1 << denom, 0, denom, bd);
      EXPECT_TRUE(samePlanes(expected, got, w, h, where)) << "one list, denominator " << denom << " at " << where;
      Plane second(w, h);
      second.buf = b.buf;
      k.averageBi(a.at(0, 0), a.stride, second.at(0, 0), second.stride, expected.at(0, 0), expected.stride, w, h, bd);
      // With denom 6 this is (64a + 64b) / 128, the plain average of the two lists, rounded and
      // clipped in one step as averageBi must do.
      k.weightBi(a.at(0, 0), second.at(0, 0), a.stride, got.at(0, 0), got.stride, w, h, 1 << denom, 1 << denom, 0,
                 denom + 1, bd);
      EXPECT_TRUE(samePlanes(expected, got, w, h, where)) << "two lists, denominator " << denom << " at " << where;
    }
  }
}

// LEVEL_C is not listed because it is the reference the others are compared with.
INSTANTIATE_TEST_SUITE_P(Simd, KernelChecker, testing::Values(TComKernels::LEVEL_SSE41, TComKernels::LEVEL_AVX2),
                         [](const testing::TestParamInfo<TComKernels::Level>& info) {
                           // Googletest requires these suffixes to be unique and alphanumeric, so
                           // a further level in the list above needs its own name here.
                           return std::string(info.param == TComKernels::LEVEL_AVX2 ? "Avx2" : "Sse41");
                         });

}  // namespace
