// SSE4.1 versions of the sample kernels (TComKernels.h); TComKernelsC.cpp defines what
// each computes. This file alone is compiled with -msse4.1: everything in it has
// internal linkage and it uses no inline function of another header, so no code for
// SSE4.1 can reach the rest of the program.
#include <smmintrin.h>

#include "TLibCommon/TComKernelStages.h"
#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComRomTables.h"

namespace {

// Two 16-bit values in one 32-bit lane, lo in the low half (the pmaddwd operand order).
inline int pair16(int lo, int hi) {
  // Each half goes through uint16_t first, so the sign bits of a negative lo cannot spill into the
  // high half: pair16(9, -3) is 0xFFFD0009. pmaddwd reads both halves back as signed values.
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                          (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

// Scalar twin of clip16, for the samples at the end of a row that do not fill a group of four.
inline int clipScalar(int v, int maxVal) {
  return v < 0 ? 0 : (v > maxVal ? maxVal : v);
}

inline __m128i load8(const Pel* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Reads 8 bytes and zeroes the upper four lanes. Kernels that go on to work on all eight lanes
// compute on zeros there, and store4 drops those results.
inline __m128i load4(const Pel* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void store8(Pel* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Writes 8 bytes, so the samples to the right of a four-wide group keep their values.
inline void store4(Pel* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
// Four samples (half) or eight: the groups forEachRow hands out.
inline __m128i loadGroup(const Pel* p, bool half) {
  return half ? load4(p) : load8(p);
}
inline void storeGroup(Pel* p, __m128i v, bool half) {
  if (half)
    store4(p, v);
  else
    store8(p, v);
}
// The comparisons are signed, so a negative lane becomes 0 and maxVal must not exceed 32767.
inline __m128i clip16(__m128i v, __m128i maxVal) {
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), maxVal);
}

// Coefficient pairs (c[2k], c[2k+1]) in every 32-bit lane, for pmaddwd.
template <int N>
inline void coefficientPairs(const int16_t* coeff, __m128i* pairs) {
  // N is even: tap 2k sits in the low half and tap 2k + 1 in the high half, the order in which
  // filterPass interleaves its two source vectors.
  for (int k = 0; k < N / 2; k++) pairs[k] = _mm_set1_epi32(pair16(coeff[2 * k], coeff[2 * k + 1]));
}

// (sum + offset) >> shift of eight 32-bit sums to eight 16-bit results, clipped to
// 0..maxVal when LAST.
template <bool LAST>
inline __m128i finish(__m128i lo, __m128i hi, __m128i offset, __m128i shift, __m128i maxVal) {
  // The shift is arithmetic, so negative sums round toward minus infinity after the offset is
  // added, as in the scalar expression (sum + off) >> sh.
  lo = _mm_sra_epi32(_mm_add_epi32(lo, offset), shift);
  hi = _mm_sra_epi32(_mm_add_epi32(hi, offset), shift);
  // The pack saturates to 16 bits. That does no harm before the clip, since a sum beyond the
  // 16-bit range ends at the same end of 0..maxVal. Without LAST the shifted sum has to fit 16
  // bits to come out exact.
  __m128i v = _mm_packs_epi32(lo, hi);
  if (LAST) v = _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), maxVal);
  return v;
}

// Sign-extended low and high halves of eight 16-bit values.
inline __m128i lo32(__m128i v) {
  return _mm_cvtepi16_epi32(v);
}
inline __m128i hi32(__m128i v) {
  // The widening instruction reads the low four lanes, so the upper half is moved down first.
  return _mm_cvtepi16_epi32(_mm_unpackhi_epi64(v, v));
}

// Default weighted prediction of eight intermediate values a and b (averageBi).
struct BiAverage {
  // The vector and scalar members hold the same three constants, so both call operators give
  // identical results wherever a row switches from one to the other.
  __m128i offset, shift, maxVal;
  int offsetScalar, shiftScalar, maxScalar;
  // An intermediate value is (sample << (14 - bitDepth)) - 8192. The 2 * 8192 removes the bias of
  // both inputs and the rest is half the divisor. At 8 bits the offset is 16448 and the shift 7:
  // samples 100 and 101 arrive as -1792 and -1728, and (-3520 + 16448) >> 7 = 101, so halves round
  // up.
  explicit BiAverage(int bitDepth)
      : offsetScalar(2 * 8192 + (1 << (14 - bitDepth))), shiftScalar(15 - bitDepth), maxScalar((1 << bitDepth) - 1) {
    offset = _mm_set1_epi32(offsetScalar);
    shift = _mm_cvtsi32_si128(shiftScalar);
    maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  }
  // The sum of two 16-bit values plus the offset can pass 16 bits, so it is formed in 32-bit lanes
  // and packed again afterwards.
  __m128i operator()(__m128i a, __m128i b) const {
    const __m128i lo = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(lo32(a), lo32(b)), offset), shift);
    const __m128i hi = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(hi32(a), hi32(b)), offset), shift);
    return clip16(_mm_packs_epi32(lo, hi), maxVal);
  }
  Pel operator()(int a, int b) const {
    return static_cast<Pel>(clipScalar((a + b + offsetScalar) >> shiftScalar, maxScalar));
  }
};

// One pass of an N-tap filter; `step` is 1 (horizontal) or the source stride
// (vertical). Eight outputs at a time: for each pair of taps the two source vectors are
// interleaved and multiplied-and-added with the coefficient pair into 32-bit sums.
// AVG: the pass's intermediate values (LAST false) averaged with other's into samples.
// A first pass over 8-bit samples: every sum of coefficient x sample fits 16 bits
// (|S| <= 255 x 112), so the products are summed in 16-bit lanes, eight outputs per
// multiply. Output as filterPass: Clip((S + 32) >> 6) when LAST, S - 8192 otherwise.
template <int N, bool LAST, bool AVG>
void filterFirstPass8(const Pel* src, int srcStride, int step, const Pel* other, int otherStride, Pel* dst,
                      int dstStride, int width, int height, const int16_t* coeff) {
  // One register per tap here, in contrast to the coefficient pairs of filterPass, because each
  // product stays in its own 16-bit lane.
  __m128i c[N];
  for (int k = 0; k < N; k++) c[k] = _mm_set1_epi16(coeff[k]);
  const __m128i maxVal = _mm_set1_epi16(255);
  // The final stage needs half of 64 for rounding; the intermediate stage needs the -8192 bias
  // that BiAverage and the second pass expect.
  const __m128i offset = _mm_set1_epi16(LAST ? 32 : -8192);
  const BiAverage average(8);
  // Moves back to the first tap: 3 steps for 8 taps, 1 step for 4 taps. From here on tap k of
  // output x is src[x + k * step].
  src -= (N / 2 - 1) * step;
  // Turns a raw sum into what this pass puts out. LAST is a template constant, so each instance
  // keeps one of the two forms.
  auto outputs = [&](__m128i sum) {
    sum = _mm_add_epi16(sum, offset);
    return LAST ? clip16(_mm_srai_epi16(sum, 6), maxVal) : sum;
  };
  for (int y = 0; y < height; y++) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      __m128i sum = _mm_mullo_epi16(load8(src + x), c[0]);
      // The low 16 bits of the products are added modulo 2^16, so a partial sum may wrap without
      // harm as long as the complete sum fits 16 bits.
      for (int k = 1; k < N; k++) sum = _mm_add_epi16(sum, _mm_mullo_epi16(load8(src + x + k * step), c[k]));
      store8(dst + x, AVG ? average(load8(other + x), outputs(sum)) : outputs(sum));
    }
    // Fewer than eight outputs remain here, so one group of four is enough: width 12 runs as 8 +
    // 4, width 6 as 4 + 2 single samples.
    if (x + 4 <= width) {
      __m128i sum = _mm_mullo_epi16(load4(src + x), c[0]);
      for (int k = 1; k < N; k++) sum = _mm_add_epi16(sum, _mm_mullo_epi16(load4(src + x + k * step), c[k]));
      store4(dst + x, AVG ? average(load4(other + x), outputs(sum)) : outputs(sum));
      x += 4;
    }
    for (; x < width; x++) {
      int sum = 0;
      for (int k = 0; k < N; k++) sum += coeff[k] * src[x + k * step];
      // The biased sum is narrowed to 16 bits before averaging, so the scalar operator gets the
      // same value as a vector lane would hold.
      if (AVG)
        dst[x] = average(other[x], static_cast<Pel>(sum - 8192));
      else
        dst[x] = static_cast<Pel>(LAST ? clipScalar((sum + 32) >> 6, 255) : sum - 8192);
    }
    src += srcStride;
    dst += dstStride;
    // Without AVG the callers pass a null pointer and stride 0 for other, so it is neither read
    // nor advanced.
    if (AVG) other += otherStride;
  }
}

