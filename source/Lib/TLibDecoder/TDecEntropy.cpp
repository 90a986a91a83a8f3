/*
 * Decides for each coding-unit syntax element whether the bitstream carries it, passes the ones
 * that are present to the parser behind m_entropyIf, and stores inferred values for several of the
 * others. Results go into the TComDataCU and are read back as conditions for later elements, so
 * the order of calls matters: partition size, prediction mode, SDC flag and inter direction must
 * be in place before the steps that test them. Prediction data runs through a loop over the
 * prediction units, residual data through a recursive walk of the transform tree. That walk shares
 * three members that remember the CU's first partition and the place where the chroma of four 4x4
 * luma blocks belongs. The parser must be bound before the first decode call, since m_entropyIf is
 * used without a null test.
 */
#include "TLibDecoder/TDecEntropy.h"

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComMv.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComRomTables.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

namespace {

// Each quadtree level quarters the partition count: with 256 partitions in the CTU, depth 1 covers
// 64 and depth 3 covers 4. The depth check keeps the shift in range and also catches an unsigned
// depth that has wrapped below zero.
uint32_t partsAtDepth(const TComDataCU* cu, uint32_t depth) {
  ALWAYS_ASSERT_MSG(depth <= static_cast<uint32_t>(MAX_CU_DEPTH), "CU depth %u", depth);
  return cu->getNumPartInCtu() >> (2 * depth);
}

// The inter direction is a bit mask with one bit per list: 1 means list 0, 2 means list 1 and 3
// means both.
bool usesList(const TComDataCU* cu, uint32_t partIdx, RefPicList refList) {
  return (cu->getInterDir(partIdx) & (1u << refList)) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Coding unit
// ---------------------------------------------------------------------------------------

void TDecEntropy::decodeSplitCuFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  m_entropyIf->parseSplitCuFlag(cu, absPartIdx, depth);
}

void TDecEntropy::decodeCuSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  m_entropyIf->parseCuSkipFlag(cu, absPartIdx, depth);
}

void TDecEntropy::decodeCuTransquantBypassFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  m_entropyIf->parseCuTransquantBypassFlag(cu, absPartIdx, depth);
}

void TDecEntropy::decodePredModeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  m_entropyIf->parsePredModeFlag(cu, absPartIdx, depth);
}

void TDecEntropy::decodeIntraLumaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  m_entropyIf->parseIntraLumaPredMode(cu, absPartIdx, depth);
}

void TDecEntropy::decodeIntraChromaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  m_entropyIf->parseIntraChromaPredMode(cu, absPartIdx, depth);
}

void TDecEntropy::decodeDbbpFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  m_entropyIf->parseDbbpFlag(cu, absPartIdx, depth);
}

void TDecEntropy::decodeEndOfSliceSegmentFlag(uint32_t& isLast) {
  m_entropyIf->parseEndOfSliceSegmentFlag(isLast);
}

// Without the slice flag nothing is read and nothing is written, so the stored value stays as it
// was.
void TDecEntropy::decodeSkipIntraFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  if (cu->getSlice()->getDepthIntraSkipFlag()) m_entropyIf->parseSkipIntraFlag(cu, absPartIdx, depth);
}

void TDecEntropy::decodeMergeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) {
  m_entropyIf->parseMergeFlag(cu, absPartIdx, depth, puIdx);
}

// The index is parsed into a local and then written for this PU only. The PU index comes before
// the partition index here, unlike in the neighbouring methods, and both are uint32_t, so the
// compiler will not notice swapped arguments.
void TDecEntropy::decodeMergeIdx(TComDataCU* cu, uint32_t puIdx, uint32_t absPartIdx, uint32_t depth) {
  uint32_t mergeIndex = 0;
  m_entropyIf->parseMergeIdx(cu, mergeIndex);
  cu->setMergeIndexSubParts(mergeIndex, absPartIdx, puIdx, depth);
}

// There are three outcomes: with the tool off or an intra CU the store is left alone, a CU split
// into several PUs gets weight 0 without reading a bit, and only a 2Nx2N CU has the index parsed.
// decodeIlluCompFlag tests this weight, so it has to run afterwards.
void TDecEntropy::decodeIvResPredWeightIdx(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  if (cu->getSlice()->getARPStepNum() == 0 || cu->isIntra(absPartIdx)) return;
  if (cu->getPartitionSize(absPartIdx) != SIZE_2Nx2N) {
    cu->setARPWSubParts(0, absPartIdx, depth);
    return;
  }
  m_entropyIf->parseIvResPredWeightIdx(cu, absPartIdx, depth);
}

