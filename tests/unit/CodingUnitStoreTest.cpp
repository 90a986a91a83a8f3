// The coding-unit store: CTU initialisation, sub-CU views, prediction-unit fills and
// geometry, most probable modes; the motion store and its two-stage compression.
#include <gtest/gtest.h>

#include <set>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComVPS.h"

namespace {

// ---------------------------------------------------------------------------------
// Motion vectors.
TEST(MotionVector, ComparisonsAndSumIgnoreTheImplicitDisparity) {
  TComMv a(3, -7), b(3, -7);
  b.setIDVFlag(true);
  b.setIDVHor(12);
  EXPECT_EQ(a, b);
  const TComMv sum = b + TComMv(1, 1);
  EXPECT_EQ(sum, TComMv(4, -6));
  EXPECT_FALSE(sum.getIDVFlag());
  EXPECT_EQ((TComMv(32767, 0) + TComMv(1, 0)).getHor(), -32768);  // wraps modulo 2^16
}

TEST(MotionVector, TemporalScaling) {
  const struct {
    int factor, v, expect;
  } cases[] = {{256, 5, 5},         {256, -5, -5},        {128, 3, 1},           {128, -3, -1},
               {-4096, 100, -1600}, {4095, 32767, 32767}, {4095, -32768, -32768}};
  for (const auto& c : cases) {
    TComMv mv(c.v, 0);
    mv.setIDVFlag(true);
    const TComMv s = mv.scaleByFactor(c.factor);
    EXPECT_EQ(s.getHor(), c.expect) << c.factor << " x " << c.v;
    EXPECT_FALSE(s.getIDVFlag());
  }
}

// ---------------------------------------------------------------------------------
// Motion compression on a standalone 32x32 CTU store.
class MotionCompression : public testing::Test {
protected:
  void make(uint32_t unit) {
    const uint32_t n = (32 / unit) * (32 / unit);
    ctu.create(n, 32, 32, false, unit);
    for (uint32_t i = 0; i < n; i++) {
      for (int l = 0; l < 2; l++) {
        ctu.getMotionInfo(RefPicList(l))->setMv(i, TComMv(static_cast<int>(i), -static_cast<int>(i) - l));
        ctu.getMotionInfo(RefPicList(l))->setMvd(i, TComMv(100 + static_cast<int>(i), l));
        ctu.getMotionInfo(RefPicList(l))->getRefIdxArray()[i] = static_cast<int8_t>((i + l) % 3 - 1);
      }
      ctu.getPredModeArray()[i] = static_cast<int8_t>(i % 4 == 0 ? MODE_INTRA : MODE_INTER);
    }
  }
  // Every partition must carry the motion and mode of the first of its run of N.
  void expectRuns(uint32_t N) {
    for (uint32_t i = 0; i < ctu.getTotalNumPart(); i++) {
      const uint32_t f = i / N * N;
      EXPECT_EQ(ctu.getPredictionMode(i), f % 4 == 0 ? MODE_INTRA : MODE_INTER) << i;
      for (int l = 0; l < 2; l++) {
        const TComMotionInfo* m = ctu.getMotionInfo(RefPicList(l));
        EXPECT_EQ(m->getMv(i), TComMv(static_cast<int>(f), -static_cast<int>(f) - l)) << i;
        EXPECT_EQ(m->getRefIdx(i), static_cast<int>((f + l) % 3) - 1) << i;
        EXPECT_EQ(m->getMvd(i), TComMv(100 + static_cast<int>(i), l)) << i;  // untouched
      }
    }
  }
  void TearDown() override { ctu.destroy(); }
  TComDataCU ctu;
};

TEST_F(MotionCompression, FourByFourUnitsTo8x8ThenTo16x16) {
  make(4);  // 64 partitions
  TComMv idv(16, -16);
  idv.setIDVFlag(true);
  idv.setIDVHor(9);
  ctu.getMotionInfo(REF_PIC_LIST_0)->setMv(16, idv);
  ctu.compressMotion(2);
  EXPECT_EQ(ctu.getPredictionMode(17), MODE_INTRA);  // intra unit 16 heads the 8x8 block 16..19
  expectRuns(4);
  ctu.compressMotion(1);
  expectRuns(16);
  // The implicit disparity travels with the vector.
  EXPECT_TRUE(ctu.getMotionInfo(REF_PIC_LIST_0)->getMv(31).getIDVFlag());
  EXPECT_EQ(ctu.getMotionInfo(REF_PIC_LIST_0)->getMv(31).getIDVHor(), 9);
}

// Implicit disparities are stored only once a vector carrying one is written, also when
// it is written through a sub-CU view; vectors read back with them, or with none.
TEST(MotionStore, ImplicitDisparitiesStoredOnlyWhenWritten) {
  TComDataCU ctu, view;
  ctu.create(64, 32, 32, false, 4);
  view.create(16, 16, 16, true, 4);
  TComMotionInfo* mi = ctu.getMotionInfo(REF_PIC_LIST_1);
  mi->setMv(3, TComMv(7, -7));
  EXPECT_FALSE(mi->hasImplicitDisparities());
  EXPECT_FALSE(mi->getMv(3).getIDVFlag());
  ctu.setPartSizeSubParts(SIZE_2Nx2N, 0, 0);
  ctu.setDepthSubParts(1, 16);
  view.aliasSubCu(&ctu, 16);
  TComMv idv(1, 2);
  idv.setIDVFlag(true);
  idv.setIDVHor(-5);
  idv.setIDVVer(3);
  idv.setIDVVId(2);
  view.setAllMvField(REF_PIC_LIST_1, TComMvField(idv, 0), 0, 0, 1);
  EXPECT_TRUE(mi->hasImplicitDisparities());
  for (uint32_t i = 16; i < 32; i++) {
    const TComMv mv = mi->getMv(i);
    EXPECT_EQ(mv, TComMv(1, 2)) << i;
    EXPECT_TRUE(mv.getIDVFlag()) << i;
    EXPECT_EQ(mv.getIDVHor(), -5) << i;
    EXPECT_EQ(mv.getIDVVer(), 3) << i;
    EXPECT_EQ(mv.getIDVVId(), 2) << i;
  }
  EXPECT_FALSE(mi->getMv(3).getIDVFlag());
  EXPECT_EQ(mi->getMv(3), TComMv(7, -7));
  EXPECT_EQ(view.getMotionInfo(REF_PIC_LIST_1)->getMv(0).getIDVHor(), -5);
  mi->clear();
  EXPECT_FALSE(mi->getMv(16).getIDVFlag());
  EXPECT_EQ(mi->getMv(16).getIDVHor(), 0);
  view.destroy();
  ctu.destroy();
}

TEST_F(MotionCompression, EightByEightUnitsOnlyAtTheSecondStage) {
  make(8);  // 16 partitions
  ctu.compressMotion(2);
  expectRuns(1);
  ctu.compressMotion(1);
  expectRuns(4);
}

TEST_F(MotionCompression, EmptyGridEndsTheRun) {
  make(4);
  EXPECT_EXIT(ctu.getMotionInfo(REF_PIC_LIST_0)->compressToGrid(ctu.getPredModeArray(), 0), testing::ExitedWithCode(2),
              "N > 0 && N <= m_uiNumPartition");
  EXPECT_EXIT(ctu.getMotionInfo(REF_PIC_LIST_0)->compressToGrid(ctu.getPredModeArray(), 16), testing::ExitedWithCode(2),
              "N > 0 && N <= m_uiNumPartition");
}

// ---------------------------------------------------------------------------------
// Prediction-unit geometry and fills: the partitions written for a PU are exactly the
// minimum units inside its rectangle, for every shape, on 16x16 and 32x32 CUs.
TEST(PredictionUnits, FillsCoverExactlyThePuRectangle) {
  for (uint32_t size : {16u, 32u}) {
    ScopedCtuGeometry geometry(size);
    const uint32_t n = (size / 4) * (size / 4);
    TComDataCU ctu;
    ctu.create(n, size, size, false, 4);
    for (int shape = SIZE_2Nx2N; shape <= SIZE_nRx2N; shape++) {
      ctu.setSizeSubParts(size, size, 0, 0);
      ctu.setPartSizeSubParts(PartSize(shape), 0, 0);
      const uint32_t numPu = ctu.countPartitions();
      EXPECT_EQ(numPu, shape == SIZE_2Nx2N ? 1u : (shape == SIZE_NxN ? 4u : 2u));
      for (uint32_t pu = 0; pu < numPu; pu++) {
        SCOPED_TRACE(testing::Message() << "size " << size << " shape " << shape << " pu " << pu);
        uint32_t offset = 0;
        int w = 0, h = 0;
        ctu.partOffsetAndSize(pu, offset, w, h);
        const uint32_t x0 = g_rasterToPixelX[g_zOrderToRaster[offset]];
        const uint32_t y0 = g_rasterToPixelY[g_zOrderToRaster[offset]];
        std::set<uint32_t> inside;
        for (uint32_t z = 0; z < n; z++) {
          const uint32_t x = g_rasterToPixelX[g_zOrderToRaster[z]], y = g_rasterToPixelY[g_zOrderToRaster[z]];
          if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) inside.insert(z);
        }
        ASSERT_EQ(inside.size(), static_cast<size_t>(w * h / 16));
        for (uint32_t z = 0; z < n; z++) ctu.getMotionInfo(REF_PIC_LIST_1)->getRefIdxArray()[z] = -1;
        std::fill_n(ctu.getInterDirArray(), n, 0);
        ctu.setInterDirSubParts(3, offset, pu, 0);
        ctu.setAllRefIdx(REF_PIC_LIST_1, 2, offset, pu, 0);
        for (uint32_t z = 0; z < n; z++) {
          const bool in = inside.count(z) != 0;
          EXPECT_EQ(ctu.getInterDir(z), in ? 3 : 0) << z;
          EXPECT_EQ(ctu.getMotionInfo(REF_PIC_LIST_1)->getRefIdx(z), in ? 2 : -1) << z;
        }
      }
    }
    ctu.destroy();
  }
}

