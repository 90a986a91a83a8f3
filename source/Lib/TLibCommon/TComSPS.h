// Sequence parameter set (H.265 7.3.2.2 with the multi-layer form of Annex F and the
// 3D extension of Annex I).
#pragma once

#include <cstdint>
#include <memory>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/CropWindow.h"
#include "TLibCommon/ParamSetField.h"
#include "TLibCommon/TComPTL.h"
#include "TLibCommon/TComRPSList.h"
#include "TLibCommon/TComScalingList.h"
#include "TLibCommon/TComVUI.h"

// Stores the values of one sequence parameter set and declares the steps that complete it from the
// VPS. Most fields come from macros that produce a getter, a setter and a private member with a
// starting value; array fields also pass each index through checkIndex. The layer id and
// sps_ext_or_max_sub_layers_minus1 together decide, through getMultiLayerExtSpsFlag, whether
// inferRepFormat and inferDpbSizesFromVps read the VPS, so both must be set before those calls.
// The picture count check needs final DPB sizes and therefore follows them.
class TComVPS;

// Upper bound for an SPS that carries its own format, where inferRepFormat accepts 1 to 3; a
// format taken from the VPS must be 1.
static const int MAX_CHROMA_FORMAT_IDC = 3;
// H.265 allows up to 32 candidates. The two arrays that hold them have one entry more, so their
// accessors accept indices 0 to 32.
static const int MAX_NUM_LONG_TERM_REF_PICS_SPS = 32;
// H.265 limits num_short_term_ref_pic_sets to 64, so set indices within the SPS run from 0 to 63.
static const int MAX_NUM_SHORT_TERM_RPS = 64;
// H.265 restricts SPS ids to 0 to 15.
static const int MAX_NUM_SPS_IDS = 16;
static const int MAX_SPS_CU_DEPTH = 6;  // entries of the AMP-per-depth table
// Largest picture width or height of any H.265 level (sqrt(8 x MaxLumaPs) of level 6.2).
static const int MAX_PIC_DIMENSION = 16888;
// Largest picture size in luma samples of any H.265 level (MaxLumaPs of levels 6 to 6.2).
static const int64_t MAX_PIC_SIZE_IN_SAMPLES = 35651584;

