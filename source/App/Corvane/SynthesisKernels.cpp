/*
 * Merges two warped views, works out warping targets and projections, fills single holes, packs
 * reference rows, counts holes, takes 3 x 3 medians and halves rows, with scalar and AVX2 versions
 * of the work. A plain kernel typically runs a range function over the whole row, while its AVX2
 * counterpart takes groups of 4, 8 or 32 samples and hands the remaining columns to the same range
 * function. A rule changed in one version therefore has to change in the other too, or results
 * would differ with the processor and within a single row. The kernels keep no state between calls
 * and work through their arguments. The tables at the end bundle one set of kernels each, and the
 * choice between them is made once, at the first request.
 */
#include "SynthesisKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "UpsampleFilters.h"

#if defined(__x86_64__) && defined(__GNUC__)
// The guard asks for 64-bit x86 and the GNU extensions because the code below relies on target
// attributes and the CPU builtins. Without it the vector kernels vanish and avx2() returns null,
// leaving the plain table.
#define CORVANE_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace {

// ---- Merging of the 1D engine's warped views ---------------------------------------

enum MergePick { PICK_LEFT, PICK_RIGHT, PICK_BLEND, PICK_HOLE };

// Decides where column x of the merged row comes from. Holes are settled first, so the depths,
// levels and counts are compared only where both views have a sample.
inline MergePick mergePick(const MergeRowArgs& a, int x) {
  const bool lh = a.hole[0][x] != 0, rh = a.hole[1][x] != 0;
  if (lh) return rh ? PICK_HOLE : PICK_RIGHT;
  if (rh) return PICK_LEFT;
  const float zl = a.z[0][x], zr = a.z[1][x];
  // Equal depths go to the left view whichever way the depth axis points; a NaN fails the
  // comparison and goes right. The vector version uses ordered compares to behave the same.
  const MergePick nearer = (a.positiveNearest ? zl <= zr : zr <= zl) ? PICK_LEFT : PICK_RIGHT;
  switch (a.option) {
    case 0:
      return nearer;
    case 1:
      return PICK_BLEND;
    case 2: {
      const int ll = static_cast<int>(sampleByte(a.samples[0][x], 3)),
                lr = static_cast<int>(sampleByte(a.samples[1][x], 3));
      // Levels further apart than the threshold are treated as two different surfaces, so they are
      // not blended. With a threshold of 5, levels 100 and 104 go on to the hole counts, while 100
      // and 106 give the nearer view.
      if (std::abs(ll - lr) > a.depthThreshold) return nearer;
      const int32_t gl = a.count[0][x], gr = a.count[1][x];
      // The limit is exclusive: with holeLimit 3, counts 2 and 4 blend, while 2 and 5 take the
      // left view, which has fewer holes around it. A limit of 0 rules out blending.
      if (std::abs(gl - gr) < a.holeLimit) return PICK_BLEND;
      return gl <= gr ? PICK_LEFT : PICK_RIGHT;
    }
    // An unknown option turns samples present in both views into holes; those seen in one view
    // have already been picked above.
    default:
      return PICK_HOLE;
  }
}

// Carries out the picks for columns begin to end - 1. It serves as the whole plain kernel and as
// the tail of the vector one.
void mergeRange(const MergeRowArgs& a, int begin, int end) {
  for (int x = begin; x < end; x++) {
    const MergePick pick = mergePick(a, x);
    if (pick == PICK_HOLE) {
      // The colours and depth of a hole are left as they were, whereas the vector loop stores a
      // blend there, so outHole must be consulted before either is used.
      a.outHole[x] = 1;
      continue;
    }
    a.outHole[x] = 0;
    if (pick == PICK_BLEND) {
      for (int c = 0; c < 3; c++) {
        const unsigned l = sampleByte(a.samples[0][x], c), r = sampleByte(a.samples[1][x], c);
        // The conversion truncates and does not clamp: halves of 101 and 104 give 102.5, stored as
        // 102. The weights have to keep the sum within a byte.
        a.outYuv[c][x] = static_cast<unsigned char>(a.weightLeft * l + a.weightRight * r);
      }
      a.outZ[x] = static_cast<float>(a.weightLeft * a.z[0][x] + a.weightRight * a.z[1][x]);
    } else {
      const int v = pick == PICK_LEFT ? 0 : 1;
      for (int c = 0; c < 3; c++) a.outYuv[c][x] = static_cast<unsigned char>(sampleByte(a.samples[v][x], c));
      a.outZ[x] = a.z[v][x];
    }
  }
}

void mergeRowPlain(const MergeRowArgs& a) {
  mergeRange(a, 0, a.width);
}

// ---- Target columns of the 1D engine's warping -------------------------------------

// floor(p), ceil(p) or floor(p + 0.5) when it lies in 0..W-1, else -1 (NaN too). The
// range is checked on p, so that the conversion to int is always defined.
inline int32_t floorColumn(double p, int W) {
  // Truncation equals floor here because negative values are turned away first. For W = 640, 639.9
  // gives 639, while 640.0 and -0.2 give -1.
  return (p >= 0.0 && p < W) ? static_cast<int32_t>(p) : -1;
}

inline int32_t ceilColumn(double p, int W) {
  // The bounds differ from those of the floor because the ceiling of anything above -1 is already
  // column 0, and anything above W - 1 would round up to W, outside the row.
  if (!(p > -1.0 && p <= W - 1)) return -1;
  const int32_t i = static_cast<int32_t>(p);
  // Truncation drops the fraction, and the comparison adds one where there was a positive one: 2.3
  // gives 2 + 1 = 3, 2.0 stays 2, and -0.4 gives 0.
  return i + (i < p);
}

