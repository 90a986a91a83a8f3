/*
 * Decodes slice data with CABAC: it turns arithmetic-coded bins into syntax elements and stores
 * them in the CU or hands them back to the caller. The context models live in one flat array,
 * which is initialised per slice or tile from a table row and the QP and can be copied between
 * parsers for sub-streams. Each parse method reads its bins in bitstream order, choosing a context
 * or bypass decoding per bin, turns them into a value, checks its range where needed and stores
 * it. Several methods depend on values stored by earlier ones, such as the partition size,
 * prediction mode or bypass flag, so the call order has to follow the syntax.
 */
#include "TLibDecoder/TDecSbac.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComRomTables.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComTrQuant.h"
#include "TLibDecoder/TDecSbacTrace.h"

// The context groups are laid out one after another in m_contextModels, with m_numContextModels as
// the running total. Keeping them in one array is what lets copyContextsFrom move the whole
// adaptive state in a single copy. A group added here also needs its line in initContexts.
TDecSbac::TDecSbac()
    : m_ctxSplitCuFlag(NUM_SPLIT_CU_FLAG_CTX, NUM_SPLIT_CU_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxCuSkipFlag(NUM_CU_SKIP_FLAG_CTX, NUM_CU_SKIP_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxSkipIntraFlag(NUM_SKIP_INTRA_FLAG_CTX, NUM_SKIP_INTRA_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxSkipIntraMode(NUM_SKIP_INTRA_MODE_CTX, NUM_SKIP_INTRA_MODE_CTX, m_contextModels, m_numContextModels),
      m_ctxMergeFlag(NUM_MERGE_FLAG_CTX, NUM_MERGE_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxMergeIdx(NUM_MERGE_IDX_CTX, NUM_MERGE_IDX_CTX, m_contextModels, m_numContextModels),
      m_ctxIvResPredWeightIdx(NUM_IV_RES_PRED_WEIGHT_IDX_CTX, NUM_IV_RES_PRED_WEIGHT_IDX_CTX, m_contextModels,
                              m_numContextModels),
      m_ctxIlluCompFlag(NUM_ILLU_COMP_FLAG_CTX, NUM_ILLU_COMP_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxPartMode(NUM_PART_MODE_CTX, NUM_PART_MODE_CTX, m_contextModels, m_numContextModels),
      m_ctxPredModeFlag(NUM_PRED_MODE_FLAG_CTX, NUM_PRED_MODE_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxPrevIntraLumaPredFlag(NUM_PREV_INTRA_LUMA_PRED_FLAG_CTX, NUM_PREV_INTRA_LUMA_PRED_FLAG_CTX, m_contextModels,
                                 m_numContextModels),
      m_ctxIntraChromaPredMode(NUM_INTRA_CHROMA_PRED_MODE_CTX, NUM_INTRA_CHROMA_PRED_MODE_CTX, m_contextModels,
                               m_numContextModels),
      m_ctxCuQpDeltaAbs(NUM_CU_QP_DELTA_ABS_CTX, NUM_CU_QP_DELTA_ABS_CTX, m_contextModels, m_numContextModels),
      m_ctxInterPredIdc(NUM_INTER_PRED_IDC_CTX, NUM_INTER_PRED_IDC_CTX, m_contextModels, m_numContextModels),
      m_ctxRefIdx(NUM_REF_IDX_CTX, NUM_REF_IDX_CTX, m_contextModels, m_numContextModels),
      m_ctxMvd(NUM_MVD_CTX, NUM_MVD_CTX, m_contextModels, m_numContextModels),
      m_ctxCbf(NUM_CBF_ROW_LENGTH, NUM_CBF_CTX, m_contextModels, m_numContextModels),
      m_ctxSplitTransformFlag(NUM_SPLIT_TRANSFORM_FLAG_CTX, NUM_SPLIT_TRANSFORM_FLAG_CTX, m_contextModels,
                              m_numContextModels),
      m_ctxRqtRootCbf(NUM_RQT_ROOT_CBF_CTX, NUM_RQT_ROOT_CBF_CTX, m_contextModels, m_numContextModels),
      m_ctxCodedSubBlockFlag(NUM_CODED_SUB_BLOCK_FLAG_ROW_LENGTH, NUM_CODED_SUB_BLOCK_FLAG_CTX, m_contextModels,
                             m_numContextModels),
      m_ctxSigCoeffFlag(NUM_SIG_COEFF_FLAG_CTX, NUM_SIG_COEFF_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxLastSigCoeffXPrefix(NUM_LAST_SIG_COEFF_PREFIX_ROW_LENGTH, NUM_LAST_SIG_COEFF_PREFIX_CTX, m_contextModels,
                               m_numContextModels),
      m_ctxLastSigCoeffYPrefix(NUM_LAST_SIG_COEFF_PREFIX_ROW_LENGTH, NUM_LAST_SIG_COEFF_PREFIX_CTX, m_contextModels,
                               m_numContextModels),
      m_ctxGreater1Flag(NUM_GREATER1_FLAG_CTX, NUM_GREATER1_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxGreater2Flag(NUM_GREATER2_FLAG_CTX, NUM_GREATER2_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxMvpFlag(NUM_MVP_FLAG_CTX, NUM_MVP_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxSaoMergeFlag(NUM_SAO_MERGE_FLAG_CTX, NUM_SAO_MERGE_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxSaoTypeIdx(NUM_SAO_TYPE_IDX_CTX, NUM_SAO_TYPE_IDX_CTX, m_contextModels, m_numContextModels),
      m_ctxTransformSkipFlag(NUM_TRANSFORM_SKIP_FLAG_ROW_LENGTH, NUM_TRANSFORM_SKIP_FLAG_CTX, m_contextModels,
                             m_numContextModels),
      m_ctxCuTransquantBypassFlag(NUM_CU_TRANSQUANT_BYPASS_FLAG_CTX, NUM_CU_TRANSQUANT_BYPASS_FLAG_CTX, m_contextModels,
                                  m_numContextModels),
      m_ctxDepthIntraMode(NUM_DEPTH_INTRA_MODE_CTX, NUM_DEPTH_INTRA_MODE_CTX, m_contextModels, m_numContextModels),
      m_ctxDepthDcFlag(NUM_DEPTH_DC_FLAG_CTX, NUM_DEPTH_DC_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxDepthDcAbs(NUM_DEPTH_DC_ABS_CTX, NUM_DEPTH_DC_ABS_CTX, m_contextModels, m_numContextModels),
      m_ctxNotDepthIntraFlag(NUM_NOT_DEPTH_INTRA_FLAG_CTX, NUM_NOT_DEPTH_INTRA_FLAG_CTX, m_contextModels,
                             m_numContextModels),
      m_ctxSdcFlag(NUM_SDC_FLAG_CTX, NUM_SDC_FLAG_CTX, m_contextModels, m_numContextModels),
      m_ctxDbbpFlag(NUM_DBBP_FLAG_CTX, NUM_DBBP_FLAG_CTX, m_contextModels, m_numContextModels) {
  // Tested once the total is known, since a group beyond the end of the array would write outside
  // it.
  ALWAYS_ASSERT(m_numContextModels <= MAX_NUM_CTX_MOD);
}

uint32_t TDecSbac::getContextRow(SliceType sliceType, bool cabacInitPresentFlag, bool cabacInitFlag) {
  ALWAYS_ASSERT_MSG(sliceType == B_SLICE || sliceType == P_SLICE || sliceType == I_SLICE,
                    "slice_type %d is not B, P or I", static_cast<int>(sliceType));
  uint32_t row = static_cast<uint32_t>(sliceType);  // B 0, P 1, I 2
  if (cabacInitPresentFlag && cabacInitFlag) {
    // B slices take the P row and P slices the B row; cabac_init_flag is never set for
    // I slices.
    if (sliceType == I_SLICE) ALWAYS_ASSERT(0);
    row = sliceType == B_SLICE ? 1 : 0;
  }
  return row;
}

// The bitstream must already be attached, because starting the engine takes the first bits of the
// slice data.
void TDecSbac::initSliceContexts(SliceType sliceType, int sliceQp, bool cabacInitPresentFlag, bool cabacInitFlag) {
  initContexts(getContextRow(sliceType, cabacInitPresentFlag, cabacInitFlag), sliceQp);
  m_engine->startDecoding();
}

void TDecSbac::initSliceContexts(TComSlice* pcSlice) {
  initSliceContexts(pcSlice->getSliceType(), pcSlice->getSliceQp(), pcSlice->getPPS()->getCabacInitPresentFlag(),
                    pcSlice->getCabacInitFlag());
}

// Resets every context group to its starting state for this row and QP. A group left out would
// keep the adaptation of the previous slice or tile, and the decoder would drift from the encoder
// without any immediate error.
void TDecSbac::initContexts(uint32_t row, int qp) {
  m_ctxSplitCuFlag.initStates(row, qp, INIT_SPLIT_CU_FLAG);
  m_ctxCuSkipFlag.initStates(row, qp, INIT_CU_SKIP_FLAG);
  m_ctxSkipIntraFlag.initStates(row, qp, INIT_SKIP_INTRA_FLAG);
  m_ctxSkipIntraMode.initStates(row, qp, INIT_SKIP_INTRA_MODE);
  m_ctxMergeFlag.initStates(row, qp, INIT_MERGE_FLAG);
  m_ctxMergeIdx.initStates(row, qp, INIT_MERGE_IDX);
  m_ctxIvResPredWeightIdx.initStates(row, qp, INIT_IV_RES_PRED_WEIGHT_IDX);
  m_ctxIlluCompFlag.initStates(row, qp, INIT_ILLU_COMP_FLAG);
  m_ctxPartMode.initStates(row, qp, INIT_PART_MODE);
  m_ctxPredModeFlag.initStates(row, qp, INIT_PRED_MODE_FLAG);
  m_ctxPrevIntraLumaPredFlag.initStates(row, qp, INIT_PREV_INTRA_LUMA_PRED_FLAG);
  m_ctxIntraChromaPredMode.initStates(row, qp, INIT_INTRA_CHROMA_PRED_MODE);
  m_ctxCuQpDeltaAbs.initStates(row, qp, INIT_CU_QP_DELTA_ABS);
  m_ctxInterPredIdc.initStates(row, qp, INIT_INTER_PRED_IDC);
  m_ctxRefIdx.initStates(row, qp, INIT_REF_IDX);
  m_ctxMvd.initStates(row, qp, INIT_MVD);
  m_ctxCbf.initStates(row, qp, INIT_CBF);
  m_ctxSplitTransformFlag.initStates(row, qp, INIT_SPLIT_TRANSFORM_FLAG);
  m_ctxRqtRootCbf.initStates(row, qp, INIT_RQT_ROOT_CBF);
  m_ctxCodedSubBlockFlag.initStates(row, qp, INIT_CODED_SUB_BLOCK_FLAG);
  m_ctxSigCoeffFlag.initStates(row, qp, INIT_SIG_COEFF_FLAG);
  m_ctxLastSigCoeffXPrefix.initStates(row, qp, INIT_LAST_SIG_COEFF_X_PREFIX);
  m_ctxLastSigCoeffYPrefix.initStates(row, qp, INIT_LAST_SIG_COEFF_Y_PREFIX);
  m_ctxGreater1Flag.initStates(row, qp, INIT_GREATER1_FLAG);
  m_ctxGreater2Flag.initStates(row, qp, INIT_GREATER2_FLAG);
  m_ctxMvpFlag.initStates(row, qp, INIT_MVP_FLAG);
  m_ctxSaoMergeFlag.initStates(row, qp, INIT_SAO_MERGE_FLAG);
  m_ctxSaoTypeIdx.initStates(row, qp, INIT_SAO_TYPE_IDX);
  m_ctxTransformSkipFlag.initStates(row, qp, INIT_TRANSFORM_SKIP_FLAG);
  m_ctxCuTransquantBypassFlag.initStates(row, qp, INIT_CU_TRANSQUANT_BYPASS_FLAG);
  m_ctxDepthIntraMode.initStates(row, qp, INIT_DEPTH_INTRA_MODE);
  m_ctxDepthDcFlag.initStates(row, qp, INIT_DEPTH_DC_FLAG);
  m_ctxDepthDcAbs.initStates(row, qp, INIT_DEPTH_DC_ABS);
  m_ctxNotDepthIntraFlag.initStates(row, qp, INIT_NOT_DEPTH_INTRA_FLAG);
  m_ctxSdcFlag.initStates(row, qp, INIT_SDC_FLAG);
  m_ctxDbbpFlag.initStates(row, qp, INIT_DBBP_FLAG);
}

// Ends one tile and begins the next within the same reader. The terminating bin must be 1; the
// engine is then closed, the reader brought to a byte boundary, the contexts reset and the engine
// restarted. The restart comes last because it reads from the new position.
void TDecSbac::parseEndOfSubstream(int initRow, int qp) {
  ALWAYS_ASSERT_MSG(initRow >= 0 && initRow < static_cast<int>(NUM_CTX_INIT_ROWS), "context row %d", initRow);
  uint32_t uiBit = 0;
  m_engine->decodeTerminate(uiBit);
  ALWAYS_ASSERT(uiBit);
  m_engine->finishDecoding();
  // The engine leaves the reader byte-aligned, so this reads nothing in practice.
  while (m_pcBitstream->getNumBitsLeft() > 0 && m_pcBitstream->getNumBitsUntilByteAligned() != 0) {
    m_pcBitstream->read(1);
  }
  initContexts(static_cast<uint32_t>(initRow), qp);
  m_engine->startDecoding();
}

// Takes over both halves of a parser's state, the arithmetic engine and the contexts, so that
// decoding can continue from the same point. TDecGop uses it to pass the main parser's freshly
// started state to the parser of sub-stream 0.
void TDecSbac::load(const TDecSbac* pcSrc) {
  m_engine->copyEngineState(pcSrc->m_engine);
  copyContextsFrom(pcSrc);
}

// Copies the contexts alone and leaves the engine untouched. The count of this object serves for
// both, as the constructor gives every parser the same layout.
void TDecSbac::copyContextsFrom(const TDecSbac* pcSrc) {
  std::copy(pcSrc->m_contextModels, pcSrc->m_contextModels + m_numContextModels, m_contextModels);
}

// ---------------------------------------------------------------------------------------
// Coding-unit syntax
// ---------------------------------------------------------------------------------------

namespace {

// Patterns in the wedgelet lists of 4x4, 8x8 and 16x16 blocks.
const uint32_t DMM_NUM_WEDGES_4x4 = 86;
const uint32_t DMM_NUM_WEDGES_8x8 = 766;
const uint32_t DMM_NUM_WEDGES_16x16 = 510;

// Number of wedgelet patterns of a depth intra block of the given width (the 16x16 list
// serves 32x32 blocks); 0 where no list exists.
uint32_t dmmWedgeListSize(uint32_t width) {
  switch (width) {
    case 4:
      return DMM_NUM_WEDGES_4x4;
    case 8:
      return DMM_NUM_WEDGES_8x8;
    case 16:
    case 32:
      return DMM_NUM_WEDGES_16x16;
    default:
      return 0;
  }
}

// Bits of the wedgelet pattern index of a block of the given width.
uint32_t dmmWedgeIndexBits(uint32_t width) {
  // Each width's index can express more values than its list holds: 7 bits reach 127 for 86
  // patterns, 10 bits reach 1023 for 766, and 9 bits reach 511 for 510. The parsed index therefore
  // has to be compared with dmmWedgeListSize before use.
  switch (width) {
    case 4:
      return 7;
    case 8:
      return 10;
    case 16:
    case 32:
      return 9;
    case 64:
      return 13;
    default:
      return 0;
  }
}

// Depth of the minimum coding unit (the added transform depths excluded).
uint32_t minCuDepthLimit() {
  // With g_uiMaxCUDepth 4 and g_addCuDepth 1 the limit is 3: split flags can be read at depths 0
  // to 2, and a CU at depth 3 is the smallest.
  return g_uiMaxCUDepth - static_cast<uint32_t>(g_addCuDepth);
}

}  // namespace

// Each depth step quarters the area, hence two bits of shift per step: a CTU of 256 partitions has
// 256 >> 4 = 16 in a CU at depth 2.
uint32_t TDecSbac::xPartsAtDepth(const TComDataCU* cu, uint32_t depth) {
  ALWAYS_ASSERT_MSG(depth <= static_cast<uint32_t>(MAX_CU_DEPTH), "CU depth %u", depth);
  return cu->getNumPartInCtu() >> (2 * depth);
}

// Counts the one bins before the first zero, which is consumed as well. The limit ends the loop on
// damaged data and keeps the shifts in xReadExGolombBypass within range.
uint32_t TDecSbac::xReadBypassPrefix() {
  uint32_t prefix = 0;
  uint32_t bin = 0;
  for (;;) {
    bin = xDecodeBypassBin();
    if (bin == 0) break;
    prefix++;
    ALWAYS_ASSERT_MSG(prefix < MAX_BYPASS_PREFIX_LENGTH, "bypass-coded prefix of %u or more one bins",
                      MAX_BYPASS_PREFIX_LENGTH);
  }
  return prefix;
}

// Reads a k-th order Exp-Golomb value: the prefix selects a group of values and the suffix a
// position in it. For k = 1 and bins 1, 1, 0 the prefix is 2, the group starts at (4 - 1) << 1 =
// 6, and a three-bit suffix of 5 gives 11. The result is 64 bits wide because a prefix of 31 with
// k = 1 can exceed 32 bits.
uint64_t TDecSbac::xReadExGolombBypass(uint32_t k) {
  const uint32_t prefix = xReadBypassPrefix();  // at most 31
  const uint32_t numBits = prefix + k;          // at most 32 for k <= 1
  uint64_t value = ((uint64_t(1) << prefix) - 1) << k;
  if (numBits > 0) {
    uint32_t bits = 0;
    bits = xDecodeBypassBins(numBits);
    value += bits;
  }
  return value;
}

// Returns the texture CTU at the same address when the partitioning of a depth CU is predicted
// from it, and null when the syntax is to be read in the ordinary way. Null covers texture slices,
// intra slices, IDR and CRA pictures, a picture whose first slice has the tool switched off, and a
// missing texture picture.
const TComDataCU* TDecSbac::xPartitionPredictionCu(const TComDataCU* cu) const {
  const TComSlice* slice = cu->getSlice();
  if (!slice->getIsDepth() || slice->isIntra()) return nullptr;
  const int nalType = slice->getNalUnitType();
  if (nalType == NAL_UNIT_CODED_SLICE_IDR_W_RADL || nalType == NAL_UNIT_CODED_SLICE_IDR_N_LP ||
      nalType == NAL_UNIT_CODED_SLICE_CRA)
    return nullptr;
  const TComSlice* firstSlice = cu->getPic()->getSlice(0);
  if (firstSlice == nullptr || !firstSlice->getQtPredFlag()) return nullptr;
  const TComPic* texturePic = slice->getTexturePic();
  if (texturePic == nullptr) return nullptr;
  return texturePic->getCtu(cu->getCtuRsAddr());
}

// This flag is coded as a terminating bin. Only a set flag closes the engine; after a zero,
// decoding simply goes on with the next CTU.
void TDecSbac::parseEndOfSliceSegmentFlag(uint32_t& isLast) {
  m_engine->decodeTerminate(isLast);
  TRACE_SE("end_of_slice_segment_flag", isLast);
  if (isLast) {
    m_engine->finishDecoding();
    // A parse that kept its synchronisation ends with the sub-stream.
    TRACE_SE("bits left in the sub-stream", m_pcBitstream != nullptr ? m_pcBitstream->getNumBitsLeft() : 0);
  }
}

void TDecSbac::parseMvpFlag(int& mvpIdx) {
  mvpIdx = static_cast<int>(xDecodeBin(m_ctxMvpFlag.get(0)));
  TRACE_SE("mvp_lx_flag", mvpIdx);
}

// An intra slice carries no such flag, and neither that case nor a zero flag writes anything, so
// the CU keeps the skip value it had. A set flag fixes the rest of the CU's shape: inter, 2Nx2N
// and merged, leaving only the choice of candidate to be parsed.
void TDecSbac::parseCuSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  if (cu->getSlice()->isIntra()) return;
  const uint32_t ctx = cu->skipFlagContext(absPartIdx);
  const uint32_t skip = xDecodeBin(m_ctxCuSkipFlag.get(ctx));
  TRACE_SE("cu_skip_flag", skip);
  if (!skip) return;
  cu->setSkipFlagSubParts(true, absPartIdx, depth);
  cu->setPredModeSubParts(MODE_INTER, absPartIdx, depth);
  cu->setPartSizeSubParts(SIZE_2Nx2N, absPartIdx, depth);
  cu->setSizeSubParts(g_uiMaxCUWidth >> depth, g_uiMaxCUHeight >> depth, absPartIdx, depth);
  cu->setMergeFlagSubParts(true, absPartIdx, 0, depth);
}

// The stored flag is cleared first so that a zero bin cannot leave an old value behind. A set flag
// settles the whole CU as intra 2Nx2N without luma residual, and DC is recorded as its luma mode.
// The index of the prediction type follows in a second bin.
void TDecSbac::parseSkipIntraFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  cu->setDISFlagSubParts(false, absPartIdx, depth);
  const uint32_t flag = xDecodeBin(m_ctxSkipIntraFlag.get(0));
  TRACE_SE("skip_intra_flag", flag);
  if (!flag) return;
  cu->setDISFlagSubParts(true, absPartIdx, depth);
  cu->setSkipFlagSubParts(false, absPartIdx, depth);
  cu->setSDCFlagSubParts(false, absPartIdx, depth);
  cu->setPredModeSubParts(MODE_INTRA, absPartIdx, depth);
  cu->setPartSizeSubParts(SIZE_2Nx2N, absPartIdx, depth);
  cu->setLumaIntraDirSubParts(DC_IDX, absPartIdx, depth);
  cu->setSizeSubParts(g_uiMaxCUWidth >> depth, g_uiMaxCUHeight >> depth, absPartIdx, depth);
  cu->setMergeFlagSubParts(false, absPartIdx, 0, depth);
  cu->setTrIdxSubParts(0, absPartIdx, depth);
  cu->setCbfSubParts(0, TEXT_LUMA, absPartIdx, depth);
  const uint32_t mode = xDecodeBin(m_ctxSkipIntraMode.get(0));
  TRACE_SE("skip_intra_mode_idx", mode);
  cu->setDISTypeSubParts(static_cast<int>(mode), absPartIdx, 0, depth);
}

// Has to be parsed before the residual syntax, since parseTransformSkipFlag tests the stored value
// to decide whether its own flag is present.
void TDecSbac::parseCuTransquantBypassFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  const uint32_t flag = xDecodeBin(m_ctxCuTransquantBypassFlag.get(0));
  TRACE_SE("cu_transquant_bypass_flag", flag);
  cu->setCUTransquantBypassSubParts(flag != 0, absPartIdx, depth);
}

// The answer is stored as a depth and not as a flag: a stored depth greater than uiDepth tells the
// caller to split. At depth 1, a split bin of 1 stores 2 and a bin of 0 stores 1.
void TDecSbac::parseSplitCuFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t uiDepth) {
  // A CU of minimum size cannot be split, so no bin is read for it.
  if (uiDepth >= minCuDepthLimit()) {
    cu->setDepthSubParts(uiDepth, absPartIdx);
    return;
  }
  if (const TComDataCU* pcTextureCU = xPartitionPredictionCu(cu)) {
    const uint32_t uiAbsPartIdx = cu->getZorderIdxInCtu() + absPartIdx;
    // A depth CU may not be divided further than the texture at the same place. If the texture
    // stops at this depth, the split is inferred as 0 without a bin; if it goes deeper, the flag
    // is still read, as the depth CU may stop earlier.
    ALWAYS_ASSERT(pcTextureCU->getDepth(uiAbsPartIdx) >= uiDepth);
    if (pcTextureCU->getDepth(uiAbsPartIdx) == uiDepth) {
      cu->setDepthSubParts(uiDepth, absPartIdx);
      return;
    }
  }
  const uint32_t ctx = cu->splitFlagContext(absPartIdx, uiDepth);
  const uint32_t split = xDecodeBin(m_ctxSplitCuFlag.get(ctx));
  TRACE_SE("split_cu_flag", split);
  cu->setDepthSubParts(uiDepth + split, absPartIdx);
}

void TDecSbac::parseMergeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) {
  const uint32_t flag = xDecodeBin(m_ctxMergeFlag.get(0));
  TRACE_SE("merge_flag", flag);
  cu->setMergeFlagSubParts(flag != 0, absPartIdx, puIdx, depth);
}

// Truncated unary code with a context only for the first bin. With 5 candidates cMax is 4: bins 1,
// 1, 0 give 2, and 1, 1, 1, 1 give 4 without a closing zero. With a single candidate nothing is
// read and the index is 0.
void TDecSbac::parseMergeIdx(TComDataCU* cu, uint32_t& mergeIndex) {
  const int maxNumMergeCand = cu->getSlice()->getMaxNumMergeCand();
  ALWAYS_ASSERT_MSG(maxNumMergeCand <= MRG_MAX_NUM_CANDS, "MaxNumMergeCand %d", maxNumMergeCand);
  mergeIndex = 0;
  if (maxNumMergeCand > 1) {
    const uint32_t cMax = static_cast<uint32_t>(maxNumMergeCand) - 1;
    if (xDecodeBin(m_ctxMergeIdx.get(0))) {
      mergeIndex = 1;
      while (mergeIndex < cMax && xDecodeBypassBin()) mergeIndex++;
    }
  }
  TRACE_SE("merge_idx", mergeIndex);
}

// Bin 0 means weight index 0, bins 1, 0 mean 1 and bins 1, 1 mean 2. The first bin takes its
// context from arpWeightContext and the second always uses context 2. The caller must not come
// here when the slice has just one weight step.
void TDecSbac::parseIvResPredWeightIdx(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  const int uiMaxW = cu->getSlice()->getARPStepNum() - 1;
  ALWAYS_ASSERT(uiMaxW > 0);
  uint32_t w = xDecodeBin(m_ctxIvResPredWeightIdx.get(cu->arpWeightContext(absPartIdx)));
  if (w) w = xDecodeBin(m_ctxIvResPredWeightIdx.get(2)) ? 2 : 1;
  TRACE_SE("iv_res_pred_weight_idx", w);
  cu->setARPWSubParts(w, absPartIdx, depth);
}

void TDecSbac::parseIlluCompFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  const uint32_t flag = xDecodeBin(m_ctxIlluCompFlag.get(0));
  TRACE_SE("illu_comp_flag", flag);
  cu->setICFlagSubParts(flag != 0, absPartIdx, depth);
}

// Reads the DC offsets of a depth block, two for a DIM mode with its two segments and otherwise
// one. The CU must be SDC or use a DIM mode, so the prediction mode, the luma mode and the SDC
// flag have to be stored beforehand.
void TDecSbac::parseDepthDcOffsets(TComDataCU* pcCU, uint32_t absPartIdx, uint32_t depth) {
  const bool intra = pcCU->isIntra(absPartIdx);
  const bool sdc = pcCU->getSDCFlag(absPartIdx);
  const int lumaMode = pcCU->getLumaIntraDir(absPartIdx);
  const bool dim = intra && TComDataCU::isDimMode(lumaMode);
  if (!sdc && !dim) ALWAYS_ASSERT(0);
  // Only intra SDC blocks send a presence flag; for the others the offsets are taken as present.
  // When the flag is 0 the loop below still runs and stores zeros, which overwrites earlier
  // values.
  uint32_t present = 1;
  if (intra && sdc) {
    present = xDecodeBin(m_ctxDepthDcFlag.get(0));
    TRACE_SE("depth_dc_present_flag", present);
    ALWAYS_ASSERT_TEXT(pcCU->getPartitionSize(absPartIdx) == SIZE_2Nx2N,
                       "pcCU->getPartitionSize( absPartIdx ) == SIZE_2Nx2N");
    // The CU is treated as one undivided transform unit with its CBFs set, although no
    // coefficients are parsed here.
    pcCU->setTrIdxSubParts(0, absPartIdx, depth);
    pcCU->setCbfSubParts(1, 1, 1, absPartIdx, depth);
  }
  const int numSegments = dim ? 2 : 1;
  for (int segment = 0; segment < numSegments; segment++) {
    int offset = 0;
    if (present) {
      uint32_t prefix = 0;
      while (prefix < 3 && xDecodeBin(m_ctxDepthDcAbs.get(0))) prefix++;
      // Up to three context-coded ones form the prefix, and a full prefix continues with an
      // Exp-Golomb remainder. A single offset is raised by one, because it is never sent as zero:
      // bins 1, 1, 0 mean 3 for one segment but 2 for each of two segments.
      uint64_t magnitude = prefix;
      if (prefix == 3) magnitude += xReadExGolombBypass(0);
      if (numSegments == 1) magnitude++;
      ALWAYS_ASSERT_MSG(magnitude <= MAX_DEPTH_DC_OFFSET, "depth DC offset magnitude %llu",
                        static_cast<unsigned long long>(magnitude));
      offset = static_cast<int>(magnitude);
      // The sign bin exists only for a non-zero magnitude; reading it for zero would shift all
      // later syntax by one bin.
      if (magnitude != 0 && xDecodeBypassBin()) offset = -offset;
    }
    TRACE_SE("depth_dc_offset", offset);
    // A DIM mode alone stores its offsets by DIM type; as soon as SDC is in use they go to the SDC
    // segments, even if the mode is a DIM mode.
    if (intra && !sdc)
      pcCU->setDimDeltaDC(TComDataCU::getDimType(lumaMode), segment, absPartIdx, offset);
    else
      pcCU->setSDCSegmentDCOffset(segment, absPartIdx, offset);
  }
}

void TDecSbac::parseSdcFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  const uint32_t flag = xDecodeBin(m_ctxSdcFlag.get(0));
  TRACE_SE("dc_only_flag", flag);
  cu->setSDCFlagSubParts(flag != 0, absPartIdx, depth);
  // SDC replaces the transform tree, so the values that the tree would have set are filled in
  // here.
  if (flag) {
    cu->setTrIdxSubParts(0, absPartIdx, depth);
    cu->setCbfSubParts(1, 1, 1, absPartIdx, depth);
  }
}

// Valid only in texture slices with depth-based block partitioning and for CUs of shape 2NxN or
// Nx2N, so the partition size has to be stored first.
void TDecSbac::parseDbbpFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  const TComSlice* slice = cu->getSlice();
  if (!slice->getDepthBasedBlkPartFlag() || slice->getIsDepth()) ALWAYS_ASSERT(0);
  const uint32_t flag = xDecodeBin(m_ctxDbbpFlag.get(0));
  TRACE_SE("dbbp_flag", flag);
  const PartSize partSize = cu->getPartitionSize(absPartIdx);
  if (partSize != SIZE_2NxN && partSize != SIZE_Nx2N) ALWAYS_ASSERT(0);
  // The offset table counts in sixteenths of the CU: 64 partitions with an entry of 8 put the
  // second PU at (64 * 8) >> 4 = 32. The flag is stored for both PUs separately.
  const uint32_t secondPu = (xPartsAtDepth(cu, depth) * static_cast<uint32_t>(g_partSizeOffset[partSize])) >> 4;
  cu->setDBBPFlagSubParts(flag != 0, absPartIdx, 0, depth);
  cu->setDBBPFlagSubParts(flag != 0, absPartIdx + secondPu, 1, depth);
}

// Derives the partition shape along one of four paths: taken from a 2Nx2N texture CU without a
// bin, read as intra, read with the full inter code, or read with a shortened code when the
// texture has already fixed the direction. The prediction mode must be known, as it decides
// between the intra and inter codes.
void TDecSbac::parsePartMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t uiDepth) {
  const TComSPS* sps = cu->getSlice()->getSPS();
  const bool atMinDepth = uiDepth == minCuDepthLimit();
  const uint32_t cuWidth = g_uiMaxCUWidth >> uiDepth;
  bool hasGuide = false;
  PartSize guide = SIZE_2Nx2N;
  if (const TComDataCU* pcTextureCU = xPartitionPredictionCu(cu)) {
    const uint32_t uiAbsPartIdx = cu->getZorderIdxInCtu() + absPartIdx;
    ALWAYS_ASSERT(pcTextureCU->getDepth(uiAbsPartIdx) >= uiDepth);
    // The texture shape is a guide only if both CUs have the same size; a texture CU that is split
    // further says nothing about this one.
    if (pcTextureCU->getDepth(uiAbsPartIdx) == uiDepth) {
      hasGuide = true;
      guide = pcTextureCU->getPartitionSize(uiAbsPartIdx);
    }
  }
  // The depth is compared with the table size first, so that getAMPAcc is not called beyond its
  // range.
  const bool amp = uiDepth < static_cast<uint32_t>(MAX_SPS_CU_DEPTH) && sps->getAMPAcc(static_cast<int>(uiDepth)) != 0;
  PartSize mode = SIZE_2Nx2N;
  if (hasGuide && guide == SIZE_2Nx2N) {
    mode = SIZE_2Nx2N;
  } else if (cu->isIntra(absPartIdx)) {
    // Intra NxN exists only at the minimum CU size. Larger intra CUs read nothing here and stay
    // 2Nx2N.
    if (atMinDepth) mode = xDecodeBin(m_ctxPartMode.get(0)) ? SIZE_2Nx2N : SIZE_NxN;
  } else if (!hasGuide || guide == SIZE_NxN) {
    // The count of zero bins before the first one is the mode, which relies on PartSize numbering
    // 2Nx2N, 2NxN, Nx2N and NxN from 0 to 3. With two bins the count stops at 2, Nx2N, so inter
    // NxN can be reached only in minimum-size CUs wider than 8.
    const uint32_t maxBins = (atMinDepth && cuWidth != 8) ? 3 : 2;
    uint32_t n = 0;
    while (n < maxBins && !xDecodeBin(m_ctxPartMode.get(n))) n++;
    mode = static_cast<PartSize>(n);
    // A one in context 3 keeps the symmetric shape. A zero makes it asymmetric, and a bypass bin
    // then places the narrow part: 0 for the top or left, 1 for the bottom or right.
    if (amp && (mode == SIZE_2NxN || mode == SIZE_Nx2N) && !xDecodeBin(m_ctxPartMode.get(3))) {
      const uint32_t second = xDecodeBypassBin();
      if (mode == SIZE_2NxN)
        mode = second ? SIZE_2NxnD : SIZE_2NxnU;
      else
        mode = second ? SIZE_nRx2N : SIZE_nLx2N;
    }
  } else {
    // A depth CU may only be divided in the direction of its texture CU. The direction is
    // therefore not coded, and the remaining bins choose between no division, the symmetric shape
    // and the two asymmetric ones.
    const bool horizontal = guide == SIZE_2NxN || guide == SIZE_2NxnU || guide == SIZE_2NxnD;
    const PartSize symmetric = horizontal ? SIZE_2NxN : SIZE_Nx2N;
    if (xDecodeBin(m_ctxPartMode.get(0))) {
      mode = SIZE_2Nx2N;
    } else if (!amp || xDecodeBin(m_ctxPartMode.get(1))) {
      mode = symmetric;
    } else {
      const uint32_t second = xDecodeBypassBin();
      if (horizontal)
        mode = second ? SIZE_2NxnD : SIZE_2NxnU;
      else
        mode = second ? SIZE_nRx2N : SIZE_nLx2N;
    }
  }
  TRACE_SE("part_mode", mode);
  cu->setPartSizeSubParts(mode, absPartIdx, uiDepth);
  cu->setSizeSubParts(g_uiMaxCUWidth >> uiDepth, g_uiMaxCUHeight >> uiDepth, absPartIdx, uiDepth);
  if (cu->isIntra(absPartIdx)) {
    const int log2CuWidth = g_aucConvertToBit[cuWidth] + 2;
    // An intra CU larger than the largest transform is split implicitly, and NxN adds one more
    // level. A 64-wide CU (log2 6) with 32-wide transforms (log2 5) starts at transform depth 1;
    // an 8-wide NxN CU also gets 1, from its shape.
    const int excess = log2CuWidth - static_cast<int>(sps->getQuadtreeTULog2MaxSize());
    const uint32_t trIdx = static_cast<uint32_t>(std::max(0, excess)) + (mode == SIZE_NxN ? 1 : 0);
    cu->setTrIdxSubParts(trIdx, absPartIdx, uiDepth);
  }
}

// In an intra slice the mode is inferred without a bin. It is stored before the part mode is
// parsed, which depends on it.
void TDecSbac::parsePredModeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  PredMode mode = MODE_INTRA;
  if (!cu->getSlice()->isIntra()) {
    mode = xDecodeBin(m_ctxPredModeFlag.get(0)) ? MODE_INTRA : MODE_INTER;
    TRACE_SE("pred_mode_flag", mode);
  }
  cu->setPredModeSubParts(mode, absPartIdx, depth);
}

// Returns true when a depth intra mode has been stored for the PU, in which case no regular luma
// mode is coded. CUs of width 64 or more carry no flag and return false at once.
bool TDecSbac::xParseDepthIntraMode(TComDataCU* cu, uint32_t partIdx, uint32_t puDepth, uint32_t cuWidth,
                                    uint32_t puWidth) {
  if (cuWidth >= 64) return false;
  const TComSlice* slice = cu->getSlice();
  const uint32_t notDim = xDecodeBin(m_ctxNotDepthIntraFlag.get(0));
  TRACE_SE("no_dim_flag", notDim);
  // Planar is a placeholder. It is replaced below by the depth mode, or in the second pass of
  // parseIntraLumaPredMode by the regular one.
  cu->setLumaIntraDirSubParts(PLANAR_IDX, partIdx, puDepth);
  if (notDim) return false;
  uint32_t mode;
  // A bin is needed only when both depth tools are enabled; with one of them the mode follows from
  // the slice flags.
  if (slice->getIntraSdcWedgeFlag() && slice->getIntraContourFlag())
    mode = xDecodeBin(m_ctxDepthIntraMode.get(0)) ? DIM_OFFSET + 1 : DIM_OFFSET;
  else
    mode = slice->getIntraSdcWedgeFlag() ? DIM_OFFSET : DIM_OFFSET + 1;
  TRACE_SE("depth_intra_mode", mode);
  cu->setLumaIntraDirSubParts(mode, partIdx, puDepth);
  if (mode == static_cast<uint32_t>(DIM_OFFSET)) {
    // The index is sent least significant bin first.
    const uint32_t numBits = dmmWedgeIndexBits(puWidth);
    uint32_t uiTabIdx = 0;
    for (uint32_t i = 0; i < numBits; i++) uiTabIdx |= xDecodeBypassBin() << i;
    TRACE_SE("wedge_full_tab_idx", uiTabIdx);
    // Checked against the list of the prediction unit's own size.
    ALWAYS_ASSERT_MSG(uiTabIdx < dmmWedgeListSize(puWidth), "wedgelet index %u of a %ux%u block beyond its %u patterns",
                      uiTabIdx, puWidth, puWidth, dmmWedgeListSize(puWidth));
    cu->setDmmWedgeTabIdxSubParts(static_cast<int>(uiTabIdx), 0, partIdx, puDepth);
  }
  return true;
}

// Works in two passes, because the stream holds the flags of all PUs first and then their mode
// indices. The first pass reads depth modes and flags; the second derives the modes in PU order,
// so that each PU finds the final modes of the earlier ones when its candidates are derived.
void TDecSbac::parseIntraLumaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  const TComSlice* slice = cu->getSlice();
  const bool nxn = cu->getPartitionSize(absPartIdx) == SIZE_NxN;
  const uint32_t numPu = nxn ? 4 : 1;
  const uint32_t puDepth = nxn ? depth + 1 : depth;
  const uint32_t puParts = xPartsAtDepth(cu, puDepth);
  const uint32_t cuWidth = cu->getWidth(absPartIdx);
  const uint32_t puWidth = nxn ? cuWidth >> 1 : cuWidth;
  const bool dimEnabled = slice->getIntraSdcWedgeFlag() || slice->getIntraContourFlag();
  uint32_t mpmFlag[4] = {};
  bool regular[4] = {true, true, true, true};
  for (uint32_t j = 0; j < numPu; j++) {
    const uint32_t partIdx = absPartIdx + j * puParts;
    if (dimEnabled && xParseDepthIntraMode(cu, partIdx, puDepth, cuWidth, puWidth)) regular[j] = false;
    if (regular[j]) {
      mpmFlag[j] = xDecodeBin(m_ctxPrevIntraLumaPredFlag.get(0));
      TRACE_SE("prev_intra_luma_pred_flag", mpmFlag[j]);
    }
  }
  for (uint32_t j = 0; j < numPu; j++) {
    if (!regular[j]) continue;
    const uint32_t partIdx = absPartIdx + j * puParts;
    int candidates[3];
    cu->deriveMostProbableModes(partIdx, candidates);
    int mode;
    // mpm_idx refers to the candidates in the order deriveMostProbableModes gives them, so this
    // branch must use them unsorted. The code is truncated unary: 0 selects the first, 1, 0 the
    // second and 1, 1 the third.
    if (mpmFlag[j]) {
      uint32_t mpmIdx = 0;
      while (mpmIdx < 2 && xDecodeBypassBin()) mpmIdx++;
      TRACE_SE("mpm_idx", mpmIdx);
      mode = candidates[mpmIdx];
    } else {
      uint32_t rem = 0;
      rem = xDecodeBypassBins(5);
      TRACE_SE("rem_intra_luma_pred_mode", rem);
      // The remainder numbers the modes with the three candidates left out, and each candidate at
      // or below the value moves it up by one. This works only in ascending order: with candidates
      // 0, 1 and 26, a remainder of 24 becomes 25, then 26, then 27.
      std::sort(candidates, candidates + 3);
      mode = static_cast<int>(rem);
      for (int c = 0; c < 3; c++) {
        if (mode >= candidates[c]) mode++;
      }
    }
    cu->setLumaIntraDirSubParts(static_cast<uint32_t>(mode), partIdx, puDepth);
  }
}

// A zero bin means that chroma follows the derived mode, DM_CHROMA_IDX. Otherwise two bits pick
// one of the first four entries of the candidate list, which depends on the CU's luma mode, so
// luma has to be parsed first.
void TDecSbac::parseIntraChromaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  uint32_t mode = DM_CHROMA_IDX;
  if (xDecodeBin(m_ctxIntraChromaPredMode.get(0))) {
    uint32_t idx = 0;
    idx = xDecodeBypassBins(2);
    int candidates[5];
    cu->deriveChromaCandidates(absPartIdx, candidates);
    mode = static_cast<uint32_t>(candidates[idx]);
  }
  TRACE_SE("intra_chroma_pred_mode", mode);
  cu->setChromIntraDirSubParts(mode, absPartIdx, depth);
}

