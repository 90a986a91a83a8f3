// AVX2 versions of the sample kernels (TComKernels.h); TComKernelsC.cpp defines what
// each computes. This file alone is compiled with -mavx2: everything in it has internal
// linkage and it uses no inline function of another header, so no code for AVX2 can
// reach the rest of the program.
//
// The kernels here work on 16 samples at a time; the columns right of the last multiple
// of 16 go to the kernel of the level below (SSE4.1).
#include <immintrin.h>

#include "TLibCommon/TComKernelStages.h"
#include "TLibCommon/TComKernels.h"

namespace {

// Shared by all kernels below for the columns they can't fill with whole vectors, so
// registerAvx2Kernels() has to set it before one of them runs.
TComKernels s_lower;  // the table before the AVX2 kernels were registered

// Two 16-bit values in one 32-bit lane, lo in the low half (the pmaddwd operand order).
inline int pair16(int lo, int hi) {
  // The casts through uint16_t stop a negative lo from spreading its sign bits over hi: lo = -1
  // and hi = 4 give 0x0004FFFF.
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                          (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

// Blocks start at arbitrary columns, so the unaligned form is needed. It reads 32 bytes whatever
// the block width, which is why callers round the width down to a multiple of 16 first.
inline __m256i load16(const Pel* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void store16(Pel* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
// The comparisons are signed, so negative values become 0 and maxVal must not exceed 32767.
inline __m256i clip16(__m256i v, __m256i maxVal) {
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), maxVal);
}
// Sign-extended 32-bit values of samples 0-3 and 8-11 (lo), 4-7 and 12-15 (hi): packing
// lo and hi again gives the samples in their order.
inline __m256i lo32(__m256i v) {
  // Unpacking v with itself puts each sample in both halves of a 32-bit lane. The arithmetic shift
  // drops the lower copy and extends the sign of the upper one.
  return _mm256_srai_epi32(_mm256_unpacklo_epi16(v, v), 16);
}
inline __m256i hi32(__m256i v) {
  return _mm256_srai_epi32(_mm256_unpackhi_epi16(v, v), 16);
}

// ---------------------------------------------------------------------------------------
// Interpolation passes
// ---------------------------------------------------------------------------------------

// Default weighted prediction of 16 intermediate values a and b (averageBi).
struct BiAverage {
  __m256i offset, maxVal;
  __m128i shift;
  explicit BiAverage(int bitDepth) {
    // 2 * 8192 puts back what both inputs had subtracted, and 1 << (14 - bitDepth) is half the
    // divisor, for rounding. At 8 bits, -1792 and -1664 (samples 100 and 102) give (-3456 + 16384
    // + 64) >> 7 = 101.
    offset = _mm256_set1_epi32(2 * 8192 + (1 << (14 - bitDepth)));
    shift = _mm_cvtsi32_si128(15 - bitDepth);
    maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  }
  // The sums are formed in 32 bits because two intermediate values plus the offset can exceed 16.
  // Packing then works within the same 128-bit halves as the unpacking, so the samples return to
  // their order.
  __m256i operator()(__m256i a, __m256i b) const {
    const __m256i lo = _mm256_sra_epi32(_mm256_add_epi32(_mm256_add_epi32(lo32(a), lo32(b)), offset), shift);
    const __m256i hi = _mm256_sra_epi32(_mm256_add_epi32(_mm256_add_epi32(hi32(a), hi32(b)), offset), shift);
    return clip16(_mm256_packs_epi32(lo, hi), maxVal);
  }
};

// 16 outputs at a time: per pair of taps, the two source vectors interleaved and
// multiplied-and-added with the coefficient pair into 32-bit sums. AVG: the pass's
// intermediate values (LAST false) averaged with other's into samples.
// A first pass over 8-bit samples with the sums in 16-bit lanes (see the SSE4.1 file).
template <int N, bool LAST, bool AVG>
void filterFirstColumns8(const Pel* src, int srcStride, int step, const Pel* other, int otherStride, Pel* dst,
                         int dstStride, int width, int height, const int16_t* coeff) {
  __m256i c[N];
  for (int k = 0; k < N; k++) c[k] = _mm256_set1_epi16(coeff[k]);
  const __m256i maxVal = _mm256_set1_epi16(255);
  // The filter taps sum to 64, so a flat area of value 100 gives 6400. As a last pass this becomes
  // (6400 + 32) >> 6 = 100; otherwise 6400 - 8192 = -1792, with no shift needed at 8 bits.
  const __m256i offset = _mm256_set1_epi16(LAST ? 32 : -8192);
  const BiAverage average(8);
  // Moves back to the first tap, so tap k reads src + k * step. Eight taps cover 3 samples before
  // the position and 4 after it, four taps 1 and 2; the caller must provide these margins.
  src -= (N / 2 - 1) * step;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x += 16) {
      // Sixteen bits are enough for 8-bit input: the positive taps of the HEVC half-sample luma
      // filter sum to 88 and the negative ones to -24, so sums stay between -6120 and 22440.
      __m256i sum = _mm256_mullo_epi16(load16(src + x), c[0]);
      for (int k = 1; k < N; k++) sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(load16(src + x + k * step), c[k]));
      sum = _mm256_add_epi16(sum, offset);
      // Averaging needs an intermediate value in sum, so AVG is used only with LAST false.
      if (AVG)
        store16(dst + x, average(load16(other + x), sum));
      else
        store16(dst + x, LAST ? clip16(_mm256_srai_epi16(sum, 6), maxVal) : sum);
    }
    src += srcStride;
    dst += dstStride;
    // Without AVG, other is null and must not be advanced.
    if (AVG) other += otherStride;
  }
}

