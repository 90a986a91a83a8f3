// Wedgelet pattern lists of depth intra prediction (H.265 I.8.4.4.2.2): list sizes,
// patterns worked out by hand from the line and fill rules, uniqueness, the symmetry of
// the generated line sets, and the scaled pattern of 32x32 blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/ContextTables.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComWedgelet.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecSbac.h"
#include "TestCabacEncoder.h"
#include "VpsTestBuilder.h"

namespace {

class Wedgelets : public testing::Test {
protected:
  void SetUp() override {
    if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
    initDmmWedgeLists();
  }
  static const WedgeList& list(uint32_t size) { return g_dmmWedgeLists.at(g_aucConvertToBit[size]); }
};

// A pattern as rows of '#' (1) and '.' (0).
std::string rows(const bool* p, uint32_t w) {
  std::string s;
  for (uint32_t y = 0; y < w; y++) {
    if (y) s += '/';
    for (uint32_t x = 0; x < w; x++) s += p[y * w + x] ? '#' : '.';
  }
  return s;
}

// Canonical form of a pattern up to complement: sample (0, 0) made 0.
typedef std::function<bool(uint32_t, uint32_t)> Sampler;
std::string canonical(const Sampler& at, uint32_t w) {
  std::string s;
  const bool flip = at(0, 0);
  for (uint32_t y = 0; y < w; y++)
    for (uint32_t x = 0; x < w; x++) s += (at(x, y) != flip) ? '1' : '0';
  return s;
}

std::set<std::string> canonicalSet(const WedgeList& l) {
  std::set<std::string> s;
  for (const TComWedgelet& wg : l) {
    const bool* p = wg.getPattern();
    const uint32_t w = wg.getWidth();
    s.insert(canonical([p, w](uint32_t x, uint32_t y) { return p[y * w + x]; }, w));
  }
  return s;
}

TEST_F(Wedgelets, ListSizes) {
  ASSERT_EQ(g_dmmWedgeLists.size(), 3u);
  ASSERT_EQ(g_dmmWedgeRefLists.size(), 3u);
  EXPECT_TRUE(g_dmmWedgeNodeLists.empty());
  const struct { uint32_t size, patterns, refs; } cases[] = {{4, 86, 384}, {8, 766, 1536}, {16, 510, 512}};
  for (const auto& c : cases) {
    const WedgeList& l = list(c.size);
    EXPECT_EQ(l.size(), c.patterns) << c.size;
    // Every generated line is non-uniform and leaves a reference to its pattern.
    const WedgeRefList& refs = g_dmmWedgeRefLists[g_aucConvertToBit[c.size]];
    EXPECT_EQ(refs.size(), c.refs) << c.size;
    std::vector<bool> referenced(l.size(), false);
    for (const TComWedgeRef& r : refs) {
      ASSERT_GE(r.getRefIdx(), 0);
      ASSERT_LT(static_cast<size_t>(r.getRefIdx()), l.size());
      referenced[r.getRefIdx()] = true;
    }
    EXPECT_EQ(std::count(referenced.begin(), referenced.end(), false), 0) << c.size;
    for (const TComWedgelet& wg : l) {
      ASSERT_EQ(wg.getWidth(), c.size);
      ASSERT_EQ(wg.getHeight(), c.size);
      EXPECT_EQ(wg.getWedgeRes(), g_wedgeResolution[g_aucConvertToBit[c.size]]);
    }
  }
  // Index bits per log2(size) - 1 cover each list.
  for (uint32_t size = 4; size <= 16; size <<= 1) {
    const int bits = g_wedgeIdxBits[g_aucConvertToBit[size] + 1];
    EXPECT_LE(list(size).size(), 1u << bits) << size;
    EXPECT_GT(list(size).size(), 1u << (bits - 1)) << size;
  }
  EXPECT_EQ(g_wedgeIdxBits[g_aucConvertToBit[32] + 1], g_wedgeIdxBits[g_aucConvertToBit[16] + 1]);
}

TEST_F(Wedgelets, FirstAndLastPatterns) {
  for (uint32_t size = 4; size <= 16; size <<= 1) {
    const WedgeList& l = list(size);
    std::vector<bool> only00(size * size, false);
    only00[0] = true;
    EXPECT_EQ(std::vector<bool>(l[0].getPattern(), l[0].getPattern() + size * size), only00) << size;
    EXPECT_EQ(l[0].getOri(), WEDGE_ORI_TOP_LEFT);
    EXPECT_EQ(l.back().getOri(), WEDGE_ORI_HORIZONTAL);
  }
  // 4x4: the line (0,0)-(0,1) of the half-sample grid repeats entry 0, so entries 1 and 2
  // are the first two and three samples of column 0.
  EXPECT_EQ(rows(list(4)[1].getPattern(), 4), "#.../#.../..../....");
  EXPECT_EQ(rows(list(4)[2].getPattern(), 4), "#.../#.../#.../....");
  // Last 4x4: (7,4)-(0,2) on the 8x8 grid, line rows 2,2,3,3,3,3,4,4; columns filled from
  // the top, even samples kept.
  const TComWedgelet& last4 = list(4).back();
  EXPECT_EQ(std::vector<int>({last4.getStartX(), last4.getStartY(), last4.getEndX(), last4.getEndY()}),
            std::vector<int>({7, 4, 0, 2}));
  EXPECT_EQ(rows(last4.getPattern(), 4), "####/####/...#/....");
  // Last 8x8: (15,14)-(0,12) on the 16x16 grid, filled from the bottom (14 + 12 >= 16),
  // odd rows kept: line rows 12 (x 0..3), 13 (x 4..11), 14 (x 12..15).
  const TComWedgelet& last8 = list(8).back();
  EXPECT_EQ(std::vector<int>({last8.getStartX(), last8.getStartY(), last8.getEndX(), last8.getEndY()}),
            std::vector<int>({15, 14, 0, 12}));
  EXPECT_EQ(rows(last8.getPattern(), 8), "......../......../......../......../......../......../######../########");
  // Last 16x16: (15,14)-(0,15) at full resolution: row 15 and the right half of row 14.
  const TComWedgelet& last16 = list(16).back();
  EXPECT_EQ(std::vector<int>({last16.getStartX(), last16.getStartY(), last16.getEndX(), last16.getEndY()}),
            std::vector<int>({15, 14, 0, 15}));
  for (uint32_t y = 0; y < 16; y++)
    for (uint32_t x = 0; x < 16; x++)
      EXPECT_EQ(last16.getPattern()[y * 16 + x], y == 15 || (y == 14 && x >= 8)) << x << "," << y;
}

// One line per orientation on the 8x8 half-sample grid of a 4x4 block, worked out by hand:
// the Bresenham samples, the fill from the named edge, then the kept sample of each 2x2.
TEST_F(Wedgelets, OnePatternPerOrientation) {
  const struct {
    uint8_t ori, xS, yS, xE, yE;
    const char* pattern;
  } cases[] = {
      // line rows 2,2,1,1,0,0 for x 0..5; columns 0..4 filled from the top
      {WEDGE_ORI_TOP_LEFT, 5, 0, 0, 2, "###./#.../..../...."},
      // line x 1..7 at rows 0,1,2,3,3,4,5; rows 0..4 filled from the right; odd columns
      {WEDGE_ORI_TOP_RIGHT, 7, 5, 1, 0, "####/.###/...#/...."},
      // line x 1..7 at rows 7,6,6,5,5,4,4; columns 7..2 filled from the bottom; odd samples
      {WEDGE_ORI_BOTTOM_RIGHT, 1, 7, 7, 4, "..../..../..##/####"},
      // line x 0..5 at rows 3,4,5,5,6,7; rows 7..4 filled from the left; odd rows
      {WEDGE_ORI_BOTTOM_LEFT, 0, 3, 5, 7, "..../#.../##../###."},
      // steep line, rows 0..7 at x 1,1,2,2,2,2,3,3; 1 + 3 < 8: every row from the left
      {WEDGE_ORI_VERTICAL, 1, 0, 3, 7, "#.../##../##../##.."},
      // line x 0..7 at rows 3,3,2,2,2,2,1,1; 1 + 3 < 8: every column from the top
      {WEDGE_ORI_HORIZONTAL, 7, 1, 0, 3, "####/###./..../...."},
  };
  const std::set<std::string> listed = canonicalSet(list(4));
  for (const auto& c : cases) {
    TComWedgelet wg(4, 4);
    wg.setWedgelet(c.xS, c.yS, c.xE, c.yE, c.ori, 1);
    EXPECT_EQ(rows(wg.getPattern(), 4), c.pattern) << "orientation " << int(c.ori);
    const bool* p = wg.getPattern();
    EXPECT_EQ(listed.count(canonical([p](uint32_t x, uint32_t y) { return p[y * 4 + x]; }, 4)), 1u)
        << "orientation " << int(c.ori);
  }
  // The right side is filled when the line lies in the right half (4 + 7 >= 8).
  TComWedgelet right(4, 4);
  right.setWedgelet(4, 0, 7, 7, WEDGE_ORI_VERTICAL, 1);
  EXPECT_EQ(rows(right.getPattern(), 4), "..##/..##/...#/...#");
  // Full resolution: the grid is the pattern.
  TComWedgelet full(4, 4);
  full.setWedgelet(3, 0, 0, 3, WEDGE_ORI_TOP_LEFT, 0);
  EXPECT_EQ(rows(full.getPattern(), 4), "####/###./##../#...");
  // An error equal to the major delta steps the minor coordinate: (0,1), (1,0), (2,0).
  full.setWedgelet(2, 0, 0, 1, WEDGE_ORI_TOP_LEFT, 0);
  EXPECT_EQ(rows(full.getPattern(), 4), "###./#.../..../....");
  // Any other resolution generates nothing.
  full.setWedgelet(3, 0, 0, 3, WEDGE_ORI_TOP_LEFT, 2);
  EXPECT_TRUE(full.isUniform());
  EXPECT_FALSE(full.getPattern()[0]);
}

TEST_F(Wedgelets, NoPatternTwiceNorWithItsComplement) {
  for (uint32_t size = 4; size <= 16; size <<= 1) {
    const WedgeList& l = list(size);
    EXPECT_EQ(canonicalSet(l).size(), l.size()) << size;
    for (const TComWedgelet& wg : l) ASSERT_FALSE(wg.isUniform()) << size;
  }
}

// The searches of the uniqueness rule (taken when the list is not empty at the start) and
// the keyed build from an empty list give the same list and references: seeded with its
// own first pattern, which the first line repeats, each list is rebuilt exactly.
TEST_F(Wedgelets, SearchedAndKeyedBuildsAgree) {
  for (uint32_t size = 4; size <= 16; size <<= 1) {
    const int k = g_aucConvertToBit[size];
    WedgeList patterns{list(size)[0]};
    WedgeRefList refs;
    createDmmWedgeList(size, size, patterns, refs, g_wedgeResolution[k]);
    ASSERT_EQ(patterns.size(), list(size).size()) << size;
    for (size_t i = 0; i < patterns.size(); i++)
      ASSERT_TRUE(patterns[i].checkIdentical(list(size)[i].getPattern())) << size << " entry " << i;
    const WedgeRefList& built = g_dmmWedgeRefLists[k];
    ASSERT_EQ(refs.size(), built.size()) << size;
    for (size_t i = 0; i < refs.size(); i++) {
      ASSERT_EQ(refs[i].getRefIdx(), built[i].getRefIdx()) << size << " reference " << i;
      ASSERT_EQ(refs[i].getEndX(), built[i].getEndX()) << size << " reference " << i;
    }
  }
  // A uniform pattern adds nothing; a complement only a reference.
  WedgeList patterns;
  WedgeRefList refs;
  TComWedgelet wg(4, 4);
  wg.setWedgelet(0, 0, 0, 0, WEDGE_ORI_TOP_LEFT, 2);
  appendUniqueWedgelet(wg, patterns, refs);
  EXPECT_TRUE(patterns.empty() && refs.empty());
  wg.setWedgelet(3, 0, 0, 3, WEDGE_ORI_TOP_LEFT, 0);
  appendUniqueWedgelet(wg, patterns, refs);
  for (uint32_t i = 0; i < 16; i++) wg.getPattern()[i] = !wg.getPattern()[i];
  appendUniqueWedgelet(wg, patterns, refs);
  EXPECT_EQ(patterns.size(), 1u);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[1].getRefIdx(), 0);
}

