/*
 * Holds the CTU-level layout of one picture: the grid size, the slice objects, the tile grid, the
 * scan-order maps and the SAO parameters. A picture starts with create, which leaves one slice and
 * maps in plain raster order. initTileGrid then lays out the tiles and records the tile of each
 * CTU, and buildCtuOrderMaps walks that layout to fill the maps, so it has to run after the grid
 * is set. Slice lookup compares addresses in tile scan and therefore depends on those maps, and
 * the loop-filter availability check builds on both the slice lookup and the tile index of each
 * CTU.
 */
#include "TLibCommon/TComPicSym.h"

#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

TComPicSym::~TComPicSym() {
  destroy();
}

void TComPicSym::create(int picWidth, int picHeight, uint32_t ctuWidth, uint32_t ctuHeight, uint32_t totalDepth) {
  destroy();
  ALWAYS_ASSERT(picWidth > 0 && picHeight > 0);
  ALWAYS_ASSERT(ctuWidth > 0 && ctuHeight > 0 && totalDepth <= static_cast<uint32_t>(MAX_CU_DEPTH));
  m_ctuWidth = ctuWidth;
  m_ctuHeight = ctuHeight;
  m_totalDepth = totalDepth;
  // Each depth step halves the unit: a 64x64 CTU at depth 3 has 8x8 minimum units, 8 to a row, and
  // 1 << 6 = 64 partitions.
  m_minCUWidth = ctuWidth >> totalDepth;
  m_minCUHeight = ctuHeight >> totalDepth;
  ALWAYS_ASSERT(m_minCUWidth > 0 && m_minCUHeight > 0);
  m_numPartitionsInCtu = 1u << (2 * totalDepth);
  m_numPartInCtuWidth = ctuWidth / m_minCUWidth;
  m_numPartInCtuHeight = ctuHeight / m_minCUHeight;
  // Rounds up so that a partly covered CTU at the right or bottom edge counts: 1920x1080 with
  // 64x64 CTUs gives 30 x 17 = 510 CTUs.
  m_frameWidthInCtus = (static_cast<uint32_t>(picWidth) + ctuWidth - 1) / ctuWidth;
  m_frameHeightInCtus = (static_cast<uint32_t>(picHeight) + ctuHeight - 1) / ctuHeight;
  m_uiNumCUsInFrame = m_frameWidthInCtus * m_frameHeightInCtus;

  // The coding-unit stores are installed by their owner (setCtus).
  m_ctus.clear();

  m_slices.clear();
  // One slot per CTU is enough, since each slice object needs a CTU of its own. Slots from
  // m_uiNumAllocatedSlice on stay null until addSlice fills them.
  m_slices.resize(m_uiNumCUsInFrame);
  m_slices[0].reset(new TComSlice);
  m_uiNumAllocatedSlice = 1;

  // The extra last entry maps the CTU count to itself. It stands for the end of the picture, and
  // the map getters clamp larger addresses to it.
  m_ctuOrderMap.assign(m_uiNumCUsInFrame + 1, 0);
  m_inverseCtuOrderMap.assign(m_uiNumCUsInFrame + 1, 0);
  m_tileIdxMap.assign(m_uiNumCUsInFrame, 0);
  for (uint32_t i = 0; i <= m_uiNumCUsInFrame; i++) {
    m_ctuOrderMap[i] = i;
    m_inverseCtuOrderMap[i] = i;
  }
  m_numTileColumnsMinus1 = 0;
  m_numTileRowsMinus1 = 0;
  m_tileParameters.clear();
  m_saoBlkParams.assign(m_uiNumCUsInFrame, SaoCtuParams());
}

// Zeroing the CTU count makes the address checks in getSliceOfCtu and nextCtuAddrInTileScan fail
// until the next create. The CTU and grid dimensions keep their last values.
void TComPicSym::destroy() {
  m_slices.clear();
  m_uiNumAllocatedSlice = 0;
  m_ctus.clear();
  m_ctuOrderMap.clear();
  m_inverseCtuOrderMap.clear();
  m_tileIdxMap.clear();
  m_tileParameters.clear();
  m_saoBlkParams.clear();
  m_uiNumCUsInFrame = 0;
}