template <int N, bool FIRST, bool LAST, bool AVG>
void filterColumns(const Pel* src, int srcStride, int step, const Pel* other, int otherStride, Pel* dst, int dstStride,
                   int width, int height, const int16_t* coeff, int bitDepth) {
  // Only a first pass may take the 16-bit route. A second pass reads intermediate values, whose
  // products with the taps don't fit 16 bits.
  if (FIRST && bitDepth == 8) {
    filterFirstColumns8<N, LAST, AVG>(src, srcStride, step, other, otherStride, dst, dstStride, width, height, coeff);
    return;
  }
  __m256i pairs[N / 2];
  // Each 32-bit lane holds two neighbouring coefficients, so one multiply-add handles two taps and
  // N taps need N / 2 rounds.
  for (int k = 0; k < N / 2; k++) pairs[k] = _mm256_set1_epi32(pair16(coeff[2 * k], coeff[2 * k + 1]));
  int off = 0, sh = 0;
  // Sets off and sh, the rounding offset and the shift of this pass, from its place in the chain
  // and the bit depth.
  filterStage(FIRST, LAST, bitDepth, off, sh);
  const __m256i offset = _mm256_set1_epi32(off);
  const __m128i shift = _mm_cvtsi32_si128(sh);
  const __m256i maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  const BiAverage average(bitDepth);
  src -= (N / 2 - 1) * step;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x += 16) {
      __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
      for (int k = 0; k < N / 2; k++) {
        const Pel* s = src + x + 2 * k * step;
        const __m256i a = load16(s);
        const __m256i b = load16(s + step);
        // Interleaving puts a sample of tap 2k next to the one of tap 2k + 1, matching the
        // coefficient pair. It works within each 128-bit half, so lo holds outputs 0-3 and 8-11
        // and hi the others.
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pairs[k]));
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pairs[k]));
      }
      lo = _mm256_sra_epi32(_mm256_add_epi32(lo, offset), shift);
      hi = _mm256_sra_epi32(_mm256_add_epi32(hi, offset), shift);
      // Packing saturates to 16 bits and undoes the split order. A large sum therefore stays large
      // and is clipped to maxVal, where a wrapped one could turn negative and end up as 0.
      __m256i v = _mm256_packs_epi32(lo, hi);
      if (LAST) v = clip16(v, maxVal);
      store16(dst + x, AVG ? average(load16(other + x), v) : v);
    }
    src += srcStride;
    dst += dstStride;
    if (AVG) other += otherStride;
  }
}

