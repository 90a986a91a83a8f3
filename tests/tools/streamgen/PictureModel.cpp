/*
 * Stores the coding state of a picture in a row-major grid of 4x4 units, which fill() and
 * setIntraMode() write and at() reads.
 */
#include "PictureModel.h"

// Both dimensions round up, so a width of 10 gets 3 units per row.
PictureModel::PictureModel(int width, int height, int log2Ctb, int poc, int layerId)
    : m_width(width),
      m_height(height),
      m_log2Ctb(log2Ctb),
      m_poc(poc),
      m_layerId(layerId),
      m_unitsPerRow((width + 3) / 4),
      m_units(static_cast<size_t>(m_unitsPerRow) * ((height + 3) / 4)) {}

const UnitState* PictureModel::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
  const UnitState& u = m_units[static_cast<size_t>(y / 4) * m_unitsPerRow + x / 4];
  // A negative log2Cu hides units that no fill() has reached yet.
  return u.log2Cu < 0 ? nullptr : &u;
}

UnitState* PictureModel::unit(int x, int y) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
  return &m_units[static_cast<size_t>(y / 4) * m_unitsPerRow + x / 4];
}

void PictureModel::fill(int x0, int y0, int size, const UnitState& state) {
  for (int y = y0; y < y0 + size; y += 4) {
    for (int x = x0; x < x0 + size; x += 4) {
      // Blocks may extend past the picture edge; units outside it are skipped.
      if (UnitState* u = unit(x, y)) *u = state;
    }
  }
}

void PictureModel::setIntraMode(int x0, int y0, int size, int mode) {
  for (int y = y0; y < y0 + size; y += 4) {
    for (int x = x0; x < x0 + size; x += 4) {
      if (UnitState* u = unit(x, y)) u->intraMode = static_cast<uint8_t>(mode);
    }
  }
}
