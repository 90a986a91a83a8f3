// Bit reader over the RBSP bytes of one NAL unit, most significant bit first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"

class TComInputBitstream {
public:
  // Reads from a byte vector owned by the caller (the NAL reader's unit buffer).
  explicit TComInputBitstream(std::vector<uint8_t>* buf);
  ~TComInputBitstream() = default;
  TComInputBitstream(const TComInputBitstream&) = delete;
  TComInputBitstream& operator=(const TComInputBitstream&) = delete;

  // The next n bits (0..32), first bit most significant.
  void read(uint32_t numberOfBits, uint32_t& ruiBits);
  uint32_t read(uint32_t numberOfBits) {
    uint32_t v;
    read(numberOfBits, v);
    return v;
  }
  uint32_t readByte() { return read(8); }
  // The next n bits without consuming them; missing bits at the end read as 0.
  uint32_t peekBits(uint32_t numberOfBits);

  uint32_t getNumBitsLeft() const { return 8 * (static_cast<uint32_t>(m_fifo->size()) - m_fifo_idx) + m_heldBitCount; }
  uint32_t getNumBitsUntilByteAligned() const { return m_heldBitCount & 0x7; }
  uint32_t getNumBitsRead() const { return m_bitsReadCount; }
  // Index of the next byte to load (the read position when byte-aligned).
  uint32_t getByteLocation() const { return m_fifo_idx; }
  const std::vector<uint8_t>& getFifo() const { return *m_fifo; }
  uint32_t getByteCount() const { return static_cast<uint32_t>(m_fifo->size()); }

  // Whole-byte access for the arithmetic decoder, which keeps its own bit window:
  // neither the held-bit cache nor the bits-read counter is touched.
  uint8_t loadByte() {
    ALWAYS_ASSERT_DATA_LEFT(m_fifo_idx < m_fifo->size(), "the arithmetic-coded data ran out after %u bytes",
                            m_fifo_idx);
    return (*m_fifo)[m_fifo_idx++];
  }
  uint8_t lastLoadedByte() const {
    ALWAYS_ASSERT(m_fifo_idx > 0);
    return (*m_fifo)[m_fifo_idx - 1];
  }

  // rbsp_stop_one_bit followed by zero bits up to the byte boundary.
  void readRbspTrailingBits();

  // Consumes the next n bits and returns a reader of its own over them.
  std::unique_ptr<TComInputBitstream> splitSubstream(uint32_t numBits);

  void addEpbPosition(uint32_t position) { m_epbPositions.push_back(position); }
  std::vector<uint32_t> getEpbPositions() const { return m_epbPositions; }
  const std::vector<uint32_t>& epbPositions() const { return m_epbPositions; }

private:
  explicit TComInputBitstream(std::unique_ptr<std::vector<uint8_t>> owned);

  std::unique_ptr<std::vector<uint8_t>> m_ownedFifo;  // set for sub-stream readers only
  std::vector<uint8_t>* m_fifo;
  std::vector<uint32_t> m_epbPositions;
  uint32_t m_fifo_idx = 0;
  uint32_t m_heldBitCount = 0;
  uint8_t m_heldByte = 0;
  uint32_t m_bitsReadCount = 0;
};
