// The CABAC arithmetic decoder against a test-only encoder written from H.265's encoding
// process, plus the engine's worked values and its checks on broken input.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComCabacContext.h"
#include "TLibCommon/TComCabacTables.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TestCabacEncoder.h"

using namespace cabac_test;

namespace {

// Death-test pattern that matches a condition text literally.
std::string literal(const std::string& s) {
  // Puts a backslash before each regular-expression metacharacter, so "size()" becomes "size\(\)"
  // and the parentheses match themselves rather than forming a group.
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// A bitstream with its byte vector and an engine attached to it.
struct EngineOn {
  explicit EngineOn(std::vector<uint8_t> bytes) : data(std::move(bytes)), bs(&data) { engine.attachBitstream(&bs); }
  // Declared before bs, which takes its address during construction. The engine is only attached,
  // not started, so that tests can also try calls in the wrong state.
  std::vector<uint8_t> data;
  TComInputBitstream bs;
  TDecBinCABAC engine;
};

// Invariants that hold between two bins. Renormalisation keeps the range at 256 or more,
// m_bitsNeeded counts up from -8 and a byte is loaded when it reaches 0, and the offset stays
// below the range, scaled by 7 for the look-ahead bits.
void expectRegistersValid(const TDecBinCABAC& e) {
  ASSERT_GE(e.getRange(), 256u);
  ASSERT_LE(e.getRange(), 510u);
  ASSERT_GE(e.getBitsNeeded(), -8);
  ASSERT_LE(e.getBitsNeeded(), -1);
  ASSERT_LT(e.getScaledOffset(), e.getRange() << 7);
}

// ---------------------------------------------------------------------------------------
// Random round trips through the test encoder.

struct Op {
  // The kind decides which fields count: ctx and value for a decision, value for a bypass bin,
  // value and count for bypass bins, pcm for PCM. Brace lists further down fill the fields in this
  // order, so reordering them changes those tests.
  enum Kind { kDecision, kBypass, kBypassBins, kTerminate0, kEndOfSubstream, kPcm } kind;
  uint32_t ctx = 0;
  uint32_t value = 0;
  uint32_t count = 0;
  std::vector<std::pair<uint32_t, uint32_t>> pcm;  // (length, code)
};

struct Scenario {
  std::vector<uint32_t> initValues;
  int qp = 0;
  std::vector<Op> ops;
};

// Draws a reproducible mix per seed: 60% decisions, 12% single bypass bins, 14% bypass groups, 10%
// terminating bins of 0, and 2% each of sub-stream ends and PCM runs.
Scenario makeScenario(uint32_t seed, size_t numOps) {
  std::mt19937 rng(seed);
  Scenario sc;
  // Bin-1 probabilities per context, from nearly always 0 to nearly always 1.
  const double bias[] = {0.005, 0.05, 0.2, 0.5, 0.8, 0.95, 0.995, 0.6};
  const uint32_t numCtx = sizeof(bias) / sizeof(bias[0]);
  for (uint32_t i = 0; i < numCtx; i++) sc.initValues.push_back(rng() % 256);
  // The range is -8 to 55, so both ends of the QP clipping are met.
  sc.qp = static_cast<int>(rng() % 64) - 8;  // also below 0 and above 51
  // The mapping from generator output to doubles is left to the standard library, so the bins
  // drawn for a seed may differ between platforms. Encoder and decoder still agree, since both use
  // the same Scenario.
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  for (size_t i = 0; i < numOps; i++) {
    Op op;
    const uint32_t r = rng() % 100;
    if (r < 60) {
      op.kind = Op::kDecision;
      op.ctx = rng() % numCtx;
      op.value = uni(rng) < bias[op.ctx] ? 1 : 0;
    } else if (r < 72) {
      op.kind = Op::kBypass;
      op.value = rng() & 1;
    } else if (r < 86) {
      op.kind = Op::kBypassBins;
      // One group in ten has 33 to 40 bins, more than the 32-bit result can hold; the others have
      // 0 to 32.
      op.count = (rng() % 10 == 0) ? 33 + rng() % 8 : rng() % 33;
      // The mask is skipped from 32 bins on, because shifting a 32-bit 1 by 32 is undefined. For
      // shorter groups it removes bits that would not be coded and so could not be read back.
      op.value = op.count >= 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) & ((1u << op.count) - 1);
    } else if (r < 96) {
      op.kind = Op::kTerminate0;
    } else if (r < 98) {
      op.kind = Op::kEndOfSubstream;
    } else {
      op.kind = Op::kPcm;
      uint32_t total = 0;
      const uint32_t n = 1 + rng() % 4;
      for (uint32_t k = 0; k < n; k++) {
        const uint32_t len = 1 + rng() % 32;
        op.pcm.push_back(
            {len, len == 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) & ((1u << len) - 1)});
        total += len;
      }
      // Fills the PCM run up to whole bytes, since the engine can only restart on a byte boundary.
      // Lengths 5 and 6 make 11 bits, so a 5-bit code is added. It is random too and gets compared
      // like the others.
      if (total % 8) op.pcm.push_back({8 - total % 8, static_cast<uint32_t>(rng()) & ((1u << (8 - total % 8)) - 1)});
    }
    sc.ops.push_back(op);
  }
  return sc;
}

