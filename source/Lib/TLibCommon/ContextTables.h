// Context counts and init values of the CABAC context sets of slice data.
//
// Every init table is [3][n]: row 0 for B slices (H.265 initType 2), row 1 for P slices
// (initType 1), row 2 for I slices (initType 0). The I row of an element that only occurs
// in P and B slices holds 154 and is never used. The H.265 values are those of 9.3.2.2.
#pragma once

#include <cstdint>

static const uint32_t MAX_NUM_CTX_MOD = 512;  // contexts in one parser's pool
static const uint32_t NUM_CTX_INIT_ROWS = 3;  // B, P, I

// Contexts per set, in pool order.
static const uint32_t NUM_SPLIT_CU_FLAG_CTX = 3;
static const uint32_t NUM_CU_SKIP_FLAG_CTX = 3;
static const uint32_t NUM_SKIP_INTRA_FLAG_CTX = 1;  // depth intra skip flag
static const uint32_t NUM_SKIP_INTRA_MODE_CTX = 1;  // depth intra skip mode, first bin
static const uint32_t NUM_MERGE_FLAG_CTX = 1;
static const uint32_t NUM_MERGE_IDX_CTX = 1;
static const uint32_t NUM_IV_RES_PRED_WEIGHT_IDX_CTX = 3;
static const uint32_t NUM_ILLU_COMP_FLAG_CTX = 1;
static const uint32_t NUM_PART_MODE_CTX = 4;  // the 4th serves the AMP bin
static const uint32_t NUM_PRED_MODE_FLAG_CTX = 1;
static const uint32_t NUM_PREV_INTRA_LUMA_PRED_FLAG_CTX = 1;
static const uint32_t NUM_INTRA_CHROMA_PRED_MODE_CTX = 1;
static const uint32_t NUM_CU_QP_DELTA_ABS_CTX = 2;
static const uint32_t NUM_INTER_PRED_IDC_CTX = 5;
static const uint32_t NUM_REF_IDX_CTX = 2;
static const uint32_t NUM_MVD_CTX = 2;         // abs_mvd_greater0_flag, abs_mvd_greater1_flag
static const uint32_t NUM_CBF_ROW_LENGTH = 4;  // row 0 cbf_luma (2 used), row 1 cbf_cb/cbf_cr (4)
static const uint32_t NUM_CBF_LUMA_CTX = 2;
static const uint32_t NUM_CBF_CHROMA_CTX = 4;
static const uint32_t NUM_CBF_CTX = 2 * NUM_CBF_ROW_LENGTH;
static const uint32_t NUM_SPLIT_TRANSFORM_FLAG_CTX = 3;
static const uint32_t NUM_RQT_ROOT_CBF_CTX = 1;
static const uint32_t NUM_CODED_SUB_BLOCK_FLAG_ROW_LENGTH = 2;  // row 0 luma, row 1 chroma
static const uint32_t NUM_CODED_SUB_BLOCK_FLAG_CTX = 2 * NUM_CODED_SUB_BLOCK_FLAG_ROW_LENGTH;
static const uint32_t NUM_SIG_COEFF_FLAG_CTX_LUMA = 27;  // chroma contexts follow the luma ones
static const uint32_t NUM_SIG_COEFF_FLAG_CTX_CHROMA = 15;
static const uint32_t NUM_SIG_COEFF_FLAG_CTX = NUM_SIG_COEFF_FLAG_CTX_LUMA + NUM_SIG_COEFF_FLAG_CTX_CHROMA;
static const uint32_t NUM_LAST_SIG_COEFF_PREFIX_ROW_LENGTH = 15;  // row 0 luma, row 1 chroma
static const uint32_t NUM_LAST_SIG_COEFF_PREFIX_CTX_LUMA = 15;
static const uint32_t NUM_LAST_SIG_COEFF_PREFIX_CTX_CHROMA = 3;
static const uint32_t NUM_LAST_SIG_COEFF_PREFIX_CTX =
    NUM_LAST_SIG_COEFF_PREFIX_CTX_LUMA + NUM_LAST_SIG_COEFF_PREFIX_CTX_CHROMA;
