// Separable fractional-sample interpolation (H.265 8.5.3.3.3): the 8-tap luma filter
// at quarter-sample and the 4-tap chroma filter at eighth-sample positions, and the
// 2-tap bi-linear filters of advanced residual prediction.
//
// Each call filters one pass in one direction. Its input is either a sample plane
// (isFirst) or the output of an earlier pass; its output is either samples of the
// component's bit depth (isLast) or intermediate values: 14-bit precision minus 8192,
// which fits a signed 16-bit plane. The horizontal filters always read samples. A
// fractional position of 0 runs the copy stage instead, which only converts between
// samples and intermediate values. The bit depth in force is g_lumaBitDepth for luma
// and g_chromaBitDepth for chroma.
//
// An N-tap filter at output position x reads source positions x - (N/2 - 1) .. x + N/2
// along its direction (the 2-tap filter: x and x + 1); the caller provides them.
#pragma once

#include "TLibCommon/CommonDef.h"

class TComInterpolationFilter {
public:
  TComInterpolationFilter() = delete;

  static void filterLumaHorizontal(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height,
                                   int frac, bool isLast, bool bilinear = false);
  static void filterLumaVertical(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height,
                                 int frac, bool isFirst, bool isLast, bool bilinear = false);
  static void filterChromaHorizontal(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height,
                                     int frac, bool isLast, bool bilinear = false);
  static void filterChromaVertical(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height,
                                   int frac, bool isFirst, bool isLast, bool bilinear = false);

  // The same passes ending default weighted bi-prediction (H.265 8.5.3.3.4.2): the pass's
  // intermediate values (those of isLast false) averaged with other's, the first list's
  // intermediate values; dst receives samples.
  static void filterLumaHorizontalAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst,
                                      int dstStride, int width, int height, int frac, bool bilinear = false);
  static void filterLumaVerticalAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst,
                                    int dstStride, int width, int height, int frac, bool isFirst,
                                    bool bilinear = false);
  static void filterChromaHorizontalAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst,
                                        int dstStride, int width, int height, int frac, bool bilinear = false);
  static void filterChromaVerticalAvg(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst,
                                      int dstStride, int width, int height, int frac, bool isFirst,
                                      bool bilinear = false);

  // Copy stage of fractional position 0: a plain copy when isFirst equals isLast,
  // samples to intermediate values (isFirst only) or back (isLast only).
  static void filterCopy(int bitDepth, const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height,
                         bool isFirst, bool isLast);

  // One pass of an N-tap filter (N = 8, 4 or 2) with the given coefficients at the given
  // bit depth; the four component functions above come down to this.
  static void filter(int bitDepth, int numTaps, const int16_t* coeff, bool vertical, const Pel* src, int srcStride,
                     Pel* dst, int dstStride, int width, int height, bool isFirst, bool isLast);
  // One averaged pass (as the Avg functions above); frac 0 converts samples (isFirst).
  static void filterAvg(int bitDepth, int numTaps, const int16_t* coeff, bool vertical, const Pel* src, int srcStride,
                        const Pel* other, int otherStride, Pel* dst, int dstStride, int width, int height,
                        bool isFirst);
};
