/*
 * Turns a luma or chroma fractional position into a kernel call that filters one block in one
 * direction. The component functions pick the bit depth and the coefficient row and hand over to
 * filter(), or to filterCopy() at position 0; the Avg variants go through filterAvg(), which also
 * blends in a second block and ends in samples. The filter arithmetic itself is behind the
 * g_kernels function tables. A position that is fractional in both directions takes two calls,
 * horizontal with isLast false and then vertical with isFirst false, with the caller keeping the
 * intermediate plane between them.
 */
#include "TLibCommon/TComInterpolationFilter.h"

#include <cstring>

#include "TLibCommon/TComInterpolationFilterTables.h"
#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComRom.h"

void TComInterpolationFilter::filter(int bitDepth, int numTaps, const int16_t* coeff, bool vertical, const Pel* src,
                                     int srcStride, Pel* dst, int dstStride, int width, int height, bool isFirst,
                                     bool isLast) {
  // Intermediate values have 14-bit precision, so the scaling from samples, 14 - bitDepth, runs
  // from 6 bits at depth 8 down to 0 at depth 14; a deeper sample would make it negative.
  ALWAYS_ASSERT(bitDepth >= 8 && bitDepth <= 14);
  ALWAYS_ASSERT(numTaps == 8 || numTaps == 4 || numTaps == 2);
  // Index of the tap count in the kernel tables: 8 taps give 0, 4 give 1 and 2 give 2. filterAvg()
  // repeats this mapping, so keep both in step with the order of the tables.
  const int tapKind = numTaps == 8 ? 0 : (numTaps == 4 ? 1 : 2);
  if (vertical) {
    g_kernels.filterVer[tapKind][isFirst][isLast](src, srcStride, dst, dstStride, width, height, coeff, bitDepth);
  } else {
    // A horizontal pass always reads samples.
    ALWAYS_ASSERT(isFirst);
    // The horizontal table has no isFirst dimension, which is why the assert above must hold:
    // intermediate input would be treated as samples.
    g_kernels.filterHor[tapKind][isLast](src, srcStride, dst, dstStride, width, height, coeff, bitDepth);
  }
}

void TComInterpolationFilter::filterCopy(int bitDepth, const Pel* src, int srcStride, Pel* dst, int dstStride,
                                         int width, int height, bool isFirst, bool isLast) {
  // Equal flags mean input and output are of the same kind, both samples or both intermediate
  // values, so no value changes.
  if (isFirst == isLast) {
    for (int y = 0; y < height; y++) {
      // memmove allows source and destination to overlap within a row, in-place use included;
      // strides count Pels, while the length here is in bytes.
      std::memmove(dst, src, sizeof(Pel) * static_cast<size_t>(width));
      src += srcStride;
      dst += dstStride;
    }
  } else if (isFirst) {
    // At 8 bits a sample of 128 becomes 128 * 64 - 8192 = 0; the branch below takes 0 back to 128.
    g_kernels.toIntermediate(src, srcStride, dst, dstStride, width, height, bitDepth);
  } else {
    g_kernels.toSamples(src, srcStride, dst, dstStride, width, height, bitDepth);
  }
}

