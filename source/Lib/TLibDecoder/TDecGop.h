// Picture-level part of a layer decoder: splits the slice data of each slice segment
// into its sub-streams, gives each its own CABAC parser and runs the slice-data decoding;
// finishes a decoded picture (in-loop filters, motion compression, per-picture log line,
// decoded-picture-hash check).
#pragma once

#include <cstdint>

#include "TLibCommon/TComPictureHash.h"

class TComInputBitstream;
class TComPic;
class TDecSbac;
class TDecBinCABAC;
class TDecEntropy;
class TDecSlice;
class TComLoopFilter;
class TComSampleAdaptiveOffset;
class SEIDecodedPictureHash;

class TDecGop {
public:
  TDecGop() = default;
  virtual ~TDecGop() = default;
  TDecGop(const TDecGop&) = delete;
  TDecGop& operator=(const TDecGop&) = delete;

  // The layer decoder's main CABAC parser and engine (not owned).
  void init(TDecSbac* sbacDecoder, TDecBinCABAC* binCabac);
  // The layer decoder's entropy front end and slice-data decoder (not owned).
  void initSliceDecoding(TDecEntropy* entropy, TDecSlice* sliceDecoder);
  // The layer decoder's deblocking filter and SAO (not owned).
  void initLoopFilters(TComLoopFilter* loopFilter, TComSampleAdaptiveOffset* sao);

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
  // Sub-stream split, one CABAC parser per sub-stream, CTU walk.
  void xDecodeSliceData(TComInputBitstream* bitstream, TComPic* pic);
  // Deblocking, SAO with PCM/lossless restoration when the SPS enables SAO, 8x8 motion
  // compression.
  void xFilterPicture(TComPic* pic);
  void xCheckPictureHash(const TComPic* pic, const SEIDecodedPictureHash* hashSei);

  TDecSbac* m_sbacDecoder = nullptr;
  TDecEntropy* m_entropy = nullptr;
  TDecSlice* m_sliceDecoder = nullptr;
  TComLoopFilter* m_loopFilter = nullptr;
  TComSampleAdaptiveOffset* m_sao = nullptr;
  TDecBinCABAC* m_binCabac = nullptr;
  double m_decTime = 0.0;  // seconds spent decoding the current picture
  int m_hashCheck = 0;     // non-zero: check decoded picture hash SEI messages
};
