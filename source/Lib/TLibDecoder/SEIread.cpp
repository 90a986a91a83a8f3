/*
 * Decodes the SEI messages of one NAL unit from a bit reader into message objects.
 * parseSeiMessages keeps the reader, the VUI and the picture size in members, then loops over
 * xReadSeiMessage, which reads type and size, splits off the payload and points m_pcBitstream at
 * it while a payload parser runs. The parsers thus depend on members set by their callers.
 * Scalable nesting calls back into xReadSeiMessage one level down. Coded counts are checked before
 * they size a buffer or index an array, and a failed check abandons the parse.
 */
#include "TLibDecoder/SEIread.h"

#include <cstdio>
#include <memory>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComVUI.h"
#include "TLibCommon/TypeDef.h"

namespace {
// Length of a syntax element that holds a value of bitDepth bits, rounded up to whole bytes.
uint32_t roundedUpBits(uint32_t bitDepth) {
  // A depth of 10 gives 16 bits, while 8 stays at 8.
  return ((bitDepth + 7) >> 3) << 3;
}
}  // namespace

void SEIReader::parseSeiMessages(TComInputBitstream* bs, SEIMessages& seis, int nalUnitType, const TComSPS* sps) {
  // Without an SPS there is no VUI and no picture size. Buffering period, picture timing and
  // decoding unit messages are then dropped with a warning, while the other types still parse.
  if (!sps) {
    parseSeiMessages(bs, seis, nalUnitType, nullptr, 0);
    return;
  }
  const uint32_t ctbW = sps->getMaxCUWidth();
  const uint32_t ctbH = sps->getMaxCUHeight();
  uint64_t picSizeInCtbsY = 0;  // 0: unknown, no bound from the picture size
  if (ctbW && ctbH) {
    // Both divisions round up, since a partly covered CTB at the right or bottom edge counts as a
    // whole one: 1920x1080 with 64x64 CTBs gives 30 * 17 = 510. The 64-bit arithmetic keeps the
    // sums and the product from wrapping.
    picSizeInCtbsY = ((static_cast<uint64_t>(sps->getPicWidthInLumaSamples()) + ctbW - 1) / ctbW) *
                     ((static_cast<uint64_t>(sps->getPicHeightInLumaSamples()) + ctbH - 1) / ctbH);
  }
  // A count that does not fit the 32-bit parameter is treated as unknown, because a truncated one
  // would give a wrong bound.
  if (picSizeInCtbsY > 0xffffffffu) picSizeInCtbsY = 0;
  parseSeiMessages(bs, seis, nalUnitType, sps->getVuiParameters(), static_cast<uint32_t>(picSizeInCtbsY));
}

void SEIReader::parseSeiMessages(TComInputBitstream* bs, SEIMessages& seis, int nalUnitType, const TComVUI* vui,
                                 uint32_t picSizeInCtbsY) {
  ALWAYS_ASSERT(bs != nullptr);
  m_pcBitstream = bs;
  m_vui = vui;
  m_picSizeInCtbsY = picSizeInCtbsY;

  // Type and size are coded as whole bytes, so the reader must start on a byte boundary.
  ALWAYS_ASSERT(!m_pcBitstream->getNumBitsUntilByteAligned());
  // A message takes at least two bytes, one for its type and one for its size. More than 8 bits
  // left therefore means another message follows, and a single remaining byte must be the trailing
  // bits. The first message is read without this test, so a NAL unit with no message fails in
  // xReadSeiMessage.
  do {
    xReadSeiMessage(seis, nalUnitType, 0);
    // sei_message() always ends on a byte boundary: the payload is skipped whole.
    ALWAYS_ASSERT(!m_pcBitstream->getNumBitsUntilByteAligned());
  } while (m_pcBitstream->getNumBitsLeft() > 8);

  ALWAYS_ASSERT_DATA_LEFT(m_pcBitstream->getNumBitsLeft() == 8, "the SEI NAL unit ends without rbsp_trailing_bits");
  uint32_t rbspTrailingBits = 0;
  readCode(8, rbspTrailingBits);
  // 0x80 is the stop bit followed by seven zero bits, the only form the trailing bits can take
  // from a byte boundary.
  ALWAYS_ASSERT(rbspTrailingBits == 0x80);
}