// Gives each reference column up to two target columns, looking up the shift by its depth level.
// With x = 10, upsample 2 and a disparity of 3.25, p is 16.75: rounding gives 17, splatting gives
// 16 and 17.
void warpTargetsRange(const WarpTargetsArgs& a, int begin, int end) {
  const int W = a.warpWidth;
  for (int x = begin; x < end; x++) {
    const int d = a.depth[x];
    const double p = static_cast<double>(x * a.upsample) - a.disparityU[d];
    bool splat = a.mode == 1;
    if (a.mode == 2) {
      // In mode 2 a sample is splatted if its level is below the foreground bound, it is labelled,
      // or it lies near the row's ends. For a width of 100 the end zones are columns 0 to 29 and
      // 71 to 99. The labels are optional, hence the null test.
      splat = d < a.foreground || (a.labels && a.labels[x] != 0) || x < 30 || x > a.refWidth - 30;
    }
    if (!splat) {
      a.first[x] = floorColumn(p + 0.5, W);
      // Mode 0 has no second target; a rounded sample in another mode names the same column twice.
      a.second[x] = a.mode == 0 ? -1 : a.first[x];
    } else {
      const int32_t down = floorColumn(p, W), up = ceilColumn(p, W);
      // upFirst only swaps the order of the pair. On a whole position both entries are equal, and
      // near the borders one can be -1 while the other is valid: p = -0.4 gives -1 and 0.
      a.first[x] = a.upFirst ? up : down;
      a.second[x] = a.upFirst ? down : up;
    }
  }
}

void warpTargetsPlain(const WarpTargetsArgs& a) {
  warpTargetsRange(a, 0, a.refWidth);
}

// ---- Single holes of the 1D engine's merged rows ------------------------------------

// One plane, branch-free (holes are 0 or 1), so that the compiler vectorises it.
template <bool POSITIVE_NEAREST>
void fillSinglePlane(const FillSingleHolesArgs& a, int c, int begin, int end) {
  // __restrict promises that the output overlaps none of the inputs, so the planes cannot be
  // filled in place. Both neighbours are read, so the range must stay within columns 1 to width -
  // 2.
  const unsigned char* __restrict hole = a.hole;
  const float* __restrict z = a.z;
  const unsigned char* __restrict src = a.src[c];
  unsigned char* __restrict dst = a.dst[c];
  for (int x = begin; x < end; x++) {
    // The fill comes from the side that lies further back, since a gap opened by warping belongs
    // to the background. With POSITIVE_NEAREST that is the larger z: neighbours at 2.0 and 5.0
    // give the right one. Ties go right.
    const bool right = POSITIVE_NEAREST ? z[x + 1] >= z[x - 1] : z[x - 1] >= z[x + 1];
    // Flips the neighbours' flags with ^ 1, which works only for flags of exactly 0 or 1. Flags 0
    // 1 0 give 1, while 1 1 0 give 0 and leave the sample unfilled.
    const unsigned single = hole[x] & (hole[x - 1] ^ 1u) & (hole[x + 1] ^ 1u);
    const unsigned char before = src[x - 1], here = src[x], after = src[x + 1];
    const unsigned char fill = right ? after : before;
    dst[x] = single ? fill : here;
  }
}

// Testing the depth direction out here, once per plane, keeps the branch out of the inner loop.
void fillSingleRange(const FillSingleHolesArgs& a, int begin, int end) {
  for (int c = 0; c < 3; c++) {
    if (a.positiveNearest) {
      fillSinglePlane<true>(a, c, begin, end);
    } else {
      fillSinglePlane<false>(a, c, begin, end);
    }
  }
  const unsigned char* __restrict hole = a.hole;
  unsigned char* __restrict run = a.run;
  // Marks the holes still open: those with another hole beside them. It reads the original flags
  // of both neighbours, so run has to be a separate buffer from hole.
  for (int x = begin; x < end; x++) run[x] = static_cast<unsigned char>(hole[x] & (hole[x - 1] | hole[x + 1]));
}

// The end columns lack a neighbour on one side, so they are copied unfilled, and a hole there
// stays marked in run even if it stands alone. The width must be at least 1; at exactly 1 both
// ends are the same column.
void fillSingleEnds(const FillSingleHolesArgs& a) {
  const int last = a.width - 1;
  for (int c = 0; c < 3; c++) a.dst[c][0] = a.src[c][0], a.dst[c][last] = a.src[c][last];
  a.run[0] = a.hole[0];
  a.run[last] = a.hole[last];
}

void fillSingleHolesPlain(const FillSingleHolesArgs& a) {
  fillSingleEnds(a);
  fillSingleRange(a, 1, a.width - 1);
}

// ---- Packed reference rows of the 1D engine -----------------------------------------

void packRange(const unsigned char* y, const unsigned char* u, const unsigned char* v, const unsigned char* level,
               uint32_t* out, int begin, int end) {
  // The four bytes share one 32-bit word, Y lowest, then U, V and the level in the top byte. The
  // merging relies on that order when it shifts channels out.
  for (int x = begin; x < end; x++) out[x] = packSample(y[x], u[x], v[x], level[x]);
}

void packRowPlain(const unsigned char* y, const unsigned char* u, const unsigned char* v, const unsigned char* level,
                  uint32_t* out, int width) {
  packRange(y, u, v, level, out, 0, width);
}

