#include "TLibCommon/TComCabacContext.h"

#include "TLibCommon/CommonDef.h"

void TComCabacContext::initState(uint32_t initValue, int qp) {
  const int q = Clip3(0, 51, qp);
  const int slopeIdx = static_cast<int>(initValue >> 4);
  const int offsetIdx = static_cast<int>(initValue & 15);
  const int m = slopeIdx * 5 - 45;
  const int n = (offsetIdx << 3) - 16;
  // m * q may be negative: the standard's >> floors, which is what >> on a negative int does
  // with every compiler this builds with (and what C++20 guarantees).
  const int preCtxState = Clip3(1, 126, ((m * q) >> 4) + n);
  if (preCtxState <= 63) {
    m_state = static_cast<uint8_t>((63 - preCtxState) << 1);  // valMps 0
  } else {
    m_state = static_cast<uint8_t>(((preCtxState - 64) << 1) | 1);  // valMps 1
  }
}
