// Sample adaptive offset: offset bounds and shifts by bit depth, merge resolution and
// scaling of the per-CTU records, band and edge classes over pictures with slice and tile
// boundaries against a per-sample reference written from H.265 8.7.3 (8, 10 and 12 bits),
// clipping and the band-table guard, PCM and lossless restoration, and finishing a
// picture in which some CTUs were never decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

#include "FilterTestPicture.h"
#include "TLibCommon/TComLoopFilter.h"
#include "TLibCommon/TComSampleAdaptiveOffset.h"

namespace {

int clip3(int lo, int hi, int v) {
  return v < lo ? lo : (v > hi ? hi : v);
}
int sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(SaoOffsetBound, FollowsTheBitDepth) {
  struct Case {
    int bitDepth, bound, shift;
  };
  // Offsets are scaled by log2_sao_offset_scale of the PPS range extension (H.265
  // 7.4.9.3.2), 0 here at every bit depth; only their bound follows the bit depth.
  for (const Case& c : {Case{8, 7, 0}, Case{10, 31, 0}, Case{12, 31, 0}}) {
    ScopedCtuGeometry geometry(16);
    ScopedBitDepth depth(c.bitDepth, c.bitDepth);
    TComSampleAdaptiveOffset sao;
    sao.create(32, 32, 16, 16, g_uiMaxCUDepth);
    for (int comp = 0; comp < NUM_SAO_COMPONENTS; comp++) {
      EXPECT_EQ(g_saoOffsetBound[comp], c.bound) << c.bitDepth << " bits";
      EXPECT_EQ(sao.getOffsetShift(comp), c.shift) << c.bitDepth << " bits";
    }
  }
}

// ---------------------------------------------------------------------------------------
// Pictures of 3x3 CTUs of 16x16 with slice and tile layouts, random records, reference
// ---------------------------------------------------------------------------------------

struct Layout {
  const char* what;
  std::vector<uint32_t> sliceStarts;  // tile-scan CTU indices
  std::vector<bool> acrossSlices;     // slice_loop_filter_across_slices_enabled_flag per slice
  // Columns are spaced by integer division, so two tile columns split the three CTU columns into
  // widths 1 and 2.
  int tileColumns;
  bool acrossTiles;
};

// What a failing case prints of its parameter.
void PrintTo(const Layout& c, std::ostream* os) {
  *os << c.what;
}

// Slice starts count in tile scan. In the last layout tile 0 holds raster CTUs 0, 3 and 6, so the
// starts {0, 3, 6} give slice 0 that whole tile, slice 1 the CTUs 1, 2 and 4, and slice 2 the CTUs
// 5, 7 and 8.
const Layout kLayouts[] = {
    {"one slice", {0}, {true}, 1, true},
    {"three slices, none filtered across", {0, 4, 5}, {false, false, false}, 1, true},
    {"slices with mixed flags", {0, 2, 7}, {true, false, true}, 1, true},
    {"slice from CTU 1: CTU 4 sees its above but not its above-left neighbour", {0, 1}, {true, false}, 1, true},
    {"two tile columns, not filtered across", {0}, {true}, 2, false},
    {"two tile columns holding three slices", {0, 3, 6}, {false, true, false}, 2, true},
};

class SaoPictureTest : public testing::TestWithParam<std::tuple<Layout, int>> {};

// Draws random records and samples, keeps the expected meaning of each record apart in resolved,
// and checks two stages in turn: the records after rebuildCtuParams and the samples after
// applyToPicture. A wrong merge thus shows up in the records before it can show as a wrong sample.
TEST_P(SaoPictureTest, MatchesReference) {
  const Layout& layout = std::get<0>(GetParam());
  const int bitDepth = std::get<1>(GetParam());
  const int W = 48, H = 48, ctusW = 3, numCtus = 9;
  ScopedCtuGeometry geometry(16);
  ScopedBitDepth depth(bitDepth, bitDepth);
  TestPicture tp(W, H, layout.tileColumns);
  tp.decode(layout.sliceStarts, std::vector<int>(layout.sliceStarts.size(), 32));
  TComPic& pic = tp.pic();
  for (size_t k = 0; k < layout.sliceStarts.size(); k++)
    pic.getSlice(static_cast<int>(k))->setLFCrossSliceBoundaryFlag(layout.acrossSlices[k]);
  pic.getPicSym()->setLoopFilterAcrossTilesEnabledFlag(layout.acrossTiles);

  // The layout as the standard sees it: tile columns of uniform spacing, tile scan, and per
  // CTU (raster) its tile, its decoding position and its slice.
  std::vector<int> colTile(ctusW), tileOf(numCtus), tsOf(numCtus), sliceOf(numCtus), rsOfTs;
  for (int t = 0; t < layout.tileColumns; t++)
    for (int c = t * ctusW / layout.tileColumns; c < (t + 1) * ctusW / layout.tileColumns; c++) colTile[c] = t;
  // For two tile columns this yields 0, 3, 6, 1, 2, 4, 5, 7, 8; for one it is plain raster order.
  for (int t = 0; t < layout.tileColumns; t++)
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < ctusW; x++)
        if (colTile[x] == t) rsOfTs.push_back(y * ctusW + x);
  for (int ts = 0; ts < numCtus; ts++) {
    const int rs = rsOfTs[ts];
    tsOf[rs] = ts;
    tileOf[rs] = colTile[rs % ctusW];
    // Finds the last slice that starts at or before ts: with starts {0, 4, 5}, position 3 is in
    // slice 0, 4 in slice 1 and 5 to 8 in slice 2.
    int s = 0;
    while (s + 1 < static_cast<int>(layout.sliceStarts.size()) && ts >= static_cast<int>(layout.sliceStarts[s + 1]))
      s++;
    sliceOf[rs] = s;
  }

