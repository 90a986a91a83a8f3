/*
 * Implements the parameter set's bookkeeping: it keeps what was written through the setters and
 * works out layer dependencies, tree partitions, layer sets and per-output-set decode lists from
 * it. The derivations feed each other through shared member tables, so order matters. Layer ids
 * and dimension ids must be in place before the dependencies, and the dependencies before
 * additional layer sets. Layer sets and output flags come before the necessary-layer flags, which
 * in turn select the target decode lists. Lookups mostly assert on a bad index, while a few return
 * -1, null or an empty list when there is nothing to report.
 */
#include "TLibCommon/TComVPS.h"

#include <algorithm>

#include "TLibCommon/TComHRD.h"

TComVPS::TComVPS()
    : m_layerIdIncludedFlag(MAX_VPS_LAYER_SETS, false),
      m_vpsProfilePresentFlag(MAX_VPS_PROFILE_TIER_LEVELS, false),
      m_highestLayerIdxPlus1(MAX_VPS_LAYER_SETS, 0),
      m_layerSetIdxForOlsMinus1(MAX_VPS_OUTPUT_LAYER_SETS, 0),
      m_outputLayerFlag(MAX_VPS_OUTPUT_LAYER_SETS, false),
      m_profileTierLevelIdx(MAX_VPS_OUTPUT_LAYER_SETS, -1),
      m_altOutputLayerFlag(MAX_VPS_OUTPUT_LAYER_SETS, false),
      m_dpbSize(new TComVpsDpbSizeTable),
      m_vpsVUI(new TComVPSVUI),
      m_necessaryLayerFlag(MAX_VPS_OUTPUT_LAYER_SETS, false),
      m_numNecessaryLayers(MAX_VPS_OUTPUT_LAYER_SETS, 0) {
  // The starting values describe a stream with one layer: layer set 0 holds layer 0, and layer 0
  // maps to itself in both directions.
  m_maxDecPicBuffering.fill(1);
  m_layerIdIncludedFlag.set(0, 0, true);
  m_ptl.resize(1);
  // -1 marks an entry as not yet written; getDimensionIdOffset() and the two layer id lookups
  // assert on it instead of computing with it.
  m_dimensionIdLen.fill(-1);
  m_layerIdInNuh.fill(-1);
  m_layerIdInNuh[0] = 0;
  m_layerIdInVps.fill(-1);
  m_layerIdInVps[0] = 0;
  for (auto& row : m_maxTidIlRefPicsPlus1) row.fill(7);
  for (auto& row : m_directDependencyType) row.fill(-1);
}

// Defined here because the header only forward-declares TComHRD, and destroying the unique_ptr
// elements needs the complete type.
TComVPS::~TComVPS() = default;

// ---------------------------------------------------------------------------------------
// base part

void TComVPS::createHrdParamBuffer() {
  // Call this after setNumHrdParameters(). Existing HRD records are destroyed, so pointers
  // obtained earlier from getHrdParameters() dangle afterwards.
  ALWAYS_ASSERT_MSG(m_numHrdParameters < static_cast<uint32_t>(MAX_VPS_OP_SETS_PLUS1),
                    "vps_num_hrd_parameters = %u exceeds %d", m_numHrdParameters, MAX_VPS_OP_SETS_PLUS1 - 1);
  m_hrdParameters.clear();
  for (uint32_t i = 0; i < m_numHrdParameters; i++) m_hrdParameters.emplace_back(new TComHRD);
  m_hrdOpSetIdx.assign(m_numHrdParameters, 0);
  m_cprmsPresentFlag.assign(m_numHrdParameters, false);
  // Entry 0 starts as true, the others as false until they are set.
  if (m_numHrdParameters > 0) m_cprmsPresentFlag[0] = true;
}

TComHRD* TComVPS::getHrdParameters(int i) {
  return m_hrdParameters.at(i).get();
}
const TComHRD* TComVPS::getHrdParameters(int i) const {
  return m_hrdParameters.at(i).get();
}

TComPTL* TComVPS::getPTL(int idx) {
  ALWAYS_ASSERT_MSG(idx >= 0 && idx < MAX_VPS_PROFILE_TIER_LEVELS, "profile_tier_level index %d out of range", idx);
  // Asking for index 5 when one structure exists creates 1 to 5, so the gaps hold default
  // structures.
  if (idx >= static_cast<int>(m_ptl.size())) m_ptl.resize(static_cast<size_t>(idx) + 1);
  return &m_ptl[idx];
}

