// Dequantisation and inverse transforms of one transform block (H.265 8.6.2 to
// 8.6.4): flat and scaling-list scaling, the 4x4 DST-VII and the 4- to 32-point
// inverse DCT as partial butterflies, transform skip and transquant bypass; also the
// significance-flag context index of residual parsing (H.265 9.3.4.2.5).
#pragma once

#include <cstdint>
#include <memory>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComRomTables.h"
#include "TLibCommon/TypeDef.h"

class TComScalingList;
class TComDataCU;

// Intra-mode value that selects the DCT for every block size (chroma and inter blocks).
static const uint32_t DCT_ONLY_MODE = 0xFFFF;

// What the transform-tree walk of an inter CU reads from the coding-unit store, for
// one component. The arrays are indexed by z-scan partition relative to the CU.
struct TransformTreeCu {
  const uint8_t* cbf = nullptr;            // bit d: coded-block flag at transform depth d
  const uint8_t* transformIdx = nullptr;   // transform depth of the partition
  const uint8_t* transformSkip = nullptr;  // transform_skip_flag of the component
  uint32_t numPartitions = 0;              // partitions of the CU
  bool transquantBypass = false;           // cu_transquant_bypass_flag
  bool isIntra = false;                    // prediction mode (selects the scaling matrices)
};

class TComTrQuant {
public:
  TComTrQuant();
  ~TComTrQuant();
  TComTrQuant(const TComTrQuant&) = delete;
  TComTrQuant& operator=(const TComTrQuant&) = delete;

  // Picture set-up: the largest transform size (the CTU width).
  void init(uint32_t maxTrSize) { m_maxTrSize = maxTrSize; }

  // Scaling tables from a scaling list (sets scaling-list mode) or flat (m = 16).
  void buildScalingDequant(const TComScalingList& scalingList);
  void fillFlatScalingTables();
  bool getUseScalingList() const { return m_scalingListEnabled; }

  // QP of the next blocks (H.265 8.6.1, ChromaArrayType 1). qp is QpY; qpBdOffset is
  // QpBdOffsetY or QpBdOffsetC; chromaQpOffset the summed PPS and slice offsets.
  void setBlockQp(int qp, bool isChroma, int qpBdOffset, int chromaQpOffset);
  int getBlockQp() const { return m_qp; }
  int getPer() const { return m_per; }
  int getRem() const { return m_rem; }

  // Residual of one square block from its levels (raster order, stride = width) into
  // residual (row stride 'stride'). mode: luma intra mode (a 4x4 block then uses the
  // DST) or DCT_ONLY_MODE. Bit depth from the coding state.
  void inverseTransformBlock(bool bypass, bool isChroma, uint32_t mode, Pel* residual, uint32_t stride,
                             const TCoeff* coeff, uint32_t width, uint32_t height, int scalingListType,
                             bool transformSkip);
  // The same with an explicit bit depth.
  void inverseTransformBlockAtDepth(int bitDepth, bool bypass, bool isChroma, uint32_t mode, Pel* residual,
                                    uint32_t stride, const TCoeff* coeff, uint32_t width, uint32_t height,
                                    int scalingListType, bool transformSkip);

  // Transform-tree walk of an inter CU for one component, from the CU size at transform
  // depth 'depth' (0 at the root); residual and coeff point at the node. Every sample of
  // the node's residual is written: nodes without a coded block read zero.
  void inverseTransformTree(const TransformTreeCu& cu, uint32_t absPartIdx, TextType text, Pel* residual,
                            uint32_t stride, uint32_t width, uint32_t height, uint32_t depth, const TCoeff* coeff);
  // The same over a coding unit of the store (a CTU store or a sub-CU view; absPartIdx
  // is the CU's first partition in its index space); residual + offset is the first
  // sample of the node, coeff the CU's coefficients of the component.
  void inverseTransformTree(TComDataCU* cu, uint32_t absPartIdx, TextType text, Pel* residual, uint32_t offset,
                            uint32_t stride, uint32_t width, uint32_t height, uint32_t depth, TCoeff* coeff);