TEST(PredictionUnits, AsymmetricWorkedValues) {
  ScopedCtuGeometry geometry(16);
  TComDataCU ctu;
  ctu.create(16, 16, 16, false, 4);
  auto written = [&ctu](PartSize shape, uint32_t pu) {
    ctu.setPartSizeSubParts(shape, 0, 0);
    std::fill_n(ctu.getInterDirArray(), 16, 0);
    uint32_t offset = 0;
    int w = 0, h = 0;
    ctu.partOffsetAndSize(pu, offset, w, h);
    ctu.setInterDirSubParts(1, offset, pu, 0);
    std::set<uint32_t> s;
    for (uint32_t z = 0; z < 16; z++)
      if (ctu.getInterDir(z)) s.insert(z);
    return s;
  };
  EXPECT_EQ(written(SIZE_2NxnU, 0), (std::set<uint32_t>{0, 1, 4, 5}));
  EXPECT_EQ(written(SIZE_2NxnU, 1).size(), 12u);
  EXPECT_EQ(written(SIZE_nRx2N, 1), (std::set<uint32_t>{5, 7, 13, 15}));
  // The motion store's own fill (quadrant from its partition count) agrees.
  ctu.getMotionInfo(REF_PIC_LIST_0)->setAllRefIdx(1, SIZE_nRx2N, 5, 0, 1);
  for (uint32_t z : {5u, 7u, 13u, 15u}) EXPECT_EQ(ctu.getMotionInfo(REF_PIC_LIST_0)->getRefIdx(z), 1);
  EXPECT_EQ(ctu.getMotionInfo(REF_PIC_LIST_0)->getRefIdx(6), -1);
  ctu.setPartSizeSubParts(SIZE_2NxnU, 0, 0);
  EXPECT_EXIT(ctu.setInterDirSubParts(1, 0, 2, 0), testing::ExitedWithCode(2), "check failed: 0 \\(");
  ctu.destroy();
}

