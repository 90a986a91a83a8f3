#include "TLibCommon/TComSlice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRomTables.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComScalingList.h"
#include "TLibCommon/TComVPS.h"

namespace {

// POC of a picture in the marking processes: that of its first slice.
int picPoc(const TComPic* pic) {
  return pic->getSlice(0)->getPOC();
}

bool isReferencedPic(const TComPic* pic) {
  return pic->getSlice(0)->isReferenced();
}

// x / 2^n rounded towards minus infinity (an arithmetic right shift, also for x < 0).
int64_t floorShift(int64_t x, int n) {
  const int64_t d = int64_t(1) << n;
  return x >= 0 ? x / d : -((-x + d - 1) / d);
}

bool isRasl(int t) {
  return t == NAL_UNIT_CODED_SLICE_RASL_N || t == NAL_UNIT_CODED_SLICE_RASL_R;
}
bool isRadl(int t) {
  return t == NAL_UNIT_CODED_SLICE_RADL_N || t == NAL_UNIT_CODED_SLICE_RADL_R;
}
bool isIrapType(int t) {
  return t >= NAL_UNIT_CODED_SLICE_BLA_W_LP && t <= NAL_UNIT_RESERVED_IRAP_VCL23;
}

}  // namespace

TComSlice::TComSlice() {
  for (int i = 0; i < MAX_NUM_LAYERS; i++) m_interLayerPredLayerIdc[i] = -1;
  initEqualRef();
}

TComSlice::~TComSlice() = default;

void TComSlice::initEqualRef() {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    for (int i = 0; i < MAX_NUM_REF; i++)
      for (int j = 0; j < MAX_NUM_REF; j++) m_equalRef[l][i][j] = (i == j);
}

void TComSlice::resetForNewSlice() {
  m_colFromL0Flag = true;
  m_numRefIdx[0] = 0;
  m_numRefIdx[1] = 0;
  m_colRefIdx = 0;
  initEqualRef();
  m_checkLDC = false;
  m_sliceQpDeltaCb = 0;
  m_sliceQpDeltaCr = 0;
  m_maxNumMergeCand = 6;
  m_tileByteLocation.clear();
  m_cabacInitFlag = false;
  m_numEntryPointOffsets = 0;
  m_enableTMVPFlag = true;
  m_firstOppositeRefIdx[0] = -1;
  m_firstOppositeRefIdx[1] = -1;
}

void TComSlice::copyInfoFrom(const TComSlice* pSrc) {
  ALWAYS_ASSERT(pSrc != NULL);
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

void TComSlice::deriveWpScaling() {
  const int bitDepthY = m_sps ? m_sps->getBitDepthY() : 8;
  const int bitDepthC = m_sps ? m_sps->getBitDepthC() : 8;
  ALWAYS_ASSERT(bitDepthY >= 8 && bitDepthC >= 8);
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    for (int i = 0; i < MAX_NUM_REF; i++) {
      for (int c = 0; c < 3; c++) {
        WPScalingParam& wp = m_weightPredTable[l][i][c];
        ALWAYS_ASSERT(wp.uiLog2WeightDenom >= 0 && wp.uiLog2WeightDenom <= 7);
        if (!wp.bPresentFlag) {
          wp.iWeight = 1 << wp.uiLog2WeightDenom;
          wp.iOffset = 0;
        }
        const int bitDepth = (c == 0) ? bitDepthY : bitDepthC;
        wp.w = wp.iWeight;
        // The offset may be negative: scale by multiplication, not by a left shift.
        wp.o = wp.iOffset * (1 << (bitDepth - 8));
        wp.shift = wp.uiLog2WeightDenom;
        wp.round = wp.shift > 0 ? 1 << (wp.shift - 1) : 0;
      }
    }
  }
}

int TComSlice::getLayerIdInVps() const {
  ALWAYS_ASSERT(m_vps != nullptr);
  return m_vps->getLayerIdInVps(m_layerId);
}

bool TComSlice::inferPocMsbPresentFlag() const {
  if (m_sliceSegmentHeaderExtensionLength <= 0) return false;
  const bool blaOrCra =
      (m_nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && m_nalUnitType <= NAL_UNIT_CODED_SLICE_BLA_N_LP) ||
      m_nalUnitType == NAL_UNIT_CODED_SLICE_CRA;
  if (!blaOrCra) return false;
  ALWAYS_ASSERT(m_vps != nullptr);
  return m_vps->getVpsPocLsbAlignedFlag() || m_vps->getNumDirectRefLayers(m_layerId) == 0;
}

void TComSlice::checkCrossLayerBlaFlag() const {
  if (m_nalUnitType != NAL_UNIT_CODED_SLICE_IDR_W_RADL || m_layerId != 0) {
    ALWAYS_ASSERT(m_crossLayerBlaFlag == 0);
  }
}

void TComSlice::checkPocResetIdc() const {
  ALWAYS_ASSERT(m_vps != nullptr);
  // clang-format off
  ALWAYS_ASSERT(!(getVPS()->getPocLsbNotPresentFlag( getLayerIdInVps() ) ) || !(getSlicePicOrderCntLsb() > 0 ) || !( getPocResetIdc() == 2));
  // clang-format on
}

void TComSlice::checkPocLsbVal() const {
  ALWAYS_ASSERT(m_vps != nullptr);
  // clang-format off
  ALWAYS_ASSERT(!(getVPS()->getPocLsbNotPresentFlag( getLayerIdInVps() ) ) || !getFullPocResetFlag() || ( getPocLsbVal() == 0 ));
  // clang-format on
}

void TComSlice::setCodedCamPars(int j, int scale, int invScale, int offset, int invOffset) {
  const int k = checkedLayerIdx(j);
  m_codedScale[k] = scale;
  m_invCodedScale[k] = invScale;
  m_codedOffset[k] = offset;
  m_invCodedOffset[k] = invOffset;
}