void TDecEntropy::decodeIlluCompFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  // Clearing first means that every path that does not parse the flag leaves it false.
  cu->setICFlagSubParts(false, absPartIdx, depth);
  const TComSlice* slice = cu->getSlice();
  // The flag is present only for inter CUs of texture slices outside view index 0, and only when
  // the residual prediction weight is 0. A CU with weight 1 therefore keeps the cleared value.
  if (!cu->isIntra(absPartIdx) && slice->getViewIndex() != 0 && !slice->getIsDepth() && cu->getARPW(absPartIdx) == 0 &&
      slice->getApplyIC() && cu->isIcFlagCoded(absPartIdx)) {
    m_entropyIf->parseIlluCompFlag(cu, absPartIdx, depth);
  }
}

void TDecEntropy::decodePartMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  m_entropyIf->parsePartMode(cu, absPartIdx, depth);
  const TComSlice* slice = cu->getSlice();
  const PartSize partSize = cu->getPartitionSize(absPartIdx);
  // The partition size tested here is the one parsePartMode has just stored. The width test is
  // strict, so an 8-wide CU has no dbbp_flag while a 16-wide one can.
  if (slice->getDepthBasedBlkPartFlag() && (partSize == SIZE_2NxN || partSize == SIZE_Nx2N) &&
      cu->getWidth(absPartIdx) > 8 && slice->getDefaultRefViewIdxAvailableFlag()) {
    m_entropyIf->parseDbbpFlag(cu, absPartIdx, depth);
  }
}

void TDecEntropy::decodeSdcFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  // The cleared value stands for every CU that carries no flag. decodePredInfo and
  // decodeCoefficients branch on it, so this method must run before them.
  cu->setSDCFlagSubParts(false, absPartIdx, depth);
  const TComSlice* slice = cu->getSlice();
  if (!slice->getIsDepth() || cu->getPartitionSize(absPartIdx) != SIZE_2Nx2N || cu->isSkipped(absPartIdx)) return;
  // Intra and inter CUs are enabled by separate slice flags, so the prediction mode must already
  // be stored.
  const bool enabled = cu->isIntra(absPartIdx) ? slice->getIntraSdcWedgeFlag() : slice->getInterSdcFlag();
  if (enabled) m_entropyIf->parseSdcFlag(cu, absPartIdx, depth);
}

void TDecEntropy::decodePcmSample(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  const TComSPS* sps = cu->getSlice()->getSPS();
  if (!sps->getUsePCM()) return;
  const uint32_t width = cu->getWidth(absPartIdx);
  // Both ends of the range are included: log2 limits of 3 and 5 admit widths 8, 16 and 32.
  if (width < (1u << sps->getPCMLog2MinSize()) || width > (1u << sps->getPCMLog2MaxSize())) return;
  m_entropyIf->parsePcmSample(cu, absPartIdx, depth);
}

void TDecEntropy::decodePredInfo(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, TComDataCU* workCu) {
  if (cu->isIntra(absPartIdx)) {
    m_entropyIf->parseIntraLumaPredMode(cu, absPartIdx, depth);
    // An SDC CU has no chroma mode in the bitstream; reading one would consume bits of the next
    // element.
    if (!cu->getSDCFlag(absPartIdx)) m_entropyIf->parseIntraChromaPredMode(cu, absPartIdx, depth);
    return;
  }
  xDecodePredictionUnits(cu, absPartIdx, depth, workCu);
}

void TDecEntropy::decodeCuQpDelta(TComDataCU* cu, uint32_t absPartIdx, uint32_t /*depth*/) {
  // The depth handed on is the one stored in the CU, not the argument, so the CU's depth must be
  // set before this call.
  if (cu->getSlice()->getPPS()->getUseDQP()) m_entropyIf->parseCuQpDelta(cu, absPartIdx, cu->getDepth(absPartIdx));
}

// ---------------------------------------------------------------------------------------
// Prediction units
// ---------------------------------------------------------------------------------------

