// Video parameter set (H.265 7.3.2.1) with the multi-layer extension (Annex F) and the 3D
// extension (Annex I), and the layer structure derived from it (F.7.4.3.1.1).
//
// Layer addressing: tables marked [by i] are indexed by the layer's index in the VPS
// (0 .. MaxLayersMinus1, the order of vps_extension()); tables marked [by nuh id] by
// nuh_layer_id (0 .. 62). Entries of layer-set and output-layer-set tables marked
// [by position] are indexed by the position of the layer in LayerSetLayerIdList of the
// layer set (for an output layer set: of olsIdxToLsIdx( olsIdx )).
//
// DPB sizes (getDpbSize()) are stored [OLS][by position][sub-layer]: the position is the
// layer's index in LayerSetLayerIdList[ olsIdxToLsIdx( olsIdx ) ], the same position as
// output_layer_flag and NecessaryLayerFlag, NOT the layer's index in
// TargetDecLayerIdList (which leaves out layers that are not necessary). Look them up
// through getLayerIdxInLayerSet() or getMaxVpsDecPicBufferingMinus1ForLayer().
//
// Storage: per-layer tables are fixed arrays of 63 rows; the tables that the syntax can
// make large (layer sets, output layer sets, profile_tier_level structures, DPB sizes,
// representation formats, HRDs) hold only the rows the VPS actually sends.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComDpbSize.h"
#include "TLibCommon/TComPTL.h"
#include "TLibCommon/TComRepFormat.h"
#include "TLibCommon/TComVPSVUI.h"
#include "TLibCommon/TComVps3dExt.h"
#include "TLibCommon/TComVpsTable.h"
#include "TLibCommon/TimingInfo.h"

class TComHRD;

static const int MAX_VPS_NUH_LAYER_ID_PLUS1 = 63;
static const int MAX_NUM_SCALABILITY_TYPES = 16;
static const int MAX_VPS_OP_SETS_PLUS1 = 1024;
static const int MAX_VPS_LAYER_SETS = 1024;  // signalled and additional layer sets together
static const int MAX_VPS_PROFILE_TIER_LEVELS = 1024;
static const int MAX_VPS_OUTPUT_LAYER_SETS = 3072;
static const int MAX_VPS_REP_FORMATS = 63;
static const int MAX_VPS_DPB_SIZE = 16;  // MaxDpbSize bound of H.265 A.4.2

// Scalability types of scalability_mask_flag (H.265 Table F.1 with the depth type of I).
enum ScalabilityType { DEPTH_ID = 0, VIEW_ORDER_INDEX = 1, DEPENDENCY_ID = 2, AUX_ID = 3 };

class TComVPS {
public:
  TComVPS();
  virtual ~TComVPS();
  TComVPS(const TComVPS&) = delete;
  TComVPS& operator=(const TComVPS&) = delete;

