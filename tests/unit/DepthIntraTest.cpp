// Depth intra prediction (the depth modelling modes of H.265 I.8.4.4.2): wedgelet blocks
// of every list entry and size against a transcription of the standard's depth
// partition value derivation, contour partitions from a synthetic texture picture, the
// delta DCs with and without the depth lookup table and their clipping, and whole depth
// CUs (with and without segment-wise DC coding) decoded from slice data written with the
// test CABAC encoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "SliceDecodingChain.h"
#include "TLibCommon/ContextTables.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComDLT.h"
#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComTrQuant.h"
#include "TLibCommon/TComWedgelet.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecCu.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecGop.h"
#include "TLibDecoder/TDecSbac.h"
#include "TLibDecoder/TDecSlice.h"
#include "TestCabacEncoder.h"
#include "VpsTestBuilder.h"

namespace {

// ---- the standard's process, written the way the text reads ----

// p[x][-1] (x = -1 .. 2N-1) and p[-1][y] (y = 0 .. 2N-1) of an N x N block.
struct Neighbours {
  int n;
  std::vector<int> top, left;  // top[x + 1], left[y + 1]; top[0] == left[0] is the corner
  explicit Neighbours(int size) : n(size), top(2 * size + 1), left(2 * size + 1) {}
  int p(int x, int y) const { return y == -1 ? top[x + 1] : left[y + 1]; }
};

// partitionPattern[x][y], x the column.
struct Pattern {
  int n;
  std::vector<bool> v;
  explicit Pattern(int size) : n(size), v(size * size) {}
  bool at(int x, int y) const { return v[y * n + x]; }
};

// Depth partition value derivation and assignment (H.265 I.8.4.4.2): the two constant
// partition values dcValLT / dcValBR from the neighbouring samples; predSamples[x][y]
// stored at [y * N + x]. dcLT and dcBR receive the two values.
std::vector<int> standardDepthPartitionValues(const Neighbours& p, const Pattern& pat, int& dcValLT, int& dcValBR) {
  const int nTbS = p.n;
  const bool vertEdgeFlag = pat.at(0, 0) != pat.at(nTbS - 1, 0);
  const bool horEdgeFlag = pat.at(0, 0) != pat.at(0, nTbS - 1);
  if (vertEdgeFlag == horEdgeFlag) {
    dcValLT = (p.p(-1, 0) + p.p(0, -1)) >> 1;
    if (horEdgeFlag) {
      dcValBR = (p.p(-1, nTbS - 1) + p.p(nTbS - 1, -1)) >> 1;
    } else {
      const int horAbsDiff = std::abs(p.p(2 * nTbS - 1, -1) - p.p(0, -1));
      const int verAbsDiff = std::abs(p.p(-1, 2 * nTbS - 1) - p.p(-1, 0));
      dcValBR = horAbsDiff > verAbsDiff ? p.p(2 * nTbS - 1, -1) : p.p(-1, 2 * nTbS - 1);
    }
  } else if (horEdgeFlag) {
    dcValLT = p.p((nTbS - 1) >> 1, -1);
    dcValBR = p.p(-1, nTbS - 1);
  } else {
    dcValLT = p.p(-1, (nTbS - 1) >> 1);
    dcValBR = p.p(nTbS - 1, -1);
  }
  std::vector<int> pred(nTbS * nTbS);
  for (int y = 0; y < nTbS; y++)
    for (int x = 0; x < nTbS; x++) pred[y * nTbS + x] = pat.at(x, y) == pat.at(0, 0) ? dcValLT : dcValBR;
  return pred;
}

// Wedgelet wedgeIdx of an N x N block: entry of the list of min(N, 16), each sample
// replicated into a 2 x 2 square for N = 32.
Pattern wedgeletPattern(int n, int wedgeIdx) {
  const int base = n < 16 ? n : 16;
  const int list = base == 4 ? 0 : (base == 8 ? 1 : 2);
  const TComWedgelet& w = g_dmmWedgeLists[list][wedgeIdx];
  Pattern pat(n);
  const int scale = n / base;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) pat.v[y * n + x] = w.getPattern()[(y / scale) * base + x / scale];
  return pat;
}