void SEIReader::xReadSeiMessage(SEIMessages& seis, int nalUnitType, int nestingLevel) {
  uint64_t payloadType = 0;
  uint32_t byte = 0;
  // Each 0xFF byte adds 255 and announces another byte; the first other byte ends the number. FF
  // 05 gives 255 + 5 = 260. The sum is 64 bits wide so that a long run of FF bytes cannot wrap it.
  do {
    ALWAYS_ASSERT_DATA_LEFT(m_pcBitstream->getNumBitsLeft() >= 8, "SEI payloadType runs past the end of the NAL unit");
    readCode(8, byte);
    payloadType += byte;
  } while (byte == 0xFF);

  // The size uses the same coding as the type and counts payload bytes. Zero is possible and gives
  // an empty payload.
  uint64_t payloadSize = 0;
  do {
    ALWAYS_ASSERT_DATA_LEFT(m_pcBitstream->getNumBitsLeft() >= 8, "SEI payloadSize runs past the end of the NAL unit");
    readCode(8, byte);
    payloadSize += byte;
  } while (byte == 0xFF);

  // The comparison is made in 64 bits. Once it holds, the size in bits fits the 32-bit counter of
  // the reader, so the narrowing cast and size * 8 below lose nothing.
  ALWAYS_ASSERT_DATA_LEFT(payloadSize * 8 <= m_pcBitstream->getNumBitsLeft(),
                          "SEI payloadSize %llu (payloadType %llu) exceeds the %u bytes left in the NAL unit",
                          static_cast<unsigned long long>(payloadSize), static_cast<unsigned long long>(payloadType),
                          m_pcBitstream->getNumBitsLeft() / 8);
  // The type is handed on as an int, so larger values are refused here instead of turning negative
  // in the cast.
  ALWAYS_ASSERT_MSG(payloadType <= 0x7fffffff, "SEI payloadType %llu out of range",
                    static_cast<unsigned long long>(payloadType));
  const int type = static_cast<int>(payloadType);
  const uint32_t size = static_cast<uint32_t>(payloadSize);

  // The payload is read from a reader of its own, so that the main stream advances by
  // exactly payloadSize bytes whatever the payload parser consumes.
  std::unique_ptr<TComInputBitstream> payload = m_pcBitstream->splitSubstream(size * 8);
  // Each call saves the reader it was entered with and restores it at the end. For a nested
  // message that is the payload reader of the enclosing nesting message, so the outer parser goes
  // on just behind the nested one.
  TComInputBitstream* mainStream = m_pcBitstream;
  m_pcBitstream = payload.get();

  // Owned here until the message is complete: a failed check inside its payload unwinds.
  std::unique_ptr<SEI> sei = nalUnitType == NAL_UNIT_PREFIX_SEI ? xParsePrefixPayload(type, size, nestingLevel)
                                                                : xParseSuffixPayload(type, size);
  // A null result means the message was skipped: its type is unknown, or it needs a VUI that is
  // not there. The main stream has already moved past the payload, so the next message can be
  // read.
  if (sei) seis.push_back(std::move(sei));

  // Whatever the payload parser left (reserved_payload_extension_data and the final
  // payload_bit_equal_to_one / _zero pattern) is ignored with the payload reader.
  m_pcBitstream = mainStream;
}

namespace {

// A new message of type T, its payload read by parse.
template <typename T, typename F>
std::unique_ptr<SEI> parsed(F parse) {
  auto message = std::make_unique<T>();
  parse(*message);
  return message;
}

}  // namespace

// Chooses the parser by payload type and returns the filled message, or null for one that is
// ignored. nestingLevel matters only to scalable nesting, which uses it to refuse a second level.
std::unique_ptr<SEI> SEIReader::xParsePrefixPayload(int type, uint32_t size, int nestingLevel) {
  switch (type) {
    case SEI::BUFFERING_PERIOD:
      // The widths of several fields in this message come from the HRD parameters in the VUI.
      // Without them the payload cannot be divided into fields. The same holds for picture timing
      // and decoding unit information below.
      if (m_vui) return parsed<SEIBufferingPeriod>([&](auto& m) { xParseSEIBufferingPeriod(m); });
      printf("Warning: Found Buffering period SEI message, but no active SPS is available. Ignoring.");
      return nullptr;
    case SEI::PICTURE_TIMING:
      if (m_vui) return parsed<SEIPictureTiming>([&](auto& m) { xParseSEIPictureTiming(m); });
      printf("Warning: Found Picture timing SEI message, but no active SPS is available. Ignoring.");
      return nullptr;
    case SEI::USER_DATA_UNREGISTERED:
      // The payload carries no length for the user data, so it has to be derived from the payload
      // size.
      return parsed<SEIuserDataUnregistered>([&](auto& m) { xParseSEIuserDataUnregistered(m, size); });
    case SEI::RECOVERY_POINT:
      return parsed<SEIRecoveryPoint>([&](auto& m) { xParseSEIRecoveryPoint(m); });
    case SEI::TONE_MAPPING_INFO:
      return parsed<SEIToneMappingInfo>([&](auto& m) { xParseSEIToneMappingInfo(m); });
    case SEI::FRAME_PACKING:
      return parsed<SEIFramePacking>([&](auto& m) { xParseSEIFramePacking(m); });
    case SEI::DISPLAY_ORIENTATION:
      return parsed<SEIDisplayOrientation>([&](auto& m) { xParseSEIDisplayOrientation(m); });
    case SEI::SOP_DESCRIPTION:
      return parsed<SEISOPDescription>([&](auto& m) { xParseSEISOPDescription(m); });
    case SEI::ACTIVE_PARAMETER_SETS:
      return parsed<SEIActiveParameterSets>([&](auto& m) { xParseSEIActiveParameterSets(m); });
    case SEI::DECODING_UNIT_INFO:
      if (m_vui) return parsed<SEIDecodingUnitInfo>([&](auto& m) { xParseSEIDecodingUnitInfo(m); });
      printf("Warning: Found Decoding unit SEI message, but no active SPS is available. Ignoring.");
      return nullptr;
    case SEI::TEMPORAL_LEVEL0_INDEX:
      return parsed<SEITemporalLevel0Index>([&](auto& m) { xParseSEITemporalLevel0Index(m); });
    case SEI::SCALABLE_NESTING:
      return parsed<SEIScalableNesting>([&](auto& m) { xParseSEIScalableNesting(m, nestingLevel); });
    case SEI::REGION_REFRESH_INFO:
      return parsed<SEIGradualDecodingRefreshInfo>([&](auto& m) { xParseSEIGradualDecodingRefreshInfo(m); });
    case SEI::SUB_BITSTREAM_PROPERTY:
      return parsed<SEISubBitstreamProperty>([&](auto& m) { xParseSEISubBitstreamProperty(m); });
    default:
      printf("Unknown prefix SEI message (payloadType = %d) was found!\n", type);
      return nullptr;
  }
}

