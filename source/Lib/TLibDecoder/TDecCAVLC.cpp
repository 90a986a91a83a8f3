#include "TDecCAVLC.h"

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComDLT.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComHRD.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPTL.h"
#include "TLibCommon/TComRPSList.h"
#include "TLibCommon/TComReferencePictureSet.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComScalingList.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibCommon/TComVUI.h"

namespace {
const uint32_t MAX_PIC_DIM = static_cast<uint32_t>(MAX_PIC_DIMENSION);
// Tile columns and rows of the highest levels (H.265 Table A.8).
const uint32_t MAX_TILE_COLUMNS = 20;
const uint32_t MAX_TILE_ROWS = 22;

// SubWidthC x (left + right) < width and SubHeightC x (top + bottom) < height, in 64 bits.
bool windowFits(uint64_t left, uint64_t right, uint64_t top, uint64_t bottom, uint64_t width, uint64_t height,
                uint64_t unit) {
  return unit * (left + right) < width && unit * (top + bottom) < height;
}
}  // namespace

TDecCavlc::TDecCavlc() = default;
TDecCavlc::~TDecCavlc() = default;

void TDecCavlc::initSliceContexts(TComSlice*) {
  ALWAYS_ASSERT(0);
}

void TDecCavlc::parseEndOfSliceSegmentFlag(uint32_t& isLast) {
  isLast = 0;
  const uint32_t n = m_pcBitstream->getNumBitsLeft();
  if (n == 0 || n > 8) return;
  const uint32_t bits = m_pcBitstream->peekBits(n);
  if (bits == (1u << (n - 1))) isLast = 1;
}

