// Slice-data decoding of whole slice segments: the sub-stream split from the entry points
// of the slice header, tiles inside one sub-stream, wavefront sub-streams, and the checks
// on entry points and sub-stream counts. The slice data is written with the test CABAC
// encoder: every CTU of 16x16 is one intra CU with no residual.
#include <gtest/gtest.h>

#include <vector>

#include "CodingUnitTestPicture.h"
#include "SliceDecodingChain.h"
#include "TLibCommon/ContextTables.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComTrQuant.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecCu.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecGop.h"
#include "TLibDecoder/TDecSbac.h"
#include "TLibDecoder/TDecSlice.h"
#include "TestCabacEncoder.h"
#include "VpsTestBuilder.h"

namespace {

const int kQp = 30;

// One sub-stream of CTUs, each a 16x16 intra CU (no split, first most probable mode, DM
// chroma, no coded blocks) followed by end_of_slice_segment_flag.
class CtuWriter {
public:
  CtuWriter() : m_enc(m_bits) {
    init(m_split, INIT_SPLIT_CU_FLAG);
    init(m_prevIntra, INIT_PREV_INTRA_LUMA_PRED_FLAG);
    init(m_chroma, INIT_INTRA_CHROMA_PRED_MODE);
    init(m_cbf, INIT_CBF);
    init(m_skipIntra, INIT_SKIP_INTRA_FLAG);
    init(m_skipIntraMode, INIT_SKIP_INTRA_MODE);
  }
  // A depth CU in the depth intra skip mode `mode`, ending the slice segment.
  void depthIntraSkipCtu(uint32_t mode) {
    m_enc.encodeDecision(m_split[0], 0);
    m_enc.encodeDecision(m_skipIntra[0], 1);
    m_enc.encodeDecision(m_skipIntraMode[0], mode);
    m_enc.encodeTerminate(1);
  }
  void ctu(bool last) {
    m_enc.encodeDecision(m_split[0], 0);                     // split_cu_flag (neighbours at depth 0: context 0)
    m_enc.encodeDecision(m_prevIntra[0], 1);                 // prev_intra_luma_pred_flag
    m_enc.encodeBypassBins(0, 1);                            // mpm_idx 0
    m_enc.encodeDecision(m_chroma[0], 0);                    // intra_chroma_pred_mode 4 (DM)
    m_enc.encodeDecision(m_cbf[NUM_CBF_ROW_LENGTH + 0], 0);  // cbf_cb at depth 0
    m_enc.encodeDecision(m_cbf[NUM_CBF_ROW_LENGTH + 0], 0);  // cbf_cr
    m_enc.encodeDecision(m_cbf[1], 0);                       // cbf_luma at depth 0
    m_enc.encodeTerminate(last ? 1 : 0);                     // end_of_slice_segment_flag
  }
  // A dependent slice segment's writer: the contexts where `previous` ended, a new
  // arithmetic code word.
  void continueFrom(const CtuWriter& previous) {
    m_split = previous.m_split;
    m_prevIntra = previous.m_prevIntra;
    m_chroma = previous.m_chroma;
    m_cbf = previous.m_cbf;
  }
  // end_of_sub_stream_one_bit (after a CTU that did not end the segment) and alignment.
  std::vector<uint8_t> finish(bool endOfSubStream) {
    if (endOfSubStream) m_enc.encodeTerminate(1);
    m_bits.alignZero();
    return m_bits.getBytes();
  }

private:
  template <size_t N>
  static void init(std::vector<cabac_test::TestContext>& set, const uint8_t (&table)[NUM_CTX_INIT_ROWS][N]) {
    set.assign(N, cabac_test::TestContext());
    for (size_t i = 0; i < N; i++) set[i].init(table[I_SLICE][i], kQp);
  }
  cabac_test::TestBitWriter m_bits;
  cabac_test::TestCabacEncoder m_enc;
  std::vector<cabac_test::TestContext> m_split, m_prevIntra, m_chroma, m_cbf, m_skipIntra, m_skipIntraMode;
};

// Coding state of 16x16 CTUs over 4x4 units with 8x8 minimum CUs, 8-bit samples.
class SliceDecodingTest : public testing::Test {
protected:
  SliceDecodingTest() : m_geometry(16) {
    if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
    m_addDepth = g_addCuDepth;
    m_bitDepths[0] = g_lumaBitDepth;
    m_bitDepths[1] = g_chromaBitDepth;
    g_addCuDepth = 1;
    g_lumaBitDepth = g_chromaBitDepth = 8;
  }
  ~SliceDecodingTest() override {
    g_addCuDepth = m_addDepth;
    g_lumaBitDepth = m_bitDepths[0];
    g_chromaBitDepth = m_bitDepths[1];
  }