// ---- Hole counts of the 1D engine's merging ------------------------------------------

template <int R>
void windowSumsRange(const uint8_t* __restrict pad, uint8_t* __restrict count, int begin, int end) {
  // Sums the 2R entries from pad[x] to pad[x + 2R - 1], so pad must be readable up to index width
  // + 2R - 2. With flags of 0 or 1 the largest sum is 24, for R = 12, which fits the byte.
  for (int x = begin; x < end; x++) {
    unsigned sum = 0;
    for (int k = 0; k < 2 * R; k++) sum += pad[x + k];
    count[x] = static_cast<uint8_t>(sum);
  }
}

// The reach becomes a template argument so that the inner loop has a fixed length. Values other
// than 3 and 6 are summed as 12.
void windowSumsPlain(const uint8_t* pad, uint8_t* count, int width, int reach) {
  switch (reach) {
    case 3:
      windowSumsRange<3>(pad, count, 0, width);
      break;
    case 6:
      windowSumsRange<6>(pad, count, 0, width);
      break;
    default:
      windowSumsRange<12>(pad, count, 0, width);
      break;
  }
}

// ---- Projections of the general engine ----------------------------------------------

void projectRange(const ProjectRowArgs& a, int begin, int end) {
  // Maps each pixel through the 3 x 3 matrix of its own depth level, stored as nine doubles row by
  // row, so homographies needs an entry for every level found in the row. Only the column is
  // multiplied by scale.
  const double y = a.y;
  for (int x = begin; x < end; x++) {
    const double* h = a.homographies + 9 * a.levels[x];
    const double X = h[0] * x + h[1] * y + h[2];
    const double Y = h[3] * x + h[4] * y + h[5];
    const double W = h[6] * x + h[7] * y + h[8];
    const double column = a.scale * X / W + 0.5, row = Y / W + 0.5;
    // The lower bound is -1, not 0, because the conversion truncates towards zero: a value of -0.7
    // lands in column 0. A zero W gives an infinity or NaN, which fails these tests before any
    // conversion to int.
    if (column > -1.0 && column < a.cols && row > -1.0 && row < a.rows) {
      a.outColumn[x] = static_cast<int32_t>(column);
      a.outRow[x] = static_cast<int32_t>(row);
    } else {
      // A column of -1 is the sign of a miss. The row is left unwritten here and set to -1 by the
      // vector loop, so it carries no meaning without a valid column.
      a.outColumn[x] = -1;
    }
  }
}

void projectRowPlain(const ProjectRowArgs& a) {
  projectRange(a, 0, a.width);
}

// ---- 3 x 3 median ------------------------------------------------------------------

inline void sort2(unsigned& a, unsigned& b) {
  // Both results are held in copies, because a is overwritten before b is set.
  const unsigned lo = std::min(a, b), hi = std::max(a, b);
  a = lo, b = hi;
}

// For 5, 9 and 7: min(5, 9) is 5, min(9, 7) is 7, and the larger of the two is 7.
inline unsigned median3(unsigned a, unsigned b, unsigned c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The median of nine values: the middle of the largest of the column minima, the median
// of the column medians and the smallest of the column maxima.
inline unsigned median9(unsigned a0, unsigned a1, unsigned a2, unsigned b0, unsigned b1, unsigned b2, unsigned c0,
                        unsigned c1, unsigned c2) {
  // Three exchanges sort a column of three: 9 4 1 becomes 4 9 1, then 4 1 9, then 1 4 9.
  sort2(a0, a1), sort2(a1, a2), sort2(a0, a1);
  sort2(b0, b1), sort2(b1, b2), sort2(b0, b1);
  sort2(c0, c1), sort2(c1, c2), sort2(c0, c1);
  // Columns sorted to 1 5 9, 2 3 4 and 6 7 8 give the largest minimum 6, the middle median 5 and
  // the smallest maximum 4, whose median is 5, the median of all nine.
  return median3(std::max(std::max(a0, b0), c0), median3(a1, b1, c1), std::min(std::min(a2, b2), c2));
}

// Row y's medians for the columns in [begin, end), rows and columns clamped.
void medianRowRange(const unsigned char* up, const unsigned char* row, const unsigned char* down, unsigned char* out,
                    int width, int begin, int end) {
  for (int x = begin; x < end; x++) {
    // At the row's ends the edge column stands in for the missing neighbour and so counts twice;
    // in a row of width 1 it counts three times.
    const int l = x > 0 ? x - 1 : 0, r = x + 1 < width ? x + 1 : width - 1;
    out[x] =
        static_cast<unsigned char>(median9(up[l], row[l], down[l], up[x], row[x], down[x], up[r], row[r], down[r]));
  }
}

void median3x3Plain(const unsigned char* src, ptrdiff_t srcStride, unsigned char* dst, ptrdiff_t dstStride, int width,
                    int height) {
  // The first and last rows serve as their own missing neighbour. The source must not be the
  // destination, as row y still reads row y - 1 unfiltered.
  for (int y = 0; y < height; y++) {
    const unsigned char* row = src + y * srcStride;
    const unsigned char* up = y > 0 ? row - srcStride : row;
    const unsigned char* down = y + 1 < height ? row + srcStride : row;
    medianRowRange(up, row, down, dst + y * dstStride, width, 0, width);
  }
}

#ifdef CORVANE_X86_KERNELS

// Lets these functions use AVX2 while the rest of the file is built for the baseline processor.
// The helpers carry the same attribute so that they can be inlined into the kernels. Running any
// of them needs the processor check made in avx2().
#define CORVANE_AVX2 __attribute__((target("avx2")))

// Reads exactly eight bytes, so a group ending at the last column does not run past the row, and
// widens them with zeros so that 255 stays positive in later signed compares.
CORVANE_AVX2 inline __m256i load8x32(const unsigned char* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

CORVANE_AVX2 inline __m256i load8Samples(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

CORVANE_AVX2 inline void store8x32(unsigned char* p, __m256i v) {
  // The two halves are packed as separate 128-bit registers, since a 256-bit pack works per lane
  // and would shuffle the order. The packs saturate, which leaves values of 0 to 255 unchanged.
  const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
}

// trunc(wl l + wr r) of eight samples, in double precision as the plain version.
CORVANE_AVX2 inline __m256i blend8(__m256i l, __m256i r, __m256d wl, __m256d wr) {
  // A register holds four doubles, so the eight samples go through in two halves. The cvtt
  // conversion truncates, like the cast in the scalar code.
  const __m256d l0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(l));
  const __m256d l1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(l, 1));
  const __m256d r0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(r));
  const __m256d r1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(r, 1));
  const __m128i b0 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(wl, l0), _mm256_mul_pd(wr, r0)));
  const __m128i b1 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(wl, l1), _mm256_mul_pd(wr, r1)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(b0), b1, 1);
}