// Common body of the filter kernels. FIRST means the source holds samples, not intermediate
// values; LAST means the output is clipped samples; AVG adds the averaging with other and is used
// with LAST false, because BiAverage needs biased intermediate values. The source must be readable
// N / 2 - 1 steps before the block and N / 2 steps after it.
template <int N, bool FIRST, bool LAST, bool AVG>
void filterPass(const Pel* src, int srcStride, int step, const Pel* other, int otherStride, Pel* dst, int dstStride,
                int width, int height, const int16_t* coeff, int bitDepth) {
  // The 16-bit shortcut depends on the input being 8-bit samples. A second pass reads 16-bit
  // intermediate values, whose products need the 32-bit sums below, even when the bit depth is 8.
  if (FIRST && bitDepth == 8) {
    filterFirstPass8<N, LAST, AVG>(src, srcStride, step, other, otherStride, dst, dstStride, width, height, coeff);
    return;
  }
  __m128i pairs[N / 2];
  coefficientPairs<N>(coeff, pairs);
  int off = 0, sh = 0;
  // Fills in the rounding offset and the shift for this stage. The vector and the scalar code
  // below share them, so they must stay in step.
  filterStage(FIRST, LAST, bitDepth, off, sh);
  const __m128i offset = _mm_set1_epi32(off);
  const __m128i shift = _mm_cvtsi32_si128(sh);
  const int maxScalar = (1 << bitDepth) - 1;
  const __m128i maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  const BiAverage average(bitDepth);
  src -= (N / 2 - 1) * step;

  for (int y = 0; y < height; y++) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
      for (int k = 0; k < N / 2; k++) {
        // s is the source at tap 2k and s + step the source at tap 2k + 1, both for output x.
        const Pel* s = src + x + 2 * k * step;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + step));
        // Interleaving gives a0 b0 a1 b1 and so on, so each 32-bit lane becomes a * c[2k] + b *
        // c[2k + 1]. lo collects outputs 0 to 3 and hi outputs 4 to 7, which is the order the pack
        // in finish restores.
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairs[k]));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairs[k]));
      }
      const __m128i v = finish<LAST>(lo, hi, offset, shift, maxVal);
      store8(dst + x, AVG ? average(load8(other + x), v) : v);
    }
    if (x + 4 <= width) {
      __m128i lo = _mm_setzero_si128();
      for (int k = 0; k < N / 2; k++) {
        const Pel* s = src + x + 2 * k * step;
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + step));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairs[k]));
      }
      // lo is passed twice just to fill the upper half, which store4 does not write.
      const __m128i v = finish<LAST>(lo, lo, offset, shift, maxVal);
      store4(dst + x, AVG ? average(load4(other + x), v) : v);
      x += 4;
    }
    // The last one to three outputs of a row go one by one, so nothing is written beyond width.
    for (; x < width; x++) {
      int sum = 0;
      for (int k = 0; k < N; k++) sum += coeff[k] * src[x + k * step];
      const int v = (sum + off) >> sh;
      if (AVG)
        dst[x] = average(other[x], static_cast<Pel>(v));
      else
        dst[x] = static_cast<Pel>(LAST ? clipScalar(v, maxScalar) : v);
    }
    src += srcStride;
    dst += dstStride;
    if (AVG) other += otherStride;
  }
}

template <int N, bool LAST>
void filterHor(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int16_t* coeff,
               int bitDepth) {
  // Taps lie one sample apart along the row. A horizontal filter is always instantiated as a first
  // pass, so its source is samples.
  filterPass<N, true, LAST, false>(src, srcStride, 1, nullptr, 0, dst, dstStride, width, height, coeff, bitDepth);
}

template <int N, bool FIRST, bool LAST>
void filterVer(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int16_t* coeff,
               int bitDepth) {
  // Passing the stride as the step puts the taps one row apart; the rest of the pass is the same
  // as for rows.
  filterPass<N, FIRST, LAST, false>(src, srcStride, srcStride, nullptr, 0, dst, dstStride, width, height, coeff,
                                    bitDepth);
}

template <int N>
void filterHorAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride, int width,
                  int height, const int16_t* coeff, int bitDepth) {
  // LAST is false although the result is samples: the averaging does the final rounding and
  // clipping, so the filter output has to keep its 14-bit scale and bias.
  filterPass<N, true, false, true>(src, srcStride, 1, other, otherStride, dst, dstStride, width, height, coeff,
                                   bitDepth);
}

template <int N, bool FIRST>
void filterVerAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride, int width,
                  int height, const int16_t* coeff, int bitDepth) {
  // With FIRST false this is the second pass of a two-way filter, finishing the block and
  // averaging it with other in one go.
  filterPass<N, FIRST, false, true>(src, srcStride, srcStride, other, otherStride, dst, dstStride, width, height, coeff,
                                    bitDepth);
}

// Fills the table row of one filter length. The index order is the rule callers depend on:
// [tapKind][LAST] for filterHor, [tapKind][FIRST][LAST] for filterVer and [tapKind][FIRST] for
// filterVerAvg.
template <int N>
void registerFilters(TComKernels& k, int tapKind) {
  k.filterHor[tapKind][0] = filterHor<N, false>;
  k.filterHor[tapKind][1] = filterHor<N, true>;
  k.filterVer[tapKind][0][0] = filterVer<N, false, false>;
  k.filterVer[tapKind][0][1] = filterVer<N, false, true>;
  k.filterVer[tapKind][1][0] = filterVer<N, true, false>;
  k.filterVer[tapKind][1][1] = filterVer<N, true, true>;
  k.filterHorAvg[tapKind] = filterHorAvg<N>;
  k.filterVerAvg[tapKind][0] = filterVerAvg<N, false>;
  k.filterVerAvg[tapKind][1] = filterVerAvg<N, true>;
}

