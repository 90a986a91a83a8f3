/*
 * Parses the high-level syntax that is coded without the arithmetic decoder: profile/tier/level,
 * HRD parameters, scaling lists and timing information. Each parser pulls fields in bitstream
 * order through the readers inherited from SyntaxElementParser and stores them straight into the
 * object passed in, so a skipped or reordered read misplaces every field after it. Values that
 * later serve as an index, a loop count or a divisor offset are range-checked first. The class
 * also fills a block-level parsing interface, of which only the end-of-segment test and the QP
 * delta do real work here; the other block-level calls assert.
 */
#include "TLibDecoder/TDecCAVLC.h"

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComHRD.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPTL.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComScalingList.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TimingInfo.h"

TDecCavlc::TDecCavlc() = default;
TDecCavlc::~TDecCavlc() = default;

void TDecCavlc::initSliceContexts(TComSlice*) {
  // Contexts exist only for arithmetic decoding, so reaching this or a similar stub below means
  // the wrong entropy decoder was selected.
  ALWAYS_ASSERT(0);
}

// Peeks without consuming. The flag is 1 only when the last 1 to 8 bits are a single 1 followed by
// zeros: with 3 bits left, 100 equals 1 << 2 and matches, while 110 does not. An empty stream
// gives 0.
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
  // The legal range widens with the luma QP offset: offset 0 allows -26..25, offset 12 allows
  // -32..31. The wrap below relies on this bound.
  ALWAYS_ASSERT_MSG(delta >= -(26 + qpBdOffsetY / 2) && delta <= 25 + qpBdOffsetY / 2,
                    "cu_qp_delta = %d outside %d..%d", delta, -(26 + qpBdOffsetY / 2), 25 + qpBdOffsetY / 2);
  // The cast reads the low byte as signed, so a negative predictor, possible when the QP offset is
  // above 0, keeps its sign.
  const int predQp = static_cast<int8_t>(cu->predictQp(absPartIdx));
  // Wraps the sum into -qpBdOffsetY..51. With offset 0, predictor 50 and delta 5 give 107 % 52 =
  // 3. Adding 52 + 2 * qpBdOffsetY first keeps the dividend non-negative for a predictor within
  // that range, which matters because % in C++ keeps the sign of the dividend.
  const int qp = ((predQp + delta + 52 + 2 * qpBdOffsetY) % (52 + qpBdOffsetY)) - qpBdOffsetY;
  const uint32_t dqpDepth = cu->getSlice()->getPPS()->getMaxCuDQPDepth();
  // Guards the unsigned subtraction in the mask below, which would wrap if dqpDepth were the
  // larger.
  ALWAYS_ASSERT_MSG(dqpDepth <= g_uiMaxCUDepth, "diff_cu_qp_delta_depth = %u exceeds the coding depth %u", dqpDepth,
                    g_uiMaxCUDepth);
  // Each depth level splits a block into four, so a quantization group spans 4^(g_uiMaxCUDepth -
  // dqpDepth) smallest partitions. With depths 4 and 1 the mask is 63, and partition 70 is moved
  // back to the group start at 64.
  const uint32_t groupMask = (1u << (2 * (g_uiMaxCUDepth - dqpDepth))) - 1;
  // The smaller depth means the larger area: a CU bigger than a quantization group is set as a
  // whole, while a smaller one sets the QP for its whole group.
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
  // Shared by the general layer and the sub-layers. It covers the profile fields only; the level
  // is read by the caller, since its presence is signalled separately.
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
  // Both branches must advance by the same number of bits, as the syntax reserves a fixed-size
  // field here whatever the profile. The values read into uiCode are reserved bits, dropped
  // without a check.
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
  // This bit is present in either case; only its meaning depends on the profile. When it is
  // reserved, m_inbldFlag keeps its earlier value.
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
  // Without profilePresentFlag the general profile fields keep what the object already held, while
  // the general level is read regardless.
  if (profilePresentFlag) parseProfileTierLevelPart(rpcPTL->getGeneralPTL());
  readCode(8, uiCode);
  rpcPTL->getGeneralPTL()->m_levelIdc = uiCode;

  // The presence flags of all sub-layers come before the data of the first one, hence two separate
  // loops over the sub-layers.
  for (int i = 0; i < maxNumSubLayersMinus1; i++) {
    readFlag(uiCode);
    rpcPTL->setSubLayerProfilePresentFlag(i, uiCode == 1);
    // A sub-layer may not carry profile data when the general profile is absent.
    ALWAYS_ASSERT(profilePresentFlag || !rpcPTL->getSubLayerProfilePresentFlag(i));
    readFlag(uiCode);
    rpcPTL->setSubLayerLevelPresentFlag(i, uiCode == 1);
  }
  if (maxNumSubLayersMinus1 == 0) return;
  // Padding fills the flag pairs up to eight entries: with 2 sub-layers, 2 coded pairs and 6 zero
  // pairs make 16 bits. With no sub-layers the syntax has no padding at all, which is why the
  // function returned above.
  for (int i = maxNumSubLayersMinus1; i < 8; i++) {
    readCode(2, uiCode);
    ALWAYS_ASSERT(uiCode == 0);
  }
  for (int i = 0; i < maxNumSubLayersMinus1; i++) {
    if (rpcPTL->getSubLayerProfilePresentFlag(i)) parseProfileTierLevelPart(rpcPTL->getSubLayerPTL(i));
    // Fields of a sub-layer that is not signalled stay untouched; nothing is inferred from the
    // general level here.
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
  // Without the common part, the presence flags already stored in hrd decide what the loop below
  // reads, so they must be set beforehand.
  if (commonInfPresentFlag) xParseHrdCommonInfo(hrd);
  for (uint32_t i = 0; i <= maxNumSubLayersMinus1; i++) {
    HrdSubLayerInfo& sub = hrd->subLayer(static_cast<int>(i));
    readFlag(uiCode);
    sub.fixedPicRateFlag = uiCode == 1;
    if (sub.fixedPicRateFlag) {
      // A rate fixed in general is also fixed within the coded video sequence, so no bit is sent
      // for the second flag.
      sub.fixedPicRateWithinCvsFlag = true;
    } else {
      readFlag(uiCode);
      sub.fixedPicRateWithinCvsFlag = uiCode == 1;
    }
    // Defaults for elements that may be absent. A low-delay sub-layer sends no cpb_cnt_minus1 and
    // so ends up with one CPB entry.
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
      // The count drives the loop that indexes the per-CPB arrays, so it must be bounded before
      // use.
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
  // With neither HRD present the common part ends after the two flags, and the setters below are
  // not reached.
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
  // The count is stored minus 1, so at least one entry is read.
  for (uint32_t j = 0; j <= sub.cpbCntMinus1; j++) {
    readUe(uiCode);
    sub.bitRateValueMinus1[j][nalOrVcl] = uiCode;
    readUe(uiCode);
    sub.cpbSizeValue[j][nalOrVcl] = uiCode;
    // The decoding-unit values sit between the CPB size and the CBR flag, and exist only with
    // sub-picture parameters.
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
      // A value of 1 means the coefficients are coded explicitly; 0 means they are copied from an
      // earlier list or from the default.
      const bool predModeFlag = uiCode == 1;
      if (predModeFlag) {
        parseScalingList(scalingList, sizeId, listId);
        continue;
      }
      readUe(uiCode);
      // Keeps the reference within the lists already filled for this size; a larger delta would
      // wrap the unsigned subtraction. List 4 with delta 1 refers to list 3.
      ALWAYS_ASSERT_MSG(uiCode <= listId, "scaling_list_pred_matrix_id_delta = %u exceeds matrixId %u", uiCode, listId);
      const uint32_t refListId = listId - uiCode;
      scalingList->setRefMatrixId(sizeId, listId, static_cast<int>(refListId));
      const uint32_t n = TComScalingList::storedCoefNum(sizeId);
      int* dst = scalingList->getScalingListAddress(sizeId, listId);
      if (uiCode != 0) {
        const int* src = scalingList->getScalingListAddress(sizeId, refListId);
        for (uint32_t i = 0; i < n; i++) dst[i] = src[i];
        // Only sizeId 2 and 3 carry a separate DC value, so it has to be copied along with the
        // coefficients.
        if (sizeId > 1) scalingList->setScalingListDC(sizeId, listId, scalingList->getScalingListDC(sizeId, refListId));
      } else {
        // A delta of 0 would refer to the list itself, and selects the default table instead, with
        // a DC of 16.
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
    // The DC value, 1..255 after the range check, is also the predictor of the first coefficient,
    // replacing the initial 8.
    nextCoef = iCode + 8;
    scalingList->setScalingListDC(sizeId, listId, nextCoef);
  }
  for (uint32_t i = 0; i < n; i++) {
    readSe(iCode);
    ALWAYS_ASSERT_MSG(iCode >= -128 && iCode <= 127, "scaling_list_delta_coef = %d outside -128..127", iCode);
    // Each coefficient is coded as a difference from the previous one, modulo 256: 250 with delta
    // 10 gives 516 % 256 = 4. Adding 256 keeps the dividend positive even for 0 with delta -128.
    nextCoef = (nextCoef + iCode + 256) % 256;
    // Values arrive in diagonal order, and scan maps each to its position in the stored matrix.
    dst[scan[i]] = nextCoef;
  }
}

// ---------------------------------------------------------------------------------------
// The timing information of the VUI and the VPS

void TDecCavlc::parseTimingInfo(TimingInfo* timingInfo) {
  uint32_t uiCode;
  readFlag(uiCode);
  timingInfo->setTimingInfoPresentFlag(uiCode == 1);
  // When absent, the remaining fields of timingInfo keep their earlier values, so callers must
  // test the flag first.
  if (!timingInfo->getTimingInfoPresentFlag()) return;
  readCode(32, uiCode);
  timingInfo->setNumUnitsInTick(uiCode);
  readCode(32, uiCode);
  timingInfo->setTimeScale(uiCode);
  readFlag(uiCode);
  timingInfo->setPocProportionalToTimingFlag(uiCode == 1);
  if (timingInfo->getPocProportionalToTimingFlag()) {
    // The tick count is coded only when picture order count is proportional to output time;
    // otherwise the stored value is left alone.
    readUe(uiCode);
    timingInfo->setNumTicksPocDiffOneMinus1(uiCode);
  }
}