int TComSlice::maxPocLsb() const {
  ALWAYS_ASSERT(m_sps != nullptr);
  return 1 << m_sps->getBitsForPOC();
}

// ---------------------------------------------------------------------------------
// Reference picture sets and marking
// ---------------------------------------------------------------------------------

TComPic* TComSlice::xGetLongTermRefPic(const TComPicList& picList, int poc, bool pocHasMsb) const {
  const int pocMask = maxPocLsb() - 1;
  for (TComPic* pic : picList) {
    if (!pic || !isReferencedPic(pic)) continue;
    const int p = picPoc(pic);
    if (p == m_poc) continue;
    if (pocHasMsb ? (p == poc) : ((p & pocMask) == (poc & pocMask))) return pic;
  }
  return picList.empty() ? nullptr : picList.front();
}

void TComSlice::checkRpsAgainstCra(const TComReferencePictureSet* pReferencePictureSet, int& pocCRA,
                                   int& associatedIRAPType, const TComPicList& rcListPic) const {
  ALWAYS_ASSERT(pReferencePictureSet != nullptr);
  const int numShortTerm =
      pReferencePictureSet->getNumberOfNegativePictures() + pReferencePictureSet->getNumberOfPositivePictures();
  const int numPics = pReferencePictureSet->getNumberOfPictures();
  if (pocCRA != -1 && pocCRA < getPOC()) {
    for (int i = 0; i < numShortTerm; i++) {
      // clang-format off
      ALWAYS_ASSERT(getPOC()+pReferencePictureSet->getDeltaPOC(i) >= pocCRA);
      // clang-format on
    }
    for (int i = numShortTerm; i < numPics; i++) {
      if (!pReferencePictureSet->getCheckLTMSBPresent(i)) {
        const TComPic* ltPic = xGetLongTermRefPic(rcListPic, pReferencePictureSet->getPOC(i), false);
        ALWAYS_ASSERT_MSG(ltPic != nullptr, "long-term reference picture of POC LSB %d with an empty picture list",
                          pReferencePictureSet->getPOC(i));
        ALWAYS_ASSERT(xGetLongTermRefPic(rcListPic, pReferencePictureSet->getPOC(i), false)->getPOC() >= pocCRA);
      } else {
        ALWAYS_ASSERT(pReferencePictureSet->getPOC(i) >= pocCRA);
      }
    }
  }
  if (m_nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && m_nalUnitType <= NAL_UNIT_CODED_SLICE_CRA) {
    pocCRA = getPOC();
    associatedIRAPType = m_nalUnitType;
  }
}

void TComSlice::markPicturesByRps(const TComPicList& picList, const TComReferencePictureSet* rps) const {
  ALWAYS_ASSERT(rps != nullptr);
  checkLeadingPictures(picList);

  const int numShortTerm = rps->getNumberOfNegativePictures() + rps->getNumberOfPositivePictures();
  const int numPics = rps->getNumberOfPictures();
  ALWAYS_ASSERT(numShortTerm >= 0 && numPics >= numShortTerm && numPics <= MAX_NUM_REF_PICS);

  for (TComPic* rpcPic : picList) {
    if (!rpcPic || !isReferencedPic(rpcPic)) continue;
    const int poc = picPoc(rpcPic);
    const TComSPS* picSps = rpcPic->getSlice(0)->getSPS() ? rpcPic->getSlice(0)->getSPS() : m_sps;
    ALWAYS_ASSERT(picSps != nullptr);
    const int pocMask = (1 << picSps->getBitsForPOC()) - 1;

    bool isReference = false;
    bool shortTermMatch = false;
    for (int i = 0; i < numShortTerm; i++) {
      if (!rpcPic->getIsLongTerm() && poc == m_poc + rps->getDeltaPOC(i)) {
        isReference = true;
        shortTermMatch = true;
        rpcPic->setUsedByCurr(rps->getUsed(i));
        rpcPic->setIsLongTerm(false);
      }
    }
    for (int i = numShortTerm; i < numPics; i++) {
      const bool match =
          rps->getCheckLTMSBPresent(i) ? (poc == rps->getPOC(i)) : ((poc & pocMask) == (rps->getPOC(i) & pocMask));
      // A picture that the set lists as a long-term reference is one, also when it was a
      // short-term reference until now (H.265 8.3.2).
      if (match && (rpcPic->getIsLongTerm() || !shortTermMatch)) {
        isReference = true;
        rpcPic->setIsLongTerm(true);
        rpcPic->setUsedByCurr(rps->getUsed(i));
      }
    }
    if (isReference) {
      ALWAYS_ASSERT(rpcPic->getSlice(0)->getDiscardableFlag() == 0);
    } else if (poc != m_poc) {
      rpcPic->getSlice(0)->setReferenced(false);
      rpcPic->setUsedByCurr(false);
      rpcPic->setIsLongTerm(false);
    }

    if (rpcPic->getSlice(0)->isReferenced()) {
      // clang-format off
      ALWAYS_ASSERT(rpcPic->getSlice( 0 )->isReferenced()==0||rpcPic->getUsedByCurr()==0||rpcPic->getTLayer()<=this->getTLayer());
      // clang-format on
      if (m_nalUnitType == NAL_UNIT_CODED_SLICE_TSA_N || m_nalUnitType == NAL_UNIT_CODED_SLICE_TSA_R) {
        // clang-format off
        ALWAYS_ASSERT(rpcPic->getSlice( 0 )->isReferenced()==0||rpcPic->getTLayer()<this->getTLayer());
        // clang-format on
      }
      if (poc != m_poc && rpcPic->getTLayer() == m_tLayer && rpcPic->getUsedByCurr()) {
        // clang-format off
        ALWAYS_ASSERT(rpcPic->getSlice( 0 )->isReferenced()==0||rpcPic->getUsedByCurr()==0||rpcPic->getSlice( 0 )->getTemporalLayerNonReferenceFlag()==false);
        // clang-format on
      }
    }
  }
}