  // Picture of width x height with tile columns, slice 0 an I slice over all of it.
  void makePicture(int width, int height, int tileColumns, bool tiles, bool wpp) {
    m_picture = std::make_unique<TestPicture>(width, height, tileColumns);
    TComSPS& sps = m_picture->sps();
    sps.setLog2MinCodingBlockSize(3);
    sps.setQuadtreeTULog2MaxSize(4);
    sps.setQuadtreeTULog2MinSize(2);
    sps.setQuadtreeTUMaxDepthIntra(1);
    sps.setQuadtreeTUMaxDepthInter(1);
    sps.setMaxTrSize(16);
    TComPPS& pps = m_picture->pps();
    pps.setTilesEnabledFlag(tiles);
    pps.setEntropyCodingSyncEnabledFlag(wpp);
    pps.setNumSubstreams(wpp ? (height / 16) * tileColumns : 1);
    m_picture->decode();  // attaches the slice to every CTU
    TComSlice* slice = m_picture->pic().getSlice(0);
    slice->setSliceType(I_SLICE);
    slice->setSliceQp(kQp);
  }

  void decode(const std::vector<uint8_t>& data) {
    m_data = data;
    TComInputBitstream bitstream(&m_data);
    if (!m_decoding.cu.isCreated()) {
      m_decoding.prediction.allocWorkBuffers();
      m_decoding.trQuant.init(16);
      m_decoding.cu.create();
    }
    m_decoding.gop.decodeSlice(&bitstream, &m_picture->pic());
  }

  ScopedCtuGeometry m_geometry;
  std::unique_ptr<TestPicture> m_picture;
  SliceDecoding m_decoding;
  std::vector<uint8_t> m_data;
  int m_addDepth = 0;
  int m_bitDepths[2] = {8, 8};
};

// A 64x32 picture of 16x16 CTUs (four columns, two rows) with wavefronts on; slice 0 with
// one entry point whose sub-stream size is given, over `dataBytes` bytes of slice data.
void decodeWithEntryPoint(bool tiles, uint32_t entryBytes, uint32_t dataBytes) {
  ScopedCtuGeometry geometry(16);
  TestPicture picture(64, 32, tiles ? 2 : 1);
  picture.pps().setEntropyCodingSyncEnabledFlag(true);
  picture.pps().setTilesEnabledFlag(tiles);
  TComSlice* slice = picture.pic().getSlice(0);
  slice->setSPS(&picture.sps());
  slice->setPPS(&picture.pps());
  slice->setNumEntryPointOffsets(1);
  if (tiles) {
    // With tiles the header keeps the entry points as byte locations only.
    slice->getTileByteLocations().assign(1, entryBytes);
    slice->allocSubstreamSizes(0);
  } else {
    slice->allocSubstreamSizes(1);
    slice->getSubstreamSizes()[0] = entryBytes * 8;
  }
  std::vector<uint8_t> data(dataBytes, 0x55);
  TComInputBitstream bitstream(&data);
  SliceDecoding decoding;
  decoding.gop.decodeSlice(&bitstream, &picture.pic());
}

}  // namespace

TEST(SliceDecodingDeathTest, EntryPointsBeyondTheSliceDataEndTheRun) {
  EXPECT_EXIT(decodeWithEntryPoint(false, 21, 20), testing::ExitedWithCode(2), "entry points span 168 bits of 160");
  // Tiles and wavefronts together: the sizes come from the tile byte locations.
  EXPECT_EXIT(decodeWithEntryPoint(true, 40, 20), testing::ExitedWithCode(2), "entry points span 320 bits of 160");
}

TEST_F(SliceDecodingTest, TilesInOneSubStreamRestartAtEachTile) {
  // Two tiles side by side, no wavefronts, no entry points: the second tile starts after
  // the first one's end_of_sub_stream_one_bit, with fresh contexts.
  makePicture(32, 16, 2, true, false);
  CtuWriter tile0, tile1;
  tile0.ctu(false);
  std::vector<uint8_t> data = tile0.finish(true);
  tile1.ctu(true);
  const std::vector<uint8_t> second = tile1.finish(false);
  data.insert(data.end(), second.begin(), second.end());
  decode(data);
  TComSlice* slice = m_picture->pic().getSlice(0);
  const uint32_t P = m_picture->pic().getNumPartitionsInCtu();
  EXPECT_EQ(slice->getSliceSegmentCurEndAddr(), 2 * P);
  for (uint32_t ctu = 0; ctu < 2; ctu++) {
    EXPECT_TRUE(m_picture->ctu(ctu)->isIntra(0)) << ctu;
    EXPECT_EQ(m_picture->ctu(ctu)->getLumaIntraDir(0), 0) << ctu;  // planar: no neighbour across the tile
  }
  // No neighbour at all: every sample predicts as mid-grey.
  const TComPicYuv* rec = m_picture->pic().getPicYuvRec();
  EXPECT_EQ(rec->getLumaAddr()[17], 128);
  EXPECT_EQ(rec->getCbAddr()[9], 128);
}