  // ---- base part ----
  int getVPSId() const { return m_vpsId; }
  void setVPSId(int v) { m_vpsId = v; }
  bool getVpsBaseLayerInternalFlag() const { return m_vpsBaseLayerInternalFlag; }
  void setVpsBaseLayerInternalFlag(bool v) { m_vpsBaseLayerInternalFlag = v; }
  bool getVpsBaseLayerAvailableFlag() const { return m_vpsBaseLayerAvailableFlag; }
  void setVpsBaseLayerAvailableFlag(bool v) { m_vpsBaseLayerAvailableFlag = v; }
  uint32_t getMaxTLayers() const { return static_cast<uint32_t>(m_uiMaxTLayers); }
  void setMaxTLayers(uint32_t v) { m_uiMaxTLayers = static_cast<int>(v); }
  // vps_max_layers_minus1, stored as Min(62, coded value).
  int getMaxLayersMinus1() const { return m_maxLayersMinus1; }
  void setMaxLayersMinus1(int v) { m_maxLayersMinus1 = v < MAX_NUM_LAYERS - 1 ? v : MAX_NUM_LAYERS - 1; }
  bool getTemporalNestingFlag() const { return m_bTemporalIdNestingFlag; }
  void setTemporalNestingFlag(bool v) { m_bTemporalIdNestingFlag = v; }
  int getNumReorderPics(int tLayer) const { return m_numReorderPics.at(tLayer); }
  void setNumReorderPics(int v, int tLayer) {
    ALWAYS_ASSERT(tLayer < MAX_TLAYER);
    m_numReorderPics.at(tLayer) = v;
  }
  int getMaxDecPicBuffering(int tLayer) const { return m_maxDecPicBuffering.at(tLayer); }
  void setMaxDecPicBuffering(int v, int tLayer) {
    ALWAYS_ASSERT(tLayer < MAX_TLAYER);
    m_maxDecPicBuffering.at(tLayer) = v;
  }
  int getMaxLatencyIncreasePlus1(int tLayer) const { return m_maxLatencyIncreasePlus1.at(tLayer); }
  void setMaxLatencyIncreasePlus1(int v, int tLayer) {
    ALWAYS_ASSERT(tLayer < MAX_TLAYER);
    m_maxLatencyIncreasePlus1.at(tLayer) = v;
  }
  uint32_t getVpsMaxLayerId() const { return m_vpsMaxLayerId; }
  void setVpsMaxLayerId(uint32_t v) { m_vpsMaxLayerId = v; }
  int getVpsNumLayerSetsMinus1() const { return m_vpsNumLayerSetsMinus1; }
  void setVpsNumLayerSetsMinus1(int v) { m_vpsNumLayerSetsMinus1 = v; }
  // [layer set][nuh id]
  bool getLayerIdIncludedFlag(int lsIdx, int layerId) const { return m_layerIdIncludedFlag.get(lsIdx, layerId); }
  void setLayerIdIncludedFlag(bool v, int lsIdx, int layerId) { m_layerIdIncludedFlag.set(lsIdx, layerId, v); }

  TimingInfo* getTimingInfo() { return &m_timingInfo; }
  const TimingInfo* getTimingInfo() const { return &m_timingInfo; }
  uint32_t getNumHrdParameters() const { return m_numHrdParameters; }
  void setNumHrdParameters(uint32_t v) { m_numHrdParameters = v; }
  // Allocates the HRD records and the two per-HRD arrays for getNumHrdParameters().
  void createHrdParamBuffer();
  TComHRD* getHrdParameters(int i);
  const TComHRD* getHrdParameters(int i) const;
  int getHrdOpSetIdx(int i) const { return m_hrdOpSetIdx.at(i); }
  void setHrdOpSetIdx(int v, int i) { m_hrdOpSetIdx.at(i) = v; }
  bool getCprmsPresentFlag(int i) const { return m_cprmsPresentFlag.at(i); }
  void setCprmsPresentFlag(bool v, int i) { m_cprmsPresentFlag.at(i) = v; }
  bool getVpsExtensionFlag() const { return m_vpsExtensionFlag; }
  void setVpsExtensionFlag(bool v) { m_vpsExtensionFlag = v; }

  // profile_tier_level structure idx (0 .. 1023); the writable form allocates it.
  TComPTL* getPTL(int idx = 0);
  const TComPTL* getPTL(int idx = 0) const;

