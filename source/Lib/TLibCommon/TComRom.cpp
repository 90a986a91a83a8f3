/*
 * Defines the shared block-size, scan and CTU position tables and the code that fills them.
 * initRomTables fills the size conversion first and then the scans from small to large, because
 * the larger diagonal scans are assembled from tables built for smaller sizes. The CTU tables are
 * built separately for the CTU size in force: buildZOrderToRaster has to run before
 * buildRasterToZOrder, which inverts its result, while buildRasterToPixelXY depends on neither.
 */
#include "TLibCommon/TComRom.h"

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComWedgelet.h"

int8_t g_aucConvertToBit[MAX_CU_SIZE + 1];
uint32_t* g_auiCoeffScan[NUM_SCAN_TYPES][NUM_SCAN_SIZES];
uint32_t g_auiCoeffGroupScan32x32[64];

uint32_t g_zOrderToRaster[MAX_NUM_PART_IDXS_IN_CTU];
uint32_t g_rasterToZOrder[MAX_NUM_PART_IDXS_IN_CTU];
uint32_t g_rasterToPixelX[MAX_NUM_PART_IDXS_IN_CTU];
uint32_t g_rasterToPixelY[MAX_NUM_PART_IDXS_IN_CTU];

uint32_t g_uiMaxCUWidth = 64;
uint32_t g_uiMaxCUHeight = 64;
uint32_t g_uiMaxCUDepth = 6;
int g_addCuDepth = 0;
int g_lumaBitDepth = 8;
int g_chromaBitDepth = 8;

namespace {
// Storage of the scans: size 2 << k has (2 << k)^2 entries, k = 0..5.
constexpr uint32_t scanOffset(int k) {
  // Sums the areas of the sizes before k: offsets are 0, 4, 20, 84, 340 and 1364 for k = 0 to 5.
  uint32_t off = 0;
  for (int i = 0; i < k; i++) off += (2u << i) * (2u << i);
  return off;
}
// One step past the last size gives the total, 5460 entries per scan type.
constexpr uint32_t SCAN_STORAGE = scanOffset(NUM_SCAN_SIZES);
uint32_t s_scanStorage[NUM_SCAN_TYPES][SCAN_STORAGE];

// Plain up-right diagonal scan of an s x s block (H.265 6.5.3).
void plainDiagonal(uint32_t* out, uint32_t s) {
  uint32_t n = 0;
  // For s = 4 the output starts 0, 4, 1, 8, 5, 2, 12, 9, 6, 3.
  for (uint32_t d = 0; d < 2 * s - 1; d++) {
    // along the diagonal x + y = d, from the bottom-left end (y decreasing)
    for (int y = static_cast<int>(d < s ? d : s - 1); y >= 0; y--) {
      const uint32_t x = d - static_cast<uint32_t>(y);
      // x grows as y falls, so the first x outside the block ends the diagonal. With s = 4 and d =
      // 5 only 14 and 11 are written.
      if (x >= s) break;
      out[n++] = static_cast<uint32_t>(y) * s + x;
    }
  }
}
}  // namespace

void initRomTables() {
  for (int i = 0; i <= MAX_CU_SIZE; i++) g_aucConvertToBit[i] = -1;
  for (int k = 0, s = 4; s <= MAX_CU_SIZE; k++, s <<= 1) g_aucConvertToBit[s] = static_cast<int8_t>(k);

  for (int k = 0; k < NUM_SCAN_SIZES; k++) {
    // The pointers must be set before the build call, which receives them as its outputs and also
    // looks up smaller diagonal scans through the same table.
    for (int t = 0; t < NUM_SCAN_TYPES; t++) g_auiCoeffScan[t][k] = s_scanStorage[t] + scanOffset(k);
    const uint32_t size = 2u << k;
    buildCoeffScans(g_auiCoeffScan[0][k], g_auiCoeffScan[1][k], g_auiCoeffScan[2][k], size, size);
  }
}

void destroyRomTables() {
  // The storage is static, so only the pointers are cleared and nothing is freed; initRomTables
  // can set them again.
  for (int t = 0; t < NUM_SCAN_TYPES; t++)
    for (int k = 0; k < NUM_SCAN_SIZES; k++) g_auiCoeffScan[t][k] = nullptr;
  destroyDmmWedgeLists();
}

