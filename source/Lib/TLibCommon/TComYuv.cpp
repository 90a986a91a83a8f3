/*
 * Moves and combines the samples of one block, plane by plane. A partition index becomes a sample
 * offset through the z-scan tables, the block is checked against the buffer size, and pointers
 * with strides then go to a plane helper or to a routine of the g_kernels table. create() and
 * viewPicture() fill the same pointer, size and stride fields, so the other operations treat owned
 * planes and borrowed picture planes alike. One of the two has to run before samples are touched,
 * and a view is usable only while the picture keeps its planes.
 */
#include "TLibCommon/TComYuv.h"

#include <algorithm>
#include <cstring>

#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"

namespace {

// W is a compile-time constant, so the memcpy length is known and can become a few moves instead
// of a library call. Strides count samples, while memcpy takes bytes. Source and destination rows
// must not overlap.
template <uint32_t W>
void copyRows(const Pel* src, uint32_t srcStride, Pel* dst, uint32_t dstStride, uint32_t height) {
  for (uint32_t y = 0; y < height; y++, src += srcStride, dst += dstStride) std::memcpy(dst, src, W * sizeof(Pel));
}

// Block copy; rows of the usual widths are copied with moves of a known size.
void copyPlane(const Pel* src, uint32_t srcStride, Pel* dst, uint32_t dstStride, uint32_t width, uint32_t height) {
  // The width is that of the plane, so an 8-wide luma block reaches case 4 with its chroma. Other
  // widths, such as 12, 24 or 64, take the default loop with the same result.
  switch (width) {
    case 4:
      return copyRows<4>(src, srcStride, dst, dstStride, height);
    case 8:
      return copyRows<8>(src, srcStride, dst, dstStride, height);
    case 16:
      return copyRows<16>(src, srcStride, dst, dstStride, height);
    case 32:
      return copyRows<32>(src, srcStride, dst, dstStride, height);
    default:
      for (uint32_t y = 0; y < height; y++, src += srcStride, dst += dstStride)
        std::memcpy(dst, src, width * sizeof(Pel));
  }
}

// Block sizes and strides are unsigned in this class but int in the kernel table, hence the casts
// here and in averagePlane().
void addClipPlane(const Pel* pred, uint32_t predStride, const Pel* resi, uint32_t resiStride, Pel* dst,
                  uint32_t dstStride, uint32_t width, uint32_t height, int bitDepth) {
  g_kernels.addClip(pred, static_cast<int>(predStride), resi, static_cast<int>(resiStride), dst,
                    static_cast<int>(dstStride), static_cast<int>(width), static_cast<int>(height), bitDepth);
}

// Sum of two intermediate predictions to samples (H.265 default weighted prediction).
void averagePlane(const Pel* a, uint32_t aStride, const Pel* b, uint32_t bStride, Pel* dst, uint32_t dstStride,
                  uint32_t width, uint32_t height, int bitDepth) {
  g_kernels.averageBi(a, static_cast<int>(aStride), b, static_cast<int>(bStride), dst, static_cast<int>(dstStride),
                      static_cast<int>(width), static_cast<int>(height), bitDepth);
}

// With toSamples the sum of prediction and residual is rounded, shifted and clipped to the sample
// range. Without it the plain sum is stored, still an intermediate value for a later averaging
// step.
void addPlane(const Pel* pred, uint32_t predStride, const Pel* resi, uint32_t resiStride, Pel* dst, uint32_t dstStride,
              uint32_t width, uint32_t height, bool toSamples, int bitDepth) {
  // At 8 bits shift is 6 and offset 8192 + 32 = 8224. The intermediate value -1792 (sample 100)
  // with residual 0 gives 6432 >> 6 = 100. The test on shift avoids 1 << -1 at a depth of 14 bits.
  const int shift = 14 - bitDepth;
  const int offset = 8192 + (shift > 0 ? 1 << (shift - 1) : 0);
  const int maxVal = (1 << bitDepth) - 1;
  for (uint32_t y = 0; y < height; y++, pred += predStride, resi += resiStride, dst += dstStride) {
    if (toSamples) {
      // The operands are promoted to int, so the sum can't wrap at 16 bits before Clip3 sees it.
      for (uint32_t x = 0; x < width; x++)
        dst[x] = static_cast<Pel>(Clip3(0, maxVal, (pred[x] + resi[x] + offset) >> shift));
    } else {
      for (uint32_t x = 0; x < width; x++) dst[x] = static_cast<Pel>(pred[x] + resi[x]);
    }
  }
}

// When both inputs are intermediate values, the 8192 subtracted from each cancels out and the
// result is a plain difference at 14-bit precision: -1792 minus -1856 is 64, one sample step at 8
// bits.
void subtractPlane(const Pel* a, uint32_t aStride, const Pel* b, uint32_t bStride, Pel* dst, uint32_t dstStride,
                   uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; y++, a += aStride, b += bStride, dst += dstStride)
    for (uint32_t x = 0; x < width; x++) dst[x] = static_cast<Pel>(a[x] - b[x]);
}