void TDecCavlc::parseMvpFlag(int&) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseCuSkipFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseSkipIntraFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseCuTransquantBypassFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseSplitCuFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseMergeFlag(TComDataCU*, uint32_t, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseMergeIdx(TComDataCU*, uint32_t&) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseIvResPredWeightIdx(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseIlluCompFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseDepthDcOffsets(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseSdcFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseDbbpFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parsePartMode(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parsePredModeFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseIntraLumaPredMode(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseIntraChromaPredMode(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseInterPredIdc(TComDataCU*, uint32_t&, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseRefIdx(TComDataCU*, int&, RefPicList) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseMvd(TComDataCU*, uint32_t, uint32_t, uint32_t, RefPicList) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseSplitTransformFlag(uint32_t&, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseCbf(TComDataCU*, uint32_t, TextType, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseRqtRootCbf(uint32_t&) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseCuQpDelta(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  int delta;
  readSe(delta);
  const int qpBdOffsetY = cu->getSlice()->getSPS()->getQpBDOffsetY();
  ALWAYS_ASSERT_MSG(delta >= -(26 + qpBdOffsetY / 2) && delta <= 25 + qpBdOffsetY / 2,
                    "cu_qp_delta = %d outside %d..%d", delta, -(26 + qpBdOffsetY / 2), 25 + qpBdOffsetY / 2);
  const int predQp = static_cast<int8_t>(cu->predictQp(absPartIdx));
  const int qp = ((predQp + delta + 52 + 2 * qpBdOffsetY) % (52 + qpBdOffsetY)) - qpBdOffsetY;
  const uint32_t dqpDepth = cu->getSlice()->getPPS()->getMaxCuDQPDepth();
  ALWAYS_ASSERT_MSG(dqpDepth <= g_uiMaxCUDepth, "diff_cu_qp_delta_depth = %u exceeds the coding depth %u", dqpDepth,
                    g_uiMaxCUDepth);
  const uint32_t groupMask = (1u << (2 * (g_uiMaxCUDepth - dqpDepth))) - 1;
  cu->setQpInCurrentSegment(qp, absPartIdx & ~groupMask, depth < dqpDepth ? depth : dqpDepth);
}
void TDecCavlc::parsePcmSample(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseResidualCoding(TComDataCU*, TCoeff*, uint32_t, uint32_t, uint32_t, uint32_t, TextType) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseTransformSkipFlag(TComDataCU*, uint32_t, uint32_t, uint32_t, uint32_t, TextType) {
  ALWAYS_ASSERT(0);
}

// ---------------------------------------------------------------------------------------
// profile_tier_level()

void TDecCavlc::parseProfileTierLevelPart(ProfileTierLevel* ptl) {
  uint32_t uiCode;
  readCode(2, uiCode);
  ptl->m_profileSpace = uiCode;
  readFlag(uiCode);
  ptl->m_tierFlag = uiCode == 1;
  readCode(5, uiCode);
  ptl->m_profileIdc = uiCode;
  for (int j = 0; j < PTL_NUM_COMPATIBILITY_FLAGS; j++) {
    readFlag(uiCode);
    ptl->m_profileCompatibilityFlag[j] = uiCode == 1;
  }
  readFlag(uiCode);
  ptl->m_progressiveSourceFlag = uiCode == 1;
  readFlag(uiCode);
  ptl->m_interlacedSourceFlag = uiCode == 1;
  readFlag(uiCode);
  ptl->m_nonPackedConstraintFlag = uiCode == 1;
  readFlag(uiCode);
  ptl->m_frameOnlyConstraintFlag = uiCode == 1;
  if (ptl->constraintFlagsCoded()) {
    for (int j = 0; j < PTL_NUM_CONSTRAINT_FLAGS; j++) {
      readFlag(uiCode);
      ptl->m_constraintFlags[j] = uiCode == 1;
    }
    readCode(16, uiCode);
    readCode(16, uiCode);
    readCode(2, uiCode);
  } else {
    readCode(16, uiCode);
    readCode(16, uiCode);
    readCode(11, uiCode);
  }
  if (ptl->inbldFlagCoded()) {
    readFlag(uiCode);
    ptl->m_inbldFlag = uiCode == 1;
  } else {
    readFlag(uiCode);  // reserved
  }
}

void TDecCavlc::parseProfileTierLevel(TComPTL* rpcPTL, bool profilePresentFlag, int maxNumSubLayersMinus1) {
  ALWAYS_ASSERT_MSG(maxNumSubLayersMinus1 >= 0 && maxNumSubLayersMinus1 < MAX_TLAYER,
                    "maxNumSubLayersMinus1 = %d outside 0..6", maxNumSubLayersMinus1);
  uint32_t uiCode;
  if (profilePresentFlag) parseProfileTierLevelPart(rpcPTL->getGeneralPTL());
  readCode(8, uiCode);
  rpcPTL->getGeneralPTL()->m_levelIdc = uiCode;

  for (int i = 0; i < maxNumSubLayersMinus1; i++) {
    readFlag(uiCode);
    rpcPTL->setSubLayerProfilePresentFlag(i, uiCode == 1);
    ALWAYS_ASSERT(profilePresentFlag || !rpcPTL->getSubLayerProfilePresentFlag(i));
    readFlag(uiCode);
    rpcPTL->setSubLayerLevelPresentFlag(i, uiCode == 1);
  }
  if (maxNumSubLayersMinus1 == 0) return;
  for (int i = maxNumSubLayersMinus1; i < 8; i++) {
    readCode(2, uiCode);
    ALWAYS_ASSERT(uiCode == 0);
  }
  for (int i = 0; i < maxNumSubLayersMinus1; i++) {
    if (rpcPTL->getSubLayerProfilePresentFlag(i)) parseProfileTierLevelPart(rpcPTL->getSubLayerPTL(i));
    if (rpcPTL->getSubLayerLevelPresentFlag(i)) {
      readCode(8, uiCode);
      rpcPTL->getSubLayerPTL(i)->m_levelIdc = uiCode;
    }
  }
}

// ---------------------------------------------------------------------------------------
// hrd_parameters(), H.265 E.2.2: the NAL and VCL sub-layer HRD parameters of each
// sub-layer follow that sub-layer's cpb_cnt_minus1.

void TDecCavlc::parseHrdParameters(TComHRD* hrd, bool commonInfPresentFlag, uint32_t maxNumSubLayersMinus1) {
  ALWAYS_ASSERT_MSG(maxNumSubLayersMinus1 < static_cast<uint32_t>(MAX_TLAYER),
                    "HRD maxNumSubLayersMinus1 = %u outside 0..6", maxNumSubLayersMinus1);
  uint32_t uiCode;
  if (commonInfPresentFlag) xParseHrdCommonInfo(hrd);
  for (uint32_t i = 0; i <= maxNumSubLayersMinus1; i++) {
    HrdSubLayerInfo& sub = hrd->subLayer(static_cast<int>(i));
    readFlag(uiCode);
    sub.fixedPicRateFlag = uiCode == 1;
    if (sub.fixedPicRateFlag) {
      sub.fixedPicRateWithinCvsFlag = true;
    } else {
      readFlag(uiCode);
      sub.fixedPicRateWithinCvsFlag = uiCode == 1;
    }
    sub.lowDelayHrdFlag = false;
    sub.cpbCntMinus1 = 0;
    if (sub.fixedPicRateWithinCvsFlag) {
      readUe(uiCode);
      sub.picDurationInTcMinus1 = uiCode;
    } else {
      readFlag(uiCode);
      sub.lowDelayHrdFlag = uiCode == 1;
    }
    if (!sub.lowDelayHrdFlag) {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_CPB_CNT), "cpb_cnt_minus1 = %u exceeds 31", uiCode);
      sub.cpbCntMinus1 = uiCode;
    }
    for (int nalOrVcl = 0; nalOrVcl < NUM_HRD_KINDS; nalOrVcl++) {
      const bool present =
          nalOrVcl == 0 ? hrd->getNalHrdParametersPresentFlag() : hrd->getVclHrdParametersPresentFlag();
      if (!present) continue;
      xParseSubLayerHrdParameters(hrd, sub, nalOrVcl);
    }
  }
}

// The common information of hrd_parameters(): the NAL and VCL HRD presence flags, the
// sub-picture parameters, the scales and the delay lengths.
void TDecCavlc::xParseHrdCommonInfo(TComHRD* hrd) {
  uint32_t uiCode;
  readFlag(uiCode);
  hrd->setNalHrdParametersPresentFlag(uiCode == 1);
  readFlag(uiCode);
  hrd->setVclHrdParametersPresentFlag(uiCode == 1);
  if (hrd->getNalHrdParametersPresentFlag() || hrd->getVclHrdParametersPresentFlag()) {
    readFlag(uiCode);
    hrd->setSubPicCpbParamsPresentFlag(uiCode == 1);
    if (hrd->getSubPicCpbParamsPresentFlag()) {
      readCode(8, uiCode);
      hrd->setTickDivisorMinus2(uiCode);
      readCode(5, uiCode);
      hrd->setDuCpbRemovalDelayLengthMinus1(uiCode);
      readFlag(uiCode);
      hrd->setSubPicCpbParamsInPicTimingSEIFlag(uiCode == 1);
      readCode(5, uiCode);
      hrd->setDpbOutputDelayDuLengthMinus1(uiCode);
    }
    readCode(4, uiCode);
    hrd->setBitRateScale(uiCode);
    readCode(4, uiCode);
    hrd->setCpbSizeScale(uiCode);
    if (hrd->getSubPicCpbParamsPresentFlag()) {
      readCode(4, uiCode);
      hrd->setDuCpbSizeScale(uiCode);
    }
    readCode(5, uiCode);
    hrd->setInitialCpbRemovalDelayLengthMinus1(uiCode);
    readCode(5, uiCode);
    hrd->setCpbRemovalDelayLengthMinus1(uiCode);
    readCode(5, uiCode);
    hrd->setDpbOutputDelayLengthMinus1(uiCode);
  }
}

// sub_layer_hrd_parameters() of one sub-layer for the NAL (nalOrVcl 0) or VCL (1) HRD.
void TDecCavlc::xParseSubLayerHrdParameters(const TComHRD* hrd, HrdSubLayerInfo& sub, int nalOrVcl) {
  uint32_t uiCode;
  for (uint32_t j = 0; j <= sub.cpbCntMinus1; j++) {
    readUe(uiCode);
    sub.bitRateValueMinus1[j][nalOrVcl] = uiCode;
    readUe(uiCode);
    sub.cpbSizeValue[j][nalOrVcl] = uiCode;
    if (hrd->getSubPicCpbParamsPresentFlag()) {
      readUe(uiCode);
      sub.ducpbSizeValue[j][nalOrVcl] = uiCode;
      readUe(uiCode);
      sub.duBitRateValue[j][nalOrVcl] = uiCode;
    }
    readFlag(uiCode);
    sub.cbrFlag[j][nalOrVcl] = uiCode == 1;
  }
}

// ---------------------------------------------------------------------------------------
// Scaling lists, H.265 7.3.4

void TDecCavlc::parseScalingListData(TComScalingList* scalingList) {
  uint32_t uiCode;
  for (uint32_t sizeId = 0; sizeId < SCALING_LIST_SIZE_NUM; sizeId++) {
    for (uint32_t listId = 0; listId < g_scalingListMatrixCount[sizeId]; listId++) {
      readFlag(uiCode);
      const bool predModeFlag = uiCode == 1;
      if (predModeFlag) {
        parseScalingList(scalingList, sizeId, listId);
        continue;
      }
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode <= listId, "scaling_list_pred_matrix_id_delta = %u exceeds matrixId %u", uiCode, listId);
      const uint32_t refListId = listId - uiCode;
      scalingList->setRefMatrixId(sizeId, listId, static_cast<int>(refListId));
      const uint32_t n = TComScalingList::storedCoefNum(sizeId);
      int* dst = scalingList->getScalingListAddress(sizeId, listId);
      if (uiCode != 0) {
        const int* src = scalingList->getScalingListAddress(sizeId, refListId);
        for (uint32_t i = 0; i < n; i++) dst[i] = src[i];
        if (sizeId > 1) scalingList->setScalingListDC(sizeId, listId, scalingList->getScalingListDC(sizeId, refListId));
      } else {
        const int* src = TComScalingList::getScalingListDefaultAddress(sizeId, listId);
        for (uint32_t i = 0; i < n; i++) dst[i] = src[i];
        if (sizeId > 1) scalingList->setScalingListDC(sizeId, listId, 16);
      }
    }
  }
}

void TDecCavlc::parseScalingList(TComScalingList* scalingList, uint32_t sizeId, uint32_t listId) {
  // Coefficients follow the up-right diagonal of the 4x4 grid, or of the 8x8 grid for the
  // larger sizes (the plain 8x8 diagonal, also the group order of 32x32 blocks).
  const uint32_t* scan = sizeId == 0 ? g_auiCoeffScan[0][1] : g_auiCoeffGroupScan32x32;
  ALWAYS_ASSERT_MSG(g_auiCoeffScan[0][1] != nullptr, "scan tables are not built");
  const uint32_t n = TComScalingList::storedCoefNum(sizeId);
  int* dst = scalingList->getScalingListAddress(sizeId, listId);
  int nextCoef = 8;
  int iCode;
  if (sizeId > 1) {
    readSe(iCode);
    ALWAYS_ASSERT_MSG(iCode >= -7 && iCode <= 247, "scaling_list_dc_coef_minus8 = %d outside -7..247", iCode);
    nextCoef = iCode + 8;
    scalingList->setScalingListDC(sizeId, listId, nextCoef);
  }
  for (uint32_t i = 0; i < n; i++) {
    readSe(iCode);
    ALWAYS_ASSERT_MSG(iCode >= -128 && iCode <= 127, "scaling_list_delta_coef = %d outside -128..127", iCode);
    nextCoef = (nextCoef + iCode + 256) % 256;
    dst[scan[i]] = nextCoef;
  }
}

// ---------------------------------------------------------------------------------------
// st_ref_pic_set(), H.265 7.3.7

void TDecCavlc::parseShortTermRefPicSet(const TComSPS* pcSPS, TComReferencePictureSet* rps, int idx) {
  uint32_t code;
  uint32_t interRPSPred = 0;
  if (idx > 0) readFlag(interRPSPred);
  rps->setInterRPSPrediction(interRPSPred == 1);

  if (interRPSPred) {
    xParseInterRpsPrediction(pcSPS, rps, idx);
  } else {
    readUe(code);
    ALWAYS_ASSERT_MSG(code <= static_cast<uint32_t>(MAX_NUM_REF_PICS), "num_negative_pics = %u exceeds %d", code,
                      MAX_NUM_REF_PICS);
    const int numNeg = static_cast<int>(code);
    readUe(code);
    ALWAYS_ASSERT_MSG(code <= static_cast<uint32_t>(MAX_NUM_REF_PICS - numNeg),
                      "num_negative_pics + num_positive_pics = %d + %u exceeds %d", numNeg, code, MAX_NUM_REF_PICS);
    const int numPos = static_cast<int>(code);
    rps->setNumberOfNegativePictures(numNeg);
    rps->setNumberOfPositivePictures(numPos);
    int prev = 0;
    for (int j = 0; j < numNeg; j++) {
      readUe(code);
      ALWAYS_ASSERT_MSG(code <= 32767, "delta_poc_s0_minus1 = %u exceeds 32767", code);
      prev -= static_cast<int>(code) + 1;
      rps->setDeltaPOC(j, prev);
      readFlag(code);
      rps->setUsed(j, code == 1);
    }
    prev = 0;
    for (int j = numNeg; j < numNeg + numPos; j++) {
      readUe(code);
      ALWAYS_ASSERT_MSG(code <= 32767, "delta_poc_s1_minus1 = %u exceeds 32767", code);
      prev += static_cast<int>(code) + 1;
      rps->setDeltaPOC(j, prev);
      readFlag(code);
      rps->setUsed(j, code == 1);
    }
    rps->setNumberOfPictures(numNeg + numPos);
  }
}

// The inter-RPS-predicted form of st_ref_pic_set(idx): the reference set, delta_rps, and
// used_by_curr_pic_flag and use_delta_flag for each picture of the reference set and for
// the picture that set belongs to.
void TDecCavlc::xParseInterRpsPrediction(const TComSPS* pcSPS, TComReferencePictureSet* rps, int idx) {
  uint32_t code;
  uint32_t bit;
  int deltaIdxMinus1 = 0;
  if (idx == pcSPS->getRPSList()->getNumberOfReferencePictureSets()) {
    readUe(code);
    ALWAYS_ASSERT_MSG(code <= static_cast<uint32_t>(MAX_NUM_SHORT_TERM_RPS), "delta_idx_minus1 = %u", code);
    deltaIdxMinus1 = static_cast<int>(code);
    // clang-format off
    ALWAYS_ASSERT(deltaIdxMinus1 <= idx-1);
    // clang-format on
  }
  const int rIdx = idx - 1 - deltaIdxMinus1;
  // clang-format off
  ALWAYS_ASSERT(rIdx <= idx-1 && rIdx >= 0);
  // clang-format on
  const TComReferencePictureSet* rpsRef = pcSPS->getRPSList()->getReferencePictureSet(rIdx);
  readCode(1, bit);  // delta_rps_sign
  readUe(code);      // abs_delta_rps_minus1
  ALWAYS_ASSERT_MSG(code <= 32767, "abs_delta_rps_minus1 = %u exceeds 32767", code);
  const int deltaRPS = (1 - 2 * static_cast<int>(bit)) * static_cast<int>(code + 1);
  int k = 0, k0 = 0, k1 = 0;
  const int refCount = rpsRef->getNumberOfPictures();
  ALWAYS_ASSERT_MSG(refCount >= 0 && refCount <= MAX_NUM_REF_PICS, "reference set of %d pictures", refCount);
  for (int j = 0; j <= refCount; j++) {
    readFlag(bit);  // used_by_curr_pic_flag
    int refIdc = static_cast<int>(bit);
    if (refIdc == 0) {
      readFlag(bit);  // use_delta_flag
      refIdc = static_cast<int>(bit) << 1;
    }
    if (refIdc == 1 || refIdc == 2) {
      const int deltaPOC = deltaRPS + (j < refCount ? rpsRef->getDeltaPOC(j) : 0);
      ALWAYS_ASSERT_MSG(k < MAX_NUM_REF_PICS, "inter-predicted reference picture set holds more than %d pictures",
                        MAX_NUM_REF_PICS);
      rps->setDeltaPOC(k, deltaPOC);
      rps->setUsed(k, refIdc == 1);
      if (deltaPOC < 0)
        k0++;
      else
        k1++;
      k++;
    }
    rps->setRefIdc(j, refIdc);
  }
  rps->setDeltaRIdxMinus1(deltaIdxMinus1);
  rps->setDeltaRPS(deltaRPS);
  rps->setNumRefIdc(refCount + 1);
  rps->setNumberOfPictures(k);
  rps->setNumberOfNegativePictures(k0);
  rps->setNumberOfPositivePictures(k1);
  rps->orderDeltaPocs();
}

// ---------------------------------------------------------------------------------------
// seq_parameter_set_rbsp()

void TDecCavlc::parseSeqParameterSet(TComSPS* pcSPS) {
  uint32_t uiCode;
  readCode(4, uiCode);
  pcSPS->setVPSId(static_cast<int>(uiCode));
  readCode(3, uiCode);
  if (pcSPS->getLayerId() == 0) {
    const uint32_t uiMaxTLayers = uiCode + 1;
    ALWAYS_ASSERT(uiMaxTLayers <= MAX_TLAYER);
    pcSPS->setMaxTLayers(uiMaxTLayers);
  } else {
    pcSPS->setSpsExtOrMaxSubLayersMinus1(static_cast<int>(uiCode));
    if (uiCode != 7) pcSPS->setMaxTLayers(uiCode + 1);
  }
  const bool multiLayer = pcSPS->getMultiLayerExtSpsFlag();

  if (!multiLayer) xParseSpsTemporalNestingAndPtl(pcSPS);

  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_SPS_IDS), "sps_seq_parameter_set_id = %u exceeds 15",
                    uiCode);
  pcSPS->setSPSId(static_cast<int>(uiCode));

  if (multiLayer) {
    readFlag(uiCode);
    pcSPS->setUpdateRepFormatFlag(uiCode == 1);
    if (pcSPS->getUpdateRepFormatFlag()) {
      readCode(8, uiCode);
      pcSPS->setUpdateRepFormatIndex(static_cast<int>(uiCode));
    }
  } else {
    xParseSpsPictureFormat(pcSPS);
  }

  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 12);
  pcSPS->setBitsForPOC(uiCode + 4);

  if (!multiLayer) xParseSpsSubLayerOrdering(pcSPS);
  xParseSpsBlockSizes(pcSPS);
  xParseSpsScalingList(pcSPS);

  readFlag(uiCode);
  pcSPS->setUseAMP(uiCode == 1);
  readFlag(uiCode);
  pcSPS->setUseSAO(uiCode == 1);

  readFlag(uiCode);
  pcSPS->setUsePCM(uiCode == 1);
  if (pcSPS->getUsePCM()) xParseSpsPcm(pcSPS);

  xParseSpsRefPicSets(pcSPS);

  readFlag(uiCode);
  pcSPS->setTMVPFlagsPresent(uiCode == 1);
  readFlag(uiCode);
  pcSPS->setUseStrongIntraSmoothing(uiCode == 1);

  readFlag(uiCode);
  pcSPS->setVuiParametersPresentFlag(uiCode == 1);
  if (pcSPS->getVuiParametersPresentFlag()) parseVui(pcSPS->getVuiParameters(), pcSPS);

  xParseSpsExtensions(pcSPS);
}

// sps_temporal_id_nesting_flag and profile_tier_level() of an SPS in the single-layer
// form.
void TDecCavlc::xParseSpsTemporalNestingAndPtl(TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcSPS->setTemporalNestingFlag(uiCode == 1);
  if (pcSPS->getMaxTLayers() == 1) ALWAYS_ASSERT(uiCode == 1);
  const int maxSubLayersMinus1 = static_cast<int>(pcSPS->getMaxTLayers()) - 1;
  parseProfileTierLevel(pcSPS->getPTL(), true, maxSubLayersMinus1);
  pcSPS->getPTL()->inferGeneralPtl(true, 0, nullptr);
  pcSPS->getPTL()->inferSubLayerPtl(maxSubLayersMinus1, 0, nullptr);
}

// chroma_format_idc, the picture size, the conformance window and the bit depths of an
// SPS in the single-layer form.
void TDecCavlc::xParseSpsPictureFormat(TComSPS* pcSPS) {
  uint32_t uiCode;
  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 3);
  ALWAYS_ASSERT(uiCode == 1);
  pcSPS->setChromaFormatIdc(static_cast<int>(uiCode));

  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode > 0 && uiCode <= MAX_PIC_DIM, "pic_width_in_luma_samples = %u outside 1..%u", uiCode,
                    MAX_PIC_DIM);
  pcSPS->setPicWidthInLumaSamples(uiCode);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode > 0 && uiCode <= MAX_PIC_DIM, "pic_height_in_luma_samples = %u outside 1..%u", uiCode,
                    MAX_PIC_DIM);
  pcSPS->setPicHeightInLumaSamples(uiCode);
  ALWAYS_ASSERT_MSG(int64_t(pcSPS->getPicWidthInLumaSamples()) * uiCode <= MAX_PIC_SIZE_IN_SAMPLES,
                    "picture size %ux%u exceeds %lld luma samples", pcSPS->getPicWidthInLumaSamples(), uiCode,
                    static_cast<long long>(MAX_PIC_SIZE_IN_SAMPLES));

  readFlag(uiCode);
  if (uiCode) {
    CropWindow& conf = pcSPS->getConformanceWindow();
    conf.setScaledFlag(false);
    uint32_t off[4];
    for (uint32_t& o : off) readUe(o);
    ALWAYS_ASSERT_MSG(windowFits(off[0], off[1], off[2], off[3], pcSPS->getPicWidthInLumaSamples(),
                                 pcSPS->getPicHeightInLumaSamples(), 2),
                      "conformance window offsets (%u, %u, %u, %u) do not fit the %ux%u picture", off[0], off[1],
                      off[2], off[3], pcSPS->getPicWidthInLumaSamples(), pcSPS->getPicHeightInLumaSamples());
    conf.setWindowLeftOffset(static_cast<int>(off[0]));
    conf.setWindowRightOffset(static_cast<int>(off[1]));
    conf.setWindowTopOffset(static_cast<int>(off[2]));
    conf.setWindowBottomOffset(static_cast<int>(off[3]));
  }

  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 6);
  pcSPS->setBitDepthY(static_cast<int>(uiCode) + 8);
  pcSPS->setQpBDOffsetY(6 * static_cast<int>(uiCode));
  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 6);
  pcSPS->setBitDepthC(static_cast<int>(uiCode) + 8);
  pcSPS->setQpBDOffsetC(6 * static_cast<int>(uiCode));
}

