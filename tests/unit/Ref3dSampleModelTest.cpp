// The reference model of the 3D-HEVC sample tools (Ref3dSampleModel.h) against values
// worked out by hand: the interpolation filters, residual prediction, illumination
// compensation and depth-based block partitioning.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "Ref3dSampleModel.h"

namespace {

using namespace ref3dsample;

constexpr int kPicSize = 64;

// A current slice of view 1 (layer 1) at POC 8 with pictures of views 0 and 1, a 16x16
// CU and PU at (16, 16) predicting from list 0 entry 0.
struct World {
  std::deque<Picture> pics;
  Picture current;
  Scenario sc;

  World(const World&) = delete;
  World& operator=(const World&) = delete;

  explicit World(int bitDepth = 8) {
    Slice& s = sc.slice;
    s.poc = 8, s.viewIdx = 1, s.bitDepthY = s.bitDepthC = bitDepth;
    s.picWidth = s.picHeight = kPicSize;
    sc.views = {View{0, 0, {}}, View{1, 1, {}}};
    current = makePicture(8, 1, 0, 0);
    sc.current = &current;
    sc.cu = CodingUnit{16, 16, 16, Shape::k2Nx2N};
    sc.pu.x = sc.pu.y = 16;
    resize(16);
    sc.pu.refIdx[0] = 0;
  }

  static Picture makePicture(int poc, int view, int y, int c) {
    Picture p;
    p.poc = poc, p.viewIdx = view, p.layerId = view;
    p.y = Plane(kPicSize, kPicSize, y);
    p.cb = p.cr = Plane(kPicSize / 2, kPicSize / 2, c);
    return p;
  }

  // A flat picture in the texture picture list of its view.
  Picture& add(int poc, int view, int y, int c) {
    pics.push_back(makePicture(poc, view, y, c));
    sc.views[view].pictures.push_back(&pics.back());
    return pics.back();
  }

  void resize(int size) { sc.cu.size = sc.pu.width = sc.pu.height = size; }