// Splits the block by columns: width 24 runs 16 columns here and 8 in the lower table, width 8
// goes there entirely. N and KIND must describe the same filter, since KIND alone selects the
// kernel for the remaining columns.
template <int N, int KIND, bool LAST>
void filterHor(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int16_t* coeff,
               int bitDepth) {
  const int w16 = width & ~15;
  if (w16 > 0)
    filterColumns<N, true, LAST, false>(src, srcStride, 1, nullptr, 0, dst, dstStride, w16, height, coeff, bitDepth);
  if (w16 < width)
    s_lower.filterHor[KIND][LAST](src + w16, srcStride, dst + w16, dstStride, width - w16, height, coeff, bitDepth);
}

// The same column loop as the horizontal filter, with the source stride as the tap distance. FIRST
// tells whether src holds samples or the intermediate output of a horizontal pass.
template <int N, int KIND, bool FIRST, bool LAST>
void filterVer(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int16_t* coeff,
               int bitDepth) {
  const int w16 = width & ~15;
  if (w16 > 0)
    filterColumns<N, FIRST, LAST, false>(src, srcStride, srcStride, nullptr, 0, dst, dstStride, w16, height, coeff,
                                         bitDepth);
  if (w16 < width)
    s_lower.filterVer[KIND][FIRST][LAST](src + w16, srcStride, dst + w16, dstStride, width - w16, height, coeff,
                                         bitDepth);
}

// Filters and averages in one go, so no buffer is needed for the second prediction. A horizontal
// pass always reads samples, hence FIRST is true. LAST is false because the average itself makes
// the conversion to samples.
template <int N, int KIND>
void filterHorAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride, int width,
                  int height, const int16_t* coeff, int bitDepth) {
  const int w16 = width & ~15;
  if (w16 > 0)
    filterColumns<N, true, false, true>(src, srcStride, 1, other, otherStride, dst, dstStride, w16, height, coeff,
                                        bitDepth);
  if (w16 < width)
    s_lower.filterHorAvg[KIND](src + w16, srcStride, other + w16, otherStride, dst + w16, dstStride, width - w16,
                               height, coeff, bitDepth);
}

// With FIRST false, src is the intermediate output of an earlier horizontal pass. other holds
// intermediate values in both cases, and dst receives samples.
template <int N, int KIND, bool FIRST>
void filterVerAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride, int width,
                  int height, const int16_t* coeff, int bitDepth) {
  const int w16 = width & ~15;
  if (w16 > 0)
    filterColumns<N, FIRST, false, true>(src, srcStride, srcStride, other, otherStride, dst, dstStride, w16, height,
                                         coeff, bitDepth);
  if (w16 < width)
    s_lower.filterVerAvg[KIND][FIRST](src + w16, srcStride, other + w16, otherStride, dst + w16, dstStride, width - w16,
                                      height, coeff, bitDepth);
}

// The indices are [KIND][FIRST][LAST], in the order the column remainders use on s_lower. A
// mismatch would scale the last columns of a block differently from the others.
template <int N, int KIND>
void registerFilters(TComKernels& k) {
  k.filterHor[KIND][0] = filterHor<N, KIND, false>;
  k.filterHor[KIND][1] = filterHor<N, KIND, true>;
  k.filterVer[KIND][0][0] = filterVer<N, KIND, false, false>;
  k.filterVer[KIND][0][1] = filterVer<N, KIND, false, true>;
  k.filterVer[KIND][1][0] = filterVer<N, KIND, true, false>;
  k.filterVer[KIND][1][1] = filterVer<N, KIND, true, true>;
  k.filterHorAvg[KIND] = filterHorAvg<N, KIND>;
  k.filterVerAvg[KIND][0] = filterVerAvg<N, KIND, false>;
  k.filterVerAvg[KIND][1] = filterVerAvg<N, KIND, true>;
}

// ---------------------------------------------------------------------------------------
// Copy stage, weighted prediction, reconstruction
// ---------------------------------------------------------------------------------------

