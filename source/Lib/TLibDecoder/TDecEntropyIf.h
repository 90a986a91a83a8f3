// Entropy-decoder interface: implemented by the CAVLC header reader and by the CABAC
// slice-data parser. The header reader implements the header operations; the CABAC
// parser the coding-unit operations.
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TypeDef.h"

// Defines the abstract boundary between code that wants syntax elements and the parser that
// extracts them from the bits. Data comes back in two ways: small values through reference
// parameters, and coding-unit properties written straight into the CU at absPartIdx and depth.
// Control follows a fixed order, visible in TDecGop::xDecodeSliceData: the parser is chosen, given
// its bitstream, and has its slice contexts initialised before any slice data is read. After that
// the calls must follow the order of the syntax in the stream, since each one consumes bits.
class TComInputBitstream;
class TComVPS;
class TComSPS;
class TComPPS;
class TComSlice;
class TComDataCU;
class ParameterSetManagerDecoder;

// The operations are pure virtual, so a concrete parser has to define them all, including those
// for the half of the syntax it does not read.
class TDecEntropyIf {
public:
  // Called after setBitstream, because the CABAC parser also starts its arithmetic engine here.
  virtual void initSliceContexts(TComSlice* slice) = 0;
  virtual void setBitstream(TComInputBitstream* bitstream) = 0;
  virtual void parseVideoParameterSet(TComVPS* vps) = 0;
  virtual void parseSeqParameterSet(TComSPS* sps) = 0;
  // vps: the VPS with id 0 (may be null; needed only by the 3D extension).
  virtual void parsePicParameterSet(TComPPS* pps, const TComVPS* vps) = 0;
  virtual void parseSliceSegmentHeader(TComSlice* slice, ParameterSetManagerDecoder* parameterSetManager,
                                       int targetOlsIdx) = 0;
  // When isLast comes back non-zero, the CABAC parser has already closed its arithmetic engine, so
  // no further element can be read from that sub-stream.
  virtual void parseEndOfSliceSegmentFlag(uint32_t& isLast) = 0;
  virtual void parseMvpFlag(int& mvpIdx) = 0;
  virtual void parseCuSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseSkipIntraFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseCuTransquantBypassFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseSplitCuFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseMergeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) = 0;
  // The CABAC parser only returns the index and takes the candidate limit from the CU's slice;
  // storing it is left to the caller.
  virtual void parseMergeIdx(TComDataCU* cu, uint32_t& mergeIndex) = 0;
  virtual void parseIvResPredWeightIdx(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseIlluCompFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseDepthDcOffsets(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseSdcFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseDbbpFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parsePartMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parsePredModeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseIntraLumaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseIntraChromaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseInterPredIdc(TComDataCU* cu, uint32_t& interDir, uint32_t absPartIdx) = 0;
  virtual void parseRefIdx(TComDataCU* cu, int& refIdx, RefPicList refList) = 0;
  virtual void parseMvd(TComDataCU* cu, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth, RefPicList refList) = 0;
  virtual void parseSplitTransformFlag(uint32_t& subdivFlag, uint32_t ctxInc) = 0;
  // The CABAC parser stores the flag at bit trDepth of the CU's CBF value, so the levels of the
  // transform tree share one value.
  virtual void parseCbf(TComDataCU* cu, uint32_t absPartIdx, TextType textType, uint32_t trDepth, uint32_t depth) = 0;
  virtual void parseRqtRootCbf(uint32_t& qtRootCbf) = 0;
  virtual void parseCuQpDelta(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parsePcmSample(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) = 0;
  virtual void parseResidualCoding(TComDataCU* cu, TCoeff* coeff, uint32_t absPartIdx, uint32_t width, uint32_t height,
                                   uint32_t depth, TextType textType) = 0;
  virtual void parseTransformSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t width, uint32_t height,
                                      uint32_t depth, TextType textType) = 0;
  // Tile start inside a slice decoded as one sub-stream: initRow is the context row of
  // the slice type, qp the slice QP.
  virtual void parseEndOfSubstream(int initRow, int qp) = 0;
  // Virtual, so that deleting a parser through this interface runs the parser's own destructor.
  virtual ~TDecEntropyIf() = default;
};
