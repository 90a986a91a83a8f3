// Merge candidate lists, motion vector predictors and temporal motion vector prediction
// for small synthetic neighbourhoods, with expectations derived by hand from H.265
// 8.5.3.2. Pictures of 64x32 with 16x16 CTUs (4x2 CTUs), every CTU one 16x16 CU; the
// CU under test is CTU 5 at (16, 16), its neighbours A1 = CTU 4, B1 = CTU 1, B0 = CTU 2,
// B2 = CTU 0 (A0 lies below the picture).
#include <gtest/gtest.h>

#include <memory>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComYuv.h"

namespace {

struct Motion {
  bool inter;
  int dir;
  TComMvField f0, f1;
};
const Motion kIntra = {false, 0, {}, {}};
Motion l0(int x, int y, int r) {
  return {true, 1, TComMvField(TComMv(x, y), r), TComMvField()};
}
Motion l1(int x, int y, int r) {
  return {true, 2, TComMvField(), TComMvField(TComMv(x, y), r)};
}

void setCu(TComDataCU* ctu, const Motion& m) {
  ctu->setDepthSubParts(0, 0);
  ctu->setSizeSubParts(16, 16, 0, 0);
  ctu->setPartSizeSubParts(SIZE_2Nx2N, 0, 0);
  ctu->setPredModeSubParts(m.inter ? MODE_INTER : MODE_INTRA, 0, 0);
  ctu->setInterDirSubParts(static_cast<uint32_t>(m.dir), 0, 0, 0);
  ctu->setAllMvField(REF_PIC_LIST_0, m.f0, 0, 0, 0);
  ctu->setAllMvField(REF_PIC_LIST_1, m.f1, 0, 0, 0);
}

class MotionCandidates : public ::testing::Test {
protected:
  MotionCandidates() {
    for (int i = 0; i < 4; i++) {
      refs[i] = std::make_unique<TestPicture>(64, 32);
      refs[i]->decode();
      refs[i]->pic().getSlice(0)->setPOC(kRefPocs[i]);
    }
    cur.decode();
    slice()->setPOC(12);
    slice()->setMaxNumMergeCand(5);
    slice()->setEnableTMVPFlag(false);
  }
  TComSlice* slice() { return cur.pic().getSlice(0); }
  // Reference lists by POC (0, 4, 8 or 16).
  void setLists(SliceType type, std::vector<int> list0, std::vector<int> list1 = {}) {
    slice()->setSliceType(type);
    const std::vector<int>* lists[2] = {&list0, &list1};
    for (int l = 0; l < 2; l++) {
      slice()->setNumRefIdx(l, static_cast<int>(lists[l]->size()));
      for (size_t i = 0; i < lists[l]->size(); i++)
        slice()->setRefPic(&picOfPoc((*lists[l])[i]), l, static_cast<int>(i));
    }
    slice()->setRefPocAndLayerLists();
  }
  TComPic& picOfPoc(int poc) {
    for (int i = 0; i < 4; i++)
      if (kRefPocs[i] == poc) return refs[i]->pic();
    return cur.pic();
  }
  // Motion of CTUs 0, 1, 2, 4 (B2, B1, B0, A1); CTU 5 is the current inter CU.
  void setNeighbours(const Motion& b2, const Motion& b1, const Motion& b0, const Motion& a1) {
    setCu(cur.ctu(0), b2);
    setCu(cur.ctu(1), b1);
    setCu(cur.ctu(2), b0);
    setCu(cur.ctu(4), a1);
    setCu(cur.ctu(5), l0(0, 0, 0));
  }
  std::vector<Motion> mergeList() {
    TComMvField fields[2 * MRG_MAX_NUM_CANDS];
    uint8_t dirs[MRG_MAX_NUM_CANDS];
    uint32_t n = 0;
    cur.ctu(5)->clearSpatialAvailable();
    cur.ctu(5)->buildBaseMergeList(0, 0, fields, dirs, n, -1);
    std::vector<Motion> out;
    for (uint32_t i = 0; i < n; i++) out.push_back({true, dirs[i], fields[2 * i], fields[2 * i + 1]});
    return out;
  }

  static constexpr int kRefPocs[4] = {0, 4, 8, 16};
  ScopedCtuGeometry geometry{16};
  std::unique_ptr<TestPicture> refs[4];
  TestPicture cur{64, 32};
};

void expectList(const std::vector<Motion>& got, const std::vector<Motion>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].dir, want[i].dir) << "candidate " << i;
    EXPECT_EQ(got[i].f0, want[i].f0) << "candidate " << i << " list 0";
    EXPECT_EQ(got[i].f1, want[i].f1) << "candidate " << i << " list 1";
  }
}

Motion bi(int x0, int y0, int r0, int x1, int y1, int r1) {
  return {true, 3, TComMvField(TComMv(x0, y0), r0), TComMvField(TComMv(x1, y1), r1)};
}