void TDecSbac::parseInterPredIdc(TComDataCU* cu, uint32_t& interDir, uint32_t absPartIdx) {
  // The bin for bi-prediction is absent in a divided CU of height 8, whose PUs are 8x4 or 4x8 and
  // may use only one list.
  if (cu->getPartitionSize(absPartIdx) == SIZE_2Nx2N || cu->getHeight(absPartIdx) != 8) {
    const uint32_t ctx = cu->getDepth(absPartIdx);
    ALWAYS_ASSERT_MSG(ctx < NUM_INTER_PRED_IDC_CTX - 1, "CU depth %u", ctx);
    if (xDecodeBin(m_ctxInterPredIdc.get(ctx))) {
      interDir = 3;
      TRACE_SE("inter_pred_idc", interDir);
      return;
    }
  }
  // The last context is reserved for the list choice: bin 0 gives 1, list 0, and bin 1 gives 2,
  // list 1. The values form the same mask as the 3 for both lists.
  interDir = xDecodeBin(m_ctxInterPredIdc.get(NUM_INTER_PRED_IDC_CTX - 1)) + 1;
  TRACE_SE("inter_pred_idc", interDir);
}

// Truncated unary with contexts for the first two bins and bypass for the others. With four
// references cMax is 3: bins 1, 1, 0 give 2, and 1, 1, 1 give 3 with no closing zero. With one
// reference nothing is read.
void TDecSbac::parseRefIdx(TComDataCU* cu, int& refIdx, RefPicList refList) {
  const int numRefIdx = cu->getSlice()->getNumRefIdx(refList);
  ALWAYS_ASSERT_MSG(numRefIdx >= 1 && numRefIdx <= MAX_NUM_REF, "num_ref_idx_active %d", numRefIdx);
  const int cMax = numRefIdx - 1;
  int idx = 0;
  if (cMax > 0 && xDecodeBin(m_ctxRefIdx.get(0))) {
    idx = 1;
    if (cMax > 1 && xDecodeBin(m_ctxRefIdx.get(1))) {
      idx = 2;
      while (idx < cMax && xDecodeBypassBin()) idx++;
    }
  }
  refIdx = idx;
  TRACE_SE("ref_idx_lx", refIdx);
}