// Every NAL unit type other than NAL_UNIT_PREFIX_SEI ends up here. No message in this table
// depends on the VUI.
std::unique_ptr<SEI> SEIReader::xParseSuffixPayload(int type, uint32_t size) {
  switch (type) {
    case SEI::USER_DATA_UNREGISTERED:
      return parsed<SEIuserDataUnregistered>([&](auto& m) { xParseSEIuserDataUnregistered(m, size); });
    case SEI::DECODED_PICTURE_HASH:
      return parsed<SEIDecodedPictureHash>([&](auto& m) { xParseSEIDecodedPictureHash(m); });
    default:
      printf("Unknown suffix SEI message (payloadType = %d) was found!\n", type);
      return nullptr;
  }
}

// Reads the pattern that fills the last payload byte: a 1 bit, then zeros. With 3 bits of a byte
// used, it expects a 1 and four zeros. On a byte boundary there is no pattern and nothing is read.
// A mismatch usually means that the fields before it were read with wrong widths.
void SEIReader::xParseByteAlignment() {
  uint32_t code = 0;
  if (m_pcBitstream->getNumBitsUntilByteAligned() == 0) return;
  readFlag(code);
  ALWAYS_ASSERT(code == 1);
  while (m_pcBitstream->getNumBitsUntilByteAligned() != 0) {
    readFlag(code);
    ALWAYS_ASSERT(code == 0);
  }
}

bool SEIReader::xPayloadExtensionPresent() const {
  // The payload ends with payload_bit_equal_to_one and zero bits: the last 1 bit of the
  // payload is that bit unless the syntax ended byte-aligned with nothing after it.
  const std::vector<uint8_t>& bytes = m_pcBitstream->getFifo();
  // Searches backwards for the last non-zero byte and turns its lowest set bit into a position
  // counted from the start of the payload. For a single byte 0xA8 (10101000) there are 3 trailing
  // zeros, so the position is 4, and an extension is present while fewer than 4 bits have been
  // read. An empty or all-zero payload yields false.
  for (size_t k = bytes.size(); k-- > 0;) {
    const uint8_t b = bytes[k];
    if (b == 0) continue;
    int trailingZeros = 0;
    while (((b >> trailingZeros) & 1) == 0) trailingZeros++;
    const uint64_t lastOneBitPos = 8 * static_cast<uint64_t>(k) + (7 - trailingZeros);
    return m_pcBitstream->getNumBitsRead() < lastOneBitPos;
  }
  return false;
}