  // ---- layer structure (vps_extension) ----
  bool getSplittingFlag() const { return m_splittingFlag; }
  void setSplittingFlag(bool v) { m_splittingFlag = v; }
  bool getScalabilityMaskFlag(int type) const { return m_scalabilityMaskFlag.at(type); }
  void setScalabilityMaskFlag(int type, bool v) { m_scalabilityMaskFlag.at(type) = v; }
  // NumScalabilityTypes: the number of set mask flags.
  int getNumScalabilityTypes() const;
  // Index of a scalability type among the coded dimensions (type 16 gives the count).
  int getScalabilityIdx(int scalType) const;
  int getDimensionIdLen(int j) const { return m_dimensionIdLen.at(j); }
  void setDimensionIdLen(int j, int v) { m_dimensionIdLen.at(j) = v; }
  // Bit offset of dimension j in nuh_layer_id when splitting_flag is set.
  int getDimensionIdOffset(int j) const;
  bool getVpsNuhLayerIdPresentFlag() const { return m_vpsNuhLayerIdPresentFlag; }
  void setVpsNuhLayerIdPresentFlag(bool v) { m_vpsNuhLayerIdPresentFlag = v; }
  // [by i]
  int getLayerIdInNuh(int layerIdInVps) const;
  void setLayerIdInNuh(int layerIdInVps, int layerIdInNuh) { m_layerIdInNuh.at(layerIdInVps) = layerIdInNuh; }
  // [by nuh id]
  int getLayerIdInVps(int layerIdInNuh) const;
  void setLayerIdInVps(int layerIdInNuh, int layerIdInVps) { m_layerIdInVps.at(layerIdInNuh) = layerIdInVps; }
  // dimension_id [by i][scalability index]
  int getDimensionId(int i, int j) const { return m_dimensionId.at(i).at(j); }
  void setDimensionId(int i, int j, int v) { m_dimensionId.at(i).at(j) = v; }
  int getViewIdLen() const { return m_viewIdLen; }
  void setViewIdLen(int v) { m_viewIdLen = v; }
  // [by view order index]
  int getViewIdVal(int viewOrderIndex) const { return m_viewIdVal.at(viewOrderIndex); }
  void setViewIdVal(int viewOrderIndex, int v) { m_viewIdVal.at(viewOrderIndex) = v; }
  // [by i][by i]
  bool getDirectDependencyFlag(int i, int j) const { return m_directDependencyFlag.at(i).at(j); }
  void setDirectDependencyFlag(int i, int j, bool v) { m_directDependencyFlag.at(i).at(j) = v; }
  bool getVpsSubLayersMaxMinus1PresentFlag() const { return m_vpsSubLayersMaxMinus1PresentFlag; }
  void setVpsSubLayersMaxMinus1PresentFlag(bool v) { m_vpsSubLayersMaxMinus1PresentFlag = v; }
  int getSubLayersVpsMaxMinus1(int i) const { return m_subLayersVpsMaxMinus1.at(i); }
  void setSubLayersVpsMaxMinus1(int i, int v) { m_subLayersVpsMaxMinus1.at(i) = v; }
  // Checks sub_layers_vps_max_minus1[ i ] against vps_max_sub_layers_minus1.
  void checkSubLayersVpsMaxMinus1(int i) const;
  bool getMaxTidRefPresentFlag() const { return m_maxTidRefPresentFlag; }
  void setMaxTidRefPresentFlag(bool v) { m_maxTidRefPresentFlag = v; }
  int getMaxTidIlRefPicsPlus1(int i, int j) const { return m_maxTidIlRefPicsPlus1.at(i).at(j); }
  void setMaxTidIlRefPicsPlus1(int i, int j, int v) { m_maxTidIlRefPicsPlus1.at(i).at(j) = v; }
  bool getDefaultRefLayersActiveFlag() const { return m_defaultRefLayersActiveFlag; }
  // vps_3d_extension_flag: the stream is coded with the 3D-HEVC tools (its non-base texture
  // slices carry the illumination-compensation flags).
  bool getVps3dExtensionFlag() const { return m_vps3dExtensionFlag; }
  void setVps3dExtensionFlag(bool v) { m_vps3dExtensionFlag = v; }
  void setDefaultRefLayersActiveFlag(bool v) { m_defaultRefLayersActiveFlag = v; }
  int getVpsNumProfileTierLevelMinus1() const { return m_vpsNumProfileTierLevelMinus1; }
  void setVpsNumProfileTierLevelMinus1(int v) { m_vpsNumProfileTierLevelMinus1 = v; }
  bool getVpsProfilePresentFlag(int i) const { return m_vpsProfilePresentFlag.get(i, 0); }
  void setVpsProfilePresentFlag(int i, bool v) { m_vpsProfilePresentFlag.set(i, 0, v); }
  int getNumAddLayerSets() const { return m_numAddLayerSets; }
  void setNumAddLayerSets(int v) { m_numAddLayerSets = v; }
  // [additional layer set][tree partition]
  int getHighestLayerIdxPlus1(int i, int j) const { return m_highestLayerIdxPlus1.get(i, j); }
  void setHighestLayerIdxPlus1(int i, int j, int v) { m_highestLayerIdxPlus1.set(i, j, v); }
  int getNumAddOlss() const { return m_numAddOlss; }
  void setNumAddOlss(int v) { m_numAddOlss = v; }
  int getDefaultOutputLayerIdc() const { return m_defaultOutputLayerIdc; }
  // Values above 2 are stored as 2.
  void setDefaultOutputLayerIdc(int v) { m_defaultOutputLayerIdc = v > 2 ? 2 : v; }
  // [OLS]; 0 for the first 1024 output layer sets and -1 for the others until written.
  int getLayerSetIdxForOlsMinus1(int olsIdx) const;
  void setLayerSetIdxForOlsMinus1(int olsIdx, int v) { m_layerSetIdxForOlsMinus1.set(olsIdx, 0, v); }
  // [OLS][by position]
  bool getOutputLayerFlag(int olsIdx, int j) const { return m_outputLayerFlag.get(olsIdx, j); }
  void setOutputLayerFlag(int olsIdx, int j, bool v) { m_outputLayerFlag.set(olsIdx, j, v); }
  int getProfileTierLevelIdx(int olsIdx, int j) const { return m_profileTierLevelIdx.get(olsIdx, j); }
  void setProfileTierLevelIdx(int olsIdx, int j, int v) { m_profileTierLevelIdx.set(olsIdx, j, v); }
  bool getAltOutputLayerFlag(int olsIdx) const { return m_altOutputLayerFlag.get(olsIdx, 0); }
  void setAltOutputLayerFlag(int olsIdx, bool v) { m_altOutputLayerFlag.set(olsIdx, 0, v); }
  int getVpsNumRepFormatsMinus1() const { return m_vpsNumRepFormatsMinus1; }
  void setVpsNumRepFormatsMinus1(int v) { m_vpsNumRepFormatsMinus1 = v; }
  // Representation format k (0 .. 62); null when not sent.
  const TComRepFormat* getRepFormat(int k) const;
  TComRepFormat* getRepFormat(int k);
  // Stores format k; the slot must be empty.
  void setRepFormat(int k, std::unique_ptr<TComRepFormat> repFormat);
  bool getRepFormatIdxPresentFlag() const { return m_repFormatIdxPresentFlag; }
  void setRepFormatIdxPresentFlag(bool v) { m_repFormatIdxPresentFlag = v; }
  int getVpsRepFormatIdx(int i) const { return m_vpsRepFormatIdx.at(i); }
  void setVpsRepFormatIdx(int i, int v) { m_vpsRepFormatIdx.at(i) = v; }
  bool getMaxOneActiveRefLayerFlag() const { return m_maxOneActiveRefLayerFlag; }
  void setMaxOneActiveRefLayerFlag(bool v) { m_maxOneActiveRefLayerFlag = v; }
  bool getVpsPocLsbAlignedFlag() const { return m_vpsPocLsbAlignedFlag; }
  void setVpsPocLsbAlignedFlag(bool v) { m_vpsPocLsbAlignedFlag = v; }
  bool getPocLsbNotPresentFlag(int i) const { return m_pocLsbNotPresentFlag.at(i); }
  void setPocLsbNotPresentFlag(int i, bool v) { m_pocLsbNotPresentFlag.at(i) = v; }
  // DPB sizes: [OLS][by position][sub-layer], see the note at the top.
  TComVpsDpbSizeTable* getDpbSize() { return m_dpbSize.get(); }
  const TComVpsDpbSizeTable* getDpbSize() const { return m_dpbSize.get(); }
  // max_vps_dec_pic_buffering_minus1 of the layer with nuh_layer_id layerId in output
  // layer set olsIdx, sub-layer j; the layer must be in the layer set and the value sent.
  int getMaxVpsDecPicBufferingMinus1ForLayer(int olsIdx, int layerId, int j) const;
  int getDirectDepTypeLenMinus2() const { return m_directDepTypeLenMinus2; }
  void setDirectDepTypeLenMinus2(int v) { m_directDepTypeLenMinus2 = v; }
  bool getDirectDependencyAllLayersFlag() const { return m_directDependencyAllLayersFlag; }
  void setDirectDependencyAllLayersFlag(bool v) { m_directDependencyAllLayersFlag = v; }
  int getDirectDependencyAllLayersType() const { return m_directDependencyAllLayersType; }
  void setDirectDependencyAllLayersType(int v) { m_directDependencyAllLayersType = v; }
  int getDirectDependencyType(int i, int j) const { return m_directDependencyType.at(i).at(j); }
  void setDirectDependencyType(int i, int j, int v) { m_directDependencyType.at(i).at(j) = v; }
  int getVpsNonVuiExtensionLength() const { return m_vpsNonVuiExtensionLength; }
  void setVpsNonVuiExtensionLength(int v) { m_vpsNonVuiExtensionLength = v; }
  bool getVpsVuiPresentFlag() const { return m_vpsVuiPresentFlag; }
  void setVpsVuiPresentFlag(bool v) { m_vpsVuiPresentFlag = v; }
  TComVPSVUI* getVPSVUI() { return m_vpsVUI.get(); }
  const TComVPSVUI* getVPSVUI() const { return m_vpsVUI.get(); }