const TComPTL* TComVPS::getPTL(int idx) const {
  // Reading an index that was never allocated yields this shared default object, so a const caller
  // gets a valid pointer and the table doesn't grow.
  static const TComPTL s_emptyPtl;
  ALWAYS_ASSERT_MSG(idx >= 0 && idx < MAX_VPS_PROFILE_TIER_LEVELS, "profile_tier_level index %d out of range", idx);
  return idx < static_cast<int>(m_ptl.size()) ? &m_ptl[idx] : &s_emptyPtl;
}

// ---------------------------------------------------------------------------------------
// layer structure

int TComVPS::getNumScalabilityTypes() const {
  return static_cast<int>(std::count(m_scalabilityMaskFlag.begin(), m_scalabilityMaskFlag.end(), true));
}

// Counts the enabled types below scalType. With only types 1 and 3 enabled, type 3 gives 1 and
// type 16 gives 2. A type that is not enabled has no coded dimension, hence the assertion.
int TComVPS::getScalabilityIdx(int scalType) const {
  ALWAYS_ASSERT(scalType >= 0 && scalType <= MAX_NUM_SCALABILITY_TYPES);
  ALWAYS_ASSERT_TEXT(scalType == MAX_NUM_SCALABILITY_TYPES || getScalabilityMaskFlag(scalType),
                     "scalType == MAX_NUM_SCALABILITY_TYPES || getScalabilityMaskFlag( scalType )");
  int idx = 0;
  for (int t = 0; t < scalType; t++) idx += m_scalabilityMaskFlag[t] ? 1 : 0;
  return idx;
}

int TComVPS::getDimensionIdOffset(int j) const {
  // The end of the last dimension is fixed at bit 6 under splitting, whatever the lengths add up
  // to, so the last length need not be set for this query.
  if (m_splittingFlag && j == getNumScalabilityTypes()) return 6;
  // Sums the lengths of the dimensions before j: lengths 3 and 2 place dimension 2 at bit 5.
  // Dimension 0 is at 0.
  int offset = 0;
  for (int sIdx = 0; sIdx < j; sIdx++) {
    ALWAYS_ASSERT(m_dimensionIdLen[sIdx] > 0);
    offset += m_dimensionIdLen[sIdx];
  }
  return offset;
}

int TComVPS::getLayerIdInNuh(int layerIdInVps) const {
  ALWAYS_ASSERT_MSG(layerIdInVps >= 0 && layerIdInVps < MAX_NUM_LAYERS, "layer index %d out of range", layerIdInVps);
  // An index inside the table can still be unassigned; this catches it before -1 is used as an
  // index elsewhere.
  ALWAYS_ASSERT(m_layerIdInNuh[layerIdInVps] >= 0);
  return m_layerIdInNuh[layerIdInVps];
}

int TComVPS::getLayerIdInVps(int layerIdInNuh) const {
  ALWAYS_ASSERT_MSG(layerIdInNuh >= 0 && layerIdInNuh < MAX_NUM_LAYERS, "nuh_layer_id %d out of range", layerIdInNuh);
  ALWAYS_ASSERT(m_layerIdInVps[layerIdInNuh] >= 0);
  return m_layerIdInVps[layerIdInNuh];
}

void TComVPS::checkSubLayersVpsMaxMinus1(int i) const {
  ALWAYS_ASSERT(m_subLayersVpsMaxMinus1[i] >= 0 && m_subLayersVpsMaxMinus1[i] <= m_uiMaxTLayers - 1);
}

int TComVPS::getLayerSetIdxForOlsMinus1(int olsIdx) const {
  // Only an index that is both past the allocated rows and at least 1024 takes this path. The -1
  // becomes layer set 0 in olsIdxToLsIdx(), which adds 1.
  if (olsIdx >= m_layerSetIdxForOlsMinus1.getNumAllocatedRows() && olsIdx >= MAX_VPS_LAYER_SETS) {
    ALWAYS_ASSERT(olsIdx < MAX_VPS_OUTPUT_LAYER_SETS);
    return -1;
  }
  return m_layerSetIdxForOlsMinus1.get(olsIdx, 0);
}