void SEIReader::xParseSEIBufferingPeriod(SEIBufferingPeriod& sei) {
  const TComHRD* hrd = m_vui->getHrdParameters();
  uint32_t code = 0;

  readUe(code);
  ALWAYS_ASSERT_MSG(code <= 15, "bp_seq_parameter_set_id %u outside 0..15", code);
  sei.m_bpSeqParameterSetId = code;
  // The flag is coded only when sub-picture CPB parameters are absent; otherwise it keeps the
  // value the message was created with.
  if (!hrd->getSubPicCpbParamsPresentFlag()) {
    readFlag(code);
    sei.m_rapCpbParamsPresentFlag = code != 0;
  }
  if (sei.m_rapCpbParamsPresentFlag) {
    // The HRD stores field lengths minus one, so each read adds the one back. Using another length
    // field here would shift everything read afterwards.
    readCode(hrd->getCpbRemovalDelayLengthMinus1() + 1, code);
    sei.m_cpbDelayOffset = code;
    readCode(hrd->getDpbOutputDelayLengthMinus1() + 1, code);
    sei.m_dpbDelayOffset = code;
  }
  readFlag(code);
  sei.m_concatenationFlag = code != 0;
  readCode(hrd->getCpbRemovalDelayLengthMinus1() + 1, code);
  // The stream codes this delta minus one; the message stores the actual value.
  sei.m_auCpbRemovalDelayDelta = code + 1;

  const uint32_t cpbCntMinus1 = hrd->getCpbCntMinus1(0);
  // The count is the last index into the delay arrays filled below, so it is bounded before the
  // loops start.
  ALWAYS_ASSERT_MSG(cpbCntMinus1 < MAX_CPB_CNT, "cpb_cnt_minus1 %u outside 0..31", cpbCntMinus1);
  const uint32_t len = hrd->getInitialCpbRemovalDelayLengthMinus1() + 1;
  // The NAL values come first in the stream, then the VCL values, each block only if its HRD
  // parameters are present. The second array index tells them apart: 0 for NAL, 1 for VCL.
  for (int nalOrVcl = 0; nalOrVcl < 2; nalOrVcl++) {
    const bool present = nalOrVcl == 0 ? hrd->getNalHrdParametersPresentFlag() : hrd->getVclHrdParametersPresentFlag();
    if (!present) continue;
    for (uint32_t i = 0; i <= cpbCntMinus1; i++) {
      readCode(len, code);
      sei.m_initialCpbRemovalDelay[i][nalOrVcl] = code;
      readCode(len, code);
      sei.m_initialCpbRemovalDelayOffset[i][nalOrVcl] = code;
      // The alternative delays follow each pair directly, so this condition has to match the
      // stream for every entry, or the next entry is read from the wrong bits.
      if (hrd->getSubPicCpbParamsPresentFlag() || sei.m_rapCpbParamsPresentFlag) {
        readCode(len, code);
        sei.m_initialAltCpbRemovalDelay[i][nalOrVcl] = code;
        readCode(len, code);
        sei.m_initialAltCpbRemovalDelayOffset[i][nalOrVcl] = code;
      }
    }
  }
  // use_alt_cpb_params_flag (H.265 v2 and later) sits in the payload extension, before
  // the alignment pattern; extension data beyond it is reserved and ignored.
  if (xPayloadExtensionPresent()) {
    readFlag(code);
    sei.m_useAltCpbParamsFlag = code != 0;
    // Bits still ahead of the final 1 bit belong to reserved extension data. The alignment check
    // would read them as padding and fail, so parsing ends here and the rest goes away with the
    // payload reader.
    if (xPayloadExtensionPresent()) return;
  }
  xParseByteAlignment();
}

void SEIReader::xParseSEIPictureTiming(SEIPictureTiming& sei) {
  const TComHRD* hrd = m_vui->getHrdParameters();
  uint32_t code = 0;

  // These fields do not depend on the HRD parameters, only on their own VUI flag.
  if (m_vui->getFrameFieldInfoPresentFlag()) {
    readCode(4, code);
    sei.m_picStruct = code;
    readCode(2, code);
    sei.m_sourceScanType = code;
    readFlag(code);
    sei.m_duplicateFlag = code != 0;
  }

  // The delays are coded if either kind of HRD is present. With neither, the message ends after
  // the frame and field information.
  if (hrd->getNalHrdParametersPresentFlag() || hrd->getVclHrdParametersPresentFlag()) {
    readCode(hrd->getCpbRemovalDelayLengthMinus1() + 1, code);
    sei.m_auCpbRemovalDelay = code + 1;
    readCode(hrd->getDpbOutputDelayLengthMinus1() + 1, code);
    sei.m_picDpbOutputDelay = code;
    if (hrd->getSubPicCpbParamsPresentFlag()) {
      readCode(hrd->getDpbOutputDelayDuLengthMinus1() + 1, code);
      sei.m_picDpbOutputDuDelay = code;
    }
    if (hrd->getSubPicCpbParamsPresentFlag() && hrd->getSubPicCpbParamsInPicTimingSEIFlag()) {
      readUe(code);
      // H.265 range 0..PicSizeInCtbsY - 1; every unit also takes at least one bit.
      ALWAYS_ASSERT_MSG(code < m_picSizeInCtbsY || m_picSizeInCtbsY == 0,
                        "num_decoding_units_minus1 %u exceeds the %u CTBs of the picture", code, m_picSizeInCtbsY);
      // The count of units is code + 1, and each takes at least the one bit of its shortest NALU
      // count. This limits the two vectors below to the payload size even when the picture size is
      // unknown.
      ALWAYS_ASSERT_MSG(code < m_pcBitstream->getNumBitsLeft(),
                        "num_decoding_units_minus1 %u exceeds what the payload can hold", code);
      sei.m_numDecodingUnitsMinus1 = code;
      readFlag(code);
      sei.m_duCommonCpbRemovalDelayFlag = code != 0;
      const uint32_t incLen = hrd->getDuCpbRemovalDelayLengthMinus1() + 1;
      if (sei.m_duCommonCpbRemovalDelayFlag) {
        readCode(incLen, code);
        sei.m_duCommonCpbRemovalDelayMinus1 = code;
      }
      // Entries that are not coded one by one stay 0: the delays of all units when a common delay
      // is used, and otherwise that of the last unit.
      sei.m_numNalusInDuMinus1.assign(sei.m_numDecodingUnitsMinus1 + 1, 0);
      sei.m_duCpbRemovalDelayMinus1.assign(sei.m_numDecodingUnitsMinus1 + 1, 0);
      for (uint32_t i = 0; i <= sei.m_numDecodingUnitsMinus1; i++) {
        readUe(code);
        sei.m_numNalusInDuMinus1[i] = code;
        // The last unit has no delay increment in the stream. With m_numDecodingUnitsMinus1 equal
        // to 3, four NALU counts are read but only three delays.
        if (!sei.m_duCommonCpbRemovalDelayFlag && i < sei.m_numDecodingUnitsMinus1) {
          readCode(incLen, code);
          sei.m_duCpbRemovalDelayMinus1[i] = code;
        }
      }
    }
  }
  xParseByteAlignment();
}