// sps_sub_layer_ordering_info_present_flag and the DPB size, reorder and latency values
// per sub-layer; without the flag sub-layer 0's values hold for all.
void TDecCavlc::xParseSpsSubLayerOrdering(TComSPS* pcSPS) {
  uint32_t uiCode;
  uint32_t subLayerOrderingInfoPresentFlag;
  readFlag(subLayerOrderingInfoPresentFlag);
  for (uint32_t i = 0; i < pcSPS->getMaxTLayers(); i++) {
    const int tlayer = static_cast<int>(i);
    ALWAYS_ASSERT(tlayer < MAX_TLAYER);
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_VPS_DPB_SIZE),
                      "sps_max_dec_pic_buffering_minus1[%d] = %u exceeds %d", tlayer, uiCode, MAX_VPS_DPB_SIZE - 1);
    const uint32_t maxDecPicBufferingMinus1 = uiCode;
    pcSPS->setMaxDecPicBuffering(tlayer, uiCode + 1);
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= maxDecPicBufferingMinus1,
                      "sps_max_num_reorder_pics[%d] = %u exceeds sps_max_dec_pic_buffering_minus1 %u", tlayer, uiCode,
                      maxDecPicBufferingMinus1);
    pcSPS->setNumReorderPics(tlayer, static_cast<int>(uiCode));
    readUe(uiCode);
    pcSPS->setMaxLatencyIncrease(tlayer, uiCode);
    if (!subLayerOrderingInfoPresentFlag) {
      for (int j = 1; j < static_cast<int>(pcSPS->getMaxTLayers()); j++) {
        pcSPS->setMaxDecPicBuffering(j, pcSPS->getMaxDecPicBuffering(0));
        pcSPS->setNumReorderPics(j, pcSPS->getNumReorderPics(0));
        pcSPS->setMaxLatencyIncrease(j, pcSPS->getMaxLatencyIncrease(0));
      }
      break;
    }
  }
}