  // ---- scalability ids of a layer ----
  // 0 when the type is not enabled, else dimension_id of layer i (VPS index).
  int getScalabilityId(int layerIdInVps, int scalType) const;
  int getViewIndex(int layerIdInNuh) const { return getScalabilityId(getLayerIdInVps(layerIdInNuh), VIEW_ORDER_INDEX); }
  bool getDepthId(int layerIdInNuh) const;
  int getDependencyId(int layerIdInNuh) const { return getScalabilityId(getLayerIdInVps(layerIdInNuh), DEPENDENCY_ID); }
  int getAuxId(int layerIdInNuh) const { return getScalabilityId(getLayerIdInVps(layerIdInNuh), AUX_ID); }
  int getViewId(int layerIdInNuh) const { return getViewIdVal(getViewIndex(layerIdInNuh)); }
  int getNumViews() const { return m_numViews; }

  // ---- derivations run by the parser ----
  void deriveLayerSetLayerIdList();
  void deriveNumViews();
  void deriveLayerDependencies();
  void deriveAddLayerSetLayerIdList(int i);
  // OutputLayerFlag of OLS i, position j, for a flag that is not coded.
  bool inferOutputLayerFlag(int i, int j) const;
  void deriveNecessaryLayerFlags(int olsIdx);
  void deriveTargetLayerIdList(int olsIdx);
  // profile_tier_level_idx of OLS i, position j, for an index that is not coded.
  int inferProfileTierLevelIdx(int i, int j) const;
  // Range checks on the finished vps_extension().
  void checkVpsExtensionSyntax() const;
  // Appends one empty target list per output layer set.
  void initTargetLayerIdLists();

