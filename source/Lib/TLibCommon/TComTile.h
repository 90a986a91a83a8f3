// One tile of a picture, in CTU units.
#pragma once

#include <cstdint>

// Holds the size of a tile, its right and bottom edges and the address of its first CTU. Every
// value is zero until its setter runs, and none is derived from another, so code that changes one
// must update those that depend on it.
class TComTile {
public:
  TComTile() = default;
  virtual ~TComTile() = default;

  uint32_t getTileWidth() const { return m_tileWidth; }
  void setTileWidth(uint32_t w) { m_tileWidth = w; }
  uint32_t getTileHeight() const { return m_tileHeight; }
  void setTileHeight(uint32_t h) { m_tileHeight = h; }
  uint32_t getRightEdgeCtu() const { return m_rightEdgeCtu; }
  void setRightEdgeCtu(uint32_t c) { m_rightEdgeCtu = c; }
  uint32_t getBottomEdgeCtu() const { return m_bottomEdgeCtu; }
  void setBottomEdgeCtu(uint32_t r) { m_bottomEdgeCtu = r; }
  uint32_t getFirstCtuAddr() const { return m_firstCtuAddr; }
  void setFirstCtuAddr(uint32_t a) { m_firstCtuAddr = a; }

private:
  uint32_t m_tileWidth = 0;
  uint32_t m_tileHeight = 0;
  uint32_t m_rightEdgeCtu = 0;
  uint32_t m_bottomEdgeCtu = 0;
  uint32_t m_firstCtuAddr = 0;
};
