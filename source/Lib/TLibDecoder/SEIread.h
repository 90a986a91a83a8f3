// Reading the sei_message()s of one prefix or suffix SEI NAL unit (H.265 7.3.5, D.2, F.14).
#pragma once

#include <cstdint>
#include <memory>

#include "TLibCommon/SEI.h"
#include "TLibDecoder/SyntaxElementParser.h"

class TComInputBitstream;
class TComSPS;
class TComVUI;

class SEIReader : public SyntaxElementParser {
public:
  SEIReader() = default;
  ~SEIReader() override = default;

  // Reads every message of the SEI RBSP in bs (positioned after the NAL unit header)
  // and appends the created messages to seis, which owns them. nalUnitType 39 (prefix)
  // selects the prefix payload table, any other value the suffix table. sps is the
  // active SPS of the unit's layer, or null before its first activation; the timing
  // messages need it and are skipped without it.
  void parseSeiMessages(TComInputBitstream* bs, SEIMessages& seis, int nalUnitType, const TComSPS* sps);
  // Same, with the active SPS given by its VUI (null: no SPS active) and its picture
  // size in CTBs (which bounds the decoding-unit count of picture timing).
  void parseSeiMessages(TComInputBitstream* bs, SEIMessages& seis, int nalUnitType, const TComVUI* vui,
                        uint32_t picSizeInCtbsY);

private:
  void xReadSeiMessage(SEIMessages& seis, int nalUnitType, int nestingLevel);
  // The message of a prefix or suffix SEI payload of the given type and size; null for a
  // type this reader does not parse (or cannot without an active SPS).
  std::unique_ptr<SEI> xParsePrefixPayload(int type, uint32_t size, int nestingLevel);
  std::unique_ptr<SEI> xParseSuffixPayload(int type, uint32_t size);

  void xParseSEIBufferingPeriod(SEIBufferingPeriod& sei);
  void xParseSEIPictureTiming(SEIPictureTiming& sei);
  void xParseSEIuserDataUnregistered(SEIuserDataUnregistered& sei, uint32_t payloadSize);
  void xParseSEIRecoveryPoint(SEIRecoveryPoint& sei);
  void xParseSEIToneMappingInfo(SEIToneMappingInfo& sei);
  void xParseSEIFramePacking(SEIFramePacking& sei);
  void xParseSEIDisplayOrientation(SEIDisplayOrientation& sei);
  void xParseSEISOPDescription(SEISOPDescription& sei);
  void xParseSEIActiveParameterSets(SEIActiveParameterSets& sei);
  void xParseSEIDecodingUnitInfo(SEIDecodingUnitInfo& sei);
  void xParseSEITemporalLevel0Index(SEITemporalLevel0Index& sei);
  void xParseSEIDecodedPictureHash(SEIDecodedPictureHash& sei);
  void xParseSEIScalableNesting(SEIScalableNesting& sei, int nestingLevel);
  void xParseSEIGradualDecodingRefreshInfo(SEIGradualDecodingRefreshInfo& sei);
  void xParseSEISubBitstreamProperty(SEISubBitstreamProperty& sei);

  // payload_bit_equal_to_one and the payload_bit_equal_to_zero bits up to the byte
  // boundary, when the payload syntax did not end on one.
  void xParseByteAlignment();
  // True when the payload holds more than its trailing alignment pattern from the
  // current position on (payload_extension_present()).
  bool xPayloadExtensionPresent() const;

  const TComVUI* m_vui = nullptr;  // of the active SPS; null when none is active
  uint32_t m_picSizeInCtbsY = 0;
};
