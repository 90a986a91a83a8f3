#include <gtest/gtest.h>
#include <md5.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPictureHash.h"
#include "TLibCommon/TComRom.h"

namespace {
std::string hex(const uint8_t* d, int n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; i++) {
    s.push_back(digits[d[i] >> 4]);
    s.push_back(digits[d[i] & 15]);
  }
  return s;
}

// A plane of w x h samples stored with a stride larger than the width, the gap filled
// with values that must never reach a digest.
struct Plane {
  int w, h, stride;
  std::vector<Pel> buf;
  Plane(int w_, int h_) : w(w_), h(h_), stride(w_ + 5), buf(static_cast<size_t>(stride) * h_, Pel(0x155)) {}
  Pel& at(int x, int y) { return buf[static_cast<size_t>(y) * stride + x]; }
  const Pel* data() const { return buf.data(); }
};

Plane planeOfBytes(const std::string& bytes, int w) {
  Plane p(w, static_cast<int>(bytes.size()) / w);
  for (size_t i = 0; i < bytes.size(); i++)
    p.at(static_cast<int>(i % w), static_cast<int>(i / w)) = static_cast<uint8_t>(bytes[i]);
  return p;
}

// The bytes H.265 D.3.19 hashes for a plane: one per sample up to 8 bits, else two,
// low byte first.
std::vector<uint8_t> pictureData(const Plane& p, int bitDepth) {
  std::vector<uint8_t> out;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      const uint16_t s = static_cast<uint16_t>(p.buf[static_cast<size_t>(y) * p.stride + x]);
      out.push_back(static_cast<uint8_t>(s & 0xff));
      if (bitDepth > 8) out.push_back(static_cast<uint8_t>(s >> 8));
    }
  return out;
}

// CRC-16/AUG-CCITT (polynomial 0x1021, initial value 0x1D0F, no reflection) computed the
// usual byte-wise way; the augmented bit-serial form of H.265 (initial 0xFFFF, 16 zero
// bits appended) gives the same value.
uint16_t crc16AugCcitt(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0x1D0F;
  for (uint8_t b : bytes) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; i++) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

Plane randomPlane(int w, int h, int bitDepth, unsigned seed) {
  std::mt19937 rng(seed);
  Plane p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.at(x, y) = static_cast<Pel>(rng() & ((1u << bitDepth) - 1));
  return p;
}
}  // namespace

TEST(PictureHash, Md5OfKnownByteStrings) {
  // RFC 1321 test suite values; widths chosen so that rows are not multiples of 32.
  struct Case {
    std::string text;
    int width;
    const char* md5;
  };
  const Case cases[] = {
      {"abc", 3, "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", 7, "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 40,
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 80,
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    Plane p = planeOfBytes(c.text, c.width);
    uint8_t d[16];
    computePlaneMd5(p.data(), p.stride, p.w, p.h, 8, d);
    EXPECT_EQ(hex(d, 16), c.md5) << c.text << " in rows of " << c.width;
  }
}

TEST(PictureHash, Md5AboveEightBitsHashesTwoBytesLowFirst) {
  for (int w : {1, 31, 32, 33, 70}) {
    Plane p = randomPlane(w, 3, 10, 17u + w);
    const std::vector<uint8_t> bytes = pictureData(p, 10);
    uint8_t expected[16], got[16];
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, bytes.data(), bytes.size());
    MD5Final(expected, &ctx);
    computePlaneMd5(p.data(), p.stride, p.w, p.h, 10, got);
    EXPECT_EQ(hex(got, 16), hex(expected, 16)) << "width " << w;
  }
  // A single 10-bit sample 0x0201 is the byte string 01 02.
  Plane one(1, 1);
  one.at(0, 0) = 0x0201;
  uint8_t d[16];
  computePlaneMd5(one.data(), one.stride, 1, 1, 10, d);
  Plane bytes = planeOfBytes(std::string("\x01\x02", 2), 2);
  uint8_t e[16];
  computePlaneMd5(bytes.data(), bytes.stride, 2, 1, 8, e);
  EXPECT_EQ(hex(d, 16), hex(e, 16));
}

TEST(PictureHash, CrcIsCrc16AugCcittOfThePictureBytes) {
  // The published check value of CRC-16/AUG-CCITT for "123456789".
  Plane check = planeOfBytes("123456789", 3);
  uint8_t d[16] = {};
  computePlaneCrc(check.data(), check.stride, check.w, check.h, 8, d);
  EXPECT_EQ(hex(d, 2), "e5cc");

  for (int bitDepth : {8, 10, 12}) {
    Plane p = randomPlane(37, 5, bitDepth, 100u + bitDepth);
    const uint16_t expected = crc16AugCcitt(pictureData(p, bitDepth));
    std::memset(d, 0xAA, sizeof(d));
    computePlaneCrc(p.data(), p.stride, p.w, p.h, bitDepth, d);
    EXPECT_EQ(d[0], expected >> 8) << bitDepth << " bits";
    EXPECT_EQ(d[1], expected & 0xff) << bitDepth << " bits";
    EXPECT_EQ(d[2], 0xAA) << "only two bytes of the slot carry the CRC";
  }
}