std::vector<uint8_t> encodeScenario(const Scenario& sc) {
  TestBitWriter w;
  TestCabacEncoder enc(w);
  std::vector<TestContext> ctx(sc.initValues.size());
  // Set up once for the whole scenario. A sub-stream end or PCM run restarts the arithmetic coder
  // but leaves these states alone, and decodeScenario() does the same; resetting them on one side
  // only would break the round trip.
  for (size_t i = 0; i < ctx.size(); i++) ctx[i].init(sc.initValues[i], sc.qp);
  for (const Op& op : sc.ops) {
    switch (op.kind) {
      case Op::kDecision:
        enc.encodeDecision(ctx[op.ctx], op.value);
        break;
      case Op::kBypass:
        enc.encodeBypass(op.value);
        break;
      case Op::kBypassBins:
        enc.encodeBypassBins(op.value, op.count);
        break;
      case Op::kTerminate0:
        enc.encodeTerminate(0);
        break;
      case Op::kEndOfSubstream:
        enc.encodeTerminate(1);
        // The decoder restarts at the next whole byte, so the gap has to be padded before the
        // encoder starts afresh.
        w.alignZero();
        enc.init();
        break;
      case Op::kPcm:
        enc.encodeTerminate(1);
        w.alignZero();  // pcm_alignment_zero_bit
        // The pairs hold the length first, whereas writeBits() takes the value first.
        for (const auto& c : op.pcm) w.writeBits(c.second, c.first);
        enc.init();
        break;
    }
  }
  enc.encodeTerminate(1);  // end_of_slice_segment_flag
  w.alignZero();
  return w.getBytes();
}

