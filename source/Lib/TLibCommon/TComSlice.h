// One slice segment: its parsed header, the parameter sets in force, the reference
// picture set and lists, weighted prediction and the multi-layer and 3D state the
// slice derives from them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComPicList.h"
#include "TLibCommon/TComRefPicListModification.h"
#include "TLibCommon/TComReferencePictureSet.h"
#include "TLibCommon/TypeDef.h"
#include "TLibCommon/WPScalingParam.h"

// These types appear here just as pointers and references, so declarations are enough and their
// headers need not be included.
class TComVPS;
class TComSPS;
class TComPPS;
class TComPic;
class TComScalingList;
class TComIvPicLists;

// Reference entries per list: MAX_NUM_REF plus one spare.
static const int MAX_NUM_REF_LIST_ENTRIES = MAX_NUM_REF + 1;

// Outcome of the search for missing reference pictures (findLostRefPic).
struct LostRefPicResult {
  bool lost = false;     // a picture used by the current picture is missing
  int lostPoc = 0;       // its POC (the last one found) when lost is set
  bool removed = false;  // a picture not used by the current picture is missing
};

// Most of what a slice refers to is held as raw pointers that its destructor does not release:
// pictures, parameter sets, the RPS in force, the scaling list and the inter-layer sets. Those
// objects must outlive their use through the slice. The slice itself holds the local RPS, the list
// modification, the weights and the depth-to-disparity tables.
class TComSlice {
public:
  TComSlice();
  virtual ~TComSlice();
  // Copying is disabled; copyInfoFrom takes over a chosen part of another slice's state instead.
  TComSlice(const TComSlice&) = delete;
  TComSlice& operator=(const TComSlice&) = delete;

  // Run before each slice segment header is parsed into this object.
  void resetForNewSlice();
  // Takes the header state of the previous slice of the same picture.
  void copyInfoFrom(const TComSlice* pSrc);

  // ---- header values and identity ----
  bool getSaoEnabledFlagLuma() const { return m_saoEnabledFlagLuma; }
  void setSaoEnabledFlagLuma(bool b) { m_saoEnabledFlagLuma = b; }
  bool getSaoEnabledFlagChroma() const { return m_saoEnabledFlagChroma; }
  void setSaoEnabledFlagChroma(bool b) { m_saoEnabledFlagChroma = b; }
  // -1 until a PPS id has been set. The id and the PPS pointer are stored separately, so setting
  // one does not change the other.
  int getPPSId() const { return m_ppsId; }
  void setPPSId(int id) { m_ppsId = id; }
  bool getPicOutputFlag() const { return m_picOutputFlag; }
  void setPicOutputFlag(bool b) { m_picOutputFlag = b; }
  // The coded low bits of the POC, stored apart from the full value that getPOC returns; setting
  // one leaves the other as it is.
  int getSlicePicOrderCntLsb() const { return m_slicePicOrderCntLsb; }
  void setSlicePicOrderCntLsb(int v) { m_slicePicOrderCntLsb = v; }
  int getPOC() const { return m_poc; }
  void setPOC(int poc) { m_poc = poc; }

  // The set in force, null until setRPS. It may be the slice's own local set or one that lives
  // elsewhere.
  TComReferencePictureSet* getRPS() { return m_rps; }
  const TComReferencePictureSet* getRPS() const { return m_rps; }
  void setRPS(TComReferencePictureSet* rps) { m_rps = rps; }
  // Storage inside the slice for an RPS of its own. Filling it does not put it in force; that
  // takes setRPS with this address.
  TComReferencePictureSet* getLocalRPS() { return &m_localRPS; }
  TComRefPicListModification* getRefPicListModification() { return &m_refPicListModification; }
  const TComRefPicListModification* getRefPicListModification() const { return &m_refPicListModification; }

  int getNalUnitType() const { return m_nalUnitType; }
  void setNalUnitType(int t) { m_nalUnitType = t; }
  // The upper bound is inclusive, so the range takes in BLA, IDR and CRA and also the reserved
  // IRAP types above CRA.
  bool isIRAP() const { return m_nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && m_nalUnitType <= 23; }
  bool isIDR() const {
    return m_nalUnitType == NAL_UNIT_CODED_SLICE_IDR_W_RADL || m_nalUnitType == NAL_UNIT_CODED_SLICE_IDR_N_LP;
  }
  // Relies on the BLA types having consecutive values, with W_LP first and N_LP last.
  bool isBLA() const {
    return m_nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && m_nalUnitType <= NAL_UNIT_CODED_SLICE_BLA_N_LP;
  }
  SliceType getSliceType() const { return m_sliceType; }
  void setSliceType(SliceType t) { m_sliceType = t; }
  bool isIntra() const { return m_sliceType == I_SLICE; }
  bool isInterB() const { return m_sliceType == B_SLICE; }
  bool isInterP() const { return m_sliceType == P_SLICE; }
  int getSliceQp() const { return m_sliceQp; }
  void setSliceQp(int qp) { m_sliceQp = qp; }
  // Not carried over by copyInfoFrom, so it keeps describing this segment rather than the one
  // copied from.
  bool getDependentSliceSegmentFlag() const { return m_dependentSliceSegmentFlag; }
  void setDependentSliceSegmentFlag(bool b) { m_dependentSliceSegmentFlag = b; }