// Transposing a line swaps the major and minor coordinates of the drawing and maps the
// top-left and bottom-right corners and the top-right and bottom-left ones onto each
// other, so the corner lines of every list, and all lines of 4x4 and 8x8 blocks (the
// same start and end positions on both edges), transpose into listed patterns. The 4x4
// list is closed under all eight symmetries of the square.
TEST_F(Wedgelets, SymmetricLineSets) {
  struct Map {
    const char* name;
    std::function<uint32_t(uint32_t, uint32_t, uint32_t)> index;  // (x, y, w) -> source sample
  };
  const Map maps[] = {
      {"transpose", [](uint32_t x, uint32_t y, uint32_t w) { return x * w + y; }},
      {"mirror x", [](uint32_t x, uint32_t y, uint32_t w) { return y * w + (w - 1 - x); }},
      {"mirror y", [](uint32_t x, uint32_t y, uint32_t w) { return (w - 1 - y) * w + x; }},
      {"rotate 90", [](uint32_t x, uint32_t y, uint32_t w) { return (w - 1 - x) * w + y; }},
      {"rotate 180", [](uint32_t x, uint32_t y, uint32_t w) { return (w - 1 - y) * w + (w - 1 - x); }},
      {"rotate 270", [](uint32_t x, uint32_t y, uint32_t w) { return x * w + (w - 1 - y); }},
      {"anti-transpose", [](uint32_t x, uint32_t y, uint32_t w) { return (w - 1 - x) * w + (w - 1 - y); }},
  };
  for (uint32_t size = 4; size <= 16; size <<= 1) {
    const WedgeList& l = list(size);
    const std::set<std::string> listed = canonicalSet(l);
    for (const Map& m : maps) {
      if (size > 4 && std::string(m.name) != "transpose") continue;
      for (size_t i = 0; i < l.size(); i++) {
        if (size == 16 && l[i].getOri() > WEDGE_ORI_BOTTOM_LEFT) continue;
        const bool* p = l[i].getPattern();
        const auto& idx = m.index;
        const std::string c = canonical([&](uint32_t x, uint32_t y) { return p[idx(x, y, size)]; }, size);
        EXPECT_EQ(listed.count(c), 1u) << m.name << " of entry " << i << " of the " << size << "x" << size << " list";
      }
    }
  }
}

