// One CABAC context variable: pStateIdx and valMps packed into one byte.
#pragma once

#include <cstdint>

#include "TLibCommon/TComCabacTables.h"

class TComCabacContext {
public:
  TComCabacContext() = default;

  // pStateIdx (0..62 once initialised).
  uint32_t getState() const { return m_state >> 1; }
  // valMps, the value of the most probable symbol.
  uint32_t getMps() const { return m_state & 1; }
  // The packed byte (pStateIdx << 1) | valMps that the engine indexes its tables with.
  uint8_t getStateByte() const { return m_state; }

  void updateMps() { m_state = g_nextStateMps[m_state]; }
  void updateLps() { m_state = g_nextStateLps[m_state]; }
  // updateLps() when lps is 1, updateMps() when 0, without a branch.
  void update(uint32_t lps) { m_state = g_nextState[m_state][lps]; }

  // H.265 9.3.2.2: the state of the context with the given initValue at the slice QP
  // (clipped to 0..51 first).
  void initState(uint32_t initValue, int qp);

private:
  uint8_t m_state = 0;
};

static_assert(sizeof(TComCabacContext) == 1, "a context variable is one byte");