void TDecEntropy::xDecodePredictionUnits(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, TComDataCU* workCu) {
  const TComSlice* slice = cu->getSlice();
  const PartSize partSize = cu->getPartitionSize(absPartIdx);
  // Every shape other than 2Nx2N and NxN, the asymmetric ones included, has two PUs.
  const uint32_t numPu = partSize == SIZE_2Nx2N ? 1 : (partSize == SIZE_NxN ? 4 : 2);
  // The table holds the distance between PUs in sixteenths of the CU. For a CU of 64 partitions an
  // entry of 8 gives 64 * 8 >> 4 = 32, so the second PU starts halfway through in z-scan order.
  // Multiplying before shifting keeps small CUs from rounding to 0 too early.
  const uint32_t puOffset = (partsAtDepth(cu, depth) * static_cast<uint32_t>(g_partSizeOffset[partSize])) >> 4;
  // A null work CU only skips this step; the loop below does not use it.
  if (workCu != nullptr) {
    workCu->aliasInterInfo(cu, absPartIdx, REF_PIC_LIST_0);
    workCu->aliasInterInfo(cu, absPartIdx, REF_PIC_LIST_1);
  }

  for (uint32_t puIdx = 0; puIdx < numPu; puIdx++) {
    const uint32_t subPartIdx = absPartIdx + puIdx * puOffset;
    uint32_t puPartOffset = 0;
    int puWidth = 0;
    int puHeight = 0;
    // The width and height obtained here feed only the bi-prediction restriction at the end of the
    // loop body.
    cu->partOffsetAndSize(puIdx, puPartOffset, puWidth, puHeight, absPartIdx, true);

    decodeMergeFlag(cu, subPartIdx, depth, puIdx);
    if (cu->getMergeFlag(subPartIdx)) {
      decodeMergeIdx(cu, puIdx, subPartIdx, depth);
      decodeIvResPredWeightIdx(cu, absPartIdx, depth);
      decodeIlluCompFlag(cu, absPartIdx, depth);
      // A merged PU codes no motion: no predictor index and no difference. Its inter
      // direction, vectors and reference indices are those of the merge candidate.
      for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
        const RefPicList list = static_cast<RefPicList>(l);
        if (slice->getNumRefIdx(list) <= 0) continue;
        cu->setMVPIdxSubParts(0, list, subPartIdx, puIdx, depth);
        cu->setMVPNumSubParts(0, list, subPartIdx, puIdx, depth);
        cu->setAllMvd(list, TComMv(), subPartIdx, puIdx, depth);
      }
    } else {
      // The direction must be stored first, because the three per-list calls below test it to see
      // whether the list is used. Their order, reference index, difference, predictor flag, is the
      // bitstream order of prediction_unit().
      decodeInterPredIdc(cu, subPartIdx, depth, puIdx);
      for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
        const RefPicList list = static_cast<RefPicList>(l);
        if (slice->getNumRefIdx(list) <= 0) continue;
        decodeRefIdx(cu, subPartIdx, depth, puIdx, list);
        decodeMvd(cu, subPartIdx, depth, puIdx, list);
        decodeMvpFlag(cu, subPartIdx, depth, puIdx, list);
      }
      decodeIvResPredWeightIdx(cu, absPartIdx, depth);
      decodeIlluCompFlag(cu, absPartIdx, depth);
    }
    // The restriction comes last because it can lower the direction from 3 to 1. Applied earlier,
    // it would make the list 1 elements look absent although their bits are in the stream.
    xRestrictBiPrediction(cu, subPartIdx, depth, puIdx, puWidth, puHeight);
  }
}

void TDecEntropy::xRestrictBiPrediction(TComDataCU* cu, uint32_t partIdx, uint32_t depth, uint32_t puIdx, int puWidth,
                                        int puHeight) {
  if (cu->getInterDir(partIdx) != 3) return;
  // The size test needs an 8-wide CU and a PU shorter than 8 on one side. An 8x8 CU split into two
  // 8x4 PUs is restricted; an unsplit 8x8 CU or a 16x4 PU of a 16x16 CU is not.
  const bool restricted = cu->getDBBPFlag(partIdx) || (cu->getWidth(partIdx) == 8 && (puWidth < 8 || puHeight < 8));
  if (!restricted) return;
  // The list 1 motion is replaced along with the direction, so that the two stay consistent.
  cu->setAllMvField(REF_PIC_LIST_1, TComMvField(), partIdx, puIdx, depth);
  cu->setInterDirSubParts(1, partIdx, puIdx, depth);
}