// Finishes one component from flags that were read earlier. Without greater0 the value is 0 and
// has no sign; with greater1 the remainder starts at 2. A remainder of 1 followed by a sign bin of
// 1 gives -(2 + 1) = -3.
int TDecSbac::xReadMvdComponent(uint32_t greater0, uint32_t greater1) {
  if (!greater0) return 0;
  uint64_t magnitude = 1;
  if (greater1) magnitude = 2 + xReadExGolombBypass(1);
  const bool negative = xDecodeBypassBin() != 0;
  // MvdLX lies in -2^15 .. 2^15 - 1.
  ALWAYS_ASSERT_MSG(magnitude <= (negative ? 32768u : 32767u), "motion vector difference %s%llu", negative ? "-" : "",
                    static_cast<unsigned long long>(magnitude));
  return negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
}

void TDecSbac::parseMvd(TComDataCU* cu, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth, RefPicList refList) {
  int x = 0;
  int y = 0;
  // When the slice says so, the list 1 difference of a bi-predicted PU is not coded and stays
  // zero. The inter direction must have been stored before this test.
  if (!(cu->getSlice()->getMvdL1ZeroFlag() && refList == REF_PIC_LIST_1 && cu->getInterDir(absPartIdx) == 3)) {
    // The flags of both components come before the remainders, so x and y cannot be read one after
    // the other as wholes; the order of these six lines is the order in the stream.
    const uint32_t g0x = xDecodeBin(m_ctxMvd.get(0));
    const uint32_t g0y = xDecodeBin(m_ctxMvd.get(0));
    const uint32_t g1x = g0x ? xDecodeBin(m_ctxMvd.get(1)) : 0;
    const uint32_t g1y = g0y ? xDecodeBin(m_ctxMvd.get(1)) : 0;
    x = xReadMvdComponent(g0x, g1x);
    y = xReadMvdComponent(g0y, g1y);
  }
  TRACE_SE("mvd_x", x);
  TRACE_SE("mvd_y", y);
  cu->setAllMvd(refList, TComMv(x, y), absPartIdx, puIdx, depth);
}

