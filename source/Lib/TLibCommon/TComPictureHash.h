// Decoded picture hashes of H.265 D.3.19 (picture_md5, picture_crc, picture_checksum),
// computed over the whole decoded picture, one digest per colour plane.
#pragma once

#include <cstdint>
#include <cstring>

#include "TLibCommon/CommonDef.h"

class TComPicYuv;

// hash_type of the decoded picture hash SEI message.
enum HashType { HASH_MD5 = 0, HASH_CRC = 1, HASH_CHECKSUM = 2 };

// Digest of one picture: a 16-byte slot per plane (Y, Cb, Cr). MD5 fills all 16 bytes,
// CRC the first 2 and the checksum the first 4, most significant byte first; the other
// bytes of a slot are left as they are.
struct TComDigest {
  uint8_t hash[3][16];

  TComDigest() { std::memset(hash, 0, sizeof(hash)); }
  // True when the first numBytes bytes of all three slots are equal.
  bool equalsIn(const TComDigest& other, int numBytes) const {
    for (int c = 0; c < 3; c++)
      if (std::memcmp(hash[c], other.hash[c], numBytes) != 0) return false;
    return true;
  }
};

// Bytes per plane that a hash type uses: 16, 2 or 4; 0 for any other type.
int getHashDigestBytes(int hashType);

// One plane of w x h samples at plane (rows iStride samples apart) into a 16-byte slot.
// bitDepth > 8 hashes two bytes per sample, low byte first.
void computePlaneMd5(const Pel* plane, int iStride, int w, int h, int bitDepth, uint8_t digest[16]);
void computePlaneCrc(const Pel* plane, int iStride, int w, int h, int bitDepth, uint8_t digest[16]);
void computePlaneChecksum(const Pel* plane, int iStride, int w, int h, int bitDepth, uint8_t digest[16]);

// The three planes of a picture, luma with bitDepthY and chroma with bitDepthC.
void computePictureMd5(const TComPicYuv& pic, TComDigest& digest, int bitDepthY, int bitDepthC);
void computePictureCrc(const TComPicYuv& pic, TComDigest& digest, int bitDepthY, int bitDepthC);
void computePictureChecksum(const TComPicYuv& pic, TComDigest& digest, int bitDepthY, int bitDepthC);
// Same with the process-wide bit depths in force (g_lumaBitDepth, g_chromaBitDepth).
void computePictureMd5(const TComPicYuv& pic, TComDigest& digest);
void computePictureCrc(const TComPicYuv& pic, TComDigest& digest);
void computePictureChecksum(const TComPicYuv& pic, TComDigest& digest);
