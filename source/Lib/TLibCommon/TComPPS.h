// Picture parameter set (H.265 7.3.2.3 with the multi-layer extension of Annex F and the
// 3D extension of Annex I).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/ParamSetField.h"
#include "TLibCommon/TComDLT.h"
#include "TLibCommon/TComScalingList.h"

// Ids run from 0 to 63, the range H.265 gives pps_pic_parameter_set_id.
static const int MAX_NUM_PPS_IDS = 64;

// Holds the coded values of one PPS together with two larger parts it owns, the scaling list and
// the depth lookup tables. Most fields keep the syntax element as sent, so offsets such as the
// minus1, minus2 and minus26 forms still have to be undone by the reader. The minimum delta-QP
// size and the sub-stream count depend on activation: until then they hold their initial 0 and 1,
// which say nothing about the stream.
class TComPPS {
public:
  // Allocates the scaling list but no depth lookup tables, so a new PPS has a list to fill even
  // while its scaling-list-present flag is false.
  TComPPS();
  virtual ~TComPPS();
  // Copying is ruled out because the scaling list and the lookup tables have a single owner.
  // Declaring these also suppresses the implicit moves, so a PPS stays at one address and is
  // handed around by pointer or reference.
  TComPPS(const TComPPS&) = delete;
  TComPPS& operator=(const TComPPS&) = delete;

