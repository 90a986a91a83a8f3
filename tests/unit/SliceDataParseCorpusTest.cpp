// Whole slices of single-slice corpus streams, parsed CU by CU through the entropy front
// end and the CABAC parser (SAO syntax included, no reconstruction, no motion
// derivation, which parsing does not depend on): every slice must end
// with end_of_slice_segment_flag exactly after its last CTU, each wavefront row with its
// end_of_subset_one_bit, and the stop patterns must be where the engine expects them.
// A single wrong binarisation or context choice loses the arithmetic decoder's
// synchronisation long before that.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "ParamSetTestUtil.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecCAVLC.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecGlobals.h"
#include "TLibDecoder/TDecSbac.h"

namespace {

// The CTU syntax of H.265 7.3.8.2 to 7.3.8.5, parse side only (QPs settled as the CU
// decoder does, so that the store stays valid).
class IntraSliceWalker {
public:
  IntraSliceWalker(TComPic& pic, TDecEntropy& entropy) : m_pic(pic), m_entropy(entropy) {}

  // Returns true when end_of_slice_segment_flag was 1 after this CTU.
  bool decodeCtu(TComDataCU* ctu, TDecSbac& sbac) {
    const TComSlice* slice = ctu->getSlice();
    const TComPPS* pps = slice->getPPS();
    if (slice->getSPS()->getUseSAO() && (slice->getSaoEnabledFlagLuma() || slice->getSaoEnabledFlagChroma())) {
      const uint32_t addr = ctu->getCtuRsAddr();
      const uint32_t w = m_pic.getPicSym()->getFrameWidthInCtus();
      const bool enabled[NUM_SAO_COMPONENTS] = {slice->getSaoEnabledFlagLuma(), slice->getSaoEnabledFlagChroma(),
                                                slice->getSaoEnabledFlagChroma()};
      // Availability decides whether a merge flag is in the stream at all. Column and row are
      // tested first, so the unsigned addr - 1 and addr - w cannot wrap: with w = 4, CTU 4 has no
      // left neighbour (4 % 4 = 0) but may merge with CTU 0 above.
      const bool left = addr % w > 0 && m_pic.getSaoMergeAvailability(addr, addr - 1);
      const bool up = addr >= w && m_pic.getSaoMergeAvailability(addr, addr - w);
      SaoCtuParams rec;
      sbac.parseSaoCtbParams(rec, enabled, left, up);
      numSaoMerges += rec[0].modeIdc == SAO_MODE_MERGE ? 1 : 0;
    }
    m_qpPending = pps->getUseDQP();
    bool isLast = false;
    xQuadtree(ctu, 0, 0, isLast);
    return isLast;
  }

