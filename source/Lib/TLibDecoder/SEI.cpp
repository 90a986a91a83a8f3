/*
 * Filters SEI message lists by payload type and deletes the messages they hold.
 */
#include "SEI.h"

// The result shares its pointers with seiList, so only one of the two lists may go to
// deleteSeiList().
SEIMessages selectSeiByPayloadType(SEIMessages& seiList, SEI::PayloadType seiType) {
  SEIMessages result;
  for (SEI* sei : seiList)
    if (sei->payloadType() == seiType) result.push_back(sei);
  return result;
}

SEIMessages extractSeiByPayloadType(SEIMessages& seiList, SEI::PayloadType seiType) {
  SEIMessages result;
  for (auto it = seiList.begin(); it != seiList.end();) {
    if ((*it)->payloadType() == seiType) {
      result.push_back(*it);
      it = seiList.erase(it);
    } else {
      ++it;
    }
  }
  return result;
}

void deleteSeiList(SEIMessages& seiList) {
  for (SEI* sei : seiList) delete sei;
  seiList.clear();
}

SEIScalableNesting::~SEIScalableNesting() {
  if (!m_callerOwnsSEIs) deleteSeiList(m_nestedSEIs);
}
