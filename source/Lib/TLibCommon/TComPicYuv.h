// Padded sample planes of one 4:2:0 picture.
//
// Each plane is surrounded by a margin into which edge samples are replicated, so that
// prediction from a displaced block may read outside the picture without clipping every
// access. Two pairs of offset tables turn a CTU address and a partition index into a
// sample address.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"

class TComPicYuv {
public:
  TComPicYuv() = default;
  virtual ~TComPicYuv() = default;
  TComPicYuv(const TComPicYuv&) = delete;
  TComPicYuv& operator=(const TComPicYuv&) = delete;

  // Allocates the planes for a picture of iPicWidth x iPicHeight luma samples, with the
  // margins taken from the process-wide maximum CU size in force now
  // (g_uiMaxCUWidth + 16, g_uiMaxCUHeight + 16; half of each for chroma).
  void create(int iPicWidth, int iPicHeight, unsigned uiMaxCUWidth, unsigned uiMaxCUHeight, unsigned uiMaxCUDepth);
  // Same with explicit luma margins (chroma margins are half of them). Every picture
  // that takes part in a whole-buffer copy must be created with the same margins.
  void createWithMargins(int iPicWidth, int iPicHeight, unsigned uiMaxCUWidth, unsigned uiMaxCUHeight,
                         unsigned uiMaxCUDepth, int iLumaMarginX, int iLumaMarginY);
  void destroy();

  // Copies the three whole buffers, margins included. The destination must have the
  // same picture size and the same margins.
  void copyAllPlanesTo(TComPicYuv* pcPicYuvDst) const;

  // Replicates the edge samples into the margins of all three planes, once.
  void extendBorders();

  int getWidth() const { return m_iPicWidth; }
  int getHeight() const { return m_iPicHeight; }
  int getChromaWidth() const { return m_iPicWidth >> 1; }
  int getChromaHeight() const { return m_iPicHeight >> 1; }
  int getStride() const { return m_iPicWidth + 2 * m_iLumaMarginX; }
  int getCStride() const { return (m_iPicWidth >> 1) + 2 * m_iChromaMarginX; }
  int getLumaMarginX() const { return m_iLumaMarginX; }
  int getLumaMarginY() const { return m_iLumaMarginY; }
  int getChromaMarginX() const { return m_iChromaMarginX; }
  int getChromaMarginY() const { return m_iChromaMarginY; }
  int getCtuWidth() const { return m_iCtuWidth; }
  int getCtuHeight() const { return m_iCtuHeight; }
  int getNumCtusInWidth() const { return m_iNumCtusInWidth; }
  int getNumCtusInHeight() const { return m_iNumCtusInHeight; }
  int getMinCUWidth() const { return m_iMinCUWidth; }
  int getMinCUHeight() const { return m_iMinCUHeight; }

  bool getBorderExtension() const { return m_bIsBorderExtended; }
  void setBorderExtension(bool b) { m_bIsBorderExtended = b; }

  // Whole buffers, margins included (null before create and after destroy).
  Pel* getBufY() { return m_apiPicBufY.get(); }
  Pel* getBufU() { return m_apiPicBufU.get(); }
  Pel* getBufV() { return m_apiPicBufV.get(); }
  const Pel* getBufY() const { return m_apiPicBufY.get(); }
  const Pel* getBufU() const { return m_apiPicBufU.get(); }
  const Pel* getBufV() const { return m_apiPicBufV.get(); }
  // Number of samples of each buffer.
  size_t getLumaBufSize() const { return static_cast<size_t>(getStride()) * (m_iPicHeight + 2 * m_iLumaMarginY); }
  size_t getChromaBufSize() const {
    return static_cast<size_t>(getCStride()) * ((m_iPicHeight >> 1) + 2 * m_iChromaMarginY);
  }

  // The sample at (0, 0) of each plane.
  Pel* getLumaAddr() { return m_piPicOrgY; }
  Pel* getCbAddr() { return m_piPicOrgU; }
  Pel* getCrAddr() { return m_piPicOrgV; }
  const Pel* getLumaAddr() const { return m_piPicOrgY; }
  const Pel* getCbAddr() const { return m_piPicOrgU; }
  const Pel* getCrAddr() const { return m_piPicOrgV; }

