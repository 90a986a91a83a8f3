// Entropy-decoding front end of slice data: for every coding-unit syntax element it
// applies the presence conditions of coding_unit(), prediction_unit(), transform_tree()
// and transform_unit() (with the 3D-HEVC extensions), calls the parser in use, and
// derives what depends on other CU data: inherited coded-block flags, the quantisation
// group's cu_qp_delta position and the coefficient block offsets.
#pragma once

#include <cstdint>

#include "TLibCommon/TypeDef.h"
#include "TLibDecoder/TDecEntropyIf.h"

class TComDataCU;
class TComInputBitstream;
class TComSlice;

class TDecEntropy {
public:
  // ---- binding (no syntax) ----
  void setEntropyIf(TDecEntropyIf* entropyIf) { m_entropyIf = entropyIf; }
  TDecEntropyIf* getEntropyIf() const { return m_entropyIf; }
  void setBitstream(TComInputBitstream* bitstream) { m_entropyIf->setBitstream(bitstream); }
  void initSliceContexts(TComSlice* slice) { m_entropyIf->initSliceContexts(slice); }

  // ---- coding unit (the caller decides whether the element is present) ----
  void decodeSplitCuFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeCuSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeCuTransquantBypassFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodePredModeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeIntraLumaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeIntraChromaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeDbbpFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeEndOfSliceSegmentFlag(uint32_t& isLast);

  // ---- coding unit, with their own presence conditions ----
  // When the slice enables depth intra skip.
  void decodeSkipIntraFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeMergeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx);
  // Parses merge_idx and writes it for the PU.
  void decodeMergeIdx(TComDataCU* cu, uint32_t puIdx, uint32_t absPartIdx, uint32_t depth);
  void decodeIvResPredWeightIdx(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeIlluCompFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  // part_mode, then dbbp_flag where the slice and the shape allow it.
  void decodePartMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  void decodeSdcFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  // pcm_flag and the samples, when the SPS allows PCM at the CU's size.
  void decodePcmSample(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);
  // Inter CU: the prediction units; intra CU: the luma modes and, without SDC, the chroma
  // mode. workCu: the CU decoder's work CU of this depth (may be null while no motion
  // derivation uses it).
  void decodePredInfo(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, TComDataCU* workCu);
  void decodeCuQpDelta(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth);

  // ---- prediction unit ----
  void decodeInterPredIdc(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx);
  void decodeRefIdx(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx, RefPicList refList);
  void decodeMvd(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx, RefPicList refList);
  void decodeMvpFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx, RefPicList refList);

  // ---- residual ----
  // The depth DC offsets, rqt_root_cbf and the transform tree of a CU. codeDqp: still
  // true while the quantisation group waits for its cu_qp_delta; cleared when it is read.
  void decodeCoefficients(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t width, uint32_t height,
                          bool& codeDqp);

private:
  void xDecodePredictionUnits(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, TComDataCU* workCu);
  void xDecodeTransformTree(TComDataCU* cu, uint32_t offsetLuma, uint32_t offsetChroma, uint32_t absPartIdx,
                            uint32_t depth, uint32_t width, uint32_t height, uint32_t trDepth, bool& codeDqp,
                            uint32_t quadtreeTULog2MinSizeInCU);
  // Bi-prediction restriction of a PU: DBBP CUs and the 8x4 and 4x8 PUs of 8x8 CUs
  // predict from list 0 only.
  void xRestrictBiPrediction(TComDataCU* cu, uint32_t partIdx, uint32_t depth, uint32_t puIdx, int puWidth,
                             int puHeight);

  TDecEntropyIf* m_entropyIf = nullptr;  // not owned
  uint32_t m_cuPartIdx = 0;              // CU whose transform tree is being walked (cu_qp_delta is stored there)
  uint32_t m_chromaPartIdx = 0;          // first of four 4x4 luma blocks, which carries their chroma
  uint32_t m_chromaOffset = 0;           // chroma coefficient offset of that block
};