const TComRepFormat* TComVPS::getRepFormat(int k) const {
  ALWAYS_ASSERT_MSG(k >= 0 && k < MAX_VPS_REP_FORMATS, "representation format index %d out of range", k);
  return k < static_cast<int>(m_repFormat.size()) ? m_repFormat[k].get() : nullptr;
}

TComRepFormat* TComVPS::getRepFormat(int k) {
  ALWAYS_ASSERT_MSG(k >= 0 && k < MAX_VPS_REP_FORMATS, "representation format index %d out of range", k);
  return k < static_cast<int>(m_repFormat.size()) ? m_repFormat[k].get() : nullptr;
}

void TComVPS::setRepFormat(int k, std::unique_ptr<TComRepFormat> repFormat) {
  // getRepFormat() also range-checks k, so the resize below can't run with a negative or oversized
  // index.
  ALWAYS_ASSERT(getRepFormat(k) == nullptr);
  // Formats may arrive out of order: storing format 2 first leaves slots 0 and 1 null.
  if (k >= static_cast<int>(m_repFormat.size())) m_repFormat.resize(static_cast<size_t>(k) + 1);
  m_repFormat[k] = std::move(repFormat);
}

int TComVPS::getMaxVpsDecPicBufferingMinus1ForLayer(int olsIdx, int layerId, int j) const {
  // The size table is addressed by position in the layer set, so the nuh_layer_id is translated
  // first. In a set holding layers 0, 2 and 5, layer 5 is position 2.
  const int k = getLayerIdxInLayerSet(olsIdxToLsIdx(olsIdx), layerId);
  ALWAYS_ASSERT_MSG(k >= 0, "layer %d is not in the layer set of output layer set %d", layerId, olsIdx);
  return m_dpbSize->getMaxVpsDecPicBufferingMinus1(olsIdx, k, j);
}

// ---------------------------------------------------------------------------------------
// scalability ids

int TComVPS::getScalabilityId(int layerIdInVps, int scalType) const {
  ALWAYS_ASSERT_MSG(layerIdInVps >= 0 && layerIdInVps < MAX_NUM_LAYERS, "layer index %d out of range", layerIdInVps);
  ALWAYS_ASSERT(scalType >= 0 && scalType <= MAX_NUM_SCALABILITY_TYPES);
  // This test must precede getScalabilityIdx(), which asserts on a type that is not enabled.
  if (scalType == MAX_NUM_SCALABILITY_TYPES || !getScalabilityMaskFlag(scalType)) return 0;
  return m_dimensionId[layerIdInVps][getScalabilityIdx(scalType)];
}

bool TComVPS::getDepthId(int layerIdInNuh) const {
  return getScalabilityMaskFlag(DEPTH_ID) && getScalabilityId(getLayerIdInVps(layerIdInNuh), DEPTH_ID) > 0;
}

// ---------------------------------------------------------------------------------------
// derivations

void TComVPS::deriveLayerSetLayerIdList() {
  // Drops additional layer sets as well, so deriveAddLayerSetLayerIdList() has to be run again
  // after this.
  m_layerSetLayerIdList.clear();
  m_layerSetLayerIdList.resize(static_cast<size_t>(m_vpsNumLayerSetsMinus1) + 1);
  for (int i = 0; i <= m_vpsNumLayerSetsMinus1; i++) {
    // Scanning ids upwards leaves each list in ascending nuh_layer_id order.
    for (int m = 0; m <= static_cast<int>(m_vpsMaxLayerId); m++) {
      if (getLayerIdIncludedFlag(i, m)) m_layerSetLayerIdList[i].push_back(m);
    }
  }
}

void TComVPS::deriveNumViews() {
  // Layer 0 accounts for the first view. View order indices 0, 0, 1, 1 give 2, because only layer
  // 2 brings an index that no earlier layer has.
  m_numViews = 1;
  for (int i = 1; i <= m_maxLayersMinus1; i++) {
    const int viewIdx = getScalabilityId(i, VIEW_ORDER_INDEX);
    bool newView = true;
    for (int j = 0; j < i; j++) {
      if (getScalabilityId(j, VIEW_ORDER_INDEX) == viewIdx) newView = false;
    }
    if (newView) m_numViews++;
  }
}