// Lays the neighbours into the unfiltered luma array of the prediction engine.
void loadNeighbours(TComPrediction& prediction, const Neighbours& p) {
  const int n = p.n;
  const int stride = 2 * n + 1;
  int* array = prediction.getRefSampleBuffer();
  array[0] = p.p(-1, -1);
  for (int x = 0; x < 2 * n; x++) array[1 + x] = p.p(x, -1);
  for (int y = 0; y < 2 * n; y++) array[(1 + y) * stride] = p.p(-1, y);
}

Neighbours uniformNeighbours(int n, int v) {
  Neighbours p(n);
  std::fill(p.top.begin(), p.top.end(), v);
  std::fill(p.left.begin(), p.left.end(), v);
  return p;
}

// The VPS of a texture layer (nuh_layer_id 0) and the depth layer of the same view (1).
std::unique_ptr<TComVPS> textureAndDepthVps() {
  vpstest::VpsDesc d = vpstest::textureAndDepthDesc();
  return vpstest::parseVps(d);
}

class BitDepthScope {
public:
  explicit BitDepthScope(int luma) : m_luma(g_lumaBitDepth), m_chroma(g_chromaBitDepth) {
    g_lumaBitDepth = luma;
    g_chromaBitDepth = 8;
  }
  ~BitDepthScope() {
    g_lumaBitDepth = m_luma;
    g_chromaBitDepth = m_chroma;
  }

private:
  int m_luma, m_chroma;
};

// A depth picture of one 32x32 CTU (4x4 units), slice 0 of the depth layer, and the
// prediction engine; blocks are predicted at partition 0 of the CTU store.
class DepthIntraTest : public testing::Test {
protected:
  DepthIntraTest() : m_geometry(32), m_picture(32, 32), m_vps(textureAndDepthVps()) {
    if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
    initDmmWedgeLists();
    m_picture.decode();
    TComSlice* slice = m_picture.pic().getSlice(0);
    slice->setVPS(m_vps.get());
    slice->setLayerId(1);
    slice->setIsDepth(true);
    m_prediction.allocWorkBuffers();
  }

  TComDataCU* cu() { return m_picture.ctu(0); }

  // Wedgelet prediction of an n x n block; the deltas apply unless sdc is set.
  std::vector<Pel> predictWedgelet(int n, int wedgeIdx, const Neighbours& p, int delta0, int delta1, bool sdc) {
    cu()->setDmmWedgeTabIdxSubParts(wedgeIdx, 0, 0, 0);
    cu()->setSDCFlagSubParts(sdc, 0, 0);
    cu()->setDimDeltaDC(0, 0, 0, delta0);
    cu()->setDimDeltaDC(0, 1, 0, delta1);
    loadNeighbours(m_prediction, p);
    std::vector<Pel> dst(n * n, -1);
    m_prediction.predictDepthIntra(cu(), 0, DIM_OFFSET, dst.data(), n, n, n, nullptr);
    return dst;
  }

  ScopedCtuGeometry m_geometry;
  TestPicture m_picture;
  std::unique_ptr<TComVPS> m_vps;
  TComPrediction m_prediction;
};

}  // namespace

TEST_F(DepthIntraTest, WedgeletBlocksOfEveryPatternMatchTheStandard) {
  BitDepthScope bitDepth(8);
  std::mt19937 rng(7);
  // Samples over the whole range, and over four values, where the two distances of the
  // far ends are often equal.
  std::uniform_int_distribution<int> wide(0, 255), narrow(100, 103);
  for (int n : {4, 8, 16, 32}) {
    const size_t count = g_dmmWedgeLists[n == 4 ? 0 : (n == 8 ? 1 : 2)].size();
    for (size_t k = 0; k < 2 * count; k++) {
      const size_t idx = k % count;
      std::uniform_int_distribution<int>& sample = k < count ? wide : narrow;
      Neighbours p(n);
      for (int& v : p.top) v = sample(rng);
      for (int& v : p.left) v = sample(rng);
      p.left[0] = p.top[0];
      const Pattern pat = wedgeletPattern(n, static_cast<int>(idx));
      int dcLT = 0, dcBR = 0;
      const std::vector<int> expected = standardDepthPartitionValues(p, pat, dcLT, dcBR);
      // Segment-wise DC coding: the predicted values stand.
      const std::vector<Pel> got = predictWedgelet(n, static_cast<int>(idx), p, 9, -9, true);
      for (int i = 0; i < n * n; i++)
        ASSERT_EQ(got[i], expected[i]) << n << "x" << n << " wedgelet " << idx << " @" << i;
      // Segment 0 holds the samples whose pattern value is 0.
      const bool tl = pat.at(0, 0);
      ASSERT_EQ(cu()->getDepthIntraSegmentDC(0), tl ? dcBR : dcLT) << n << " " << idx;
      ASSERT_EQ(cu()->getDepthIntraSegmentDC(1), tl ? dcLT : dcBR) << n << " " << idx;
    }
  }
}

