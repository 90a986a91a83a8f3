/*
 * Collects the samples bordering an intra block from the reconstructed picture into square arrays
 * that prediction later reads. A build turns the neighbouring units into availability flags,
 * copies the available samples and fills the gaps from nearby ones; for luma it then adds a
 * smoothed copy behind the first array. No state is kept between calls: the results go into the
 * caller's buffer, and the selectors at the end locate an array by block size alone. They must
 * therefore be given the size used in the latest build.
 */
#include "TLibCommon/TComPattern.h"

#include <algorithm>
#include <cstdlib>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPredictionTables.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

namespace {

// Samples of one reference line: 2N left, the corner, 2N above.
const int MAX_REF_LINE = 4 * MAX_CU_SIZE + 1;

}  // namespace

// ---------------------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------------------

void TComPattern::buildLumaRefSamples(const TComDataCU* cu, uint32_t absPartIdx, uint32_t trDepth, int* buffer,
                                      int bufferStride, int bufferHeight, bool& outAbove, bool& outLeft) {
  xBuildRefSamples(cu, absPartIdx, trDepth, true, buffer, bufferStride, bufferHeight);
  // Substitution leaves no gap in the first row or column, so the flags are true whatever the
  // neighbours' real availability.
  outAbove = true;
  outLeft = true;
}

void TComPattern::buildChromaRefSamples(const TComDataCU* cu, uint32_t absPartIdx, uint32_t trDepth, int* buffer,
                                        int bufferStride, int bufferHeight, bool& outAbove, bool& outLeft) {
  xBuildRefSamples(cu, absPartIdx, trDepth, false, buffer, bufferStride, bufferHeight);
  outAbove = true;
  outLeft = true;
}

void TComPattern::xBuildRefSamples(const TComDataCU* cu, uint32_t absPartIdx, uint32_t trDepth, bool isLuma,
                                   int* buffer, int bufferStride, int bufferHeight) {
  const uint32_t lumaSize = static_cast<uint32_t>(cu->getWidth(absPartIdx)) >> trDepth;
  const uint32_t lumaUnit = g_uiMaxCUWidth >> g_uiMaxCUDepth;
  // A block smaller than one unit would give zero units per side, and one above MAX_CU_SIZE would
  // overrun the fixed line arrays used for filling and filtering.
  ALWAYS_ASSERT_MSG(lumaUnit > 0 && lumaSize >= lumaUnit && lumaSize % lumaUnit == 0 && lumaSize <= MAX_CU_SIZE,
                    "intra block of %u luma samples with %u-sample units", lumaSize, lumaUnit);
  const uint32_t unitsPerSide = lumaSize / lumaUnit;
  const uint32_t blockSize = isLuma ? lumaSize : lumaSize >> 1;
  // Halving the unit together with the block keeps the units per side equal, so flags derived in
  // luma units also serve chroma: 16 / 4 and 8 / 2 both give 4.
  const uint32_t unitSize = isLuma ? lumaUnit : lumaUnit >> 1;
  ALWAYS_ASSERT(unitSize > 0);
  const uint32_t arraySize = refArraySize(blockSize);
  // Two arrays are written back to back, so a 32-sample block needs 2 * 65 * 65 = 8450 entries.
  // The buffer size is multiplied in 64 bits to keep it from overflowing int.
  ALWAYS_ASSERT_MSG(bufferStride > 0 && bufferHeight > 0 &&
                        2 * static_cast<int64_t>(arraySize) <= static_cast<int64_t>(bufferStride) * bufferHeight,
                    "reference-sample buffer of %d x %d entries too small for a %u-sample block", bufferStride,
                    bufferHeight, blockSize);

  const uint32_t zIdx = cu->getZorderIdxInCtu() + absPartIdx;
  bool flags[MAX_REF_UNIT_FLAGS];
  const int numAvailable = deriveNeighbourFlags(cu, zIdx, unitsPerSide, flags);

  TComPicYuv* rec = cu->getPic()->getPicYuvRec();
  const int ctu = static_cast<int>(cu->getCtuRsAddr());
  if (isLuma) {
    fillRefSampleArray(g_lumaBitDepth, rec->getLumaAddr(ctu, zIdx), rec->getStride(), flags, numAvailable, unitSize,
                       blockSize, buffer);
    // Has to follow the fill, since the filter reads the substituted samples of the first array.
    filterLumaRefSamples(g_lumaBitDepth, cu->getSlice()->getSPS()->getUseStrongIntraSmoothing(), blockSize, buffer,
                         buffer + arraySize);
  } else {
    fillRefSampleArray(g_chromaBitDepth, rec->getCbAddr(ctu, zIdx), rec->getCStride(), flags, numAvailable, unitSize,
                       blockSize, buffer);
    fillRefSampleArray(g_chromaBitDepth, rec->getCrAddr(ctu, zIdx), rec->getCStride(), flags, numAvailable, unitSize,
                       blockSize, buffer + arraySize);
  }
}

