#include "AnnexBread.h"

#include "TLibCommon/CommonDef.h"

namespace {
// Raised internally when the byte stream ends; turned into the end-of-stream result.
struct EndOfStream {};
}  // namespace

bool ByteStreamReader::endsWithin(uint32_t n) {
  ALWAYS_ASSERT(n <= 4);
  while (m_numFutureBytes < n) {
    // Straight from the stream buffer: no sentry per byte (the stream's own state is not
    // needed; tellg and seekg still see the true position).
    const int c = m_input.rdbuf()->sbumpc();
    if (c == std::char_traits<char>::eof()) return true;
    m_futureBytes = (m_futureBytes << 8) | static_cast<uint32_t>(c & 0xff);
    m_numFutureBytes++;
  }
  return false;
}

uint32_t ByteStreamReader::peekBytes(uint32_t n) {
  if (endsWithin(n)) throw EndOfStream();
  return (m_futureBytes >> (8 * (m_numFutureBytes - n))) & (n == 4 ? 0xffffffffu : ((1u << (8 * n)) - 1));
}

uint8_t ByteStreamReader::readByte() {
  if (m_numFutureBytes == 0) {
    const int c = m_input.rdbuf()->sbumpc();
    if (c == std::char_traits<char>::eof()) throw EndOfStream();
    return static_cast<uint8_t>(c);
  }
  m_numFutureBytes--;
  const uint8_t b = static_cast<uint8_t>(m_futureBytes >> (8 * m_numFutureBytes));
  m_futureBytes &= m_numFutureBytes == 0 ? 0 : ((1u << (8 * m_numFutureBytes)) - 1);
  return b;
}

uint32_t ByteStreamReader::readBytes(uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; i++) v = (v << 8) | readByte();
  return v;
}

void ByteStreamReader::appendPayload(std::vector<uint8_t>& out) {
  if (endsWithin(3)) return;
  while (m_numFutureBytes == 3 && m_futureBytes > 2) {
    const int c = m_input.rdbuf()->sbumpc();
    if (c == std::char_traits<char>::eof()) return;  // the end is the caller's
    out.push_back(static_cast<uint8_t>(m_futureBytes >> 16));
    m_futureBytes = ((m_futureBytes << 8) | static_cast<uint32_t>(c & 0xff)) & 0xffffff;
  }
}

namespace {
bool atStartCode(ByteStreamReader& bs) {
  const bool three = !bs.endsWithin(3) && bs.peekBytes(3) == 0x000001;
  if (three) return true;
  return !bs.endsWithin(4) && bs.peekBytes(4) == 0x00000001;
}

// True when every byte left in the stream (fewer than three) is zero: those are
// trailing_zero_8bits, not part of the last NAL unit.
bool onlyZerosLeft(ByteStreamReader& bs) {
  for (uint32_t n = 1; n <= 3; n++) {
    if (bs.endsWithin(n)) return n == 1 || bs.peekBytes(n - 1) == 0;
  }
  return false;
}

void extractNalUnitBytes(ByteStreamReader& bs, std::vector<uint8_t>& nalUnit) {
  while (!atStartCode(bs)) {
    const uint8_t leading_zero_8bits = bs.readByte();
    ALWAYS_ASSERT(leading_zero_8bits == 0);
  }
  if (bs.endsWithin(3) || bs.peekBytes(3) != 0x000001) {
    const uint8_t zero_byte = bs.readByte();
    ALWAYS_ASSERT(zero_byte == 0);
  }
  const uint32_t start_code_prefix_one_3bytes = bs.readBytes(3);
  ALWAYS_ASSERT(start_code_prefix_one_3bytes == 0x000001);

  while (bs.endsWithin(3) || bs.peekBytes(3) > 2) {
    if (bs.endsWithin(3) && onlyZerosLeft(bs)) break;
    nalUnit.push_back(bs.readByte());
    bs.appendPayload(nalUnit);
  }

  while (!atStartCode(bs)) {
    const uint8_t trailing_zero_8bits = bs.readByte();
    ALWAYS_ASSERT(trailing_zero_8bits == 0);
  }
}
}  // namespace

bool readByteStreamNalUnit(ByteStreamReader& bs, std::vector<uint8_t>& nalUnit) {
  try {
    extractNalUnitBytes(bs, nalUnit);
  } catch (const EndOfStream&) {
    return true;
  }
  return false;
}
