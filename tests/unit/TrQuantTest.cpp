// Dequantisation and inverse transforms against straightforward references written
// from H.265 8.6.2 to 8.6.4, the transform-tree walk and the significance-flag
// context index of 9.3.4.2.5.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComScalingList.h"
#include "TLibCommon/TComTrQuant.h"

namespace {

// ---------------------------------------------------------------------------------
// The H.265 transform matrix. Every entry is +-a[m], a[m] the integer approximation of
// 64 * sqrt(2) * cos(m * pi / 64) the standard uses (a[0] = 64 for the DC row), with
// m = (2n + 1) k mod 128 for basis function k at sample n.
const int kCos[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80, 78, 75, 73, 70, 67, 64,
                      61, 57, 54, 50, 46, 43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};

int transMatrix(int k, int n) {
  if (k == 0) return 64;
  const int m = ((2 * n + 1) * k) % 128;
  if (m <= 32) return kCos[m];
  if (m <= 64) return -kCos[64 - m];
  if (m <= 96) return -kCos[m - 64];
  return kCos[128 - m];
}

const int kDst[4][4] = {{29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};

// Basis function k of the N-point transform at sample n.
int basis(int N, bool dst, int k, int n) {
  return dst ? kDst[k][n] : transMatrix(k * (32 / N), n);
}

int64_t clip16(int64_t v) {
  return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// H.265 8.6.4.2: columns first with (e + 64) >> 7 and clipping to 16 bits, then rows
// with bdShift = 20 - bitDepth (the 16-bit residual buffer clips the result too).
std::vector<int> refTransform(int N, bool dst, int bitDepth, const std::vector<int>& d) {
  std::vector<int64_t> g(N * N);
  for (int x = 0; x < N; x++)
    for (int y = 0; y < N; y++) {
      int64_t e = 0;
      for (int j = 0; j < N; j++) e += int64_t(basis(N, dst, j, y)) * d[j * N + x];
      g[y * N + x] = clip16((e + 64) >> 7);
    }
  const int bdShift = 20 - bitDepth;
  std::vector<int> r(N * N);
  for (int y = 0; y < N; y++)
    for (int x = 0; x < N; x++) {
      int64_t f = 0;
      for (int j = 0; j < N; j++) f += int64_t(basis(N, dst, j, x)) * g[y * N + j];
      r[y * N + x] = static_cast<int>(clip16((f + (int64_t(1) << (bdShift - 1))) >> bdShift));
    }
  return r;
}

const int kLevelScale[6] = {40, 45, 51, 57, 64, 72};

// H.265 8.6.3 for one coefficient: (level * m * levelScale[qP % 6] << (qP / 6) +
// (1 << (bdShift - 1))) >> bdShift, clipped to 16 bits; bdShift = bitDepth + log2 - 5.
int refScale(int64_t level, int qp, int bitDepth, int log2, int m) {
  level = clip16(level);
  const int bdShift = bitDepth + log2 - 5;
  const int64_t v = level * m * kLevelScale[qp % 6] * (int64_t(1) << (qp / 6));
  return static_cast<int>(clip16((v + (int64_t(1) << (bdShift - 1))) >> bdShift));
}

// Scaling factor m[x][y] of H.265 7.4.5 from a list stored as a 4x4 or 8x8 raster grid
// (upsampled for 16x16 and 32x32, whose DC takes the list's DC value).
int refScalingFactor(int log2, const std::vector<int>& list, int dc, int x, int y) {
  if (log2 == 2) return list[4 * y + x];
  const int ratio = (1 << log2) / 8;
  if (log2 > 3 && x == 0 && y == 0) return dc;
  return list[8 * (y / ratio) + x / ratio];
}

// Transform skip of H.265 8.6.4.2 (with the range-extension form for blocks above
// 4x4): (d << (5 + log2)) rounded by bdShift = 20 - bitDepth.
int refTransformSkip(int d, int log2, int bitDepth) {
  const int tsShift = 5 + log2;
  const int bdShift = 20 - bitDepth;
  const int64_t v = int64_t(d) * (int64_t(1) << tsShift);
  return static_cast<int>(clip16((v + (int64_t(1) << (bdShift - 1))) >> bdShift));
}

std::vector<int> randomLevels(std::mt19937& rng, int count, int range, int zeroPercent) {
  std::uniform_int_distribution<int> value(-range, range - 1);
  std::uniform_int_distribution<int> pct(0, 99);
  std::vector<int> v(count);
  for (int& c : v) c = pct(rng) < zeroPercent ? 0 : value(rng);
  return v;
}

std::vector<int> randomList(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> value(1, 255);
  std::vector<int> v(count);
  for (int& c : v) c = value(rng);
  return v;
}

int qpBdOffset(int bitDepth) {
  return 6 * (bitDepth - 8);
}

// A scaling list of random coefficients and DC values, also kept as plain vectors
// ([sizeId][matrixId]; matrix 3 of 32x32 is matrix 1).
struct RandomScalingList {
  TComScalingList list;
  std::vector<int> coef[4][6];
  int dc[4][6] = {};
  explicit RandomScalingList(std::mt19937& rng) {
    for (uint32_t sizeId = 0; sizeId < 4; sizeId++)
      for (uint32_t id = 0; id < g_scalingListMatrixCount[sizeId]; id++) {
        coef[sizeId][id] = randomList(rng, sizeId == 0 ? 16 : 64);
        dc[sizeId][id] = randomList(rng, 1)[0];
        std::copy(coef[sizeId][id].begin(), coef[sizeId][id].end(), list.getScalingListAddress(sizeId, id));
        list.setScalingListDC(sizeId, id, dc[sizeId][id]);
      }
    coef[3][3] = coef[3][1];
    dc[3][3] = dc[3][1];
  }
};

}  // namespace

// ---------------------------------------------------------------------------------

TEST(TrQuantReference, MatrixRowsAsWrittenInTheStandard) {
  const int row1[16] = {90, 90, 88, 85, 82, 78, 73, 67, 61, 54, 46, 38, 31, 22, 13, 4};
  for (int n = 0; n < 16; n++) {
    EXPECT_EQ(transMatrix(1, n), row1[n]);
    EXPECT_EQ(transMatrix(1, 31 - n), -row1[n]);
  }
  const int eight1[8] = {89, 75, 50, 18, -18, -50, -75, -89};
  for (int n = 0; n < 8; n++) EXPECT_EQ(basis(8, false, 1, n), eight1[n]);
  const int four[4][4] = {{64, 64, 64, 64}, {83, 36, -36, -83}, {64, -64, -64, 64}, {36, -83, 83, -36}};
  for (int k = 0; k < 4; k++)
    for (int n = 0; n < 4; n++) EXPECT_EQ(basis(4, false, k, n), four[k][n]);
}

TEST(TrQuant, TransformMatrixEqualsTheStandards) {
  for (int k = 0; k < 32; k++)
    for (int n = 0; n < 32; n++) ASSERT_EQ(g_dctMatrix32[k][n], transMatrix(k, n)) << k << "," << n;
}

// Every size, DCT and DST, 8/10/12-bit, on sparse and dense blocks of small and of
// full 16-bit coefficients (the latter drive the clipping between the stages).
TEST(TrQuant, InverseTransformMatchesReference) {
  struct Case {
    int size;
    bool dst;
  };
  const Case cases[] = {{4, true}, {4, false}, {8, false}, {16, false}, {32, false}};
  const int bitDepths[] = {8, 10, 12};
  const struct { int range, zeroPercent; } fills[] = {{64, 80}, {2048, 30}, {32768, 0}, {32768, 90}};
  std::mt19937 rng(1234);
  for (const Case& c : cases)
    for (int bitDepth : bitDepths)
      for (const auto& f : fills)
        for (int rep = 0; rep < 4; rep++) {
          const int n = c.size;
          std::vector<int> d = randomLevels(rng, n * n, f.range, f.zeroPercent);
          std::vector<int> expected = refTransform(n, c.dst, bitDepth, d);
          const uint32_t stride = n + 3;
          std::vector<Pel> res(stride * n, 0x5A5A);
          TComTrQuant::inverseTransform2D(bitDepth, c.dst ? 0 : DCT_ONLY_MODE, d.data(), res.data(), stride, n, n);
          for (int y = 0; y < n; y++) {
            for (int x = 0; x < n; x++)
              ASSERT_EQ(res[y * stride + x], expected[y * n + x])
                  << "size " << n << " dst " << c.dst << " bitDepth " << bitDepth << " at " << x << "," << y;
            for (uint32_t x = n; x < stride; x++) ASSERT_EQ(res[y * stride + x], 0x5A5A);
          }
        }
}

TEST(TrQuant, DcOnlyBlockHandChecked) {
  // 4x4 DCT, 8-bit: (64 * 1000 + 64) >> 7 = 500, then (64 * 500 + 2048) >> 12 = 8.
  std::vector<int> d(16, 0);
  d[0] = 1000;
  Pel res[16];
  TComTrQuant::inverseTransform2D(8, DCT_ONLY_MODE, d.data(), res, 4, 4, 4);
  for (Pel v : res) EXPECT_EQ(v, 8);
  // 4x4 DST, 8-bit, coefficient 64 at (0,0): column (29,55,74,84)*64 >> 7 rounds to
  // (15,28,37,42); row y is (29,55,74,84)*that >> 12.
  d[0] = 64;
  TComTrQuant::inverseTransform2D(8, 1, d.data(), res, 4, 4, 4);
  const int col[4] = {15, 28, 37, 42};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(res[y * 4 + x], (kDst[0][x] * col[y] + 2048) >> 12) << x << "," << y;
}

TEST(TrQuant, QpDerivation) {
  struct Case {
    int qp;
    bool chroma;
    int bdOffset, chromaOffset;
    int expected;
  };
  const Case cases[] = {
      {37, false, 0, 0, 37},       {-12, false, 12, 0, 0}, {51, false, 36, 0, 87}, {29, true, 0, 0, 29},
      {30, true, 0, 0, 29},        {35, true, 0, 0, 33},   {43, true, 0, 0, 37},   {44, true, 0, 0, 38},
      {51, true, 0, 6, 51},        {51, true, 0, 12, 51},  // 57 and 63 -> clipped 57 -> 51
      {-5, true, 12, 0, 7},                                // negative qPi is not mapped
      {-12, true, 12, -12, 0},                             // clipped to -QpBdOffsetC
      {40, true, 12, -3, 34 + 12},
  };
  TComTrQuant tq;
  for (const Case& c : cases) {
    tq.setBlockQp(c.qp, c.chroma, c.bdOffset, c.chromaOffset);
    EXPECT_EQ(tq.getBlockQp(), c.expected) << c.qp << " chroma " << c.chroma << " offset " << c.chromaOffset;
    EXPECT_EQ(tq.getPer(), c.expected / 6);
    EXPECT_EQ(tq.getRem(), c.expected % 6);
  }
}

TEST(TrQuantDeathTest, QpOutsideTheScaleTablesEndsTheRun) {
  TComTrQuant tq;
  EXPECT_EXIT(tq.setBlockQp(-1, false, 0, 0), testing::ExitedWithCode(FATAL_EXIT_STATUS), "m_qp >= 0");
  EXPECT_EXIT(tq.setBlockQp(52, false, 0, 0), testing::ExitedWithCode(FATAL_EXIT_STATUS), "m_qp >= 0");
}

TEST(TrQuant, ScalingTablesLayout) {
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  EXPECT_FALSE(tq.getUseScalingList());
  for (int rem = 0; rem < 6; rem++) EXPECT_EQ(tq.getDequantTable(3, 1, rem)[1023], kLevelScale[rem] * 16);
  // 32x32 has matrices for intra and inter luma only; inter luma (3) aliases list 1.
  EXPECT_EQ(tq.getDequantTable(3, 3, 2), tq.getDequantTable(3, 1, 2));
  EXPECT_EQ(tq.getDequantTable(3, 2, 0), nullptr);
  EXPECT_EQ(tq.getDequantTable(3, 5, 0), nullptr);
  // 16x16: the DC entry takes the DC value, the rest of the top-left 2x2 coefficient 0.
  TComScalingList list;
  for (uint32_t sizeId = 0; sizeId < 4; sizeId++)
    for (uint32_t id = 0; id < g_scalingListMatrixCount[sizeId]; id++) list.setDefaultScalingList(sizeId, id);
  for (int i = 0; i < 64; i++) list.getScalingListAddress(2, 4)[i] = i + 1;
  list.setScalingListDC(2, 4, 200);
  tq.buildScalingDequant(list);
  EXPECT_TRUE(tq.getUseScalingList());
  const int* t = tq.getDequantTable(2, 4, 3);
  EXPECT_EQ(t[0], 57 * 200);
  EXPECT_EQ(t[1], 57 * 1);
  EXPECT_EQ(t[16], 57 * 1);
  EXPECT_EQ(t[17], 57 * 1);
  EXPECT_EQ(t[2], 57 * 2);
  EXPECT_EQ(t[15 * 16 + 15], 57 * 64);
}

// H.265 8.6.3 with flat m = 16 and with scaling lists, every size and list type, at
// ordinary and extreme QPs and levels (level x scale beyond 32 bits).
TEST(TrQuant, DequantisationMatchesReference) {
  struct Case {
    int bitDepth, qp;  // qp includes QpBdOffset
    int range;
  };
  const Case cases[] = {{8, 0, 200},     {8, 22, 2000},   {8, 37, 32768}, {8, 51, 32768},  {10, 63, 32768},
                        {12, 75, 32768}, {14, 87, 32768}, {10, 4, 300},   {12, 13, 32768}, {8, 29, 100}};
  std::mt19937 rng(99);
  for (bool useList : {false, true}) {
    TComTrQuant tq;
    tq.fillFlatScalingTables();
    RandomScalingList sl(rng);
    if (useList) tq.buildScalingDequant(sl.list);
    for (const Case& c : cases)
      for (int log2 = 2; log2 <= 5; log2++)
        for (int listType = 0; listType < 6; listType++) {
          if (log2 == 5 && listType != 0 && listType != 3) continue;
          const int n = 1 << log2;
          std::vector<int> levels = randomLevels(rng, n * n, c.range, 20);
          levels[0] = c.range == 32768 ? 32767 : levels[0];
          levels[1] = c.range == 32768 ? -32768 : levels[1];
          std::vector<int> out(n * n);
          tq.setBlockQp(c.qp - qpBdOffset(c.bitDepth), false, qpBdOffset(c.bitDepth), 0);
          tq.dequantize(c.bitDepth, levels.data(), out.data(), n, n, listType);
          for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
              const int m =
                  useList ? refScalingFactor(log2, sl.coef[log2 - 2][listType], sl.dc[log2 - 2][listType], x, y) : 16;
              ASSERT_EQ(out[y * n + x], refScale(levels[y * n + x], c.qp, c.bitDepth, log2, m))
                  << "list " << useList << " type " << listType << " size " << n << " qp " << c.qp << " bitDepth "
                  << c.bitDepth << " at " << x << "," << y << " level " << levels[y * n + x];
            }
        }
  }
}

TEST(TrQuant, ExtremeLevelsHandChecked) {
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  // 4x4 blocks, so bdShift - 4 = bitDepth - 7. 8-bit at qP 36 (per 6, rem 0):
  // (1 * 40 << 6 + 1) >> 1 = 1280; at qP 0 1639 * 40 / 2 exceeds 32767 while 1638 does
  // not. 14-bit at qP 87 (per 14, rem 3): 57 << 14 >> 7 = 7296 for level 1, and
  // 32767 * 57 << 14 overflows 32 bits before the clip. Levels beyond 16 bits count
  // as 16-bit extremes.
  struct Case {
    int bitDepth, qp, level, expected;
  };
  const Case cases[] = {
      {8, 36, 1, 1280},         {8, 36, 32767, 32767},    {8, 36, -32768, -32768}, {14, 87, 32767, 32767},
      {14, 87, -32768, -32768}, {14, 87, 1, 7296},        {8, 0, 1, 20},           {8, 0, -1, -20},
      {8, 36, 100000, 32767},   {8, 36, -100000, -32768}, {8, 0, 70000, 32767},    {8, 0, 1639, 32767},
      {8, 0, 1638, 32760}};
  for (const Case& c : cases) {
    tq.setBlockQp(c.qp - qpBdOffset(c.bitDepth), false, qpBdOffset(c.bitDepth), 0);
    TCoeff level[16] = {c.level};
    TCoeff out[16];
    tq.dequantize(c.bitDepth, level, out, 4, 4, 0);
    EXPECT_EQ(out[0], c.expected) << "level " << c.level << " qp " << c.qp;
  }
}

// The whole block: dequantisation, then DST / DCT / transform skip; the DST for every
// intra luma 4x4 mode (depth-intra modes too), the DCT for chroma and inter.
TEST(TrQuant, BlockPathComposesScalingAndTransform) {
  struct Case {
    int size;
    bool chroma;
    uint32_t mode;
    bool skip;
    int bitDepth;
    bool dst;  // expected transform
  };
  const Case cases[] = {
      {4, false, 0, false, 8, true},
      {4, false, 26, false, 10, true},
      {4, false, 37, false, 8, true},
      {4, false, DCT_ONLY_MODE, false, 8, false},
      {4, true, 0, false, 8, false},
      {4, true, DCT_ONLY_MODE, false, 12, false},
      {8, false, 10, false, 8, false},
      {16, true, DCT_ONLY_MODE, false, 10, false},
      {32, false, DCT_ONLY_MODE, false, 12, false},
      {4, false, 0, true, 8, false},
      {4, true, DCT_ONLY_MODE, true, 10, false},
      {4, false, 0, true, 12, false},
      {4, false, 0, true, 13, false},
      {4, false, 0, true, 14, false},
      {8, false, 0, true, 8, false},
      {16, false, 0, true, 10, false},
      {32, false, 0, true, 12, false},
  };
  std::mt19937 rng(7);
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  for (const Case& c : cases)
    for (int qp : {4, 22, 37}) {
      const int n = c.size;
      const int log2 = __builtin_ctz(n);
      std::vector<int> levels = randomLevels(rng, n * n, 300, 50);
      tq.setBlockQp(qp, c.chroma, qpBdOffset(c.bitDepth), 0);
      const int qpPrime = tq.getBlockQp();
      std::vector<int> d(n * n);
      for (int i = 0; i < n * n; i++) d[i] = refScale(levels[i], qpPrime, c.bitDepth, log2, 16);
      std::vector<int> expected(n * n);
      if (c.skip) {
        for (int i = 0; i < n * n; i++) expected[i] = refTransformSkip(d[i], log2, c.bitDepth);
      } else {
        expected = refTransform(n, c.dst, c.bitDepth, d);
      }
      std::vector<Pel> res(n * n);
      tq.inverseTransformBlockAtDepth(c.bitDepth, false, c.chroma, c.mode, res.data(), n, levels.data(), n, n,
                                      c.chroma ? 1 : 0, c.skip);
      for (int i = 0; i < n * n; i++)
        ASSERT_EQ(res[i], expected[i]) << "size " << n << " mode " << c.mode << " skip " << c.skip << " bitDepth "
                                       << c.bitDepth << " qp " << qp << " at " << i;
    }
}

TEST(TrQuant, TransformSkipShiftsHandChecked) {
  struct Case {
    int bitDepth;
    int size;
    int d, expected;
  };
  const Case cases[] = {
      {8, 4, 100, 3},                           // shift 5: (100 + 16) >> 5
      {8, 4, -100, -3},                         // (-100 + 16) >> 5 = -84 >> 5
      {10, 4, 100, 13},                         // shift 3
      {13, 4, 100, 100},                        // shift 0
      {14, 4, 100, 200},                        // shift -1: levels shifted left
      {14, 4, 20000, 32767}, {8, 32, 100, 25},  // shift 15 - 5 - 8 = 2
  };
  for (const Case& c : cases) {
    std::vector<int> d(c.size * c.size, 0);
    d[0] = c.d;
    std::vector<Pel> res(c.size * c.size);
    TComTrQuant::inverseTransformSkip(c.bitDepth, d.data(), res.data(), c.size, c.size, c.size);
    EXPECT_EQ(res[0], c.expected) << c.bitDepth << " " << c.size << " " << c.d;
    EXPECT_EQ(res[1], 0);
  }
}

TEST(TrQuant, BypassCopiesTheLowSixteenBits) {
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  tq.setBlockQp(51, false, 0, 0);
  const TCoeff levels[16] = {1, -1, 70000, 32768, -32769, 0, 5, -7, 255, 256, -256, 65535, 65536, 100, -100, 3};
  const Pel expected[16] = {1, -1, 4464, -32768, 32767, 0, 5, -7, 255, 256, -256, -1, 0, 100, -100, 3};
  for (bool skip : {false, true}) {
    std::vector<Pel> res(6 * 4, 77);
    tq.inverseTransformBlockAtDepth(8, true, false, 0, res.data(), 6, levels, 4, 4, 0, skip);
    for (int y = 0; y < 4; y++) {
      for (int x = 0; x < 4; x++) EXPECT_EQ(res[y * 6 + x], expected[y * 4 + x]);
      EXPECT_EQ(res[y * 6 + 4], 77);
      EXPECT_EQ(res[y * 6 + 5], 77);
    }
  }
}

TEST(TrQuantDeathTest, UnsupportedBlockSizeEndsTheRun) {
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  std::vector<TCoeff> levels(64 * 64, 1);
  std::vector<Pel> res(64 * 64);
  EXPECT_EXIT(tq.inverseTransformBlockAtDepth(8, false, false, 0, res.data(), 64, levels.data(), 64, 64, 0, false),
              testing::ExitedWithCode(FATAL_EXIT_STATUS), "transform block 64x64");
}

// ---------------------------------------------------------------------------------
// Transform tree of an inter CU.

namespace {
struct TreeFixture {
  std::vector<uint8_t> cbf, trIdx, skip;
  TransformTreeCu cu;
  TreeFixture(uint32_t parts, uint8_t cbfBits, uint8_t depth)
      : cbf(parts, cbfBits), trIdx(parts, depth), skip(parts, 0) {
    cu.cbf = cbf.data();
    cu.transformIdx = trIdx.data();
    cu.transformSkip = skip.data();
    cu.numPartitions = parts;
  }
};
}  // namespace

TEST(TrQuant, TreeWalkDecodesCodedLeavesInZOrder) {
  // 16x16 inter CU (16 partitions), luma split once: quadrants 0 and 3 coded, 1 and 2
  // not, quadrant 3 with transform skip; scaling lists on, so the inter luma matrix
  // (type 3) must be the one applied.
  TreeFixture f(16, 0x1, 1);
  for (int p = 0; p < 4; p++) f.cbf[p] |= 0x2;
  for (int p = 12; p < 16; p++) {
    f.cbf[p] |= 0x2;
    f.skip[p] = 1;
  }
  std::mt19937 rng(5);
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  RandomScalingList sl(rng);
  tq.buildScalingDequant(sl.list);
  tq.setBlockQp(30, false, 0, 0);
  std::vector<int> coeff = randomLevels(rng, 256, 100, 40);
  std::vector<Pel> res(16 * 16, 1111);
  tq.inverseTransformTree(f.cu, 0, TEXT_LUMA, res.data(), 16, 16, 16, 0, coeff.data());

  for (int q = 0; q < 4; q++) {
    std::vector<Pel> expected(64, 0);  // quadrants 1 and 2 are not coded: zero residual
    if (q == 0 || q == 3)
      tq.inverseTransformBlockAtDepth(8, false, false, DCT_ONLY_MODE, expected.data(), 8, coeff.data() + 64 * q, 8, 8,
                                      3, q == 3);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        ASSERT_EQ(res[((q >> 1) * 8 + y) * 16 + (q & 1) * 8 + x], expected[y * 8 + x]) << q << " " << x << "," << y;
  }
  // The same CU with a root cbf of 0 has a zero residual.
  std::fill(f.cbf.begin(), f.cbf.end(), 0x2);
  std::vector<Pel> uncoded(16 * 16, 1111);
  tq.inverseTransformTree(f.cu, 0, TEXT_LUMA, uncoded.data(), 16, 16, 16, 0, coeff.data());
  for (Pel v : uncoded) EXPECT_EQ(v, 0);
}

TEST(TrQuant, TreeWalkChromaOfFourByFourLumaUsesFirstQuadrant) {
  // 8x8 inter CU (4 partitions) with 4x4 luma blocks: its 4x4 Cb block is decoded
  // once, by the first quadrant, from the coefficients stored there, with the inter
  // Cb matrix (type 4) and the transquant-bypass flag of the CU.
  TreeFixture f(4, 0x3, 1);
  std::mt19937 rng(11);
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  RandomScalingList sl(rng);
  tq.buildScalingDequant(sl.list);
  tq.setBlockQp(33, true, 0, 2);
  std::vector<int> coeff = randomLevels(rng, 16, 200, 30);
  for (bool bypass : {false, true}) {
    f.cu.transquantBypass = bypass;
    std::vector<Pel> res(4 * 4, 1111);
    tq.inverseTransformTree(f.cu, 0, TEXT_CHROMA_U, res.data(), 4, 4, 4, 0, coeff.data());
    std::vector<Pel> expected(16, 1111);
    tq.inverseTransformBlockAtDepth(8, bypass, true, DCT_ONLY_MODE, expected.data(), 4, coeff.data(), 4, 4, 4, false);
    EXPECT_EQ(res, expected) << "bypass " << bypass;
  }
}

TEST(TrQuant, TreeWalkOverTheCodingUnitStore) {
  // A 64x64 CTU store; the inter CU at depth 1 in the top-right quadrant (partitions
  // 64..127) with 16x16 luma blocks: quadrants 0 and 3 coded, quadrant 3 with
  // transform skip. The store's form must match the array form on the same values.
  TComDataCU ctu;
  ctu.create(256, 64, 64, false, 4);
  ctu.setDepthSubParts(1, 64);
  ctu.setPredModeSubParts(MODE_INTER, 64, 1);
  ctu.setCUTransquantBypassSubParts(false, 64, 1);
  ctu.setTrIdxSubParts(1, 64, 1);
  ctu.setCbfSubParts(0x1, TEXT_LUMA, 64, 1);
  ctu.setCbfSubParts(0x3, TEXT_LUMA, 64, 2);
  ctu.setCbfSubParts(0x3, TEXT_LUMA, 112, 2);
  ctu.setTransformSkipSubParts(0, TEXT_LUMA, 64, 1);
  ctu.setTransformSkipSubParts(1, TEXT_LUMA, 112, 2);

  TreeFixture f(64, 0x1, 1);
  for (int p = 0; p < 16; p++) f.cbf[p] |= 0x2;
  for (int p = 48; p < 64; p++) {
    f.cbf[p] |= 0x2;
    f.skip[p] = 1;
  }
  std::mt19937 rng(21);
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  tq.setBlockQp(27, false, 0, 0);
  std::vector<int> coeff = randomLevels(rng, 32 * 32, 100, 40);
  const uint32_t stride = 64, offset = 32;
  std::vector<Pel> res(64 * 32, 1111), expected(64 * 32, 1111);
  tq.inverseTransformTree(&ctu, 64, TEXT_LUMA, res.data(), offset, stride, 32, 32, 0, coeff.data());
  tq.inverseTransformTree(f.cu, 0, TEXT_LUMA, expected.data() + offset, stride, 32, 32, 0, coeff.data());
  EXPECT_EQ(res, expected);
  EXPECT_NE(res[offset], 1111);                     // quadrant 0 decoded
  EXPECT_EQ(res[offset + 16], 0);                   // quadrant 1 not coded
  EXPECT_NE(res[16 * stride + offset + 16], 1111);  // quadrant 3 decoded
  for (uint32_t y = 0; y < 32; y++)
    for (uint32_t x = 0; x < offset; x++) EXPECT_EQ(res[y * stride + x], 1111) << "outside the CU: " << x << "," << y;
  ctu.destroy();
}

// ---------------------------------------------------------------------------------
// significant_coeff_flag contexts.

namespace {
// H.265 9.3.4.2.5, as written there (cIdx 0 luma, else chroma; before the chroma offset).
int refSigCtx(int log2, int scanIdx, int xC, int yC, int prevCsbf, bool luma) {
  static const int ctxIdxMap[15] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8};
  int sigCtx;
  if (log2 == 2) {
    sigCtx = ctxIdxMap[(yC << 2) + xC];
  } else if (xC + yC == 0) {
    sigCtx = 0;
  } else {
    const int xS = xC >> 2, yS = yC >> 2, xP = xC & 3, yP = yC & 3;
    if (prevCsbf == 0)
      sigCtx = (xP + yP == 0) ? 2 : (xP + yP < 3) ? 1 : 0;
    else if (prevCsbf == 1)
      sigCtx = (yP == 0) ? 2 : (yP == 1) ? 1 : 0;
    else if (prevCsbf == 2)
      sigCtx = (xP == 0) ? 2 : (xP == 1) ? 1 : 0;
    else
      sigCtx = 2;
    if (luma) {
      if (xS > 0 || yS > 0) sigCtx += 3;
      if (log2 == 3)
        sigCtx += (scanIdx == 0) ? 9 : 15;
      else
        sigCtx += 21;
    } else {
      sigCtx += log2 == 3 ? 9 : 12;
    }
  }
  return sigCtx;
}
}  // namespace

