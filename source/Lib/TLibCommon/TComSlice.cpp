// TComSlice: construction, the reset and copy between the slice segments of a picture,
// weighted prediction, the header checks that need the VPS, and the geometry check of
// the pictures a slice reads. Reference picture sets and marking are in
// TComSliceRps.cpp, reference picture lists in TComSliceRefLists.cpp, the 3D
// derivations in TComSlice3d.cpp.
#include "TLibCommon/TComSlice.h"

#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRomTables.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComScalingList.h"
#include "TLibCommon/TComVPS.h"

// The layer ids have no initialiser in the class, so they are filled here; -1 stands for no layer
// chosen.
TComSlice::TComSlice() {
  for (int i = 0; i < MAX_NUM_LAYERS; i++) m_interLayerPredLayerIdc[i] = -1;
  initEqualRef();
}

TComSlice::~TComSlice() = default;

// Starts from the identity: each reference index equals only itself until setRefPicEqual records
// that two entries are the same picture.
void TComSlice::initEqualRef() {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    for (int i = 0; i < MAX_NUM_REF; i++)
      for (int j = 0; j < MAX_NUM_REF; j++) m_equalRef[l][i][j] = (i == j);
}

// Resets a chosen set of values, not the whole object: the POC, parameter set pointers, reference
// picture tables and weights keep what they held. With the active counts at 0, the old reference
// entries remain stored but no longer count as active.
void TComSlice::resetForNewSlice() {
  m_colFromL0Flag = true;
  m_numRefIdx[0] = 0;
  m_numRefIdx[1] = 0;
  m_colRefIdx = 0;
  initEqualRef();
  m_checkLDC = false;
  m_sliceQpDeltaCb = 0;
  m_sliceQpDeltaCr = 0;
  // 6 is the larger of the two values getMaxNumMergeCandBaseline can return.
  m_maxNumMergeCand = 6;
  m_tileByteLocation.clear();
  m_cabacInitFlag = false;
  m_numEntryPointOffsets = 0;
  m_enableTMVPFlag = true;
  // -1 means that no such reference index has been found for the list.
  m_firstOppositeRefIdx[0] = -1;
  m_firstOppositeRefIdx[1] = -1;
}

// Copies member by member. Pictures, parameter sets and the RPS are copied as pointers, so both
// slices refer to the same objects afterwards. The PPS id, POC LSB, dependent-segment flag,
// scaling list pointer, entry point locations and view identity are not taken over, so this slice
// keeps its own. A new member that later segments need must be added here by hand.
void TComSlice::copyInfoFrom(const TComSlice* pSrc) {
  ALWAYS_ASSERT_TEXT(pSrc != nullptr, "pSrc != NULL");
  m_poc = pSrc->m_poc;
  m_nalUnitType = pSrc->m_nalUnitType;
  m_layerId = pSrc->m_layerId;
  m_sliceType = pSrc->m_sliceType;
  m_sliceQp = pSrc->m_sliceQp;
  m_deblockingFilterDisable = pSrc->m_deblockingFilterDisable;
  m_deblockingFilterOverrideFlag = pSrc->m_deblockingFilterOverrideFlag;
  m_deblockingFilterBetaOffsetDiv2 = pSrc->m_deblockingFilterBetaOffsetDiv2;
  m_deblockingFilterTcOffsetDiv2 = pSrc->m_deblockingFilterTcOffsetDiv2;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) m_numRefIdx[l] = pSrc->m_numRefIdx[l];
  m_checkLDC = pSrc->m_checkLDC;
  m_sliceQpDeltaCb = pSrc->m_sliceQpDeltaCb;
  m_sliceQpDeltaCr = pSrc->m_sliceQpDeltaCr;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    for (int i = 0; i < MAX_NUM_REF; i++) {
      m_refPicList[l][i] = pSrc->m_refPicList[l][i];
      m_refPOCList[l][i] = pSrc->m_refPOCList[l][i];
      m_refLayerIdList[l][i] = pSrc->m_refLayerIdList[l][i];
      m_isUsedAsLongTerm[l][i] = pSrc->m_isUsedAsLongTerm[l][i];
    }
    // The inner loop stops before the spare entry, so its long-term mark is copied separately.
    m_isUsedAsLongTerm[l][MAX_NUM_REF] = pSrc->m_isUsedAsLongTerm[l][MAX_NUM_REF];
  }
  m_referenced = pSrc->m_referenced;
  m_vps = pSrc->m_vps;
  m_sps = pSrc->m_sps;
  m_pps = pSrc->m_pps;
  m_rps = pSrc->m_rps;
  m_colFromL0Flag = pSrc->m_colFromL0Flag;
  m_colRefIdx = pSrc->m_colRefIdx;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    for (int i = 0; i < MAX_NUM_REF; i++)
      for (int j = 0; j < MAX_NUM_REF; j++) m_equalRef[l][i][j] = pSrc->m_equalRef[l][i][j];
  m_tLayer = pSrc->m_tLayer;
  m_sliceSegmentCurStartAddr = pSrc->m_sliceSegmentCurStartAddr;
  m_sliceSegmentCurEndAddr = pSrc->m_sliceSegmentCurEndAddr;
  m_sliceCurStartAddr = pSrc->m_sliceCurStartAddr;
  m_sliceCurEndAddr = pSrc->m_sliceCurEndAddr;
  m_sliceIdx = pSrc->m_sliceIdx;
  m_nextSlice = pSrc->m_nextSlice;
  m_nextSliceSegment = pSrc->m_nextSliceSegment;
  // Whole records are copied, so derived scaling values come along with the parsed weights.
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    for (int i = 0; i < MAX_NUM_REF; i++)
      for (int c = 0; c < 3; c++) m_weightPredTable[l][i][c] = pSrc->m_weightPredTable[l][i][c];
  m_saoEnabledFlagLuma = pSrc->m_saoEnabledFlagLuma;
  m_saoEnabledFlagChroma = pSrc->m_saoEnabledFlagChroma;
  m_cabacInitFlag = pSrc->m_cabacInitFlag;
  m_numEntryPointOffsets = pSrc->m_numEntryPointOffsets;
  m_mvdL1ZeroFlag = pSrc->m_mvdL1ZeroFlag;
  m_lfCrossSliceBoundaryFlag = pSrc->m_lfCrossSliceBoundaryFlag;
  m_enableTMVPFlag = pSrc->m_enableTMVPFlag;
  m_maxNumMergeCand = pSrc->m_maxNumMergeCand;
  m_discardableFlag = pSrc->m_discardableFlag;
  m_crossLayerBlaFlag = pSrc->m_crossLayerBlaFlag;
  m_interLayerPredEnabledFlag = pSrc->m_interLayerPredEnabledFlag;
  m_numInterLayerRefPicsMinus1 = pSrc->m_numInterLayerRefPicsMinus1;
  for (int i = 0; i < MAX_NUM_LAYERS; i++) m_interLayerPredLayerIdc[i] = pSrc->m_interLayerPredLayerIdc[i];
  m_applyIC = pSrc->m_applyIC;
  m_icSkipParseFlag = pSrc->m_icSkipParseFlag;
}

