// Process-wide tables against the values of H.265: scans (6.5.3-6.5.5), block-size
// conversion, the sig_coeff_flag contexts (9.3.4.2.5), the chroma QP map (Table 8-10) and
// the inverse-transform matrix (8.6.4.2).
#include <gtest/gtest.h>

#include <vector>

#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComRomTables.h"
#include "TLibCommon/TComTrQuant.h"

namespace {

// Checks the process-wide tables by reading them directly after SetUp has filled them with
// initRomTables. Expected values are either written out or recomputed by a rule, and the scans are
// also held to structural rules: each one is a permutation and runs group by group. The per-CTU
// tables are built inside their own test, because their content depends on the CTU size and depth
// passed in.
class RomTables : public testing::Test {
protected:
  void SetUp() override { initRomTables(); }
  // Copies the first n entries so that a failed comparison prints whole sequences. The block side
  // is 2 << k (k = 1 is 4x4), and n must not exceed the side squared, since nothing checks it
  // here.
  static std::vector<uint32_t> scan(int type, int k, int n) {
    return std::vector<uint32_t>(g_auiCoeffScan[type][k], g_auiCoeffScan[type][k] + n);
  }
};

TEST_F(RomTables, ConvertToBit) {
  // Size 64 is itself an index, so the table needs 65 entries, and its element type must be able
  // to hold -1.
  for (int s = 0; s <= 64; s++) {
    const int expected = s == 4 ? 0 : s == 8 ? 1 : s == 16 ? 2 : s == 32 ? 3 : s == 64 ? 4 : -1;
    EXPECT_EQ(g_aucConvertToBit[s], expected) << "size " << s;
  }
}

TEST_F(RomTables, DiagonalScans) {
  // Entries are raster positions, y * 4 + x. The 4 before the 1 shows that each diagonal runs from
  // bottom-left to top-right.
  EXPECT_EQ(scan(0, 1, 16), (std::vector<uint32_t>{0, 4, 1, 8, 5, 2, 12, 9, 6, 3, 13, 10, 7, 14, 11, 15}));
  EXPECT_EQ(scan(0, 0, 4), (std::vector<uint32_t>{0, 2, 1, 3}));
  // 8x8: groups in 2x2 diagonal order (top-left, bottom-left, top-right, bottom-right).
  EXPECT_EQ(scan(0, 2, 8), (std::vector<uint32_t>{0, 8, 1, 16, 9, 2, 24, 17}));
  EXPECT_EQ(g_auiCoeffScan[0][2][16], 32u);
  EXPECT_EQ(g_auiCoeffScan[0][2][32], 4u);
  EXPECT_EQ(std::vector<uint32_t>(g_auiCoeffGroupScan32x32, g_auiCoeffGroupScan32x32 + 12),
            (std::vector<uint32_t>{0, 8, 1, 16, 9, 2, 24, 17, 10, 3, 32, 25}));
  EXPECT_EQ(g_auiCoeffGroupScan32x32[63], 63u);
  // 32x32: the second group is the one below the first (group order from the 8x8 grid).
  EXPECT_EQ(g_auiCoeffScan[0][4][16], 4u * 32);
  // 16x16: inside each group the 4x4 diagonal; second group below the first.
  EXPECT_EQ(g_auiCoeffScan[0][3][1], 16u);
  EXPECT_EQ(g_auiCoeffScan[0][3][16], 64u);
}

TEST_F(RomTables, HorizontalAndVerticalScans) {
  std::vector<uint32_t> raster(16), column(16);
  for (uint32_t i = 0; i < 16; i++) {
    raster[i] = i;
    // Scan position i lies in row i % 4 and column i / 4: i = 6 gives 2 * 4 + 1 = 9.
    column[i] = (i % 4) * 4 + i / 4;
  }
  EXPECT_EQ(scan(1, 1, 16), raster);
  EXPECT_EQ(scan(2, 1, 16), column);
  EXPECT_EQ(scan(1, 2, 8), (std::vector<uint32_t>{0, 1, 2, 3, 8, 9, 10, 11}));
  EXPECT_EQ(g_auiCoeffScan[1][2][16], 4u);
  // The vertical scan goes down four rows and then returns to column 1, staying inside its 4x4
  // group instead of running down all eight rows.
  EXPECT_EQ(scan(2, 2, 6), (std::vector<uint32_t>{0, 8, 16, 24, 1, 9}));
  EXPECT_EQ(g_auiCoeffScan[2][2][16], 32u);
  EXPECT_EQ(scan(1, 0, 4), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(scan(2, 0, 4), (std::vector<uint32_t>{0, 2, 1, 3}));
}

TEST_F(RomTables, EveryScanIsAPermutation) {
  for (int t = 0; t < NUM_SCAN_TYPES; t++) {
    for (int k = 0; k < NUM_SCAN_SIZES; k++) {
      const uint32_t n = (2u << k) * (2u << k);
      std::vector<int> seen(n, 0);
      for (uint32_t i = 0; i < n; i++) {
        // This must stop the test on failure, because the value indexes seen on the next line.
        ASSERT_LT(g_auiCoeffScan[t][k][i], n);
        seen[g_auiCoeffScan[t][k][i]]++;
      }
      for (uint32_t i = 0; i < n; i++) EXPECT_EQ(seen[i], 1) << "type " << t << " size " << (2 << k);
    }
  }
}

// Residual parsing finds a scan position group by group: every run of 16 positions of a
// scan of 4x4 or more covers one 4x4 group.
TEST_F(RomTables, ScansRunGroupByGroup) {
  for (int t = 0; t < NUM_SCAN_TYPES; t++) {
    for (int k = 1; k < NUM_SCAN_SIZES; k++) {
      const uint32_t size = 2u << k, n = size * size;
      for (uint32_t i = 0; i < n; i++) {
        // i & ~15u is the first position of the run holding i (21 gives 16). In an 8x8 block,
        // raster position 36 has group column 36 % 8 / 4 = 1 and group row 36 / 8 / 4 = 1.
        const uint32_t first = g_auiCoeffScan[t][k][i & ~15u], pos = g_auiCoeffScan[t][k][i];
        ASSERT_EQ(pos % size / 4, first % size / 4) << "type " << t << " size " << size << " position " << i;
        ASSERT_EQ(pos / size / 4, first / size / 4) << "type " << t << " size " << size << " position " << i;
      }
    }
  }
}

// The per-group table of sig_coeff_flag contexts against their derivation: the pattern
// rows inside a group other than the first (chroma 16x16, whose offset is 12), the 4x4
// row over a 4x4 block.
TEST_F(RomTables, SigContextTableFollowsTheDerivation) {
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      // Adding 4 to x and y puts the sample in group (1, 1); subtracting 12 leaves the part that
      // depends on the pattern and the place in the group.
      for (int pattern = 0; pattern < 4; pattern++)
        EXPECT_EQ(g_sigCtxInGroup[pattern][4 * y + x],
                  TComTrQuant::sigCtxIndex(pattern, 0, 4 + x, 4 + y, 4, TEXT_CHROMA_U) - 12)
            << "pattern " << pattern << " at (" << x << ", " << y << ")";
      EXPECT_EQ(g_sigCtxInGroup[4][4 * y + x], TComTrQuant::sigCtxIndex(-1, 0, x, y, 2, TEXT_LUMA))
          << "4x4 at (" << x << ", " << y << ")";
    }
  }
}