TEST(PredictionUnits, BitstreamIndicesAreCheckedWhereTheyEnterTheStore) {
  ScopedCtuGeometry geometry(16);
  TComDataCU ctu;
  ctu.create(16, 16, 16, false, 4);
  ctu.setPartSizeSubParts(SIZE_2Nx2N, 0, 0);
  EXPECT_EXIT(ctu.setMergeIndexSubParts(6, 0, 0, 0), testing::ExitedWithCode(2), "merge_idx 6");
  EXPECT_EXIT(ctu.setAllRefIdx(REF_PIC_LIST_0, 16, 0, 0, 0), testing::ExitedWithCode(2), "reference index 16");
  EXPECT_EXIT(ctu.setAllMvField(REF_PIC_LIST_1, TComMvField(TComMv(), -2), 0, 0, 0), testing::ExitedWithCode(2),
              "reference index -2");
  EXPECT_EXIT(ctu.setLumaIntraDirSubParts(35, 0, 0), testing::ExitedWithCode(2), "luma intra mode 35");
  EXPECT_EXIT(ctu.setInterDirSubParts(1, 13, 0, 1), testing::ExitedWithCode(2),
              "start \\+ runs.length");  // runs past the store
  ctu.destroy();
}

TEST(PredictionUnits, RectangleFillForSubPuMotion) {
  ScopedCtuGeometry geometry(16);
  TComDataCU ctu;
  ctu.create(16, 16, 16, false, 4);
  // An 8x4 strip starting at partition 4 (x 8, y 0) covers partitions 4 and 5 only.
  ctu.getMotionInfo(REF_PIC_LIST_0)
      ->fillRect(ctu.getZorderIdxInCtu(), ctu.getUnitSize(), 4, TComMvField(TComMv(2, 3), 1), 8, 4);
  for (uint32_t z = 0; z < 16; z++)
    EXPECT_EQ(ctu.getMotionInfo(REF_PIC_LIST_0)->getRefIdx(z), z == 4 || z == 5 ? 1 : -1);
  // A 4x8 column at partition 9 (x 4, y 8) covers partitions 9 and 11.
  ctu.getMotionInfo(REF_PIC_LIST_0)
      ->fillRect(ctu.getZorderIdxInCtu(), ctu.getUnitSize(), 9, TComMvField(TComMv(2, 3), 0), 4, 8);
  EXPECT_EQ(ctu.getMotionInfo(REF_PIC_LIST_0)->getRefIdx(11), 0);
  EXPECT_EQ(ctu.getMotionInfo(REF_PIC_LIST_0)->getRefIdx(10), -1);
  EXPECT_EQ(ctu.getMotionInfo(REF_PIC_LIST_0)->getMv(11), TComMv(2, 3));
  ctu.destroy();
}

