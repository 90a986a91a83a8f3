// NAL unit header parsing and removal of emulation-prevention bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TypeDef.h"

struct ParsedNalUnit {
  int32_t m_nalUnitType = NAL_UNIT_INVALID;
  int32_t m_tempId = 0;                             // nuh_temporal_id_plus1 - 1
  int32_t m_layerId = 0;                            // nuh_layer_id
  std::unique_ptr<TComInputBitstream> m_bitstream;  // over the caller's byte vector

  bool isSlice() const { return isSliceNalUnitType(m_nalUnitType); }
  bool isVcl() const { return m_nalUnitType < 32; }
};

// Removes the emulation-prevention bytes of nalUnitBuf in place, wraps the result in a
// bit reader and reads the two-byte NAL unit header from it.
void readNalUnit(ParsedNalUnit& nalu, std::vector<uint8_t>& nalUnitBuf);