TEST_F(RomTables, ChromaQpMapIsTable8_10) {
  const int mid[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
  for (int q = 0; q < 58; q++) {
    // The list covers qPi 30 to 43; from 44 on the map is q - 6, so 43 gives 37 and 44 gives 38.
    const int expected = q < 30 ? q : q < 44 ? mid[q - 30] : q - 6;
    EXPECT_EQ(g_chromaQpMap[q], expected) << "qPi " << q;
  }
}

TEST_F(RomTables, TransformMatrixHasTheValuesOfH265) {
  const int row1[16] = {90, 90, 88, 85, 82, 78, 73, 67, 61, 54, 46, 38, 31, 22, 13, 4};
  const int row2[8] = {90, 87, 80, 70, 57, 43, 25, 9};
  const int row3[32] = {90, 82, 67, 46, 22, -4, -31, -54, -73, -85, -90, -88, -78, -61, -38, -13,
                        13, 38, 61, 78, 88, 90, 85,  73,  54,  31,  4,   -22, -46, -67, -82, -90};
  for (int n = 0; n < 32; n++) {
    EXPECT_EQ(g_dctMatrix32[0][n], 64);
    EXPECT_EQ(g_dctMatrix32[1][n], n < 16 ? row1[n] : -row1[31 - n]) << n;  // odd rows antisymmetric
    // Row 2 is symmetric about the middle, and each half is antisymmetric: n = 7, 8, 23 and 24
    // give 9, -9, -9 and 9.
    EXPECT_EQ(g_dctMatrix32[2][n], n < 8    ? row2[n]
                                   : n < 16 ? -row2[15 - n]
                                   : n < 24 ? -row2[n - 16]
                                            : row2[31 - n])
        << n;
    EXPECT_EQ(g_dctMatrix32[3][n], row3[n]) << n;
    EXPECT_EQ(g_dctMatrix32[16][n], (n % 4 == 0 || n % 4 == 3) ? 64 : -64) << n;
  }
  const int16_t dct4[4][4] = {{64, 64, 64, 64}, {83, 36, -36, -83}, {64, -64, -64, 64}, {36, -83, 83, -36}};
  const int16_t dct8row1[8] = {89, 75, 50, 18, -18, -50, -75, -89};
  const int16_t dct8row3[8] = {75, -18, -89, -50, 50, 89, 18, -75};
  for (int k = 0; k < 4; k++)
    for (int n = 0; n < 4; n++) EXPECT_EQ(g_dctMatrix4[k][n], dct4[k][n]);
  for (int n = 0; n < 8; n++) {
    EXPECT_EQ(g_dctMatrix8[1][n], dct8row1[n]);
    EXPECT_EQ(g_dctMatrix8[3][n], dct8row3[n]);
  }
  // The smaller matrices are rows 8k, 4k, 2k of the 32-point one, first N columns.
  for (int k = 0; k < 16; k++)
    for (int n = 0; n < 16; n++) EXPECT_EQ(g_dctMatrix16[k][n], g_dctMatrix32[2 * k][n]);
  for (int k = 0; k < 8; k++)
    for (int n = 0; n < 8; n++) EXPECT_EQ(g_dctMatrix8[k][n], g_dctMatrix32[4 * k][n]);
  for (int k = 0; k < 4; k++)
    for (int n = 0; n < 4; n++) EXPECT_EQ(g_dctMatrix4[k][n], g_dctMatrix32[8 * k][n]);
}

TEST_F(RomTables, PerCtuTablesFor64x64AndThen16x16) {
  uint32_t* cursor = g_zOrderToRaster;
  buildZOrderToRaster(5, 1, 0, cursor);
  buildRasterToZOrder(64, 64, 5);
  buildRasterToPixelXY(64, 64, 5);
  // The cursor is advanced past the entries written: 64 / 4 = 16 units a side, 256 in all. Raster
  // numbers count these 4x4 units, so 16 is one row down and unit 17 starts at pixel (4, 4).
  EXPECT_EQ(cursor - g_zOrderToRaster, 256);
  EXPECT_EQ(std::vector<uint32_t>(g_zOrderToRaster, g_zOrderToRaster + 8),
            (std::vector<uint32_t>{0, 1, 16, 17, 2, 3, 18, 19}));
  EXPECT_EQ(g_rasterToPixelX[17], 4u);
  EXPECT_EQ(g_rasterToPixelY[17], 4u);
  EXPECT_EQ(g_rasterToPixelX[255], 60u);
  EXPECT_EQ(g_rasterToPixelY[255], 60u);
  for (uint32_t i = 0; i < 256; i++) EXPECT_EQ(g_rasterToZOrder[g_zOrderToRaster[i]], i);

  // Entry 100 lies beyond the 16 entries of the smaller CTU, so it must survive the second build.
  const uint32_t keep = g_zOrderToRaster[100];
  // The first build moved the cursor, so it has to go back to the start of the table.
  cursor = g_zOrderToRaster;
  buildZOrderToRaster(3, 1, 0, cursor);
  buildRasterToZOrder(16, 16, 3);
  buildRasterToPixelXY(16, 16, 3);
  EXPECT_EQ(cursor - g_zOrderToRaster, 16);
  EXPECT_EQ(std::vector<uint32_t>(g_zOrderToRaster, g_zOrderToRaster + 8),
            (std::vector<uint32_t>{0, 1, 4, 5, 2, 3, 6, 7}));
  EXPECT_EQ(g_zOrderToRaster[100], keep);
}

TEST(RomTablesDeath, CtuDeeperThanTheTablesEndsTheRun) {
  uint32_t* cursor = g_zOrderToRaster;
  // EXPECT_EXIT runs the call in a child process, so exit status 2 does not end the test program;
  // the child's error output must contain "maxDepth".
  EXPECT_EXIT(buildZOrderToRaster(6, 1, 0, cursor), testing::ExitedWithCode(2), "maxDepth");
  EXPECT_EXIT(buildRasterToPixelXY(128, 128, 6), testing::ExitedWithCode(2), "maxDepth");
}

}  // namespace