// The coding and transform block sizes and the transform hierarchy depths, and the CU
// sizes and depths they give.
void TDecCavlc::xParseSpsBlockSizes(TComSPS* pcSPS) {
  uint32_t uiCode;
  // Coding block sizes: CTUs of at most 64x64 (the per-CTU tables hold 16x16 units).
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= 3, "log2_min_luma_coding_block_size_minus3 = %u exceeds 3", uiCode);
  const int log2MinCUSize = static_cast<int>(uiCode) + 3;
  pcSPS->setLog2MinCodingBlockSize(log2MinCUSize);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(6 - log2MinCUSize),
                    "log2_diff_max_min_luma_coding_block_size = %u gives a CTU larger than 64", uiCode);
  pcSPS->setLog2DiffMaxMinCodingBlockSize(static_cast<int>(uiCode));
  if (pcSPS->getPTL()->getGeneralPTL()->getLevelIdc() >= 150)
    ALWAYS_ASSERT(log2MinCUSize + pcSPS->getLog2DiffMaxMinCodingBlockSize() >= 5);
  const int log2CtbSize = log2MinCUSize + pcSPS->getLog2DiffMaxMinCodingBlockSize();
  pcSPS->setMaxCUWidth(1u << log2CtbSize);
  pcSPS->setMaxCUHeight(1u << log2CtbSize);
  if (!pcSPS->getMultiLayerExtSpsFlag()) {
    const uint32_t minCb = 1u << log2MinCUSize;
    ALWAYS_ASSERT_MSG(pcSPS->getPicWidthInLumaSamples() % minCb == 0 && pcSPS->getPicHeightInLumaSamples() % minCb == 0,
                      "picture size %ux%u is not a multiple of the minimum coding block size %u",
                      pcSPS->getPicWidthInLumaSamples(), pcSPS->getPicHeightInLumaSamples(), minCb);
  }

  // Transform block sizes: the minimum TU lies below the minimum CU (a non-zero added
  // depth), the maximum TU is at most 32 and the CTU.
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode + 2 < static_cast<uint32_t>(log2MinCUSize),
                    "log2_min_luma_transform_block_size_minus2 = %u is not below the minimum coding block size",
                    uiCode);
  const int log2MinTUSize = static_cast<int>(uiCode) + 2;
  pcSPS->setQuadtreeTULog2MinSize(static_cast<uint32_t>(log2MinTUSize));
  readUe(uiCode);
  const int maxLog2Tb = log2CtbSize < 5 ? log2CtbSize : 5;
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(maxLog2Tb - log2MinTUSize),
                    "log2_diff_max_min_luma_transform_block_size = %u gives a transform larger than %d", uiCode,
                    1 << maxLog2Tb);
  pcSPS->setQuadtreeTULog2MaxSize(static_cast<uint32_t>(log2MinTUSize) + uiCode);
  pcSPS->setMaxTrSize(1u << pcSPS->getQuadtreeTULog2MaxSize());

  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(log2CtbSize - log2MinTUSize),
                    "max_transform_hierarchy_depth_inter = %u exceeds %d", uiCode, log2CtbSize - log2MinTUSize);
  pcSPS->setQuadtreeTUMaxDepthInter(uiCode + 1);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(log2CtbSize - log2MinTUSize),
                    "max_transform_hierarchy_depth_intra = %u exceeds %d", uiCode, log2CtbSize - log2MinTUSize);
  pcSPS->setQuadtreeTUMaxDepthIntra(uiCode + 1);

  const int addCuDepth = log2MinCUSize - log2MinTUSize > 0 ? log2MinCUSize - log2MinTUSize : 0;
  pcSPS->setAddCuDepth(addCuDepth);
  const uint32_t maxCuDepth = static_cast<uint32_t>(pcSPS->getLog2DiffMaxMinCodingBlockSize() + addCuDepth);
  ALWAYS_ASSERT_MSG(maxCuDepth <= static_cast<uint32_t>(MAX_CU_DEPTH), "coding depth %u exceeds %d", maxCuDepth,
                    MAX_CU_DEPTH);
  pcSPS->setMaxCUDepth(maxCuDepth);
}

