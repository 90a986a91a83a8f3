/*
 * Splits a byte stream into NAL units, and describes the start of a file that is no such stream.
 * The reader holds up to four looked-ahead bytes in one integer, so a start code can be recognised
 * before it is consumed. Each readByteStreamNalUnit call skips to a start code, copies the payload
 * and stops before the next start code, which is left for the following call. The end of the
 * stream travels as an internal exception that becomes the return value.
 */
#include "TLibDecoder/AnnexBread.h"

#include <cstdio>
#include <cstring>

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
    // Bytes fetched before the end stay in the look-ahead, so the caller can still peek at or read
    // a shorter tail.
    if (c == std::char_traits<char>::eof()) return true;
    m_futureBytes = (m_futureBytes << 8) | static_cast<uint32_t>(c & 0xff);
    m_numFutureBytes++;
  }
  return false;
}

uint32_t ByteStreamReader::peekBytes(uint32_t n) {
  if (endsWithin(n)) throw EndOfStream();
  // Four bytes need their own mask, since shifting a 32-bit value by 32 is undefined. With 00 00
  // 01 40 held, n = 3 shifts right by 8 and gives 0x000001.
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
  // Clearing the consumed byte keeps m_futureBytes equal to the held bytes alone; appendPayload
  // compares it without a mask.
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
  // The sequence 00 00 03 has the value 3 and passes, so emulation prevention bytes remain in the
  // output.
  while (m_numFutureBytes == 3 && m_futureBytes > 2) {
    // The new byte is fetched before the oldest is given out, so at the end all three held bytes
    // are still there for the caller.
    const int c = m_input.rdbuf()->sbumpc();
    if (c == std::char_traits<char>::eof()) return;  // the end is the caller's
    out.push_back(static_cast<uint8_t>(m_futureBytes >> 16));
    m_futureBytes = ((m_futureBytes << 8) | static_cast<uint32_t>(c & 0xff)) & 0xffffff;
  }
}

namespace {
bool atStartCode(ByteStreamReader& bs) {
  // The short form is tested first because a start code at the very end of the stream has no
  // fourth byte to peek at.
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
  // atStartCode accepted either form; if the next three bytes are not 00 00 01, it was 00 00 00 01
  // and one zero must go first.
  if (bs.endsWithin(3) || bs.peekBytes(3) != 0x000001) {
    const uint8_t zero_byte = bs.readByte();
    ALWAYS_ASSERT(zero_byte == 0);
  }
  const uint32_t start_code_prefix_one_3bytes = bs.readBytes(3);
  ALWAYS_ASSERT(start_code_prefix_one_3bytes == 0x000001);

  while (bs.endsWithin(3) || bs.peekBytes(3) > 2) {
    // With 80 00 left at the end, 80 is appended, then the lone 00 stops the loop and is dropped
    // below as a trailing zero.
    if (bs.endsWithin(3) && onlyZerosLeft(bs)) break;
    nalUnit.push_back(bs.readByte());
    bs.appendPayload(nalUnit);
  }

  // At the end of the stream no start code follows, so readByte throws here and ends the call.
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

namespace {
bool startsWith(const uint8_t* bytes, size_t n, size_t at, const char* magic, size_t len) {
  return n >= at + len && std::memcmp(bytes + at, magic, len) == 0;
}

// What the first bytes show the file to be, with the way to the raw stream; or nothing.
std::string recognisedFormat(const uint8_t* b, size_t n) {
  const char* const extract = "extract the raw H.265 stream from it first, e.g. with ffmpeg -i ";
  for (const char* box : {"ftyp", "styp", "moov", "mdat"}) {
    if (startsWith(b, n, 4, box, 4)) {
      return std::string("It is an ISO base media file (MP4, MOV, HEIF; its first box is '") + box +
             "'), a container: " + extract + "in.mp4 -c copy -bsf:v hevc_mp4toannexb out.hevc";
    }
  }
  if (startsWith(b, n, 0, "\x1a\x45\xdf\xa3", 4)) {
    return std::string("It is a Matroska or WebM file (EBML header), a container: ") + extract +
           "in.mkv -c copy -bsf:v hevc_mp4toannexb out.hevc";
  }
  // Transport stream packets are 188 bytes long, so the sync byte must recur at offset 188, which
  // takes at least 189 bytes.
  if (n >= 189 && b[0] == 0x47 && b[188] == 0x47) {
    return std::string("It looks like an MPEG transport stream, a container: ") + extract +
           "in.ts -c copy -f hevc out.hevc";
  }
  if (startsWith(b, n, 0, "\x89PNG\r\n\x1a\n", 8)) return "It is a PNG image.";
  if (startsWith(b, n, 0, "\xff\xd8\xff", 3)) return "It is a JPEG image.";
  return std::string();
}
}  // namespace

std::string describeNonAnnexBStart(const uint8_t* bytes, size_t n) {
  size_t zeros = 0;
  while (zeros < n && bytes[zeros] == 0) zeros++;
  if (zeros == n) return std::string();
  // An MP4 head such as 00 00 00 18 has three zeros but no 01 after them, so it goes on to be
  // described.
  if (zeros >= 2 && bytes[zeros] == 1) return std::string();
  std::string text = "(first bytes";
  for (size_t i = 0; i < n && i < 8; i++) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), " %02x", bytes[i]);
    text += hex;
  }
  text += ").";
  const std::string format = recognisedFormat(bytes, n);
  if (!format.empty()) text += "\n" + format;
  return text;
}
