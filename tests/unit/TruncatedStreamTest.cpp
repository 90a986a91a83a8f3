// Streams cut short (a capture or download that broke off): every picture decoded completely
// before the cut is written, in output order and bit-exact, for every layer; the pictures
// the cut runs through are not; the run ends with status 2 and a message that says the
// stream ends inside a NAL unit or inside a picture.
//
// The expected pictures come from the NAL units themselves: a picture is complete when all
// of its slice NAL units lie before the cut. Their samples are checked against the
// per-frame MD5s of the corpus (tests/streams/framemd5) and, for the multi-layer streams,
// against the uncut run, whose layer files match the MANIFEST's MD5s.
#include <gtest/gtest.h>
#include <md5.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DecoderProbe.h"
#include "TestFiles.h"

namespace {
using testfiles::kData;
using testfiles::readFile;
using testfiles::writeFile;

std::string md5Hex(const std::string& bytes) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  unsigned char digest[16];
  MD5Final(digest, &ctx);
  char hex[33];
  for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// One NAL unit of an Annex B stream: [begin, end) holds its start code (with a zero_byte
// before it) and its bytes up to the next start code.
struct NalUnit {
  size_t begin, end;
  size_t payload;  // first byte after the start code
  int type, layer;
  bool firstSliceInPic;
};

std::vector<NalUnit> splitNalUnits(const std::string& s) {
  std::vector<size_t> codes;
  for (size_t p = s.find(std::string("\0\0\1", 3)); p != std::string::npos; p = s.find(std::string("\0\0\1", 3), p + 3))
    codes.push_back(p);
  std::vector<NalUnit> units;
  for (size_t i = 0; i < codes.size(); i++) {
    NalUnit u;
    u.begin = codes[i] > 0 && s[codes[i] - 1] == 0 ? codes[i] - 1 : codes[i];
    u.payload = codes[i] + 3;
    u.end = i + 1 < codes.size() ? (s[codes[i + 1] - 1] == 0 ? codes[i + 1] - 1 : codes[i + 1]) : s.size();
    const unsigned char b0 = static_cast<unsigned char>(s[u.payload]);
    const unsigned char b1 = static_cast<unsigned char>(s[u.payload + 1]);
    u.type = (b0 >> 1) & 63;
    u.layer = ((b0 & 1) << 5) | (b1 >> 3);
    u.firstSliceInPic = u.type < 32 && (static_cast<unsigned char>(s[u.payload + 2]) & 0x80) != 0;
    units.push_back(u);
  }
  return units;
}

// A coded picture: the index of its first slice NAL unit and the end of its last one.
struct CodedPicture {
  size_t firstUnit;
  size_t end;
};

// Coded pictures per nuh_layer_id, in decoding order.
std::map<int, std::vector<CodedPicture>> codedPictures(const std::vector<NalUnit>& units) {
  std::map<int, std::vector<CodedPicture>> pics;
  for (size_t i = 0; i < units.size(); i++) {
    const NalUnit& u = units[i];
    if (u.type >= 32) continue;
    if (u.firstSliceInPic || pics[u.layer].empty()) pics[u.layer].push_back({i, u.end});
    pics[u.layer].back().end = u.end;
  }
  return pics;
}

// POCs of the log lines of one layer, in decoding order.
std::vector<int> loggedPocs(const std::string& out, int layer) {
  std::vector<int> pocs;
  for (size_t p = out.find("\nLayer "); p != std::string::npos; p = out.find("\nLayer ", p + 1)) {
    int l = 0, poc = 0;
    if (std::sscanf(out.c_str() + p, "\nLayer %d   POC %d", &l, &poc) == 2 && l == layer) pocs.push_back(poc);
  }
  return pocs;
}

class TruncatedStream : public testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(m_dir.empty()); }

  // Decodes stream (hash check on) in a child process writing base_<layer>.yuv.
  ProbeRun decode(const std::string& stream, const std::string& base) {
    const ProbeRun r = runDecoderProbe({"-b", stream, "-o", m_dir + "/" + base + ".yuv"}, m_dir);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    return r;
  }

  testfiles::ScopedTempDir m_tmp{"ventrix_cut"};
  std::string m_dir = m_tmp.path();
};

std::vector<int> pocsOfLayer(const std::vector<std::pair<int, int>>& written, int layer) {
  std::vector<int> pocs;
  for (const auto& p : written)
    if (p.first == layer) pocs.push_back(p.second);
  return pocs;
}

