// Process-wide tables shared by every layer decoder: block-size conversion, coefficient
// scans, the per-CTU z-scan/raster/sample-position tables and the coding state that
// parameter-set activation sets from the active SPS.
#pragma once

#include <cstdint>

#include "TLibCommon/TComRomTables.h"

static const int MAX_CU_DEPTH = 4;                                    // 64x64 CTU down to 4x4 units
static const int MAX_CU_SIZE = 1 << (MAX_CU_DEPTH + 2);               // 64
static const int MAX_NUM_PART_IDXS_IN_CTU = 1 << (2 * MAX_CU_DEPTH);  // 256
static const int NUM_SCAN_TYPES = 3;                                  // 0 up-right diagonal, 1 horizontal, 2 vertical
static const int NUM_SCAN_SIZES = 6;                                  // square sizes 2, 4, 8, 16, 32, 64

// Block size 0..64 -> log2(size) - 2 for 4, 8, 16, 32, 64; -1 for every other size.
extern int8_t g_aucConvertToBit[MAX_CU_SIZE + 1];

// [scan type][log2(size) - 1]: size x size raster positions in scan order (null before
// initRomTables and after destroyRomTables).
extern uint32_t* g_auiCoeffScan[NUM_SCAN_TYPES][NUM_SCAN_SIZES];
// Plain up-right diagonal order of an 8x8 grid: the 4x4 groups of a 32x32 block.
extern uint32_t g_auiCoeffGroupScan32x32[64];

// Per-CTU tables for the CTU size in force (minimum units inside one CTU).
extern uint32_t g_zOrderToRaster[MAX_NUM_PART_IDXS_IN_CTU];
extern uint32_t g_rasterToZOrder[MAX_NUM_PART_IDXS_IN_CTU];
extern uint32_t g_rasterToPixelX[MAX_NUM_PART_IDXS_IN_CTU];
extern uint32_t g_rasterToPixelY[MAX_NUM_PART_IDXS_IN_CTU];

// Coding state, written only by parameter-set activation from the active SPS.
extern uint32_t g_uiMaxCUWidth;   // CTU width in luma samples
extern uint32_t g_uiMaxCUHeight;  // CTU height in luma samples
extern uint32_t g_uiMaxCUDepth;   // quadtree levels from the CTU to the minimum unit
extern int g_addCuDepth;          // levels below the minimum CU down to the minimum TU
extern int g_lumaBitDepth;
extern int g_chromaBitDepth;

// Builds g_aucConvertToBit and the scan tables (once, before the first NAL unit).
void initRomTables();
// Releases the scan tables and empties the wedgelet lists.
void destroyRomTables();

// Fills the three scans of one square size (width == height).
void buildCoeffScans(uint32_t* diag, uint32_t* hor, uint32_t* ver, uint32_t width, uint32_t height);

// Appends at the cursor the raster indices of the units of the quadrant at `depth` whose
// top-left unit has raster index startValue; maxDepth = g_uiMaxCUDepth + 1.
void buildZOrderToRaster(uint32_t maxDepth, uint32_t depth, uint32_t startValue, uint32_t*& cursor);
void buildRasterToZOrder(uint32_t maxCuWidth, uint32_t maxCuHeight, uint32_t maxDepth);
void buildRasterToPixelXY(uint32_t maxCuWidth, uint32_t maxCuHeight, uint32_t maxDepth);
