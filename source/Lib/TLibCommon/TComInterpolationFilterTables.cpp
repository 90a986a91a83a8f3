/*
 * Holds the filter weights, one row per fractional position; each row sums to 64, so every
 * position has the same gain.
 */
#include "TLibCommon/TComInterpolationFilterTables.h"

// clang-format off
const int16_t g_lumaFilter[LUMA_FRAC_POSITIONS][NTAPS_LUMA] = {
  {  0, 0,   0, 64,  0,   0, 0,  0 },
  { -1, 4, -10, 58, 17,  -5, 1,  0 },
  { -1, 4, -11, 40, 40, -11, 4, -1 },
  {  0, 1,  -5, 17, 58, -10, 4, -1 },
};

// For frac 1..7, row 8 - frac is row frac reversed: row 1 is { -2, 58, 10, -2 } and row 7 is { -2,
// 10, 58, -2 }.
const int16_t g_chromaFilter[CHROMA_FRAC_POSITIONS][NTAPS_CHROMA] = {
  {  0, 64,  0,  0 },
  { -2, 58, 10, -2 },
  { -4, 54, 16, -2 },
  { -6, 46, 28, -4 },
  { -4, 36, 36, -4 },
  { -4, 28, 46, -6 },
  { -2, 16, 54, -4 },
  { -2, 10, 58, -2 },
};

const int16_t g_lumaBilinearFilter[LUMA_FRAC_POSITIONS][NTAPS_BILINEAR] = {
  { 64, 0 }, { 48, 16 }, { 32, 32 }, { 16, 48 },
};

const int16_t g_chromaBilinearFilter[CHROMA_FRAC_POSITIONS][NTAPS_BILINEAR] = {
  { 64, 0 }, { 56, 8 }, { 48, 16 }, { 40, 24 }, { 32, 32 }, { 24, 40 }, { 16, 48 }, { 8, 56 },
};
// clang-format on
