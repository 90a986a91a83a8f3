/*
 * Checks the SEI parser against streams on disk and a table of the messages they hold. loadFixture
 * turns the table into one StreamFixture for each stream, vuiFrom rebuilds from it the VUI and HRD
 * values that timing messages need, and readStreamSeis feeds a stream's SEI NAL units to SEIReader
 * in order. Messages are matched by position, so expectFields depends on the counts being equal
 * first. Later tests read streams without a VUI and parse damaged units, each of these in a child
 * process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TLibCommon/SEI.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibCommon/TComVUI.h"
#include "TLibDecoder/AnnexBread.h"
#include "TLibDecoder/NALread.h"
#include "TLibDecoder/SEIread.h"

// The SEI messages of the corpus streams against tests/data/sei/sei_messages.tsv, made
// once from ffmpeg's trace_headers output (tests/data/sei/make_sei_fixture.py).
namespace {
typedef std::map<std::string, std::string> Fields;

struct ExpectedMessage {
  int nalType = 0;
  int payloadType = 0;
  int payloadSize = 0;
  Fields fields;
};

struct StreamFixture {
  bool hasVui = false;
  Fields vui;
  std::vector<ExpectedMessage> messages;
};

// Splits at whitespace and then at the first '=' of each token; a token without one is dropped,
// and a repeated key keeps its last value.
Fields parseFields(const std::string& text) {
  Fields f;
  std::istringstream in(text);
  std::string kv;
  while (in >> kv) {
    const size_t eq = kv.find('=');
    if (eq != std::string::npos) f[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return f;
}

// Streams keep the order of their first row, with index giving the position for each name. A file
// that cannot be opened yields an empty list, which the size check in MessagesMatchTraceHeaders
// turns into a failure.
std::vector<std::pair<std::string, StreamFixture>> loadFixture() {
  std::vector<std::pair<std::string, StreamFixture>> streams;
  std::map<std::string, size_t> index;
  std::ifstream in(std::string(VENTRIX_TEST_DATA) + "/data/sei/sei_messages.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> col;
    std::istringstream cols(line);
    std::string c;
    while (std::getline(cols, c, '\t')) col.push_back(c);
    if (col.size() < 3) continue;
    if (!index.count(col[1])) {
      index[col[1]] = streams.size();
      streams.push_back({col[1], StreamFixture()});
    }
    // Looked up again for each row because push_back may move the elements and leave an older
    // reference dangling.
    StreamFixture& s = streams[index[col[1]]].second;
    if (col[0] == "vui") {
      s.hasVui = true;
      s.vui = parseFields(col[2]);
    } else if (col[0] == "msg" && col.size() >= 5) {
      ExpectedMessage m;
      m.nalType = std::stoi(col[2]);
      m.payloadType = std::stoi(col[3]);
      m.payloadSize = std::stoi(col[4]);
      if (col.size() > 5) m.fields = parseFields(col[5]);
      s.messages.push_back(m);
    }
  }
  return streams;
}

// A missing key yields dflt, so a syntax element absent from the trace compares as 0 unless the
// caller says otherwise. Text that is not a number makes std::stoul throw.
unsigned num(const Fields& f, const std::string& key, unsigned dflt = 0) {
  auto it = f.find(key);
  return it == f.end() ? dflt : static_cast<unsigned>(std::stoul(it->second));
}

// The lengths matter as much as the flags, since they set how many bits the delay fields take.
// They stay in their minus1 form: 23 stands for 24 bits. Only sub-layer 0 gets a CPB count.
TComVUI vuiFrom(const Fields& f) {
  TComVUI vui;
  vui.setFrameFieldInfoPresentFlag(num(f, "frame_field_info_present_flag") != 0);
  TComHRD* hrd = vui.getHrdParameters();
  hrd->setNalHrdParametersPresentFlag(num(f, "nal_hrd_parameters_present_flag") != 0);
  hrd->setVclHrdParametersPresentFlag(num(f, "vcl_hrd_parameters_present_flag") != 0);
  hrd->setSubPicCpbParamsPresentFlag(num(f, "sub_pic_hrd_params_present_flag") != 0);
  hrd->setSubPicCpbParamsInPicTimingSEIFlag(num(f, "sub_pic_cpb_params_in_pic_timing_sei_flag") != 0);
  hrd->setDuCpbRemovalDelayLengthMinus1(num(f, "du_cpb_removal_delay_increment_length_minus1"));
  hrd->setDpbOutputDelayDuLengthMinus1(num(f, "dpb_output_delay_du_length_minus1"));
  hrd->setInitialCpbRemovalDelayLengthMinus1(num(f, "initial_cpb_removal_delay_length_minus1"));
  hrd->setCpbRemovalDelayLengthMinus1(num(f, "au_cpb_removal_delay_length_minus1"));
  hrd->setDpbOutputDelayLengthMinus1(num(f, "dpb_output_delay_length_minus1"));
  hrd->subLayer(0).cpbCntMinus1 = num(f, "cpb_cnt_minus1[0]");
  return vui;
}

// Decides whether a fixture message should come back as an object or be counted as unknown. Any
// NAL type other than prefix is treated as suffix, so payload type 132 is expected only there,
// while 5 is accepted in both.
bool isParsed(int nalType, int payloadType) {
  if (nalType == NAL_UNIT_PREFIX_SEI) {
    switch (payloadType) {
      case 0:
      case 1:
      case 5:
      case 6:
      case 23:
      case 45:
      case 47:
      case 128:
      case 129:
      case 130:
      case 131:
      case 133:
      case 134:
      case 139:
        return true;
      default:
        return false;
    }
  }
  return payloadType == 5 || payloadType == 132;
}

std::string hex(const uint8_t* d, int n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; i++) {
    s.push_back(digits[d[i] >> 4]);
    s.push_back(digits[d[i] & 15]);
  }
  return s;
}

// Compares one parsed message with the fields that trace_headers gave for it.
void expectFields(const SEI& sei, const ExpectedMessage& m) {
  const Fields& f = m.fields;
  // The casts below rely on payloadType() naming the actual class. Types without a case have only
  // their payload type checked, by the caller.
  switch (sei.payloadType()) {
    case SEI::DECODED_PICTURE_HASH: {
      const auto& h = static_cast<const SEIDecodedPictureHash&>(sei);
      // The default of 99 keeps a missing hash_type from passing as method 0.
      EXPECT_EQ(h.method, static_cast<int>(num(f, "hash_type", 99)));
      const int n = getHashDigestBytes(h.method);
      ASSERT_GT(n, 0);
      EXPECT_EQ(hex(h.m_digest.hash[0], n) + "," + hex(h.m_digest.hash[1], n) + "," + hex(h.m_digest.hash[2], n),
                f.at("digest"));
      break;
    }
    case SEI::BUFFERING_PERIOD: {
      const auto& b = static_cast<const SEIBufferingPeriod&>(sei);
      EXPECT_EQ(b.m_bpSeqParameterSetId, num(f, "bp_seq_parameter_set_id"));
      EXPECT_EQ(b.m_rapCpbParamsPresentFlag, num(f, "irap_cpb_params_present_flag") != 0);
      EXPECT_EQ(b.m_concatenationFlag, num(f, "concatenation_flag") != 0);
      // The trace shows the coded value, one less than the delay the parser stores: coded 0 is
      // expected as 1.
      EXPECT_EQ(b.m_auCpbRemovalDelayDelta, num(f, "au_cpb_removal_delay_delta_minus1") + 1);
      // The last index selects NAL with 0 and VCL with 1; only the first CPB entry is compared.
      EXPECT_EQ(b.m_initialCpbRemovalDelay[0][0], num(f, "nal_initial_cpb_removal_delay[0]"));
      EXPECT_EQ(b.m_initialCpbRemovalDelayOffset[0][0], num(f, "nal_initial_cpb_removal_offset[0]"));
      EXPECT_EQ(b.m_initialCpbRemovalDelay[0][1], num(f, "vcl_initial_cpb_removal_delay[0]"));
      EXPECT_EQ(b.m_initialCpbRemovalDelayOffset[0][1], num(f, "vcl_initial_cpb_removal_offset[0]"));
      break;
    }
    case SEI::PICTURE_TIMING: {
      const auto& t = static_cast<const SEIPictureTiming&>(sei);
      EXPECT_EQ(t.m_picStruct, num(f, "pic_struct"));
      EXPECT_EQ(t.m_sourceScanType, num(f, "source_scan_type"));
      EXPECT_EQ(t.m_duplicateFlag, num(f, "duplicate_flag") != 0);
      // Without this test an absent element would default to 0 and wrongly demand a delay of 1.
      if (f.count("au_cpb_removal_delay_minus1")) {
        EXPECT_EQ(t.m_auCpbRemovalDelay, num(f, "au_cpb_removal_delay_minus1") + 1);
      }
      EXPECT_EQ(t.m_picDpbOutputDelay, num(f, "pic_dpb_output_delay"));
      break;
    }
    case SEI::RECOVERY_POINT: {
      const auto& r = static_cast<const SEIRecoveryPoint&>(sei);
      // The count is signed, so it goes through std::stoi rather than the unsigned num(); at()
      // throws if the trace lacks it.
      EXPECT_EQ(r.m_recoveryPocCnt, std::stoi(f.at("recovery_poc_cnt")));
      EXPECT_EQ(r.m_exactMatchingFlag, num(f, "exact_match_flag") != 0);
      EXPECT_EQ(r.m_brokenLinkFlag, num(f, "broken_link_flag") != 0);
      break;
    }
    case SEI::ACTIVE_PARAMETER_SETS: {
      const auto& a = static_cast<const SEIActiveParameterSets&>(sei);
      EXPECT_EQ(a.activeVPSId, static_cast<int>(num(f, "active_video_parameter_set_id")));
      EXPECT_EQ(a.m_selfContainedCvsFlag, num(f, "self_contained_cvs_flag") != 0);
      EXPECT_EQ(a.m_noParameterSetUpdateFlag, num(f, "no_parameter_set_update_flag") != 0);
      EXPECT_EQ(a.numSpsIdsMinus1, static_cast<int>(num(f, "num_sps_ids_minus1")));
      ASSERT_FALSE(a.activeSeqParameterSetId.empty());
      EXPECT_EQ(a.activeSeqParameterSetId[0], static_cast<int>(num(f, "active_seq_parameter_set_id[0]")));
      break;
    }
    case SEI::USER_DATA_UNREGISTERED: {
      const auto& u = static_cast<const SEIuserDataUnregistered&>(sei);
      EXPECT_EQ(u.m_userDataLength, num(f, "user_data_length"));
      EXPECT_EQ(u.m_userData.size(), u.m_userDataLength);
      break;
    }
    default:
      break;
  }
}

int countOccurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// Reads every SEI NAL unit of a stream with the given active-SPS view (VUI or none).
void readStreamSeis(const std::string& path, const TComVUI* vui, SEIMessages& out) {
  std::ifstream in(path, std::ios::binary);
  // A failed ASSERT returns from this helper only; the calling test goes on with whatever is in
  // out.
  ASSERT_TRUE(in.good()) << path;
  ByteStreamReader bs(in);
  SEIReader reader;
  // The end flag can arrive together with the last unit, so the unit is handled before the flag
  // ends the loop.
  for (bool eof = false; !eof;) {
    std::vector<uint8_t> nal;
    eof = readByteStreamNalUnit(bs, nal);
    if (nal.empty()) continue;
    ParsedNalUnit nalu;
    readNalUnit(nalu, nal);
    if (nalu.m_nalUnitType == NAL_UNIT_PREFIX_SEI || nalu.m_nalUnitType == NAL_UNIT_SUFFIX_SEI)
      reader.parseSeiMessages(nalu.m_bitstream.get(), out, nalu.m_nalUnitType, vui, 0);
  }
}
}  // namespace

// Every SEI message of every single-layer corpus stream is read as trace_headers reads it:
// the messages parsed and their values (all decoded-picture-hash digests, the timing,
// recovery-point, active-parameter-sets and user-data fields), and the others reported as
// unknown.
TEST(SeiCorpus, MessagesMatchTraceHeaders) {
  const auto streams = loadFixture();
  ASSERT_GE(streams.size(), 60u);
  std::map<int, int> typesSeen;
  for (const auto& entry : streams) {
    SCOPED_TRACE(entry.first);
    const StreamFixture& fx = entry.second;
    const TComVUI vui = fx.hasVui ? vuiFrom(fx.vui) : TComVUI();
    SEIMessages parsed;
    // Unknown payloads are reported on stdout, so it is captured. Flushing first keeps earlier
    // buffered text out of the capture, and flushing afterwards brings all of the parser's text
    // into it.
    fflush(stdout);
    testing::internal::CaptureStdout();
    readStreamSeis(std::string(VENTRIX_TEST_DATA) + "/streams/" + entry.first, &vui, parsed);
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();

    std::vector<const ExpectedMessage*> expected;
    int unknownPrefix = 0, unknownSuffix = 0;
    for (const ExpectedMessage& m : fx.messages) {
      if (isParsed(m.nalType, m.payloadType))
        expected.push_back(&m);
      else
        (m.nalType == NAL_UNIT_PREFIX_SEI ? unknownPrefix : unknownSuffix)++;
    }
    EXPECT_EQ(countOccurrences(out, "Unknown prefix SEI message"), unknownPrefix);
    EXPECT_EQ(countOccurrences(out, "Unknown suffix SEI message"), unknownSuffix);
    EXPECT_EQ(countOccurrences(out, "Warning"), 0);
    // Equal counts are required here, as expected[i++] below has no range check of its own.
    ASSERT_EQ(parsed.size(), expected.size());
    size_t i = 0;
    for (const std::unique_ptr<SEI>& sei : parsed) {
      const ExpectedMessage& m = *expected[i++];
      SCOPED_TRACE("message " + std::to_string(i) + " payloadType " + std::to_string(m.payloadType));
      ASSERT_EQ(static_cast<int>(sei->payloadType()), m.payloadType);
      expectFields(*sei, m);
      typesSeen[m.payloadType]++;
    }
  }
  // Every hash kind and every parsed type the corpus holds was met.
  for (int t : {0, 1, 5, 6, 129, 132}) EXPECT_GT(typesSeen[t], 0) << "payloadType " << t;
}

// The multi-layer and external streams: every SEI NAL unit reads to its end (no SPS
// active, so timing messages are skipped with their warning).
TEST(SeiCorpus, EveryStreamOfTheCorpusReads) {
  std::ifstream list(std::string(VENTRIX_TEST_DATA) + "/data/nal_unit_counts.tsv");
  ASSERT_TRUE(list.good());
  std::string line;
  int streams = 0;
  size_t messages = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A line without a tab is taken whole, since find then returns npos.
    const std::string file = line.substr(0, line.find('\t'));
    SCOPED_TRACE(file);
    SEIMessages parsed;
    fflush(stdout);
    testing::internal::CaptureStdout();
    readStreamSeis(std::string(VENTRIX_TEST_DATA) + "/" + file, nullptr, parsed);
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    messages += parsed.size();
    streams++;
  }
  EXPECT_GT(streams, 60);
  EXPECT_GT(messages, 0u);
}

// Damaged copies of corpus SEI NAL units (flipped bits, cut short) either read or end the
// run with the orderly failure status; none crashes.
TEST(SeiCorpusDeathTest, DamagedUnitsEndInAnOrderlyWay) {
  std::vector<std::vector<uint8_t>> units;
  for (const char* file : {"b10_hrd_vbv_hdrsei_md5.hevc", "crc_418x64_confwin.hevc", "framedup_pictiming_md5.hevc"}) {
    std::ifstream in(std::string(VENTRIX_TEST_DATA) + "/streams/" + file, std::ios::binary);
    ByteStreamReader bs(in);
    for (bool eof = false; !eof && units.size() < 40;) {
      std::vector<uint8_t> nal;
      eof = readByteStreamNalUnit(bs, nal);
      // The type sits in bits 1 to 6 of the first byte: 0x4e >> 1 gives 39, a prefix SEI. The size
      // test also leaves at least one byte once the two-byte header is removed, which the modulo
      // by rbsp.size() below needs.
      const int type = nal.size() > 2 ? (nal[0] >> 1) & 63 : -1;
      if (type == NAL_UNIT_PREFIX_SEI || type == NAL_UNIT_SUFFIX_SEI) units.push_back(nal);
    }
  }
  ASSERT_GT(units.size(), 10u);
  TComVUI vui;
  vui.setFrameFieldInfoPresentFlag(true);
  vui.getHrdParameters()->setNalHrdParametersPresentFlag(true);
  vui.getHrdParameters()->setSubPicCpbParamsPresentFlag(true);
  vui.getHrdParameters()->setSubPicCpbParamsInPicTimingSEIFlag(true);
  // The fixed seed repeats the same damage, so the case number in a failure leads back to the
  // input.
  std::mt19937 rng(20261221);
  for (int it = 0; it < 48; it++) {
    std::vector<uint8_t> rbsp(units[rng() % units.size()]);
    rbsp.erase(rbsp.begin(), rbsp.begin() + 2);  // the NAL unit header
    for (uint32_t k = 0, n = 1 + rng() % 3; k < n; k++)
      rbsp[rng() % rbsp.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    // About one case in four is cut, to between 1 byte and its full length, never to nothing.
    if (rng() % 4 == 0) rbsp.resize(1 + rng() % rbsp.size());
    // The type alternates with the case number whatever unit was drawn, so payloads are also
    // parsed as the other kind.
    const int nalType = (it & 1) ? NAL_UNIT_PREFIX_SEI : NAL_UNIT_SUFFIX_SEI;
    // Each case runs in a child, so the exit and the redirected stdout do not touch the test
    // process. Death by a signal fails WIFEXITED; only status 0 or 2 passes.
    EXPECT_EXIT(
        {
          std::freopen("/dev/null", "w", stdout);
          TComInputBitstream bs(&rbsp);
          SEIReader reader;
          SEIMessages msgs;
          reader.parseSeiMessages(&bs, msgs, nalType, &vui, 1000);
          msgs.clear();  // std::exit skips the destructors
          std::exit(0);
        },
        [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2); }, "")
        << "case " << it;
  }
}
