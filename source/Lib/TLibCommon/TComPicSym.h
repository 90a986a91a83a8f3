// The CTU map of one picture: its coding-unit stores, its slice objects, the tile
// layout with the raster/tile-scan maps and the per-CTU SAO parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComSaoParams.h"
#include "TLibCommon/TComTile.h"

class TComDataCU;
class TComSlice;
class TComSPS;
class TComPPS;

class TComPicSym {
public:
  // A CTU store together with the function that releases it (set by whoever creates it).
  typedef std::unique_ptr<TComDataCU, void (*)(TComDataCU*)> CtuPtr;

  TComPicSym() = default;
  ~TComPicSym();
  TComPicSym(const TComPicSym&) = delete;
  TComPicSym& operator=(const TComPicSym&) = delete;

  void create(int picWidth, int picHeight, uint32_t ctuWidth, uint32_t ctuHeight, uint32_t totalDepth);
  void destroy();

  TComSlice* getSlice(uint32_t i) const {
    ALWAYS_ASSERT(i < m_uiNumAllocatedSlice);
    return m_slices[i].get();
  }
  uint32_t getNumAllocatedSlice() const { return m_uiNumAllocatedSlice; }
  // Adds a slice object; from the second on it starts from the previous slice's header.
  void addSlice();
  void releaseExtraSlices();
  // Replaces slice object i, handing the previous one back to the caller.
  std::unique_ptr<TComSlice> swapSlice(uint32_t i, std::unique_ptr<TComSlice> slice);

  // The CTU store of a raster address (null until the coding-unit stores are created).
  TComDataCU* getCtu(uint32_t ctuRsAddr) const { return ctuRsAddr < m_ctus.size() ? m_ctus[ctuRsAddr].get() : nullptr; }
  // Installs the CTU stores, one per CTU in raster order.
  void setCtus(std::vector<CtuPtr> ctus);
  // Hands the CTU stores over to the caller, leaving none installed.
  std::vector<CtuPtr> releaseCtus() {
    std::vector<CtuPtr> ctus;
    ctus.swap(m_ctus);
    return ctus;
  }

  uint32_t getFrameWidthInCtus() const { return m_frameWidthInCtus; }
  uint32_t getFrameHeightInCtus() const { return m_frameHeightInCtus; }
  uint32_t getCtuWidth() const { return m_ctuWidth; }
  uint32_t getCtuHeight() const { return m_ctuHeight; }
  uint32_t getMinCUWidth() const { return m_minCUWidth; }
  uint32_t getMinCUHeight() const { return m_minCUHeight; }
  uint32_t getTotalDepth() const { return m_totalDepth; }
  uint32_t getNumPartitionsInCtu() const { return m_numPartitionsInCtu; }
  uint32_t getNumPartInCtuWidth() const { return m_numPartInCtuWidth; }
  uint32_t getNumPartInCtuHeight() const { return m_numPartInCtuHeight; }
  uint32_t getNumberOfCtusInFrame() const { return m_uiNumCUsInFrame; }

  // Tile layout from the slice's PPS; the SPS gives the profile (minimum tile size).
  void initTileGrid(const TComSPS* sps, const TComPPS* pps);
  // The same from explicit values: tile columns and rows, uniform spacing or the
  // signalled widths and heights of all but the last column and row (in CTUs), and
  // whether the minimum tile size of the Main and Main 10 profiles applies.
  void initTileGrid(int numColumns, int numRows, bool uniformSpacing, const std::vector<int>& columnWidths,
                    const std::vector<int>& rowHeights, bool mainProfileMinimum);
  void setLoopFilterAcrossTilesEnabledFlag(bool b) { m_loopFilterAcrossTiles = b; }
  bool getLoopFilterAcrossTilesEnabledFlag() const { return m_loopFilterAcrossTiles; }
  // Raster address of the CTU following ctuRsAddr in tile scan (the CTU count after the last).
  uint32_t nextCtuAddrInTileScan(uint32_t ctuRsAddr) const;
  // Fills both CTU order maps by walking the tile scan.
  void buildCtuOrderMaps();