TEST(PredictionUnits, ReadMvFieldOfNoCu) {
  TComMvField f(TComMv(5, 5), 3);
  TComDataCU::readMvField(nullptr, 0, REF_PIC_LIST_0, f);
  EXPECT_EQ(f.getRefIdx(), -1);
  EXPECT_EQ(f.getMv(), TComMv());
}

// ---------------------------------------------------------------------------------
// CTU initialisation and views, on a 32x32 picture of 16x16 CTUs.
class CodingUnitStore : public testing::Test {
protected:
  ScopedCtuGeometry geometry{16};
  TestPicture pic{32, 32};
};

// The values of the 3D coding tools: layers whose parameter sets allow those tools hold
// them from the first attach; other CTU stores read the reset values until a value other
// than the reset value is written, through the store or any view of it.
TEST_F(CodingUnitStore, ThreeDToolValuesHeldWhereUsed) {
  pic.decode();
  TComDataCU* ctu = pic.ctu(0);
  EXPECT_FALSE(ctu->hasTool3dValues());  // base layer
  TComDataCU view, earlierView;
  view.create(16, 16, 16, true, 4);
  earlierView.create(16, 16, 16, true, 4);
  ctu->setPartSizeSubParts(SIZE_2Nx2N, 0, 0);
  earlierView.aliasSubCu(ctu, 0);
  view.aliasSubCu(ctu, 0);
  // Reset values written or read: nothing is allocated.
  view.setARPWSubParts(0, 0, 0);
  view.setVSPFlagSubParts(0, 0, 0, 0);
  view.setDvInfoSubParts(DvInfo(), 0, 0);
  view.setDimDeltaDC(1, 1, 3, 0);
  EXPECT_FALSE(ctu->hasTool3dValues());
  EXPECT_EQ(view.getARPW(5), 0);
  EXPECT_EQ(view.getDvInfo(5).m_aVIdxCan, -1);
  EXPECT_EQ(view.getDISType(5), 0);
  // A value written through a view is seen through the store and the earlier view.
  view.setARPWSubParts(2, 0, 0);
  DvInfo dv;
  dv.bDV = true;
  dv.m_acNBDV = TComMv(-3, 1);
  dv.m_aVIdxCan = 1;
  view.setDvInfoByShape(dv, 0, 0, 0);
  view.setDimDeltaDC(1, 1, 3, -7);
  EXPECT_TRUE(ctu->hasTool3dValues());
  for (uint32_t i = 0; i < 16; i++) {
    EXPECT_EQ(ctu->getARPW(i), 2) << i;
    EXPECT_EQ(earlierView.getARPW(i), 2) << i;
    EXPECT_EQ(earlierView.getDvInfo(i).m_acNBDV, TComMv(-3, 1)) << i;
    EXPECT_EQ(ctu->getDvInfo(i).m_aVIdxCan, 1) << i;
    EXPECT_FALSE(ctu->getSDCFlag(i)) << i;
  }
  EXPECT_EQ(ctu->getDimDeltaDC(1, 1, 3), -7);
  // Attaching again resets the values it resets (the disparity record is kept).
  ctu->attachToCtu(&pic.pic(), 0);
  EXPECT_EQ(ctu->getARPW(4), 0);
  EXPECT_EQ(ctu->getDimDeltaDC(1, 1, 3), 0);
  EXPECT_TRUE(ctu->getDvInfo(4).bDV);

  // A layer of a 3D-HEVC stream holds the values and the implicit disparities at once.
  TComVPS vps;
  vps.setVps3dExtensionFlag(true);
  TComSlice* slice = pic.pic().getSlice(0);
  slice->setVPS(&vps);
  slice->setLayerId(1);
  TComDataCU* other = pic.ctu(1);
  EXPECT_FALSE(other->hasTool3dValues());
  other->attachToCtu(&pic.pic(), 1);
  EXPECT_TRUE(other->hasTool3dValues());
  EXPECT_TRUE(other->getMotionInfo(REF_PIC_LIST_0)->hasImplicitDisparities());
  EXPECT_FALSE(other->getICFlag(0));
  slice->setVPS(nullptr);
  slice->setLayerId(0);
  view.destroy();
  earlierView.destroy();
}

