#include "TDecCAVLC.h"

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComPTL.h"

TDecCavlc::TDecCavlc() = default;
TDecCavlc::~TDecCavlc() = default;

void TDecCavlc::initSliceContexts(TComSlice*) { ALWAYS_ASSERT(0); }

void TDecCavlc::parseSeqParameterSet(TComSPS*) { ALWAYS_ASSERT_MSG(false, "SPS parsing is not built yet"); }
void TDecCavlc::parsePicParameterSet(TComPPS*, const TComVPS*) { ALWAYS_ASSERT_MSG(false, "PPS parsing is not built yet"); }

void TDecCavlc::parseSliceSegmentHeader(TComSlice*, ParameterSetManagerDecoder*, int) {
  ALWAYS_ASSERT_MSG(false, "slice header parsing is not built yet");
}

void TDecCavlc::parseEndOfSliceSegmentFlag(uint32_t& isLast) {
  isLast = 0;
  const uint32_t n = m_pcBitstream->getNumBitsLeft();
  if (n == 0 || n > 8) return;
  const uint32_t bits = m_pcBitstream->peekBits(n);
  if (bits == (1u << (n - 1))) isLast = 1;
}

void TDecCavlc::parseMvpFlag(int&) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseCuSkipFlag(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseSkipIntraFlag(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseCuTransquantBypassFlag(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseSplitCuFlag(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseMergeFlag(TComDataCU*, uint32_t, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseMergeIdx(TComDataCU*, uint32_t&) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseIvResPredWeightIdx(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseIlluCompFlag(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseDepthDcOffsets(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseSdcFlag(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseDbbpFlag(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parsePartMode(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parsePredModeFlag(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseIntraLumaPredMode(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseIntraChromaPredMode(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseInterPredIdc(TComDataCU*, uint32_t&, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseRefIdx(TComDataCU*, int&, RefPicList) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseMvd(TComDataCU*, uint32_t, uint32_t, uint32_t, RefPicList) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseSplitTransformFlag(uint32_t&, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseCbf(TComDataCU*, uint32_t, TextType, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseRqtRootCbf(uint32_t&) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseCuQpDelta(TComDataCU*, uint32_t, uint32_t) {
  ALWAYS_ASSERT_MSG(false, "cu_qp_delta is read by the slice-data parser only");
}
void TDecCavlc::parsePcmSample(TComDataCU*, uint32_t, uint32_t) { ALWAYS_ASSERT(0); }
void TDecCavlc::parseResidualCoding(TComDataCU*, TCoeff*, uint32_t, uint32_t, uint32_t, uint32_t, TextType) {
  ALWAYS_ASSERT(0);
}
void TDecCavlc::parseTransformSkipFlag(TComDataCU*, uint32_t, uint32_t, uint32_t, uint32_t, TextType) {
  ALWAYS_ASSERT(0);
}

void TDecCavlc::parseProfileTierLevel(TComPTL*, bool, int) { ALWAYS_ASSERT_MSG(false, "not built yet"); }
void TDecCavlc::parseHrdParameters(TComHRD*, bool, uint32_t) { ALWAYS_ASSERT_MSG(false, "not built yet"); }