TEST_F(MotionCandidates, SpatialPruningAgainstUsableNeighboursThenZeroFill) {
  // B1 equals A1 and is pruned; B0 equals B1 and is pruned too, although B1 was not
  // added; B2 differs. P slice with two references: zero candidates 0, 1, then 0.
  setLists(P_SLICE, {8, 4});
  setNeighbours(l0(8, 8, 0), l0(4, 0, 0), l0(4, 0, 0), l0(4, 0, 0));
  expectList(mergeList(), {l0(4, 0, 0), l0(8, 8, 0), l0(0, 0, 0), l0(0, 0, 1), l0(0, 0, 0)});
  EXPECT_TRUE(cur.ctu(5)->getSpatialAvailable(0));   // A1
  EXPECT_FALSE(cur.ctu(5)->getSpatialAvailable(1));  // B1
  EXPECT_FALSE(cur.ctu(5)->getSpatialAvailable(2));  // B0
  EXPECT_TRUE(cur.ctu(5)->getSpatialAvailable(4));   // B2
}

TEST_F(MotionCandidates, CombinedBiPredictiveCandidate) {
  setLists(B_SLICE, {8, 4}, {16, 8});
  // A1 list 0 only, B1 list 1 only: one combined candidate (POC 8 and POC 16), then
  // zero candidates with both lists.
  setNeighbours(kIntra, l1(2, 2, 0), kIntra, l0(1, 1, 0));
  expectList(mergeList(), {l0(1, 1, 0), l1(2, 2, 0), bi(1, 1, 0, 2, 2, 0), bi(0, 0, 0, 0, 0, 0), bi(0, 0, 1, 0, 0, 1)});
  // The same picture (POC 8) in both halves with equal vectors: no combined candidate.
  setNeighbours(kIntra, l1(1, 1, 1), kIntra, l0(1, 1, 0));
  expectList(mergeList(), {l0(1, 1, 0), l1(1, 1, 1), bi(0, 0, 0, 0, 0, 0), bi(0, 0, 1, 0, 0, 1), bi(0, 0, 0, 0, 0, 0)});
}

TEST_F(MotionCandidates, TemporalCandidateIsScaledByPocDistances) {
  // Collocated picture: list 1 entry 0 (POC 16); its CU at the centre position refers to
  // POC 0 with (64, -32). Current POC 12: list 0 target POC 8 (tb 4, td 16, factor 64),
  // list 1 target POC 16 (tb -4, factor -64).
  setLists(B_SLICE, {8, 4}, {16, 8});
  slice()->setEnableTMVPFlag(true);
  slice()->setColFromL0Flag(false);
  slice()->setColRefIdx(0);
  slice()->setMaxNumMergeCand(1);
  TestPicture& col = *refs[3];
  TComSlice* colSlice = col.pic().getSlice(0);
  colSlice->setSliceType(P_SLICE);
  colSlice->setNumRefIdx(0, 1);
  colSlice->setRefPic(&refs[0]->pic(), 0, 0);
  colSlice->setRefPocAndLayerLists();
  for (uint32_t c = 0; c < 8; c++) setCu(col.ctu(c), kIntra);
  setCu(col.ctu(5), l0(64, -32, 0));
  setNeighbours(kIntra, kIntra, kIntra, kIntra);
  expectList(mergeList(), {bi(16, -8, 0, -16, 8, 0)});

  // AMVP takes the same collocated vector for the target of its own reference index.
  TComMvpCandList amvp;
  cur.ctu(5)->buildMvpList(0, REF_PIC_LIST_0, 1, &amvp);  // POC 4: tb 8, factor 128
  ASSERT_EQ(amvp.iN, 2);
  EXPECT_EQ(amvp.m_acMvCand[0], TComMv(32, -16));
  EXPECT_EQ(amvp.m_acMvCand[1], TComMv(0, 0));
}

TEST_F(MotionCandidates, MotionVectorPredictorsScaledAndPadded) {
  setLists(P_SLICE, {8, 4});
  // Target POC 4. A1 refers to POC 8: no unscaled match, scaled by (12-4)/(12-8) = 2.
  // B0 refers to POC 4 and is taken unscaled.
  setNeighbours(kIntra, kIntra, l0(-4, 0, 1), l0(8, 4, 0));
  TComMvpCandList amvp;
  cur.ctu(5)->buildMvpList(0, REF_PIC_LIST_0, 1, &amvp);
  ASSERT_EQ(amvp.iN, 2);
  EXPECT_EQ(amvp.m_acMvCand[0], TComMv(16, 8));
  EXPECT_EQ(amvp.m_acMvCand[1], TComMv(-4, 0));

  // Without a left neighbour, the above one is used unscaled and scaled; the two are
  // equal, so the list is padded with a zero vector.
  setNeighbours(kIntra, kIntra, l0(-4, 0, 1), kIntra);
  cur.ctu(5)->buildMvpList(0, REF_PIC_LIST_0, 1, &amvp);
  ASSERT_EQ(amvp.iN, 2);
  EXPECT_EQ(amvp.m_acMvCand[0], TComMv(-4, 0));
  EXPECT_EQ(amvp.m_acMvCand[1], TComMv(0, 0));

  // No reference index: no list.
  cur.ctu(5)->buildMvpList(0, REF_PIC_LIST_0, -1, &amvp);
  EXPECT_EQ(amvp.iN, 0);
}

