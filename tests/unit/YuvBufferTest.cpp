// Block sample buffers: partition addressing, copies, residual addition with clipping,
// default bi-prediction averaging, the residual-prediction operations and the stores
// into a picture, views of a picture block; plus the prediction engine's work buffers.
#include <gtest/gtest.h>

#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComYuv.h"

namespace {

// Swaps the global luma and chroma bit depths for one scope. The initialisers copy the old values
// before the constructor body overwrites them, and the destructor puts them back, so a depth set
// by one test or loop pass doesn't reach the next, even when an ASSERT returns early.
class BitDepths {
public:
  BitDepths(int luma, int chroma) : m_luma(g_lumaBitDepth), m_chroma(g_chromaBitDepth) {
    g_lumaBitDepth = luma;
    g_chromaBitDepth = chroma;
  }
  ~BitDepths() {
    g_lumaBitDepth = m_luma;
    g_chromaBitDepth = m_chroma;
  }

private:
  int m_luma, m_chroma;
};

// Fills every plane with f(plane, x, y).
template <typename F>
void paint(TComYuv& yuv, F f) {
  for (uint32_t y = 0; y < yuv.getHeight(); y++)
    for (uint32_t x = 0; x < yuv.getWidth(); x++)
      yuv.getLumaAddr()[y * yuv.getStride() + x] = static_cast<Pel>(f(0, x, y));
  // Chroma coordinates count chroma samples, so f(1, 4, 4) describes the sample that belongs to
  // luma (8, 8).
  for (uint32_t y = 0; y < yuv.getChromaHeight(); y++)
    for (uint32_t x = 0; x < yuv.getChromaWidth(); x++) {
      yuv.getCbAddr()[y * yuv.getCStride() + x] = static_cast<Pel>(f(1, x, y));
      yuv.getCrAddr()[y * yuv.getCStride() + x] = static_cast<Pel>(f(2, x, y));
    }
}

int at(const TComYuv& yuv, int plane, uint32_t x, uint32_t y) {
  if (plane == 0) return yuv.getLumaAddr()[y * yuv.getStride() + x];
  return (plane == 1 ? yuv.getCbAddr() : yuv.getCrAddr())[y * yuv.getCStride() + x];
}

int sampleOf(int intermediate, int bitDepth) {  // intermediate -> sample, by the definition
  const int shift = 14 - bitDepth;
  // Undoes the 8192 offset of 14-bit intermediates, rounds and clips. At 8 bits the shift is 6, so
  // (200 << 6) - 8192 = 4608 gives (4608 + 8192 + 32) >> 6 = 200. The test on shift avoids a
  // negative shift count when bitDepth is 14.
  const int v = (intermediate + 8192 + (shift > 0 ? 1 << (shift - 1) : 0)) >> shift;
  return v < 0 ? 0 : (v > (1 << bitDepth) - 1 ? (1 << bitDepth) - 1 : v);
}

// Buffers over the z-scan tables of 32x32 CTUs with 4x4 units: partition 12 is the
// 8x8 block at (8, 8), partition 16 the 16x16 block at (16, 0).
class YuvBuffer : public testing::Test {
protected:
  // Built before each test body, because partition indices only turn into block positions through
  // the z-scan tables.
  ScopedCtuGeometry geometry{32};
};

TEST_F(YuvBuffer, CreateClearsAndAddressesPartitions) {
  TComYuv yuv;
  yuv.create(32, 16);
  EXPECT_EQ(yuv.getChromaWidth(), 16u);
  EXPECT_EQ(yuv.getChromaHeight(), 8u);
  for (const Pel* p : {yuv.getLumaAddr(), yuv.getCbAddr(), yuv.getCrAddr()})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
  // Painting a non-zero value first makes the zeros below evidence that clear() reached the last
  // sample of a plane.
  paint(yuv, [](int, int, int) { return 9; });
  yuv.clear();
  EXPECT_EQ(at(yuv, 0, 31, 15), 0);
  EXPECT_EQ(at(yuv, 2, 15, 7), 0);
  EXPECT_EQ(yuv.getLumaAddr(12), yuv.getLumaAddr() + 8 * 32 + 8);
  EXPECT_EQ(yuv.getCbAddr(12), yuv.getCbAddr() + 4 * 16 + 4);
  // Z-order interleaves the bits of x and y: 7 is binary 0111, giving unit x = 3 and y = 1. That
  // is luma (12, 4), hence chroma (6, 2).
  EXPECT_EQ(yuv.getCrAddr(7), yuv.getCrAddr() + 2 * 16 + 6);  // unit (12, 4)
  EXPECT_EQ(yuv.getLumaAddr(16), yuv.getLumaAddr() + 16);
  yuv.destroy();
  EXPECT_FALSE(yuv.isAllocated());
}

TEST_F(YuvBuffer, CopyPartitionTouchesOnlyTheBlock) {
  TComYuv src, dst;
  src.create(16, 16);
  dst.create(32, 32);
  // The value encodes plane and position, so a sample copied from the wrong place or plane shows
  // up as a wrong number.
  paint(src, [](int p, int x, int y) { return 1000 * p + 16 * y + x; });
  paint(dst, [](int, int, int) { return -1; });
  // Partition 12 selects (8, 8) in both buffers although their strides differ (16 and 32). The
  // expected value below can therefore use destination coordinates in the source's formula.
  src.copyPartitionTo(&dst, 12, 8, 8);  // (8, 8) 8x8, chroma (4, 4) 4x4
  for (int plane = 0; plane < 3; plane++) {
    const uint32_t scale = plane == 0 ? 1 : 2, lo = 8 / scale, hi = 16 / scale;
    for (uint32_t y = 0; y < 32 / scale; y++)
      for (uint32_t x = 0; x < 32 / scale; x++) {
        const bool inside = x >= lo && x < hi && y >= lo && y < hi;
        EXPECT_EQ(at(dst, plane, x, y), inside ? 1000 * plane + 16 * static_cast<int>(y) + static_cast<int>(x) : -1)
            << plane << " " << x << " " << y;
      }
  }
  // Onto itself: nothing changes.
  src.copyPartitionTo(&src, 12, 8, 8);
  EXPECT_EQ(at(src, 0, 9, 9), 16 * 9 + 9);
}

TEST_F(YuvBuffer, AddResidualClipsToTheComponentBitDepth) {
  struct Case {
    int lumaDepth, chromaDepth, pred, resi, expectLuma, expectChroma;
  };
  // The mixed-depth rows tell the two clipping limits apart: with luma 10 and chroma 8, 1000 + 20
  // stays 1020 in luma but becomes 255 in chroma.
  const Case cases[] = {
      {8, 8, 100, 20, 120, 120},  {8, 8, 250, 20, 255, 255},      {8, 8, 5, -20, 0, 0},  {10, 8, 1000, 20, 1020, 255},
      {8, 10, 250, 20, 255, 270}, {10, 10, 1020, 10, 1023, 1023}, {10, 10, 3, -4, 0, 0},
  };
  for (const Case& c : cases) {
    BitDepths depths(c.lumaDepth, c.chromaDepth);
    TComYuv pred, resi, out;
    pred.create(16, 16);
    resi.create(16, 16);
    out.create(16, 16);
    paint(pred, [&](int, int, int) { return c.pred; });
    paint(resi, [&](int, int, int) { return c.resi; });
    // Sizes are in samples of the plane concerned, so luma 8 and chroma 4 cover the same block.
    out.addResidualLuma(&pred, &resi, 8);
    out.addResidualChroma(&pred, &resi, 4);
    EXPECT_EQ(at(out, 0, 7, 7), c.expectLuma);
    // out is never painted, so a zero here depends on create() clearing the buffer as well as on
    // the addition stopping at the block's edge.
    EXPECT_EQ(at(out, 0, 8, 0), 0);  // outside the 8x8 block
    EXPECT_EQ(at(out, 1, 3, 3), c.expectChroma);
    EXPECT_EQ(at(out, 2, 0, 0), c.expectChroma);
    EXPECT_EQ(at(out, 2, 4, 0), 0);
    // In place: pred is the destination.
    pred.addResidualLuma(&pred, &resi, 16);
    EXPECT_EQ(at(pred, 0, 15, 15), c.expectLuma);
  }
}

TEST_F(YuvBuffer, AverageBiOfTwoIntermediatePredictions) {
  for (int bitDepth : {8, 10}) {
    BitDepths depths(bitDepth, bitDepth);
    const int shift = 14 - bitDepth;
    TComYuv a, b, out;
    a.create(16, 16);
    b.create(16, 16);
    out.create(16, 16);
    // Intermediate values spread over the range, with overshoots at both ends.
    auto va = [&](int p, int x, int y) { return -8192 - 40 + 67 * (x + 16 * y + 5 * p); };
    // Falls while va rises, so the two predictions differ and the larger one changes across the
    // block.
    auto vb = [&](int p, int x, int y) { return 8191 + 40 - 71 * (3 * x + 7 * y + p); };
    paint(a, va);
    paint(b, vb);
    out.averageBi(&a, &b, 0, 16, 16);
    // Counting gives one failure per bit depth instead of up to 384 messages (256 luma and 2 x 64
    // chroma samples).
    int mismatches = 0;
    for (int p = 0; p < 3; p++)
      for (uint32_t y = 0; y < (p ? 8u : 16u); y++)
        for (uint32_t x = 0; x < (p ? 8u : 16u); x++) {
          // H.265 (8-252): (predSamplesL0 + predSamplesL1 + offset2) >> shift2 on 14-bit values.
          const int l0 = va(p, x, y) + 8192, l1 = vb(p, x, y) + 8192;
          // The extra bit of shift halves the sum of the two lists. At 8 bits, luma (0, 0) has l0
          // = -40 and l1 = 16423, so (16383 + 64) >> 7 = 128.
          int expect = (l0 + l1 + (1 << shift)) >> (shift + 1);
          expect = expect < 0 ? 0 : (expect > (1 << bitDepth) - 1 ? (1 << bitDepth) - 1 : expect);
          if (at(out, p, x, y) != expect) mismatches++;
        }
    EXPECT_EQ(mismatches, 0) << bitDepth;
    // Two identical predictions give the conversion of one of them.
    out.averageBi(&a, &a, 3, 4, 4);  // partition 3: the 4x4 block at (4, 4)
    // With equal inputs v, (2v + 2^s) >> (s + 1) is the same as (v + 2^(s-1)) >> s, which is what
    // sampleOf computes. At 8 bits this sample has v = 6727 after the offset, and both forms give
    // 105.
    EXPECT_EQ(at(out, 0, 5, 6), sampleOf(va(0, 5, 6), bitDepth));
    EXPECT_EQ(at(out, 1, 2, 3), sampleOf(va(1, 2, 3), bitDepth));
  }
}

TEST_F(YuvBuffer, ResidualPredictionOperations) {
  BitDepths depths(8, 8);
  TComYuv a, b, resi, out;
  // 32x32 is needed because partition 16 starts at x = 16 and the block used there is 16 wide.
  for (TComYuv* y : {&a, &b, &resi, &out}) y->create(32, 32);
  paint(a, [](int p, int x, int y) { return 100 * (p + 1) + x - y; });
  paint(b, [](int p, int x, int y) { return 37 + 3 * x + p; });

  // Width 8: chroma left alone by subtract and halve.
  paint(resi, [](int, int, int) { return 11; });
  resi.subtractArpResidual(&a, &b, 0, 8, 8);
  // 100 - 58 = 42, which the halving below turns into 21.
  EXPECT_EQ(at(resi, 0, 7, 7), (100 + 7 - 7) - (37 + 21));
  EXPECT_EQ(at(resi, 0, 8, 0), 11);
  EXPECT_EQ(at(resi, 1, 0, 0), 11);
  resi.halveArpResidual(0, 8, 8, 2);
  EXPECT_EQ(at(resi, 0, 7, 7), ((100 + 7 - 7) - (37 + 21)) >> 1);
  EXPECT_EQ(at(resi, 1, 0, 0), 11);
  paint(resi, [](int, int, int) { return -5; });
  resi.halveArpResidual(0, 8, 8, 2);
  // Shifting rounds towards minus infinity: -5 >> 1 is -3, where the division -5 / 2 would give
  // -2.
  EXPECT_EQ(at(resi, 0, 0, 0), -3);  // arithmetic shift

  // Width 16 at partition 16 (16, 0): chroma too.
  paint(resi, [](int, int, int) { return 11; });
  resi.subtractArpResidual(&a, &b, 16, 16, 16);
  EXPECT_EQ(at(resi, 0, 16, 0), 116 - 85);
  EXPECT_EQ(at(resi, 0, 15, 0), 11);
  // Chroma (8, 0) is the first chroma sample of partition 16. The difference is 245, and halving
  // it gives 122.
  EXPECT_EQ(at(resi, 2, 8, 0), 308 - 63);
  resi.halveArpResidual(16, 16, 16, 2);
  EXPECT_EQ(at(resi, 2, 8, 0), (308 - 63) >> 1);

  // Addition, with and without the conversion to samples.
  paint(resi, [](int, int, int) { return -64; });
  paint(a, [](int, int, int) { return (200 << 6) - 8192; });
  // The last argument selects the conversion to samples. With false the sum stays an intermediate
  // value: 12800 - 8192 - 64 = 4544.
  out.addArpResidual(&a, &resi, 0, 16, 16, false);
  EXPECT_EQ(at(out, 0, 3, 3), (200 << 6) - 8192 - 64);
  EXPECT_EQ(at(out, 1, 3, 3), (200 << 6) - 8192 - 64);
  out.addArpResidual(&a, &resi, 0, 16, 16, true);
  // At 8 bits, 64 intermediate units are one sample step, so the residual lowers 200 by one: (4544
  // + 8192 + 32) >> 6 = 199.
  EXPECT_EQ(at(out, 0, 3, 3), 199);
  EXPECT_EQ(at(out, 2, 7, 7), 199);
  EXPECT_EQ(at(out, 0, 16, 0), 0);
}

TEST_F(YuvBuffer, StoresIntoThePictureAtTheCtuAndPartition) {
  // Two 32x32 CTUs side by side, so CTU 1 exercises a non-zero CTU offset as well as the partition
  // offset.
  TestPicture pic(64, 32);
  TComPicYuv* rec = pic.pic().getPicYuvRec();
  TComYuv yuv;
  yuv.create(8, 8);
  paint(yuv, [](int p, int x, int y) { return 100 * p + 10 * y + x; });
  yuv.storeLumaInPicture(rec, 1, 12);  // CTU 1 at (32, 0), partition 12 at (8, 8)
  yuv.storeChromaInPicture(rec, 1, 12);
  EXPECT_EQ(rec->getLumaAddr()[8 * rec->getStride() + 40], 0);
  // Picture (47, 15) is 32 + 8 + 7 across and 8 + 7 down, the block's last sample (7, 7).
  EXPECT_EQ(rec->getLumaAddr()[15 * rec->getStride() + 47], 77);
  EXPECT_EQ(rec->getCbAddr()[4 * rec->getCStride() + 20], 100);
  // Cr (23, 7) is the block's chroma sample (3, 3): 200 + 30 + 3.
  EXPECT_EQ(rec->getCrAddr()[7 * rec->getCStride() + 23], 233);
}

// A view of a picture block: partitions address the picture through its strides, and
// the arithmetic writes the block's samples there and nothing around it.
TEST_F(YuvBuffer, ViewOfThePictureWritesTheBlockInPlace) {
  // The additions below clip to the global depths, so these are fixed at 8 bits. The largest sum,
  // 50 + 63 = 113, stays clear of the limit.
  BitDepths depths(8, 8);
  TestPicture pic(64, 32);
  TComPicYuv* rec = pic.pic().getPicYuvRec();
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) rec->getLumaAddr()[y * rec->getStride() + x] = 50;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) rec->getCrAddr()[y * rec->getCStride() + x] = 60;
  TComYuv view, resi;
  view.viewPicture(rec, 1, 12, 8, 8);  // CTU 1 at (32, 0), partition 12 at (8, 8)
  EXPECT_EQ(view.getStride(), static_cast<uint32_t>(rec->getStride()));
  EXPECT_EQ(view.getCStride(), static_cast<uint32_t>(rec->getCStride()));
  EXPECT_EQ(view.getLumaAddr(), rec->getLumaAddr(1, 12));
  // Partition indices of a view count from its own block: 3 in the view is 12 + 3 = 15 in the CTU.
  EXPECT_EQ(view.getLumaAddr(3), rec->getLumaAddr(1, 15));  // the 4x4 block at (4, 4) of the view
  EXPECT_EQ(view.getCrAddr(3), rec->getCrAddr(1, 15));
  resi.create(8, 8);
  paint(resi, [](int p, int x, int y) { return p == 0 ? x + 8 * y : -7; });
  // The view is both prediction and destination, so each picture sample is read and then
  // overwritten in place.
  view.addResidualLuma(&view, &resi, 8);
  view.addResidualChroma(&view, &resi, 4);
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 64; x++) {
      const bool inside = x >= 40 && x < 48 && y >= 8 && y < 16;
      // ASSERT stops at the first wrong sample; a misplaced block would otherwise report up to
      // 2048 of them.
      ASSERT_EQ(rec->getLumaAddr()[y * rec->getStride() + x], inside ? 50 + (x - 40) + 8 * (y - 8) : 50)
          << "(" << x << ", " << y << ")";
    }
  }
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++)
      ASSERT_EQ(rec->getCrAddr()[y * rec->getCStride() + x], x >= 20 && x < 24 && y >= 4 && y < 8 ? 53 : 60)
          << "Cr (" << x << ", " << y << ")";
}