void SEIReader::xParseSEIuserDataUnregistered(SEIuserDataUnregistered& sei, uint32_t payloadSize) {
  // The 16-byte UUID is mandatory. Without this check the subtraction below would wrap to a huge
  // length for a shorter payload.
  ALWAYS_ASSERT(payloadSize >= 16);
  uint32_t code = 0;
  for (int i = 0; i < 16; i++) {
    readCode(8, code);
    sei.m_uuid_iso_iec_11578[i] = static_cast<uint8_t>(code);
  }
  // A payload of 20 bytes leaves 4 bytes of user data; one of exactly 16 leaves an empty vector.
  sei.m_userDataLength = payloadSize - 16;
  sei.m_userData.resize(sei.m_userDataLength);
  for (uint32_t i = 0; i < sei.m_userDataLength; i++) {
    readCode(8, code);
    sei.m_userData[i] = static_cast<uint8_t>(code);
  }
}

void SEIReader::xParseSEIRecoveryPoint(SEIRecoveryPoint& sei) {
  int iCode = 0;
  uint32_t code = 0;
  // The count is a signed code, since the recovery point may come before the current picture in
  // output order.
  readSe(iCode);
  sei.m_recoveryPocCnt = iCode;
  readFlag(code);
  sei.m_exactMatchingFlag = code != 0;
  readFlag(code);
  sei.m_brokenLinkFlag = code != 0;
  xParseByteAlignment();
}

void SEIReader::xParseSEIToneMappingInfo(SEIToneMappingInfo& sei) {
  uint32_t code = 0;
  readUe(code);
  sei.m_toneMapId = code;
  readFlag(code);
  sei.m_toneMapCancelFlag = code != 0;
  // A cancel message ends after this flag, so the remaining fields keep their initial values and
  // carry no information.
  if (!sei.m_toneMapCancelFlag) {
    readFlag(code);
    sei.m_toneMapPersistenceFlag = code != 0;
    readCode(8, code);
    // The depth is used below as a shift count and to derive field widths, so it is checked before
    // it is stored.
    ALWAYS_ASSERT_MSG(code >= 8 && code <= 14, "coded_data_bit_depth %u outside 8..14", code);
    sei.m_codedDataBitDepth = code;
    readCode(8, code);
    ALWAYS_ASSERT_MSG(code >= 1 && code <= 16, "target_bit_depth %u outside 1..16", code);
    sei.m_targetBitDepth = code;
    readUe(code);
    sei.m_modelId = code;
    switch (sei.m_modelId) {
      case 0:
        readCode(32, code);
        sei.m_minValue = code;
        readCode(32, code);
        sei.m_maxValue = code;
        break;
      case 1:
        readCode(32, code);
        sei.m_sigmoidMidpoint = code;
        readCode(32, code);
        sei.m_sigmoidWidth = code;
        break;
      case 2: {
        // A table has one entry for each target value. With a target depth of 8 and a coded depth
        // of 10, that is 256 entries of 16 bits, so the payload must still hold 4096 bits.
        const uint32_t num = 1u << sei.m_targetBitDepth;
        const uint32_t len = roundedUpBits(sei.m_codedDataBitDepth);
        ALWAYS_ASSERT_MSG(static_cast<uint64_t>(num) * len <= m_pcBitstream->getNumBitsLeft(),
                          "start_of_coded_interval: %u values do not fit the payload", num);
        sei.m_startOfCodedInterval.resize(num + 1);
        for (uint32_t i = 0; i < num; i++) {
          readCode(len, code);
          sei.m_startOfCodedInterval[i] = static_cast<int>(code);
        }
        // The extra last entry is not coded. It closes the final interval at one past the largest
        // coded value, 1024 for a depth of 10, so that interval i can be taken as entries i to i +
        // 1.
        sei.m_startOfCodedInterval[num] = 1 << sei.m_codedDataBitDepth;
        break;
      }
      case 3: {
        readCode(16, code);
        sei.m_numPivots = code;
        // Each pivot is a pair whose halves can differ in width: depths of 10 and 8 give 16 + 8 =
        // 24 bits. The total is checked before the vectors are sized.
        const uint32_t codedLen = roundedUpBits(sei.m_codedDataBitDepth);
        const uint32_t targetLen = roundedUpBits(sei.m_targetBitDepth);
        ALWAYS_ASSERT_MSG(
            static_cast<uint64_t>(sei.m_numPivots) * (codedLen + targetLen) <= m_pcBitstream->getNumBitsLeft(),
            "num_pivots %u does not fit the payload", sei.m_numPivots);
        sei.m_codedPivotValue.resize(sei.m_numPivots);
        sei.m_targetPivotValue.resize(sei.m_numPivots);
        for (uint32_t i = 0; i < sei.m_numPivots; i++) {
          readCode(codedLen, code);
          sei.m_codedPivotValue[i] = static_cast<int>(code);
          readCode(targetLen, code);
          sei.m_targetPivotValue[i] = static_cast<int>(code);
        }
        break;
      }
      case 4:
        readCode(8, code);
        sei.m_cameraIsoSpeedIdc = code;
        // The value 255 says that an explicit 32-bit number follows; other values stand alone. The
        // exposure index below works the same way.
        if (sei.m_cameraIsoSpeedIdc == 255) {
          readCode(32, code);
          sei.m_cameraIsoSpeedValue = code;
        }
        readCode(8, code);
        sei.m_exposureIndexIdc = code;
        if (sei.m_exposureIndexIdc == 255) {
          readCode(32, code);
          sei.m_exposureIndexValue = code;
        }
        readFlag(code);
        sei.m_exposureCompensationValueSignFlag = code != 0;
        readCode(16, code);
        sei.m_exposureCompensationValueNumerator = code;
        readCode(16, code);
        sei.m_exposureCompensationValueDenomIdc = code;
        readCode(32, code);
        sei.m_refScreenLuminanceWhite = code;
        readCode(32, code);
        sei.m_extendedRangeWhiteLevel = code;
        readCode(16, code);
        sei.m_nominalBlackLevelLumaCodeValue = code;
        readCode(16, code);
        sei.m_nominalWhiteLevelLumaCodeValue = code;
        readCode(16, code);
        sei.m_extendedWhiteLevelLumaCodeValue = code;
        break;
      default:
        // The negated string literal is always false, so a model ID above 4 fails the check.
        ALWAYS_ASSERT(!"Undefined SEIToneMapModelId");
        break;
    }
  }
  xParseByteAlignment();
}

