/*
 * Holds two globals shared across layers and picks the temporal-layer-0 pictures whose POC is
 * kept: odd NAL types up to 15, or 16 to 23, except RASL_R and RADL_R.
 */
#include "TLibDecoder/TDecGlobals.h"

#include "TLibCommon/TypeDef.h"

bool g_pictureHashMismatch = false;
int g_prevTid0Poc = 0;

void updatePrevTid0Poc(int poc, int nalUnitType, int tLayer) {
  if (tLayer != 0) return;
  const int t = nalUnitType;
  const bool qualifies = ((t % 2 == 1 && t <= 15) || (t >= 16 && t <= 23)) && t != NAL_UNIT_CODED_SLICE_RASL_R &&
                         t != NAL_UNIT_CODED_SLICE_RADL_R;
  if (qualifies) g_prevTid0Poc = poc;
}
