// Plain C versions of every sample kernel: the definition of what each computes. The
// SIMD versions (simd/) must give exactly these results for every input.
#include <cstring>

#include "TLibCommon/TComKernelStages.h"
#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComRomTables.h"

namespace {

inline Pel clipToBitDepth(int v, int maxVal) {
  return static_cast<Pel>(v < 0 ? 0 : (v > maxVal ? maxVal : v));
}

// ---------------------------------------------------------------------------------------
// Interpolation (H.265 8.5.3.3.3)
// ---------------------------------------------------------------------------------------

// Default weighted prediction of two intermediate values (H.265 8.5.3.3.4.2).
inline Pel averageOf(int a, int b, int bitDepth) {
  const int shift = 15 - bitDepth;
  return clipToBitDepth((a + b + 2 * 8192 + (1 << (shift - 1))) >> shift, (1 << bitDepth) - 1);
}

// One pass of an N-tap filter. With S the sum of coefficient x input along the direction:
//   first and last:  Clip((S + 32) >> 6)                           (one pass, samples out)
//   first only:      (S - (8192 << (bitDepth - 8))) >> (bitDepth - 8)  (intermediate out)
//   last only:       Clip((S + (1 << (19 - bitDepth)) + 524288) >> (20 - bitDepth))
//   neither:         S >> 6
// Each pass gives (S + offset) >> shift, its stage chosen by filterStage.
// AVG: the pass's intermediate values (LAST false) averaged with other's (averageOf).
template <int N, bool VERTICAL, bool FIRST, bool LAST, bool AVG>
void filterRows(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride, int width,
                int height, const int16_t* coeff, int bitDepth) {
  static_assert(!(AVG && LAST), "an averaged pass gives intermediate values to average");
  int c[N];
  for (int k = 0; k < N; k++) c[k] = coeff[k];
  const int step = VERTICAL ? srcStride : 1;
  src -= (N / 2 - 1) * step;

  int offset = 0;
  int shift = 0;
  filterStage(FIRST, LAST, bitDepth, offset, shift);
  const int maxVal = (1 << bitDepth) - 1;

  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const Pel* s = src + x;
      int sum = 0;
      for (int k = 0; k < N; k++) sum += c[k] * s[k * step];
      const int v = (sum + offset) >> shift;
      if (AVG)
        dst[x] = averageOf(other[x], static_cast<Pel>(v), bitDepth);
      else
        dst[x] = LAST ? clipToBitDepth(v, maxVal) : static_cast<Pel>(v);
    }
    src += srcStride;
    dst += dstStride;
    if (AVG) other += otherStride;
  }
}

template <int N, bool VERTICAL, bool FIRST, bool LAST>
void filterPass(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int16_t* coeff,
                int bitDepth) {
  filterRows<N, VERTICAL, FIRST, LAST, false>(src, srcStride, nullptr, 0, dst, dstStride, width, height, coeff,
                                              bitDepth);
}

template <int N, bool VERTICAL, bool FIRST>
void filterPassAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride, int width,
                   int height, const int16_t* coeff, int bitDepth) {
  filterRows<N, VERTICAL, FIRST, false, true>(src, srcStride, other, otherStride, dst, dstStride, width, height, coeff,
                                              bitDepth);
}

template <int N>
void registerFilters(TComKernels& k, int tapKind) {
  k.filterHor[tapKind][0] = filterPass<N, false, true, false>;
  k.filterHor[tapKind][1] = filterPass<N, false, true, true>;
  k.filterVer[tapKind][0][0] = filterPass<N, true, false, false>;
  k.filterVer[tapKind][0][1] = filterPass<N, true, false, true>;
  k.filterVer[tapKind][1][0] = filterPass<N, true, true, false>;
  k.filterVer[tapKind][1][1] = filterPass<N, true, true, true>;
  k.filterHorAvg[tapKind] = filterPassAvg<N, false, true>;
  k.filterVerAvg[tapKind][0] = filterPassAvg<N, true, false>;
  k.filterVerAvg[tapKind][1] = filterPassAvg<N, true, true>;
}

// s -> (s << (14 - bitDepth)) - 8192
void toIntermediate(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int bitDepth) {
  const int scale = 1 << (14 - bitDepth);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) dst[x] = static_cast<Pel>(src[x] * scale - 8192);
    src += srcStride;
    dst += dstStride;
  }
}

