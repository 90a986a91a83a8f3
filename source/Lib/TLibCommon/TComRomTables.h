// Constant tables of the transform, quantisation, chroma QP mapping, scaling lists and
// residual coding (read-only).
#pragma once

#include <cstdint>

// Inverse-transform matrices (H.265 8.6.4.2 transMatrix); the 4-, 8- and 16-point
// matrices are rows 8k, 4k and 2k of the 32-point one, first N columns.
extern const int16_t (&g_dctMatrix4)[4][4];
extern const int16_t (&g_dctMatrix8)[8][8];
extern const int16_t (&g_dctMatrix16)[16][16];
extern const int16_t (&g_dctMatrix32)[32][32];
// 4x4 DST-VII matrix of intra luma blocks.
extern const int16_t g_dstMatrix4[4][4];

// QpC as a function of qPi for 4:2:0 (H.265 Table 8-10), qPi 0..57.
static const int CHROMA_QP_MAP_SIZE = 58;
extern const uint8_t (&g_chromaQpMap)[CHROMA_QP_MAP_SIZE];

// TextType -> component index (luma 0, Cb 1, Cr 2; joint chroma counts as Cb).
extern const uint8_t g_textTypeToIdx[4];
// Z-scan offset of the second prediction unit, in sixteenths of the CU, by part size.
extern const int g_partSizeOffset[8];
// levelScale by qP % 6.
extern const int g_levelScale[6];

// Default scaling lists (H.265 Tables 7-5 and 7-6), raster order.
extern const int g_defaultScalingList4x4[16];
extern const int g_defaultScalingListIntra8x8[64];
extern const int g_defaultScalingListInter8x8[64];
static const int SCALING_LIST_SIZE_NUM = 4;
static const int SCALING_LIST_NUM = 6;
extern const uint32_t g_scalingListCoefNum[SCALING_LIST_SIZE_NUM];
extern const uint32_t g_scalingListBlockSize[SCALING_LIST_SIZE_NUM];
extern const uint32_t g_scalingListMatrixCount[SCALING_LIST_SIZE_NUM];
// Added to the component's list index: intra +0, inter +3; indexed by TextType.
extern const int g_textTypeToScalingListOffset[4];

// Order of the four 4x4 groups of an 8x8 block per scan type.
extern const uint32_t g_coeffGroupScan8x8[3][4];
// Position before the suffix, by last_sig_coeff_x/y_prefix (H.265 7.4.9.11).
extern const uint32_t g_lastPosGroupMin[10];
// sig_coeff_flag context increments inside a 4x4 group (H.265 9.3.4.2.5), by position
// 4 yP + xP in the group: rows 0..3 by the pattern of the coded right (1) and lower (2)
// neighbouring groups (sigCtx before the offsets of the group and the block size), row 4
// the whole sigCtx of a 4x4 block.
extern const uint8_t g_sigCtxInGroup[5][16];