// Turns the parsed weight, offset and denominator of each record into the values used for
// prediction. It needs the SPS to be set first, since the offsets are scaled to its bit depths,
// and it covers the full table rather than just the active entries.
void TComSlice::deriveWpScaling() {
  const int bitDepthY = m_sps ? m_sps->getBitDepthY() : 8;
  const int bitDepthC = m_sps ? m_sps->getBitDepthC() : 8;
  // A depth below 8 would make the shift count bitDepth - 8 negative, which is undefined in C++.
  ALWAYS_ASSERT(bitDepthY >= 8 && bitDepthC >= 8);
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    for (int i = 0; i < MAX_NUM_REF; i++) {
      for (int c = 0; c < 3; c++) {
        WPScalingParam& wp = m_weightPredTable[l][i][c];
        ALWAYS_ASSERT(wp.uiLog2WeightDenom >= 0 && wp.uiLog2WeightDenom <= 7);
        // A record without coded weights gets a weight of exactly one and no offset: with a
        // denominator of 6 the weight is 64, and (64 * x + 32) >> 6 gives x back. The inferred
        // values overwrite the parsed fields.
        if (!wp.bPresentFlag) {
          wp.iWeight = 1 << wp.uiLog2WeightDenom;
          wp.iOffset = 0;
        }
        // Offsets are in 8-bit units, so at 10 bits an offset of -3 becomes -3 * 4 = -12.
        const int bitDepth = (c == 0) ? bitDepthY : bitDepthC;
        wp.w = wp.iWeight;
        // The offset may be negative: scale by multiplication, not by a left shift.
        wp.o = wp.iOffset * (1 << (bitDepth - 8));
        wp.shift = wp.uiLog2WeightDenom;
        // Half the divisor, for rounding to nearest: shift 6 gives 32. Shift 0 divides by nothing
        // and must avoid a shift by -1, so it gets 0.
        wp.round = wp.shift > 0 ? 1 << (wp.shift - 1) : 0;
      }
    }
  }
}

int TComSlice::getLayerIdInVps() const {
  ALWAYS_ASSERT(m_vps != nullptr);
  return m_vps->getLayerIdInVps(m_layerId);
}

// Without a header extension, or for a picture that is neither BLA nor CRA, the answer is false
// before the VPS is touched. A VPS is therefore needed just for BLA and CRA slices with an
// extension. IDR slices also give false.
bool TComSlice::inferPocMsbPresentFlag() const {
  if (m_sliceSegmentHeaderExtensionLength <= 0) return false;
  const bool blaOrCra =
      (m_nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && m_nalUnitType <= NAL_UNIT_CODED_SLICE_BLA_N_LP) ||
      m_nalUnitType == NAL_UNIT_CODED_SLICE_CRA;
  if (!blaOrCra) return false;
  ALWAYS_ASSERT(m_vps != nullptr);
  // True when the VPS aligns the POC LSBs, or when the layer has no direct reference layer.
  return m_vps->getVpsPocLsbAlignedFlag() || m_vps->getNumDirectRefLayers(m_layerId) == 0;
}

