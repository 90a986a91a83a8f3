// The inner loops of the synthesis engines that gain from vector instructions, each as a
// plain version (the reference, and the one used on processors without the extension)
// and, where it pays, an AVX2 version beside it that gives the same bytes. The table is
// chosen once, at the first call of CSynthesisKernels::get, from the processor's features.
#pragma once

#include <cstddef>
#include <cstdint>

// A warped sample of the 1D engine: Y, U, V and the depth level in one word (Y in the
// low byte, the level in the high byte).
inline uint32_t packSample(unsigned y, unsigned u, unsigned v, unsigned level) {
  return y | u << 8 | v << 16 | level << 24;
}
inline unsigned sampleByte(uint32_t s, int k) {
  return s >> (8 * k) & 0xFF;
}

// One row of the 1D engine's merging of the left (0) and right (1) warped views.
struct MergeRowArgs {
  const uint32_t* samples[2];    // packed Y, U, V, level
  const unsigned char* hole[2];  // 1 hole, 0 filled
  const float* z[2];
  const uint8_t* count[2];  // hole counts around each sample (merging option 2 only)
  unsigned char* outYuv[3];
  unsigned char* outHole;  // Y, U, V and Z are undefined where this is 1
  float* outZ;
  int width;
  int option;          // merging option
  int depthThreshold;  // 0..255
  int32_t holeLimit;   // blend when the hole counts differ by less; 0 never
  double weightLeft;   // blend weights
  double weightRight;
  bool positiveNearest;  // nearer is the smaller Z (else the larger)
};

// The target columns of one reference row of the 1D engine's warping. For sample x at
// level d: p = x U - disparityU[d] (U = 1 or 2, so this is (x - e) U exactly). With
// splatting the targets are floor(p) and ceil(p) (ceil first when upFirst), else
// floor(p + 0.5) twice (once with mode 0); a target outside 0..warpWidth-1 is -1.
// Splatting: mode 1 always; mode 2 for levels below `foreground`, labelled samples and
// the 30 samples at either end; modes 0 and 3 never.
struct WarpTargetsArgs {
  const unsigned char* depth;
  const unsigned char* labels;  // null: no labels
  const double* disparityU;     // 256 levels
  int refWidth;
  int warpWidth;
  int upsample;
  int foreground;
  int mode;
  bool upFirst;
  int32_t* first;
  int32_t* second;
};

// The single holes of a merged row of the 1D engine (a hole with filled samples on
// both sides) filled from the background side: for 0 < x < width-1, when hole[x] is 1
// and hole[x-1] and hole[x+1] are 0, dst[c][x] = src[c][x+1] if the right side is the
// background (z[x+1] >= z[x-1] when positiveNearest, else z[x-1] >= z[x+1]), else
// src[c][x-1]; every other sample is copied. run[x] = hole[x] & (hole[x-1] | hole[x+1])
// inside the row and hole[x] at either end: the holes left for the run filling. Holes
// are 0 or 1; width >= 3; dst is not src.
struct FillSingleHolesArgs {
  const unsigned char* hole;
  const float* z;
  const unsigned char* src[3];
  unsigned char* dst[3];
  unsigned char* run;
  int width;
  bool positiveNearest;
};

// One row of the general engine's projections through per-level homographies: for
// sample x of row y, with H the 3 x 3 matrix (row-major) of level levels[x],
// X = (H0 x + H1 y) + H2, Y = (H3 x + H4 y) + H5, W = (H6 x + H7 y) + H8;
// column = (scale X) / W + 0.5 and row = Y / W + 0.5, truncated toward zero. When
// -1 < column < cols and -1 < row < rows, outColumn[x] and outRow[x] take them, else
// outColumn[x] is -1 (and outRow[x] is undefined).
struct ProjectRowArgs {
  const double* homographies;  // 256 x 9
  const unsigned char* levels;
  int y;
  int width;
  double scale;
  int cols;
  int rows;
  int32_t* outColumn;
  int32_t* outRow;
};

class CSynthesisKernels {
public:
  typedef void (*MergeRow)(const MergeRowArgs& a);
  typedef void (*WarpTargets)(const WarpTargetsArgs& a);
  typedef void (*ProjectRow)(const ProjectRowArgs& a);
  typedef void (*FillSingleHoles)(const FillSingleHolesArgs& a);
  // out[x] = packSample(y[x], u[x], v[x], level[x]) for x < width.
  // count[x] = pad[x] + ... + pad[x + 2 reach - 1] in bytes (the caller keeps the sums
  // below 256) for x < width, reach 3, 6 or 12.
  typedef void (*WindowSums)(const uint8_t* pad, uint8_t* count, int width, int reach);
  typedef void (*PackRow)(const unsigned char* y, const unsigned char* u, const unsigned char* v,
                          const unsigned char* level, uint32_t* out, int width);
  // The median of every 3 x 3 neighbourhood of an 8-bit image, the border replicated
  // (cv::medianBlur with size 3); dst must not be src.
  typedef void (*Median3x3)(const unsigned char* src, ptrdiff_t srcStride, unsigned char* dst, ptrdiff_t dstStride,
                            int width, int height);
  // dst[i / 2] = (src[i-1] + 2 src[i] + src[i+1]) >> 2 for even i < width, indexes
  // clamped to the row; dst may be src.
  typedef void (*DownsampleRow)(const unsigned char* src, unsigned char* dst, int width);

  MergeRow mergeRow;
  WarpTargets warpTargets;
  ProjectRow projectRow;
  Median3x3 median3x3;
  DownsampleRow downsampleRow;
  FillSingleHoles fillSingleHoles;
  PackRow packRow;
  WindowSums windowSums;
  const char* name;

  // The table for this processor (AVX2 where it has it).
  static const CSynthesisKernels& get();
  static const CSynthesisKernels& plain();
  // Null when the processor or the build has no AVX2 version.
  static const CSynthesisKernels* avx2();
};
