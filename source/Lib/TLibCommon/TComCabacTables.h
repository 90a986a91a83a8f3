// Constant tables of the CABAC arithmetic decoding engine (H.265 9.3.4.3).
#pragma once

#include <cstdint>

// rangeTabLps, H.265 Table 9-46: indexed by pStateIdx and qRangeIdx = (ivlCurrRange >> 6) & 3.
extern const uint8_t g_lpsTable[64][4];

// Left shifts that bring an LPS range back to 256 or more, indexed by the LPS range >> 3.
extern const uint8_t g_renormTable[32];

// Next state byte ((pStateIdx << 1) | valMps) after a most or least probable symbol,
// indexed by the current state byte (transIdxMps and transIdxLps of H.265 Table 9-47).
extern const uint8_t g_nextStateMps[128];
extern const uint8_t g_nextStateLps[128];

// Both of them side by side: entry [stateByte][0] after a most probable symbol, [1] after a
// least probable one.
extern const uint8_t g_nextState[128][2];
