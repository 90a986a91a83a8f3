/*
 * Serves the scan tables from a static cache, building each on its first request and leaving it
 * unchanged afterwards, so callers may keep the returned reference.
 */
#include "ScanOrder.h"

#include <stdexcept>

const std::vector<std::pair<int, int>>& ScanOrder::get(int log2, int scanIdx) {
  static std::vector<std::pair<int, int>> tables[4][3];
  if (log2 < 0 || log2 > 3 || scanIdx < 0 || scanIdx > 2) throw std::out_of_range("scan order");
  std::vector<std::pair<int, int>>& t = tables[log2][scanIdx];
  if (t.empty()) t = build(1 << log2, scanIdx);
  return t;
}

std::vector<std::pair<int, int>> ScanOrder::build(int size, int scanIdx) {
  std::vector<std::pair<int, int>> scan;
  if (scanIdx == 1) {
    for (int y = 0; y < size; y++) {
      for (int x = 0; x < size; x++) scan.emplace_back(x, y);
    }
  } else if (scanIdx == 2) {
    for (int x = 0; x < size; x++) {
      for (int y = 0; y < size; y++) scan.emplace_back(x, y);
    }
  } else {
    // Each pass climbs one diagonal from lower left to upper right, skipping positions outside the
    // square. Size 2 gives (0,0), (0,1), (1,0), (1,1).
    int x = 0, y = 0;
    while (static_cast<int>(scan.size()) < size * size) {
      while (y >= 0) {
        if (x < size && y < size) scan.emplace_back(x, y);
        y--;
        x++;
      }
      y = x;
      x = 0;
    }
  }
  return scan;
}
