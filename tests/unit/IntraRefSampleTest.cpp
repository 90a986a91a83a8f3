// Intra reference samples: the substitution of unavailable samples against H.265
// 8.4.4.2.2 for a table of availability patterns, neighbour availability on small
// pictures (picture edges, decoding order, slices, constrained intra prediction), and
// whole builds from a reconstructed picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComPattern.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"

namespace {

// ---- substitution ----

// H.265 8.4.4.2.2 over the samples in its search order: p[-1][2N-1] up to p[-1][-1],
// then p[0][-1] to p[2N-1][-1].
std::vector<int> substituteStandard(std::vector<int> s, const std::vector<bool>& available, int bitDepth) {
  bool any = false;
  for (bool a : available) any = any || a;
  if (!any) return std::vector<int>(s.size(), 1 << (bitDepth - 1));
  if (!available[0]) {
    size_t i = 0;
    while (!available[i]) i++;
    s[0] = s[i];
  }
  for (size_t i = 1; i < s.size(); i++)
    if (!available[i]) s[i] = s[i - 1];
  return s;
}

// Availability pattern over the 4n + 1 units in scan order (below-left, left, corner,
// above, above-right).
struct PatternCase {
  const char* what;
  std::function<bool(int k, int n)> available;
};

const PatternCase kPatterns[] = {
    {"none", [](int, int) { return false; }},
    {"all", [](int, int) { return true; }},
    {"below-left only", [](int k, int n) { return k < n; }},
    {"left only", [](int k, int n) { return k >= n && k < 2 * n; }},
    {"corner only", [](int k, int n) { return k == 2 * n; }},
    {"above only", [](int k, int n) { return k > 2 * n && k <= 3 * n; }},
    {"above-right only", [](int k, int n) { return k > 3 * n; }},
    {"all but below-left and above-right", [](int k, int n) { return k >= n && k <= 3 * n; }},
    {"all but the corner", [](int k, int n) { return k != 2 * n; }},
    {"every other unit", [](int k, int) { return k % 2 == 1; }},
    {"first unit only", [](int k, int) { return k == 0; }},
    {"last unit only", [](int k, int n) { return k == 4 * n; }},
    {"upper half of the left column", [](int k, int n) { return k >= n + n / 2 && k < 2 * n; }},
};

TEST(IntraRefSubstitution, TableOfAvailabilityPatternsMatchesTheStandard) {
  std::mt19937 rng(5);
  for (int bitDepth : {8, 10}) {
    std::uniform_int_distribution<int> any(0, (1 << bitDepth) - 1);
    // Luma blocks with 4-sample units, chroma blocks with 2-sample units.
    for (uint32_t unit : {4u, 2u}) {
      for (uint32_t N = 2 * unit; N <= 32; N *= 2) {
        const int n = static_cast<int>(N / unit), stride = 2 * N + 1;
        const int picStride = 2 * N + 3;
        std::vector<Pel> plane(picStride * (2 * N + 2));
        for (Pel& s : plane) s = static_cast<Pel>(any(rng));
        const Pel* block = plane.data() + picStride + 1;

        auto runCase = [&](const char* what, const std::vector<bool>& unitFlags) {
          SCOPED_TRACE(testing::Message()
                       << what << ", " << N << "x" << N << ", unit " << unit << ", bit depth " << bitDepth);
          // The samples in search order and their availability.
          std::vector<int> samples;
          std::vector<bool> available;
          for (int y = 2 * N - 1; y >= -1; y--) samples.push_back(block[y * picStride - 1]);
          for (int x = 0; x < static_cast<int>(2 * N); x++) samples.push_back(block[x - picStride]);
          int numAvailable = 0;
          for (int k = 0; k < 4 * n + 1; k++) {
            const int len = k == 2 * n ? 1 : static_cast<int>(unit);
            available.insert(available.end(), len, unitFlags[k]);
            numAvailable += unitFlags[k] ? 1 : 0;
          }
          const std::vector<int> expected = substituteStandard(samples, available, bitDepth);

          std::vector<int> array(TComPattern::refArraySize(N), -1);
          bool flags[MAX_REF_UNIT_FLAGS];
          for (int k = 0; k < 4 * n + 1; k++) flags[k] = unitFlags[k];
          TComPattern::fillRefSampleArray(bitDepth, block, picStride, flags, numAvailable, unit, N, array.data());
          for (int y = 0; y < static_cast<int>(2 * N); y++)  // p[-1][y] is search position 2N-1-y
            ASSERT_EQ(array[(1 + y) * stride], expected[2 * N - 1 - y]) << "p[-1][" << y << "]";
          ASSERT_EQ(array[0], expected[2 * N]) << "corner";
          for (int x = 0; x < static_cast<int>(2 * N); x++)
            ASSERT_EQ(array[1 + x], expected[2 * N + 1 + x]) << "p[" << x << "][-1]";
        };

        for (const PatternCase& pc : kPatterns) {
          std::vector<bool> unitFlags(4 * n + 1);
          for (int k = 0; k < 4 * n + 1; k++) unitFlags[k] = pc.available(k, n);
          runCase(pc.what, unitFlags);
        }
        std::bernoulli_distribution coin(0.4);
        for (int r = 0; r < 20; r++) {
          std::vector<bool> unitFlags(4 * n + 1);
          for (int k = 0; k < 4 * n + 1; k++) unitFlags[k] = coin(rng);
          runCase("random", unitFlags);
        }
      }
    }
  }
}

// ---- availability on a picture of 2 x 4 CTUs of 16x16, 4x4 units ----
//
// z-scan index of each 4x4 unit of a CTU, by raster position:
//    0  1  4  5
//    2  3  6  7
//    8  9 12 13
//   10 11 14 15
struct AvailabilityCase {
  const char* what;
  bool secondSlice;  // a second slice starts at CTU 5
  bool constrained;  // constrained_intra_pred_flag; CTU 4 is inter coded
  uint32_t ctu, zIdx, unitsPerSide;
  const char* expect;  // flags in scan order: below-left, left, corner, above, above-right
  int width = 64;      // picture width
};

const AvailabilityCase kAvailabilityCases[] = {
    {"picture's top-left corner", false, false, 0, 0, 1, "00000"},
    {"top-left unit of a CTU in the second row", false, false, 5, 0, 1, "11111"},
    {"whole CTU: below-left beyond the picture", false, false, 5, 0, 4,
     "0000"
     "1111"
     "1"
     "1111"
     "1111"},
    {"below-left and above-right not decoded yet", false, false, 5, 3, 1, "01110"},
    {"8x8 in the top-left quadrant", false, false, 6, 0, 2,
     "11"
     "11"
     "1"
     "11"
     "11"},
    {"8x8 in the bottom-right quadrant", false, false, 6, 12, 2,
     "00"
     "11"
     "1"
     "11"
     "00"},
    {"right picture edge", false, false, 3, 5, 1, "01000"},
    {"top-right unit of a CTU, above-right CTU", false, false, 5, 5, 1, "01111"},
    {"constrained intra: inter left CTU", false, true, 5, 0, 2,
     "00"
     "00"
     "1"
     "11"
     "11"},
    {"constrained intra: intra neighbours", false, true, 6, 0, 2,
     "11"
     "11"
     "1"
     "11"
     "11"},
    {"first CTU of a slice", true, false, 5, 0, 1, "00000"},
    {"second CTU of a slice", true, false, 6, 0, 1, "11000"},
    {"above-right half beyond the picture's right edge", false, false, 6, 0, 4,
     "0000"
     "1111"
     "1"
     "1111"
     "1100",
     56},
};

class IntraRefAvailability : public testing::Test {
protected:
  // 64x32 picture; every CTU intra except CTU 4.
  void build(bool secondSlice, bool constrained, int width = 64) {
    pic.reset(new TestPicture(width, 32));
    pic->pps().setConstrainedIntraPred(constrained);
    auto fill = [](TComDataCU* ctu) {
      ctu->setDepthSubParts(0, 0);
      ctu->setSizeSubParts(16, 16, 0, 0);
      ctu->setPredModeSubParts(ctu->getCtuRsAddr() == 4 ? MODE_INTER : MODE_INTRA, 0, 0);
    };
    if (secondSlice)
      pic->decode({0, 5}, {30, 30}, fill);
    else
      pic->decode({0}, {30}, fill);
  }
  ScopedCtuGeometry geometry{16};
  std::unique_ptr<TestPicture> pic;
};

TEST_F(IntraRefAvailability, TableOfCases) {
  for (const AvailabilityCase& c : kAvailabilityCases) {
    SCOPED_TRACE(c.what);
    build(c.secondSlice, c.constrained, c.width);
    bool flags[MAX_REF_UNIT_FLAGS];
    const int count = TComPattern::deriveNeighbourFlags(pic->ctu(c.ctu), c.zIdx, c.unitsPerSide, flags);
    std::string got;
    int expectCount = 0;
    for (uint32_t k = 0; k < 4 * c.unitsPerSide + 1; k++) {
      got += flags[k] ? '1' : '0';
      expectCount += c.expect[k] == '1' ? 1 : 0;
    }
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(count, expectCount);
  }
}

// Whole builds through a CU view on CTU 5 of the same picture, luma samples
// 3x + 5y (mod 256), Cb and Cr samples 7x + y and x + 9y (mod 256).
class IntraRefBuild : public IntraRefAvailability {
protected:
  void paint() {
    TComPicYuv* rec = pic->pic().getPicYuvRec();
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 64; x++)
        rec->getLumaAddr()[y * rec->getStride() + x] = static_cast<Pel>((3 * x + 5 * y) & 255);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 32; x++) {
        rec->getCbAddr()[y * rec->getCStride() + x] = static_cast<Pel>((7 * x + y) & 255);
        rec->getCrAddr()[y * rec->getCStride() + x] = static_cast<Pel>((x + 9 * y) & 255);
      }
  }
  static int luma(int x, int y) { return (3 * x + 5 * y) & 255; }
  // An 8x8 CU view at partition zIdx of CTU ctu.
  void view(uint32_t ctu, uint32_t zIdx) {
    cu.create(4, 8, 8, true, 4);
    cu.aliasSubCu(pic->ctu(ctu), zIdx);
    cu.setSizeSubParts(8, 8, 0, 1);
  }
  TComDataCU cu;
  TComPrediction engine;
};

