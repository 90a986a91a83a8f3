/*
 * Serves bit reads from a byte vector through a cache of the last loaded byte. A read uses up the
 * held bits first, then loads whole bytes and keeps the unread low bits. Peeking, trailing-bit
 * checks and sub-stream extraction all go through the same read.
 */
#include "TLibCommon/TComBitStream.h"

#include "TLibCommon/CommonDef.h"

TComInputBitstream::TComInputBitstream(std::vector<uint8_t>* buf) : m_fifo(buf) {}

// m_ownedFifo is declared before m_fifo, so the pointer is taken after the move has filled it.
TComInputBitstream::TComInputBitstream(std::unique_ptr<std::vector<uint8_t>> owned)
    : m_ownedFifo(std::move(owned)), m_fifo(m_ownedFifo.get()) {}

void TComInputBitstream::read(uint32_t uiNumberOfBits, uint32_t& ruiBits) {
  ALWAYS_ASSERT(uiNumberOfBits <= 32);
  m_bitsReadCount += uiNumberOfBits;

  if (uiNumberOfBits <= m_heldBitCount) {
    // Enough bits held: no byte to load.
    uint32_t v = m_heldByte >> (m_heldBitCount - uiNumberOfBits);
    v &= uiNumberOfBits >= 32 ? 0xffffffffu : ((1u << uiNumberOfBits) - 1);
    ruiBits = v;
    m_heldBitCount -= uiNumberOfBits;
    return;
  }

  // The held bits become the top of the value; r more bits come from 1..4 new bytes.
  const uint32_t r = uiNumberOfBits - m_heldBitCount;
  uint32_t value = 0;
  if (m_heldBitCount > 0) {  // with nothing held, r may be 32: never shift by 32
    value = (m_heldByte & ((1u << m_heldBitCount) - 1)) << r;
  }

  const uint32_t numBytesToLoad = ((r - 1) >> 3) + 1;
  ALWAYS_ASSERT_DATA_LEFT(m_fifo_idx + numBytesToLoad - 1 < m_fifo->size(),
                          "the data ran out: %u more bits wanted after byte %u of %zu", uiNumberOfBits, m_fifo_idx,
                          m_fifo->size());

  const uint8_t* p = m_fifo->data() + m_fifo_idx;
  uint32_t word = 0;
  for (uint32_t i = 0; i < numBytesToLoad; i++) word = (word << 8) | p[i];
  m_fifo_idx += numBytesToLoad;

  // With 3 bits held, a 12-bit read has r = 9: two bytes load, (32 - 9) & 7 = 7 bits stay held,
  // and the 3 held bits sit above the 9 new ones.
  const uint32_t nextHeldBitCount = (32 - r) & 0x7;
  const uint32_t low = word >> nextHeldBitCount;
  value |= r >= 32 ? low : (low & ((1u << r) - 1));

  m_heldByte = p[numBytesToLoad - 1];
  m_heldBitCount = nextHeldBitCount;
  ruiBits = value;
}

uint32_t TComInputBitstream::peekBits(uint32_t uiNumberOfBits) {
  const uint32_t savedIdx = m_fifo_idx;
  const uint32_t savedHeldBitCount = m_heldBitCount;
  const uint8_t savedHeldByte = m_heldByte;
  const uint32_t savedBitsRead = m_bitsReadCount;

  const uint32_t left = getNumBitsLeft();
  const uint32_t n = uiNumberOfBits < left ? uiNumberOfBits : left;
  uint32_t bits = 0;
  read(n, bits);

  m_fifo_idx = savedIdx;
  m_heldBitCount = savedHeldBitCount;
  m_heldByte = savedHeldByte;
  m_bitsReadCount = savedBitsRead;
  const uint32_t shift = uiNumberOfBits - n;
  // Asking for 8 bits with 101 left gives 10100000; the shift reaches 32 when 32 bits are wanted
  // and none are left.
  return shift >= 32 ? 0 : bits << shift;
}

void TComInputBitstream::readRbspTrailingBits() {
  uint32_t code = 0;
  read(1, code);
  ALWAYS_ASSERT(code == 1);
  const uint32_t numBits = getNumBitsUntilByteAligned();
  ALWAYS_ASSERT_DATA_LEFT(numBits <= getNumBitsLeft(), "the data ran out inside rbsp_trailing_bits");
  // When the stop bit ended its byte, numBits is 0 and the read sets code to 0.
  read(numBits, code);
  ALWAYS_ASSERT(code == 0);
}

std::unique_ptr<TComInputBitstream> TComInputBitstream::splitSubstream(uint32_t uiNumBits) {
  ALWAYS_ASSERT_DATA_LEFT(uiNumBits <= getNumBitsLeft(), "the data ran out: a part of %u bits wanted, %u bits left",
                          uiNumBits, getNumBitsLeft());
  auto buf = std::make_unique<std::vector<uint8_t>>();
  buf->reserve((uiNumBits + 7) >> 3);
  uint32_t n = uiNumBits;
  for (; n >= 8; n -= 8) buf->push_back(static_cast<uint8_t>(read(8)));
  // A 13-bit part becomes two bytes, the second holding 5 bits shifted up by 3, so the new reader
  // counts 16 bits left.
  if (n > 0) buf->push_back(static_cast<uint8_t>(read(n) << (8 - n)));
  return std::unique_ptr<TComInputBitstream>(new TComInputBitstream(std::move(buf)));
}