TEST_F(Wedgelets, ScaledPatternOf32x32Blocks) {
  const TComWedgelet& wg = list(16)[300];
  bool* first = wg.getPatternForSize(32);
  EXPECT_EQ(first, g_wedgeletScratchPattern);
  for (uint32_t y = 0; y < 32; y++)
    for (uint32_t x = 0; x < 32; x++)
      ASSERT_EQ(first[y * 32 + x], wg.getPattern()[(y / 2) * 16 + x / 2]) << x << "," << y;
  // A second call reuses the buffer, overwriting the first result.
  const TComWedgelet& other = list(8)[5];
  bool* second = other.getPatternForSize(32);
  EXPECT_EQ(second, first);
  for (uint32_t y = 0; y < 32; y++)
    for (uint32_t x = 0; x < 32; x++)
      ASSERT_EQ(second[y * 32 + x], other.getPattern()[(y / 4) * 8 + x / 4]) << x << "," << y;
  // The own size copies the pattern.
  bool* same = list(4)[40].getPatternForSize(4);
  EXPECT_EQ(rows(same, 4), rows(list(4)[40].getPattern(), 4));
}

TEST_F(Wedgelets, ScalingDownOrBeyondTheBufferEndsTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(list(8)[0].getPatternForSize(4), testing::ExitedWithCode(2), "scale>=0");
  EXPECT_EXIT(list(16)[0].getPatternForSize(64), testing::ExitedWithCode(2), "scaled to 64");
  EXPECT_EXIT(TComWedgelet(0, 4), testing::ExitedWithCode(2), "uiWidth > 0 && uiHeight > 0");
  EXPECT_EXIT(
      {
        WedgeList p;
        WedgeRefList r;
        createDmmWedgeList(8, 4, p, r, 0);
      },
      testing::ExitedWithCode(2), "uiWidth == uiHeight");
}