// Widens to double for the sum and rounds back to float once at the end, in keeping with the
// colour blend.
CORVANE_AVX2 inline __m256 blendZ8(__m256 l, __m256 r, __m256d wl, __m256d wr) {
  const __m256d l0 = _mm256_cvtps_pd(_mm256_castps256_ps128(l)), l1 = _mm256_cvtps_pd(_mm256_extractf128_ps(l, 1));
  const __m256d r0 = _mm256_cvtps_pd(_mm256_castps256_ps128(r)), r1 = _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1));
  const __m128 b0 = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(wl, l0), _mm256_mul_pd(wr, r0)));
  const __m128 b1 = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(wl, l1), _mm256_mul_pd(wr, r1)));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(b0), b1, 1);
}

// Masks (all ones) of eight samples: take the left view, take the right view, blend;
// a sample in none of them is a hole.
struct MergeMasks8 {
  // The three masks do not overlap, so the order in which they are applied to a sample does not
  // matter.
  __m256i left, right, blend;
};

CORVANE_AVX2 inline MergeMasks8 mergeMasks8(const MergeRowArgs& a, int x) {
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
  const __m256i lh = _mm256_cmpgt_epi32(load8x32(a.hole[0] + x), zero);
  const __m256i rh = _mm256_cmpgt_epi32(load8x32(a.hole[1] + x), zero);
  // Despite its bitwise origin in the hole flags, this marks the samples present in both views:
  // neither lh nor rh is set.
  const __m256i both = _mm256_andnot_si256(_mm256_or_si256(lh, rh), ones);
  const __m256 zl = _mm256_loadu_ps(a.z[0] + x), zr = _mm256_loadu_ps(a.z[1] + x);
  const __m256i nearer =
      _mm256_castps_si256(a.positiveNearest ? _mm256_cmp_ps(zl, zr, _CMP_LE_OQ) : _mm256_cmp_ps(zr, zl, _CMP_LE_OQ));
  __m256i pickLeft = zero, blend = zero;
  switch (a.option) {
    case 0:
      pickLeft = nearer;
      break;
    case 1:
      blend = ones;
      break;
    case 2: {
      const __m256i levels = _mm256_abs_epi32(_mm256_sub_epi32(_mm256_srli_epi32(load8Samples(a.samples[0] + x), 24),
                                                               _mm256_srli_epi32(load8Samples(a.samples[1] + x), 24)));
      const __m256i far = _mm256_cmpgt_epi32(levels, _mm256_set1_epi32(a.depthThreshold));
      const __m256i gl = load8x32(a.count[0] + x), gr = load8x32(a.count[1] + x);
      const __m256i close =
          _mm256_cmpgt_epi32(_mm256_set1_epi32(a.holeLimit), _mm256_abs_epi32(_mm256_sub_epi32(gl, gr)));
      // AVX2 offers no less-or-equal compare for integers, so gl <= gr is formed as the negation
      // of gl > gr; a tie thus goes left, as in mergePick.
      const __m256i fewerLeft = _mm256_andnot_si256(_mm256_cmpgt_epi32(gl, gr), ones);
      // A level difference above the threshold overrides close hole counts, matching the order of
      // the tests in mergePick.
      blend = _mm256_andnot_si256(far, close);
      // Lanes that blend also get a value here, which has no effect because pick below leaves them
      // out.
      pickLeft = _mm256_blendv_epi8(fewerLeft, nearer, far);
      break;
    }
    default:
      // Samples of both views stay holes.
      return MergeMasks8{_mm256_andnot_si256(lh, rh), _mm256_andnot_si256(rh, lh), zero};
  }
  MergeMasks8 m;
  // Leaves the samples seen in both views and not blended. To them left and right add the samples
  // that the other view lacks; a hole in both views enters no mask.
  const __m256i pick = _mm256_andnot_si256(blend, both);
  m.left = _mm256_or_si256(_mm256_and_si256(rh, _mm256_andnot_si256(lh, ones)), _mm256_and_si256(pick, pickLeft));
  m.right = _mm256_or_si256(_mm256_and_si256(lh, _mm256_andnot_si256(rh, ones)), _mm256_andnot_si256(pickLeft, pick));
  m.blend = _mm256_and_si256(blend, both);
  return m;
}