void TDecEntropy::decodeInterPredIdc(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) {
  // A P slice codes no direction, so 1, list 0 only, is the inferred value.
  uint32_t interDir = 1;
  if (cu->getSlice()->getSliceType() != P_SLICE) m_entropyIf->parseInterPredIdc(cu, interDir, absPartIdx);
  cu->setInterDirSubParts(interDir, absPartIdx, puIdx, depth);
}

void TDecEntropy::decodeRefIdx(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx,
                               RefPicList refList) {
  // An index is stored in every case: NOT_VALID for an unused list, 0 without reading a bit when
  // the list has a single reference, and the parsed value otherwise.
  int refIdx = NOT_VALID;
  if (usesList(cu, absPartIdx, refList)) {
    const int numRefIdx = cu->getSlice()->getNumRefIdx(refList);
    refIdx = 0;
    if (numRefIdx > 1) m_entropyIf->parseRefIdx(cu, refIdx, refList);
    // A list used by the PU must hold the reference.
    ALWAYS_ASSERT_MSG(refIdx < numRefIdx, "ref_idx_l%d %d beyond the %d active references", static_cast<int>(refList),
                      refIdx, numRefIdx);
  }
  cu->setAllRefIdx(refList, refIdx, absPartIdx, puIdx, depth);
}

void TDecEntropy::decodeMvd(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx, RefPicList refList) {
  if (usesList(cu, absPartIdx, refList)) m_entropyIf->parseMvd(cu, absPartIdx, puIdx, depth, refList);
}

void TDecEntropy::decodeMvpFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx,
                                RefPicList refList) {
  // -1 marks a list the PU does not use, and it is stored just like a parsed index.
  int mvpIdx = -1;
  if (usesList(cu, absPartIdx, refList)) m_entropyIf->parseMvpFlag(mvpIdx);
  cu->setMVPIdxSubParts(mvpIdx, refList, absPartIdx, puIdx, depth);
  // The motion vector (the predictor at this index plus the difference) is derived with
  // the PU's AMVP list by motion-vector prediction.
}

// ---------------------------------------------------------------------------------------
// Residual
// ---------------------------------------------------------------------------------------

