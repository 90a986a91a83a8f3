// CABAC parser of slice data: the context variables of every syntax element, their
// initialisation per slice and tile, and the copies that save and restore a whole parser
// state for wavefront parallel processing and dependent slice segments.
//
// All contexts lie in one contiguous pool, handed out to one context set per syntax element
// in a fixed order, so saving or restoring a parser state is one block copy plus the three
// engine registers.
#pragma once

#include <cstdint>

#include "TLibCommon/ContextTables.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComCabacContext.h"
#include "TLibCommon/TComCabacContextSet.h"
#include "TLibCommon/TComSaoParams.h"
#include "TLibCommon/TypeDef.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecBinIf.h"
#include "TLibDecoder/TDecEntropyIf.h"

struct SaoCtuParams;

class TDecSbac : public TDecEntropyIf {
public:
  TDecSbac();
  ~TDecSbac() override = default;
  // The context sets point into this object's own pool.
  TDecSbac(const TDecSbac&) = delete;
  TDecSbac& operator=(const TDecSbac&) = delete;

  // The arithmetic decoder, set by the owner (not owned). A CABAC engine is called
  // without virtual calls on the hot path.
  void setEngine(TDecBinIf* engine) {
    m_engine = engine;
    m_cabac = engine != nullptr ? engine->getCabacEngine() : nullptr;
  }
  TDecBinIf* getEngine() const { return m_engine; }

  // Stores the bitstream and attaches it to the engine (which must be set first).
  void setBitstream(TComInputBitstream* p) override {
    m_pcBitstream = p;
    m_engine->attachBitstream(p);
  }
  TComInputBitstream* getBitstream() const { return m_pcBitstream; }

  // The init-value row of a slice: sliceType 0 (B) row 0, 1 (P) row 1, 2 (I) row 2; with
  // cabac_init_present_flag and cabac_init_flag both set, B and P exchange their rows. The
  // flag is never set for I slices; if it were, the run ends.
  static uint32_t getContextRow(SliceType sliceType, bool cabacInitPresentFlag, bool cabacInitFlag);

  // Initialises every context set from the slice's row and SliceQpY and starts the engine.
  void initSliceContexts(SliceType sliceType, int sliceQp, bool cabacInitPresentFlag, bool cabacInitFlag);
  // The same from the slice: its type, SliceQpY, its PPS's cabac_init_present_flag and its
  // cabac_init_flag.
  void initSliceContexts(TComSlice* pcSlice) override;

  // Initialises every context set with the given row and QP (no engine action).
  void initContexts(uint32_t row, int qp);

  // At a tile start inside a single sub-stream: reads end_of_sub_stream_one_bit of the
  // previous tile, checks the stop pattern, re-initialises all contexts with row and qp and
  // restarts the engine at the next byte.
  void parseEndOfSubstream(int initRow, int qp) override;

  // Takes the other parser's engine registers and contexts.
  void load(const TDecSbac* pcSrc);
  // Takes the other parser's contexts only.
  void copyContextsFrom(const TDecSbac* pcSrc);

  uint32_t getNumContextModels() const { return m_numContextModels; }
  const TComCabacContext& getContextModel(uint32_t idx) const { return m_contextModels[idx]; }

  // Header syntax belongs to the CAVLC reader: nothing to do here.
  void parseVideoParameterSet(TComVPS*) override {}
  void parseSeqParameterSet(TComSPS*) override {}
  void parsePicParameterSet(TComPPS*, const TComVPS*) override {}
  void parseSliceSegmentHeader(TComSlice*, ParameterSetManagerDecoder*, int) override {}