// Runs vec(y, x) over the multiple-of-16 columns of every row; returns that width.
template <typename Vec>
inline int forEach16(int width, int height, Vec vec) {
  // Clears the low four bits: 40 becomes 32. Below 16 vec never runs and 0 is returned, so the
  // caller passes the entire block to the lower kernel.
  const int w16 = width & ~15;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < w16; x += 16) vec(y, x);
  return w16;
}

// Scales samples to 14 bits and subtracts 8192 to centre them on zero: at 8 bits, 255 becomes
// 16320 - 8192 = 8128.
void toIntermediate(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int bitDepth) {
  const __m128i shift = _mm_cvtsi32_si128(14 - bitDepth);
  const __m256i offset = _mm256_set1_epi16(8192);
  const int w16 = forEach16(width, height, [&](int y, int x) {
    store16(dst + y * dstStride + x,
            _mm256_sub_epi16(_mm256_sll_epi16(load16(src + y * srcStride + x), shift), offset));
  });
  if (w16 < width) s_lower.toIntermediate(src + w16, srcStride, dst + w16, dstStride, width - w16, height, bitDepth);
}

// Counterpart of the averaging filters for a prediction that needs no interpolation: src is
// converted in the register and averaged with other straight away.
void toIntermediateAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride,
                       int width, int height, int bitDepth) {
  const __m128i shift = _mm_cvtsi32_si128(14 - bitDepth);
  const __m256i offset = _mm256_set1_epi16(8192);
  const BiAverage average(bitDepth);
  const int w16 = forEach16(width, height, [&](int y, int x) {
    const __m256i v = _mm256_sub_epi16(_mm256_sll_epi16(load16(src + y * srcStride + x), shift), offset);
    store16(dst + y * dstStride + x, average(load16(other + y * otherStride + x), v));
  });
  if (w16 < width)
    s_lower.toIntermediateAvg(src + w16, srcStride, other + w16, otherStride, dst + w16, dstStride, width - w16, height,
                              bitDepth);
}

void toSamples(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int bitDepth) {
  const int s = 14 - bitDepth;
  // Without a shift of at least 1 the multiplier below would be 1 << 15, which turns negative in a
  // signed 16-bit lane, so such depths go to the lower kernel.
  if (s < 1) {
    s_lower.toSamples(src, srcStride, dst, dstStride, width, height, bitDepth);
    return;
  }
  // mulhrs computes (v * mul + 16384) >> 15, which for mul = 1 << (15 - s) equals the rounded
  // shift (v + (1 << (s - 1))) >> s. At 8 bits s is 6 and mul 512: -1792 gives -28, and adding the
  // base of 128 gives 100.
  const __m256i mul = _mm256_set1_epi16(static_cast<int16_t>(1 << (15 - s)));
  // 8192 is a multiple of 1 << s, so it can be added after the shift with the same result. Adding
  // it before could overflow the 16-bit lanes.
  const __m256i base = _mm256_set1_epi16(static_cast<int16_t>(8192 >> s));
  const __m256i maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  const int w16 = forEach16(width, height, [&](int y, int x) {
    const __m256i v = _mm256_mulhrs_epi16(load16(src + y * srcStride + x), mul);
    store16(dst + y * dstStride + x, clip16(_mm256_add_epi16(v, base), maxVal));
  });
  if (w16 < width) s_lower.toSamples(src + w16, srcStride, dst + w16, dstStride, width - w16, height, bitDepth);
}

void averageBi(const Pel* a, int aStride, const Pel* b, int bStride, Pel* dst, int dstStride, int width, int height,
               int bitDepth) {
  // The arithmetic must stay equal to that of BiAverage, as sh - 1 is 14 - bitDepth, or a block
  // would differ between averaging inside a filter and averaging afterwards.
  const int sh = 15 - bitDepth;
  const __m128i shift = _mm_cvtsi32_si128(sh);
  const __m256i offset = _mm256_set1_epi32(2 * 8192 + (1 << (sh - 1)));
  const __m256i maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  const int w16 = forEach16(width, height, [&](int y, int x) {
    const __m256i va = load16(a + y * aStride + x);
    const __m256i vb = load16(b + y * bStride + x);
    const __m256i lo = _mm256_sra_epi32(_mm256_add_epi32(_mm256_add_epi32(lo32(va), lo32(vb)), offset), shift);
    const __m256i hi = _mm256_sra_epi32(_mm256_add_epi32(_mm256_add_epi32(hi32(va), hi32(vb)), offset), shift);
    store16(dst + y * dstStride + x, clip16(_mm256_packs_epi32(lo, hi), maxVal));
  });
  if (w16 < width)
    s_lower.averageBi(a + w16, aStride, b + w16, bStride, dst + w16, dstStride, width - w16, height, bitDepth);
}