// Replays the operations against the encoded bytes. Next to the decoder's contexts it keeps
// reference contexts that follow the standard's transition tables, so a wrong state is reported at
// the operation that caused it and not when a later bin goes wrong.
void decodeScenario(const Scenario& sc, const std::vector<uint8_t>& bytes) {
  EngineOn d(bytes);
  std::vector<TComCabacContext> ctx(sc.initValues.size());
  std::vector<TestContext> ref(sc.initValues.size());
  for (size_t i = 0; i < ctx.size(); i++) {
    ctx[i].initState(sc.initValues[i], sc.qp);
    ref[i].init(sc.initValues[i], sc.qp);
    // Compared before any decoding, which separates an initialisation error from a transition
    // error.
    ASSERT_EQ(ctx[i].getStateByte(), ref[i].packed()) << "init value " << sc.initValues[i] << " qp " << sc.qp;
  }
  d.engine.startDecoding();
  for (size_t i = 0; i < sc.ops.size(); i++) {
    const Op& op = sc.ops[i];
    uint32_t bin = 0;
    switch (op.kind) {
      case Op::kDecision: {
        // The encoder's context walks the standard's transitions alongside.
        TestContext& r = ref[op.ctx];
        // A value other than valMps takes the LPS path. The flip is tested before pStateIdx is
        // overwritten: state 1 also moves to state 0 on an LPS, and testing afterwards would flip
        // there wrongly.
        if (op.value != r.valMps) {
          if (r.pStateIdx == 0) r.valMps = 1 - r.valMps;
          r.pStateIdx = testTransIdxLps(r.pStateIdx);
        } else {
          r.pStateIdx = testTransIdxMps(r.pStateIdx);
        }
        d.engine.decodeDecision(bin, ctx[op.ctx]);
        ASSERT_EQ(bin, op.value) << "decision at op " << i;
        // The state is compared after each decision, since a wrong one may still yield correct
        // bins for a while.
        ASSERT_EQ(ctx[op.ctx].getStateByte(), r.packed()) << "context state after op " << i;
        break;
      }
      case Op::kBypass:
        d.engine.decodeBypass(bin);
        ASSERT_EQ(bin, op.value) << "bypass at op " << i;
        break;
      case Op::kBypassBins:
        d.engine.decodeBypassBins(bin, op.count);
        ASSERT_EQ(bin, op.value) << op.count << " bypass bins at op " << i;
        break;
      case Op::kTerminate0:
        d.engine.decodeTerminate(bin);
        ASSERT_EQ(bin, 0u) << "terminate at op " << i;
        break;
      case Op::kEndOfSubstream:
        d.engine.decodeTerminate(bin);
        ASSERT_EQ(bin, 1u) << "end of sub-stream at op " << i;
        // Checks the stop bit and its zero padding in the last loaded byte; startDecoding() then
        // loads two fresh bytes from the next position.
        d.engine.finishDecoding();
        d.engine.startDecoding();
        break;
      case Op::kPcm:
        d.engine.decodeTerminate(bin);
        ASSERT_EQ(bin, 1u) << "pcm_flag at op " << i;
        // PCM codes are read as plain bits after the terminating bin, in the lengths they were
        // written with.
        for (const auto& c : op.pcm) {
          uint32_t code = 0;
          d.engine.readPcmCode(c.first, code);
          ASSERT_EQ(code, c.second) << "PCM code at op " << i;
        }
        // Restarting requires a byte-aligned reader, which the filler code added by makeScenario()
        // guarantees.
        d.engine.startDecoding();
        break;
    }
    expectRegistersValid(d.engine);
  }
  uint32_t bin = 0;
  d.engine.decodeTerminate(bin);
  ASSERT_EQ(bin, 1u) << "end_of_slice_segment_flag";
  d.engine.finishDecoding();
  EXPECT_EQ(d.bs.getByteLocation(), bytes.size()) << "every byte of the slice data is consumed, none beyond";
}

TEST(CabacEngine, DecodesWhatTheStandardEncoderWrote) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Scenario sc = makeScenario(seed, 4000);
    const std::vector<uint8_t> bytes = encodeScenario(sc);
    decodeScenario(sc, bytes);
    // A fatal assertion inside decodeScenario() returns from that helper alone. This test has to
    // look for it, or the remaining seeds would still run.
    if (HasFatalFailure()) return;
  }
}

TEST(CabacEngine, DecodesLongRunsInSaturatedStates) {
  // Long MPS runs drive a context to state 62 (where it stays), then LPS bursts bring it
  // back down through state 0, where valMps flips.
  Scenario sc;
  // At QP 30 these start in state 0 with valMps 1, state 62 with valMps 0, and state 62 with
  // valMps 1: for 255, pre is 56 + 104 = 160, clipped to 126.
  sc.initValues = {154, 0, 255};
  sc.qp = 30;
  for (int round = 0; round < 6; round++) {
    for (uint32_t c = 0; c < 3; c++) {
      // Even rounds code 200 zeros and then 40 ones, odd rounds the reverse. Each burst thus has
      // the value of the next round's long run, which carries the context on to saturation on the
      // other side.
      for (int i = 0; i < 200; i++) sc.ops.push_back({Op::kDecision, c, static_cast<uint32_t>(round & 1), 0, {}});
      for (int i = 0; i < 40; i++) sc.ops.push_back({Op::kDecision, c, static_cast<uint32_t>(1 - (round & 1)), 0, {}});
    }
  }
  decodeScenario(sc, encodeScenario(sc));
}