  void enableResidualPrediction(int list, int rpRefIdx, int refView) {
    sc.slice.rpRefIdx[list] = rpRefIdx;
    sc.slice.rpRefAvail[list][refView] = true;
  }
};

std::vector<int> flat(size_t n, int v) {
  return std::vector<int>(n, v);
}

// Row y of a width-w raster.
std::vector<int> row(const std::vector<int>& v, int w, int y) {
  return std::vector<int>(v.begin() + y * w, v.begin() + (y + 1) * w);
}

TEST(Ref3dSampleModel, LumaQuarterSampleWithEightTapAndBilinearFilters) {
  // Reference luma alternates 20 / 120 along x; vector (1, 0) is a quarter sample right.
  // 8-tap, even x: -120 + 80 - 1200 + 1160 + 2040 - 100 + 120 = 1980, (1980 + 32) >> 6 = 31;
  //        odd x: -20 + 480 - 200 + 6960 + 340 - 600 + 20 = 6980, (6980 + 32) >> 6 = 109.
  // 2-tap {48, 16}: (960 + 1920 + 32) >> 6 = 45 and (5760 + 320 + 32) >> 6 = 95.
  // A temporal residual prediction without disparity takes the 2-tap filter and adds no
  // residual, though base-view pictures exist.
  struct Case {
    const char* name;
    int arpWeight;
    int even, odd;
  } cases[] = {{"8-tap", 0, 31, 109}, {"residual prediction without disparity: 2-tap", 1, 45, 95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Picture& ref = w.add(4, 1, 0, 60);
    for (int y = 0; y < kPicSize; y++)
      for (int x = 0; x < kPicSize; x++) ref.y.set(x, y, x % 2 ? 120 : 20);
    w.add(8, 0, 200, 200);
    w.add(4, 0, 10, 10);
    w.sc.slice.refList[0] = {RefEntry{&ref}};
    w.enableResidualPrediction(0, 0, 0);
    w.resize(8);
    w.sc.pu.mvHor[0] = 1;
    w.sc.pu.arpWeight = c.arpWeight;
    const Block b = predictPu(w.sc);
    std::vector<int> expectRow;
    for (int x = 0; x < 8; x++) expectRow.push_back(x % 2 ? c.odd : c.even);
    for (int y = 0; y < 8; y++) EXPECT_EQ(row(b.y, 8, y), expectRow) << y;
    EXPECT_EQ(b.cb, flat(16, 60));
    EXPECT_EQ(b.cr, flat(16, 60));
  }
}

TEST(Ref3dSampleModel, TemporalResidualPredictionWeightsAndChromaAtFourteenBits) {
  // At 14 bits intermediate values are samples - 8192, so the residual of base-view
  // pictures 500 (current time) and 503 (reference time) is -3: weight 1 adds -3, weight 2
  // adds -3 >> 1 = -2 (an arithmetic shift; truncation would give -1). An 8x8 partition
  // gets no chroma residual.
  struct Case {
    int size, weight;
    int luma, chroma;
  } cases[] = {{16, 1, 997, 997}, {16, 2, 998, 998}, {8, 1, 997, 1000}, {8, 2, 998, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " weight " + std::to_string(c.weight));
    World w(14);
    w.sc.slice.refList[0] = {RefEntry{&w.add(4, 1, 1000, 1000)}};
    w.add(8, 0, 500, 500);
    w.add(4, 0, 503, 503);
    w.enableResidualPrediction(0, 0, 0);
    w.sc.dv = DisparityInfo{true, 32, 0, 0};
    w.resize(c.size);
    w.sc.pu.arpWeight = c.weight;
    const Block b = predictPu(w.sc);
    const size_t n = static_cast<size_t>(c.size) * c.size;
    EXPECT_EQ(b.y, flat(n, c.luma));
    EXPECT_EQ(b.cb, flat(n / 4, c.chroma));
    EXPECT_EQ(b.cr, flat(n / 4, c.chroma));
  }
}

TEST(Ref3dSampleModel, TemporalResidualPredictionUsesTheResidualPredictionReference) {
  // List 0 holds POC 0 (flat 10) and POC 7 (luma ramp x); the nearest temporal reference
  // is index 1. The vector (32, 0) towards POC 0 is scaled to POC 7: td = 8, tb = 1,
  // tx = 16388 / 8 = 2048, factor (2048 + 32) >> 6 = 32, (32 x 32 + 127) >> 8 = 4, one
  // sample. The flat base-view pictures give no residual; the 8x8 block at x = 16 reads
  // x = 17..24 of POC 7.
  World w;
  Picture& near = w.add(7, 1, 0, 70);
  for (int y = 0; y < kPicSize; y++)
    for (int x = 0; x < kPicSize; x++) near.y.set(x, y, x);
  w.sc.slice.refList[0] = {RefEntry{&w.add(0, 1, 10, 10)}, RefEntry{&near}};
  w.add(8, 0, 40, 40);
  w.add(7, 0, 40, 40);
  w.enableResidualPrediction(0, 1, 0);
  w.sc.dv = DisparityInfo{true, -8, 0, 0};
  w.resize(8);
  w.sc.pu.mvHor[0] = 32;
  w.sc.pu.arpWeight = 1;
  const Block b = predictPu(w.sc);
  for (int y = 0; y < 8; y++) EXPECT_EQ(row(b.y, 8, y), std::vector<int>({17, 18, 19, 20, 21, 22, 23, 24})) << y;
  EXPECT_EQ(b.cb, flat(16, 70));
}

TEST(Ref3dSampleModel, InterViewResidualPrediction) {
  // 14 bits, P slice of view 1 at POC 8; list 0 = {view 1 POC 4 (1000), view 0 POC 8
  // (2000)}; the PU predicts from entry 1 with a zero disparity. The residual is
  // C - B with C the current view's temporal picture and B view 0's picture at C's POC:
  // 2000 + 1000 - 1500 = 1500.
  struct Case {
    const char* name;
    bool available;
    bool blockInter;  // the block in view 0 is inter with a temporal list-0 or list-1 vector
    int blockList;
    int expected;
  } cases[] = {
      {"temporal motion of the reference block", true, true, 0, 1500},
      {"intra reference block: zero motion, view 0 picture at the POC of C", true, false, 0, 1500},
      {"list 1 of the reference block is not searched from a P slice", true, true, 1, 1500},
      {"no residual-prediction reference available: bi-linear only", false, true, 0, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w(14);
    Picture& ivRef = w.add(8, 0, 2000, 2000);
    Picture& t4 = w.add(4, 1, 1000, 1000);
    Picture& b4 = w.add(4, 0, 1500, 1500);
    Picture& b2 = w.add(2, 0, 1700, 1700);
    Picture& t6 = w.add(6, 1, 1200, 1200);
    w.add(6, 0, 1900, 1900);
    // View 0's list 0 entry 0 is POC 2 (not the POC of C); its list 1 entry 0 is POC 4.
    ivRef.isB = true;
    ivRef.refList[0] = {RefEntry{&b2}};
    ivRef.refList[1] = {RefEntry{&b4}};
    if (c.blockInter) {
      MotionUnit m;
      m.intra = false;
      m.refIdx[c.blockList] = 0;
      ivRef.motion.assign((kPicSize / 4) * (kPicSize / 4), m);
      if (c.blockList == 0) ivRef.refList[0] = {RefEntry{&b4}};
    }
    w.sc.slice.refList[0] = {RefEntry{&t4}, RefEntry{&ivRef}};
    // Left-overs of an earlier B slice in the slice's list 1 fields.
    w.sc.slice.refList[1] = {RefEntry{&t6}};
    w.sc.slice.rpRefIdx[1] = 0;
    w.sc.slice.rpRefAvail[1][0] = true;
    w.sc.slice.rpRefIdx[0] = 0;
    w.sc.slice.rpRefAvail[0][0] = c.available;
    w.sc.pu.refIdx[0] = 1;
    w.sc.pu.arpWeight = 1;
    const Block b = predictPu(w.sc);
    EXPECT_EQ(b.y, flat(256, c.expected));
    EXPECT_EQ(b.cb, flat(64, c.expected));
  }
}

TEST(Ref3dSampleModel, BiPredictionAveragesTheIntermediatePredictions) {
  // (100 << 6) - 8192 + (51 << 6) - 8192 + 16384 + 64 = 9728, >> 7 = 76.
  World w;
  w.sc.slice.isB = true;
  w.sc.slice.refList[0] = {RefEntry{&w.add(4, 1, 100, 100)}};
  w.sc.slice.refList[1] = {RefEntry{&w.add(12, 1, 51, 51)}};
  w.sc.pu.interDir = 3;
  w.sc.pu.refIdx[1] = 0;
  const Block b = predictPu(w.sc);
  EXPECT_EQ(b.y, flat(256, 76));
  EXPECT_EQ(b.cr, flat(64, 76));
}

// Current neighbours 2 (x + y), reference 16x16 CU at (16, 16) with x + y, vector (6, -3):
// luma displacement ((6 + 2) >> 2, (-3 + 2) >> 2) = (2, -1), chroma ((6 + 4) >> 3,
// (-3 + 4) >> 3) = (1, 0).
void setUpIcRamps(World& w, bool neighbours) {
  Picture& ref = w.add(8, 0, 0, 0);
  Plane* refPlanes[3] = {&ref.y, &ref.cb, &ref.cr};
  Plane* curPlanes[3] = {&w.current.y, &w.current.cb, &w.current.cr};
  for (int comp = 0; comp < 3; comp++) {
    const int n = comp == 0 ? kPicSize : kPicSize / 2;
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) refPlanes[comp]->set(x, y, x + y), curPlanes[comp]->set(x, y, 2 * (x + y));
  }
  w.sc.slice.refList[0] = {RefEntry{&ref}};
  w.sc.pu.mvHor[0] = 6, w.sc.pu.mvVer[0] = -3;
  w.sc.aboveAvailable = w.sc.leftAvailable = neighbours;
}

TEST(Ref3dSampleModel, IlluminationCompensationParameters) {
  // Luma, both neighbours: 8 pairs above and 8 on the left, k = 4; reference samples
  // 32, 34, .., 46 on each side, current 2 x (r - 1). Sr = 624, Sc = 1216, Srr = 24672,
  // Src = 48096, Srr >> 7 = 192; xx = 24864 x 16 - 389376 = 8448; xy = 48288 x 16 - 758784
  // = 13824; 14 bits: s2 = 8, s3 = 0, table[33] = 32784 / 33 = 993;
  // a = (993 x 13824) >> 18 = 52; b = (1216 - (52 x 624 >> 5) + 8) >> 4 = 210 >> 4 = 13.
  // Chroma, both neighbours (4 + 4 pairs, k = 3): Sc = 288, Sr = 152; an offset only:
  // a = 32, b = (288 - 152 + 4) >> 3 = 17.
  struct Case {
    const char* name;
    bool neighbours;
    int component;
    int a, b;
  } cases[] = {{"luma, no neighbour", false, 0, 32, 0},
               {"luma, 16 pairs, k = 4", true, 0, 52, 13},
               {"chroma, no neighbour", false, 1, 32, 0},
               {"chroma: offset only", true, 1, 32, 17},
               {"Cr like Cb", true, 2, 32, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    setUpIcRamps(w, c.neighbours);
    const IcParams p = deriveIcParams(w.sc, 0, c.component);
    EXPECT_EQ(p.a, c.a);
    EXPECT_EQ(p.b, c.b);
  }
}

TEST(Ref3dSampleModel, IlluminationCompensationOfADarkFlatNeighbourhoodAboveTwelveBits) {
  // 13 bits, four pairs of 1 above an 8x8 block: Srr = 4 x (1 >> 1) = 0, so
  // xx = 0 - (16 >> 1) = -8 < 0. It counts as 0: a = 0, b = (4 + 2) >> 2 = 1.
  Plane cur(16, 16, 1), ref(16, 16, 1);
  IcNeighbourhood nb;
  nb.cur = &cur, nb.ref = &ref;
  nb.x = nb.y = nb.refX = nb.refY = 4;
  nb.aboveAvailable = true;
  nb.bitDepth = 13;
  const IcParams p = deriveIcParams(nb);
  EXPECT_EQ(p.a, 0);
  EXPECT_EQ(p.b, 1);
}

TEST(Ref3dSampleModel, IlluminationCompensationInThePrediction) {
  // Reference 100 everywhere, current neighbours 110. Luma 16x16: Srr = 160000, xx = xy =
  // 20000, a = (840 x 20000) >> 19 = 32, b = (1760 - 1600 + 8) >> 4 = 10; luma 8x8 likewise
  // a = 32, b = 10: 100 -> 110. Chroma is compensated only for blocks wider than 8, and
  // only a reference of another view is compensated.
  struct Case {
    const char* name;
    int size, refIdx;
    int luma, chroma;
  } cases[] = {
      {"16x16 inter-view", 16, 0, 110, 110}, {"8x8 inter-view", 8, 0, 110, 100}, {"temporal", 16, 1, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.current = World::makePicture(8, 1, 110, 110);
    w.sc.slice.refList[0] = {RefEntry{&w.add(8, 0, 100, 100)}, RefEntry{&w.add(4, 1, 100, 100)}};
    w.sc.aboveAvailable = w.sc.leftAvailable = true;
    w.resize(c.size);
    w.sc.pu.refIdx[0] = c.refIdx;
    w.sc.pu.icFlag = true;
    const Block b = predictPu(w.sc);
    const size_t n = static_cast<size_t>(c.size) * c.size;
    EXPECT_EQ(b.y, flat(n, c.luma));
    EXPECT_EQ(b.cb, flat(n / 4, c.chroma));
  }
}

TEST(Ref3dSampleModel, FinalSamplesStayInRangeAtEveryBitDepth) {
  // Full-range random pictures, vectors far outside the picture, residual prediction of
  // both kinds and IC, uni- and bi-predicted: no overflow, every sample in [0, max].
  std::mt19937 rng(7);
  for (int bd : {8, 10, 12, 13, 14}) {
    for (int iter = 0; iter < 24; iter++) {
      SCOPED_TRACE("bit depth " + std::to_string(bd) + " case " + std::to_string(iter));
      World w(bd);
      std::uniform_int_distribution<int> sample(0, (1 << bd) - 1), mv(-1200, 1200), bit(0, 1), dir(1, 3);
      Picture* p[4] = {&w.add(4, 1, 0, 0), &w.add(8, 0, 0, 0), &w.add(4, 0, 0, 0), &w.add(12, 1, 0, 0)};
      Picture* all[5] = {p[0], p[1], p[2], p[3], &w.current};
      for (Picture* pic : all)
        for (Plane* pl : {&pic->y, &pic->cb, &pic->cr})
          for (int& v : pl->s) v = sample(rng);
      MotionUnit m;
      m.intra = false, m.refIdx[0] = 0, m.mvHor[0] = mv(rng), m.mvVer[0] = mv(rng);
      p[1]->motion.assign((kPicSize / 4) * (kPicSize / 4), m);
      p[1]->refList[0] = {RefEntry{p[2]}};
      w.sc.slice.isB = true;
      w.sc.slice.refList[0] = {RefEntry{p[0]}, RefEntry{p[1]}};
      w.sc.slice.refList[1] = {RefEntry{p[3]}, RefEntry{p[1]}};
      w.enableResidualPrediction(0, 0, 0);
      w.sc.dv = DisparityInfo{true, mv(rng), mv(rng), 0};
      w.sc.aboveAvailable = bit(rng), w.sc.leftAvailable = bit(rng);
      w.sc.pu.interDir = dir(rng);
      for (int l = 0; l < 2; l++) w.sc.pu.refIdx[l] = bit(rng), w.sc.pu.mvHor[l] = mv(rng), w.sc.pu.mvVer[l] = mv(rng);
      w.sc.pu.arpWeight = iter % 3;
      w.sc.pu.icFlag = w.sc.pu.arpWeight == 0 && bit(rng);
      const Block b = predictPu(w.sc);
      for (int comp = 0; comp < 3; comp++)
        for (int v : b.plane(comp)) ASSERT_TRUE(v >= 0 && v < (1 << bd)) << v;
    }
  }
}

struct Rect {
  int x, y, w, h, value;
};

TEST(Ref3dSampleModel, DbbpSegmentationMask) {
  // 16x16 depth blocks; 256 >> 3 = 32 samples is too small a segment.
  struct Sample {
    int x, y, seg;
  };
  struct Case {
    const char* name;
    int base;
    std::vector<Rect> rects;
    bool usable;
    std::vector<Sample> samples;  // expected mask entries (none: mask untouched)
  } cases[] = {
      {"corners 100, 100, 100, 109: flat", 100, {{8, 8, 8, 8, 109}}, false, {}},
      {"corners 100, 100, 100, 110: thr 102",
       100,
       {{8, 8, 8, 8, 110}},
       true,
       {{0, 0, 0}, {7, 7, 0}, {8, 8, 1}, {15, 15, 1}}},
      {"segment 1 of exactly 32 samples", 0, {{8, 12, 8, 4, 100}}, false, {{0, 0, 0}, {8, 12, 1}, {7, 12, 0}}},
      {"segment 1 of 33 samples", 0, {{8, 12, 8, 4, 100}, {0, 8, 1, 1, 100}}, true, {{0, 8, 1}, {15, 15, 1}}},
      {"top-left above thr 50 inverts", 0, {{0, 0, 8, 8, 200}}, true, {{0, 0, 0}, {7, 7, 0}, {8, 0, 1}, {15, 15, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane depth(16, 16, c.base);
    for (const Rect& r : c.rects)
      for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) depth.set(x, y, r.value);
    DbbpMask mask;
    mask.fill(7);
    EXPECT_EQ(computeDbbpMask(depth, mask), c.usable);
    if (c.samples.empty()) {
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) ASSERT_EQ(mask[y * 64 + x], 7) << x << "," << y;
    }
    for (const Sample& s : c.samples) EXPECT_EQ(mask[s.y * 64 + s.x], s.seg) << s.x << "," << s.y;
  }
}

TEST(Ref3dSampleModel, DbbpMergeWithBoundaryFilter) {
  // 16x16 CU, prediction 0 = 41 and prediction 1 = 80 in all planes. The mask depends on
  // one coordinate only (the pattern runs along `axis`); expected values along that axis.
  // Filtered: (41 + 82 + 80) >> 2 = 50, (41 + 160 + 80) >> 2 = 70, with the border
  // sample counting as its own missing neighbour. Chroma reads mask rows/columns 0, 2, ..
  struct Case {
    const char* name;
    Shape shape;
    char axis;
    const char* pattern;
    std::vector<int> luma, chroma;
  } cases[] = {
      {"2NxN filters vertically",
       Shape::k2NxN,
       'y',
       "0111111100000001",
       {50, 70, 80, 80, 80, 80, 80, 70, 50, 41, 41, 41, 41, 41, 50, 70},
       {50, 70, 80, 70, 50, 41, 41, 41}},
      {"Nx2N does not filter rows",
       Shape::kNx2N,
       'y',
       "0111111100000001",
       {41, 80, 80, 80, 80, 80, 80, 80, 41, 41, 41, 41, 41, 41, 41, 80},
       {41, 80, 80, 80, 41, 41, 41, 41}},
      {"Nx2N, odd columns: chroma sees segment 0 only",
       Shape::kNx2N,
       'x',
       "0101010101010101",
       {50, 80, 41, 80, 41, 80, 41, 80, 41, 80, 41, 80, 41, 80, 41, 70},
       {41, 41, 41, 41, 41, 41, 41, 41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbbpMask mask{};
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) mask[y * 64 + x] = c.pattern[c.axis == 'y' ? y : x] - '0';
    const Block out = mergeDbbpPredictions(Block(16, 16, 41, 41), Block(16, 16, 80, 80), mask, c.shape, 8, 8);
    for (int comp = 0; comp < 3; comp++) {
      const int n = comp == 0 ? 16 : 8;
      const std::vector<int>& expect = comp == 0 ? c.luma : c.chroma;
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
          const int x = c.axis == 'y' ? j : i, y = c.axis == 'y' ? i : j;
          ASSERT_EQ(out.plane(comp)[y * n + x], expect[i]) << "component " << comp << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace
