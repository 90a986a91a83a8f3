// Dequantisation and inverse transforms (H.265 8.6.2 to 8.6.4).
#include "TLibCommon/TComTrQuant.h"

#include <algorithm>
#include <cstring>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComScalingList.h"

namespace {

// Saturates to the signed 16-bit range; the 64-bit argument lets callers pass products that would
// overflow int.
inline int clip16(int64_t v) {
  return v < -32768 ? -32768 : (v > 32767 ? 32767 : static_cast<int>(v));
}

// Counts trailing zero bits, which is the logarithm only for a power of two: 16 gives 4. Zero is
// not allowed, as the builtin is undefined for it.
inline int log2Size(uint32_t size) {
  return __builtin_ctz(size);
}

// Sizes of the dequantisation tables: coefficients per table and tables per size.
uint32_t tableEntries(int remCount) {
  // The sum covers the same tables as the loops of allocScalingTables; change both together, or
  // the pointers run past the block.
  uint32_t total = 0;
  for (int sizeId = 0; sizeId < SCALING_LIST_SIZE_NUM; sizeId++)
    total += g_scalingListMatrixCount[sizeId] * remCount * g_scalingListCoefNum[sizeId];
  return total;
}

}  // namespace

// The table pointers have no initializer of their own, so allocScalingTables must set every one of
// them here.
TComTrQuant::TComTrQuant() : m_coeffBuf(new TCoeff[MAX_TU_COEFFS]()) {
  allocScalingTables();
}

TComTrQuant::~TComTrQuant() {
  m_coeffBuf.reset();
  freeScalingTables();
}

// Cuts one zeroed block into consecutive tables by moving a pointer along it. Combinations without
// a matrix get null, which dequantize checks for.
void TComTrQuant::allocScalingTables() {
  m_dequantStorage.reset(new int[tableEntries(SCALING_LIST_REM_NUM)]());
  int* next = m_dequantStorage.get();
  for (int sizeId = 0; sizeId < SCALING_LIST_SIZE_NUM; sizeId++) {
    for (int listId = 0; listId < SCALING_LIST_NUM; listId++) {
      for (int rem = 0; rem < SCALING_LIST_REM_NUM; rem++) {
        if (static_cast<uint32_t>(listId) < g_scalingListMatrixCount[sizeId]) {
          m_dequantTables[sizeId][listId][rem] = next;
          next += g_scalingListCoefNum[sizeId];
        } else {
          m_dequantTables[sizeId][listId][rem] = nullptr;
        }
      }
    }
  }
  // Inter luma 32x32 blocks (list 3) use the second coded 32x32 matrix.
  for (int rem = 0; rem < SCALING_LIST_REM_NUM; rem++) m_dequantTables[3][3][rem] = m_dequantTables[3][1][rem];
}

// The pointers refer into the storage, so they are cleared along with it and none is left
// dangling.
void TComTrQuant::freeScalingTables() {
  for (auto& bySize : m_dequantTables)
    for (auto& byList : bySize)
      for (auto& table : byList) table = nullptr;
  m_dequantStorage.reset();
}

// Fills each table with the scale times 16, the flat matrix value, and turns scaling-list mode
// off. In that mode dequantize calls the flat kernel and does not read the tables.
void TComTrQuant::fillFlatScalingTables() {
  for (int sizeId = 0; sizeId < SCALING_LIST_SIZE_NUM; sizeId++) {
    for (uint32_t listId = 0; listId < g_scalingListMatrixCount[sizeId]; listId++) {
      for (int rem = 0; rem < SCALING_LIST_REM_NUM; rem++) {
        std::fill_n(m_dequantTables[sizeId][listId][rem], g_scalingListCoefNum[sizeId], g_levelScale[rem] << 4);
      }
    }
  }
  m_scalingListEnabled = false;
}