void SEIReader::xParseSEIFramePacking(SEIFramePacking& sei) {
  uint32_t code = 0;
  readUe(code);
  sei.m_arrangementId = code;
  readFlag(code);
  sei.m_arrangementCancelFlag = code != 0;
  if (!sei.m_arrangementCancelFlag) {
    readCode(7, code);
    sei.m_arrangementType = code;
    // Only arrangement types 3, 4 and 5 are accepted.
    ALWAYS_ASSERT((sei.m_arrangementType > 2) && (sei.m_arrangementType < 6));
    readFlag(code);
    sei.m_quincunxSamplingFlag = code != 0;
    readCode(6, code);
    sei.m_contentInterpretationType = code;
    readFlag(code);
    sei.m_spatialFlippingFlag = code != 0;
    readFlag(code);
    sei.m_frame0FlippedFlag = code != 0;
    readFlag(code);
    sei.m_fieldViewsFlag = code != 0;
    readFlag(code);
    sei.m_currentFrameIsFrame0Flag = code != 0;
    readFlag(code);
    sei.m_frame0SelfContainedFlag = code != 0;
    readFlag(code);
    sei.m_frame1SelfContainedFlag = code != 0;
    // Grid positions are coded only without quincunx sampling and for types other than 5. In the
    // other cases the four fields keep their initial values.
    if (!sei.m_quincunxSamplingFlag && sei.m_arrangementType != 5) {
      readCode(4, code);
      sei.m_frame0GridPositionX = code;
      readCode(4, code);
      sei.m_frame0GridPositionY = code;
      readCode(4, code);
      sei.m_frame1GridPositionX = code;
      readCode(4, code);
      sei.m_frame1GridPositionY = code;
    }
    readCode(8, code);
    sei.m_arrangementReservedByte = code;
    readFlag(code);
    sei.m_arrangementPersistenceFlag = code != 0;
  }
  // This flag is coded outside the cancel condition, so it is read for a cancel message too.
  readFlag(code);
  sei.m_upsampledAspectRatio = code != 0;
  xParseByteAlignment();
}

void SEIReader::xParseSEIDisplayOrientation(SEIDisplayOrientation& sei) {
  uint32_t code = 0;
  readFlag(code);
  sei.m_cancelFlag = code != 0;
  if (!sei.m_cancelFlag) {
    readFlag(code);
    sei.m_horFlip = code != 0;
    readFlag(code);
    sei.m_verFlip = code != 0;
    readCode(16, code);
    sei.m_anticlockwiseRotation = code;
    readFlag(code);
    sei.m_persistenceFlag = code != 0;
  }
  xParseByteAlignment();
}

