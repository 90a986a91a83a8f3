// Bitstream-partition HRD parameters of the VPS VUI (vps_vui_bsp_hrd_params(),
// H.265 F.7.3.2.1.6). Every table level is sized by the counts read above it.
#pragma once

#include <memory>
#include <vector>

class TComHRD;
class TComVPS;

class TComVpsVuiBspHrdParameters {
public:
  TComVpsVuiBspHrdParameters();
  ~TComVpsVuiBspHrdParameters();
  TComVpsVuiBspHrdParameters(const TComVpsVuiBspHrdParameters&) = delete;
  TComVpsVuiBspHrdParameters& operator=(const TComVpsVuiBspHrdParameters&) = delete;

  // Binds the record to its VPS and sizes the per-HRD arrays for numAddHrdParams added
  // HRDs, the first of which has HRD index offsetHrdParamIdx, and the per-OLS tables for
  // numOls output layer sets.
  void createAfterVpsNumAddHrdParams(const TComVPS* vps, int offsetHrdParamIdx, int numAddHrdParams, int numOls);
  // Sizes the scheme tables of OLS h for numSchemes + 1 schemes (scheme 0 is the default).
  void createAfterNumSignalledPartitioningSchemes(int h, int numSchemes);
  // Sizes the partition table of scheme j of OLS h for numPartitions partitions of
  // numLayers layer positions each.
  void createAfterNumPartitionsInSchemeMinus1(int h, int j, int numPartitions, int numLayers);
  // Sizes the per-sub-layer schedule tables of scheme j of OLS h.
  void createAfterMaxSubLayers(int h, int j, int numSubLayers);
  // Sizes the schedule table of OLS h, scheme j, sub-layer t for numSchedules schedules
  // of numPartitions partitions each.
  void createAfterNumBspSchedulesMinus1(int h, int j, int t, int numSchedules, int numPartitions);

  int getVpsNumAddHrdParams() const { return m_vpsNumAddHrdParams; }
  int getOffsetHrdParamIdx() const { return m_offsetHrdParamIdx; }
  int getNumOls() const { return m_numOls; }
  const TComVPS* getVPS() const { return m_vps; }

  bool getCprmsAddPresentFlag(int k) const { return m_cprmsAddPresentFlag.at(k); }
  void setCprmsAddPresentFlag(int k, bool v) { m_cprmsAddPresentFlag.at(k) = v; }
  int getNumSubLayerHrdMinus1(int k) const { return m_numSubLayerHrdMinus1.at(k); }
  void setNumSubLayerHrdMinus1(int k, int v) { m_numSubLayerHrdMinus1.at(k) = v; }
  TComHRD* getHrdParametersVps(int k) { return m_hrdParameters.at(k).get(); }
  const TComHRD* getHrdParametersVps(int k) const { return m_hrdParameters.at(k).get(); }

  int getNumSignalledPartitioningSchemes(int h) const { return m_numSignalledPartitioningSchemes.at(h); }
  void setNumSignalledPartitioningSchemes(int h, int v) { m_numSignalledPartitioningSchemes.at(h) = v; }
  int getNumPartitionsInSchemeMinus1(int h, int j) const { return m_ols.at(h).numPartitionsInSchemeMinus1.at(j); }
  void setNumPartitionsInSchemeMinus1(int h, int j, int v) { m_ols.at(h).numPartitionsInSchemeMinus1.at(j) = v; }
  bool getLayerIncludedInPartitionFlag(int h, int j, int k, int r) const {
    return m_ols.at(h).layerIncludedInPartitionFlag.at(j).at(k).at(r);
  }
  void setLayerIncludedInPartitionFlag(int h, int j, int k, int r, bool v) {
    m_ols.at(h).layerIncludedInPartitionFlag.at(j).at(k).at(r) = v;
  }
  int getNumBspSchedulesMinus1(int h, int j, int t) const { return m_ols.at(h).numBspSchedulesMinus1.at(j).at(t); }
  void setNumBspSchedulesMinus1(int h, int j, int t, int v) { m_ols.at(h).numBspSchedulesMinus1.at(j).at(t) = v; }
  int getBspHrdIdx(int h, int j, int t, int s, int k) const { return m_ols.at(h).bspHrdIdx.at(j).at(t).at(s).at(k); }
  void setBspHrdIdx(int h, int j, int t, int s, int k, int v) { m_ols.at(h).bspHrdIdx.at(j).at(t).at(s).at(k) = v; }
  int getBspSchedIdx(int h, int j, int t, int s, int k) const {
    return m_ols.at(h).bspSchedIdx.at(j).at(t).at(s).at(k);
  }
  void setBspSchedIdx(int h, int j, int t, int s, int k, int v) { m_ols.at(h).bspSchedIdx.at(j).at(t).at(s).at(k) = v; }

private:
  template <typename T>
  using Vec = std::vector<T>;

  struct OlsTables {
    Vec<int> numPartitionsInSchemeMinus1;              // [scheme]
    Vec<Vec<Vec<bool>>> layerIncludedInPartitionFlag;  // [scheme][partition][position]
    Vec<Vec<int>> numBspSchedulesMinus1;               // [scheme][sub-layer]
    Vec<Vec<Vec<Vec<int>>>> bspHrdIdx;                 // [scheme][sub-layer][schedule][partition]
    Vec<Vec<Vec<Vec<int>>>> bspSchedIdx;               // same
  };

  int m_vpsNumAddHrdParams = 0;
  const TComVPS* m_vps = nullptr;  // not owned
  int m_offsetHrdParamIdx = 0;
  int m_numOls = 0;
  Vec<bool> m_cprmsAddPresentFlag;
  Vec<int> m_numSubLayerHrdMinus1;
  Vec<std::unique_ptr<TComHRD>> m_hrdParameters;
  Vec<int> m_numSignalledPartitioningSchemes;  // [OLS]
  Vec<OlsTables> m_ols;                        // [OLS]
};
