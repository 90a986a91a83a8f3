#include "TLibCommon/TComInterpolationFilter.h"

#include <cstring>

#include "TLibCommon/TComInterpolationFilterTables.h"
#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComRom.h"

void TComInterpolationFilter::filter(int bitDepth, int numTaps, const int16_t* coeff, bool vertical, const Pel* src,
                                     int srcStride, Pel* dst, int dstStride, int width, int height, bool isFirst,
                                     bool isLast) {
  ALWAYS_ASSERT(bitDepth >= 8 && bitDepth <= 14);
  ALWAYS_ASSERT(numTaps == 8 || numTaps == 4 || numTaps == 2);
  const int tapKind = numTaps == 8 ? 0 : (numTaps == 4 ? 1 : 2);
  if (vertical) {
    g_kernels.filterVer[tapKind][isFirst][isLast](src, srcStride, dst, dstStride, width, height, coeff, bitDepth);
  } else {
    // A horizontal pass always reads samples.
    ALWAYS_ASSERT(isFirst);
    g_kernels.filterHor[tapKind][isLast](src, srcStride, dst, dstStride, width, height, coeff, bitDepth);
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
    g_kernels.toIntermediate(src, srcStride, dst, dstStride, width, height, bitDepth);
  } else {
    g_kernels.toSamples(src, srcStride, dst, dstStride, width, height, bitDepth);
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