void SEIReader::xParseSEISOPDescription(SEISOPDescription& sei) {
  uint32_t code = 0;
  int iCode = 0;
  readUe(code);
  sei.m_sopSeqParameterSetId = code;
  readUe(code);
  // The highest index is checked because it addresses the per-picture arrays in the loop.
  ALWAYS_ASSERT_MSG(code < MAX_SOP_ENTRIES, "num_entries_in_sop_minus1 %u outside 0..1023", code);
  sei.m_numPicsInSopMinus1 = code;
  for (uint32_t i = 0; i <= sei.m_numPicsInSopMinus1; i++) {
    readCode(6, code);
    sei.m_sopDescVclNaluType[i] = code;
    readCode(3, code);
    sei.m_sopDescTemporalId[i] = code;
    // IDR pictures use no reference picture set, so no index is coded for them, and reading one
    // would consume bits of the next field.
    if (sei.m_sopDescVclNaluType[i] != NAL_UNIT_CODED_SLICE_IDR_W_RADL &&
        sei.m_sopDescVclNaluType[i] != NAL_UNIT_CODED_SLICE_IDR_N_LP) {
      readUe(code);
      sei.m_sopDescStRpsIdx[i] = code;
    }
    // The POC delta is relative to the preceding entry, so the first picture has none.
    if (i > 0) {
      readSe(iCode);
      sei.m_sopDescPocDelta[i] = iCode;
    }
  }
  xParseByteAlignment();
}

void SEIReader::xParseSEIActiveParameterSets(SEIActiveParameterSets& sei) {
  uint32_t code = 0;
  readCode(4, code);
  sei.activeVPSId = static_cast<int>(code);
  readFlag(code);
  sei.m_selfContainedCvsFlag = code != 0;
  readFlag(code);
  sei.m_noParameterSetUpdateFlag = code != 0;
  readUe(code);
  // Bounds the vector before it is sized; the coded value is the count minus one, so at least one
  // SPS ID is read.
  ALWAYS_ASSERT_MSG(code < MAX_ACTIVE_SPS_IDS, "num_sps_ids_minus1 %u outside 0..15", code);
  sei.numSpsIdsMinus1 = static_cast<int>(code);
  sei.activeSeqParameterSetId.resize(sei.numSpsIdsMinus1 + 1);
  for (int i = 0; i <= sei.numSpsIdsMinus1; i++) {
    readUe(code);
    ALWAYS_ASSERT_MSG(code <= 15, "active_seq_parameter_set_id %u outside 0..15", code);
    sei.activeSeqParameterSetId[i] = static_cast<int>(code);
  }
  // In multi-layer streams the message goes on with layer_sps_idx[] (H.265 F.14.2.3),
  // which is not needed here: the rest of the payload is skipped, not checked for the
  // alignment pattern.
}

void SEIReader::xParseSEIDecodingUnitInfo(SEIDecodingUnitInfo& sei) {
  const TComHRD* hrd = m_vui->getHrdParameters();
  uint32_t code = 0;
  readUe(code);
  sei.m_decodingUnitIdx = code;
  // When the delays travel in the picture timing message, this message does not carry its own, and
  // the field is set to 0 instead of being read.
  if (!hrd->getSubPicCpbParamsInPicTimingSEIFlag()) {
    readCode(hrd->getDuCpbRemovalDelayLengthMinus1() + 1, code);
    sei.m_duSptCpbRemovalDelay = code;
  } else {
    sei.m_duSptCpbRemovalDelay = 0;
  }
  readFlag(code);
  sei.m_dpbOutputDuDelayPresentFlag = code != 0;
  // The output delay is optional; readers of the message must look at the flag before using the
  // value.
  if (sei.m_dpbOutputDuDelayPresentFlag) {
    readCode(hrd->getDpbOutputDelayDuLengthMinus1() + 1, code);
    sei.m_picSptDpbOutputDuDelay = code;
  }
  xParseByteAlignment();
}

void SEIReader::xParseSEITemporalLevel0Index(SEITemporalLevel0Index& sei) {
  uint32_t code = 0;
  readCode(8, code);
  sei.tl0Idx = code;
  readCode(8, code);
  sei.rapIdx = code;
  xParseByteAlignment();
}

void SEIReader::xParseSEIDecodedPictureHash(SEIDecodedPictureHash& sei) {
  uint32_t code = 0;
  readCode(8, code);
  sei.method = static_cast<int>(code);
  for (int c = 0; c < 3; c++) {
    // The slot is filled from its first byte, and the method decides how many bytes are valid: 16
    // for MD5, 2 for CRC, 4 for checksum.
    uint8_t* slot = sei.m_digest.hash[c];
    switch (sei.method) {
      case HASH_MD5:
        for (int i = 0; i < 16; i++) {
          readCode(8, code);
          slot[i] = static_cast<uint8_t>(code);
        }
        break;
      case HASH_CRC:
        readCode(16, code);
        // The most significant byte goes first, so a CRC of 0x1234 is stored as 12 34. The
        // checksum below uses the same order, which a comparison byte by byte relies on.
        slot[0] = static_cast<uint8_t>((code >> 8) & 0xff);
        slot[1] = static_cast<uint8_t>(code & 0xff);
        break;
      case HASH_CHECKSUM:
        readCode(32, code);
        slot[0] = static_cast<uint8_t>((code >> 24) & 0xff);
        slot[1] = static_cast<uint8_t>((code >> 16) & 0xff);
        slot[2] = static_cast<uint8_t>((code >> 8) & 0xff);
        slot[3] = static_cast<uint8_t>(code & 0xff);
        break;
      default:
        // Reserved hash_type: no digest is read; the hash check reports the type.
        break;
    }
  }
}