// Takes ownership; stores installed earlier are released through their own release functions. The
// count must match exactly, so create has to come first.
void TComPicSym::setCtus(std::vector<CtuPtr> ctus) {
  ALWAYS_ASSERT(ctus.size() == m_uiNumCUsInFrame);
  m_ctus = std::move(ctus);
}

void TComPicSym::addSlice() {
  ALWAYS_ASSERT((m_uiNumAllocatedSlice + 1) <= m_uiNumCUsInFrame);
  m_slices[m_uiNumAllocatedSlice].reset(new TComSlice);
  if (m_uiNumAllocatedSlice > 0) {
    // The reset follows the copy so that the values it sets are not overwritten by those of the
    // previous slice.
    m_slices[m_uiNumAllocatedSlice]->copyInfoFrom(m_slices[m_uiNumAllocatedSlice - 1].get());
    m_slices[m_uiNumAllocatedSlice]->resetForNewSlice();
  }
  m_uiNumAllocatedSlice++;
}

// Slice 0 survives with its contents. The slot vector keeps its size, so addSlice can fill the
// emptied slots again.
void TComPicSym::releaseExtraSlices() {
  for (uint32_t i = 1; i < m_uiNumAllocatedSlice; i++) m_slices[i].reset();
  if (m_uiNumAllocatedSlice > 1) m_uiNumAllocatedSlice = 1;
}

// After the swap the caller owns the old object, and pointers obtained earlier from getSlice(i)
// refer to that one. Null is refused so that each allocated slot keeps an object.
std::unique_ptr<TComSlice> TComPicSym::swapSlice(uint32_t i, std::unique_ptr<TComSlice> slice) {
  ALWAYS_ASSERT(i < m_uiNumAllocatedSlice);
  ALWAYS_ASSERT(slice != nullptr);
  std::swap(m_slices[i], slice);
  return slice;
}

