/*
 * Holds the start values of the CABAC context variables, one table per syntax element or group of
 * related elements. A table has one row for each initialisation type and one column for each
 * context. Rows run opposite to initType, so the row is 2 - initType, and every table keeps this
 * order even where its rows are equal. Too many values in a row fail to compile, but a row that is
 * too short is silently filled with 0.
 */
#include "TLibCommon/ContextTables.h"

// Rows: B (initType 2), P (initType 1), I (initType 0).

const uint8_t INIT_SPLIT_CU_FLAG[NUM_CTX_INIT_ROWS][NUM_SPLIT_CU_FLAG_CTX] = {
    {107, 139, 126},
    {107, 139, 126},
    {139, 141, 157},
};

const uint8_t INIT_CU_SKIP_FLAG[NUM_CTX_INIT_ROWS][NUM_CU_SKIP_FLAG_CTX] = {
    {197, 185, 201},
    {197, 185, 201},
    {154, 154, 154},
};

const uint8_t INIT_SKIP_INTRA_FLAG[NUM_CTX_INIT_ROWS][NUM_SKIP_INTRA_FLAG_CTX] = {{185}, {185}, {185}};

const uint8_t INIT_SKIP_INTRA_MODE[NUM_CTX_INIT_ROWS][NUM_SKIP_INTRA_MODE_CTX] = {{137}, {137}, {137}};

// Here the B and P rows differ, so swapping them would still compile but would desynchronise the
// arithmetic decoder.
const uint8_t INIT_MERGE_FLAG[NUM_CTX_INIT_ROWS][NUM_MERGE_FLAG_CTX] = {{154}, {110}, {154}};

// Only the first bin of merge_idx uses a context in HEVC; the remaining bins are bypass coded,
// hence the single column.
const uint8_t INIT_MERGE_IDX[NUM_CTX_INIT_ROWS][NUM_MERGE_IDX_CTX] = {{137}, {122}, {154}};

const uint8_t INIT_IV_RES_PRED_WEIGHT_IDX[NUM_CTX_INIT_ROWS][NUM_IV_RES_PRED_WEIGHT_IDX_CTX] = {
    {162, 153, 162},
    {162, 153, 162},
    {162, 153, 162},
};

const uint8_t INIT_ILLU_COMP_FLAG[NUM_CTX_INIT_ROWS][NUM_ILLU_COMP_FLAG_CTX] = {{154}, {154}, {154}};

// The I row has one context (184); the other three are never read.
const uint8_t INIT_PART_MODE[NUM_CTX_INIT_ROWS][NUM_PART_MODE_CTX] = {
    {154, 139, 154, 154},
    {154, 139, 154, 154},
    {184, 154, 154, 154},
};

const uint8_t INIT_PRED_MODE_FLAG[NUM_CTX_INIT_ROWS][NUM_PRED_MODE_FLAG_CTX] = {{134}, {149}, {154}};

const uint8_t INIT_PREV_INTRA_LUMA_PRED_FLAG[NUM_CTX_INIT_ROWS][NUM_PREV_INTRA_LUMA_PRED_FLAG_CTX] = {
    {183}, {154}, {184}};

// One context serves the first bin, which tells whether the chroma mode is derived from luma; the
// two bins that may follow are bypass coded.
const uint8_t INIT_INTRA_CHROMA_PRED_MODE[NUM_CTX_INIT_ROWS][NUM_INTRA_CHROMA_PRED_MODE_CTX] = {{152}, {152}, {63}};

// The first bin of the prefix uses column 0 and the later prefix bins share column 1.
const uint8_t INIT_CU_QP_DELTA_ABS[NUM_CTX_INIT_ROWS][NUM_CU_QP_DELTA_ABS_CTX] = {
    {154, 154},
    {154, 154},
    {154, 154},
};

// Columns 0 to 3 serve the first bin, chosen by coding quadtree depth. Column 4 serves the bin
// that picks list 0 or list 1, which is the only bin for 8x4 and 4x8 blocks.
const uint8_t INIT_INTER_PRED_IDC[NUM_CTX_INIT_ROWS][NUM_INTER_PRED_IDC_CTX] = {
    {95, 79, 63, 31, 31},
    {95, 79, 63, 31, 31},
    {154, 154, 154, 154, 154},
};

