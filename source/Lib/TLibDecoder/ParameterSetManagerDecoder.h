// The decoder's parameter-set store: received sets wait in pending maps until a slice is
// activated, then move into the stored maps. Ownership as in ParameterSetManager: a set
// replaced in either map stays alive until releaseUnusedReplacedSets() finds no other
// holder of it.
#pragma once

#include <memory>

#include "TLibCommon/ParameterSetManager.h"

class ParameterSetManagerDecoder : public ParameterSetManager {
public:
  ParameterSetManagerDecoder();
  ~ParameterSetManagerDecoder() override;

  // A received set; a pending set with the same id is replaced.
  void storePrefetchedVPS(int id, std::shared_ptr<TComVPS> vps) { m_vpsBuffer.store(id, std::move(vps)); }
  void storePrefetchedSPS(int id, std::shared_ptr<TComSPS> sps) { m_spsBuffer.store(id, std::move(sps)); }
  void storePrefetchedPPS(int id, std::shared_ptr<TComPPS> pps) { m_ppsBuffer.store(id, std::move(pps)); }

  // The pending set when there is one, else the stored one, else null.
  TComVPS* getPendingOrStoredVps(int id) const;
  TComSPS* getPendingOrStoredSps(int id) const;
  TComPPS* getPendingOrStoredPps(int id) const;
  std::shared_ptr<TComVPS> getPendingOrStoredVpsShared(int id) const;
  std::shared_ptr<TComSPS> getPendingOrStoredSpsShared(int id) const;
  std::shared_ptr<TComPPS> getPendingOrStoredPpsShared(int id) const;

  // Moves every pending set into the stored maps (VPS, PPS, SPS; each in id order).
  void applyPendingParameterSets();

  void releaseUnusedReplacedSets() override;

private:
  ParameterSetMap<TComVPS> m_vpsBuffer;
  ParameterSetMap<TComSPS> m_spsBuffer;
  ParameterSetMap<TComPPS> m_ppsBuffer;
};

// The one store of the process, shared by every layer decoder.
extern ParameterSetManagerDecoder g_parameterSetManagerDecoder;