TEST_F(DepthIntraTest, DeltaDcsWithAndWithoutTheLookupTableStayInsideTheSampleRange) {
  // Wedgelet 0 of 4x4 blocks: only the top-left sample is in segment 1. With uniform
  // neighbours v both segments predict v; the deltas then tell them apart.
  struct Case {
    int bitDepth;
    bool dlt, sdc;
    int v, delta0, delta1, dc0, dc1;
  } cases[] = {
      {8, false, false, 100, 5, -7, 105, 93},    // no table: the deltas add to the DC
      {8, false, true, 100, 5, -7, 100, 100},    // segment-wise DC coding: deltas ignored here
      {8, false, false, 250, 10, -3, 255, 247},  // clipped at the top of the range
      {8, false, false, 3, -10, 1, 0, 4},        // and at 0
      {10, false, false, 1020, 10, -1030, 1023, 0},
      // Table {10, 20, 40, 80, 200}: DC 22 lies nearest to 20 (index 1).
      {8, true, false, 22, 2, -1, 80, 10},
      {8, true, false, 22, -5, 0, 10, 20},    // below index 0: the first value; delta 0 snaps to the table
      {8, true, false, 150, -1, 0, 80, 200},  // 150 is nearer to 200 (index 4)
      {8, true, false, 140, 0, -2, 200, 40},  // 140 as near to 80 as to 200: the larger one
      {8, true, true, 22, 2, -1, 22, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitDepth << "-bit, table " << c.dlt << ", sdc " << c.sdc << ", DC " << c.v
                                    << ", deltas " << c.delta0 << "/" << c.delta1);
    BitDepthScope bitDepth(c.bitDepth);
    auto dlt = std::make_unique<TComDLT>(c.bitDepth);
    if (c.dlt) {
      dlt->setUseDLTFlag(1, true);  // the depth layer's index in the VPS
      dlt->setDepthValues(1, {10, 20, 40, 80, 200});
    }
    m_picture.pps().setDLT(std::move(dlt));
    const std::vector<Pel> got = predictWedgelet(4, 0, uniformNeighbours(4, c.v), c.delta0, c.delta1, c.sdc);
    EXPECT_EQ(got[0], c.dc1);
    for (int i = 1; i < 16; i++) ASSERT_EQ(got[i], c.dc0) << i;
    EXPECT_EQ(cu()->getDepthIntraSegmentDC(0), c.dc0);
    EXPECT_EQ(cu()->getDepthIntraSegmentDC(1), c.dc1);
  }
  m_picture.pps().setDLT(nullptr);
}

