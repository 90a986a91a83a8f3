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

  void decodeDecision(uint32_t& ruiBin, TComCabacContext& rcCtxModel) override;
  void decodeBypass(uint32_t& ruiBin) override;
  void decodeBypassBins(uint32_t& ruiBins, uint32_t numBins) override;
  void decodeTerminate(uint32_t& ruiBin) override;
  void readPcmCode(uint32_t uiLength, uint32_t& ruiCode) override;

  void copyEngineState(TDecBinIf* pcTDecBinIf) override;
  TDecBinCABAC* getCabacEngine() override { return this; }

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