  int numCus = 0;
  int numSkipped = 0;
  int numSaoMerges = 0;

private:
  // Recursive descent over one quadtree node. absPartIdx is its first minimum unit in z-order, and
  // isLast goes down by reference so that an end flag read deep inside also stops the siblings at
  // the levels above.
  void xQuadtree(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, bool& isLast) {
    const TComSlice* slice = cu->getSlice();
    const TComSPS* sps = slice->getSPS();
    const TComPPS* pps = slice->getPPS();
    const uint32_t picW = sps->getPicWidthInLumaSamples();
    const uint32_t picH = sps->getPicHeightInLumaSamples();
    const uint32_t x = cu->getCUPelX() + g_rasterToPixelX[g_zOrderToRaster[absPartIdx]];
    const uint32_t y = cu->getCUPelY() + g_rasterToPixelY[g_zOrderToRaster[absPartIdx]];
    const uint32_t size = g_uiMaxCUWidth >> depth;
    // Depth of the smallest CU; g_uiMaxCUDepth counts on down to the minimum units. A 16x16 CTU
    // over 4x4 units with 8x8 minimum CUs gives 2 - 1 = 1.
    const uint32_t minDepth = g_uiMaxCUDepth - static_cast<uint32_t>(g_addCuDepth);
    // A node reaching over the picture edge has no split flag; its split is inferred. In a picture
    // 200 wide, the 32x32 node at x = 192 ends at 224 and splits, its 16x16 child ends at 208 and
    // splits, and the 8x8 one ends at 200 and fits.
    const bool boundary = x + size > picW || y + size > picH;
    if (!boundary) m_entropy.decodeSplitCuFlag(cu, absPartIdx, depth);
    // Quantisation-group size (the PPS field is written at activation).
    const uint32_t minCuDqpSize = g_uiMaxCUWidth >> pps->getMaxCuDQPDepth();
    const bool dqpAtThisSize = pps->getUseDQP() && size == minCuDqpSize;
    // decodeSplitCuFlag leaves its result in the depth store: a stored depth greater than the
    // current one means split.
    if ((cu->getDepth(absPartIdx) > depth && depth < minDepth) || boundary) {
      if (dqpAtThisSize) {
        // The node is exactly one quantisation group, so a delta QP is awaited once for the CUs
        // below it. They start from the predicted QP, set here over the whole group.
        m_qpPending = true;
        cu->setQpInCurrentSegment(cu->predictQp(absPartIdx), absPartIdx, depth);
      }
      const uint32_t quarter = cu->getNumPartInCtu() >> (2 * (depth + 1));
      for (uint32_t i = 0; i < 4; i++) {
        const uint32_t child = absPartIdx + i * quarter;
        const uint32_t cx = cu->getCUPelX() + g_rasterToPixelX[g_zOrderToRaster[child]];
        const uint32_t cy = cu->getCUPelY() + g_rasterToPixelY[g_zOrderToRaster[child]];
        // A child is parsed if its top-left corner is inside the picture and the slice has not
        // ended; reading on after the end flag would take bins from beyond the slice. The others
        // just get depth and size, so that the store is defined there.
        if (!isLast && cx < picW && cy < picH) {
          xQuadtree(cu, child, depth + 1, isLast);
        } else {
          cu->setDepthSubParts(depth + 1, child);
          cu->setSizeSubParts(g_uiMaxCUWidth >> (depth + 1), g_uiMaxCUHeight >> (depth + 1), child, depth + 1);
        }
      }
      // No CU of the group carried a delta QP, so the predicted QP becomes final for the whole
      // area.
      if (dqpAtThisSize && m_qpPending) cu->setQpInCurrentSegment(cu->predictQp(absPartIdx), absPartIdx, depth);
      return;
    }

    numCus++;
    // A CU of at least the group size starts its own group. A smaller one must leave m_qpPending
    // alone, because an earlier CU of the same group may already have brought the delta QP.
    if (pps->getUseDQP() && size >= minCuDqpSize) {
      m_qpPending = true;
      cu->setQPSubParts(cu->predictQp(absPartIdx), absPartIdx, depth);
    }
    if (pps->getTransquantBypassEnableFlag()) m_entropy.decodeCuTransquantBypassFlag(cu, absPartIdx, depth);
    if (!slice->isIntra()) m_entropy.decodeCuSkipFlag(cu, absPartIdx, depth);
    // A skipped CU has a merge index but no prediction mode, partition or residual syntax. It
    // still needs xFinishCu, since it can be the one that closes the CTU.
    if (cu->isSkipped(absPartIdx)) {
      numSkipped++;
      m_entropy.decodeMergeIdx(cu, 0, absPartIdx, depth);
      xFinishCu(cu, absPartIdx, depth, x, y, size, isLast);
      return;
    }
    m_entropy.decodePredModeFlag(cu, absPartIdx, depth);
    m_entropy.decodePartMode(cu, absPartIdx, depth);
    m_entropy.decodeSdcFlag(cu, absPartIdx, depth);
    bool pcm = false;
    if (cu->getPartitionSize(absPartIdx) == SIZE_2Nx2N) {
      m_entropy.decodePcmSample(cu, absPartIdx, depth);
      pcm = cu->getIPCMFlag(absPartIdx);
    }
    if (!pcm) {
      m_entropy.decodePredInfo(cu, absPartIdx, depth, nullptr);
      // codeDqp goes in as "delta QP still awaited" and comes back cleared once one has been read.
      // Keeping the result in m_qpPending stops later CUs of the group from reading a second one.
      bool codeDqp = m_qpPending;
      m_entropy.decodeCoefficients(cu, absPartIdx, depth, size, size, codeDqp);
      m_qpPending = codeDqp;
    }
    xFinishCu(cu, absPartIdx, depth, x, y, size, isLast);
  }