// ---------------------------------------------------------------------------------------
// Availability
// ---------------------------------------------------------------------------------------

int TComPattern::deriveNeighbourFlags(const TComDataCU* cu, uint32_t zIdxInCtu, uint32_t unitsPerSide,
                                      bool flags[MAX_REF_UNIT_FLAGS]) {
  const uint32_t n = unitsPerSide;
  const TComPicSym* sym = cu->getPic()->getPicSym();
  const uint32_t perRow = sym->getNumPartInCtuWidth();
  const uint32_t perColumn = sym->getNumPartInCtuHeight();
  ALWAYS_ASSERT(zIdxInCtu < sym->getNumPartitionsInCtu());
  // In raster order one unit right is +1 and one unit down is +perRow; each position is converted
  // back to z-order for the lookups.
  const uint32_t rTopLeft = g_zOrderToRaster[zIdxInCtu];
  ALWAYS_ASSERT_MSG(n >= 1 && n <= static_cast<uint32_t>(MAX_REF_UNITS_PER_SIDE) && rTopLeft % perRow + n <= perRow &&
                        rTopLeft / perRow + n <= perColumn,
                    "block of %u units at partition %u outside its CTU", n, zIdxInCtu);
  const bool constrainedIntra = cu->getSlice()->getPPS()->getConstrainedIntraPred();

  int count = 0;
  // The null test comes first because isIntra is asked of the CU that was found. Under constrained
  // intra prediction a neighbour that is not intra counts as missing, so its samples are
  // substituted later.
  auto mark = [&](int slot, const TComDataCU* found, uint32_t idx) {
    const bool ok = found != nullptr && (!constrainedIntra || found->isIntra(idx));
    flags[slot] = ok;
    count += ok ? 1 : 0;
  };

  uint32_t idx = 0;
  const uint32_t zBottomLeft = g_rasterToZOrder[rTopLeft + (n - 1) * perRow];
  for (uint32_t k = 0; k < n; k++) {  // below-left, bottom-most first
    // The offset falls from n to 1: with n = 4, slot 0 is the unit four below the block's bottom
    // row and slot 3 the one directly beneath it.
    const TComDataCU* found = cu->findBelowLeftPuWithOffset(idx, zBottomLeft, n - k);
    mark(k, found, idx);
  }
  for (uint32_t k = 0; k < n; k++) {  // left, bottom-most first
    const TComDataCU* found = cu->findLeftPu(idx, g_rasterToZOrder[rTopLeft + (n - 1 - k) * perRow]);
    mark(n + k, found, idx);
  }
  {
    const TComDataCU* found = cu->findAboveLeftPu(idx, zIdxInCtu);
    mark(2 * n, found, idx);
  }
  for (uint32_t k = 0; k < n; k++) {  // above, left-most first
    const TComDataCU* found = cu->findAbovePu(idx, g_rasterToZOrder[rTopLeft + k]);
    mark(2 * n + 1 + k, found, idx);
  }
  const uint32_t zTopRight = g_rasterToZOrder[rTopLeft + n - 1];
  for (uint32_t k = 0; k < n; k++) {  // above-right, left-most first
    const TComDataCU* found = cu->findAboveRightPuWithOffset(idx, zTopRight, k + 1);
    mark(3 * n + 1 + k, found, idx);
  }
  return count;
}

