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
#include "TLibDecoder/TDecBinIf.h"

class TDecSbac {
public:
  TDecSbac();
  virtual ~TDecSbac() = default;
  // The context sets point into this object's own pool.
  TDecSbac(const TDecSbac&) = delete;
  TDecSbac& operator=(const TDecSbac&) = delete;

  // The arithmetic decoder, set by the owner (not owned).
  void setEngine(TDecBinIf* engine) { m_engine = engine; }
  TDecBinIf* getEngine() const { return m_engine; }

  // Stores the bitstream and attaches it to the engine.
  void setBitstream(TComInputBitstream* p) {
    m_pcBitstream = p;
    m_engine->attachBitstream(p);
  }
  TComInputBitstream* getBitstream() const { return m_pcBitstream; }

  // The init-value row of a slice: sliceType 0 (B) row 0, 1 (P) row 1, 2 (I) row 2; with
  // cabac_init_present_flag and cabac_init_flag both set, B and P exchange their rows. The
  // flag is never set for I slices; if it were, the run ends.
  static uint32_t getContextRow(int sliceType, bool cabacInitPresentFlag, bool cabacInitFlag);

  // Initialises every context set from the slice's row and SliceQpY and starts the engine.
  void initSliceContexts(int sliceType, int sliceQp, bool cabacInitPresentFlag, bool cabacInitFlag);
  // TComSlice form, to be added with the slice:
  //   void initSliceContexts(TComSlice* pcSlice) {
  //     initSliceContexts(pcSlice->getSliceType(), pcSlice->getSliceQp(),
  //                       pcSlice->getPPS()->getCabacInitPresentFlag(), pcSlice->getCabacInitFlag());
  //   }

  // Initialises every context set with the given row and QP (no engine action).
  void initContexts(uint32_t row, int qp);

  // At a tile start inside a single sub-stream: reads end_of_sub_stream_one_bit of the
  // previous tile, checks the stop pattern, re-initialises all contexts with row and qp and
  // restarts the engine at the next byte.
  void parseEndOfSubstream(uint32_t row, int qp);

  // Takes the other parser's engine registers and contexts.
  void load(const TDecSbac* pcSrc);
  // Takes the other parser's contexts only.
  void copyContextsFrom(const TDecSbac* pcSrc);

  uint32_t getNumContextModels() const { return m_numContextModels; }
  const TComCabacContext& getContextModel(uint32_t idx) const { return m_contextModels[idx]; }

private:
  TComInputBitstream* m_pcBitstream = nullptr;  // not owned
  TDecBinIf* m_engine = nullptr;                // not owned

  TComCabacContext m_contextModels[MAX_NUM_CTX_MOD];
  uint32_t m_numContextModels = 0;

  // One set per syntax element, in pool order (the construction order).
  TComCabacContextSet m_ctxSplitCuFlag;
  TComCabacContextSet m_ctxCuSkipFlag;
  TComCabacContextSet m_ctxSkipIntraFlag;   // depth intra skip flag
  TComCabacContextSet m_ctxSkipIntraMode;   // depth intra skip mode, first bin
  TComCabacContextSet m_ctxMergeFlag;
  TComCabacContextSet m_ctxMergeIdx;        // first bin
  TComCabacContextSet m_ctxIvResPredWeightIdx;
  TComCabacContextSet m_ctxIlluCompFlag;
  TComCabacContextSet m_ctxPartMode;        // context 3 serves the AMP bin
  TComCabacContextSet m_ctxPredModeFlag;
  TComCabacContextSet m_ctxPrevIntraLumaPredFlag;
  TComCabacContextSet m_ctxIntraChromaPredMode;  // first bin
  TComCabacContextSet m_ctxCuQpDeltaAbs;
  TComCabacContextSet m_ctxInterPredIdc;
  TComCabacContextSet m_ctxRefIdx;
  TComCabacContextSet m_ctxMvd;             // 0: abs_mvd_greater0_flag, 1: abs_mvd_greater1_flag
  TComCabacContextSet m_ctxCbf;             // row 0: cbf_luma, row 1: cbf_cb and cbf_cr
  TComCabacContextSet m_ctxSplitTransformFlag;
  TComCabacContextSet m_ctxRqtRootCbf;
  TComCabacContextSet m_ctxCodedSubBlockFlag;  // row 0: luma, row 1: chroma
  TComCabacContextSet m_ctxSigCoeffFlag;       // 27 luma, then 15 chroma
  TComCabacContextSet m_ctxLastSigCoeffXPrefix;  // row 0: luma, row 1: chroma
  TComCabacContextSet m_ctxLastSigCoeffYPrefix;  // row 0: luma, row 1: chroma
  TComCabacContextSet m_ctxGreater1Flag;         // 16 luma, then 8 chroma
  TComCabacContextSet m_ctxGreater2Flag;         // 4 luma, then 2 chroma
  TComCabacContextSet m_ctxMvpFlag;
  TComCabacContextSet m_ctxSaoMergeFlag;    // sao_merge_left_flag and sao_merge_up_flag
  TComCabacContextSet m_ctxSaoTypeIdx;      // first bin
  TComCabacContextSet m_ctxTransformSkipFlag;  // row 0: luma, row 1: chroma
  TComCabacContextSet m_ctxCuTransquantBypassFlag;
  TComCabacContextSet m_ctxDepthIntraMode;  // contour versus wedgelet
  TComCabacContextSet m_ctxDepthDcFlag;     // depth DC offsets present
  TComCabacContextSet m_ctxDepthDcAbs;      // DC offset magnitude, prefix bins
  TComCabacContextSet m_ctxNotDepthIntraFlag;  // depth intra mode absent
  TComCabacContextSet m_ctxSdcFlag;
  TComCabacContextSet m_ctxDbbpFlag;
};