// Per-frame MD5s of a corpus stream (output order), or none.
std::vector<std::string> frameMd5s(const std::string& stream) {
  const size_t slash = stream.rfind('/');
  const std::string name = stream.substr(slash + 1, stream.rfind('.') - slash - 1);
  std::ifstream f(kData + "/streams/framemd5/" + name + ".txt");
  std::vector<std::string> md5s;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    md5s.push_back(line.substr(line.find(' ') + 1));
  }
  return md5s;
}

// MANIFEST yuv_md5 of each layer of a multi-layer stream (default output layer set).
std::map<int, std::string> layerMd5s(const std::string& file) {
  std::map<int, std::string> md5s;
  std::ifstream f(kData + "/streams-multilayer/MANIFEST.tsv");
  std::string line;
  while (std::getline(f, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cols.push_back(c);
    if (cols.size() > 11 && cols[0] == file) md5s[std::stoi(cols[2])] = cols[11];
  }
  return md5s;
}

struct CutCase {
  const char* stream;  // under tests/
  const char* where;
  // Bytes kept, from the stream's NAL units and coded pictures.
  std::function<size_t(const std::string&, const std::vector<NalUnit>&, std::map<int, std::vector<CodedPicture>>&)> at;
  const char* message;  // what stderr must say
};

const char* const kInsideNal = "ERROR: the stream ends inside a NAL unit: the last NAL unit (";
const char* const kInsidePicture = "ERROR: the stream ends inside picture POC ";

size_t percent(const std::string& s, int p) {
  return s.size() * p / 100;
}
// Into the first slice NAL unit of picture k of a layer, n bytes after its start code.
size_t intoPicture(const std::vector<NalUnit>& u, std::map<int, std::vector<CodedPicture>>& pics, int layer, size_t k,
                   size_t n) {
  return u[pics[layer].at(k).firstUnit].payload + n;
}
size_t middleOfPicture(const std::vector<NalUnit>& u, std::map<int, std::vector<CodedPicture>>& pics, int layer,
                       size_t k) {
  const NalUnit& first = u[pics[layer].at(k).firstUnit];
  return (first.payload + first.end) / 2;
}

const CutCase kCuts[] = {
    {"streams/ra_b3_pyramid_md5.hevc", "at 10%", [](auto& s, auto&, auto&) { return percent(s, 10); }, kInsideNal},
    {"streams/ra_b3_pyramid_md5.hevc", "at 50%", [](auto& s, auto&, auto&) { return percent(s, 50); }, kInsideNal},
    {"streams/ra_b3_pyramid_md5.hevc", "at 70%", [](auto& s, auto&, auto&) { return percent(s, 70); }, kInsideNal},
    {"streams/ra_b3_pyramid_md5.hevc", "in the slice header of picture 5",
     [](auto&, auto& u, auto& p) { return intoPicture(u, p, 0, 4, 3); }, kInsideNal},
    // (A TRAIL_R picture: the first header byte of a TRAIL_N picture is 0, which reads as
    // trailing zero bytes after a start code.)
    {"streams/ra_b3_pyramid_md5.hevc", "in the NAL unit header of picture 7",
     [](auto&, auto& u, auto& p) { return intoPicture(u, p, 0, 6, 1); }, "is cut short inside its header"},
    {"streams/ra_b3_pyramid_md5.hevc", "in the picture hash SEI after picture 4",
     [](auto&, auto& u, auto& p) { return u[p[0].at(3).firstUnit + 1].payload + 6; }, kInsideNal},
    {"streams/slices3_sao_checksum.hevc", "between the second and third slice of picture 2",
     [](auto&, auto& u, auto& p) { return u[p[0].at(1).firstUnit + 2].begin; }, kInsidePicture},
    {"streams/slices3_sao_checksum.hevc", "in the second slice of picture 3",
     [](auto&, auto& u, auto& p) {
       return (u[p[0].at(2).firstUnit + 1].payload + u[p[0].at(2).firstUnit + 1].end) / 2;
     },
     kInsideNal},
    {"streams/wpp_ctu32_md5.hevc", "in the wavefront slice data of picture 3",
     [](auto&, auto& u, auto& p) { return middleOfPicture(u, p, 0, 2); }, kInsideNal},
    {"streams-multilayer/mvhevc_2view.265", "in the layer-1 slice of access unit 5",
     [](auto&, auto& u, auto& p) { return middleOfPicture(u, p, 1, 4); }, kInsideNal},
    {"streams-multilayer/mvhevc_2view.265", "in the layer-0 slice of access unit 7",
     [](auto&, auto& u, auto& p) { return middleOfPicture(u, p, 0, 6); }, kInsideNal},
    {"streams-multilayer/3dhevc_2view_texdepth.265", "in the depth slice of view 1 in access unit 3",
     [](auto&, auto& u, auto& p) { return middleOfPicture(u, p, 3, 2); }, kInsideNal},
    {"streams-multilayer/3dhevc_2view_texdepth.265", "in the slice header of the texture of view 1 in access unit 6",
     [](auto&, auto& u, auto& p) { return intoPicture(u, p, 2, 5, 4); }, kInsideNal},
};

}  // namespace