  bool getDeblockingFilterDisable() const { return m_deblockingFilterDisable; }
  void setDeblockingFilterDisable(bool b) { m_deblockingFilterDisable = b; }
  bool getDeblockingFilterOverrideFlag() const { return m_deblockingFilterOverrideFlag; }
  void setDeblockingFilterOverrideFlag(bool b) { m_deblockingFilterOverrideFlag = b; }
  int getDeblockingFilterBetaOffsetDiv2() const { return m_deblockingFilterBetaOffsetDiv2; }
  void setDeblockingFilterBetaOffsetDiv2(int v) { m_deblockingFilterBetaOffsetDiv2 = v; }
  int getDeblockingFilterTcOffsetDiv2() const { return m_deblockingFilterTcOffsetDiv2; }
  void setDeblockingFilterTcOffsetDiv2(int v) { m_deblockingFilterTcOffsetDiv2 = v; }

  // Number of active entries of a list; list is 0 or 1. resetForNewSlice sets both counts to 0.
  int getNumRefIdx(int list) const { return m_numRefIdx[list]; }
  void setNumRefIdx(int list, int n) { m_numRefIdx[list] = n; }
  bool getCheckLDC() const { return m_checkLDC; }
  void setCheckLDC(bool b) { m_checkLDC = b; }
  int getSliceQpDeltaCb() const { return m_sliceQpDeltaCb; }
  void setSliceQpDeltaCb(int v) { m_sliceQpDeltaCb = v; }
  int getSliceQpDeltaCr() const { return m_sliceQpDeltaCr; }
  void setSliceQpDeltaCr(int v) { m_sliceQpDeltaCr = v; }

  // The index is checked against the array size, not against the active count. An index past
  // getNumRefIdx passes the check and returns whatever the entry holds, which is null in a new
  // slice.
  TComPic* getRefPic(int list, int refIdx) const { return m_refPicList[list][checkedRefIdx(refIdx)]; }
  // Replaces the picture pointer alone. The POC, layer and long-term tables are separate and keep
  // their old values until they are updated as well.
  void setRefPic(TComPic* pic, int list, int refIdx) { m_refPicList[list][checkedRefIdx(refIdx)] = pic; }
  // Reads the POC stored in the slice's table rather than asking the picture, so it does not
  // follow a later change of the picture's POC.
  int getRefPOC(int list, int refIdx) const { return m_refPOCList[list][checkedRefIdx(refIdx)]; }
  int getRefLayerId(int list, int refIdx) const { return m_refLayerIdList[list][checkedRefIdx(refIdx)]; }
  bool getIsUsedAsLongTerm(int list, int refIdx) const { return m_isUsedAsLongTerm[list][checkedRefIdx(refIdx)]; }
  // The mark belongs to this slice's list entry and is stored apart from the picture.
  void setIsUsedAsLongTerm(int list, int refIdx, bool b) { m_isUsedAsLongTerm[list][checkedRefIdx(refIdx)] = b; }

  bool isReferenced() const { return m_referenced; }
  void setReferenced(bool b) { m_referenced = b; }

  // Parameter sets are held as pointers to const: the slice reads them but cannot change them.
  // Each is null until set, and several methods assert that the VPS is there.
  const TComVPS* getVPS() const { return m_vps; }
  void setVPS(const TComVPS* vps) { m_vps = vps; }
  const TComSPS* getSPS() const { return m_sps; }
  void setSPS(const TComSPS* sps) { m_sps = sps; }
  const TComPPS* getPPS() const { return m_pps; }
  void setPPS(const TComPPS* pps) { m_pps = pps; }

  // Together with getColRefIdx this names the collocated picture: the flag chooses the list, the
  // index the entry in it. After a reset that is entry 0 of list 0.
  bool getColFromL0Flag() const { return m_colFromL0Flag; }
  void setColFromL0Flag(bool b) { m_colFromL0Flag = b; }
  bool getNoOutputPriorPicsFlag() const { return m_noOutputPriorPicsFlag; }
  void setNoOutputPriorPicsFlag(bool b) { m_noOutputPriorPicsFlag = b; }
  int getColRefIdx() const { return m_colRefIdx; }
  void setColRefIdx(int i) { m_colRefIdx = i; }
  int getMaxNumMergeCand() const { return m_maxNumMergeCand; }
  void setMaxNumMergeCand(int n) { m_maxNumMergeCand = n; }

