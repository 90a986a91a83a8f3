// The CABAC arithmetic decoding engine of slice data (H.265 9.3.4.3).
//
// The engine reads whole bytes from the bit reader and keeps the bit window in its own
// registers: m_scaledOffset holds ivlOffset scaled by 2^7 with up to 7 look-ahead bits below
// it, which are the last bits of the most recently loaded byte, and is always compared
// against m_range << 7. The bit reader stays byte-aligned while the engine runs.
#pragma once

#include <cstdint>

#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComCabacContext.h"
#include "TLibCommon/TComCabacTables.h"
#include "TLibDecoder/TDecBinIf.h"

class TDecBinCABAC : public TDecBinIf {
public:
  TDecBinCABAC() = default;
  ~TDecBinCABAC() override = default;
  TDecBinCABAC(const TDecBinCABAC&) = delete;
  TDecBinCABAC& operator=(const TDecBinCABAC&) = delete;

  void attachBitstream(TComInputBitstream* pcTComBitstream) override { m_pcTComBitstream = pcTComBitstream; }
  void detachBitstream() override { m_pcTComBitstream = nullptr; }

  void startDecoding() override;
  void finishDecoding() override;

  void decodeDecision(uint32_t& ruiBin, TComCabacContext& rcCtxModel) override { ruiBin = decodeBin(rcCtxModel); }
  void decodeBypass(uint32_t& ruiBin) override { ruiBin = decodeBypassBin(); }
  void decodeBypassBins(uint32_t& ruiBins, uint32_t numBins) override { ruiBins = decodeBypassBinString(numBins); }
  void decodeTerminate(uint32_t& ruiBin) override;
  void readPcmCode(uint32_t uiLength, uint32_t& ruiCode) override;

  void copyEngineState(TDecBinIf* pcTDecBinIf) override;
  TDecBinCABAC* getCabacEngine() override { return this; }

  // The same operations without a virtual call, for the parser's hot path: one
  // context-coded bin, one bypass bin, numBins bypass bins (first bin most significant).
  inline uint32_t decodeBin(TComCabacContext& ctx);
  inline uint32_t decodeBypassBin();
  uint32_t decodeBypassBinString(uint32_t numBins);

  // The engine's registers held by an object of the caller's own while a syntax structure
  // of many bins is parsed (residual coding). Every context update is a byte store, which
  // may alias any member of the engine, so the engine's registers are read again from
  // memory after each; the registers of a local object the compiler keeps in processor
  // registers. They go back to the engine when the object goes out of scope; the engine is
  // not used meanwhile.
  class Local {
  public:
    explicit Local(TDecBinCABAC& engine)
        : m_engine(engine),
          m_bitstream(engine.m_pcTComBitstream),
          m_range(engine.m_range),
          m_scaledOffset(engine.m_scaledOffset),
          m_bitsNeeded(engine.m_bitsNeeded) {}
    ~Local() {
      m_engine.m_range = m_range;
      m_engine.m_scaledOffset = m_scaledOffset;
      m_engine.m_bitsNeeded = m_bitsNeeded;
    }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;

    inline uint32_t decodeBin(TComCabacContext& ctx);
    inline uint32_t decodeBypassBin();
    inline uint32_t decodeBypassBins(uint32_t numBins);

  private:
    // The bypass bin of an offset already shifted for it, against the range scaled the
    // same: 1 (and the range taken off the offset) when the offset reaches it. Without a
    // branch, since bypass bins (signs, suffixes) are as good as random.
    uint32_t takeBypassBin(uint32_t scaledRange) {
      const uint32_t bin = m_scaledOffset >= scaledRange ? 1u : 0u;
      m_scaledOffset -= scaledRange & (0u - bin);
      return bin;
    }

    TDecBinCABAC& m_engine;
    TComInputBitstream* const m_bitstream;
    uint32_t m_range;
    uint32_t m_scaledOffset;
    int32_t m_bitsNeeded;
  };

