// Cutting NAL units out of an H.265 Annex B byte stream (H.265 B.2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class ByteStreamReader {
public:
  explicit ByteStreamReader(std::istream& istream) : m_input(istream) {}

  // Fills the look-ahead to n (<= 4) bytes; true when the stream ends first.
  bool endsWithin(uint32_t n);
  // The first n look-ahead bytes, big-endian, without consuming them.
  uint32_t peekBytes(uint32_t n);
  // The oldest look-ahead byte, else the next byte of the stream.
  uint8_t readByte();
  // n (<= 4) bytes combined big-endian.
  uint32_t readBytes(uint32_t n);
  // Fills the look-ahead to three bytes, then appends look-ahead bytes to out while three
  // bytes are looked ahead and they are no start code prefix or zero run (a value above
  // 2); the rest (the end of the stream included) is left to the caller.
  void appendPayload(std::vector<uint8_t>& out);
  // Empties the look-ahead (before the caller seeks the underlying stream).
  void reset() {
    m_numFutureBytes = 0;
    m_futureBytes = 0;
  }

private:
  std::istream& m_input;
  uint32_t m_numFutureBytes = 0;
  uint32_t m_futureBytes = 0;  // oldest byte highest
};

// Looks at the first bytes of a file: empty when they begin an Annex B byte stream (zero
// bytes, then the start code 00 00 01), else the first bytes in hexadecimal and, where they
// tell, what the file is instead (a container such as MP4 or Matroska, an image) and how
// to get the raw stream out of it. A head of zero bytes only is taken as a byte stream.
std::string describeNonAnnexBStart(const uint8_t* bytes, size_t n);

// Appends the bytes of the next NAL unit to nalUnit. Returns true when the stream ended
// during the call; the bytes collected before the end form the last NAL unit.
bool readByteStreamNalUnit(ByteStreamReader& bs, std::vector<uint8_t>& nalUnit);