TEST(TrQuant, SigCtxIndexMatchesTheStandard) {
  for (int log2 = 2; log2 <= 5; log2++)
    for (int scanIdx = 0; scanIdx < 3; scanIdx++)
      for (bool luma : {true, false})
        for (int pattern = 0; pattern < 4; pattern++)
          for (int y = 0; y < (1 << log2); y++)
            for (int x = 0; x < (1 << log2); x++) {
              if (log2 == 2 && x == 3 && y == 3) continue;  // the last position is never coded as a flag
              const int p = log2 == 2 ? -1 : pattern;
              ASSERT_EQ(TComTrQuant::sigCtxIndex(p, scanIdx, x, y, log2, luma ? TEXT_LUMA : TEXT_CHROMA_U),
                        refSigCtx(log2, scanIdx, x, y, pattern, luma))
                  << log2 << " " << scanIdx << " " << luma << " " << pattern << " " << x << "," << y;
            }
  // A few by hand: 8x8 luma (1,0) diagonal 9 + 1; horizontal 15 + 1; 16x16 luma (5,0)
  // in group (1,0) with no coded neighbours 21 + 3 + 1; chroma 16x16 (4,4), both
  // neighbours coded: 12 + 2.
  EXPECT_EQ(TComTrQuant::sigCtxIndex(0, 0, 1, 0, 3, TEXT_LUMA), 10);
  EXPECT_EQ(TComTrQuant::sigCtxIndex(0, 1, 1, 0, 3, TEXT_LUMA), 16);
  EXPECT_EQ(TComTrQuant::sigCtxIndex(0, 0, 5, 0, 4, TEXT_LUMA), 25);
  EXPECT_EQ(TComTrQuant::sigCtxIndex(3, 0, 4, 4, 4, TEXT_CHROMA_V), 14);
  EXPECT_EQ(TComTrQuant::sigCtxIndex(-1, 0, 2, 1, 2, TEXT_LUMA), 4);
}