void TComTrQuant::buildScalingDequant(const TComScalingList& scalingList) {
  for (uint32_t sizeId = 0; sizeId < static_cast<uint32_t>(SCALING_LIST_SIZE_NUM); sizeId++)
    for (uint32_t listId = 0; listId < g_scalingListMatrixCount[sizeId]; listId++)
      xSetScalingMatrix(sizeId, listId, scalingList.getScalingListAddress(sizeId, listId),
                        scalingList.getScalingListDC(sizeId, listId));
  // Set only once the tables are filled, since from here on dequantize reads them.
  m_scalingListEnabled = true;
}

// Builds the six tables of one matrix, one for each QP remainder, so that dequantize needs a
// single multiplication per coefficient and leaves only the shift by m_per.
void TComTrQuant::xSetScalingMatrix(uint32_t sizeId, uint32_t listId, const int* coef, int dc) {
  ALWAYS_ASSERT(sizeId < static_cast<uint32_t>(SCALING_LIST_SIZE_NUM));
  ALWAYS_ASSERT(listId < g_scalingListMatrixCount[sizeId]);
  const uint32_t n = g_scalingListBlockSize[sizeId];
  const uint32_t c = std::min<uint32_t>(n, 8);
  // Matrices hold at most 8x8 coefficients, so larger blocks repeat each one ratio times in both
  // directions. For 32x32 the ratio is 4, and the entry at x 13, y 5 takes coefficient 8 * 1 + 3 =
  // 11.
  const uint32_t ratio = n / c;
  for (int rem = 0; rem < SCALING_LIST_REM_NUM; rem++) {
    int* table = m_dequantTables[sizeId][listId][rem];
    const int scale = g_levelScale[rem];
    for (uint32_t y = 0; y < n; y++)
      for (uint32_t x = 0; x < n; x++) table[y * n + x] = scale * coef[c * (y / ratio) + x / ratio];
    // The DC value replaces only the top left entry; its neighbours keep the repeated coefficient.
    // It must come after the fill, which writes that entry too.
    if (ratio > 1) table[0] = scale * dc;
  }
}

// Sets the QP state that dequantize uses until the next call, so it must run before the blocks it
// applies to.
void TComTrQuant::setBlockQp(int qp, bool isChroma, int qpBdOffset, int chromaQpOffset) {
  if (isChroma) {
    int qPi = Clip3(-qpBdOffset, 57, qp + chromaQpOffset);
    // Negative values bypass the map, which is indexed from 0. With a bit-depth offset of 12, a
    // qPi of -3 goes straight to QP 9.
    if (qPi >= 0) qPi = g_chromaQpMap[qPi];
    m_qp = qPi + qpBdOffset;
  } else {
    m_qp = qp + qpBdOffset;
  }
  // Qp'Y = QpY + QpBdOffsetY with QpY in -QpBdOffsetY..51; slice and cu_qp_delta
  // parsing keep it there, this guards the scale tables.
  ALWAYS_ASSERT_MSG(m_qp >= 0 && m_qp <= 51 + qpBdOffset, "block QP %d outside 0..%d", m_qp, 51 + qpBdOffset);
  // Each 6 QP steps double the scale, so the quotient becomes a shift and the remainder selects
  // the table. QP 22 gives 3 and 4.
  m_per = m_qp / 6;
  m_rem = m_qp % 6;
}

