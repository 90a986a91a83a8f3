#include "TLibCommon/TComSampleAdaptiveOffset.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

// 8-bit values until the first create.
int g_saoOffsetBound[NUM_SAO_COMPONENTS] = {7, 7, 7};

namespace {

inline int sgn(int v) {
  return (v > 0) - (v < 0);
}

// A CTU that slice decoding reached in this picture (a CTU store has a slice only then).
inline bool isCtuDecoded(const TComPicSym* sym, uint32_t ctuRsAddr) {
  const TComDataCU* ctu = sym->getCtu(ctuRsAddr);
  return ctu != nullptr && ctu->getPic() != nullptr && ctu->getSlice() != nullptr;
}

}  // namespace

TComSampleAdaptiveOffset::~TComSampleAdaptiveOffset() {
  destroy();
  std::vector<int8_t>().swap(m_signLineBuf1);
  std::vector<int8_t>().swap(m_signLineBuf2);
  m_signLineWidth = 0;
}

void TComSampleAdaptiveOffset::create(int picWidth, int picHeight, uint32_t ctuWidth, uint32_t ctuHeight,
                                      uint32_t maxDepth) {
  // Activation calls this for every slice: work buffers that already fit are kept.
  const bool unchanged = m_tempPicYuv != nullptr && m_picWidth == picWidth && m_picHeight == picHeight &&
                         m_ctuWidth == static_cast<int>(ctuWidth) && m_ctuHeight == static_cast<int>(ctuHeight) &&
                         m_maxDepth == static_cast<int>(maxDepth) &&
                         m_tempPicYuv->getLumaMarginX() == static_cast<int>(g_uiMaxCUWidth) + 16 &&
                         m_tempPicYuv->getLumaMarginY() == static_cast<int>(g_uiMaxCUHeight) + 16 &&
                         m_bitDepth[SAO_Y] == g_lumaBitDepth && m_bitDepth[SAO_CB] == g_chromaBitDepth;
  if (unchanged) return;
  destroy();
  ALWAYS_ASSERT(picWidth > 0 && picHeight > 0 && ctuWidth > 0 && ctuHeight > 0);
  m_picWidth = picWidth;
  m_picHeight = picHeight;
  m_ctuWidth = static_cast<int>(ctuWidth);
  m_ctuHeight = static_cast<int>(ctuHeight);
  m_maxDepth = static_cast<int>(maxDepth);
  m_numCtusInWidth = (picWidth + m_ctuWidth - 1) / m_ctuWidth;
  m_numCtusInHeight = (picHeight + m_ctuHeight - 1) / m_ctuHeight;
  m_numCtus = m_numCtusInWidth * m_numCtusInHeight;

  m_tempPicYuv.reset(new TComPicYuv);
  m_tempPicYuv->create(picWidth, picHeight, ctuWidth, ctuHeight, maxDepth);

  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    const int bitDepth = c == SAO_Y ? g_lumaBitDepth : g_chromaBitDepth;
    ALWAYS_ASSERT(bitDepth >= 8 && bitDepth <= 16);
    m_bitDepth[c] = bitDepth;
    m_maxSample[c] = (1 << bitDepth) - 1;
    // SaoOffsetVal is sao_offset_abs << log2_sao_offset_scale (H.265 7.4.9.3.2), 0 without
    // the PPS range extension, whatever the bit depth.
    m_offsetShift[c] = 0;
    g_saoOffsetBound[c] = (1 << (std::min(bitDepth, 10) - 5)) - 1;

    // Values -range .. 2^bitDepth + range - 1, clipped to the sample range.
    const int range = g_saoOffsetBound[c] << m_offsetShift[c];
    std::vector<int>& table = m_clipTableStorage[c];
    table.resize(static_cast<size_t>(2 * range + (1 << bitDepth)));
    for (int i = 0; i < static_cast<int>(table.size()); i++) table[i] = Clip3(0, m_maxSample[c], i - range);
    m_clipTable[c] = table.data() + range;
  }

  if (m_signLineWidth != m_ctuWidth) {
    m_signLineBuf1.assign(static_cast<size_t>(m_ctuWidth) + 1, 0);
    m_signLineBuf2.assign(static_cast<size_t>(m_ctuWidth) + 1, 0);
    m_signLineWidth = m_ctuWidth;
  }
}

