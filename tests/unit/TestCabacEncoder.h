// Test-only CABAC encoder after H.265's arithmetic encoding process: InitEncoder,
// EncodeDecision, RenormE, PutBit, EncodeBypass, EncodeTerminate and EncodeFlush, with the
// outstanding-bit handling of PutBit. It keeps its contexts as separate pStateIdx / valMps
// values with its own copy of transIdxLps, so that it does not share the decoder's packed
// state tables; only rangeTabLps is taken from the decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "TLibCommon/TComCabacTables.h"

namespace cabac_test {

// Bits written most significant first into bytes.
class TestBitWriter {
public:
  void writeBit(uint32_t b) {
    if (m_numBits % 8 == 0) m_bytes.push_back(0);
    if (b) m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_numBits % 8));
    m_numBits++;
  }
  void writeBits(uint32_t value, uint32_t n) {
    for (uint32_t i = n; i > 0; i--) writeBit((value >> (i - 1)) & 1);
  }
  // Zero bits up to the next byte boundary.
  void alignZero() {
    while (m_numBits % 8 != 0) writeBit(0);
  }
  bool isByteAligned() const { return m_numBits % 8 == 0; }
  uint64_t getNumBits() const { return m_numBits; }
  const std::vector<uint8_t>& getBytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
  uint64_t m_numBits = 0;
};

// A context variable as the standard describes it.
struct TestContext {
  uint32_t pStateIdx = 0;
  uint32_t valMps = 0;

  // H.265 9.3.2.2, written with an explicit flooring division.
  void init(uint32_t initValue, int qp) {
    const int q = qp < 0 ? 0 : (qp > 51 ? 51 : qp);
    const int m = static_cast<int>(initValue >> 4) * 5 - 45;
    const int n = static_cast<int>((initValue & 15) << 3) - 16;
    const int prod = m * q;
    const int floorDiv16 = prod >= 0 ? prod / 16 : -((-prod + 15) / 16);
    int pre = floorDiv16 + n;
    pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
    valMps = pre <= 63 ? 0 : 1;
    pStateIdx = valMps ? static_cast<uint32_t>(pre - 64) : static_cast<uint32_t>(63 - pre);
  }
  uint32_t packed() const { return (pStateIdx << 1) | valMps; }
};

// transIdxLps of H.265 Table 9-47; transIdxMps is min(pStateIdx + 1, 62) below 62.
inline uint32_t testTransIdxLps(uint32_t pStateIdx) {
  static const uint8_t table[64] = {
      0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
      18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
      31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63,
  };
  return table[pStateIdx];
}
inline uint32_t testTransIdxMps(uint32_t pStateIdx) {
  return pStateIdx < 62 ? pStateIdx + 1 : pStateIdx;
}

class TestCabacEncoder {
public:
  explicit TestCabacEncoder(TestBitWriter& writer) : m_writer(writer) { init(); }

  // InitEncoder.
  void init() {
    m_low = 0;
    m_range = 510;
    m_firstBitFlag = true;
    m_bitsOutstanding = 0;
  }

  // EncodeDecision.
  void encodeDecision(TestContext& ctx, uint32_t binVal) {
    const uint32_t qRangeIdx = (m_range >> 6) & 3;
    const uint32_t lpsRange = g_lpsTable[ctx.pStateIdx][qRangeIdx];
    m_range -= lpsRange;
    if (binVal != ctx.valMps) {
      m_low += m_range;
      m_range = lpsRange;
      if (ctx.pStateIdx == 0) ctx.valMps = 1 - ctx.valMps;
      ctx.pStateIdx = testTransIdxLps(ctx.pStateIdx);
    } else {
      ctx.pStateIdx = testTransIdxMps(ctx.pStateIdx);
    }
    renormE();
  }

  // EncodeBypass.
  void encodeBypass(uint32_t binVal) {
    m_low <<= 1;
    if (binVal) m_low += m_range;
    if (m_low >= 1024) {
      putBit(1);
      m_low -= 1024;
    } else if (m_low < 512) {
      putBit(0);
    } else {
      m_low -= 512;
      m_bitsOutstanding++;
    }
  }

  // n bypass bins, the most significant bit of value first.
  void encodeBypassBins(uint32_t value, uint32_t n) {
    for (uint32_t i = n; i > 0; i--) encodeBypass(i > 32 ? 0 : (value >> (i - 1)) & 1);
  }

  // EncodeTerminate; a bin of 1 flushes the encoder (EncodeFlush), whose last written bit
  // is the 1 that ends the arithmetic code word. The caller aligns and restarts.
  void encodeTerminate(uint32_t binVal) {
    m_range -= 2;
    if (binVal) {
      m_low += m_range;
      encodeFlush();
    } else {
      renormE();
    }
  }

private:
  void encodeFlush() {
    m_range = 2;
    renormE();
    putBit((m_low >> 9) & 1);
    m_writer.writeBits(((m_low >> 7) & 3) | 1, 2);
  }

  void renormE() {
    while (m_range < 256) {
      if (m_low < 256) {
        putBit(0);
      } else if (m_low >= 512) {
        m_low -= 512;
        putBit(1);
      } else {
        m_low -= 256;
        m_bitsOutstanding++;
      }
      m_range <<= 1;
      m_low <<= 1;
    }
  }

  void putBit(uint32_t b) {
    if (m_firstBitFlag) {
      m_firstBitFlag = false;
    } else {
      m_writer.writeBit(b);
    }
    while (m_bitsOutstanding > 0) {
      m_writer.writeBit(1 - b);
      m_bitsOutstanding--;
    }
  }

  TestBitWriter& m_writer;
  uint32_t m_low = 0;
  uint32_t m_range = 510;
  bool m_firstBitFlag = true;
  uint32_t m_bitsOutstanding = 0;
};

}  // namespace cabac_test
