// Coding-unit and residual syntax: sequences written with the test CABAC encoder after
// H.265's binarisations are parsed back into the coding-unit store and the coefficient
// buffers; the range checks on broken values end the run.
//
// Pictures of 32x32 CTUs with 4x4 units and 8x8 minimum CUs (16 partitions per 16x16
// CU, 4 per 8x8 CU); every test parses in CTU 0, whose left and above neighbours are
// outside the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/ContextTables.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComRomTables.h"
#include "TLibCommon/TComTrQuant.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecSbac.h"
#include "TestCabacEncoder.h"
#include "VpsTestBuilder.h"

using cabac_test::TestCabacEncoder;
using cabac_test::TestContext;

namespace {

// Encoder-side contexts of one set, laid out as the parser's (row * rowLength + i).
struct EncSet {
  std::vector<TestContext> ctx;
  uint32_t rowLength = 0;
  template <size_t N>
  void init(const uint8_t (&table)[NUM_CTX_INIT_ROWS][N], uint32_t row, int qp, uint32_t rowLen = N) {
    ctx.assign(N, TestContext());
    rowLength = rowLen;
    for (size_t i = 0; i < N; i++) ctx[i].init(table[row][i], qp);
  }
  TestContext& at(uint32_t i) { return ctx.at(i); }
  TestContext& at(uint32_t row, uint32_t i) { return ctx.at(row * rowLength + i); }
};

// Writes syntax-element bins the way H.265 9.3.3 binarises them.
class SyntaxWriter {
public:
  SyntaxWriter(uint32_t row, int qp) : enc(w) {
    split.init(INIT_SPLIT_CU_FLAG, row, qp);
    skip.init(INIT_CU_SKIP_FLAG, row, qp);
    merge.init(INIT_MERGE_FLAG, row, qp);
    mergeIdx.init(INIT_MERGE_IDX, row, qp);
    partMode.init(INIT_PART_MODE, row, qp);
    predMode.init(INIT_PRED_MODE_FLAG, row, qp);
    prevIntra.init(INIT_PREV_INTRA_LUMA_PRED_FLAG, row, qp);
    chroma.init(INIT_INTRA_CHROMA_PRED_MODE, row, qp);
    qpDelta.init(INIT_CU_QP_DELTA_ABS, row, qp);
    interDir.init(INIT_INTER_PRED_IDC, row, qp);
    refIdx.init(INIT_REF_IDX, row, qp);
    mvd.init(INIT_MVD, row, qp);
    cbf.init(INIT_CBF, row, qp, NUM_CBF_ROW_LENGTH);
    csbf.init(INIT_CODED_SUB_BLOCK_FLAG, row, qp, NUM_CODED_SUB_BLOCK_FLAG_ROW_LENGTH);
    sig.init(INIT_SIG_COEFF_FLAG, row, qp);
    lastX.init(INIT_LAST_SIG_COEFF_X_PREFIX, row, qp, NUM_LAST_SIG_COEFF_PREFIX_ROW_LENGTH);
    lastY.init(INIT_LAST_SIG_COEFF_Y_PREFIX, row, qp, NUM_LAST_SIG_COEFF_PREFIX_ROW_LENGTH);
    g1.init(INIT_GREATER1_FLAG, row, qp);
    notDim.init(INIT_NOT_DEPTH_INTRA_FLAG, row, qp);
    skipIntra.init(INIT_SKIP_INTRA_FLAG, row, qp);
    skipIntraMode.init(INIT_SKIP_INTRA_MODE, row, qp);
    sdc.init(INIT_SDC_FLAG, row, qp);
    dcFlag.init(INIT_DEPTH_DC_FLAG, row, qp);
    dcAbs.init(INIT_DEPTH_DC_ABS, row, qp);
    g2.init(INIT_GREATER2_FLAG, row, qp);
    mvp.init(INIT_MVP_FLAG, row, qp);
    saoMerge.init(INIT_SAO_MERGE_FLAG, row, qp);
    saoType.init(INIT_SAO_TYPE_IDX, row, qp);
  }

  void bin(TestContext& c, uint32_t b) { enc.encodeDecision(c, b); }
  void bypass(uint32_t value, uint32_t n) { enc.encodeBypassBins(value, n); }
  // k-th order Exp-Golomb (H.265 9.3.3.3).
  void expGolomb(uint64_t value, uint32_t k) {
    for (;;) {
      if (value >= (uint64_t(1) << k)) {
        bypass(1, 1);
        value -= uint64_t(1) << k;
        k++;
      } else {
        bypass(0, 1);
        while (k--) bypass(static_cast<uint32_t>((value >> k) & 1), 1);
        break;
      }
    }
  }
  // cu_qp_delta_abs and its sign.
  void cuQpDelta(int delta) {
    const uint32_t magnitude = static_cast<uint32_t>(std::abs(delta));
    const uint32_t prefix = std::min(magnitude, 5u);
    for (uint32_t i = 0; i < prefix; i++) bin(qpDelta.at(i == 0 ? 0 : 1), 1);
    if (prefix < 5) bin(qpDelta.at(prefix == 0 ? 0 : 1), 0);
    if (prefix == 5) expGolomb(magnitude - 5, 0);
    if (magnitude) bypass(delta < 0 ? 1 : 0, 1);
  }
  // One mvd_coding().
  void mvdCoding(int x, int y) {
    const uint32_t ax = static_cast<uint32_t>(std::abs(x)), ay = static_cast<uint32_t>(std::abs(y));
    bin(mvd.at(0), ax > 0);
    bin(mvd.at(0), ay > 0);
    if (ax > 0) bin(mvd.at(1), ax > 1);
    if (ay > 0) bin(mvd.at(1), ay > 1);
    if (ax > 0) {
      if (ax > 1) expGolomb(ax - 2, 1);
      bypass(x < 0, 1);
    }
    if (ay > 0) {
      if (ay > 1) expGolomb(ay - 2, 1);
      bypass(y < 0, 1);
    }
  }
  // coeff_abs_level_remaining: TR prefix with cMax 4 << rice, then an Exp-Golomb suffix
  // of order rice + 1 (H.265 9.3.3.11).
  void coeffRemaining(uint32_t value, uint32_t rice) {
    const uint32_t prefixVal = std::min(4u, value >> rice);
    for (uint32_t i = 0; i < prefixVal; i++) bypass(1, 1);
    if (prefixVal < 4) {
      bypass(0, 1);
      bypass(value & ((1u << rice) - 1), rice);
    } else {
      expGolomb(value - (4u << rice), rice + 1);
    }
  }

