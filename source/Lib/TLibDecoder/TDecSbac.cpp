#include "TLibDecoder/TDecSbac.h"

#include <algorithm>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComSlice.h"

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

void TDecSbac::initSliceContexts(SliceType sliceType, int sliceQp, bool cabacInitPresentFlag, bool cabacInitFlag) {
  initContexts(getContextRow(sliceType, cabacInitPresentFlag, cabacInitFlag), sliceQp);
  m_engine->startDecoding();
}

void TDecSbac::initSliceContexts(TComSlice* pcSlice) {
  initSliceContexts(pcSlice->getSliceType(), pcSlice->getSliceQp(), pcSlice->getPPS()->getCabacInitPresentFlag(),
                    pcSlice->getCabacInitFlag());
}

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

void TDecSbac::load(const TDecSbac* pcSrc) {
  m_engine->copyEngineState(pcSrc->m_engine);
  copyContextsFrom(pcSrc);
}

void TDecSbac::copyContextsFrom(const TDecSbac* pcSrc) {
  std::copy(pcSrc->m_contextModels, pcSrc->m_contextModels + m_numContextModels, m_contextModels);
}

// ---------------------------------------------------------------------------------------
// Coding-unit and residual syntax: not built yet.

void TDecSbac::parseEndOfSliceSegmentFlag(uint32_t&) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseMvpFlag(int&) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseCuSkipFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseSkipIntraFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseCuTransquantBypassFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseSplitCuFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseMergeFlag(TComDataCU*, uint32_t, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseMergeIdx(TComDataCU*, uint32_t&) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseIvResPredWeightIdx(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseIlluCompFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseDepthDcOffsets(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseSdcFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseDbbpFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parsePartMode(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parsePredModeFlag(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseIntraLumaPredMode(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseIntraChromaPredMode(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseInterPredIdc(TComDataCU*, uint32_t&, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseRefIdx(TComDataCU*, int&, RefPicList) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseMvd(TComDataCU*, uint32_t, uint32_t, uint32_t, RefPicList) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseSplitTransformFlag(uint32_t&, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseCbf(TComDataCU*, uint32_t, TextType, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseRqtRootCbf(uint32_t&) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseCuQpDelta(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parsePcmSample(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseResidualCoding(TComDataCU*, TCoeff*, uint32_t, uint32_t, uint32_t, uint32_t, TextType) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
void TDecSbac::parseTransformSkipFlag(TComDataCU*, uint32_t, uint32_t, uint32_t, uint32_t, TextType) {
  ALWAYS_ASSERT_MSG(false, "not built yet");
}