  // Tells whether entries i and j of a list are the same picture. This table has no spare entry,
  // so i and j must stay below MAX_NUM_REF, one less than the reference tables allow.
  bool getRefPicEqual(int list, int i, int j) const { return m_equalRef[list][i][j]; }
  // Sets one direction; the entry for (j, i) has to be set separately.
  void setRefPicEqual(int list, int i, int j, bool b) { m_equalRef[list][i][j] = b; }

  int getTLayer() const { return m_tLayer; }
  void setTLayer(int t) { m_tLayer = t; }

  // Slice and segment addresses, in minimum-partition units.
  uint32_t getSliceSegmentCurStartAddr() const { return m_sliceSegmentCurStartAddr; }
  void setSliceSegmentCurStartAddr(uint32_t a) { m_sliceSegmentCurStartAddr = a; }
  uint32_t getSliceSegmentCurEndAddr() const { return m_sliceSegmentCurEndAddr; }
  void setSliceSegmentCurEndAddr(uint32_t a) { m_sliceSegmentCurEndAddr = a; }
  // A slice can consist of several segments, so its range is kept apart from that of the current
  // segment above.
  uint32_t getSliceCurStartAddr() const { return m_sliceCurStartAddr; }
  void setSliceCurStartAddr(uint32_t a) { m_sliceCurStartAddr = a; }
  uint32_t getSliceCurEndAddr() const { return m_sliceCurEndAddr; }
  void setSliceCurEndAddr(uint32_t a) { m_sliceCurEndAddr = a; }
  uint32_t getSliceIdx() const { return m_sliceIdx; }
  void setSliceIdx(uint32_t i) { m_sliceIdx = i; }
  bool getNextSlice() const { return m_nextSlice; }
  void setNextSlice(bool b) { m_nextSlice = b; }
  bool getNextSliceSegment() const { return m_nextSliceSegment; }
  void setNextSliceSegment(bool b) { m_nextSliceSegment = b; }

  // Weighted prediction, [list][refIdx][component].
  WPScalingParam* getWpScaling(int list, int refIdx) { return m_weightPredTable[list][checkedWpIdx(refIdx)]; }
  // Points at the first of three consecutive records, one per component in the order luma, Cb, Cr.
  // The index must be below MAX_NUM_REF, as the spare reference entry has no weights.
  const WPScalingParam* getWpScaling(int list, int refIdx) const {
    return m_weightPredTable[list][checkedWpIdx(refIdx)];
  }
  // Derives w, o, shift and the rounding offset of every record with the bit depths
  // of the slice's own SPS (8 without an SPS).
  void deriveWpScaling();

  // The caller fills this vector through the reference. resetForNewSlice empties it, so locations
  // do not carry over from one segment to the next.
  std::vector<uint32_t>& getTileByteLocations() { return m_tileByteLocation; }
  const std::vector<uint32_t>& getTileByteLocations() const { return m_tileByteLocation; }
  // Uses at(), so an index outside the vector throws std::out_of_range; a negative index converts
  // to a huge one and throws as well.
  uint32_t getTileLocation(int i) const { return m_tileByteLocation.at(i); }
  int getTileLocationCount() const { return static_cast<int>(m_tileByteLocation.size()); }
  // Sub-stream sizes in bits (wavefront sub-streams without tiles).
  void allocSubstreamSizes(uint32_t num) { m_substreamSizes.assign(num, 0); }
  // Sized and zeroed by allocSubstreamSizes. resetForNewSlice leaves it alone, so sizes from an
  // earlier segment stay until the next allocation.
  std::vector<uint32_t>& getSubstreamSizes() { return m_substreamSizes; }
  const std::vector<uint32_t>& getSubstreamSizes() const { return m_substreamSizes; }

  // Gives a modifiable list even from a const slice, because the slice holds just a pointer.
  // resetScalingListToDefault needs it to be set.
  TComScalingList* getScalingList() const { return m_scalingList; }
  void setScalingList(TComScalingList* l) { m_scalingList = l; }
  bool getCabacInitFlag() const { return m_cabacInitFlag; }
  void setCabacInitFlag(bool b) { m_cabacInitFlag = b; }
  bool getMvdL1ZeroFlag() const { return m_mvdL1ZeroFlag; }
  void setMvdL1ZeroFlag(bool b) { m_mvdL1ZeroFlag = b; }
  int getNumEntryPointOffsets() const { return m_numEntryPointOffsets; }
  void setNumEntryPointOffsets(int n) { m_numEntryPointOffsets = n; }
  bool getTemporalLayerNonReferenceFlag() const { return m_temporalLayerNonReferenceFlag; }
  void setTemporalLayerNonReferenceFlag(bool b) { m_temporalLayerNonReferenceFlag = b; }
  bool getLFCrossSliceBoundaryFlag() const { return m_lfCrossSliceBoundaryFlag; }
  void setLFCrossSliceBoundaryFlag(bool b) { m_lfCrossSliceBoundaryFlag = b; }
  bool getEnableTMVPFlag() const { return m_enableTMVPFlag; }
  void setEnableTMVPFlag(bool b) { m_enableTMVPFlag = b; }
  bool getAvailableForTMVPRefFlag() const { return m_availableForTMVPRefFlag; }
  void setAvailableForTMVPRefFlag(bool b) { m_availableForTMVPRefFlag = b; }