  int getNumTileColumnsMinus1() const { return m_numTileColumnsMinus1; }
  int getNumTileRowsMinus1() const { return m_numTileRowsMinus1; }
  int getNumTiles() const { return static_cast<int>(m_tileParameters.size()); }
  TComTile* getTile(uint32_t tileIdx) {
    ALWAYS_ASSERT(tileIdx < m_tileParameters.size());
    return &m_tileParameters[tileIdx];
  }
  const TComTile* getTile(uint32_t tileIdx) const {
    ALWAYS_ASSERT(tileIdx < m_tileParameters.size());
    return &m_tileParameters[tileIdx];
  }
  uint32_t getTileIdxMap(uint32_t ctuRsAddr) const {
    ALWAYS_ASSERT(ctuRsAddr < m_uiNumCUsInFrame);
    return m_tileIdxMap[ctuRsAddr];
  }
  uint32_t getCtuOrderMap(uint32_t ctuTsAddr) const {
    return m_ctuOrderMap[ctuTsAddr < m_uiNumCUsInFrame ? ctuTsAddr : m_uiNumCUsInFrame];
  }
  uint32_t getInverseCtuOrderMap(uint32_t ctuRsAddr) const {
    return m_inverseCtuOrderMap[ctuRsAddr < m_uiNumCUsInFrame ? ctuRsAddr : m_uiNumCUsInFrame];
  }
  void setCtuOrderMap(uint32_t ctuTsAddr, uint32_t ctuRsAddr) {
    ALWAYS_ASSERT(ctuTsAddr <= m_uiNumCUsInFrame);
    m_ctuOrderMap[ctuTsAddr] = ctuRsAddr;
  }
  void setInverseCtuOrderMap(uint32_t ctuRsAddr, uint32_t ctuTsAddr) {
    ALWAYS_ASSERT(ctuRsAddr <= m_uiNumCUsInFrame);
    m_inverseCtuOrderMap[ctuRsAddr] = ctuTsAddr;
  }
  // Picture-level partition address between raster and tile-scan CTU numbering.
  uint32_t convertPartAddrByInverseOrderMap(uint32_t partAddr) const {
    return partAddr % m_numPartitionsInCtu +
           m_numPartitionsInCtu * getInverseCtuOrderMap(partAddr / m_numPartitionsInCtu);
  }
  uint32_t convertPartAddrByOrderMap(uint32_t partAddr) const {
    return partAddr % m_numPartitionsInCtu + m_numPartitionsInCtu * getCtuOrderMap(partAddr / m_numPartitionsInCtu);
  }

  // The slice segment that holds the CTU (by the segments' start addresses in tile scan).
  TComSlice* getSliceOfCtu(uint32_t ctuRsAddr) const;

  void deriveLoopFilterBoundaryAvailability(uint32_t ctuRsAddr, bool& isLeftAvail, bool& isRightAvail,
                                            bool& isAboveAvail, bool& isBelowAvail, bool& isAboveLeftAvail,
                                            bool& isAboveRightAvail, bool& isBelowLeftAvail,
                                            bool& isBelowRightAvail) const;

  // Per-CTU SAO parameters by raster address, in the reset state after create (null
  // before create and after destroy).
  SaoCtuParams* getSAOBlkParam() { return m_saoBlkParams.empty() ? nullptr : m_saoBlkParams.data(); }
  const SaoCtuParams* getSAOBlkParam() const { return m_saoBlkParams.empty() ? nullptr : m_saoBlkParams.data(); }

private:
  uint32_t m_frameWidthInCtus = 0;
  uint32_t m_frameHeightInCtus = 0;
  uint32_t m_ctuWidth = 0;
  uint32_t m_ctuHeight = 0;
  uint32_t m_minCUWidth = 0;
  uint32_t m_minCUHeight = 0;
  uint32_t m_totalDepth = 0;
  uint32_t m_numPartitionsInCtu = 0;
  uint32_t m_numPartInCtuWidth = 0;
  uint32_t m_numPartInCtuHeight = 0;
  uint32_t m_uiNumCUsInFrame = 0;

  std::vector<std::unique_ptr<TComSlice>> m_slices;  // capacity m_uiNumCUsInFrame
  uint32_t m_uiNumAllocatedSlice = 0;
  std::vector<CtuPtr> m_ctus;

  int m_numTileColumnsMinus1 = 0;
  int m_numTileRowsMinus1 = 0;
  std::vector<TComTile> m_tileParameters;
  std::vector<uint32_t> m_ctuOrderMap;         // m_uiNumCUsInFrame + 1 entries
  std::vector<uint32_t> m_tileIdxMap;          // m_uiNumCUsInFrame entries
  std::vector<uint32_t> m_inverseCtuOrderMap;  // m_uiNumCUsInFrame + 1 entries
  bool m_loopFilterAcrossTiles = true;         // loop_filter_across_tiles_enabled_flag of the PPS in force
  std::vector<SaoCtuParams> m_saoBlkParams;    // one per CTU
};