void TComSlice::checkLeadingPictures(const TComPicList& picList) const {
  const int nalUnitType = m_nalUnitType;
  // Nothing to check before the layer's first IRAP picture.
  if (m_associatedIRAPType == NAL_UNIT_INVALID) return;

  if (!isIrapType(nalUnitType) && m_poc < m_associatedIRAPPOC) {
    // clang-format off
    ALWAYS_ASSERT(nalUnitType == NAL_UNIT_CODED_SLICE_RASL_N || nalUnitType == NAL_UNIT_CODED_SLICE_RASL_R || nalUnitType == NAL_UNIT_CODED_SLICE_RADL_N || nalUnitType == NAL_UNIT_CODED_SLICE_RADL_R);
    // clang-format on
  } else if (m_poc > m_associatedIRAPPOC) {
    // clang-format off
    ALWAYS_ASSERT(nalUnitType != NAL_UNIT_CODED_SLICE_RASL_N && nalUnitType != NAL_UNIT_CODED_SLICE_RASL_R && nalUnitType != NAL_UNIT_CODED_SLICE_RADL_N && nalUnitType != NAL_UNIT_CODED_SLICE_RADL_R);
    // clang-format on
  }

  if (isRasl(nalUnitType)) {
    // clang-format off
    ALWAYS_ASSERT(this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_BLA_W_RADL && this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_BLA_N_LP);
    // clang-format on
    // clang-format off
    ALWAYS_ASSERT(this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_IDR_N_LP && this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_IDR_W_RADL);
    // clang-format on
  }
  if (isRadl(nalUnitType)) {
    // clang-format off
    ALWAYS_ASSERT(this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_BLA_N_LP && this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_IDR_N_LP);
    // clang-format on
  }

  const bool currentIrap = nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && nalUnitType <= NAL_UNIT_CODED_SLICE_CRA;
  const bool irapIsBlaOrCra = (m_associatedIRAPType >= NAL_UNIT_CODED_SLICE_BLA_W_LP &&
                               m_associatedIRAPType <= NAL_UNIT_CODED_SLICE_BLA_N_LP) ||
                              m_associatedIRAPType == NAL_UNIT_CODED_SLICE_CRA;
  for (const TComPic* rpcPic : picList) {
    if (!rpcPic || !rpcPic->getReconMark() || picPoc(rpcPic) == m_poc) continue;
    const TComSlice* s0 = rpcPic->getSlice(0);
    if (currentIrap && !m_noOutputPriorPicsFlag && s0->getPicOutputFlag()) {
      ALWAYS_ASSERT(rpcPic->getPOC() < this->getPOC());
    }
    if (isRadl(nalUnitType) && s0->getPicOutputFlag() && s0->getAssociatedIRAPPOC() < m_associatedIRAPPOC &&
        picPoc(rpcPic) != m_associatedIRAPPOC) {
      ALWAYS_ASSERT(rpcPic->getPOC() < this->getPOC());
    }
    const bool sameIrap = s0->getAssociatedIRAPPOC() == m_associatedIRAPPOC && !isIrapType(s0->getNalUnitType());
    if ((isRadl(nalUnitType) || isRasl(nalUnitType)) && sameIrap) {
      ALWAYS_ASSERT(rpcPic->getPOC() <= this->getAssociatedIRAPPOC());
    }
    if (isRasl(nalUnitType) && irapIsBlaOrCra && sameIrap && isRadl(s0->getNalUnitType())) {
      ALWAYS_ASSERT(rpcPic->getPOC() > this->getPOC());
    }
    if (isRasl(nalUnitType) && m_associatedIRAPType == NAL_UNIT_CODED_SLICE_CRA && isIrapType(s0->getNalUnitType()) &&
        picPoc(rpcPic) < m_associatedIRAPPOC) {
      ALWAYS_ASSERT(this->getPOC() > rpcPic->getSlice(0)->getPOC());
    }
  }
}

LostRefPicResult TComSlice::findLostRefPic(const TComPicList& picList, const TComReferencePictureSet* rps,
                                           int randomAccessPoc) const {
  ALWAYS_ASSERT(rps != nullptr);
  LostRefPicResult result;
  const int numShortTerm = rps->getNumberOfNegativePictures() + rps->getNumberOfPositivePictures();
  const int numPics = rps->getNumberOfPictures();
  ALWAYS_ASSERT(numShortTerm >= 0 && numPics >= numShortTerm && numPics <= MAX_NUM_REF_PICS);
  const int pocMask = maxPocLsb() - 1;

  auto ltMatches = [&](const TComPic* pic, int i) {
    const int p = picPoc(pic);
    return rps->getCheckLTMSBPresent(i) ? (p == rps->getPOC(i)) : ((p & pocMask) == (rps->getPOC(i) & pocMask));
  };

  for (int i = numShortTerm; i < numPics; i++) {
    bool available = false;
    for (const TComPic* pic : picList) {
      if (pic && isReferencedPic(pic) && pic->getIsLongTerm() && ltMatches(pic, i)) {
        available = true;
        break;
      }
    }
    if (!available) {
      for (TComPic* pic : picList) {
        if (pic && isReferencedPic(pic) && ltMatches(pic, i)) {
          pic->setIsLongTerm(true);
          available = true;
          break;
        }
      }
    }
    if (available) continue;
    const int p = m_poc + rps->getDeltaPOC(i);
    if (p < randomAccessPoc) continue;
    if (rps->getUsed(i)) {
      std::printf("\nLong-term reference picture with POC = %3d is lost or not correctly decoded!", p);
      result.lost = true;
      result.lostPoc = p;
    } else {
      std::printf("\nLong-term reference picture with POC = %3d seems to have been removed or not correctly decoded.",
                  p);
      result.removed = true;
    }
  }

  for (int i = 0; i < numShortTerm; i++) {
    const int p = m_poc + rps->getDeltaPOC(i);
    bool available = false;
    for (const TComPic* pic : picList) {
      if (pic && isReferencedPic(pic) && !pic->getIsLongTerm() && picPoc(pic) == p) {
        available = true;
        break;
      }
    }
    if (available || p < randomAccessPoc) continue;
    if (rps->getUsed(i)) {
      std::printf("\nShort-term reference picture with POC = %3d is lost or not correctly decoded!", p);
      result.lost = true;
      result.lostPoc = p;
    } else {
      std::printf("\nShort-term reference picture with POC = %3d seems to have been removed or not correctly decoded.",
                  p);
      result.removed = true;
    }
  }
  std::fflush(stdout);
  return result;
}