TEST_F(Wedgelets, CopiesOwnTheirPatterns) {
  const TComWedgelet& original = list(8)[100];
  TComWedgelet copy(original);
  EXPECT_NE(copy.getPattern(), original.getPattern());
  EXPECT_TRUE(copy.checkIdentical(original.getPattern()));
  copy.getPattern()[0] = !copy.getPattern()[0];
  EXPECT_FALSE(copy.checkIdentical(original.getPattern()));
  EXPECT_EQ(copy.getStartX(), original.getStartX());
  EXPECT_EQ(copy.getOri(), original.getOri());
}

// Built once; teardown of the process-wide tables empties them and a new start rebuilds.
TEST_F(Wedgelets, BuiltOnceEmptiedAtTeardown) {
  const TComWedgelet* entry = &list(8)[0];
  initDmmWedgeLists();
  EXPECT_EQ(&list(8)[0], entry);
  EXPECT_EQ(g_dmmWedgeLists.size(), 3u);

  destroyRomTables();
  EXPECT_TRUE(g_dmmWedgeLists.empty());
  EXPECT_TRUE(g_dmmWedgeRefLists.empty());
  EXPECT_TRUE(g_dmmWedgeNodeLists.empty());
  initRomTables();
  initDmmWedgeLists();
  EXPECT_EQ(list(4).size(), 86u);
  EXPECT_EQ(list(8).size(), 766u);
  EXPECT_EQ(list(16).size(), 510u);
}