TEST(TrQuant, PatternSigCtxFromNeighbourGroups) {
  // 16x16: 4x4 groups; coded: (1,0) and (0,1).
  uint8_t groups[16] = {};
  groups[1] = 1;
  groups[4] = 1;
  EXPECT_EQ(TComTrQuant::calcPatternSigCtx(groups, 0, 0, 4, 4), -1);
  EXPECT_EQ(TComTrQuant::calcPatternSigCtx(groups, 0, 0, 16, 16), 3);
  EXPECT_EQ(TComTrQuant::calcPatternSigCtx(groups, 1, 1, 16, 16), 0);
  EXPECT_EQ(TComTrQuant::calcPatternSigCtx(groups, 0, 1, 16, 16), 0);
  EXPECT_EQ(TComTrQuant::calcPatternSigCtx(groups, 1, 0, 16, 16), 0);
  groups[15] = 1;
  EXPECT_EQ(TComTrQuant::calcPatternSigCtx(groups, 3, 2, 16, 16), 2);  // right edge: only below
  EXPECT_EQ(TComTrQuant::calcPatternSigCtx(groups, 2, 3, 16, 16), 1);  // bottom edge: only right
}

TEST(TrQuant, BlockBitDepthFromTheCodingState) {
  const int savedLuma = g_lumaBitDepth, savedChroma = g_chromaBitDepth;
  g_lumaBitDepth = 10;
  g_chromaBitDepth = 12;
  std::mt19937 rng(3);
  TComTrQuant tq;
  tq.fillFlatScalingTables();
  tq.setBlockQp(30, false, 0, 0);
  std::vector<int> levels = randomLevels(rng, 64, 500, 30);
  for (bool chroma : {false, true}) {
    std::vector<Pel> res(64), expected(64);
    tq.inverseTransformBlock(false, chroma, DCT_ONLY_MODE, res.data(), 8, levels.data(), 8, 8, 0, false);
    tq.inverseTransformBlockAtDepth(chroma ? 12 : 10, false, chroma, DCT_ONLY_MODE, expected.data(), 8, levels.data(),
                                    8, 8, 0, false);
    EXPECT_EQ(res, expected) << "chroma " << chroma;
  }
  g_lumaBitDepth = savedLuma;
  g_chromaBitDepth = savedChroma;
}