// ---------------------------------------------------------------------------------------
// Tables.

TEST(CabacTables, TransitionsFollowTable947) {
  // The state byte is 2 * pStateIdx + valMps, so 128 values cover all 64 states with both values
  // of valMps.
  for (uint32_t s = 0; s < 128; s++) {
    const uint32_t p = s >> 1, mps = s & 1;
    EXPECT_EQ(g_nextStateMps[s], 2 * testTransIdxMps(p) + mps) << "MPS from state byte " << s;
    // An LPS flips valMps in state 0 alone; in the other states the low bit of the byte carries
    // over.
    EXPECT_EQ(g_nextStateLps[s], 2 * testTransIdxLps(p) + (p == 0 ? 1 - mps : mps)) << "LPS from state byte " << s;
  }
  // State 0 with valMps 1 yields the LPS: valMps becomes 0; state 62 stays on an MPS.
  TComCabacContext c;
  c.initState(154, 26);  // pStateIdx 0, valMps 1
  c.updateLps();
  EXPECT_EQ(c.getState(), 0u);
  EXPECT_EQ(c.getMps(), 0u);
  c.initState(0, 26);  // pStateIdx 62, valMps 0
  c.updateMps();
  EXPECT_EQ(c.getState(), 62u);
  EXPECT_EQ(c.getMps(), 0u);
}