void TComInterpolationFilter::filterLumaHorizontal(const Pel* src, int srcStride, Pel* dst, int dstStride, int width,
                                                   int height, int frac, bool isLast, bool bilinear) {
  ALWAYS_ASSERT(frac >= 0 && frac < 4);
  // Position 0 is tested before bilinear, so that flag has no effect there, and the copy reads no
  // neighbouring samples, unlike a filter pass.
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
  // After a horizontal pass isFirst is false, so position 0 with isLast true still has work to do:
  // it converts the intermediate values back to samples.
  if (frac == 0) {
    filterCopy(g_lumaBitDepth, src, srcStride, dst, dstStride, width, height, isFirst, isLast);
  } else if (bilinear) {
    filter(g_lumaBitDepth, NTAPS_BILINEAR, g_lumaBilinearFilter[frac], true, src, srcStride, dst, dstStride, width,
           height, isFirst, isLast);
  } else {
    // The 8 taps reach from 3 rows above to 4 rows below, so for a block 8 rows high the preceding
    // horizontal pass must produce 15 rows, starting 3 rows up.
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

// There is no isLast parameter because dst receives samples on each path. At 8 bits, samples 128
// and 130 have the intermediate values 0 and 128; their mean, 64, becomes sample 129.
void TComInterpolationFilter::filterAvg(int bitDepth, int numTaps, const int16_t* coeff, bool vertical, const Pel* src,
                                        int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride,
                                        int width, int height, bool isFirst) {
  ALWAYS_ASSERT(bitDepth >= 8 && bitDepth <= 14);
  // A null coeff marks position 0 and is handled before numTaps is checked; vertical makes no
  // difference on this path.
  if (coeff == nullptr) {
    // Fractional position 0: samples to intermediate values, averaged.
    ALWAYS_ASSERT(isFirst);
    g_kernels.toIntermediateAvg(src, srcStride, other, otherStride, dst, dstStride, width, height, bitDepth);
    return;
  }
  ALWAYS_ASSERT(numTaps == 8 || numTaps == 4 || numTaps == 2);
  const int tapKind = numTaps == 8 ? 0 : (numTaps == 4 ? 1 : 2);
  if (vertical) {
    g_kernels.filterVerAvg[tapKind][isFirst](src, srcStride, other, otherStride, dst, dstStride, width, height, coeff,
                                             bitDepth);
  } else {
    ALWAYS_ASSERT(isFirst);
    g_kernels.filterHorAvg[tapKind](src, srcStride, other, otherStride, dst, dstStride, width, height, coeff, bitDepth);
  }
}

namespace {
// The coefficients of a luma or chroma position (null for position 0) and their count.
const int16_t* lumaCoefficients(int frac, bool bilinear, int& numTaps) {
  ALWAYS_ASSERT(frac >= 0 && frac < 4);
  numTaps = bilinear ? NTAPS_BILINEAR : NTAPS_LUMA;
  if (frac == 0) return nullptr;
  return bilinear ? g_lumaBilinearFilter[frac] : g_lumaFilter[frac];
}
const int16_t* chromaCoefficients(int frac, bool bilinear, int& numTaps) {
  ALWAYS_ASSERT(frac >= 0 && frac < 8);
  numTaps = bilinear ? NTAPS_BILINEAR : NTAPS_CHROMA;
  if (frac == 0) return nullptr;
  return bilinear ? g_chromaBilinearFilter[frac] : g_chromaFilter[frac];
}
}  // namespace

void TComInterpolationFilter::filterLumaHorizontalAvg(const Pel* src, int srcStride, const Pel* other, int otherStride,
                                                      Pel* dst, int dstStride, int width, int height, int frac,
                                                      bool bilinear) {
  int taps = 0;
  const int16_t* coeff = lumaCoefficients(frac, bilinear, taps);
  filterAvg(g_lumaBitDepth, taps, coeff, false, src, srcStride, other, otherStride, dst, dstStride, width, height,
            true);
}

void TComInterpolationFilter::filterLumaVerticalAvg(const Pel* src, int srcStride, const Pel* other, int otherStride,
                                                    Pel* dst, int dstStride, int width, int height, int frac,
                                                    bool isFirst, bool bilinear) {
  int taps = 0;
  const int16_t* coeff = lumaCoefficients(frac, bilinear, taps);
  filterAvg(g_lumaBitDepth, taps, coeff, true, src, srcStride, other, otherStride, dst, dstStride, width, height,
            isFirst);
}

void TComInterpolationFilter::filterChromaHorizontalAvg(const Pel* src, int srcStride, const Pel* other,
                                                        int otherStride, Pel* dst, int dstStride, int width, int height,
                                                        int frac, bool bilinear) {
  int taps = 0;
  const int16_t* coeff = chromaCoefficients(frac, bilinear, taps);
  filterAvg(g_chromaBitDepth, taps, coeff, false, src, srcStride, other, otherStride, dst, dstStride, width, height,
            true);
}

void TComInterpolationFilter::filterChromaVerticalAvg(const Pel* src, int srcStride, const Pel* other, int otherStride,
                                                      Pel* dst, int dstStride, int width, int height, int frac,
                                                      bool isFirst, bool bilinear) {
  int taps = 0;
  const int16_t* coeff = chromaCoefficients(frac, bilinear, taps);
  // With frac 0 coeff is null and isFirst must be true. A block whose vertical position is 0 but
  // whose horizontal one is not can be finished in one pass by filterChromaHorizontalAvg().
  filterAvg(g_chromaBitDepth, taps, coeff, true, src, srcStride, other, otherStride, dst, dstStride, width, height,
            isFirst);
}
