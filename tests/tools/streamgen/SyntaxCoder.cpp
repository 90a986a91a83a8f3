/*
 * Binarises values into bypass bins and closes the slice data on a byte boundary.
 */
#include "SyntaxCoder.h"

SyntaxCoder::SyntaxCoder(int initType, int sliceQp) : m_encoder(m_bits) {
  m_contexts.init(initType, sliceQp);
}

void SyntaxCoder::truncatedUnaryBypass(uint32_t value, uint32_t cMax) {
  for (uint32_t i = 0; i < value; i++) bypass(1);
  if (value < cMax) bypass(0);
}

void SyntaxCoder::expGolombBypass(uint32_t value, int k) {
  uint32_t absV = value;
  // Each prefix 1 takes off 2^k and raises k: value 5 with k = 0 gives 1, 1, 0 and then 10.
  while (absV >= (1u << k)) {
    bypass(1);
    absV -= 1u << k;
    k++;
  }
  bypass(0);
  while (k-- > 0) bypass((absV >> k) & 1);
}

std::vector<uint8_t> SyntaxCoder::finishSliceData() {
  m_bits.alignZero();
  return m_bits.getBytes();
}
