/*
 * Holds the constant wedgelet tables, whose two index bases differ by one.
 */
#include "TLibCommon/TComWedgeletTables.h"

const int g_wedgeResolution[WEDGE_TABLE_SIZES] = {1, 1, 0, 0, 0, 0};
const uint8_t g_wedgeIdxBits[WEDGE_TABLE_SIZES] = {0, 7, 10, 9, 9, 13};
