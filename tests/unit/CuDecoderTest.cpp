// Coding-unit decoder: the partition tables it rebuilds for the CTU size in force.
#include <gtest/gtest.h>

#include <cstring>

#include "TLibCommon/TComRom.h"
#include "TLibDecoder/TDecCu.h"

namespace {

// Raster index of z-scan index z in a grid of 2^depth x 2^depth units: the bits of z
// alternate between x (even bits) and y (odd bits).
uint32_t mortonToRaster(uint32_t z, uint32_t depth) {
  uint32_t x = 0, y = 0;
  for (uint32_t b = 0; b < depth; b++) {
    x |= ((z >> (2 * b)) & 1) << b;
    y |= ((z >> (2 * b + 1)) & 1) << b;
  }
  return (y << depth) + x;
}

}  // namespace

TEST(CuDecoder, CreationRebuildsThePartitionTablesForTheCtuSize) {
  uint32_t z2r[MAX_NUM_PART_IDXS_IN_CTU], r2z[MAX_NUM_PART_IDXS_IN_CTU];
  uint32_t px[MAX_NUM_PART_IDXS_IN_CTU], py[MAX_NUM_PART_IDXS_IN_CTU];
  std::memcpy(z2r, g_zOrderToRaster, sizeof(z2r));
  std::memcpy(r2z, g_rasterToZOrder, sizeof(r2z));
  std::memcpy(px, g_rasterToPixelX, sizeof(px));
  std::memcpy(py, g_rasterToPixelY, sizeof(py));

  struct Case {
    uint32_t ctuSize, depth;
  } cases[] = {{64, 4}, {32, 3}, {16, 2}, {64, 3}, {16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ctuSize) + " / " + std::to_string(c.depth));
    TDecCu::buildPartitionTables(c.ctuSize, c.ctuSize, c.depth);
    const uint32_t units = 1u << c.depth;
    const uint32_t unitSize = c.ctuSize >> c.depth;
    for (uint32_t z = 0; z < units * units; z++) {
      const uint32_t r = mortonToRaster(z, c.depth);
      ASSERT_EQ(g_zOrderToRaster[z], r) << z;
      ASSERT_EQ(g_rasterToZOrder[r], z) << r;
      ASSERT_EQ(g_rasterToPixelX[r], (r % units) * unitSize) << r;
      ASSERT_EQ(g_rasterToPixelY[r], (r / units) * unitSize) << r;
    }
  }

  std::memcpy(g_zOrderToRaster, z2r, sizeof(z2r));
  std::memcpy(g_rasterToZOrder, r2z, sizeof(r2z));
  std::memcpy(g_rasterToPixelX, px, sizeof(px));
  std::memcpy(g_rasterToPixelY, py, sizeof(py));
}
