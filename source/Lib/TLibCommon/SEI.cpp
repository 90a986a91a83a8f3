/*
 * Filters message lists by payload type, either lending pointers that are valid while the source
 * list keeps the messages, or moving the owning nodes.
 */
#include "TLibCommon/SEI.h"

#include <iterator>

std::vector<const SEI*> selectSeiByPayloadType(const SEIMessages& seiList, SEI::PayloadType seiType) {
  std::vector<const SEI*> result;
  for (const std::unique_ptr<SEI>& sei : seiList)
    if (sei->payloadType() == seiType) result.push_back(sei.get());
  return result;
}

SEIMessages extractSeiByPayloadType(SEIMessages& seiList, SEI::PayloadType seiType) {
  SEIMessages result;
  for (auto it = seiList.begin(); it != seiList.end();) {
    // Fetched before the splice, after which it would step through result instead.
    auto next = std::next(it);
    if ((*it)->payloadType() == seiType) result.splice(result.end(), seiList, it);
    it = next;
  }
  return result;
}

void deleteSeiList(SEIMessages& seiList) {
  seiList.clear();
}
