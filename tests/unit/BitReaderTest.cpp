/*
 * Checks the bit reader on short byte strings whose results can be worked out by hand: reads
 * across byte boundaries, peeking, splitting off a sub-stream, trailing bits and fatal checks.
 * Each test builds its own buffer with bytes() and passes its address to the reader, so the buffer
 * must outlive that reader.
 */
#include <gtest/gtest.h>

#include "TLibCommon/TComBitStream.h"

namespace {
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}
}  // namespace

TEST(BitReader, ReadsMsbFirstAcrossBytes) {
  auto buf = bytes({0xA5, 0x3C, 0xFF, 0x01, 0x80});
  TComInputBitstream bs(&buf);
  EXPECT_EQ(bs.read(3), 0x5u);   // 101
  EXPECT_EQ(bs.read(7), 0x14u);  // 0010100
  EXPECT_EQ(bs.read(0), 0u);
  EXPECT_EQ(bs.getNumBitsRead(), 10u);
  // Ten bits are gone, so this takes the low six bits of 0x3C (111100) and all of 0xFF, which
  // gives 0x3CFF.
  EXPECT_EQ(bs.read(14), 0x3CFFu & 0x3FFF);
  EXPECT_EQ(bs.getNumBitsLeft(), 16u);
  EXPECT_EQ(bs.getNumBitsUntilByteAligned(), 0u);
}

TEST(BitReader, ThirtyTwoBitReads) {
  auto buf = bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11});
  TComInputBitstream bs(&buf);
  // Byte-aligned with nothing held: four bytes, nothing held afterwards.
  EXPECT_EQ(bs.read(32), 0x12345678u);
  EXPECT_EQ(bs.getNumBitsUntilByteAligned(), 0u);
  EXPECT_EQ(bs.read(1), 1u);  // top bit of 0x9A
  // One bit after alignment: four more bytes, seven bits of the last one held.
  EXPECT_EQ(bs.read(32), 0x1ABCDEF0u << 1 | 0u);
  EXPECT_EQ(bs.getNumBitsUntilByteAligned(), 7u);
  EXPECT_EQ(bs.read(7), 0x11u);
}

TEST(BitReader, PeekPadsMissingBitsWithZeros) {
  auto buf = bytes({0xFF, 0xE0});
  TComInputBitstream bs(&buf);
  bs.read(13);
  EXPECT_EQ(bs.peekBits(8), 0x0u);  // three zero bits left then padding
  auto buf2 = bytes({0x07});
  TComInputBitstream bs2(&buf2);
  bs2.read(5);
  EXPECT_EQ(bs2.peekBits(8), 0xE0u);
  // Still three bits left: the peek consumed nothing, and its five padding zeros are not counted.
  EXPECT_EQ(bs2.getNumBitsLeft(), 3u);
  EXPECT_EQ(bs2.read(3), 7u);
}

TEST(BitReader, SplitSubstreamCopiesBits) {
  auto buf = bytes({0xAB, 0xCD, 0xEF, 0x12});
  TComInputBitstream bs(&buf);
  auto sub = bs.splitSubstream(20);
  ASSERT_EQ(sub->getByteCount(), 3u);
  EXPECT_EQ(sub->getFifo()[0], 0xAB);
  EXPECT_EQ(sub->getFifo()[1], 0xCD);
  // The last 4 of the 20 bits are 0xE, padded with zeros to a byte. The parent reader resumes at
  // the following nibble, hence 0xF12.
  EXPECT_EQ(sub->getFifo()[2], 0xE0);
  EXPECT_TRUE(sub->getEpbPositions().empty());
  EXPECT_EQ(bs.read(12), 0xF12u);
}

TEST(BitReader, TrailingBitsAtByteBoundaryReadWholeByte) {
  auto buf = bytes({0x80});
  TComInputBitstream bs(&buf);
  bs.readRbspTrailingBits();
  EXPECT_EQ(bs.getNumBitsLeft(), 0u);
}

TEST(BitReaderDeath, BadInputEndsTheRun) {
  // The top bit of 0x40 is 0, where the trailing bits must begin with a 1. The same single byte is
  // also too short for a 9-bit read.
  auto buf = bytes({0x40});
  EXPECT_EXIT(
      {
        TComInputBitstream bs(&buf);
        bs.readRbspTrailingBits();
      },
      testing::ExitedWithCode(2), "code == 1");
  EXPECT_EXIT(
      {
        TComInputBitstream bs(&buf);
        bs.read(9);
      },
      testing::ExitedWithCode(2), "m_fifo_idx");
  EXPECT_EXIT(
      {
        TComInputBitstream bs(&buf);
        bs.read(33);
      },
      testing::ExitedWithCode(2), "uiNumberOfBits <= 32");
}
