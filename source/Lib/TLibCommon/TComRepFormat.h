// Representation format of the VPS extension (rep_format(), H.265 F.7.3.2.1.2).
#pragma once

#include "TLibCommon/CommonDef.h"

// Keeps one representation format's picture size, chroma format, bit depths and conformance window
// in coded form, and fills in the fields a format may leave out. Format 0 has to carry its chroma
// and bit-depth fields, so inference can hand them on from format to format, which works only in
// ascending order: 1 from 0, then 2 from 1. The setters store values unchecked;
// TComSPS::inferRepFormat tests the ranges when an SPS adopts the format.
class TComRepFormat {
public:
  bool getChromaAndBitDepthVpsPresentFlag() const { return m_chromaAndBitDepthVpsPresentFlag; }
  void setChromaAndBitDepthVpsPresentFlag(bool v) { m_chromaAndBitDepthVpsPresentFlag = v; }
  int getChromaFormatVpsIdc() const { return m_chromaFormatVpsIdc; }
  void setChromaFormatVpsIdc(int v) { m_chromaFormatVpsIdc = v; }
  bool getSeparateColourPlaneVpsFlag() const { return m_separateColourPlaneVpsFlag; }
  void setSeparateColourPlaneVpsFlag(bool v) { m_separateColourPlaneVpsFlag = v; }
  int getPicWidthVpsInLumaSamples() const { return m_picWidthVpsInLumaSamples; }
  void setPicWidthVpsInLumaSamples(int v) { m_picWidthVpsInLumaSamples = v; }
  int getPicHeightVpsInLumaSamples() const { return m_picHeightVpsInLumaSamples; }
  void setPicHeightVpsInLumaSamples(int v) { m_picHeightVpsInLumaSamples = v; }
  int getBitDepthVpsLumaMinus8() const { return m_bitDepthVpsLumaMinus8; }
  void setBitDepthVpsLumaMinus8(int v) { m_bitDepthVpsLumaMinus8 = v; }
  int getBitDepthVpsChromaMinus8() const { return m_bitDepthVpsChromaMinus8; }
  void setBitDepthVpsChromaMinus8(int v) { m_bitDepthVpsChromaMinus8 = v; }
  bool getConformanceWindowVpsFlag() const { return m_conformanceWindowVpsFlag; }
  void setConformanceWindowVpsFlag(bool v) { m_conformanceWindowVpsFlag = v; }
  int getConfWinVpsLeftOffset() const { return m_confWinVpsLeftOffset; }
  void setConfWinVpsLeftOffset(int v) { m_confWinVpsLeftOffset = v; }
  int getConfWinVpsRightOffset() const { return m_confWinVpsRightOffset; }
  void setConfWinVpsRightOffset(int v) { m_confWinVpsRightOffset = v; }
  int getConfWinVpsTopOffset() const { return m_confWinVpsTopOffset; }
  void setConfWinVpsTopOffset(int v) { m_confWinVpsTopOffset = v; }
  int getConfWinVpsBottomOffset() const { return m_confWinVpsBottomOffset; }
  void setConfWinVpsBottomOffset(int v) { m_confWinVpsBottomOffset = v; }

  // Format 0 must carry its chroma format and bit depths.
  void checkChromaAndBitDepthPresent(int i) const { ALWAYS_ASSERT(i != 0 || m_chromaAndBitDepthVpsPresentFlag); }

  // A format without its own chroma and bit-depth fields takes them from the previous one.
  void inferChromaAndBitDepth(const TComRepFormat& prev) {
    // Once the flag is copied it no longer tells whether this format carried the fields itself, so
    // a caller has to test it before this call.
    m_chromaAndBitDepthVpsPresentFlag = prev.m_chromaAndBitDepthVpsPresentFlag;
    m_chromaFormatVpsIdc = prev.m_chromaFormatVpsIdc;
    m_separateColourPlaneVpsFlag = prev.m_separateColourPlaneVpsFlag;
    m_bitDepthVpsLumaMinus8 = prev.m_bitDepthVpsLumaMinus8;
    m_bitDepthVpsChromaMinus8 = prev.m_bitDepthVpsChromaMinus8;
  }

private:
  bool m_chromaAndBitDepthVpsPresentFlag = false;
  // The initial 0 is refused by TComSPS::inferRepFormat, which accepts only 1.
  int m_chromaFormatVpsIdc = 0;  // 2 bits
  bool m_separateColourPlaneVpsFlag = false;
  int m_picWidthVpsInLumaSamples = 0;   // 16 bits
  int m_picHeightVpsInLumaSamples = 0;  // 16 bits
  // Four bits can hold 0 to 15, but an SPS accepts only 0 to 6; 2 stands for 10-bit samples.
  int m_bitDepthVpsLumaMinus8 = 0;      // 4 bits
  int m_bitDepthVpsChromaMinus8 = 0;    // 4 bits
  bool m_conformanceWindowVpsFlag = false;
  // Offsets count chroma samples: with 4:2:0 a left offset of 4 removes 8 luma columns.
  // TComSPS::inferRepFormat reads all four without testing the window flag, so they must stay 0
  // when no window applies.
  int m_confWinVpsLeftOffset = 0;
  int m_confWinVpsRightOffset = 0;
  int m_confWinVpsTopOffset = 0;
  int m_confWinVpsBottomOffset = 0;
};