  // residual_coding() of an N x N block (raster levels), H.265 7.3.8.11 and 9.3.4.2.
  void residual(const std::vector<int>& levels, uint32_t log2Size, uint32_t scanIdx, bool luma, bool signHiding) {
    const uint32_t size = 1u << log2Size;
    const uint32_t* scan = g_auiCoeffScan[scanIdx][log2Size - 1];
    int last = -1;
    for (uint32_t n = 0; n < size * size; n++)
      if (levels[scan[n]] != 0) last = static_cast<int>(n);
    ASSERT_GE(last, 0);
    uint32_t lx = scan[last] % size, ly = scan[last] / size;
    if (scanIdx == 2) std::swap(lx, ly);
    lastPosition(lx, ly, log2Size, luma);

    const uint32_t groups = size >> 2;
    std::vector<uint8_t> coded(groups * groups, 0);
    uint32_t greater1Ctx = 1;
    bool firstGroupWithLevels = true;
    for (int g = last >> 4; g >= 0; g--) {
      const uint32_t gx = (scan[g * 16] % size) >> 2, gy = (scan[g * 16] / size) >> 2;
      bool any = false;
      for (int n = 0; n < 16; n++) any |= levels[scan[g * 16 + n]] != 0;
      const uint32_t right = gx + 1 < groups ? coded[gy * groups + gx + 1] : 0;
      const uint32_t below = gy + 1 < groups ? coded[(gy + 1) * groups + gx] : 0;
      if (g != last >> 4 && g != 0) bin(csbf.at(luma ? 0 : 1, std::min(1u, right + below)), any);
      coded[gy * groups + gx] = (g == last >> 4 || g == 0 || any) ? 1 : 0;
      if (!coded[gy * groups + gx]) continue;
      const int pattern = TComTrQuant::calcPatternSigCtx(coded.data(), gx, gy, size, size);
      std::vector<int> sigLevels;
      std::vector<int> sigScan;
      const int top = g == last >> 4 ? (last & 15) : 15;
      bool inferable = g != last >> 4 && g != 0;
      for (int n = top; n >= 0; n--) {
        const uint32_t pos = scan[g * 16 + n];
        const bool s = levels[pos] != 0;
        if (!(g == last >> 4 && n == top)) {
          if (n == 0 && inferable && sigLevels.empty()) {
            // inferred 1
          } else {
            const int ctx =
                TComTrQuant::sigCtxIndex(pattern, scanIdx, static_cast<int>(pos % size), static_cast<int>(pos / size),
                                         static_cast<int>(log2Size), luma ? TEXT_LUMA : TEXT_CHROMA_U);
            bin(sig.at((luma ? 0 : 27) + static_cast<uint32_t>(ctx)), s);
          }
        }
        if (s) {
          sigLevels.push_back(levels[pos]);
          sigScan.push_back(g * 16 + n);
        }
      }
      if (sigLevels.empty()) continue;
      // greater-1 context set (9.3.4.2.6)
      uint32_t ctxSet = (g == 0 || !luma) ? 0 : 2;
      if (!firstGroupWithLevels && greater1Ctx == 0) ctxSet++;
      firstGroupWithLevels = false;
      greater1Ctx = 1;
      const int count = static_cast<int>(sigLevels.size());
      int firstG2 = -1;
      for (int k = 0; k < std::min(count, 8); k++) {
        const uint32_t a = static_cast<uint32_t>(std::abs(sigLevels[k]));
        bin(g1.at((luma ? 0 : 16) + ctxSet * 4 + std::min(3u, greater1Ctx)), a > 1);
        if (greater1Ctx > 0) greater1Ctx = a > 1 ? 0 : greater1Ctx + 1;
        if (a > 1 && firstG2 < 0) firstG2 = k;
      }
      if (firstG2 >= 0) bin(g2.at((luma ? 0 : 4) + ctxSet), std::abs(sigLevels[firstG2]) > 2);
      const bool hidden = signHiding && sigScan.front() - sigScan.back() > 3;
      for (int k = 0; k < count - (hidden ? 1 : 0); k++) bypass(sigLevels[k] < 0, 1);
      // coeff_abs_level_remaining where the flags leave the level at its threshold.
      uint32_t rice = 0;
      for (int k = 0; k < count; k++) {
        const uint32_t a = static_cast<uint32_t>(std::abs(sigLevels[k]));
        const uint32_t greater1 = k < 8 && a > 1 ? 1 : 0;
        const uint32_t greater2 = k == firstG2 && a > 2 ? 1 : 0;
        const uint32_t base = 1 + greater1 + greater2;
        const uint32_t threshold = k < 8 ? (k == firstG2 ? 3 : 2) : 1;
        if (base != threshold) continue;
        coeffRemaining(a - base, rice);
        if (a > 3u * (1u << rice)) rice = std::min(rice + 1, 4u);
      }
    }
  }

