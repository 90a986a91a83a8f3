// Helpers of the in-loop filter tests: the bit-depth globals for one test, coding units
// written straight into a CTU store, CTUs attached only where a test says they were
// decoded, and plane access by sample position.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"

// Sets g_lumaBitDepth and g_chromaBitDepth; the destructor puts the old values back.
class ScopedBitDepth {
public:
  ScopedBitDepth(int luma, int chroma) : m_luma(g_lumaBitDepth), m_chroma(g_chromaBitDepth) {
    g_lumaBitDepth = luma;
    g_chromaBitDepth = chroma;
  }
  ~ScopedBitDepth() {
    g_lumaBitDepth = m_luma;
    g_chromaBitDepth = m_chroma;
  }

private:
  int m_luma, m_chroma;
};

// One coding unit of a CTU store: z-index, depth, mode, QP, transform index, shape.
inline void setCodingUnit(TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, PredMode mode, int qp, uint32_t trIdx = 0,
                          PartSize shape = SIZE_2Nx2N) {
  const uint32_t size = g_uiMaxCUWidth >> depth;
  ctu->setDepthSubParts(depth, absZIdx);
  ctu->setSizeSubParts(size, size, absZIdx, depth);
  ctu->setPartSizeSubParts(shape, absZIdx, depth);
  ctu->setPredModeSubParts(mode, absZIdx, depth);
  ctu->setQPSubParts(qp, absZIdx, depth);
  ctu->setTrIdxSubParts(trIdx, absZIdx, depth);
}

// Slices start at the given tile-scan CTU indices; CTUs for which decoded(ts) is false are
// never attached, as after a truncated stream or a lost slice. onCtu runs per attached CTU.
inline void attachCtus(TestPicture& tp, const std::vector<uint32_t>& starts, int qp,
                       const std::function<bool(uint32_t)>& decoded, const std::function<void(TComDataCU*)>& onCtu) {
  TComPic& pic = tp.pic();
  TComPicSym* sym = pic.getPicSym();
  const uint32_t P = sym->getNumPartitionsInCtu();
  for (size_t k = 0; k < starts.size(); k++) {
    if (k > 0) pic.allocateNewSlice();
    TComSlice* slice = pic.getSlice(static_cast<int>(k));
    slice->setSPS(&tp.sps());
    slice->setPPS(&tp.pps());
    slice->setSliceQp(qp);
    slice->setSliceCurStartAddr(starts[k] * P);
    slice->setSliceSegmentCurStartAddr(starts[k] * P);
  }
  uint32_t k = 0;
  for (uint32_t ts = 0; ts < sym->getNumberOfCtusInFrame(); ts++) {
    while (k + 1 < starts.size() && ts >= starts[k + 1]) k++;
    if (!decoded(ts)) continue;
    pic.setCurrSliceIdx(k);
    const uint32_t rs = sym->getCtuOrderMap(ts);
    pic.getCtu(rs)->attachToCtu(&pic, rs);
    onCtu(pic.getCtu(rs));
  }
}

// Sample (x, y) of plane c (0 Y, 1 Cb, 2 Cr) of a picture's reconstruction.
inline Pel& sampleAt(TComPicYuv* yuv, int c, int x, int y) {
  if (c == 0) return yuv->getLumaAddr()[y * yuv->getStride() + x];
  Pel* plane = c == 1 ? yuv->getCbAddr() : yuv->getCrAddr();
  return plane[y * yuv->getCStride() + x];
}

inline int planeWidth(const TComPicYuv* yuv, int c) {
  return c == 0 ? yuv->getWidth() : yuv->getChromaWidth();
}
inline int planeHeight(const TComPicYuv* yuv, int c) {
  return c == 0 ? yuv->getHeight() : yuv->getChromaHeight();
}

// Copies of the three planes (inside the picture, row by row).
inline std::vector<std::vector<int>> copyPlanes(TComPicYuv* yuv) {
  std::vector<std::vector<int>> planes(3);
  for (int c = 0; c < 3; c++) {
    for (int y = 0; y < planeHeight(yuv, c); y++)
      for (int x = 0; x < planeWidth(yuv, c); x++) planes[c].push_back(sampleAt(yuv, c, x, y));
  }
  return planes;
}