void TComSampleAdaptiveOffset::destroy() {
  if (m_tempPicYuv) {
    m_tempPicYuv->destroy();
    m_tempPicYuv.reset();
  }
  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    std::vector<int>().swap(m_clipTableStorage[c]);
    m_clipTable[c] = nullptr;
  }
}

void TComSampleAdaptiveOffset::xEnsureFitsPicture(const TComPic* pic) {
  const TComPicYuv* rec = pic->getPicYuvRec();
  const TComPicSym* sym = pic->getPicSym();
  ALWAYS_ASSERT(rec != nullptr && sym != nullptr);
  const bool fits = m_tempPicYuv != nullptr && m_picWidth == rec->getWidth() && m_picHeight == rec->getHeight() &&
                    m_ctuWidth == static_cast<int>(sym->getCtuWidth()) &&
                    m_ctuHeight == static_cast<int>(sym->getCtuHeight()) &&
                    m_tempPicYuv->getLumaMarginX() == rec->getLumaMarginX() &&
                    m_tempPicYuv->getLumaMarginY() == rec->getLumaMarginY() && m_bitDepth[SAO_Y] == g_lumaBitDepth &&
                    m_bitDepth[SAO_CB] == g_chromaBitDepth;
  if (!fits) create(rec->getWidth(), rec->getHeight(), sym->getCtuWidth(), sym->getCtuHeight(), sym->getTotalDepth());
}

void TComSampleAdaptiveOffset::xScaleOffsets(int comp, SaoComponentParams& params) const {
  const int shift = m_offsetShift[comp];
  const int bound = g_saoOffsetBound[comp];
  int* dstOffsets = params.offsets;
  for (int k = 0; k < MAX_NUM_SAO_CLASSES; k++) {
    ALWAYS_ASSERT_MSG(dstOffsets[k] >= -bound && dstOffsets[k] <= bound, "SAO offset %d beyond %d", dstOffsets[k],
                      bound);
  }
  if (params.typeIdc >= SAO_TYPE_START_EO && params.typeIdc < SAO_TYPE_START_BO) {
    for (int k = 0; k < NUM_SAO_EO_CLASSES; k++) dstOffsets[k] = dstOffsets[k] * (1 << shift);
    for (int k = NUM_SAO_EO_CLASSES; k < MAX_NUM_SAO_CLASSES; k++) dstOffsets[k] = 0;
    ALWAYS_ASSERT(dstOffsets[SAO_CLASS_EO_PLAIN] == 0);
  } else if (params.typeIdc == SAO_TYPE_BO) {
    ALWAYS_ASSERT_MSG(params.bandPosition >= 0 && params.bandPosition < NUM_SAO_BO_CLASSES, "sao_band_position %d",
                      params.bandPosition);
    int bandOffsets[MAX_NUM_SAO_OFFSETS];
    for (int k = 0; k < MAX_NUM_SAO_OFFSETS; k++)
      bandOffsets[k] = dstOffsets[(params.bandPosition + k) % NUM_SAO_BO_CLASSES];
    for (int k = 0; k < MAX_NUM_SAO_CLASSES; k++) dstOffsets[k] = 0;
    for (int k = 0; k < MAX_NUM_SAO_OFFSETS; k++)
      dstOffsets[(params.bandPosition + k) % NUM_SAO_BO_CLASSES] = bandOffsets[k] * (1 << shift);
  }
  // Any other type index is refused when the CTU is offset.
}