TEST_F(TruncatedStream, PicturesDecodedBeforeTheCutAreWrittenAndTheCutIsNamed) {
  std::map<std::string, ProbeRun> fullRuns;
  for (const CutCase& c : kCuts) {
    SCOPED_TRACE(std::string(c.stream) + " cut " + c.where);
    const std::string path = kData + "/" + c.stream;
    const std::string bytes = readFile(path);
    const std::vector<NalUnit> units = splitNalUnits(bytes);
    std::map<int, std::vector<CodedPicture>> pics = codedPictures(units);

    // The uncut stream: every picture decoded and written.
    const std::string full = "full_" + std::to_string(std::hash<std::string>()(c.stream));
    if (fullRuns.count(c.stream) == 0) {
      fullRuns[c.stream] = decode(path, full);
      ASSERT_EQ(fullRuns[c.stream].status, 0) << fullRuns[c.stream].err;
      const bool multiLayer = std::string(c.stream).rfind("streams-multilayer/", 0) == 0;
      if (multiLayer) {
        for (const auto& lm : layerMd5s(path.substr(path.rfind('/') + 1)))
          ASSERT_EQ(md5Hex(readFile(m_dir + "/" + full + "_" + std::to_string(lm.first) + ".yuv")), lm.second);
      }
    }
    const ProbeRun& ref = fullRuns[c.stream];

    const size_t keep = c.at(bytes, units, pics);
    ASSERT_LT(keep, bytes.size());
    writeFile(m_dir + "/cut.bin", bytes.substr(0, keep));
    const ProbeRun cut = decode(m_dir + "/cut.bin", "cut");
    EXPECT_EQ(cut.status, 2);
    EXPECT_NE(cut.err.find(c.message), std::string::npos) << cut.err;
    // The internal check that found it may follow in brackets, not as the message.
    EXPECT_EQ(cut.err.find("ERROR: check failed"), std::string::npos) << cut.err;

    for (auto& lp : pics) {
      const int layer = lp.first;
      const std::vector<int> decodedPocs = loggedPocs(ref.out, layer);
      ASSERT_EQ(decodedPocs.size(), lp.second.size()) << "layer " << layer;
      std::vector<int> complete;
      for (size_t k = 0; k < lp.second.size(); k++)
        if (lp.second[k].end <= keep) complete.push_back(decodedPocs[k]);
      std::vector<int> expected;
      const std::vector<int> fullPocs = pocsOfLayer(ref.written, layer);
      for (int poc : fullPocs)
        if (std::find(complete.begin(), complete.end(), poc) != complete.end()) expected.push_back(poc);
      const std::vector<int> got = pocsOfLayer(cut.written, layer);
      EXPECT_EQ(got, expected) << "layer " << layer;
      if (fullPocs.empty()) continue;

      const std::string suffix = "_" + std::to_string(layer) + ".yuv";
      const std::string fullYuv = readFile(m_dir + "/" + full + suffix);
      const std::string cutYuv = readFile(m_dir + "/cut" + suffix);
      const size_t frameBytes = fullYuv.size() / fullPocs.size();
      ASSERT_EQ(cutYuv.size(), got.size() * frameBytes) << "layer " << layer;
      const std::vector<std::string> reference = pics.size() == 1 ? frameMd5s(path) : std::vector<std::string>();
      for (size_t i = 0; i < got.size(); i++) {
        const size_t j = std::find(fullPocs.begin(), fullPocs.end(), got[i]) - fullPocs.begin();
        const std::string frame = cutYuv.substr(i * frameBytes, frameBytes);
        EXPECT_EQ(frame, fullYuv.substr(j * frameBytes, frameBytes)) << "layer " << layer << " POC " << got[i];
        if (!reference.empty()) EXPECT_EQ(md5Hex(frame), reference.at(j)) << "POC " << got[i];
      }
      std::remove((m_dir + "/cut" + suffix).c_str());
    }
  }
}