  std::vector<uint8_t> finish() {
    enc.encodeTerminate(1);
    w.alignZero();
    return w.getBytes();
  }

  cabac_test::TestBitWriter w;
  TestCabacEncoder enc;
  EncSet split, skip, merge, mergeIdx, partMode, predMode, prevIntra, chroma, qpDelta, interDir, refIdx, mvd, cbf, csbf,
      sig, lastX, lastY, g1, g2, mvp, notDim, sdc, dcFlag, dcAbs, saoMerge, saoType, skipIntra, skipIntraMode;

private:
  void lastPosition(uint32_t x, uint32_t y, uint32_t log2Size, bool luma) {
    const uint32_t cMax = (log2Size << 1) - 1;
    const uint32_t offset = luma ? 3 * (log2Size - 2) + ((log2Size - 1) >> 2) : 0;
    const uint32_t shift = luma ? (log2Size + 1) >> 2 : log2Size - 2;
    const uint32_t row = luma ? 0 : 1;
    uint32_t prefix[2];
    const uint32_t v[2] = {x, y};
    for (int c = 0; c < 2; c++) {
      uint32_t p = 0;
      while (p + 1 < 10 && g_lastPosGroupMin[p + 1] <= v[c]) p++;
      prefix[c] = p;
      EncSet& set = c == 0 ? lastX : lastY;
      for (uint32_t i = 0; i < p; i++) bin(set.at(row, offset + (i >> shift)), 1);
      if (p < cMax) bin(set.at(row, offset + (p >> shift)), 0);
    }
    for (int c = 0; c < 2; c++) {
      if (prefix[c] > 3) bypass(v[c] - g_lastPosGroupMin[prefix[c]], (prefix[c] >> 1) - 1);
    }
  }
};

std::string literal(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

class CuSyntax : public testing::Test {
public:
  CuSyntax() {
    if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
    m_savedAddDepth = g_addCuDepth;
    m_savedBitDepths[0] = g_lumaBitDepth;
    m_savedBitDepths[1] = g_chromaBitDepth;
    g_addCuDepth = 1;  // 8x8 minimum CUs over 4x4 units
    g_lumaBitDepth = g_chromaBitDepth = 8;
    TComSPS& sps = pic.sps();
    sps.setLog2MinCodingBlockSize(3);
    sps.setQuadtreeTULog2MaxSize(5);
    sps.setQuadtreeTULog2MinSize(2);
    sps.setQuadtreeTUMaxDepthIntra(2);
    sps.setQuadtreeTUMaxDepthInter(2);
    sps.setMaxTrSize(32);
  }
  ~CuSyntax() override {
    g_addCuDepth = m_savedAddDepth;
    g_lumaBitDepth = m_savedBitDepths[0];
    g_chromaBitDepth = m_savedBitDepths[1];
  }

  // Attaches the CTUs to a slice of the given type and starts parsing the bytes.
  void start(SliceType type, const std::vector<uint8_t>& bytes) {
    slice()->setSliceType(type);
    pic.decode({0}, {kQp});
    m_data = bytes;
    m_bs = std::make_unique<TComInputBitstream>(&m_data);
    sbac.setEngine(&engine);
    sbac.setBitstream(m_bs.get());
    sbac.initSliceContexts(slice());
    entropy.setEntropyIf(&sbac);
  }
  void expectEnd() {
    uint32_t last = 0;
    sbac.parseEndOfSliceSegmentFlag(last);
    EXPECT_EQ(last, 1u);
  }
  // Makes slice 0 a depth slice of view 0 (layer 1) with the wedgelet and DC-only
  // depth intra tools (call before start).
  void makeDepthSlice() {
    m_vps = vpstest::parseVps(depthDesc());
    pic.sps().setIntraDcOnlyWedgeEnabledFlag(1, true);
    pic.sps().setSkipIntraEnabledFlag(1, true);
    TComSlice* s = slice();
    s->setVPS(m_vps.get());
    s->setSPS(&pic.sps());
    s->setLayerId(1);
    s->setIsDepth(true);
    s->deriveSlice3dToolFlags();
    ASSERT_TRUE(s->getIntraSdcWedgeFlag());
    ASSERT_FALSE(s->getIntraContourFlag());
  }
  static vpstest::VpsDesc depthDesc() {
    vpstest::VpsDesc d = vpstest::textureAndDepthDesc();
    return d;
  }
  static uint32_t rowOf(SliceType t) { return static_cast<uint32_t>(t); }
  TComSlice* slice() { return pic.pic().getSlice(0); }
  TComDataCU* ctu() { return pic.ctu(0); }

  static constexpr int kQp = 32;
  ScopedCtuGeometry geometry{32};
  TestPicture pic{64, 64};
  TDecBinCABAC engine;
  TDecSbac sbac;
  TDecEntropy entropy;

  int m_savedAddDepth = 0;
  int m_savedBitDepths[2] = {8, 8};
  std::unique_ptr<TComVPS> m_vps;
  std::vector<uint8_t> m_data;
  std::unique_ptr<TComInputBitstream> m_bs;
};

// Split tree, NxN part mode and the four luma modes through the most probable modes,
// then the chroma mode.
TEST_F(CuSyntax, SplitTreeAndIntraModes) {
  SyntaxWriter sw(rowOf(I_SLICE), kQp);
  sw.bin(sw.split.at(0), 1);     // depth 0: split (no neighbours: context 0)
  sw.bin(sw.split.at(0), 1);     // depth 1: split
  sw.bin(sw.partMode.at(0), 0);  // 8x8 CU: NxN
  sw.bin(sw.prevIntra.at(0), 1);
  sw.bin(sw.prevIntra.at(0), 0);
  sw.bin(sw.prevIntra.at(0), 1);
  sw.bin(sw.prevIntra.at(0), 0);
  sw.bypass(0b11, 2);  // PU 0: mpm_idx 2 of (0, 1, 26) -> 26
  sw.bypass(5, 5);     // PU 1: rem 5 with (26, 1, 0) -> 7
  sw.bypass(0b0, 1);   // PU 2: mpm_idx 0 of (1, 26, 0) -> 1
  sw.bypass(30, 5);    // PU 3: rem 30 with (1, 7, 0) -> 33
  sw.bin(sw.chroma.at(0), 1);
  sw.bypass(1, 2);  // index 1 of {0, 26, 10, 1}: 26 is the luma mode -> 34
  start(I_SLICE, sw.finish());

  TComDataCU* cu = ctu();
  sbac.parseSplitCuFlag(cu, 0, 0);
  EXPECT_EQ(cu->getDepth(0), 1);
  sbac.parseSplitCuFlag(cu, 0, 1);
  EXPECT_EQ(cu->getDepth(0), 2);
  sbac.parseSplitCuFlag(cu, 0, 2);  // minimum CU: no bin
  for (uint32_t p = 0; p < 4; p++) EXPECT_EQ(cu->getDepth(p), 2) << p;
  sbac.parseCuSkipFlag(cu, 0, 2);    // I slice: no bin
  sbac.parsePredModeFlag(cu, 0, 2);  // I slice: no bin
  EXPECT_TRUE(cu->isIntra(0));
  sbac.parsePartMode(cu, 0, 2);
  EXPECT_EQ(cu->getPartitionSize(3), SIZE_NxN);
  EXPECT_EQ(cu->getWidth(0), 8);
  EXPECT_EQ(cu->getTransformIdx(0), 1);
  sbac.parseIntraLumaPredMode(cu, 0, 2);
  EXPECT_EQ(cu->getLumaIntraDir(0), 26);
  EXPECT_EQ(cu->getLumaIntraDir(1), 7);
  EXPECT_EQ(cu->getLumaIntraDir(2), 1);
  EXPECT_EQ(cu->getLumaIntraDir(3), 33);
  sbac.parseIntraChromaPredMode(cu, 0, 2);
  EXPECT_EQ(cu->getChromaIntraDir(0), 34);
  expectEnd();
}

// A B-slice CU: skip flag 0, inter, the AMP shape 2NxnD, a merged PU and an AMVP PU with
// bi-prediction, reference indices, differences and predictor flags.
TEST_F(CuSyntax, InterPredictionUnits) {
  slice()->setNumRefIdx(0, 3);
  slice()->setNumRefIdx(1, 1);
  slice()->setMaxNumMergeCand(5);
  pic.sps().setAMPAcc(1, 1);
  SyntaxWriter sw(rowOf(B_SLICE), kQp);
  sw.bin(sw.skip.at(0), 0);
  sw.bin(sw.predMode.at(0), 0);  // inter
  sw.bin(sw.partMode.at(0), 0);
  sw.bin(sw.partMode.at(1), 1);  // 2NxN
  sw.bin(sw.partMode.at(3), 0);  // asymmetric
  sw.bypass(1, 1);               // 2NxnD
  sw.bin(sw.merge.at(0), 1);     // PU 0 merged, merge_idx 3
  sw.bin(sw.mergeIdx.at(0), 1);
  sw.bypass(0b110, 3);
  sw.bin(sw.merge.at(0), 0);     // PU 1
  sw.bin(sw.interDir.at(1), 1);  // depth 1: bi-prediction
  sw.bin(sw.refIdx.at(0), 1);    // ref_idx_l0 = 2 (cMax 2)
  sw.bin(sw.refIdx.at(1), 1);
  sw.mvdCoding(-5, 0);
  sw.bin(sw.mvp.at(0), 1);
  sw.mvdCoding(1, 300);  // ref_idx_l1: one reference, no bins
  sw.bin(sw.mvp.at(0), 0);
  start(B_SLICE, sw.finish());

  TComDataCU* cu = ctu();
  cu->setDepthSubParts(1, 0);
  sbac.parseCuSkipFlag(cu, 0, 1);
  EXPECT_FALSE(cu->isSkipped(0));
  sbac.parsePredModeFlag(cu, 0, 1);
  EXPECT_TRUE(cu->isInter(0));
  entropy.decodePartMode(cu, 0, 1);
  ASSERT_EQ(cu->getPartitionSize(0), SIZE_2NxnD);
  entropy.decodePredInfo(cu, 0, 1, nullptr);
  // PU 0: 16x12, PU 1: the 16x4 strip at partitions 10, 11, 14, 15.
  EXPECT_TRUE(cu->getMergeFlag(0));
  EXPECT_EQ(cu->getMergeIndex(9), 3);
  const uint32_t pu1 = 10;
  EXPECT_FALSE(cu->getMergeFlag(pu1));
  EXPECT_EQ(cu->getInterDir(pu1), 3);
  EXPECT_EQ(cu->getInterDir(15), 3);
  EXPECT_EQ(cu->getMvField(REF_PIC_LIST_0, pu1).getRefIdx(), 2);
  EXPECT_EQ(cu->getMvField(REF_PIC_LIST_1, 15).getRefIdx(), 0);
  EXPECT_EQ(cu->getMotionInfo(REF_PIC_LIST_0)->getMvd(pu1), TComMv(-5, 0));
  EXPECT_EQ(cu->getMotionInfo(REF_PIC_LIST_1)->getMvd(14), TComMv(1, 300));
  EXPECT_EQ(cu->getMVPIdx(REF_PIC_LIST_0, pu1), 1);
  EXPECT_EQ(cu->getMVPIdx(REF_PIC_LIST_1, pu1), 0);
  expectEnd();
}

// cu_qp_delta with an Exp-Golomb suffix, and a delta that wraps around the QP range.
TEST_F(CuSyntax, CuQpDelta) {
  pic.pps().setUseDQP(true);
  SyntaxWriter sw(rowOf(I_SLICE), kQp);
  sw.cuQpDelta(-7);
  sw.cuQpDelta(25);
  start(I_SLICE, sw.finish());
  TComDataCU* cu = ctu();
  cu->setDepthSubParts(1, 0);
  cu->setPredModeSubParts(MODE_INTRA, 0, 1);
  sbac.parseCuQpDelta(cu, 0, 1);
  EXPECT_EQ(cu->getQP(0), kQp - 7);
  EXPECT_EQ(cu->getQP(15), kQp - 7);
  EXPECT_EQ(cu->getQP(16), kQp);
  EXPECT_EQ(cu->getCodedQP(), kQp - 7);
  // The next CU predicts from the slice QP again (first CU row of the CTU).
  cu->setDepthSubParts(1, 16);
  cu->setPredModeSubParts(MODE_INTRA, 16, 1);
  sbac.parseCuQpDelta(cu, 16, 1);
  const int predicted = cu->predictQp(16);
  EXPECT_EQ(cu->getQP(16), (predicted + 25 + 52) % 52);
  expectEnd();
}

// Round trips of residual blocks: random levels of every size, with and without sign
// hiding, large levels that take the Rice escapes (up to the 16-bit extreme), and the
// three scans.
TEST_F(CuSyntax, ResidualRoundTrips) {
  struct Block {
    uint32_t log2Size;
    uint32_t scanIdx;
    bool luma;
    std::vector<int> levels;
  };
  std::mt19937 rng(7);
  std::vector<Block> blocks;
  for (int i = 0; i < 40; i++) {
    Block b;
    b.log2Size = 2 + static_cast<uint32_t>(i % 4);
    b.luma = (i / 4) % 2 == 0 || b.log2Size == 5;
    b.scanIdx = 0;
    const uint32_t n = 1u << (2 * b.log2Size);
    b.levels.assign(n, 0);
    const int density = 2 + i % 5;
    for (uint32_t k = 0; k < n; k++) {
      if (static_cast<int>(rng() % 10) >= density) continue;
      const uint32_t r = rng() % 100;
      int a = r < 60 ? 1 : (r < 85 ? 2 + static_cast<int>(rng() % 3) : 5 + static_cast<int>(rng() % 300));
      if (r == 99) a = 32768;
      b.levels[k] = (rng() & 1) ? -a : a;
    }
    if (i % 7 == 0) std::fill(b.levels.begin(), b.levels.end(), 0), b.levels[0] = -3;
    blocks.push_back(b);
  }
  // Horizontal and vertical scans of intra 4x4 and 8x8 blocks (luma directions 26 and 10).
  for (uint32_t scanIdx = 1; scanIdx <= 2; scanIdx++) {
    for (uint32_t log2Size = 2; log2Size <= 3; log2Size++) {
      Block b{log2Size, scanIdx, true, std::vector<int>(1u << (2 * log2Size), 0)};
      b.levels[3] = 2;  // (3, 0)
      b.levels[1u << log2Size] = -1;
      b.levels[(1u << log2Size) * 2 + 1] = 7;
      blocks.push_back(b);
    }
  }

  for (const bool hiding : {false, true}) {
    SCOPED_TRACE(hiding ? "sign hiding" : "no sign hiding");
    pic.pps().setSignHideFlag(hiding);
    std::vector<Block> coded = blocks;
    SyntaxWriter sw(rowOf(I_SLICE), kQp);
    for (Block& b : coded) {
      // With hiding, the sign of each group's last level follows the parity of the sum.
      if (hiding) {
        const uint32_t* scan = g_auiCoeffScan[b.scanIdx][b.log2Size - 1];
        for (uint32_t g = 0; g < (1u << (2 * b.log2Size)) / 16; g++) {
          int first = -1, lastIdx = -1, sum = 0;
          for (int n = 15; n >= 0; n--) {
            const int v = b.levels[scan[g * 16 + n]];
            if (v == 0) continue;
            if (first < 0) first = n;
            lastIdx = n;
            sum += std::abs(v);
          }
          if (first >= 0 && first - lastIdx > 3) {
            int& v = b.levels[scan[g * 16 + lastIdx]];
            v = (sum & 1) ? -std::abs(v) : std::abs(v);
          }
        }
      }
      sw.residual(b.levels, b.log2Size, b.scanIdx, b.luma, hiding);
    }
    start(I_SLICE, sw.finish());
    TComDataCU* cu = ctu();
    cu->setDepthSubParts(0, 0);
    cu->setPredModeSubParts(MODE_INTRA, 0, 0);
    cu->setChromIntraDirSubParts(PLANAR_IDX, 0, 0);
    for (const Block& b : coded) {
      const uint32_t size = 1u << b.log2Size;
      cu->setLumaIntraDirSubParts(b.scanIdx == 1 ? VER_IDX : (b.scanIdx == 2 ? HOR_IDX : PLANAR_IDX), 0, 0);
      std::vector<TCoeff> out(size * size, 12345);
      sbac.parseResidualCoding(cu, out.data(), 0, size, size, 0, b.luma ? TEXT_LUMA : TEXT_CHROMA_U);
      const uint32_t* scan = g_auiCoeffScan[b.scanIdx][b.log2Size - 1];
      uint32_t lastScan = 0;
      for (uint32_t n = 0; n < size * size; n++)
        if (b.levels[scan[n]] != 0) lastScan = n;
      for (uint32_t n = 0; n < size * size; n++) {
        const TCoeff expected = n <= lastScan ? b.levels[scan[n]] : 0;  // the block is cleared first
        ASSERT_EQ(out[scan[n]], expected) << "size " << size << " scan position " << n;
      }
    }
    expectEnd();
  }
}

// The transform tree of an intra NxN CU: one chroma cbf pair for the 8x8 area, four luma
// cbfs, cu_qp_delta once at the first coded block, and the chroma block after the fourth
// luma block.
TEST_F(CuSyntax, TransformTreeOfFourLumaBlocks) {
  pic.pps().setUseDQP(true);
  SyntaxWriter sw(rowOf(I_SLICE), kQp);
  std::vector<int> dc(16, 0);
  dc[0] = 1;
  std::vector<int> corner(16, 0);
  corner[15] = -2;
  sw.bin(sw.cbf.at(1, 0), 1);  // cbf_cb at the 8x8 node
  sw.bin(sw.cbf.at(1, 0), 0);  // cbf_cr
  sw.bin(sw.cbf.at(0, 0), 1);  // cbf_luma of block 0 (trDepth 1)
  sw.cuQpDelta(3);
  sw.residual(dc, 2, 0, true, false);
  sw.bin(sw.cbf.at(0, 0), 0);
  sw.bin(sw.cbf.at(0, 0), 0);
  sw.bin(sw.cbf.at(0, 0), 1);  // block 3
  sw.residual(corner, 2, 0, true, false);
  sw.residual(dc, 2, 0, false, false);  // Cb of the 8x8 area
  start(I_SLICE, sw.finish());

  TComDataCU* cu = ctu();
  cu->setDepthSubParts(2, 0);
  cu->setPredModeSubParts(MODE_INTRA, 0, 2);
  cu->setPartSizeSubParts(SIZE_NxN, 0, 2);
  cu->setSizeSubParts(8, 8, 0, 2);
  cu->setLumaIntraDirSubParts(DC_IDX, 0, 2);
  cu->setChromIntraDirSubParts(DM_CHROMA_IDX, 0, 2);
  bool codeDqp = true;
  entropy.decodeCoefficients(cu, 0, 2, 8, 8, codeDqp);
  EXPECT_FALSE(codeDqp);
  EXPECT_EQ(cu->getQP(0), kQp + 3);
  const uint8_t lumaCbf[4] = {3, 1, 1, 3};  // bit 1: own block, bit 0: the 8x8 node
  for (uint32_t p = 0; p < 4; p++) {
    EXPECT_EQ(cu->getCbf(p, TEXT_LUMA), lumaCbf[p]) << p;
    EXPECT_EQ(cu->getCbf(p, TEXT_CHROMA_U), 3) << p;
    EXPECT_EQ(cu->getCbf(p, TEXT_CHROMA_V), 0) << p;
    EXPECT_EQ(cu->getTransformIdx(p), 1) << p;
  }
  EXPECT_EQ(cu->getCoeffY()[0], 1);
  EXPECT_EQ(cu->getCoeffY()[3 * 16 + 15], -2);
  EXPECT_EQ(cu->getCoeffCb()[0], 1);
  expectEnd();
}

// PCM samples between two arithmetic-coded parts.
TEST_F(CuSyntax, PcmSamples) {
  TComSPS& sps = pic.sps();
  sps.setUsePCM(true);
  sps.setPCMLog2MinSize(3);
  sps.setPCMLog2MaxSize(3);
  sps.setPCMBitDepthLuma(8);
  sps.setPCMBitDepthChroma(8);
  SyntaxWriter sw(rowOf(I_SLICE), kQp);
  sw.enc.encodeTerminate(1);  // pcm_flag
  sw.w.alignZero();
  for (int i = 0; i < 64 + 32; i++) sw.w.writeBits(static_cast<uint32_t>(i * 3) & 255, 8);
  sw.enc.init();
  sw.bin(sw.chroma.at(0), 0);  // something after the samples
  start(I_SLICE, sw.finish());
  TComDataCU* cu = ctu();
  cu->setDepthSubParts(2, 4);
  cu->setPredModeSubParts(MODE_INTRA, 4, 2);
  cu->setSizeSubParts(8, 8, 4, 2);
  entropy.decodePcmSample(cu, 4, 2);
  EXPECT_TRUE(cu->getIPCMFlag(7));
  EXPECT_EQ(cu->getPCMSampleY()[4 * 16 + 0], 0);
  EXPECT_EQ(cu->getPCMSampleY()[4 * 16 + 63], (63 * 3) & 255);
  EXPECT_EQ(cu->getPCMSampleCb()[4 * 4 + 0], (64 * 3) & 255);
  EXPECT_EQ(cu->getPCMSampleCr()[4 * 4 + 15], (95 * 3) & 255);
  sbac.parseIntraChromaPredMode(cu, 4, 2);
  EXPECT_EQ(cu->getChromaIntraDir(4), DM_CHROMA_IDX);
  expectEnd();
}

// Depth intra modes: a wedgelet index checked against the list of the prediction unit's
// own size, the DC offsets of a DC-only (SDC) CU, and a depth intra skip CU.
TEST_F(CuSyntax, DepthIntraModesAndDcOffsets) {
  makeDepthSlice();
  SyntaxWriter sw(rowOf(I_SLICE), kQp);
  // 8x8 NxN CU: PU 0 wedgelet 85 (the last of the 4x4 list), PUs 1 to 3 regular.
  sw.bin(sw.notDim.at(0), 0);
  sw.bypass(0b1010101, 7);  // 85, least significant bin first (palindrome)
  for (int j = 1; j < 4; j++) {
    sw.bin(sw.notDim.at(0), 1);
    sw.bin(sw.prevIntra.at(0), 1);
  }
  for (int j = 1; j < 4; j++) sw.bypass(0, 1);  // mpm_idx 0
  // 16x16 2Nx2N SDC CU without depth intra mode: one offset, magnitude 5 + 1, negative.
  sw.bin(sw.sdc.at(0), 1);
  sw.bin(sw.notDim.at(0), 1);
  sw.bin(sw.prevIntra.at(0), 1);
  sw.bypass(0, 1);
  sw.bin(sw.dcFlag.at(0), 1);
  for (int i = 0; i < 3; i++) sw.bin(sw.dcAbs.at(0), 1);
  sw.expGolomb(2, 0);
  sw.bypass(1, 1);
  // 16x16 CU in depth intra skip mode 1: two bins and nothing else.
  sw.bin(sw.skipIntra.at(0), 1);
  sw.bin(sw.skipIntraMode.at(0), 1);
  start(I_SLICE, sw.finish());

  TComDataCU* cu = ctu();
  cu->setDepthSubParts(2, 0);
  cu->setPredModeSubParts(MODE_INTRA, 0, 2);
  cu->setPartSizeSubParts(SIZE_NxN, 0, 2);
  cu->setSizeSubParts(8, 8, 0, 2);
  sbac.parseIntraLumaPredMode(cu, 0, 2);
  EXPECT_EQ(cu->getLumaIntraDir(0), DIM_OFFSET);
  EXPECT_EQ(cu->getDmmWedgeTabIdx(0, 0), 85);
  EXPECT_EQ(cu->getLumaIntraDir(1), PLANAR_IDX);

  cu->setDepthSubParts(1, 16);
  cu->setPredModeSubParts(MODE_INTRA, 16, 1);
  cu->setPartSizeSubParts(SIZE_2Nx2N, 16, 1);
  cu->setSizeSubParts(16, 16, 16, 1);
  entropy.decodeSdcFlag(cu, 16, 1);
  EXPECT_TRUE(cu->getSDCFlag(31));
  entropy.decodePredInfo(cu, 16, 1, nullptr);  // no chroma mode with SDC
  bool codeDqp = false;
  entropy.decodeCoefficients(cu, 16, 1, 16, 16, codeDqp);
  EXPECT_EQ(cu->getSDCSegmentDCOffset(0, 16), -6);
  EXPECT_EQ(cu->getCbf(16, TEXT_CHROMA_V), 1);

  cu->setDepthSubParts(1, 32);
  entropy.decodeSkipIntraFlag(cu, 32, 1);
  EXPECT_TRUE(cu->getDISFlag(47));
  EXPECT_EQ(cu->getDISType(32), 1);
  EXPECT_TRUE(cu->isIntra(40));
  EXPECT_EQ(cu->getPartitionSize(32), SIZE_2Nx2N);
  EXPECT_EQ(cu->getLumaIntraDir(32), DC_IDX);
  EXPECT_EQ(cu->getWidth(32), 16);
  EXPECT_EQ(cu->getCbf(32, TEXT_LUMA), 0);
  expectEnd();
}

TEST_F(CuSyntax, WedgeletIndexBeyondTheListOfThePuSize) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  makeDepthSlice();
  // Index 100 fits the 8x8 list (766) but not the 86 patterns of a 4x4 PU.
  const uint32_t index = 100;
  uint32_t reversed = 0;
  for (int i = 0; i < 7; i++) reversed |= ((index >> i) & 1) << (6 - i);
  SyntaxWriter sw(rowOf(I_SLICE), kQp);
  sw.bin(sw.notDim.at(0), 0);
  sw.bypass(reversed, 7);
  start(I_SLICE, sw.finish());
  TComDataCU* cu = ctu();
  cu->setDepthSubParts(2, 0);
  cu->setPredModeSubParts(MODE_INTRA, 0, 2);
  cu->setPartSizeSubParts(SIZE_NxN, 0, 2);
  cu->setSizeSubParts(8, 8, 0, 2);
  EXPECT_EXIT(sbac.parseIntraLumaPredMode(cu, 0, 2), testing::ExitedWithCode(2),
              literal("uiTabIdx < dmmWedgeListSize(puWidth)") + ".*wedgelet index 100 of a 4x4 block");
}

// SAO parameters of two CTUs: band offset at position 31 (wrapping), edge offsets shared by
// Cb and Cr, then a left merge.
TEST_F(CuSyntax, SaoParameters) {
  SyntaxWriter sw(rowOf(I_SLICE), kQp);
  auto offsetAbs = [&sw](uint32_t v) {  // truncated unary, cMax 7 at 8 bits
    for (uint32_t i = 0; i < v; i++) sw.bypass(1, 1);
    if (v < 7) sw.bypass(0, 1);
  };
  sw.bin(sw.saoMerge.at(0), 0);  // not left
  sw.bin(sw.saoMerge.at(0), 0);  // not up
  sw.bin(sw.saoType.at(0), 1);   // Y: band offset
  sw.bypass(0, 1);
  for (uint32_t v : {1u, 2u, 0u, 3u}) offsetAbs(v);
  sw.bypass(0b010, 3);  // signs of the non-zero offsets: +, -, +
  sw.bypass(31, 5);
  sw.bin(sw.saoType.at(0), 1);  // Cb: edge offset
  sw.bypass(1, 1);
  for (uint32_t v : {1u, 0u, 2u, 7u}) offsetAbs(v);
  sw.bypass(2, 2);                                   // sao_eo_class 2
  for (uint32_t v : {0u, 1u, 1u, 0u}) offsetAbs(v);  // Cr
  sw.bin(sw.saoMerge.at(0), 1);                      // second CTU: merge left
  start(I_SLICE, sw.finish());

  const bool enabled[NUM_SAO_COMPONENTS] = {true, true, true};
  SaoCtuParams rec;
  sbac.parseSaoCtbParams(rec, enabled, true, true);
  EXPECT_EQ(rec[SAO_Y].modeIdc, SAO_MODE_NEW);
  EXPECT_EQ(rec[SAO_Y].typeIdc, SAO_TYPE_BO);
  EXPECT_EQ(rec[SAO_Y].bandPosition, 31);
  EXPECT_EQ(rec[SAO_Y].offsets[31], 1);
  EXPECT_EQ(rec[SAO_Y].offsets[0], -2);
  EXPECT_EQ(rec[SAO_Y].offsets[1], 0);
  EXPECT_EQ(rec[SAO_Y].offsets[2], 3);
  const int cb[5] = {1, 0, 0, -2, -7};
  const int cr[5] = {0, 1, 0, -1, 0};
  for (int c = SAO_CB; c <= SAO_CR; c++) {
    EXPECT_EQ(rec[c].modeIdc, SAO_MODE_NEW);
    EXPECT_EQ(rec[c].typeIdc, SAO_TYPE_EO_135);
    for (int k = 0; k < 5; k++) EXPECT_EQ(rec[c].offsets[k], c == SAO_CB ? cb[k] : cr[k]) << c << " " << k;
  }
  sbac.parseSaoCtbParams(rec, enabled, true, true);
  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    EXPECT_EQ(rec[c].modeIdc, SAO_MODE_MERGE);
    EXPECT_EQ(rec[c].typeIdc, SAO_MERGE_LEFT);
  }
  expectEnd();
}

