/*
 * Keeps parameter sets in two stages, pending and stored, so that a newly received set leaves the
 * stored one in place until applyPendingParameterSets() runs. Lookups by ID try the pending map
 * first, so a caller sees the newest set even before it is applied. Sets displaced on the way are
 * held until releaseUnusedReplacedSets() goes over both stages.
 */
#include "TLibDecoder/ParameterSetManagerDecoder.h"

#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComVPS.h"

ParameterSetManagerDecoder g_parameterSetManagerDecoder;

ParameterSetManagerDecoder::ParameterSetManagerDecoder()
    : m_vpsBuffer(MAX_NUM_VPS), m_spsBuffer(MAX_NUM_SPS), m_ppsBuffer(MAX_NUM_PPS) {}

ParameterSetManagerDecoder::~ParameterSetManagerDecoder() {
  m_ppsBuffer.clear();
  m_spsBuffer.clear();
  m_vpsBuffer.clear();
}

TComVPS* ParameterSetManagerDecoder::getPendingOrStoredVps(int id) const {
  TComVPS* p = m_vpsBuffer.lookup(id);
  return p ? p : m_vpsMap.lookup(id);
}
TComSPS* ParameterSetManagerDecoder::getPendingOrStoredSps(int id) const {
  TComSPS* p = m_spsBuffer.lookup(id);
  return p ? p : m_spsMap.lookup(id);
}
TComPPS* ParameterSetManagerDecoder::getPendingOrStoredPps(int id) const {
  TComPPS* p = m_ppsBuffer.lookup(id);
  return p ? p : m_ppsMap.lookup(id);
}
std::shared_ptr<TComVPS> ParameterSetManagerDecoder::getPendingOrStoredVpsShared(int id) const {
  auto p = m_vpsBuffer.lookupShared(id);
  return p ? p : m_vpsMap.lookupShared(id);
}
std::shared_ptr<TComSPS> ParameterSetManagerDecoder::getPendingOrStoredSpsShared(int id) const {
  auto p = m_spsBuffer.lookupShared(id);
  return p ? p : m_spsMap.lookupShared(id);
}
std::shared_ptr<TComPPS> ParameterSetManagerDecoder::getPendingOrStoredPpsShared(int id) const {
  auto p = m_ppsBuffer.lookupShared(id);
  return p ? p : m_ppsMap.lookupShared(id);
}

void ParameterSetManagerDecoder::applyPendingParameterSets() {
  // Storing under an ID already in use replaces the stored set, which may still have holders; it
  // is released later, not here.
  for (auto& e : m_vpsBuffer.takeAll()) m_vpsMap.store(e.first, std::move(e.second));
  for (auto& e : m_ppsBuffer.takeAll()) m_ppsMap.store(e.first, std::move(e.second));
  for (auto& e : m_spsBuffer.takeAll()) m_spsMap.store(e.first, std::move(e.second));
}

void ParameterSetManagerDecoder::releaseUnusedReplacedSets() {
  m_ppsBuffer.releaseUnusedReplacedSets();
  m_spsBuffer.releaseUnusedReplacedSets();
  m_vpsBuffer.releaseUnusedReplacedSets();
  // The base class covers the stored maps; without this call their replaced sets would stay alive.
  ParameterSetManager::releaseUnusedReplacedSets();
}