void weightUni(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int w0, int offset,
               int shift, int bitDepth) {
  // The weight's own shift is extended by the distance from 14 bits to the sample depth, so a
  // single shift does both: a shift of 6 at 8 bits gives s = 12.
  const int s = shift + 14 - bitDepth;
  const __m256i weight = _mm256_set1_epi32(pair16(w0, 0));
  // 8192 * w0 undoes the offset of the intermediate value after weighting. With w0 = 64 and s =
  // 12, -1792 gives (-114688 + 2048 + 524288) >> 12 = 100. The test on s avoids a negative shift
  // count.
  const __m256i vAdd = _mm256_set1_epi32((s >= 1 ? 1 << (s - 1) : 0) + 8192 * w0);
  const __m256i vOffset = _mm256_set1_epi32(offset);
  const __m128i vShift = _mm_cvtsi32_si128(s);
  const __m256i maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  const __m256i zero = _mm256_setzero_si256();
  const int w16 = forEach16(width, height, [&](int y, int x) {
    const __m256i v = load16(src + y * srcStride + x);
    // Pairing with zeros turns the multiply-add into a plain signed 16 by 16 to 32-bit
    // multiplication. The picture offset is added only after the shift, in sample units.
    __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(v, zero), weight);
    __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(v, zero), weight);
    lo = _mm256_add_epi32(_mm256_sra_epi32(_mm256_add_epi32(lo, vAdd), vShift), vOffset);
    hi = _mm256_add_epi32(_mm256_sra_epi32(_mm256_add_epi32(hi, vAdd), vShift), vOffset);
    store16(dst + y * dstStride + x, clip16(_mm256_packs_epi32(lo, hi), maxVal));
  });
  if (w16 < width)
    s_lower.weightUni(src + w16, srcStride, dst + w16, dstStride, width - w16, height, w0, offset, shift, bitDepth);
}

void weightBi(const Pel* src0, const Pel* src1, int srcStride, Pel* dst, int dstStride, int width, int height, int w0,
              int w1, int offset, int shift, int bitDepth) {
  const int s = shift + 14 - bitDepth;
  const __m256i weights = _mm256_set1_epi32(pair16(w0, w1));
  // offset is the sum of both lists' offsets and joins the rounding before the shift, so s must be
  // at least 1. With both weights 64, offset 0 and s = 13, -1792 and -1664 give (-221184 + 4096 +
  // 1048576) >> 13 = 101. The multiplication also suits a negative offset.
  const __m256i vAdd = _mm256_set1_epi32((offset + 1) * (1 << (s - 1)) + 8192 * (w0 + w1));
  const __m128i vShift = _mm_cvtsi32_si128(s);
  const __m256i maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  const int w16 = forEach16(width, height, [&](int y, int x) {
    const __m256i a = load16(src0 + y * srcStride + x);
    const __m256i b = load16(src1 + y * srcStride + x);
    __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights);
    __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights);
    lo = _mm256_sra_epi32(_mm256_add_epi32(lo, vAdd), vShift);
    hi = _mm256_sra_epi32(_mm256_add_epi32(hi, vAdd), vShift);
    store16(dst + y * dstStride + x, clip16(_mm256_packs_epi32(lo, hi), maxVal));
  });
  if (w16 < width)
    s_lower.weightBi(src0 + w16, src1 + w16, srcStride, dst + w16, dstStride, width - w16, height, w0, w1, offset,
                     shift, bitDepth);
}

