/*
 * Checks the memory layout of TComPicYuv and the operations that depend on it: plane addresses,
 * CTU and partition offsets, border extension and whole-plane copies. Tests that check a layout
 * set the global maximum CU size first and then call create, because the margins, and through them
 * the strides and buffer sizes, come from those globals. Expected positions are worked out from
 * stride and margin, while the content tests write through the plane pointers and read back. Bad
 * geometry and mismatched copies end the process, so those cases run as death tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"

namespace {
// Sets the process-wide maximum CU size for one test and restores it afterwards.
class PicYuvTest : public ::testing::Test {
protected:
  // GoogleTest runs TearDown even after a fatal assertion in the test body, so the values saved
  // here come back whatever a test did to the globals.
  void SetUp() override {
    m_savedW = g_uiMaxCUWidth;
    m_savedH = g_uiMaxCUHeight;
    m_savedD = g_uiMaxCUDepth;
  }
  void TearDown() override {
    g_uiMaxCUWidth = m_savedW;
    g_uiMaxCUHeight = m_savedH;
    g_uiMaxCUDepth = m_savedD;
  }
  // Has to run before create, which takes the margins from these globals: 64 gives a luma margin
  // of 80, 16 gives 32.
  static void setMaxCu(uint32_t w, uint32_t h, uint32_t depth) {
    g_uiMaxCUWidth = w;
    g_uiMaxCUHeight = h;
    g_uiMaxCUDepth = depth;
  }

private:
  uint32_t m_savedW = 0, m_savedH = 0, m_savedD = 0;
};

// Fills the picture area of a plane with a pattern that differs at every sample.
void fillPlane(Pel* org, int stride, int w, int h, int seed) {
  // One step right adds 7 and one step down adds 131, modulo 1024, so a margin filled from a
  // neighbouring row or column shows up as a mismatch.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) org[y * stride + x] = static_cast<Pel>((seed + 7 * x + 131 * y) & 0x3ff);
}

// Every sample of the plane, margins included, equals the picture sample nearest to it.
void expectReplicatedMargins(const Pel* org, int stride, int w, int h, int mx, int my) {
  // Negative coordinates are valid because org points inside the buffer, margin rows and columns
  // past its start; stride must stay signed for that. ASSERT_EQ leaves only this helper at the
  // first mismatch, so the caller still checks its next plane.
  for (int y = -my; y < h + my; y++) {
    for (int x = -mx; x < w + mx; x++) {
      // Each coordinate is clamped on its own, so a corner margin takes the corner sample: with w
      // = 40, x = -3 reads column 0 and x = 42 reads column 39.
      const int cx = x < 0 ? 0 : (x >= w ? w - 1 : x);
      const int cy = y < 0 ? 0 : (y >= h ? h - 1 : y);
      ASSERT_EQ(org[y * stride + x], org[cy * stride + cx]) << "at (" << x << ", " << y << ")";
    }
  }
}
}  // namespace

TEST_F(PicYuvTest, GeometryOfA416x240PictureWith64x64Ctus) {
  setMaxCu(64, 64, 4);
  TComPicYuv pic;
  EXPECT_EQ(pic.getLumaAddr(), nullptr);
  pic.create(416, 240, 64, 64, 4);

  // The margin is the CU size plus 16 on each side, so the stride is 416 + 2 * 80 = 576; chroma
  // halves each figure.
  EXPECT_EQ(pic.getLumaMarginX(), 80);
  EXPECT_EQ(pic.getLumaMarginY(), 80);
  EXPECT_EQ(pic.getStride(), 576);
  EXPECT_EQ(pic.getChromaMarginX(), 40);
  EXPECT_EQ(pic.getChromaMarginY(), 40);
  EXPECT_EQ(pic.getCStride(), 288);
  // 416 / 64 = 6.5 and 240 / 64 = 3.75 both round up. With 7 CTUs in a row, CTU 8 is row 1, column
  // 1.
  EXPECT_EQ(pic.getNumCtusInWidth(), 7);
  EXPECT_EQ(pic.getNumCtusInHeight(), 4);
  EXPECT_EQ(pic.getCtuOffsetY(8), 64 + 64 * 576);
  EXPECT_EQ(pic.getCtuOffsetC(8), 32 + 32 * 288);
  EXPECT_EQ(pic.getLumaBufSize(), 576u * (240 + 160));
  EXPECT_EQ(pic.getChromaBufSize(), 288u * (120 + 80));

  // Origins sit margin rows and columns into the 32-byte aligned buffers.
  EXPECT_EQ(pic.getLumaAddr(), pic.getBufY() + 80 * 576 + 80);
  EXPECT_EQ(pic.getCbAddr(), pic.getBufU() + 40 * 288 + 40);
  EXPECT_EQ(pic.getCrAddr(), pic.getBufV() + 40 * 288 + 40);
  for (const Pel* b : {pic.getBufY(), pic.getBufU(), pic.getBufV()}) EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);

  // Partition offsets: 16 x 16 units of 4x4 luma (2x2 chroma) samples, raster order.
  EXPECT_EQ(pic.getNumPartOffsets(), 256);
  // Unit 17 = 1 * 16 + 1 lies at row 1, column 1; unit 255 is row 15, column 15, hence 15 * 4 =
  // 60.
  EXPECT_EQ(pic.getPartOffsetY(17), 4 * 576 + 4);
  EXPECT_EQ(pic.getPartOffsetC(17), 2 * 288 + 2);
  EXPECT_EQ(pic.getPartOffsetY(255), 60 * 576 + 60);
  pic.destroy();
  EXPECT_EQ(pic.getLumaAddr(), nullptr);
  EXPECT_EQ(pic.getBufY(), nullptr);
}

TEST_F(PicYuvTest, MarginsFollowTheGlobalMaximumCuSizeNotTheCtuSizeGiven) {
  setMaxCu(32, 16, 3);
  TComPicYuv pic;
  // The globals, 32 wide and 16 high, lead to margins of 48 and 32; margins taken from the 64x64
  // CTU passed here would be 80 both ways.
  pic.create(200, 120, 64, 64, 4);
  EXPECT_EQ(pic.getLumaMarginX(), 48);
  EXPECT_EQ(pic.getLumaMarginY(), 32);
  EXPECT_EQ(pic.getChromaMarginX(), 24);
  EXPECT_EQ(pic.getChromaMarginY(), 16);
  EXPECT_EQ(pic.getStride(), 200 + 96);
  EXPECT_EQ(pic.getCStride(), 100 + 48);
}

TEST_F(PicYuvTest, PartialLastCtuColumnAndRowHaveOffsets) {
  setMaxCu(64, 64, 4);
  TComPicYuv pic;
  pic.create(200, 120, 64, 64, 4);  // 3.125 x 1.875 CTUs
  ASSERT_EQ(pic.getNumCtusInWidth(), 4);
  ASSERT_EQ(pic.getNumCtusInHeight(), 2);
  const int stride = pic.getStride();
  EXPECT_EQ(pic.getCtuOffsetY(3), 3 * 64);
  // CTU 7 = 1 * 4 + 3 starts at column 192, inside the picture, although its 64 columns reach past
  // the width of 200.
  EXPECT_EQ(pic.getCtuOffsetY(7), 3 * 64 + 64 * stride);
  EXPECT_EQ(pic.getCtuOffsetC(7), 3 * 32 + 32 * pic.getCStride());
}

TEST_F(PicYuvTest, CtuAndZScanAddressing) {
  setMaxCu(64, 64, 4);
  uint32_t* cursor = g_zOrderToRaster;
  // The address calls with a partition index go through this z-scan table, so it is built for the
  // current depth before they are made.
  buildZOrderToRaster(g_uiMaxCUDepth + 1, 1, 0, cursor);
  TComPicYuv pic;
  pic.create(416, 240, 64, 64, 4);
  const int stride = pic.getStride();
  const int cStride = pic.getCStride();
  // z-scan index 3 is the unit at raster index 17 (row 1, column 1); index 4 is (0, 2).
  EXPECT_EQ(pic.getLumaAddr(9, 3), pic.getLumaAddr() + 2 * 64 + 64 * stride + 4 * stride + 4);
  // Z-scan index 4 opens the second 2x2 group of units: same row, two units of 4 samples to the
  // right.
  EXPECT_EQ(pic.getLumaAddr(9, 4), pic.getLumaAddr(9) + 8);
  EXPECT_EQ(pic.getCbAddr(9, 3), pic.getCbAddr() + 2 * 32 + 32 * cStride + 2 * cStride + 2);
  // Index 255 is the last unit in z-scan and in raster order, so it sits 15 * 2 = 30 chroma
  // samples in both directions.
  EXPECT_EQ(pic.getCrAddr(1, 255), pic.getCrAddr() + 32 + 30 * cStride + 30);
}

TEST_F(PicYuvTest, BorderExtensionReplicatesEdgesOnce) {
  setMaxCu(16, 16, 2);
  TComPicYuv pic;
  pic.create(40, 24, 16, 16, 2);
  const int w = 40, h = 24;
  fillPlane(pic.getLumaAddr(), pic.getStride(), w, h, 1);
  fillPlane(pic.getCbAddr(), pic.getCStride(), w / 2, h / 2, 2);
  fillPlane(pic.getCrAddr(), pic.getCStride(), w / 2, h / 2, 3);
  EXPECT_FALSE(pic.getBorderExtension());

  pic.extendBorders();
  EXPECT_TRUE(pic.getBorderExtension());
  expectReplicatedMargins(pic.getLumaAddr(), pic.getStride(), w, h, pic.getLumaMarginX(), pic.getLumaMarginY());
  expectReplicatedMargins(pic.getCbAddr(), pic.getCStride(), w / 2, h / 2, pic.getChromaMarginX(),
                          pic.getChromaMarginY());
  expectReplicatedMargins(pic.getCrAddr(), pic.getCStride(), w / 2, h / 2, pic.getChromaMarginX(),
                          pic.getChromaMarginY());
  const Pel* y = pic.getLumaAddr();
  const int s = pic.getStride();
  EXPECT_EQ(y[-1 * s - 1], y[0]);
  EXPECT_EQ(y[(h + pic.getLumaMarginY() - 1) * s + w + pic.getLumaMarginX() - 1], y[(h - 1) * s + w - 1]);

  // A second call does nothing, even after the edge changed.
  const Pel before = y[-1];
  pic.getLumaAddr()[0] = static_cast<Pel>(before + 100);
  pic.extendBorders();
  EXPECT_EQ(y[-1], before);
  // Cleared by the owner when it reuses the picture: the next call extends again.
  pic.setBorderExtension(false);
  pic.extendBorders();
  // The pattern puts 1 at the origin, so this margin sample held 1 until the flag was cleared and
  // holds 101 now.
  EXPECT_EQ(y[-1], static_cast<Pel>(before + 100));
  // create clears the flag.
  pic.create(40, 24, 16, 16, 2);
  // y still points into the buffers held before this create, so nothing may read through it from
  // here on.
  EXPECT_FALSE(pic.getBorderExtension());
}

TEST_F(PicYuvTest, CopyAllPlanesCopiesMarginsToo) {
  setMaxCu(16, 16, 2);
  TComPicYuv src, dst;
  src.create(48, 32, 16, 16, 2);
  dst.create(48, 32, 16, 16, 2);
  // The loops run over whole buffers, margins included, and each plane has its own multiplier, so
  // swapped planes would not compare equal.
  for (size_t i = 0; i < src.getLumaBufSize(); i++) src.getBufY()[i] = static_cast<Pel>(i * 3);
  for (size_t i = 0; i < src.getChromaBufSize(); i++) {
    src.getBufU()[i] = static_cast<Pel>(i * 5);
    src.getBufV()[i] = static_cast<Pel>(i * 7);
  }
  src.copyAllPlanesTo(&dst);
  EXPECT_EQ(std::vector<Pel>(dst.getBufY(), dst.getBufY() + dst.getLumaBufSize()),
            std::vector<Pel>(src.getBufY(), src.getBufY() + src.getLumaBufSize()));
  EXPECT_EQ(std::vector<Pel>(dst.getBufU(), dst.getBufU() + dst.getChromaBufSize()),
            std::vector<Pel>(src.getBufU(), src.getBufU() + src.getChromaBufSize()));
  EXPECT_EQ(std::vector<Pel>(dst.getBufV(), dst.getBufV() + dst.getChromaBufSize()),
            std::vector<Pel>(src.getBufV(), src.getBufV() + src.getChromaBufSize()));
}

// A copy between pictures of different layouts would write past the destination: the
// sizes and the margins must both agree.
TEST_F(PicYuvTest, CopyBetweenDifferentLayoutsEndsTheRun) {
  struct Case {
    const char* name;
    int w, h;
    // Only the destination uses this value. In the margins row the picture size matches, but 64
    // gives a margin of 80 against 32 in the source.
    uint32_t maxCu;
    const char* message;
  };
  const Case cases[] = {
      {"width", 64, 32, 16, "m_iPicWidth == pcPicYuvDst->getWidth\\(\\)"},
      {"height", 48, 48, 16, "m_iPicHeight == pcPicYuvDst->getHeight\\(\\)"},
      {"margins", 48, 32, 64, "m_iLumaMarginX == pcPicYuvDst->getLumaMarginX\\(\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statement runs in a child process, so its changes to the globals don't reach the next
    // row. The message is a regular expression matched against standard error, which is why its
    // parentheses are escaped.
    EXPECT_EXIT(
        {
          setMaxCu(16, 16, 2);
          TComPicYuv src;
          src.create(48, 32, 16, 16, 2);
          setMaxCu(c.maxCu, c.maxCu, 2);
          TComPicYuv dst;
          dst.create(c.w, c.h, 16, 16, 2);
          src.copyAllPlanesTo(&dst);
        },
        ::testing::ExitedWithCode(2), c.message);
  }
}

TEST_F(PicYuvTest, NonsensicalGeometryEndsTheRun) {
  EXPECT_EXIT(
      {
        TComPicYuv pic;
        pic.create(0, 240, 64, 64, 4);
      },
      ::testing::ExitedWithCode(2), "picture size 0x240");
  // Halving 8 four times leaves less than one sample per unit, so this depth can't be laid out.
  EXPECT_EXIT(
      {
        TComPicYuv pic;
        pic.create(416, 240, 8, 8, 4);
      },
      ::testing::ExitedWithCode(2), "CU depth 4 for a 8x8 CTU");
}