TEST_F(DepthIntraTest, ContourPartitionFollowsTheCoLocatedTextureBlock) {
  BitDepthScope bitDepth(8);
  // The texture picture of the same view and POC, a 32x32 picture with the same CTU layout.
  TestPicture texture(32, 32);
  texture.decode();
  TComPicList list{&texture.pic()};
  TComIvPicLists ivPicLists;
  ivPicLists.addList(0, &list);
  TComSlice* slice = m_picture.pic().getSlice(0);
  slice->buildIvPicTable(&ivPicLists);
  ASSERT_EQ(slice->getTexturePic(), &texture.pic());

  TComPicYuv* tex = texture.pic().getPicYuvRec();
  const int stride = tex->getStride();
  struct Case {
    const char* name;
    int n;
    uint32_t absPartIdx;  // z-index of the block in the CTU (4x4 units)
    int x0, y0;           // its position
    bool flat;
  } cases[] = {
      {"8x8 at the CTU's bottom-right quadrant", 8, 48, 16, 16, false},
      {"16x16 at the top-right quadrant", 16, 16, 16, 0, false},
      {"4x4 inside the top-left quadrant", 4, 3, 4, 4, false},
      {"flat texture", 8, 0, 0, 0, true},
  };
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> sample(0, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) tex->getLumaAddr()[y * stride + x] = static_cast<Pel>(c.flat ? 77 : sample(rng));
    const int n = c.n;
    auto t = [&](int x, int y) { return tex->getLumaAddr()[(c.y0 + y) * stride + c.x0 + x]; };
    const int threshold = (t(0, 0) + t(n - 1, 0) + t(0, n - 1) + t(n - 1, n - 1)) >> 2;
    Pattern pat(n);
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) pat.v[y * n + x] = t(x, y) > threshold;

    Neighbours p(n);
    for (int& v : p.top) v = sample(rng);
    for (int& v : p.left) v = sample(rng);
    p.left[0] = p.top[0];
    int dcLT = 0, dcBR = 0;
    const std::vector<int> expected = standardDepthPartitionValues(p, pat, dcLT, dcBR);

    cu()->setSDCFlagSubParts(false, 0, 0);
    cu()->setDimDeltaDC(1, 0, c.absPartIdx, 0);
    cu()->setDimDeltaDC(1, 1, c.absPartIdx, 0);
    loadNeighbours(m_prediction, p);
    std::vector<Pel> dst(n * n, -1);
    std::unique_ptr<bool[]> contour(new bool[n * n]);
    m_prediction.predictDepthIntra(cu(), c.absPartIdx, DIM_OFFSET + 1, dst.data(), n, n, n, contour.get());
    for (int i = 0; i < n * n; i++) {
      ASSERT_EQ(contour[i], pat.v[i]) << i;
      ASSERT_EQ(dst[i], expected[i]) << i;
    }
    if (c.flat) {
      // All samples equal: no sample exceeds the threshold, the whole block is segment 0.
      for (int i = 0; i < n * n; i++) ASSERT_EQ(dst[i], cu()->getDepthIntraSegmentDC(0));
    }
  }
}

TEST_F(DepthIntraTest, BrokenInputEndsTheRun) {
  BitDepthScope bitDepth(8);
  loadNeighbours(m_prediction, uniformNeighbours(4, 100));
  Pel dst[32 * 32];
  // A wedgelet index valid for the 16x16 list, in a 4x4 transform block.
  cu()->setDmmWedgeTabIdxSubParts(100, 0, 0, 0);
  EXPECT_EXIT(m_prediction.predictDepthIntra(cu(), 0, DIM_OFFSET, dst, 4, 4, 4, nullptr), testing::ExitedWithCode(2),
              "wedgelet index 100 of a 4x4 block beyond its 86 patterns");
  // A contour block in a slice without the texture picture of its view.
  EXPECT_EXIT(m_prediction.predictDepthIntra(cu(), 0, DIM_OFFSET + 1, dst, 8, 8, 8, nullptr),
              testing::ExitedWithCode(2), "pcPicYuvRef != NULL");
  EXPECT_EXIT(m_prediction.predictDepthIntra(cu(), 0, DIM_OFFSET, dst, 64, 64, 64, nullptr), testing::ExitedWithCode(2),
              "iWidth >= DIM_MIN_SIZE && iWidth <= DIM_MAX_SIZE");
  EXPECT_EXIT(m_prediction.predictDepthIntra(cu(), 0, 1, dst, 8, 8, 8, nullptr), testing::ExitedWithCode(2),
              "isDimMode\\( uiIntraMode \\)");
}

// ---- whole CUs through the slice decoder ----