// The first two bins of a reference index have a context each; any further bins are bypass coded.
const uint8_t INIT_REF_IDX[NUM_CTX_INIT_ROWS][NUM_REF_IDX_CTX] = {
    {153, 153},
    {153, 153},
    {154, 154},
};

// abs_mvd_greater0_flag, abs_mvd_greater1_flag.
const uint8_t INIT_MVD[NUM_CTX_INIT_ROWS][NUM_MVD_CTX] = {
    {169, 198},
    {140, 198},
    {154, 154},
};

// Row 0 of each line: cbf_luma (2 contexts, then 2 unused places); row 1: cbf_cb and cbf_cr.
const uint8_t INIT_CBF[NUM_CTX_INIT_ROWS][NUM_CBF_CTX] = {
    {153, 111, 154, 154, 149, 92, 167, 154},
    {153, 111, 154, 154, 149, 107, 167, 154},
    {111, 141, 154, 154, 94, 138, 182, 154},
};

// HEVC picks the column as 5 - log2 of the transform size: 32x32 uses 0, 16x16 uses 1 and 8x8 uses
// 2. A 4x4 block cannot split, so no fourth column is needed.
const uint8_t INIT_SPLIT_TRANSFORM_FLAG[NUM_CTX_INIT_ROWS][NUM_SPLIT_TRANSFORM_FLAG_CTX] = {
    {224, 167, 122},
    {124, 138, 94},
    {153, 138, 138},
};

const uint8_t INIT_RQT_ROOT_CBF[NUM_CTX_INIT_ROWS][NUM_RQT_ROOT_CBF_CTX] = {{79}, {79}, {154}};

// Luma (2), then chroma (2).
const uint8_t INIT_CODED_SUB_BLOCK_FLAG[NUM_CTX_INIT_ROWS][NUM_CODED_SUB_BLOCK_FLAG_CTX] = {
    {121, 140, 61, 154},
    {121, 140, 61, 154},
    {91, 171, 134, 141},
};

// 27 luma, then 15 chroma (no transform-skip contexts).
const uint8_t INIT_SIG_COEFF_FLAG[NUM_CTX_INIT_ROWS][NUM_SIG_COEFF_FLAG_CTX] = {
    {
        170, 154, 139, 153, 139, 123, 123, 63,  124, 166, 183, 140, 136, 153, 154,
        166, 183, 140, 136, 153, 154, 166, 183, 140, 136, 153, 154,                 // luma
        170, 153, 138, 138, 122, 121, 122, 121, 167, 151, 183, 140, 151, 183, 140,  // chroma
    },
    {
        155, 154, 139, 153, 139, 123, 123, 63,  153, 166, 183, 140, 136, 153, 154,
        166, 183, 140, 136, 153, 154, 166, 183, 140, 136, 153, 154,                 // luma
        170, 153, 123, 123, 107, 121, 107, 121, 167, 151, 183, 140, 151, 183, 140,  // chroma
    },
    {
        111, 111, 125, 110, 110, 94,  124, 108, 124, 107, 125, 141, 179, 153, 125,
        107, 125, 141, 179, 153, 125, 107, 125, 141, 179, 153, 125,                 // luma
        140, 139, 182, 182, 152, 136, 152, 136, 153, 136, 139, 111, 136, 139, 111,  // chroma
    },
};

// Luma (15), then chroma (3).
const uint8_t INIT_LAST_SIG_COEFF_X_PREFIX[NUM_CTX_INIT_ROWS][NUM_LAST_SIG_COEFF_PREFIX_CTX] = {
    {125, 110, 124, 110, 95, 94, 125, 111, 111, 79, 125, 126, 111, 111, 79, 108, 123, 93},
    {125, 110, 94, 110, 95, 79, 125, 111, 110, 78, 110, 111, 111, 95, 94, 108, 123, 108},
    {110, 110, 124, 125, 140, 153, 125, 127, 140, 109, 111, 143, 127, 111, 79, 108, 123, 63},
};

