// Slice segment headers written bit by bit: long-term entries, entry points with
// emulation prevention, BLA and I-slice rules, and the range checks of every count.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ParamSetTestUtil.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"
#include "TLibDecoder/TDecCAVLC.h"
#include "TLibDecoder/TDecGlobals.h"
#include "TestBitWriter.h"
#include "VpsTestBuilder.h"

namespace {

// Parameter sets of a corpus stream (416x240, 64x64 CTUs, 7 x 4 CTUs), simplified so
// that a test knows every header bit that follows.
class SliceSyntaxTest : public testing::Test {
protected:
  // Keeps the last VPS, SPS and PPS found in the stream, then switches off the optional tools
  // whose flags would add bits to a slice header. The bit helpers below rely on exactly this
  // setup, so re-enabling a tool here would shift the bits that the tests write by hand.
  void SetUp() override {
    paramset_test::ensureRomTables();
    for (auto& bytes : paramset_test::readAllNalUnits(paramset_test::streamPath("ra_b3_pyramid_md5.hevc"))) {
      const int type = paramset_test::nalUnitTypeOf(bytes);
      // The three parameter set types have consecutive NAL unit type values, so one range check
      // skips slices, SEI and the rest.
      if (type < NAL_UNIT_VPS || type > NAL_UNIT_PPS) continue;
      paramset_test::ReadNal rn(bytes);
      TDecCavlc cavlc;
      cavlc.setBitstream(rn.nalu.m_bitstream.get());
      if (type == NAL_UNIT_VPS) {
        m_vps = std::make_shared<TComVPS>();
        cavlc.parseVideoParameterSet(m_vps.get());
      } else if (type == NAL_UNIT_SPS) {
        m_sps = std::make_shared<TComSPS>();
        cavlc.parseSeqParameterSet(m_sps.get());
      } else {
        m_pps = std::make_shared<TComPPS>();
        // The PPS parser takes the VPS, so the stream has to deliver its VPS first.
        cavlc.parsePicParameterSet(m_pps.get(), m_vps.get());
      }
    }
    // The fatal assertion keeps the setters below from going through a null pointer when the
    // stream lacks one of the sets.
    ASSERT_TRUE(m_vps && m_sps && m_pps);
    // The 64-sample CTU gives 7 x 4 = 28 CTUs, the count on which the slice address case further
    // down depends.
    ASSERT_EQ(m_sps->getMaxCUWidth(), 64u);
    // Four bits make the POC LSBs wrap at 16, and trailStart() writes exactly that many.
    m_sps->setBitsForPOC(4);
    m_sps->setTMVPFlagsPresent(false);
    m_sps->setUseSAO(false);
    m_sps->setLongTermRefsPresent(false);
    m_pps->setUseWP(false);
    m_pps->setWPBiPred(false);
    m_pps->setEntropyCodingSyncEnabledFlag(false);
    m_pps->setTilesEnabledFlag(false);
    m_pps->setLoopFilterAcrossSlicesEnabledFlag(false);
    m_pps->setListsModificationPresentFlag(false);
    m_pps->setCabacInitPresentFlag(false);
    m_pps->setDeblockingFilterControlPresentFlag(false);
    m_pps->setSliceChromaQpFlag(false);
    // With one active reference by default, a P slice that leaves the override flag at 0 has a
    // single entry in list 0.
    m_pps->setNumRefIdxL0DefaultActive(1);
    m_pps->setNumRefIdxL1DefaultActive(1);
    // The manager receives shared pointers, so a test can still change m_sps or m_pps after
    // SetUp() and the next parse works with the changed values. Headers select the PPS by id 0.
    m_psm.storePrefetchedVPS(0, m_vps);
    m_psm.storePrefetchedSPS(m_sps->getSPSId(), m_sps);
    m_psm.storePrefetchedPPS(m_pps->getPPSId(), m_pps);
    // This global outlives a test, so it is reset for each one. 32 has LSBs 0, hence POC LSBs of 5
    // give picture 37.
    g_prevTid0Poc = 32;
  }

