// Deblocking filter: the threshold tables, the luma and chroma sample filters against a
// plain transcription of H.265 8.7.2.5, boundary strengths, slice and tile boundary
// controls, PCM and lossless sides, prediction-unit edges off the 8x8 grid, and whole
// intra pictures against a reference deblocking written from H.265 8.7.2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

#include "FilterTestPicture.h"
#include "TLibCommon/TComLoopFilter.h"
#include "TLibCommon/TComLoopFilterTables.h"

namespace {

// Clamps to the inclusive range lo..hi and expects lo <= hi; with tC = 0 the range collapses to
// one value, which is how a zero threshold leaves a sample unchanged.
int clip3(int lo, int hi, int v) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// ---------------------------------------------------------------------------------------
// Reference sample filters, H.265 8.7.2.5.3 (decisions), 8.7.2.5.6 and 8.7.2.5.7 (luma)
// and 8.7.2.5.8 (chroma). p[i][k] is p(i,k): sample i away from the edge on line k.
// ---------------------------------------------------------------------------------------

enum LumaKind { KIND_NONE, KIND_NORMAL, KIND_STRONG };

LumaKind referenceLuma(int p[4][4], int q[4][4], int tC, int beta, bool noP, bool noQ, int bitDepth) {
  const int maxVal = (1 << bitDepth) - 1;
  // The second difference is zero on a straight ramp and grows with texture: samples 10, 12, 14
  // give 0, while 10, 12, 10 give |10 - 24 + 10| = 4. A smooth gradient therefore still counts as
  // flat.
  const int dp0 = std::abs(p[2][0] - 2 * p[1][0] + p[0][0]);
  const int dp3 = std::abs(p[2][3] - 2 * p[1][3] + p[0][3]);
  const int dq0 = std::abs(q[2][0] - 2 * q[1][0] + q[0][0]);
  const int dq3 = std::abs(q[2][3] - 2 * q[1][3] + q[0][3]);
  const int dpq0 = dp0 + dq0, dpq3 = dp3 + dq3, dp = dp0 + dp3, dq = dq0 + dq3, d = dpq0 + dpq3;
  // dE is 0 for no filtering, 1 for normal and 2 for strong. dEp and dEq say whether the normal
  // filter also moves p1 and q1, and the strong filter ignores them.
  int dE = 0, dEp = 0, dEq = 0;
  if (d < beta) {
    // The strong filter needs low activity, flat sides and a small step on both outer lines. With
    // beta = 64 and tC = 20 the limits are 16 for dpq, 8 for the sum of the side differences and
    // 101 >> 1 = 50 for the step. The caller passes dpq already doubled.
    auto dSam = [&](int k, int dpq) {
      return dpq < (beta >> 2) && std::abs(p[3][k] - p[0][k]) + std::abs(q[0][k] - q[3][k]) < (beta >> 3) &&
             std::abs(p[0][k] - q[0][k]) < ((5 * tC + 1) >> 1);
    };
    dE = (dSam(0, 2 * dpq0) && dSam(3, 2 * dpq3)) ? 2 : 1;
    // Each side is judged on its own activity, so a smooth P side can have p1 changed while a
    // textured Q side keeps q1. For beta = 64 the limit is 96 >> 3 = 12.
    dEp = dp < ((beta + (beta >> 1)) >> 3);
    dEq = dq < ((beta + (beta >> 1)) >> 3);
  }
  if (dE == 0) return KIND_NONE;
  for (int k = 0; k < 4; k++) {
    // The whole line is copied first, because every new value must be computed from unfiltered
    // samples on both sides of the edge.
    const int p0 = p[0][k], p1 = p[1][k], p2 = p[2][k], p3 = p[3][k];
    const int q0 = q[0][k], q1 = q[1][k], q2 = q[2][k], q3 = q[3][k];
    int np[3] = {p0, p1, p2}, nq[3] = {q0, q1, q2};
    int nDp = 0, nDq = 0;
    if (dE == 2) {
      // A flat 100 | 104 edge with tC = 5 gives p0 = 816 >> 3 = 102, p1 = 406 >> 2 = 101 and p2 =
      // 808 >> 3 = 101. No clip to maxVal is needed: the weighted mean of valid samples is valid,
      // and limiting it to 2 * tC around the old sample only pulls it back towards another valid
      // value.
      np[0] = clip3(p0 - 2 * tC, p0 + 2 * tC, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
      np[1] = clip3(p1 - 2 * tC, p1 + 2 * tC, (p2 + p1 + p0 + q0 + 2) >> 2);
      np[2] = clip3(p2 - 2 * tC, p2 + 2 * tC, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
      nq[0] = clip3(q0 - 2 * tC, q0 + 2 * tC, (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
      nq[1] = clip3(q1 - 2 * tC, q1 + 2 * tC, (p0 + q0 + q1 + q2 + 2) >> 2);
      nq[2] = clip3(q2 - 2 * tC, q2 + 2 * tC, (p0 + q0 + q1 + 3 * q2 + 2 * q3 + 4) >> 3);
      nDp = nDq = 3;
    } else {
      // For a flat 100 | 104 edge delta is (36 - 12 + 8) >> 4 = 2, so p0 and q0 move towards each
      // other by 2. A delta of 10 * tC or more is treated as picture content and the line is left
      // alone; with tC = 0 no line passes this test.
      int delta = (9 * (q0 - p0) - 3 * (q1 - p1) + 8) >> 4;
      if (std::abs(delta) < tC * 10) {
        delta = clip3(-tC, tC, delta);
        np[0] = clip3(0, maxVal, p0 + delta);
        nq[0] = clip3(0, maxVal, q0 - delta);
        // The second sample moves by at most half of tC and uses the delta already clipped above,
        // so the order of the two steps matters. In the flat 100 | 104 example with tC = 5 the
        // correction is (100 - 100 + 2) >> 1 = 1, giving p1 = 101.
        if (dEp) np[1] = clip3(0, maxVal, p1 + clip3(-(tC >> 1), tC >> 1, (((p2 + p0 + 1) >> 1) - p1 + delta) >> 1));
        if (dEq) nq[1] = clip3(0, maxVal, q1 + clip3(-(tC >> 1), tC >> 1, (((q2 + q0 + 1) >> 1) - q1 - delta) >> 1));
        // The number of samples to write back is one, or two when p1 or q1 was also computed. It
        // stays zero for a line that failed the delta test.
        nDp = dEp + 1;
        nDq = dEq + 1;
      }
    }
    // Protection is applied after both sides are computed: a protected side keeps its samples but
    // still feeds the filter of the other side.
    if (noP) nDp = 0;
    if (noQ) nDq = 0;
    for (int i = 0; i < nDp; i++) p[i][k] = np[i];
    for (int i = 0; i < nDq; i++) q[i][k] = nq[i];
  }
  return dE == 2 ? KIND_STRONG : KIND_NORMAL;
}

// Changes at most one sample on each side, in place, with p1 and q1 as input only. There is no
// activity decision here, so the caller must already know that the edge has strength 2. For a flat
// 100 | 104 edge with tC = 5, delta is (16 - 4 + 4) >> 3 = 2 and both samples become 102.
void referenceChroma(int& p0, int& q0, int p1, int q1, int tC, bool noP, bool noQ, int bitDepth) {
  const int maxVal = (1 << bitDepth) - 1;
  const int delta = clip3(-tC, tC, ((((q0 - p0) * 4) + p1 - q1 + 4) >> 3));
  const int np0 = clip3(0, maxVal, p0 + delta), nq0 = clip3(0, maxVal, q0 - delta);
  if (!noP) p0 = np0;
  if (!noQ) q0 = nq0;
}

// QpC by qPi for 4:2:0 (H.265 Table 8-10).
int referenceChromaQp(int qPi) {
  // Entry 0 belongs to qPi 30 and entry 13 to qPi 43. The last entry, 37, joins the final branch
  // without a gap, since qPi 44 gives 38. Values below 30, negative ones included, pass through
  // unchanged.
  static const int mid[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
  if (qPi < 30) return qPi;
  if (qPi <= 43) return mid[qPi - 30];
  return qPi - 6;
}

// ---------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------

TEST(LoopFilterTables, BetaAndTcAsInTable8_12) {
  // A beta of -1 marks a Q for which only tC is checked, because the tC table reaches further than
  // the beta table.
  struct Point {
    int q, beta, tc;
  };
  // Values of H.265 Table 8-12 (beta' is defined up to Q = 51).
  const Point points[] = {{0, 0, 0},    {15, 0, 0},   {16, 6, 0},   {17, 7, 0},   {18, 8, 1},   {26, 16, 1},
                          {27, 17, 2},  {28, 18, 2},  {29, 20, 2},  {30, 22, 2},  {31, 24, 3},  {34, 30, 3},
                          {35, 32, 4},  {37, 36, 4},  {38, 38, 5},  {39, 40, 5},  {40, 42, 6},  {41, 44, 6},
                          {42, 46, 7},  {43, 48, 8},  {44, 50, 9},  {45, 52, 10}, {46, 54, 11}, {47, 56, 13},
                          {48, 58, 14}, {49, 60, 16}, {50, 62, 18}, {51, 64, 20}, {52, -1, 22}, {53, -1, 24}};
  for (const Point& pt : points) {
    if (pt.beta >= 0) {
      EXPECT_EQ(g_betaTable[pt.q], pt.beta) << "beta' at Q " << pt.q;
    }
    EXPECT_EQ(g_tcTable[pt.q], pt.tc) << "tC' at Q " << pt.q;
  }
  // The points above are samples of the tables. Requiring that neighbours never decrease also
  // catches a wrong entry between two points if it breaks the order.
  for (int q = 1; q < LOOP_FILTER_BETA_TABLE_SIZE; q++) EXPECT_LE(g_betaTable[q - 1], g_betaTable[q]) << q;
  for (int q = 1; q < LOOP_FILTER_TC_TABLE_SIZE; q++) EXPECT_LE(g_tcTable[q - 1], g_tcTable[q]) << q;
}

// ---------------------------------------------------------------------------------------
// Sample filters against the reference, both edge directions, 8 and 10 bits
// ---------------------------------------------------------------------------------------

class LumaSegmentTest : public testing::TestWithParam<int> {};

// Runs the same random segment through filterLumaSegment and referenceLuma and demands identical
// samples. Odd iterations lay the segment across a vertical edge, even ones across a horizontal
// edge, so both step arrangements see the same kind of data.
TEST_P(LumaSegmentTest, MatchesReference) {
  const int bitDepth = GetParam();
  const int maxVal = (1 << bitDepth) - 1;
  // The tables hold thresholds for 8-bit samples. The factor is 1 at 8 bits and 4 at 10 bits, and
  // it also stretches the generated steps, slopes and noise so that the decisions stay comparable.
  const int scale = 1 << (bitDepth - 8);
  // A fixed seed per bit depth makes the case number printed on failure repeatable with the same
  // standard library.
  std::mt19937 rng(1234 + bitDepth);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int kinds[3] = {}, protectedSides = 0;
  const int stride = 16;
  for (int iter = 0; iter < 20000; iter++) {
    const bool vertical = (iter & 1) != 0;
    // The draws start where the tables become non-zero, beta at Q 16 and tC at Q 18, because
    // smaller values would switch the filter off. The two are drawn independently, so they need
    // not belong to one QP.
    const int beta = g_betaTable[uni(16, 51)] * scale;
    const int tc = g_tcTable[uni(18, 53)] * scale;
    const bool noP = uni(0, 9) == 0, noQ = uni(0, 9) == 0;
    protectedSides += noP || noQ;
    // The step reaches 36 * scale either way and is often zero, since either factor can be.
    // Together with gentle slopes and noise this yields edges that fall on each side of the
    // decision limits.
    const int base = uni(0, maxVal), step = uni(-3, 3) * uni(0, 12) * scale;
    const int slopeP = uni(-2, 2) * scale, slopeQ = uni(-2, 2) * scale, noise = uni(0, 3) * uni(0, 2) * scale;
    int p[4][4], q[4][4];
    for (int k = 0; k < 4; k++) {
      for (int i = 0; i < 4; i++) {
        p[i][k] = clip3(0, maxVal, base + slopeP * i + uni(-noise, noise));
        q[i][k] = clip3(0, maxVal, base + step + slopeQ * i + uni(-noise, noise));
      }
    }
    // Edge between column (or row) 7 and 8 of a 16x16 block, lines 0..3.
    Pel buf[16 * 16] = {};
    // Maps a position across the edge and a line number to the buffer, so the filling and checking
    // loops need no separate code for the two directions.
    auto at = [&](int across, int line) -> Pel& {
      return vertical ? buf[line * stride + across] : buf[across * stride + line];
    };
    for (int k = 0; k < 4; k++) {
      for (int i = 0; i < 4; i++) {
        at(7 - i, k) = static_cast<Pel>(p[i][k]);
        at(8 + i, k) = static_cast<Pel>(q[i][k]);
      }
    }
    TComLoopFilter::filterLumaSegment(&at(8, 0), vertical ? 1 : stride, vertical ? stride : 1, tc, beta, noP, noQ,
                                      maxVal);
    // referenceLuma overwrites p and q, so it may run only after they have been copied into the
    // buffer. From here on they hold the expected result.
    kinds[referenceLuma(p, q, tc, beta, noP, noQ, bitDepth)]++;
    for (int k = 0; k < 4; k++) {
      for (int i = 0; i < 4; i++) {
        // All four samples of each side are compared, including p3 and q3, which take part in the
        // decisions but must never change.
        ASSERT_EQ(at(7 - i, k), p[i][k]) << "p" << i << " line " << k << " case " << iter;
        ASSERT_EQ(at(8 + i, k), q[i][k]) << "q" << i << " line " << k << " case " << iter;
      }
    }
  }
  // The generated edges reach every decision.
  EXPECT_GT(kinds[KIND_NONE], 100);
  EXPECT_GT(kinds[KIND_NORMAL], 100);
  // Without these counts the comparison could pass on data that exercises just one filter, for
  // instance after a change to the random ranges.
  EXPECT_GT(kinds[KIND_STRONG], 100);
  EXPECT_GT(protectedSides, 100);
}

INSTANTIATE_TEST_SUITE_P(BitDepths, LumaSegmentTest, testing::Values(8, 10));

// Checks one chroma line per call, laid out as p1, p0, q0, q1, with the pointer at q0.
TEST(ChromaEdgeTest, MatchesReference) {
  for (int bitDepth : {8, 10}) {
    const int maxVal = (1 << bitDepth) - 1;
    std::mt19937 rng(99 + bitDepth);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int iter = 0; iter < 5000; iter++) {
      // Q starts at 0 here, so tC = 0 is covered too: delta is then clipped to zero and both
      // samples must stay as they were.
      const int tc = g_tcTable[uni(0, 53)] << (bitDepth - 8);
      const bool noP = uni(0, 7) == 0, noQ = uni(0, 7) == 0;
      const int base = uni(0, maxVal), spread = uni(0, 40) << (bitDepth - 8);
      Pel line[4];
      for (Pel& s : line) s = static_cast<Pel>(clip3(0, maxVal, base + uni(-spread, spread)));
      // The reference works on copies taken before the call, because filterChromaLines writes into
      // the line itself.
      int p0 = line[1], q0 = line[2];
      referenceChroma(p0, q0, line[0], line[3], tc, noP, noQ, bitDepth);
      TComLoopFilter::filterChromaLines(&line[2], 1, 4, 1, tc, noP, noQ, maxVal);
      ASSERT_EQ(line[1], p0) << "case " << iter;
      ASSERT_EQ(line[2], q0) << "case " << iter;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Pictures of 16x16 CTUs (4x4 units): each CTU one coding unit unless a test says otherwise
// ---------------------------------------------------------------------------------------

// Luma and chroma of every CTU set flat at a level; the filter moves samples next to an
// edge only if it filters that edge.
void fillFlatPerCtu(TComPic& pic, const std::vector<int>& levels) {
  // The level is chosen by CTU column alone, so levels needs one entry per column and all rows
  // look alike. A CTU covers 16 luma or 8 chroma samples, which puts the step at x = 16 in luma
  // and x = 8 in chroma.
  TComPicYuv* rec = pic.getPicYuvRec();
  for (int c = 0; c < 3; c++) {
    const int ctu = c == 0 ? 16 : 8;
    for (int y = 0; y < planeHeight(rec, c); y++)
      for (int x = 0; x < planeWidth(rec, c); x++) sampleAt(rec, c, x, y) = static_cast<Pel>(levels[x / ctu]);
  }
}

// P is the left CTU and Q the right one; the edge under test lies between them. Vectors left as {}
// are zero, and a difference of 4 in either component is the smallest that gives strength 1.
struct BsCase {
  const char* what;
  SliceType sliceType;
  // cbfQ sets the luma coded flag of the right CTU only; the left one is always set up without
  // residual.
  bool intraP, intraQ, cbfQ;
  int refIdxP[2], refIdxQ[2];  // -1: list unused
  TComMv mvP[2], mvQ[2];
  bool deblockingDisabled;
  int expectedStrength;
};

// What a failing case prints of its parameter.
void PrintTo(const BsCase& c, std::ostream* os) {
  *os << c.what;
}

// Reference lists of the slice: L0 = {A, B, A}, L1 = {B, A}.
const BsCase kBsCases[] = {
    {"intra on one side", P_SLICE, false, true, false, {0, -1}, {0, -1}, {}, {}, false, 2},
    {"intra on both sides", P_SLICE, true, true, false, {-1, -1}, {-1, -1}, {}, {}, false, 2},
    {"coded luma residual at the transform edge", P_SLICE, false, false, true, {0, -1}, {0, -1}, {}, {}, false, 1},
    {"same picture and vector", P_SLICE, false, false, false, {0, -1}, {0, -1}, {}, {}, false, 0},
    {"horizontal components four apart", P_SLICE, false, false, false, {0, -1}, {0, -1}, {TComMv(4, 0)}, {}, false, 1},
    {"horizontal components three apart", P_SLICE, false, false, false, {0, -1}, {0, -1}, {TComMv(3, 0)}, {}, false, 0},
    {"vertical components four apart", P_SLICE, false, false, false, {0, -1}, {0, -1}, {TComMv(1, -4)}, {}, false, 1},
    {"different pictures", P_SLICE, false, false, false, {0, -1}, {1, -1}, {}, {}, false, 1},
    {"one picture through two indices", P_SLICE, false, false, false, {0, -1}, {2, -1}, {}, {}, false, 0},
    {"B: same pictures and vectors in both lists",
     B_SLICE,
     false,
     false,
     false,
     {0, 0},
     {0, 0},
     {TComMv(8, 0), TComMv(0, 8)},
     {TComMv(8, 0), TComMv(0, 8)},
     false,
     0},
    {"B: the neighbour's lists swapped with their vectors",
     B_SLICE,
     false,
     false,
     false,
     {0, 0},
     {1, 1},
     {TComMv(8, 0), TComMv(0, 8)},
     {TComMv(0, 8), TComMv(8, 0)},
     false,
     0},
    {"B: lists swapped, one vector four apart",
     B_SLICE,
     false,
     false,
     false,
     {0, 0},
     {1, 1},
     {TComMv(8, 0), TComMv(0, 8)},
     {TComMv(0, 8), TComMv(12, 0)},
     false,
     1},
    {"B: bi-predicted against uni-predicted", B_SLICE, false, false, false, {0, 0}, {0, -1}, {}, {}, false, 1},
    {"B: one picture twice, the crossed pairing matches",
     B_SLICE,
     false,
     false,
     false,
     {0, 1},
     {0, 1},
     {TComMv(0, 0), TComMv(16, 0)},
     {TComMv(16, 0), TComMv(0, 0)},
     false,
     0},
    {"B: one picture twice, both pairings differ",
     B_SLICE,
     false,
     false,
     false,
     {0, 1},
     {0, 1},
     {TComMv(0, 0), TComMv(16, 0)},
     {TComMv(8, 0), TComMv(8, 0)},
     false,
     1},
    {"intra edge in a slice with deblocking disabled", P_SLICE, true, true, false, {-1, -1}, {-1, -1}, {}, {}, true, 0},
};

class BoundaryStrengthTest : public testing::TestWithParam<BsCase> {};

// The strength is not read from the filter but deduced from what it changes: luma moves from
// strength 1 upwards, chroma only at strength 2. That is enough to tell 0, 1 and 2 apart on a
// single edge.
TEST_P(BoundaryStrengthTest, FiltersLumaFromOneAndChromaAtTwo) {
  const BsCase& tc = GetParam();
  ScopedCtuGeometry geometry(16);
  ScopedBitDepth depth(8, 8);
  TestPicture tp(32, 16);
  TComPic refA, refB;
  const int qp = 37;
  // Decoding comes first because the slice and the CTUs adjusted below are taken from the picture
  // it sets up.
  tp.decode({0}, {qp});
  TComSlice* slice = tp.pic().getSlice(0);
  slice->setSliceType(tc.sliceType);
  slice->setDeblockingFilterDisable(tc.deblockingDisabled);
  // refA sits at two indices of list 0 and again in list 1. A comparison by index instead of by
  // picture would therefore fail the cases that reach one picture through different indices or
  // lists.
  slice->setNumRefIdx(0, 3);
  slice->setNumRefIdx(1, 2);
  slice->setRefPic(&refA, 0, 0);
  slice->setRefPic(&refB, 0, 1);
  slice->setRefPic(&refA, 0, 2);
  slice->setRefPic(&refB, 1, 0);
  slice->setRefPic(&refA, 1, 1);
  for (int side = 0; side < 2; side++) {
    TComDataCU* cu = tp.ctu(side);
    const bool intra = side == 0 ? tc.intraP : tc.intraQ;
    setCodingUnit(cu, 0, 0, intra ? MODE_INTRA : MODE_INTER, qp);
    cu->setCbfSubParts(side == 1 && tc.cbfQ ? 1 : 0, 0, 0, 0, 0);
    // An intra side has no motion to set, and its reference indices in the case table are not
    // read.
    if (intra) continue;
    const int* refIdx = side == 0 ? tc.refIdxP : tc.refIdxQ;
    const TComMv* mv = side == 0 ? tc.mvP : tc.mvQ;
    // An unused list gets a zero vector together with index -1, whatever the case table holds for
    // it.
    for (int l = 0; l < 2; l++)
      cu->setAllMvField(static_cast<RefPicList>(l), TComMvField(refIdx[l] < 0 ? TComMv() : mv[l], refIdx[l]), 0, 0, 0);
    // Bit 0 stands for list 0 and bit 1 for list 1, so a bi-predicted side gets 3.
    cu->setInterDirSubParts((refIdx[0] >= 0 ? 1 : 0) + (refIdx[1] >= 0 ? 2 : 0), 0, 0, 0);
  }
  // A step of 4 is small enough to be filtered at QP 37. Strength 1 gives tC = 4 and beta = 36, so
  // the luma step is below (5 * 4 + 1) >> 1 = 10 and the strong filter turns 100 | 104 into 102 |
  // 103.
  fillFlatPerCtu(tp.pic(), {100, 104});

  TComLoopFilter filter;
  filter.create(g_uiMaxCUDepth);
  filter.filterPicture(&tp.pic());
  TComPicYuv* rec = tp.pic().getPicYuvRec();
  const bool lumaFiltered = sampleAt(rec, 0, 15, 5) != 100 && sampleAt(rec, 0, 16, 5) != 104;
  // The P side is read from one chroma plane and the Q side from the other, so both planes must
  // have been filtered for this to be true.
  const bool chromaFiltered = sampleAt(rec, 1, 7, 2) != 100 && sampleAt(rec, 2, 8, 2) != 104;
  EXPECT_EQ(lumaFiltered, tc.expectedStrength >= 1);
  EXPECT_EQ(chromaFiltered, tc.expectedStrength == 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundaryStrengthTest, testing::ValuesIn(kBsCases));

// ---------------------------------------------------------------------------------------
// Slice and tile boundaries: 48x16, three CTUs, every 8 columns a step of 4; CTU 1 has
// 8x8 transform units, so edges at x = 8 (none: CTU 0 is one TU), 16, 24, 32 are candidates.
// ---------------------------------------------------------------------------------------

struct BoundaryCase {
  // sliceStarts holds the address of the first CTU of each slice. The two flag vectors are indexed
  // by slice and need as many entries as sliceStarts.
  const char* what;
  std::vector<uint32_t> sliceStarts;
  std::vector<bool> acrossSlices;
  std::vector<bool> deblockingDisabled;
  int tileColumns;
  bool acrossTiles;
  bool expected[3];  // edges at x = 16, 24, 32
};

// What a failing case prints of its parameter.
void PrintTo(const BoundaryCase& c, std::ostream* os) {
  *os << c.what;
}

// The slice holding the samples to the right of an edge decides about it. With slices starting at
// CTUs 0, 1 and 2 and the middle one disabled, the edges at 16 and 24 belong to slice 1 and stay,
// while 32 belongs to slice 2 and is filtered. Tile flags touch only 16 and 32, as 24 lies inside
// a CTU.
const BoundaryCase kBoundaryCases[] = {
    {"one slice", {0}, {true}, {false}, 1, true, {true, true, true}},
    {"second slice does not filter across its left boundary",
     {0, 1},
     {true, false},
     {false, false},
     1,
     true,
     {false, true, true}},
    {"the earlier slice's flag does not matter", {0, 1}, {false, true}, {false, false}, 1, true, {true, true, true}},
    {"a slice with deblocking disabled; the next slice filters its left boundary",
     {0, 1, 2},
     {true, true, true},
     {false, true, false},
     1,
     true,
     {false, false, true}},
    {"tile boundaries not filtered", {0}, {true}, {false}, 3, false, {false, true, false}},
    {"tile boundaries filtered", {0}, {true}, {false}, 3, true, {true, true, true}},
};

class BoundaryControlTest : public testing::TestWithParam<BoundaryCase> {};

// Puts the same step on each candidate edge, so whether an edge is filtered depends on the slice
// and tile settings and not on the content.
TEST_P(BoundaryControlTest, EdgesFilteredAsTheSlicesAndTilesAllow) {
  const BoundaryCase& bc = GetParam();
  ScopedCtuGeometry geometry(16);
  ScopedBitDepth depth(8, 8);
  TestPicture tp(48, 16, bc.tileColumns);
  const int qp = 37;
  tp.decode(bc.sliceStarts, std::vector<int>(bc.sliceStarts.size(), qp));
  for (size_t k = 0; k < bc.sliceStarts.size(); k++) {
    // The flags are set after decoding, when the slices exist, and before the filter reads them.
    tp.pic().getSlice(static_cast<int>(k))->setLFCrossSliceBoundaryFlag(bc.acrossSlices[k]);
    tp.pic().getSlice(static_cast<int>(k))->setDeblockingFilterDisable(bc.deblockingDisabled[k]);
  }
  tp.pic().getPicSym()->setLoopFilterAcrossTilesEnabledFlag(bc.acrossTiles);
  // Transform depth 1 splits CTU 1 into 8x8 units and creates the edge at x = 24. With intra on
  // both sides each candidate edge has strength 2.
  for (uint32_t a = 0; a < 3; a++) setCodingUnit(tp.ctu(a), 0, 0, MODE_INTRA, qp, a == 1 ? 1 : 0);
  TComPicYuv* rec = tp.pic().getPicYuvRec();
  for (int c = 0; c < 3; c++) {
    // Bands of 8 luma or 4 chroma samples give the levels 100, 104, 108 and so on. The four
    // samples on each side of a luma edge are then flat, which leaves the step itself as the only
    // activity.
    const int band = c == 0 ? 8 : 4;
    for (int y = 0; y < planeHeight(rec, c); y++)
      for (int x = 0; x < planeWidth(rec, c); x++) sampleAt(rec, c, x, y) = static_cast<Pel>(100 + 4 * (x / band));
  }

  TComLoopFilter filter;
  filter.create(g_uiMaxCUDepth);
  // The tile setting is handed to the filter as well as to the picture, and before filterPicture
  // starts.
  filter.setFilterAcrossTiles(bc.acrossTiles);
  filter.filterPicture(&tp.pic());
  const int edges[3] = {16, 24, 32};
  for (int e = 0; e < 3; e++) {
    const int x = edges[e];
    // Compares the last sample before the edge with its original band level. At x = 16 that is
    // sample 15 in band 1, so 104 means the edge was not filtered.
    const bool filtered = sampleAt(rec, 0, x - 1, 3) != 100 + 4 * ((x - 1) / 8);
    EXPECT_EQ(filtered, bc.expected[e]) << "edge at x = " << x;
  }
  // Nothing inside CTU 0, which is one transform unit.
  EXPECT_EQ(sampleAt(rec, 0, 8, 3), 104);
  EXPECT_EQ(sampleAt(rec, 0, 7, 3), 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundaryControlTest, testing::ValuesIn(kBoundaryCases));

// ---------------------------------------------------------------------------------------
// PCM and transquant-bypass sides
// ---------------------------------------------------------------------------------------

struct NoFilterCase {
  // pcmQ both enables PCM in the SPS and marks the right CTU as PCM. bypassP marks the left CTU as
  // lossless, which counts only if bypassEnabled sets the PPS switch.
  const char* what;
  bool pcmQ, pcmLoopFilterDisabled, bypassP, bypassEnabled;
  bool pChanged, qChanged;
};

// What a failing case prints of its parameter.
void PrintTo(const NoFilterCase& c, std::ostream* os) {
  *os << c.what;
}

const NoFilterCase kNoFilterCases[] = {
    {"PCM on the right, loop filter disabled for PCM", true, true, false, false, true, false},
    {"PCM on the right, loop filter allowed", true, false, false, false, true, true},
    {"lossless on the left", false, false, true, true, false, true},
    {"bypass flag without the PPS switch", false, false, true, false, true, true},
};

class NoFilterSideTest : public testing::TestWithParam<NoFilterCase> {};

// Both CTUs are intra, so the edge has strength 2 and would change luma and chroma on both sides.
// Any unchanged side is then due to the PCM or bypass flags.
TEST_P(NoFilterSideTest, ProtectedSideKeepsItsSamples) {
  const NoFilterCase& nc = GetParam();
  ScopedCtuGeometry geometry(16);
  ScopedBitDepth depth(8, 8);
  TestPicture tp(32, 16);
  tp.sps().setUsePCM(nc.pcmQ);
  tp.sps().setPCMFilterDisableFlag(nc.pcmLoopFilterDisabled);
  tp.pps().setTransquantBypassEnableFlag(nc.bypassEnabled);
  tp.decode({0}, {37});
  setCodingUnit(tp.ctu(0), 0, 0, MODE_INTRA, 37);
  setCodingUnit(tp.ctu(1), 0, 0, MODE_INTRA, 37);
  tp.ctu(1)->setIPCMFlagSubParts(nc.pcmQ, 0, 0);
  tp.ctu(0)->setCUTransquantBypassSubParts(nc.bypassP, 0, 0);
  fillFlatPerCtu(tp.pic(), {100, 104});

  TComLoopFilter filter;
  filter.create(g_uiMaxCUDepth);
  filter.filterPicture(&tp.pic());
  TComPicYuv* rec = tp.pic().getPicYuvRec();
  for (int c = 0; c < 3; c++) {
    const int edge = c == 0 ? 16 : 8;
    // The two sides are checked separately, since protecting one must not stop the filter from
    // moving the other.
    EXPECT_EQ(sampleAt(rec, c, edge - 1, 1) != 100, nc.pChanged) << "component " << c;
    EXPECT_EQ(sampleAt(rec, c, edge, 1) != 104, nc.qChanged) << "component " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoFilterSideTest, testing::ValuesIn(kNoFilterCases));

// ---------------------------------------------------------------------------------------
// Internal prediction-unit edges of a 16x16 inter CU: only those on the 8x8 grid count
// ---------------------------------------------------------------------------------------

struct PuEdgeCase {
  // position is the luma coordinate of the edge between the two prediction units. In a 16x16 CU
  // the asymmetric shapes put it at 4 or 12, off the 8-sample grid, and the symmetric ones at 8.
  PartSize shape;
  bool horizontal;
  int position;
  bool filtered;
};

// What a failing case prints of its parameter.
void PrintTo(const PuEdgeCase& c, std::ostream* os) {
  *os << "shape " << static_cast<int>(c.shape) << (c.horizontal ? " horizontal" : " vertical") << " edge at "
      << c.position;
}

class PuEdgeTest : public testing::TestWithParam<PuEdgeCase> {};

// The CU fills the picture and has a single transform unit, which leaves the border between its
// two prediction units as the only possible edge.
TEST_P(PuEdgeTest, OnlyEdgesOnTheGridAreFiltered) {
  const PuEdgeCase& pc = GetParam();
  ScopedCtuGeometry geometry(16);
  ScopedBitDepth depth(8, 8);
  TestPicture tp(16, 16);
  TComPic ref;
  tp.decode({0}, {37});
  TComSlice* slice = tp.pic().getSlice(0);
  slice->setSliceType(P_SLICE);
  slice->setNumRefIdx(0, 1);
  slice->setRefPic(&ref, 0, 0);
  TComDataCU* cu = tp.ctu(0);
  setCodingUnit(cu, 0, 0, MODE_INTER, 37, 0, pc.shape);
  // Both units use the same reference picture, and their vectors differ by 32 horizontally. The
  // motion rule alone therefore gives the edge strength 1.
  for (uint32_t pu = 0; pu < 2; pu++) {
    cu->setAllMvField(REF_PIC_LIST_0, TComMvField(TComMv(pu * 32, 0), 0), 0, pu, 0);
    cu->setAllMvField(REF_PIC_LIST_1, TComMvField(TComMv(), NOT_VALID), 0, pu, 0);
  }
  TComPicYuv* rec = tp.pic().getPicYuvRec();
  // The step sits exactly on the prediction edge even when that is off the grid, so wrongly
  // filtering there would visibly move the sample before it. Only luma is set, because strength 1
  // does not touch chroma.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      sampleAt(rec, 0, x, y) = static_cast<Pel>(((pc.horizontal ? y : x) < pc.position) ? 100 : 104);

  TComLoopFilter filter;
  filter.create(g_uiMaxCUDepth);
  filter.filterPicture(&tp.pic());
  const int before = pc.position - 1;
  const Pel p0 = pc.horizontal ? sampleAt(rec, 0, 5, before) : sampleAt(rec, 0, before, 5);
  EXPECT_EQ(p0 != 100, pc.filtered);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PuEdgeTest,
                         testing::Values(PuEdgeCase{SIZE_2NxnU, true, 4, false}, PuEdgeCase{SIZE_2NxN, true, 8, true},
                                         PuEdgeCase{SIZE_2NxnD, true, 12, false},
                                         PuEdgeCase{SIZE_nLx2N, false, 4, false}, PuEdgeCase{SIZE_Nx2N, false, 8, true},
                                         PuEdgeCase{SIZE_nRx2N, false, 12, false}));

// With 8x8 minimum units a quarter-position edge of a 16x16 CU lies inside a unit: it is
// neither filtered nor moved onto another position (the half-position edge still is).
class PuEdgeLargeUnitTest : public testing::TestWithParam<std::tuple<PartSize, bool>> {};

// The CU is intra, so any edge the filter marks gets strength 2 and changes samples. The lines
// that changed then show where an edge was marked.
TEST_P(PuEdgeLargeUnitTest, QuarterEdgesInsideAUnitAreNotMarked) {
  const PartSize shape = std::get<0>(GetParam());
  const bool filteredAtHalf = std::get<1>(GetParam());
  ScopedCtuGeometry geometry(16, 8);
  ScopedBitDepth depth(8, 8);
  TestPicture tp(16, 16);
  tp.decode({0}, {37});
  setCodingUnit(tp.ctu(0), 0, 0, MODE_INTRA, 37, 0, shape);
  const bool horizontal = shape == SIZE_2NxN || shape == SIZE_2NxnU || shape == SIZE_2NxnD;
  TComPicYuv* rec = tp.pic().getPicYuvRec();
  // Levels rise by 4 every four samples across the direction of the edge. An edge wrongly marked
  // at 4, 8 or 12 would meet a step and leave a trace.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) sampleAt(rec, 0, x, y) = static_cast<Pel>(100 + 4 * ((horizontal ? y : x) / 4));
  const std::vector<std::vector<int>> original = copyPlanes(rec);

  TComLoopFilter filter;
  filter.create(g_uiMaxCUDepth);
  filter.filterPicture(&tp.pic());
  for (int line = 0; line < 16; line++) {
    const int x = horizontal ? 5 : line, y = horizontal ? line : 5;
    const bool changed = sampleAt(rec, 0, x, y) != original[0][y * 16 + x];
    if (line == 7 || line == 8) {
      EXPECT_EQ(changed, filteredAtHalf) << "line " << line;
    } else if (line < 5 || line > 10) {
      EXPECT_FALSE(changed) << "line " << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PuEdgeLargeUnitTest,
                         testing::Values(std::make_tuple(SIZE_2NxN, true), std::make_tuple(SIZE_Nx2N, true),
                                         std::make_tuple(SIZE_2NxnU, false), std::make_tuple(SIZE_2NxnD, false),
                                         std::make_tuple(SIZE_nLx2N, false), std::make_tuple(SIZE_nRx2N, false)));

// ---------------------------------------------------------------------------------------
// Whole intra pictures against a reference deblocking, whole and row by row: 64x48 with
// 32x32 CTUs (the lower CTU row half outside the picture) or 16x16 CTUs (three rows),
// random coding and transform trees, random QPs
// ---------------------------------------------------------------------------------------

struct PictureCase {
  // The beta and tC offsets are stored halved and doubled where they are used. The chroma offsets
  // are added to the averaged luma QP before it is mapped to a chroma QP.
  int ctuSize;
  int bitDepth;
  int betaOffsetDiv2, tcOffsetDiv2;
  int cbQpOffset, crQpOffset;
  unsigned seed;
};

// What a failing case prints of its parameter.
void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << "CTU " << c.ctuSize << ", " << c.bitDepth << " bits, beta/tc " << c.betaOffsetDiv2 << "/" << c.tcOffsetDiv2
      << ", Cb/Cr QP offsets " << c.cbQpOffset << "/" << c.crQpOffset << ", seed " << c.seed;
}

class IntraPictureTest : public testing::TestWithParam<PictureCase> {};

// Builds random coding and transform trees, recording them both in the CTUs and in plain per-unit
// arrays. The reference deblocks from the arrays alone, so it shares no edge or strength
// derivation with the filter under test; only the threshold tables are common to both.
TEST_P(IntraPictureTest, MatchesReferenceDeblocking) {
  const PictureCase& pc = GetParam();
  const int W = 64, H = 48, unitsW = W / 4, unitsH = H / 4;
  ScopedCtuGeometry geometry(pc.ctuSize);
  ScopedBitDepth depth(pc.bitDepth, pc.bitDepth);
  TestPicture tp(W, H);
  tp.pps().setChromaCbQpOffset(pc.cbQpOffset);
  tp.pps().setChromaCrQpOffset(pc.crQpOffset);
  std::mt19937 rng(pc.seed);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  // Per 4x4 unit: QP, and the top-left corner of its CU and transform unit.
  std::vector<int> unitQp(unitsW * unitsH), cuX(unitsW * unitsH), cuY(unitsW * unitsH), tuX(unitsW * unitsH),
      tuY(unitsW * unitsH);
  // Stores the block's corner in each unit it covers, cutting off what lies outside the picture. A
  // unit then starts a block exactly when the stored corner equals its own position, which is the
  // edge test used further down.
  auto mark = [&](std::vector<int>& mx, std::vector<int>& my, int x0, int y0, int size) {
    for (int y = y0; y < y0 + size && y < H; y += 4)
      for (int x = x0; x < x0 + size && x < W; x += 4) {
        mx[(y / 4) * unitsW + x / 4] = x0;
        my[(y / 4) * unitsW + x / 4] = y0;
      }
  };
  // Partitions are numbered so that each quarter of a block is a consecutive run. With 64
  // partitions per CTU the quarters at depth 0 start at 0, 16, 32 and 48; bit 0 of k moves right
  // and bit 1 moves down.
  const uint32_t P = tp.pic().getNumPartitionsInCtu();
  std::function<void(TComDataCU*, uint32_t, uint32_t, uint32_t, int, int)> transformTree =
      [&](TComDataCU* cu, uint32_t absZ, uint32_t cuDepth, uint32_t trDepth, int x0, int y0) {
        const int size = pc.ctuSize >> (cuDepth + trDepth);
        // Splits one time in three and stops at 4x4. Edges of 4x4 units that are off the 8x8 grid
        // appear this way, and they must not be filtered.
        if (size > 4 && uni(0, 2) == 0) {
          const uint32_t quarter = P >> (2 * (cuDepth + trDepth + 1));
          for (uint32_t k = 0; k < 4; k++)
            transformTree(cu, absZ + k * quarter, cuDepth, trDepth + 1, x0 + (k & 1) * size / 2,
                          y0 + (k >> 1) * size / 2);
          return;
        }
        cu->setTrIdxSubParts(trDepth, absZ, cuDepth + trDepth);
        mark(tuX, tuY, x0, y0, size);
      };
  std::function<void(TComDataCU*, uint32_t, uint32_t, int, int)> codingTree = [&](TComDataCU* cu, uint32_t absZ,
                                                                                  uint32_t d, int x0, int y0) {
    // Quarters wholly outside the picture are dropped. With 32x32 CTUs the lower row starts at y =
    // 32 and would end at 64, beyond 48, so it has to split; its 16x16 quarters at y = 48 return
    // here.
    if (x0 >= W || y0 >= H) return;
    const int size = pc.ctuSize >> d;
    const bool mustSplit = x0 + size > W || y0 + size > H;
    if (size > 8 && (mustSplit || uni(0, 1) == 0)) {
      const uint32_t quarter = P >> (2 * (d + 1));
      for (uint32_t k = 0; k < 4; k++)
        codingTree(cu, absZ + k * quarter, d + 1, x0 + (k & 1) * size / 2, y0 + (k >> 1) * size / 2);
      return;
    }
    const int qp = uni(20, 51);
    // The CU is set up as a whole first, and the transform tree then writes the depth of each
    // transform unit over the same range.
    setCodingUnit(cu, absZ, d, MODE_INTRA, qp);
    transformTree(cu, absZ, d, 0, x0, y0);
    mark(cuX, cuY, x0, y0, size);
    // No bounds check is needed: a block crossing the picture border has been split above, and
    // with these sizes that happens well before the 8x8 limit.
    for (int y = y0; y < y0 + size; y += 4)
      for (int x = x0; x < x0 + size; x += 4) unitQp[(y / 4) * unitsW + x / 4] = qp;
  };
  tp.decode({0}, {32}, [&](TComDataCU* ctu) { codingTree(ctu, 0, 0, ctu->getCUPelX(), ctu->getCUPelY()); });
  TComSlice* slice = tp.pic().getSlice(0);
  slice->setDeblockingFilterBetaOffsetDiv2(pc.betaOffsetDiv2);
  slice->setDeblockingFilterTcOffsetDiv2(pc.tcOffsetDiv2);

  // Blocky content: a level per CU plus noise of a per-CU amplitude.
  const int maxVal = (1 << pc.bitDepth) - 1, scale = 1 << (pc.bitDepth - 8);
  TComPicYuv* rec = tp.pic().getPicYuvRec();
  std::vector<int> cuLevel(unitsW * unitsH), cuNoise(unitsW * unitsH);
  for (int u = 0; u < unitsW * unitsH; u++) {
    // Values are drawn for each unit, but only the entry at a CU's top-left unit is read later. CU
    // levels lie between 114 and 142 at 8 bits, giving steps of which some are filtered and some
    // are too large.
    cuLevel[u] = (128 + uni(-14, 14)) * scale;
    cuNoise[u] = uni(0, 3) * scale;
  }
  for (int c = 0; c < 3; c++) {
    const int sub = c == 0 ? 0 : 1;
    for (int y = 0; y < planeHeight(rec, c); y++)
      for (int x = 0; x < planeWidth(rec, c); x++) {
        // Chroma positions are doubled to find the luma unit they belong to: chroma column 9 is
        // luma column 18 and so unit column 4.
        const int u = ((y << sub) / 4) * unitsW + (x << sub) / 4;
        const int cuU = (cuY[u] / 4) * unitsW + cuX[u] / 4;
        sampleAt(rec, c, x, y) =
            static_cast<Pel>(clip3(0, maxVal, cuLevel[cuU] + c * 3 + uni(-cuNoise[cuU], cuNoise[cuU])));
      }
  }
  // The untouched samples serve as input to the reference, as the starting point of both filter
  // runs and as the baseline for counting changes.
  const std::vector<std::vector<int>> original = copyPlanes(rec);
  std::vector<std::vector<int>> ref = original;

  // Reference: H.265 8.7.2 for an intra picture (every edge has bS 2), all vertical
  // edges before the horizontal ones, luma and chroma of a direction in either order.
  auto refSample = [&](int c, int x, int y) -> int& { return ref[c][y * planeWidth(rec, c) + x]; };
  // Direction 0 covers the vertical edges of the whole picture, direction 1 the horizontal ones.
  // Both work in place on ref, so the decisions of the second pass see the output of the first;
  // swapping or interleaving them would change the result.
  for (int dir = 0; dir < 2; dir++) {
    // Luma: edges on the 8x8 grid at transform-unit boundaries, per 4-line segment.
    for (int y = 0; y < H; y += 4) {
      for (int x = 0; x < W; x += 4) {
        const int u = (y / 4) * unitsW + x / 4;
        // Transform-unit corners are enough, because a CU border is always a transform-unit border
        // as well. The checks against zero keep the picture border out, where there is no P side.
        const bool edge = dir == 0 ? (x % 8 == 0 && x > 0 && tuX[u] == x) : (y % 8 == 0 && y > 0 && tuY[u] == y);
        if (!edge) continue;
        const int uP = dir == 0 ? u - 1 : u - unitsW;
        // The two QPs are averaged with rounding up: 30 and 33 give 64 >> 1 = 32.
        const int qPL = (unitQp[u] + unitQp[uP] + 1) >> 1;
        const int beta = g_betaTable[clip3(0, 51, qPL + 2 * pc.betaOffsetDiv2)] * scale;
        // The term 2 * (2 - 1) is the share of strength 2 and exists only for tC. The clip matters
        // at the extremes: QP 51 with an offset of 6 gives 51 + 2 + 12 = 65, which is limited to
        // 53 and so to tC = 24.
        const int tC = g_tcTable[clip3(0, 53, qPL + 2 * (2 - 1) + 2 * pc.tcOffsetDiv2)] * scale;
        int p[4][4], q[4][4];
        // Side 0 runs backwards from the edge, x - 1 to x - 4, and side 1 forwards from x to x +
        // 3. Edges are 8 samples apart, so segments of one direction never share a sample and
        // their order does not matter.
        auto pos = [&](int side, int i, int k, int& sx, int& sy) {
          const int a = side == 0 ? -1 - i : i;
          sx = dir == 0 ? x + a : x + k;
          sy = dir == 0 ? y + k : y + a;
        };
        for (int k = 0; k < 4; k++)
          for (int i = 0; i < 4; i++) {
            int sx, sy;
            pos(0, i, k, sx, sy);
            p[i][k] = refSample(0, sx, sy);
            pos(1, i, k, sx, sy);
            q[i][k] = refSample(0, sx, sy);
          }
        referenceLuma(p, q, tC, beta, false, false, pc.bitDepth);
        for (int k = 0; k < 4; k++)
          for (int i = 0; i < 4; i++) {
            int sx, sy;
            pos(0, i, k, sx, sy);
            refSample(0, sx, sy) = p[i][k];
            pos(1, i, k, sx, sy);
            refSample(0, sx, sy) = q[i][k];
          }
      }
    }
    // Chroma: luma edges that lie on the 16-sample grid, per chroma line.
    for (int c = 1; c < 3; c++) {
      const int offset = c == 1 ? pc.cbQpOffset : pc.crQpOffset;
      // An edge segment of four luma lines covers two chroma lines, so working line by line looks
      // up the unit again for each but needs no segment bookkeeping.
      for (int yc = 0; yc < H / 2; yc++) {
        for (int xc = 0; xc < W / 2; xc++) {
          const int x = 2 * xc, y = 2 * yc;
          const int u = (y / 4) * unitsW + x / 4;
          // A multiple of 16 in luma is a multiple of 8 in chroma, so only every second position
          // of the luma grid can have a chroma edge.
          const bool edge = dir == 0 ? (x % 16 == 0 && x > 0 && tuX[u] == x) : (y % 16 == 0 && y > 0 && tuY[u] == y);
          if (!edge) continue;
          const int uP = dir == 0 ? u - 1 : u - unitsW;
          // The offset goes in before the mapping. QPs 36 and 37 average to 37, an offset of 2
          // makes 39, and the table turns that into 35.
          const int qpC = referenceChromaQp(((unitQp[u] + unitQp[uP] + 1) >> 1) + offset);
          const int tC = g_tcTable[clip3(0, 53, qpC + 2 * (2 - 1) + 2 * pc.tcOffsetDiv2)] * scale;
          const int dx = dir == 0 ? 1 : 0, dy = dir == 0 ? 0 : 1;
          // These refer straight into ref, so referenceChroma updates the picture in place; the
          // vectors are not resized while the references live.
          int& p0 = refSample(c, xc - dx, yc - dy);
          int& q0 = refSample(c, xc, yc);
          referenceChroma(p0, q0, refSample(c, xc - 2 * dx, yc - 2 * dy), refSample(c, xc + dx, yc + dy), tC, false,
                          false, pc.bitDepth);
        }
      }
    }
  }

  // The whole picture at once, and row by row as CTUs are reported decoded.
  for (const bool rowByRow : {false, true}) {
    SCOPED_TRACE(rowByRow ? "row by row" : "whole picture");
    // Both runs filter the same picture in place, so the second needs the original samples back.
    // Each run also gets its own filter object, so no progress carries over from the first.
    for (int c = 0; c < 3; c++)
      for (int y = 0; y < planeHeight(rec, c); y++)
        for (int x = 0; x < planeWidth(rec, c); x++)
          sampleAt(rec, c, x, y) = static_cast<Pel>(original[c][y * planeWidth(rec, c) + x]);
    TComLoopFilter filter;
    filter.create(g_uiMaxCUDepth);
    if (rowByRow) {
      // CTUs are reported one by one in address order, and finishPicture follows the last. The
      // result must equal filtering in one go, which fails if a row is filtered before the samples
      // it depends on are ready.
      for (uint32_t addr = 0; addr < tp.pic().getPicSym()->getNumberOfCtusInFrame(); addr++)
        filter.ctuDecoded(&tp.pic(), addr);
      filter.finishPicture(&tp.pic());
    } else {
      filter.filterPicture(&tp.pic());
    }
    const std::vector<std::vector<int>> got = copyPlanes(rec);
    for (int c = 0; c < 3; c++) {
      int changed = 0;
      for (int y = 0; y < planeHeight(rec, c); y++)
        for (int x = 0; x < planeWidth(rec, c); x++) {
          const int i = y * planeWidth(rec, c) + x;
          ASSERT_EQ(got[c][i], ref[c][i]) << "component " << c << " at (" << x << ", " << y << ")";
          // Counting changes guards against a comparison that passes because neither side filtered
          // anything in this component.
          changed += got[c][i] != original[c][i];
        }
      EXPECT_GT(changed, 0) << "component " << c;
    }
  }
}

// Offsets of 6 and -6 push the table indices to their limits: a QP of 20 with -6 gives index 8,
// where beta is 0, while high QPs with 6 run into the upper clip. Chroma offsets of 12 and -12 do
// the same for the chroma QP mapping.
INSTANTIATE_TEST_SUITE_P(Cases, IntraPictureTest,
                         testing::Values(PictureCase{32, 8, 0, 0, 0, 0, 1u}, PictureCase{32, 8, 3, -2, 2, -3, 2u},
                                         PictureCase{32, 10, -2, 4, -5, 7, 3u}, PictureCase{32, 8, 6, 6, 12, -12, 4u},
                                         PictureCase{32, 10, -6, -6, 0, 0, 5u}, PictureCase{16, 8, 2, 1, 1, 1, 6u},
                                         PictureCase{16, 10, 0, 0, 0, 0, 7u}));

}  // namespace
