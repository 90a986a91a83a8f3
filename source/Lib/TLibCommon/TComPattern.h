// Intra reference samples of a transform block, taken from the reconstructed picture
// around it (H.265 8.4.4.2.1 to 8.4.4.2.3): neighbour availability per minimum unit,
// substitution of unavailable samples, and the filtered luma copy ([1 2 1] or the
// bi-linear strong smoothing of 32x32 blocks).
//
// Reference-sample array of an N x N block: (2N + 1) x (2N + 1) int entries in rows of
// 2N + 1, of which only the first row and the first column are used:
//   [0][0]          the corner p[-1][-1]
//   [0][1 .. 2N]    the row above, p[0 .. 2N-1][-1] (above and above-right)
//   [1 .. 2N][0]    the left column, p[-1][0 .. 2N-1] (left and below-left)
// The predictors address an array from its entry [1][1] (the block's top-left sample):
// the above neighbour of column x is at offset x - (2N + 1), the left neighbour of row y
// at y * (2N + 1) - 1.
//
// Layout in the prediction engine's buffer: luma, the unfiltered array at offset 0 and
// the filtered one right behind it; chroma, the Cb array at offset 0 and the Cr array
// behind it. Every build serves only the prediction that follows it.
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TypeDef.h"

class TComDataCU;

// Units of a block side, at most: a 64x64 luma block of 4x4 units.
static const int MAX_REF_UNITS_PER_SIDE = MAX_CU_SIZE / 4;
// Availability flags of one block: below-left, left, corner, above, above-right.
static const int MAX_REF_UNIT_FLAGS = 4 * MAX_REF_UNITS_PER_SIDE + 1;

class TComPattern {
public:
  // Entries of the reference-sample array of an N x N block.
  static uint32_t refArraySize(uint32_t blockSize) { return (2 * blockSize + 1) * (2 * blockSize + 1); }

  // Builds both luma arrays of the transform block at partition absPartIdx of cu (a CU
  // view; the index is relative to it), of the CU's size shifted right by trDepth. The
  // buffer holds bufferStride x bufferHeight entries. Both out-flags become true.
  static void buildLumaRefSamples(const TComDataCU* cu, uint32_t absPartIdx, uint32_t trDepth, int* buffer,
                                  int bufferStride, int bufferHeight, bool& outAbove, bool& outLeft);
  // The same for the Cb and Cr arrays of the block's chroma counterpart (half size).
  static void buildChromaRefSamples(const TComDataCU* cu, uint32_t absPartIdx, uint32_t trDepth, int* buffer,
                                    int bufferStride, int bufferHeight, bool& outAbove, bool& outLeft);

  // The luma array (entry [0][0]) that intra mode `mode` of a block of 2^log2BlkSize
  // uses: unfiltered for DC and for directions close to horizontal or vertical, else
  // filtered.
  static const int* getRefSamplesForMode(uint32_t mode, int log2BlkSize, const int* buffer);
  static bool useFilteredRefSamples(uint32_t mode, int log2BlkSize);
  // The Cb or Cr array (entry [0][0]) of a chroma block of chromaSize.
  static const int* getChromaRefSamples(TextType text, uint32_t chromaSize, const int* buffer);

  // ---- stages of a build, usable on their own ----

  // Availability of the 4n + 1 units around an N x N block (n = N / unitSize units a
  // side) whose top-left minimum unit has z-index zIdxInCtu in cu's CTU, in scan order:
  // [0, n) below-left from the bottom up, [n, 2n) left from the bottom up, 2n the
  // corner, [2n+1, 3n] above from left to right, [3n+1, 4n] above-right. A unit counts
  // when its CU is reachable under the slice and tile restrictions, is decoded, lies
  // inside the picture and, with constrained intra prediction, is intra coded.
  // Returns the number of available units.
  static int deriveNeighbourFlags(const TComDataCU* cu, uint32_t zIdxInCtu, uint32_t unitsPerSide,
                                  bool flags[MAX_REF_UNIT_FLAGS]);
  // Fills the first row and column of one array for an N x N block whose top-left
  // sample is at `block` in a picture plane of row stride picStride, with the
  // availability flags above (units of unitSize samples) and H.265's substitution of the
  // unavailable samples.
  static void fillRefSampleArray(int bitDepth, const Pel* block, int picStride, const bool* flags, int numAvailable,
                                 uint32_t unitSize, uint32_t blockSize, int* array);
  // Writes the filtered copy of an unfiltered luma array: the [1 2 1] filter, or the
  // bi-linear interpolation between the corner and the far ends when strongSmoothing is
  // allowed, the block is 32x32 and both sides are flat enough.
  static void filterLumaRefSamples(int bitDepth, bool strongSmoothing, uint32_t blockSize, const int* unfiltered,
                                   int* filtered);

private:
  static void xBuildRefSamples(const TComDataCU* cu, uint32_t absPartIdx, uint32_t trDepth, bool isLuma, int* buffer,
                               int bufferStride, int bufferHeight);
};