// averageOf(other, (s << (14 - bitDepth)) - 8192)
void toIntermediateAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride,
                       int width, int height, int bitDepth) {
  const int scale = 1 << (14 - bitDepth);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) dst[x] = averageOf(other[x], static_cast<Pel>(src[x] * scale - 8192), bitDepth);
    src += srcStride;
    other += otherStride;
    dst += dstStride;
  }
}

// v -> Clip((v + 8192 + round) >> (14 - bitDepth))
void toSamples(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int bitDepth) {
  const int shift = 14 - bitDepth;
  const int offset = 8192 + finalRounding(bitDepth);
  const int maxVal = (1 << bitDepth) - 1;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) dst[x] = clipToBitDepth((src[x] + offset) >> shift, maxVal);
    src += srcStride;
    dst += dstStride;
  }
}

// ---------------------------------------------------------------------------------------
// Weighted prediction (H.265 8.5.3.3.4.2 and 8.5.3.3.4.3)
// ---------------------------------------------------------------------------------------

// Sum of two intermediate predictions to samples (default weighted prediction).
void averageBi(const Pel* a, int aStride, const Pel* b, int bStride, Pel* dst, int dstStride, int width, int height,
               int bitDepth) {
  for (int y = 0; y < height; y++, a += aStride, b += bStride, dst += dstStride)
    for (int x = 0; x < width; x++) dst[x] = averageOf(a[x], b[x], bitDepth);
}

// H.265: ((p w0 + 2^(log2WD - 1)) >> log2WD) + o0, or p w0 + o0 when log2WD is 0, with
// log2WD = shift + 14 - bitDepth and p = intermediate + 8192.
void weightUni(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int w0, int offset,
               int shift, int bitDepth) {
  const int s = shift + 14 - bitDepth;
  const int add = (s >= 1 ? 1 << (s - 1) : 0) + 8192 * w0;
  const int maxVal = (1 << bitDepth) - 1;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) dst[x] = clipToBitDepth(((src[x] * w0 + add) >> s) + offset, maxVal);
    src += srcStride;
    dst += dstStride;
  }
}

// H.265: (p0 w0 + p1 w1 + ((o0 + o1 + 1) << log2WD)) >> (log2WD + 1) over 14-bit
// predictions p = intermediate + 8192, with log2WD + 1 = shift + 14 - bitDepth.
void weightBi(const Pel* src0, const Pel* src1, int srcStride, Pel* dst, int dstStride, int width, int height, int w0,
              int w1, int offset, int shift, int bitDepth) {
  const int s = shift + 14 - bitDepth;
  const int add = (offset + 1) * (1 << (s - 1)) + 8192 * (w0 + w1);
  const int maxVal = (1 << bitDepth) - 1;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) dst[x] = clipToBitDepth((src0[x] * w0 + src1[x] * w1 + add) >> s, maxVal);
    src0 += srcStride;
    src1 += srcStride;
    dst += dstStride;
  }
}

// ---------------------------------------------------------------------------------------
// Reconstruction
// ---------------------------------------------------------------------------------------

void addClip(const Pel* pred, int predStride, const Pel* resi, int resiStride, Pel* dst, int dstStride, int width,
             int height, int bitDepth) {
  const int maxVal = (1 << bitDepth) - 1;
  for (int y = 0; y < height; y++, pred += predStride, resi += resiStride, dst += dstStride)
    for (int x = 0; x < width; x++) dst[x] = clipToBitDepth(pred[x] + resi[x], maxVal);
}

// ---------------------------------------------------------------------------------------
// Sample adaptive offset (H.265 8.7.3)
// ---------------------------------------------------------------------------------------

inline int sign(int v) {
  return (v > 0) - (v < 0);
}

// Offsets of the neighbours a and b of each edge-offset class.
template <int CLASS>
void saoEdge(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int* offsets,
             int bitDepth) {
  const int a = CLASS == 0 ? -1 : (CLASS == 1 ? -srcStride : (CLASS == 2 ? -srcStride - 1 : -srcStride + 1));
  const int maxVal = (1 << bitDepth) - 1;
  for (int y = 0; y < height; y++, src += srcStride, dst += dstStride) {
    for (int x = 0; x < width; x++) {
      const int c = src[x];
      const int edge = 2 + sign(c - src[x + a]) + sign(c - src[x - a]);
      dst[x] = clipToBitDepth(clipToBitDepth(c, maxVal) + offsets[edge], maxVal);
    }
  }
}

