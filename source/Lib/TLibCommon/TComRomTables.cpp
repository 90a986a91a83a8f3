#include "TLibCommon/TComRomTables.h"

namespace {
// The distinct magnitudes of the H.265 32-point matrix: entry m is the coefficient for
// the angle m * pi / 64 (about 64 * sqrt(2) * cos(m * pi / 64), integer values of H.265).
constexpr int kCos[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80, 78, 75, 73, 70, 67, 64,
                          61, 57, 54, 50, 46, 43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};

// transMatrix[k][n] = c((2n + 1) k): the DCT-II basis sampled at odd multiples of pi/64,
// with the signs of the cosine.
constexpr int dctEntry(int k, int n) {
  int m = ((2 * n + 1) * k) % 128;
  if (m > 64) m = 128 - m;                  // cos(2 pi - a) = cos(a)
  return m > 32 ? -kCos[64 - m] : kCos[m];  // cos(pi - a) = -cos(a)
}

template <int N>
struct Matrix {
  int16_t v[N][N];
};

template <int N>
constexpr Matrix<N> makeDct() {
  Matrix<N> r{};
  for (int k = 0; k < N; k++)
    for (int n = 0; n < N; n++) r.v[k][n] = static_cast<int16_t>(dctEntry(k * (32 / N), n));
  return r;
}

constexpr Matrix<4> kDct4 = makeDct<4>();
constexpr Matrix<8> kDct8 = makeDct<8>();
constexpr Matrix<16> kDct16 = makeDct<16>();
constexpr Matrix<32> kDct32 = makeDct<32>();

struct ChromaQpMap {
  uint8_t v[58];
};
constexpr ChromaQpMap makeChromaQpMap() {
  ChromaQpMap t{};
  constexpr uint8_t mid[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
  for (int q = 0; q < 58; q++) t.v[q] = static_cast<uint8_t>(q < 30 ? q : (q < 44 ? mid[q - 30] : q - 6));
  return t;
}
constexpr ChromaQpMap kChromaQpMap = makeChromaQpMap();
}  // namespace

// Generated at compile time from the definitions above.
const int16_t (&g_dctMatrix4)[4][4] = kDct4.v;
const int16_t (&g_dctMatrix8)[8][8] = kDct8.v;
const int16_t (&g_dctMatrix16)[16][16] = kDct16.v;
const int16_t (&g_dctMatrix32)[32][32] = kDct32.v;
const uint8_t (&g_chromaQpMap)[CHROMA_QP_MAP_SIZE] = kChromaQpMap.v;

const int16_t g_dstMatrix4[4][4] = {{29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};

const uint8_t g_textTypeToIdx[4] = {0, 1, 1, 2};
const int g_partSizeOffset[8] = {0, 8, 4, 4, 2, 10, 1, 5};
const int g_levelScale[6] = {40, 45, 51, 57, 64, 72};

const int g_defaultScalingList4x4[16] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const int g_defaultScalingListIntra8x8[64] = {16, 16, 16, 16, 17, 18, 21, 24, 16, 16, 16, 16, 17, 19, 22, 25,
                                              16, 16, 17, 18, 20, 22, 25, 29, 16, 16, 18, 21, 24, 27, 31, 36,
                                              17, 17, 20, 24, 30, 35, 41, 47, 18, 19, 22, 27, 35, 44, 54, 65,
                                              21, 22, 25, 31, 41, 54, 70, 88, 24, 25, 29, 36, 47, 65, 88, 115};
const int g_defaultScalingListInter8x8[64] = {16, 16, 16, 16, 17, 18, 20, 24, 16, 16, 16, 17, 18, 20, 24, 25,
                                              16, 16, 17, 18, 20, 24, 25, 28, 16, 17, 18, 20, 24, 25, 28, 33,
                                              17, 18, 20, 24, 25, 28, 33, 41, 18, 20, 24, 25, 28, 33, 41, 54,
                                              20, 24, 25, 28, 33, 41, 54, 71, 24, 25, 28, 33, 41, 54, 71, 91};
const uint32_t g_scalingListCoefNum[SCALING_LIST_SIZE_NUM] = {16, 64, 256, 1024};
const uint32_t g_scalingListBlockSize[SCALING_LIST_SIZE_NUM] = {4, 8, 16, 32};
const uint32_t g_scalingListMatrixCount[SCALING_LIST_SIZE_NUM] = {6, 6, 6, 2};
const int g_textTypeToScalingListOffset[4] = {0, 3, 1, 2};

const uint32_t g_coeffGroupScan8x8[3][4] = {{0, 2, 1, 3}, {0, 1, 2, 3}, {0, 2, 1, 3}};
const uint32_t g_lastPosGroupMin[10] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 24};
const uint8_t g_sigCtxInGroup[5][16] = {
    {2, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  // neither neighbouring group coded
    {2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // the group to the right
    {2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0},  // the group below
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},  // both
    {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8},  // 4x4 block (ctxIdxMap)
};