TEST(CabacTables, LpsRangesAreThoseOfTheProbabilityModel) {
  // rangeTabLps approximates p(sigma) * Q(rho) with p(sigma) = 0.5 * alpha^sigma,
  // alpha = (0.01875 / 0.5)^(1/63), and Q = 288, 352, 416, 480; the first states are capped
  // at 128. Catches a mistyped entry, not an off-by-one.
  const double alpha = std::pow(0.01875 / 0.5, 1.0 / 63.0);
  const double q[4] = {288, 352, 416, 480};
  // State 63 is not part of the probability model; the standard reserves it for terminating bins.
  for (int s = 0; s < 63; s++) {
    for (int r = 0; r < 4; r++) {
      // In column 0 the model gives about 144, 137 and 130 for states 0 to 2, all above the cap of
      // 128. State 3 gives about 123 and needs no cap.
      const double model = (s < 3 && r == 0) ? 128.0 : 0.5 * std::pow(alpha, s) * q[r];
      EXPECT_NEAR(g_lpsTable[s][r], model, 1.6) << "state " << s << " column " << r;
      if (s > 0) {
        // A less probable LPS must not get a wider range than the state before it.
        EXPECT_LE(g_lpsTable[s][r], g_lpsTable[s - 1][r]);
      }
    }
  }
  // Every LPS range the renormalisation meets is brought into 256..511 in one shift.
  for (int s = 0; s < 63; s++) {
    for (int r = 0; r < 4; r++) {
      const uint32_t lps = g_lpsTable[s][r];
      // The shift is looked up by the LPS range divided by 8, so neighbouring ranges share an
      // entry. A range of 128 needs a shift of 1 to reach 256, and one of 6 needs a shift of 6 to
      // reach 384.
      const uint32_t shifted = lps << g_renormTable[lps >> 3];
      EXPECT_GE(shifted, 256u);
      EXPECT_LT(shifted, 512u);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Worked values.

TEST(CabacEngine, StartLoadsTwoBytesAndTerminatesAtOnceOnFF80) {
  EngineOn d({0xFF, 0x80});
  d.engine.startDecoding();
  EXPECT_EQ(d.engine.getRange(), 510u);
  EXPECT_EQ(d.engine.getBitsNeeded(), -8);
  // The two bytes form the 9-bit offset followed by 7 look-ahead bits, and the range is scaled by
  // the same 7 bits when compared.
  EXPECT_EQ(d.engine.getScaledOffset(), 0xFF80u);
  uint32_t bin = 0;
  d.engine.decodeTerminate(bin);  // 508 << 7 = 0xFE00 <= 0xFF80
  EXPECT_EQ(bin, 1u);
  d.engine.finishDecoding();  // last byte 0x80 with 8 look-ahead positions: stop bit, then zeros
}

TEST(CabacEngine, FinishAcceptsTheStopBitAtEveryWindowPosition) {
  // 0x01 with m_bitsNeeded -1: seven bypass bins moved the window to the last bit.
  EngineOn d({0x00, 0x01});
  d.engine.startDecoding();
  uint32_t bin = 0;
  for (int i = 0; i < 7; i++) d.engine.decodeBypass(bin);
  EXPECT_EQ(d.engine.getBitsNeeded(), -1);
  // The check shifts the last byte by 8 + m_bitsNeeded: 0x01 << 7 = 0x80, a stop bit with nothing
  // after it.
  d.engine.finishDecoding();
}

TEST(CabacEngine, BypassBinsEqualSuccessiveSingleBins) {
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(64);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  // Beyond 32 bins the first ones drop off the top of the result. The expected value loses them in
  // the same way, because it is built by shifting a 32-bit integer.
  for (uint32_t count = 0; count <= 40; count++) {
    for (uint32_t lead = 0; lead < 8; lead++) {  // every look-ahead position
      EngineOn multi(bytes), single(bytes);
      multi.engine.startDecoding();
      single.engine.startDecoding();
      uint32_t bin = 0;
      for (uint32_t i = 0; i < lead; i++) {
        multi.engine.decodeBypass(bin);
        single.engine.decodeBypass(bin);
      }
      uint32_t bins = 0, expected = 0;
      multi.engine.decodeBypassBins(bins, count);
      for (uint32_t i = 0; i < count; i++) {
        single.engine.decodeBypass(bin);
        expected = (expected << 1) | bin;
      }
      EXPECT_EQ(bins, expected) << count << " bins after " << lead;
      // Equal bins are not enough: a wrong offset or look-ahead count would only show in what is
      // decoded next.
      EXPECT_EQ(multi.engine.getScaledOffset(), single.engine.getScaledOffset());
      EXPECT_EQ(multi.engine.getBitsNeeded(), single.engine.getBitsNeeded());
      EXPECT_EQ(multi.bs.getByteLocation(), single.bs.getByteLocation());
    }
  }
}

TEST(CabacEngine, BypassBinCountsAtTheByteStepBoundary) {
  const std::vector<uint8_t> bytes = {0x5A, 0xC3, 0x96, 0x3C, 0xF0, 0x0F};
  {
    EngineOn d(bytes);
    d.engine.startDecoding();
    const uint32_t range = d.engine.getRange(), offset = d.engine.getScaledOffset();
    // A non-zero start value shows that a count of 0 really writes 0 to the result.
    uint32_t bins = 123;
    d.engine.decodeBypassBins(bins, 0);
    EXPECT_EQ(bins, 0u);
    EXPECT_EQ(d.engine.getRange(), range);
    EXPECT_EQ(d.engine.getScaledOffset(), offset);
    EXPECT_EQ(d.engine.getBitsNeeded(), -8);
    EXPECT_EQ(d.bs.getByteLocation(), 2u);
  }
  for (uint32_t count : {8u, 9u}) {
    // Both load exactly one byte: 8 bins in the tail, 9 bins in the 8-bin step.
    EngineOn d(bytes);
    d.engine.startDecoding();
    uint32_t bins = 0;
    d.engine.decodeBypassBins(bins, count);
    EXPECT_EQ(d.bs.getByteLocation(), 3u) << count << " bins";
    // Eight bins bring m_bitsNeeded from -8 to 0, which loads a byte and sets it back to -8; a
    // ninth moves it on to -7.
    EXPECT_EQ(d.engine.getBitsNeeded(), count == 8 ? -8 : -7) << count << " bins";
  }
}

TEST(CabacEngine, CopiedStateDecodesTheSameBins) {
  std::mt19937 rng(3);
  std::vector<uint8_t> bytes(64);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  EngineOn a(bytes), b(bytes);
  a.engine.startDecoding();
  b.engine.startDecoding();
  TComCabacContext ca, cb;
  ca.initState(100, 30);
  uint32_t bin = 0;
  // Moves a's registers and reader away from the start, while b still stands behind its first two
  // bytes.
  for (int i = 0; i < 37; i++) a.engine.decodeDecision(bin, ca);
  // b's reader is brought to a's position separately: the copy moves registers only.
  while (b.bs.getByteLocation() < a.bs.getByteLocation()) b.bs.loadByte();
  b.engine.copyEngineState(&a.engine);
  // The adaptive state lives outside the engine, so the context has to be copied along with the
  // registers for both sides to decode alike.
  cb = ca;
  for (int i = 0; i < 200; i++) {
    uint32_t x = 0, y = 0;
    a.engine.decodeDecision(x, ca);
    b.engine.decodeDecision(y, cb);
    ASSERT_EQ(x, y) << "bin " << i;
  }
  EXPECT_EQ(b.engine.getBitstream(), &b.bs);
}

// ---------------------------------------------------------------------------------------
// Broken input ends the run in an orderly way.

TEST(CabacEngineDeathTest, ReadingPastTheSubStreamEndsTheRun) {
  // Starting needs two bytes and there is one. The statement runs in a child process, so its exit
  // leaves the test program running.
  EXPECT_EXIT(
      {
        EngineOn d({0x12});
        d.engine.startDecoding();
      },
      testing::ExitedWithCode(FATAL_EXIT_STATUS), literal("m_fifo_idx < m_fifo->size()"));
  // The start uses up both bytes; the eighth bypass bin then asks for a third.
  EXPECT_EXIT(
      {
        EngineOn d({0x12, 0x34});
        d.engine.startDecoding();
        uint32_t bins = 0;
        d.engine.decodeBypassBins(bins, 8);
      },
      testing::ExitedWithCode(FATAL_EXIT_STATUS), literal("m_fifo_idx < m_fifo->size()"));
  // The loop has no exit of its own and relies on the check. A zero offset stays below the MPS
  // range, and the shrinking range forces renormalisation shifts that use up the look-ahead bits.
  EXPECT_EXIT(
      {
        // All-zero data: every decision is the MPS of a 0-valued context; the engine keeps
        // asking for bytes until the data ends.
        EngineOn d(std::vector<uint8_t>(16, 0));
        d.engine.startDecoding();
        TComCabacContext c;
        c.initState(0, 26);
        uint32_t bin = 0;
        for (;;) d.engine.decodeDecision(bin, c);
      },
      testing::ExitedWithCode(FATAL_EXIT_STATUS), literal("m_fifo_idx < m_fifo->size()"));
}

TEST(CabacEngineDeathTest, MisuseAndBadStopPatternEndTheRun) {
  // Reading 3 bits leaves the reader inside a byte, where the engine refuses to start.
  EXPECT_EXIT(
      {
        EngineOn d({0x12, 0x34, 0x56});
        d.bs.read(3);
        d.engine.startDecoding();
      },
      testing::ExitedWithCode(FATAL_EXIT_STATUS), literal("m_pcTComBitstream->getNumBitsUntilByteAligned() == 0"));
  // Finishing looks back at the last byte loaded; without a start there is none.
  EXPECT_EXIT(
      {
        EngineOn d({0x12, 0x34});
        d.engine.finishDecoding();
      },
      testing::ExitedWithCode(FATAL_EXIT_STATUS), literal("m_fifo_idx > 0"));
  // Right after the start m_bitsNeeded is -8, so the last byte is compared unshifted: 0x81 has a
  // second 1 bit after the stop bit and fails.
  EXPECT_EXIT(
      {
        EngineOn d({0xFF, 0x81});
        d.engine.startDecoding();
        d.engine.finishDecoding();
      },
      testing::ExitedWithCode(FATAL_EXIT_STATUS), literal("((lastByte << (8 + m_bitsNeeded)) & 0xff) == 0x80"));
  // A PCM code needs at least one bit; the length is rejected although there is still a byte to
  // read.
  EXPECT_EXIT(
      {
        EngineOn d({0xFF, 0x80, 0x00});
        d.engine.startDecoding();
        uint32_t code = 0;
        d.engine.readPcmCode(0, code);
      },
      testing::ExitedWithCode(FATAL_EXIT_STATUS), literal("uiLength > 0"));
}

}  // namespace
