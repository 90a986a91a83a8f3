// Writer of reconstructed pictures as raw planar 4:2:0 YUV, with cropping and bit-depth
// conversion. One byte per sample when both file depths are at most 8, else two bytes
// little-endian.
#pragma once

#include <fstream>
#include <string>

class TComPicYuv;

class TVideoIOYuv {
public:
  TVideoIOYuv() = default;
  virtual ~TVideoIOYuv() = default;
  TVideoIOYuv(const TVideoIOYuv&) = delete;
  TVideoIOYuv& operator=(const TVideoIOYuv&) = delete;

  // Opens (truncating) the file; the conversion shifts are fixed from the internal bit
  // depths in force now. Returns false when the file cannot be created.
  bool open(const std::string& fileName, int fileBitDepthLuma, int fileBitDepthChroma);
  // Same, with the internal bit depths given explicitly.
  bool open(const std::string& fileName, int fileBitDepthLuma, int fileBitDepthChroma, int internalBitDepthLuma,
            int internalBitDepthChroma);
  void close();
  bool isOpen() const { return m_file.is_open(); }

  // Appends one frame, cropped by the given luma offsets. False on a write error.
  bool write(const TComPicYuv* pic, int left, int right, int top, int bottom);
  // Appends one frame made of two field pictures, rows interleaved; with topFieldFirst
  // the rows of the first picture come first.
  bool writeFields(const TComPicYuv* first, const TComPicYuv* second, int left, int right, int top, int bottom,
                   bool topFieldFirst);

  int getFileBitDepthLuma() const { return m_fileBitDepthLuma; }
  int getFileBitDepthChroma() const { return m_fileBitDepthChroma; }

private:
  bool is16bit() const { return m_fileBitDepthLuma > 8 || m_fileBitDepthChroma > 8; }
  // Converts and writes one plane area row by row; `second` is non-null for field pairs.
  bool xWritePlane(const short* first, const short* second, int stride, int width, int height, int shift,
                   int fileBitDepth, bool firstRowsFirst);

  std::ofstream m_file;
  int m_fileBitDepthLuma = 8;
  int m_fileBitDepthChroma = 8;
  int m_bitDepthShiftLuma = 0;
  int m_bitDepthShiftChroma = 0;
};