  // Coding-unit syntax (H.265 7.3.8.5 to 7.3.8.12 with the 3D-HEVC extensions): each
  // operation reads the bins of one syntax element and writes the decoded value into the
  // coding-unit store (or returns it). Every value that indexes a table is range-checked
  // where it is read; a violation ends the run.
  void parseEndOfSliceSegmentFlag(uint32_t& isLast) override;
  void parseMvpFlag(int& mvpIdx) override;
  void parseCuSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseSkipIntraFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseCuTransquantBypassFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseSplitCuFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseMergeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) override;
  void parseMergeIdx(TComDataCU* cu, uint32_t& mergeIndex) override;
  void parseIvResPredWeightIdx(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseIlluCompFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseDepthDcOffsets(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseSdcFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseDbbpFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parsePartMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parsePredModeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseIntraLumaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseIntraChromaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseInterPredIdc(TComDataCU* cu, uint32_t& interDir, uint32_t absPartIdx) override;
  void parseRefIdx(TComDataCU* cu, int& refIdx, RefPicList refList) override;
  void parseMvd(TComDataCU* cu, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth, RefPicList refList) override;
  void parseSplitTransformFlag(uint32_t& subdivFlag, uint32_t ctxInc) override;
  void parseCbf(TComDataCU* cu, uint32_t absPartIdx, TextType textType, uint32_t trDepth, uint32_t depth) override;
  void parseRqtRootCbf(uint32_t& qtRootCbf) override;
  void parseCuQpDelta(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parsePcmSample(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseResidualCoding(TComDataCU* cu, TCoeff* coeff, uint32_t absPartIdx, uint32_t width, uint32_t height,
                           uint32_t depth, TextType textType) override;
  void parseTransformSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t width, uint32_t height, uint32_t depth,
                              TextType textType) override;

  // sao() of one CTU (H.265 7.3.8.3) into its record: enabled per component (Y, Cb, Cr),
  // whether the left and the upper CTU are merge candidates, and the largest
  // sao_offset_abs per component.
  void parseSaoCtbParams(SaoCtuParams& params, const bool enabled[3], bool leftMergeAllowed, bool upMergeAllowed,
                         const int offsetBound[3]);
  // The same with the offset bounds (1 << (Min(bitDepth, 10) - 5)) - 1 of the bit depths
  // in the coding state.
  void parseSaoCtbParams(SaoCtuParams& rec, const bool enabled[NUM_SAO_COMPONENTS], bool leftMergeAllowed,
                         bool upMergeAllowed);

  // Longest bypass-coded unary prefix accepted (Exp-Golomb and Rice escapes): a prefix of
  // this many one bins ends the run, so that no shift reaches 32.
  static const uint32_t MAX_BYPASS_PREFIX_LENGTH = 32;
  // Largest coeff_abs_level_remaining: levels are 16-bit (H.265 CoeffMinY..CoeffMaxY).
  static const uint32_t MAX_COEFF_LEVEL_REMAINING = (1u << 15) - 1;
  // Largest depth DC offset magnitude (stored in 16 bits).
  static const uint32_t MAX_DEPTH_DC_OFFSET = (1u << 15) - 1;
  // Coefficients of a 4x4 group that carry coeff_abs_level_greater1_flag.
  static constexpr int C1_FLAG_NUMBER = 8;

private:
  static uint32_t xPartsAtDepth(const TComDataCU* cu, uint32_t depth);
  uint32_t xDecodeBin(TComCabacContext& ctx) {
    if (m_cabac != nullptr) return m_cabac->decodeBin(ctx);
    uint32_t bin = 0;
    m_engine->decodeDecision(bin, ctx);
    return bin;
  }
  uint32_t xDecodeBypassBin() {
    if (m_cabac != nullptr) return m_cabac->decodeBypassBin();
    uint32_t bin = 0;
    m_engine->decodeBypass(bin);
    return bin;
  }
  // numBins bypass bins, the first in the most significant position.
  uint32_t xDecodeBypassBins(uint32_t numBins) {
    if (m_cabac != nullptr) return m_cabac->decodeBypassBinString(numBins);
    uint32_t bins = 0;
    m_engine->decodeBypassBins(bins, numBins);
    return bins;
  }
  // Number of one bins before a zero bin, all bypass-coded, below MAX_BYPASS_PREFIX_LENGTH.
  uint32_t xReadBypassPrefix();
  // k-th order Exp-Golomb value in bypass bins (k <= 1).
  uint64_t xReadExGolombBypass(uint32_t k);
  // One component of mvd_coding() after its greater-0 and greater-1 flags.
  int xReadMvdComponent(uint32_t greater0, uint32_t greater1);
  // Depth intra mode syntax of one prediction unit; true when it carries a depth intra mode.
  bool xParseDepthIntraMode(TComDataCU* cu, uint32_t partIdx, uint32_t puDepth, uint32_t cuWidth, uint32_t puWidth);
  // The co-located texture CTU when the partition prediction condition holds, else null.
  const TComDataCU* xPartitionPredictionCu(const TComDataCU* cu) const;

  TComInputBitstream* m_pcBitstream = nullptr;  // not owned
  TDecBinIf* m_engine = nullptr;                // not owned
  TDecBinCABAC* m_cabac = nullptr;              // m_engine as a CABAC engine, or null

  TComCabacContext m_contextModels[MAX_NUM_CTX_MOD];
  uint32_t m_numContextModels = 0;

  // One set per syntax element, in pool order (the construction order).
  TComCabacContextSet m_ctxSplitCuFlag;
  TComCabacContextSet m_ctxCuSkipFlag;
  TComCabacContextSet m_ctxSkipIntraFlag;  // depth intra skip flag
  TComCabacContextSet m_ctxSkipIntraMode;  // depth intra skip mode, first bin
  TComCabacContextSet m_ctxMergeFlag;
  TComCabacContextSet m_ctxMergeIdx;  // first bin
  TComCabacContextSet m_ctxIvResPredWeightIdx;
  TComCabacContextSet m_ctxIlluCompFlag;
  TComCabacContextSet m_ctxPartMode;  // context 3 serves the AMP bin
  TComCabacContextSet m_ctxPredModeFlag;
  TComCabacContextSet m_ctxPrevIntraLumaPredFlag;
  TComCabacContextSet m_ctxIntraChromaPredMode;  // first bin
  TComCabacContextSet m_ctxCuQpDeltaAbs;
  TComCabacContextSet m_ctxInterPredIdc;
  TComCabacContextSet m_ctxRefIdx;
  TComCabacContextSet m_ctxMvd;  // 0: abs_mvd_greater0_flag, 1: abs_mvd_greater1_flag
  TComCabacContextSet m_ctxCbf;  // row 0: cbf_luma, row 1: cbf_cb and cbf_cr
  TComCabacContextSet m_ctxSplitTransformFlag;
  TComCabacContextSet m_ctxRqtRootCbf;
  TComCabacContextSet m_ctxCodedSubBlockFlag;    // row 0: luma, row 1: chroma
  TComCabacContextSet m_ctxSigCoeffFlag;         // 27 luma, then 15 chroma
  TComCabacContextSet m_ctxLastSigCoeffXPrefix;  // row 0: luma, row 1: chroma
  TComCabacContextSet m_ctxLastSigCoeffYPrefix;  // row 0: luma, row 1: chroma
  TComCabacContextSet m_ctxGreater1Flag;         // 16 luma, then 8 chroma
  TComCabacContextSet m_ctxGreater2Flag;         // 4 luma, then 2 chroma
  TComCabacContextSet m_ctxMvpFlag;
  TComCabacContextSet m_ctxSaoMergeFlag;       // sao_merge_left_flag and sao_merge_up_flag
  TComCabacContextSet m_ctxSaoTypeIdx;         // first bin
  TComCabacContextSet m_ctxTransformSkipFlag;  // row 0: luma, row 1: chroma
  TComCabacContextSet m_ctxCuTransquantBypassFlag;
  TComCabacContextSet m_ctxDepthIntraMode;     // contour versus wedgelet
  TComCabacContextSet m_ctxDepthDcFlag;        // depth DC offsets present
  TComCabacContextSet m_ctxDepthDcAbs;         // DC offset magnitude, prefix bins
  TComCabacContextSet m_ctxNotDepthIntraFlag;  // depth intra mode absent
  TComCabacContextSet m_ctxSdcFlag;
  TComCabacContextSet m_ctxDbbpFlag;
};