  // Parses the unit (header bits in w, then rbsp trailing bits or the given slice data).
  std::unique_ptr<TComSlice> parse(int nalUnitType, TestBitWriter& w, const std::vector<uint8_t>* data = nullptr,
                                   int tid = 0, int layerId = 0) {
    std::vector<uint8_t> rbsp;
    if (data) {
      // This appends the alignment bits to the caller's writer, so a writer serves for one parse
      // only. The slice data has to start on a byte boundary for the entry points to count whole
      // bytes.
      w.flag(true).alignZero();  // byte_alignment()
      rbsp = w.data();
      rbsp.insert(rbsp.end(), data->begin(), data->end());
    } else {
      w.flag(true).alignZero();
      rbsp = w.data();
      rbsp.push_back(0x80);  // a byte of slice data
    }
    m_unit = TestBitWriter::nalUnit(nalUnitType, layerId, tid, rbsp);
    // The parser takes a raw pointer to the bitstream owned by rn, so rn has to live until the
    // header has been read.
    paramset_test::ReadNal rn(m_unit);
    auto slice = std::make_unique<TComSlice>();
    slice->resetForNewSlice();
    // Type, temporal layer and layer id come from the NAL unit header, not from the bits in w.
    // They are set before parsing because they decide what is read: an IDR slice, for instance,
    // carries no POC LSBs in the base layer.
    slice->setNalUnitType(nalUnitType);
    slice->setTLayer(tid);
    slice->setLayerId(layerId);
    m_cavlc.setBitstream(rn.nalu.m_bitstream.get());
    m_cavlc.parseSliceSegmentHeader(slice.get(), &m_psm, 0);
    return slice;
  }

  // first_slice_segment_in_pic_flag, pps id, slice_type and the POC LSBs of a trailing picture.
  static void trailStart(TestBitWriter& w, int sliceType, int pocLsb) { w.flag(true).ue(0).ue(sliceType).u(pocLsb, 4); }
  // One negative short-term picture at -1, used.
  static void oneNegative(TestBitWriter& w) { w.flag(false).ue(1).ue(0).ue(0).flag(true); }
  // The P-slice part with PPS defaults: no override, five_minus_max_num_merge_cand 0,
  // then slice_qp_delta 0.
  static void pTail(TestBitWriter& w) { w.flag(false).ue(0).se(0); }

