/*
 * Checks the two steps that turn an H.265 byte stream into parsed NAL units: cutting it at start
 * codes, then reading a unit's header and undoing emulation prevention. The cutting tests run
 * in-memory streams through one reader until it reports the end; the header tests hand a byte
 * vector to readNalUnit, which rewrites it in place. Malformed input must end the process with
 * exit code 2, so those cases run as death tests in a child process. The last test chains both
 * steps over stream files and compares unit counts with a fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "TLibDecoder/AnnexBread.h"
#include "TLibDecoder/NALread.h"

namespace {
// Appends byte by byte, so embedded zeros survive; building the string from a literal would stop
// at the first zero.
std::string bytesToString(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s.push_back(static_cast<char>(x));
  return s;
}

struct CutResult {
  std::vector<std::vector<uint8_t>> units;
  bool endedOnLast = false;
};

CutResult cutAll(const std::string& data) {
  std::istringstream in(data);
  ByteStreamReader bs(in);
  CutResult r;
  for (;;) {
    std::vector<uint8_t> nal;
    const bool eof = readByteStreamNalUnit(bs, nal);
    // The end flag arrives together with the last unit, so the unit is stored before the flag is
    // tested; otherwise the last unit would be lost.
    r.units.push_back(nal);
    if (eof) {
      r.endedOnLast = true;
      break;
    }
  }
  return r;
}
}  // namespace

TEST(AnnexB, CutsUnitsAtEveryStartCodeForm) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::vector<uint8_t>> expected;
  };
  // Zeros in front of a start code never count as payload: 40 01 05 00 00 00 00 01 42 01 gives 40
  // 01 05 and 42 01. Two adjacent start codes give an empty unit, which callers must expect.
  const std::vector<Case> cases = {
      {"four-byte start code", bytesToString({0, 0, 0, 1, 0x40, 0x01, 0xAA}), {{0x40, 0x01, 0xAA}}},
      {"three-byte start code", bytesToString({0, 0, 1, 0x40, 0x01, 0xAA}), {{0x40, 0x01, 0xAA}}},
      {"leading zeros", bytesToString({0, 0, 0, 0, 0, 1, 0x40, 0x01}), {{0x40, 0x01}}},
      {"two units",
       bytesToString({0, 0, 1, 0x40, 0x01, 0x11, 0, 0, 1, 0x42, 0x01, 0x22}),
       {{0x40, 0x01, 0x11}, {0x42, 0x01, 0x22}}},
      {"zero_byte before next start code",
       bytesToString({0, 0, 1, 0x40, 0x01, 0, 0, 0, 1, 0x42, 0x01}),
       {{0x40, 0x01}, {0x42, 0x01}}},
      {"00 00 00 ends a unit",
       bytesToString({0, 0, 1, 0x40, 0x01, 0x05, 0, 0, 0, 0, 1, 0x42, 0x01}),
       {{0x40, 0x01, 0x05}, {0x42, 0x01}}},
      // trailing_zero_8bits after the last unit belong to no unit
      {"trailing zeros at the end", bytesToString({0, 0, 1, 0x40, 0x01, 0x80, 0, 0}), {{0x40, 0x01, 0x80}}},
      {"one trailing zero", bytesToString({0, 0, 1, 0x40, 0x01, 0x80, 0}), {{0x40, 0x01, 0x80}}},
      {"many trailing zeros", bytesToString({0, 0, 1, 0x40, 0x01, 0x80, 0, 0, 0, 0, 0}), {{0x40, 0x01, 0x80}}},
      {"empty unit", bytesToString({0, 0, 1, 0, 0, 1, 0x40, 0x01}), {{}, {0x40, 0x01}}},
  };
  for (const auto& c : cases) {
    const CutResult r = cutAll(c.stream);
    EXPECT_EQ(r.units, c.expected) << c.name;
    EXPECT_TRUE(r.endedOnLast) << c.name;
  }
}

TEST(AnnexBDeath, GarbageBeforeTheStartCodeEndsTheRun) {
  EXPECT_EXIT(cutAll(bytesToString({0x07, 0, 0, 1, 0x40, 0x01})), testing::ExitedWithCode(2), "leading_zero_8bits");
  // After 00 00 only a further zero or the 01 of a start code may follow here, so the 02 is
  // rejected.
  EXPECT_EXIT(cutAll(bytesToString({0, 0, 1, 0x40, 0x01, 0, 0, 2})), testing::ExitedWithCode(2), "trailing_zero_8bits");
}

TEST(NalUnit, RemovesEmulationPreventionAndReadsHeader) {
  // VPS header 40 01, payload 25 00 00 03 01
  std::vector<uint8_t> buf = {0x40, 0x01, 0x25, 0x00, 0x00, 0x03, 0x01};
  ParsedNalUnit nalu;
  readNalUnit(nalu, buf);
  EXPECT_EQ(nalu.m_nalUnitType, NAL_UNIT_VPS);
  EXPECT_EQ(nalu.m_layerId, 0);
  EXPECT_EQ(nalu.m_tempId, 0);
  EXPECT_EQ(buf, (std::vector<uint8_t>{0x40, 0x01, 0x25, 0x00, 0x00, 0x01}));
  // The removed 03 was at zero-based offset 4, header bytes included; the recorded position is one
  // past it.
  EXPECT_EQ(nalu.m_bitstream->getEpbPositions(), std::vector<uint32_t>{5});
  EXPECT_EQ(nalu.m_bitstream->read(8), 0x25u);  // the parsers continue after the header
}

TEST(NalUnit, HeaderFieldsOfLayerAndSubLayer) {
  // TRAIL_R (1), nuh_layer_id 3, TemporalId 2: 0 000001 000011 011
  std::vector<uint8_t> buf = {0x02, 0x1B, 0xAB};
  ParsedNalUnit nalu;
  readNalUnit(nalu, buf);
  EXPECT_EQ(nalu.m_nalUnitType, NAL_UNIT_CODED_SLICE_TRAIL_R);
  // The layer id straddles both bytes: the low bit of 02 is 0 and the top five bits of 1B are
  // 00011, giving 3. The remaining 011 is TemporalId plus one.
  EXPECT_EQ(nalu.m_layerId, 3);
  EXPECT_EQ(nalu.m_tempId, 2);
}

TEST(NalUnit, StripsCabacZeroWordsOfVclUnits) {
  // IDR_W_RADL slice ending in two cabac_zero_words (00 00 03 00 00 03)
  std::vector<uint8_t> buf = {0x26, 0x01, 0xAF, 0x80, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03};
  ParsedNalUnit nalu;
  testing::internal::CaptureStdout();
  readNalUnit(nalu, buf);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nDetected 2 instances of cabac_zero_word");
  // Without the two 03 bytes the tail is four zero bytes, hence two 16-bit words; the slice data
  // then ends at 80.
  EXPECT_EQ(buf, (std::vector<uint8_t>{0x26, 0x01, 0xAF, 0x80}));
}

TEST(NalUnitDeath, HeaderViolationsEndTheRun) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  // The type is the first byte shifted right by one: 26 gives 19 (IDR_W_RADL), 40 gives 32 (VPS).
  const std::vector<Case> cases = {
      {{0x80, 0x01, 0x80}, "forbidden_zero_bit == 0"},
      {{0x02, 0x00, 0x80}, "nuh_temporal_id_plus1 != 0"},       // TemporalId -1
      {{0x04, 0x01, 0x80}, "NAL_UNIT_CODED_SLICE_TSA_R"},       // TSA_N at TemporalId 0
      {{0x08, 0x01, 0x80}, "NAL_UNIT_CODED_SLICE_STSA_R"},      // STSA_N, layer 0, TemporalId 0
      {{0x26, 0x02, 0x80}, "NAL_UNIT_CODED_SLICE_IDR_W_RADL"},  // IDR at TemporalId 1
      {{0x40, 0x02, 0x80}, "NAL_UNIT_VPS"},                     // VPS at TemporalId 1
      {{0x40, 0x01, 0x00, 0x00, 0x00, 0x01}, "zeroCount < 2 || *it_read >= 0x03"},
      {{0x40, 0x01, 0x00, 0x00, 0x03, 0x04}, "*it_read <= 0x03"},
      {{0x40, 0x01, 0x80, 0x00}, "zeroCount == 0"},  // non-VCL unit ending in zero
  };
  for (const auto& c : cases) {
    // The bytes are copied because readNalUnit modifies its buffer. HasSubstr matches literally,
    // as the expected texts contain regex characters such as * and |.
    EXPECT_EXIT(
        {
          std::vector<uint8_t> buf = c.bytes;
          ParsedNalUnit nalu;
          readNalUnit(nalu, buf);
        },
        testing::ExitedWithCode(2), testing::HasSubstr(c.text))
        << c.text;
  }
}

// Every stream of the corpus is cut into NAL units; the count of each nal_unit_type and
// nuh_layer_id pair must equal the fixture (made once with ffmpeg's trace_headers for the
// single-layer streams, and by an independent start-code scan for the multi-layer ones).
TEST(NalUnit, CorpusUnitCountsMatchFixture) {
  const std::string root = VENTRIX_TEST_DATA;
  std::ifstream fixture(root + "/data/nal_unit_counts.tsv");
  ASSERT_TRUE(fixture.good());
  std::string line;
  int streams = 0;
  while (std::getline(fixture, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file, source, counts;
    std::getline(fields, file, '\t');
    std::getline(fields, source, '\t');
    std::getline(fields, counts, '\t');
    std::map<std::pair<int, int>, int> expected;
    std::istringstream items(counts);
    std::string item;
    // Each item reads type:layer=count, so 32:0=1 means one VPS in layer 0.
    while (std::getline(items, item, ',')) {
      int t, l, n;
      ASSERT_EQ(std::sscanf(item.c_str(), "%d:%d=%d", &t, &l, &n), 3) << item;
      expected[{t, l}] = n;
    }

    std::ifstream in(root + "/" + file, std::ios::binary);
    ASSERT_TRUE(in.good()) << file;
    ByteStreamReader bs(in);
    std::map<std::pair<int, int>, int> actual;
    for (bool eof = false; !eof;) {
      std::vector<uint8_t> nal;
      eof = readByteStreamNalUnit(bs, nal);
      // An empty unit has no header to parse. The continue still reaches the eof test, so an empty
      // last unit ends the loop.
      if (nal.empty()) continue;
      ParsedNalUnit nalu;
      readNalUnit(nalu, nal);
      actual[{nalu.m_nalUnitType, nalu.m_layerId}]++;
    }
    // Comparing whole maps also catches pairs that only one side has.
    EXPECT_EQ(actual, expected) << file;
    streams++;
  }
  // Without this, a fixture holding no stream rows would pass.
  EXPECT_GT(streams, 0);
}