TEST_F(CodingUnitStore, AttachResetsEveryPartition) {
  pic.sps().setUsePCM(true);  // PCM coding: the CTU stores keep samples
  pic.decode({0}, {29});
  TComDataCU* ctu = pic.ctu(3);
  // Leave traces of an earlier use.
  ctu->setPartSizeSubParts(SIZE_NxN, 0, 0);
  ctu->setPredModeSubParts(MODE_INTER, 0, 0);
  ctu->setQPSubParts(10, 0, 0);
  ctu->setLumaIntraDirSubParts(26, 0, 0);
  ctu->setMVPIdxSubParts(1, REF_PIC_LIST_1, 0, 0, 0);
  ctu->setAllMvField(REF_PIC_LIST_0, TComMvField(TComMv(4, 4), 2), 0, 0, 0);
  ctu->setAllMvd(REF_PIC_LIST_0, TComMv(1, 1), 0, 0, 0);
  ctu->setSizeSubParts(8, 8, 0, 0);
  ctu->getCoeffY()[7] = 99;
  ctu->getPCMSampleCr()[3] = 99;
  DvInfo dv;
  dv.bDV = true;
  ctu->setDvInfoSubParts(dv, 0, 0);
  ctu->attachToCtu(&pic.pic(), 3);
  EXPECT_EQ(ctu->getCUPelX(), 16u);
  EXPECT_EQ(ctu->getCUPelY(), 16u);
  EXPECT_EQ(ctu->getCtuAboveLeft(), pic.ctu(0));
  EXPECT_EQ(ctu->getCtuAboveRight(), nullptr);
  for (uint32_t i = 0; i < 16; i++) {
    EXPECT_EQ(ctu->getPartitionSize(i), SIZE_NONE);
    EXPECT_EQ(ctu->getPredictionMode(i), MODE_NONE);
    EXPECT_EQ(ctu->getQP(i), 29);
    EXPECT_EQ(ctu->getLumaIntraDir(i), DC_IDX);
    EXPECT_EQ(ctu->getWidth(i), 16);
    EXPECT_EQ(ctu->getMVPIdx(REF_PIC_LIST_0, i), -1);
    EXPECT_EQ(ctu->getMVPIdx(REF_PIC_LIST_1, i), -1);
    EXPECT_EQ(ctu->getMotionInfo(REF_PIC_LIST_0)->getRefIdx(i), -1);
    EXPECT_EQ(ctu->getMotionInfo(REF_PIC_LIST_0)->getMv(i), TComMv());
    EXPECT_EQ(ctu->getMotionInfo(REF_PIC_LIST_0)->getMvd(i), TComMv());
    EXPECT_TRUE(ctu->getDvInfo(i).bDV);  // the disparity record is kept
    EXPECT_EQ(ctu->getSliceStartCU(i), 0);
  }
  // Coefficients are not cleared here: residual parsing clears each block it fills
  // (CuSyntax.ResidualRoundTrips).
  EXPECT_EQ(ctu->getPCMSampleCr()[3], 0);
}