// Works in place. The shift rounds towards minus infinity, not towards zero: 3 becomes 1 but -3
// becomes -2.
void halvePlane(Pel* dst, uint32_t stride, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; y++, dst += stride)
    for (uint32_t x = 0; x < width; x++) dst[x] = static_cast<Pel>(dst[x] >> 1);
}

}  // namespace

TComYuv::~TComYuv() {
  destroy();
}

// Strides are left to the caller, because create() packs its rows while viewPicture() must use the
// picture's spacing. Odd sizes are refused since halving them would lose a chroma row or column.
void TComYuv::xSetSize(uint32_t width, uint32_t height) {
  ALWAYS_ASSERT(width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0);
  m_width = width;
  m_height = height;
  m_chromaWidth = width >> 1;
  m_chromaHeight = height >> 1;
}

// Rows are packed, so each stride equals the plane width. A 64x64 buffer gets 4096 luma samples
// and 1024 for each chroma plane.
void TComYuv::create(uint32_t width, uint32_t height) {
  destroy();
  xSetSize(width, height);
  m_lumaStore.allocate(static_cast<size_t>(width) * height);
  m_cbStore.allocate(static_cast<size_t>(m_chromaWidth) * m_chromaHeight);
  m_crStore.allocate(static_cast<size_t>(m_chromaWidth) * m_chromaHeight);
  m_lumaBuf = m_lumaStore.data();
  m_cbBuf = m_cbStore.data();
  m_crBuf = m_crStore.data();
  m_stride = m_width;
  m_cStride = m_chromaWidth;
}

// The stores stay empty and only the pointers are set, so writes through this buffer change the
// picture directly. Partition indices passed later count from the view's own origin, not from the
// CTU: index 0 is the sample at zIdx.
void TComYuv::viewPicture(TComPicYuv* pic, uint32_t ctuAddr, uint32_t zIdx, uint32_t width, uint32_t height) {
  destroy();
  xSetSize(width, height);
  m_lumaBuf = pic->getLumaAddr(static_cast<int>(ctuAddr), zIdx);
  m_cbBuf = pic->getCbAddr(static_cast<int>(ctuAddr), zIdx);
  m_crBuf = pic->getCrAddr(static_cast<int>(ctuAddr), zIdx);
  m_stride = static_cast<uint32_t>(pic->getStride());
  m_cStride = static_cast<uint32_t>(pic->getCStride());
}

// For a view this only drops the pointers; the picture keeps its samples. The sizes go back to 0,
// so checkBlock() then rejects any block that isn't empty.
void TComYuv::destroy() {
  m_lumaStore.release();
  m_cbStore.release();
  m_crStore.release();
  m_lumaBuf = m_cbBuf = m_crBuf = nullptr;
  m_width = m_height = m_chromaWidth = m_chromaHeight = 0;
  m_stride = m_cStride = 0;
}

// Filled row by row because the stride of a view spans the whole picture: one continuous fill
// would wipe the blocks beside it. An empty buffer has height 0 and no loop runs.
void TComYuv::clear() {
  for (uint32_t y = 0; y < m_height; y++) std::fill_n(m_lumaBuf + y * m_stride, m_width, 0);
  for (uint32_t y = 0; y < m_chromaHeight; y++) {
    std::fill_n(m_cbBuf + y * m_cStride, m_chromaWidth, 0);
    std::fill_n(m_crBuf + y * m_cStride, m_chromaWidth, 0);
  }
}