  void xFinishCu(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t x, uint32_t y, uint32_t size,
                 bool& isLast) {
    const TComSPS* sps = cu->getSlice()->getSPS();
    const uint32_t picW = sps->getPicWidthInLumaSamples();
    const uint32_t picH = sps->getPicHeightInLumaSamples();
    if (cu->getSlice()->getPPS()->getUseDQP())
      cu->setQpInCurrentSegment(m_qpPending ? cu->predictQp(absPartIdx) : cu->getCodedQP(), absPartIdx, depth);
    const uint32_t right = x + size, bottom = y + size;
    // The end flag follows the CU whose bottom-right corner closes the CTU, on the CTU grid or at
    // the picture edge. With 32x32 CTUs in a 200x120 picture, an 8x8 CU ending at (200, 120)
    // closes its CTU; a 16x16 one ending at (48, 48) does not.
    if ((right % g_uiMaxCUWidth == 0 || right == picW) && (bottom % g_uiMaxCUWidth == 0 || bottom == picH)) {
      uint32_t last = 0;
      m_entropy.decodeEndOfSliceSegmentFlag(last);
      isLast = last != 0;
    }
  }

  TComPic& m_pic;
  TDecEntropy& m_entropy;
  // True while the current quantisation group has had no delta QP; carried from CU to CU.
  bool m_qpPending = false;
};

struct StreamResult {
  int slices = 0;
  int cus = 0;
  int skipped = 0;
  int saoMerges = 0;
};

// Parses every slice of a single-layer stream with one slice per picture. corrupt, when
// set, may change each slice NAL unit before it is read.
StreamResult parseStream(const std::string& name,
                         const std::function<void(std::vector<uint8_t>&, int)>& corrupt = nullptr) {
  StreamResult result;
  paramset_test::ensureRomTables();
  g_prevTid0Poc = 0;
  ParameterSetManagerDecoder psm;
  int sliceUnits = 0;
  for (auto& bytes : paramset_test::readAllNalUnits(paramset_test::streamPath(name))) {
    const int type = paramset_test::nalUnitTypeOf(bytes);
    if (corrupt && isSliceNalUnitType(type)) corrupt(bytes, sliceUnits++);
    paramset_test::ReadNal rn(bytes);
    TDecCavlc cavlc;
    cavlc.setBitstream(rn.nalu.m_bitstream.get());
    if (type == NAL_UNIT_VPS) {
      auto vps = std::make_shared<TComVPS>();
      cavlc.parseVideoParameterSet(vps.get());
      psm.storePrefetchedVPS(vps->getVPSId(), vps);
    } else if (type == NAL_UNIT_SPS) {
      auto sps = std::make_shared<TComSPS>();
      sps->setLayerId(rn.nalu.m_layerId);
      cavlc.parseSeqParameterSet(sps.get());
      // The AMP permission per CU depth, as activation writes it.
      for (int d = 0; d < static_cast<int>(sps->getMaxCUDepth()) && d < MAX_SPS_CU_DEPTH; d++)
        sps->setAMPAcc(d, d < sps->getLog2DiffMaxMinCodingBlockSize() && sps->getUseAMP() ? 1 : 0);
      psm.storePrefetchedSPS(sps->getSPSId(), sps);
    } else if (type == NAL_UNIT_PPS) {
      auto pps = std::make_shared<TComPPS>();
      pps->setLayerId(rn.nalu.m_layerId);
      cavlc.parsePicParameterSet(pps.get(), psm.getPendingOrStoredVps(0));
      psm.storePrefetchedPPS(pps->getPPSId(), pps);
    } else if (isSliceNalUnitType(type)) {
      auto slice = std::make_unique<TComSlice>();
      slice->resetForNewSlice();
      slice->setNalUnitType(type);
      slice->setTLayer(rn.nalu.m_tempId);
      slice->setLayerId(rn.nalu.m_layerId);
      cavlc.parseSliceSegmentHeader(slice.get(), &psm, 0);
      EXPECT_EQ(slice->getSliceSegmentCurStartAddr(), 0u) << name << ": one slice per picture";
      const TComSPS* sps = slice->getSPS();
      const TComPPS* pps = slice->getPPS();
      EXPECT_EQ(pps->getNumTileColumnsMinus1() + pps->getNumTileRowsMinus1(), 0) << name;

      ScopedCtuGeometry geometry(sps->getMaxCUWidth());
      // These globals are process-wide and the parser works from them, so they are set from this
      // slice's SPS before the picture is created and put back afterwards. Otherwise later tests
      // would run with them.
      const int savedAddDepth = g_addCuDepth;
      const int savedBitDepths[2] = {g_lumaBitDepth, g_chromaBitDepth};
      g_addCuDepth = sps->getAddCuDepth();
      g_lumaBitDepth = sps->getBitDepthY();
      g_chromaBitDepth = sps->getBitDepthC();
      EXPECT_EQ(g_uiMaxCUDepth, sps->getMaxCUDepth()) << name;
      {
        TComPic pic;
        const int reorder[MAX_TLAYER] = {};
        pic.create(static_cast<int>(sps->getPicWidthInLumaSamples()),
                   static_cast<int>(sps->getPicHeightInLumaSamples()), CropWindow(), CropWindow(), reorder);
        pic.getPicSym()->initTileGrid(1, 1, true, {}, {}, false);
        pic.getPicSym()->buildCtuOrderMaps();
        // After the swap the picture owns the slice and `slice` is empty, so the code below uses
        // this raw pointer.
        TComSlice* s = slice.get();
        pic.getPicSym()->swapSlice(0, std::move(slice));

        TDecBinCABAC engine;
        TDecSbac sbac;
        TDecSbac wppStore;
        sbac.setEngine(&engine);
        sbac.setBitstream(rn.nalu.m_bitstream.get());
        sbac.initSliceContexts(s);
        TDecEntropy entropy;
        entropy.setEntropyIf(&sbac);
        IntraSliceWalker walker(pic, entropy);

        const uint32_t widthInCtus = pic.getPicSym()->getFrameWidthInCtus();
        const uint32_t numCtus = pic.getPicSym()->getNumberOfCtusInFrame();
        const bool wpp = pps->getEntropyCodingSyncEnabledFlag();
        uint32_t ctu = 0;
        for (; ctu < numCtus; ctu++) {
          if (wpp && ctu % widthInCtus == 0 && ctu > 0) {
            // New wavefront row: contexts of the row above after its second CTU.
            if (widthInCtus > 1)
              sbac.copyContextsFrom(&wppStore);
            else
              sbac.initContexts(
                  TDecSbac::getContextRow(s->getSliceType(), pps->getCabacInitPresentFlag(), s->getCabacInitFlag()),
                  s->getSliceQp());
            // Contexts carry over from the row above, but the row is a new arithmetic code word,
            // so the engine has to start afresh on it.
            engine.startDecoding();
          }
          TComDataCU* store = pic.getCtu(ctu);
          store->attachToCtu(&pic, ctu);
          // VENTRIX_SYNTAX_PROGRESS=1 shows how far the parse got.
          if (std::getenv("VENTRIX_SYNTAX_PROGRESS"))
            std::fprintf(stderr, "slice %d ctu %u cus %d\n", result.slices, ctu, walker.numCus);
          const bool last = walker.decodeCtu(store, sbac);
          // With four CTUs per row, the contexts are saved after CTUs 1, 5 and 9 and loaded at 4,
          // 8 and 12. With one CTU per row the remainder is never 1 and nothing is saved, which is
          // why the row start initialises the contexts in that case.
          if (wpp && ctu % widthInCtus == 1) wppStore.copyContextsFrom(&sbac);
          if (last) break;
          // This bit follows a row only if the slice goes on, so the test of `last` has to come
          // first. It is a terminating bin like the end flag, so the same parse method serves for
          // both.
          if (wpp && ctu % widthInCtus == widthInCtus - 1) {
            uint32_t endOfSubset = 0;
            sbac.parseEndOfSliceSegmentFlag(endOfSubset);
            EXPECT_EQ(endOfSubset, 1u) << name << " CTU " << ctu;
            if (!endOfSubset) break;
          }
        }
        // The break leaves ctu at the CTU that carried the end flag. A flag that comes too early
        // gives a smaller number, and a loop that runs out without one leaves ctu equal to
        // numCtus, which fails too.
        EXPECT_EQ(ctu, numCtus - 1) << name << " slice " << result.slices;
        EXPECT_EQ(rn.nalu.m_bitstream->getNumBitsLeft(), 0u) << name << " slice " << result.slices;
        result.cus += walker.numCus;
        result.skipped += walker.numSkipped;
        result.saoMerges += walker.numSaoMerges;
      }
      g_addCuDepth = savedAddDepth;
      g_lumaBitDepth = savedBitDepths[0];
      g_chromaBitDepth = savedBitDepths[1];
      result.slices++;
    }
  }
  return result;
}

class IntraSliceDataParse : public testing::TestWithParam<const char*> {};

TEST_P(IntraSliceDataParse, EverySliceEndsAfterItsLastCtu) {
  const StreamResult r = parseStream(GetParam());
  EXPECT_EQ(r.slices, 6);
  EXPECT_GT(r.cus, 6 * 20);
}

INSTANTIATE_TEST_SUITE_P(Corpus, IntraSliceDataParse,
                         testing::Values("intra_nofilt_nowpp_scaling_md5.hevc", "intra_nofilt_lossless_crc_480x64.hevc",
                                         "intra_nofilt_ctu64_md5.hevc", "intra_nofilt_ctu16_tskip_checksum.hevc",
                                         "intra_nofilt_b10_ctu32_md5.hevc"));

// Streams with SAO and with P and B slices (skipped CUs, merge indices, AMVP syntax, AMP).
class SliceDataParse : public testing::TestWithParam<const char*> {};

TEST_P(SliceDataParse, EverySliceEndsAfterItsLastCtu) {
  const StreamResult r = parseStream(GetParam());
  EXPECT_GT(r.slices, 0);
  EXPECT_GT(r.cus, r.slices);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, SliceDataParse,
    testing::Values("intra_ctu64_md5.hevc", "intra_ctu16_nosis_md5.hevc", "intra_ctu32_tskip_tudepth3_checksum.hevc",
                    "b10_intra_tskip_checksum.hevc", "amp_rect_md5.hevc", "ld_p_ref4_md5.hevc",
                    "ld_p_pan_bigmv_ctu32_md5.hevc", "tudepth4_rdoq2_md5.hevc", "merge5_rd6_limitrefs0_md5.hevc",
                    "merge1_notmvp_checksum.hevc", "culossless_checksum.hevc", "tskip_nosignhide_checksum.hevc",
                    "mincu16_maxtu8_checksum.hevc", "cuqpdelta_qg8_aq3_checksum.hevc", "ctu16_maxtu4_md5.hevc",
                    "weightb_fade_checksum.hevc", "nowpp_ctu32_checksum.hevc", "size_200x120_ctu32_md5.hevc",
                    "b10_ra_b3_md5.hevc", "ra_b8_pyramid_badapt0_checksum.hevc"));

// One flipped byte in the slice data of one picture: the parse ends in an orderly way
// (or not at all), never with a crash.
TEST(SliceDataParseCorrupted, FlippedBytesEndInAnOrderlyWay) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The threadsafe style runs the test program again for each child process, so the fixed seed
  // makes the child draw the same slice, position and bit as its parent.
  std::mt19937 rng(2026);
  const char* streams[] = {"intra_nofilt_ctu64_md5.hevc", "intra_nofilt_ctu16_tskip_checksum.hevc", "amp_rect_md5.hevc",
                           "intra_nofilt_lossless_crc_480x64.hevc"};
  // VENTRIX_PARSE_FUZZ_TRIALS sets a longer run.
  const char* env = std::getenv("VENTRIX_PARSE_FUZZ_TRIALS");
  const int trials = env != nullptr ? std::atoi(env) : 24;
  for (int trial = 0; trial < trials; trial++) {
    const char* stream = streams[trial % 4];
    const int target = static_cast<int>(rng() % 3);
    const uint32_t where = rng();
    const uint8_t mask = static_cast<uint8_t>(1u << (rng() % 8));
    SCOPED_TRACE(std::string(stream) + " trial " + std::to_string(trial));
    // Exit code 0 means that the parse returned, 2 that the decoder ended the run itself; death by
    // a signal fails WIFEXITED. Failed expectations inside parseStream do not count, because the
    // child still exits with 0 after them.
    EXPECT_EXIT(
        {
          parseStream(stream, [&](std::vector<uint8_t>& nal, int index) {
            if (index != target || nal.size() < 16) return;
            // The first eight bytes stay as they are, among them the NAL header, so the unit keeps
            // its type. For 100 bytes, where % 92 gives 0 to 91 and the changed byte lies at 8 to
            // 99.
            nal[8 + where % (nal.size() - 8)] ^= mask;
          });
          std::exit(0);
        },
        [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2); }, "");
  }
}

}  // namespace
