/*
 * Sets up, reuses and tears down the storage of a picture, and runs passes over its CTUs. Creation
 * either recycles the CTU stores and sample planes or builds new ones, so a recycled picture still
 * holds old samples until they are overwritten. Filling undecoded CTUs covers those that no slice
 * attached, which are recognised by their null picture pointer.
 */
#include "TLibCommon/TComPic.h"

#include <algorithm>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"

TComPic::TComPic() {
  for (int l = 0; l < 2; l++)
    for (int i = 0; i < MAX_NUM_REF; i++) m_textureRefIdx[l][i] = 0;
}

TComPic::~TComPic() {}

void TComPic::create(int width, int height, const CropWindow& conformanceWindow, const CropWindow& defaultDisplayWindow,
                     const int numReorderPics[MAX_TLAYER]) {
  // A picture buffer that held a picture of the same geometry keeps its CTU stores (reset
  // to their created state) and its sample planes instead of allocating them again.
  const bool sameGeometry = m_picSym && m_picYuvRec && m_picYuvRec->getWidth() == width &&
                            m_picYuvRec->getHeight() == height && m_picSym->getCtuWidth() == g_uiMaxCUWidth &&
                            m_picSym->getCtuHeight() == g_uiMaxCUHeight &&
                            m_picSym->getTotalDepth() == g_uiMaxCUDepth && m_picSym->getCtu(0) != nullptr;
  if (sameGeometry) {
    // The stores are taken out before the CTU map is created again and handed back afterwards, so
    // they outlive the rebuild.
    std::vector<TComPicSym::CtuPtr> ctus = m_picSym->releaseCtus();
    for (TComPicSym::CtuPtr& ctu : ctus) ctu->resetStore();
    m_picSym->create(width, height, g_uiMaxCUWidth, g_uiMaxCUHeight, g_uiMaxCUDepth);
    m_picSym->setCtus(std::move(ctus));
    // The planes are about to receive new samples, so borders extended from the earlier picture no
    // longer count as valid.
    m_picYuvRec->setBorderExtension(false);
  } else {
    m_picSym.reset(new TComPicSym);
    m_picSym->create(width, height, g_uiMaxCUWidth, g_uiMaxCUHeight, g_uiMaxCUDepth);
    // Runs after the map's create, as it works from the geometry set there.
    TComDataCU::createCtuStores(*m_picSym);
    m_picYuvRec.reset(new TComPicYuv);
    m_picYuvRec->create(width, height, g_uiMaxCUWidth, g_uiMaxCUHeight, g_uiMaxCUDepth);
  }
  m_picYuvOrg.reset();
  m_seiMessages.clear();
  m_conformanceWindow = conformanceWindow;
  m_defaultDisplayWindow = defaultDisplayWindow;
  for (int i = 0; i < MAX_TLAYER; i++) m_numReorderPics[i] = numReorderPics[i];
  m_currSliceIdx = 0;
}

void TComPic::compressMotion(int scale) {
  for (uint32_t i = 0; i < m_picSym->getNumberOfCtusInFrame(); i++) m_picSym->getCtu(i)->compressMotion(scale);
}

void TComPic::resetUndecodedCtus() {
  for (uint32_t i = 0; i < m_picSym->getNumberOfCtusInFrame(); i++) m_picSym->getCtu(i)->completePendingReset();
}

void TComPic::fillUndecodedCtus(int bitDepthY, int bitDepthC) {
  TComPicYuv* rec = m_picYuvRec.get();
  const uint32_t W = m_picSym->getFrameWidthInCtus();
  const int ctuW = static_cast<int>(m_picSym->getCtuWidth()), ctuH = static_cast<int>(m_picSym->getCtuHeight());
  for (uint32_t addr = 0; addr < m_picSym->getNumberOfCtusInFrame(); addr++) {
    if (m_picSym->getCtu(addr)->getPic() != nullptr) continue;
    const int x = ctuW * static_cast<int>(addr % W), y = ctuH * static_cast<int>(addr / W);
    // CTUs at the right and bottom edges are clipped to the picture: at width 416 with 64-sample
    // CTUs, the column starting at 384 is 32 wide.
    const int w = std::min(ctuW, rec->getWidth() - x), h = std::min(ctuH, rec->getHeight() - y);
    auto fill = [](Pel* origin, int stride, int bx, int by, int bw, int bh, int bitDepth) {
      for (int j = 0; j < bh; j++)
        std::fill_n(origin + static_cast<ptrdiff_t>(by + j) * stride + bx, bw, static_cast<Pel>(1 << (bitDepth - 1)));
    };
    fill(rec->getLumaAddr(), rec->getStride(), x, y, w, h, bitDepthY);
    // The chroma planes have half the luma width and height, so position and size are both halved.
    fill(rec->getCbAddr(), rec->getCStride(), x / 2, y / 2, w / 2, h / 2, bitDepthC);
    fill(rec->getCrAddr(), rec->getCStride(), x / 2, y / 2, w / 2, h / 2, bitDepthC);
  }
}

// The null checks allow a call on a picture that was not created or is already destroyed. A later
// create then finds no map and allocates afresh.
void TComPic::destroy() {
  if (m_picSym) {
    m_picSym->destroy();
    m_picSym.reset();
  }
  if (m_picYuvOrg) {
    m_picYuvOrg->destroy();
    m_picYuvOrg.reset();
  }
  if (m_picYuvRec) {
    m_picYuvRec->destroy();
    m_picYuvRec.reset();
  }
  m_seiMessages.clear();
}

bool TComPic::getSaoMergeAvailability(uint32_t ctuRsAddr, uint32_t candRsAddr) const {
  const TComPicSym* sym = m_picSym.get();
  const TComSlice* slice = sym->getSliceOfCtu(ctuRsAddr);
  // The slice start counts partitions in coding order. Dividing by the partitions per CTU gives a
  // CTU position, e.g. 2560 / 256 = 10, which the map turns into a raster address comparable with
  // candRsAddr.
  const uint32_t firstCtuRsAddrOfSlice =
      sym->getCtuOrderMap(slice->getSliceCurStartAddr() / sym->getNumPartitionsInCtu());
  return candRsAddr >= firstCtuRsAddrOfSlice && sym->getTileIdxMap(ctuRsAddr) == sym->getTileIdxMap(candRsAddr);
}