// ---------------------------------------------------------------------------------------
// Copy stage, weighted prediction, reconstruction: eight samples at a time, the
// remainder (widths 2 and 6) one by one.
// ---------------------------------------------------------------------------------------

// Applies `vec` to 8 (then 4) samples at a time and `one` to the rest of each row.
template <typename Vec, typename One>
inline void forEachRow(int width, int height, Vec vec, One one) {
  // vec receives (y, x, half), where half tells it to load and store four samples instead of
  // eight. A width of 14 gives vec at 0, vec with half at 8, then one at 12 and 13. The two
  // callbacks must compute the same function, or the columns at the right end would differ.
  for (int y = 0; y < height; y++) {
    int x = 0;
    for (; x + 8 <= width; x += 8) vec(y, x, false);
    if (x + 4 <= width) {
      vec(y, x, true);
      x += 4;
    }
    for (; x < width; x++) one(y, x);
  }
}

// Scales samples to 14 bits and centres them on zero. At 8 bits a sample of 128 becomes 128 * 64 -
// 8192 = 0 and 255 becomes 8128, the same scale as a filtered intermediate value.
void toIntermediate(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int bitDepth) {
  const __m128i shift = _mm_cvtsi32_si128(14 - bitDepth);
  const __m128i offset = _mm_set1_epi16(8192);
  const int scale = 1 << (14 - bitDepth);
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* s = src + y * srcStride + x;
        // The shifted sample stays below 2^14 for any bit depth up to 14, so neither the shift nor
        // the subtraction leaves the signed 16-bit range.
        const __m128i v = _mm_sub_epi16(_mm_sll_epi16(loadGroup(s, half), shift), offset);
        storeGroup(dst + y * dstStride + x, v, half);
      },
      [&](int y, int x) { dst[y * dstStride + x] = static_cast<Pel>(src[y * srcStride + x] * scale - 8192); });
}

// Joins toIntermediate and averageBi in one pass: the scaled block is averaged with other straight
// from the register and is not stored in between.
void toIntermediateAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride,
                       int width, int height, int bitDepth) {
  const __m128i shift = _mm_cvtsi32_si128(14 - bitDepth);
  const __m128i offset = _mm_set1_epi16(8192);
  const int scale = 1 << (14 - bitDepth);
  const BiAverage average(bitDepth);
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* s = src + y * srcStride + x;
        const Pel* o = other + y * otherStride + x;
        const __m128i v = _mm_sub_epi16(_mm_sll_epi16(loadGroup(s, half), shift), offset);
        // v has the same scale and bias as other here, which BiAverage relies on, since its offset
        // removes one 8192 for each input.
        const __m128i r = average(loadGroup(o, half), v);
        storeGroup(dst + y * dstStride + x, r, half);
      },
      [&](int y, int x) {
        dst[y * dstStride + x] =
            average(other[y * otherStride + x], static_cast<Pel>(src[y * srcStride + x] * scale - 8192));
      });
}

// (v + 8192 + 2^(s-1)) >> s = round-half-up(v / 2^s) + 8192 / 2^s, s = 14 - bitDepth >= 2;
// pmulhrsw by 2^(15 - s) gives the rounded quotient exactly for every 16-bit v.
void toSamples(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int bitDepth) {
  const int s = 14 - bitDepth;
  // At 8 bits s is 6, so the multiplier is 512 and the base 128. The value -1792 gives (-1792 *
  // 512 + 16384) >> 15 = -28, and -28 + 128 = 100, the sample it came from.
  const __m128i mul = _mm_set1_epi16(static_cast<int16_t>(1 << (15 - s)));
  const __m128i base = _mm_set1_epi16(static_cast<int16_t>(8192 >> s));
  const int maxScalar = (1 << bitDepth) - 1;
  const __m128i maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  const int offset = 8192 + finalRounding(bitDepth);
  // One lambda serves both the tail of each row and the whole block in the 14-bit case.
  auto one = [&](int y, int x) {
    dst[y * dstStride + x] = static_cast<Pel>(clipScalar((src[y * srcStride + x] + offset) >> s, maxScalar));
  };
  if (s < 1) {  // 14-bit samples: no rounding; pmulhrsw cannot multiply by 2^15
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) one(y, x);
    return;
  }
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* p = src + y * srcStride + x;
        // The rounded quotient plus the base fits 16 bits for s >= 1: at s = 1 the largest value
        // is 16384 + 4096. A wrapping add is therefore enough before the clip.
        const __m128i v = clip16(_mm_add_epi16(_mm_mulhrs_epi16(loadGroup(p, half), mul), base), maxVal);
        storeGroup(dst + y * dstStride + x, v, half);
      },
      one);
}

// Same arithmetic as BiAverage, for two blocks that are both already stored as intermediate
// values.
void averageBi(const Pel* a, int aStride, const Pel* b, int bStride, Pel* dst, int dstStride, int width, int height,
               int bitDepth) {
  const int sh = 15 - bitDepth;
  // 2 * 8192 cancels the bias of both inputs and 1 << (sh - 1) rounds halves up; at 8 bits that is
  // 16384 + 64 with a shift of 7.
  const int off = 2 * 8192 + (1 << (sh - 1));
  const __m128i shift = _mm_cvtsi32_si128(sh);
  const __m128i offset = _mm_set1_epi32(off);
  const int maxScalar = (1 << bitDepth) - 1;
  const __m128i maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* pa = a + y * aStride + x;
        const Pel* pb = b + y * bStride + x;
        const __m128i va = loadGroup(pa, half);
        const __m128i vb = loadGroup(pb, half);
        // Widened to 32 bits before adding, because the two inputs plus the offset can exceed
        // 32767.
        const __m128i lo = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(lo32(va), lo32(vb)), offset), shift);
        const __m128i hi = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(hi32(va), hi32(vb)), offset), shift);
        const __m128i v = clip16(_mm_packs_epi32(lo, hi), maxVal);
        storeGroup(dst + y * dstStride + x, v, half);
      },
      [&](int y, int x) {
        dst[y * dstStride + x] =
            static_cast<Pel>(clipScalar((a[y * aStride + x] + b[y * bStride + x] + off) >> sh, maxScalar));
      });
}