TEST_F(IntraRefBuild, LumaArraysFromThePicture) {
  build(false, false);
  paint();
  engine.allocWorkBuffers();
  view(5, 0);  // 8x8 at (16, 16): every neighbour available
  bool above = false, left = false;
  int* buffer = engine.getRefSampleBuffer();
  TComPattern::buildLumaRefSamples(&cu, 0, 0, buffer, engine.getRefSampleStride(), engine.getRefSampleHeight(), above,
                                   left);
  EXPECT_TRUE(above && left);
  const int stride = 17;
  EXPECT_EQ(buffer[0], luma(15, 15));
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(buffer[1 + i], luma(16 + i, 15)) << i;
    EXPECT_EQ(buffer[(1 + i) * stride], luma(15, 16 + i)) << i;
  }
  std::vector<int> filtered(TComPattern::refArraySize(8));
  TComPattern::filterLumaRefSamples(8, false, 8, buffer, filtered.data());
  for (int i = 0; i <= 16; i++) {
    EXPECT_EQ(buffer[17 * 17 + i], filtered[i]) << i;
    EXPECT_EQ(buffer[17 * 17 + i * stride], filtered[i * stride]) << i;
  }
}

TEST_F(IntraRefBuild, InterNeighboursAreSubstitutedUnderConstrainedIntra) {
  build(false, true);
  paint();
  engine.allocWorkBuffers();
  view(5, 0);  // left and below-left lie in the inter CTU 4
  bool above = false, left = false;
  int* buffer = engine.getRefSampleBuffer();
  TComPattern::buildLumaRefSamples(&cu, 0, 0, buffer, engine.getRefSampleStride(), engine.getRefSampleHeight(), above,
                                   left);
  for (int i = 0; i < 16; i++) EXPECT_EQ(buffer[(1 + i) * 17], luma(15, 15)) << "left " << i;  // the corner's value
  for (int i = 0; i < 16; i++) EXPECT_EQ(buffer[1 + i], luma(16 + i, 15)) << "above " << i;
}

