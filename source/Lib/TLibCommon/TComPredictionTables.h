// Constant tables of intra sample prediction (H.265 8.4.4.2).
#pragma once

#include <cstdint>

// Intra prediction directions 0..34: planar, DC and the 33 angular modes.
static const int NUM_INTRA_DIRECTIONS = 35;

// intraPredAngle by mode (H.265 Table 8-4); 0 for planar and DC.
extern const int8_t g_intraPredAngle[NUM_INTRA_DIRECTIONS];
// invAngle by mode (H.265 Table 8-5) for the modes with a negative angle (11..25);
// 0 elsewhere.
extern const int16_t g_invAngle[NUM_INTRA_DIRECTIONS];
// Luma reference-sample filtering (H.265 8.4.4.2.3) by log2 block size - 2 (4x4 to
// 64x64): the filtered samples are used when min(|mode - 26|, |mode - 10|) exceeds the
// entry. 4x4 and 64x64 are never filtered.
extern const uint8_t g_intraFilterThreshold[5];