// scaling_list_enabled_flag with sps_infer_scaling_list_flag and
// sps_scaling_list_ref_layer_id (multi-layer form), or scaling_list_data().
void TDecCavlc::xParseSpsScalingList(TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcSPS->setScalingListFlag(uiCode == 1);
  if (!pcSPS->getScalingListFlag()) return;
  if (pcSPS->getMultiLayerExtSpsFlag()) {
    readFlag(uiCode);
    pcSPS->setSpsInferScalingListFlag(uiCode == 1);
  }
  if (pcSPS->getSpsInferScalingListFlag()) {
    readCode(6, uiCode);
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_LAYERS), "sps_scaling_list_ref_layer_id = %u exceeds 62",
                      uiCode);
    pcSPS->setSpsScalingListRefLayerId(static_cast<int>(uiCode));
  } else {
    readFlag(uiCode);
    pcSPS->setScalingListPresentFlag(uiCode == 1);
    if (pcSPS->getScalingListPresentFlag()) parseScalingListData(pcSPS->getScalingList());
  }
}

// The PCM sample bit depths, block sizes and pcm_loop_filter_disabled_flag.
void TDecCavlc::xParseSpsPcm(TComSPS* pcSPS) {
  uint32_t uiCode;
  readCode(4, uiCode);
  ALWAYS_ASSERT_MSG(static_cast<int>(uiCode) + 1 <= pcSPS->getBitDepthY(),
                    "PCM luma bit depth %u exceeds the luma bit depth %d", uiCode + 1, pcSPS->getBitDepthY());
  pcSPS->setPCMBitDepthLuma(uiCode + 1);
  readCode(4, uiCode);
  ALWAYS_ASSERT_MSG(static_cast<int>(uiCode) + 1 <= pcSPS->getBitDepthC(),
                    "PCM chroma bit depth %u exceeds the chroma bit depth %d", uiCode + 1, pcSPS->getBitDepthC());
  pcSPS->setPCMBitDepthChroma(uiCode + 1);
  // Min(MinCbLog2SizeY, 5) .. Min(CtbLog2SizeY, 5)
  const int log2MinCUSize = pcSPS->getLog2MinCodingBlockSize();
  const int log2CtbSize = log2MinCUSize + pcSPS->getLog2DiffMaxMinCodingBlockSize();
  const uint32_t lo = static_cast<uint32_t>(log2MinCUSize < 5 ? log2MinCUSize : 5);
  const uint32_t hi = static_cast<uint32_t>(log2CtbSize < 5 ? log2CtbSize : 5);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode + 3 >= lo && uiCode + 3 <= hi,
                    "log2_min_pcm_luma_coding_block_size_minus3 = %u outside %u..%u", uiCode, lo - 3, hi - 3);
  pcSPS->setPCMLog2MinSize(uiCode + 3);
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= hi - pcSPS->getPCMLog2MinSize(),
                    "log2_diff_max_min_pcm_luma_coding_block_size = %u gives a PCM block larger than %d", uiCode,
                    1 << hi);
  pcSPS->setPCMLog2MaxSize(pcSPS->getPCMLog2MinSize() + uiCode);
  readFlag(uiCode);
  pcSPS->setPCMFilterDisableFlag(uiCode == 1);
}

// num_short_term_ref_pic_sets with the st_ref_pic_set() structures, and the long-term
// reference picture candidates.
void TDecCavlc::xParseSpsRefPicSets(TComSPS* pcSPS) {
  uint32_t uiCode;
  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 64);
  TComRPSList* rpsList = pcSPS->getRPSList();
  rpsList->create(static_cast<int>(uiCode));
  for (int i = 0; i < rpsList->getNumberOfReferencePictureSets(); i++)
    parseShortTermRefPicSet(pcSPS, rpsList->getReferencePictureSet(i), i);

  readFlag(uiCode);
  pcSPS->setLongTermRefsPresent(uiCode == 1);
  if (!pcSPS->getLongTermRefsPresent()) return;
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(MAX_NUM_LONG_TERM_REF_PICS_SPS),
                    "num_long_term_ref_pics_sps = %u exceeds %d", uiCode, MAX_NUM_LONG_TERM_REF_PICS_SPS);
  pcSPS->setNumLongTermRefPicSPS(uiCode);
  for (int k = 0; k < static_cast<int>(pcSPS->getNumLongTermRefPicSPS()); k++) {
    readCode(pcSPS->getBitsForPOC(), uiCode);
    pcSPS->setLtRefPicPocLsbSps(k, uiCode);
    readFlag(uiCode);
    pcSPS->setUsedByCurrPicLtSPSFlag(k, uiCode == 1);
  }
}

// sps_extension_present_flag with the extension flags, sps_multilayer_extension(),
// sps_3d_extension() and the extension data bits.
void TDecCavlc::xParseSpsExtensions(TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcSPS->setSpsExtensionPresentFlag(uiCode == 1);
  if (pcSPS->getSpsExtensionPresentFlag()) {
    readFlag(uiCode);
    pcSPS->setSpsRangeExtensionsFlag(uiCode == 1);
    readFlag(uiCode);
    pcSPS->setSpsMultilayerExtensionFlag(uiCode == 1);
    readFlag(uiCode);
    pcSPS->setSps3dExtensionFlag(uiCode == 1);
    readCode(5, uiCode);
    pcSPS->setSpsExtension5bits(static_cast<int>(uiCode));
  }
  if (pcSPS->getSpsRangeExtensionsFlag()) ALWAYS_ASSERT_MSG(0, "the SPS range extension is not supported");
  if (pcSPS->getSpsMultilayerExtensionFlag()) {
    readFlag(uiCode);
    pcSPS->setInterViewMvVertConstraintFlag(uiCode == 1);
  }
  if (pcSPS->getSps3dExtensionFlag()) parseSps3dExtension(pcSPS);
  if (pcSPS->getSpsExtension5bits()) {
    while (moreRbspData()) readFlag(uiCode);
  }
}