  // Each entry names the type, the getter, the setter, the member and its initial value. The
  // initial values matter when a syntax element is absent: loop filtering across tiles, for
  // example, starts as true while the other flags start as false.
  PARAM_SET_FIELD(int, getPPSId, setPPSId, m_PPSId, 0)
  PARAM_SET_FIELD(int, getSPSId, setSPSId, m_SPSId, 0)
  // init_qp_minus26 as coded.
  PARAM_SET_FIELD(int, getPicInitQPMinus26, setPicInitQPMinus26, m_picInitQPMinus26, 0)
  PARAM_SET_FIELD(bool, getUseDQP, setUseDQP, m_useDQP, false)
  PARAM_SET_FIELD(bool, getConstrainedIntraPred, setConstrainedIntraPred, m_bConstrainedIntraPred, false)
  PARAM_SET_FIELD(bool, getSliceChromaQpFlag, setSliceChromaQpFlag, m_bSliceChromaQpFlag, false)
  PARAM_SET_FIELD(uint32_t, getMaxCuDQPDepth, setMaxCuDQPDepth, m_uiMaxCuDQPDepth, 0)
  // Maximum CU width of the active SPS >> diff_cu_qp_delta_depth, written at activation.
  PARAM_SET_FIELD(uint32_t, getMinCuDQPSize, setMinCuDQPSize, m_uiMinCuDQPSize, 0)
  PARAM_SET_FIELD(int, getChromaCbQpOffset, setChromaCbQpOffset, m_chromaCbQpOffset, 0)
  PARAM_SET_FIELD(int, getChromaCrQpOffset, setChromaCrQpOffset, m_chromaCrQpOffset, 0)
  PARAM_SET_FIELD(uint32_t, getNumRefIdxL0DefaultActive, setNumRefIdxL0DefaultActive, m_numRefIdxL0DefaultActive, 1)
  PARAM_SET_FIELD(uint32_t, getNumRefIdxL1DefaultActive, setNumRefIdxL1DefaultActive, m_numRefIdxL1DefaultActive, 1)
  PARAM_SET_FIELD(bool, getUseWP, setUseWP, m_bUseWeightPred, false)
  PARAM_SET_FIELD(bool, getWPBiPred, setWPBiPred, m_useWeightedBiPred, false)
  PARAM_SET_FIELD(bool, getOutputFlagPresentFlag, setOutputFlagPresentFlag, m_outputFlagPresentFlag, false)
  PARAM_SET_FIELD(bool, getTransquantBypassEnableFlag, setTransquantBypassEnableFlag, m_transquantBypassEnableFlag,
                  false)
  PARAM_SET_FIELD(bool, getUseTransformSkip, setUseTransformSkip, m_useTransformSkip, false)
  PARAM_SET_FIELD(bool, getDependentSliceSegmentsEnabledFlag, setDependentSliceSegmentsEnabledFlag,
                  m_dependentSliceSegmentsEnabledFlag, false)
  PARAM_SET_FIELD(bool, getTilesEnabledFlag, setTilesEnabledFlag, m_tilesEnabledFlag, false)
  PARAM_SET_FIELD(bool, getEntropyCodingSyncEnabledFlag, setEntropyCodingSyncEnabledFlag,
                  m_entropyCodingSyncEnabledFlag, false)
  PARAM_SET_FIELD(bool, getLoopFilterAcrossTilesEnabledFlag, setLoopFilterAcrossTilesEnabledFlag,
                  m_loopFilterAcrossTilesEnabledFlag, true)
  PARAM_SET_FIELD(bool, getTileUniformSpacingFlag, setTileUniformSpacingFlag, m_uniformSpacingFlag, false)
  PARAM_SET_FIELD(int, getNumTileColumnsMinus1, setNumTileColumnsMinus1, m_numTileColumnsMinus1, 0)
  PARAM_SET_FIELD(int, getNumTileRowsMinus1, setNumTileRowsMinus1, m_numTileRowsMinus1, 0)
  // Entropy sub-streams of a slice, written at activation.
  PARAM_SET_FIELD(int, getNumSubstreams, setNumSubstreams, m_numSubstreams, 1)
  PARAM_SET_FIELD(int, getSignHideFlag, setSignHideFlag, m_signHideFlag, 0)
  PARAM_SET_FIELD(bool, getCabacInitPresentFlag, setCabacInitPresentFlag, m_cabacInitPresentFlag, false)
  PARAM_SET_FIELD(bool, getSliceHeaderExtensionPresentFlag, setSliceHeaderExtensionPresentFlag,
                  m_sliceHeaderExtensionPresentFlag, false)
  PARAM_SET_FIELD(bool, getLoopFilterAcrossSlicesEnabledFlag, setLoopFilterAcrossSlicesEnabledFlag,
                  m_loopFilterAcrossSlicesEnabledFlag, false)
  PARAM_SET_FIELD(bool, getDeblockingFilterControlPresentFlag, setDeblockingFilterControlPresentFlag,
                  m_deblockingFilterControlPresentFlag, false)
  PARAM_SET_FIELD(bool, getDeblockingFilterOverrideEnabledFlag, setDeblockingFilterOverrideEnabledFlag,
                  m_deblockingFilterOverrideEnabledFlag, false)
  PARAM_SET_FIELD(bool, getPicDisableDeblockingFilterFlag, setPicDisableDeblockingFilterFlag,
                  m_picDisableDeblockingFilterFlag, false)
  PARAM_SET_FIELD(int, getDeblockingFilterBetaOffsetDiv2, setDeblockingFilterBetaOffsetDiv2,
                  m_deblockingFilterBetaOffsetDiv2, 0)
  PARAM_SET_FIELD(int, getDeblockingFilterTcOffsetDiv2, setDeblockingFilterTcOffsetDiv2, m_deblockingFilterTcOffsetDiv2,
                  0)
  PARAM_SET_FIELD(bool, getScalingListPresentFlag, setScalingListPresentFlag, m_scalingListPresentFlag, false)
  PARAM_SET_FIELD(bool, getListsModificationPresentFlag, setListsModificationPresentFlag,
                  m_listsModificationPresentFlag, false)
  // log2_parallel_merge_level_minus2 as coded.
  PARAM_SET_FIELD(uint32_t, getLog2ParallelMergeLevelMinus2, setLog2ParallelMergeLevelMinus2,
                  m_log2ParallelMergeLevelMinus2, 0)
  PARAM_SET_FIELD(int, getNumExtraSliceHeaderBits, setNumExtraSliceHeaderBits, m_numExtraSliceHeaderBits, 0)
  // nuh_layer_id of the NAL unit that carried the PPS.
  PARAM_SET_FIELD(int, getLayerId, setLayerId, m_layerId, 0)
  PARAM_SET_FIELD(bool, getPpsInferScalingListFlag, setPpsInferScalingListFlag, m_ppsInferScalingListFlag, false)
  PARAM_SET_FIELD(int, getPpsScalingListRefLayerId, setPpsScalingListRefLayerId, m_ppsScalingListRefLayerId, 0)
  PARAM_SET_FIELD(bool, getPpsRangeExtensionsFlag, setPpsRangeExtensionsFlag, m_ppsRangeExtensionsFlag, false)
  PARAM_SET_FIELD(bool, getPpsMultilayerExtensionFlag, setPpsMultilayerExtensionFlag, m_ppsMultilayerExtensionFlag,
                  false)
  PARAM_SET_FIELD(bool, getPps3dExtensionFlag, setPps3dExtensionFlag, m_pps3dExtensionFlag, false)
  PARAM_SET_FIELD(int, getPpsExtension5bits, setPpsExtension5bits, m_ppsExtension5bits, 0)
  PARAM_SET_FIELD(bool, getPocResetInfoPresentFlag, setPocResetInfoPresentFlag, m_pocResetInfoPresentFlag, false)

public:
  // column_width_minus1[i] + 1 and row_height_minus1[i] + 1 (the last column and row are
  // derived from the picture size).
  const std::vector<int>& getTileColumnWidths() const { return m_tileColumnWidth; }
  // The reference is to the member itself, so a later setTileRowHeights changes what the caller
  // sees and may invalidate iterators into it.
  const std::vector<int>& getTileRowHeights() const { return m_tileRowHeight; }
  // Replaces the whole list by a copy. The length is not compared with the tile column count held
  // separately, so both have to be set consistently by the caller.
  void setTileColumnWidths(const std::vector<int>& v) { m_tileColumnWidth = v; }
  void setTileRowHeights(const std::vector<int>& v) { m_tileRowHeight = v; }
  // Index i must lie within the stored list, which is one shorter than the number of columns when
  // sizes are explicit. With three columns and stored widths {4, 6}, index 0 gives 4 and index 1
  // gives 6, while index 2 fails the assertion: that width has to come from the picture width.
  int getTileColumnWidth(int i) const;
  int getTileRowHeight(int i) const;

  // Not null for the life of the PPS, since the constructor allocates the list and nothing here
  // replaces it. The PPS keeps ownership, so the pointer must not be deleted or outlive it.
  TComScalingList* getScalingList() { return m_scalingList.get(); }
  const TComScalingList* getScalingList() const { return m_scalingList.get(); }

  // Depth lookup tables; null unless the PPS carries the 3D extension.
  TComDLT* getDLT() { return m_pcDLT.get(); }
  // The const overload returns a pointer to const because unique_ptr does not pass constness on to
  // the object it owns.
  const TComDLT* getDLT() const { return m_pcDLT.get(); }
  // Takes ownership and destroys the tables held before, so pointers obtained earlier from getDLT
  // become dangling. Passing null removes the tables.
  void setDLT(std::unique_ptr<TComDLT> dlt) { m_pcDLT = std::move(dlt); }

private:
  // Empty until set, in which case getTileColumnWidth rejects every index.
  std::vector<int> m_tileColumnWidth;
  std::vector<int> m_tileRowHeight;
  std::unique_ptr<TComScalingList> m_scalingList;
  std::unique_ptr<TComDLT> m_pcDLT;
};