namespace {

const int kQp = 30;

// Depth CUs of one CTU each (no split) in the wedgelet mode, in an I slice with intra
// wedgelet and segment-wise DC coding on (contour off, depth intra skip off).
class DepthCuWriter {
public:
  DepthCuWriter() : m_enc(m_bits) {
    init(m_split, INIT_SPLIT_CU_FLAG);
    init(m_sdc, INIT_SDC_FLAG);
    init(m_notDim, INIT_NOT_DEPTH_INTRA_FLAG);
    init(m_dcFlag, INIT_DEPTH_DC_FLAG);
    init(m_dcAbs, INIT_DEPTH_DC_ABS);
    init(m_chroma, INIT_INTRA_CHROMA_PRED_MODE);
    init(m_cbf, INIT_CBF);
    init(m_dimMode, INIT_DEPTH_INTRA_MODE);
  }
  // wedgeBits: the index length of the CU size; offsets of the two segments.
  void wedgeletCu(bool sdc, uint32_t wedgeIdx, uint32_t wedgeBits, int offset0, int offset1, bool last) {
    m_enc.encodeDecision(m_split[0], 0);
    m_enc.encodeDecision(m_sdc[0], sdc ? 1 : 0);
    m_enc.encodeDecision(m_notDim[0], 0);
    for (uint32_t i = 0; i < wedgeBits; i++) m_enc.encodeBypass((wedgeIdx >> i) & 1);  // least significant first
    if (!sdc) m_enc.encodeDecision(m_chroma[0], 0);                                    // DM chroma
    if (sdc) m_enc.encodeDecision(m_dcFlag[0], 1);                                     // depth_dc_present_flag
    dcOffset(offset0);
    dcOffset(offset1);
    if (!sdc) {
      m_enc.encodeDecision(m_cbf[NUM_CBF_ROW_LENGTH + 0], 0);  // cbf_cb
      m_enc.encodeDecision(m_cbf[NUM_CBF_ROW_LENGTH + 0], 0);  // cbf_cr
      m_enc.encodeDecision(m_cbf[1], 0);                       // cbf_luma
    }
    m_enc.encodeTerminate(last ? 1 : 0);
  }
  // A segment-wise DC coded CU in the contour mode (both depth intra modes on).
  void contourSdcCu(int offset0, int offset1, bool last) {
    m_enc.encodeDecision(m_split[0], 0);
    m_enc.encodeDecision(m_sdc[0], 1);
    m_enc.encodeDecision(m_notDim[0], 0);
    m_enc.encodeDecision(m_dimMode[0], 1);  // contour
    m_enc.encodeDecision(m_dcFlag[0], 1);
    dcOffset(offset0);
    dcOffset(offset1);
    m_enc.encodeTerminate(last ? 1 : 0);
  }
  std::vector<uint8_t> finish() {
    m_bits.alignZero();
    return m_bits.getBytes();
  }

private:
  // Magnitude: unary prefix of up to three bins, then an order-0 Exp-Golomb suffix; sign.
  void dcOffset(int offset) {
    const uint32_t magnitude = static_cast<uint32_t>(std::abs(offset));
    const uint32_t prefix = magnitude < 3 ? magnitude : 3;
    for (uint32_t i = 0; i < prefix; i++) m_enc.encodeDecision(m_dcAbs[0], 1);
    if (prefix < 3) m_enc.encodeDecision(m_dcAbs[0], 0);
    if (prefix == 3) {
      const uint32_t suffix = magnitude - 3;
      uint32_t k = 0;
      while (suffix >= (2u << k) - 1) k++;
      for (uint32_t i = 0; i < k; i++) m_enc.encodeBypass(1);
      m_enc.encodeBypass(0);
      m_enc.encodeBypassBins(suffix - ((1u << k) - 1), k);
    }
    if (magnitude != 0) m_enc.encodeBypass(offset < 0 ? 1 : 0);
  }
  template <size_t N>
  static void init(std::vector<cabac_test::TestContext>& set, const uint8_t (&table)[NUM_CTX_INIT_ROWS][N]) {
    set.assign(N, cabac_test::TestContext());
    for (size_t i = 0; i < N; i++) set[i].init(table[I_SLICE][i], kQp);
  }
  cabac_test::TestBitWriter m_bits;
  cabac_test::TestCabacEncoder m_enc;
  std::vector<cabac_test::TestContext> m_split, m_sdc, m_notDim, m_dcFlag, m_dcAbs, m_chroma, m_cbf, m_dimMode;
};

}  // namespace