  // The decoder's two inter-layer reference sets (owned by the decoder).
  void setInterLayerRefSets(std::vector<TComPic*>* set0, std::vector<TComPic*>* set1) {
    m_interLayerRefSet0 = set0;
    m_interLayerRefSet1 = set1;
  }
  // Null until setInterLayerRefSets has been called. The vectors are shared with the decoder, so
  // changes made on either side are seen by both.
  std::vector<TComPic*>* getInterLayerRefSet0() const { return m_interLayerRefSet0; }
  std::vector<TComPic*>* getInterLayerRefSet1() const { return m_interLayerRefSet1; }

  // ---- random-access state carried with the slice (kept by the layer decoder) ----
  int getAssociatedIRAPPOC() const { return m_associatedIRAPPOC; }
  void setAssociatedIRAPPOC(int poc) { m_associatedIRAPPOC = poc; }
  // Holds NAL_UNIT_INVALID until a type is set, so that value means no IRAP picture has been
  // associated yet.
  int getAssociatedIRAPType() const { return m_associatedIRAPType; }
  void setAssociatedIRAPType(int t) { m_associatedIRAPType = t; }
  bool getNoRaslOutputFlag() const { return m_noRaslOutputFlag; }
  void setNoRaslOutputFlag(bool b) { m_noRaslOutputFlag = b; }
  bool getHandleCraAsBlaFlag() const { return m_handleCraAsBlaFlag; }
  void setHandleCraAsBlaFlag(bool b) { m_handleCraAsBlaFlag = b; }
  // POC reset: when the indicator is set, the POC of earlier pictures is reduced by
  // the decrement.
  bool getPocResetFlag() const { return m_pocResetFlag; }
  void setPocResetFlag(bool b) { m_pocResetFlag = b; }
  int getPocDecrement() const { return m_pocDecrement; }
  void setPocDecrement(int d) { m_pocDecrement = d; }

  // ---- multi-layer and 3D identity ----
  int getLayerId() const { return m_layerId; }
  void setLayerId(int id) { m_layerId = id; }
  // Looks up the layer id in the VPS, so the VPS and the layer id must be set before the call.
  int getLayerIdInVps() const;
  int getViewId() const { return m_viewId; }
  void setViewId(int v) { m_viewId = v; }
  // Position of the view among the views, used to index the per-view tables; the view id is a
  // separate number and must not be used for that.
  int getViewIndex() const { return m_viewIndex; }
  void setViewIndex(int v) { m_viewIndex = v; }
  bool getIsDepth() const { return m_isDepth; }
  void setIsDepth(bool b) { m_isDepth = b; }
  bool getCrossLayerBlaFlag() const { return m_crossLayerBlaFlag; }
  void setCrossLayerBlaFlag(bool b) { m_crossLayerBlaFlag = b; }
  bool getDiscardableFlag() const { return m_discardableFlag; }
  void setDiscardableFlag(bool b) { m_discardableFlag = b; }
  bool getInterLayerPredEnabledFlag() const { return m_interLayerPredEnabledFlag; }
  void setInterLayerPredEnabledFlag(bool b) { m_interLayerPredEnabledFlag = b; }
  int getNumInterLayerRefPicsMinus1() const { return m_numInterLayerRefPicsMinus1; }
  void setNumInterLayerRefPicsMinus1(int n) { m_numInterLayerRefPicsMinus1 = n; }
  // Returns -1 for an entry that has not been set. The index must be below MAX_NUM_LAYERS.
  int getInterLayerPredLayerIdc(int i) const { return m_interLayerPredLayerIdc[checkedLayerIdx(i)]; }
  void setInterLayerPredLayerIdc(int i, int v) { m_interLayerPredLayerIdc[checkedLayerIdx(i)] = v; }