void saoBand(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, const int* offsets,
             int bitDepth) {
  const int maxVal = (1 << bitDepth) - 1;
  const int shift = bitDepth - 5;
  for (int y = 0; y < height; y++, src += srcStride, dst += dstStride) {
    for (int x = 0; x < width; x++) {
      const int c = clipToBitDepth(src[x], maxVal);
      dst[x] = clipToBitDepth(c + offsets[c >> shift], maxVal);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Inverse transforms (H.265 8.6.4.2)
// ---------------------------------------------------------------------------------------

inline int clip16(int64_t v) {
  return v < -32768 ? -32768 : (v > 32767 ? 32767 : static_cast<int>(v));
}

// The 1D inverse DCT of N points (H.265 8.6.4.2) as an even/odd butterfly: the
// even-indexed coefficients form the N/2-point transform, the odd ones the
// antisymmetric half. Row k of the N-point matrix is row k * 32 / N of the 32-point
// one. Coefficients from 'limit' on are zero.
//
// Vertical form, for the columns of a block at once: row k of src (k * kStride) holds
// coefficient k of each of the W columns; y[i * W + j] receives output i of column j.
// The inner loops run along rows, so they vectorise.
template <int N, int W>
struct InvDctColumns {
  static void run(const int16_t* src, int kStride, int32_t* y, int limit) {
    int32_t even[N / 2 * W];
    int32_t odd[W];
    InvDctColumns<N / 2, W>::run(src, 2 * kStride, even, (limit + 1) >> 1);
    const int step = 32 / N;
    for (int i = 0; i < N / 2; i++) {
      for (int j = 0; j < W; j++) odd[j] = 0;
      for (int k = 1; k < limit; k += 2) {
        const int16_t m = g_dctMatrix32[k * step][i];
        const int16_t* s = src + k * kStride;
        for (int j = 0; j < W; j++) odd[j] += m * s[j];
      }
      const int32_t* e = even + i * W;
      int32_t* lo = y + i * W;
      int32_t* hi = y + (N - 1 - i) * W;
      for (int j = 0; j < W; j++) {
        lo[j] = e[j] + odd[j];
        hi[j] = e[j] - odd[j];
      }
    }
  }
};

template <int W>
struct InvDctColumns<1, W> {
  static void run(const int16_t* src, int, int32_t* y, int) {
    const int16_t m = g_dctMatrix32[0][0];
    for (int j = 0; j < W; j++) y[j] = m * src[j];
  }
};

// Horizontal form, for one row: c[k * stride] is coefficient k, y[x] output x. The
// inner loop runs along a matrix row.
template <int N>
struct InvDctRow {
  static void run(const int16_t* c, int stride, int32_t* y, int limit) {
    int32_t even[N / 2];
    int32_t odd[N / 2] = {};
    InvDctRow<N / 2>::run(c, 2 * stride, even, (limit + 1) >> 1);
    const int step = 32 / N;
    for (int k = 1; k < limit; k += 2) {
      const int16_t ck = c[k * stride];
      if (ck == 0) continue;
      const int16_t* row = g_dctMatrix32[k * step];
      for (int x = 0; x < N / 2; x++) odd[x] += row[x] * ck;
    }
    for (int x = 0; x < N / 2; x++) {
      y[x] = even[x] + odd[x];
      y[N - 1 - x] = even[x] - odd[x];
    }
  }
};

template <>
struct InvDctRow<1> {
  static void run(const int16_t* c, int, int32_t* y, int) { y[0] = g_dctMatrix32[0][0] * c[0]; }
};

// The 4-point DST-VII in both forms.
struct InvDstColumns {
  static void run(const int16_t* src, int kStride, int32_t* y, int) {
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
        y[i * 4 + j] = g_dstMatrix4[0][i] * src[j] + g_dstMatrix4[1][i] * src[kStride + j] +
                       g_dstMatrix4[2][i] * src[2 * kStride + j] + g_dstMatrix4[3][i] * src[3 * kStride + j];
  }
};

struct InvDstRow {
  static void run(const int16_t* c, int stride, int32_t* y, int) {
    for (int x = 0; x < 4; x++)
      y[x] = g_dstMatrix4[0][x] * c[0] + g_dstMatrix4[1][x] * c[stride] + g_dstMatrix4[2][x] * c[2 * stride] +
             g_dstMatrix4[3][x] * c[3 * stride];
  }
};

// The 2D inverse transform of an N x N block: the coefficients are taken to 16 bits,
// the columns are transformed and rounded with shift 7 and clipped to 16 bits, then
// the rows with shift2, clipped and written into the residual. Only rows up to the
// last non-zero one enter the first stage, only columns up to the last non-zero one
// the second.
template <int N, class Columns, class Row>
void inverse2D(const TCoeff* coeff, Pel* residual, int stride, int shift2) {
  int16_t block[N * N];
  int16_t colOr[N] = {};
  int rows = 0;
  for (int y = 0; y < N; y++) {
    int16_t rowOr = 0;
    for (int x = 0; x < N; x++) {
      const int16_t v = static_cast<int16_t>(clip16(coeff[y * N + x]));
      block[y * N + x] = v;
      rowOr |= v;
      colOr[x] |= v;
    }
    if (rowOr != 0) rows = y + 1;
  }
  if (rows == 0) {
    for (int y = 0; y < N; y++) std::memset(residual + y * stride, 0, N * sizeof(Pel));
    return;
  }
  int cols = 0;
  for (int x = 0; x < N; x++)
    if (colOr[x] != 0) cols = x + 1;

  int32_t sums[N * N];
  Columns::run(block, N, sums, rows);
  int16_t mid[N * N];
  for (int n = 0; n < N * N; n++) mid[n] = static_cast<int16_t>(clip16((sums[n] + 64) >> 7));

  const int add = 1 << (shift2 - 1);
  int32_t r[N];
  for (int y = 0; y < N; y++) {
    Row::run(mid + y * N, 1, r, cols);
    Pel* out = residual + y * stride;
    for (int x = 0; x < N; x++) out[x] = static_cast<Pel>(clip16((r[x] + add) >> shift2));
  }
}

// ---------------------------------------------------------------------------------------
// Dequantisation (H.265 8.6.3)
// ---------------------------------------------------------------------------------------

void dequantFlat(const TCoeff* levels, TCoeff* out, int count, int scale, int shift) {
  const int64_t add = int64_t(1) << (shift - 1);
  for (int n = 0; n < count; n++) {
    const int64_t level = levels[n] < -32768 ? -32768 : (levels[n] > 32767 ? 32767 : levels[n]);
    out[n] = clip16((level * scale + add) >> shift);
  }
}

// ---------------------------------------------------------------------------------------
// Deblocking (H.265 8.7.2.5)
// ---------------------------------------------------------------------------------------

inline int clip3(int lo, int hi, int v) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline int absValue(int v) {
  return v < 0 ? -v : v;
}

// One 4-line luma edge segment: src points at q0 of the first line; offset steps across
// the edge (towards q), step along it.
void lumaSegment(Pel* src, int offset, int step, int tc, int beta, bool noP, bool noQ, int maxVal) {
  // Sample i on the p (negative) or q side of line k.
  auto P = [&](int k, int i) -> Pel& { return src[k * step - (i + 1) * offset]; };
  auto Q = [&](int k, int i) -> Pel& { return src[k * step + i * offset]; };

  const int dp0 = absValue(P(0, 2) - 2 * P(0, 1) + P(0, 0));
  const int dq0 = absValue(Q(0, 2) - 2 * Q(0, 1) + Q(0, 0));
  const int dp3 = absValue(P(3, 2) - 2 * P(3, 1) + P(3, 0));
  const int dq3 = absValue(Q(3, 2) - 2 * Q(3, 1) + Q(3, 0));
  const int d0 = dp0 + dq0;
  const int d3 = dp3 + dq3;
  if (d0 + d3 >= beta) return;

  auto strongLine = [&](int k, int d) {
    return 2 * d < (beta >> 2) && absValue(P(k, 3) - P(k, 0)) + absValue(Q(k, 0) - Q(k, 3)) < (beta >> 3) &&
           absValue(P(k, 0) - Q(k, 0)) < ((5 * tc + 1) >> 1);
  };
  const bool strong = strongLine(0, d0) && strongLine(3, d3);
  const int sideThreshold = (beta + (beta >> 1)) >> 3;
  const bool filterP1 = dp0 + dp3 < sideThreshold;
  const bool filterQ1 = dq0 + dq3 < sideThreshold;
  const int tc2 = 2 * tc;
  const int tcHalf = tc >> 1;

  for (int k = 0; k < 4; k++) {
    const int p0 = P(k, 0), p1 = P(k, 1), p2 = P(k, 2), p3 = P(k, 3);
    const int q0 = Q(k, 0), q1 = Q(k, 1), q2 = Q(k, 2), q3 = Q(k, 3);
    if (strong) {
      if (!noP) {
        P(k, 0) = static_cast<Pel>(clip3(p0 - tc2, p0 + tc2, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3));
        P(k, 1) = static_cast<Pel>(clip3(p1 - tc2, p1 + tc2, (p2 + p1 + p0 + q0 + 2) >> 2));
        P(k, 2) = static_cast<Pel>(clip3(p2 - tc2, p2 + tc2, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3));
      }
      if (!noQ) {
        Q(k, 0) = static_cast<Pel>(clip3(q0 - tc2, q0 + tc2, (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3));
        Q(k, 1) = static_cast<Pel>(clip3(q1 - tc2, q1 + tc2, (p0 + q0 + q1 + q2 + 2) >> 2));
        Q(k, 2) = static_cast<Pel>(clip3(q2 - tc2, q2 + tc2, (p0 + q0 + q1 + 3 * q2 + 2 * q3 + 4) >> 3));
      }
    } else {
      int delta = (9 * (q0 - p0) - 3 * (q1 - p1) + 8) >> 4;
      if (absValue(delta) >= tc * 10) continue;
      delta = clip3(-tc, tc, delta);
      if (!noP) {
        P(k, 0) = clipToBitDepth(p0 + delta, maxVal);
        if (filterP1) {
          const int deltaP = clip3(-tcHalf, tcHalf, (((p2 + p0 + 1) >> 1) - p1 + delta) >> 1);
          P(k, 1) = clipToBitDepth(p1 + deltaP, maxVal);
        }
      }
      if (!noQ) {
        Q(k, 0) = clipToBitDepth(q0 - delta, maxVal);
        if (filterQ1) {
          const int deltaQ = clip3(-tcHalf, tcHalf, (((q2 + q0 + 1) >> 1) - q1 - delta) >> 1);
          Q(k, 1) = clipToBitDepth(q1 + deltaQ, maxVal);
        }
      }
    }
  }
}

void deblockLumaVertical(Pel* src, int stride, int tc, int beta, bool noP, bool noQ, int maxVal) {
  lumaSegment(src, 1, stride, tc, beta, noP, noQ, maxVal);
}

void deblockLumaHorizontal(Pel* src, int stride, int tc, int beta, bool noP, bool noQ, int maxVal) {
  lumaSegment(src, stride, 1, tc, beta, noP, noQ, maxVal);
}

}  // namespace

void filterLumaSegmentC(Pel* src, int offset, int step, int tc, int beta, bool noP, bool noQ, int maxVal) {
  lumaSegment(src, offset, step, tc, beta, noP, noQ, maxVal);
}

void registerCKernels(TComKernels& k) {
  registerFilters<8>(k, 0);
  registerFilters<4>(k, 1);
  registerFilters<2>(k, 2);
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
  k.invTransform[TComKernels::TRANSFORM_DST4] = inverse2D<4, InvDstColumns, InvDstRow>;
  k.invTransform[TComKernels::TRANSFORM_DCT4] = inverse2D<4, InvDctColumns<4, 4>, InvDctRow<4>>;
  k.invTransform[TComKernels::TRANSFORM_DCT8] = inverse2D<8, InvDctColumns<8, 8>, InvDctRow<8>>;
  k.invTransform[TComKernels::TRANSFORM_DCT16] = inverse2D<16, InvDctColumns<16, 16>, InvDctRow<16>>;
  k.invTransform[TComKernels::TRANSFORM_DCT32] = inverse2D<32, InvDctColumns<32, 32>, InvDctRow<32>>;
  k.dequantFlat = dequantFlat;
  k.deblockLuma[0] = deblockLumaVertical;
  k.deblockLuma[1] = deblockLumaHorizontal;
}