  // The seed depends only on the case, so a failing one can be repeated. Layouts with equal slice
  // and tile counts share a seed at the same bit depth.
  std::mt19937 rng(7 * bitDepth + static_cast<unsigned>(layout.sliceStarts.size()) + 13 * layout.tileColumns);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int maxVal = (1 << bitDepth) - 1, scale = 1 << (bitDepth - 8);
  // The depth is capped at 10 before the shift: 8 bits give (1 << 3) - 1 = 7, while 10 and 12 bits
  // both give (1 << 5) - 1 = 31.
  const int bound = (1 << (std::min(bitDepth, 10) - 5)) - 1, shift = 0;  // log2_sao_offset_scale 0

  // Resolved parameters as H.265 states them (SaoOffsetVal[0..4] already scaled), and the
  // records as slice decoding would leave them.
  struct Resolved {
    int type = -1;  // -1 off, 0..3 edge class, 4 band
    int bandPosition = 0;
    // Entry 0 has to stay 0: bands outside the chosen four and samples with edge category 0 both
    // look up this entry.
    int offsetVal[5] = {};
  };
  std::vector<Resolved> resolved(numCtus * 3);
  // rebuildCtuParams rewrites these records in place, so the expected values cannot be read back
  // from them and live in resolved.
  SaoCtuParams* records = pic.getPicSym()->getSAOBlkParam();
  ASSERT_NE(records, nullptr);
  // Raster order matters: the left and above candidates have smaller addresses, so their resolved
  // entries are final when a merge copies them.
  for (int n = 0; n < numCtus; n++) {
    // A candidate counts only if it is in the same tile and not before the first CTU of the slice
    // in raster order. With slice starts {0, 4, 5}, CTU 7 has sliceAddrRs 5, so it may merge from
    // CTU 6 on its left but not from CTU 4 above.
    const int sliceAddrRs = rsOfTs[layout.sliceStarts[sliceOf[n]]];
    const bool leftOk = n % ctusW > 0 && n - 1 >= sliceAddrRs && tileOf[n - 1] == tileOf[n];
    const bool upOk = n / ctusW > 0 && n - ctusW >= sliceAddrRs && tileOf[n - ctusW] == tileOf[n];
    const int choice = uni(0, 9);
    if (choice < 3 && (leftOk || upOk)) {
      const int mergeType = leftOk && (!upOk || uni(0, 1) == 0) ? SAO_MERGE_LEFT : SAO_MERGE_ABOVE;
      const int cand = mergeType == SAO_MERGE_LEFT ? n - 1 : n - ctusW;
      // The merge covers all three components, and a candidate that is off passes on its off
      // state. Copying from resolved also settles chains, where the candidate was itself a merge.
      for (int c = 0; c < 3; c++) {
        records[n][c].modeIdc = SAO_MODE_MERGE;
        records[n][c].typeIdc = mergeType;
        resolved[n * 3 + c] = resolved[cand * 3 + c];
      }
      continue;
    }
    // One chroma type is drawn for Cb and Cr together, as H.265 signals a single type for both;
    // offsets and band position are still drawn for each.
    int chromaType = uni(0, 4);
    for (int c = 0; c < 3; c++) {
      SaoComponentParams& rec = records[n][c];
      Resolved& res = resolved[n * 3 + c];
      // The record is left as it stood while resolved says off, so this relies on records being
      // off until written.
      if (uni(0, 4) == 0) continue;  // off
      const int type = c == 0 ? uni(0, 4) : chromaType;
      rec.modeIdc = SAO_MODE_NEW;
      rec.typeIdc = type;
      res.type = type;
      int o[4];
      if (type == SAO_TYPE_BO) {
        for (int& v : o) v = uni(-bound, bound);
        res.bandPosition = uni(0, 31);
        rec.bandPosition = res.bandPosition;
        // Records index band offsets by absolute band, wrapping after 31: position 29 fills
        // entries 29, 30, 31 and 0.
        for (int k = 0; k < 4; k++) rec.offsets[(res.bandPosition + k) % 32] = o[k];
      } else {
        o[0] = uni(0, bound);
        o[1] = uni(0, bound);
        o[2] = -uni(0, bound);
        o[3] = -uni(0, bound);
        // Edge offsets are indexed by 2 plus the two signs, so entry 2, a sample that is neither
        // valley nor peak, is skipped here and checked to be 0 after rebuildCtuParams.
        rec.offsets[0] = o[0];
        rec.offsets[1] = o[1];
        rec.offsets[3] = o[2];
        rec.offsets[4] = o[3];
      }
      for (int k = 0; k < 4; k++) res.offsetVal[k + 1] = o[k] * (1 << shift);
    }
  }