void TComVPS::deriveLayerDependencies() {
  const int n = m_maxLayersMinus1 + 1;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      m_dependencyFlag[i][j] = m_directDependencyFlag[i][j] ? 1 : 0;
      // Adds indirect dependencies. One pass is enough because row k is complete before row i when
      // k < i. If layer 1 references 0 and layer 2 references 1, row 2 picks up layer 0 through
      // row 1. References to later layers are not followed further.
      for (int k = 0; k < i; k++) {
        if (m_directDependencyFlag[i][k] && m_dependencyFlag[k][j]) m_dependencyFlag[i][j] = 1;
      }
    }
  }

  // The lists are appended to below, so a second run would duplicate entries without this.
  for (auto& l : m_idDirectRefLayer) l.clear();
  for (auto& l : m_idRefLayer) l.clear();
  for (auto& l : m_idPredictedLayer) l.clear();
  for (auto& l : m_idRefListLayer) l.clear();
  for (int i = 0; i < n; i++) {
    const int iNuhLId = getLayerIdInNuh(i);
    const int iDepth = getScalabilityId(i, DEPTH_ID);
    for (int j = 0; j < n; j++) {
      const int jNuhLId = getLayerIdInNuh(j);
      if (m_directDependencyFlag[i][j]) {
        m_idDirectRefLayer[iNuhLId].push_back(jNuhLId);
        // The reference list layers keep only direct references with the same depth id; a depth
        // layer's texture reference stays in the direct list alone.
        if (iDepth == getScalabilityId(j, DEPTH_ID)) m_idRefListLayer[iNuhLId].push_back(jNuhLId);
      }
      if (m_dependencyFlag[i][j]) m_idRefLayer[iNuhLId].push_back(jNuhLId);
      // Swapped indices give the inverse relation: the layers that depend on layer i, directly or
      // not.
      if (m_dependencyFlag[j][i]) m_idPredictedLayer[iNuhLId].push_back(jNuhLId);
    }
  }

  // Tree partitions: each layer without a direct reference layer starts one, followed by
  // the layers that depend on it.
  std::array<bool, MAX_NUM_LAYER_IDS> layerIdInListFlag{};
  m_treePartitionLayerIdList.clear();
  for (int i = 0; i < n; i++) {
    const int iNuhLId = getLayerIdInNuh(i);
    // Reads the lists filled by the loop above, so the partitions can't be built earlier.
    if (getNumDirectRefLayers(iNuhLId) != 0) continue;
    LayerList partition;
    partition.push_back(iNuhLId);
    layerIdInListFlag[iNuhLId] = true;
    for (int j = 0; j < getNumPredictedLayers(iNuhLId); j++) {
      const int predLId = getIdPredictedLayer(iNuhLId, j);
      // A layer that depends on several independent layers goes to the first partition only. If
      // layer 2 depends on both 0 and 1, the partitions are {0, 2} and {1}.
      if (!layerIdInListFlag[predLId]) {
        partition.push_back(predLId);
        layerIdInListFlag[predLId] = true;
      }
    }
    m_treePartitionLayerIdList.push_back(partition);
  }
}

void TComVPS::deriveAddLayerSetLayerIdList(int addLsIdx) {
  const size_t i = static_cast<size_t>(addLsIdx);
  // Additional sets are appended, so they must be derived in order 0, 1, 2 and so on, once each,
  // after the signalled sets. Set i ends up at index vps_num_layer_sets_minus1 + 1 + i.
  ALWAYS_ASSERT_TEXT(m_layerSetLayerIdList.size() == (getVpsNumLayerSetsMinus1() + 1 + i),
                     "m_layerSetLayerIdList.size() == ( getVpsNumLayerSetsMinus1() + 1 + i )");
  LayerList layerIds;
  // Partition 0 is left out. From each other partition the first getHighestLayerIdxPlus1() layers
  // are taken: with partitions {0, 2}, {1} and {3, 4} and values 1 and 2, the set becomes 1, 3, 4.
  for (int treeIdx = 1; treeIdx < getNumIndependentLayers(); treeIdx++) {
    ALWAYS_ASSERT_TEXT(getHighestLayerIdxPlus1(i, treeIdx) >= 0 &&
                           getHighestLayerIdxPlus1(i, treeIdx) <= getNumLayersInTreePartition(treeIdx),
                       "getHighestLayerIdxPlus1( i, treeIdx ) >= 0 && getHighestLayerIdxPlus1( i, treeIdx ) <= "
                       "getNumLayersInTreePartition( treeIdx )");
    for (int layerCnt = 0; layerCnt < getHighestLayerIdxPlus1(addLsIdx, treeIdx); layerCnt++) {
      layerIds.push_back(getTreePartitionLayerIdList(treeIdx, layerCnt));
    }
  }
  m_layerSetLayerIdList.push_back(layerIds);
  // Values of 0 for each partition would leave the set empty, which is rejected here.
  ALWAYS_ASSERT_TEXT(getNumLayersInIdList(getVpsNumLayerSetsMinus1() + 1 + i) > 0,
                     "getNumLayersInIdList( getVpsNumLayerSetsMinus1() + 1 + i ) > 0");
}