void addClip(const Pel* pred, int predStride, const Pel* resi, int resiStride, Pel* dst, int dstStride, int width,
             int height, int bitDepth) {
  const __m256i maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  const int w16 = forEach16(width, height, [&](int y, int x) {
    // The addition saturates: a sum above 32767 stays there and is clipped to maxVal. A wrapping
    // one would turn negative and come out as 0.
    const __m256i v = _mm256_adds_epi16(load16(pred + y * predStride + x), load16(resi + y * resiStride + x));
    store16(dst + y * dstStride + x, clip16(v, maxVal));
  });
  if (w16 < width)
    s_lower.addClip(pred + w16, predStride, resi + w16, resiStride, dst + w16, dstStride, width - w16, height,
                    bitDepth);
}

// ---------------------------------------------------------------------------------------
// Sample adaptive offset
// ---------------------------------------------------------------------------------------

// Up to 8 offsets as 16-bit entries, in both 128-bit lanes (vpshufb looks up per lane).
inline __m256i offsetTable(const int* offsets, int n) {
  // Entries beyond n stay 0. The 16-byte alignment is required by _mm_load_si128.
  alignas(16) int16_t t[8] = {};
  for (int i = 0; i < n && i < 8; i++) t[i] = static_cast<int16_t>(offsets[i]);
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}
// vpshufb selects bytes, so index i becomes the byte pair 2i and 2i + 1: index 3 gives 0x0606 +
// 0x0100 = 0x0706. The index must lie in 0 to 7, the entries of one table.
inline __m256i lookup16(__m256i table, __m256i index) {
  const __m256i ctrl =
      _mm256_add_epi16(_mm256_mullo_epi16(index, _mm256_set1_epi16(0x0202)), _mm256_set1_epi16(0x0100));
  return _mm256_shuffle_epi8(table, ctrl);
}
// Sign of c - a per lane. A true comparison is -1, so a > c yields -1, c > a yields 0 - (-1) = 1,
// and equal values yield 0.
inline __m256i sign16(__m256i c, __m256i a) {
  return _mm256_sub_epi16(_mm256_cmpgt_epi16(a, c), _mm256_cmpgt_epi16(c, a));
}

template <int CLASS>
void saoEdge(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int* offsets,
             int bitDepth) {
  // Distance to one neighbour; the opposite one is at -a. The classes are horizontal, vertical and
  // the two diagonals, so src needs readable samples around the block. dst must be a separate
  // buffer, or neighbours would be compared after they had been changed.
  const int a = CLASS == 0 ? -1 : (CLASS == 1 ? -srcStride : (CLASS == 2 ? -srcStride - 1 : -srcStride + 1));
  const __m256i maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  const __m256i table = offsetTable(offsets, 5);
  const __m256i two = _mm256_set1_epi16(2);
  const int w16 = forEach16(width, height, [&](int y, int x) {
    const Pel* p = src + y * srcStride + x;
    const __m256i c = load16(p);
    // Two signs plus 2 give 0 to 4: 0 for a sample below both neighbours, 2 for a flat or steadily
    // rising one, 4 for a peak. offsets must be ordered by this value.
    const __m256i edge = _mm256_add_epi16(_mm256_add_epi16(sign16(c, load16(p + a)), sign16(c, load16(p - a))), two);
    store16(dst + y * dstStride + x, clip16(_mm256_add_epi16(clip16(c, maxVal), lookup16(table, edge)), maxVal));
  });
  if (w16 < width)
    s_lower.saoEdge[CLASS](src + w16, srcStride, dst + w16, dstStride, width - w16, height, offsets, bitDepth);
}