// ---------------------------------------------------------------------------------
// Reference picture list construction
// ---------------------------------------------------------------------------------

int TComSlice::getNumRpsCurrTempList() const {
  if (isIntra()) return 0;
  ALWAYS_ASSERT(m_rps != nullptr);
  int numRpsCurrTempList = 0;
  for (int i = 0; i < m_rps->getNumberOfPictures(); i++) {
    if (m_rps->getUsed(i)) numRpsCurrTempList++;
  }
  return numRpsCurrTempList + getNumActiveRefLayerPics();
}

void TComSlice::checkSameGeometry(const TComPic* pic, const char* role) const {
  ALWAYS_ASSERT(pic != nullptr && m_sps != nullptr);
  const TComPicYuv* rec = pic->getPicYuvRec();
  const TComPicSym* sym = pic->getPicSym();
  ALWAYS_ASSERT_MSG(rec != nullptr && sym != nullptr, "%s picture has no planes", role);
  const TComSPS* picSps = pic->getSlice(0)->getSPS();
  const int minUnit = static_cast<int>(m_sps->getMaxCUWidth() >> m_sps->getMaxCUDepth());
  const bool same = rec->getWidth() == static_cast<int>(m_sps->getPicWidthInLumaSamples()) &&
                    rec->getHeight() == static_cast<int>(m_sps->getPicHeightInLumaSamples()) &&
                    sym->getCtuWidth() == m_sps->getMaxCUWidth() && sym->getCtuHeight() == m_sps->getMaxCUHeight() &&
                    static_cast<int>(sym->getMinCUWidth()) == minUnit &&
                    (picSps == nullptr || (picSps->getBitDepthY() == m_sps->getBitDepthY() &&
                                           picSps->getBitDepthC() == m_sps->getBitDepthC()));
  ALWAYS_ASSERT_MSG(same,
                    "%s picture (layer %d, POC %d) is %dx%d with %ux%u CTUs and %u-sample units, bit depth %d/%d; "
                    "layer %d has %ux%u with %ux%u CTUs and %d-sample units, bit depth %d/%d: not supported",
                    role, pic->getLayerId(), picPoc(pic), rec->getWidth(), rec->getHeight(), sym->getCtuWidth(),
                    sym->getCtuHeight(), sym->getMinCUWidth(), picSps ? picSps->getBitDepthY() : -1,
                    picSps ? picSps->getBitDepthC() : -1, m_layerId, m_sps->getPicWidthInLumaSamples(),
                    m_sps->getPicHeightInLumaSamples(), m_sps->getMaxCUWidth(), m_sps->getMaxCUHeight(), minUnit,
                    m_sps->getBitDepthY(), m_sps->getBitDepthC());
}

void TComSlice::setRefPicSetInterLayer(const TComIvPicLists* ivPicLists, std::vector<TComPic*>& set0,
                                       std::vector<TComPic*>& set1) {
  set0.clear();
  set1.clear();
  const int numActive = getNumActiveRefLayerPics();
  if (numActive == 0) return;
  ALWAYS_ASSERT(m_vps != nullptr && ivPicLists != nullptr);
  const int viewIdCur = m_vps->getViewId(m_layerId);
  const int viewIdZero = m_vps->getViewId(0);
  for (int i = 0; i < numActive; i++) {
    const int refLayerId = m_vps->getIdRefListLayer(m_layerId, m_interLayerPredLayerIdc[i]);
    TComPic* picRef = ivPicLists->getPic(refLayerId, m_poc);
    ALWAYS_ASSERT(picRef != 0);
    checkSameGeometry(picRef, "inter-layer reference");
    picRef->getPicYuvRec()->extendBorders();
    picRef->setIsLongTerm(true);
    picRef->getSlice(0)->setReferenced(true);
    const int viewIdRef = m_vps->getViewId(refLayerId);
    if ((viewIdCur <= viewIdZero && viewIdCur <= viewIdRef) || (viewIdCur >= viewIdZero && viewIdCur >= viewIdRef)) {
      set0.push_back(picRef);
    } else {
      set1.push_back(picRef);
    }
    ALWAYS_ASSERT(picRef->getSlice(0)->getDiscardableFlag() == false);
  }
}