// Replaces any earlier grid but leaves the CTU order maps and the loop-filter-across-tiles flag
// alone, so buildCtuOrderMaps must be called again after a change of layout.
void TComPicSym::initTileGrid(int numColumns, int numRows, bool uniformSpacing, const std::vector<int>& columnWidths,
                              const std::vector<int>& rowHeights, bool mainProfileMinimum) {
  const uint32_t W = m_frameWidthInCtus;
  const uint32_t H = m_frameHeightInCtus;
  // A tile holds at least one CTU: no more tile columns than CTU columns, no more rows
  // than CTU rows.
  ALWAYS_ASSERT_MSG(numColumns >= 1 && static_cast<uint32_t>(numColumns) <= W,
                    "%d tile columns in a picture %u CTUs wide", numColumns, W);
  ALWAYS_ASSERT_MSG(numRows >= 1 && static_cast<uint32_t>(numRows) <= H, "%d tile rows in a picture %u CTUs high",
                    numRows, H);
  const uint32_t C = static_cast<uint32_t>(numColumns);
  const uint32_t R = static_cast<uint32_t>(numRows);
  m_numTileColumnsMinus1 = numColumns - 1;
  m_numTileRowsMinus1 = numRows - 1;
  m_tileParameters.assign(C * R, TComTile());

  std::vector<uint32_t> widths(C), heights(R);
  if (uniformSpacing) {
    // Each width is the difference of two rounded-down boundaries, so the widths add up to exactly
    // W and differ by at most one. With W = 10 and C = 3 the boundaries are 3, 6 and 10, giving
    // widths 3, 3 and 4.
    for (uint32_t c = 0; c < C; c++) widths[c] = ((c + 1) * W) / C - (c * W) / C;
    for (uint32_t r = 0; r < R; r++) heights[r] = ((r + 1) * H) / R - (r * H) / R;
  } else {
    ALWAYS_ASSERT(columnWidths.size() >= C - 1 && rowHeights.size() >= R - 1);
    uint32_t sum = 0;
    for (uint32_t c = 0; c + 1 < C; c++) {
      ALWAYS_ASSERT_MSG(columnWidths[c] >= 1, "tile column width %d", columnWidths[c]);
      widths[c] = static_cast<uint32_t>(columnWidths[c]);
      sum += widths[c];
      // The last column takes what remains and must keep at least one CTU.
      ALWAYS_ASSERT_MSG(sum < W, "tile column widths add up to %u of %u CTU columns before the last column", sum, W);
    }
    // The check in the loop keeps sum below W, so this unsigned subtraction cannot wrap.
    widths[C - 1] = W - sum;
    sum = 0;
    for (uint32_t r = 0; r + 1 < R; r++) {
      ALWAYS_ASSERT_MSG(rowHeights[r] >= 1, "tile row height %d", rowHeights[r]);
      heights[r] = static_cast<uint32_t>(rowHeights[r]);
      sum += heights[r];
      ALWAYS_ASSERT_MSG(sum < H, "tile row heights add up to %u of %u CTU rows before the last row", sum, H);
    }
    heights[R - 1] = H - sum;
  }
  for (uint32_t r = 0; r < R; r++) {
    for (uint32_t c = 0; c < C; c++) {
      m_tileParameters[r * C + c].setTileWidth(widths[c]);
      m_tileParameters[r * C + c].setTileHeight(heights[r]);
    }
  }

  // The minimum is 256x64 luma samples expressed in CTUs: 4 x 1 for 64x64 CTUs, 16 x 4 for 16x16
  // CTUs.
  const uint32_t minWidth = mainProfileMinimum ? 256 / m_ctuWidth : 1;
  const uint32_t minHeight = mainProfileMinimum ? 64 / m_ctuHeight : 1;
  for (uint32_t tileIdx = 0; tileIdx < C * R; tileIdx++) {
    ALWAYS_ASSERT(m_tileParameters[tileIdx].getTileWidth() >= minWidth);
    ALWAYS_ASSERT(m_tileParameters[tileIdx].getTileHeight() >= minHeight);
  }

  // Edges are inclusive CTU positions, hence the -1: widths 3, 3 and 4 give right edges 2, 5 and
  // 9.
  for (uint32_t r = 0; r < R; r++) {
    uint32_t rightEdge = 0;
    for (uint32_t c = 0; c < C; c++) {
      TComTile& tile = m_tileParameters[r * C + c];
      rightEdge += tile.getTileWidth();
      tile.setRightEdgeCtu(rightEdge - 1);
    }
  }
  for (uint32_t c = 0; c < C; c++) {
    uint32_t bottomEdge = 0;
    for (uint32_t r = 0; r < R; r++) {
      TComTile& tile = m_tileParameters[r * C + c];
      bottomEdge += tile.getTileHeight();
      tile.setBottomEdgeCtu(bottomEdge - 1);
    }
  }
  for (TComTile& tile : m_tileParameters) {
    // Edge minus size plus one is the tile's first row or column. In the first row or column the
    // subtraction wraps below zero and the +1 brings it back to 0. With W = 10, a tile with bottom
    // edge 3, height 2, right edge 5 and width 3 starts at 2 * 10 + 3 = 23.
    tile.setFirstCtuAddr((tile.getBottomEdgeCtu() - tile.getTileHeight() + 1) * W +
                         (tile.getRightEdgeCtu() - tile.getTileWidth() + 1));
  }

  // Column edges are read from the first tile row and row edges from the first tile column, as all
  // tiles in a column or row share them. With right edges 2, 5, 9 and bottom edges 1, 3, CTU 25
  // (column 5, row 2) falls in tile 1 * 3 + 1 = 4.
  for (uint32_t a = 0; a < m_uiNumCUsInFrame; a++) {
    uint32_t col = 0;
    while (col + 1 < C && m_tileParameters[col].getRightEdgeCtu() < a % W) col++;
    uint32_t row = 0;
    while (row + 1 < R && m_tileParameters[row * C].getBottomEdgeCtu() < a / W) row++;
    m_tileIdxMap[a] = row * C + col;
  }
}