// ---------------------------------------------------------------------------------------
// Filling and substitution (H.265 8.4.4.2.2)
// ---------------------------------------------------------------------------------------

void TComPattern::fillRefSampleArray(int bitDepth, const Pel* block, int picStride, const bool* flags, int numAvailable,
                                     uint32_t unitSize, uint32_t blockSize, int* array) {
  const int N = static_cast<int>(blockSize);
  const int stride = 2 * N + 1;
  const int n = N / static_cast<int>(unitSize);
  const int numUnits = 4 * n + 1;
  const Pel* above = block - picStride;

  // With nothing to copy from, the row and column take the middle of the sample range, 128 at 8
  // bits.
  if (numAvailable == 0) {
    const int mid = 1 << (bitDepth - 1);
    for (int i = 0; i <= 2 * N; i++) {
      array[i] = mid;
      array[i * stride] = mid;
    }
    return;
  }
  if (numAvailable == numUnits) {
    array[0] = above[-1];
    for (int x = 0; x < 2 * N; x++) array[1 + x] = above[x];
    for (int y = 0; y < 2 * N; y++) array[(1 + y) * stride] = block[y * picStride - 1];
    return;
  }

  // The line in scan order: left column from the bottom up, corner, row above.
  int line[MAX_REF_LINE];
  const int u = static_cast<int>(unitSize);
  // With n = 2 and 4-sample units, units 0 to 3 start at 0, 4, 8 and 12, the one-sample corner at
  // 16, and the units above at 17, 21, 25 and 29.
  auto unitStart = [&](int k) { return k < 2 * n ? k * u : (k == 2 * n ? 2 * N : 2 * N + 1 + (k - 2 * n - 1) * u); };
  auto unitLength = [&](int k) { return k == 2 * n ? 1 : u; };
  for (int k = 0; k < numUnits; k++) {
    if (!flags[k]) continue;
    const int s = unitStart(k);
    for (int i = s; i < s + unitLength(k); i++) {
      // Index 0 is the lowest left sample, row 2N - 1, and index 2N - 1 is row 0; after the
      // corner, index 2N + 1 is column 0 above.
      if (i < 2 * N)
        line[i] = block[(2 * N - 1 - i) * picStride - 1];
      else if (i == 2 * N)
        line[i] = above[-1];
      else
        line[i] = above[i - 2 * N - 1];
    }
  }

  // Units before the first available one take its first sample; every later
  // unavailable unit takes the last sample before it.
  int first = 0;
  while (first < numUnits && !flags[first]) first++;
  // Catches a count that disagrees with the flags, which would otherwise make the next read start
  // past the end of the line.
  ALWAYS_ASSERT_MSG(first < numUnits, "%d available units counted, none flagged", numAvailable);
  const int firstValue = line[unitStart(first)];
  for (int k = 0; k < first; k++) std::fill_n(line + unitStart(k), unitLength(k), firstValue);
  // Ascending order matters: line[s - 1] may itself have been filled one step earlier, so one
  // sample spreads over a run of missing units. If the corner alone is available, the whole line
  // takes its value.
  for (int k = first + 1; k < numUnits; k++) {
    if (flags[k]) continue;
    const int s = unitStart(k);
    std::fill_n(line + s, unitLength(k), line[s - 1]);
  }

  array[0] = line[2 * N];
  for (int x = 0; x < 2 * N; x++) array[1 + x] = line[2 * N + 1 + x];
  for (int y = 0; y < 2 * N; y++) array[(1 + y) * stride] = line[2 * N - 1 - y];
}

// ---------------------------------------------------------------------------------------
// Filtering (H.265 8.4.4.2.3)
// ---------------------------------------------------------------------------------------

