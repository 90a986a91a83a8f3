// Interface of the binary arithmetic decoder that the CABAC slice-data parser calls for
// every bin.
#pragma once

#include <cstdint>

class TComInputBitstream;
class TComCabacContext;
class TDecBinCABAC;

class TDecBinIf {
public:
  virtual void attachBitstream(TComInputBitstream* pcTComBitstream) = 0;
  virtual void detachBitstream() = 0;

  // Initialises the registers from the next two bytes (H.265 9.3.2.5).
  virtual void startDecoding() = 0;
  // Checks the stop pattern after a terminating bin of value 1.
  virtual void finishDecoding() = 0;

  // One context-coded bin; updates the context.
  virtual void decodeDecision(uint32_t& ruiBin, TComCabacContext& rcCtxModel) = 0;
  // One equiprobable bin.
  virtual void decodeBypass(uint32_t& ruiBin) = 0;
  // numBins equiprobable bins, the first in the most significant position (only the last
  // 32 survive when more are asked for).
  virtual void decodeBypassBins(uint32_t& ruiBins, uint32_t numBins) = 0;
  // One terminating bin.
  virtual void decodeTerminate(uint32_t& ruiBin) = 0;
  // uiLength (1..32) raw bits through the bit reader, after a terminating bin of value 1.
  virtual void readPcmCode(uint32_t uiLength, uint32_t& ruiCode) = 0;

  virtual ~TDecBinIf() = default;

  // Takes over the decoding position (the registers, not the bitstream) of another engine.
  virtual void copyEngineState(TDecBinIf* pcTDecBinIf) = 0;
  virtual TDecBinCABAC* getCabacEngine() { return nullptr; }
};
