// Depth intra prediction: the depth modelling modes of H.265 I.8.4.4.2 (INTRA_WEDGE,
// mode 37, and INTRA_CONTOUR, mode 38). A block is split into two segments by a
// two-valued pattern (a wedgelet of the process-wide lists, or the partition of the
// co-located texture block at the mean of its four corners); each segment takes one
// constant value predicted from the unfiltered neighbouring samples, corrected by the
// coded delta DC through the depth lookup table unless the CU uses segment-wise DC
// coding.
#include <cstdlib>

#include "TLibCommon/TComDLT.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComWedgelet.h"

namespace {

bool isDimMode(uint32_t mode) {
  return TComDataCU::isDimMode(static_cast<int>(mode));
}

}  // namespace

const bool* TComPrediction::getWedgeletPattern(uint32_t width, int wedgeIdx) {
  const uint32_t baseWidth = width < 16 ? width : 16;
  ALWAYS_ASSERT_MSG(width <= static_cast<uint32_t>(DIM_MAX_SIZE) && g_aucConvertToBit[baseWidth] >= 0,
                    "wedgelet pattern of a %ux%u block", width, width);
  const size_t listIdx = static_cast<size_t>(g_aucConvertToBit[baseWidth]);
  ALWAYS_ASSERT_MSG(listIdx < g_dmmWedgeLists.size(), "no wedgelet list for %ux%u blocks", baseWidth, baseWidth);
  const WedgeList& list = g_dmmWedgeLists[listIdx];
  // The index is checked against the list of the prediction unit's size when it is
  // parsed; a transform block smaller than its prediction unit uses the list of its own
  // size, which may be shorter.
  ALWAYS_ASSERT_MSG(wedgeIdx >= 0 && static_cast<size_t>(wedgeIdx) < list.size(),
                    "wedgelet index %d of a %ux%u block beyond its %zu patterns", wedgeIdx, width, width, list.size());
  const TComWedgelet& wedgelet = list[static_cast<size_t>(wedgeIdx)];
  return width == baseWidth ? wedgelet.getPattern() : wedgelet.getPatternForSize(width);
}

void TComPrediction::predictDepthIntra(TComDataCU* cu, uint32_t absPartIdx, uint32_t uiIntraMode, Pel* dst,
                                       int dstStride, int iWidth, int iHeight, bool* contourPattern) {
  ALWAYS_ASSERT(iWidth == iHeight);
  ALWAYS_ASSERT(iWidth >= DIM_MIN_SIZE && iWidth <= DIM_MAX_SIZE);
  ALWAYS_ASSERT_TEXT(isDimMode(uiIntraMode), "isDimMode( uiIntraMode )");
  const int size = iWidth;
  const int dimType = TComDataCU::getDimType(static_cast<int>(uiIntraMode));

  bool contourScratch[DIM_MAX_SIZE * DIM_MAX_SIZE];
  const bool* biSegPattern = nullptr;
  switch (dimType) {
    case 0:
      biSegPattern = getWedgeletPattern(static_cast<uint32_t>(size), cu->getDmmWedgeTabIdx(0, absPartIdx));
      break;
    case 1: {
      bool* pattern = contourPattern != nullptr ? contourPattern : contourScratch;
      xDeriveContourPattern(cu, absPartIdx, size, size, pattern);
      biSegPattern = pattern;
      break;
    }
    default:
      ALWAYS_ASSERT(0);
  }
  ALWAYS_ASSERT(biSegPattern);

  // Segment DCs from the unfiltered luma array (entry [1][1] is the block's first sample).
  const int* piMask = m_refSampleBuffer.data();
  ALWAYS_ASSERT(piMask);
  const int refStride = 2 * size + 1;
  int dc[2] = {0, 0};
  xPredictSegmentDcs(piMask + refStride + 1, refStride, biSegPattern, size, size, dc[0], dc[1]);

  if (!cu->getSDCFlag(absPartIdx)) {
    const TComSlice* slice = cu->getSlice();
    const TComDLT* dlt = slice->getPPS() != nullptr ? slice->getPPS()->getDLT() : nullptr;
    const int layer = dlt != nullptr ? slice->getLayerIdInVps() : 0;
    const int maxVal = (1 << g_lumaBitDepth) - 1;
    for (int s = 0; s < 2; s++)
      dc[s] = xApplyDeltaDc(dlt, layer, dc[s], cu->getDimDeltaDC(dimType, s, absPartIdx), maxVal);
  }

  xFillSegments(dst, dstStride, biSegPattern, size, size, dc[0], dc[1]);
  cu->setDepthIntraSegmentDC(0, dc[0]);
  cu->setDepthIntraSegmentDC(1, dc[1]);
}