  int getSliceSegmentHeaderExtensionLength() const { return m_sliceSegmentHeaderExtensionLength; }
  // A length of 0 or less means that there is no extension, which makes inferPocMsbPresentFlag
  // return false.
  void setSliceSegmentHeaderExtensionLength(int v) { m_sliceSegmentHeaderExtensionLength = v; }
  int getPocResetIdc() const { return m_pocResetIdc; }
  void setPocResetIdc(int v) { m_pocResetIdc = v; }
  int getPocResetPeriodId() const { return m_pocResetPeriodId; }
  void setPocResetPeriodId(int v) { m_pocResetPeriodId = v; }
  bool getFullPocResetFlag() const { return m_fullPocResetFlag; }
  void setFullPocResetFlag(bool b) { m_fullPocResetFlag = b; }
  int getPocLsbVal() const { return m_pocLsbVal; }
  void setPocLsbVal(int v) { m_pocLsbVal = v; }
  bool getPocMsbCycleValPresentFlag() const { return m_pocMsbCycleValPresentFlag; }
  // When the flag is not coded, inferPocMsbPresentFlag gives the value to store here; it does not
  // store it itself.
  void setPocMsbCycleValPresentFlag(bool b) { m_pocMsbCycleValPresentFlag = b; }
  int getPocMsbCycleVal() const { return m_pocMsbCycleVal; }
  void setPocMsbCycleVal(int v) { m_pocMsbCycleVal = v; }
  // Header checks that need the slice's VPS and layer: cross_layer_bla_flag only on an
  // IDR_W_RADL picture of layer 0; poc_reset_idc and poc_lsb_val against
  // poc_lsb_not_present_flag.
  void checkCrossLayerBlaFlag() const;
  // Both POC checks stop without a VPS. They read values already stored in the slice, so they must
  // run after the layer id, the LSBs and the reset fields have been set.
  void checkPocResetIdc() const;
  void checkPocLsbVal() const;
  // poc_msb_cycle_val_present_flag when it is not coded.
  bool inferPocMsbPresentFlag() const;

  // Camera parameters of this view against each lower view order index.
  int getCodedScale(int j) const { return m_codedScale[checkedLayerIdx(j)]; }
  int getInvCodedScale(int j) const { return m_invCodedScale[checkedLayerIdx(j)]; }
  int getCodedOffset(int j) const { return m_codedOffset[checkedLayerIdx(j)]; }
  int getInvCodedOffset(int j) const { return m_invCodedOffset[checkedLayerIdx(j)]; }
  void setCodedCamPars(int j, int scale, int invScale, int offset, int invOffset);

  // -1 after a reset, until an index has been found, so test for it before using the value as a
  // reference index.
  int getFirstTRefIdx(int list) const { return m_firstOppositeRefIdx[list]; }

  bool getArpRefPicAvailable(int list, int layerId) const {
    return m_arpRefPicAvailable[list][checkedLayerIdx(layerId)];
  }
  int getARPStepNum() const { return m_arpStepNum; }
  // -1 in a new slice, meaning no index; resetForNewSlice does not touch it.
  int getFirstTRefIdxArp(int list) const { return m_arpTRefIdx[list]; }

  // Stores the pointer without taking ownership, so the list must stay alive while this slice may
  // read it.
  void setTexturePicList(int viewIndex, TComPicList* list) { m_texturePicLists[checkedLayerIdx(viewIndex)] = list; }
  TComPicList* getTexturePicList(int viewIndex) const { return m_texturePicLists[checkedLayerIdx(viewIndex)]; }

  bool getApplyIC() const { return m_applyIC; }
  void setApplyIC(bool b) { m_applyIC = b; }
  bool getIcSkipParseFlag() const { return m_icSkipParseFlag; }
  void setIcSkipParseFlag(bool b) { m_icSkipParseFlag = b; }

  // Texture (depth 0) and depth (1) pictures of the current access unit by view.
  TComPic* getIvPic(bool depthFlag, int viewIndex) const {
    // The flag picks the row, 0 for texture and 1 for depth. The entry is null if no picture has
    // been entered for that view.
    return m_ivPicsCurrPoc[depthFlag ? 1 : 0][checkedLayerIdx(viewIndex)];
  }
  // Texture picture of the slice's own view, so the view index must be set first. A depth slice
  // reaches the texture of the same view this way.
  TComPic* getTexturePic() const { return m_ivPicsCurrPoc[0][checkedLayerIdx(m_viewIndex)]; }

  // Depth-to-disparity tables: [view order index j < own view][depth value].
  const int* getDepthToDisparityB(int j) const;
  const int* getDepthToDisparityF(int j) const;
  // -1 when there is no default view; check getDefaultRefViewIdxAvailableFlag before using it as
  // an index.
  int getDefaultRefViewIdx() const { return m_defaultRefViewIdx; }
  bool getDefaultRefViewIdxAvailableFlag() const { return m_defaultRefViewIdxAvailableFlag; }