// Scales the levels with rounding and clips the results to 16 bits, the range that the inverse
// transforms expect. The scale comes from the last setBlockQp call, and from the tables only in
// scaling-list mode.
void TComTrQuant::dequantize(int bitDepth, const TCoeff* levels, TCoeff* out, uint32_t width, uint32_t height,
                             int scalingListType) const {
  // A larger block is scaled as one of the maximum size, so only that many coefficients are read
  // and written.
  if (width > m_maxTrSize) {
    width = m_maxTrSize;
    height = m_maxTrSize;
  }
  const int log2 = log2Size(width);
  const int g = log2 + bitDepth - 9;  // bdShift of H.265 8.6.3 minus 4 (log2(m) for flat m = 16)
  const uint32_t count = width * height;
  if (!m_scalingListEnabled) {
    g_kernels.dequantFlat(levels, out, static_cast<int>(count), g_levelScale[m_rem] << m_per, g);
    return;
  }
  // Table entries include the matrix factor, nominally 16, so the shift is 4 larger than in the
  // flat case. An 8-bit 4x4 block has g = 2 + 8 - 9 = 1 and s = 5.
  const int s = g + 4;
  const int* table = m_dequantTables[log2 - 2][scalingListType][m_rem];
  ALWAYS_ASSERT_MSG(table != nullptr, "no scaling matrix %d for %ux%u blocks", scalingListType, width, height);
  // The QP shift and the normalising shift are merged into one. With s = 5, m_per 3 leaves a right
  // shift by 2 with rounding term 2.
  if (m_per < s) {
    const int shift = s - m_per;
    const int64_t add = int64_t(1) << (shift - 1);
    for (uint32_t n = 0; n < count; n++) {
      const int64_t level = Clip3(-32768, 32767, levels[n]);
      out[n] = clip16((level * table[n] + add) >> shift);
    }
  } else {
    // Here the QP shift is at least as large as s, so nothing is rounded: m_per 6 with s = 5
    // multiplies by 2. A multiplication also handles negative levels, which a left shift might
    // not.
    const int64_t mult = int64_t(1) << (m_per - s);
    for (uint32_t n = 0; n < count; n++) {
      const int64_t level = Clip3(-32768, 32767, levels[n]);
      out[n] = clip16(level * table[n] * mult);
    }
  }
}

void TComTrQuant::inverseTransform2D(int bitDepth, uint32_t mode, const TCoeff* coeff, Pel* residual, uint32_t stride,
                                     uint32_t width, uint32_t height) {
  ALWAYS_ASSERT(width == height);
  // Shift of the second stage, 12 for 8-bit and 10 for 10-bit video.
  const int shift2 = 20 - bitDepth;
  int kind = 0;
  switch (width) {
    case 4:
      // Only 4x4 blocks depend on mode; larger sizes take the DCT whatever it says.
      kind = mode != DCT_ONLY_MODE ? TComKernels::TRANSFORM_DST4 : TComKernels::TRANSFORM_DCT4;
      break;
    case 8:
      kind = TComKernels::TRANSFORM_DCT8;
      break;
    case 16:
      kind = TComKernels::TRANSFORM_DCT16;
      break;
    case 32:
      kind = TComKernels::TRANSFORM_DCT32;
      break;
    default:
      ALWAYS_ASSERT_MSG(false, "no inverse transform of size %u", width);
  }
  g_kernels.invTransform[kind](coeff, residual, static_cast<int>(stride), shift2);
}

void TComTrQuant::inverseTransformSkip(int bitDepth, const TCoeff* coeff, Pel* residual, uint32_t stride,
                                       uint32_t width, uint32_t height) {
  ALWAYS_ASSERT(width == height);
  // 13 - bitDepth for 4x4: the d << 7 of transform skip followed by the bdShift of
  // 20 - bitDepth.
  const int shift = 15 - log2Size(width) - bitDepth;
  // For an 8-bit 4x4 block the shift is 15 - 2 - 8 = 5, so a coefficient of 100 becomes (100 + 16)
  // >> 5 = 3. The rounding term needs a positive shift.
  if (shift > 0) {
    const int add = 1 << (shift - 1);
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++)
        residual[y * stride + x] = static_cast<Pel>(clip16((coeff[y * width + x] + add) >> shift));
  } else {
    // Large blocks at high bit depths bring the shift to zero or below: 32x32 at 12 bits gives -2,
    // hence a factor of 4.
    const int64_t mult = int64_t(1) << -shift;
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++)
        residual[y * stride + x] = static_cast<Pel>(clip16(coeff[y * width + x] * mult));
  }
}