  // ---- derived layer relations ----
  int getDependencyFlag(int i, int j) const { return m_dependencyFlag.at(i).at(j); }
  int getNumDirectRefLayers(int layerIdInNuh) const {
    return static_cast<int>(refs(m_idDirectRefLayer, layerIdInNuh).size());
  }
  int getIdDirectRefLayer(int i, int j) const;
  int getNumRefLayers(int layerIdInNuh) const { return static_cast<int>(refs(m_idRefLayer, layerIdInNuh).size()); }
  int getIdRefLayer(int i, int j) const;
  int getNumPredictedLayers(int layerIdInNuh) const {
    return static_cast<int>(refs(m_idPredictedLayer, layerIdInNuh).size());
  }
  int getIdPredictedLayer(int i, int j) const;
  int getNumRefListLayers(int layerIdInNuh) const {
    return static_cast<int>(refs(m_idRefListLayer, layerIdInNuh).size());
  }
  int getIdRefListLayer(int i, int j) const;
  int getNumIndependentLayers() const { return static_cast<int>(m_treePartitionLayerIdList.size()); }
  int getNumLayersInTreePartition(int k) const { return static_cast<int>(m_treePartitionLayerIdList.at(k).size()); }
  int getTreePartitionLayerIdList(int k, int j) const { return m_treePartitionLayerIdList.at(k).at(j); }