TEST(PredictionEngine, WorkBuffersAllocatedOnceAndDivisionTable) {
  TComPrediction engine;
  // Construction alone allocates no reference buffer, so allocWorkBuffers() has to run before the
  // buffer is used.
  EXPECT_EQ(engine.getRefSampleBuffer(), nullptr);
  engine.allocWorkBuffers();
  int* buffer = engine.getRefSampleBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_GE(engine.getRefSampleStride() * engine.getRefSampleHeight(),
            2 * static_cast<int>(TComPattern::refArraySize(64)));
  EXPECT_EQ(engine.getPredYuv(REF_PIC_LIST_1)->getWidth(), 64u);
  EXPECT_EQ(engine.getArpYuv(0)->getHeight(), 64u);
  EXPECT_EQ(engine.getFilterTmpYuv()->getWidth(), 80u);
  EXPECT_EQ(engine.getFilterTmpYuv()->getHeight(), 72u);
  engine.allocWorkBuffers();
  // A repeated call keeps the same memory, so a pointer fetched earlier remains valid.
  EXPECT_EQ(engine.getRefSampleBuffer(), buffer);
  const int* div = engine.getIcDivTable();
  EXPECT_EQ(div[0], 0);
  EXPECT_EQ(div[1], 32768);
  // Entry n is 32768 / n rounded to nearest by adding n / 2 first: 32769 / 3 = 10923, and 32799 /
  // 63 = 520. Entry 0 has no quotient and holds 0.
  EXPECT_EQ(div[3], (32768 + 1) / 3);
  EXPECT_EQ(div[63], (32768 + 31) / 63);
}

TEST(YuvBufferDeathTest, HalvingNeedsWeightDivisorTwo) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  TComYuv yuv;
  yuv.create(16, 16);
  // EXPECT_EXIT runs the statement in a child process and matches both exit code 2 and the
  // message, so the test itself continues to the next check.
  EXPECT_EXIT(yuv.halveArpResidual(0, 8, 8, 4), testing::ExitedWithCode(2), "dW == 2");
  EXPECT_EXIT(yuv.addResidualLuma(&yuv, &yuv, 32), testing::ExitedWithCode(2), "outside a 16x16 buffer");
}

}  // namespace
