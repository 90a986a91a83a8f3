/*
 * Initialises the set's run of pool contexts from one table row.
 */
#include "TLibCommon/TComCabacContextSet.h"

void TComCabacContextSet::xInitStates(int qp, const uint8_t* initValues) {
  for (uint32_t i = 0; i < m_numContexts; i++) m_first[i].initState(initValues[i], qp);
}