// Same values and layout as the X table, but the two coordinates adapt separate contexts while
// decoding. For a 32x32 luma block the columns start at 10 and two neighbouring bins share one, so
// the last bin, 8, uses 10 + (8 >> 1) = 14, the final luma column.
const uint8_t INIT_LAST_SIG_COEFF_Y_PREFIX[NUM_CTX_INIT_ROWS][NUM_LAST_SIG_COEFF_PREFIX_CTX] = {
    {125, 110, 124, 110, 95, 94, 125, 111, 111, 79, 125, 126, 111, 111, 79, 108, 123, 93},
    {125, 110, 94, 110, 95, 79, 125, 111, 110, 78, 110, 111, 111, 95, 94, 108, 123, 108},
    {110, 110, 124, 125, 140, 153, 125, 127, 140, 109, 111, 143, 127, 111, 79, 108, 123, 63},
};

// 16 luma, then 8 chroma.
const uint8_t INIT_GREATER1_FLAG[NUM_CTX_INIT_ROWS][NUM_GREATER1_FLAG_CTX] = {
    {154, 196, 167, 167, 154, 152, 167, 182, 182, 134, 149, 136,
     153, 121, 136, 122, 169, 208, 166, 167, 154, 152, 167, 182},
    {154, 196, 196, 167, 154, 152, 167, 182, 182, 134, 149, 136,
     153, 121, 136, 137, 169, 194, 166, 167, 154, 167, 137, 182},
    {140, 92,  137, 138, 140, 152, 138, 139, 153, 74,  149, 92,
     139, 107, 122, 152, 140, 179, 166, 182, 140, 227, 122, 197},
};

// 4 luma, then 2 chroma.
const uint8_t INIT_GREATER2_FLAG[NUM_CTX_INIT_ROWS][NUM_GREATER2_FLAG_CTX] = {
    {107, 167, 91, 107, 107, 167},
    {107, 167, 91, 122, 107, 167},
    {138, 153, 136, 167, 152, 152},
};

// One context is shared by the predictor flags of both reference lists.
const uint8_t INIT_MVP_FLAG[NUM_CTX_INIT_ROWS][NUM_MVP_FLAG_CTX] = {{168}, {168}, {154}};

// The merge-left and merge-up flags share this context.
const uint8_t INIT_SAO_MERGE_FLAG[NUM_CTX_INIT_ROWS][NUM_SAO_MERGE_FLAG_CTX] = {{153}, {153}, {153}};

// Only the first bin is context coded, and luma and chroma share that context; the second bin is
// bypass coded.
const uint8_t INIT_SAO_TYPE_IDX[NUM_CTX_INIT_ROWS][NUM_SAO_TYPE_IDX_CTX] = {{160}, {185}, {200}};

// Luma, then chroma.
const uint8_t INIT_TRANSFORM_SKIP_FLAG[NUM_CTX_INIT_ROWS][NUM_TRANSFORM_SKIP_FLAG_CTX] = {
    {139, 139},
    {139, 139},
    {139, 139},
};

const uint8_t INIT_CU_TRANSQUANT_BYPASS_FLAG[NUM_CTX_INIT_ROWS][NUM_CU_TRANSQUANT_BYPASS_FLAG_CTX] = {
    {154}, {154}, {154}};

const uint8_t INIT_DEPTH_INTRA_MODE[NUM_CTX_INIT_ROWS][NUM_DEPTH_INTRA_MODE_CTX] = {{154}, {154}, {154}};

// The zeros are written-out start values, not places left unfilled.
const uint8_t INIT_DEPTH_DC_FLAG[NUM_CTX_INIT_ROWS][NUM_DEPTH_DC_FLAG_CTX] = {{0}, {0}, {64}};

const uint8_t INIT_DEPTH_DC_ABS[NUM_CTX_INIT_ROWS][NUM_DEPTH_DC_ABS_CTX] = {{154}, {154}, {154}};

// All three rows differ here, unlike in the neighbouring single-context tables, so this one
// depends fully on the row order.
const uint8_t INIT_NOT_DEPTH_INTRA_FLAG[NUM_CTX_INIT_ROWS][NUM_NOT_DEPTH_INTRA_FLAG_CTX] = {{154}, {141}, {155}};

const uint8_t INIT_SDC_FLAG[NUM_CTX_INIT_ROWS][NUM_SDC_FLAG_CTX] = {{154}, {154}, {154}};

const uint8_t INIT_DBBP_FLAG[NUM_CTX_INIT_ROWS][NUM_DBBP_FLAG_CTX] = {{154}, {154}, {154}};
