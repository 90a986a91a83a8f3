// Motion vector predictors of one reference list, as the last AMVP list build left them.
#pragma once

#include "TLibCommon/TComMv.h"

static const int AMVP_MAX_NUM_CANDS = 2;      // predictors in a finished list
static const int AMVP_MAX_NUM_CANDS_MEM = 3;  // room while the list is built

struct TComMvpCandList {
  TComMv m_acMvCand[AMVP_MAX_NUM_CANDS_MEM];
  int iN = 0;
};
