// Threshold tables of the deblocking filter (H.265 Table 8-12), for 8-bit samples; the
// filter scales them by 1 << (bit depth - 8).
#pragma once

#include <cstdint>

static const int LOOP_FILTER_BETA_TABLE_SIZE = 52;  // beta' for Q = 0..51
static const int LOOP_FILTER_TC_TABLE_SIZE = 54;    // tC' for Q = 0..53

extern const uint8_t g_betaTable[LOOP_FILTER_BETA_TABLE_SIZE];
extern const uint8_t g_tcTable[LOOP_FILTER_TC_TABLE_SIZE];