  TComInputBitstream* getBitstream() const { return m_pcTComBitstream; }
  uint32_t getRange() const { return m_range; }
  uint32_t getScaledOffset() const { return m_scaledOffset; }
  int32_t getBitsNeeded() const { return m_bitsNeeded; }

private:
  TComInputBitstream* m_pcTComBitstream = nullptr;
  uint32_t m_range = 0;         // ivlCurrRange, 256..510 between operations
  uint32_t m_scaledOffset = 0;  // ivlOffset << 7 plus the look-ahead bits
  int32_t m_bitsNeeded = 0;     // -8..-1 between operations; the look-ahead bits number -m_bitsNeeded - 1
};

inline uint32_t TDecBinCABAC::Local::decodeBin(TComCabacContext& ctx) {
  // Without a branch on the symbol, which is hard to predict: both outcomes are computed
  // and the one taken is selected by a mask.
  const uint32_t state = ctx.getStateByte();
  const uint32_t lps = g_lpsTable[state >> 1][(m_range >> 6) - 4];
  const uint32_t mpsRange = m_range - lps;
  const uint32_t scaledRange = mpsRange << 7;
  const uint32_t isLps = m_scaledOffset >= scaledRange ? 1u : 0u;
  const uint32_t lpsMask = 0u - isLps;
  const uint32_t range = mpsRange ^ ((mpsRange ^ lps) & lpsMask);
  m_scaledOffset -= scaledRange & lpsMask;
  ctx.update(isLps);
  // Renormalisation: the range (2..510) back to 256 or more.
  const uint32_t numBits = static_cast<uint32_t>(__builtin_clz(range)) - 23;
  m_scaledOffset <<= numBits;
  m_range = range << numBits;
  m_bitsNeeded += static_cast<int32_t>(numBits);
  if (m_bitsNeeded >= 0) {
    m_scaledOffset += static_cast<uint32_t>(m_bitstream->loadByte()) << m_bitsNeeded;
    m_bitsNeeded -= 8;
  }
  return (state & 1) ^ isLps;
}

inline uint32_t TDecBinCABAC::Local::decodeBypassBin() {
  m_scaledOffset += m_scaledOffset;
  if (++m_bitsNeeded >= 0) {
    m_bitsNeeded = -8;
    m_scaledOffset += m_bitstream->loadByte();
  }
  return takeBypassBin(m_range << 7);
}

inline uint32_t TDecBinCABAC::Local::decodeBypassBins(uint32_t numBins) {
  uint32_t bins = 0;

  // Eight bins per byte load; the number of look-ahead bits stays the same.
  while (numBins > 8) {
    m_scaledOffset = (m_scaledOffset << 8) + (static_cast<uint32_t>(m_bitstream->loadByte()) << (8 + m_bitsNeeded));
    uint32_t scaledRange = m_range << 15;
    for (int i = 0; i < 8; i++) {
      scaledRange >>= 1;
      bins = 2 * bins + takeBypassBin(scaledRange);
    }
    numBins -= 8;
  }

  // The remaining 0..8 bins.
  m_bitsNeeded += static_cast<int32_t>(numBins);
  m_scaledOffset <<= numBins;
  if (m_bitsNeeded >= 0) {
    m_scaledOffset += static_cast<uint32_t>(m_bitstream->loadByte()) << m_bitsNeeded;
    m_bitsNeeded -= 8;
  }
  uint32_t scaledRange = m_range << (numBins + 7);
  for (uint32_t i = 0; i < numBins; i++) {
    scaledRange >>= 1;
    bins = 2 * bins + takeBypassBin(scaledRange);
  }
  return bins;
}

inline uint32_t TDecBinCABAC::decodeBin(TComCabacContext& ctx) {
  Local local(*this);
  return local.decodeBin(ctx);
}

inline uint32_t TDecBinCABAC::decodeBypassBin() {
  Local local(*this);
  return local.decodeBypassBin();
}
