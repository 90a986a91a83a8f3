/*
 * Allocates and addresses the three sample planes of a picture, each with a margin around it.
 * createWithMargins sets up sizes, buffers, origin pointers and offset tables together, because
 * they all depend on the same strides; create merely supplies default margins. The origin pointers
 * lie inside the buffers, so small negative coordinates still land in the margin. Once the samples
 * are final, extendBorders fills the margins, and a flag keeps it from repeating the work.
 */
#include "TLibCommon/TComPicYuv.h"

#include <algorithm>
#include <cstring>

#include "TLibCommon/TComRom.h"

namespace {
// Holds for the start of each buffer; sample (0, 0) lies further in by the margins and need not be
// aligned.
const size_t PLANE_ALIGNMENT = 32;  // bytes
}

// Memory from aligned_alloc is released with std::free, which is what the deleter of PlaneBuf
// calls.
TComPicYuv::PlaneBuf TComPicYuv::allocPlane(size_t numSamples) {
  size_t bytes = numSamples * sizeof(Pel);
  // For example, 200 bytes become (200 + 31) / 32 * 32 = 224.
  bytes = (bytes + PLANE_ALIGNMENT - 1) / PLANE_ALIGNMENT * PLANE_ALIGNMENT;  // aligned_alloc needs a multiple
  // A request for zero bytes may return null, which the check below would take for a failed
  // allocation.
  if (bytes == 0) bytes = PLANE_ALIGNMENT;
  Pel* p = static_cast<Pel*>(std::aligned_alloc(PLANE_ALIGNMENT, bytes));
  ALWAYS_ASSERT_MSG(p != nullptr, "cannot allocate a picture plane of %zu bytes", bytes);
  // Samples that no slice writes (a lost or truncated slice) must read the same in every
  // run, so the planes start out zero.
  std::memset(p, 0, bytes);
  return PlaneBuf(p);
}

// The margins follow the global CU size, not the uiMaxCUWidth and uiMaxCUHeight arguments: a
// global size of 64 gives 80 luma and 40 chroma samples per side.
void TComPicYuv::create(int iPicWidth, int iPicHeight, unsigned uiMaxCUWidth, unsigned uiMaxCUHeight,
                        unsigned uiMaxCUDepth) {
  createWithMargins(iPicWidth, iPicHeight, uiMaxCUWidth, uiMaxCUHeight, uiMaxCUDepth,
                    static_cast<int>(g_uiMaxCUWidth) + 16, static_cast<int>(g_uiMaxCUHeight) + 16);
}