// dst[j] = (a[2j-1] + 2 a[2j] + a[2j+1]) >> 2, sixteen at a time: the bytes from 2j-1
// on pair a[2j-1] with a[2j], those from 2j on pair a[2j] with a[2j+1].
CORVANE_AVX2 void downsampleRowAvx2(const unsigned char* src, unsigned char* dst, int width) {
  // Rounds up, so an odd width keeps its last sample as a centre: 5 inputs give 3 outputs.
  const int outputs = (width + 1) / 2;
  // When working in place the loop overwrites src[1] before the first output is computed, so both
  // of its inputs are saved here.
  const int first = width > 0 ? src[0] : 0, second = width > 1 ? src[1] : first;  // before any store
  int j = 1;
  if (width >= 2) {
    const __m256i low = _mm256_set1_epi16(0xFF);
    // The second load reaches src[2j + 31], hence the bound. In place, storing dst[j] to dst[j +
    // 15] cannot disturb the next group, whose reads start at 2j + 31.
    for (; 2 * j + 31 < width; j += 16) {
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * j - 1));
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * j));
      const __m256i prev = _mm256_and_si256(before, low), centre = _mm256_srli_epi16(before, 8);
      const __m256i next = _mm256_srli_epi16(at, 8);
      // The weighted sum is at most 4 x 255 = 1020, well within 16 bits.
      const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(prev, next), _mm256_slli_epi16(centre, 1));
      const __m256i v = _mm256_srli_epi16(sum, 2);
      // The pack leaves outputs 0-7 in the low lane and 8-15 in the high one, each twice; 0xD8
      // brings the two halves together in the low 128 bits.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm256_castsi256_si128(packed));
    }
  }
  // The first output (its left neighbour clamped) and the tail, one by one; every input
  // they read lies at or after 2j - 1, so working in place stays correct.
  if (outputs > 0) dst[0] = static_cast<unsigned char>((first + 2 * first + second) >> 2);
  for (; j < outputs; j++) {
    const int i = 2 * j;
    // Past the end the last sample is repeated. For width 5 the output j = 2 has its centre at 4,
    // and src[4] is also its right neighbour.
    const int n = i + 1 < width ? src[i + 1] : src[width - 1];
    dst[j] = static_cast<unsigned char>((src[i - 1] + 2 * src[i] + n) >> 2);
  }
}

// Column of each of four rounded positions r (floor, ceil or floor(p + 0.5) of p) when
// `valid`, else -1.
CORVANE_AVX2 inline __m128i columns4(__m256d r, __m256d valid) {
  // The -1 is blended in before the conversion, because a NaN or a value too large for an int
  // would convert to INT_MIN rather than to the -1 that marks no target.
  return _mm256_cvttpd_epi32(_mm256_blendv_pd(_mm256_set1_pd(-1.0), r, valid));
}

CORVANE_AVX2 void warpTargetsAvx2(const WarpTargetsArgs& a) {
  const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5), minusOne = _mm256_set1_pd(-1.0);
  const __m256d width = _mm256_set1_pd(a.warpWidth), last = _mm256_set1_pd(a.warpWidth - 1);
  const __m128i foreground = _mm_set1_epi32(a.foreground), lowEnd = _mm_set1_epi32(30);
  const __m128i highEnd = _mm_set1_epi32(a.refWidth - 30), step = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i upsample = _mm_set1_epi32(a.upsample);
  // Locals: the stores of the targets could otherwise alias the fields of `a`.
  const unsigned char* const depth = a.depth;
  const unsigned char* const labels = a.labels;
  const double* const disparityU = a.disparityU;
  int32_t* const firstOut = a.first;
  int32_t* const secondOut = a.second;
  const int refWidth = a.refWidth, mode = a.mode;
  const bool upFirst = a.upFirst;
  int x = 0;
  for (; x + 4 <= refWidth; x += 4) {
    int32_t four;
    // Copies four levels at once without assuming that the pointer is aligned for an int.
    std::memcpy(&four, depth + x, 4);
    const __m128i d = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
    const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), step);
    const __m256d e = _mm256_setr_pd(disparityU[depth[x]], disparityU[depth[x + 1]], disparityU[depth[x + 2]],
                                     disparityU[depth[x + 3]]);
    // The product is formed in integers and then converted, as in the scalar expression, so both
    // versions start from the same p.
    const __m256d p = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_mullo_epi32(xs, upsample)), e);
    const __m256d q = _mm256_add_pd(p, half);
    // The range test is made on p + 0.5 itself, before the floor, mirroring floorColumn(p + 0.5,
    // W).
    const __m128i round = columns4(
        _mm256_floor_pd(q), _mm256_and_pd(_mm256_cmp_pd(q, zero, _CMP_GE_OQ), _mm256_cmp_pd(q, width, _CMP_LT_OQ)));
    __m128i splat = _mm_set1_epi32(mode == 1 ? -1 : 0);
    if (mode == 2) {
      __m128i labelled = _mm_setzero_si128();
      if (labels) {
        std::memcpy(&four, labels + x, 4);
        labelled = _mm_cmpgt_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)), _mm_setzero_si128());
      }
      splat = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(d, foreground), labelled),
                           _mm_or_si128(_mm_cmplt_epi32(xs, lowEnd), _mm_cmpgt_epi32(xs, highEnd)));
    }
    __m128i first = round, second = mode == 0 ? _mm_set1_epi32(-1) : round;
    // The floor and ceiling pair is worked out only if at least one of the four samples is
    // splatted; the blends below then replace just those lanes.
    if (_mm_movemask_epi8(splat) != 0) {
      const __m128i down = columns4(
          _mm256_floor_pd(p), _mm256_and_pd(_mm256_cmp_pd(p, zero, _CMP_GE_OQ), _mm256_cmp_pd(p, width, _CMP_LT_OQ)));
      const __m128i up = columns4(
          _mm256_ceil_pd(p), _mm256_and_pd(_mm256_cmp_pd(p, minusOne, _CMP_GT_OQ), _mm256_cmp_pd(p, last, _CMP_LE_OQ)));
      first = _mm_blendv_epi8(first, upFirst ? up : down, splat);
      second = _mm_blendv_epi8(second, upFirst ? down : up, splat);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(firstOut + x), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(secondOut + x), second);
  }
  warpTargetsRange(a, x, refWidth);
}

