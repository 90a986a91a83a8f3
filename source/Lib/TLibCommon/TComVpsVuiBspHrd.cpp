/*
 * Sizes the nested tables of the bitstream-partition HRD syntax one level at a time, as the counts
 * that govern them become known. The per-HRD and per-OLS arrays come first, then the schemes of an
 * OLS, then the partitions and sub-layers of a scheme, and last the schedules of a sub-layer. Each
 * step indexes the outer level with at(), so a step taken too early throws std::out_of_range.
 * Repeating a step discards what its tables held.
 */
#include "TLibCommon/TComVpsVuiBspHrd.h"

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComHRD.h"

TComVpsVuiBspHrdParameters::TComVpsVuiBspHrdParameters() = default;
// Defaulted here because unique_ptr needs the complete TComHRD to delete it, and the header only
// forward-declares that type.
TComVpsVuiBspHrdParameters::~TComVpsVuiBspHrdParameters() = default;

void TComVpsVuiBspHrdParameters::createAfterVpsNumAddHrdParams(const TComVPS* vps, int offsetHrdParamIdx,
                                                               int numAddHrdParams, int numOls) {
  ALWAYS_ASSERT(numAddHrdParams >= 0 && numOls >= 0);
  m_vps = vps;
  m_offsetHrdParamIdx = offsetHrdParamIdx;
  m_vpsNumAddHrdParams = numAddHrdParams;
  m_numOls = numOls;
  m_cprmsAddPresentFlag.assign(numAddHrdParams, false);
  m_numSubLayerHrdMinus1.assign(numAddHrdParams, 0);
  m_hrdParameters.clear();
  for (int k = 0; k < numAddHrdParams; k++) m_hrdParameters.emplace_back(new TComHRD);
  m_numSignalledPartitioningSchemes.assign(numOls, 0);
  // Clearing before the resize keeps tables of an earlier call from surviving in the reused
  // entries.
  m_ols.clear();
  m_ols.resize(numOls);
}

void TComVpsVuiBspHrdParameters::createAfterNumSignalledPartitioningSchemes(int h, int numSchemes) {
  OlsTables& t = m_ols.at(h);
  // Two signalled schemes give three entries, indices 0 to 2.
  const size_t n = static_cast<size_t>(numSchemes) + 1;
  t.numPartitionsInSchemeMinus1.assign(n, 0);
  t.layerIncludedInPartitionFlag.assign(n, {});
  t.numBspSchedulesMinus1.assign(n, {});
  t.bspHrdIdx.assign(n, {});
  t.bspSchedIdx.assign(n, {});
}

void TComVpsVuiBspHrdParameters::createAfterNumPartitionsInSchemeMinus1(int h, int j, int numPartitions,
                                                                        int numLayers) {
  m_ols.at(h).layerIncludedInPartitionFlag.at(j).assign(numPartitions, Vec<bool>(numLayers, false));
}

void TComVpsVuiBspHrdParameters::createAfterMaxSubLayers(int h, int j, int numSubLayers) {
  OlsTables& t = m_ols.at(h);
  t.numBspSchedulesMinus1.at(j).assign(numSubLayers, 0);
  t.bspHrdIdx.at(j).assign(numSubLayers, {});
  t.bspSchedIdx.at(j).assign(numSubLayers, {});
}

void TComVpsVuiBspHrdParameters::createAfterNumBspSchedulesMinus1(int h, int j, int t, int numSchedules,
                                                                  int numPartitions) {
  OlsTables& o = m_ols.at(h);
  o.bspHrdIdx.at(j).at(t).assign(numSchedules, Vec<int>(numPartitions, 0));
  o.bspSchedIdx.at(j).at(t).assign(numSchedules, Vec<int>(numPartitions, 0));
}