void TComSlice::buildTempRefPicLists(const TComPicList& picList, const std::vector<TComPic*>& set0,
                                     const std::vector<TComPic*>& set1,
                                     std::vector<TComPic*> rpsCurrList[NUM_REF_PIC_LIST_01],
                                     std::vector<bool> refPicSetLtCurr[NUM_REF_PIC_LIST_01],
                                     int& numPocTotalCurr) const {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    rpsCurrList[l].clear();
    refPicSetLtCurr[l].clear();
  }
  numPocTotalCurr = 0;
  if (isIntra()) return;
  ALWAYS_ASSERT(m_rps != nullptr);
  const TComReferencePictureSet* rps = m_rps;
  const int numNeg = rps->getNumberOfNegativePictures();
  const int numShortTerm = numNeg + rps->getNumberOfPositivePictures();
  const int numPics = rps->getNumberOfPictures();
  ALWAYS_ASSERT(numNeg >= 0 && numShortTerm >= numNeg && numPics >= numShortTerm && numPics <= MAX_NUM_REF_PICS);

  auto findShortTerm = [&](int i) {
    const int poc = m_poc + rps->getDeltaPOC(i);
    for (TComPic* pic : picList) {
      if (pic && pic->getPicSym() && picPoc(pic) == poc) return pic;
    }
    ALWAYS_ASSERT_MSG(false, "short-term reference picture POC %d of POC %d is not available", poc, m_poc);
    return static_cast<TComPic*>(nullptr);
  };

  std::vector<TComPic*> stCurrBefore, stCurrAfter, ltCurr;
  for (int i = 0; i < numShortTerm; i++) {
    if (!rps->getUsed(i)) continue;
    TComPic* pic = findShortTerm(i);
    pic->setIsLongTerm(false);
    pic->getPicYuvRec()->extendBorders();
    (i < numNeg ? stCurrBefore : stCurrAfter).push_back(pic);
  }
  for (int i = numPics - 1; i >= numShortTerm; i--) {
    if (!rps->getUsed(i)) continue;
    TComPic* pic = xGetLongTermRefPic(picList, rps->getPOC(i), rps->getCheckLTMSBPresent(i));
    ALWAYS_ASSERT_MSG(pic != nullptr, "long-term reference picture of POC %d is not available", rps->getPOC(i));
    pic->setIsLongTerm(true);
    pic->getPicYuvRec()->extendBorders();
    ltCurr.push_back(pic);
  }

  numPocTotalCurr =
      static_cast<int>(stCurrBefore.size() + stCurrAfter.size() + ltCurr.size() + set0.size() + set1.size());
  ALWAYS_ASSERT(numPocTotalCurr == getNumRpsCurrTempList());
  ALWAYS_ASSERT_MSG(numPocTotalCurr > 0, "P or B slice of POC %d without reference pictures", m_poc);
  ALWAYS_ASSERT_MSG(numPocTotalCurr <= MAX_NUM_REF_LIST_ENTRIES, "NumPicTotalCurr = %d exceeds %d", numPocTotalCurr,
                    MAX_NUM_REF_LIST_ENTRIES);

  auto append = [&](int l, const std::vector<TComPic*>& group, bool longTerm) {
    for (TComPic* pic : group) {
      rpsCurrList[l].push_back(pic);
      refPicSetLtCurr[l].push_back(longTerm);
    }
  };
  append(0, stCurrBefore, false);
  append(0, set0, true);
  append(0, stCurrAfter, false);
  append(0, ltCurr, true);
  append(0, set1, true);
  int cIdx = static_cast<int>(rpsCurrList[0].size());
  ALWAYS_ASSERT(cIdx == numPocTotalCurr);
  if (isInterB()) {
    append(1, stCurrAfter, false);
    append(1, set1, true);
    append(1, stCurrBefore, false);
    append(1, ltCurr, true);
    append(1, set0, true);
    cIdx = static_cast<int>(rpsCurrList[1].size());
    ALWAYS_ASSERT(cIdx == numPocTotalCurr);
  }
}

void TComSlice::setRefPicListsFromTemp(const std::vector<TComPic*> rpsCurrList[NUM_REF_PIC_LIST_01],
                                       const std::vector<bool> refPicSetLtCurr[NUM_REF_PIC_LIST_01],
                                       int numPocTotalCurr) {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    for (int i = 0; i < MAX_NUM_REF_LIST_ENTRIES; i++) m_isUsedAsLongTerm[l][i] = false;
  if (isIntra()) return;
  if (!isInterB()) {
    m_numRefIdx[1] = 0;
    for (int i = 0; i < MAX_NUM_REF_LIST_ENTRIES; i++) m_refPicList[1][i] = nullptr;
  }
  ALWAYS_ASSERT_MSG(numPocTotalCurr > 0, "P or B slice of POC %d without reference pictures", m_poc);
  for (int li = 0; li < (isInterB() ? 2 : 1); li++) {
    ALWAYS_ASSERT_MSG(m_numRefIdx[li] >= 0 && m_numRefIdx[li] <= MAX_NUM_REF, "num_ref_idx_l%d = %d", li,
                      m_numRefIdx[li]);
    const bool modified = m_refPicListModification.getRefPicListModificationFlag(li);
    for (int j = 0; j < m_numRefIdx[li]; j++) {
      const int orgIdx =
          modified ? static_cast<int>(m_refPicListModification.getRefPicSetIdx(li, j)) : j % numPocTotalCurr;
      ALWAYS_ASSERT_MSG(orgIdx >= 0 && orgIdx < static_cast<int>(rpsCurrList[li].size()),
                        "list_entry_l%d[%d] = %d with NumPicTotalCurr %d", li, j, orgIdx, numPocTotalCurr);
      ALWAYS_ASSERT(rpsCurrList[li][orgIdx] != NULL);
      ALWAYS_ASSERT(rpsCurrList[li][orgIdx]->getSlice(0)->getDiscardableFlag() == 0);
      checkSameGeometry(rpsCurrList[li][orgIdx], "reference");
      m_refPicList[li][j] = rpsCurrList[li][orgIdx];
      m_isUsedAsLongTerm[li][j] = refPicSetLtCurr[li][orgIdx];
    }
  }
}

void TComSlice::setRefPocAndLayerLists() {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    for (int i = 0; i < m_numRefIdx[l]; i++) {
      const TComPic* pic = m_refPicList[l][i];
      ALWAYS_ASSERT(pic != nullptr);
      m_refPOCList[l][i] = pic->getPOC();
      m_refLayerIdList[l][i] = pic->getLayerId();
    }
  }
}

