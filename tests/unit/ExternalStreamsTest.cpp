// Small single-layer streams made by other encoders, with per-frame MD5 lists made by
// others: NV12 frames for the .md5 lists, I420 frames for the list of the .json file.
#include <gtest/gtest.h>
#include <md5.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string kDir = std::string(VENTRIX_TEST_DATA) + "/external/hevc-v1/small-streams/";

// Returns the digest as 32 lowercase hex digits, the same form md5List extracts, so the two can be
// compared as plain strings. Each snprintf writes two digits and a terminator that the next round
// overwrites; the last terminator takes the 33rd byte.
std::string md5Hex(const unsigned char* data, size_t size) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, data, size);
  unsigned char digest[16];
  MD5Final(digest, &ctx);
  char hex[33];
  for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// A file that cannot be opened yields an empty string rather than an error, so callers have to
// check the content themselves. Binary mode keeps the sample bytes unchanged.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects each run of 32 lowercase hex digits in text order and ignores whatever surrounds it,
// which lets one parser serve both the plain lists and the JSON file. The position in the result
// is used as the frame number.
std::vector<std::string> md5List(const std::string& text) {
  std::vector<std::string> md5s;
  const std::regex hex("[0-9a-f]{32}");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator(); ++it)
    md5s.push_back(it->str());
  return md5s;
}

// Decodes the stream (every picture hash it carries must match) and returns the 8-bit
// I420 output.
std::string decode(const std::string& stream) {
  // The decoder is passed the base name but its output is read from a name with the layer number
  // inserted, so x.yuv becomes x_0.yuv. The process id keeps test processes running in parallel
  // from overwriting each other's files.
  const std::string base = testing::TempDir() + "ventrix_ext_" + std::to_string(getpid()) + ".yuv";
  const std::string written = testing::TempDir() + "ventrix_ext_" + std::to_string(getpid()) + "_0.yuv";
  const std::string cmd =
      std::string("\"") + VENTRIX_BINARY + "\" -b \"" + kDir + stream + "\" -o \"" + base + "\" >/dev/null 2>&1";
  // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value.
  // After a failure the caller still receives whatever was written, possibly nothing.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << stream;
  std::string yuv = readAll(written);
  std::remove(written.c_str());
  return yuv;
}
}  // namespace