void TDecEntropy::decodeCoefficients(TComDataCU* pcCU, uint32_t uiAbsPartIdx, uint32_t uiDepth, uint32_t width,
                                     uint32_t height, bool& codeDqp) {
  // Coefficients lie in z-scan order, one unit area per partition. With 4x4 units, partition 16
  // starts at luma coefficient 256 and at chroma coefficient 64, a quarter of that.
  const uint32_t unitArea = pcCU->getUnitSize() * pcCU->getUnitSize();
  const uint32_t lumaOffset = uiAbsPartIdx * unitArea;
  const uint32_t chromaOffset = lumaOffset >> 2;
  const TComSlice* slice = pcCU->getSlice();
  const bool intra = pcCU->isIntra(uiAbsPartIdx);
  const bool sdc = pcCU->getSDCFlag(uiAbsPartIdx);

  // An SDC intra CU must arrive with transform depth 0 and all three coded-block flags already 1,
  // because in a depth slice this method returns before the code that would set them.
  if (sdc && intra) {
    ALWAYS_ASSERT(pcCU->getPartitionSize(uiAbsPartIdx) == SIZE_2Nx2N);
    ALWAYS_ASSERT(pcCU->getTransformIdx(uiAbsPartIdx) == 0);
    ALWAYS_ASSERT(pcCU->getCbf(uiAbsPartIdx, TEXT_LUMA) == 1);
    ALWAYS_ASSERT(pcCU->getCbf(uiAbsPartIdx, TEXT_CHROMA_U) == 1);
    ALWAYS_ASSERT(pcCU->getCbf(uiAbsPartIdx, TEXT_CHROMA_V) == 1);
  } else if (sdc) {
    ALWAYS_ASSERT_TEXT(!pcCU->isSkipped(uiAbsPartIdx), "!pcCU->isSkipped( uiAbsPartIdx )");
    ALWAYS_ASSERT_TEXT(!pcCU->isIntra(uiAbsPartIdx), "!pcCU->isIntra( uiAbsPartIdx)");
    ALWAYS_ASSERT(pcCU->getSlice()->getIsDepth());
  }

  if (slice->getIsDepth()) {
    // For SDC the DC offsets take the place of the transform tree. codeDqp stays as it was, so a
    // waiting quantisation group goes on waiting.
    if (sdc) {
      m_entropyIf->parseDepthDcOffsets(pcCU, uiAbsPartIdx, uiDepth);
      return;
    }
    if (intra) {
      const bool nxn = pcCU->getPartitionSize(uiAbsPartIdx) == SIZE_NxN;
      const uint32_t numPu = nxn ? 4 : 1;
      // Offsets are coded per PU. The four PUs of an NxN CU lie one depth further down, so a CU of
      // 4 partitions is visited at offsets 0, 1, 2 and 3. The transform tree still follows.
      const uint32_t puDepth = nxn ? uiDepth + 1 : uiDepth;
      const uint32_t puParts = partsAtDepth(pcCU, puDepth);
      for (uint32_t j = 0; j < numPu; j++) {
        const uint32_t partIdx = uiAbsPartIdx + j * puParts;
        if (TComDataCU::isDimMode(pcCU->getLumaIntraDir(partIdx)))
          m_entropyIf->parseDepthDcOffsets(pcCU, partIdx, puDepth);
      }
    }
  }

  if (!intra) {
    // The flag is not coded for a merged 2Nx2N CU, where 1 is inferred: without a residual such a
    // CU would have been coded as skipped.
    uint32_t rootCbf = 1;
    if (!(pcCU->getPartitionSize(uiAbsPartIdx) == SIZE_2Nx2N && pcCU->getMergeFlag(uiAbsPartIdx)))
      m_entropyIf->parseRqtRootCbf(rootCbf);
    if (!rootCbf) {
      // Clearing all three components and the transform depth keeps old values from being taken
      // for a residual. codeDqp is not touched here either.
      pcCU->setCbfSubParts(0, 0, 0, uiAbsPartIdx, uiDepth);
      pcCU->setTrIdxSubParts(0, uiAbsPartIdx, uiDepth);
      return;
    }
  }

  xDecodeTransformTree(pcCU, lumaOffset, chromaOffset, uiAbsPartIdx, uiDepth, width, height, 0, codeDqp,
                       pcCU->minTuLog2Size(uiAbsPartIdx));
}

