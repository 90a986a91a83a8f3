/*
 * Bit-level readers for header syntax elements, all working on the one bitstream set through
 * setBitstreamPointer, which must be in place before any call. readSe builds on readUe, and
 * moreRbspData only peeks, so the position stays put.
 */
#include "TLibDecoder/SyntaxElementParser.h"

#include "TLibCommon/CommonDef.h"

void SyntaxElementParser::readCode(uint32_t uiLength, uint32_t& ruiCode) {
  ALWAYS_ASSERT(uiLength > 0);
  m_pcBitstream->read(uiLength, ruiCode);
}

void SyntaxElementParser::readFlag(uint32_t& ruiCode) {
  m_pcBitstream->read(1, ruiCode);
}

void SyntaxElementParser::readUe(uint32_t& ruiVal) {
  uint32_t bit = 0;
  m_pcBitstream->read(1, bit);
  if (bit) {
    ruiVal = 0;
    return;
  }
  uint32_t leadingZeros = 1;
  for (;;) {
    m_pcBitstream->read(1, bit);
    if (bit) break;
    leadingZeros++;
    // 32 leading zeros would give a value of at least 2^32 - 1: not a valid code.
    ALWAYS_ASSERT_MSG(leadingZeros < 32, "ue(v) code with %u or more leading zero bits", leadingZeros);
  }
  uint32_t suffix = 0;
  m_pcBitstream->read(leadingZeros, suffix);
  // Bits 00101 give two leading zeros and suffix 1, hence 1 + 3 = 4.
  ruiVal = suffix + ((1u << leadingZeros) - 1);
}

void SyntaxElementParser::readSe(int& riVal) {
  uint32_t k = 0;
  readUe(k);
  // Odd k is positive and even k negative: k = 1, 2, 3, 4 give 1, -1, 2, -2.
  const uint64_t m = static_cast<uint64_t>(k) + 1;
  const int64_t half = static_cast<int64_t>(m / 2);
  riVal = static_cast<int>((m & 1) ? -half : half);
}

uint32_t SyntaxElementParser::ceilLog2(uint32_t val) {
  ALWAYS_ASSERT(val > 0);
  uint32_t n = 0;
  while (n < 32 && (static_cast<uint64_t>(1) << n) < val) n++;
  return n;
}

bool SyntaxElementParser::moreRbspData() {
  const uint32_t n = m_pcBitstream->getNumBitsLeft();
  // Trailing bits fill at most one byte, so more than 8 bits must include data.
  if (n > 8) return true;
  uint32_t bits = n > 0 ? m_pcBitstream->peekBits(n) : 0;
  int cnt = static_cast<int>(n);
  while (cnt > 0 && (bits & 1) == 0) {
    bits >>= 1;
    cnt--;
  }
  // With 10110000 left, four zeros are stripped and 3 data bits remain; with 10000000 none do.
  cnt--;  // the rbsp_stop_one_bit
  ALWAYS_ASSERT_DATA_LEFT_TEXT(cnt >= 0, "cnt>=0", "the NAL unit ends without its rbsp_stop_one_bit");
  return cnt > 0;
}

void SyntaxElementParser::readByteAlignment() {
  uint32_t bit = 0;
  while (m_pcBitstream->getNumBitsUntilByteAligned() != 0 && m_pcBitstream->getNumBitsLeft() > 0) {
    m_pcBitstream->read(1, bit);
  }
}