// Goes from z-scan index to raster index to pixel position. If the tables place partition 3 at
// pixel (4, 4), a stride of 64 gives 4 * 64 + 4 = 260.
uint32_t TComYuv::lumaOffset(uint32_t partIdx) const {
  ALWAYS_ASSERT(partIdx < static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  const uint32_t r = g_zOrderToRaster[partIdx];
  return g_rasterToPixelY[r] * m_stride + g_rasterToPixelX[r];
}

// Each coordinate is halved before the chroma stride is applied. Pixel (4, 4) with a chroma stride
// of 32 gives 2 * 32 + 2 = 66; halving the luma offset of 260 would point elsewhere.
uint32_t TComYuv::chromaOffset(uint32_t partIdx) const {
  ALWAYS_ASSERT(partIdx < static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  const uint32_t r = g_zOrderToRaster[partIdx];
  return (g_rasterToPixelY[r] >> 1) * m_cStride + (g_rasterToPixelX[r] >> 1);
}

// Sizes are in luma samples even for chroma work. As the chroma planes are exactly half size, a
// luma area that fits implies that its chroma does too. In a 64-wide buffer, a block at x = 32 may
// be at most 32 wide.
void TComYuv::checkBlock(uint32_t partIdx, uint32_t width, uint32_t height) const {
  ALWAYS_ASSERT(partIdx < static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  const uint32_t r = g_zOrderToRaster[partIdx];
  ALWAYS_ASSERT_MSG(g_rasterToPixelX[r] + width <= m_width && g_rasterToPixelY[r] + height <= m_height,
                    "block %ux%u at partition %u outside a %ux%u buffer", width, height, partIdx, m_width, m_height);
}

Pel* TComYuv::getAddr(TextType text, uint32_t partIdx) {
  switch (text) {
    case TEXT_LUMA:
      return getLumaAddr(partIdx);
    case TEXT_CHROMA_U:
      return getCbAddr(partIdx);
    case TEXT_CHROMA_V:
      return getCrAddr(partIdx);
    default:
      // This condition is false for every value that gets here, so the assertion reports the
      // unknown component. The return gives the path a value.
      ALWAYS_ASSERT(text == TEXT_LUMA || text == TEXT_CHROMA_U || text == TEXT_CHROMA_V);
      return nullptr;
  }
}

// The amount written is the size of this buffer, not a parameter, so the buffer must have been
// created with the size of the block to store.
void TComYuv::storeLumaInPicture(TComPicYuv* pic, uint32_t ctuAddr, uint32_t zIdx) const {
  copyPlane(m_lumaBuf, m_stride, pic->getLumaAddr(static_cast<int>(ctuAddr), zIdx), pic->getStride(), m_width,
            m_height);
}

void TComYuv::storeChromaInPicture(TComPicYuv* pic, uint32_t ctuAddr, uint32_t zIdx) const {
  const uint32_t cStride = pic->getCStride();
  copyPlane(m_cbBuf, m_cStride, pic->getCbAddr(static_cast<int>(ctuAddr), zIdx), cStride, m_chromaWidth,
            m_chromaHeight);
  copyPlane(m_crBuf, m_cStride, pic->getCrAddr(static_cast<int>(ctuAddr), zIdx), cStride, m_chromaWidth,
            m_chromaHeight);
}

void TComYuv::copyPartitionTo(TComYuv* dst, uint32_t partIdx, uint32_t width, uint32_t height) const {
  copyPartitionLumaTo(dst, partIdx, width, height);
  copyPartitionChromaTo(dst, partIdx, width >> 1, height >> 1);
}

void TComYuv::copyPartitionLumaTo(TComYuv* dst, uint32_t partIdx, uint32_t width, uint32_t height) const {
  const Pel* src = getLumaAddr(partIdx);
  Pel* out = dst->getLumaAddr(partIdx);
  // Equal addresses occur when dst is this buffer or a view of the same picture block. Leaving
  // here avoids a memcpy onto itself, and also skips the two size checks below.
  if (src == out) return;
  checkBlock(partIdx, width, height);
  dst->checkBlock(partIdx, width, height);
  copyPlane(src, m_stride, out, dst->m_stride, width, height);
}

void TComYuv::copyPartitionChromaTo(TComYuv* dst, uint32_t partIdx, uint32_t chromaWidth, uint32_t chromaHeight) const {
  const Pel* srcCb = getCbAddr(partIdx);
  const Pel* srcCr = getCrAddr(partIdx);
  Pel* dstCb = dst->getCbAddr(partIdx);
  Pel* dstCr = dst->getCrAddr(partIdx);
  if (srcCb == dstCb && srcCr == dstCr) return;
  // checkBlock() expects luma sizes, so the chroma sizes are doubled.
  checkBlock(partIdx, chromaWidth * 2, chromaHeight * 2);
  dst->checkBlock(partIdx, chromaWidth * 2, chromaHeight * 2);
  copyPlane(srcCb, m_cStride, dstCb, dst->m_cStride, chromaWidth, chromaHeight);
  copyPlane(srcCr, m_cStride, dstCr, dst->m_cStride, chromaWidth, chromaHeight);
}

// All three blocks start at their buffer's origin, wherever the block lies in the CTU. Each buffer
// brings its own stride, so the target can be a view of the picture while pred and resi are
// compact.
void TComYuv::addResidualLuma(const TComYuv* pred, const TComYuv* resi, uint32_t size) {
  checkBlock(0, size, size);
  pred->checkBlock(0, size, size);
  resi->checkBlock(0, size, size);
  addClipPlane(pred->m_lumaBuf, pred->m_stride, resi->m_lumaBuf, resi->m_stride, m_lumaBuf, m_stride, size, size,
               g_lumaBitDepth);
}

// chromaSize counts chroma samples: a value of 16 needs a 32x32 luma area in all three buffers.
void TComYuv::addResidualChroma(const TComYuv* pred, const TComYuv* resi, uint32_t chromaSize) {
  checkBlock(0, 2 * chromaSize, 2 * chromaSize);
  pred->checkBlock(0, 2 * chromaSize, 2 * chromaSize);
  resi->checkBlock(0, 2 * chromaSize, 2 * chromaSize);
  addClipPlane(pred->m_cbBuf, pred->m_cStride, resi->m_cbBuf, resi->m_cStride, m_cbBuf, m_cStride, chromaSize,
               chromaSize, g_chromaBitDepth);
  addClipPlane(pred->m_crBuf, pred->m_cStride, resi->m_crBuf, resi->m_cStride, m_crBuf, m_cStride, chromaSize,
               chromaSize, g_chromaBitDepth);
}

void TComYuv::averageBi(const TComYuv* a, const TComYuv* b, uint32_t partIdx, uint32_t width, uint32_t height) {
  checkBlock(partIdx, width, height);
  a->checkBlock(partIdx, width, height);
  b->checkBlock(partIdx, width, height);
  averagePlane(a->getLumaAddr(partIdx), a->m_stride, b->getLumaAddr(partIdx), b->m_stride, getLumaAddr(partIdx),
               m_stride, width, height, g_lumaBitDepth);
  const uint32_t cw = width >> 1, ch = height >> 1;
  averagePlane(a->getCbAddr(partIdx), a->m_cStride, b->getCbAddr(partIdx), b->m_cStride, getCbAddr(partIdx), m_cStride,
               cw, ch, g_chromaBitDepth);
  averagePlane(a->getCrAddr(partIdx), a->m_cStride, b->getCrAddr(partIdx), b->m_cStride, getCrAddr(partIdx), m_cStride,
               cw, ch, g_chromaBitDepth);
}

// Chroma is added at every width, so resi must hold meaningful chroma even for blocks up to 8
// wide, where subtractArpResidual() and halveArpResidual() leave the chroma planes alone.
void TComYuv::addArpResidual(const TComYuv* pred, const TComYuv* resi, uint32_t partIdx, uint32_t width,
                             uint32_t height, bool toSamples) {
  checkBlock(partIdx, width, height);
  pred->checkBlock(partIdx, width, height);
  resi->checkBlock(partIdx, width, height);
  addPlane(pred->getLumaAddr(partIdx), pred->m_stride, resi->getLumaAddr(partIdx), resi->m_stride, getLumaAddr(partIdx),
           m_stride, width, height, toSamples, g_lumaBitDepth);
  const uint32_t cw = width >> 1, ch = height >> 1;
  addPlane(pred->getCbAddr(partIdx), pred->m_cStride, resi->getCbAddr(partIdx), resi->m_cStride, getCbAddr(partIdx),
           m_cStride, cw, ch, toSamples, g_chromaBitDepth);
  addPlane(pred->getCrAddr(partIdx), pred->m_cStride, resi->getCrAddr(partIdx), resi->m_cStride, getCrAddr(partIdx),
           m_cStride, cw, ch, toSamples, g_chromaBitDepth);
}

void TComYuv::subtractArpResidual(const TComYuv* a, const TComYuv* b, uint32_t partIdx, uint32_t width,
                                  uint32_t height) {
  checkBlock(partIdx, width, height);
  a->checkBlock(partIdx, width, height);
  b->checkBlock(partIdx, width, height);
  subtractPlane(a->getLumaAddr(partIdx), a->m_stride, b->getLumaAddr(partIdx), b->m_stride, getLumaAddr(partIdx),
                m_stride, width, height);
  // For narrow blocks the chroma of this buffer keeps its earlier contents; it is not set to 0.
  if (width <= 8) return;
  const uint32_t cw = width >> 1, ch = height >> 1;
  subtractPlane(a->getCbAddr(partIdx), a->m_cStride, b->getCbAddr(partIdx), b->m_cStride, getCbAddr(partIdx), m_cStride,
                cw, ch);
  subtractPlane(a->getCrAddr(partIdx), a->m_cStride, b->getCrAddr(partIdx), b->m_cStride, getCrAddr(partIdx), m_cStride,
                cw, ch);
}

void TComYuv::halveArpResidual(uint32_t partIdx, uint32_t width, uint32_t height, int dW) {
  // The shift is fixed at one bit, so a divisor other than 2 is rejected before samples change.
  ALWAYS_ASSERT(dW == 2);
  checkBlock(partIdx, width, height);
  halvePlane(getLumaAddr(partIdx), m_stride, width, height);
  if (width <= 8) return;
  halvePlane(getCbAddr(partIdx), m_cStride, width >> 1, height >> 1);
  halvePlane(getCrAddr(partIdx), m_cStride, width >> 1, height >> 1);
}