void TComPicSym::initTileGrid(const TComSPS* sps, const TComPPS* pps) {
  ALWAYS_ASSERT(sps != nullptr && pps != nullptr);
  const int profileIdc = static_cast<int>(sps->getPTL()->getGeneralPTL()->getProfileIdc());
  // The minimum applies only with tiles enabled; otherwise the single tile is the whole picture,
  // which may itself be smaller than 256x64.
  const bool mainProfileMinimum = (profileIdc == 1 || profileIdc == 2) && pps->getTilesEnabledFlag();
  const int numColumns = pps->getNumTileColumnsMinus1() + 1;
  const int numRows = pps->getNumTileRowsMinus1() + 1;
  std::vector<int> widths, heights;
  if (!pps->getTileUniformSpacingFlag()) {
    for (int c = 0; c + 1 < numColumns; c++) widths.push_back(pps->getTileColumnWidth(c));
    for (int r = 0; r + 1 < numRows; r++) heights.push_back(pps->getTileRowHeight(r));
  }
  initTileGrid(numColumns, numRows, pps->getTileUniformSpacingFlag(), widths, heights, mainProfileMinimum);
  m_loopFilterAcrossTiles = pps->getLoopFilterAcrossTilesEnabledFlag();
}

// Needs a tile grid, since the edges come from the CTU's tile. Inside a tile row it steps right,
// at the right edge it drops to the tile's next row, and at the last CTU it jumps to the next
// tile. With W = 10 and a first tile 3 wide and 2 high, CTU 2 leads to 2 + 10 - 3 + 1 = 10, and
// CTU 12 leads to tile 1 at CTU 3.
uint32_t TComPicSym::nextCtuAddrInTileScan(uint32_t ctuRsAddr) const {
  ALWAYS_ASSERT(ctuRsAddr < m_uiNumCUsInFrame);
  const uint32_t W = m_frameWidthInCtus;
  const uint32_t tileIdx = m_tileIdxMap[ctuRsAddr];
  const TComTile& tile = m_tileParameters[tileIdx];
  if (ctuRsAddr % W != tile.getRightEdgeCtu()) return ctuRsAddr + 1;
  if (ctuRsAddr / W != tile.getBottomEdgeCtu()) return ctuRsAddr + W - tile.getTileWidth() + 1;
  if (tileIdx + 1 == m_tileParameters.size()) return m_uiNumCUsInFrame;
  return m_tileParameters[tileIdx + 1].getFirstCtuAddr();
}

void TComPicSym::buildCtuOrderMaps() {
  uint32_t addr = 0;
  for (uint32_t i = 0; i < m_uiNumCUsInFrame; i++) {
    // Fails if the walk reaches the end of the picture before every position has been filled.
    ALWAYS_ASSERT(addr < m_uiNumCUsInFrame);
    m_ctuOrderMap[i] = addr;
    m_inverseCtuOrderMap[addr] = i;
    addr = nextCtuAddrInTileScan(addr);
  }
  m_ctuOrderMap[m_uiNumCUsInFrame] = m_uiNumCUsInFrame;
  m_inverseCtuOrderMap[m_uiNumCUsInFrame] = m_uiNumCUsInFrame;
}

// Segment starts are compared in partition units, so the CTU's tile-scan address is scaled first.
// The last segment starting at or before the CTU wins, which relies on ascending starts; slice 0
// is the fallback. With 64 partitions per CTU, tile-scan CTU 6 is 384, and of the starts 0, 320
// and 640 the second segment is chosen.
TComSlice* TComPicSym::getSliceOfCtu(uint32_t ctuRsAddr) const {
  ALWAYS_ASSERT(ctuRsAddr < m_uiNumCUsInFrame && m_uiNumAllocatedSlice > 0);
  const uint32_t tsPart = getInverseCtuOrderMap(ctuRsAddr) * m_numPartitionsInCtu;
  TComSlice* found = m_slices[0].get();
  for (uint32_t i = 1; i < m_uiNumAllocatedSlice; i++) {
    if (m_slices[i]->getSliceSegmentCurStartAddr() <= tsPart) found = m_slices[i].get();
  }
  return found;
}