static const uint32_t NUM_GREATER1_FLAG_CTX_LUMA = 16;  // chroma contexts follow the luma ones
static const uint32_t NUM_GREATER1_FLAG_CTX_CHROMA = 8;
static const uint32_t NUM_GREATER1_FLAG_CTX = NUM_GREATER1_FLAG_CTX_LUMA + NUM_GREATER1_FLAG_CTX_CHROMA;
static const uint32_t NUM_GREATER2_FLAG_CTX_LUMA = 4;  // chroma contexts follow the luma ones
static const uint32_t NUM_GREATER2_FLAG_CTX_CHROMA = 2;
static const uint32_t NUM_GREATER2_FLAG_CTX = NUM_GREATER2_FLAG_CTX_LUMA + NUM_GREATER2_FLAG_CTX_CHROMA;
static const uint32_t NUM_MVP_FLAG_CTX = 1;
static const uint32_t NUM_SAO_MERGE_FLAG_CTX = 1;  // sao_merge_left_flag and sao_merge_up_flag
static const uint32_t NUM_SAO_TYPE_IDX_CTX = 1;
static const uint32_t NUM_TRANSFORM_SKIP_FLAG_ROW_LENGTH = 1;  // row 0 luma, row 1 chroma
static const uint32_t NUM_TRANSFORM_SKIP_FLAG_CTX = 2 * NUM_TRANSFORM_SKIP_FLAG_ROW_LENGTH;
static const uint32_t NUM_CU_TRANSQUANT_BYPASS_FLAG_CTX = 1;
static const uint32_t NUM_DEPTH_INTRA_MODE_CTX = 1;      // contour versus wedgelet
static const uint32_t NUM_DEPTH_DC_FLAG_CTX = 1;         // depth DC offsets present
static const uint32_t NUM_DEPTH_DC_ABS_CTX = 1;          // DC offset magnitude, prefix bins
static const uint32_t NUM_NOT_DEPTH_INTRA_FLAG_CTX = 1;  // depth intra mode absent
static const uint32_t NUM_SDC_FLAG_CTX = 1;
static const uint32_t NUM_DBBP_FLAG_CTX = 1;