void TComSlice::checkCrossLayerBlaFlag() const {
  if (m_nalUnitType != NAL_UNIT_CODED_SLICE_IDR_W_RADL || m_layerId != 0) {
    ALWAYS_ASSERT(m_crossLayerBlaFlag == 0);
  }
}

// The condition is an implication written with negations: it fails when the three parts hold
// together. For a layer whose POC LSB is marked as not present, LSB 5 with reset idc 2 fails,
// while LSB 0 or reset idc 1 passes.
void TComSlice::checkPocResetIdc() const {
  ALWAYS_ASSERT(m_vps != nullptr);
  ALWAYS_ASSERT_TEXT(!(getVPS()->getPocLsbNotPresentFlag(getLayerIdInVps())) || !(getSlicePicOrderCntLsb() > 0) ||
                         !(getPocResetIdc() == 2),
                     "!(getVPS()->getPocLsbNotPresentFlag( getLayerIdInVps() ) ) || !(getSlicePicOrderCntLsb() > 0 ) "
                     "|| !( getPocResetIdc() == 2)");
}

// Fails when the layer's LSB is marked as not present, a full POC reset is signalled and the LSB
// value is not 0.
void TComSlice::checkPocLsbVal() const {
  ALWAYS_ASSERT(m_vps != nullptr);
  ALWAYS_ASSERT_TEXT(
      !(getVPS()->getPocLsbNotPresentFlag(getLayerIdInVps())) || !getFullPocResetFlag() || (getPocLsbVal() == 0),
      "!(getVPS()->getPocLsbNotPresentFlag( getLayerIdInVps() ) ) || !getFullPocResetFlag() || ( getPocLsbVal() == 0 "
      ")");
}

// Compares the picture's planes and CTU layout with this slice's SPS, so that addresses computed
// from this slice's geometry also fit the other picture.
void TComSlice::checkSameGeometry(const TComPic* pic, const char* role) const {
  ALWAYS_ASSERT(pic != nullptr && m_sps != nullptr);
  const TComPicYuv* rec = pic->getPicYuvRec();
  const TComPicSym* sym = pic->getPicSym();
  ALWAYS_ASSERT_MSG(rec != nullptr && sym != nullptr, "%s picture has no planes", role);
  const TComSPS* picSps = pic->getSlice(0)->getSPS();
  // CTU width halved once per depth level: 64 with depth 4 gives 64 >> 4 = 4 samples.
  const int minUnit = static_cast<int>(m_sps->getMaxCUWidth() >> m_sps->getMaxCUDepth());
  // A picture whose first slice has no SPS is judged by size and CTU layout alone; its bit depths
  // are then printed as -1 in the message below.
  const bool same = rec->getWidth() == static_cast<int>(m_sps->getPicWidthInLumaSamples()) &&
                    rec->getHeight() == static_cast<int>(m_sps->getPicHeightInLumaSamples()) &&
                    sym->getCtuWidth() == m_sps->getMaxCUWidth() && sym->getCtuHeight() == m_sps->getMaxCUHeight() &&
                    static_cast<int>(sym->getMinCUWidth()) == minUnit &&
                    (picSps == nullptr || (picSps->getBitDepthY() == m_sps->getBitDepthY() &&
                                           picSps->getBitDepthC() == m_sps->getBitDepthC()));
  ALWAYS_ASSERT_MSG(same,
                    "%s picture (layer %d, POC %d) is %dx%d with %ux%u CTUs and %u-sample units, bit depth %d/%d; "
                    "layer %d has %ux%u with %ux%u CTUs and %d-sample units, bit depth %d/%d: not supported",
                    role, pic->getLayerId(), pic->getSlice(0)->getPOC(), rec->getWidth(), rec->getHeight(),
                    sym->getCtuWidth(), sym->getCtuHeight(), sym->getMinCUWidth(), picSps ? picSps->getBitDepthY() : -1,
                    picSps ? picSps->getBitDepthC() : -1, m_layerId, m_sps->getPicWidthInLumaSamples(),
                    m_sps->getPicHeightInLumaSamples(), m_sps->getMaxCUWidth(), m_sps->getMaxCUHeight(), minUnit,
                    m_sps->getBitDepthY(), m_sps->getBitDepthC());
}

// Writes through the pointer into the list itself, so anything else that refers to the same list
// sees the defaults too.
void TComSlice::resetScalingListToDefault() {
  ALWAYS_ASSERT(m_scalingList != nullptr);
  for (uint32_t sizeId = 0; sizeId < SCALING_LIST_SIZE_NUM; sizeId++) {
    for (uint32_t listId = 0; listId < g_scalingListMatrixCount[sizeId]; listId++) {
      m_scalingList->setDefaultScalingList(sizeId, listId);
      m_scalingList->setScalingListDC(sizeId, listId, 16);
    }
  }
}