void TComSampleAdaptiveOffset::rebuildCtuParams(TComPic* pic, SaoCtuParams* records) {
  ALWAYS_ASSERT(pic != nullptr && records != nullptr);
  xEnsureFitsPicture(pic);
  const TComPicSym* sym = pic->getPicSym();
  const uint32_t W = sym->getFrameWidthInCtus();
  const uint32_t numCtus = sym->getNumberOfCtusInFrame();
  for (bool& e : m_componentEnabled) e = false;

  for (uint32_t n = 0; n < numCtus; n++) {
    SaoCtuParams& cur = records[n];
    const SaoCtuParams* mergeCand[NUM_SAO_MERGE_TYPES] = {nullptr, nullptr};
    bool anyMerge = false;
    for (int c = 0; c < NUM_SAO_COMPONENTS; c++) anyMerge = anyMerge || cur[c].modeIdc == SAO_MODE_MERGE;
    if (anyMerge) {
      if (n % W > 0 && pic->getSaoMergeAvailability(n, n - 1)) mergeCand[SAO_MERGE_LEFT] = &records[n - 1];
      if (n / W > 0 && pic->getSaoMergeAvailability(n, n - W)) mergeCand[SAO_MERGE_ABOVE] = &records[n - W];
    }
    for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
      SaoComponentParams& params = cur[c];
      switch (params.modeIdc) {
        case SAO_MODE_OFF:
          break;
        case SAO_MODE_NEW:
          xScaleOffsets(c, params);
          break;
        case SAO_MODE_MERGE: {
          const SaoCtuParams* mergeTarget = nullptr;
          if (params.typeIdc == SAO_MERGE_LEFT || params.typeIdc == SAO_MERGE_ABOVE)
            mergeTarget = mergeCand[params.typeIdc];
          ALWAYS_ASSERT(mergeTarget != NULL);
          params = (*mergeTarget)[c];
          break;
        }
        default:
          std::printf("Not a supported mode");
          ALWAYS_ASSERT(0);
      }
      if (params.modeIdc != SAO_MODE_OFF) m_componentEnabled[c] = true;
    }
  }
}

void TComSampleAdaptiveOffset::applyToPicture(TComPic* pic) {
  ALWAYS_ASSERT(pic != nullptr);
  if (!isAnyComponentEnabled()) return;
  xEnsureFitsPicture(pic);
  TComPicSym* sym = pic->getPicSym();
  const SaoCtuParams* records = sym->getSAOBlkParam();
  ALWAYS_ASSERT(records != nullptr);
  TComPicYuv* rec = pic->getPicYuvRec();
  rec->copyAllPlanesTo(m_tempPicYuv.get());
  for (uint32_t addr = 0; addr < sym->getNumberOfCtusInFrame(); addr++)
    applyToCtu(addr, m_tempPicYuv.get(), rec, records, pic);
}

