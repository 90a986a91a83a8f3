/*
 * Widens 8-bit rows horizontally by 2 or 4 with linear, cubic or six-tap filters, and narrows a
 * row by 2. A caller gets a filter from selectUpsampleFilter and runs it on arrays of row
 * pointers, one row at a time. The widening filters keep source sample i at position factor x i
 * and compute the samples between it and its right neighbour. They go through rowBySample, which
 * handles samples near the row ends with clamped or reflected indexes and the rest with direct
 * ones. Widened rows must not overlap their source, because writing runs ahead of reading.
 */
#include "UpsampleFilters.h"

#include <algorithm>
#include <cstring>

namespace {

inline unsigned char clip255(int v) {
  return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Index clamped to the row.
inline int clampIndex(int i, int width) {
  return i < 0 ? 0 : (i >= width ? width - 1 : i);
}

// Index reflected about the end samples: -n becomes n, width-1+n becomes width-1-n.
inline int reflectIndex(int i, int width) {
  if (width == 1) return 0;
  if (i < 0) i = -i;
  if (i > width - 1) i = 2 * (width - 1) - i;
  // The clamp matters for very short rows: with width 2, index 3 reflects to -1 and is brought to
  // 0.
  return clampIndex(i, width);
}

// Half-sample between a[i] and a[i + 1] with taps (1, -5, 20, 20, -5, 1) / 32, the end samples
// repeated outside the row. i itself must lie in the row. On a step 0, 0, 0, 255, 255, 255 the sum
// is 16 x 255 = 4080, and (4080 + 16) >> 5 = 128.
inline int sixTapHalf(const unsigned char* a, int i, int width) {
  const int v = a[clampIndex(i - 2, width)] - 5 * a[clampIndex(i - 1, width)] + 20 * a[i] +
                20 * a[clampIndex(i + 1, width)] - 5 * a[clampIndex(i + 2, width)] + a[clampIndex(i + 3, width)];
  // The negative taps let the sum leave the byte range on either side, so the result is clipped,
  // not just cast.
  return clip255((v + 16) >> 5);
}

// Half-sample with taps (-1, 5, 5, -1) / 8, the row mirrored at its ends. Neighbours 0, 255, 255,
// 0 give (2550 + 4) >> 3 = 319, which is clipped to 255.
inline int cubicHalf(const unsigned char* a, int i, int width) {
  const int v =
      5 * a[i] + 5 * a[reflectIndex(i + 1, width)] - a[reflectIndex(i - 1, width)] - a[reflectIndex(i + 2, width)];
  return clip255((v + 4) >> 3);
}

// Works the samples 0 .. width-1 of a row, those in lo .. hi-1 (whose taps all lie in
// the row) with `interior`, the others with `edge` (the same filter with its indexes
// clamped or reflected).
template <typename Edge, typename Interior>
inline void rowBySample(int width, int lo, int hi, Edge edge, Interior interior) {
  // A row shorter than the filter can make hi smaller than lo; b is then raised to a and the
  // interior is empty. Six taps on width 4 give lo 2 and hi 1, so a = b = 2 and all four samples
  // go through edge.
  const int a = std::min(lo, width), b = std::max(a, hi);
  for (int i = 0; i < a; i++) edge(i);
  for (int i = a; i < b; i++) interior(i);
  for (int i = b; i < width; i++) edge(i);
}

// Must give the same result as sixTapHalf wherever both apply; it needs 2 <= i <= width - 4.
inline int sixTapInterior(const unsigned char* a, int i) {
  const int v = a[i - 2] - 5 * a[i - 1] + 20 * a[i] + 20 * a[i + 1] - 5 * a[i + 2] + a[i + 3];
  return clip255((v + 16) >> 5);
}

}  // namespace

void upsampleCopy(const unsigned char* const* src, unsigned char** dst, int width, int rows) {
  for (int y = 0; y < rows; y++) {
    if (src[y] != dst[y]) std::memmove(dst[y], src[y], static_cast<size_t>(width));
  }
}

void upsampleLinearX2(const unsigned char* const* src, unsigned char** dst, int width, int rows) {
  for (int y = 0; y < rows; y++) {
    const unsigned char* a = src[y];
    unsigned char* o = dst[y];
    auto sample = [&](int i, int n) {
      o[2 * i] = a[i];
      o[2 * i + 1] = static_cast<unsigned char>((a[i] + n + 1) >> 1);
    };
    // Only the last sample lacks a right neighbour; it is paired with itself, so its value is
    // repeated.
    rowBySample(
        width, 0, width - 1, [&](int i) { sample(i, a[clampIndex(i + 1, width)]); },
        [&](int i) { sample(i, a[i + 1]); });
  }
}

static void upsampleCubicX2Row(const unsigned char* a, unsigned char* o, int width) {
  auto sample = [&](int i, int h) {
    o[2 * i] = a[i];
    o[2 * i + 1] = static_cast<unsigned char>(h);
  };
  // The taps span i - 1 to i + 2, hence one edge sample on the left and two on the right.
  rowBySample(
      width, 1, width - 2, [&](int i) { sample(i, cubicHalf(a, i, width)); },
      [&](int i) { sample(i, clip255((5 * a[i] + 5 * a[i + 1] - a[i - 1] - a[i + 2] + 4) >> 3)); });
}

void upsampleCubicX2(const unsigned char* const* src, unsigned char** dst, int width, int rows) {
  for (int y = 0; y < rows; y++) upsampleCubicX2Row(src[y], dst[y], width);
}

void upsample6TapX2(const unsigned char* const* src, unsigned char** dst, int width, int rows) {
  for (int y = 0; y < rows; y++) upsampleRow6TapX2(src[y], dst[y], width);
}

void upsampleLinearX4(const unsigned char* const* src, unsigned char** dst, int width, int rows) {
  for (int y = 0; y < rows; y++) {
    const unsigned char* a = src[y];
    unsigned char* o = dst[y];
    // Weights 3:1, 1:1 and 1:3 between c and n, rounded: 10 and 20 give 10, 13, 15, 18. An average
    // of bytes stays a byte, so no clipping is needed.
    auto sample = [&](int i, int n) {
      const int c = a[i];
      o[4 * i] = static_cast<unsigned char>(c);
      o[4 * i + 1] = static_cast<unsigned char>((3 * c + n + 2) >> 2);
      o[4 * i + 2] = static_cast<unsigned char>((c + n + 1) >> 1);
      o[4 * i + 3] = static_cast<unsigned char>((c + 3 * n + 2) >> 2);
    };
    rowBySample(
        width, 0, width - 1, [&](int i) { sample(i, a[clampIndex(i + 1, width)]); },
        [&](int i) { sample(i, a[i + 1]); });
  }
}

void upsampleCubicX4(const unsigned char* const* src, unsigned char** dst, int width, int rows) {
  for (int y = 0; y < rows; y++) {
    const unsigned char* a = src[y];
    unsigned char* o = dst[y];
    // The quarter positions use taps (-9, 57, 19, -3) / 64 and their mirror image, the middle one
    // those of cubicHalf. A step 0, 0, 255, 255 gives 0, 64, 128, 191.
    auto sample = [&](int i, int p, int n, int nn) {
      const int c = a[i];
      o[4 * i] = static_cast<unsigned char>(c);
      o[4 * i + 1] = clip255((-9 * p + 57 * c + 19 * n - 3 * nn + 32) >> 6);
      o[4 * i + 2] = clip255((5 * c + 5 * n - p - nn + 4) >> 3);
      o[4 * i + 3] = clip255((-3 * p + 19 * c + 57 * n - 9 * nn + 32) >> 6);
    };
    rowBySample(
        width, 1, width - 2,
        [&](int i) {
          sample(i, a[reflectIndex(i - 1, width)], a[reflectIndex(i + 1, width)], a[reflectIndex(i + 2, width)]);
        },
        [&](int i) { sample(i, a[i - 1], a[i + 1], a[i + 2]); });
  }
}

void upsample6TapX4(const unsigned char* const* src, unsigned char** dst, int width, int rows) {
  for (int y = 0; y < rows; y++) {
    const unsigned char* a = src[y];
    unsigned char* o = dst[y];
    // h is the six-tap half-sample, already clipped; the quarter samples are its rounded averages
    // with the source sample on either side. With c = 0, h = 128 and n = 255 the output is 0, 64,
    // 128, 192.
    auto sample = [&](int i, int h, int n) {
      const int c = a[i];
      o[4 * i] = static_cast<unsigned char>(c);
      o[4 * i + 1] = static_cast<unsigned char>((h + c + 1) >> 1);
      o[4 * i + 2] = static_cast<unsigned char>(h);
      o[4 * i + 3] = static_cast<unsigned char>((h + n + 1) >> 1);
    };
    rowBySample(
        width, 2, width - 3, [&](int i) { sample(i, sixTapHalf(a, i, width), a[clampIndex(i + 1, width)]); },
        [&](int i) { sample(i, sixTapInterior(a, i), a[i + 1]); });
  }
}

void upsampleRow6TapX2(const unsigned char* src, unsigned char* dst, int width) {
  rowBySample(
      width, 2, width - 3,
      [&](int i) {
        dst[2 * i] = src[i];
        dst[2 * i + 1] = static_cast<unsigned char>(sixTapHalf(src, i, width));
      },
      [&](int i) {
        dst[2 * i] = src[i];
        dst[2 * i + 1] = static_cast<unsigned char>(sixTapInterior(src, i));
      });
}

void downsampleHorizontalBy2(const unsigned char* src, unsigned char* dst, int width) {
  // In place (dst == src) is allowed: output i/2 is written after inputs up to i
  // have been read, and later outputs read only inputs from i + 1 on.
  int prev = src[0];
  // The sum is truncated, not rounded: 10, 20, 30, 40 becomes 12, 30. An odd width writes (width +
  // 1) / 2 samples, and width must be at least 1.
  for (int i = 0; i < width; i += 2) {
    const int c = src[i];
    const int n = src[clampIndex(i + 1, width)];
    dst[i / 2] = clip255((prev + 2 * c + n) >> 2);
    prev = n;
  }
}

UpsampleFilter selectUpsampleFilter(unsigned int type, unsigned int factor) {
  // Factor 1 needs no interpolation, so type is ignored here, even one above 2.
  if (factor == 1) return upsampleCopy;
  // This check also keeps type inside the three-entry tables below.
  if (type > 2 || (factor != 2 && factor != 4)) return nullptr;
  static const UpsampleFilter x2[3] = {upsampleLinearX2, upsampleCubicX2, upsample6TapX2};
  static const UpsampleFilter x4[3] = {upsampleLinearX4, upsampleCubicX4, upsample6TapX4};
  return factor == 2 ? x2[type] : x4[type];
}
