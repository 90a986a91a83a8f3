// Video signal information of the VPS VUI (video_signal_info(), H.265 F.7.3.2.1.5).
#pragma once

// Plain value holder, owned through a slot of TComVPSVUI. Setters accept any int, so the bit
// widths noted at the members must be kept by the caller. All values start at 0, unlike the
// unspecified codes used as defaults in TComVUI.
class TComVideoSignalInfo {
public:
  int getVideoVpsFormat() const { return m_videoVpsFormat; }
  void setVideoVpsFormat(int v) { m_videoVpsFormat = v; }
  bool getVideoFullRangeVpsFlag() const { return m_videoFullRangeVpsFlag; }
  void setVideoFullRangeVpsFlag(bool v) { m_videoFullRangeVpsFlag = v; }
  int getColourPrimariesVps() const { return m_colourPrimariesVps; }
  void setColourPrimariesVps(int v) { m_colourPrimariesVps = v; }
  int getTransferCharacteristicsVps() const { return m_transferCharacteristicsVps; }
  void setTransferCharacteristicsVps(int v) { m_transferCharacteristicsVps = v; }
  int getMatrixCoeffsVps() const { return m_matrixCoeffsVps; }
  void setMatrixCoeffsVps(int v) { m_matrixCoeffsVps = v; }

private:
  // Three bits allow 0 to 7, the eight-bit values below 0 to 255.
  int m_videoVpsFormat = 0;  // 3 bits
  bool m_videoFullRangeVpsFlag = false;
  int m_colourPrimariesVps = 0;          // 8 bits
  int m_transferCharacteristicsVps = 0;  // 8 bits
  int m_matrixCoeffsVps = 0;             // 8 bits
};