void SEIReader::xParseSEIScalableNesting(SEIScalableNesting& sei, int nestingLevel) {
  // H.265 does not allow a scalable nesting message inside another one; refusing it
  // also bounds the recursion.
  ALWAYS_ASSERT_MSG(nestingLevel == 0, "scalable nesting SEI message nested in another scalable nesting message");
  uint32_t code = 0;
  readFlag(code);
  sei.m_bitStreamSubsetFlag = code != 0;
  readFlag(code);
  sei.m_nestingOpFlag = code != 0;
  if (sei.m_nestingOpFlag) {
    readFlag(code);
    sei.m_defaultOpFlag = code != 0;
    readUe(code);
    // The count bounds the index into the two operation point arrays filled below.
    ALWAYS_ASSERT_MSG(code < MAX_NESTING_NUM_OPS, "nesting_num_ops_minus1 %u outside 0..1023", code);
    sei.m_nestingNumOpsMinus1 = code;
    // With the default flag set, entry 0 is not coded and is left as it was. A coded count minus
    // one of 2 then reads entries 1 and 2 only.
    for (uint32_t i = sei.m_defaultOpFlag ? 1 : 0; i <= sei.m_nestingNumOpsMinus1; i++) {
      readCode(3, code);
      sei.m_nestingMaxTemporalIdPlus1[i] = code;
      readUe(code);
      sei.m_nestingOpIdx[i] = code;
    }
  } else {
    readFlag(code);
    sei.m_allLayersFlag = code != 0;
    // When the message applies to all layers, neither a temporal limit nor a layer list is coded.
    if (!sei.m_allLayersFlag) {
      readCode(3, code);
      sei.m_nestingNoOpMaxTemporalIdPlus1 = code;
      readUe(code);
      ALWAYS_ASSERT_MSG(code < MAX_NESTING_NUM_LAYER, "nesting_num_layers_minus1 %u outside 0..63", code);
      sei.m_nestingNumLayersMinus1 = code;
      for (uint32_t i = 0; i <= sei.m_nestingNumLayersMinus1; i++) {
        readCode(6, code);
        sei.m_nestingLayerId[i] = static_cast<uint8_t>(code);
      }
    }
  }

  // nesting_zero_bit up to the byte boundary (not checked)
  while (m_pcBitstream->getNumBitsUntilByteAligned() != 0) readFlag(code);

  // The nested messages, always read with the prefix table.
  while (m_pcBitstream->getNumBitsLeft() > 8) {
    // The nested messages belong to this message, and its destructor deletes them unless
    // m_callerOwnsSEIs is set, so those already read are not leaked if a later one fails. The loop
    // stops at 8 bits or fewer, too little for another type and size.
    xReadSeiMessage(sei.m_nestedSEIs, NAL_UNIT_PREFIX_SEI, nestingLevel + 1);
  }
}

void SEIReader::xParseSEIGradualDecodingRefreshInfo(SEIGradualDecodingRefreshInfo& sei) {
  uint32_t code = 0;
  readFlag(code);
  sei.m_gdrForegroundFlag = code != 0;
  xParseByteAlignment();
}

void SEIReader::xParseSEISubBitstreamProperty(SEISubBitstreamProperty& sei) {
  uint32_t code = 0;
  readCode(4, code);
  sei.m_activeVpsId = static_cast<int>(code);
  readUe(code);
  ALWAYS_ASSERT_MSG(code < MAX_SUB_STREAMS, "num_additional_sub_streams_minus1 %u outside 0..1023", code);
  // The stream codes the count minus one, so 0 means one sub-stream. The check above limits the
  // five vectors to MAX_SUB_STREAMS entries each.
  sei.m_numAdditionalSubStreams = static_cast<int>(code) + 1;
  sei.m_subBitstreamMode.resize(sei.m_numAdditionalSubStreams);
  sei.m_outputLayerSetIdxToVps.resize(sei.m_numAdditionalSubStreams);
  sei.m_highestSublayerId.resize(sei.m_numAdditionalSubStreams);
  sei.m_avgBitRate.resize(sei.m_numAdditionalSubStreams);
  sei.m_maxBitRate.resize(sei.m_numAdditionalSubStreams);
  for (int i = 0; i < sei.m_numAdditionalSubStreams; i++) {
    // The fields are interleaved by sub-stream, so one pass fills all five vectors at the same
    // index.
    readCode(2, code);
    sei.m_subBitstreamMode[i] = static_cast<int>(code);
    readUe(code);
    sei.m_outputLayerSetIdxToVps[i] = static_cast<int>(code);
    readCode(3, code);
    sei.m_highestSublayerId[i] = static_cast<int>(code);
    readCode(16, code);
    sei.m_avgBitRate[i] = static_cast<int>(code);
    readCode(16, code);
    sei.m_maxBitRate[i] = static_cast<int>(code);
  }
  xParseByteAlignment();
}