  bool getIvMvPredFlag() const { return m_ivMvPredFlag; }
  bool getIvMvScalingFlag() const { return m_ivMvScalingFlag; }
  bool getIvResPredFlag() const { return m_ivResPredFlag; }
  bool getDepthRefinementFlag() const { return m_depthRefinementFlag; }
  bool getViewSynthesisPredFlag() const { return m_viewSynthesisPredFlag; }
  bool getDepthBasedBlkPartFlag() const { return m_depthBasedBlkPartFlag; }
  bool getMpiFlag() const { return m_mpiFlag; }
  // This flag and the four after it have no setter, so they can be changed only from inside the
  // class.
  bool getIntraContourFlag() const { return m_intraContourFlag; }
  bool getIntraSdcWedgeFlag() const { return m_intraSdcWedgeFlag; }
  bool getQtPredFlag() const { return m_qtPredFlag; }
  bool getInterSdcFlag() const { return m_interSdcFlag; }
  bool getDepthIntraSkipFlag() const { return m_depthIntraSkipFlag; }
  void setIvMvPredFlag(bool b) { m_ivMvPredFlag = b; }
  void setIvMvScalingFlag(bool b) { m_ivMvScalingFlag = b; }
  void setIvResPredFlag(bool b) { m_ivResPredFlag = b; }
  void setDepthRefinementFlag(bool b) { m_depthRefinementFlag = b; }
  void setViewSynthesisPredFlag(bool b) { m_viewSynthesisPredFlag = b; }
  void setDepthBasedBlkPartFlag(bool b) { m_depthBasedBlkPartFlag = b; }
  void setMpiFlag(bool b) { m_mpiFlag = b; }
  // Sub-block sizes start at 0, so one must be set before it is used as a step or a divisor.
  int getSubPbSize() const { return m_subPbSize; }
  int getMpiSubPbSize() const { return m_mpiSubPbSize; }
  void setSubPbSize(int s) { m_subPbSize = s; }
  void setMpiSubPbSize(int s) { m_mpiSubPbSize = s; }
  // Baseline of five_minus_max_num_merge_cand: 6 with an extra 3D merge candidate.
  int getMaxNumMergeCandBaseline() const { return (m_ivMvPredFlag || m_viewSynthesisPredFlag || m_mpiFlag) ? 6 : 5; }

  // ---- reference picture sets and marking (TComSliceRps.cpp) ----
  TComPic* xGetLongTermRefPic(const TComPicList& picList, int poc, bool pocHasMsb) const;
  // pocCRA and associatedIRAPType are passed by non-const reference, so the call can update the
  // caller's values.
  void checkRpsAgainstCra(const TComReferencePictureSet* rps, int& pocCRA, int& associatedIRAPType,
                          const TComPicList& picList) const;
  // Marks every picture of the layer's list by the RPS. A picture the RPS lists as a
  // long-term reference is kept as one whether or not it was marked long-term before.
  void markPicturesByRps(const TComPicList& picList, const TComReferencePictureSet* rps) const;
  void checkLeadingPictures(const TComPicList& picList) const;
  // Looks for the RPS entries whose picture is missing, printing a message for each
  // at or after the random-access POC. Run before markPicturesByRps.
  LostRefPicResult findLostRefPic(const TComPicList& picList, const TComReferencePictureSet* rps,
                                  int randomAccessPoc) const;

  // ---- inter-layer reference pictures and reference picture lists (TComSliceRefLists.cpp) ----
  int getNumRefLayerPics() const;
  int getRefLayerPicIdc(int j) const;
  int getNumActiveRefLayerPics() const;
  int getNumRpsCurrTempList() const;
  // The two sets are passed by reference and belong to the caller, who hands the same vectors to
  // buildTempRefPicLists.
  void setRefPicSetInterLayer(const TComIvPicLists* ivPicLists, std::vector<TComPic*>& set0,
                              std::vector<TComPic*>& set1);
  // Const, so the slice's own lists stay as they are: the results go into the caller's per-list
  // vectors and numPocTotalCurr, which setRefPicListsFromTemp then takes as input. The call order
  // is therefore build, then set.
  void buildTempRefPicLists(const TComPicList& picList, const std::vector<TComPic*>& set0,
                            const std::vector<TComPic*>& set1, std::vector<TComPic*> rpsCurrList[NUM_REF_PIC_LIST_01],
                            std::vector<bool> refPicSetLtCurr[NUM_REF_PIC_LIST_01], int& numPocTotalCurr) const;
  void setRefPicListsFromTemp(const std::vector<TComPic*> rpsCurrList[NUM_REF_PIC_LIST_01],
                              const std::vector<bool> refPicSetLtCurr[NUM_REF_PIC_LIST_01], int numPocTotalCurr);
  void setRefPocAndLayerLists();
  void setFirstOppositeTermRefIdx();
  // A slice of a layer above the base predicting with TMVP: its collocated picture lies in
  // its lists and may serve as one.
  void checkInterLayerCollocatedPicture() const;
  // After the lists are built: a B slice without list 1 takes list 0 as list 1, the
  // low-delay flag, the POC and layer tables of both lists.
  void finishReferenceLists();
  // Static: works on the list passed in and uses no slice state.
  static void sortPicListByPoc(TComPicList& picList);
  static void clearInterLayerRefLongTermMarks(const std::vector<TComPic*>& set0, const std::vector<TComPic*>& set1);

  // ---- 3D derivations (TComSlice3d.cpp) ----
  void deriveSlice3dToolFlags();
  // Tables [from view][to view] of the header reader.
  void setCamParsFromSliceHeader(const int (*codedScale)[MAX_NUM_LAYERS], const int (*codedOffset)[MAX_NUM_LAYERS]);
  void setDepthToDisparityLUTs();
  void buildIvPicTable(const TComIvPicLists* ivPicLists);
  void setDefaultRefView();
  void setupArp(const TComIvPicLists* ivPicLists);