TEST_F(SliceDecodingTest, WavefrontRowsComeFromTheirOwnSubStreams) {
  makePicture(16, 32, 1, false, true);
  CtuWriter row0, row1;
  row0.ctu(false);
  const std::vector<uint8_t> first = row0.finish(true);
  row1.ctu(true);
  std::vector<uint8_t> data = first;
  const std::vector<uint8_t> second = row1.finish(false);
  data.insert(data.end(), second.begin(), second.end());
  TComSlice* slice = m_picture->pic().getSlice(0);
  slice->setNumEntryPointOffsets(1);
  slice->allocSubstreamSizes(1);
  slice->getSubstreamSizes()[0] = static_cast<uint32_t>(first.size()) * 8;
  decode(data);
  EXPECT_EQ(slice->getSliceSegmentCurEndAddr(), 2 * m_picture->pic().getNumPartitionsInCtu());
  EXPECT_TRUE(m_picture->ctu(1)->isIntra(0));
}

TEST_F(SliceDecodingTest, WavefrontRowWithoutASubStreamEndsTheRun) {
  // Two CTU rows in a slice segment without entry points.
  makePicture(16, 32, 1, false, true);
  CtuWriter row0;
  row0.ctu(false);
  const std::vector<uint8_t> data = row0.finish(true);
  EXPECT_EXIT(decode(data), testing::ExitedWithCode(2), "needs sub-stream 1 of a slice segment with 1");
}

TEST_F(SliceDecodingTest, DependentSliceSegmentContinuesWithTheContextsOfThePreviousSegment) {
  // Segment 0: CTUs 0 to 2; dependent segment 1: CTU 3, parsed with the contexts segment 0
  // ended with.
  makePicture(64, 16, 1, false, false);
  m_picture->pps().setDependentSliceSegmentsEnabledFlag(true);
  m_picture->pic().allocateNewSlice();
  TComSlice* segment0 = m_picture->pic().getSlice(0);
  TComSlice* segment1 = m_picture->pic().getSlice(1);
  const uint32_t P = m_picture->pic().getNumPartitionsInCtu();
  segment1->setSPS(&m_picture->sps());
  segment1->setPPS(&m_picture->pps());
  segment1->setSliceType(I_SLICE);
  segment1->setSliceQp(kQp);
  segment1->setDependentSliceSegmentFlag(true);
  segment1->setSliceCurStartAddr(0);
  segment1->setSliceSegmentCurStartAddr(3 * P);

  CtuWriter first, second;
  for (int i = 0; i < 3; i++) first.ctu(i == 2);
  second.continueFrom(first);
  second.ctu(true);
  decode(first.finish(false));
  EXPECT_EQ(segment0->getSliceSegmentCurEndAddr(), 3 * P);
  m_picture->pic().setCurrSliceIdx(1);
  decode(second.finish(false));
  EXPECT_EQ(segment1->getSliceSegmentCurEndAddr(), 4 * P);
  EXPECT_TRUE(m_picture->ctu(3)->isIntra(0));
  EXPECT_EQ(m_picture->ctu(3)->getSlice(), segment1);
}

TEST_F(SliceDecodingTest, DepthIntraSkipWithoutNeighboursFillsFromMidGrey) {
  // A lone 16x16 depth CU: no neighbour sample, so the candidates are 128 and 129.
  vpstest::VpsDesc d = vpstest::textureAndDepthDesc();
  const std::unique_ptr<TComVPS> vps = vpstest::parseVps(d);
  for (uint32_t mode = 0; mode < 2; mode++) {
    SCOPED_TRACE(mode);
    makePicture(16, 16, 1, false, false);
    m_picture->sps().setSkipIntraEnabledFlag(1, true);
    TComSlice* slice = m_picture->pic().getSlice(0);
    slice->setVPS(vps.get());
    slice->setLayerId(1);
    slice->setIsDepth(true);
    slice->deriveSlice3dToolFlags();
    ASSERT_TRUE(slice->getDepthIntraSkipFlag());
    CtuWriter writer;
    writer.depthIntraSkipCtu(mode);
    decode(writer.finish(false));
    const TComPicYuv* rec = m_picture->pic().getPicYuvRec();
    EXPECT_EQ(rec->getLumaAddr()[0], 128 + static_cast<int>(mode));
    EXPECT_EQ(rec->getLumaAddr()[15 * rec->getStride() + 15], 128 + static_cast<int>(mode));
    EXPECT_EQ(rec->getCrAddr()[7], 128);
  }
}