void TComSlice::setFirstOppositeTermRefIdx() {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    if (m_numRefIdx[l] < 1) continue;
    const bool firstLongTerm = m_refPicList[l][0]->getIsLongTerm();
    for (int i = 1; i < m_numRefIdx[l]; i++) {
      if (m_refPicList[l][i]->getIsLongTerm() != firstLongTerm) {
        m_firstOppositeRefIdx[l] = i;
        break;
      }
    }
  }
}

void TComSlice::sortPicListByPoc(TComPicList& picList) {
  if (picList.empty()) return;
  picList[0]->setCurrSliceIdx(0);
  for (size_t i = 1; i < picList.size(); i++) {
    TComPic* pic = picList[i];
    pic->setCurrSliceIdx(0);
    const int poc = pic->getPOC();
    size_t j = 0;
    while (j < i && picList[j]->getPOC() < poc) j++;
    if (j < i) {
      picList.erase(picList.begin() + i);
      picList.insert(picList.begin() + j, pic);
    }
  }
}

void TComSlice::clearInterLayerRefLongTermMarks(const std::vector<TComPic*>& set0, const std::vector<TComPic*>& set1) {
  for (TComPic* pic : set0) pic->setIsLongTerm(false);
  for (TComPic* pic : set1) pic->setIsLongTerm(false);
}

// ---------------------------------------------------------------------------------
// Multi-layer and 3D derivations
// ---------------------------------------------------------------------------------

int TComSlice::getNumRefLayerPics() const {
  if (m_layerId == 0 || m_vps == nullptr) return 0;
  const int numRefListLayers = m_vps->getNumRefListLayers(m_layerId);
  const int curIdx = m_vps->getLayerIdInVps(m_layerId);
  int n = 0;
  for (int j = 0; j < numRefListLayers; j++) {
    const int refIdx = m_vps->getLayerIdInVps(m_vps->getIdRefListLayer(m_layerId, j));
    if (m_vps->getSubLayersVpsMaxMinus1(refIdx) >= m_tLayer &&
        (m_tLayer == 0 || m_vps->getMaxTidIlRefPicsPlus1(refIdx, curIdx) > m_tLayer)) {
      n++;
    }
  }
  return n;
}

int TComSlice::getRefLayerPicIdc(int j) const {
  ALWAYS_ASSERT(m_vps != nullptr);
  const int numRefListLayers = m_vps->getNumRefListLayers(m_layerId);
  const int curIdx = m_vps->getLayerIdInVps(m_layerId);
  int refLayerPicIdc = -1;
  int curj = 0;
  for (int i = 0; i < numRefListLayers; i++) {
    const int refIdx = m_vps->getLayerIdInVps(m_vps->getIdRefListLayer(m_layerId, i));
    if (m_vps->getSubLayersVpsMaxMinus1(refIdx) >= m_tLayer &&
        (m_tLayer == 0 || m_vps->getMaxTidIlRefPicsPlus1(refIdx, curIdx) > m_tLayer)) {
      if (curj == j) {
        refLayerPicIdc = i;
        break;
      }
      curj++;
    }
  }
  ALWAYS_ASSERT(curj == j);
  ALWAYS_ASSERT(refLayerPicIdc != -1);
  return refLayerPicIdc;
}

int TComSlice::getNumActiveRefLayerPics() const {
  if (m_layerId == 0 || m_vps == nullptr) return 0;
  const int numRefLayerPics = getNumRefLayerPics();
  if (numRefLayerPics == 0) return 0;
  if (m_vps->getDefaultRefLayersActiveFlag()) return numRefLayerPics;
  if (!m_interLayerPredEnabledFlag) return 0;
  if (m_vps->getMaxOneActiveRefLayerFlag() || m_vps->getNumRefListLayers(m_layerId) == 1) return 1;
  return m_numInterLayerRefPicsMinus1 + 1;
}

