// The disparity found for a coding unit by the neighbouring-block search, with its
// depth-refined form.
#pragma once

#include "TLibCommon/TComMv.h"

struct DvInfo {
  bool bDV = false;     // a disparity vector is available
  TComMv m_acNBDV;      // neighbouring-block disparity (or the default)
  TComMv m_acDoNBDV;    // horizontal component refined from depth; users take vertical 0
  int m_aVIdxCan = -1;  // view order index of the reference view, -1 none
};