TEST_F(MotionCandidates, ClipKeepsBlocksInsideThePaddedPicture) {
  // CU at (16, 16) with 16x16 CTUs in 64x32: [(-16-16-7)*4, (64-16+7)*4] by
  // [(-16-16-7)*4, (32-16+7)*4].
  setLists(P_SLICE, {8});
  setNeighbours(kIntra, kIntra, kIntra, kIntra);
  TComMv mv(-1000, 400);
  cur.ctu(5)->clipMv(mv);
  EXPECT_EQ(mv, TComMv(-156, 92));
  mv = TComMv(219, -155);
  cur.ctu(5)->clipMv(mv);
  EXPECT_EQ(mv, TComMv(219, -155));
}

TEST(PocScaleFactor, DistancesAndTheZeroDistanceOfABrokenStream) {
  EXPECT_EQ(TComDataCU::xPocScaleFactor(3, 0, 8, 5), 4096);    // equal distances: unscaled
  EXPECT_EQ(TComDataCU::xPocScaleFactor(1, 0, 2, 0), 128);     // tb 1, td 2: halves
  EXPECT_EQ(TComDataCU::xPocScaleFactor(12, 8, 16, 0), 64);    // tb 4, td 16
  EXPECT_EQ(TComDataCU::xPocScaleFactor(200, 0, 1, 0), 4095);  // tb clipped to 127, td 1
  // td = 0 (collocated picture referring to a picture of its own POC): unscaled, no
  // division by zero.
  EXPECT_EQ(TComDataCU::xPocScaleFactor(12, 8, 5, 5), 4096);
  EXPECT_EQ(TComMv(-3, 5).scaleByFactor(128), TComMv(-1, 2));  // rounding away from zero
}

}  // namespace

// ---- motion-compensated prediction of the CU under test ----

namespace {

class MotionCompensation : public MotionCandidates {
protected:
  MotionCompensation() {
    prediction.allocWorkBuffers();
    dst.create(16, 16);
    // Reference POC 8: luma sample (x, y) = (x + 3 y) & 255, chroma 128.
    TComPicYuv* rec = picOfPoc(8).getPicYuvRec();
    for (int y = -8; y < 40; y++)
      for (int x = -8; x < 72; x++) rec->getLumaAddr()[y * rec->getStride() + x] = static_cast<Pel>((x + 3 * y) & 255);
    for (int y = -4; y < 20; y++)
      for (int x = -4; x < 36; x++) {
        rec->getCbAddr()[y * rec->getCStride() + x] = 128;
        rec->getCrAddr()[y * rec->getCStride() + x] = 128;
      }
    setLists(P_SLICE, {8});
    setNeighbours(kIntra, kIntra, kIntra, kIntra);
  }
  TComPrediction prediction;
  TComYuv dst;
};

TEST_F(MotionCompensation, DepthVectorsAreWholeSampleDisplacements) {
  slice()->setIsDepth(true);
  setCu(cur.ctu(5), l0(3, -2, 0));
  prediction.predictInter(cur.ctu(5), &dst);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      ASSERT_EQ(dst.getLumaAddr()[y * 16 + x], (16 + x + 3 + 3 * (16 + y - 2)) & 255) << x << "," << y;
  slice()->setIsDepth(false);
}

TEST_F(MotionCompensation, QuarterSampleVectorOfATexturePicture) {
  // (12, -8) in quarter samples: three samples right, two up, no fraction.
  setCu(cur.ctu(5), l0(12, -8, 0));
  prediction.predictInter(cur.ctu(5), &dst);
  EXPECT_EQ(dst.getLumaAddr()[0], (16 + 3 + 3 * (16 - 2)) & 255);
  EXPECT_EQ(dst.getCbAddr()[0], 128);
}

TEST_F(MotionCompensation, ReferenceIndexBeyondTheListEndsTheRun) {
  setCu(cur.ctu(5), l0(0, 0, 1));  // one active reference only
  EXPECT_EXIT(prediction.xPredictUni(cur.ctu(5), 0, 16, 16, REF_PIC_LIST_0, &dst, false), testing::ExitedWithCode(2),
              "iRefIdx < pcCU->getSlice\\(\\)->getNumRefIdx\\(eRefPicList\\)");
  EXPECT_EXIT(prediction.predictInter(cur.ctu(5), &dst), testing::ExitedWithCode(2),
              "iRefIdx\\[iRefList\\] < pcCU->getSlice\\(\\)->getNumRefIdx\\(eRefPicList\\)");
}

}  // namespace