  // Top-left sample of a CTU (raster address).
  Pel* getLumaAddr(int iCtuAddr) { return m_piPicOrgY + ctuOffsetY(iCtuAddr); }
  Pel* getCbAddr(int iCtuAddr) { return m_piPicOrgU + ctuOffsetC(iCtuAddr); }
  Pel* getCrAddr(int iCtuAddr) { return m_piPicOrgV + ctuOffsetC(iCtuAddr); }
  // Top-left sample of the minimum unit with z-scan index uiAbsZorderIdx in a CTU; the
  // z-scan to raster conversion is the process-wide table for the current CTU size.
  Pel* getLumaAddr(int iCtuAddr, unsigned uiAbsZorderIdx);
  Pel* getCbAddr(int iCtuAddr, unsigned uiAbsZorderIdx);
  Pel* getCrAddr(int iCtuAddr, unsigned uiAbsZorderIdx);

  // Offset tables: CTU offsets by raster CTU address, partition offsets by the raster
  // index of a minimum unit inside its CTU.
  int getCtuOffsetY(int iCtuAddr) const { return ctuOffsetY(iCtuAddr); }
  int getCtuOffsetC(int iCtuAddr) const { return ctuOffsetC(iCtuAddr); }
  int getPartOffsetY(unsigned uiRasterIdx) const { return partOffsetY(uiRasterIdx); }
  int getPartOffsetC(unsigned uiRasterIdx) const { return partOffsetC(uiRasterIdx); }
  int getNumPartOffsets() const { return static_cast<int>(m_buOffsetY.size()); }

private:
  struct AlignedFree {
    void operator()(Pel* p) const { std::free(p); }
  };
  using PlaneBuf = std::unique_ptr<Pel, AlignedFree>;

  static PlaneBuf allocPlane(size_t numSamples);
  static void xExtendPlaneBorder(Pel* piTxt, int iStride, int iWidth, int iHeight, int iMarginX, int iMarginY);

  int ctuOffsetY(int iCtuAddr) const {
    ALWAYS_ASSERT(iCtuAddr >= 0 && iCtuAddr < static_cast<int>(m_cuOffsetY.size()));
    return m_cuOffsetY[iCtuAddr];
  }
  int ctuOffsetC(int iCtuAddr) const {
    ALWAYS_ASSERT(iCtuAddr >= 0 && iCtuAddr < static_cast<int>(m_cuOffsetC.size()));
    return m_cuOffsetC[iCtuAddr];
  }
  int partOffsetY(unsigned uiRasterIdx) const {
    ALWAYS_ASSERT(uiRasterIdx < m_buOffsetY.size());
    return m_buOffsetY[uiRasterIdx];
  }
  int partOffsetC(unsigned uiRasterIdx) const {
    ALWAYS_ASSERT(uiRasterIdx < m_buOffsetC.size());
    return m_buOffsetC[uiRasterIdx];
  }

  PlaneBuf m_apiPicBufY;
  PlaneBuf m_apiPicBufU;
  PlaneBuf m_apiPicBufV;
  Pel* m_piPicOrgY = nullptr;
  Pel* m_piPicOrgU = nullptr;
  Pel* m_piPicOrgV = nullptr;

  int m_iPicWidth = 0;
  int m_iPicHeight = 0;
  int m_iCtuWidth = 0;
  int m_iCtuHeight = 0;
  int m_iMinCUWidth = 0;
  int m_iMinCUHeight = 0;
  int m_iNumCtusInWidth = 0;
  int m_iNumCtusInHeight = 0;

  std::vector<int> m_cuOffsetY;  // per CTU in raster order
  std::vector<int> m_cuOffsetC;
  std::vector<int> m_buOffsetY;  // per minimum unit inside a CTU, raster order
  std::vector<int> m_buOffsetC;

  int m_iLumaMarginX = 0;
  int m_iLumaMarginY = 0;
  int m_iChromaMarginX = 0;
  int m_iChromaMarginY = 0;

  bool m_bIsBorderExtended = false;
};