  // Content with peaks, valleys, flat runs and the extremes of the range.
  TComPicYuv* rec = pic.getPicYuvRec();
  for (int c = 0; c < 3; c++)
    for (int y = 0; y < planeHeight(rec, c); y++)
      for (int x = 0; x < planeWidth(rec, c); x++) {
        // On average fourteen samples in twenty stay close to mid-grey, where ties and small steps
        // are frequent; at 10 bits those lie from 508 to 517.
        const int r = uni(0, 19);
        const int v = r == 0 ? 0 : r == 1 ? maxVal : r < 6 ? uni(0, maxVal) : (128 + uni(-1, 1)) * scale + uni(0, 1);
        sampleAt(rec, c, x, y) = static_cast<Pel>(v);
      }
  // Taken before the filter runs, since edge classes compare unfiltered neighbours; reading the
  // picture itself would mix in samples already changed.
  const std::vector<std::vector<int>> original = copyPlanes(rec);

  TComSampleAdaptiveOffset sao;
  sao.create(W, H, 16, 16, g_uiMaxCUDepth);
  sao.rebuildCtuParams(&pic, records);

  // Resolution: merges replaced by their candidate's values, offsets scaled.
  bool anyEnabled[3] = {};
  for (int n = 0; n < numCtus; n++) {
    for (int c = 0; c < 3; c++) {
      const Resolved& res = resolved[n * 3 + c];
      const SaoComponentParams& got = records[n][c];
      anyEnabled[c] = anyEnabled[c] || res.type >= 0;
      ASSERT_EQ(got.modeIdc, res.type >= 0 ? SAO_MODE_NEW : SAO_MODE_OFF) << "CTU " << n << " component " << c;
      if (res.type < 0) continue;
      EXPECT_EQ(got.typeIdc, res.type) << "CTU " << n << " component " << c;
      if (res.type == SAO_TYPE_BO) {
        EXPECT_EQ(got.bandPosition, res.bandPosition);
        for (int b = 0; b < 32; b++) {
          // k is the distance from the band position, with wrap-around: for position 30, band 1
          // gives (1 - 30 + 32) % 32 = 3, the fourth offset, and band 29 gives 31, for which 0 is
          // expected.
          const int k = (b - res.bandPosition + 32) % 32;
          EXPECT_EQ(got.offsets[b], k < 4 ? res.offsetVal[k + 1] : 0) << "band " << b;
        }
      } else {
        const int expected[5] = {res.offsetVal[1], res.offsetVal[2], 0, res.offsetVal[3], res.offsetVal[4]};
        for (int k = 0; k < 5; k++) EXPECT_EQ(got.offsets[k], expected[k]) << "edge index " << k;
      }
    }
  }
  for (int c = 0; c < 3; c++) EXPECT_EQ(sao.isComponentEnabled(c), anyEnabled[c]);