// Works in three stages: picture edges, then slices, then tiles. The later stages can only turn a
// neighbour off, never back on.
void TComPicSym::deriveLoopFilterBoundaryAvailability(uint32_t ctuRsAddr, bool& isLeftAvail, bool& isRightAvail,
                                                      bool& isAboveAvail, bool& isBelowAvail, bool& isAboveLeftAvail,
                                                      bool& isAboveRightAvail, bool& isBelowLeftAvail,
                                                      bool& isBelowRightAvail) const {
  const uint32_t W = m_frameWidthInCtus;
  const uint32_t N = m_uiNumCUsInFrame;
  ALWAYS_ASSERT(ctuRsAddr < N);
  isLeftAvail = (ctuRsAddr % W) != 0;
  isRightAvail = (ctuRsAddr % W) != W - 1;
  isAboveAvail = ctuRsAddr >= W;
  isBelowAvail = ctuRsAddr + W < N;
  isAboveLeftAvail = isAboveAvail && isLeftAvail;
  isAboveRightAvail = isAboveAvail && isRightAvail;
  isBelowLeftAvail = isBelowAvail && isLeftAvail;
  isBelowRightAvail = isBelowAvail && isRightAvail;

  const TComSlice* cur = getSliceOfCtu(ctuRsAddr);
  // Slice starts are compared, not segment starts, so segments that share a slice start do not
  // form a boundary here.
  const uint32_t curStart = cur->getSliceCurStartAddr();
  const bool curFlag = cur->getLFCrossSliceBoundaryFlag();

  // Across a slice boundary the later slice's flag decides for the right, below and
  // below-right neighbours; the current slice's for the others, except the two
  // diagonals that can go either way.
  auto sliceCheck = [&](bool& avail, uint32_t nbAddr, int rule) {
    // This must come before the lookup: for a neighbour outside the picture, nbAddr may have
    // wrapped (CTU 0 minus 1) and getSliceOfCtu would assert.
    if (!avail) return;
    const TComSlice* nb = getSliceOfCtu(nbAddr);
    const uint32_t nbStart = nb->getSliceCurStartAddr();
    if (nbStart == curStart) return;
    if (rule == 0) {
      avail = curFlag;
    } else if (rule == 1) {
      avail = nb->getLFCrossSliceBoundaryFlag();
    } else {
      // The larger start address marks the later slice: with curStart 640 and nbStart 320 the
      // current slice's flag decides.
      avail = (curStart > nbStart) ? curFlag : nb->getLFCrossSliceBoundaryFlag();
    }
  };
  sliceCheck(isLeftAvail, ctuRsAddr - 1, 0);
  sliceCheck(isAboveAvail, ctuRsAddr - W, 0);
  sliceCheck(isAboveLeftAvail, ctuRsAddr - W - 1, 0);
  sliceCheck(isRightAvail, ctuRsAddr + 1, 1);
  sliceCheck(isBelowAvail, ctuRsAddr + W, 1);
  sliceCheck(isBelowRightAvail, ctuRsAddr + W + 1, 1);
  sliceCheck(isAboveRightAvail, ctuRsAddr - W + 1, 2);
  sliceCheck(isBelowLeftAvail, ctuRsAddr + W - 1, 2);

  if (!m_tileParameters.empty() && !m_loopFilterAcrossTiles) {
    const uint32_t t = m_tileIdxMap[ctuRsAddr];
    auto tileCheck = [&](bool& avail, uint32_t nbAddr) {
      // Testing avail first keeps an out-of-picture address from indexing the map.
      if (avail && m_tileIdxMap[nbAddr] != t) avail = false;
    };
    tileCheck(isLeftAvail, ctuRsAddr - 1);
    tileCheck(isAboveAvail, ctuRsAddr - W);
    tileCheck(isAboveLeftAvail, ctuRsAddr - W - 1);
    tileCheck(isRightAvail, ctuRsAddr + 1);
    tileCheck(isBelowAvail, ctuRsAddr + W);
    tileCheck(isBelowRightAvail, ctuRsAddr + W + 1);
    tileCheck(isAboveRightAvail, ctuRsAddr - W + 1);
    tileCheck(isBelowLeftAvail, ctuRsAddr + W - 1);
  }
}