  std::shared_ptr<TComVPS> m_vps;
  std::shared_ptr<TComSPS> m_sps;
  std::shared_ptr<TComPPS> m_pps;
  ParameterSetManagerDecoder m_psm;
  // A member rather than a local of parse(), because the camera parameter test reads values back
  // from it after the slice has been parsed.
  TDecCavlc m_cavlc;
  std::vector<uint8_t> m_unit;
};

TEST_F(SliceSyntaxTest, LongTermEntriesFromTheSpsAndTheHeader) {
  m_sps->setLongTermRefsPresent(true);
  // Two candidates make lt_idx_sps one bit wide. With none, num_long_term_sps would not be sent at
  // all.
  m_sps->setNumLongTermRefPicSPS(2);
  m_sps->setLtRefPicPocLsbSps(0, 5);
  m_sps->setUsedByCurrPicLtSPSFlag(0, true);
  m_sps->setLtRefPicPocLsbSps(1, 9);
  m_sps->setUsedByCurrPicLtSPSFlag(1, false);
  TestBitWriter w;
  trailStart(w, P_SLICE, 5);  // POC 37 after 32
  oneNegative(w);
  w.ue(2).ue(1);                          // num_long_term_sps, num_long_term_pics
  w.u(0, 1).flag(true).ue(1);             // lt_idx_sps 0, delta_poc_msb_cycle_lt 1
  w.u(1, 1).flag(true).ue(2);             // lt_idx_sps 1, cycle 2 (accumulates to 3)
  // The MSB cycle is coded as a difference to the previous entry, but the first entry sent in the
  // header starts afresh. The cycles are therefore 1, 1 + 2 = 3 and 5, not 8.
  w.u(5, 4).flag(true).flag(true).ue(5);  // poc_lsb_lt 5, used, cycle 5 (restarts)
  pTail(w);
  auto s = parse(NAL_UNIT_CODED_SLICE_TRAIL_R, w);
  EXPECT_EQ(s->getPOC(), 37);
  const TComReferencePictureSet* rps = s->getRPS();
  ASSERT_EQ(rps->getNumberOfPictures(), 4);
  EXPECT_EQ(rps->getNumberOfLongtermPictures(), 3);
  // Entries fill the set from its end; DeltaPocMsbCycleLt 1, 3 and 5.
  EXPECT_EQ(rps->getPOC(3), 37 - 1 * 16 - 5 + 5);
  // A long-term POC is the current POC minus cycle * 16, minus the current LSBs, plus the entry's
  // own LSBs. Here that is 37 - 48 - 5 + 9 = -7; the other two entries give 21 and -43.
  EXPECT_EQ(rps->getPOC(2), 37 - 3 * 16 - 5 + 9);
  EXPECT_EQ(rps->getPOC(1), 37 - 5 * 16 - 5 + 5);
  EXPECT_EQ(rps->getDeltaPOC(3), rps->getPOC(3) - 37);
  EXPECT_TRUE(rps->getUsed(3));
  EXPECT_FALSE(rps->getUsed(2));
  EXPECT_TRUE(rps->getUsed(1));
  for (int j = 1; j <= 3; j++) EXPECT_TRUE(rps->getCheckLTMSBPresent(j));
  // The short-term picture keeps index 0, in front of the three long-term ones.
  EXPECT_EQ(rps->getDeltaPOC(0), -1);
}

TEST_F(SliceSyntaxTest, LongTermPocFromItsMsbCycle) {
  m_sps->setLongTermRefsPresent(true);
  TestBitWriter w;
  trailStart(w, P_SLICE, 5);  // POC 37
  oneNegative(w);
  w.ue(1);                                // num_long_term_pics (no SPS candidates: no num_long_term_sps)
  w.u(5, 4).flag(true).flag(true).ue(2);  // PocLsbLt 5, DeltaPocMsbCycleLt 2
  pTail(w);
  auto s = parse(NAL_UNIT_CODED_SLICE_TRAIL_R, w);
  // 37 - 2 * 16 - 5 + 5 = 5, which lies 32 pictures before the current one.
  EXPECT_EQ(s->getRPS()->getPOC(1), 5);
  EXPECT_EQ(s->getRPS()->getDeltaPOC(1), -32);

  // Without MSB information the entry keeps its LSBs.
  TestBitWriter v;
  // The first parse moved the POC base to 37, whose LSBs are 5 as well, so this slice is picture
  // 37 again.
  trailStart(v, P_SLICE, 5);
  oneNegative(v);
  // The two flags are used_by_curr_pic_lt and delta_poc_msb_present_flag. With the second one at
  // 0, no cycle follows.
  v.ue(1).u(11, 4).flag(false).flag(false);
  pTail(v);
  auto t = parse(NAL_UNIT_CODED_SLICE_TRAIL_R, v);
  EXPECT_EQ(t->getRPS()->getPOC(1), 11);
  EXPECT_FALSE(t->getRPS()->getCheckLTMSBPresent(1));
  EXPECT_FALSE(t->getRPS()->getUsed(1));
}

TEST_F(SliceSyntaxTest, TileEntryPointsAreCountedWithoutEmulationPrevention) {
  m_pps->setTilesEnabledFlag(true);
  // Two columns and two rows make four tiles, so a slice over the whole picture has up to three
  // entry points.
  m_pps->setNumTileColumnsMinus1(1);
  m_pps->setNumTileRowsMinus1(1);
  m_pps->setTileUniformSpacingFlag(true);
  TestBitWriter w;
  w.flag(true).flag(false).ue(0).ue(I_SLICE);     // IDR: no_output_of_prior_pics_flag, no POC, no RPS
  w.se(0);                                        // slice_qp_delta
  // offset_len_minus1 of 9 gives 10-bit fields, and each field holds the size minus 1, so 99 means
  // 100 bytes.
  w.ue(3).ue(9).u(99, 10).u(199, 10).u(299, 10);  // three entry points of 100, 200, 300 bytes as sent
  // Slice data: the second sub-stream holds 00 00 01, which is sent as 00 00 03 01.
  std::vector<uint8_t> data(100 + 199 + 300 + 20, 0x5a);
  // Bytes 100 to 298 belong to the second sub-stream, so the pattern at 150 costs that one an
  // extra byte when sent: 199 bytes of data become 200.
  data[150] = 0;
  data[151] = 0;
  data[152] = 1;
  auto s = parse(NAL_UNIT_CODED_SLICE_IDR_W_RADL, w, &data);
  EXPECT_EQ(s->getNumEntryPointOffsets(), 3);
  // The locations are running sums over the data with the prevention byte removed: 100, then 100 +
  // 199 = 299, then 299 + 300 = 599. Summing the sent sizes would give 300 and 600 and miss the
  // sub-stream starts.
  EXPECT_EQ(s->getTileByteLocations(), (std::vector<uint32_t>{100, 299, 599}));
  EXPECT_TRUE(s->getSubstreamSizes().empty());
}

TEST_F(SliceSyntaxTest, WavefrontEntryPointsGiveSubstreamSizesInBits) {
  m_pps->setEntropyCodingSyncEnabledFlag(true);
  TestBitWriter w;
  w.flag(true).flag(false).ue(0).ue(I_SLICE).se(0);
  // Two entry points with 8-bit fields: 9 and 19 stand for 10 and 20 bytes.
  w.ue(2).ue(7).u(9, 8).u(19, 8);
  std::vector<uint8_t> data(40, 0x5a);
  auto s = parse(NAL_UNIT_CODED_SLICE_IDR_W_RADL, w, &data);
  // 10 and 20 bytes become 80 and 160 bits. The third sub-stream has no entry, as it takes the
  // remaining 10 bytes of the data.
  EXPECT_EQ(s->getSubstreamSizes(), (std::vector<uint32_t>{80, 160}));
  EXPECT_TRUE(s->getTileByteLocations().empty());
}

TEST_F(SliceSyntaxTest, BlaReadsItsSetAndDiscardsIt) {
  m_sps->setTMVPFlagsPresent(true);
  TestBitWriter w;
  w.flag(true).flag(false).ue(0).ue(I_SLICE).u(7, 4);  // BLA: no_output_of_prior_pics_flag, POC LSBs
  oneNegative(w);
  w.flag(true);  // slice_temporal_mvp_enabled_flag is still read
  w.se(0);
  auto s = parse(NAL_UNIT_CODED_SLICE_BLA_W_LP, w);
  // A BLA picture drops the POC MSBs. With the base of 32 from SetUp(), an ordinary trailing
  // picture with LSBs 7 would be 39.
  EXPECT_EQ(s->getPOC(), 7);
  // The set still has to be parsed to reach the bits behind it, but a BLA picture refers to
  // nothing before it, so the result is empty.
  EXPECT_EQ(s->getRPS()->getNumberOfPictures(), 0);
  EXPECT_TRUE(s->getEnableTMVPFlag());
  // An I slice reads no merge count: the value of the reset slice object stays.
  EXPECT_EQ(s->getMaxNumMergeCand(), 6);
}

TEST_F(SliceSyntaxTest, OneSpsSetNeedsNoIndexBits) {
  // The index takes Ceil(Log2(number of sets)) bits, which is 0 for a single set.
  m_sps->getRPSList()->create(1);
  TComReferencePictureSet* set = m_sps->getRPSList()->getReferencePictureSet(0);
  set->setNumberOfNegativePictures(2);
  set->setNumberOfPictures(2);
  set->setDeltaPOC(0, -1);
  set->setDeltaPOC(1, -4);
  set->setUsed(0, true);
  set->setUsed(1, true);
  TestBitWriter w;
  trailStart(w, P_SLICE, 5);
  w.flag(true);  // short_term_ref_pic_set_sps_flag, no idx bits
  pTail(w);
  auto s = parse(NAL_UNIT_CODED_SLICE_TRAIL_R, w);
  // Even a set chosen from the SPS is reached through the slice's own local set, not through a
  // pointer into the SPS list.
  EXPECT_EQ(s->getRPS(), s->getLocalRPS());
  EXPECT_EQ(s->getRPS()->getNumberOfPictures(), 2);
  EXPECT_EQ(s->getRPS()->getDeltaPOC(1), -4);
  // Five minus the coded value 0. The single reference below is the PPS default, since pTail()
  // sends no override.
  EXPECT_EQ(s->getMaxNumMergeCand(), 5);
  EXPECT_EQ(s->getNumRefIdx(0), 1);
}

TEST_F(SliceSyntaxTest, PocDerivationWrapsTheLsbs) {
  TestBitWriter w;
  g_prevTid0Poc = 30;  // LSBs 14 of 16
  // LSBs fall from 14 to 1, a drop of at least half the range of 16, so the MSB part steps up from
  // 16 to 32 and the POC is 33.
  trailStart(w, P_SLICE, 1);
  oneNegative(w);
  pTail(w);
  auto s = parse(NAL_UNIT_CODED_SLICE_TRAIL_R, w);
  EXPECT_EQ(s->getPOC(), 33);
  EXPECT_EQ(g_prevTid0Poc, 33);
  // A sub-layer non-reference picture does not move the base.
  TestBitWriter v;
  // Now the base is 33 with LSBs 1. A rise to 15 exceeds half the range, so the MSB part steps
  // down from 32 to 16 and the POC is 31.
  trailStart(v, P_SLICE, 15);
  oneNegative(v);
  pTail(v);
  auto t = parse(NAL_UNIT_CODED_SLICE_TRAIL_N, v);
  EXPECT_EQ(t->getPOC(), 31);
  EXPECT_EQ(g_prevTid0Poc, 33);
}

TEST_F(SliceSyntaxTest, WeightTableWithChromaOffsets) {
  m_pps->setUseWP(true);
  TestBitWriter w;
  trailStart(w, P_SLICE, 5);
  oneNegative(w);
  // pTail() can't be used here, because the weight table sits between the override flag and the
  // merge candidate count.
  w.flag(false);                    // num_ref_idx_active_override_flag
  w.ue(6).se(-2);                   // luma denominator 6, chroma 4
  w.flag(true).flag(true);          // luma and chroma weights of reference 0
  // Weights are sent as differences to 1 << denominator: 64 - 3 = 61 for luma, and 16 + 5 = 21 and
  // 16 - 7 = 9 for chroma with its denominator of 6 - 2 = 4.
  w.se(-3).se(-20);                 // luma: weight 61, offset -20
  w.se(5).se(-100).se(-7).se(300);  // Cb: weight 21, Cr: weight 9
  w.ue(0).se(0);
  auto s = parse(NAL_UNIT_CODED_SLICE_TRAIL_R, w);
  const WPScalingParam* wp = s->getWpScaling(0, 0);
  EXPECT_EQ(wp[0].iWeight, 61);
  EXPECT_EQ(wp[0].iOffset, -20);
  EXPECT_EQ(wp[0].o, -20);
  EXPECT_EQ(wp[1].iWeight, 21);
  // A chroma offset is predicted from the weight: 128 - 100 - 168 = -140, clipped to -128. For Cr,
  // 128 + 300 - 72 = 356 is clipped to 127.
  EXPECT_EQ(wp[1].iOffset, Clip3(-128, 127, 128 - 100 - ((128 * 21) >> 4)));
  EXPECT_EQ(wp[2].iWeight, 9);
  EXPECT_EQ(wp[2].iOffset, 127);  // clipped
  EXPECT_EQ(wp[1].shift, 4);
  // A P slice sends no weights for list 1.
  EXPECT_FALSE(s->getWpScaling(0, 1)[0].bPresentFlag);
}

TEST_F(SliceSyntaxTest, CameraParametersOfTheSliceHeader) {
  // Two texture views without inter-layer dependency; view 1 sends its camera
  // parameters in slice headers.
  vpstest::VpsDesc d;
  d.ext3d = true;
  d.camPars = {{-1}};
  std::shared_ptr<TComVPS> vps(vpstest::parseVps(d).release());
  ASSERT_TRUE(vps->getCpInSliceSegmentHeaderFlag(1));
  // Replaces the stream's VPS under id 0, while the SPS and PPS stay those of SetUp().
  m_psm.storePrefetchedVPS(0, vps);
  TestBitWriter w;
  // An IDR picture of a layer with poc_lsb_not_present_flag: no POC LSBs.
  ASSERT_TRUE(vps->getPocLsbNotPresentFlag(1));
  w.flag(true).flag(false).ue(0).ue(I_SLICE);
  w.se(0);                             // slice_qp_delta
  // The inverse values are coded as differences to the negated forward ones, so the parser
  // subtracts: -290 - (-300) = 10 and -20 - 12 = -32.
  w.se(-300).se(12).se(-290).se(-20);  // cp_scale, cp_off, inverse scale + scale, inverse offset + offset
  auto s = parse(NAL_UNIT_CODED_SLICE_IDR_W_RADL, w, nullptr, 0, 1);
  EXPECT_EQ(s->getViewIndex(), 1);
  EXPECT_EQ(s->getViewId(), 5);
  EXPECT_EQ(s->getCodedScale(0), -300);
  EXPECT_EQ(s->getCodedOffset(0), 12);
  EXPECT_EQ(s->getInvCodedScale(0), 10);
  EXPECT_EQ(s->getInvCodedOffset(0), -32);
  // The parser keeps the same values in a table indexed by view pair: [0][1] holds the forward
  // scale and [1][0] the inverse one.
  EXPECT_EQ(m_cavlc.getCodedScale()[0][1], -300);
  EXPECT_EQ(m_cavlc.getCodedScale()[1][0], 10);
  // The depth-to-disparity tables take the slice's values.
  s->setViewSynthesisPredFlag(true);
  s->setDepthToDisparityLUTs();
  // (2048 + 12 * 256 - 300 * 200) >> 12 rounds towards minus infinity.
  EXPECT_EQ(s->getDepthToDisparityB(0)[200], -14);
  // The sum is -4144, just below -4096, so the shift gives -2.
  EXPECT_EQ(s->getDepthToDisparityF(0)[200], (2048 + 10 * 200 - 32 * 256) >> 12);
}

// Truncated slice segment headers end the run with a message, never worse.
TEST(SliceSyntax, TruncatedHeadersEndTheRunInOrder) {
  paramset_test::ensureRomTables();
  ParameterSetManagerDecoder psm;
  TDecCavlc cavlc;
  int checked = 0;
  for (auto& bytes : paramset_test::readAllNalUnits(paramset_test::streamPath("ra_b3_pyramid_md5.hevc"))) {
    const int type = paramset_test::nalUnitTypeOf(bytes);
    paramset_test::ReadNal rn(bytes);
    cavlc.setBitstream(rn.nalu.m_bitstream.get());
    if (type == NAL_UNIT_VPS) {
      auto vps = std::make_shared<TComVPS>();
      cavlc.parseVideoParameterSet(vps.get());
      psm.storePrefetchedVPS(vps->getVPSId(), vps);
      continue;
    }
    if (type == NAL_UNIT_SPS) {
      auto sps = std::make_shared<TComSPS>();
      cavlc.parseSeqParameterSet(sps.get());
      psm.storePrefetchedSPS(sps->getSPSId(), sps);
      continue;
    }
    if (type == NAL_UNIT_PPS) {
      auto pps = std::make_shared<TComPPS>();
      // The VPS has only been stored as prefetched at this point, so the lookup has to cover
      // pending sets too.
      cavlc.parsePicParameterSet(pps.get(), psm.getPendingOrStoredVps(0));
      psm.storePrefetchedPPS(pps->getPPSId(), pps);
      continue;
    }
    // Four slices are enough, since each one starts a child process for every truncated length.
    if (!isSliceNalUnitType(type) || checked >= 4) continue;
    checked++;
    // Parses one unit into a new slice and returns how many bytes the reader had consumed after
    // the header. The unit is taken by value, so a shortened copy can be passed in.
    auto parseUnit = [&](std::vector<uint8_t> unit) {
      paramset_test::ReadNal r(unit);
      TComSlice slice;
      slice.resetForNewSlice();
      slice.setNalUnitType(r.nalu.m_nalUnitType);
      cavlc.setBitstream(r.nalu.m_bitstream.get());
      cavlc.parseSliceSegmentHeader(&slice, &psm, 0);
      return r.nalu.m_bitstream->getByteLocation();
    };
    // The whole unit has to parse first: this shows that the header is valid and gives the upper
    // limit for the cuts.
    const uint32_t headerBytes = parseUnit(bytes);
    // Two bytes are the NAL unit header itself, so the shortest cut leaves no slice header bits.
    for (uint32_t len = 2; len < headerBytes; len++) {
      SCOPED_TRACE(len);
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + len);
      // The statement runs in a child process, so the exit doesn't stop the test and the parser
      // state here stays as it was.
      EXPECT_EXIT(parseUnit(cut), testing::ExitedWithCode(2), "check failed");
    }
  }
  // Without this check a stream with no slices would pass without testing a single cut.
  EXPECT_EQ(checked, 4);
}