void TComPattern::filterLumaRefSamples(int bitDepth, bool strongSmoothing, uint32_t blockSize, const int* unfiltered,
                                       int* filtered) {
  const int N = static_cast<int>(blockSize);
  const int stride = 2 * N + 1;
  const int last = 4 * N;
  int in[MAX_REF_LINE];
  int out[MAX_REF_LINE];
  for (int i = 0; i < 2 * N; i++) in[i] = unfiltered[(2 * N - i) * stride];
  in[2 * N] = unfiltered[0];
  for (int x = 0; x < 2 * N; x++) in[2 * N + 1 + x] = unfiltered[1 + x];

  const int corner = in[2 * N];
  const int flatness = 1 << (bitDepth - 5);
  // Each side's midpoint is compared with its two ends; in[32] is left row 31 and in[96] is above
  // column 31. A corner of 100, midpoint of 132 and end of 164 give 0, so a straight ramp passes.
  const bool strong = strongSmoothing && N == 32 && std::abs(in[0] + corner - 2 * in[N]) < flatness &&
                      std::abs(in[last] + corner - 2 * in[3 * N]) < flatness;
  out[0] = in[0];
  out[last] = in[last];
  if (strong) {
    // Bi-linear between the corner and p[-1][63] (left) or p[63][-1] (above).
    out[2 * N] = corner;
    // The weights add up to 64 and rely on N being 32. With corner 100 and end 164, j = 0 gives
    // 6496 >> 6 = 101 and j = 62 gives 10464 >> 6 = 163.
    for (int j = 0; j < 63; j++) {
      out[2 * N - 1 - j] = ((63 - j) * corner + (j + 1) * in[0] + 32) >> 6;
      out[2 * N + 1 + j] = ((63 - j) * corner + (j + 1) * in[last] + 32) >> 6;
    }
  } else {
    // Writing to a separate line keeps in[i - 1] unfiltered for the next step. Neighbours 10 and
    // 40 around 20 give 92 >> 2 = 23.
    for (int i = 1; i < last; i++) out[i] = (in[i - 1] + 2 * in[i] + in[i + 1] + 2) >> 2;
  }

  filtered[0] = out[2 * N];
  for (int x = 0; x < 2 * N; x++) filtered[1 + x] = out[2 * N + 1 + x];
  for (int i = 0; i < 2 * N; i++) filtered[(2 * N - i) * stride] = out[i];
}

// ---------------------------------------------------------------------------------------
// Choice of array
// ---------------------------------------------------------------------------------------

bool TComPattern::useFilteredRefSamples(uint32_t mode, int log2BlkSize) {
  ALWAYS_ASSERT(log2BlkSize >= 2 && log2BlkSize < 7);
  ALWAYS_ASSERT(mode < static_cast<uint32_t>(NUM_INTRA_DIRECTIONS));
  if (mode == static_cast<uint32_t>(DC_IDX)) return false;
  const int m = static_cast<int>(mode);
  // Distance to the nearer of modes 26 and 10: mode 18 gives 8, mode 26 gives 0, and mode 0 gives
  // 10.
  const int dist = std::min(std::abs(m - 26), std::abs(m - 10));
  return dist > g_intraFilterThreshold[log2BlkSize - 2];
}

const int* TComPattern::getRefSamplesForMode(uint32_t mode, int log2BlkSize, const int* buffer) {
  const bool filtered = useFilteredRefSamples(mode, log2BlkSize);
  // For an 8x8 block the filtered array starts at entry 17 * 17 = 289.
  return filtered ? buffer + refArraySize(1u << log2BlkSize) : buffer;
}

const int* TComPattern::getChromaRefSamples(TextType text, uint32_t chromaSize, const int* buffer) {
  ALWAYS_ASSERT(text == TEXT_CHROMA_U || text == TEXT_CHROMA_V);
  return text == TEXT_CHROMA_U ? buffer : buffer + refArraySize(chromaSize);
}