void TComSampleAdaptiveOffset::applyToCtu(uint32_t ctuRsAddr, const TComPicYuv* src, TComPicYuv* dst,
                                          const SaoCtuParams* records, const TComPic* pic) {
  ALWAYS_ASSERT(src != nullptr && dst != nullptr && records != nullptr && pic != nullptr);
  const TComPicSym* sym = pic->getPicSym();
  ALWAYS_ASSERT(ctuRsAddr < sym->getNumberOfCtusInFrame());
  const SaoCtuParams& ctuParams = records[ctuRsAddr];
  if (ctuParams[SAO_Y].modeIdc == SAO_MODE_OFF && ctuParams[SAO_CB].modeIdc == SAO_MODE_OFF &&
      ctuParams[SAO_CR].modeIdc == SAO_MODE_OFF)
    return;
  if (!isCtuDecoded(sym, ctuRsAddr)) return;
  ALWAYS_ASSERT(m_clipTable[SAO_Y] != nullptr && src->getWidth() == dst->getWidth() &&
                src->getHeight() == dst->getHeight());

  bool isLeftAvail, isRightAvail, isAboveAvail, isBelowAvail;
  bool isAboveLeftAvail, isAboveRightAvail, isBelowLeftAvail, isBelowRightAvail;
  sym->deriveLoopFilterBoundaryAvailability(ctuRsAddr, isLeftAvail, isRightAvail, isAboveAvail, isBelowAvail,
                                            isAboveLeftAvail, isAboveRightAvail, isBelowLeftAvail, isBelowRightAvail);
  // A neighbouring CTU that was never decoded holds no reconstruction to compare with.
  const uint32_t W = sym->getFrameWidthInCtus();
  auto decoded = [&](bool& avail, uint32_t addr) { avail = avail && isCtuDecoded(sym, addr); };
  decoded(isLeftAvail, ctuRsAddr - 1);
  decoded(isRightAvail, ctuRsAddr + 1);
  decoded(isAboveAvail, ctuRsAddr - W);
  decoded(isBelowAvail, ctuRsAddr + W);
  decoded(isAboveLeftAvail, ctuRsAddr - W - 1);
  decoded(isAboveRightAvail, ctuRsAddr - W + 1);
  decoded(isBelowLeftAvail, ctuRsAddr + W - 1);
  decoded(isBelowRightAvail, ctuRsAddr + W + 1);

  const int ctuWidth = static_cast<int>(sym->getCtuWidth());
  const int ctuHeight = static_cast<int>(sym->getCtuHeight());
  const int x = ctuWidth * static_cast<int>(ctuRsAddr % W);
  const int y = ctuHeight * static_cast<int>(ctuRsAddr / W);
  const int width = std::min(ctuWidth, src->getWidth() - x);
  const int height = std::min(ctuHeight, src->getHeight() - y);

  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    const SaoComponentParams& params = ctuParams[c];
    if (params.modeIdc == SAO_MODE_OFF) continue;
    const Pel* srcPlane;
    Pel* dstPlane;
    int srcStride, dstStride;
    switch (c) {
      case SAO_Y:
        srcPlane = src->getLumaAddr();
        dstPlane = dst->getLumaAddr();
        srcStride = src->getStride();
        dstStride = dst->getStride();
        break;
      case SAO_CB:
        srcPlane = src->getCbAddr();
        dstPlane = dst->getCbAddr();
        srcStride = src->getCStride();
        dstStride = dst->getCStride();
        break;
      case SAO_CR:
        srcPlane = src->getCrAddr();
        dstPlane = dst->getCrAddr();
        srcStride = src->getCStride();
        dstStride = dst->getCStride();
        break;
      default:
        std::printf("Not a legal component ID for SAO\n");
        ALWAYS_ASSERT(0);
    }
    const int shift = c == SAO_Y ? 0 : 1;
    const int bx = x >> shift, by = y >> shift;
    xOffsetBlock(c, params.typeIdc, params.offsets, srcPlane + static_cast<ptrdiff_t>(by) * srcStride + bx,
                 dstPlane + static_cast<ptrdiff_t>(by) * dstStride + bx, srcStride, dstStride, width >> shift,
                 height >> shift, isLeftAvail, isRightAvail, isAboveAvail, isBelowAvail, isAboveLeftAvail,
                 isAboveRightAvail, isBelowLeftAvail, isBelowRightAvail);
  }
}