// A reused picture buffer (same geometry) keeps its CTU stores. A store that a slice
// attaches again starts from the created state, its disparity record included; a store
// that no slice reaches is cleared when the picture is finished.
TEST_F(CodingUnitStore, ReusedPictureStartsFromCreatedStores) {
  pic.decode();
  for (uint32_t rs = 0; rs < 4; rs++) {
    TComDataCU* ctu = pic.ctu(rs);
    DvInfo dv;
    dv.bDV = true;
    ctu->setDvInfoSubParts(dv, 0, 0);
    ctu->setPartSizeSubParts(SIZE_NxN, 0, 0);
    ctu->setPredModeSubParts(MODE_INTRA, 0, 0);
    ctu->setAllMvField(REF_PIC_LIST_1, TComMvField(TComMv(4, 4), 2), 0, 0, 0);
  }
  const CropWindow window;
  const int reorder[MAX_TLAYER] = {};
  pic.pic().create(32, 32, window, window, reorder);
  pic.pic().getPicSym()->initTileGrid(1, 1, true, {}, {}, false);
  pic.pic().getPicSym()->buildCtuOrderMaps();
  for (uint32_t rs = 0; rs < 4; rs++) EXPECT_EQ(pic.ctu(rs)->getSlice(), nullptr) << rs;
  // Only CTUs 0 and 1 are decoded this time.
  TComSlice* slice = pic.pic().getSlice(0);
  slice->setSPS(&pic.sps());
  slice->setPPS(&pic.pps());
  slice->setSliceQp(30);
  slice->setSliceCurStartAddr(0);
  slice->setSliceSegmentCurStartAddr(0);
  pic.ctu(0)->attachToCtu(&pic.pic(), 0);
  pic.ctu(1)->attachToCtu(&pic.pic(), 1);
  pic.pic().resetUndecodedCtus();
  for (uint32_t rs = 0; rs < 4; rs++) {
    const TComDataCU* ctu = pic.ctu(rs);
    const bool decoded = rs < 2;
    for (uint32_t i = 0; i < ctu->getTotalNumPart(); i++) {
      EXPECT_FALSE(ctu->getDvInfo(i).bDV) << rs << " " << i;
      EXPECT_EQ(ctu->getPartitionSize(i), SIZE_NONE) << rs << " " << i;
      EXPECT_EQ(ctu->getPredictionMode(i), decoded ? MODE_NONE : MODE_INTER) << rs << " " << i;
      EXPECT_EQ(ctu->getMotionInfo(REF_PIC_LIST_1)->getRefIdx(i), -1) << rs << " " << i;
      EXPECT_EQ(ctu->getMotionInfo(REF_PIC_LIST_1)->getMv(i), TComMv()) << rs << " " << i;
      EXPECT_EQ(ctu->getQP(i), decoded ? 30 : 0) << rs << " " << i;
    }
  }
}

// The samples of CTUs that no slice attached read mid-level after finishing; decoded
// CTUs keep theirs.
TEST_F(CodingUnitStore, UndecodedCtusReadMidLevel) {
  TComPicYuv* rec = pic.pic().getPicYuvRec();
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) rec->getLumaAddr()[y * rec->getStride() + x] = 7;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) rec->getCrAddr()[y * rec->getCStride() + x] = 9;
  TComSlice* slice = pic.pic().getSlice(0);
  slice->setSPS(&pic.sps());
  slice->setPPS(&pic.pps());
  slice->setSliceQp(30);
  pic.ctu(1)->attachToCtu(&pic.pic(), 1);  // only CTU 1 (top right) is decoded
  pic.pic().fillUndecodedCtus(10, 8);
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 32; x++) {
      const bool decoded = x >= 16 && y < 16;
      EXPECT_EQ(rec->getLumaAddr()[y * rec->getStride() + x], decoded ? 7 : 512) << x << "," << y;
      if (x < 16 && y < 16) {
        EXPECT_EQ(rec->getCrAddr()[y * rec->getCStride() + x], x >= 8 && y < 8 ? 9 : 128) << x << "," << y;
      }
    }
  }
}