// The initialiser is variadic because the preprocessor splits a braced list such as {3, 3} at its
// commas. A shorter list leaves the remaining entries 0, so a non-zero default has to be written
// out for each entry. The expansion ends in a private section, which is why a plain accessor after
// it needs its own public label. The member name is turned into text for the message of
// checkIndex.
#define SPS_FIELD_ARRAY(type, getName, setName, member, n, ...) \
public:                                                         \
  type getName(int i) const {                                   \
    return member[checkIndex(i, n, #member)];                   \
  }                                                             \
  void setName(int i, type v) {                                 \
    member[checkIndex(i, n, #member)] = v;                      \
  }                                                             \
                                                                \
private:                                                        \
  type member[n] = __VA_ARGS__;

// A fresh object holds starting values such as 352x288, 8-bit and 4:2:0, not an empty state, so a
// field that was never set cannot be told from one that was set to its default. Inferred values
// overwrite the same members as parsed ones, and later readers see no difference between the two.
class TComSPS {
public:
  TComSPS();
  // Virtual, so that an object of a derived class can be deleted through a TComSPS pointer.
  virtual ~TComSPS();
  // The scaling list is held by unique_ptr, so a member-wise copy is impossible. Code that needs
  // another SPS's list copies its contents, as inferScalingList does.
  TComSPS(const TComSPS&) = delete;
  TComSPS& operator=(const TComSPS&) = delete;

  // The arguments are type, getter, setter, member and starting value. Some starting values do not
  // stand in for parsed ones: a minimum coding block size left at log2 = 0 gives blocks of 1
  // sample, and the alignment test in inferRepFormat would then accept every picture size.
  PARAM_SET_FIELD(int, getSPSId, setSPSId, m_SPSId, 0)
  PARAM_SET_FIELD(int, getVPSId, setVPSId, m_VPSId, 0)
  PARAM_SET_FIELD(int, getChromaFormatIdc, setChromaFormatIdc, m_chromaFormatIdc, 1)
  PARAM_SET_FIELD(uint32_t, getMaxTLayers, setMaxTLayers, m_uiMaxTLayers, 1)
  PARAM_SET_FIELD(uint32_t, getPicWidthInLumaSamples, setPicWidthInLumaSamples, m_picWidthInLumaSamples, 352)
  PARAM_SET_FIELD(uint32_t, getPicHeightInLumaSamples, setPicHeightInLumaSamples, m_picHeightInLumaSamples, 288)
  PARAM_SET_FIELD(int, getLog2MinCodingBlockSize, setLog2MinCodingBlockSize, m_log2MinCodingBlockSize, 0)
  PARAM_SET_FIELD(int, getLog2DiffMaxMinCodingBlockSize, setLog2DiffMaxMinCodingBlockSize,
                  m_log2DiffMaxMinCodingBlockSize, 0)
  PARAM_SET_FIELD(uint32_t, getMaxCUWidth, setMaxCUWidth, m_uiMaxCUWidth, 32)
  PARAM_SET_FIELD(uint32_t, getMaxCUHeight, setMaxCUHeight, m_uiMaxCUHeight, 32)
  // Quadtree levels from the CTU to the minimum unit, including the added depth.
  PARAM_SET_FIELD(uint32_t, getMaxCUDepth, setMaxCUDepth, m_uiMaxCUDepth, 3)
  // max(0, log2 minimum CU size - log2 minimum TU size).
  PARAM_SET_FIELD(int, getAddCuDepth, setAddCuDepth, m_addCuDepth, 0)
  PARAM_SET_FIELD(bool, getLongTermRefsPresent, setLongTermRefsPresent, m_bLongTermRefsPresent, false)
  PARAM_SET_FIELD(bool, getTMVPFlagsPresent, setTMVPFlagsPresent, m_TMVPFlagsPresent, false)
  SPS_FIELD_ARRAY(int, getNumReorderPics, setNumReorderPics, m_numReorderPics, MAX_TLAYER, {})
  PARAM_SET_FIELD(uint32_t, getQuadtreeTULog2MaxSize, setQuadtreeTULog2MaxSize, m_uiQuadtreeTULog2MaxSize, 0)
  PARAM_SET_FIELD(uint32_t, getQuadtreeTULog2MinSize, setQuadtreeTULog2MinSize, m_uiQuadtreeTULog2MinSize, 0)
  PARAM_SET_FIELD(uint32_t, getQuadtreeTUMaxDepthInter, setQuadtreeTUMaxDepthInter, m_uiQuadtreeTUMaxDepthInter, 0)
  PARAM_SET_FIELD(uint32_t, getQuadtreeTUMaxDepthIntra, setQuadtreeTUMaxDepthIntra, m_uiQuadtreeTUMaxDepthIntra, 0)
  PARAM_SET_FIELD(bool, getUsePCM, setUsePCM, m_usePCM, false)
  PARAM_SET_FIELD(uint32_t, getPCMLog2MaxSize, setPCMLog2MaxSize, m_pcmLog2MaxSize, 5)
  PARAM_SET_FIELD(uint32_t, getPCMLog2MinSize, setPCMLog2MinSize, m_uiPCMLog2MinSize, 7)
  PARAM_SET_FIELD(bool, getUseAMP, setUseAMP, m_useAMP, false)
  PARAM_SET_FIELD(int, getBitDepthY, setBitDepthY, m_bitDepthY, 8)
  PARAM_SET_FIELD(int, getBitDepthC, setBitDepthC, m_bitDepthC, 8)
  PARAM_SET_FIELD(int, getQpBDOffsetY, setQpBDOffsetY, m_qpBDOffsetY, 0)
  PARAM_SET_FIELD(int, getQpBDOffsetC, setQpBDOffsetC, m_qpBDOffsetC, 0)
  PARAM_SET_FIELD(uint32_t, getPCMBitDepthLuma, setPCMBitDepthLuma, m_uiPCMBitDepthLuma, 8)
  PARAM_SET_FIELD(uint32_t, getPCMBitDepthChroma, setPCMBitDepthChroma, m_uiPCMBitDepthChroma, 8)
  PARAM_SET_FIELD(bool, getPCMFilterDisableFlag, setPCMFilterDisableFlag, m_bPCMFilterDisableFlag, false)
  // log2_max_pic_order_cnt_lsb_minus4 + 4
  PARAM_SET_FIELD(uint32_t, getBitsForPOC, setBitsForPOC, m_uiBitsForPOC, 8)
  PARAM_SET_FIELD(uint32_t, getNumLongTermRefPicSPS, setNumLongTermRefPicSPS, m_numLongTermRefPicSPS, 0)
  SPS_FIELD_ARRAY(uint32_t, getLtRefPicPocLsbSps, setLtRefPicPocLsbSps, m_ltRefPicPocLsbSps,
                  MAX_NUM_LONG_TERM_REF_PICS_SPS + 1, {})
  SPS_FIELD_ARRAY(bool, getUsedByCurrPicLtSPSFlag, setUsedByCurrPicLtSPSFlag, m_usedByCurrPicLtSPSFlag,
                  MAX_NUM_LONG_TERM_REF_PICS_SPS + 1, {})
  PARAM_SET_FIELD(uint32_t, getMaxTrSize, setMaxTrSize, m_uiMaxTrSize, 32)
  SPS_FIELD_ARRAY(int, getAMPAcc, setAMPAcc, m_iAMPAcc, MAX_SPS_CU_DEPTH, {})
  PARAM_SET_FIELD(bool, getUseSAO, setUseSAO, m_bUseSAO, false)
  PARAM_SET_FIELD(bool, getTemporalNestingFlag, setTemporalNestingFlag, m_bTemporalIdNestingFlag, false)
  PARAM_SET_FIELD(bool, getScalingListFlag, setScalingListFlag, m_scalingListEnabledFlag, false)
  PARAM_SET_FIELD(bool, getScalingListPresentFlag, setScalingListPresentFlag, m_scalingListPresentFlag, false)
  SPS_FIELD_ARRAY(uint32_t, getMaxDecPicBuffering, setMaxDecPicBuffering, m_uiMaxDecPicBuffering, MAX_TLAYER,
                  {1, 1, 1, 1, 1, 1, 1})
  // sps_max_latency_increase_plus1, in the coded plus-one form.
  SPS_FIELD_ARRAY(uint32_t, getMaxLatencyIncrease, setMaxLatencyIncrease, m_uiMaxLatencyIncrease, MAX_TLAYER, {})
  PARAM_SET_FIELD(bool, getUseStrongIntraSmoothing, setUseStrongIntraSmoothing, m_useStrongIntraSmoothing, false)
  PARAM_SET_FIELD(bool, getVuiParametersPresentFlag, setVuiParametersPresentFlag, m_vuiParametersPresentFlag, false)
  PARAM_SET_FIELD(int, getSpsExtOrMaxSubLayersMinus1, setSpsExtOrMaxSubLayersMinus1, m_spsExtOrMaxSubLayersMinus1, 0)
  PARAM_SET_FIELD(bool, getSpsExtensionPresentFlag, setSpsExtensionPresentFlag, m_spsExtensionPresentFlag, false)
  PARAM_SET_FIELD(bool, getSpsRangeExtensionsFlag, setSpsRangeExtensionsFlag, m_spsRangeExtensionsFlag, false)
  PARAM_SET_FIELD(bool, getSpsMultilayerExtensionFlag, setSpsMultilayerExtensionFlag, m_spsMultilayerExtensionFlag,
                  false)
  PARAM_SET_FIELD(bool, getSps3dExtensionFlag, setSps3dExtensionFlag, m_sps3dExtensionFlag, false)
  PARAM_SET_FIELD(int, getSpsExtension5bits, setSpsExtension5bits, m_spsExtension5bits, 0)
  PARAM_SET_FIELD(bool, getSpsInferScalingListFlag, setSpsInferScalingListFlag, m_spsInferScalingListFlag, false)
  PARAM_SET_FIELD(int, getSpsScalingListRefLayerId, setSpsScalingListRefLayerId, m_spsScalingListRefLayerId, 0)
  PARAM_SET_FIELD(bool, getUpdateRepFormatFlag, setUpdateRepFormatFlag, m_updateRepFormatFlag, false)
  PARAM_SET_FIELD(int, getUpdateRepFormatIndex, setUpdateRepFormatIndex, m_updateRepFormatIndex, 0)
  PARAM_SET_FIELD(bool, getInterViewMvVertConstraintFlag, setInterViewMvVertConstraintFlag,
                  m_interViewMvVertConstraintFlag, false)

  // 3D extension, indexed by d: 0 texture layers, 1 depth layers.
  SPS_FIELD_ARRAY(bool, getIvDiMcEnabledFlag, setIvDiMcEnabledFlag, m_ivDiMcEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(bool, getIvMvScalEnabledFlag, setIvMvScalEnabledFlag, m_ivMvScalEnabledFlag, 2, {})
  // Stored as coded (without adding 3).
  SPS_FIELD_ARRAY(int, getLog2IvmcSubPbSizeMinus3, setLog2IvmcSubPbSizeMinus3, m_log2IvmcSubPbSizeMinus3, 2, {3, 3})
  SPS_FIELD_ARRAY(bool, getIvResPredEnabledFlag, setIvResPredEnabledFlag, m_ivResPredEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(bool, getDepthRefEnabledFlag, setDepthRefEnabledFlag, m_depthRefEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(bool, getVspMcEnabledFlag, setVspMcEnabledFlag, m_vspMcEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(bool, getDbbpEnabledFlag, setDbbpEnabledFlag, m_dbbpEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(bool, getTexMcEnabledFlag, setTexMcEnabledFlag, m_texMcEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(int, getLog2TexmcSubPbSizeMinus3, setLog2TexmcSubPbSizeMinus3, m_log2TexmcSubPbSizeMinus3, 2, {3, 3})
  SPS_FIELD_ARRAY(bool, getIntraContourEnabledFlag, setIntraContourEnabledFlag, m_intraContourEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(bool, getIntraDcOnlyWedgeEnabledFlag, setIntraDcOnlyWedgeEnabledFlag, m_intraDcOnlyWedgeEnabledFlag,
                  2, {})
  SPS_FIELD_ARRAY(bool, getCqtCuPartPredEnabledFlag, setCqtCuPartPredEnabledFlag, m_cqtCuPartPredEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(bool, getInterDcOnlyEnabledFlag, setInterDcOnlyEnabledFlag, m_interDcOnlyEnabledFlag, 2, {})
  SPS_FIELD_ARRAY(bool, getSkipIntraEnabledFlag, setSkipIntraEnabledFlag, m_skipIntraEnabledFlag, 2, {})

  // nuh_layer_id of the NAL unit that carried the SPS.
  PARAM_SET_FIELD(int, getLayerId, setLayerId, m_layerId, 0)

public:
  // Hands out the live window. Its offsets are in chroma samples while the scaled flag is false
  // and in luma samples once inferRepFormat has run, so whoever writes new chroma offsets must
  // also clear the flag, and whoever reads luma offsets must come after that call.
  CropWindow& getConformanceWindow() { return m_conformanceWindow; }
  const CropWindow& getConformanceWindow() const { return m_conformanceWindow; }
  // Points into this object, so the pointer is never null and must not be deleted or kept beyond
  // the SPS's lifetime. The same holds for the VUI and PTL pointers below.
  TComRPSList* getRPSList() { return &m_RPSList; }
  const TComRPSList* getRPSList() const { return &m_RPSList; }
  // The SPS keeps ownership. The list is allocated in the constructor, but for an SPS that infers
  // its list the contents are the source's only after inferScalingList.
  TComScalingList* getScalingList() { return m_scalingList.get(); }
  const TComScalingList* getScalingList() const { return m_scalingList.get(); }
  // Available even when the VUI present flag is false, since inferRepFormat and
  // inferVideoSignalInfo both work on it without testing that flag.
  TComVUI* getVuiParameters() { return &m_vuiParameters; }
  const TComVUI* getVuiParameters() const { return &m_vuiParameters; }
  TComPTL* getPTL() { return &m_pcPTL; }
  const TComPTL* getPTL() const { return &m_pcPTL; }

  // A layer above 0 whose sps_ext_or_max_sub_layers_minus1 is 7: format, sub-layers and
  // DPB sizes come from the VPS.
  bool getMultiLayerExtSpsFlag() const { return m_layerId != 0 && m_spsExtOrMaxSubLayersMinus1 == 7; }

  // ---- completion from the VPS ----
  // Format fields of a multi-layer SPS from the VPS's representation format, and both
  // windows scaled to luma samples (once).
  void inferRepFormat(const TComVPS* vps, int layerIdInNuh);
  // Copies spsSrc's scaling list when this SPS infers its list.
  void inferScalingList(const TComSPS* spsSrc);
  // DPB sizes, reorder and latency values of a multi-layer SPS from the VPS.
  void inferDpbSizesFromVps(const TComVPS* vps, int olsIdx, int layerIdInNuh);
  // Video signal information of a layer above 0 from the VPS VUI.
  void inferVideoSignalInfo(const TComVPS* vps, int layerIdInNuh);
  // Checks the picture counts of the SPS's own short-term reference picture sets.
  void assertRpsSizes(const TComVPS* vps) const;

private:
  // Returns the index unchanged, so the check can stand inside the subscript and runs before the
  // element is touched, for reads and writes alike. It can be used by the macros above its
  // declaration because member function bodies see the whole class.
  static int checkIndex(int i, int n, const char* name) {
    // Reports the member by name: index 6 of m_iAMPAcc, which has 6 entries, is described as
    // outside 0..5. Negative indices fail as well.
    ALWAYS_ASSERT_MSG(i >= 0 && i < n, "index %d of %s outside 0..%d", i, name, n - 1);
    return i;
  }

  // For a multi-layer SPS, inferRepFormat replaces the contents with the offsets of the VPS
  // format.
  CropWindow m_conformanceWindow;
  // Holds the SPS's own short-term sets, which assertRpsSizes compares with the DPB size of the
  // highest sub-layer.
  TComRPSList m_RPSList;
  // Owned here alone and freed with the SPS. inferScalingList fills the existing object rather
  // than exchanging the pointer, so pointers obtained from getScalingList stay valid.
  std::unique_ptr<TComScalingList> m_scalingList;
  // Also contains the default display window, which is scaled together with the conformance window
  // and follows the same flag rule.
  TComVUI m_vuiParameters;
  TComPTL m_pcPTL;
};

#undef SPS_FIELD_ARRAY