struct BadHeader {
  const char* name;
  int nalUnitType;
  // May be null when the simplified parameter sets of the fixture already fit the case.
  std::function<void(TComSPS&, TComPPS&)> setup;
  std::function<void(TestBitWriter&)> bits;
  // A regular expression matched against the error output, which is why brackets, parentheses and
  // plus signs are escaped in the cases.
  const char* message;
  bool pad = true;  // header bits of a valid unit follow the bad value
};

TEST_F(SliceSyntaxTest, OutOfRangeValuesEndTheRun) {
  const std::vector<BadHeader> cases = {
      {"slice_type 3", NAL_UNIT_CODED_SLICE_TRAIL_R, nullptr, [](TestBitWriter& w) { w.flag(true).ue(0).ue(3); },
       "slice_type = 3 exceeds 2"},
      {"slice address beyond the picture", NAL_UNIT_CODED_SLICE_TRAIL_R, nullptr,
       [](TestBitWriter& w) { w.flag(false).ue(0).u(28, 5); }, "slice_segment_address = 28 in a picture of 28 CTUs"},
      {"PPS id 64", NAL_UNIT_CODED_SLICE_TRAIL_R, nullptr, [](TestBitWriter& w) { w.flag(true).ue(64); },
       "slice_pic_parameter_set_id = 64"},
      {"missing PPS", NAL_UNIT_CODED_SLICE_TRAIL_R, nullptr, [](TestBitWriter& w) { w.flag(true).ue(5); }, "pps!=0"},
      {"16 active references", NAL_UNIT_CODED_SLICE_TRAIL_R, nullptr,
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         oneNegative(w);
         // The override flag is set and 15 stands for 16 references, one more than the limit of
         // 15.
         w.flag(true).ue(15);
       },
       "num_ref_idx_l0_active_minus1 = 15 exceeds 14"},
      {"collocated_ref_idx beyond the list", NAL_UNIT_CODED_SLICE_TRAIL_R,
       [](TComSPS& sps, TComPPS&) { sps.setTMVPFlagsPresent(true); },
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         oneNegative(w);
         // collocated_ref_idx is sent only with more than one active reference, so the override
         // first raises the count to two; valid values are then 0 and 1.
         w.flag(true).flag(true).ue(1).ue(2);  // TMVP on, two references, collocated_ref_idx 2
       },
       "collocated_ref_idx = 2 with 2 references"},
      {"short_term_ref_pic_set_idx beyond the SPS sets", NAL_UNIT_CODED_SLICE_TRAIL_R,
       [](TComSPS& sps, TComPPS&) { sps.getRPSList()->create(3); },
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         // Three sets need a 2-bit index, which leaves the value 3 expressible but without a set.
         w.flag(true).u(3, 2);
       },
       "short_term_ref_pic_set_idx = 3 with 3 sets"},
      {"17 short-term pictures", NAL_UNIT_CODED_SLICE_TRAIL_R, nullptr,
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         // 10 negative and 7 positive pictures make 17, although neither count exceeds 16 on its
         // own.
         w.flag(false).ue(10).ue(7);
       },
       "num_negative_pics \\+ num_positive_pics"},
      {"long-term entries beyond 16", NAL_UNIT_CODED_SLICE_TRAIL_R,
       [](TComSPS& sps, TComPPS&) { sps.setLongTermRefsPresent(true); },
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         oneNegative(w);
         // Without SPS candidates this is num_long_term_pics. Sixteen would fit alone, but the
         // short-term picture makes 17.
         w.ue(16);
       },
       "1 short-term and 16 long-term reference pictures exceed 16"},
      {"lt_idx_sps beyond the candidates", NAL_UNIT_CODED_SLICE_TRAIL_R,
       [](TComSPS& sps, TComPPS&) {
         sps.setLongTermRefsPresent(true);
         sps.setNumLongTermRefPicSPS(3);
       },
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         oneNegative(w);
         // One entry from the SPS and none from the header, then an index of 2 bits for three
         // candidates.
         w.ue(1).ue(0).u(3, 2);
       },
       "lt_idx_sps = 3 with 3 candidates"},
      {"list_entry beyond NumPicTotalCurr", NAL_UNIT_CODED_SLICE_TRAIL_R,
       [](TComSPS&, TComPPS& pps) { pps.setListsModificationPresentFlag(true); },
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         w.flag(false).ue(3).ue(0).ue(0).flag(true).ue(0).flag(true).ue(0).flag(true);  // three used pictures
         w.flag(false);         // no override: one active reference
         // The first bit is the list modification flag. Three used pictures give 2-bit entries, of
         // which 0 to 2 are valid.
         w.flag(true).u(3, 2);  // list_entry_l0[0] = 3
       },
       "list_entry_l0\\[0\\] = 3 with NumPicTotalCurr 3"},
      {"no merge candidate", NAL_UNIT_CODED_SLICE_TRAIL_R, nullptr,
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         oneNegative(w);
         // The merge count is five minus this value, so 5 leaves 0.
         w.flag(false).ue(5);
       },
       "leaves no merge candidate"},
      {"slice QP above 51", NAL_UNIT_CODED_SLICE_TRAIL_R, nullptr,
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         oneNegative(w);
         // slice_qp_delta is added to the initial QP of the PPS, and the sum is what gets checked.
         w.flag(false).ue(0).se(26);
       },
       "getSliceQp\\(\\) <= 51"},
      {"more entry points than tiles", NAL_UNIT_CODED_SLICE_IDR_W_RADL,
       [](TComSPS&, TComPPS& pps) {
         pps.setTilesEnabledFlag(true);
         // Two tiles allow a single entry point, and the header sends 2.
         pps.setNumTileColumnsMinus1(1);
         pps.setTileUniformSpacingFlag(true);
       },
       [](TestBitWriter& w) { w.flag(true).flag(false).ue(0).ue(I_SLICE).se(0).ue(2); },
       "num_entry_point_offsets = 2 exceeds 1"},
      {"entry points beyond the slice data", NAL_UNIT_CODED_SLICE_IDR_W_RADL,
       [](TComSPS&, TComPPS& pps) { pps.setEntropyCodingSyncEnabledFlag(true); },
       [](TestBitWriter& w) { w.flag(true).flag(false).ue(0).ue(I_SLICE).se(0).ue(2).ue(7).u(0, 8).u(0, 8); },
       "entry points reach byte 1 of 1 bytes", false},
      {"offset_len_minus1 32", NAL_UNIT_CODED_SLICE_IDR_W_RADL,
       [](TComSPS&, TComPPS& pps) { pps.setEntropyCodingSyncEnabledFlag(true); },
       [](TestBitWriter& w) { w.flag(true).flag(false).ue(0).ue(I_SLICE).se(0).ue(1).ue(32); },
       "offset_len_minus1 = 32 exceeds 31"},
      {"weight denominator 8", NAL_UNIT_CODED_SLICE_TRAIL_R, [](TComSPS&, TComPPS& pps) { pps.setUseWP(true); },
       [](TestBitWriter& w) {
         trailStart(w, P_SLICE, 5);
         oneNegative(w);
         w.flag(false).ue(8);
       },
       "uiLog2WeightDenomLuma <= 7"},
  };
  for (const BadHeader& c : cases) {
    SCOPED_TRACE(c.name);
    // Setup and parsing both run in the child process, so the changes a case makes to m_sps and
    // m_pps don't reach the next case.
    EXPECT_EXIT(
        {
          if (c.setup) c.setup(*m_sps, *m_pps);
          TestBitWriter w;
          c.bits(w);
          // Padding so that every case fails on its own value, not on a truncated unit.
          if (c.pad) {
            // The padding lands before the alignment bits and the one data byte that parse() adds.
            // The entry point case goes without it, because the extra bytes would count as slice
            // data and change the length its message reports.
            for (int i = 0; i < 8; i++) w.u(0x5a, 8);
          }
          parse(c.nalUnitType, w);
        },
        testing::ExitedWithCode(2), c.message);
  }
}

}  // namespace
