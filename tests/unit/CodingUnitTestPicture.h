// Small synthetic pictures for the coding-unit store tests: the coding state and z-scan
// tables for a chosen CTU size (restored afterwards), and a picture whose CTUs are
// attached in tile-scan order with a chosen slice layout.
#pragma once

#include <cstring>
#include <vector>

#include "TLibCommon/CropWindow.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

// Sets g_uiMaxCUWidth/Height/Depth and the z-scan, raster and position tables for
// square CTUs of ctuSize with 4x4 minimum units; the destructor puts everything back.
class ScopedCtuGeometry {
public:
  explicit ScopedCtuGeometry(uint32_t ctuSize, uint32_t unitSize = 4)
      : m_width(g_uiMaxCUWidth), m_height(g_uiMaxCUHeight), m_depth(g_uiMaxCUDepth) {
    std::memcpy(m_z2r, g_zOrderToRaster, sizeof(m_z2r));
    std::memcpy(m_r2z, g_rasterToZOrder, sizeof(m_r2z));
    std::memcpy(m_px, g_rasterToPixelX, sizeof(m_px));
    std::memcpy(m_py, g_rasterToPixelY, sizeof(m_py));
    uint32_t depth = 0;
    while ((unitSize << depth) < ctuSize) depth++;
    g_uiMaxCUWidth = g_uiMaxCUHeight = ctuSize;
    g_uiMaxCUDepth = depth;
    uint32_t* cursor = g_zOrderToRaster;
    buildZOrderToRaster(depth + 1, 1, 0, cursor);
    buildRasterToZOrder(ctuSize, ctuSize, depth + 1);
    buildRasterToPixelXY(ctuSize, ctuSize, depth + 1);
  }
  ~ScopedCtuGeometry() {
    g_uiMaxCUWidth = m_width;
    g_uiMaxCUHeight = m_height;
    g_uiMaxCUDepth = m_depth;
    std::memcpy(g_zOrderToRaster, m_z2r, sizeof(m_z2r));
    std::memcpy(g_rasterToZOrder, m_r2z, sizeof(m_r2z));
    std::memcpy(g_rasterToPixelX, m_px, sizeof(m_px));
    std::memcpy(g_rasterToPixelY, m_py, sizeof(m_py));
  }

private:
  uint32_t m_width, m_height, m_depth;
  uint32_t m_z2r[MAX_NUM_PART_IDXS_IN_CTU], m_r2z[MAX_NUM_PART_IDXS_IN_CTU];
  uint32_t m_px[MAX_NUM_PART_IDXS_IN_CTU], m_py[MAX_NUM_PART_IDXS_IN_CTU];
};

// A picture of the coding state in force (its CTU stores come with it), uniform tile columns,
// and slices starting at the given tile-scan CTU indices.
class TestPicture {
public:
  TestPicture(int width, int height, int tileColumns = 1) {
    m_sps.setPicWidthInLumaSamples(width);
    m_sps.setPicHeightInLumaSamples(height);
    CropWindow window;
    const int reorder[MAX_TLAYER] = {};
    m_pic.create(width, height, window, window, reorder);
    m_pic.getPicSym()->initTileGrid(tileColumns, 1, true, {}, {}, false);
    m_pic.getPicSym()->buildCtuOrderMaps();
  }
  ~TestPicture() { m_pic.destroy(); }

  // Attaches every CTU in tile-scan order; slice k starts at tile-scan CTU starts[k]
  // with slice QP qps[k]. onCtu runs after each attach.
  template <typename F>
  void decode(const std::vector<uint32_t>& starts, const std::vector<int>& qps, F onCtu) {
    TComPicSym* sym = m_pic.getPicSym();
    const uint32_t P = sym->getNumPartitionsInCtu();
    for (size_t k = 0; k < starts.size(); k++) {
      if (k > 0) m_pic.allocateNewSlice();
      TComSlice* slice = m_pic.getSlice(static_cast<int>(k));
      slice->setSPS(&m_sps);
      slice->setPPS(&m_pps);
      slice->setSliceQp(qps[k]);
      slice->setSliceCurStartAddr(starts[k] * P);
      slice->setSliceSegmentCurStartAddr(starts[k] * P);
    }
    uint32_t k = 0;
    for (uint32_t ts = 0; ts < sym->getNumberOfCtusInFrame(); ts++) {
      while (k + 1 < starts.size() && ts >= starts[k + 1]) k++;
      m_pic.setCurrSliceIdx(k);
      const uint32_t rs = sym->getCtuOrderMap(ts);
      m_pic.getCtu(rs)->attachToCtu(&m_pic, rs);
      onCtu(m_pic.getCtu(rs));
    }
  }
  void decode(const std::vector<uint32_t>& starts = {0}, const std::vector<int>& qps = {32}) {
    decode(starts, qps, [](TComDataCU*) {});
  }

  TComPic& pic() { return m_pic; }
  TComDataCU* ctu(uint32_t rs) { return m_pic.getCtu(rs); }
  TComPPS& pps() { return m_pps; }
  TComSPS& sps() { return m_sps; }

private:
  TComSPS m_sps;
  TComPPS m_pps;
  TComPic m_pic;
};