// The first output layer sets match the layer sets one to one; later ones name theirs. With 3
// layer sets, output layer set 4 with a stored value of 1 uses layer set 2.
int TComVPS::olsIdxToLsIdx(int i) const {
  return i < getNumLayerSets() ? i : getLayerSetIdxForOlsMinus1(i) + 1;
}

bool TComVPS::inferOutputLayerFlag(int i, int j) const {
  switch (getDefaultOutputLayerIdc()) {
    case 0:
      return true;
    case 1:
      // Only the last position in the layer set is output, e.g. position 2 of 3.
      return j == getNumLayersInIdList(olsIdxToLsIdx(i)) - 1;
    case 2:
      // With this mode the flag can be inferred only for the first layer of output layer set 0;
      // elsewhere it must have been coded.
      if (i == 0 && j == 0) return true;
      ALWAYS_ASSERT(0);
      return false;
    default:
      ALWAYS_ASSERT(0);
      return false;
  }
}

void TComVPS::checkOlsIdx(int olsIdx) const {
  if (olsIdx < 0 || olsIdx >= getNumOutputLayerSets()) ALWAYS_ASSERT(0);
}

// A layer is necessary when it is output or when an output layer depends on it. If only position 2
// is output and it depends on position 0 but not 1, positions 0 and 2 are marked and the count is
// 2.
void TComVPS::deriveNecessaryLayerFlags(int olsIdx) {
  checkOlsIdx(olsIdx);
  const int lsIdx = olsIdxToLsIdx(olsIdx);
  const int numLayers = getNumLayersInIdList(lsIdx);
  for (int j = 0; j < numLayers; j++) m_necessaryLayerFlag.set(olsIdx, j, false);
  for (int j = 0; j < numLayers; j++) {
    if (!getOutputLayerFlag(olsIdx, j)) continue;
    m_necessaryLayerFlag.set(olsIdx, j, true);
    const int currLayerIdInVps = getLayerIdInVps(getLayerSetLayerIdList(lsIdx, j));
    // Only earlier positions are searched, so a reference layer must precede its dependent in the
    // list. The dependency flags already include indirect references, so no recursion is needed.
    for (int k = 0; k < j; k++) {
      const int refLayerIdInVps = getLayerIdInVps(getLayerSetLayerIdList(lsIdx, k));
      if (getDependencyFlag(currLayerIdInVps, refLayerIdInVps)) m_necessaryLayerFlag.set(olsIdx, k, true);
    }
  }
  int count = 0;
  for (int j = 0; j < numLayers; j++) count += m_necessaryLayerFlag.get(olsIdx, j) ? 1 : 0;
  m_numNecessaryLayers.set(olsIdx, 0, count);
}

void TComVPS::initTargetLayerIdLists() {
  m_targetDecLayerIdList.clear();
  m_targetOptLayerIdList.clear();
  // Sized from the current set counts, so these must be final before this call.
  m_targetDecLayerIdList.resize(getNumOutputLayerSets());
  m_targetOptLayerIdList.resize(getNumOutputLayerSets());
}

