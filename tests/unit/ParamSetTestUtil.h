// Helpers of the parameter-set tests: NAL units of a corpus stream, and parsing one SPS
// or PPS NAL unit with the header reader.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibDecoder/AnnexBread.h"
#include "TLibDecoder/NALread.h"
#include "TLibDecoder/TDecCAVLC.h"

namespace paramset_test {

inline std::string streamPath(const std::string& name) {
  return std::string(VENTRIX_TEST_DATA) + "/streams/" + name;
}

// The NAL units (with header, emulation prevention still in place) of a byte stream.
inline std::vector<std::vector<uint8_t>> readAllNalUnits(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<uint8_t>> units;
  if (!in) return units;
  ByteStreamReader bs(in);
  for (;;) {
    std::vector<uint8_t> nal;
    const bool eof = readByteStreamNalUnit(bs, nal);
    if (!nal.empty()) units.push_back(nal);
    if (eof) break;
  }
  return units;
}

inline int nalUnitTypeOf(const std::vector<uint8_t>& nal) {
  return nal.size() >= 1 ? (nal[0] >> 1) & 0x3f : -1;
}
inline int nalLayerIdOf(const std::vector<uint8_t>& nal) {
  return nal.size() >= 2 ? ((nal[0] & 1) << 5) | (nal[1] >> 3) : -1;
}

// A NAL unit read into a bit reader positioned after its header.
struct ReadNal {
  std::vector<uint8_t> buf;
  ParsedNalUnit nalu;
  explicit ReadNal(std::vector<uint8_t> bytes) : buf(std::move(bytes)) { readNalUnit(nalu, buf); }
};

inline void ensureRomTables() {
  if (g_auiCoeffScan[0][1] == nullptr) initRomTables();
}

inline std::unique_ptr<TComSPS> parseSpsNal(const std::vector<uint8_t>& nalBytes) {
  ensureRomTables();
  ReadNal rn(nalBytes);
  auto sps = std::make_unique<TComSPS>();
  sps->setLayerId(rn.nalu.m_layerId);
  TDecCavlc cavlc;
  cavlc.setBitstream(rn.nalu.m_bitstream.get());
  cavlc.parseSeqParameterSet(sps.get());
  return sps;
}

inline std::unique_ptr<TComPPS> parsePpsNal(const std::vector<uint8_t>& nalBytes, const TComVPS* vps = nullptr) {
  ensureRomTables();
  ReadNal rn(nalBytes);
  auto pps = std::make_unique<TComPPS>();
  pps->setLayerId(rn.nalu.m_layerId);
  TDecCavlc cavlc;
  cavlc.setBitstream(rn.nalu.m_bitstream.get());
  cavlc.parsePicParameterSet(pps.get(), vps);
  return pps;
}

}  // namespace paramset_test
