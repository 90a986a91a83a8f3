/*
 * Checks how the SEI reader turns the bytes of an SEI NAL unit into message objects, and how lists
 * of those objects are searched and split. A test writes payload fields bit by bit, wraps them
 * with type and size bytes, closes the unit with its trailing bits and hands the bytes to the
 * reader. The resulting objects are then compared field by field, together with the text the
 * reader printed to stdout. Malformed input is run in death tests, because the reader is expected
 * to end the process with exit code 2. Field widths that depend on the active SPS come from a VUI
 * built in the test, so the writer calls must follow the same widths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TLibCommon/SEI.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComVUI.h"
#include "TLibDecoder/AnnexBread.h"
#include "TLibDecoder/NALread.h"
#include "TLibDecoder/SEIread.h"

namespace {
// MSB-first bit writer for hand-made payloads.
class BitWriter {
public:
  // Writes the low n bits of value, highest first. With n = 0 the loop does not run and nothing is
  // written, which ue() relies on for the value 0.
  BitWriter& u(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) bit((value >> i) & 1);
    return *this;
  }
  BitWriter& flag(bool b) { return u(b ? 1 : 0, 1); }
  // Exp-Golomb code: v + 1 in binary, preceded by one zero for each bit after its first. For v =
  // 4, x is 5 (101), len is 2 and the bits are 00101; v = 0 gives the single bit 1.
  BitWriter& ue(uint32_t v) {
    // 64 bits wide so that adding 1 to the largest 32-bit value does not wrap to 0.
    const uint64_t x = static_cast<uint64_t>(v) + 1;
    int len = 0;
    while ((x >> len) > 1) len++;
    u(0, len);
    for (int i = len; i >= 0; i--) bit(static_cast<uint32_t>((x >> i) & 1));
    return *this;
  }
  // Maps signed values to unsigned codes, positive ones to odd and the rest to even numbers: 3
  // becomes ue(5), -2 becomes ue(4), 0 stays ue(0).
  BitWriter& se(int v) { return ue(v > 0 ? 2 * v - 1 : -2 * v); }
  BitWriter& bytes(const std::vector<uint8_t>& b) {
    for (uint8_t x : b) u(x, 8);
    return *this;
  }
  // payload_bit_equal_to_one and zeros, when the payload syntax ended inside a byte.
  std::vector<uint8_t> payload() {
    // A payload that already ends on a byte boundary gets no extra bits. The pattern goes into the
    // writer's own buffer, so this is the last call on a writer; raw() leaves the buffer as it is.
    if (m_n % 8) {
      bit(1);
      while (m_n % 8) bit(0);
    }
    return m_buf;
  }
  // The bits as they are, the last byte padded with zeros.
  std::vector<uint8_t> raw() const { return m_buf; }

private:
  void bit(uint32_t b) {
    // A new zero byte is added only when its first bit arrives, so the buffer never holds an
    // unused byte and zero bits need no write of their own.
    if (m_n % 8 == 0) m_buf.push_back(0);
    if (b) m_buf.back() |= static_cast<uint8_t>(0x80 >> (m_n % 8));
    m_n++;
  }
  std::vector<uint8_t> m_buf;
  int m_n = 0;
};

// Each 0xFF stands for 255 and the last byte for the rest, which is always below 255. So 517
// becomes FF FF 07, and 255 becomes FF 00, because a final byte is needed even when the rest is
// zero.
void codeFF(std::vector<uint8_t>& out, uint32_t v) {
  for (; v >= 255; v -= 255) out.push_back(0xFF);
  out.push_back(static_cast<uint8_t>(v));
}

// One sei_message(): payloadType and payloadSize with their 0xFF bytes, then the payload.
std::vector<uint8_t> message(uint32_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  codeFF(out, type);
  codeFF(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// An SEI RBSP: the messages, then rbsp_trailing_bits.
std::vector<uint8_t> rbsp(std::initializer_list<std::vector<uint8_t>> messages) {
  std::vector<uint8_t> out;
  for (const auto& m : messages) out.insert(out.end(), m.begin(), m.end());
  // Messages are whole bytes, so the trailing bits always start at a byte boundary: the stop bit 1
  // and seven zeros.
  out.push_back(0x80);
  return out;
}

// The 16 bytes of 0xA5 take the place of the UUID that starts this payload; n counts only the
// bytes after it, which run 0, 1, 2 and so on. The payload size is therefore 16 + n.
std::vector<uint8_t> userData(size_t n) {
  std::vector<uint8_t> p(16, 0xA5);
  for (size_t i = 0; i < n; i++) p.push_back(static_cast<uint8_t>(i));
  return p;
}

// Result of one parse: the messages that were kept, which this object owns, and everything printed
// to stdout meanwhile.
struct Parsed {
  SEIMessages msgs;
  std::string out;
  template <class T>
  const T& at(size_t i) const {
    // The index counts kept messages only; a message the reader skipped takes no position.
    auto it = msgs.begin();
    std::advance(it, i);
    const T* p = dynamic_cast<const T*>(it->get());
    EXPECT_NE(p, nullptr) << "message " << i << " has the wrong class";
    return *p;
  }
};

// Differs from passing a null pointer, which the reader takes as no active SPS at all and answers
// with warnings for timing messages.
const TComVUI kNoHrdVui;  // an active SPS without VUI

// The data is taken by value because the bit stream works on a pointer to a non-const vector; the
// copy lives until the parse is over and the caller's bytes stay untouched.
void parseInto(Parsed& r, std::vector<uint8_t> data, int nalType, const TComVUI* vui, uint32_t picSizeInCtbs) {
  TComInputBitstream bs(&data);
  SEIReader reader;
  // Flushing before and after the capture keeps stdio's buffered text on the right side: earlier
  // output stays out of the result and the reader's own output is in it.
  fflush(stdout);
  testing::internal::CaptureStdout();
  reader.parseSeiMessages(&bs, r.msgs, nalType, vui, picSizeInCtbs);
  fflush(stdout);
  r.out = testing::internal::GetCapturedStdout();
}

// The defaults suit messages that do not depend on HRD parameters: a prefix SEI unit, an active
// SPS without VUI and a picture of 100 CTBs.
Parsed parse(const std::vector<uint8_t>& data, int nalType = NAL_UNIT_PREFIX_SEI, const TComVUI* vui = &kNoHrdVui,
             uint32_t picSizeInCtbs = 100) {
  Parsed r;
  parseInto(r, data, nalType, vui, picSizeInCtbs);
  return r;
}

// Parses without capturing (for death tests).
void parseOnly(std::vector<uint8_t> data, int nalType = NAL_UNIT_PREFIX_SEI, const TComVUI* vui = &kNoHrdVui,
               uint32_t picSizeInCtbs = 100) {
  TComInputBitstream bs(&data);
  SEIReader reader;
  SEIMessages msgs;
  reader.parseSeiMessages(&bs, msgs, nalType, vui, picSizeInCtbs);
}

// Builds a VUI with both NAL and VCL HRD parameters and two CPBs. The five field lengths all
// differ, so a field read with the length of another shifts what follows and shows up as a wrong
// value. Payloads written for this VUI must use exactly these widths.
TComVUI hrdVui(bool subPic, bool subPicInPicTiming) {
  TComVUI vui;
  vui.setFrameFieldInfoPresentFlag(true);
  vui.setHrdParametersPresentFlag(true);
  TComHRD* hrd = vui.getHrdParameters();
  hrd->setNalHrdParametersPresentFlag(true);
  hrd->setVclHrdParametersPresentFlag(true);
  hrd->setSubPicCpbParamsPresentFlag(subPic);
  hrd->setSubPicCpbParamsInPicTimingSEIFlag(subPicInPicTiming);
  hrd->setDuCpbRemovalDelayLengthMinus1(4);       // 5 bits
  hrd->setDpbOutputDelayDuLengthMinus1(5);        // 6 bits
  hrd->setInitialCpbRemovalDelayLengthMinus1(9);  // 10 bits
  hrd->setCpbRemovalDelayLengthMinus1(6);         // 7 bits
  hrd->setDpbOutputDelayLengthMinus1(2);          // 3 bits
  hrd->subLayer(0).cpbCntMinus1 = 1;
  return vui;
}
}  // namespace

TEST(SeiReader, PayloadTypeAndSizeCodedWithFFBytes) {
  // 255 + 255 + 7 = 517 for both; the reader skips exactly 517 bytes and reads on.
  std::vector<uint8_t> unknown = message(517, std::vector<uint8_t>(517, 0x00));
  // Bytes 0 to 2 hold the type and bytes 3 to 5 the size, both as FF FF 07, since 517 - 2 * 255 =
  // 7.
  EXPECT_EQ(unknown[0], 0xFF);
  EXPECT_EQ(unknown[2], 0x07);
  EXPECT_EQ(unknown[5], 0x07);
  Parsed r = parse(rbsp({unknown, message(SEI::USER_DATA_UNREGISTERED, userData(3))}));
  EXPECT_EQ(r.out, "Unknown prefix SEI message (payloadType = 517) was found!\n");
  ASSERT_EQ(r.msgs.size(), 1u);
  const auto& ud = r.at<SEIuserDataUnregistered>(0);
  // The length leaves out the UUID: the payload has 19 bytes, 16 of them UUID, so 3 remain.
  EXPECT_EQ(ud.m_userDataLength, 3u);
  EXPECT_EQ(ud.m_userData, (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(ud.m_uuid_iso_iec_11578[15], 0xA5);
}

TEST(SeiReader, DecodedPictureHashDigests) {
  // The expected slots may be shorter than the digest; only as many bytes as are listed get
  // compared.
  struct Case {
    int hashType;
    std::vector<uint8_t> payload;  // after hash_type
    std::vector<uint8_t> slot0;    // expected first bytes of slot 0
    std::vector<uint8_t> slot2;
  };
  // 48 bytes are three MD5 digests of 16. Slot 2 starts at byte 32, whose value is 32 * 5 = 160;
  // the largest value, 47 * 5 = 235, still fits a byte.
  std::vector<uint8_t> md5;
  for (int i = 0; i < 48; i++) md5.push_back(static_cast<uint8_t>(i * 5));
  const Case cases[] = {
      {HASH_MD5, md5, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75}, {160, 165, 170}},
      {HASH_CRC, {0x12, 0x34, 0, 0, 0xAB, 0xCD}, {0x12, 0x34}, {0xAB, 0xCD}},
      {HASH_CHECKSUM,
       {0, 0, 1, 2, 0, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF},
       {0x00, 0x00, 0x01, 0x02},
       {0xDE, 0xAD, 0xBE, 0xEF}},
  };
  for (const Case& c : cases) {
    // The vector is first filled with the hash type throughout, then all but byte 0 is overwritten
    // by the digests, which leaves the type in front.
    std::vector<uint8_t> payload(1 + c.payload.size(), static_cast<uint8_t>(c.hashType));
    std::copy(c.payload.begin(), c.payload.end(), payload.begin() + 1);
    Parsed r = parse(rbsp({message(SEI::DECODED_PICTURE_HASH, payload)}), NAL_UNIT_SUFFIX_SEI);
    ASSERT_EQ(r.msgs.size(), 1u) << "hash type " << c.hashType;
    const auto& h = r.at<SEIDecodedPictureHash>(0);
    EXPECT_EQ(h.method, c.hashType);
    EXPECT_EQ(std::vector<uint8_t>(h.m_digest.hash[0], h.m_digest.hash[0] + c.slot0.size()), c.slot0);
    // Slot 2 shows that the digest size of each type is respected: it begins after 2 * 16 bytes
    // for MD5, 2 * 2 for CRC and 2 * 4 for the checksum.
    EXPECT_EQ(std::vector<uint8_t>(h.m_digest.hash[2], h.m_digest.hash[2] + c.slot2.size()), c.slot2);
  }
  // A reserved hash_type carries no digest: the message is kept with its type, so that
  // the hash check can warn about it, and reading goes on.
  Parsed r =
      parse(rbsp({message(SEI::DECODED_PICTURE_HASH, {7, 1, 2, 3}), message(SEI::USER_DATA_UNREGISTERED, userData(0))}),
            NAL_UNIT_SUFFIX_SEI);
  ASSERT_EQ(r.msgs.size(), 2u);
  EXPECT_EQ(r.at<SEIDecodedPictureHash>(0).method, 7);
  // A payload of just the 16 UUID bytes is valid and gives empty user data. Finding it also shows
  // that the three bytes after the reserved hash type were skipped.
  EXPECT_EQ(r.at<SEIuserDataUnregistered>(1).m_userDataLength, 0u);
  EXPECT_TRUE(r.at<SEIuserDataUnregistered>(1).m_userData.empty());
}

// Sends the same three messages through both NAL unit types. The picture hash is accepted only in
// a suffix unit, the recovery point only in a prefix unit, and user data in both; a message in the
// wrong kind of unit is reported as unknown and dropped without stopping the parse.
TEST(SeiReader, PrefixAndSuffixTables) {
  const std::vector<uint8_t> hash = message(SEI::DECODED_PICTURE_HASH, {1, 0, 0, 0, 0, 0, 0});
  // se(-3) is 00111, the flags add 10, and payload() appends a single 1 to fill the byte:
  // 00111101.
  const std::vector<uint8_t> recovery = message(SEI::RECOVERY_POINT, BitWriter().se(-3).flag(1).flag(0).payload());
  const std::vector<uint8_t> ud = message(SEI::USER_DATA_UNREGISTERED, userData(1));

  Parsed prefix = parse(rbsp({hash, recovery, ud}), NAL_UNIT_PREFIX_SEI);
  EXPECT_EQ(prefix.out, "Unknown prefix SEI message (payloadType = 132) was found!\n");
  ASSERT_EQ(prefix.msgs.size(), 2u);
  EXPECT_EQ(prefix.at<SEIRecoveryPoint>(0).m_recoveryPocCnt, -3);
  EXPECT_TRUE(prefix.at<SEIRecoveryPoint>(0).m_exactMatchingFlag);
  EXPECT_FALSE(prefix.at<SEIRecoveryPoint>(0).m_brokenLinkFlag);
  EXPECT_EQ(prefix.msgs.back()->payloadType(), SEI::USER_DATA_UNREGISTERED);

  Parsed suffix = parse(rbsp({hash, recovery, ud}), NAL_UNIT_SUFFIX_SEI);
  EXPECT_EQ(suffix.out, "Unknown suffix SEI message (payloadType = 6) was found!\n");
  ASSERT_EQ(suffix.msgs.size(), 2u);
  EXPECT_EQ(suffix.msgs.front()->payloadType(), SEI::DECODED_PICTURE_HASH);
  EXPECT_EQ(suffix.msgs.back()->payloadType(), SEI::USER_DATA_UNREGISTERED);
}

// With a null VUI the lengths of the timing fields are unknown, so these messages cannot be
// parsed. Each is skipped by its payload size with a warning, and the message after them, which
// needs no SPS, must still be read correctly.
TEST(SeiReader, TimingMessagesWithoutActiveSpsAreSkipped) {
  const std::vector<uint8_t> bp = message(SEI::BUFFERING_PERIOD, BitWriter().ue(0).flag(0).payload());
  const std::vector<uint8_t> pt = message(SEI::PICTURE_TIMING, {0x12, 0x80});
  const std::vector<uint8_t> du = message(SEI::DECODING_UNIT_INFO, {0x80});
  const std::vector<uint8_t> tl0 = message(SEI::TEMPORAL_LEVEL0_INDEX, {3, 9});
  Parsed r = parse(rbsp({bp, pt, du, tl0}), NAL_UNIT_PREFIX_SEI, nullptr);
  // The warnings carry no newline, so the expected text is the three of them joined directly.
  EXPECT_EQ(r.out,
            "Warning: Found Buffering period SEI message, but no active SPS is available. Ignoring."
            "Warning: Found Picture timing SEI message, but no active SPS is available. Ignoring."
            "Warning: Found Decoding unit SEI message, but no active SPS is available. Ignoring.");
  ASSERT_EQ(r.msgs.size(), 1u);
  EXPECT_EQ(r.at<SEITemporalLevel0Index>(0).tl0Idx, 3u);
  EXPECT_EQ(r.at<SEITemporalLevel0Index>(0).rapIdx, 9u);
}

TEST(SeiReader, TimingMessagesFollowTheHrdParameters) {
  // Without sub-picture parameters: irap_cpb_params_present_flag is coded.
  {
    TComVUI vui = hrdVui(false, false);
    BitWriter bp;
    bp.ue(3).flag(1).u(100, 7).u(5, 3).flag(1).u(9, 7);  // sps id, irap flag, offsets, concatenation, delta
    // Coded order is HRD first, then CPB, with four 10-bit values per CPB: delay, offset, and the
    // alternative pair that the irap flag set above calls for. The header takes 24 bits and the
    // loop 160, so the payload ends on a byte boundary and payload() adds nothing.
    for (int hrd = 0; hrd < 2; hrd++)
      for (int cpb = 0; cpb < 2; cpb++) bp.u(1000 + 10 * hrd + cpb, 10).u(500, 10).u(7, 10).u(8, 10);
    BitWriter pt;
    // The widths 7 and 3 come from hrdVui(); the first three fields are present because the VUI
    // sets its frame-field flag.
    pt.u(2, 4).u(1, 2).flag(1).u(33, 7).u(6, 3);
    Parsed r = parse(rbsp({message(SEI::BUFFERING_PERIOD, bp.payload()), message(SEI::PICTURE_TIMING, pt.payload()),
                           message(SEI::DECODING_UNIT_INFO, BitWriter().ue(2).u(17, 5).flag(1).u(40, 6).payload())}),
                     NAL_UNIT_PREFIX_SEI, &vui);
    ASSERT_EQ(r.msgs.size(), 3u);
    const auto& b = r.at<SEIBufferingPeriod>(0);
    EXPECT_EQ(b.m_bpSeqParameterSetId, 3u);
    EXPECT_TRUE(b.m_rapCpbParamsPresentFlag);
    EXPECT_EQ(b.m_cpbDelayOffset, 100u);
    EXPECT_EQ(b.m_dpbDelayOffset, 5u);
    EXPECT_TRUE(b.m_concatenationFlag);
    // This delta and the picture's removal delay below are coded minus 1, so 9 is stored as 10 and
    // 33 as 34.
    EXPECT_EQ(b.m_auCpbRemovalDelayDelta, 10u);
    // The stored arrays are indexed by CPB first and HRD second, the reverse of the coded order:
    // [1][0] is CPB 1 of HRD 0, hence 1000 + 0 + 1, and [0][1] is CPB 0 of HRD 1, hence 1010.
    EXPECT_EQ(b.m_initialCpbRemovalDelay[1][0], 1001u);
    EXPECT_EQ(b.m_initialCpbRemovalDelay[0][1], 1010u);
    EXPECT_EQ(b.m_initialCpbRemovalDelayOffset[1][1], 500u);
    EXPECT_EQ(b.m_initialAltCpbRemovalDelay[1][1], 7u);
    EXPECT_EQ(b.m_initialAltCpbRemovalDelayOffset[1][1], 8u);
    const auto& t = r.at<SEIPictureTiming>(1);
    EXPECT_EQ(t.m_picStruct, 2u);
    EXPECT_EQ(t.m_sourceScanType, 1u);
    EXPECT_TRUE(t.m_duplicateFlag);
    EXPECT_EQ(t.m_auCpbRemovalDelay, 34u);
    EXPECT_EQ(t.m_picDpbOutputDelay, 6u);
    // Without sub-picture parameters the message carries no decoding-unit data, so the arrays stay
    // empty.
    EXPECT_TRUE(t.m_numNalusInDuMinus1.empty());
    const auto& d = r.at<SEIDecodingUnitInfo>(2);
    EXPECT_EQ(d.m_decodingUnitIdx, 2u);
    EXPECT_EQ(d.m_duSptCpbRemovalDelay, 17u);
    EXPECT_TRUE(d.m_dpbOutputDuDelayPresentFlag);
    EXPECT_EQ(d.m_picSptDpbOutputDuDelay, 40u);
    EXPECT_FALSE(b.m_useAltCpbParamsFlag);
  }
  // use_alt_cpb_params_flag in the payload extension, before the alignment pattern; with
  // reserved extension data after it the rest of the payload is ignored.
  for (bool moreExtension : {false, true}) {
    TComVUI vui = hrdVui(true, false);
    // One HRD and one CPB leave a single group of four values, so the extension flag follows
    // directly after them.
    vui.getHrdParameters()->setVclHrdParametersPresentFlag(false);
    vui.getHrdParameters()->subLayer(0).cpbCntMinus1 = 0;
    BitWriter bp;
    bp.ue(0).flag(0).u(0, 7).u(1, 10).u(2, 10).u(3, 10).u(4, 10);  // no irap flag with sub-picture HRD
    bp.flag(0);                                                    // use_alt_cpb_params_flag
    if (moreExtension) bp.u(0x5, 3);
    Parsed r = parse(rbsp({message(SEI::BUFFERING_PERIOD, bp.payload())}), NAL_UNIT_PREFIX_SEI, &vui);
    ASSERT_EQ(r.msgs.size(), 1u);
    // The alternative pair is read here although no irap flag was coded, because sub-picture
    // parameters are on; the value 4 proves that the reader did not stop after the first pair.
    EXPECT_EQ(r.at<SEIBufferingPeriod>(0).m_initialAltCpbRemovalDelayOffset[0][0], 4u);
    EXPECT_FALSE(r.at<SEIBufferingPeriod>(0).m_useAltCpbParamsFlag);
  }
  // With sub-picture parameters in picture timing: the decoding-unit arrays.
  {
    TComVUI vui = hrdVui(true, true);
    BitWriter pt;
    // The 6-bit field at the end is present only because the sub-picture parameters are carried in
    // picture timing.
    pt.u(0, 4).u(0, 2).flag(0).u(1, 7).u(2, 3).u(3, 6);  // ..., pic_dpb_output_du_delay
    pt.ue(2).flag(0);                                    // three units, own increments
    pt.ue(4).u(11, 5).ue(0).u(12, 5).ue(6);              // the last unit has no increment
    Parsed r = parse(rbsp({message(SEI::PICTURE_TIMING, pt.payload()),
                           message(SEI::DECODING_UNIT_INFO, BitWriter().ue(1).flag(0).payload())}),
                     NAL_UNIT_PREFIX_SEI, &vui);
    ASSERT_EQ(r.msgs.size(), 2u);
    const auto& t = r.at<SEIPictureTiming>(0);
    EXPECT_EQ(t.m_picDpbOutputDuDelay, 3u);
    EXPECT_EQ(t.m_numDecodingUnitsMinus1, 2u);
    EXPECT_EQ(t.m_numNalusInDuMinus1, (std::vector<unsigned>{4, 0, 6}));
    // The array has an entry for each of the three units; the last one, for which nothing is
    // coded, holds 0.
    EXPECT_EQ(t.m_duCpbRemovalDelayMinus1, (std::vector<unsigned>{11, 12, 0}));
    // The removal delay is not coded in this message when picture timing carries the sub-picture
    // parameters, so it reads as 0.
    EXPECT_EQ(r.at<SEIDecodingUnitInfo>(1).m_duSptCpbRemovalDelay, 0u);
  }
}

// Multi-layer streams continue the message with layer_sps_idx[]: the reader stops after
// the SPS ids and skips the rest without an alignment check.
TEST(SeiReader, ActiveParameterSetsWithMultiLayerContinuation) {
  BitWriter aps;
  aps.u(2, 4).flag(1).flag(0).ue(1).ue(3).ue(5);   // VPS 2, two SPS ids
  aps.ue(1).ue(0).ue(2);                           // layer_sps_idx[1..3]
  const std::vector<uint8_t> payload = aps.raw();  // ends without the 1-and-zeros pattern
  // The recovery point is the byte 0xB0, bits 1 0 1 1 0000: count 0, exact match off, broken link
  // on, then the alignment pattern. It parses correctly only if the reader skipped exactly the
  // rest of the message before it.
  Parsed r = parse(rbsp({message(SEI::ACTIVE_PARAMETER_SETS, payload), message(SEI::RECOVERY_POINT, {0xB0})}));
  ASSERT_EQ(r.msgs.size(), 2u);
  const auto& a = r.at<SEIActiveParameterSets>(0);
  EXPECT_EQ(a.activeVPSId, 2);
  EXPECT_TRUE(a.m_selfContainedCvsFlag);
  EXPECT_FALSE(a.m_noParameterSetUpdateFlag);
  EXPECT_EQ(a.numSpsIdsMinus1, 1);
  EXPECT_EQ(a.activeSeqParameterSetId, (std::vector<int>{3, 5}));
  EXPECT_EQ(r.at<SEIRecoveryPoint>(1).m_recoveryPocCnt, 0);
  EXPECT_TRUE(r.at<SEIRecoveryPoint>(1).m_brokenLinkFlag);
}

TEST(SeiReader, ScalableNestingKeepsItsMessages) {
  // The fields take 3 + 3 + 3 + 6 + 6 = 21 bits, so raw() leaves three zero bits before the nested
  // messages, which must start at a byte boundary.
  BitWriter nest;
  nest.flag(0).flag(0).flag(0).u(2, 3).ue(1).u(4, 6).u(7, 6);  // two layer ids
  std::vector<uint8_t> payload = nest.raw();                   // nesting_zero_bits pad the byte
  for (const auto& m :
       {message(SEI::DECODED_PICTURE_HASH, {2, 0, 0, 0, 1}), message(SEI::USER_DATA_UNREGISTERED, userData(2))})
    payload.insert(payload.end(), m.begin(), m.end());
  Parsed r = parse(rbsp({message(SEI::SCALABLE_NESTING, payload)}));
  // Nested messages are judged by the type of the outer NAL unit. In this prefix unit the nested
  // hash is therefore unknown and dropped, and only the user data remains in the nested list.
  EXPECT_EQ(r.out, "Unknown prefix SEI message (payloadType = 132) was found!\n");
  ASSERT_EQ(r.msgs.size(), 1u);
  const auto& n = r.at<SEIScalableNesting>(0);
  EXPECT_FALSE(n.m_allLayersFlag);
  EXPECT_EQ(n.m_nestingNoOpMaxTemporalIdPlus1, 2u);
  EXPECT_EQ(n.m_nestingNumLayersMinus1, 1u);
  EXPECT_EQ(n.m_nestingLayerId[0], 4);
  EXPECT_EQ(n.m_nestingLayerId[1], 7);
  ASSERT_EQ(n.m_nestedSEIs.size(), 1u);
  EXPECT_EQ(n.m_nestedSEIs.front()->payloadType(), SEI::USER_DATA_UNREGISTERED);
}

TEST(SeiReader, OtherPrefixPayloads) {
  BitWriter sop;
  sop.ue(1).ue(2);
  // Which fields an entry has depends on its NAL unit type and position, so a wrong choice here
  // would misalign the entries after it.
  sop.u(NAL_UNIT_CODED_SLICE_IDR_W_RADL, 6).u(0, 3);  // IDR: no RPS index, first: no POC delta
  sop.u(NAL_UNIT_CODED_SLICE_TRAIL_R, 6).u(1, 3).ue(4).se(-2);
  sop.u(NAL_UNIT_CODED_SLICE_TRAIL_N, 6).u(2, 3).ue(5).se(3);
  BitWriter fp;
  fp.ue(4).flag(0).u(3, 7).flag(0).u(1, 6).flag(1).flag(0).flag(0).flag(1).flag(0).flag(1);
  fp.u(1, 4).u(2, 4).u(3, 4).u(4, 4).u(0, 8).flag(1).flag(0);
  BitWriter tm;
  // The bit depths are 10 for coded and 8 for target values. Pivots are stored in whole bytes,
  // which is why a 10-bit value takes 16 bits and an 8-bit one takes 8.
  tm.ue(0).flag(0).flag(1).u(10, 8).u(8, 8).ue(3).u(2, 16);
  tm.u(100, 16).u(20, 8).u(900, 16).u(200, 8);  // pivots: coded 16 bits, target 8 bits
  BitWriter dor;
  dor.flag(0).flag(1).flag(0).u(0x4000, 16).flag(1);
  BitWriter sbp;
  sbp.u(5, 4).ue(1);
  // Each entry is a 2-bit mode, the output layer set index, a 3-bit sub-layer id, then the average
  // and the maximum bit rate. The two rates differ, so swapping them would be noticed.
  sbp.u(1, 2).ue(3).u(2, 3).u(1000, 16).u(2000, 16);
  sbp.u(0, 2).ue(0).u(6, 3).u(3, 16).u(4, 16);
  Parsed r =
      parse(rbsp({message(SEI::SOP_DESCRIPTION, sop.payload()), message(SEI::FRAME_PACKING, fp.payload()),
                  message(SEI::TONE_MAPPING_INFO, tm.payload()), message(SEI::DISPLAY_ORIENTATION, dor.payload()),
                  message(SEI::REGION_REFRESH_INFO, BitWriter().flag(1).payload()),
                  message(SEI::SUB_BITSTREAM_PROPERTY, sbp.payload())}));
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(r.msgs.size(), 6u);
  const auto& s = r.at<SEISOPDescription>(0);
  EXPECT_EQ(s.m_sopSeqParameterSetId, 1u);
  EXPECT_EQ(s.m_numPicsInSopMinus1, 2u);
  EXPECT_EQ(s.m_sopDescVclNaluType[0], unsigned(NAL_UNIT_CODED_SLICE_IDR_W_RADL));
  EXPECT_EQ(s.m_sopDescStRpsIdx[1], 4u);
  EXPECT_EQ(s.m_sopDescPocDelta[1], -2);
  EXPECT_EQ(s.m_sopDescTemporalId[2], 2u);
  EXPECT_EQ(s.m_sopDescPocDelta[2], 3);
  const auto& f = r.at<SEIFramePacking>(1);
  EXPECT_EQ(f.m_arrangementId, 4u);
  EXPECT_EQ(f.m_arrangementType, 3u);
  EXPECT_TRUE(f.m_spatialFlippingFlag);
  EXPECT_TRUE(f.m_currentFrameIsFrame0Flag);
  EXPECT_TRUE(f.m_frame1SelfContainedFlag);
  EXPECT_EQ(f.m_frame1GridPositionY, 4u);
  EXPECT_TRUE(f.m_arrangementPersistenceFlag);
  EXPECT_FALSE(f.m_upsampledAspectRatio);
  const auto& t = r.at<SEIToneMappingInfo>(2);
  EXPECT_EQ(t.m_modelId, 3u);
  EXPECT_EQ(t.m_numPivots, 2u);
  EXPECT_EQ(t.m_codedPivotValue, (std::vector<int>{100, 900}));
  EXPECT_EQ(t.m_targetPivotValue, (std::vector<int>{20, 200}));
  const auto& d = r.at<SEIDisplayOrientation>(3);
  EXPECT_FALSE(d.m_cancelFlag);
  EXPECT_TRUE(d.m_horFlip);
  EXPECT_EQ(d.m_anticlockwiseRotation, 0x4000u);
  EXPECT_TRUE(d.m_persistenceFlag);
  EXPECT_TRUE(r.at<SEIGradualDecodingRefreshInfo>(4).m_gdrForegroundFlag);
  const auto& b = r.at<SEISubBitstreamProperty>(5);
  EXPECT_EQ(b.m_activeVpsId, 5);
  EXPECT_EQ(b.m_numAdditionalSubStreams, 2);
  EXPECT_EQ(b.m_outputLayerSetIdxToVps, (std::vector<int>{3, 0}));
  EXPECT_EQ(b.m_highestSublayerId, (std::vector<int>{2, 6}));
  EXPECT_EQ(b.m_maxBitRate, (std::vector<int>{2000, 4}));

  // Tone-map model 2: 2^target_bit_depth interval starts plus the closing entry.
  BitWriter tm2;
  tm2.ue(1).flag(0).flag(0).u(8, 8).u(2, 8).ue(2).u(0, 8).u(60, 8).u(120, 8).u(250, 8);
  Parsed r2 = parse(rbsp({message(SEI::TONE_MAPPING_INFO, tm2.payload())}));
  ASSERT_EQ(r2.msgs.size(), 1u);
  // A target depth of 2 gives 4 coded starts. The fifth entry is not in the payload: it is 2^8 =
  // 256, the end of the 8-bit coded range.
  EXPECT_EQ(r2.at<SEIToneMappingInfo>(0).m_startOfCodedInterval, (std::vector<int>{0, 60, 120, 250, 256}));
}

// Broken payload sizes, counts beyond H.265's ranges and the other violations end the run
// with a message naming the condition.
TEST(SeiReaderDeathTest, CorruptedMessagesEndTheRun) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    // A regular expression matched against what the child process writes to stderr, which is why
    // literal brackets and asterisks are escaped.
    const char* message;
  };
  const std::vector<uint8_t> ud = message(SEI::USER_DATA_UNREGISTERED, userData(4));
  std::vector<uint8_t> tooLong = ud;
  tooLong[1] = 40;  // payloadSize beyond the NAL unit
  std::vector<uint8_t> ffSize = ud;
  // The byte after it is the first UUID byte, 0xA5 = 165, so the size becomes 255 + 165 = 420
  // while the unit holds only about 20 more bytes.
  ffSize[1] = 0xFF;  // 255 + the next byte
  BitWriter nestInNest;
  // The third flag selects all layers, so no layer ids follow and one byte is the whole header.
  // The inner message repeats that byte as its payload.
  nestInNest.flag(0).flag(0).flag(1);
  std::vector<uint8_t> inner = nestInNest.raw();
  const std::vector<uint8_t> innerMsg = message(SEI::SCALABLE_NESTING, nestInNest.raw());
  inner.insert(inner.end(), innerMsg.begin(), innerMsg.end());

  // The count and id cases use the first value beyond the limit, such as 1024 for 0..1023, so a
  // limit that is off by one fails. In the alignment case 0xC0 supplies the recovery point's three
  // fields as 1 1 0, and the next bit is 0 where the pattern needs a 1.
  const Case cases[] = {
      {"payloadSize beyond the NAL unit", rbsp({tooLong}), "payloadSize \\* 8 <= m_pcBitstream->getNumBitsLeft\\(\\)"},
      {"payloadSize with 0xFF bytes beyond the NAL unit", rbsp({ffSize}), "exceeds the .* bytes left"},
      {"payloadType cut off", {0xFF}, "SEI payloadType runs past the end of the NAL unit"},
      {"payloadSize cut off", {0x05, 0xFF}, "SEI payloadSize runs past the end of the NAL unit"},
      {"no rbsp_trailing_bits", ud, "SEI NAL unit ends without rbsp_trailing_bits"},
      {"wrong trailing bits",
       [&] {
         auto v = ud;
         v.push_back(0x81);
         return v;
       }(),
       "rbspTrailingBits == 0x80"},
      {"user data shorter than its UUID", rbsp({message(SEI::USER_DATA_UNREGISTERED, std::vector<uint8_t>(15, 0))}),
       "payloadSize >= 16"},
      {"num_sps_ids_minus1 16",
       rbsp({message(SEI::ACTIVE_PARAMETER_SETS, BitWriter().u(0, 4).flag(0).flag(0).ue(16).payload())}),
       "num_sps_ids_minus1 16 outside 0..15"},
      {"active SPS id 16",
       rbsp({message(SEI::ACTIVE_PARAMETER_SETS, BitWriter().u(0, 4).flag(0).flag(0).ue(0).ue(16).payload())}),
       "active_seq_parameter_set_id 16 outside 0..15"},
      {"1025 SOP entries", rbsp({message(SEI::SOP_DESCRIPTION, BitWriter().ue(0).ue(1024).payload())}),
       "num_entries_in_sop_minus1 1024 outside 0..1023"},
      {"1025 nesting operation points",
       rbsp({message(SEI::SCALABLE_NESTING, BitWriter().flag(0).flag(1).flag(0).ue(1024).payload())}),
       "nesting_num_ops_minus1 1024 outside 0..1023"},
      {"65 nesting layers",
       rbsp({message(SEI::SCALABLE_NESTING, BitWriter().flag(0).flag(0).flag(0).u(1, 3).ue(64).payload())}),
       "nesting_num_layers_minus1 64 outside 0..63"},
      {"nesting inside nesting", rbsp({message(SEI::SCALABLE_NESTING, inner)}),
       "scalable nesting SEI message nested in another"},
      {"1025 sub-bitstreams", rbsp({message(SEI::SUB_BITSTREAM_PROPERTY, BitWriter().u(0, 4).ue(1024).payload())}),
       "num_additional_sub_streams_minus1 1024 outside 0..1023"},
      {"tone map target depth 17",
       rbsp({message(SEI::TONE_MAPPING_INFO, BitWriter().ue(0).flag(0).flag(0).u(8, 8).u(17, 8).ue(2).payload())}),
       "target_bit_depth 17 outside 1..16"},
      {"tone map intervals beyond the payload",
       rbsp({message(SEI::TONE_MAPPING_INFO, BitWriter().ue(0).flag(0).flag(0).u(8, 8).u(16, 8).ue(2).payload())}),
       "start_of_coded_interval: 65536 values do not fit the payload"},
      {"tone map model 5",
       rbsp({message(SEI::TONE_MAPPING_INFO, BitWriter().ue(0).flag(0).flag(0).u(8, 8).u(8, 8).ue(5).payload())}),
       "Undefined SEIToneMapModelId"},
      {"frame packing type 2",
       rbsp({message(SEI::FRAME_PACKING, BitWriter().ue(0).flag(0).u(2, 7).u(0, 32).payload())}),
       "\\(sei.m_arrangementType > 2\\) && \\(sei.m_arrangementType < 6\\)"},
      {"payload alignment bit 0", rbsp({message(SEI::RECOVERY_POINT, {0x80 | 0x40})}), "code == 1"},
      {"payload read past its end", rbsp({message(SEI::DISPLAY_ORIENTATION, {0x00})}), "m_fifo_idx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parse runs in a child process, so the exit ends only that child and the loop goes on to
    // the next case.
    EXPECT_EXIT(parseOnly(c.data), ::testing::ExitedWithCode(2), c.message);
  }

  // Counts bounded by the active SPS: decoding units and CPBs.
  TComVUI vui = hrdVui(true, true);
  BitWriter pt;
  // A coded 100 means 101 units in a picture of 100 CTBs. The payload holds no entries for them,
  // so the count has to be rejected before any are read.
  pt.u(0, 4).u(0, 2).flag(0).u(1, 7).u(2, 3).u(3, 6).ue(100).flag(1).u(0, 5);
  EXPECT_EXIT(parseOnly(rbsp({message(SEI::PICTURE_TIMING, pt.payload())}), NAL_UNIT_PREFIX_SEI, &vui, 100),
              ::testing::ExitedWithCode(2), "num_decoding_units_minus1 100 exceeds the 100 CTBs of the picture");
  vui.getHrdParameters()->subLayer(0).cpbCntMinus1 = 32;
  BitWriter bp;
  // The payload stops just before the CPB values: the count comes from the VUI, and 32 stands for
  // 33 CPBs, one more than allowed.
  bp.ue(0).flag(0).u(0, 7);
  EXPECT_EXIT(parseOnly(rbsp({message(SEI::BUFFERING_PERIOD, bp.payload())}), NAL_UNIT_PREFIX_SEI, &vui),
              ::testing::ExitedWithCode(2), "cpb_cnt_minus1 32 outside 0..31");
}

// With the active SPS the decoding-unit count is bounded by the picture's CTB count:
// 416x240 in 64x64 CTBs is 7 x 4 = 28.
TEST(SeiReaderDeathTest, DecodingUnitCountBoundedByTheSpsPictureSize) {
  // Writes a complete message for any count, with a common increment and one entry per unit, so a
  // rejection can only come from the count itself. It starts with the removal delay because read()
  // switches the frame-field fields off.
  auto makePt = [](uint32_t numDecodingUnitsMinus1) {
    BitWriter pt;
    pt.u(0, 7).u(0, 3).u(0, 6).ue(numDecodingUnitsMinus1).flag(1).u(0, 5);
    for (uint32_t i = 0; i <= numDecodingUnitsMinus1; i++) pt.ue(0);
    return rbsp({message(SEI::PICTURE_TIMING, pt.payload())});
  };
  // Uses the reader's call that takes an SPS, which supplies both the VUI and the picture size.
  auto read = [](std::vector<uint8_t> data) {
    TComSPS sps;
    sps.setPicWidthInLumaSamples(416);
    sps.setPicHeightInLumaSamples(240);
    sps.setMaxCUWidth(64);
    sps.setMaxCUHeight(64);
    *sps.getVuiParameters() = hrdVui(true, true);
    sps.getVuiParameters()->setFrameFieldInfoPresentFlag(false);
    TComInputBitstream bs(&data);
    SEIReader reader;
    SEIMessages msgs;
    reader.parseSeiMessages(&bs, msgs, NAL_UNIT_PREFIX_SEI, &sps);
    // Any other number of messages gives 0, which the comparison with 28 reports as a failure.
    const size_t n =
        msgs.size() == 1 ? static_cast<const SEIPictureTiming*>(msgs.front().get())->m_numNalusInDuMinus1.size() : 0;
    return n;
  };
  // 27 is the largest value allowed, as it means 28 units for 28 CTBs; 28 would mean 29 units.
  EXPECT_EQ(read(makePt(27)), 28u);
  EXPECT_EXIT(read(makePt(28)), ::testing::ExitedWithCode(2), "num_decoding_units_minus1 28 exceeds the 28 CTBs");
}

// The list owns its messages: selecting leaves them in place, extracting moves the
// messages of one type out in their order and the rest stay in theirs.
TEST(SeiMessageList, SelectKeepsAndExtractMovesInOrder) {
  SEIMessages list;
  auto addRecovery = [&list](int pocCnt) {
    auto sei = std::make_unique<SEIRecoveryPoint>();
    sei->m_recoveryPocCnt = pocCnt;
    list.push_back(std::move(sei));
  };
  addRecovery(1);
  list.push_back(std::make_unique<SEIDecodedPictureHash>());
  addRecovery(2);
  list.push_back(std::make_unique<SEIDecodedPictureHash>());

  // These pointers do not own the messages. They stay valid below because the hashes remain in the
  // list while the recovery points are moved out.
  const std::vector<const SEI*> hashes = selectSeiByPayloadType(list, SEI::DECODED_PICTURE_HASH);
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(hashes[0], std::next(list.begin())->get());

  SEIMessages recovery = extractSeiByPayloadType(list, SEI::RECOVERY_POINT);
  ASSERT_EQ(recovery.size(), 2u);
  EXPECT_EQ(static_cast<const SEIRecoveryPoint*>(recovery.front().get())->m_recoveryPocCnt, 1);
  EXPECT_EQ(static_cast<const SEIRecoveryPoint*>(recovery.back().get())->m_recoveryPocCnt, 2);
  ASSERT_EQ(list.size(), 2u);
  // Comparing addresses, not contents, shows that the remaining messages are the same objects as
  // before and still in order.
  EXPECT_EQ(list.front().get(), hashes[0]);
  EXPECT_EQ(list.back().get(), hashes[1]);
  // A type that is no longer present gives an empty list, not an error.
  EXPECT_TRUE(extractSeiByPayloadType(list, SEI::RECOVERY_POINT).empty());
}