extern const uint8_t INIT_SPLIT_CU_FLAG[NUM_CTX_INIT_ROWS][NUM_SPLIT_CU_FLAG_CTX];
extern const uint8_t INIT_CU_SKIP_FLAG[NUM_CTX_INIT_ROWS][NUM_CU_SKIP_FLAG_CTX];
extern const uint8_t INIT_SKIP_INTRA_FLAG[NUM_CTX_INIT_ROWS][NUM_SKIP_INTRA_FLAG_CTX];
extern const uint8_t INIT_SKIP_INTRA_MODE[NUM_CTX_INIT_ROWS][NUM_SKIP_INTRA_MODE_CTX];
extern const uint8_t INIT_MERGE_FLAG[NUM_CTX_INIT_ROWS][NUM_MERGE_FLAG_CTX];
extern const uint8_t INIT_MERGE_IDX[NUM_CTX_INIT_ROWS][NUM_MERGE_IDX_CTX];
extern const uint8_t INIT_IV_RES_PRED_WEIGHT_IDX[NUM_CTX_INIT_ROWS][NUM_IV_RES_PRED_WEIGHT_IDX_CTX];
extern const uint8_t INIT_ILLU_COMP_FLAG[NUM_CTX_INIT_ROWS][NUM_ILLU_COMP_FLAG_CTX];
extern const uint8_t INIT_PART_MODE[NUM_CTX_INIT_ROWS][NUM_PART_MODE_CTX];
extern const uint8_t INIT_PRED_MODE_FLAG[NUM_CTX_INIT_ROWS][NUM_PRED_MODE_FLAG_CTX];
extern const uint8_t INIT_PREV_INTRA_LUMA_PRED_FLAG[NUM_CTX_INIT_ROWS][NUM_PREV_INTRA_LUMA_PRED_FLAG_CTX];
extern const uint8_t INIT_INTRA_CHROMA_PRED_MODE[NUM_CTX_INIT_ROWS][NUM_INTRA_CHROMA_PRED_MODE_CTX];
extern const uint8_t INIT_CU_QP_DELTA_ABS[NUM_CTX_INIT_ROWS][NUM_CU_QP_DELTA_ABS_CTX];
extern const uint8_t INIT_INTER_PRED_IDC[NUM_CTX_INIT_ROWS][NUM_INTER_PRED_IDC_CTX];
extern const uint8_t INIT_REF_IDX[NUM_CTX_INIT_ROWS][NUM_REF_IDX_CTX];
extern const uint8_t INIT_MVD[NUM_CTX_INIT_ROWS][NUM_MVD_CTX];
extern const uint8_t INIT_CBF[NUM_CTX_INIT_ROWS][NUM_CBF_CTX];
extern const uint8_t INIT_SPLIT_TRANSFORM_FLAG[NUM_CTX_INIT_ROWS][NUM_SPLIT_TRANSFORM_FLAG_CTX];
extern const uint8_t INIT_RQT_ROOT_CBF[NUM_CTX_INIT_ROWS][NUM_RQT_ROOT_CBF_CTX];
extern const uint8_t INIT_CODED_SUB_BLOCK_FLAG[NUM_CTX_INIT_ROWS][NUM_CODED_SUB_BLOCK_FLAG_CTX];
extern const uint8_t INIT_SIG_COEFF_FLAG[NUM_CTX_INIT_ROWS][NUM_SIG_COEFF_FLAG_CTX];
extern const uint8_t INIT_LAST_SIG_COEFF_X_PREFIX[NUM_CTX_INIT_ROWS][NUM_LAST_SIG_COEFF_PREFIX_CTX];
extern const uint8_t INIT_LAST_SIG_COEFF_Y_PREFIX[NUM_CTX_INIT_ROWS][NUM_LAST_SIG_COEFF_PREFIX_CTX];
extern const uint8_t INIT_GREATER1_FLAG[NUM_CTX_INIT_ROWS][NUM_GREATER1_FLAG_CTX];
extern const uint8_t INIT_GREATER2_FLAG[NUM_CTX_INIT_ROWS][NUM_GREATER2_FLAG_CTX];
extern const uint8_t INIT_MVP_FLAG[NUM_CTX_INIT_ROWS][NUM_MVP_FLAG_CTX];
extern const uint8_t INIT_SAO_MERGE_FLAG[NUM_CTX_INIT_ROWS][NUM_SAO_MERGE_FLAG_CTX];
extern const uint8_t INIT_SAO_TYPE_IDX[NUM_CTX_INIT_ROWS][NUM_SAO_TYPE_IDX_CTX];
extern const uint8_t INIT_TRANSFORM_SKIP_FLAG[NUM_CTX_INIT_ROWS][NUM_TRANSFORM_SKIP_FLAG_CTX];
extern const uint8_t INIT_CU_TRANSQUANT_BYPASS_FLAG[NUM_CTX_INIT_ROWS][NUM_CU_TRANSQUANT_BYPASS_FLAG_CTX];
extern const uint8_t INIT_DEPTH_INTRA_MODE[NUM_CTX_INIT_ROWS][NUM_DEPTH_INTRA_MODE_CTX];
extern const uint8_t INIT_DEPTH_DC_FLAG[NUM_CTX_INIT_ROWS][NUM_DEPTH_DC_FLAG_CTX];
extern const uint8_t INIT_DEPTH_DC_ABS[NUM_CTX_INIT_ROWS][NUM_DEPTH_DC_ABS_CTX];
extern const uint8_t INIT_NOT_DEPTH_INTRA_FLAG[NUM_CTX_INIT_ROWS][NUM_NOT_DEPTH_INTRA_FLAG_CTX];
extern const uint8_t INIT_SDC_FLAG[NUM_CTX_INIT_ROWS][NUM_SDC_FLAG_CTX];
extern const uint8_t INIT_DBBP_FLAG[NUM_CTX_INIT_ROWS][NUM_DBBP_FLAG_CTX];