// Takes the bit depth from the global coding state, which must therefore be set before this call.
void TComTrQuant::inverseTransformBlock(bool bypass, bool isChroma, uint32_t mode, Pel* residual, uint32_t stride,
                                        const TCoeff* coeff, uint32_t width, uint32_t height, int scalingListType,
                                        bool transformSkip) {
  inverseTransformBlockAtDepth(isChroma ? g_chromaBitDepth : g_lumaBitDepth, bypass, isChroma, mode, residual, stride,
                               coeff, width, height, scalingListType, transformSkip);
}

void TComTrQuant::inverseTransformBlockAtDepth(int bitDepth, bool bypass, bool isChroma, uint32_t mode, Pel* residual,
                                               uint32_t stride, const TCoeff* coeff, uint32_t width, uint32_t height,
                                               int scalingListType, bool transformSkip) {
  // Bypass returns before the size checks, the scaling and the transforms, so it depends on
  // neither the QP nor the tables.
  if (bypass) {
    // Lossless: the residual is the level itself (its low 16 bits).
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++)
        residual[y * stride + x] = static_cast<Pel>(static_cast<uint16_t>(coeff[y * width + x]));
    return;
  }
  ALWAYS_ASSERT_MSG(width == height && (width == 4 || width == 8 || width == 16 || width == 32),
                    "transform block %ux%u", width, height);
  ALWAYS_ASSERT(scalingListType >= 0 && scalingListType < SCALING_LIST_NUM);
  // The scaled coefficients go into the member buffer, which the next block overwrites, so one
  // object cannot serve two threads at once.
  dequantize(bitDepth, coeff, m_coeffBuf.get(), width, height, scalingListType);
  if (transformSkip)
    inverseTransformSkip(bitDepth, m_coeffBuf.get(), residual, stride, width, height);
  else
    inverseTransform2D(bitDepth, isChroma ? DCT_ONLY_MODE : mode, m_coeffBuf.get(), residual, stride, width, height);
}

namespace {
// What the tree walk reads, from plain arrays.
struct TreeArrays {
  const TransformTreeCu& cu;
  // One byte holds the flags of all depths: the value 5 means coded at depths 0 and 2 but not at
  // depth 1.
  bool cbf(uint32_t idx, uint32_t depth) const { return ((cu.cbf[idx] >> depth) & 1) != 0; }
  uint32_t trIdx(uint32_t idx) const { return cu.transformIdx[idx]; }
  bool skip(uint32_t idx) const { return cu.transformSkip[idx] != 0; }
};

// The same from the coding-unit store, for one component.
struct TreeOfCu {
  const TComDataCU& cu;
  TextType text;
  bool cbf(uint32_t idx, uint32_t depth) const { return cu.getCbf(idx, text, depth) != 0; }
  uint32_t trIdx(uint32_t idx) const { return cu.getTransformIdx(idx); }
  bool skip(uint32_t idx) const { return cu.getTransformSkip(idx, text) != 0; }
};
}  // namespace