// The CABAC parser's range check of the wedgelet index against the lists: in a depth slice
// with DC-only wedge coding, the first prediction unit of a CU in CTU 0 (32x32 CTUs over
// 4x4 units, 8x8 minimum CUs) sends depth intra mode 37 with the given index.
class WedgeIndexParse {
public:
  WedgeIndexParse() {
    if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
    initDmmWedgeLists();
    m_savedAddDepth = g_addCuDepth;
    g_addCuDepth = 1;
    TComSPS& sps = m_pic.sps();
    sps.setLog2MinCodingBlockSize(3);
    sps.setQuadtreeTULog2MaxSize(5);
    sps.setQuadtreeTULog2MinSize(2);
    sps.setQuadtreeTUMaxDepthIntra(2);
    sps.setQuadtreeTUMaxDepthInter(2);
    sps.setMaxTrSize(32);
    vpstest::VpsDesc d = vpstest::textureAndDepthDesc();
    m_vps = vpstest::parseVps(d);
    sps.setIntraDcOnlyWedgeEnabledFlag(1, true);
  }
  ~WedgeIndexParse() { g_addCuDepth = m_savedAddDepth; }

  // Index of a CU of cuWidth (four prediction units when nxn) sent in `bits` bins.
  int parse(uint32_t cuWidth, bool nxn, uint32_t index, uint32_t bits) {
    cabac_test::TestBitWriter w;
    cabac_test::TestCabacEncoder enc(w);
    const uint32_t row = static_cast<uint32_t>(I_SLICE);
    cabac_test::TestContext notDim, prevIntra;
    notDim.init(INIT_NOT_DEPTH_INTRA_FLAG[row][0], kQp);
    prevIntra.init(INIT_PREV_INTRA_LUMA_PRED_FLAG[row][0], kQp);
    enc.encodeDecision(notDim, 0);
    uint32_t reversed = 0;  // the parser takes the least significant bin first
    for (uint32_t i = 0; i < bits; i++) reversed |= ((index >> i) & 1) << (bits - 1 - i);
    enc.encodeBypassBins(reversed, bits);
    if (nxn) {
      for (int j = 1; j < 4; j++) {
        enc.encodeDecision(notDim, 1);
        enc.encodeDecision(prevIntra, 1);
      }
      for (int j = 1; j < 4; j++) enc.encodeBypassBins(0, 1);  // mpm_idx 0
    }
    enc.encodeTerminate(1);
    w.alignZero();

    TComSlice* s = m_pic.pic().getSlice(0);
    s->setVPS(m_vps.get());
    s->setSPS(&m_pic.sps());
    s->setLayerId(1);
    s->setIsDepth(true);
    s->deriveSlice3dToolFlags();
    s->setSliceType(I_SLICE);
    m_pic.decode({0}, {kQp});
    m_data = w.getBytes();
    m_bs = std::make_unique<TComInputBitstream>(&m_data);
    m_sbac.setEngine(&m_engine);
    m_sbac.setBitstream(m_bs.get());
    m_sbac.initSliceContexts(s);

    TComDataCU* cu = m_pic.ctu(0);
    uint32_t depth = 0;
    while ((32u >> depth) > cuWidth) depth++;
    cu->setDepthSubParts(depth, 0);
    cu->setPredModeSubParts(MODE_INTRA, 0, depth);
    cu->setPartSizeSubParts(nxn ? SIZE_NxN : SIZE_2Nx2N, 0, depth);
    cu->setSizeSubParts(cuWidth, cuWidth, 0, depth);
    m_sbac.parseIntraLumaPredMode(cu, 0, depth);
    EXPECT_EQ(cu->getLumaIntraDir(0), DIM_OFFSET);
    return cu->getDmmWedgeTabIdx(0, 0);
  }

private:
  static constexpr int kQp = 32;
  ScopedCtuGeometry m_geometry{32};
  TestPicture m_pic{64, 64};
  TDecBinCABAC m_engine;
  TDecSbac m_sbac;
  int m_savedAddDepth = 0;
  std::unique_ptr<TComVPS> m_vps;
  std::vector<uint8_t> m_data;
  std::unique_ptr<TComInputBitstream> m_bs;
};