TEST_F(IntraRefBuild, PictureCornerGivesMidGrey) {
  for (int bitDepth : {8, 10}) {
    const int savedLuma = g_lumaBitDepth, savedChroma = g_chromaBitDepth;
    g_lumaBitDepth = g_chromaBitDepth = bitDepth;
    build(false, false);
    engine.allocWorkBuffers();
    view(0, 0);
    bool above = false, left = false;
    int* buffer = engine.getRefSampleBuffer();
    TComPattern::buildLumaRefSamples(&cu, 0, 1, buffer, engine.getRefSampleStride(), engine.getRefSampleHeight(), above,
                                     left);  // 4x4 at transform depth 1
    for (int a = 0; a < 2; a++)
      for (int i = 0; i <= 8; i++) {
        EXPECT_EQ(buffer[a * 81 + i], 1 << (bitDepth - 1));
        EXPECT_EQ(buffer[a * 81 + i * 9], 1 << (bitDepth - 1));
      }
    g_lumaBitDepth = savedLuma;
    g_chromaBitDepth = savedChroma;
  }
}

TEST_F(IntraRefBuild, ChromaArraysCbThenCr) {
  build(false, false);
  paint();
  engine.allocWorkBuffers();
  view(6, 12);  // 8x8 luma at (40, 24): chroma 4x4 at (20, 12); below-left and above-right unavailable
  bool above = false, left = false;
  int* buffer = engine.getRefSampleBuffer();
  TComPattern::buildChromaRefSamples(&cu, 0, 0, buffer, engine.getRefSampleStride(), engine.getRefSampleHeight(), above,
                                     left);
  auto cb = [](int x, int y) { return (7 * x + y) & 255; };
  auto cr = [](int x, int y) { return (x + 9 * y) & 255; };
  const int* cbArray = TComPattern::getChromaRefSamples(TEXT_CHROMA_U, 4, buffer);
  const int* crArray = TComPattern::getChromaRefSamples(TEXT_CHROMA_V, 4, buffer);
  EXPECT_EQ(crArray, buffer + 81);
  for (int i = 0; i < 8; i++) {
    // Left column: 4 samples, then the below-left ones repeat the last left sample.
    const int y = 12 + std::min(i, 3);
    EXPECT_EQ(cbArray[(1 + i) * 9], cb(19, y)) << i;
    EXPECT_EQ(crArray[(1 + i) * 9], cr(19, y)) << i;
    // Row above: 4 samples, then the above-right ones repeat the last one.
    const int x = 20 + std::min(i, 3);
    EXPECT_EQ(cbArray[1 + i], cb(x, 11)) << i;
    EXPECT_EQ(crArray[1 + i], cr(x, 11)) << i;
  }
  EXPECT_EQ(cbArray[0], cb(19, 11));
  EXPECT_EQ(crArray[0], cr(19, 11));
}

}  // namespace

