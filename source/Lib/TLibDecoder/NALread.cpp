/*
 * Turns the raw bytes of one NAL unit into header fields and a bit reader placed just after them.
 * readNalUnit builds the reader over the caller's vector, strips the emulation-prevention bytes
 * from that same vector, and only then reads the header. The order matters: stripping records the
 * removed positions in the reader, and the header must be read from stripped bytes.
 */
#include "TLibDecoder/NALread.h"

#include <cstdio>

#include "TLibCommon/CommonDef.h"

namespace {
void stripEmulationPrevention(std::vector<uint8_t>& buf, TComInputBitstream& bitstream, bool isVcl) {
  uint32_t zeroCount = 0;
  auto it_write = buf.begin();
  for (auto it_read = buf.begin(); it_read != buf.end(); ++it_read) {
    ALWAYS_ASSERT(zeroCount < 2 || *it_read >= 0x03);
    // The bytes 00 00 03 01 become 00 00 01, and position 2, counted in the unstripped buffer, is
    // recorded.
    if (zeroCount == 2 && *it_read == 0x03) {
      bitstream.addEpbPosition(static_cast<uint32_t>(it_read - buf.begin()));
      ++it_read;
      zeroCount = 0;
      // A 03 at the very end has no following byte to check or copy.
      if (it_read == buf.end()) break;
      ALWAYS_ASSERT(*it_read <= 0x03);
    }
    zeroCount = *it_read == 0x00 ? zeroCount + 1 : 0;
    *it_write++ = *it_read;
  }
  ALWAYS_ASSERT(zeroCount == 0);

  size_t write = static_cast<size_t>(it_write - buf.begin());
  if (isVcl && write > 0 && buf[write - 1] == 0x00) {
    // cabac_zero_words appended after the slice data
    size_t n = write;
    while (n > 0 && buf[n - 1] == 0x00) n--;
    std::printf("\nDetected %d instances of cabac_zero_word", static_cast<int>((write - n) / 2));
    write = n;
  }
  buf.resize(write);
}

void parseNalUnitHeader(ParsedNalUnit& nalu) {
  TComInputBitstream& bs = *nalu.m_bitstream;
  const uint32_t forbidden_zero_bit = bs.read(1);
  ALWAYS_ASSERT(forbidden_zero_bit == 0);
  nalu.m_nalUnitType = static_cast<int32_t>(bs.read(6));
  nalu.m_layerId = static_cast<int32_t>(bs.read(6));
  const uint32_t nuh_temporal_id_plus1 = bs.read(3);
  // H.265 7.4.2.2: the value 0 is forbidden.
  ALWAYS_ASSERT(nuh_temporal_id_plus1 != 0);
  nalu.m_tempId = static_cast<int32_t>(nuh_temporal_id_plus1) - 1;

  // TSA types need a temporal ID above 0, and STSA types need one in layer 0. The types in the
  // else branch are allowed only at temporal ID 0.
  if (nalu.m_tempId == 0) {
    ALWAYS_ASSERT(nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_TSA_R && nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_TSA_N);
    if (nalu.m_layerId == 0) {
      ALWAYS_ASSERT(nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_STSA_R &&
                    nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_STSA_N);
    }
  } else {
    ALWAYS_ASSERT(nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_BLA_W_LP &&
                  nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_BLA_W_RADL &&
                  nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_BLA_N_LP);
    ALWAYS_ASSERT(nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_IDR_W_RADL &&
                  nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_IDR_N_LP);
    ALWAYS_ASSERT(nalu.m_nalUnitType != NAL_UNIT_CODED_SLICE_CRA);
    ALWAYS_ASSERT(nalu.m_nalUnitType != NAL_UNIT_VPS && nalu.m_nalUnitType != NAL_UNIT_SPS &&
                  nalu.m_nalUnitType != NAL_UNIT_EOS && nalu.m_nalUnitType != NAL_UNIT_EOB);
  }
}
}  // namespace

void readNalUnit(ParsedNalUnit& nalu, std::vector<uint8_t>& nalUnitBuf) {
  ALWAYS_ASSERT_DATA_LEFT(nalUnitBuf.size() >= 2, "a NAL unit of %zu bytes ends inside its header", nalUnitBuf.size());
  nalu.m_bitstream = std::make_unique<TComInputBitstream>(&nalUnitBuf);
  // Bit 0x40 is the top bit of the six-bit type, so a clear bit means a type below 32.
  const bool isVcl = (nalUnitBuf[0] & 0x40) == 0;
  stripEmulationPrevention(nalUnitBuf, *nalu.m_bitstream, isVcl);
  // Stripping can shorten the buffer, so the length is checked again.
  ALWAYS_ASSERT_DATA_LEFT(nalUnitBuf.size() >= 2, "a NAL unit of %zu bytes ends inside its header", nalUnitBuf.size());
  parseNalUnitHeader(nalu);
}
