/*
 * Turns picture buffers into rows of bytes appended to an output stream. Opening fixes the file
 * depths and one shift for luma and one for chroma, and later writes rely on these, so open must
 * come first. A single frame takes the field-pair path with no second picture. That path checks
 * the crop window, turns it into plane offsets and sends Y, Cb and Cr in turn through one row
 * converter, stopping at the first failed write.
 */
#include "VideoIO/TVideoIOYuv.h"

#include <cstdio>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"

bool TVideoIOYuv::open(const std::string& fileName, int fileBitDepthLuma, int fileBitDepthChroma) {
  return open(fileName, fileBitDepthLuma, fileBitDepthChroma, g_lumaBitDepth, g_chromaBitDepth);
}

bool TVideoIOYuv::open(const std::string& fileName, int fileBitDepthLuma, int fileBitDepthChroma,
                       int internalBitDepthLuma, int internalBitDepthChroma) {
  ALWAYS_ASSERT_MSG(
      fileBitDepthLuma >= 1 && fileBitDepthLuma <= 16 && fileBitDepthChroma >= 1 && fileBitDepthChroma <= 16,
      "output bit depths %d and %d must lie in 1..16", fileBitDepthLuma, fileBitDepthChroma);
  m_fileBitDepthLuma = fileBitDepthLuma;
  m_fileBitDepthChroma = fileBitDepthChroma;
  // Positive shifts drop bits and negative ones add them: internal 10 with file 8 gives 2,
  // internal 8 with file 10 gives -2.
  m_bitDepthShiftLuma = internalBitDepthLuma - fileBitDepthLuma;
  m_bitDepthShiftChroma = internalBitDepthChroma - fileBitDepthChroma;
  m_file.open(fileName, std::ios::binary | std::ios::out | std::ios::trunc);
  return m_file.is_open();
}

void TVideoIOYuv::close() {
  if (m_file.is_open()) m_file.close();
}

bool TVideoIOYuv::xWritePlane(const short* first, const short* second, int stride, int width, int height, int shift,
                              int fileBitDepth, bool firstRowsFirst) {
  const bool wide = is16bit();
  const int maxVal = (1 << fileBitDepth) - 1;
  std::vector<unsigned char> row(static_cast<size_t>(width) * (wide ? 2 : 1));
  const int numFields = second ? 2 : 1;
  for (int y = 0; y < height; y++) {
    for (int f = 0; f < numFields; f++) {
      // Without a second picture the first is used whatever the flag says. For a pair, a false
      // flag makes f = 0 pick the second picture, so its row y precedes the first's, and 2 *
      // height rows come out.
      const short* src = (f == 0) == firstRowsFirst || !second ? first : second;
      src += static_cast<ptrdiff_t>(y) * stride;
      for (int x = 0; x < width; x++) {
        int v = src[x];
        if (shift > 0) {
          // Half a step is added to round to nearest, which can overshoot the range, hence the
          // clip: 1023 with shift 2 gives 1025 >> 2 = 256, stored as 255.
          v = Clip3(0, maxVal, (v + (1 << (shift - 1))) >> shift);
        } else if (shift < 0) {
          // Scaling up adds zero low bits without clipping: 255 with shift -2 becomes 1020.
          v = v * (1 << -shift);
        }
        if (wide) {
          row[2 * x] = static_cast<unsigned char>(v & 0xff);
          row[2 * x + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
        } else {
          row[x] = static_cast<unsigned char>(v & 0xff);
        }
      }
      m_file.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
      if (!m_file.good()) return false;
    }
  }
  return true;
}

namespace {
bool cropArea(const TComPicYuv* pic, int left, int right, int top, int bottom, int& width, int& height) {
  width = pic->getWidth() - left - right;
  height = pic->getHeight() - top - bottom;
  // An empty area passes this check and only causes the warning below; a negative size does not.
  ALWAYS_ASSERT_MSG(left >= 0 && right >= 0 && top >= 0 && bottom >= 0 && width >= 0 && height >= 0,
                    "crop window %d/%d/%d/%d does not fit a %dx%d picture", left, right, top, bottom, pic->getWidth(),
                    pic->getHeight());
  if (width == 0 || height == 0) std::printf("\nWarning: writing %d x %d luma sample output picture!", width, height);
  return true;
}
}  // namespace

bool TVideoIOYuv::write(const TComPicYuv* pic, int left, int right, int top, int bottom) {
  return writeFields(pic, nullptr, left, right, top, bottom, true);
}

bool TVideoIOYuv::writeFields(const TComPicYuv* first, const TComPicYuv* second, int left, int right, int top,
                              int bottom, bool topFieldFirst) {
  if (!m_file.is_open()) return false;
  int width = 0, height = 0;
  cropArea(first, left, right, top, bottom, width, height);
  if (second) {
    ALWAYS_ASSERT(second->getWidth() == first->getWidth() && second->getHeight() == first->getHeight());
  }
  // Chroma offsets are halved luma offsets, rounded down: left 5 skips 5 luma but 2 chroma
  // samples.
  const int offY = top * first->getStride() + left;
  const int offC = (top >> 1) * first->getCStride() + (left >> 1);
  const short* secondY = second ? second->getLumaAddr() + offY : nullptr;
  const short* secondU = second ? second->getCbAddr() + offC : nullptr;
  const short* secondV = second ? second->getCrAddr() + offC : nullptr;

  if (!xWritePlane(first->getLumaAddr() + offY, secondY, first->getStride(), width, height, m_bitDepthShiftLuma,
                   m_fileBitDepthLuma, topFieldFirst))
    return false;
  if (!xWritePlane(first->getCbAddr() + offC, secondU, first->getCStride(), width >> 1, height >> 1,
                   m_bitDepthShiftChroma, m_fileBitDepthChroma, topFieldFirst))
    return false;
  return xWritePlane(first->getCrAddr() + offC, secondV, first->getCStride(), width >> 1, height >> 1,
                     m_bitDepthShiftChroma, m_fileBitDepthChroma, topFieldFirst);
}