// Needs initTargetLayerIdLists() first, then the output and necessary flags of this set. It
// appends, so running it twice for one set would duplicate the ids.
void TComVPS::deriveTargetLayerIdList(int i) {
  checkOlsIdx(i);
  ALWAYS_ASSERT(i < static_cast<int>(m_targetDecLayerIdList.size()));
  const int lsIdx = olsIdxToLsIdx(i);
  for (int j = 0; j < getNumLayersInIdList(lsIdx); j++) {
    const int layerId = getLayerSetLayerIdList(lsIdx, j);
    if (getNecessaryLayerFlag(i, j)) m_targetDecLayerIdList[i].push_back(layerId);
    if (getOutputLayerFlag(i, j)) m_targetOptLayerIdList[i].push_back(layerId);
  }
  ALWAYS_ASSERT_TEXT(getNumOutputLayersInOutputLayerSet(i) > 0, "getNumOutputLayersInOutputLayerSet( i ) > 0");
}

int TComVPS::inferProfileTierLevelIdx(int i, int j) const {
  // Exactly two situations allow inference: the internal base layer in output layer set 0, or a
  // necessary layer when a single structure is signalled. Otherwise the index has to be coded.
  const bool inferZero = i == 0 && j == 0 && getVpsBaseLayerInternalFlag();
  const bool inferGreaterZero = getNecessaryLayerFlag(i, j) && getVpsNumProfileTierLevelMinus1() == 0;
  ALWAYS_ASSERT(inferZero || inferGreaterZero);
  int ptlIdx = 0;
  if (inferZero) {
    // With several layers the base layer uses structure 1, with one layer structure 0.
    ptlIdx = getMaxLayersMinus1() > 0 ? 1 : 0;
    // When both situations hold, structure 0 is the only one there is, so a result of 1 would
    // point past the end.
    if (inferGreaterZero) ALWAYS_ASSERT(ptlIdx == 0);
  }
  return ptlIdx;
}

void TComVPS::checkVpsExtensionSyntax() const {
  // Strictly increasing ids also rule out duplicates, and the lookup asserts that each layer has
  // an id.
  for (int layer = 1; layer <= getMaxLayersMinus1(); layer++) {
    ALWAYS_ASSERT_TEXT(getLayerIdInNuh(layer) > getLayerIdInNuh(layer - 1),
                       "getLayerIdInNuh( layer ) > getLayerIdInNuh( layer -1 )");
  }
  ALWAYS_ASSERT(getVpsNumRepFormatsMinus1() >= 0);
  ALWAYS_ASSERT(getVpsNumRepFormatsMinus1() <= 255);
  ALWAYS_ASSERT(getNumAddLayerSets() >= 0 && getNumAddLayerSets() <= 1023);
}

// ---------------------------------------------------------------------------------------
// derived layer relations

const TComVPS::LayerList& TComVPS::refs(const LayerRow<LayerList>& table, int layerIdInNuh) const {
  ALWAYS_ASSERT_MSG(layerIdInNuh >= 0 && layerIdInNuh < MAX_NUM_LAYERS, "nuh_layer_id %d out of range", layerIdInNuh);
  return table[layerIdInNuh];
}

int TComVPS::getIdDirectRefLayer(int i, int j) const {
  // The count getter range-checks i through refs() before the table is indexed below; the three
  // getters that follow rely on the same.
  ALWAYS_ASSERT_TEXT(j >= 0 && j < getNumDirectRefLayers(i), "j >= 0 && j < getNumDirectRefLayers( i )");
  return m_idDirectRefLayer[i][j];
}

int TComVPS::getIdRefLayer(int i, int j) const {
  ALWAYS_ASSERT_TEXT(j >= 0 && j < getNumRefLayers(i), "j >= 0 && j < getNumRefLayers( i )");
  return m_idRefLayer[i][j];
}

int TComVPS::getIdPredictedLayer(int i, int j) const {
  ALWAYS_ASSERT_TEXT(j >= 0 && j < getNumPredictedLayers(i), "j >= 0 && j < getNumPredictedLayers( i )");
  return m_idPredictedLayer[i][j];
}

int TComVPS::getIdRefListLayer(int i, int j) const {
  ALWAYS_ASSERT_TEXT(j >= 0 && j < getNumRefListLayers(i), "j >= 0 && j < getNumRefListLayers ( i )");
  return m_idRefListLayer[i][j];
}

