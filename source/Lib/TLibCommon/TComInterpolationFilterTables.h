// Coefficient tables of the fractional-sample interpolation filters (H.265 8.5.3.3.3):
// the 8-tap luma filter fL at quarter-sample positions, the 4-tap chroma filter fC at
// eighth-sample positions, and the bi-linear filters of residual prediction.
#pragma once

#include <cstdint>

static const int NTAPS_LUMA = 8;
static const int NTAPS_CHROMA = 4;
static const int NTAPS_BILINEAR = 2;
static const int LUMA_FRAC_POSITIONS = 4;
static const int CHROMA_FRAC_POSITIONS = 8;

extern const int16_t g_lumaFilter[LUMA_FRAC_POSITIONS][NTAPS_LUMA];
extern const int16_t g_chromaFilter[CHROMA_FRAC_POSITIONS][NTAPS_CHROMA];
extern const int16_t g_lumaBilinearFilter[LUMA_FRAC_POSITIONS][NTAPS_BILINEAR];
extern const int16_t g_chromaBilinearFilter[CHROMA_FRAC_POSITIONS][NTAPS_BILINEAR];