TEST(DepthIntraCuTest, WedgeletCusWithAndWithoutSegmentWiseDcCoding) {
  // A 32x16 depth picture of two 16x16 CTUs over 4x4 units (8x8 minimum CUs), 8-bit.
  ScopedCtuGeometry geometry(16);
  if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
  initDmmWedgeLists();
  BitDepthScope bitDepth(8);
  const int addDepth = g_addCuDepth;
  g_addCuDepth = 1;
  const std::unique_ptr<TComVPS> vps = textureAndDepthVps();

  struct Case {
    const char* name;
    bool dlt;
  } cases[] = {{"no lookup table", false}, {"lookup table", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPicture picture(32, 16);
    TComSPS& sps = picture.sps();
    sps.setLog2MinCodingBlockSize(3);
    sps.setQuadtreeTULog2MaxSize(4);
    sps.setQuadtreeTULog2MinSize(2);
    sps.setQuadtreeTUMaxDepthIntra(1);
    sps.setQuadtreeTUMaxDepthInter(1);
    sps.setMaxTrSize(16);
    sps.setIntraDcOnlyWedgeEnabledFlag(1, true);
    // Even depth values only: every value maps to its own or the next even value's index.
    std::vector<int> values;
    for (int v = 0; v < 256; v += 2) values.push_back(v);
    if (c.dlt) {
      auto dlt = std::make_unique<TComDLT>(8);
      dlt->setUseDLTFlag(1, true);
      dlt->setDepthValues(1, values);
      picture.pps().setDLT(std::move(dlt));
    }
    picture.decode();
    TComSlice* slice = picture.pic().getSlice(0);
    slice->setSliceType(I_SLICE);
    slice->setSliceQp(kQp);
    slice->setVPS(vps.get());
    slice->setLayerId(1);
    slice->setIsDepth(true);
    slice->deriveSlice3dToolFlags();
    ASSERT_TRUE(slice->getIntraSdcWedgeFlag());

    // CTU 0: wedgelet mode with delta DCs +6 / -4; CTU 1: segment-wise DC coding with
    // offsets -3 / +17 (the suffix path of the magnitude).
    const uint32_t idx0 = 37, idx1 = 300;
    DepthCuWriter writer;
    writer.wedgeletCu(false, idx0, 9, 6, -4, false);
    writer.wedgeletCu(true, idx1, 9, -3, 17, true);
    std::vector<uint8_t> data = writer.finish();
    TComInputBitstream bitstream(&data);
    SliceDecoding decoding;
    decoding.prediction.allocWorkBuffers();
    decoding.trQuant.init(16);
    decoding.cu.create();
    decoding.gop.decodeSlice(&bitstream, &picture.pic());
    ASSERT_EQ(slice->getSliceSegmentCurEndAddr(), 2 * picture.pic().getNumPartitionsInCtu());

    const TComPicYuv* rec = picture.pic().getPicYuvRec();
    const int stride = rec->getStride();
    auto depthOf = [&](int predicted, int delta) {
      if (!c.dlt) return Clip3(0, 255, predicted + delta);
      // Nearest even value (ties to the larger), moved by delta entries.
      const int idx = (predicted + 1) / 2;
      return values[Clip3(0, static_cast<int>(values.size()) - 1, idx + delta)];
    };

    // CTU 0 has no neighbours: all of them are 128, so both segments predict 128.
    const Pattern pat0 = wedgeletPattern(16, static_cast<int>(idx0));
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 16; x++) {
        const int segment = pat0.at(x, y) ? 1 : 0;
        ASSERT_EQ(rec->getLumaAddr()[y * stride + x], depthOf(128, segment == 0 ? 6 : -4)) << x << "," << y;
      }
    }
    for (int i = 0; i < 8; i++) ASSERT_EQ(rec->getCbAddr()[i], 128);

    // CTU 1: the left column of CTU 0 is its only available neighbour; the samples below
    // it repeat its bottom sample, the corner and the row above its top sample.
    Neighbours p(16);
    for (int y = 0; y < 32; y++) p.left[y + 1] = rec->getLumaAddr()[std::min(y, 15) * stride + 15];
    for (int x = -1; x < 32; x++) p.top[x + 1] = p.left[1];
    const Pattern pat1 = wedgeletPattern(16, static_cast<int>(idx1));
    int dcLT = 0, dcBR = 0;
    const std::vector<int> predicted = standardDepthPartitionValues(p, pat1, dcLT, dcBR);
    const bool tl1 = pat1.at(0, 0);
    const int dc[2] = {tl1 ? dcBR : dcLT, tl1 ? dcLT : dcBR};
    // Segment-wise DC coding: each segment gets value(DC) - DC added to its predicted samples.
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 16; x++) {
        const int segment = pat1.at(x, y) ? 1 : 0;
        const int value = depthOf(dc[segment], segment == 0 ? -3 : 17);
        ASSERT_EQ(predicted[y * 16 + x], dc[segment]);
        ASSERT_EQ(rec->getLumaAddr()[y * stride + 16 + x], Clip3(0, 255, value)) << x << "," << y;
      }
    }
    for (int i = 8; i < 16; i++) ASSERT_EQ(rec->getCrAddr()[i], 128);
  }
  g_addCuDepth = addDepth;
}