void TComSampleAdaptiveOffset::xOffsetBlock(int comp, int typeIdx, const int* offsets, const Pel* src, Pel* dst,
                                            int srcStride, int dstStride, int width, int height, bool isLeftAvail,
                                            bool isRightAvail, bool isAboveAvail, bool isBelowAvail,
                                            bool isAboveLeftAvail, bool isAboveRightAvail, bool isBelowLeftAvail,
                                            bool isBelowRightAvail) {
  if (width <= 0 || height <= 0) return;
  const int* table = m_clipTable[comp];
  const int maxSample = m_maxSample[comp];
  // Samples are brought into range before any table read.
  auto clip = [maxSample](int v) { return v < 0 ? 0 : (v > maxSample ? maxSample : v); };
  if (width > m_signLineWidth) {
    m_signLineBuf1.assign(static_cast<size_t>(width) + 1, 0);
    m_signLineBuf2.assign(static_cast<size_t>(width) + 1, 0);
    m_signLineWidth = width;
  }
  const int startX = isLeftAvail ? 0 : 1;
  const int endX = isRightAvail ? width : width - 1;

  switch (typeIdx) {
    case SAO_TYPE_EO_0: {
      for (int y = 0; y < height; y++) {
        int signLeft = sgn(src[startX] - src[startX - 1]);
        for (int x = startX; x < endX; x++) {
          const int signRight = sgn(src[x] - src[x + 1]);
          const int edgeType = signRight + signLeft + 2;
          signLeft = -signRight;
          dst[x] = static_cast<Pel>(table[clip(src[x]) + offsets[edgeType]]);
        }
        src += srcStride;
        dst += dstStride;
      }
      break;
    }
    case SAO_TYPE_EO_90: {
      const int startY = isAboveAvail ? 0 : 1;
      const int endY = isBelowAvail ? height : height - 1;
      if (!isAboveAvail) {
        src += srcStride;
        dst += dstStride;
      }
      int8_t* signUp = m_signLineBuf1.data();
      for (int x = 0; x < width; x++) signUp[x] = static_cast<int8_t>(sgn(src[x] - src[x - srcStride]));
      for (int y = startY; y < endY; y++) {
        for (int x = 0; x < width; x++) {
          const int signDown = sgn(src[x] - src[x + srcStride]);
          const int edgeType = signDown + signUp[x] + 2;
          signUp[x] = static_cast<int8_t>(-signDown);
          dst[x] = static_cast<Pel>(table[clip(src[x]) + offsets[edgeType]]);
        }
        src += srcStride;
        dst += dstStride;
      }
      break;
    }
    case SAO_TYPE_EO_135: {
      // First row: neighbours above-left (x - 1, -1) and below-right (x + 1, 1).
      {
        const int firstX = isAboveLeftAvail ? 0 : 1;
        const int lastX = isAboveAvail ? endX : 1;
        for (int x = firstX; x < lastX; x++) {
          const int edgeType = sgn(src[x] - src[x - srcStride - 1]) + sgn(src[x] - src[x + srcStride + 1]) + 2;
          dst[x] = static_cast<Pel>(table[clip(src[x]) + offsets[edgeType]]);
        }
      }
      // Middle rows: the sign towards the row above carried in two swapped lines.
      int8_t* signUp = m_signLineBuf1.data();
      int8_t* signUpNext = m_signLineBuf2.data();
      {
        const Pel* row = src + srcStride;
        for (int x = startX; x < endX; x++) signUp[x] = static_cast<int8_t>(sgn(row[x] - row[x - srcStride - 1]));
      }
      for (int y = 1; y < height - 1; y++) {
        const Pel* s = src + static_cast<ptrdiff_t>(y) * srcStride;
        Pel* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
        for (int x = startX; x < endX; x++) {
          const int signDown = sgn(s[x] - s[x + srcStride + 1]);
          const int edgeType = signDown + signUp[x] + 2;
          signUpNext[x + 1] = static_cast<int8_t>(-signDown);
          d[x] = static_cast<Pel>(table[clip(s[x]) + offsets[edgeType]]);
        }
        signUpNext[startX] = static_cast<int8_t>(sgn(s[srcStride + startX] - s[startX - 1]));
        std::swap(signUp, signUpNext);
      }
      // Last row: neighbours (x - 1, height - 2) and below-right (x + 1, height).
      if (height > 1) {
        const Pel* s = src + static_cast<ptrdiff_t>(height - 1) * srcStride;
        Pel* d = dst + static_cast<ptrdiff_t>(height - 1) * dstStride;
        const int firstX = isBelowAvail ? startX : width - 1;
        const int lastX = isBelowRightAvail ? width : width - 1;
        for (int x = firstX; x < lastX; x++) {
          const int edgeType = sgn(s[x] - s[x - srcStride - 1]) + sgn(s[x] - s[x + srcStride + 1]) + 2;
          d[x] = static_cast<Pel>(table[clip(s[x]) + offsets[edgeType]]);
        }
      }
      break;
    }
    case SAO_TYPE_EO_45: {
      // First row: neighbours above-right (x + 1, -1) and below-left (x - 1, 1).
      {
        const int firstX = isAboveAvail ? startX : width - 1;
        const int lastX = isAboveRightAvail ? width : width - 1;
        for (int x = firstX; x < lastX; x++) {
          const int edgeType = sgn(src[x] - src[x - srcStride + 1]) + sgn(src[x] - src[x + srcStride - 1]) + 2;
          dst[x] = static_cast<Pel>(table[clip(src[x]) + offsets[edgeType]]);
        }
      }
      // Middle rows: signUp[x + 1] is the sign of sample x towards (x + 1, y - 1).
      int8_t* signUp = m_signLineBuf1.data();
      {
        const Pel* row = src + srcStride;
        for (int x = startX; x < endX; x++) signUp[x + 1] = static_cast<int8_t>(sgn(row[x] - row[x - srcStride + 1]));
      }
      for (int y = 1; y < height - 1; y++) {
        const Pel* s = src + static_cast<ptrdiff_t>(y) * srcStride;
        Pel* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
        for (int x = startX; x < endX; x++) {
          const int signDown = sgn(s[x] - s[x + srcStride - 1]);
          const int edgeType = signDown + signUp[x + 1] + 2;
          signUp[x] = static_cast<int8_t>(-signDown);
          d[x] = static_cast<Pel>(table[clip(s[x]) + offsets[edgeType]]);
        }
        signUp[endX] = static_cast<int8_t>(sgn(s[srcStride + endX - 1] - s[endX]));
      }
      // Last row: neighbours (x + 1, height - 2) and below-left (x - 1, height).
      if (height > 1) {
        const Pel* s = src + static_cast<ptrdiff_t>(height - 1) * srcStride;
        Pel* d = dst + static_cast<ptrdiff_t>(height - 1) * dstStride;
        const int firstX = isBelowLeftAvail ? 0 : 1;
        const int lastX = isBelowAvail ? endX : 1;
        for (int x = firstX; x < lastX; x++) {
          const int edgeType = sgn(s[x] - s[x - srcStride + 1]) + sgn(s[x] - s[x + srcStride - 1]) + 2;
          d[x] = static_cast<Pel>(table[clip(s[x]) + offsets[edgeType]]);
        }
      }
      break;
    }
    case SAO_TYPE_BO: {
      const int bandShift = m_bitDepth[comp] - NUM_SAO_BO_CLASSES_LOG2;
      for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
          const int v = clip(src[x]);
          dst[x] = static_cast<Pel>(table[v + offsets[v >> bandShift]]);
        }
        src += srcStride;
        dst += dstStride;
      }
      break;
    }
    default:
      std::printf("Not a supported SAO types\n");
      ALWAYS_ASSERT(0);
  }
}