  // NumLayerSets: signalled and additional layer sets.
  int getNumLayerSets() const { return m_vpsNumLayerSetsMinus1 + 1 + m_numAddLayerSets; }
  int getNumOutputLayerSets() const { return getNumLayerSets() + m_numAddOlss; }
  int getNumLayersInIdList(int lsIdx) const;
  int getLayerSetLayerIdList(int lsIdx, int j) const;
  const std::vector<int>& getLayerSetLayerIdList(int lsIdx) const;
  // Position of nuh_layer_id layerId in layer set lsIdx, -1 when it is not in the set.
  int getLayerIdxInLayerSet(int lsIdx, int layerId) const;
  int olsIdxToLsIdx(int i) const;
  bool getNecessaryLayerFlag(int olsIdx, int j) const;
  int getNumNecessaryLayers(int olsIdx) const { return m_numNecessaryLayers.get(olsIdx, 0); }
  // Copies of the OLS's lists; empty when they were never derived.
  std::vector<int> getTargetDecLayerIdList(int olsIdx) const;
  std::vector<int> getTargetOptLayerIdList(int olsIdx) const;
  int getNumOutputLayersInOutputLayerSet(int olsIdx) const;
  int getMaxSubLayersInLayerSetMinus1(int lsIdx) const;
  bool getEffectiveAltOutputLayerFlag(int olsIdx) const;
  // nuh_layer_id of the first layer with view order index viewIndex and depth flag
  // depthFlag, -1 when there is none.
  int getLayerIdInNuhForView(int viewIndex, bool depthFlag) const;

  // ---- camera parameters (3D extension), by view order index ----
  void allocCamParTables(int numViews) { m_camPars.allocCamParTables(numViews); }
  bool hasCamParTables() const { return m_camPars.isAllocated(); }
  void setCamParsForView(int v, bool present, int precision, bool inSliceHeader, const int (*scale)[MAX_NUM_LAYERS],
                         const int (*offset)[MAX_NUM_LAYERS]) {
    m_camPars.setCamParsForView(v, present, precision, inSliceHeader, scale, offset);
  }
  int getCpPrecision() const { return m_camPars.getCpPrecision(); }
  bool getCpPresentFlag(int v) const { return m_camPars.getCpPresentFlag(v); }
  bool getCpInSliceSegmentHeaderFlag(int v) const { return m_camPars.getCpInSliceSegmentHeaderFlag(v); }
  // Coded scale / offset of view v: inverse 0 towards view m, inverse 1 the inverse value.
  int getCodedScale(int v, int inverse, int m) const { return m_camPars.getCodedScale(v, inverse, m); }
  int getCodedOffset(int v, int inverse, int m) const { return m_camPars.getCodedOffset(v, inverse, m); }

  // ---- layer information report (standard output) ----
  void printScalabilityIds() const;
  void printLayerDependencies() const;
  void printLayerSets() const;
  void printPtli() const;

private:
  using LayerList = std::vector<int>;
  template <typename T>
  using LayerRow = std::array<T, MAX_NUM_LAYERS>;
  template <typename T>
  using LayerTable = std::array<LayerRow<T>, MAX_NUM_LAYERS>;

  const LayerList& refs(const LayerRow<LayerList>& table, int layerIdInNuh) const;
  void checkOlsIdx(int olsIdx) const;

  // base part
  int m_vpsId = 0;
  bool m_vpsBaseLayerInternalFlag = true;
  bool m_vpsBaseLayerAvailableFlag = true;
  int m_uiMaxTLayers = 1;  // vps_max_sub_layers_minus1 + 1
  int m_maxLayersMinus1 = 0;
  bool m_bTemporalIdNestingFlag = false;
  std::array<int, MAX_TLAYER> m_numReorderPics{};
  std::array<int, MAX_TLAYER> m_maxDecPicBuffering{};
  std::array<int, MAX_TLAYER> m_maxLatencyIncreasePlus1{};
  uint32_t m_vpsMaxLayerId = 0;
  int m_vpsNumLayerSetsMinus1 = 0;
  TComVpsTable<bool, MAX_NUM_LAYERS> m_layerIdIncludedFlag;
  TimingInfo m_timingInfo;
  uint32_t m_numHrdParameters = 0;
  std::vector<std::unique_ptr<TComHRD>> m_hrdParameters;
  std::vector<int> m_hrdOpSetIdx;
  std::vector<bool> m_cprmsPresentFlag;
  bool m_vpsExtensionFlag = true;
  std::deque<TComPTL> m_ptl;  // grows to the structures sent; growing keeps earlier entries in place