struct FrameListCase {
  // Becomes part of the generated test's name, so it must be unique within the table and hold only
  // letters and digits.
  const char* name;  // test name
  const char* stream;
  const char* list;  // per-frame MD5s
  bool nv12;         // NV12 frames (else I420)
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct.
void PrintTo(const FrameListCase& c, std::ostream* os) {
  *os << c.stream << " / " << c.list;
}

const FrameListCase kFrameLists[] = {
    {"I64x64", "64x64-I.h265", "64x64-I.h265.md5", true},
    {"IP64x64", "64x64-I-P.h265", "64x64-I-P.h265.md5", true},
    {"IPBP64x64", "64x64-I-P-B-P.h265", "64x64-I-P-B-P.h265.md5", true},
    {"bbb", "bbb.h265", "bbb.h265.md5", true},
    {"bear", "bear.h265", "bear.h265.md5", true},
    {"test25fps", "test-25fps.h265", "test-25fps.h265.md5", true},
    {"test25fpsJson", "test-25fps.h265", "test-25fps.h265.json", false},
};

class ExternalFrameList : public testing::TestWithParam<FrameListCase> {};

TEST_P(ExternalFrameList, FramesMatchTheirReferenceMd5s) {
  const FrameListCase& c = GetParam();
  const std::vector<std::string> reference = md5List(readAll(kDir + c.list));
  // Also guards the modulo and division below against an empty list.
  ASSERT_FALSE(reference.empty());
  const std::string yuv = decode(c.stream);
  ASSERT_EQ(yuv.size() % reference.size(), 0u);
  // The frame size is derived from the number of listed MD5s, not read from the stream. For 8-bit
  // 4:2:0 at 64x64 it is 6144 bytes: 4096 luma and 1024 for each chroma plane.
  const size_t frameBytes = yuv.size() / reference.size();
  const size_t lumaBytes = frameBytes * 2 / 3;
  const size_t chromaBytes = (frameBytes - lumaBytes) / 2;
  // Fails if an odd number of bytes is left for the two chroma planes: 9 bytes would split into 6
  // + 1 + 1.
  ASSERT_EQ(lumaBytes + 2 * chromaBytes, frameBytes);
  std::vector<unsigned char> frame(frameBytes);
  for (size_t f = 0; f < reference.size(); f++) {
    const unsigned char* src = reinterpret_cast<const unsigned char*>(yuv.data()) + f * frameBytes;
    if (c.nv12) {
      // Y as it is, then Cb and Cr interleaved sample by sample.
      std::copy(src, src + lumaBytes, frame.begin());
      for (size_t i = 0; i < chromaBytes; i++) {
        frame[lumaBytes + 2 * i] = src[lumaBytes + i];
        frame[lumaBytes + 2 * i + 1] = src[lumaBytes + chromaBytes + i];
      }
    } else {
      std::copy(src, src + frameBytes, frame.begin());
    }
    ASSERT_EQ(md5Hex(frame.data(), frame.size()), reference[f]) << "first wrong frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(SmallStreams, ExternalFrameList, testing::ValuesIn(kFrameLists),
                         [](const testing::TestParamInfo<FrameListCase>& info) { return info.param.name; });

// Two-layer conformance streams: SNR-scalable B020 and B021 carry picture hashes in both
// layers, and every one of them must match.
struct HashedStreamCase {
  const char* stream;
  int pictures;  // over both layers
};

void PrintTo(const HashedStreamCase& c, std::ostream* os) {
  *os << c.stream;
}

class TwoLayerHashes : public testing::TestWithParam<HashedStreamCase> {};

TEST_P(TwoLayerHashes, EveryPictureHashMatches) {
  const HashedStreamCase& c = GetParam();
  const std::string dir = std::string(VENTRIX_TEST_DATA) + "/external/multilayer/";
  const std::string log = testing::TempDir() + "ventrix_ml_" + std::to_string(getpid()) + ".log";
  const std::string cmd = std::string("\"") + VENTRIX_BINARY + "\" -b \"" + dir + c.stream + "\" >\"" + log + "\" 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = readAll(log);
  std::remove(log.c_str());
  size_t ok = 0;
  // Counts the decoder's per-picture match marks in its log. The exact total matters, since a
  // picture whose hash was never checked would otherwise go unnoticed.
  for (size_t p = out.find(",(OK)]"); p != std::string::npos; p = out.find(",(OK)]", p + 1)) ok++;
  EXPECT_EQ(ok, static_cast<size_t>(c.pictures)) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Conformance, TwoLayerHashes,
                         testing::Values(HashedStreamCase{"B020.265", 2}, HashedStreamCase{"B021.265", 8}),
                         [](const testing::TestParamInfo<HashedStreamCase>& info) {
                           // Cuts "B020.265" to "B020", as a dot is not allowed in a test name.
                           return std::string(info.param.stream).substr(0, 4);
                         });

// The MV-HEVC pair B025 has no picture hashes; its base view must equal ffmpeg's decode.
TEST(ExternalStreams, MvHevcBaseViewEqualsFfmpegs) {
  const std::string dir = std::string(VENTRIX_TEST_DATA) + "/external/multilayer/";
  const std::string base = testing::TempDir() + "ventrix_b025_" + std::to_string(getpid()) + ".yuv";
  const std::string layer0 = testing::TempDir() + "ventrix_b025_" + std::to_string(getpid()) + "_0.yuv";
  const std::string layer1 = testing::TempDir() + "ventrix_b025_" + std::to_string(getpid()) + "_1.yuv";
  const std::string cmd =
      std::string("\"") + VENTRIX_BINARY + "\" -b \"" + dir + "B025.265\" -o \"" + base + "\" >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  const std::string view0 = readAll(layer0);
  // One hash over the whole file, so a missing, extra or reordered frame fails as well as a wrong
  // sample.
  EXPECT_EQ(md5Hex(reinterpret_cast<const unsigned char*>(view0.data()), view0.size()),
            "8bce2dbbf59bfe1fc47867ce394dfdc2");
  EXPECT_EQ(readAll(layer1).size(), view0.size());  // the second view is written too
  std::remove(layer0.c_str());
  std::remove(layer1.c_str());
}
