// Filter coefficients of the reference model in Ref3dSampleModel.h: the H.265 luma and
// chroma interpolation filters fL and fC (8.5.3.3.3.1, 8.5.3.3.3.2). The 2-tap filters of
// residual prediction (H.265 Annex I) are {64 - 16 x frac, 16 x frac} for luma and
// {64 - 8 x frac, 8 x frac} for chroma and are computed where they are used.
#pragma once

namespace ref3dsample {

// fL[xFrac][i], applied to the samples at offsets -3 .. +4 of the integer position.
constexpr int kLumaFilter[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                                   {-1, 4, -10, 58, 17, -5, 1, 0},
                                   {-1, 4, -11, 40, 40, -11, 4, -1},
                                   {0, 1, -5, 17, 58, -10, 4, -1}};

// fC[xFrac][i], applied to the samples at offsets -1 .. +2 of the integer position.
constexpr int kChromaFilter[8][4] = {{0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
                                     {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};

}  // namespace ref3dsample