  // Context index (before the chroma offset) of significant_coeff_flag, H.265 9.3.4.2.5.
  static int sigCtxIndex(int patternSigCtx, uint32_t scanIdx, int posX, int posY, int log2BlockSize, TextType text) {
    static const uint8_t ctxIndMap4x4[16] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8};
    if (log2BlockSize == 2) return ctxIndMap4x4[4 * posY + posX];
    if (posX + posY == 0) return 0;
    const bool luma = text == TEXT_LUMA;
    const int xP = posX & 3;
    const int yP = posY & 3;
    int cnt;
    switch (patternSigCtx) {
      case 0:
        cnt = xP + yP == 0 ? 2 : (xP + yP <= 2 ? 1 : 0);
        break;
      case 1:
        cnt = yP == 0 ? 2 : (yP == 1 ? 1 : 0);
        break;
      case 2:
        cnt = xP == 0 ? 2 : (xP == 1 ? 1 : 0);
        break;
      default:
        cnt = 2;
        break;
    }
    if (luma) {
      if ((posX >> 2) + (posY >> 2) > 0) cnt += 3;
      return cnt + (log2BlockSize == 3 ? (scanIdx == 0 ? 9 : 15) : 21);
    }
    return cnt + (log2BlockSize == 3 ? 9 : 12);
  }
  // Pattern of the right and lower neighbouring groups' coded_sub_block_flag (-1 for a
  // 4x4 block). codedGroups: one flag per 4x4 group, raster order of the group grid.
  static int calcPatternSigCtx(const uint8_t* codedGroups, uint32_t groupX, uint32_t groupY, uint32_t width,
                               uint32_t height) {
    if (width == 4 && height == 4) return -1;
    const uint32_t groupsX = width >> 2;
    const uint32_t groupsY = height >> 2;
    int right = groupX + 1 < groupsX ? (codedGroups[groupY * groupsX + groupX + 1] != 0) : 0;
    int below = groupY + 1 < groupsY ? (codedGroups[(groupY + 1) * groupsX + groupX] != 0) : 0;
    return right + (below << 1);
  }

  // The dequantisation table of [sizeId][listId][rem] (null where none exists).
  const int* getDequantTable(uint32_t sizeId, uint32_t listId, int rem) const {
    return m_dequantTables[sizeId][listId][rem];
  }

  // Scaling of the levels into out (H.265 8.6.3); exposed for tests.
  void dequantize(int bitDepth, const TCoeff* levels, TCoeff* out, uint32_t width, uint32_t height,
                  int scalingListType) const;
  // The 2D inverse transform of 16-bit-clipped coefficients (H.265 8.6.4.2); exposed for tests.
  static void inverseTransform2D(int bitDepth, uint32_t mode, const TCoeff* coeff, Pel* residual, uint32_t stride,
                                 uint32_t width, uint32_t height);
  static void inverseTransformSkip(int bitDepth, const TCoeff* coeff, Pel* residual, uint32_t stride, uint32_t width,
                                   uint32_t height);

private:
  void allocScalingTables();
  void freeScalingTables();
  // The transform-tree walk over any reader of the per-partition values (coded-block
  // flag, transform depth, transform skip).
  template <class Reader>
  void xInverseTransformTree(const Reader& cu, uint32_t numPartitions, bool bypass, bool isIntra, uint32_t absPartIdx,
                             TextType text, Pel* residual, uint32_t stride, uint32_t width, uint32_t height,
                             uint32_t depth, const TCoeff* coeff);
  // One matrix from its coefficients (4x4 or 8x8 grid in raster order, upsampled for
  // 16x16 and 32x32) and, for 16x16 and 32x32, its DC value.
  void xSetScalingMatrix(uint32_t sizeId, uint32_t listId, const int* coef, int dc);

  std::unique_ptr<int[]> m_dequantStorage;  // every dequantisation table, one block

  static const int MAX_TU_COEFFS = 64 * 64;
  static const int SCALING_LIST_REM_NUM = 6;  // qP % 6

  int m_qp = 0;
  int m_per = 0;
  int m_rem = 0;
  uint32_t m_maxTrSize = 32;
  bool m_scalingListEnabled = false;
  std::unique_ptr<TCoeff[]> m_coeffBuf;
  // [sizeId][listId][rem]; the inter luma 32x32 entries alias the second 32x32 list.
  int* m_dequantTables[SCALING_LIST_SIZE_NUM][SCALING_LIST_NUM][SCALING_LIST_REM_NUM];
};
