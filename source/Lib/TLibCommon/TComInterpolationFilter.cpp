#include "TLibCommon/TComInterpolationFilter.h"

#include <cstring>

#include "TLibCommon/TComInterpolationFilterTables.h"
#include "TLibCommon/TComRom.h"

namespace {

// Rounding added before the final conversion of a 14-bit value to a sample of bitDepth
// bits (H.265 8.5.3.3.4.2: offset1 = 1 << (shift1 - 1), none when shift1 = 14 - bitDepth
// is 0).
inline int finalRounding(int bitDepth) {
  return bitDepth < 14 ? 1 << (13 - bitDepth) : 0;
}

template <int N, bool VERTICAL, bool FIRST, bool LAST>
void filterPass(int bitDepth, const int16_t* coeff, const Pel* src, int srcStride, Pel* dst, int dstStride, int width,
                int height) {
  int c[N];
  for (int k = 0; k < N; k++) c[k] = coeff[k];
  const int step = VERTICAL ? srcStride : 1;
  src -= (N / 2 - 1) * step;

  // With h the 14-bit value of a first pass (S >> (bitDepth - 8)) and the intermediate
  // h - 8192, the four stagings reduce to (S + offset) >> shift: a second pass over
  // intermediate values sums 64 x 8192 = 524288 less than over h.
  int offset = 0;
  int shift = 0;
  if (FIRST && LAST) {
    shift = 6;
    offset = finalRounding(bitDepth) * (1 << (bitDepth - 8));
  } else if (FIRST) {
    shift = bitDepth - 8;
    offset = -8192 * (1 << (bitDepth - 8));
  } else if (LAST) {
    shift = 20 - bitDepth;
    offset = 524288 + finalRounding(bitDepth) * 64;
  } else {
    shift = 6;
    offset = 0;
  }
  const int maxVal = (1 << bitDepth) - 1;

  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const Pel* s = src + x;
      int sum = 0;
      for (int k = 0; k < N; k++) sum += c[k] * s[k * step];
      int v = (sum + offset) >> shift;
      if (LAST) v = v < 0 ? 0 : (v > maxVal ? maxVal : v);
      dst[x] = static_cast<Pel>(v);
    }
    src += srcStride;
    dst += dstStride;
  }
}

template <int N, bool VERTICAL>
void dispatchStages(int bitDepth, const int16_t* coeff, const Pel* src, int srcStride, Pel* dst, int dstStride,
                    int width, int height, bool isFirst, bool isLast) {
  if (isFirst) {
    if (isLast)
      filterPass<N, VERTICAL, true, true>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height);
    else
      filterPass<N, VERTICAL, true, false>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height);
  } else {
    if (isLast)
      filterPass<N, VERTICAL, false, true>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height);
    else
      filterPass<N, VERTICAL, false, false>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height);
  }
}

}  // namespace

void TComInterpolationFilter::filter(int bitDepth, int numTaps, const int16_t* coeff, bool vertical, const Pel* src,
                                     int srcStride, Pel* dst, int dstStride, int width, int height, bool isFirst,
                                     bool isLast) {
  ALWAYS_ASSERT(bitDepth >= 8 && bitDepth <= 14);
  switch (numTaps) {
    case 8:
      if (vertical)
        dispatchStages<8, true>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
      else
        dispatchStages<8, false>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
      break;
    case 4:
      if (vertical)
        dispatchStages<4, true>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
      else
        dispatchStages<4, false>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
      break;
    case 2:
      if (vertical)
        dispatchStages<2, true>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
      else
        dispatchStages<2, false>(bitDepth, coeff, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
      break;
    default:
      ALWAYS_ASSERT(numTaps == 8 || numTaps == 4 || numTaps == 2);
  }
}

void TComInterpolationFilter::filterCopy(int bitDepth, const Pel* src, int srcStride, Pel* dst, int dstStride,
                                         int width, int height, bool isFirst, bool isLast) {
  if (isFirst == isLast) {
    for (int y = 0; y < height; y++) {
      std::memmove(dst, src, sizeof(Pel) * static_cast<size_t>(width));
      src += srcStride;
      dst += dstStride;
    }
  } else if (isFirst) {
    const int scale = 1 << (14 - bitDepth);
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) dst[x] = static_cast<Pel>(src[x] * scale - 8192);
      src += srcStride;
      dst += dstStride;
    }
  } else {
    const int shift = 14 - bitDepth;
    const int offset = 8192 + finalRounding(bitDepth);
    const int maxVal = (1 << bitDepth) - 1;
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        const int v = (src[x] + offset) >> shift;
        dst[x] = static_cast<Pel>(v < 0 ? 0 : (v > maxVal ? maxVal : v));
      }
      src += srcStride;
      dst += dstStride;
    }
  }
}

