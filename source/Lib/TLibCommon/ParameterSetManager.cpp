/*
 * Activation follows the references from a PPS to its SPS and on to the VPS, and writes the active
 * ids after the last lookup has succeeded, so a refusal leaves the previous activation in place.
 * What is kept is ids, not pointers: a set stored later under an active id becomes the active one
 * without another call.
 */
#include "TLibCommon/ParameterSetManager.h"

#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComVPS.h"

// No set can be stored under -1, so the active getters return null until an activation.
ParameterSetManager::ParameterSetManager() : m_vpsMap(MAX_NUM_VPS), m_spsMap(MAX_NUM_SPS), m_ppsMap(MAX_NUM_PPS) {
  for (int i = 0; i < MAX_NUM_LAYERS; i++) {
    m_activeSPSId[i] = -1;
    m_activePPSId[i] = -1;
  }
}

ParameterSetManager::~ParameterSetManager() {
  m_ppsMap.clear();
  m_spsMap.clear();
  m_vpsMap.clear();
}

bool ParameterSetManager::activatePpsForLayer(int ppsId, bool isIRAP, int layer) {
  checkedLayer(layer);
  TComPPS* pps = m_ppsMap.lookup(ppsId);
  if (!pps) {
    printf("Warning: tried to activate non-existing PPS.");
    return false;
  }
  const int spsId = pps->getSPSId();
  // Since the id starts at -1, a layer's first activation needs isIRAP or an earlier
  // activateSpsFromSei().
  if (!isIRAP && spsId != m_activeSPSId[layer]) {
    printf("Warning: tried to activate PPS referring to a inactive SPS at non-IRAP.");
    return false;
  }
  TComSPS* sps = m_spsMap.lookup(spsId);
  if (!sps) {
    printf("Warning: tried to activate a PPS that refers to a non-existing SPS.");
    return false;
  }
  const int vpsId = sps->getVPSId();
  if (!isIRAP && vpsId != m_activeVPSId) {
    printf("Warning: tried to activate PPS referring to a inactive VPS at non-IRAP.");
    return false;
  }
  if (!m_vpsMap.lookup(vpsId)) {
    printf("Warning: tried to activate PPS that refers to a non-existing VPS.");
    return false;
  }
  m_activePPSId[layer] = ppsId;
  // One VPS id serves all layers, so this changes it for the others too.
  m_activeVPSId = vpsId;
  m_activeSPSId[layer] = spsId;
  return true;
}

bool ParameterSetManager::activateSpsFromSei(int spsId, int layer) {
  checkedLayer(layer);
  TComSPS* sps = m_spsMap.lookup(spsId);
  if (!sps) {
    printf("Warning: tried to activate non-existing SPS using an Active parameter sets SEI message.");
    return false;
  }
  const int vpsId = sps->getVPSId();
  if (!m_vpsMap.lookup(vpsId)) {
    printf("Warning: tried to activate SPS using an Active parameter sets SEI message. Referenced VPS does not exist.");
    return false;
  }
  m_activeVPSId = vpsId;
  m_activeSPSId[layer] = spsId;
  return true;
}

void ParameterSetManager::releaseUnusedReplacedSets() {
  m_ppsMap.releaseUnusedReplacedSets();
  m_spsMap.releaseUnusedReplacedSets();
  m_vpsMap.releaseUnusedReplacedSets();
}