void TDecSbac::parseSplitTransformFlag(uint32_t& subdivFlag, uint32_t ctxInc) {
  ALWAYS_ASSERT_MSG(ctxInc < NUM_SPLIT_TRANSFORM_FLAG_CTX, "split_transform_flag context %u", ctxInc);
  subdivFlag = xDecodeBin(m_ctxSplitTransformFlag.get(ctxInc));
  TRACE_SE("split_transform_flag", subdivFlag);
}

// Luma uses context 1 at the root of the transform tree and 0 below it, while chroma has one
// context per depth. The flag is shifted to the bit of its depth, so a set flag at depth 2 is
// stored as 4.
void TDecSbac::parseCbf(TComDataCU* cu, uint32_t absPartIdx, TextType textType, uint32_t trDepth, uint32_t depth) {
  uint32_t cbf;
  if (textType == TEXT_LUMA) {
    cbf = xDecodeBin(m_ctxCbf.get(0, trDepth == 0 ? 1 : 0));
    TRACE_SE("cbf_luma", cbf);
  } else {
    ALWAYS_ASSERT_MSG(trDepth < NUM_CBF_CHROMA_CTX, "chroma transform depth %u", trDepth);
    cbf = xDecodeBin(m_ctxCbf.get(1, trDepth));
    TRACE_SE(textType == TEXT_CHROMA_V ? "cbf_cr" : "cbf_cb", cbf);
  }
  cu->setCbfSubParts(cbf << trDepth, textType, absPartIdx, depth);
}