// Four samples at a time: the nine coefficients broadcast when the four share a level
// (the common case in depth maps), else gathered per lane.
CORVANE_AVX2 void projectRowAvx2(const ProjectRowArgs& a) {
  const __m256d y = _mm256_set1_pd(a.y), scale = _mm256_set1_pd(a.scale), half = _mm256_set1_pd(0.5);
  const __m256d minusOne = _mm256_set1_pd(-1.0), cols = _mm256_set1_pd(a.cols), rows = _mm256_set1_pd(a.rows);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  int x = 0;
  for (; x + 4 <= a.width; x += 4) {
    uint32_t four;
    std::memcpy(&four, a.levels + x, 4);
    __m256d h[9];
    // Multiplying a byte by 0x01010101 repeats it four times, so the test holds only when all four
    // levels agree: level 7 gives 0x07070707.
    if (four == (four & 0xFF) * 0x01010101u) {
      const double* m = a.homographies + 9 * (four & 0xFF);
      for (int k = 0; k < 9; k++) h[k] = _mm256_broadcast_sd(m + k);
    } else {
      // Each index is 9 times the level, the offset of its matrix in doubles; gathering from
      // homographies + k then fetches coefficient k for the four lanes.
      const __m128i index =
          _mm_mullo_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(four))), _mm_set1_epi32(9));
      for (int k = 0; k < 9; k++)
        h[k] = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), a.homographies + k, index, all, 8);
    }
    const __m256d xs = _mm256_add_pd(_mm256_set1_pd(x), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
    const __m256d X = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h[0], xs), _mm256_mul_pd(h[1], y)), h[2]);
    const __m256d Y = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h[3], xs), _mm256_mul_pd(h[4], y)), h[5]);
    const __m256d W = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h[6], xs), _mm256_mul_pd(h[7], y)), h[8]);
    const __m256d column = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(scale, X), W), half);
    const __m256d row = _mm256_add_pd(_mm256_div_pd(Y, W), half);
    const __m256d inside = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(column, minusOne, _CMP_GT_OQ), _mm256_cmp_pd(column, cols, _CMP_LT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(row, minusOne, _CMP_GT_OQ), _mm256_cmp_pd(row, rows, _CMP_LT_OQ)));
    // Lanes outside the image, including those with a NaN, get -1 before the conversion, for the
    // column and the row alike.
    const __m128i c = _mm256_cvttpd_epi32(_mm256_blendv_pd(minusOne, column, inside));
    const __m128i r = _mm256_cvttpd_epi32(_mm256_blendv_pd(minusOne, row, inside));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a.outColumn + x), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a.outRow + x), r);
  }
  projectRange(a, x, a.width);
}

// Keeps the minimum aside until b has been computed from the old a.
CORVANE_AVX2 inline void sort2x32(__m256i& a, __m256i& b) {
  const __m256i lo = _mm256_min_epu8(a, b);
  b = _mm256_max_epu8(a, b);
  a = lo;
}

CORVANE_AVX2 inline __m256i median3x32(__m256i a, __m256i b, __m256i c) {
  return _mm256_max_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(_mm256_max_epu8(a, b), c));
}

// Thirty-two medians a time over the columns whose neighbours are inside the row, as
// the plain version: columns sorted, then the middle of max-of-minima, median-of-medians
// and min-of-maxima.
CORVANE_AVX2 inline void median32(const unsigned char* up, const unsigned char* row, const unsigned char* down,
                                  unsigned char* out, int x) {
  // These begin as the upper, current and lower rows at columns x - 1 + k, and turn into the
  // minimum, median and maximum of each column once sorted. The loads span x - 1 to x + 32, so x
  // must lie between 1 and width - 33.
  __m256i lo[3], mid[3], hi[3];
  for (int k = 0; k < 3; k++) {
    lo[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(up + x - 1 + k));
    mid[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x - 1 + k));
    hi[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(down + x - 1 + k));
    sort2x32(lo[k], mid[k]), sort2x32(mid[k], hi[k]), sort2x32(lo[k], mid[k]);
  }
  const __m256i maxLo = _mm256_max_epu8(_mm256_max_epu8(lo[0], lo[1]), lo[2]);
  const __m256i minHi = _mm256_min_epu8(_mm256_min_epu8(hi[0], hi[1]), hi[2]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                      median3x32(maxLo, median3x32(mid[0], mid[1], mid[2]), minHi));
}