// The parser accepts exactly the indices of the list of the prediction unit's size (the
// 16x16 list for 32x32), read with g_wedgeIdxBits bins.
TEST(WedgeletIndexParse, AcceptsExactlyTheListedIndices) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const struct {
    uint32_t cuWidth;
    bool nxn;
    uint32_t puWidth;
  } cases[] = {{8, true, 4}, {8, false, 8}, {16, false, 16}, {32, false, 32}};
  if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
  initDmmWedgeLists();
  for (const auto& c : cases) {
    const uint32_t listSize =
        static_cast<uint32_t>(g_dmmWedgeLists.at(g_aucConvertToBit[std::min(c.puWidth, 16u)]).size());
    const uint32_t bits = g_wedgeIdxBits[g_aucConvertToBit[c.puWidth] + 1];
    ASSERT_LT(listSize, 1u << bits);
    {
      WedgeIndexParse rig;
      EXPECT_EQ(rig.parse(c.cuWidth, c.nxn, listSize - 1, bits), static_cast<int>(listSize - 1)) << c.puWidth;
    }
    EXPECT_EXIT(
        {
          WedgeIndexParse rig;
          rig.parse(c.cuWidth, c.nxn, listSize, bits);
        },
        testing::ExitedWithCode(2), "uiTabIdx <")
        << c.puWidth;
  }
}

}  // namespace