void TDecSbac::parseRqtRootCbf(uint32_t& qtRootCbf) {
  qtRootCbf = xDecodeBin(m_ctxRqtRootCbf.get(0));
  TRACE_SE("rqt_root_cbf", qtRootCbf);
}

// Reads the QP change, adds it to the predicted QP and stores the result. The magnitude has up to
// five context-coded ones, the first with its own context, followed by an Exp-Golomb remainder
// once all five are set: a remainder of 2 gives 7.
void TDecSbac::parseCuQpDelta(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  uint32_t prefix = 0;
  if (xDecodeBin(m_ctxCuQpDeltaAbs.get(0))) {
    prefix = 1;
    while (prefix < 5 && xDecodeBin(m_ctxCuQpDeltaAbs.get(1))) prefix++;
  }
  uint64_t magnitude = prefix;
  if (prefix == 5) magnitude += xReadExGolombBypass(0);
  const int qpBdOffsetY = cu->getSlice()->getSPS()->getQpBDOffsetY();
  // CuQpDeltaVal lies in -(26 + QpBdOffsetY / 2) .. 25 + QpBdOffsetY / 2 (checked before the
  // QP is wrapped, which then never sees a negative sum).
  const int64_t maxNegative = 26 + qpBdOffsetY / 2;
  ALWAYS_ASSERT_MSG(magnitude <= static_cast<uint64_t>(maxNegative), "cu_qp_delta_abs %llu",
                    static_cast<unsigned long long>(magnitude));
  int delta = static_cast<int>(magnitude);
  if (magnitude != 0 && xDecodeBypassBin()) delta = -delta;
  TRACE_SE("cu_qp_delta", delta);
  ALWAYS_ASSERT_MSG(delta >= -(26 + qpBdOffsetY / 2) && delta <= 25 + qpBdOffsetY / 2,
                    "CuQpDeltaVal %d outside the range of QpBdOffsetY %d", delta, qpBdOffsetY);
  const int predQp = cu->predictQp(absPartIdx);
  int qp = predQp;
  // The sum wraps around the QP range instead of being clipped. With a bit-depth offset of 0, a
  // prediction of 50 and a delta of 5 give (50 + 5 + 52) % 52 = 3. With an offset of 12, -10 and
  // -5 give 61 % 64 - 12 = 49.
  if (delta != 0) qp = ((predQp + delta + 52 + 2 * qpBdOffsetY) % (52 + qpBdOffsetY)) - qpBdOffsetY;
  cu->setQpInCurrentSegment(qp, absPartIdx, depth);
  // Recorded for a zero delta as well, so the coded QP always matches the one just applied.
  cu->setCodedQP(qp);
}