  // vps_extension
  bool m_splittingFlag = false;
  std::array<bool, MAX_NUM_SCALABILITY_TYPES> m_scalabilityMaskFlag{};
  std::array<int, MAX_NUM_SCALABILITY_TYPES> m_dimensionIdLen;
  bool m_vpsNuhLayerIdPresentFlag = false;
  LayerRow<int> m_layerIdInNuh;  // [by i]
  LayerRow<int> m_layerIdInVps;  // [by nuh id]
  std::array<std::array<int, MAX_NUM_SCALABILITY_TYPES>, MAX_NUM_LAYERS> m_dimensionId{};
  int m_viewIdLen = 0;
  LayerRow<int> m_viewIdVal{};
  LayerTable<bool> m_directDependencyFlag{};
  bool m_vpsSubLayersMaxMinus1PresentFlag = false;
  LayerRow<int> m_subLayersVpsMaxMinus1{};
  bool m_maxTidRefPresentFlag = false;
  LayerTable<int> m_maxTidIlRefPicsPlus1;
  bool m_defaultRefLayersActiveFlag = false;
  bool m_vps3dExtensionFlag = false;
  int m_vpsNumProfileTierLevelMinus1 = -1;
  TComVpsTable<bool, 1> m_vpsProfilePresentFlag;
  int m_numAddLayerSets = 0;
  TComVpsTable<int, MAX_NUM_LAYERS> m_highestLayerIdxPlus1;
  int m_numAddOlss = 0;
  int m_defaultOutputLayerIdc = 0;
  TComVpsTable<int, 1> m_layerSetIdxForOlsMinus1;
  TComVpsTable<bool, MAX_NUM_LAYERS> m_outputLayerFlag;
  TComVpsTable<int, MAX_NUM_LAYERS> m_profileTierLevelIdx;
  TComVpsTable<bool, 1> m_altOutputLayerFlag;
  int m_vpsNumRepFormatsMinus1 = 0;
  std::vector<std::unique_ptr<TComRepFormat>> m_repFormat;  // grows to the formats sent
  bool m_repFormatIdxPresentFlag = false;
  LayerRow<int> m_vpsRepFormatIdx{};
  bool m_maxOneActiveRefLayerFlag = false;
  bool m_vpsPocLsbAlignedFlag = false;
  LayerRow<bool> m_pocLsbNotPresentFlag{};
  std::unique_ptr<TComVpsDpbSizeTable> m_dpbSize;
  int m_directDepTypeLenMinus2 = 0;
  bool m_directDependencyAllLayersFlag = false;
  int m_directDependencyAllLayersType = 0;
  LayerTable<int> m_directDependencyType;
  int m_vpsNonVuiExtensionLength = 0;
  bool m_vpsVuiPresentFlag = false;
  std::unique_ptr<TComVPSVUI> m_vpsVUI;

  // derived
  LayerTable<int> m_dependencyFlag{};  // [by i][by i]
  int m_numViews = 0;
  LayerRow<LayerList> m_idDirectRefLayer;  // [by nuh id]
  LayerRow<LayerList> m_idRefLayer;
  LayerRow<LayerList> m_idPredictedLayer;
  LayerRow<LayerList> m_idRefListLayer;
  std::vector<LayerList> m_treePartitionLayerIdList;  // one list per tree partition
  std::vector<LayerList> m_layerSetLayerIdList;
  std::vector<LayerList> m_targetDecLayerIdList;  // [OLS]
  std::vector<LayerList> m_targetOptLayerIdList;
  TComVpsTable<bool, MAX_NUM_LAYERS> m_necessaryLayerFlag;
  TComVpsTable<int, 1> m_numNecessaryLayers;

  TComVps3dExt m_camPars;
};