TEST_F(CodingUnitStore, PictureCompressesEveryCtu) {
  pic.decode();
  for (uint32_t c = 0; c < 4; c++) {
    pic.ctu(c)->setPartSizeSubParts(SIZE_NxN, 0, 0);
    for (uint32_t pu = 0; pu < 4; pu++)
      pic.ctu(c)->setAllMvField(REF_PIC_LIST_0, TComMvField(TComMv(int(c), int(pu)), int(pu)), pu * 4, pu, 1);
    pic.ctu(c)->getMotionInfo(REF_PIC_LIST_0)->getRefIdxArray()[5] = 3;
  }
  pic.pic().compressMotion(2);
  for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(pic.ctu(c)->getMotionInfo(REF_PIC_LIST_0)->getRefIdx(5), 1) << c;
  pic.pic().compressMotion(1);
  for (uint32_t c = 0; c < 4; c++) {
    EXPECT_EQ(pic.ctu(c)->getMotionInfo(REF_PIC_LIST_0)->getMv(15), TComMv(int(c), 0)) << c;
    EXPECT_EQ(pic.ctu(c)->getMotionInfo(REF_PIC_LIST_0)->getRefIdx(15), 0) << c;
  }
}

TEST_F(CodingUnitStore, SubCuViewsWriteIntoTheCtuStore) {
  pic.sps().setUsePCM(true);  // PCM coding: the CTU stores keep samples
  pic.decode({0, 2}, {30, 31});
  TComDataCU* ctu = pic.ctu(3);
  TComDataCU view1, view2;
  view1.create(4, 8, 8, true, 4);
  view2.create(1, 4, 4, true, 4);
  view1.aliasSubCu(ctu, 8);     // bottom-left 8x8 CU
  view2.aliasSubCu(&view1, 1);  // its top-right 4x4 unit: partition 9 of the CTU
  EXPECT_EQ(view1.getCUPelX(), 16u);
  EXPECT_EQ(view1.getCUPelY(), 24u);
  EXPECT_EQ(view2.getZorderIdxInCtu(), 9u);
  EXPECT_EQ(view2.getCUPelX(), 20u);
  EXPECT_EQ(view2.getCUPelY(), 24u);
  EXPECT_EQ(view1.getSlice(), ctu->getSlice());
  EXPECT_EQ(view1.getCtuAbove(), pic.ctu(1));

  view1.setPredModeSubParts(MODE_INTRA, 0, 1);
  view1.setPartSizeSubParts(SIZE_2Nx2N, 0, 1);
  view2.setQPSubParts(41, 0, 2);
  view1.setAllMvField(REF_PIC_LIST_1, TComMvField(TComMv(-3, 8), 1), 0, 0, 1);
  for (uint32_t i = 0; i < 16; i++) {
    EXPECT_EQ(ctu->getPredictionMode(i), i >= 8 && i < 12 ? MODE_INTRA : MODE_NONE) << i;
    EXPECT_EQ(ctu->getQP(i), i == 9 ? 41 : 31) << i;
    EXPECT_EQ(ctu->getMotionInfo(REF_PIC_LIST_1)->getRefIdx(i), i >= 8 && i < 12 ? 1 : -1) << i;
  }
  EXPECT_EQ(view1.getCoeffY(), ctu->getCoeffY() + 8 * 16);
  EXPECT_EQ(view1.getCoeffCb(), ctu->getCoeffCb() + 8 * 4);
  EXPECT_EQ(view2.getPCMSampleCr(), ctu->getPCMSampleCr() + 9 * 4);
  // The slice starts are the view's own copy.
  EXPECT_EQ(view1.getSliceStartCU(0), 32);
  EXPECT_EQ(view1.getSCUAddr(), 3u * 16 + 8);
}