// The flag is a terminating bin, after which the samples follow as plain fixed-length codes. A
// zero flag leaves the CU as it is and arithmetic decoding simply continues.
void TDecSbac::parsePcmSample(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) {
  uint32_t pcmFlag = 0;
  m_engine->decodeTerminate(pcmFlag);
  TRACE_SE("pcm_flag", pcmFlag);
  if (!pcmFlag) return;
  cu->setPartSizeSubParts(SIZE_2Nx2N, absPartIdx, depth);
  cu->setSizeSubParts(g_uiMaxCUWidth >> depth, g_uiMaxCUHeight >> depth, absPartIdx, depth);
  cu->setTrIdxSubParts(0, absPartIdx, depth);
  cu->setIPCMFlagSubParts(true, absPartIdx, depth);

  const TComSPS* sps = cu->getSlice()->getSPS();
  const uint32_t width = g_uiMaxCUWidth >> depth;
  const uint32_t height = g_uiMaxCUHeight >> depth;
  const uint32_t unitArea = cu->getUnitSize() * cu->getUnitSize();
  // Partition indices count square units in z-order, so the offset into the sample buffer is the
  // index times the unit area. With 4x4 units, partition 16 begins at luma sample 256 and, at a
  // quarter of that, chroma sample 64.
  const uint32_t lumaOffset = absPartIdx * unitArea;
  const uint32_t chromaOffset = lumaOffset >> 2;
  auto readPlane = [this](Pel* dst, uint32_t numSamples, uint32_t bitDepth) {
    for (uint32_t i = 0; i < numSamples; i++) {
      uint32_t sample = 0;
      m_engine->readPcmCode(bitDepth, sample);
      dst[i] = static_cast<Pel>(sample);
    }
  };
  // The planes follow in the order Y, Cb, Cr and are stored at their PCM bit depth, without
  // scaling to the internal depth.
  readPlane(cu->getPCMSampleY() + lumaOffset, width * height, sps->getPCMBitDepthLuma());
  readPlane(cu->getPCMSampleCb() + chromaOffset, (width * height) >> 2, sps->getPCMBitDepthChroma());
  readPlane(cu->getPCMSampleCr() + chromaOffset, (width * height) >> 2, sps->getPCMBitDepthChroma());
  // The raw samples interrupted the arithmetic code, so the engine has to start afresh at the
  // current position. The contexts keep their adaptation.
  m_engine->startDecoding();
}