// The default matrices of H.265 Table 7-6 (listed there in up-right diagonal order)
// reach the scaling tables in raster order, upsampled for 16x16 and 32x32 with a DC of 16.
TEST(TrQuant, DefaultScalingListsGiveTheStandardsFactors) {
  const int intra[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18, 17, 18, 18, 17, 18, 21,
                         19, 20, 21, 20, 19, 21, 24, 22, 22, 24, 24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29,
                         31, 35, 35, 31, 29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115};
  const int inter[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 20,
                         20, 20, 20, 20, 20, 20, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28,
                         28, 28, 28, 28, 28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91};
  // 8x8 up-right diagonal scan (H.265 6.5.3): diagonals from the top-left corner, each
  // from bottom-left to top-right.
  int rasterOf[64];
  int i = 0;
  for (int line = 0; line < 15; line++)
    for (int y = std::min(line, 7); y >= 0 && line - y < 8; y--) rasterOf[i++] = y * 8 + (line - y);
  ASSERT_EQ(i, 64);

  TComScalingList list;
  for (uint32_t sizeId = 0; sizeId < 4; sizeId++)
    for (uint32_t id = 0; id < g_scalingListMatrixCount[sizeId]; id++) list.setDefaultScalingList(sizeId, id);
  TComTrQuant tq;
  tq.buildScalingDequant(list);
  for (int rem = 0; rem < 6; rem++) {
    for (int n = 0; n < 16; n++) EXPECT_EQ(tq.getDequantTable(0, 4, rem)[n], kLevelScale[rem] * 16);
    for (int listId = 0; listId < 6; listId++)
      for (int n = 0; n < 64; n++) {
        const int* table = tq.getDequantTable(1, listId, rem);
        ASSERT_EQ(table[rasterOf[n]], kLevelScale[rem] * (listId < 3 ? intra[n] : inter[n])) << listId << " " << n;
      }
    // Bottom-right corners and DC of 16x16 (intra Cr) and 32x32 (inter luma).
    EXPECT_EQ(tq.getDequantTable(2, 2, rem)[255], kLevelScale[rem] * 115);
    EXPECT_EQ(tq.getDequantTable(2, 2, rem)[0], kLevelScale[rem] * 16);
    EXPECT_EQ(tq.getDequantTable(3, 3, rem)[1023], kLevelScale[rem] * 91);
    EXPECT_EQ(tq.getDequantTable(3, 3, rem)[0], kLevelScale[rem] * 16);
    EXPECT_EQ(tq.getDequantTable(3, 0, rem)[1023], kLevelScale[rem] * 115);
  }
}