void TComPicYuv::createWithMargins(int iPicWidth, int iPicHeight, unsigned uiMaxCUWidth, unsigned uiMaxCUHeight,
                                   unsigned uiMaxCUDepth, int iLumaMarginX, int iLumaMarginY) {
  // The sizes come from parameter sets; they were range-checked there, but a picture
  // with a nonsensical geometry must never reach the allocation below.
  ALWAYS_ASSERT_MSG(iPicWidth > 0 && iPicHeight > 0 && iPicWidth <= 16888 && iPicHeight <= 16888, "picture size %dx%d",
                    iPicWidth, iPicHeight);
  ALWAYS_ASSERT_MSG(uiMaxCUWidth >= 1 && uiMaxCUHeight >= 1 && uiMaxCUWidth <= 64 && uiMaxCUHeight <= 64,
                    "CTU size %ux%u", uiMaxCUWidth, uiMaxCUHeight);
  // Keeps the minimum unit at least one luma sample wide and high; 64 >> 6 is exactly 1.
  ALWAYS_ASSERT_MSG(uiMaxCUDepth <= 6 && (uiMaxCUWidth >> uiMaxCUDepth) >= 1 && (uiMaxCUHeight >> uiMaxCUDepth) >= 1,
                    "CU depth %u for a %ux%u CTU", uiMaxCUDepth, uiMaxCUWidth, uiMaxCUHeight);
  // Together with the picture limit this bounds a plane to 18936 x 18936 samples, about 359
  // million, so the int offsets computed below cannot overflow.
  ALWAYS_ASSERT_MSG(iLumaMarginX >= 0 && iLumaMarginY >= 0 && iLumaMarginX <= 1024 && iLumaMarginY <= 1024,
                    "picture margins %dx%d", iLumaMarginX, iLumaMarginY);

  // Frees the old planes before the new ones are allocated, so both sets are never held at once.
  destroy();

  m_iPicWidth = iPicWidth;
  m_iPicHeight = iPicHeight;
  m_iCtuWidth = static_cast<int>(uiMaxCUWidth);
  m_iCtuHeight = static_cast<int>(uiMaxCUHeight);
  m_iMinCUWidth = m_iCtuWidth >> uiMaxCUDepth;
  m_iMinCUHeight = m_iCtuHeight >> uiMaxCUDepth;
  m_iNumCtusInWidth = (m_iPicWidth + m_iCtuWidth - 1) / m_iCtuWidth;
  m_iNumCtusInHeight = (m_iPicHeight + m_iCtuHeight - 1) / m_iCtuHeight;

  m_iLumaMarginX = iLumaMarginX;
  m_iLumaMarginY = iLumaMarginY;
  m_iChromaMarginX = iLumaMarginX >> 1;
  m_iChromaMarginY = iLumaMarginY >> 1;

  // The buffer sizes are computed from the picture size and margin members, which therefore have
  // to be set before this point.
  m_apiPicBufY = allocPlane(getLumaBufSize());
  m_apiPicBufU = allocPlane(getChromaBufSize());
  m_apiPicBufV = allocPlane(getChromaBufSize());

  const int stride = getStride();
  const int cStride = getCStride();
  // Skips the top margin rows and then the left margin: width 1920 with margins of 80 has stride
  // 2080, so the origin is at 80 * 2080 + 80 = 166480.
  m_piPicOrgY = m_apiPicBufY.get() + m_iLumaMarginY * stride + m_iLumaMarginX;
  m_piPicOrgU = m_apiPicBufU.get() + m_iChromaMarginY * cStride + m_iChromaMarginX;
  m_piPicOrgV = m_apiPicBufV.get() + m_iChromaMarginY * cStride + m_iChromaMarginX;

  m_bIsBorderExtended = false;

  const int numCtus = m_iNumCtusInWidth * m_iNumCtusInHeight;
  m_cuOffsetY.resize(numCtus);
  m_cuOffsetC.resize(numCtus);
  for (int v = 0; v < m_iNumCtusInHeight; v++) {
    for (int w = 0; w < m_iNumCtusInWidth; w++) {
      // Offsets count from the plane origin, not from the buffer start. With 64x64 CTUs and stride
      // 2080, the CTU in column 2, row 1 is at 128 + 64 * 2080 = 133248.
      m_cuOffsetY[v * m_iNumCtusInWidth + w] = w * m_iCtuWidth + v * m_iCtuHeight * stride;
      m_cuOffsetC[v * m_iNumCtusInWidth + w] = w * (m_iCtuWidth / 2) + v * (m_iCtuHeight / 2) * cStride;
    }
  }

  const int n = 1 << uiMaxCUDepth;
  m_buOffsetY.resize(n * n);
  m_buOffsetC.resize(n * n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      // At depth 3 a 64x64 CTU has n = 8 units of 8 samples per side. Entry 10 is row 1, column 2,
      // so with stride 2080 its offset is 8 * 2080 + 16 = 16656.
      m_buOffsetY[i * n + j] = i * (m_iCtuHeight >> uiMaxCUDepth) * stride + j * (m_iCtuWidth >> uiMaxCUDepth);
      m_buOffsetC[i * n + j] =
          i * ((m_iCtuHeight / 2) >> uiMaxCUDepth) * cStride + j * ((m_iCtuWidth / 2) >> uiMaxCUDepth);
    }
  }
}

// The origin pointers do not own memory and would dangle once the buffers go, so they are cleared
// too. Sizes, margins and the border flag keep their values.
void TComPicYuv::destroy() {
  m_piPicOrgY = m_piPicOrgU = m_piPicOrgV = nullptr;
  m_apiPicBufY.reset();
  m_apiPicBufU.reset();
  m_apiPicBufV.reset();
  m_cuOffsetY.clear();
  m_cuOffsetC.clear();
  m_buOffsetY.clear();
  m_buOffsetC.clear();
}