void TComSampleAdaptiveOffset::restorePcmAndLossless(TComPic* pic) {
  ALWAYS_ASSERT(pic != nullptr);
  TComPicSym* sym = pic->getPicSym();
  if (sym == nullptr || sym->getNumAllocatedSlice() == 0) return;
  const TComSlice* slice = pic->getSlice(0);
  const TComSPS* sps = slice->getSPS();
  const TComPPS* pps = slice->getPPS();
  if (sps == nullptr || pps == nullptr) return;
  const bool pcmNoFilter = sps->getUsePCM() && sps->getPCMFilterDisableFlag();
  if (!pcmNoFilter && !pps->getTransquantBypassEnableFlag()) return;
  for (uint32_t addr = 0; addr < sym->getNumberOfCtusInFrame(); addr++) {
    if (!isCtuDecoded(sym, addr)) continue;
    xRestoreCu(pic, sym->getCtu(addr), 0, 0, pcmNoFilter);
  }
}

void TComSampleAdaptiveOffset::xRestoreCu(const TComPic* pic, TComDataCU* ctu, uint32_t absZIdx, uint32_t depth,
                                          bool pcmNoFilter) {
  if (ctu->getPartitionSize(absZIdx) == SIZE_NONE || ctu->getPredictionMode(absZIdx) == MODE_NONE) return;
  const TComPicSym* sym = pic->getPicSym();
  const uint32_t maxDepth = sym->getTotalDepth();
  const uint32_t numParts = sym->getNumPartitionsInCtu();
  TComPicYuv* rec = pic->getPicYuvRec();
  if (depth < ctu->getDepth(absZIdx) && depth < maxDepth) {
    const uint32_t quarter = numParts >> (2 * (depth + 1));
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t idx = absZIdx + k * quarter;
      const uint32_t raster = g_zOrderToRaster[idx];
      const int x = static_cast<int>(ctu->getCUPelX() + g_rasterToPixelX[raster]);
      const int y = static_cast<int>(ctu->getCUPelY() + g_rasterToPixelY[raster]);
      if (x < rec->getWidth() && y < rec->getHeight()) xRestoreCu(pic, ctu, idx, depth + 1, pcmNoFilter);
    }
    return;
  }
  const bool isPcm = pcmNoFilter && ctu->getIPCMFlag(absZIdx);
  if (!isPcm && !ctu->isBypassCoded(absZIdx)) return;

  const TComSPS* sps = ctu->getSlice()->getSPS();
  const int shiftY = isPcm ? std::max(g_lumaBitDepth - static_cast<int>(sps->getPCMBitDepthLuma()), 0) : 0;
  const int shiftC = isPcm ? std::max(g_chromaBitDepth - static_cast<int>(sps->getPCMBitDepthChroma()), 0) : 0;
  const uint32_t raster = g_zOrderToRaster[absZIdx];
  const int x = static_cast<int>(ctu->getCUPelX() + g_rasterToPixelX[raster]);
  const int y = static_cast<int>(ctu->getCUPelY() + g_rasterToPixelY[raster]);
  const int size = static_cast<int>(sym->getCtuWidth() >> depth);
  const uint32_t unitArea = sym->getMinCUWidth() * sym->getMinCUHeight();
  if (x + size > rec->getWidth() || y + size > rec->getHeight()) return;

  auto restorePlane = [](const Pel* saved, Pel* plane, int stride, int blockSize, int shift) {
    for (int j = 0; j < blockSize; j++) {
      for (int i = 0; i < blockSize; i++) plane[i] = static_cast<Pel>(saved[i] * (1 << shift));
      saved += blockSize;
      plane += stride;
    }
  };
  restorePlane(ctu->getPCMSampleY() + absZIdx * unitArea,
               rec->getLumaAddr() + static_cast<ptrdiff_t>(y) * rec->getStride() + x, rec->getStride(), size, shiftY);
  const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(y / 2) * rec->getCStride() + x / 2;
  restorePlane(ctu->getPCMSampleCb() + absZIdx * unitArea / 4, rec->getCbAddr() + chromaOffset, rec->getCStride(),
               size / 2, shiftC);
  restorePlane(ctu->getPCMSampleCr() + absZIdx * unitArea / 4, rec->getCrAddr() + chromaOffset, rec->getCStride(),
               size / 2, shiftC);
}