void TDecCavlc::parseVui(TComVUI* pcVUI, TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcVUI->setAspectRatioInfoPresentFlag(uiCode == 1);
  if (pcVUI->getAspectRatioInfoPresentFlag()) {
    readCode(8, uiCode);
    pcVUI->setAspectRatioIdc(static_cast<int>(uiCode));
    if (pcVUI->getAspectRatioIdc() == 255) {
      readCode(16, uiCode);
      pcVUI->setSarWidth(static_cast<int>(uiCode));
      readCode(16, uiCode);
      pcVUI->setSarHeight(static_cast<int>(uiCode));
    }
  }
  readFlag(uiCode);
  pcVUI->setOverscanInfoPresentFlag(uiCode == 1);
  if (pcVUI->getOverscanInfoPresentFlag()) {
    readFlag(uiCode);
    pcVUI->setOverscanAppropriateFlag(uiCode == 1);
  }
  xParseVuiVideoSignalType(pcVUI, pcSPS);
  readFlag(uiCode);
  pcVUI->setChromaLocInfoPresentFlag(uiCode == 1);
  if (pcVUI->getChromaLocInfoPresentFlag()) {
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 5, "chroma_sample_loc_type_top_field = %u exceeds 5", uiCode);
    pcVUI->setChromaSampleLocTypeTopField(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 5, "chroma_sample_loc_type_bottom_field = %u exceeds 5", uiCode);
    pcVUI->setChromaSampleLocTypeBottomField(static_cast<int>(uiCode));
  }
  readFlag(uiCode);
  pcVUI->setNeutralChromaIndicationFlag(uiCode == 1);
  readFlag(uiCode);
  pcVUI->setFieldSeqFlag(uiCode == 1);
  readFlag(uiCode);
  pcVUI->setFrameFieldInfoPresentFlag(uiCode == 1);

  xParseVuiDefaultDisplayWindow(pcVUI, pcSPS);

  TimingInfo* timingInfo = pcVUI->getTimingInfo();
  parseTimingInfo(timingInfo);
  if (timingInfo->getTimingInfoPresentFlag()) {
    readFlag(uiCode);
    pcVUI->setHrdParametersPresentFlag(uiCode == 1);
    if (pcVUI->getHrdParametersPresentFlag())
      parseHrdParameters(pcVUI->getHrdParameters(), true, pcSPS->getMaxTLayers() - 1);
  }

  xParseVuiBitstreamRestriction(pcVUI);
}

// video_signal_type_present_flag with the video format, the range flag and the colour
// description.
void TDecCavlc::xParseVuiVideoSignalType(TComVUI* pcVUI, const TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcVUI->setVideoSignalTypePresentFlag(uiCode == 1);
  ALWAYS_ASSERT(pcSPS->getLayerId() == 0 || !pcVUI->getVideoSignalTypePresentFlag());
  if (pcVUI->getVideoSignalTypePresentFlag()) {
    readCode(3, uiCode);
    pcVUI->setVideoFormat(static_cast<int>(uiCode));
    readFlag(uiCode);
    pcVUI->setVideoFullRangeFlag(uiCode == 1);
    readFlag(uiCode);
    pcVUI->setColourDescriptionPresentFlag(uiCode == 1);
    if (pcVUI->getColourDescriptionPresentFlag()) {
      readCode(8, uiCode);
      pcVUI->setColourPrimaries(static_cast<int>(uiCode));
      readCode(8, uiCode);
      pcVUI->setTransferCharacteristics(static_cast<int>(uiCode));
      readCode(8, uiCode);
      pcVUI->setMatrixCoefficients(static_cast<int>(uiCode));
    }
  }
}

// default_display_window_flag with the window's offsets.
void TDecCavlc::xParseVuiDefaultDisplayWindow(TComVUI* pcVUI, const TComSPS* pcSPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  if (uiCode) {
    CropWindow& win = pcVUI->getDefaultDisplayWindow();
    win.setScaledFlag(false);
    uint32_t off[4];
    for (uint32_t& o : off) readUe(o);
    // A multi-layer SPS takes its picture size from the VPS; its window is checked there.
    if (!pcSPS->getMultiLayerExtSpsFlag())
      ALWAYS_ASSERT_MSG(windowFits(off[0], off[1], off[2], off[3], pcSPS->getPicWidthInLumaSamples(),
                                   pcSPS->getPicHeightInLumaSamples(), 2),
                        "default display window offsets (%u, %u, %u, %u) do not fit the %ux%u picture", off[0], off[1],
                        off[2], off[3], pcSPS->getPicWidthInLumaSamples(), pcSPS->getPicHeightInLumaSamples());
    ALWAYS_ASSERT_MSG(off[0] <= MAX_PIC_DIM && off[1] <= MAX_PIC_DIM && off[2] <= MAX_PIC_DIM && off[3] <= MAX_PIC_DIM,
                      "default display window offsets (%u, %u, %u, %u) exceed any picture", off[0], off[1], off[2],
                      off[3]);
    win.setWindowLeftOffset(static_cast<int>(off[0]));
    win.setWindowRightOffset(static_cast<int>(off[1]));
    win.setWindowTopOffset(static_cast<int>(off[2]));
    win.setWindowBottomOffset(static_cast<int>(off[3]));
  }
}

// bitstream_restriction_flag with the restriction flags and limits.
void TDecCavlc::xParseVuiBitstreamRestriction(TComVUI* pcVUI) {
  uint32_t uiCode;
  readFlag(uiCode);
  pcVUI->setBitstreamRestrictionFlag(uiCode == 1);
  if (pcVUI->getBitstreamRestrictionFlag()) {
    readFlag(uiCode);
    pcVUI->setTilesFixedStructureFlag(uiCode == 1);
    readFlag(uiCode);
    pcVUI->setMotionVectorsOverPicBoundariesFlag(uiCode == 1);
    readFlag(uiCode);
    pcVUI->setRestrictedRefPicListsFlag(uiCode == 1);
    readUe(uiCode);
    ALWAYS_ASSERT(uiCode < 4096);
    pcVUI->setMinSpatialSegmentationIdc(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 16, "max_bytes_per_pic_denom = %u exceeds 16", uiCode);
    pcVUI->setMaxBytesPerPicDenom(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 16, "max_bits_per_min_cu_denom = %u exceeds 16", uiCode);
    pcVUI->setMaxBitsPerMinCuDenom(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 15, "log2_max_mv_length_horizontal = %u exceeds 15", uiCode);
    pcVUI->setLog2MaxMvLengthHorizontal(static_cast<int>(uiCode));
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= 15, "log2_max_mv_length_vertical = %u exceeds 15", uiCode);
    pcVUI->setLog2MaxMvLengthVertical(static_cast<int>(uiCode));
  }
}

void TDecCavlc::parseSps3dExtension(TComSPS* pcSPS) {
  uint32_t uiCode;
  for (int d = 0; d <= 1; d++) {
    readFlag(uiCode);
    pcSPS->setIvDiMcEnabledFlag(d, uiCode == 1);
    readFlag(uiCode);
    pcSPS->setIvMvScalEnabledFlag(d, uiCode == 1);
    if (d == 0) {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode <= 3, "log2_ivmc_sub_pb_size_minus3 = %u exceeds 3", uiCode);
      pcSPS->setLog2IvmcSubPbSizeMinus3(d, static_cast<int>(uiCode));
      readFlag(uiCode);
      pcSPS->setIvResPredEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setDepthRefEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setVspMcEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setDbbpEnabledFlag(d, uiCode == 1);
    } else {
      readFlag(uiCode);
      pcSPS->setTexMcEnabledFlag(d, uiCode == 1);
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode <= 3, "log2_texmc_sub_pb_size_minus3 = %u exceeds 3", uiCode);
      pcSPS->setLog2TexmcSubPbSizeMinus3(d, static_cast<int>(uiCode));
      readFlag(uiCode);
      pcSPS->setIntraContourEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setIntraDcOnlyWedgeEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setCqtCuPartPredEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setInterDcOnlyEnabledFlag(d, uiCode == 1);
      readFlag(uiCode);
      pcSPS->setSkipIntraEnabledFlag(d, uiCode == 1);
    }
  }
}

// ---------------------------------------------------------------------------------------
// pic_parameter_set_rbsp()

