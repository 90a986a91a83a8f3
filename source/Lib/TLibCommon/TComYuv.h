// Three-plane block buffer (4:2:0) of signed 16-bit samples: the prediction, residual
// and reconstruction of one block, with the copy and arithmetic operations of the
// reconstruction path.
//
// A plane holds either sample values in [0, 2^bitDepth - 1] or intermediate values: a
// prediction sample at 14-bit precision minus 8192, so that it fits a signed 16-bit word
// (sample s <-> intermediate (s << (14 - bitDepth)) - 8192). averageBi and
// addArpResidual are the only operations that convert between the two.
//
// Partition indices are z-scan indices of minimum units counted from the buffer's
// top-left unit, located through the process-wide z-scan and position tables.
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComAlignedArray.h"
#include "TLibCommon/TypeDef.h"

class TComPicYuv;

class TComYuv {
public:
  TComYuv() = default;
  virtual ~TComYuv();
  TComYuv(const TComYuv&) = delete;
  TComYuv& operator=(const TComYuv&) = delete;

  // Allocates a luma plane of width x height and two chroma planes of half the width
  // and height, 32-byte aligned and zeroed. Any earlier planes are released.
  void create(uint32_t width, uint32_t height);
  // Makes this buffer a view of the width x height block (chroma half size) of the
  // picture at partition zIdx of CTU ctuAddr: no planes of its own, the picture's with
  // its strides. Any earlier planes are released.
  void viewPicture(TComPicYuv* pic, uint32_t ctuAddr, uint32_t zIdx, uint32_t width, uint32_t height);
  // Releases the planes (also done by the destructor).
  void destroy();
  // Sets every sample of the three planes to 0.
  void clear();

  bool isAllocated() const { return m_lumaBuf != nullptr; }
  uint32_t getWidth() const { return m_width; }
  uint32_t getHeight() const { return m_height; }
  uint32_t getChromaWidth() const { return m_chromaWidth; }
  uint32_t getChromaHeight() const { return m_chromaHeight; }
  // Row strides in samples: the widths, or the picture's for a view.
  uint32_t getStride() const { return m_stride; }
  uint32_t getCStride() const { return m_cStride; }

  // Origin of each plane.
  Pel* getLumaAddr() { return m_lumaBuf; }
  Pel* getCbAddr() { return m_cbBuf; }
  Pel* getCrAddr() { return m_crBuf; }
  const Pel* getLumaAddr() const { return m_lumaBuf; }
  const Pel* getCbAddr() const { return m_cbBuf; }
  const Pel* getCrAddr() const { return m_crBuf; }
  // Top-left sample of partition partIdx in each plane.
  Pel* getLumaAddr(uint32_t partIdx) { return m_lumaBuf + lumaOffset(partIdx); }
  Pel* getCbAddr(uint32_t partIdx) { return m_cbBuf + chromaOffset(partIdx); }
  Pel* getCrAddr(uint32_t partIdx) { return m_crBuf + chromaOffset(partIdx); }
  const Pel* getLumaAddr(uint32_t partIdx) const { return m_lumaBuf + lumaOffset(partIdx); }
  const Pel* getCbAddr(uint32_t partIdx) const { return m_cbBuf + chromaOffset(partIdx); }
  const Pel* getCrAddr(uint32_t partIdx) const { return m_crBuf + chromaOffset(partIdx); }
  // Plane of a component (TEXT_LUMA, TEXT_CHROMA_U, TEXT_CHROMA_V) at partition partIdx.
  Pel* getAddr(TextType text, uint32_t partIdx = 0);

  // Copies the whole luma plane (respectively both chroma planes) into the picture at
  // the top-left sample of partition zIdx of CTU ctuAddr.
  void storeLumaInPicture(TComPicYuv* pic, uint32_t ctuAddr, uint32_t zIdx) const;
  void storeChromaInPicture(TComPicYuv* pic, uint32_t ctuAddr, uint32_t zIdx) const;

  // Copies the width x height luma block and the half-size chroma blocks at partition
  // partIdx into dst at the same partition. Nothing is copied onto itself.
  void copyPartitionTo(TComYuv* dst, uint32_t partIdx, uint32_t width, uint32_t height) const;
  void copyPartitionLumaTo(TComYuv* dst, uint32_t partIdx, uint32_t width, uint32_t height) const;
  void copyPartitionChromaTo(TComYuv* dst, uint32_t partIdx, uint32_t chromaWidth, uint32_t chromaHeight) const;

  // this = Clip(pred + resi) over the size x size luma block at the origin (size x size
  // Cb and Cr blocks for the chroma form), with the luma (chroma) bit depth in force.
  // pred may be this buffer itself.
  void addResidualLuma(const TComYuv* pred, const TComYuv* resi, uint32_t size);
  void addResidualChroma(const TComYuv* pred, const TComYuv* resi, uint32_t chromaSize);

  // Default weighted prediction of two lists at partition partIdx over the width x
  // height luma block and the half-size chroma blocks: a and b hold intermediate values,
  // the result sample values.
  void averageBi(const TComYuv* a, const TComYuv* b, uint32_t partIdx, uint32_t width, uint32_t height);

  // Residual prediction at partition partIdx, luma width x height and both chroma
  // planes at half size: this = pred + resi, converted from intermediate values to
  // samples when toSamples is set.
  void addArpResidual(const TComYuv* pred, const TComYuv* resi, uint32_t partIdx, uint32_t width, uint32_t height,
                      bool toSamples);
  // this = a - b for the luma block, and for the chroma blocks when width > 8.
  void subtractArpResidual(const TComYuv* a, const TComYuv* b, uint32_t partIdx, uint32_t width, uint32_t height);
  // Halves (arithmetic shift) the luma block, and the chroma blocks when width > 8; the
  // weight divisor dW must be 2.
  void halveArpResidual(uint32_t partIdx, uint32_t width, uint32_t height, int dW);

private:
  // Luma and chroma sizes of a buffer of width x height luma samples (both even).
  void xSetSize(uint32_t width, uint32_t height);
  uint32_t lumaOffset(uint32_t partIdx) const;
  uint32_t chromaOffset(uint32_t partIdx) const;
  // Checks that a block at partIdx of width x height luma samples lies in the buffer.
  void checkBlock(uint32_t partIdx, uint32_t width, uint32_t height) const;

  TComAlignedArray<Pel> m_lumaStore;
  TComAlignedArray<Pel> m_cbStore;
  TComAlignedArray<Pel> m_crStore;
  Pel* m_lumaBuf = nullptr;
  Pel* m_cbBuf = nullptr;
  Pel* m_crBuf = nullptr;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_chromaWidth = 0;
  uint32_t m_chromaHeight = 0;
  uint32_t m_stride = 0;
  uint32_t m_cStride = 0;
};
