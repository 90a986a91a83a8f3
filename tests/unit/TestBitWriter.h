// Test-only bit writer: builds RBSPs bit by bit (u(n), u(1), ue(v), se(v), alignment,
// rbsp_trailing_bits) and wraps them into NAL units with emulation prevention and into
// Annex B byte streams, so that tests can feed hand-made parameter sets to the parsers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

class TestBitWriter {
public:
  // u(n): the n low bits of value, most significant first (n = 0..32).
  TestBitWriter& u(uint64_t value, int n) {
    if (n < 0 || n > 32) throw std::invalid_argument("TestBitWriter::u: length outside 0..32");
    for (int i = n - 1; i >= 0; i--) bit(static_cast<int>((value >> i) & 1));
    return *this;
  }
  TestBitWriter& flag(bool b) { return bit(b ? 1 : 0); }
  // ue(v), H.265 9.2.
  TestBitWriter& ue(uint64_t value) {
    const uint64_t codeNum = value + 1;
    int len = 0;
    while ((codeNum >> (len + 1)) != 0) len++;
    for (int i = 0; i < len; i++) bit(0);
    for (int i = len; i >= 0; i--) bit(static_cast<int>((codeNum >> i) & 1));
    return *this;
  }
  // se(v): k > 0 is coded as 2k - 1, k <= 0 as -2k.
  TestBitWriter& se(int64_t value) {
    return ue(value > 0 ? static_cast<uint64_t>(2 * value - 1) : static_cast<uint64_t>(-2 * value));
  }
  // Bits of the given value up to the next byte boundary (nothing when aligned).
  TestBitWriter& alignWith(int bitValue) {
    while (!isByteAligned()) bit(bitValue);
    return *this;
  }
  TestBitWriter& alignZero() { return alignWith(0); }
  TestBitWriter& alignOne() { return alignWith(1); }
  // rbsp_stop_one_bit and alignment zeros.
  TestBitWriter& rbspTrailingBits() {
    bit(1);
    return alignZero();
  }
  // Appends whole bytes (the writer must be byte aligned).
  TestBitWriter& bytes(const std::vector<uint8_t>& data) {
    if (!isByteAligned()) throw std::logic_error("TestBitWriter::bytes: not byte aligned");
    m_data.insert(m_data.end(), data.begin(), data.end());
    return *this;
  }

  bool isByteAligned() const { return m_bitPos == 0; }
  size_t numBits() const { return m_data.size() * 8 - (m_bitPos == 0 ? 0 : 8 - m_bitPos); }
  // The bytes written so far; a partial last byte is padded with zero bits.
  const std::vector<uint8_t>& data() const { return m_data; }

  // Inserts emulation_prevention_three_byte where two zero bytes are followed by a byte
  // of value 0..3 (H.265 7.4.2).
  static std::vector<uint8_t> addEmulationPrevention(const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

  // NAL unit: two-byte header, then the RBSP with emulation prevention.
  static std::vector<uint8_t> nalUnit(int nalUnitType, int layerId, int temporalId, const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(((nalUnitType & 0x3f) << 1) | ((layerId >> 5) & 1)));
    out.push_back(static_cast<uint8_t>(((layerId & 0x1f) << 3) | ((temporalId + 1) & 7)));
    const std::vector<uint8_t> payload = addEmulationPrevention(rbsp);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }

  // Annex B byte stream: each NAL unit behind a four-byte start code.
  static std::vector<uint8_t> byteStream(const std::vector<std::vector<uint8_t>>& nalUnits) {
    std::vector<uint8_t> out;
    for (const auto& nal : nalUnits) {
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
  }

private:
  TestBitWriter& bit(int b) {
    if (m_bitPos == 0) m_data.push_back(0);
    if (b) m_data.back() |= static_cast<uint8_t>(0x80 >> m_bitPos);
    m_bitPos = (m_bitPos + 1) & 7;
    return *this;
  }

  std::vector<uint8_t> m_data;
  int m_bitPos = 0;  // bits used in the last byte (0: byte aligned)
};