void buildCoeffScans(uint32_t* diag, uint32_t* hor, uint32_t* ver, uint32_t width, uint32_t /*height*/) {
  const uint32_t s = width;
  ALWAYS_ASSERT(s >= 2 && s <= static_cast<uint32_t>(MAX_CU_SIZE));
  // Sizes 2 and 4 are plain diagonals. Size 8 gets its own scan from the two-level step below, so
  // its plain diagonal goes to the group table that size 32 reads later.
  if (s < 16) plainDiagonal(s == 8 ? g_auiCoeffGroupScan32x32 : diag, s);

  if (s > 4) {
    // Two-level diagonal: groups of 4x4 in diagonal order, 4x4 diagonal inside each group.
    const uint32_t g = s / 4;  // groups per row
    // The conversion table gives log2(g) - 2, or -1 for g = 2, so adding 1 yields the scan index
    // of a g x g grid. Size 8 reads the 2x2 scan, 16 the 4x4 scan and 64 the 16x16 scan, all of
    // which must exist already.
    const uint32_t* groupOrder = (s == 32) ? g_auiCoeffGroupScan32x32 : g_auiCoeffScan[0][g_aucConvertToBit[g] + 1];
    uint32_t inner[16];
    plainDiagonal(inner, 4);
    uint32_t n = 0;
    for (uint32_t gi = 0; gi < g * g; gi++) {
      const uint32_t gx = groupOrder[gi] % g, gy = groupOrder[gi] / g;
      for (uint32_t c = 0; c < 16; c++) {
        const uint32_t x = gx * 4 + inner[c] % 4, y = gy * 4 + inner[c] / 4;
        // For s = 8, entry 17 is in the second group, (0, 1), at inner position 4, so x = 0, y = 5
        // and the raster index is 40.
        diag[n++] = y * s + x;
      }
    }
  }

  // A 2x2 block has no 4x4 groups, and g below would be 0, so its scans are written directly; the
  // diagonal is already done.
  if (s == 2) {
    const uint32_t h[4] = {0, 1, 2, 3}, v[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; i++) {
      hor[i] = h[i];
      ver[i] = v[i];
    }
    return;
  }
  const uint32_t g = s / 4;
  uint32_t n = 0;
  // Groups go row by row and each is finished before the next: for s = 8 the scan starts 0, 1, 2,
  // 3, 8 and the second group starts at 4.
  for (uint32_t gy = 0; gy < g; gy++)
    for (uint32_t gx = 0; gx < g; gx++)
      for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++) hor[n++] = (gy * 4 + y) * s + gx * 4 + x;
  n = 0;
  // Here groups go down each column first, so for s = 8 the second group starts at 32.
  for (uint32_t gx = 0; gx < g; gx++)
    for (uint32_t gy = 0; gy < g; gy++)
      for (uint32_t x = 0; x < 4; x++)
        for (uint32_t y = 0; y < 4; y++) ver[n++] = (gy * 4 + y) * s + gx * 4 + x;
}

void buildZOrderToRaster(uint32_t maxDepth, uint32_t depth, uint32_t startValue, uint32_t*& cursor) {
  // maxDepth - 1 levels of 2x2 splits must fit the 16 x 16 units of the tables.
  ALWAYS_ASSERT(maxDepth >= 1 && maxDepth - 1 <= static_cast<uint32_t>(MAX_CU_DEPTH));
  // The test comes before the write at each leaf. The cursor is shared by reference through the
  // recursion, which is what keeps the four quadrants contiguous.
  ALWAYS_ASSERT(cursor >= g_zOrderToRaster && cursor < g_zOrderToRaster + MAX_NUM_PART_IDXS_IN_CTU);
  const uint32_t stride = 1u << (maxDepth - 1);
  if (depth >= maxDepth) {
    *cursor++ = startValue;
    return;
  }
  // A whole CTU starts at depth 1 with startValue 0. For maxDepth = 3 the stride is 4 and the
  // first step 2, so the quadrants start at 0, 2, 8 and 10, and the output begins 0, 1, 4, 5, 2,
  // 3, 6, 7.
  const uint32_t step = stride >> depth;
  buildZOrderToRaster(maxDepth, depth + 1, startValue, cursor);
  buildZOrderToRaster(maxDepth, depth + 1, startValue + step, cursor);
  buildZOrderToRaster(maxDepth, depth + 1, startValue + step * stride, cursor);
  buildZOrderToRaster(maxDepth, depth + 1, startValue + step * stride + step, cursor);
}

void buildRasterToZOrder(uint32_t maxCuWidth, uint32_t maxCuHeight, uint32_t maxDepth) {
  ALWAYS_ASSERT(maxDepth >= 1 && maxDepth - 1 <= static_cast<uint32_t>(MAX_CU_DEPTH));
  const uint32_t unitW = maxCuWidth >> (maxDepth - 1), unitH = maxCuHeight >> (maxDepth - 1);
  // A CTU too small for the depth shifts to 0, as 8 >> 4 does, and would cause a division by zero
  // below.
  ALWAYS_ASSERT(unitW > 0 && unitH > 0);
  const uint32_t n = (maxCuWidth / unitW) * (maxCuHeight / unitH);
  ALWAYS_ASSERT(n <= static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  for (uint32_t i = 0; i < n; i++) {
    ALWAYS_ASSERT(g_zOrderToRaster[i] < static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
    // With 16 units per row, z-order 2 is raster 16, so entry 16 becomes 2. Entries from n upwards
    // keep their earlier contents.
    g_rasterToZOrder[g_zOrderToRaster[i]] = i;
  }
}

void buildRasterToPixelXY(uint32_t maxCuWidth, uint32_t maxCuHeight, uint32_t maxDepth) {
  ALWAYS_ASSERT(maxDepth >= 1 && maxDepth - 1 <= static_cast<uint32_t>(MAX_CU_DEPTH));
  const uint32_t u = maxCuWidth >> (maxDepth - 1);
  const uint32_t uh = maxCuHeight >> (maxDepth - 1);
  ALWAYS_ASSERT(u > 0 && uh > 0);
  const uint32_t n = maxCuWidth / u, m = maxCuHeight / uh;
  ALWAYS_ASSERT(n * m <= static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  // The first row is computed and then copied to the others. A 64-wide CTU with maxDepth 5 has
  // 4-sample units, so unit 17, second in its row, gets x = 4.
  for (uint32_t i = 0; i < n; i++) g_rasterToPixelX[i] = i * u;
  for (uint32_t r = 1; r < m; r++)
    for (uint32_t i = 0; i < n; i++) g_rasterToPixelX[r * n + i] = g_rasterToPixelX[i];
  for (uint32_t i = 1; i < n * m; i++) g_rasterToPixelY[i] = u * (i / n);
}