// Computes ((src + 8192) * w0 + rounding) >> s, then adds the offset and clips. The weight and the
// source are multiplied as signed 16-bit values, so w0 must fit 16 bits.
void weightUni(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int w0, int offset,
               int shift, int bitDepth) {
  const int s = shift + 14 - bitDepth;
  // The bias is removed after the multiplication, as 8192 * w0, which saves an addition per
  // sample. With 8 bits, shift 6 and w0 = 64, s is 12 and add is 2048 + 524288; src = -1792 gives
  // (-114688 + 526336) >> 12 = 100. When s is 0 there is nothing to round, and the test avoids a
  // shift by -1.
  const int add = (s >= 1 ? 1 << (s - 1) : 0) + 8192 * w0;
  const int maxScalar = (1 << bitDepth) - 1;
  const __m128i weight = _mm_set1_epi32(pair16(w0, 0));  // (w0, 0) pairs: pmaddwd gives src x w0
  const __m128i vAdd = _mm_set1_epi32(add);
  const __m128i vOffset = _mm_set1_epi32(offset);
  const __m128i vShift = _mm_cvtsi32_si128(s);
  const __m128i maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  const __m128i zero = _mm_setzero_si128();
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* p = src + y * srcStride + x;
        const __m128i v = loadGroup(p, half);
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(v, zero), weight);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(v, zero), weight);
        // The offset is in units of output samples, so it is added after the shift. Adding it
        // before would scale it down by 2^s.
        lo = _mm_add_epi32(_mm_sra_epi32(_mm_add_epi32(lo, vAdd), vShift), vOffset);
        hi = _mm_add_epi32(_mm_sra_epi32(_mm_add_epi32(hi, vAdd), vShift), vOffset);
        const __m128i r = clip16(_mm_packs_epi32(lo, hi), maxVal);
        storeGroup(dst + y * dstStride + x, r, half);
      },
      [&](int y, int x) {
        dst[y * dstStride + x] =
            static_cast<Pel>(clipScalar(((src[y * srcStride + x] * w0 + add) >> s) + offset, maxScalar));
      });
}

// Weighted sum of two intermediate blocks. Both sources share srcStride, so they have to be laid
// out alike.
void weightBi(const Pel* src0, const Pel* src1, int srcStride, Pel* dst, int dstStride, int width, int height, int w0,
              int w1, int offset, int shift, int bitDepth) {
  const int s = shift + 14 - bitDepth;
  // The offset goes in before the shift: (offset + 1) * 2^(s-1) shifted by s yields half the
  // offset plus the rounding. Multiplication keeps this defined for a negative offset. s must be
  // at least 1. With 8 bits, shift 7, both weights 64 and offset 0, s is 13 and add 1052672; two
  // inputs of -1792 give (-229376 + 1052672) >> 13 = 100.
  const int add = (offset + 1) * (1 << (s - 1)) + 8192 * (w0 + w1);
  const int maxScalar = (1 << bitDepth) - 1;
  const __m128i weights = _mm_set1_epi32(pair16(w0, w1));
  const __m128i vAdd = _mm_set1_epi32(add);
  const __m128i vShift = _mm_cvtsi32_si128(s);
  const __m128i maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* p0 = src0 + y * srcStride + x;
        const Pel* p1 = src1 + y * srcStride + x;
        const __m128i a = loadGroup(p0, half);
        const __m128i b = loadGroup(p1, half);
        // a is interleaved first and w0 is the low half of the pair, so src0 meets w0 and src1
        // meets w1. Swapping one of the two orders alone would exchange the weights.
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights);
        lo = _mm_sra_epi32(_mm_add_epi32(lo, vAdd), vShift);
        hi = _mm_sra_epi32(_mm_add_epi32(hi, vAdd), vShift);
        // The saturating pack comes before the clip; a value outside 16 bits lands on the same end
        // of the sample range either way.
        const __m128i r = clip16(_mm_packs_epi32(lo, hi), maxVal);
        storeGroup(dst + y * dstStride + x, r, half);
      },
      [&](int y, int x) {
        const int i = y * srcStride + x;
        dst[y * dstStride + x] = static_cast<Pel>(clipScalar((src0[i] * w0 + src1[i] * w1 + add) >> s, maxScalar));
      });
}

// The saturating sum differs from the exact one only outside -32768..32767, where both
// clip to the same end of the sample range.
void addClip(const Pel* pred, int predStride, const Pel* resi, int resiStride, Pel* dst, int dstStride, int width,
             int height, int bitDepth) {
  const int maxScalar = (1 << bitDepth) - 1;
  const __m128i maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* p = pred + y * predStride + x;
        const Pel* r = resi + y * resiStride + x;
        // With 12-bit samples, 4000 + 32000 saturates to 32767 and clips to 4095, as 36000 would.
        // A wrapping add would turn it negative and give 0.
        const __m128i v = clip16(_mm_adds_epi16(loadGroup(p, half), loadGroup(r, half)), maxVal);
        storeGroup(dst + y * dstStride + x, v, half);
      },
      [&](int y, int x) {
        dst[y * dstStride + x] =
            static_cast<Pel>(clipScalar(pred[y * predStride + x] + resi[y * resiStride + x], maxScalar));
      });
}

// ---------------------------------------------------------------------------------------
// Sample adaptive offset
// ---------------------------------------------------------------------------------------

// Offsets as 16-bit entries of one register, looked up with pshufb: each 16-bit lane
// holding an index i becomes the byte pair (2i, 2i + 1).
inline __m128i offsetTable(const int* offsets, int n) {
  // Entries from n on stay zero. The array is aligned because it is read back with an aligned
  // load.
  alignas(16) int16_t t[8] = {};
  for (int i = 0; i < n && i < 8; i++) t[i] = static_cast<int16_t>(offsets[i]);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
}
inline __m128i lookup16(__m128i table, __m128i index) {
  // For index 3, 3 * 0x0202 + 0x0100 = 0x0706: the low byte selects byte 6 and the high byte
  // selects byte 7. The index must lie in 0..7; pshufb uses the low four bits of a byte number, so
  // index 8 would wrap to entry 0.
  const __m128i ctrl = _mm_add_epi16(_mm_mullo_epi16(index, _mm_set1_epi16(0x0202)), _mm_set1_epi16(0x0100));
  return _mm_shuffle_epi8(table, ctrl);
}
// sign(c - a) per lane: 1, 0 or -1.
inline __m128i sign16(__m128i c, __m128i a) {
  // A true comparison is -1 in every bit. For c > a the first term is 0 and the second -1, so the
  // difference is 1.
  return _mm_sub_epi16(_mm_cmpgt_epi16(a, c), _mm_cmpgt_epi16(c, a));
}