  // Ends the run unless the picture has the picture size, CTU size, minimum unit size
  // and bit depths of this slice's layer; every picture read through this slice's
  // geometry must pass.
  void checkSameGeometry(const TComPic* pic, const char* role) const;

  // Loads the default scaling lists into the list in use.
  void resetScalingListToDefault();

private:
  // Accepts 0 to MAX_NUM_REF inclusive, because the reference tables have a spare entry after the
  // regular ones.
  static int checkedRefIdx(int i) {
    ALWAYS_ASSERT(i >= 0 && i < MAX_NUM_REF_LIST_ENTRIES);
    return i;
  }
  // Stricter by one than checkedRefIdx, because the weight table has no spare entry.
  static int checkedWpIdx(int i) {
    ALWAYS_ASSERT(i >= 0 && i < MAX_NUM_REF);
    return i;
  }
  // Guards the tables indexed by layer as well as those indexed by view, which share the size
  // MAX_NUM_LAYERS.
  static int checkedLayerIdx(int i) {
    ALWAYS_ASSERT(i >= 0 && i < MAX_NUM_LAYERS);
    return i;
  }
  void initEqualRef();
  int maxPocLsb() const;
  void freeDepthToDisparityLUTs();
  bool any3dToolReadsOtherPictures() const;

  // Header values and identity.
  bool m_saoEnabledFlagLuma = false;
  bool m_saoEnabledFlagChroma = false;
  int m_ppsId = -1;
  bool m_picOutputFlag = true;
  int m_slicePicOrderCntLsb = 0;
  int m_poc = 0;
  // Can point at m_localRPS of this slice or, after copyInfoFrom, at the set the source slice was
  // using.
  TComReferencePictureSet* m_rps = nullptr;
  TComReferencePictureSet m_localRPS;
  TComRefPicListModification m_refPicListModification;
  int m_nalUnitType = NAL_UNIT_CODED_SLICE_IDR_W_RADL;
  SliceType m_sliceType = I_SLICE;
  int m_sliceQp = 0;
  bool m_dependentSliceSegmentFlag = false;
  bool m_deblockingFilterDisable = false;
  bool m_deblockingFilterOverrideFlag = false;
  int m_deblockingFilterBetaOffsetDiv2 = 0;
  int m_deblockingFilterTcOffsetDiv2 = 0;
  int m_numRefIdx[NUM_REF_PIC_LIST_01] = {0, 0};
  bool m_checkLDC = false;
  int m_sliceQpDeltaCb = 0;
  int m_sliceQpDeltaCr = 0;
  // Borrowed pictures, null in a new slice. Entries beyond the active count in m_numRefIdx are not
  // cleared by resetForNewSlice.
  TComPic* m_refPicList[NUM_REF_PIC_LIST_01][MAX_NUM_REF_LIST_ENTRIES] = {};
  // POC and layer id are kept beside the pointers, so these tables must be refreshed whenever
  // m_refPicList changes.
  int m_refPOCList[NUM_REF_PIC_LIST_01][MAX_NUM_REF_LIST_ENTRIES] = {};
  int m_refLayerIdList[NUM_REF_PIC_LIST_01][MAX_NUM_REF_LIST_ENTRIES] = {};
  bool m_isUsedAsLongTerm[NUM_REF_PIC_LIST_01][MAX_NUM_REF_LIST_ENTRIES] = {};
  bool m_referenced = false;
  const TComVPS* m_vps = nullptr;
  const TComSPS* m_sps = nullptr;
  const TComPPS* m_pps = nullptr;
  bool m_colFromL0Flag = true;
  bool m_noOutputPriorPicsFlag = false;
  int m_colRefIdx = 0;
  // Starts at 5, the baseline without 3D candidates; resetForNewSlice sets 6 instead.
  int m_maxNumMergeCand = 5;
  // The zero fill is replaced at once by the constructor, which sets the diagonal to true.
  bool m_equalRef[NUM_REF_PIC_LIST_01][MAX_NUM_REF][MAX_NUM_REF] = {};
  int m_tLayer = 0;
  uint32_t m_sliceSegmentCurStartAddr = 0;
  uint32_t m_sliceSegmentCurEndAddr = 0;
  uint32_t m_sliceCurStartAddr = 0;
  uint32_t m_sliceCurEndAddr = 0;
  uint32_t m_sliceIdx = 0;
  bool m_nextSlice = false;
  bool m_nextSliceSegment = false;
  // Holds parsed and derived values in the same records. The derived ones are valid after
  // deriveWpScaling, which must run again if a weight, an offset or the SPS changes.
  WPScalingParam m_weightPredTable[NUM_REF_PIC_LIST_01][MAX_NUM_REF][3];
  std::vector<uint32_t> m_tileByteLocation;
  std::vector<uint32_t> m_substreamSizes;
  TComScalingList* m_scalingList = nullptr;
  bool m_cabacInitFlag = false;
  bool m_mvdL1ZeroFlag = false;
  int m_numEntryPointOffsets = 0;
  bool m_temporalLayerNonReferenceFlag = false;
  bool m_lfCrossSliceBoundaryFlag = false;
  bool m_enableTMVPFlag = true;
  bool m_availableForTMVPRefFlag = true;
  // Pointers to vectors that the decoder owns; the slice does not delete them.
  std::vector<TComPic*>* m_interLayerRefSet0 = nullptr;
  std::vector<TComPic*>* m_interLayerRefSet1 = nullptr;