void TDecCavlc::parsePicParameterSet(TComPPS* pcPPS, const TComVPS* pcVPS) {
  uint32_t uiCode;
  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 63);
  pcPPS->setPPSId(static_cast<int>(uiCode));
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_SPS_IDS), "pps_seq_parameter_set_id = %u exceeds 15",
                    uiCode);
  pcPPS->setSPSId(static_cast<int>(uiCode));

  readFlag(uiCode);
  pcPPS->setDependentSliceSegmentsEnabledFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setOutputFlagPresentFlag(uiCode == 1);
  readCode(3, uiCode);
  pcPPS->setNumExtraSliceHeaderBits(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcPPS->setSignHideFlag(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcPPS->setCabacInitPresentFlag(uiCode == 1);

  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 14);
  pcPPS->setNumRefIdxL0DefaultActive(uiCode + 1);
  readUe(uiCode);
  ALWAYS_ASSERT(uiCode <= 14);
  pcPPS->setNumRefIdxL1DefaultActive(uiCode + 1);

  xParsePpsQp(pcPPS);

  readFlag(uiCode);
  pcPPS->setSliceChromaQpFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setUseWP(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setWPBiPred(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setTransquantBypassEnableFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setTilesEnabledFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setEntropyCodingSyncEnabledFlag(uiCode == 1);

  if (pcPPS->getTilesEnabledFlag()) xParsePpsTiles(pcPPS);

  readFlag(uiCode);
  pcPPS->setLoopFilterAcrossSlicesEnabledFlag(uiCode == 1);
  xParsePpsDeblockingFilter(pcPPS);

  readFlag(uiCode);
  pcPPS->setScalingListPresentFlag(uiCode == 1);
  if (pcPPS->getScalingListPresentFlag()) parseScalingListData(pcPPS->getScalingList());

  readFlag(uiCode);
  pcPPS->setListsModificationPresentFlag(uiCode == 1);
  readUe(uiCode);
  // Log2ParMrgLevel = value + 2 is at most CtbLog2SizeY, at most 6.
  ALWAYS_ASSERT_MSG(uiCode <= 4, "log2_parallel_merge_level_minus2 = %u exceeds 4", uiCode);
  pcPPS->setLog2ParallelMergeLevelMinus2(uiCode);
  readFlag(uiCode);
  pcPPS->setSliceHeaderExtensionPresentFlag(uiCode == 1);

  xParsePpsExtensions(pcPPS, pcVPS);
}

// init_qp_minus26, constrained_intra_pred_flag, transform_skip_enabled_flag, the CU QP
// delta depth and the chroma QP offsets.
void TDecCavlc::xParsePpsQp(TComPPS* pcPPS) {
  uint32_t uiCode;
  int iCode;
  readSe(iCode);
  // -(26 + QpBdOffsetY) .. 25 for the largest bit depth; the SPS is not known here.
  ALWAYS_ASSERT_MSG(iCode >= -(26 + 6 * 6) && iCode <= 25, "init_qp_minus26 = %d outside -62..25", iCode);
  pcPPS->setPicInitQPMinus26(iCode);

  readFlag(uiCode);
  pcPPS->setConstrainedIntraPred(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setUseTransformSkip(uiCode == 1);

  readFlag(uiCode);
  pcPPS->setUseDQP(uiCode == 1);
  if (pcPPS->getUseDQP()) {
    readUe(uiCode);
    // At most log2_diff_max_min_luma_coding_block_size, which is at most 3.
    ALWAYS_ASSERT_MSG(uiCode <= 3, "diff_cu_qp_delta_depth = %u exceeds 3", uiCode);
    pcPPS->setMaxCuDQPDepth(uiCode);
  } else {
    pcPPS->setMaxCuDQPDepth(0);
  }

  readSe(iCode);
  pcPPS->setChromaCbQpOffset(iCode);
  ALWAYS_ASSERT(pcPPS->getChromaCbQpOffset() >= -12);
  ALWAYS_ASSERT(pcPPS->getChromaCbQpOffset() <= 12);
  readSe(iCode);
  pcPPS->setChromaCrQpOffset(iCode);
  ALWAYS_ASSERT(pcPPS->getChromaCrQpOffset() >= -12);
  ALWAYS_ASSERT(pcPPS->getChromaCrQpOffset() <= 12);
}

// num_tile_columns_minus1, num_tile_rows_minus1, the column widths and row heights
// without uniform spacing, and loop_filter_across_tiles_enabled_flag.
void TDecCavlc::xParsePpsTiles(TComPPS* pcPPS) {
  uint32_t uiCode;
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < MAX_TILE_COLUMNS, "num_tile_columns_minus1 = %u exceeds %u", uiCode, MAX_TILE_COLUMNS - 1);
  pcPPS->setNumTileColumnsMinus1(static_cast<int>(uiCode));
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < MAX_TILE_ROWS, "num_tile_rows_minus1 = %u exceeds %u", uiCode, MAX_TILE_ROWS - 1);
  pcPPS->setNumTileRowsMinus1(static_cast<int>(uiCode));
  readFlag(uiCode);
  pcPPS->setTileUniformSpacingFlag(uiCode == 1);
  if (!pcPPS->getTileUniformSpacingFlag()) {
    const uint32_t maxCtus = MAX_PIC_DIM / 16 + 1;
    std::vector<int> widths, heights;
    for (int i = 0; i < pcPPS->getNumTileColumnsMinus1(); i++) {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode < maxCtus, "column_width_minus1[%d] = %u exceeds any picture", i, uiCode);
      widths.push_back(static_cast<int>(uiCode) + 1);
    }
    for (int i = 0; i < pcPPS->getNumTileRowsMinus1(); i++) {
      readUe(uiCode);
      ALWAYS_ASSERT_MSG(uiCode < maxCtus, "row_height_minus1[%d] = %u exceeds any picture", i, uiCode);
      heights.push_back(static_cast<int>(uiCode) + 1);
    }
    pcPPS->setTileColumnWidths(widths);
    pcPPS->setTileRowHeights(heights);
  }
  if (pcPPS->getNumTileColumnsMinus1() != 0 || pcPPS->getNumTileRowsMinus1() != 0) {
    readFlag(uiCode);
    pcPPS->setLoopFilterAcrossTilesEnabledFlag(uiCode == 1);
  }
}

// deblocking_filter_control_present_flag with the override and disable flags and the
// offsets.
void TDecCavlc::xParsePpsDeblockingFilter(TComPPS* pcPPS) {
  uint32_t uiCode;
  int iCode;
  readFlag(uiCode);
  pcPPS->setDeblockingFilterControlPresentFlag(uiCode == 1);
  if (pcPPS->getDeblockingFilterControlPresentFlag()) {
    readFlag(uiCode);
    pcPPS->setDeblockingFilterOverrideEnabledFlag(uiCode == 1);
    readFlag(uiCode);
    pcPPS->setPicDisableDeblockingFilterFlag(uiCode == 1);
    if (!pcPPS->getPicDisableDeblockingFilterFlag()) {
      readSe(iCode);
      ALWAYS_ASSERT_MSG(iCode >= -6 && iCode <= 6, "pps_beta_offset_div2 = %d outside -6..6", iCode);
      pcPPS->setDeblockingFilterBetaOffsetDiv2(iCode);
      readSe(iCode);
      ALWAYS_ASSERT_MSG(iCode >= -6 && iCode <= 6, "pps_tc_offset_div2 = %d outside -6..6", iCode);
      pcPPS->setDeblockingFilterTcOffsetDiv2(iCode);
    }
  }
}