TEST_F(CodingUnitStore, InterInfoViewFollowsOneList) {
  pic.decode();
  TComDataCU* ctu = pic.ctu(0);
  ctu->setPartSizeSubParts(SIZE_2Nx2N, 4, 1);
  ctu->setInterDirSubParts(2, 4, 0, 1);
  ctu->setAllMvField(REF_PIC_LIST_1, TComMvField(TComMv(7, 7), 0), 4, 0, 1);
  TComDataCU view;
  view.create(4, 8, 8, true, 4);
  view.aliasInterInfo(ctu, 4, REF_PIC_LIST_1, true);
  EXPECT_EQ(view.getPartitionSize(0), SIZE_2Nx2N);
  EXPECT_EQ(view.getCUPelX(), 8u);
  view.aliasInterInfo(ctu, 4, REF_PIC_LIST_1);
  EXPECT_EQ(view.getInterDir(0), 2);
  EXPECT_EQ(view.getMotionInfo(REF_PIC_LIST_1)->getMv(3), TComMv(7, 7));
  view.setMergeIndexSubParts(4, 0, 0, 1);
  EXPECT_EQ(ctu->getMergeIndex(7), 4);
}

TEST_F(CodingUnitStore, MostProbableModesAndChromaCandidates) {
  pic.decode();
  TComDataCU* ctu = pic.ctu(3);
  // Partition 3: left is partition 2 (depth intra mode 37), above is partition 1 (10).
  auto setIntra = [](TComDataCU* cu, uint32_t idx, uint32_t mode) {
    cu->setPredModeSubParts(MODE_INTRA, idx, 2);
    cu->setLumaIntraDirSubParts(mode, idx, 2);
  };
  setIntra(ctu, 2, 37);
  setIntra(ctu, 1, 10);
  int modes[3];
  EXPECT_EQ(ctu->deriveMostProbableModes(3, modes), 3);
  EXPECT_EQ(modes[0], 1);
  EXPECT_EQ(modes[1], 10);
  EXPECT_EQ(modes[2], 0);
  // Partition 0: the above CTU is never used (CTU-boundary stop), the left one is.
  setIntra(pic.ctu(1), 10, 10);
  setIntra(pic.ctu(2), 5, 5);
  ctu->deriveMostProbableModes(0, modes);
  EXPECT_EQ(modes[0], 5);
  EXPECT_EQ(modes[1], 1);
  EXPECT_EQ(modes[2], 0);
  // Equal angular candidates give the two neighbouring directions.
  setIntra(ctu, 2, 2);
  setIntra(ctu, 1, 2);
  ctu->deriveMostProbableModes(3, modes);
  EXPECT_EQ(modes[0], 2);
  EXPECT_EQ(modes[1], 33);
  EXPECT_EQ(modes[2], 3);
  setIntra(ctu, 2, 0);
  setIntra(ctu, 1, 0);
  ctu->deriveMostProbableModes(3, modes);
  EXPECT_EQ(modes[0], 0);
  EXPECT_EQ(modes[1], 1);
  EXPECT_EQ(modes[2], 26);

  int chroma[5];
  ctu->setLumaIntraDirSubParts(26, 0, 0);
  EXPECT_EQ(ctu->deriveChromaCandidates(0, chroma), 1);
  EXPECT_EQ(chroma[1], 34);
  ctu->setLumaIntraDirSubParts(7, 0, 0);
  EXPECT_EQ(ctu->deriveChromaCandidates(0, chroma), 4);
}

TEST_F(CodingUnitStore, CoefficientScanFromTheIntraDirection) {
  pic.decode();
  TComDataCU* ctu = pic.ctu(0);
  const struct {
    int mode;
    uint32_t width;
    uint32_t scan;
  } cases[] = {{30, 8, 1}, {6, 8, 2}, {2, 8, 0}, {26, 16, 0}, {38, 4, 0}, {14, 4, 2}, {22, 4, 1}};
  for (const auto& c : cases) {
    ctu->setLumaIntraDirSubParts(c.mode, 0, 0);
    EXPECT_EQ(ctu->coefScanIndex(0, c.width, true, true), c.scan) << c.mode << " " << c.width;
    EXPECT_EQ(ctu->coefScanIndex(0, c.width, true, false), 0u);
  }
  ctu->setChromIntraDirSubParts(DM_CHROMA_IDX, 0, 0);
  ctu->setLumaIntraDirSubParts(10, 0, 0);
  EXPECT_EQ(ctu->coefScanIndex(0, 4, false, true), 2u);
  EXPECT_EQ(ctu->coefScanIndex(0, 8, false, true), 0u);
}

}  // namespace
