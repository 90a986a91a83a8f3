// Context initialisation (H.265 9.3.2.2), the parser's context pool, its slice and tile
// initialisation and the copies used for wavefronts and dependent slice segments.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/ContextTables.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComCabacContext.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecSbac.h"
#include "TestCabacEncoder.h"

using namespace cabac_test;

namespace {

// Hand-computed from the standard's formula: m = 5 * (v >> 4) - 45, n = ((v & 15) << 3) - 16,
// pre = Clip3(1, 126, ((m * Clip3(0, 51, qp)) >> 4) + n), flooring shift.
struct InitCase {
  uint32_t initValue;
  int qp;
  // Derived from pre: up to 63 the state is 63 - pre with valMps 0, from 64 on it is pre - 64 with
  // valMps 1. For 197 at QP 37, m = 15 and n = 24, so pre = 34 + 24 = 58 and the state is 5.
  uint32_t pStateIdx;
  uint32_t valMps;
};
// The negative products pin down the flooring shift. For 63 at QP 30, m = -30 and n = 104:
// flooring gives pre 47 and state 16, while rounding towards zero would give 48 and state 15.
const InitCase kInitCases[] = {
    {154, 0, 0, 1},   {154, 26, 0, 1}, {154, 51, 0, 1},  // m 0, n 64: pre 64 at every QP
    {0, 30, 62, 0},   {64, 0, 62, 0},  {64, 51, 62, 0},  // both clip pre to 1
    {139, 26, 0, 0},                                     // -130 >> 4 = -9: pre 63
    {139, 22, 1, 1},                                     // -110 >> 4 = -7: pre 65
    {63, 30, 16, 0},                                     // -900 >> 4 = -57 (not -56): pre 47
    {197, 37, 5, 0},                                     // 555 >> 4 = 34: pre 58
    {224, 51, 0, 0},                                     // 1275 >> 4 = 79: pre 63
    {111, -6, 40, 1}, {111, 0, 40, 1},                   // QP below 0 acts as 0: pre 104
    {197, 57, 7, 1},  {197, 51, 7, 1},                   // QP above 51 acts as 51: pre 71
    {107, 26, 16, 0},                                    // -390 >> 4 = -25: pre 47
    {141, 30, 14, 1},                                    // -150 >> 4 = -10: pre 78
};

TEST(CabacContextInit, MatchesHandComputedStates) {
  for (const InitCase& c : kInitCases) {
    TComCabacContext ctx;
    ctx.initState(c.initValue, c.qp);
    EXPECT_EQ(ctx.getState(), c.pStateIdx) << "init value " << c.initValue << " qp " << c.qp;
    EXPECT_EQ(ctx.getMps(), c.valMps) << "init value " << c.initValue << " qp " << c.qp;
  }
}

// The parser's pool order with each set's init table.
struct PoolEntry {
  const char* name;
  uint32_t count;
  const uint8_t* table;  // [3][count]
};
// The table entries are bytes, so the size of one row is also its number of contexts. The argument
// must be a real two-dimensional array: with a pointer, sizeof would measure something else.
#define POOL_ENTRY(name, table) \
  { name, sizeof(table[0]), &table[0][0] }
// The order is part of what is tested. A set starts at the sum of the counts before it, so moving
// or inserting an entry shifts the expected index of the sets that follow.
const PoolEntry kPoolOrder[] = {
    POOL_ENTRY("split_cu_flag", INIT_SPLIT_CU_FLAG),
    POOL_ENTRY("cu_skip_flag", INIT_CU_SKIP_FLAG),
    POOL_ENTRY("depth intra skip flag", INIT_SKIP_INTRA_FLAG),
    POOL_ENTRY("depth intra skip mode", INIT_SKIP_INTRA_MODE),
    POOL_ENTRY("merge_flag", INIT_MERGE_FLAG),
    POOL_ENTRY("merge_idx", INIT_MERGE_IDX),
    POOL_ENTRY("residual prediction weight index", INIT_IV_RES_PRED_WEIGHT_IDX),
    POOL_ENTRY("illumination compensation flag", INIT_ILLU_COMP_FLAG),
    POOL_ENTRY("part_mode", INIT_PART_MODE),
    POOL_ENTRY("pred_mode_flag", INIT_PRED_MODE_FLAG),
    POOL_ENTRY("prev_intra_luma_pred_flag", INIT_PREV_INTRA_LUMA_PRED_FLAG),
    POOL_ENTRY("intra_chroma_pred_mode", INIT_INTRA_CHROMA_PRED_MODE),
    POOL_ENTRY("cu_qp_delta_abs", INIT_CU_QP_DELTA_ABS),
    POOL_ENTRY("inter_pred_idc", INIT_INTER_PRED_IDC),
    POOL_ENTRY("ref_idx", INIT_REF_IDX),
    POOL_ENTRY("abs_mvd_greater0/1_flag", INIT_MVD),
    POOL_ENTRY("cbf", INIT_CBF),
    POOL_ENTRY("split_transform_flag", INIT_SPLIT_TRANSFORM_FLAG),
    POOL_ENTRY("rqt_root_cbf", INIT_RQT_ROOT_CBF),
    POOL_ENTRY("coded_sub_block_flag", INIT_CODED_SUB_BLOCK_FLAG),
    POOL_ENTRY("sig_coeff_flag", INIT_SIG_COEFF_FLAG),
    POOL_ENTRY("last_sig_coeff_x_prefix", INIT_LAST_SIG_COEFF_X_PREFIX),
    POOL_ENTRY("last_sig_coeff_y_prefix", INIT_LAST_SIG_COEFF_Y_PREFIX),
    POOL_ENTRY("coeff_abs_level_greater1_flag", INIT_GREATER1_FLAG),
    POOL_ENTRY("coeff_abs_level_greater2_flag", INIT_GREATER2_FLAG),
    POOL_ENTRY("mvp_flag", INIT_MVP_FLAG),
    POOL_ENTRY("sao_merge_flag", INIT_SAO_MERGE_FLAG),
    POOL_ENTRY("sao_type_idx", INIT_SAO_TYPE_IDX),
    POOL_ENTRY("transform_skip_flag", INIT_TRANSFORM_SKIP_FLAG),
    POOL_ENTRY("cu_transquant_bypass_flag", INIT_CU_TRANSQUANT_BYPASS_FLAG),
    POOL_ENTRY("depth intra mode", INIT_DEPTH_INTRA_MODE),
    POOL_ENTRY("depth DC present flag", INIT_DEPTH_DC_FLAG),
    POOL_ENTRY("depth DC offset magnitude", INIT_DEPTH_DC_ABS),
    POOL_ENTRY("depth intra mode absent flag", INIT_NOT_DEPTH_INTRA_FLAG),
    POOL_ENTRY("SDC flag", INIT_SDC_FLAG),
    POOL_ENTRY("DBBP flag", INIT_DBBP_FLAG),
};
#undef POOL_ENTRY

// Adds up the counts of the sets in front of the named one. An unknown name marks the test as
// failed but does not stop it: the caller goes on with index 0.
uint32_t poolIndexOf(const std::string& name) {
  uint32_t idx = 0;
  for (const PoolEntry& e : kPoolOrder) {
    if (name == e.name) return idx;
    idx += e.count;
  }
  ADD_FAILURE() << "no set " << name;
  return 0;
}

TEST(CabacContextPool, SetsAreLaidOutInOrderAndInitialisedFromTheirRows) {
  TDecSbac sbac;
  uint32_t total = 0;
  for (const PoolEntry& e : kPoolOrder) total += e.count;
  // Fatal on a mismatch, because the loops below index the pool up to this total.
  ASSERT_EQ(sbac.getNumContextModels(), total);
  ASSERT_LE(total, MAX_NUM_CTX_MOD);
  for (uint32_t row = 0; row < NUM_CTX_INIT_ROWS; row++) {
    // -12 and 60 lie outside 0..51 and exercise the QP clipping through the pool as well.
    for (int qp : {-12, 0, 22, 37, 51, 60}) {
      sbac.initContexts(row, qp);
      // Runs on across the sets and restarts only for a new row and QP, so a set of the wrong size
      // also makes the later comparisons fail.
      uint32_t idx = 0;
      for (const PoolEntry& e : kPoolOrder) {
        for (uint32_t i = 0; i < e.count; i++, idx++) {
          TComCabacContext expected;
          // Rows lie one after the other in the flattened table: with a count of 3, context 1 of
          // row 2 is element 7.
          expected.initState(e.table[row * e.count + i], qp);
          ASSERT_EQ(sbac.getContextModel(idx).getStateByte(), expected.getStateByte())
              << e.name << " context " << i << " row " << row << " qp " << qp;
        }
      }
    }
  }
}

TEST(CabacContextPool, HandValuesOfSelectedSets) {
  TDecSbac sbac;
  // The depth DC present flag starts at pStateIdx 62, valMps 0 in every slice type.
  const uint32_t dcFlag = poolIndexOf("depth DC present flag");
  for (uint32_t row = 0; row < 3; row++) {
    sbac.initContexts(row, 30);
    // State 62 with valMps 0 means that pre was clipped to its lower bound: 63 - 1 = 62.
    EXPECT_EQ(sbac.getContextModel(dcFlag).getState(), 62u) << "row " << row;
    EXPECT_EQ(sbac.getContextModel(dcFlag).getMps(), 0u) << "row " << row;
  }
  // split_cu_flag context 0: 107 in B slices, 139 in I slices, at QP 26.
  sbac.initContexts(0, 26);
  // 107 gives m = -15 and n = 72; -390 >> 4 = -25, so pre is 47 and the state 63 - 47 = 16.
  EXPECT_EQ(sbac.getContextModel(0).getState(), 16u);
  EXPECT_EQ(sbac.getContextModel(0).getMps(), 0u);
  sbac.initContexts(2, 26);
  // 139 gives m = -5 and n = 72; -130 >> 4 = -9, so pre is 63, which is state 0 with valMps 0.
  EXPECT_EQ(sbac.getContextModel(0).getState(), 0u);
  EXPECT_EQ(sbac.getContextModel(0).getMps(), 0u);
  // A P slice with cabac_init_flag takes the B rows, the 3D sets included: the depth intra
  // mode absent flag starts from 154 instead of 141.
  const uint32_t dimAbsent = poolIndexOf("depth intra mode absent flag");
  sbac.initContexts(TDecSbac::getContextRow(P_SLICE, true, false), 30);
  // Row 1 holds 141 here: pre is 78 at QP 30, so the state is 78 - 64 = 14 with valMps 1.
  EXPECT_EQ(sbac.getContextModel(dimAbsent).getState(), 14u);
  EXPECT_EQ(sbac.getContextModel(dimAbsent).getMps(), 1u);
  sbac.initContexts(TDecSbac::getContextRow(P_SLICE, true, true), 30);
  // Row 0 holds 154, whose slope is 0: pre is 64 at any QP, hence state 0 with valMps 1.
  EXPECT_EQ(sbac.getContextModel(dimAbsent).getState(), 0u);
  EXPECT_EQ(sbac.getContextModel(dimAbsent).getMps(), 1u);
}

TEST(CabacContextPool, RowChoiceBySliceTypeAndCabacInitFlag) {
  struct RowCase {
    SliceType sliceType;
    bool present, flag;
    uint32_t row;
  };
  const RowCase cases[] = {
      {B_SLICE, false, false, 0}, {P_SLICE, false, false, 1}, {I_SLICE, false, false, 2},
      {B_SLICE, true, false, 0},  {P_SLICE, true, false, 1},  {I_SLICE, true, false, 2},
      {B_SLICE, true, true, 1},   {P_SLICE, true, true, 0},   // swapped by cabac_init_flag
      {B_SLICE, false, true, 0},  {P_SLICE, false, true, 1},  // the flag counts only when present
  };
  for (const RowCase& c : cases) {
    EXPECT_EQ(TDecSbac::getContextRow(c.sliceType, c.present, c.flag), c.row)
        << "slice type " << static_cast<int>(c.sliceType) << " present " << c.present << " flag " << c.flag;
  }
}

TEST(CabacContextPoolDeathTest, CabacInitFlagOnAnISliceEndsTheRun) {
  // The pattern is a regular expression, so the parenthesis needs its backslash. getContextRow()
  // is static, which is why no parser is set up.
  EXPECT_EXIT(TDecSbac::getContextRow(I_SLICE, true, true), testing::ExitedWithCode(FATAL_EXIT_STATUS), ": 0 \\(");
}

// ---------------------------------------------------------------------------------------
// Parsers bound to engines and bitstreams.

struct Parser {
  explicit Parser(const std::vector<uint8_t>& bytes) : data(bytes), bs(&data) {
    sbac.setEngine(&engine);
    sbac.setBitstream(&bs);
  }
  // Members are initialised in declaration order and bs takes the address of data, so data has to
  // stay first. The pointers between the members also mean that a copied Parser would still refer
  // to the one it was copied from.
  std::vector<uint8_t> data;
  TComInputBitstream bs;
  TDecBinCABAC engine;
  TDecSbac sbac;
};

// std::mt19937 yields the same sequence for a seed on every platform, so these bytes are
// reproducible.
std::vector<uint8_t> randomBytes(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Compares the packed state bytes, which hold both pStateIdx and valMps. The loop runs over a's
// size, so both pools must have the same number of contexts.
bool samePools(const TDecSbac& a, const TDecSbac& b) {
  for (uint32_t i = 0; i < a.getNumContextModels(); i++) {
    if (a.getContextModel(i).getStateByte() != b.getContextModel(i).getStateByte()) return false;
  }
  return true;
}

TEST(CabacContextPool, CopyTakesContextsOnlyAndLoadAlsoTheEngine) {
  const std::vector<uint8_t> bytes = randomBytes(11, 64);
  // Both parsers get equal bytes, so their engines differ only by what is decoded from them
  // afterwards.
  Parser src(bytes), dst(bytes);
  src.sbac.initSliceContexts(B_SLICE, 37, false, false);
  dst.sbac.initSliceContexts(I_SLICE, 22, false, false);
  uint32_t bins = 0;
  // After the start m_bitsNeeded is -8; 13 bins load one more byte and leave it at -3.
  src.engine.decodeBypassBins(bins, 13);  // move src's registers away from dst's
  // Without a difference at this point the comparisons after the copy would prove nothing.
  ASSERT_FALSE(samePools(src.sbac, dst.sbac));

  const uint32_t range = dst.engine.getRange(), offset = dst.engine.getScaledOffset();
  const int32_t bitsNeeded = dst.engine.getBitsNeeded();
  dst.sbac.copyContextsFrom(&src.sbac);
  EXPECT_TRUE(samePools(src.sbac, dst.sbac));
  EXPECT_EQ(dst.engine.getRange(), range);
  EXPECT_EQ(dst.engine.getScaledOffset(), offset);
  EXPECT_EQ(dst.engine.getBitsNeeded(), bitsNeeded);

  // Disturbs the pool again. Otherwise the next comparison would hold from the earlier copy even
  // if load() left the contexts alone.
  dst.sbac.initContexts(1, 40);
  dst.sbac.load(&src.sbac);
  EXPECT_TRUE(samePools(src.sbac, dst.sbac));
  EXPECT_EQ(dst.engine.getRange(), src.engine.getRange());
  EXPECT_EQ(dst.engine.getScaledOffset(), src.engine.getScaledOffset());
  EXPECT_EQ(dst.engine.getBitsNeeded(), src.engine.getBitsNeeded());
  // Neither copy touches the bitstream binding.
  EXPECT_EQ(dst.sbac.getBitstream(), &dst.bs);
  EXPECT_EQ(dst.engine.getBitstream(), &dst.bs);
  EXPECT_EQ(dst.sbac.getEngine(), &dst.engine);
}

// Two tiles in one sub-stream: bins, end_of_sub_stream_one_bit, byte alignment, then the
// second tile's bins with re-initialised contexts.
TEST(CabacContextPool, EndOfSubstreamReinitialisesAndRestarts) {
  const int qp = 32;
  const uint32_t row = 1;  // P slice
  TestBitWriter w;
  TestCabacEncoder enc(w);
  // One context stands in for the whole pool in this test; it is the first split_cu_flag context
  // of the chosen row.
  TestContext ectx;
  ectx.init(INIT_SPLIT_CU_FLAG[row][0], qp);
  std::mt19937 rng(5);
  std::vector<uint32_t> tile1, tile2;
  // Ones are rare, about a quarter here and a third in the second tile, so the context adapts away
  // from its start state and a missed re-initialisation can show up as wrong bins.
  for (int i = 0; i < 300; i++) tile1.push_back(rng() % 4 == 0);
  for (int i = 0; i < 300; i++) tile2.push_back(rng() % 3 == 0);
  for (uint32_t b : tile1) enc.encodeDecision(ectx, b);
  // The terminating bin closes the first tile's arithmetic code and the padding brings the writer
  // to a byte boundary, where the restarted encoder goes on in the same buffer.
  enc.encodeTerminate(1);
  w.alignZero();
  enc.init();
  ectx.init(INIT_SPLIT_CU_FLAG[row][0], qp);
  for (uint32_t b : tile2) enc.encodeDecision(ectx, b);
  enc.encodeTerminate(1);
  w.alignZero();

  Parser p(w.getBytes());
  p.sbac.initSliceContexts(P_SLICE, qp, false, false);
  // This context lives outside the parser's pool and is passed straight to the engine. Parsing the
  // end of the sub-stream therefore cannot reset it, and it is initialised by hand again before
  // the second tile.
  TComCabacContext dctx;
  dctx.initState(INIT_SPLIT_CU_FLAG[row][0], qp);
  for (size_t i = 0; i < tile1.size(); i++) {
    uint32_t bin = 0;
    p.engine.decodeDecision(bin, dctx);
    ASSERT_EQ(bin, tile1[i]) << "tile 1 bin " << i;
  }
  p.sbac.initContexts(0, 10);  // disturb the pool: the end of the sub-stream restores it
  // Consumes the terminating bin, resets the pool to the given row and QP, and restarts the engine
  // at the second tile's first byte.
  p.sbac.parseEndOfSubstream(static_cast<int>(row), qp);
  TDecSbac fresh;
  fresh.initContexts(row, qp);
  EXPECT_TRUE(samePools(p.sbac, fresh));
  dctx.initState(INIT_SPLIT_CU_FLAG[row][0], qp);
  for (size_t i = 0; i < tile2.size(); i++) {
    uint32_t bin = 0;
    p.engine.decodeDecision(bin, dctx);
    ASSERT_EQ(bin, tile2[i]) << "tile 2 bin " << i;
  }
  uint32_t bin = 0;
  p.engine.decodeTerminate(bin);
  EXPECT_EQ(bin, 1u);
  p.engine.finishDecoding();
  // The read position equals the data size, so the padding was consumed and no byte beyond it was
  // asked for.
  EXPECT_EQ(p.bs.getByteLocation(), p.data.size());
}

TEST(CabacContextPool, SliceFormTakesTypeQpAndCabacInitFlag) {
  // A P slice at QP 30 whose PPS has cabac_init_present_flag and whose cabac_init_flag is
  // set starts from the B rows, and the engine is started.
  TComPPS pps;
  pps.setCabacInitPresentFlag(true);
  TComSlice slice;
  slice.setPPS(&pps);
  slice.setSliceType(P_SLICE);
  slice.setSliceQp(30);
  slice.setCabacInitFlag(true);
  Parser p(randomBytes(3, 16));
  // The slice overload is called through the base-class pointer and has to reach the parser's own
  // contexts and engine.
  TDecEntropyIf* entropy = &p.sbac;
  entropy->initSliceContexts(&slice);
  TDecSbac expected;
  expected.initContexts(0, 30);
  EXPECT_TRUE(samePools(p.sbac, expected));
  // Starting the engine loads 16 bits: the 9-bit offset and 7 look-ahead bits. 510 is the
  // standard's initial range.
  EXPECT_EQ(p.bs.getByteLocation(), 2u);
  EXPECT_EQ(p.engine.getRange(), 510u);
}

TEST(CabacContextPoolDeathTest, MissingEndOfSubstreamBitEndsTheRun) {
  // A terminating bin is 1 once the scaled offset reaches (510 - 2) << 7 = 0xFE00. Zero bytes keep
  // the offset at 0, so the bin is 0 and the check on it ends the child process.
  EXPECT_EXIT(
      {
        // 0x00 0x00: the terminating bin is 0.
        Parser p({0x00, 0x00, 0x00, 0x00});
        p.sbac.initSliceContexts(I_SLICE, 30, false, false);
        p.sbac.parseEndOfSubstream(2, 30);
      },
      testing::ExitedWithCode(FATAL_EXIT_STATUS), "uiBit");
}

}  // namespace