  // The random-access and POC reset state from here on is not touched by resetForNewSlice or
  // copyInfoFrom, so it has to be set for each slice object separately.
  int m_associatedIRAPPOC = 0;
  int m_associatedIRAPType = NAL_UNIT_INVALID;
  bool m_noRaslOutputFlag = false;
  bool m_handleCraAsBlaFlag = false;
  bool m_pocResetFlag = false;
  int m_pocDecrement = 0;

  // Multi-layer and 3D identity.
  int m_layerId = 0;
  int m_viewId = 0;
  int m_viewIndex = 0;
  bool m_isDepth = false;
  bool m_crossLayerBlaFlag = false;
  bool m_discardableFlag = false;
  bool m_interLayerPredEnabledFlag = false;
  int m_numInterLayerRefPicsMinus1 = 0;
  // Has no initialiser here; the constructor fills it with -1, since 0 would be a valid layer
  // index.
  int m_interLayerPredLayerIdc[MAX_NUM_LAYERS];
  int m_sliceSegmentHeaderExtensionLength = 0;
  int m_pocResetIdc = 0;
  int m_pocResetPeriodId = 0;
  bool m_fullPocResetFlag = false;
  int m_pocLsbVal = 0;
  bool m_pocMsbCycleValPresentFlag = false;
  int m_pocMsbCycleVal = 0;
  // The camera tables are indexed by view order index and start at 0, so an entry carries no scale
  // until it has been set.
  int m_codedScale[MAX_NUM_LAYERS] = {};
  int m_invCodedScale[MAX_NUM_LAYERS] = {};
  int m_codedOffset[MAX_NUM_LAYERS] = {};
  int m_invCodedOffset[MAX_NUM_LAYERS] = {};
  // Set back to -1 by resetForNewSlice, unlike m_arpTRefIdx below, which keeps its value.
  int m_firstOppositeRefIdx[NUM_REF_PIC_LIST_01] = {-1, -1};
  bool m_arpRefPicAvailable[NUM_REF_PIC_LIST_01][MAX_NUM_LAYERS] = {};
  int m_arpStepNum = 0;
  int m_arpTRefIdx[NUM_REF_PIC_LIST_01] = {-1, -1};
  TComPicList* m_texturePicLists[MAX_NUM_LAYERS] = {};
  bool m_applyIC = false;
  bool m_icSkipParseFlag = false;
  // First index 0 for texture and 1 for depth, second index the view index. The pictures are
  // borrowed.
  TComPic* m_ivPicsCurrPoc[2][MAX_NUM_LAYERS] = {};
  // One table per lower view order index; built for m_depthLutViews views of
  // (1 << m_depthLutBitDepth) entries each.
  std::vector<std::unique_ptr<int[]>> m_depthToDisparityB;
  // The slice owns these tables, and the unique_ptr elements free them with it, so pointers handed
  // out by the getters are valid no longer than the tables.
  std::vector<std::unique_ptr<int[]>> m_depthToDisparityF;
  // Gives the table length: 8 means 1 << 8 = 256 entries, one for each depth value from 0 to 255.
  int m_depthLutBitDepth = 0;
  int m_defaultRefViewIdx = -1;
  bool m_defaultRefViewIdxAvailableFlag = false;
  // The 3D tool flags start out false, so a slice for which none is set behaves as one without 3D
  // tools. This one, m_viewSynthesisPredFlag and m_mpiFlag also raise the merge candidate baseline
  // from 5 to 6, so they must be final before that baseline is read.
  bool m_ivMvPredFlag = false;
  bool m_ivMvScalingFlag = false;
  bool m_ivResPredFlag = false;
  bool m_depthRefinementFlag = false;
  bool m_viewSynthesisPredFlag = false;
  bool m_depthBasedBlkPartFlag = false;
  bool m_mpiFlag = false;
  bool m_intraContourFlag = false;
  bool m_intraSdcWedgeFlag = false;
  bool m_qtPredFlag = false;
  bool m_interSdcFlag = false;
  bool m_depthIntraSkipFlag = false;
  int m_subPbSize = 0;
  int m_mpiSubPbSize = 0;
};