// CLASS sets the direction in which a sample is compared with its two neighbours. The neighbours
// are read from src one sample outside the block, so that border must be readable. They have to be
// unfiltered values: with dst laid over src, later comparisons would see samples already changed.
template <int CLASS>
void saoEdge(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int* offsets,
             int bitDepth) {
  // a leads to one neighbour and -a to the opposite one: left and right, above and below, then the
  // two diagonals.
  const int a = CLASS == 0 ? -1 : (CLASS == 1 ? -srcStride : (CLASS == 2 ? -srcStride - 1 : -srcStride + 1));
  const int maxScalar = (1 << bitDepth) - 1;
  const __m128i maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  const __m128i table = offsetTable(offsets, 5);
  const __m128i two = _mm_set1_epi16(2);
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* p = src + y * srcStride + x;
        const __m128i c = loadGroup(p, half);
        const __m128i va = loadGroup(p + a, half);
        const __m128i vb = loadGroup(p - a, half);
        // Each sign is -1, 0 or 1, so edge runs from 0 (below both neighbours) through 2 (flat, or
        // a slope) to 4 (above both). offsets must be ordered by this sum, with five entries.
        const __m128i edge = _mm_add_epi16(_mm_add_epi16(sign16(c, va), sign16(c, vb)), two);
        // The sample is clipped before its offset is added, while the comparisons above use it
        // unclipped. The scalar branch keeps the same order.
        const __m128i v = clip16(_mm_add_epi16(clip16(c, maxVal), lookup16(table, edge)), maxVal);
        storeGroup(dst + y * dstStride + x, v, half);
      },
      [&](int y, int x) {
        const Pel* p = src + y * srcStride + x;
        const int c = p[0];
        const int edge = 2 + ((c > p[a]) - (c < p[a])) + ((c > p[-a]) - (c < p[-a]));
        dst[y * dstStride + x] = static_cast<Pel>(clipScalar(clipScalar(c, maxScalar) + offsets[edge], maxScalar));
      });
}

// The 32 band offsets in four registers of 8, selected by the band's top two bits.
void saoBand(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int* offsets,
             int bitDepth) {
  const int maxScalar = (1 << bitDepth) - 1;
  // The top five bits of a sample number its band. At 8 bits the shift is 3, so sample 100 falls
  // in band 12.
  const int shift = bitDepth - 5;
  const __m128i maxVal = _mm_set1_epi16(static_cast<int16_t>(maxScalar));
  const __m128i vShift = _mm_cvtsi32_si128(shift);
  const __m128i t0 = offsetTable(offsets, 8), t1 = offsetTable(offsets + 8, 8);
  const __m128i t2 = offsetTable(offsets + 16, 8), t3 = offsetTable(offsets + 24, 8);
  const __m128i seven = _mm_set1_epi16(7), fifteen = _mm_set1_epi16(15), twentyThree = _mm_set1_epi16(23);
  forEachRow(
      width, height,
      [&](int y, int x, bool half) {
        const Pel* p = src + y * srcStride + x;
        // Clipping first keeps the band number within 0..31, inside the tables, and makes the
        // value non-negative for the logical shift.
        const __m128i c = clip16(loadGroup(p, half), maxVal);
        const __m128i band = _mm_srl_epi16(c, vShift);
        // The low three bits index within a register of eight; the comparisons below pick the
        // register.
        const __m128i low = _mm_and_si128(band, seven);
        __m128i off = lookup16(t0, low);
        // The blends run upward and a later one overrides an earlier one. Band 20 has low = 4: t0
        // is replaced by t1 because 20 > 7, then by t2 because 20 > 15, and t3 is not taken, so
        // the result is offsets[20]. Reversing the order would leave t1 in place for all bands
        // above 7.
        off = _mm_blendv_epi8(off, lookup16(t1, low), _mm_cmpgt_epi16(band, seven));
        off = _mm_blendv_epi8(off, lookup16(t2, low), _mm_cmpgt_epi16(band, fifteen));
        off = _mm_blendv_epi8(off, lookup16(t3, low), _mm_cmpgt_epi16(band, twentyThree));
        const __m128i v = clip16(_mm_add_epi16(c, off), maxVal);
        storeGroup(dst + y * dstStride + x, v, half);
      },
      [&](int y, int x) {
        const int c = clipScalar(src[y * srcStride + x], maxScalar);
        dst[y * dstStride + x] = static_cast<Pel>(clipScalar(c + offsets[c >> shift], maxScalar));
      });
}

// ---------------------------------------------------------------------------------------
// Deblocking: the four lines of a luma segment in the low four 16-bit lanes of eight
// registers p3 .. q3, all decisions and filters as in TComKernelsC.cpp. Sums stay within
// 16 bits for samples of up to 12 bits; deeper samples go to the C kernel.
// ---------------------------------------------------------------------------------------

TComKernels s_c;  // the C table, for what this level leaves to it

// Index 3 and 4 lie on either side of the edge. The upper four lanes may hold anything: after
// transpose4x8 some hold the next column, after load4 they are zero. No decision or store may
// depend on them.
struct Segment {
  __m128i v[8];  // p3, p2, p1, p0, q0, q1, q2, q3
};

// Four rows of eight samples to eight registers of the samples' columns (or back).
inline void transpose4x8(const __m128i r[4], __m128i c[8]) {
  // Interleaving by 16 and then by 32 bits gathers the four rows of a column side by side, two
  // columns per register: c01 holds column 0 in its low half and column 1 in its high half.
  const __m128i a = _mm_unpacklo_epi16(r[0], r[1]), b = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i d = _mm_unpacklo_epi16(r[2], r[3]), e = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i c01 = _mm_unpacklo_epi32(a, d), c23 = _mm_unpackhi_epi32(a, d);
  const __m128i c45 = _mm_unpacklo_epi32(b, e), c67 = _mm_unpackhi_epi32(b, e);
  c[0] = c01;
  // Moves the second column down, since the filter works on the low half.
  c[1] = _mm_unpackhi_epi64(c01, c01);
  c[2] = c23;
  c[3] = _mm_unpackhi_epi64(c23, c23);
  c[4] = c45;
  c[5] = _mm_unpackhi_epi64(c45, c45);
  c[6] = c67;
  c[7] = _mm_unpackhi_epi64(c67, c67);
}
inline void transpose8x4(const __m128i c[8], __m128i r[4]) {
  // The low halves alone are read, so leftovers in the upper lanes of the columns do not reach the
  // rows.
  const __m128i t0 = _mm_unpacklo_epi16(c[0], c[1]), t1 = _mm_unpacklo_epi16(c[2], c[3]);
  const __m128i t2 = _mm_unpacklo_epi16(c[4], c[5]), t3 = _mm_unpacklo_epi16(c[6], c[7]);
  const __m128i u0 = _mm_unpacklo_epi32(t0, t1), u1 = _mm_unpackhi_epi32(t0, t1);
  const __m128i u2 = _mm_unpacklo_epi32(t2, t3), u3 = _mm_unpackhi_epi32(t2, t3);
  r[0] = _mm_unpacklo_epi64(u0, u2);
  r[1] = _mm_unpackhi_epi64(u0, u2);
  r[2] = _mm_unpacklo_epi64(u1, u3);
  r[3] = _mm_unpackhi_epi64(u1, u3);
}

inline int lane(__m128i v, int k) {
  // The extract instruction needs a constant lane number, hence the switch. Lanes 0 and 3 are the
  // ones asked for, and any k other than 0 returns lane 3. The extract zero-extends, so the cast
  // brings the sign back.
  switch (k) {
    case 0:
      return static_cast<int16_t>(_mm_extract_epi16(v, 0));
    default:
      return static_cast<int16_t>(_mm_extract_epi16(v, 3));
  }
}
// lo must not exceed hi; if it did, the result would be hi.
inline __m128i clamp16(__m128i v, __m128i lo, __m128i hi) {
  return _mm_min_epi16(_mm_max_epi16(v, lo), hi);
}