void TComSlice::deriveSlice3dToolFlags() {
  ALWAYS_ASSERT(m_sps != nullptr && m_vps != nullptr);
  const TComSPS* sps = m_sps;
  const TComVPS* vps = m_vps;
  const int d = m_isDepth ? 1 : 0;
  const bool L = m_layerId > 0;
  const int numRefListLayers = vps->getNumRefListLayers(m_layerId);
  const bool R = numRefListLayers > 0;
  const int curIdx = vps->getLayerIdInVps(m_layerId);

  bool depthOfRefViewsAvailFlag = false;
  bool textOfCurViewAvailFlag = false;
  if (!m_isDepth) {
    depthOfRefViewsAvailFlag = true;
    for (int j = 0; j < numRefListLayers && depthOfRefViewsAvailFlag; j++) {
      const int refViewIdx = vps->getViewIndex(vps->getIdRefListLayer(m_layerId, j));
      bool found = false;
      for (int k = 0; k <= vps->getMaxLayersMinus1() && !found; k++) {
        const int nuhK = vps->getLayerIdInNuh(k);
        if (nuhK < 0 || !vps->getDirectDependencyFlag(curIdx, k)) continue;
        found = vps->getDepthId(nuhK) && vps->getViewIndex(nuhK) == refViewIdx && vps->getDependencyId(nuhK) == 0 &&
                vps->getAuxId(nuhK) == 0;
      }
      if (!found) depthOfRefViewsAvailFlag = false;
    }
  } else {
    for (int k = 0; k <= vps->getMaxLayersMinus1() && !textOfCurViewAvailFlag; k++) {
      const int nuhK = vps->getLayerIdInNuh(k);
      if (nuhK < 0 || !vps->getDirectDependencyFlag(curIdx, k)) continue;
      textOfCurViewAvailFlag = !vps->getDepthId(nuhK) && vps->getViewIndex(nuhK) == m_viewIndex &&
                               vps->getDependencyId(nuhK) == 0 && vps->getAuxId(nuhK) == 0;
    }
  }

  m_ivMvPredFlag = sps->getIvDiMcEnabledFlag(d) && L && R;
  m_ivMvScalingFlag = sps->getIvMvScalEnabledFlag(d) && L;
  m_ivResPredFlag = sps->getIvResPredEnabledFlag(d) && L && R;
  m_depthRefinementFlag = sps->getDepthRefEnabledFlag(d) && L && depthOfRefViewsAvailFlag;
  m_viewSynthesisPredFlag = sps->getVspMcEnabledFlag(d) && L && R && depthOfRefViewsAvailFlag;
  m_depthBasedBlkPartFlag = sps->getDbbpEnabledFlag(d) && L && depthOfRefViewsAvailFlag;
  m_mpiFlag = sps->getTexMcEnabledFlag(d) && L && textOfCurViewAvailFlag;
  m_intraContourFlag = sps->getIntraContourEnabledFlag(d) && L && textOfCurViewAvailFlag;
  m_intraSdcWedgeFlag = sps->getIntraDcOnlyWedgeEnabledFlag(d) && L;
  m_qtPredFlag = sps->getCqtCuPartPredEnabledFlag(d) && L && textOfCurViewAvailFlag;
  m_interSdcFlag = sps->getInterDcOnlyEnabledFlag(d) && L;
  m_depthIntraSkipFlag = sps->getSkipIntraEnabledFlag(d) && L;

  const int log2IvmcMinus3 = sps->getLog2IvmcSubPbSizeMinus3(d);
  const int log2TexmcMinus3 = sps->getLog2TexmcSubPbSizeMinus3(d);
  ALWAYS_ASSERT_MSG(log2IvmcMinus3 >= 0 && log2IvmcMinus3 <= 3, "log2_ivmc_sub_pb_size_minus3 = %d", log2IvmcMinus3);
  ALWAYS_ASSERT_MSG(log2TexmcMinus3 >= 0 && log2TexmcMinus3 <= 3, "log2_texmc_sub_pb_size_minus3 = %d",
                    log2TexmcMinus3);
  m_subPbSize = (m_layerId == 0) ? static_cast<int>(sps->getMaxCUWidth()) : 1 << (log2IvmcMinus3 + 3);
  m_mpiSubPbSize = 1 << (log2TexmcMinus3 + 3);
}

void TComSlice::setCamParsFromSliceHeader(const int (*codedScale)[MAX_NUM_LAYERS],
                                          const int (*codedOffset)[MAX_NUM_LAYERS]) {
  if (m_viewIndex <= 0 || m_vps == nullptr || !m_vps->getCpInSliceSegmentHeaderFlag(m_viewIndex)) return;
  ALWAYS_ASSERT(codedScale != nullptr && codedOffset != nullptr);
  const int v = checkedLayerIdx(m_viewIndex);
  for (int j = 0; j < v; j++) {
    setCodedCamPars(j, codedScale[j][v], codedScale[v][j], codedOffset[j][v], codedOffset[v][j]);
  }
}

const int* TComSlice::getDepthToDisparityB(int j) const {
  ALWAYS_ASSERT_MSG(j >= 0 && j < static_cast<int>(m_depthToDisparityB.size()),
                    "no depth-to-disparity table of view %d for view %d", j, m_viewIndex);
  return m_depthToDisparityB[j].get();
}

const int* TComSlice::getDepthToDisparityF(int j) const {
  ALWAYS_ASSERT_MSG(j >= 0 && j < static_cast<int>(m_depthToDisparityF.size()),
                    "no depth-to-disparity table of view %d for view %d", j, m_viewIndex);
  return m_depthToDisparityF[j].get();
}

void TComSlice::freeDepthToDisparityLUTs() {
  m_depthToDisparityB.clear();
  m_depthToDisparityF.clear();
  m_depthLutBitDepth = 0;
}

void TComSlice::setDepthToDisparityLUTs() {
  if (!(m_viewSynthesisPredFlag || m_depthRefinementFlag || (m_ivMvPredFlag && m_isDepth))) return;
  ALWAYS_ASSERT(m_sps != nullptr && m_vps != nullptr);
  const int v = checkedLayerIdx(m_viewIndex);
  const int bitDepthY = m_sps->getBitDepthY();
  ALWAYS_ASSERT(bitDepthY >= 8 && bitDepthY <= 16);
  const int numValues = 1 << bitDepthY;

  // The tables are sized by the view order index and the bit depth in force; a slice
  // object that serves another view or bit depth gets new ones.
  if (static_cast<int>(m_depthToDisparityB.size()) != v || m_depthLutBitDepth != bitDepthY) {
    freeDepthToDisparityLUTs();
    for (int j = 0; j < v; j++) {
      m_depthToDisparityB.emplace_back(new int[numValues]);
      m_depthToDisparityF.emplace_back(new int[numValues]);
    }
    m_depthLutBitDepth = bitDepthY;
  }
  ALWAYS_ASSERT(static_cast<int>(m_depthToDisparityB.size()) == v);
  ALWAYS_ASSERT(static_cast<int>(m_depthToDisparityF.size()) == v);

  // The precision is one value for all views; it is taken from the VPS at every call,
  // whatever order the views' slices come in.
  const int cpPrecision = m_vps->getCpPrecision();
  ALWAYS_ASSERT_MSG(cpPrecision >= 0 && cpPrecision <= 5, "cp_precision = %d", cpPrecision);
  const bool inSliceHeader = m_vps->getCpInSliceSegmentHeaderFlag(v);
  const int log2Div = bitDepthY + cpPrecision - 1;
  const int64_t rounding = (int64_t(1) << log2Div) >> 1;
  for (int j = 0; j < v; j++) {
    const int64_t scale = inSliceHeader ? m_codedScale[j] : m_vps->getCodedScale(v, 0, j);
    const int64_t offset = inSliceHeader ? m_codedOffset[j] : m_vps->getCodedOffset(v, 0, j);
    const int64_t invScale = inSliceHeader ? m_invCodedScale[j] : m_vps->getCodedScale(v, 1, j);
    const int64_t invOffset = inSliceHeader ? m_invCodedOffset[j] : m_vps->getCodedOffset(v, 1, j);
    int* lutB = m_depthToDisparityB[j].get();
    int* lutF = m_depthToDisparityF[j].get();
    ALWAYS_ASSERT(lutB != NULL && lutF != NULL);
    // Offsets may be negative: scaled by multiplication rather than by a left shift.
    const int64_t offsetB = offset * numValues;
    const int64_t offsetF = invOffset * numValues;
    for (int dv = 0; dv < numValues; dv++) {
      lutB[dv] = static_cast<int>(floorShift(rounding + offsetB + dv * scale, log2Div));
      lutF[dv] = static_cast<int>(floorShift(rounding + dv * invScale + offsetF, log2Div));
    }
  }
}

