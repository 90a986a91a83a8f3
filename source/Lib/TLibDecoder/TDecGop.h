// Picture-level part of a layer decoder: runs the slice-data decoding of each slice
// segment and finishes a decoded picture (per-picture log line, decoded-picture-hash
// check).
//
// The slice-data decoding itself (sub-stream split, CABAC parsers, CTU walk) and the
// in-loop filters and motion compression of picture finishing are wired here by the
// slice-decoding work; until then their call points below do nothing.
#pragma once

#include <cstdint>

#include "TLibCommon/TComPictureHash.h"

class TComInputBitstream;
class TComPic;
class TDecSbac;
class TDecBinCABAC;
class SEIDecodedPictureHash;

class TDecGop {
public:
  TDecGop() = default;
  virtual ~TDecGop() = default;
  TDecGop(const TDecGop&) = delete;
  TDecGop& operator=(const TDecGop&) = delete;

  // The layer decoder's main CABAC parser and engine (not owned). The slice decoder,
  // loop filter and SAO join here once they exist.
  void init(TDecSbac* sbacDecoder, TDecBinCABAC* binCabac);

  // Decodes the slice data of the picture's current slice segment; bitstream is the
  // slice NAL unit's reader, positioned at the start of slice_data().
  void decodeSlice(TComInputBitstream* bitstream, TComPic* pic);
  // Finishes a decoded picture: loop filters, motion compression, log line, hash check.
  void finishPicture(TComPic* pic);

  void setHashCheck(int mode) { m_hashCheck = mode; }
  int getHashCheck() const { return m_hashCheck; }

  // The three planes' digests as lowercase hexadecimal, separated by commas (static buffer).
  static const char* xDigestToHexString(const TComDigest& digest, int numBytes);

private:
  // Call point of the slice-data decoding (sub-streams, CTU walk); nothing is decoded yet.
  void xDecodeSliceData(TComInputBitstream* bitstream, TComPic* pic);
  // Call point of deblocking, SAO with PCM/lossless restoration and 8x8 motion compression.
  void xFilterPicture(TComPic* pic);
  void xCheckPictureHash(const TComPic* pic, const SEIDecodedPictureHash* hashSei);

  TDecSbac* m_sbacDecoder = nullptr;
  TDecBinCABAC* m_binCabac = nullptr;
  double m_decTime = 0.0;  // seconds spent decoding the current picture
  int m_hashCheck = 0;     // non-zero: check decoded picture hash SEI messages
};