TEST(PictureHash, ChecksumWorkedValues) {
  struct Sample {
    int x, y, v;
  };
  struct Case {
    const char* name;
    int bitDepth;
    std::vector<Sample> samples;  // all other samples are 0
    uint32_t expected;
  };
  // xorMask = (x & 0xff) ^ (y & 0xff) ^ (x >> 8) ^ (y >> 8) applies to every sample, the
  // zeros included; the planes are one row high, the expected sums worked out by hand.
  const Case cases[] = {
      {"sample 0 at (0,0)", 8, {}, 0},
      {"sample 1 at (1,0)", 8, {{1, 0, 1}}, 0},              // 0 + (1 ^ 1)
      {"sample 1 at (2,0)", 8, {{2, 0, 1}}, 4},              // 0 + (0 ^ 1) + (1 ^ 2)
      {"sample 5 at (256,0)", 8, {{256, 0, 5}}, 32640 + 4},  // masks 0..255, then 5 ^ (0 ^ 1)
      {"10-bit 0x1ff at (3,0)", 10, {{3, 0, 0x1ff}}, 260},   // 2 x (1 + 2), then (0xff ^ 3) + (1 ^ 3)
  };
  for (const Case& c : cases) {
    int w = 1;
    for (const Sample& s : c.samples) w = std::max(w, s.x + 1);
    Plane p(w, 1);
    for (int x = 0; x < w; x++) p.at(x, 0) = 0;
    for (const Sample& s : c.samples) p.at(s.x, s.y) = static_cast<Pel>(s.v);
    uint8_t d[16];
    computePlaneChecksum(p.data(), p.stride, p.w, p.h, c.bitDepth, d);
    const uint32_t got = (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3];
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // Hand-computed: (0,0) 255 -> 255; (0,1) 2 with mask 1 -> 3: 258 = 00 00 01 02.
  Plane p(1, 2);
  p.at(0, 0) = 255;
  p.at(0, 1) = 2;
  uint8_t d[16];
  computePlaneChecksum(p.data(), p.stride, 1, 2, 8, d);
  EXPECT_EQ(hex(d, 4), "00000102");
  // 10 bits: 0x1ff at (3,2): mask 3 ^ 2 = 1; low byte 0xff ^ 1 = 254, high byte 1 ^ 1 = 0.
  Plane q(4, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) q.at(x, y) = static_cast<Pel>(((x ^ y) << 8) | (x ^ y));  // each byte cancels its mask
  q.at(3, 2) = 0x1ff;
  computePlaneChecksum(q.data(), q.stride, 4, 3, 10, d);
  EXPECT_EQ(hex(d, 4), "000000fe");
}

// The picture functions hash the three planes of the picture area only (margins and the
// stride padding excluded) with the luma and chroma bit depths.
TEST(PictureHash, PictureDigestsCoverThePictureAreaOfEachPlane) {
  const uint32_t savedW = g_uiMaxCUWidth, savedH = g_uiMaxCUHeight;
  g_uiMaxCUWidth = g_uiMaxCUHeight = 16;
  TComPicYuv pic;
  pic.create(40, 24, 16, 16, 2);
  g_uiMaxCUWidth = savedW;
  g_uiMaxCUHeight = savedH;
  std::mt19937 rng(5);
  for (size_t i = 0; i < pic.getLumaBufSize(); i++) pic.getBufY()[i] = static_cast<Pel>(rng() & 0x3ff);
  for (size_t i = 0; i < pic.getChromaBufSize(); i++) {
    pic.getBufU()[i] = static_cast<Pel>(rng() & 0xff);
    pic.getBufV()[i] = static_cast<Pel>(rng() & 0xff);
  }
  TComDigest md5, crc, sum;
  computePictureMd5(pic, md5, 10, 8);
  computePictureCrc(pic, crc, 10, 8);
  computePictureChecksum(pic, sum, 10, 8);

  const Pel* planes[3] = {pic.getLumaAddr(), pic.getCbAddr(), pic.getCrAddr()};
  for (int c = 0; c < 3; c++) {
    const int w = c ? 20 : 40, h = c ? 12 : 24, bd = c ? 8 : 10;
    const int stride = c ? pic.getCStride() : pic.getStride();
    Plane p(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) p.at(x, y) = planes[c][y * stride + x];
    uint8_t d[16];
    computePlaneMd5(p.data(), p.stride, w, h, bd, d);
    EXPECT_EQ(hex(md5.hash[c], 16), hex(d, 16)) << "plane " << c;
    const uint16_t expectedCrc = crc16AugCcitt(pictureData(p, bd));
    EXPECT_EQ((crc.hash[c][0] << 8) | crc.hash[c][1], expectedCrc) << "plane " << c;
    computePlaneChecksum(p.data(), p.stride, w, h, bd, d);
    EXPECT_EQ(hex(sum.hash[c], 4), hex(d, 4)) << "plane " << c;
  }
  // Margins do not take part: change one margin sample of every plane.
  pic.getLumaAddr()[-1] ^= 1;
  pic.getCbAddr()[-1] ^= 1;
  pic.getCrAddr()[-pic.getCStride()] ^= 1;
  TComDigest again;
  computePictureMd5(pic, again, 10, 8);
  EXPECT_TRUE(again.equalsIn(md5, 16));
}

TEST(PictureHash, DigestBytesPerHashType) {
  EXPECT_EQ(getHashDigestBytes(HASH_MD5), 16);
  EXPECT_EQ(getHashDigestBytes(HASH_CRC), 2);
  EXPECT_EQ(getHashDigestBytes(HASH_CHECKSUM), 4);
  EXPECT_EQ(getHashDigestBytes(3), 0);
}