// Only samples are copied, margins included; the destination's border flag stays as it was.
void TComPicYuv::copyAllPlanesTo(TComPicYuv* pcPicYuvDst) const {
  ALWAYS_ASSERT(pcPicYuvDst != nullptr);
  ALWAYS_ASSERT(m_iPicWidth == pcPicYuvDst->getWidth());
  ALWAYS_ASSERT(m_iPicHeight == pcPicYuvDst->getHeight());
  // Equal sizes alone do not make equal layouts: pictures created under another
  // maximum CU size have other margins, hence other strides and buffer sizes.
  ALWAYS_ASSERT(m_iLumaMarginX == pcPicYuvDst->getLumaMarginX());
  ALWAYS_ASSERT(m_iLumaMarginY == pcPicYuvDst->getLumaMarginY());
  ALWAYS_ASSERT(m_apiPicBufY && pcPicYuvDst->getBufY());
  // memcpy must not be given overlapping ranges, so a copy onto itself ends here.
  if (pcPicYuvDst == this) return;
  std::memcpy(pcPicYuvDst->getBufY(), getBufY(), getLumaBufSize() * sizeof(Pel));
  std::memcpy(pcPicYuvDst->getBufU(), getBufU(), getChromaBufSize() * sizeof(Pel));
  std::memcpy(pcPicYuvDst->getBufV(), getBufV(), getChromaBufSize() * sizeof(Pel));
}

// Call this when the samples are final: later changes do not reach the margins until
// setBorderExtension(false) allows another run.
void TComPicYuv::extendBorders() {
  if (m_bIsBorderExtended) return;
  ALWAYS_ASSERT(m_apiPicBufY);
  xExtendPlaneBorder(m_piPicOrgY, getStride(), m_iPicWidth, m_iPicHeight, m_iLumaMarginX, m_iLumaMarginY);
  xExtendPlaneBorder(m_piPicOrgU, getCStride(), m_iPicWidth >> 1, m_iPicHeight >> 1, m_iChromaMarginX,
                     m_iChromaMarginY);
  xExtendPlaneBorder(m_piPicOrgV, getCStride(), m_iPicWidth >> 1, m_iPicHeight >> 1, m_iChromaMarginX,
                     m_iChromaMarginY);
  m_bIsBorderExtended = true;
}

// The sides are filled first and whole padded rows are then copied up and down, so each corner
// area takes the value of the nearest corner sample.
void TComPicYuv::xExtendPlaneBorder(Pel* piTxt, int iStride, int iWidth, int iHeight, int iMarginX, int iMarginY) {
  if (iWidth <= 0 || iHeight <= 0) return;
  Pel* row = piTxt;
  for (int y = 0; y < iHeight; y++, row += iStride) {
    std::fill(row - iMarginX, row, row[0]);
    std::fill(row + iWidth, row + iWidth + iMarginX, row[iWidth - 1]);
  }
  // Covers both side margins. For the planes passed in here it equals one stride, so the source
  // and target rows of the copies do not overlap.
  const size_t rowBytes = static_cast<size_t>(iWidth + 2 * iMarginX) * sizeof(Pel);
  Pel* lastRow = piTxt + (iHeight - 1) * iStride - iMarginX;
  for (int y = 1; y <= iMarginY; y++) std::memcpy(lastRow + y * iStride, lastRow, rowBytes);
  Pel* firstRow = piTxt - iMarginX;
  for (int y = 1; y <= iMarginY; y++) std::memcpy(firstRow - y * iStride, firstRow, rowBytes);
}

// Adds the CTU's offset and the unit's offset to the origin. The partition table is in raster
// order, hence the conversion: z-scan index 3 is column 1, row 1, which is raster index 9 with 8
// units to a row. The table lookups assert that both indices fit this picture.
Pel* TComPicYuv::getLumaAddr(int iCtuAddr, unsigned uiAbsZorderIdx) {
  ALWAYS_ASSERT(uiAbsZorderIdx < MAX_NUM_PART_IDXS_IN_CTU);
  return m_piPicOrgY + ctuOffsetY(iCtuAddr) + partOffsetY(g_zOrderToRaster[uiAbsZorderIdx]);
}

// Takes the same z-scan index as luma; the chroma tables already hold the halved distances.
Pel* TComPicYuv::getCbAddr(int iCtuAddr, unsigned uiAbsZorderIdx) {
  ALWAYS_ASSERT(uiAbsZorderIdx < MAX_NUM_PART_IDXS_IN_CTU);
  return m_piPicOrgU + ctuOffsetC(iCtuAddr) + partOffsetC(g_zOrderToRaster[uiAbsZorderIdx]);
}

// Cr shares the offset tables with Cb, as both planes have the same size and stride.
Pel* TComPicYuv::getCrAddr(int iCtuAddr, unsigned uiAbsZorderIdx) {
  ALWAYS_ASSERT(uiAbsZorderIdx < MAX_NUM_PART_IDXS_IN_CTU);
  return m_piPicOrgV + ctuOffsetC(iCtuAddr) + partOffsetC(g_zOrderToRaster[uiAbsZorderIdx]);
}