void saoBand(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int* offsets,
             int bitDepth) {
  const __m256i maxVal = _mm256_set1_epi16(static_cast<int16_t>((1 << bitDepth) - 1));
  // Splits the sample range into 32 equal bands by the top five bits: at 8 bits the shift is 3 and
  // sample 100 falls in band 12.
  const __m128i vShift = _mm_cvtsi32_si128(bitDepth - 5);
  // One table reaches eight 16-bit entries, so the 32 band offsets are spread over four; offsets
  // must have all 32.
  const __m256i t0 = offsetTable(offsets, 8), t1 = offsetTable(offsets + 8, 8);
  const __m256i t2 = offsetTable(offsets + 16, 8), t3 = offsetTable(offsets + 24, 8);
  const __m256i seven = _mm256_set1_epi16(7), fifteen = _mm256_set1_epi16(15);
  const __m256i twentyThree = _mm256_set1_epi16(23);
  const int w16 = forEach16(width, height, [&](int y, int x) {
    // Clipping comes first because it keeps the band number within 0 to 31.
    const __m256i c = clip16(load16(src + y * srcStride + x), maxVal);
    const __m256i band = _mm256_srl_epi16(c, vShift);
    const __m256i low = _mm256_and_si256(band, seven);
    __m256i off = lookup16(t0, low);
    // Each step overrides the previous ones for higher bands, so the thresholds must rise. Band 12
    // has low = 4: it starts with offsets[4], gets offsets[12] here since 12 > 7, and keeps it
    // through the next two steps.
    off = _mm256_blendv_epi8(off, lookup16(t1, low), _mm256_cmpgt_epi16(band, seven));
    off = _mm256_blendv_epi8(off, lookup16(t2, low), _mm256_cmpgt_epi16(band, fifteen));
    off = _mm256_blendv_epi8(off, lookup16(t3, low), _mm256_cmpgt_epi16(band, twentyThree));
    store16(dst + y * dstStride + x, clip16(_mm256_add_epi16(c, off), maxVal));
  });
  if (w16 < width) s_lower.saoBand(src + w16, srcStride, dst + w16, dstStride, width - w16, height, offsets, bitDepth);
}

// ---------------------------------------------------------------------------------------
// Dequantisation: eight levels at a time (see the SSE4.1 file).
// ---------------------------------------------------------------------------------------

void dequantFlat(const TCoeff* levels, TCoeff* out, int count, int scale, int shift) {
  // The product must fit 32 bits: -32768 * 65535 = -2147450880 still does, larger scales might
  // not. A count that isn't a multiple of 8 sends the entire call to the lower kernel, not just
  // the remainder.
  if (scale > 65535 || count % 8 != 0) {
    s_lower.dequantFlat(levels, out, count, scale, shift);
    return;
  }
  const __m256i lo = _mm256_set1_epi32(-32768), hi = _mm256_set1_epi32(32767);
  // The rounding term is half the divisor, so shift must be at least 1.
  const __m256i vScale = _mm256_set1_epi32(scale), add = _mm256_set1_epi32(1 << (shift - 1));
  const __m128i vShift = _mm_cvtsi32_si128(shift);
  for (int n = 0; n < count; n += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + n));
    // Levels are limited to 16 bits before the multiplication, which the bound on scale relies on.
    // The result is limited again when it is stored.
    v = _mm256_min_epi32(_mm256_max_epi32(v, lo), hi);
    v = _mm256_sra_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, vScale), add), vShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), _mm256_min_epi32(_mm256_max_epi32(v, lo), hi));
  }
}

}  // namespace

// Replaces entries of a table that the lower levels have already filled; entries not assigned here
// keep their kernel. Call it once per table, and only on a processor with AVX2.
void registerAvx2Kernels(TComKernels& k) {
  // The copy has to come before the assignments. Otherwise s_lower would hold the kernels of this
  // level, and a block 8 samples wide would make them call themselves without end.
  s_lower = k;
  // KIND 0 is the 8-tap filter and KIND 1 the 4-tap one; the lower table must use the same
  // numbering.
  registerFilters<8, 0>(k);
  registerFilters<4, 1>(k);
  k.toIntermediate = toIntermediate;
  k.toSamples = toSamples;
  k.toIntermediateAvg = toIntermediateAvg;
  k.averageBi = averageBi;
  k.weightUni = weightUni;
  k.weightBi = weightBi;
  k.addClip = addClip;
  k.saoEdge[0] = saoEdge<0>;
  k.saoEdge[1] = saoEdge<1>;
  k.saoEdge[2] = saoEdge<2>;
  k.saoEdge[3] = saoEdge<3>;
  k.saoBand = saoBand;
  k.dequantFlat = dequantFlat;
}
