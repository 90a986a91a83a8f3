// Constant tables of the depth-intra wedgelet mode (H.265 I.8.4.4.2.2).
#pragma once

#include <cstdint>

// Number of block sizes the wedgelet tables cover.
static const int WEDGE_TABLE_SIZES = 6;

// Generation grid by log2(block size) - 2: 1 = half-sample grid (twice the block size),
// 0 = full-sample grid (the block size). Half-sample grids for 4x4 and 8x8.
extern const int g_wedgeResolution[WEDGE_TABLE_SIZES];
// Bits of the wedgelet pattern index by log2(block size) - 1 (4x4: 7, 8x8: 10,
// 16x16 and 32x32: 9, 64x64: 13).
extern const uint8_t g_wedgeIdxBits[WEDGE_TABLE_SIZES];