TEST(DepthIntraCuTest, ContourCuLargerThanTheTransformBlocksTakesEachBlocksPattern) {
  // One 32x32 depth CU with segment-wise DC coding in the contour mode and 16x16
  // transform blocks: each block's pattern comes from its own texture block and
  // threshold, and the CU's DC residuals follow the patterns at the blocks' positions.
  ScopedCtuGeometry geometry(32);
  if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
  initDmmWedgeLists();
  BitDepthScope bitDepth(8);
  const int addDepth = g_addCuDepth;
  g_addCuDepth = 1;
  const std::unique_ptr<TComVPS> vps = textureAndDepthVps();

  TestPicture texture(32, 32);
  texture.decode();
  TComPicYuv* tex = texture.pic().getPicYuvRec();
  const int texStride = tex->getStride();
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> sample(0, 255);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) tex->getLumaAddr()[y * texStride + x] = static_cast<Pel>(sample(rng));
  TComPicList list{&texture.pic()};
  TComIvPicLists ivPicLists;
  ivPicLists.addList(0, &list);

  TestPicture picture(32, 32);
  TComSPS& sps = picture.sps();
  sps.setLog2MinCodingBlockSize(3);
  sps.setQuadtreeTULog2MaxSize(4);
  sps.setQuadtreeTULog2MinSize(2);
  sps.setQuadtreeTUMaxDepthIntra(1);
  sps.setQuadtreeTUMaxDepthInter(1);
  sps.setMaxTrSize(16);
  sps.setIntraDcOnlyWedgeEnabledFlag(1, true);
  sps.setIntraContourEnabledFlag(1, true);
  picture.decode();
  TComSlice* slice = picture.pic().getSlice(0);
  slice->setSliceType(I_SLICE);
  slice->setSliceQp(kQp);
  slice->setVPS(vps.get());
  slice->setLayerId(1);
  slice->setIsDepth(true);
  slice->deriveSlice3dToolFlags();
  ASSERT_TRUE(slice->getIntraContourFlag());
  slice->buildIvPicTable(&ivPicLists);
  ASSERT_EQ(slice->getTexturePic(), &texture.pic());

  const int offsets[2] = {-9, 21};
  DepthCuWriter writer;
  writer.contourSdcCu(offsets[0], offsets[1], true);
  std::vector<uint8_t> data = writer.finish();
  TComInputBitstream bitstream(&data);
  SliceDecoding decoding;
  decoding.prediction.allocWorkBuffers();
  decoding.trQuant.init(32);
  decoding.cu.create();
  decoding.gop.decodeSlice(&bitstream, &picture.pic());
  ASSERT_EQ(picture.ctu(0)->getLumaIntraDir(0), DIM_OFFSET + 1);
  ASSERT_TRUE(picture.ctu(0)->getSDCFlag(0));

  // Every block predicts 128 in both segments (no neighbour outside the CU; inside it, the
  // blocks' predictions), so each sample is 128 plus the offset of its segment.
  const TComPicYuv* rec = picture.pic().getPicYuvRec();
  const int stride = rec->getStride();
  for (int by = 0; by < 32; by += 16) {
    for (int bx = 0; bx < 32; bx += 16) {
      auto t = [&](int x, int y) { return tex->getLumaAddr()[(by + y) * texStride + bx + x]; };
      const int threshold = (t(0, 0) + t(15, 0) + t(0, 15) + t(15, 15)) >> 2;
      for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
          const int segment = t(x, y) > threshold ? 1 : 0;
          ASSERT_EQ(rec->getLumaAddr()[(by + y) * stride + bx + x], 128 + offsets[segment])
              << "block (" << bx << ", " << by << ") sample " << x << "," << y;
        }
      }
    }
  }
  for (int i = 0; i < 16; i++) ASSERT_EQ(rec->getCbAddr()[i], 128);
  g_addCuDepth = addDepth;
}