// Descends from a node to its leaves, writing the residual of each. Partition index, residual
// position and coefficient pointer advance together at each split, so all three must describe the
// same node on entry.
template <class Reader>
void TComTrQuant::xInverseTransformTree(const Reader& cu, uint32_t numPartitions, bool bypass, bool isIntra,
                                        uint32_t absPartIdx, TextType text, Pel* residual, uint32_t stride,
                                        uint32_t width, uint32_t height, uint32_t depth, const TCoeff* coeff) {
  const bool isChroma = text != TEXT_LUMA;
  const bool leaf = depth == cu.trIdx(absPartIdx);
  if (leaf && isChroma && width == 2) {
    // The luma block is 4x4: one 4x4 chroma block covers the four siblings; the first of
    // them decodes it from the coefficients stored with it.
    ALWAYS_ASSERT(depth > 0);
    // Counts the partitions of the parent node, so the remainder tells which sibling this is. In a
    // CU of 4 partitions at depth 1 it is 4: index 0 goes on, and 1 to 3 return.
    const uint32_t parentParts = numPartitions >> (2 * (depth - 1));
    if (absPartIdx % parentParts != 0) return;
    // The block is widened before the flag test, so that an uncoded one also clears the full 4x4
    // area; the siblings that returned write nothing.
    width <<= 1;
    height <<= 1;
  }
  // The flag is tested at inner nodes too: a clear one zeroes the whole area and ends the descent,
  // so a coded leaf needs the flag set at every depth above it.
  if (!cu.cbf(absPartIdx, depth)) {
    // No residual below this node: its area of the residual reads zero.
    for (uint32_t y = 0; y < height; y++) std::memset(residual + y * stride, 0, width * sizeof(Pel));
    return;
  }
  if (leaf) {
    // Lists 0 to 2 serve intra and 3 to 5 inter blocks, with the component choosing among the
    // three.
    const int scalingListType = (isIntra ? 0 : 3) + g_textTypeToScalingListOffset[text];
    ALWAYS_ASSERT(scalingListType < SCALING_LIST_NUM);
    // The mode is fixed to DCT_ONLY_MODE, so 4x4 luma leaves of the tree use the DCT as well.
    inverseTransformBlock(bypass, isChroma, DCT_ONLY_MODE, residual, stride, coeff, width, height, scalingListType,
                          cu.skip(absPartIdx));
    return;
  }
  // Splitting a smaller node would give luma blocks below 4x4 or chroma blocks below 2x2.
  ALWAYS_ASSERT(width >= (isChroma ? 4u : 8u));
  const uint32_t partStep = numPartitions >> (2 * (depth + 1));
  // Coefficients are stored child after child, not in rows of the parent: a 32x32 node advances by
  // 256 for each child. Partitions advance by a quarter as well, 16 for a node of 64.
  const uint32_t coeffStep = (width * height) >> 2;
  const uint32_t halfW = width >> 1;
  const uint32_t halfH = height >> 1;
  for (uint32_t q = 0; q < 4; q++) {
    // Bit 0 of q moves right and bit 1 moves down, which is the z-scan order of the partitions and
    // coefficients.
    Pel* res = residual + (q & 1) * halfW + (q >> 1) * halfH * stride;
    xInverseTransformTree(cu, numPartitions, bypass, isIntra, absPartIdx + q * partStep, text, res, stride, halfW,
                          halfH, depth + 1, coeff + q * coeffStep);
  }
}

void TComTrQuant::inverseTransformTree(const TransformTreeCu& cu, uint32_t absPartIdx, TextType text, Pel* residual,
                                       uint32_t stride, uint32_t width, uint32_t height, uint32_t depth,
                                       const TCoeff* coeff) {
  xInverseTransformTree(TreeArrays{cu}, cu.numPartitions, cu.transquantBypass, cu.isIntra, absPartIdx, text, residual,
                        stride, width, height, depth, coeff);
}

void TComTrQuant::inverseTransformTree(TComDataCU* cu, uint32_t absPartIdx, TextType text, Pel* residual,
                                       uint32_t offset, uint32_t stride, uint32_t width, uint32_t height,
                                       uint32_t depth, TCoeff* coeff) {
  // Partition indices stay those of the store (CU-aligned, so the first-sibling test
  // of 4x4 chroma holds); the CU covers the partitions of its quadtree depth.
  const uint32_t numPartitions = cu->getNumPartInCtu() >> (2 * cu->getDepth(absPartIdx));
  xInverseTransformTree(TreeOfCu{*cu, text}, numPartitions, cu->getCUTransquantBypass(absPartIdx),
                        cu->isIntra(absPartIdx), absPartIdx, text, residual + offset, stride, width, height, depth,
                        coeff);
}
