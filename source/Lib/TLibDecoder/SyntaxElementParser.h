// Readers of the header syntax elements: u(n), u(1), ue(v) and se(v) (H.265 9.2),
// shared by the parameter-set, slice-header and SEI readers.
#pragma once

#include <cstdint>

#include "TLibCommon/TComBitStream.h"

class SyntaxElementParser {
public:
  SyntaxElementParser() = default;
  virtual ~SyntaxElementParser() = default;

  void setBitstreamPointer(TComInputBitstream* bs) { m_pcBitstream = bs; }
  TComInputBitstream* getBitstreamPointer() const { return m_pcBitstream; }

  // u(n), n in 1..32, most significant bit first.
  void readCode(uint32_t uiLength, uint32_t& ruiCode);
  // u(1): 0 or 1.
  void readFlag(uint32_t& ruiCode);
  // ue(v). A code with 32 or more leading zero bits ends the run.
  void readUe(uint32_t& ruiVal);
  // se(v).
  void readSe(int& riVal);

  // Ceil(Log2(val)) for val >= 1.
  static uint32_t ceilLog2(uint32_t val);

  // more_rbsp_data() (H.265 7.2); consumes nothing.
  bool moreRbspData();
  // Reads and drops single bits until the reader is byte aligned or has no bits left.
  void readByteAlignment();

protected:
  TComInputBitstream* m_pcBitstream = nullptr;  // not owned
};