  sao.applyToPicture(&pic);

  // Reference, H.265 8.7.3.2 sample by sample.
  static const int hPos[4][2] = {{-1, 1}, {0, 0}, {-1, 1}, {1, -1}};
  static const int vPos[4][2] = {{0, 0}, {-1, 1}, {-1, 1}, {-1, 1}};
  for (int c = 0; c < 3; c++) {
    const int sub = c == 0 ? 0 : 1, pw = planeWidth(rec, c), ph = planeHeight(rec, c), ctb = 16 >> sub;
    auto orig = [&](int x, int y) { return original[c][y * pw + x]; };
    for (int y = 0; y < ph; y++) {
      for (int x = 0; x < pw; x++) {
        const int n = (y / ctb) * ctusW + x / ctb;
        const Resolved& res = resolved[n * 3 + c];
        const int cur = orig(x, y);
        int expected = cur;
        if (res.type == SAO_TYPE_BO) {
          int bandTable[32] = {};
          for (int k = 0; k < 4; k++) bandTable[(k + res.bandPosition) & 31] = k + 1;
          // The top five bits pick the band: at 10 bits, 517 >> 5 is band 16.
          expected = clip3(0, maxVal, cur + res.offsetVal[bandTable[cur >> (bitDepth - 5)]]);
        } else if (res.type >= 0) {
          bool usable = true;
          int nb[2] = {};
          for (int k = 0; k < 2 && usable; k++) {
            const int nx = x + hPos[res.type][k], ny = y + vPos[res.type][k];
            // An edge class needs both neighbours, so samples on the picture border along its
            // direction keep their value.
            if (nx < 0 || ny < 0 || nx >= pw || ny >= ph) {
              usable = false;
              break;
            }
            const int m = (ny / ctb) * ctusW + nx / ctb;
            if (sliceOf[m] != sliceOf[n]) {
              // The flag of whichever slice comes later in decoding order decides. In the layout
              // with mixed flags, CTU 1 in slice 0 looks right to CTU 2 in slice 1, whose flag is
              // false, so the neighbour is unusable although slice 0 itself allows filtering
              // across.
              const bool flag = tsOf[m] < tsOf[n] ? layout.acrossSlices[sliceOf[n]] : layout.acrossSlices[sliceOf[m]];
              if (!flag) usable = false;
            }
            if (!layout.acrossTiles && tileOf[m] != tileOf[n]) usable = false;
            nb[k] = orig(nx, ny);
          }
          if (usable) {
            // The sum runs from 0 for a valley to 4 for a peak. Values up to 2 are renumbered to
            // the order of offsetVal: 0 becomes 1, 1 becomes 2 and 2 becomes 0. For cur 5 with
            // neighbours 5 and 6 the sum is 2 + 0 - 1 = 1, so offsetVal[2] applies.
            int edgeIdx = 2 + sign(cur - nb[0]) + sign(cur - nb[1]);
            if (edgeIdx <= 2) edgeIdx = edgeIdx == 2 ? 0 : edgeIdx + 1;
            expected = clip3(0, maxVal, cur + res.offsetVal[edgeIdx]);
          }
        }
        ASSERT_EQ(sampleAt(rec, c, x, y), expected)
            << "component " << c << " at (" << x << ", " << y << "), CTU " << n << " type " << res.type;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SaoPictureTest,
                         testing::Combine(testing::ValuesIn(kLayouts), testing::Values(8, 10, 12)));

// ---------------------------------------------------------------------------------------
// Clipping, band wrap-around and samples outside the range
// ---------------------------------------------------------------------------------------

TEST(SaoBandOffset, ClipsAndWrapsAndGuardsTheTableRead) {
  ScopedCtuGeometry geometry(16);
  ScopedBitDepth depth(8, 8);
  TestPicture tp(16, 16);
  tp.decode();
  SaoCtuParams* records = tp.pic().getPicSym()->getSAOBlkParam();
  SaoComponentParams& luma = records[0][SAO_Y];
  luma.modeIdc = SAO_MODE_NEW;
  luma.typeIdc = SAO_TYPE_BO;
  luma.bandPosition = 30;  // bands 30, 31, 0, 1
  luma.offsets[30] = 1;
  luma.offsets[31] = 7;
  luma.offsets[0] = -7;
  luma.offsets[1] = 2;
  struct Sample {
    int in, out;
  };
  // Out-of-range input values are taken as the nearest value in range.
  const Sample samples[] = {{255, 255}, {250, 255}, {2, 0}, {9, 11}, {245, 246}, {100, 100}, {300, 255}, {-4, 0}};
  TComPicYuv* rec = tp.pic().getPicYuvRec();
  // At 8 bits the band is the value shifted right by 3. So 250 is in band 31 and 250 + 7 clips to
  // 255, 2 is in band 0 and 2 - 7 clips to 0, 9 is in band 1 and becomes 11, and 100 in band 12
  // has no offset.
  for (int i = 0; i < 8; i++) sampleAt(rec, 0, i, 0) = static_cast<Pel>(samples[i].in);

  TComSampleAdaptiveOffset sao;
  sao.create(16, 16, 16, 16, g_uiMaxCUDepth);
  sao.rebuildCtuParams(&tp.pic(), records);
  sao.applyToPicture(&tp.pic());
  for (int i = 0; i < 8; i++) EXPECT_EQ(sampleAt(rec, 0, i, 0), samples[i].out) << "input " << samples[i].in;
}

// ---------------------------------------------------------------------------------------
// Records the parser never produces end the run
// ---------------------------------------------------------------------------------------

TEST(SaoRecordsDeathTest, MergeWithoutCandidateOrUnknownModeEndsTheRun) {
  ScopedCtuGeometry geometry(16);
  ScopedBitDepth depth(8, 8);
  TestPicture tp(32, 16);
  tp.decode({0, 1}, {32, 32});
  SaoCtuParams* records = tp.pic().getPicSym()->getSAOBlkParam();
  TComSampleAdaptiveOffset sao;
  sao.create(32, 16, 16, 16, g_uiMaxCUDepth);
  // CTU 1 starts a slice: no left candidate.
  records[1][SAO_CB].modeIdc = SAO_MODE_MERGE;
  records[1][SAO_CB].typeIdc = SAO_MERGE_LEFT;
  // EXPECT_EXIT runs its statement in a child process and matches the pattern against the child's
  // stderr. Whatever the call does to records stays in the child, so the second check starts from
  // the records as set here.
  EXPECT_EXIT(sao.rebuildCtuParams(&tp.pic(), records), testing::ExitedWithCode(2), "mergeTarget != NULL");
  records[1][SAO_CB].modeIdc = 3;
  EXPECT_EXIT(sao.rebuildCtuParams(&tp.pic(), records), testing::ExitedWithCode(2), "");
}

// ---------------------------------------------------------------------------------------
// PCM and lossless restoration: 32x32 CTU of four 16x16 CUs in 10-bit video
// ---------------------------------------------------------------------------------------

class RestoreTest : public testing::TestWithParam<bool> {};

// With the parameter true, PCM CUs come back from their saved samples scaled to the video bit
// depth; with false, only the CUs marked lossless are restored, CU 3 among them.
TEST_P(RestoreTest, RewritesPcmAndBypassCus) {
  const bool pcmLoopFilterDisabled = GetParam();
  ScopedCtuGeometry geometry(32);
  ScopedBitDepth depth(10, 10);
  TestPicture tp(32, 32);
  tp.sps().setUsePCM(true);
  tp.sps().setPCMFilterDisableFlag(pcmLoopFilterDisabled);
  // These depths lie below the 10 bits of the video, so restored PCM samples need a left shift of
  // 2 in luma and 3 in chroma.
  tp.sps().setPCMBitDepthLuma(8);
  tp.sps().setPCMBitDepthChroma(7);
  tp.pps().setTransquantBypassEnableFlag(true);
  tp.decode({0}, {30});
  TComDataCU* ctu = tp.ctu(0);
  // quarter counts the partition units of one 16x16 CU. With 16 luma samples to a unit, CU k has
  // its saved luma from k * 256 and its saved chroma from k * 64.
  const uint32_t quarter = ctu->getTotalNumPart() / 4, unitArea = 16;
  for (uint32_t k = 0; k < 4; k++) setCodingUnit(ctu, k * quarter, 1, MODE_INTRA, 30);
  ctu->setIPCMFlagSubParts(true, 0, 1);                  // CU 0: PCM
  ctu->setCUTransquantBypassSubParts(true, quarter, 1);  // CU 1: lossless
  ctu->setIPCMFlagSubParts(true, 3 * quarter, 1);        // CU 3: PCM and lossless
  ctu->setCUTransquantBypassSubParts(true, 3 * quarter, 1);
  // Saved samples of each CU: raster order at the CU's offset.
  for (uint32_t k = 0; k < 4; k++) {
    // The masks keep samples within the PCM depths of 8 and 7 bits, and k makes the CUs differ, so
    // data taken from the wrong CU would show.
    for (int i = 0; i < 256; i++)
      ctu->getPCMSampleY()[k * quarter * unitArea + i] = static_cast<Pel>((i * 7 + k) & 255);
    for (int i = 0; i < 64; i++) {
      ctu->getPCMSampleCb()[k * quarter * unitArea / 4 + i] = static_cast<Pel>((i * 5 + k) & 127);
      ctu->getPCMSampleCr()[k * quarter * unitArea / 4 + i] = static_cast<Pel>((i * 3 + k) & 127);
    }
  }
  TComPicYuv* rec = tp.pic().getPicYuvRec();
  // 999 cannot come from a restore: saved values are at most 255, and the shifted ones are
  // multiples of 4 or 8. A sample with this value was therefore left alone.
  for (int c = 0; c < 3; c++)
    for (int y = 0; y < planeHeight(rec, c); y++)
      for (int x = 0; x < planeWidth(rec, c); x++) sampleAt(rec, c, x, y) = 999;

  TComSampleAdaptiveOffset sao;
  sao.create(32, 32, 32, 32, g_uiMaxCUDepth);
  sao.restorePcmAndLossless(&tp.pic());
  for (uint32_t k = 0; k < 4; k++) {
    // CU 3 is both. With the PCM loop filter disabled it is expected as PCM, with shift; otherwise
    // it is plain lossless and its samples are copied unshifted.
    const bool pcm = (k == 0 || k == 3) && pcmLoopFilterDisabled;
    const bool restored = pcm || k == 1 || k == 3;
    for (int c = 0; c < 3; c++) {
      const int size = c == 0 ? 16 : 8, x0 = (k & 1) * size, y0 = (k >> 1) * size;
      const int shift = pcm ? (c == 0 ? 2 : 3) : 0;
      const Pel* saved = c == 0   ? ctu->getPCMSampleY() + k * quarter * unitArea
                         : c == 1 ? ctu->getPCMSampleCb() + k * quarter * unitArea / 4
                                  : ctu->getPCMSampleCr() + k * quarter * unitArea / 4;
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
          ASSERT_EQ(sampleAt(rec, c, x0 + x, y0 + y), restored ? saved[y * size + x] << shift : 999)
              << "CU " << k << " component " << c << " at (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PcmLoopFilter, RestoreTest, testing::Bool());

// ---------------------------------------------------------------------------------------
// Finishing a picture in which some CTUs were never decoded (48x32, 3x2 CTUs)
// ---------------------------------------------------------------------------------------

struct LossCase {
  const char* what;
  std::vector<uint32_t> sliceStarts;
  std::vector<uint32_t> decoded;  // tile-scan (here raster) CTU indices
};

// What a failing case prints of its parameter.
void PrintTo(const LossCase& c, std::ostream* os) {
  *os << c.what;
}

class UndecodedCtuTest : public testing::TestWithParam<LossCase> {};

// Runs deblocking, SAO and the restoration in decoder order over a picture with missing CTUs, then
// counts changed samples for each CTU: none where nothing was decoded, some everywhere else.
TEST_P(UndecodedCtuTest, BothFiltersTreatThemAsUnavailable) {
  const LossCase& lc = GetParam();
  ScopedCtuGeometry geometry(16);
  ScopedBitDepth depth(8, 8);
  TestPicture tp(48, 32);
  tp.sps().setUsePCM(true);
  tp.sps().setPCMFilterDisableFlag(true);
  tp.pps().setTransquantBypassEnableFlag(true);
  auto isDecoded = [&](uint32_t a) { return std::find(lc.decoded.begin(), lc.decoded.end(), a) != lc.decoded.end(); };
  attachCtus(tp, lc.sliceStarts, 37, isDecoded, [](TComDataCU* ctu) { setCodingUnit(ctu, 0, 0, MODE_INTRA, 37); });
  TComPic& pic = tp.pic();
  // With every slice open to filtering across its boundary, a sample held back at a CTU border can
  // be put down to the missing neighbour, not to a slice flag.
  for (uint32_t k = 0; k < pic.getNumAllocatedSlice(); k++)
    pic.getSlice(static_cast<int>(k))->setLFCrossSliceBoundaryFlag(true);

  // Luma: rows alternate (vertical classes see peaks and valleys); chroma: columns alternate.
  TComPicYuv* rec = pic.getPicYuvRec();
  for (int c = 0; c < 3; c++)
    for (int y = 0; y < planeHeight(rec, c); y++)
      for (int x = 0; x < planeWidth(rec, c); x++)
        sampleAt(rec, c, x, y) = static_cast<Pel>(100 + 6 * ((c == 0 ? y : x) & 1));
  // Every CTU's record asks for offsets, decoded or not.
  SaoCtuParams* records = pic.getPicSym()->getSAOBlkParam();
  for (int n = 0; n < 6; n++) {
    for (int c = 0; c < 3; c++) {
      SaoComponentParams& p = records[n][c];
      p.modeIdc = SAO_MODE_NEW;
      p.typeIdc = c == 0 ? SAO_TYPE_EO_90 : c == 1 ? SAO_TYPE_EO_0 : SAO_TYPE_BO;
      p.bandPosition = c == 2 ? 12 : -1;
      // Valleys gain 3 and peaks lose 3, so where deblocking has left the samples alone,
      // alternating 100 and 106 both become 103.
      const int eo[5] = {3, 1, 0, -1, -3};
      for (int k = 0; k < 5; k++) p.offsets[c == 2 ? 12 + k % 4 : k] = c == 2 ? 2 : eo[k];
    }
  }
  const std::vector<std::vector<int>> original = copyPlanes(rec);

  TComLoopFilter deblocking;
  deblocking.create(g_uiMaxCUDepth);
  deblocking.filterPicture(&pic);
  TComSampleAdaptiveOffset sao;
  sao.create(48, 32, 16, 16, g_uiMaxCUDepth);
  sao.rebuildCtuParams(&pic, records);
  sao.applyToPicture(&pic);
  sao.restorePcmAndLossless(&pic);

  auto unchanged = [&](int c, int x, int y) {
    return sampleAt(rec, c, x, y) == original[c][y * planeWidth(rec, c) + x];
  };
  for (uint32_t n = 0; n < 6; n++) {
    const int cx = static_cast<int>(n % 3), cy = static_cast<int>(n / 3);
    for (int c = 0; c < 3; c++) {
      const int size = c == 0 ? 16 : 8;
      int changed = 0;
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) changed += !unchanged(c, cx * size + x, cy * size + y);
      if (!isDecoded(n)) {
        EXPECT_EQ(changed, 0) << "CTU " << n << " was never decoded; component " << c;
        continue;
      }
      EXPECT_GT(changed, 0) << "CTU " << n << " component " << c;
      // The border towards a CTU that was never decoded keeps its samples (its ends may
      // be moved by the deblocking of an edge between two decoded CTUs).
      for (int i = 1; i < size - 1; i++) {
        // Row 15 would need row 16, in the missing CTU below, for its vertical class. The position
        // tests come first in these conditions, which also keeps n - 3 and n - 1 from wrapping
        // around, n being unsigned.
        if (c == 0 && cy == 0 && !isDecoded(n + 3)) {
          EXPECT_TRUE(unchanged(0, cx * 16 + i, 15)) << "CTU " << n;
        }
        if (c == 0 && cy == 1 && !isDecoded(n - 3)) {
          EXPECT_TRUE(unchanged(0, cx * 16 + i, 16)) << "CTU " << n;
        }
        // Cb uses the horizontal class, so its left and right columns depend on a neighbour; the
        // band class of Cr needs none.
        if (c == 1 && cx > 0 && !isDecoded(n - 1)) {
          EXPECT_TRUE(unchanged(1, cx * 8, cy * 8 + i)) << "CTU " << n;
        }
        if (c == 1 && cx < 2 && !isDecoded(n + 1)) {
          EXPECT_TRUE(unchanged(1, cx * 8 + 7, cy * 8 + i)) << "CTU " << n;
        }
      }
    }
  }
}

// In the second case CTUs 2 and 3 are missing, so CTU 0 lacks its lower neighbour, CTU 1 its
// right, CTU 4 its left and CTU 5 its upper one.
INSTANTIATE_TEST_SUITE_P(Losses, UndecodedCtuTest,
                         testing::Values(LossCase{"the stream ends after three CTUs", {0}, {0, 1, 2}},
                                         LossCase{"a slice lost in the middle", {0, 4}, {0, 1, 4, 5}},
                                         LossCase{"only the last CTU arrived", {5}, {5}}));

}  // namespace