// pps_extension_present_flag with the extension flags, pps_multilayer_extension(),
// pps_3d_extension() and the extension data bits.
void TDecCavlc::xParsePpsExtensions(TComPPS* pcPPS, const TComVPS* pcVPS) {
  uint32_t uiCode;
  readFlag(uiCode);
  if (!uiCode) return;
  readFlag(uiCode);
  pcPPS->setPpsRangeExtensionsFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setPpsMultilayerExtensionFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setPps3dExtensionFlag(uiCode == 1);
  readCode(5, uiCode);
  pcPPS->setPpsExtension5bits(static_cast<int>(uiCode));

  if (pcPPS->getPpsRangeExtensionsFlag()) ALWAYS_ASSERT_MSG(0, "the PPS range extension is not supported");
  if (pcPPS->getPpsMultilayerExtensionFlag()) parsePpsMultilayerExtension(pcPPS);
  if (pcPPS->getPps3dExtensionFlag()) parsePps3dExtension(pcPPS, pcVPS);
  if (pcPPS->getPpsExtension5bits()) {
    while (moreRbspData()) readFlag(uiCode);
  }
}

void TDecCavlc::parsePpsMultilayerExtension(TComPPS* pcPPS) {
  uint32_t uiCode;
  int iCode;
  readFlag(uiCode);
  pcPPS->setPocResetInfoPresentFlag(uiCode == 1);
  readFlag(uiCode);
  pcPPS->setPpsInferScalingListFlag(uiCode == 1);
  if (pcPPS->getPpsInferScalingListFlag()) {
    readCode(6, uiCode);
    ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_LAYERS), "pps_scaling_list_ref_layer_id = %u exceeds 62",
                      uiCode);
    pcPPS->setPpsScalingListRefLayerId(static_cast<int>(uiCode));
  }
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode < static_cast<uint32_t>(MAX_NUM_LAYER_IDS), "num_ref_loc_offsets = %u exceeds 63", uiCode);
  const uint32_t numRefLocOffsets = uiCode;
  for (uint32_t i = 0; i < numRefLocOffsets; i++) {
    readCode(6, uiCode);  // ref_loc_offset_layer_id
    readFlag(uiCode);     // scaled_ref_layer_offset_present_flag
    if (uiCode)
      for (int k = 0; k < 4; k++) readSe(iCode);
    readFlag(uiCode);  // ref_region_offset_present_flag
    if (uiCode)
      for (int k = 0; k < 4; k++) readSe(iCode);
    readFlag(uiCode);  // resample_phase_set_present_flag
    if (uiCode)
      for (int k = 0; k < 4; k++) readUe(uiCode);
  }
  readFlag(uiCode);  // colour_mapping_enabled_flag
  ALWAYS_ASSERT(uiCode == 0);
}

void TDecCavlc::parsePps3dExtension(TComPPS* pcPPS, const TComVPS* pcVPS) {
  ALWAYS_ASSERT_MSG(pcVPS != nullptr, "a PPS with the 3D extension needs the VPS, but no VPS has been received");
  uint32_t uiCode;
  pcPPS->setDLT(std::unique_ptr<TComDLT>(new TComDLT(8)));
  TComDLT* pcDLT = pcPPS->getDLT();

  readFlag(uiCode);
  pcDLT->setDltPresentFlag(uiCode == 1);
  if (!pcDLT->getDltPresentFlag()) return;

  readCode(6, uiCode);
  pcDLT->setNumDepthViews(static_cast<int>(uiCode));
  readCode(4, uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= 6, "pps_bit_depth_for_depth_layers_minus8 = %u exceeds 6", uiCode);
  pcDLT->setDepthViewBitDepth(static_cast<int>(uiCode) + 8);
  const int depthBitDepth = pcDLT->getDepthViewBitDepth();

  // The loop visits nuh_layer_id 1 .. vps_max_layers_minus1; the tables are stored by the
  // layer's index in the VPS, the index under which the decoder reads them.
  for (int i = 1; i <= pcVPS->getMaxLayersMinus1(); i++) {
    const int layerIdInNuh = i;
    ALWAYS_ASSERT_MSG(pcVPS->getLayerIdInVps(layerIdInNuh) >= 0,
                      "layer %d of the depth lookup tables is not in the VPS", layerIdInNuh);
    if (!(pcVPS->getScalabilityMaskFlag(DEPTH_ID) && pcVPS->getDepthId(layerIdInNuh))) continue;
    const int layerIdx = pcVPS->getLayerIdInVps(layerIdInNuh);

    readFlag(uiCode);
    pcDLT->setUseDLTFlag(layerIdx, uiCode == 1);
    if (!pcDLT->getUseDLTFlag(layerIdx)) continue;

    readFlag(uiCode);
    const bool predFlag = uiCode == 1;
    pcDLT->setInterViewDltPredEnableFlag(layerIdx, predFlag);
    int refLayerIdx = -1;
    if (predFlag) {
      // Predicted from the table of nuh_layer_id 1, which must be a depth layer with a table.
      if (!(pcVPS->getLayerIdInVps(1) >= 0 && pcVPS->getDepthId(1)))
        ALWAYS_ASSERT_MSG(0, "layer 1 is not a depth layer");
      if (layerIdInNuh <= 1) ALWAYS_ASSERT_MSG(0, "layer %d predicts its depth lookup table from itself", layerIdInNuh);
      refLayerIdx = pcVPS->getLayerIdInVps(1);
      ALWAYS_ASSERT_MSG(pcDLT->getUseDLTFlag(refLayerIdx), "layer 1 has no depth lookup table to predict from");
    }

    bool valFlagsPresent = false;
    if (!predFlag) {
      readFlag(uiCode);
      valFlagsPresent = uiCode == 1;
    }

    std::vector<int> values;
    if (valFlagsPresent) {
      for (int j = 0; j < 256; j++) {
        readFlag(uiCode);
        if (uiCode) values.push_back(j);
      }
    } else {
      parseDeltaDlt(values, depthBitDepth);
    }

    if (predFlag)
      pcDLT->setDepthValuesFromDelta(layerIdx, pcDLT->getDepthValues(refLayerIdx), values);
    else
      pcDLT->setDepthValues(layerIdx, values);
  }
}

void TDecCavlc::parseDeltaDlt(std::vector<int>& values, int depthBitDepth) {
  uint32_t uiCode;
  readCode(9, uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= 256, "num_val_delta_dlt = %u exceeds 256", uiCode);
  const uint32_t numVal = uiCode;
  uint32_t maxDiff = 0;
  if (numVal > 1) readCode(8, maxDiff);
  uint32_t minDiff = maxDiff;
  if (numVal > 2) {
    readCode(ceilLog2(maxDiff + 1), uiCode);
    minDiff = uiCode + 1;
    ALWAYS_ASSERT_MSG(minDiff <= maxDiff, "min_diff_minus1 = %u is not below max_diff %u", uiCode, maxDiff);
  }
  uint32_t val0;
  readCode(8, val0);
  if (numVal == 0) return;
  const int maxValue = (1 << depthBitDepth) - 1;
  values.push_back(static_cast<int>(val0));
  for (uint32_t k = 1; k < numVal; k++) {
    uint32_t diff = 0;
    if (maxDiff != minDiff) readCode(ceilLog2(maxDiff - minDiff + 1), diff);
    const int v = values.back() + static_cast<int>(minDiff + diff);
    ALWAYS_ASSERT_MSG(v <= maxValue, "depth lookup value %d exceeds %d", v, maxValue);
    values.push_back(v);
  }
}

void TDecCavlc::parseTimingInfo(TimingInfo* timingInfo) {
  uint32_t uiCode;
  readFlag(uiCode);
  timingInfo->setTimingInfoPresentFlag(uiCode == 1);
  if (!timingInfo->getTimingInfoPresentFlag()) return;
  readCode(32, uiCode);
  timingInfo->setNumUnitsInTick(uiCode);
  readCode(32, uiCode);
  timingInfo->setTimeScale(uiCode);
  readFlag(uiCode);
  timingInfo->setPocProportionalToTimingFlag(uiCode == 1);
  if (timingInfo->getPocProportionalToTimingFlag()) {
    readUe(uiCode);
    timingInfo->setNumTicksPocDiffOneMinus1(uiCode);
  }
}