// Values that would index outside a table or overflow end the run where they are read.
TEST_F(CuSyntax, RangeChecksEndTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* what;
    const char* condition;
    void (*write)(SyntaxWriter&);
    void (*parse)(CuSyntax&, TComDataCU*);
  };
  const Case cases[] = {
      {"cu_qp_delta beyond 26 + QpBdOffsetY / 2", "magnitude <= static_cast<uint64_t>(maxNegative)",
       [](SyntaxWriter& s) { s.cuQpDelta(-27); }, [](CuSyntax& t, TComDataCU* cu) { t.sbac.parseCuQpDelta(cu, 0, 1); }},
      {"cu_qp_delta +26", "delta >= -(26 + qpBdOffsetY / 2) && delta <= 25 + qpBdOffsetY / 2",
       [](SyntaxWriter& s) { s.cuQpDelta(26); }, [](CuSyntax& t, TComDataCU* cu) { t.sbac.parseCuQpDelta(cu, 0, 1); }},
      {"Exp-Golomb prefix of 32 ones", "prefix < MAX_BYPASS_PREFIX_LENGTH",
       [](SyntaxWriter& s) {
         for (int i = 0; i < 5; i++) s.bin(s.qpDelta.at(i == 0 ? 0 : 1), 1);
         s.bypass(0xFFFFFFFFu, 32);
       },
       [](CuSyntax& t, TComDataCU* cu) { t.sbac.parseCuQpDelta(cu, 0, 1); }},
      {"Rice escape prefix of 32 ones", "prefix < MAX_BYPASS_PREFIX_LENGTH",
       [](SyntaxWriter& s) {
         // 4x4 block, last position (0, 0), greater-1 and greater-2 flags 1, sign, then
         // the remaining level's prefix.
         s.bin(s.lastX.at(0, 0), 0);
         s.bin(s.lastY.at(0, 0), 0);
         s.bin(s.g1.at(1), 1);
         s.bin(s.g2.at(0), 1);
         s.bypass(0, 1);
         s.bypass(0xFFFFFFFFu, 32);
       },
       [](CuSyntax& t, TComDataCU* cu) {
         TCoeff c[16];
         t.sbac.parseResidualCoding(cu, c, 0, 4, 4, 3, TEXT_LUMA);
       }},
      {"level beyond 16 bits", "value <= MAX_COEFF_LEVEL_REMAINING",
       [](SyntaxWriter& s) {
         s.bin(s.lastX.at(0, 0), 0);
         s.bin(s.lastY.at(0, 0), 0);
         s.bin(s.g1.at(1), 1);
         s.bin(s.g2.at(0), 1);
         s.bypass(0, 1);
         s.coeffRemaining(1u << 15, 0);
       },
       [](CuSyntax& t, TComDataCU* cu) {
         TCoeff c[16];
         t.sbac.parseResidualCoding(cu, c, 0, 4, 4, 3, TEXT_LUMA);
       }},
      {"motion vector difference beyond 2^15", "magnitude <= (negative ? 32768u : 32767u)",
       [](SyntaxWriter& s) { s.mvdCoding(32768, 0); },
       [](CuSyntax& t, TComDataCU* cu) {
         cu->setPartSizeSubParts(SIZE_2Nx2N, 0, 1);
         t.sbac.parseMvd(cu, 0, 0, 1, REF_PIC_LIST_0);
       }},
      {"ref_idx of a list without references", "refIdx < numRefIdx", [](SyntaxWriter&) {},
       [](CuSyntax& t, TComDataCU* cu) {
         t.slice()->setNumRefIdx(1, 0);
         cu->setPartSizeSubParts(SIZE_2Nx2N, 0, 1);
         cu->setInterDirSubParts(2, 0, 0, 1);
         t.entropy.decodeRefIdx(cu, 0, 1, 0, REF_PIC_LIST_1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          SyntaxWriter sw(rowOf(P_SLICE), kQp);
          c.write(sw);
          start(P_SLICE, sw.finish());
          TComDataCU* cu = ctu();
          cu->setDepthSubParts(1, 0);
          cu->setPredModeSubParts(MODE_INTER, 0, 1);
          pic.pps().setUseDQP(true);
          c.parse(*this, cu);
          std::exit(0);
        },
        testing::ExitedWithCode(2), literal(c.condition));
  }
}

}  // namespace