// Thirty-two medians a time over the columns whose neighbours are inside the row, as
// the plain version: columns sorted, then the middle of max-of-minima, median-of-medians
// and min-of-maxima. The last group is moved back to end at column width-2 (some
// outputs are then written twice, with the same values).
CORVANE_AVX2 void median3x3Avx2(const unsigned char* src, ptrdiff_t srcStride, unsigned char* dst, ptrdiff_t dstStride,
                                int width, int height) {
  for (int y = 0; y < height; y++) {
    const unsigned char* row = src + y * srcStride;
    const unsigned char* up = y > 0 ? row - srcStride : row;
    const unsigned char* down = y + 1 < height ? row + srcStride : row;
    unsigned char* out = dst + y * dstStride;
    // A group needs 32 inner columns plus a neighbour on each side, 34 in all; narrower rows take
    // the scalar path.
    if (width < 34) {
      medianRowRange(up, row, down, out, width, 0, width);
      continue;
    }
    for (int x = 1;; x += 32) {
      // For width 70 the groups start at 1, 33 and then 37 instead of 65, so the last one ends at
      // column 68. The overlap is harmless because the inputs are not modified.
      x = std::min(x, width - 33);
      median32(up, row, down, out, x);
      if (x == width - 33) break;
    }
    // The two end columns need clamped neighbours, which the vector loads cannot supply.
    medianRowRange(up, row, down, out, width, 0, 1);
    medianRowRange(up, row, down, out, width, width - 1, width);
  }
}

// HALVES: weights of one half each (a virtual camera halfway), where the blend of the
// colours is exactly (l + r) / 2; a template parameter, so that the other blend is not
// worked out beside it and thrown away.
template <bool HALVES>
CORVANE_AVX2 void mergeRowsAvx2(const MergeRowArgs& args) {
  // A local copy: the byte stores could otherwise alias the caller's record, whose
  // pointers would then be read again every eight samples.
  const MergeRowArgs a = args;
  const __m256d wl = _mm256_set1_pd(a.weightLeft), wr = _mm256_set1_pd(a.weightRight);
  const __m256i one = _mm256_set1_epi32(1);
  int x = 0;
  for (; x + 8 <= a.width; x += 8) {
    const MergeMasks8 m = mergeMasks8(a, x);
    const __m256i filled = _mm256_or_si256(_mm256_or_si256(m.left, m.right), m.blend);
    // Turns the masks into flags of exactly 0 or 1, the form the single-hole filling depends on.
    store8x32(a.outHole + x, _mm256_andnot_si256(filled, one));
    const __m256i sl = load8Samples(a.samples[0] + x), sr = load8Samples(a.samples[1] + x);
    const __m256i low = _mm256_set1_epi32(0xFF);
    for (int c = 0; c < 3; c++) {
      const __m128i shift = _mm_cvtsi32_si128(8 * c);
      const __m256i l = _mm256_and_si256(_mm256_srl_epi32(sl, shift), low);
      const __m256i r = _mm256_and_si256(_mm256_srl_epi32(sr, shift), low);
      // For half weights the integer shift equals the truncated blend: 101 and 104 sum to 205, and
      // 205 >> 1 is 102.
      const __m256i blended = HALVES ? _mm256_srli_epi32(_mm256_add_epi32(l, r), 1) : blend8(l, r, wl, wr);
      // A hole has no mask set and so receives the blended value, which outHole marks as
      // meaningless.
      const __m256i v = _mm256_blendv_epi8(_mm256_blendv_epi8(blended, r, m.right), l, m.left);
      store8x32(a.outYuv[c] + x, v);
    }
    const __m256 zl = _mm256_loadu_ps(a.z[0] + x), zr = _mm256_loadu_ps(a.z[1] + x);
    const __m256 z = _mm256_blendv_ps(_mm256_blendv_ps(blendZ8(zl, zr, wl, wr), zr, _mm256_castsi256_ps(m.right)), zl,
                                      _mm256_castsi256_ps(m.left));
    _mm256_storeu_ps(a.outZ + x, z);
  }
  mergeRange(a, x, a.width);
}

CORVANE_AVX2 void mergeRowAvx2(const MergeRowArgs& a) {
  // The comparison is exact because the shift is right only for weights of one half; any other
  // pair goes through the double-precision blend.
  if (a.weightLeft == 0.5 && a.weightRight == 0.5) {
    mergeRowsAvx2<true>(a);
  } else {
    mergeRowsAvx2<false>(a);
  }
}

// All ones in the bytes of samples x .. x+31 whose right side is the background.
CORVANE_AVX2 inline __m256i rightIsBackground32(const FillSingleHolesArgs& a, int x) {
  __m256i m[4];
  for (int k = 0; k < 4; k++) {
    // The depths one column to the left and to the right of each sample, so x must be at least 1
    // and z readable up to x + 32.
    const __m256 l = _mm256_loadu_ps(a.z + x + 8 * k - 1), r = _mm256_loadu_ps(a.z + x + 8 * k + 1);
    m[k] = _mm256_castps_si256(a.positiveNearest ? _mm256_cmp_ps(r, l, _CMP_GE_OQ) : _mm256_cmp_ps(l, r, _CMP_GE_OQ));
  }
  // The packs interleave groups of four per 128-bit lane; the permutation restores them.
  const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(m[0], m[1]), _mm256_packs_epi32(m[2], m[3]));
  // After the packs the groups stand in the order 0-3, 8-11, 16-19, 24-27, 4-7, 12-15, 20-23,
  // 28-31; the indices 0, 4, 1, 5, ... put them back in sequence.
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

CORVANE_AVX2 inline __m256i load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

