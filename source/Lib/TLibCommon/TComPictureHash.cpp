#include "TLibCommon/TComPictureHash.h"

#include <md5.h>

#include <vector>

#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"

int getHashDigestBytes(int hashType) {
  switch (hashType) {
    case HASH_MD5:
      return 16;
    case HASH_CRC:
      return 2;
    case HASH_CHECKSUM:
      return 4;
    default:
      return 0;
  }
}

namespace {
// The low byte of each of n samples (the two arrays do not overlap, so the loop vectorises).
void packLowBytes(const Pel* __restrict samples, uint8_t* __restrict bytes, int n) {
  for (int i = 0; i < n; i++) bytes[i] = static_cast<uint8_t>(samples[i]);
}
}  // namespace

void computePlaneMd5(const Pel* plane, int iStride, int w, int h, int bitDepth, uint8_t digest[16]) {
  // MD5 is a stream digest: hashing row by row gives the digest of the whole plane. Above
  // 8 bits a row in memory already is its 16-bit little-endian byte string (on a
  // little-endian machine) and is hashed in place; at 8 bits each row's low bytes are
  // packed into a row buffer first, so no plane-sized copy is made.
  MD5_CTX ctx;
  MD5Init(&ctx);
  const bool inPlace = bitDepth > 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  std::vector<uint8_t> row(inPlace ? 0 : static_cast<size_t>(w) * (bitDepth > 8 ? 2 : 1));
  for (int y = 0; y < h; y++, plane += iStride) {
    if (inPlace) {
      MD5Update(&ctx, reinterpret_cast<const uint8_t*>(plane), static_cast<size_t>(w) * 2);
    } else if (bitDepth <= 8) {
      packLowBytes(plane, row.data(), w);
      MD5Update(&ctx, row.data(), row.size());
    } else {
      for (int x = 0; x < w; x++) {
        const uint16_t s = static_cast<uint16_t>(plane[x]);
        row[2 * x] = static_cast<uint8_t>(s & 0xff);
        row[2 * x + 1] = static_cast<uint8_t>(s >> 8);
      }
      MD5Update(&ctx, row.data(), row.size());
    }
  }
  MD5Final(digest, &ctx);
}

void computePlaneCrc(const Pel* plane, int iStride, int w, int h, int bitDepth, uint8_t digest[16]) {
  // CRC-16, polynomial 0x1021, initial value 0xFFFF, fed with the bits of each sample's
  // low byte and then, above 8 bits, its high byte, most significant bit first.
  uint32_t crc = 0xffff;
  const int numBytes = bitDepth > 8 ? 2 : 1;
  for (int y = 0; y < h; y++, plane += iStride) {
    for (int x = 0; x < w; x++) {
      const uint32_t sample = static_cast<uint16_t>(plane[x]);
      for (int byteIdx = 0; byteIdx < numBytes; byteIdx++) {
        const uint32_t byteVal = (sample >> (8 * byteIdx)) & 0xff;
        for (int b = 7; b >= 0; b--) {
          const uint32_t m = (crc >> 15) & 1;
          crc = ((crc << 1) + ((byteVal >> b) & 1)) & 0xffff;
          crc ^= m * 0x1021;
        }
      }
    }
  }
  for (int b = 0; b < 16; b++) {
    const uint32_t m = (crc >> 15) & 1;
    crc = ((crc & 0x7fff) << 1) ^ (m * 0x1021);
  }
  digest[0] = static_cast<uint8_t>((crc >> 8) & 0xff);
  digest[1] = static_cast<uint8_t>(crc & 0xff);
}

void computePlaneChecksum(const Pel* plane, int iStride, int w, int h, int bitDepth, uint8_t digest[16]) {
  uint32_t sum = 0;
  for (int y = 0; y < h; y++, plane += iStride) {
    for (int x = 0; x < w; x++) {
      const uint32_t xorMask = (x & 0xff) ^ (y & 0xff) ^ (x >> 8) ^ (y >> 8);
      const uint32_t sample = static_cast<uint16_t>(plane[x]);
      sum += (sample & 0xff) ^ xorMask;
      if (bitDepth > 8) sum += (sample >> 8) ^ xorMask;
    }
  }
  digest[0] = static_cast<uint8_t>(sum >> 24);
  digest[1] = static_cast<uint8_t>((sum >> 16) & 0xff);
  digest[2] = static_cast<uint8_t>((sum >> 8) & 0xff);
  digest[3] = static_cast<uint8_t>(sum & 0xff);
}

namespace {
typedef void (*PlaneHashFn)(const Pel*, int, int, int, int, uint8_t*);

void computePicture(PlaneHashFn fn, const TComPicYuv& pic, TComDigest& digest, int bitDepthY, int bitDepthC) {
  ALWAYS_ASSERT(pic.getLumaAddr() != nullptr);
  fn(pic.getLumaAddr(), pic.getStride(), pic.getWidth(), pic.getHeight(), bitDepthY, digest.hash[0]);
  fn(pic.getCbAddr(), pic.getCStride(), pic.getChromaWidth(), pic.getChromaHeight(), bitDepthC, digest.hash[1]);
  fn(pic.getCrAddr(), pic.getCStride(), pic.getChromaWidth(), pic.getChromaHeight(), bitDepthC, digest.hash[2]);
}
}  // namespace

void computePictureMd5(const TComPicYuv& pic, TComDigest& digest, int bitDepthY, int bitDepthC) {
  computePicture(computePlaneMd5, pic, digest, bitDepthY, bitDepthC);
}
void computePictureCrc(const TComPicYuv& pic, TComDigest& digest, int bitDepthY, int bitDepthC) {
  computePicture(computePlaneCrc, pic, digest, bitDepthY, bitDepthC);
}
void computePictureChecksum(const TComPicYuv& pic, TComDigest& digest, int bitDepthY, int bitDepthC) {
  computePicture(computePlaneChecksum, pic, digest, bitDepthY, bitDepthC);
}
void computePictureMd5(const TComPicYuv& pic, TComDigest& digest) {
  computePictureMd5(pic, digest, g_lumaBitDepth, g_chromaBitDepth);
}
void computePictureCrc(const TComPicYuv& pic, TComDigest& digest) {
  computePictureCrc(pic, digest, g_lumaBitDepth, g_chromaBitDepth);
}
void computePictureChecksum(const TComPicYuv& pic, TComDigest& digest) {
  computePictureChecksum(pic, digest, g_lumaBitDepth, g_chromaBitDepth);
}
