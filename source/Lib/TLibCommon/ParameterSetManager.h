// Store of the parameter sets of all layers, by id, with the active VPS and each layer's
// active SPS and PPS.
//
// Ownership: every set is held through a std::shared_ptr. A set that is replaced by a
// newer set with the same id is NOT destroyed at once: it moves to the map's list of
// replaced sets and stays alive, so that pictures and slices still pointing to it stay
// valid (x265 streams made with --repeat-headers resend their sets at every key picture).
// releaseUnusedReplacedSets() then destroys the replaced sets that nobody else holds a
// shared_ptr to. Hence:
//  - plain pointers (lookup(), getActiveSps(), ...) stay valid until the set has been
//    replaced AND releaseUnusedReplacedSets() has run after that;
//  - whoever keeps a set across such a release (a slice, a picture) holds the
//    shared_ptr (lookupShared(), getActiveSpsShared(), ...); the set then lives as long
//    as that holder, whatever the store does.
// Without any release call nothing is ever freed before the store itself is destroyed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"

class TComVPS;
class TComSPS;
class TComPPS;

static const int MAX_NUM_VPS = 16;
static const int MAX_NUM_SPS = 16;
static const int MAX_NUM_PPS = 64;

template <class T>
class ParameterSetMap {
public:
  explicit ParameterSetMap(int maxId) : m_maxId(maxId) {}
  ParameterSetMap(const ParameterSetMap&) = delete;
  ParameterSetMap& operator=(const ParameterSetMap&) = delete;

  // Stores ps under id; a set already held under id moves to the replaced sets.
  void store(int id, std::shared_ptr<T> ps) {
    ALWAYS_ASSERT_MSG(id >= 0 && id < m_maxId, "parameter set id %d outside 0..%d", id, m_maxId - 1);
    auto it = m_paramsetMap.find(id);
    if (it != m_paramsetMap.end()) {
      if (it->second != ps) m_replaced.push_back(std::move(it->second));
      it->second = std::move(ps);
    } else {
      m_paramsetMap.emplace(id, std::move(ps));
    }
  }
  // The set under id, or null.
  T* lookup(int id) const {
    auto it = m_paramsetMap.find(id);
    return it == m_paramsetMap.end() ? nullptr : it->second.get();
  }
  std::shared_ptr<T> lookupShared(int id) const {
    auto it = m_paramsetMap.find(id);
    return it == m_paramsetMap.end() ? nullptr : it->second;
  }
  // Takes every set out of the map, in increasing id order (the replaced sets stay).
  std::map<int, std::shared_ptr<T>> takeAll() {
    std::map<int, std::shared_ptr<T>> all;
    all.swap(m_paramsetMap);
    return all;
  }
  // Destroys the replaced sets that no one else holds.
  void releaseUnusedReplacedSets() {
    std::vector<std::shared_ptr<T>> kept;
    for (auto& ps : m_replaced)
      if (ps.use_count() > 1) kept.push_back(std::move(ps));
    m_replaced.swap(kept);
  }
  void clear() {
    m_paramsetMap.clear();
    m_replaced.clear();
  }
  int getNumSets() const { return static_cast<int>(m_paramsetMap.size()); }
  int getNumReplacedSets() const { return static_cast<int>(m_replaced.size()); }
  int getMaxId() const { return m_maxId; }

private:
  std::map<int, std::shared_ptr<T>> m_paramsetMap;
  std::vector<std::shared_ptr<T>> m_replaced;
  int m_maxId;
};

class ParameterSetManager {
public:
  ParameterSetManager();
  virtual ~ParameterSetManager();
  ParameterSetManager(const ParameterSetManager&) = delete;
  ParameterSetManager& operator=(const ParameterSetManager&) = delete;

  void storeVPS(int id, std::shared_ptr<TComVPS> vps) { m_vpsMap.store(id, std::move(vps)); }
  void storeSPS(int id, std::shared_ptr<TComSPS> sps) { m_spsMap.store(id, std::move(sps)); }
  void storePPS(int id, std::shared_ptr<TComPPS> pps) { m_ppsMap.store(id, std::move(pps)); }
  TComVPS* getVPS(int id) const { return m_vpsMap.lookup(id); }
  TComSPS* getSPS(int id) const { return m_spsMap.lookup(id); }
  TComPPS* getPPS(int id) const { return m_ppsMap.lookup(id); }
  std::shared_ptr<TComVPS> getVPSShared(int id) const { return m_vpsMap.lookupShared(id); }
  std::shared_ptr<TComSPS> getSPSShared(int id) const { return m_spsMap.lookupShared(id); }
  std::shared_ptr<TComPPS> getPPSShared(int id) const { return m_ppsMap.lookupShared(id); }

  TComVPS* getActiveVps() const { return m_vpsMap.lookup(m_activeVPSId); }
  TComSPS* getActiveSps(int layer) const { return m_spsMap.lookup(m_activeSPSId[checkedLayer(layer)]); }
  TComPPS* getActivePps(int layer) const { return m_ppsMap.lookup(m_activePPSId[checkedLayer(layer)]); }
  std::shared_ptr<TComVPS> getActiveVpsShared() const { return m_vpsMap.lookupShared(m_activeVPSId); }
  std::shared_ptr<TComSPS> getActiveSpsShared(int layer) const {
    return m_spsMap.lookupShared(m_activeSPSId[checkedLayer(layer)]);
  }
  std::shared_ptr<TComPPS> getActivePpsShared(int layer) const {
    return m_ppsMap.lookupShared(m_activePPSId[checkedLayer(layer)]);
  }
  int getActiveVPSId() const { return m_activeVPSId; }
  int getActiveSPSId(int layer) const { return m_activeSPSId[checkedLayer(layer)]; }
  int getActivePPSId(int layer) const { return m_activePPSId[checkedLayer(layer)]; }

  // Activates the stored PPS ppsId (with its SPS and VPS) for the layer; prints a warning
  // and changes nothing when that is not possible.
  bool activatePpsForLayer(int ppsId, bool isIRAP, int layer);
  // Activates the stored SPS spsId for the layer (active parameter sets SEI message).
  bool activateSpsFromSei(int spsId, int layer);

  // Destroys the replaced sets that no one holds any more.
  virtual void releaseUnusedReplacedSets();

protected:
  static int checkedLayer(int layer) {
    ALWAYS_ASSERT_MSG(layer >= 0 && layer < MAX_NUM_LAYERS, "layer %d outside 0..62", layer);
    return layer;
  }

  ParameterSetMap<TComVPS> m_vpsMap;
  ParameterSetMap<TComSPS> m_spsMap;
  ParameterSetMap<TComPPS> m_ppsMap;
  int m_activeVPSId = -1;
  int m_activeSPSId[MAX_NUM_LAYERS];
  int m_activePPSId[MAX_NUM_LAYERS];
};