CORVANE_AVX2 void fillSingleHolesAvx2(const FillSingleHolesArgs& args) {
  const FillSingleHolesArgs a = args;  // a local copy, as in the merging
  fillSingleEnds(a);
  const __m256i zero = _mm256_setzero_si256();
  int x = 1;
  // Loading the right neighbours reaches column x + 32, which must not pass width - 1.
  for (; x + 32 <= a.width - 1; x += 32) {
    const __m256i h = load32(a.hole + x), before = load32(a.hole + x - 1), after = load32(a.hole + x + 1);
    // Finds holes with no hole on either side, then widens the flag 1 to a byte of all ones, the
    // form the byte blend needs.
    const __m256i single = _mm256_cmpgt_epi8(_mm256_andnot_si256(_mm256_or_si256(before, after), h), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.run + x), _mm256_and_si256(h, _mm256_or_si256(before, after)));
    const __m256i right = rightIsBackground32(a, x);
    for (int c = 0; c < 3; c++) {
      const unsigned char* src = a.src[c];
      const __m256i fill = _mm256_blendv_epi8(load32(src + x - 1), load32(src + x + 1), right);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.dst[c] + x), _mm256_blendv_epi8(load32(src + x), fill, single));
    }
  }
  fillSingleRange(a, x, a.width - 1);
}

// Thirty-two samples a time: bytes interleaved into Y-U and V-level words, the words
// into samples (in the order 0-3 and 16-19, 4-7 and 20-23, ... of the unpacks' lanes),
// and the lanes put back in order.
CORVANE_AVX2 void packRowAvx2(const unsigned char* y, const unsigned char* u, const unsigned char* v,
                              const unsigned char* level, uint32_t* out, int width) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i a = load32(y + x), b = load32(u + x), c = load32(v + x), d = load32(level + x);
    const __m256i yuLow = _mm256_unpacklo_epi8(a, b), yuHigh = _mm256_unpackhi_epi8(a, b);
    const __m256i vdLow = _mm256_unpacklo_epi8(c, d), vdHigh = _mm256_unpackhi_epi8(c, d);
    const __m256i s0 = _mm256_unpacklo_epi16(yuLow, vdLow), s1 = _mm256_unpackhi_epi16(yuLow, vdLow);
    const __m256i s2 = _mm256_unpacklo_epi16(yuHigh, vdHigh), s3 = _mm256_unpackhi_epi16(yuHigh, vdHigh);
    __m256i* o = reinterpret_cast<__m256i*>(out + x);
    // s0 holds samples 0-3 and 16-19, s1 holds 4-7 and 20-23. Selector 0x20 joins the low lanes
    // into 0-7 and, for s2 and s3, 8-15; 0x31 joins the high lanes into 16-23 and 24-31.
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(s0, s1, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(s2, s3, 0x20));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(s0, s1, 0x31));
    _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(s2, s3, 0x31));
  }
  packRange(y, u, v, level, out, x, width);
}

// Thirty-two sums a time, one load per column of the window.
template <int R>
CORVANE_AVX2 void windowSums32(const uint8_t* pad, uint8_t* count, int width) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    // The sums stay in bytes and wrap at 256, as the scalar cast does. The furthest read is again
    // pad[width + 2R - 2], so this version needs no extra padding.
    __m256i sum = load32(pad + x);
    for (int k = 1; k < 2 * R; k++) sum = _mm256_add_epi8(sum, load32(pad + x + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(count + x), sum);
  }
  windowSumsRange<R>(pad, count, x, width);
}

// The cases must match those of windowSumsPlain, including the fallback to 12, or the counts would
// depend on the processor.
CORVANE_AVX2 void windowSumsAvx2(const uint8_t* pad, uint8_t* count, int width, int reach) {
  switch (reach) {
    case 3:
      windowSums32<3>(pad, count, width);
      break;
    case 6:
      windowSums32<6>(pad, count, width);
      break;
    default:
      windowSums32<12>(pad, count, width);
      break;
  }
}

#endif  // CORVANE_X86_KERNELS

}  // namespace

// ---- Tables -------------------------------------------------------------------------

const CSynthesisKernels& CSynthesisKernels::plain() {
  // The initialisers are positional, so their order must follow the members of the class. The
  // table is static, so the reference stays valid after the call.
  static const CSynthesisKernels table = {mergeRowPlain,  warpTargetsPlain,        projectRowPlain,
                                          median3x3Plain, downsampleHorizontalBy2, fillSingleHolesPlain,
                                          packRowPlain,   windowSumsPlain,         "plain"};
  return table;
}

// Returns null when the vector kernels are not compiled in or the processor lacks AVX2, so callers
// must test the pointer before using the table.
const CSynthesisKernels* CSynthesisKernels::avx2() {
#ifdef CORVANE_X86_KERNELS
  static const CSynthesisKernels table = {mergeRowAvx2,  warpTargetsAvx2,   projectRowAvx2,
                                          median3x3Avx2, downsampleRowAvx2, fillSingleHolesAvx2,
                                          packRowAvx2,   windowSumsAvx2,    "avx2"};
  // The support check depends on this call if it runs before the program's constructors, for
  // example from the initialiser of a global object.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return &table;
#endif
  return nullptr;
}

const CSynthesisKernels& CSynthesisKernels::get() {
  // Initialised at the first call, which C++ makes thread-safe, so the processor is not queried
  // again and later calls return the same table.
  static const CSynthesisKernels* const chosen = avx2() ? avx2() : &plain();
  return *chosen;
}