void TComInterpolationFilter::filterLumaHorizontal(const Pel* src, int srcStride, Pel* dst, int dstStride, int width,
                                                   int height, int frac, bool isLast, bool bilinear) {
  ALWAYS_ASSERT(frac >= 0 && frac < 4);
  if (frac == 0) {
    filterCopy(g_lumaBitDepth, src, srcStride, dst, dstStride, width, height, true, isLast);
  } else if (bilinear) {
    filter(g_lumaBitDepth, NTAPS_BILINEAR, g_lumaBilinearFilter[frac], false, src, srcStride, dst, dstStride, width,
           height, true, isLast);
  } else {
    filter(g_lumaBitDepth, NTAPS_LUMA, g_lumaFilter[frac], false, src, srcStride, dst, dstStride, width, height, true,
           isLast);
  }
}

void TComInterpolationFilter::filterLumaVertical(const Pel* src, int srcStride, Pel* dst, int dstStride, int width,
                                                 int height, int frac, bool isFirst, bool isLast, bool bilinear) {
  ALWAYS_ASSERT(frac >= 0 && frac < 4);
  if (frac == 0) {
    filterCopy(g_lumaBitDepth, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
  } else if (bilinear) {
    filter(g_lumaBitDepth, NTAPS_BILINEAR, g_lumaBilinearFilter[frac], true, src, srcStride, dst, dstStride, width,
           height, isFirst, isLast);
  } else {
    filter(g_lumaBitDepth, NTAPS_LUMA, g_lumaFilter[frac], true, src, srcStride, dst, dstStride, width, height, isFirst,
           isLast);
  }
}

void TComInterpolationFilter::filterChromaHorizontal(const Pel* src, int srcStride, Pel* dst, int dstStride, int width,
                                                     int height, int frac, bool isLast, bool bilinear) {
  ALWAYS_ASSERT(frac >= 0 && frac < 8);
  if (frac == 0) {
    filterCopy(g_chromaBitDepth, src, srcStride, dst, dstStride, width, height, true, isLast);
  } else if (bilinear) {
    filter(g_chromaBitDepth, NTAPS_BILINEAR, g_chromaBilinearFilter[frac], false, src, srcStride, dst, dstStride, width,
           height, true, isLast);
  } else {
    filter(g_chromaBitDepth, NTAPS_CHROMA, g_chromaFilter[frac], false, src, srcStride, dst, dstStride, width, height,
           true, isLast);
  }
}

void TComInterpolationFilter::filterChromaVertical(const Pel* src, int srcStride, Pel* dst, int dstStride, int width,
                                                   int height, int frac, bool isFirst, bool isLast, bool bilinear) {
  ALWAYS_ASSERT(frac >= 0 && frac < 8);
  if (frac == 0) {
    filterCopy(g_chromaBitDepth, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
  } else if (bilinear) {
    filter(g_chromaBitDepth, NTAPS_BILINEAR, g_chromaBilinearFilter[frac], true, src, srcStride, dst, dstStride, width,
           height, isFirst, isLast);
  } else {
    filter(g_chromaBitDepth, NTAPS_CHROMA, g_chromaFilter[frac], true, src, srcStride, dst, dstStride, width, height,
           isFirst, isLast);
  }
}