// Filters the segment in place; false when the edge is not filtered (nothing changed).
bool filterSegment(Segment& s, int tc, int beta, bool noP, bool noQ, int maxVal) {
  // References into the segment, so an assignment to p0 or q0 below is the in-place result that
  // the callers store.
  __m128i& p3 = s.v[0];
  __m128i& p2 = s.v[1];
  __m128i& p1 = s.v[2];
  __m128i& p0 = s.v[3];
  __m128i& q0 = s.v[4];
  __m128i& q1 = s.v[5];
  __m128i& q2 = s.v[6];
  __m128i& q3 = s.v[7];
  // Second difference |p2 - 2 p1 + p0| of each line: zero on a flat area or an even ramp, large
  // where there is texture. At 12 bits it is at most 2 * 4095, well within a lane.
  const __m128i dp = _mm_abs_epi16(_mm_add_epi16(_mm_sub_epi16(p2, _mm_add_epi16(p1, p1)), p0));
  const __m128i dq = _mm_abs_epi16(_mm_add_epi16(_mm_sub_epi16(q2, _mm_add_epi16(q1, q1)), q0));
  // Only the first and last line decide; the outcome holds for all four lines of the segment.
  const int dp0 = lane(dp, 0), dp3 = lane(dp, 3), dq0 = lane(dq, 0), dq3 = lane(dq, 3);
  const int d0 = dp0 + dq0, d3 = dp3 + dq3;
  if (d0 + d3 >= beta) return false;

  const __m128i flat = _mm_add_epi16(_mm_abs_epi16(_mm_sub_epi16(p3, p0)), _mm_abs_epi16(_mm_sub_epi16(q0, q3)));
  const __m128i step = _mm_abs_epi16(_mm_sub_epi16(p0, q0));
  // Tests one line for the strong filter: little texture, flat on both sides and a small step at
  // the edge. With beta = 64 and tc = 10 the limits are 2 * d < 16, flat < 8 and step < 25.
  auto strongLine = [&](int k, int d) {
    return 2 * d < (beta >> 2) && lane(flat, k) < (beta >> 3) && lane(step, k) < ((5 * tc + 1) >> 1);
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128i vMax = _mm_set1_epi16(static_cast<int16_t>(maxVal));
  // Both deciding lines must pass; otherwise all four lines get the normal filter below.
  if (strongLine(0, d0) && strongLine(3, d3)) {
    const __m128i tc2 = _mm_set1_epi16(static_cast<int16_t>(2 * tc));
    const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
    // The two partial sums are shared by the six outputs. The largest total is eight samples plus
    // 4, at 12 bits 8 * 4095 + 4 = 32764, which just fits a signed lane.
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(p1, p0), q0);   // p1 + p0 + q0
    const __m128i sumQ = _mm_add_epi16(_mm_add_epi16(p0, q0), q1);  // p0 + q0 + q1
    // Limits the change to 2 * tc either way. No clip to the sample range is needed: v is an
    // average of samples, and the result lies between v and orig, both of which are in range.
    auto limited = [&](__m128i v, __m128i orig) {
      return clamp16(v, _mm_sub_epi16(orig, tc2), _mm_add_epi16(orig, tc2));
    };
    // (p2 + 2p1 + 2p0 + 2q0 + q1 + 4) >> 3, (p2 + p1 + p0 + q0 + 2) >> 2,
    // (2p3 + 3p2 + p1 + p0 + q0 + 4) >> 3, and the mirrored q side.
    const __m128i np0 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(p2, _mm_add_epi16(sum, sum)), q1), four), 3);
    const __m128i np1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p2, sum), two), 2);
    const __m128i np2 = _mm_srli_epi16(
        _mm_add_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(p3, p3), _mm_add_epi16(p2, _mm_add_epi16(p2, p2))), sum), four),
        3);
    const __m128i nq0 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(q2, _mm_add_epi16(sumQ, sumQ)), p1), four), 3);
    const __m128i nq1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(q2, sumQ), two), 2);
    const __m128i nq2 = _mm_srli_epi16(
        _mm_add_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(q3, q3), _mm_add_epi16(q2, _mm_add_epi16(q2, q2))), sumQ), four),
        3);
    // All six new values are ready at this point, so storing the p side cannot affect the q side.
    // With noP or noQ set, that side keeps its samples.
    if (!noP) {
      const __m128i o0 = p0, o1 = p1, o2 = p2;
      p0 = limited(np0, o0);
      p1 = limited(np1, o1);
      p2 = limited(np2, o2);
    }
    if (!noQ) {
      const __m128i o0 = q0, o1 = q1, o2 = q2;
      q0 = limited(nq0, o0);
      q1 = limited(nq1, o1);
      q2 = limited(nq2, o2);
    }
    return true;
  }

  const int sideThreshold = (beta + (beta >> 1)) >> 3;
  const bool filterP1 = dp0 + dp3 < sideThreshold;
  const bool filterQ1 = dq0 + dq3 < sideThreshold;
  // delta = (9 (q0 - p0) - 3 (q1 - p1) + 8) >> 4 in 32 bits.
  const __m128i diffs = _mm_unpacklo_epi16(_mm_sub_epi16(q0, p0), _mm_sub_epi16(q1, p1));
  // At 12 bits the weighted sum can reach 12 * 4095 = 49140, too large for 16 bits, while the
  // shifted result fits again. With p1 = p0 = 100 and q0 = q1 = 110 it is (90 - 30 + 8) >> 4 = 4.
  const __m128i d32 =
      _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(diffs, _mm_set1_epi32(pair16(9, -3))), _mm_set1_epi32(8)), 4);
  __m128i delta = _mm_packs_epi32(d32, d32);
  // This mask must come from delta before it is clamped: a clamped delta is at most tc and would
  // pass the test even across a real image edge. Lines that fail keep their samples, each line for
  // itself.
  const __m128i apply = _mm_cmplt_epi16(_mm_abs_epi16(delta), _mm_set1_epi16(static_cast<int16_t>(tc * 10)));
  const __m128i vTc = _mm_set1_epi16(static_cast<int16_t>(tc));
  delta = clamp16(delta, _mm_sub_epi16(zero, vTc), vTc);
  // The second samples may move by half as much as those next to the edge.
  const __m128i vTcHalf = _mm_set1_epi16(static_cast<int16_t>(tc >> 1));
  const __m128i vTcHalfNeg = _mm_sub_epi16(zero, vTcHalf);
  if (!noP) {
    // Unlike the strong filter's averages, p0 + delta can leave the sample range, so it is
    // clipped.
    const __m128i np0 = clamp16(_mm_add_epi16(p0, delta), zero, vMax);
    if (filterP1) {
      // Half of (rounded mean of p2 and p0) - p1 + delta. With three samples of 100 and delta 4
      // this is 4 >> 1 = 2, so p1 becomes 102. It reads the old p0, which is why p0 is replaced
      // after this block.
      const __m128i dP = clamp16(_mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_avg_epu16(p2, p0), p1), delta), 1),
                                 vTcHalfNeg, vTcHalf);
      p1 = _mm_blendv_epi8(p1, clamp16(_mm_add_epi16(p1, dP), zero, vMax), apply);
    }
    p0 = _mm_blendv_epi8(p0, np0, apply);
  }
  if (!noQ) {
    // The q side moves the opposite way, so the two sides approach each other: with delta 4, 100
    // and 110 become 104 and 106.
    const __m128i nq0 = clamp16(_mm_sub_epi16(q0, delta), zero, vMax);
    if (filterQ1) {
      // Mirror of the p side with delta subtracted. It needs the old q0 as well, so q0 is stored
      // last.
      const __m128i dQ = clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(_mm_avg_epu16(q2, q0), q1), delta), 1),
                                 vTcHalfNeg, vTcHalf);
      q1 = _mm_blendv_epi8(q1, clamp16(_mm_add_epi16(q1, dQ), zero, vMax), apply);
    }
    q0 = _mm_blendv_epi8(q0, nq0, apply);
  }
  return true;
}

