/*
 * Defines the lookup data that intra prediction indexes by mode or block size.
 */
#include "TLibCommon/TComPredictionTables.h"

const int8_t g_intraPredAngle[NUM_INTRA_DIRECTIONS] = {
    0,   0,                                     // planar, DC
    32,  26,  21,  17,  13,  9,   5,   2,   0,  // 2..10 (10: horizontal)
    -2,  -5,  -9,  -13, -17, -21, -26, -32,     // 11..18
    -26, -21, -17, -13, -9,  -5,  -2,  0,       // 19..26 (26: vertical)
    2,   5,   9,   13,  17,  21,  26,  32,      // 27..34
};

// Entries are 8192 divided by the angle, rounded: -5 gives -1638.
const int16_t g_invAngle[NUM_INTRA_DIRECTIONS] = {
    0,     0,     0,    0,    0,    0,     0,     0,    0, 0, 0,  // 0..10
    -4096, -1638, -910, -630, -482, -390,  -315,  -256,           // 11..18
    -315,  -390,  -482, -630, -910, -1638, -4096,                 // 19..25
    0,     0,     0,    0,    0,    0,     0,     0,    0,        // 26..34
};

// An entry of 10 is never exceeded, since planar reaches exactly 10.
const uint8_t g_intraFilterThreshold[5] = {10, 7, 1, 0, 10};