int TComPrediction::xApplyDeltaDc(const TComDLT* dlt, int layer, int predDc, int deltaDc, int maxVal) {
  int dc;
  if (dlt != nullptr && dlt->getUseDLTFlag(layer)) {
    dc = dlt->getDepthValue(layer, dlt->getDepthIndex(layer, predDc) + deltaDc);
  } else {
    dc = predDc + deltaDc;
  }
  // The block may be copied into the picture without a residual: it must hold sample values.
  return Clip3(0, maxVal, dc);
}

void TComPrediction::xPredictSegmentDcs(const int* ref, int refStride, const bool* pattern, int patternStride, int size,
                                        int& dc0, int& dc1) {
  const int N = size;
  // p[x][-1] and p[-1][y] of H.265, x and y from 0 to 2N - 1.
  auto above = [&](int x) { return ref[x - refStride]; };
  auto left = [&](int y) { return ref[y * refStride - 1]; };

  const bool tl = pattern[0];
  const bool vBottom = pattern[(N - 1) * patternStride] != tl;  // bottom-left sample differs
  const bool vRight = pattern[N - 1] != tl;                     // top-right sample differs
  int dcTL, dcOther;
  if (vBottom == vRight) {
    dcTL = (left(0) + above(0)) >> 1;
    if (vBottom) {
      dcOther = (left(N - 1) + above(N - 1)) >> 1;
    } else {
      const int horAbsDiff = std::abs(above(2 * N - 1) - above(0));
      const int verAbsDiff = std::abs(left(2 * N - 1) - left(0));
      dcOther = verAbsDiff < horAbsDiff ? above(2 * N - 1) : left(2 * N - 1);
    }
  } else if (vBottom) {
    dcTL = above((N - 1) >> 1);
    dcOther = left(N - 1);
  } else {
    dcTL = left((N - 1) >> 1);
    dcOther = above(N - 1);
  }
  dc0 = static_cast<Pel>(tl ? dcOther : dcTL);
  dc1 = static_cast<Pel>(tl ? dcTL : dcOther);
}

void TComPrediction::xFillSegments(Pel* dst, int dstStride, const bool* pattern, int patternStride, int size, int dc0,
                                   int dc1) {
  const Pel v0 = static_cast<Pel>(dc0);
  const Pel v1 = static_cast<Pel>(dc1);
  for (int y = 0; y < size; y++, dst += dstStride, pattern += patternStride) {
    for (int x = 0; x < size; x++) dst[x] = pattern[x] ? v1 : v0;
  }
}

void TComPrediction::xCopyTextureBlock(const TComDataCU* cu, uint32_t absPartIdx, Pel* dst, int width, int height) {
  const TComPic* texturePic = cu->getSlice()->getTexturePic();
  TComPicYuv* pcPicYuvRef = texturePic != nullptr ? texturePic->getPicYuvRec() : nullptr;
  ALWAYS_ASSERT_TEXT(pcPicYuvRef != nullptr, "pcPicYuvRef != NULL");
  // The texture picture has the depth picture's size and CTU layout (checked when the
  // slice's picture table is built), so the same CTU and partition address it.
  const Pel* src = pcPicYuvRef->getLumaAddr(static_cast<int>(cu->getCtuRsAddr()), cu->getZorderIdxInCtu() + absPartIdx);
  const int srcStride = pcPicYuvRef->getStride();
  for (int y = 0; y < height; y++, src += srcStride, dst += width) {
    for (int x = 0; x < width; x++) dst[x] = src[x];
  }
}

void TComPrediction::xDeriveContourPattern(const TComDataCU* cu, uint32_t absPartIdx, int width, int height,
                                           bool* pattern) {
  ALWAYS_ASSERT_MSG(width == height && width >= DIM_MIN_SIZE && width <= DIM_MAX_SIZE, "contour block of %dx%d", width,
                    height);
  Pel texture[DIM_MAX_SIZE * DIM_MAX_SIZE];
  xCopyTextureBlock(cu, absPartIdx, texture, width, height);
  const int N = width;
  const int threshold = (texture[0] + texture[N - 1] + texture[(N - 1) * N] + texture[(N - 1) * N + N - 1]) >> 2;
  for (int i = 0; i < N * N; i++) pattern[i] = texture[i] > threshold;
}