// src points at the first sample to the right of the edge (q0) of the segment's top row. The
// samples of a line lie along a row, so they are transposed into columns, filtered and transposed
// back.
void deblockLumaVertical(Pel* src, int stride, int tc, int beta, bool noP, bool noQ, int maxVal) {
  // Beyond 12 bits the eight-sample sums of the strong filter would overflow a signed 16-bit lane.
  if (maxVal > 4095) {
    s_c.deblockLuma[0](src, stride, tc, beta, noP, noQ, maxVal);
    return;
  }
  __m128i rows[4];
  for (int k = 0; k < 4; k++) rows[k] = load8(src + k * stride - 4);
  Segment s;
  transpose4x8(rows, s.v);
  // Returning here leaves the picture memory unwritten for an unfiltered edge.
  if (!filterSegment(s, tc, beta, noP, noQ, maxVal)) return;
  transpose8x4(s.v, rows);
  // Whole rows of eight go back; p3 and q3 return with their old values.
  for (int k = 0; k < 4; k++) store8(src + k * stride - 4, rows[k]);
}

void deblockLumaHorizontal(Pel* src, int stride, int tc, int beta, bool noP, bool noQ, int maxVal) {
  if (maxVal > 4095) {
    s_c.deblockLuma[1](src, stride, tc, beta, noP, noQ, maxVal);
    return;
  }
  Segment s;
  // src points at q0 in the row below the edge. Each row already is one register of the segment,
  // so no transposition is needed.
  for (int i = 0; i < 8; i++) s.v[i] = load4(src + (i - 4) * stride);
  if (!filterSegment(s, tc, beta, noP, noQ, maxVal)) return;
  // p3 and q3 are never changed, so their rows are not written.
  for (int i = 1; i < 7; i++) store4(src + (i - 4) * stride, s.v[i]);
}

// ---------------------------------------------------------------------------------------
// Inverse transforms as matrix products: out = M^T x in per pass, pairs of rows of the
// input (first pass) or of the matrix (second pass) interleaved so that pmaddwd sums two
// products at once into 32 bits. The sums are those of the butterflies exactly.
// ---------------------------------------------------------------------------------------

// Coefficient k of output i of the N-point transform (DST-VII for N = 0, i.e. 4 points).
template <int N>
inline int matrixEntry(int k, int i) {
  // The test for 0 comes first, so the division by N below is not reached for the sine transform.
  if (N == 0) return g_dstMatrix4[k][i];
  // A smaller transform is contained in the 32-point matrix: row k of N points is the first N
  // entries of row k * (32 / N). For N = 8, row 3 is row 12 of the table.
  return g_dctMatrix32[k * (32 / N)][i];
}

// Per N: pairs (M[2p][i], M[2p + 1][i]) for every output i, as 32-bit lanes.
template <int N>
struct TransformPairs {
  static const int SIZE = N == 0 ? 4 : N;
  // The alignment serves the second pass, which uses aligned loads. SIZE is a multiple of 4, so
  // each row p and each group of four in it starts on a 16-byte boundary.
  alignas(16) int32_t pair[SIZE / 2][SIZE];  // [p][i]
  // Both passes read this one layout: the first broadcasts a single pair, the second loads the
  // pairs of four neighbouring outputs at once.
  TransformPairs() {
    for (int p = 0; p < SIZE / 2; p++)
      for (int i = 0; i < SIZE; i++) pair[p][i] = pair16(matrixEntry<N>(2 * p, i), matrixEntry<N>(2 * p + 1, i));
  }
};

template <int N>
const TransformPairs<N>& transformPairs() {
  // Built on the first call for this size and shared afterwards; the language makes this
  // initialisation safe when several threads arrive together.
  static const TransformPairs<N> t;
  return t;
}

// 16-bit rows of the block (coefficients saturated to 16 bits), the number of rows and
// of columns up to the last non-zero one.
template <int S>
inline void loadBlock(const TCoeff* coeff, int16_t* block, int& rows, int& cols) {
  // Collects the OR of all rows, so a column with any non-zero value ends up non-zero here.
  alignas(16) int16_t colOr[S] = {};
  rows = 0;
  for (int y = 0; y < S; y++) {
    __m128i any = _mm_setzero_si128();
    for (int x = 0; x < S; x += 8) {
      // A 4-point row is half a register, and the loop runs once since x jumps to 8. The upper
      // lanes are packed from zero, so they cannot make an empty row look used.
      if (S == 4) {
        const __m128i v =
            _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coeff + y * S)), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block + y * S), v);
        any = v;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(colOr),
                         _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(colOr)), v));
      } else {
        const TCoeff* c = coeff + y * S + x;
        const __m128i v = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + y * S + x), v);
        any = _mm_or_si128(any, v);
        __m128i* o = reinterpret_cast<__m128i*>(colOr + x);
        _mm_store_si128(o, _mm_or_si128(_mm_load_si128(o), v));
      }
    }
    // Overwritten by each later non-zero row, so empty rows in between are counted. With S = 8 and
    // values at row 0, column 0 and row 2, column 5, rows is 3 and cols is 6.
    if (!_mm_testz_si128(any, any)) rows = y + 1;
  }
  cols = 0;
  for (int x = 0; x < S; x++)
    if (colOr[x] != 0) cols = x + 1;
}