namespace {

// A 32x32 block at (32, 32) of a 96x64 picture of 32x32 CTUs, with luma samples that
// curve gently enough for the strong smoothing: the SPS flag decides which filter the
// builder applies.
TEST(IntraRefBuildStrong, SpsFlagSelectsTheBiLinearSmoothing) {
  ScopedCtuGeometry geometry{32};
  std::vector<int> filteredBy[2];
  for (bool strong : {false, true}) {
    TestPicture pic(96, 64);
    pic.sps().setUseStrongIntraSmoothing(strong);
    pic.decode({0}, {30}, [](TComDataCU* ctu) {
      ctu->setDepthSubParts(0, 0);
      ctu->setSizeSubParts(32, 32, 0, 0);
      ctu->setPredModeSubParts(MODE_INTRA, 0, 0);
    });
    TComPicYuv* rec = pic.pic().getPicYuvRec();
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 96; x++)
        rec->getLumaAddr()[y * rec->getStride() + x] = static_cast<Pel>(60 + (x * x + y * y) / 512);
    TComPrediction engine;
    engine.allocWorkBuffers();
    int* buffer = engine.getRefSampleBuffer();
    bool above = false, left = false;
    TComPattern::buildLumaRefSamples(pic.ctu(4), 0, 0, buffer, engine.getRefSampleStride(), engine.getRefSampleHeight(),
                                     above, left);
    const uint32_t size = TComPattern::refArraySize(32);
    std::vector<int> expected(size);
    TComPattern::filterLumaRefSamples(8, strong, 32, buffer, expected.data());
    for (uint32_t i = 0; i <= 64; i++) {
      EXPECT_EQ(buffer[size + i], expected[i]) << strong << " above " << i;
      EXPECT_EQ(buffer[size + i * 65], expected[i * 65]) << strong << " left " << i;
    }
    filteredBy[strong].assign(buffer + size, buffer + 2 * size);
  }
  EXPECT_NE(filteredBy[0], filteredBy[1]);
}

}  // namespace