int TComVPS::getNumLayersInIdList(int lsIdx) const {
  ALWAYS_ASSERT(lsIdx >= 0);
  ALWAYS_ASSERT(lsIdx < getNumLayerSets());
  // The count of layer sets includes additional sets as soon as their number is set, so an index
  // can be within the count before its list exists.
  ALWAYS_ASSERT_MSG(lsIdx < static_cast<int>(m_layerSetLayerIdList.size()), "layer set %d was not derived", lsIdx);
  return static_cast<int>(m_layerSetLayerIdList[lsIdx].size());
}

int TComVPS::getLayerSetLayerIdList(int lsIdx, int j) const {
  const std::vector<int>& list = getLayerSetLayerIdList(lsIdx);
  ALWAYS_ASSERT(j >= 0 && j < static_cast<int>(list.size()));
  return list[j];
}

const std::vector<int>& TComVPS::getLayerSetLayerIdList(int lsIdx) const {
  getNumLayersInIdList(lsIdx);  // range checks
  return m_layerSetLayerIdList[lsIdx];
}

int TComVPS::getLayerIdxInLayerSet(int lsIdx, int layerId) const {
  const std::vector<int>& list = getLayerSetLayerIdList(lsIdx);
  for (size_t k = 0; k < list.size(); k++) {
    if (list[k] == layerId) return static_cast<int>(k);
  }
  return -1;
}

bool TComVPS::getNecessaryLayerFlag(int olsIdx, int j) const {
  checkOlsIdx(olsIdx);
  // j is a position in the layer set, not a nuh_layer_id.
  if (j < 0 || j >= getNumLayersInIdList(olsIdxToLsIdx(olsIdx))) ALWAYS_ASSERT(0);
  return m_necessaryLayerFlag.get(olsIdx, j);
}

std::vector<int> TComVPS::getTargetDecLayerIdList(int olsIdx) const {
  if (olsIdx < 0 || olsIdx >= static_cast<int>(m_targetDecLayerIdList.size())) return {};
  return m_targetDecLayerIdList[olsIdx];
}

std::vector<int> TComVPS::getTargetOptLayerIdList(int olsIdx) const {
  if (olsIdx < 0 || olsIdx >= static_cast<int>(m_targetOptLayerIdList.size())) return {};
  return m_targetOptLayerIdList[olsIdx];
}

int TComVPS::getNumOutputLayersInOutputLayerSet(int olsIdx) const {
  // Sets without a derived list count as having no output layers, so callers need not check first.
  if (olsIdx < 0 || olsIdx >= static_cast<int>(m_targetOptLayerIdList.size())) return 0;
  return static_cast<int>(m_targetOptLayerIdList[olsIdx].size());
}

int TComVPS::getMaxSubLayersInLayerSetMinus1(int lsIdx) const {
  int maxSLMinus1 = 0;
  for (int k = 0; k < getNumLayersInIdList(lsIdx); k++) {
    const int lId = getLayerSetLayerIdList(lsIdx, k);
    // List entries are nuh_layer_ids while the sub-layer table is indexed by VPS index, hence the
    // conversion. Layers with values 0, 2 and 1 give 2; an empty set gives 0.
    maxSLMinus1 = std::max(maxSLMinus1, getSubLayersVpsMaxMinus1(getLayerIdInVps(lId)));
  }
  return maxSLMinus1;
}

// The coded flag takes effect only beyond output layer set 0, and only if the set has exactly one
// output layer and that layer has a direct reference layer. The single-output test also guarantees
// that element 0 exists below.
bool TComVPS::getEffectiveAltOutputLayerFlag(int olsIdx) const {
  if (olsIdx < 1) return false;
  if (getNumOutputLayersInOutputLayerSet(olsIdx) != 1) return false;
  const int layerId = m_targetOptLayerIdList[olsIdx][0];
  return getNumDirectRefLayers(layerId) > 0 && getAltOutputLayerFlag(olsIdx);
}

int TComVPS::getLayerIdInNuhForView(int viewIndex, bool depthFlag) const {
  for (int i = 0; i <= getMaxLayersMinus1(); i++) {
    // Types that are not enabled read as 0, so without a depth dimension a request for depth finds
    // nothing and returns -1, while a texture request can still match.
    if (getScalabilityId(i, VIEW_ORDER_INDEX) == viewIndex && getScalabilityId(i, DEPTH_ID) == (depthFlag ? 1 : 0)) {
      return getLayerIdInNuh(i);
    }
  }
  return -1;
}