bool TComSlice::any3dToolReadsOtherPictures() const {
  return m_ivMvPredFlag || m_ivResPredFlag || m_depthRefinementFlag || m_viewSynthesisPredFlag ||
         m_depthBasedBlkPartFlag || m_mpiFlag || m_intraContourFlag || m_qtPredFlag;
}

void TComSlice::buildIvPicTable(const TComIvPicLists* ivPicLists) {
  ALWAYS_ASSERT(ivPicLists != nullptr);
  const bool check = any3dToolReadsOtherPictures();
  for (int i = 0; i < MAX_NUM_LAYERS; i++) {
    for (int t = 0; t < 2; t++) {
      TComPic* pic = nullptr;
      if (i <= m_viewIndex && m_vps != nullptr) {
        const int layerIdInNuh = m_vps->getLayerIdInNuhForView(i, t == 1);
        if (layerIdInNuh >= 0) pic = ivPicLists->getPic(layerIdInNuh, m_poc);
      }
      if (pic && check && pic->getLayerId() != m_layerId) checkSameGeometry(pic, "inter-view");
      m_ivPicsCurrPoc[t][i] = pic;
    }
  }
}

void TComSlice::setDefaultRefView() {
  m_defaultRefViewIdx = -1;
  m_defaultRefViewIdxAvailableFlag = false;
  if (m_viewIndex <= 0) return;
  const int numLists = isInterB() ? 2 : (isInterP() ? 1 : 0);
  for (int i = 0; i < m_viewIndex && !m_defaultRefViewIdxAvailableFlag; i++) {
    for (int l = 0; l < numLists && !m_defaultRefViewIdxAvailableFlag; l++) {
      for (int r = 0; r < m_numRefIdx[l]; r++) {
        const TComPic* pic = m_refPicList[l][r];
        if (pic && pic->getPOC() == m_poc && pic->getViewIndex() == i) {
          m_defaultRefViewIdx = i;
          m_defaultRefViewIdxAvailableFlag = true;
          break;
        }
      }
    }
  }
}

void TComSlice::setupArp(const TComIvPicLists* ivPicLists) {
  m_arpStepNum = 0;
  m_arpTRefIdx[0] = m_arpTRefIdx[1] = -1;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    for (int i = 0; i < MAX_NUM_LAYERS; i++) m_arpRefPicAvailable[l][i] = false;
  if (!m_ivResPredFlag || isIRAP()) return;

  const int numLists = isInterB() ? 2 : (isInterP() ? 1 : 0);
  bool anyTemporal = false;
  for (int l = 0; l < numLists; l++) {
    int best = -1;
    int bestDiff = 0;
    for (int r = 0; r < m_numRefIdx[l]; r++) {
      const TComPic* pic = m_refPicList[l][r];
      if (!pic || pic->getPOC() == m_poc) continue;
      const int diff = std::abs(pic->getPOC() - m_poc);
      if (best < 0 || diff < bestDiff) {
        best = r;
        bestDiff = diff;
      }
    }
    m_arpTRefIdx[l] = best;
    anyTemporal = anyTemporal || best >= 0;
  }
  m_arpStepNum = (anyTemporal && m_defaultRefViewIdxAvailableFlag) ? 3 : 0;
  if (m_arpStepNum == 0) return;

  ALWAYS_ASSERT(m_vps != nullptr && ivPicLists != nullptr);
  const int numActive = getNumActiveRefLayerPics();
  for (int l = 0; l < numLists; l++) {
    for (int k = 0; k < numActive; k++) {
      const int r = m_vps->getIdRefListLayer(m_layerId, m_interLayerPredLayerIdc[k]);
      bool available = false;
      if (m_arpTRefIdx[l] >= 0) {
        const int w = m_vps->getViewIndex(r);
        const int textureLayer = m_vps->getLayerIdInNuhForView(w, false);
        if (textureLayer >= 0) {
          const int tPoc = m_refPicList[l][m_arpTRefIdx[l]]->getPOC();
          TComPic* pic = ivPicLists->getPic(textureLayer, tPoc);
          if (pic && pic->getSlice(0)->isReferenced()) {
            checkSameGeometry(pic, "residual-prediction reference");
            available = true;
          }
        }
      }
      m_arpRefPicAvailable[l][checkedLayerIdx(r)] = available;
    }
  }
}

void TComSlice::resetScalingListToDefault() {
  ALWAYS_ASSERT(m_scalingList != nullptr);
  for (uint32_t sizeId = 0; sizeId < SCALING_LIST_SIZE_NUM; sizeId++) {
    for (uint32_t listId = 0; listId < g_scalingListMatrixCount[sizeId]; listId++) {
      m_scalingList->setDefaultScalingList(sizeId, listId);
      m_scalingList->setScalingListDC(sizeId, listId, 16);
    }
  }
}