void TDecEntropy::xDecodeTransformTree(TComDataCU* pcCU, uint32_t offsetLuma, uint32_t offsetChroma,
                                       uint32_t uiAbsPartIdx, uint32_t uiDepth, uint32_t width, uint32_t height,
                                       uint32_t trDepth, bool& codeDqp, uint32_t quadtreeTULog2MinSizeInCU) {
  const TComSPS* sps = pcCU->getSlice()->getSPS();
  const TComPPS* pps = pcCU->getSlice()->getPPS();
  ALWAYS_ASSERT_MSG(uiDepth <= static_cast<uint32_t>(g_aucConvertToBit[g_uiMaxCUWidth]), "transform depth %u", uiDepth);
  // The table yields the log2 size less 2. For a 64-wide CTU that is 4, so depth 0 gives 6 and
  // depth 4 gives 2, a 4x4 block; the check above stops the result from falling below 2.
  const uint32_t uiLog2TrafoSize = static_cast<uint32_t>(g_aucConvertToBit[g_uiMaxCUWidth]) + 2 - uiDepth;
  const uint32_t nodeParts = partsAtDepth(pcCU, uiDepth);

  if (trDepth == 0) m_cuPartIdx = uiAbsPartIdx;
  bool lastOfFour4x4 = false;
  // In 4:2:0 a 4x4 luma block would have 2x2 chroma, which has no transform, so four of them share
  // one 4x4 chroma block. The first records where it belongs and the last triggers its parsing.
  // With one partition per block, partitions 20 to 23 have positions 0 to 3 in their parent.
  if (uiLog2TrafoSize == 2) {
    const uint32_t parentParts = partsAtDepth(pcCU, uiDepth - 1);
    const uint32_t posInParent = uiAbsPartIdx % parentParts;
    if (posInParent == 0) {
      m_chromaPartIdx = uiAbsPartIdx;
      m_chromaOffset = offsetChroma;
    }
    lastOfFour4x4 = posInParent == 3 * (parentParts >> 2);
  }

  // split_transform_flag, or its inference.
  const bool intra = pcCU->isIntra(uiAbsPartIdx);
  const PartSize partSize = pcCU->getPartitionSize(uiAbsPartIdx);
  // The order of the tests matters: the splits forced by the CU's shape come first, then the size
  // limits, and a flag is read only when none of these settles the question.
  uint32_t subdiv = 0;
  if (intra && partSize == SIZE_NxN && trDepth == 0) {
    subdiv = 1;
  } else if (!intra && partSize != SIZE_2Nx2N && trDepth == 0 && sps->getQuadtreeTUMaxDepthInter() == 1) {
    // An inter CU with several PUs splits once without a flag, unless it is already at the
    // smallest transform size allowed for this CU.
    subdiv = uiLog2TrafoSize > quadtreeTULog2MinSizeInCU ? 1 : 0;
  } else if (uiLog2TrafoSize > sps->getQuadtreeTULog2MaxSize()) {
    subdiv = 1;
  } else if (uiLog2TrafoSize == sps->getQuadtreeTULog2MinSize()) {
    subdiv = 0;
  } else if (uiLog2TrafoSize == quadtreeTULog2MinSizeInCU) {
    subdiv = 0;
  } else {
    ALWAYS_ASSERT(uiLog2TrafoSize > quadtreeTULog2MinSizeInCU);
    // The context index grows as blocks shrink: 0 for 32x32, 1 for 16x16 and 2 for 8x8.
    m_entropyIf->parseSplitTransformFlag(subdiv, 5 - uiLog2TrafoSize);
  }

  // cbf_cb and cbf_cr.
  if (trDepth == 0) {
    // Deeper nodes parse no chroma flag when their parent's is 0, and their own bit must then
    // already read 0. This clearing provides that.
    pcCU->setCbfSubParts(0, TEXT_CHROMA_U, uiAbsPartIdx, uiDepth);
    pcCU->setCbfSubParts(0, TEXT_CHROMA_V, uiAbsPartIdx, uiDepth);
  }
  for (const TextType chroma : {TEXT_CHROMA_U, TEXT_CHROMA_V}) {
    if (trDepth == 0) {
      m_entropyIf->parseCbf(pcCU, uiAbsPartIdx, chroma, trDepth, uiDepth);
    } else if (uiLog2TrafoSize > 2) {
      if (pcCU->getCbf(uiAbsPartIdx, chroma, trDepth - 1))
        m_entropyIf->parseCbf(pcCU, uiAbsPartIdx, chroma, trDepth, uiDepth);
    } else {
      // A 4x4 block has no chroma flags of its own and takes over its parent's, moved to its own
      // bit: at transform depth 2 a set flag becomes 1 << 2 = 4. The write drops the bits of
      // shallower depths, which the merging after the recursion puts back.
      pcCU->setCbfSubParts(static_cast<uint32_t>(pcCU->getCbf(uiAbsPartIdx, chroma, trDepth - 1)) << trDepth, chroma,
                           uiAbsPartIdx, uiDepth);
    }
  }

  if (subdiv) {
    const uint32_t quarterParts = nodeParts >> 2;
    // This is the coefficient count of one child: a 32x32 node gives 1024 >> 2 = 256 for luma and
    // 64 for each chroma component.
    const uint32_t lumaSize = (width * height) >> 2;
    for (uint32_t i = 0; i < 4; i++) {
      xDecodeTransformTree(pcCU, offsetLuma + i * lumaSize, offsetChroma + i * (lumaSize >> 2),
                           uiAbsPartIdx + i * quarterParts, uiDepth + 1, width >> 1, height >> 1, trDepth + 1, codeDqp,
                           quadtreeTULog2MinSizeInCU);
    }
    // A node is coded when any of its children is.
    uint32_t any[3] = {0, 0, 0};
    const TextType texts[3] = {TEXT_LUMA, TEXT_CHROMA_U, TEXT_CHROMA_V};
    // Each depth has its own bit in the flag byte. If one child has luma at depth 1, bit 0 is set
    // across all partitions of the root, so a reader can test any level from any partition. OR-ing
    // keeps the children's deeper bits.
    for (uint32_t c = 0; c < 3; c++) {
      for (uint32_t i = 0; i < 4; i++) any[c] |= pcCU->getCbf(uiAbsPartIdx + i * quarterParts, texts[c], trDepth + 1);
      uint8_t* cbf = pcCU->getCbfArray(texts[c]) + uiAbsPartIdx;
      const uint8_t bit = static_cast<uint8_t>(any[c] << trDepth);
      for (uint32_t k = 0; k < nodeParts; k++) cbf[k] |= bit;
    }
    return;
  }

  // Leaf: transform unit.
  ALWAYS_ASSERT_TEXT(uiDepth >= pcCU->getDepth(uiAbsPartIdx), "uiDepth >= pcCU->getDepth( uiAbsPartIdx )");
  pcCU->setTrIdxSubParts(trDepth, uiAbsPartIdx, uiDepth);
  pcCU->setCbfSubParts(0, TEXT_LUMA, uiAbsPartIdx, uiDepth);
  // In an unsplit inter CU without chroma, the luma flag is not coded: the root flag has already
  // said that something is, so it must be luma.
  if (!intra && trDepth == 0 && !pcCU->getCbf(uiAbsPartIdx, TEXT_CHROMA_U, 0) &&
      !pcCU->getCbf(uiAbsPartIdx, TEXT_CHROMA_V, 0)) {
    pcCU->setCbfSubParts(1u << trDepth, TEXT_LUMA, uiAbsPartIdx, uiDepth);
  } else {
    m_entropyIf->parseCbf(pcCU, uiAbsPartIdx, TEXT_LUMA, trDepth, uiDepth);
  }

  const uint32_t chromaIdx = lastOfFour4x4 ? m_chromaPartIdx : uiAbsPartIdx;
  const uint32_t cbfY = pcCU->getCbf(uiAbsPartIdx, TEXT_LUMA, trDepth);
  const uint32_t cbfU = pcCU->getCbf(chromaIdx, TEXT_CHROMA_U, trDepth);
  const uint32_t cbfV = pcCU->getCbf(chromaIdx, TEXT_CHROMA_V, trDepth);
  // The QP difference is read once, before the first coefficients of the group. Since 4x4 blocks
  // inherit the chroma flags, the first of the four can trigger it on chroma alone, although that
  // chroma is parsed only with the last one. Clearing codeDqp through the reference stops the
  // remaining blocks from reading it again.
  if ((cbfY || cbfU || cbfV) && pps->getUseDQP() && codeDqp) {
    m_entropyIf->parseCuQpDelta(pcCU, m_cuPartIdx, pcCU->getDepth(m_cuPartIdx));
    codeDqp = false;
  }

  if (cbfY)
    m_entropyIf->parseResidualCoding(pcCU, pcCU->getCoeffY() + offsetLuma, uiAbsPartIdx, width, height, uiDepth,
                                     TEXT_LUMA);
  if (uiLog2TrafoSize > 2) {
    const uint32_t widthC = width >> 1;
    const uint32_t heightC = height >> 1;
    if (cbfU)
      m_entropyIf->parseResidualCoding(pcCU, pcCU->getCoeffCb() + offsetChroma, uiAbsPartIdx, widthC, heightC, uiDepth,
                                       TEXT_CHROMA_U);
    if (cbfV)
      m_entropyIf->parseResidualCoding(pcCU, pcCU->getCoeffCr() + offsetChroma, uiAbsPartIdx, widthC, heightC, uiDepth,
                                       TEXT_CHROMA_V);
  } else if (lastOfFour4x4) {
    // Chroma follows the fourth luma block and uses the full width and height, since the shared
    // block is itself 4x4. The recorded offset and partition of the first block are needed here;
    // those of the current block would place the coefficients three blocks too far on.
    if (cbfU)
      m_entropyIf->parseResidualCoding(pcCU, pcCU->getCoeffCb() + m_chromaOffset, m_chromaPartIdx, width, height,
                                       uiDepth, TEXT_CHROMA_U);
    if (cbfV)
      m_entropyIf->parseResidualCoding(pcCU, pcCU->getCoeffCr() + m_chromaOffset, m_chromaPartIdx, width, height,
                                       uiDepth, TEXT_CHROMA_V);
  }
}
