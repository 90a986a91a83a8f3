// CABAC coding of one slice segment's data: context-coded, bypass and terminating bins
// through the test CABAC encoder, plus the binarisations that several syntax elements
// share (truncated unary, k-th order Exp-Golomb, fixed length), H.265 9.3.3.
#pragma once

#include <cstdint>
#include <vector>

#include "CabacContexts.h"
#include "TestCabacEncoder.h"

class SyntaxCoder {
public:
  SyntaxCoder(int initType, int sliceQp);

  void bin(Ctx set, int idx, uint32_t value) { m_encoder.encodeDecision(m_contexts.at(set, idx), value & 1); }
  void bypass(uint32_t value) { m_encoder.encodeBypass(value & 1); }
  // n bypass bins, most significant bit first.
  void bypassBits(uint32_t value, int n) { m_encoder.encodeBypassBins(value, static_cast<uint32_t>(n)); }
  void terminate(uint32_t value) { m_encoder.encodeTerminate(value & 1); }

  // Truncated unary in bypass bins: value ones, then a zero unless value == cMax.
  void truncatedUnaryBypass(uint32_t value, uint32_t cMax);
  // k-th order Exp-Golomb in bypass bins (H.265 9.3.3.3).
  void expGolombBypass(uint32_t value, int k);

  // After the terminating bin 1 of end_of_slice_segment_flag: the slice data bytes with
  // rbsp_slice_segment_trailing_bits (the flush wrote the stop bit; zeros align).
  std::vector<uint8_t> finishSliceData();

private:
  cabac_test::TestBitWriter m_bits;
  cabac_test::TestCabacEncoder m_encoder;
  CabacContexts m_contexts;
};
