// Syntax-element readers (H.265 9.2), more_rbsp_data, the end-of-slice-segment peek and
// profile_tier_level() with its inference.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TLibCommon/TComPTL.h"
#include "TLibDecoder/TDecCAVLC.h"
#include "TestBitWriter.h"

namespace {

// Bits given as a string of '0' and '1', zero-padded to whole bytes.
struct BitsReader {
  // The stream is built from the address of this vector and cavlc receives a raw pointer to the
  // stream. Members are destroyed in reverse order, so declaring bytes first keeps it alive until
  // the other two are gone.
  std::vector<uint8_t> bytes;
  std::unique_ptr<TComInputBitstream> bs;
  TDecCavlc cavlc;
  explicit BitsReader(const std::string& bits) {
    TestBitWriter w;
    for (char c : bits) w.flag(c == '1');
    bytes = w.data();
    bs = std::make_unique<TComInputBitstream>(&bytes);
    cavlc.setBitstream(bs.get());
  }
  explicit BitsReader(const std::vector<uint8_t>& data) : bytes(data) {
    bs = std::make_unique<TComInputBitstream>(&bytes);
    cavlc.setBitstream(bs.get());
  }
};

// Two leading zeros in "00101" mean two more bits follow the first 1: binary 101 is 5, less 1
// gives ue 4. Odd ue values map to positive se and even ones to negative, so 4 becomes -2. Each
// read consumes the code, hence one reader for ue and another for se.
TEST(SyntaxElements, ExpGolombCodes) {
  const struct {
    const char* bits;
    uint32_t ue;
    int se;
  } cases[] = {{"1", 0, 0}, {"010", 1, 1}, {"011", 2, -1}, {"00100", 3, 2}, {"00101", 4, -2}, {"00111", 6, -3}};
  for (const auto& c : cases) {
    uint32_t ue;
    int se;
    BitsReader a(c.bits), b(c.bits);
    a.cavlc.readUe(ue);
    b.cavlc.readSe(se);
    EXPECT_EQ(ue, c.ue) << c.bits;
    EXPECT_EQ(se, c.se) << c.bits;
  }
  // The largest code: 31 leading zeros.
  TestBitWriter w;
  // Value plus one is 0xffffffff, 32 significant bits, so the code takes 31 + 32 = 63 bits and
  // data() pads it to 8 bytes.
  w.ue(0xfffffffeu);
  BitsReader big(w.data());
  uint32_t v;
  big.cavlc.readUe(v);
  EXPECT_EQ(v, 0xfffffffeu);
}

TEST(SyntaxElements, BrokenCodesEndTheRun) {
  // EXPECT_EXIT runs its statement in a child process, so v is never set here and the test carries
  // on after each exit.
  BitsReader zeros(std::string(40, '0') + "1");
  uint32_t v;
  EXPECT_EXIT(zeros.cavlc.readUe(v), testing::ExitedWithCode(2), "leading zero bits");
  // Padding turns this into one zero byte, so the data ends before a 1 bit is found.
  BitsReader truncated("0000");
  EXPECT_EXIT(truncated.cavlc.readUe(v), testing::ExitedWithCode(2), "m_fifo_idx");
  BitsReader any("1");
  EXPECT_EXIT(any.cavlc.readCode(0, v), testing::ExitedWithCode(2), "uiLength > 0");
  EXPECT_EXIT(SyntaxElementParser::ceilLog2(0), testing::ExitedWithCode(2), "val > 0");
}

TEST(SyntaxElements, CeilLog2) {
  // The result rounds up: 5 lies between 4 and 8 and gives 3. The loop bound of 8 must match the
  // length of both arrays.
  const uint32_t in[] = {1, 2, 3, 4, 5, 8, 9, 1u << 30};
  const uint32_t out[] = {0, 1, 2, 2, 3, 3, 4, 30};
  for (int i = 0; i < 8; i++) EXPECT_EQ(SyntaxElementParser::ceilLog2(in[i]), out[i]) << in[i];
}

TEST(SyntaxElements, MoreRbspData) {
  EXPECT_TRUE(BitsReader("000000001").cavlc.moreRbspData());  // more than 8 bits left
  // Here the single 1 is the stop bit, so no payload remains; in the next case the last 1 is the
  // stop bit and the one before it is payload.
  EXPECT_FALSE(BitsReader("10000000").cavlc.moreRbspData());
  EXPECT_TRUE(BitsReader("11000000").cavlc.moreRbspData());
  BitsReader none("00000000");
  EXPECT_EXIT(none.cavlc.moreRbspData(), testing::ExitedWithCode(2), "cnt>=0");
}

TEST(SyntaxElements, EndOfSliceSegmentFlagPeeksWithoutConsuming) {
  uint32_t flag;
  BitsReader last("10000000");
  last.cavlc.parseEndOfSliceSegmentFlag(flag);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(last.bs->getNumBitsLeft(), 8u);
  BitsReader notLast("11000000");
  notLast.cavlc.parseEndOfSliceSegmentFlag(flag);
  EXPECT_EQ(flag, 0u);
  BitsReader long9("1000000000000000");
  uint32_t skip;
  long9.cavlc.readCode(7, skip);  // 9 bits left: 1 followed by zeros, but too many
  long9.cavlc.parseEndOfSliceSegmentFlag(flag);
  EXPECT_EQ(flag, 0u);
}

// Writes 2 + 1 + 5 + 32 + 4 + 43 + 1 = 88 bits for either branch, which leaves the writer byte
// aligned. The level is not included; callers append it.
void writeGeneralPart(TestBitWriter& w, int profileIdc) {
  w.u(0, 2).flag(false).u(profileIdc, 5);
  for (int j = 0; j < 32; j++) w.flag(j == profileIdc);
  w.flag(true).flag(false).flag(false).flag(true);
  if (profileIdc >= 4 && profileIdc <= 7) {
    for (int j = 0; j < 9; j++) w.flag(j == 1);  // max_10bit only
    w.u(0, 16).u(0, 16).u(0, 2);
  } else {
    // The 43 bits are split up because u() throws for lengths above 32.
    w.u(0, 16).u(0, 16).u(0, 11);
  }
  w.flag(profileIdc >= 1 && profileIdc <= 5);  // inbld_flag, or the reserved bit
}

TEST(ProfileTierLevel, GeneralPartLengthsDependOnTheProfile) {
  // Profile 1 takes the reserved-bits branch, 4 has constraint flags and the last bit set, and 6
  // has constraint flags with that bit clear.
  for (int profileIdc : {1, 4, 6}) {
    TestBitWriter w;
    writeGeneralPart(w, profileIdc);
    w.u(123, 8);   // general_level_idc
    // Reads back as 0x5a only if the parser consumed exactly the 96 bits before it.
    w.u(0x5a, 8);  // marker after the structure
    BitsReader r(w.data());
    TComPTL ptl;
    r.cavlc.parseProfileTierLevel(&ptl, true, 0);
    EXPECT_EQ(ptl.getGeneralPTL()->getProfileIdc(), static_cast<uint32_t>(profileIdc));
    EXPECT_EQ(ptl.getGeneralPTL()->getLevelIdc(), 123u);
    EXPECT_EQ(ptl.getGeneralPTL()->m_constraintFlags[1], profileIdc >= 4);
    EXPECT_EQ(ptl.getGeneralPTL()->getInbldFlag(), profileIdc <= 5);
    uint32_t marker;
    r.cavlc.readCode(8, marker);
    EXPECT_EQ(marker, 0x5au) << "profile " << profileIdc;
  }
}

TEST(ProfileTierLevel, SixSubLayersWithoutLevelsInheritTheGeneralLevel) {
  TestBitWriter w;
  writeGeneralPart(w, 1);
  w.u(90, 8);
  // Each sub-layer has a profile-present flag, then a level-present flag; only sub-layer 2 carries
  // a level.
  for (int i = 0; i < 6; i++) w.flag(false).flag(i == 2);
  // Fills the flag pairs up to eight entries, 16 bits in total.
  for (int i = 6; i < 8; i++) w.u(0, 2);
  w.u(60, 8);  // sub_layer_level_idc of sub-layer 2
  BitsReader r(w.data());
  TComPTL ptl;
  r.cavlc.parseProfileTierLevel(&ptl, true, 6);
  ptl.inferGeneralPtl(true, 0, nullptr);
  ptl.inferSubLayerPtl(6, 0, nullptr);
  for (int i = 0; i < 6; i++) {
    // Levels run downwards: sub-layers 3..5 take the general level, 0..1 that of sub-layer 2.
    EXPECT_EQ(ptl.getSubLayerPTL(i)->getLevelIdc(), i == 2 ? 60u : i < 2 ? 60u : 90u) << i;
    EXPECT_EQ(ptl.getSubLayerPTL(i)->getProfileIdc(), 1u) << i;
  }
  EXPECT_EQ(r.bs->getNumBitsLeft() % 8, 0u);
}

TEST(ProfileTierLevel, SubLayerProfileWithoutGeneralProfileEndsTheRun) {
  TestBitWriter w;
  // With no general profile the structure starts at the level. Sub-layer 0 then claims a profile
  // of its own, and seven pairs of padding follow, so the flags are complete and their combination
  // causes the exit.
  w.u(90, 8).flag(true).flag(false).u(0, 2).u(0, 2).u(0, 2).u(0, 2).u(0, 2).u(0, 2).u(0, 2);
  BitsReader r(w.data());
  TComPTL ptl;
  // The expected text is a regular expression, so the bars and parentheses are escaped.
  EXPECT_EXIT(r.cavlc.parseProfileTierLevel(&ptl, false, 1), testing::ExitedWithCode(2),
              "profilePresentFlag \\|\\| !rpcPTL->getSubLayerProfilePresentFlag\\(i\\)");
}

TEST(ProfileTierLevel, InferenceFromTheReferenceStructure) {
  TComPTL ref;
  // All profiles and levels in this test differ between general part and sub-layer, and between
  // ref and ptl where both are set, so a value taken from the wrong place shows up.
  ref.getGeneralPTL()->m_profileIdc = 6;
  ref.getGeneralPTL()->m_levelIdc = 150;
  ref.getSubLayerPTL(0)->m_profileIdc = 2;
  ref.getSubLayerPTL(0)->m_levelIdc = 30;
  TComPTL ptl;
  ptl.getGeneralPTL()->m_levelIdc = 93;
  ptl.getSubLayerPTL(0)->m_levelIdc = 40;
  // Marks level 40 as coded, which keeps inference from replacing it.
  ptl.setSubLayerLevelPresentFlag(0, true);
  ptl.inferGeneralPtl(false, 1, &ref);
  ptl.inferSubLayerPtl(1, 1, &ref);
  EXPECT_EQ(ptl.getGeneralPTL()->getProfileIdc(), 6u);
  EXPECT_EQ(ptl.getGeneralPTL()->getLevelIdc(), 93u);     // always coded, never copied
  EXPECT_EQ(ptl.getSubLayerPTL(0)->getProfileIdc(), 2u);  // the reference's sub-layer profile
  EXPECT_EQ(ptl.getSubLayerPTL(0)->getLevelIdc(), 40u);   // its own level
  EXPECT_EXIT(ptl.inferGeneralPtl(false, 0, nullptr), testing::ExitedWithCode(2), "k > 0");
}

}  // namespace