void TDecSbac::parseTransformSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t width, uint32_t height,
                                      uint32_t depth, TextType textType) {
  // The flag is present only for 4x4 blocks outside lossless CUs. In other cases nothing is
  // written, so the stored flag keeps its earlier value.
  if (cu->getCUTransquantBypass(absPartIdx) || width != 4 || height != 4) return;
  const bool luma = textType == TEXT_LUMA;
  const uint32_t flag = xDecodeBin(m_ctxTransformSkipFlag.get(luma ? 0 : 1, 0));
  TRACE_SE("transform_skip_flag", flag);
  // In a CTU 64 samples wide, 4x4 luma blocks lie at depth 4. A chroma flag read there is stored
  // at depth 3, for the whole 8x8 luma area.
  uint32_t flagDepth = depth;
  // The 4x4 chroma block of four 4x4 luma blocks covers their 8x8 area.
  if (!luma && static_cast<int>(depth) == g_aucConvertToBit[g_uiMaxCUWidth]) flagDepth = depth - 1;
  cu->setTransformSkipSubParts(flag, textType, absPartIdx, flagDepth);
}

// ---------------------------------------------------------------------------------------
// SAO syntax
// ---------------------------------------------------------------------------------------

void TDecSbac::parseSaoCtbParams(SaoCtuParams& rec, const bool enabled[NUM_SAO_COMPONENTS], bool leftMergeAllowed,
                                 bool upMergeAllowed) {
  // The largest offset magnitude grows with the bit depth up to 10 bits: 8 bits give (1 << 3) - 1
  // = 7, 10 bits give (1 << 5) - 1 = 31, and deeper samples stay at 31. Cb and Cr share the chroma
  // depth.
  const int bound[NUM_SAO_COMPONENTS] = {(1 << (std::min(g_lumaBitDepth, 10) - 5)) - 1,
                                         (1 << (std::min(g_chromaBitDepth, 10) - 5)) - 1,
                                         (1 << (std::min(g_chromaBitDepth, 10) - 5)) - 1};
  parseSaoCtbParams(rec, enabled, leftMergeAllowed, upMergeAllowed, bound);
}