// Writes the S x S residual of one block. The first shift is fixed at 7 and the caller supplies
// the second. Both passes skip the trailing zero rows or columns that loadBlock found, which makes
// sparse blocks cheap without changing any sum.
template <int N>
void inverseTransform(const TCoeff* coeff, Pel* residual, int stride, int shift2) {
  const int S = N == 0 ? 4 : N;
  alignas(16) int16_t block[S * S];
  int rows = 0, cols = 0;
  loadBlock<S>(coeff, block, rows, cols);
  // An empty block still has to overwrite the residual, which may hold old values.
  if (rows == 0) {
    for (int y = 0; y < S; y++)
      for (int x = 0; x < S; x++) residual[y * stride + x] = 0;
    return;
  }
  const TransformPairs<N>& t = transformPairs<N>();
  // Rounded up: 3 rows make 2 pairs, and the fourth row is zero and lies inside the block because
  // S is even. Columns from cols on are zero in mid too, since the rounding term alone gives 64 >>
  // 7 = 0, so the second pass can leave them out.
  const int rowPairs = (rows + 1) / 2, colPairs = (cols + 1) / 2;

  // First pass, down the columns: mid[i][j] = sum over k of M[k][i] x block[k][j].
  alignas(16) int16_t mid[S * S];
  const __m128i round1 = _mm_set1_epi32(64);
  // Handles eight columns at a time, or all four at once for the 4-point sizes.
  for (int jb = 0; jb < S; jb += 8) {
    // The interleaved rows are prepared once and reused for all S outputs. Entries from rowPairs
    // on stay unset, so the loops below must not go past rowPairs.
    __m128i lo[S / 2], hi[S / 2];
    for (int p = 0; p < rowPairs; p++) {
      const int16_t* r0 = block + 2 * p * S + jb;
      const __m128i a = S == 4 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0))
                               : _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
      const __m128i b = S == 4 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + S))
                               : _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + S));
      lo[p] = _mm_unpacklo_epi16(a, b);
      hi[p] = _mm_unpackhi_epi16(a, b);
    }
    for (int i = 0; i < S; i++) {
      __m128i sumLo = round1, sumHi = round1;
      for (int p = 0; p < rowPairs; p++) {
        // Both inputs in a lane come from rows 2p and 2p + 1, in the same order as the matrix
        // entries in the pair.
        const __m128i m = _mm_set1_epi32(t.pair[p][i]);
        sumLo = _mm_add_epi32(sumLo, _mm_madd_epi16(lo[p], m));
        sumHi = _mm_add_epi32(sumHi, _mm_madd_epi16(hi[p], m));
      }
      // The pack saturates the intermediate values to 16 bits, the width the second pass
      // multiplies with.
      const __m128i v = _mm_packs_epi32(_mm_srai_epi32(sumLo, 7), _mm_srai_epi32(sumHi, 7));
      if (S == 4)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(mid + i * S + jb), v);
      else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i * S + jb), v);
    }
  }

  // Second pass, along the rows: out[y][x] = sum over k of M[k][x] x mid[y][k].
  const __m128i round2 = _mm_set1_epi32(1 << (shift2 - 1));
  // shift2 must be at least 1, since the rounding term is 1 << (shift2 - 1).
  const __m128i vShift2 = _mm_cvtsi32_si128(shift2);
  for (int y = 0; y < S; y++) {
    const int16_t* m = mid + y * S;
    Pel* out = residual + y * stride;
    for (int xb = 0; xb < S; xb += 8) {
      __m128i sumLo = round2, sumHi = round2;
      for (int p = 0; p < colPairs; p++) {
        int32_t pairValue;
        // Takes two neighbouring values of the row as one 32-bit lane. On x86 m[2p] lands in the
        // low half, where the matrix pair has row 2p. Copying the bytes avoids reading int16_t
        // storage through an int32_t pointer.
        __builtin_memcpy(&pairValue, m + 2 * p, sizeof(pairValue));
        const __m128i v = _mm_set1_epi32(pairValue);
        sumLo =
            _mm_add_epi32(sumLo, _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(&t.pair[p][xb])), v));
        // For 4 points the pair rows end after four entries, so the second load would go past
        // them. sumHi then holds just the rounding term and its half is not stored.
        if (S != 4)
          sumHi = _mm_add_epi32(
              sumHi, _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(&t.pair[p][xb + 4])), v));
      }
      const __m128i r = _mm_packs_epi32(_mm_sra_epi32(sumLo, vShift2), _mm_sra_epi32(sumHi, vShift2));
      // A 4-point row writes four residual values, so whatever lies to the right of the block is
      // kept.
      if (S == 4)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + xb), r);
      else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + xb), r);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Dequantisation: four levels at a time in 32-bit lanes; scales from 2^16 on (deep samples
// at high QPs), whose products may pass 32 bits, go to the C kernel.
// ---------------------------------------------------------------------------------------

void dequantFlat(const TCoeff* levels, TCoeff* out, int count, int scale, int shift) {
  // With levels held to 16 bits, -32768 * 65535 = -2147450880 still fits a 32-bit lane; the next
  // larger scales leave no such room.
  if (scale > 65535) {
    s_c.dequantFlat(levels, out, count, scale, shift);
    return;
  }
  const __m128i lo = _mm_set1_epi32(-32768), hi = _mm_set1_epi32(32767);
  // The rounding term is half of 2^shift, so shift must be at least 1.
  const __m128i vScale = _mm_set1_epi32(scale), add = _mm_set1_epi32(1 << (shift - 1));
  const __m128i vShift = _mm_cvtsi32_si128(shift);
  for (int n = 0; n < count; n += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + n));
    // Clamping before the multiplication is what bounds the product, as mullo keeps just the low
    // 32 bits.
    v = _mm_min_epi32(_mm_max_epi32(v, lo), hi);
    v = _mm_sra_epi32(_mm_add_epi32(_mm_mullo_epi32(v, vScale), add), vShift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_min_epi32(_mm_max_epi32(v, lo), hi));
  }
}

}  // namespace

// Replaces entries of a table that already holds the C kernels. Calling through the changed
// entries needs a processor with SSE4.1.
void registerSse41Kernels(TComKernels& k) {
  // This copy must be taken before any entry is replaced, and from a table without this level's
  // functions. Otherwise the deblocking and dequantisation fallbacks would find themselves in s_c
  // and call themselves without end.
  s_c = k;
  // Index 0 stands for the 8-tap filters and index 1 for the 4-tap filters.
  registerFilters<8>(k, 0);
  registerFilters<4>(k, 1);
  k.toIntermediate = toIntermediate;
  k.toSamples = toSamples;
  k.toIntermediateAvg = toIntermediateAvg;
  k.averageBi = averageBi;
  k.weightUni = weightUni;
  k.weightBi = weightBi;
  k.addClip = addClip;
  // The index equals the CLASS argument, which picks the direction of the two neighbours.
  k.saoEdge[0] = saoEdge<0>;
  k.saoEdge[1] = saoEdge<1>;
  k.saoEdge[2] = saoEdge<2>;
  k.saoEdge[3] = saoEdge<3>;
  k.saoBand = saoBand;
  // The template argument 0 selects the 4-point sine transform; the others are the size of the
  // cosine transform.
  k.invTransform[TComKernels::TRANSFORM_DST4] = inverseTransform<0>;
  k.invTransform[TComKernels::TRANSFORM_DCT4] = inverseTransform<4>;
  k.invTransform[TComKernels::TRANSFORM_DCT8] = inverseTransform<8>;
  k.invTransform[TComKernels::TRANSFORM_DCT16] = inverseTransform<16>;
  k.invTransform[TComKernels::TRANSFORM_DCT32] = inverseTransform<32>;
  k.dequantFlat = dequantFlat;
  // Index 0 is the vertical edge and 1 the horizontal one, the same indices the two functions use
  // in s_c for deep samples.
  k.deblockLuma[0] = deblockLumaVertical;
  k.deblockLuma[1] = deblockLumaHorizontal;
}
