// Inputs that are not H.265 byte streams (an empty file, a directory, containers, images,
// random bytes) end with status 2 and a message that says what the input is not; a
// reconstruction name that names a directory is refused (status 1) before anything is
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {
using testfiles::fileExists;
using testfiles::kBinary;
using testfiles::kData;
using testfiles::readFile;
using testfiles::writeFile;

class ForeignInput : public testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(m_dir.empty()); }

  struct Result {
    int status;
    std::string err;
  };
  // Runs the decoder with args (shell words) in the scratch directory.
  Result run(const std::string& args) {
    const std::string cmd = "cd '" + m_dir + "' && '" + kBinary + "' " + args + " > stdout.txt 2> stderr.txt";
    const int raw = std::system(cmd.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(m_dir + "/stderr.txt")};
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    return r;
  }

  testfiles::ScopedTempDir m_tmp{"ventrix_foreign"};
  std::string m_dir = m_tmp.path();
};

std::string randomBytes(size_t n) {
  std::mt19937 gen(15);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  s[0] = static_cast<char>(0x5c);  // not a zero byte, so no start code can follow
  return s;
}

const char* const kNoStartCode = "ERROR: no Annex B start code (00 00 01) found at the start of the bitstream file `";
const char* const kContainer = "a container: extract the raw H.265 stream from it first, e.g. with ffmpeg -i ";
}  // namespace

TEST_F(ForeignInput, InputsThatAreNoByteStreamSayWhatTheyAreNot) {
  struct Case {
    const char* what;
    std::string bytes;    // written as in.bin, unless a file of tests/data is named
    const char* fixture;  // under tests/, or null
    std::vector<const char*> messages;
  };
  // A PNG signature and IHDR chunk; an EBML header with the Matroska doc type.
  const char pngBytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0";
  const char mkvBytes[] = "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01\x42\x82\x88matroska";
  const std::string png(pngBytes, sizeof(pngBytes) - 1);
  const std::string mkv(mkvBytes, sizeof(mkvBytes) - 1);
  const std::vector<Case> cases = {
      {"an empty file", "", nullptr, {"ERROR: the bitstream file `in.bin' is empty: it holds no NAL unit to decode"}},
      {"an MP4 file",
       "",
       "data/containers/size_64x64_2frames.mp4",
       {kNoStartCode, "(first bytes 00 00 00 1c 66 74 79 70).",
        "It is an ISO base media file (MP4, MOV, HEIF; its first box is 'ftyp')", kContainer,
        "-c copy -bsf:v hevc_mp4toannexb out.hevc"}},
      {"a Matroska header",
       mkv,
       nullptr,
       {kNoStartCode, "It is a Matroska or WebM file (EBML header)", kContainer, "hevc_mp4toannexb"}},
      {"a PNG image", png, nullptr, {kNoStartCode, "(first bytes 89 50 4e 47 0d 0a 1a 0a).\nIt is a PNG image."}},
      {"random bytes", randomBytes(5000), nullptr, {kNoStartCode, "it is not an H.265 byte stream (first bytes 5c"}},
      {"zero bytes, then no start code", std::string("\0\0\0\x07\x01\x02", 6), nullptr, {kNoStartCode}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string input = "in.bin";
    if (c.fixture != nullptr) {
      input = kData + "/" + c.fixture;
    } else {
      writeFile(m_dir + "/in.bin", c.bytes);
    }
    const Result r = run("-b '" + input + "' -o out.yuv");
    EXPECT_EQ(r.status, 2);
    for (const char* m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
    EXPECT_EQ(r.err.find("check failed"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(m_dir + "/out_0.yuv"));
  }
}

TEST_F(ForeignInput, DirectoryAsBitstreamIsNamedAsSuch) {
  ASSERT_EQ(mkdir((m_dir + "/streams.d").c_str(), 0755), 0);
  const Result r = run("-b streams.d");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ERROR: the bitstream `streams.d' is a directory, not an H.265 byte stream file"),
            std::string::npos)
      << r.err;
}

TEST_F(ForeignInput, ReconstructionNameWithoutAFilePartIsRefused) {
  ASSERT_EQ(mkdir((m_dir + "/out").c_str(), 0755), 0);
  const std::string stream = kData + "/streams/size_64x64_ctu64_checksum.hevc";
  for (const char* name : {"out/", "out", ".", "out/..", "missing/"}) {
    SCOPED_TRACE(name);
    const Result r = run("-b " + stream + " -o " + name);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("ReconFile `") + name + "' names a directory, not a file"), std::string::npos)
        << r.err;
    // Nothing is written, not even the hidden files _0.yuv, _1.yuv, ... of a name without
    // a file part.
    EXPECT_FALSE(fileExists(m_dir + "/out/_0"));
    EXPECT_FALSE(fileExists(m_dir + "/_0"));
  }
  // A file name inside the directory is fine.
  EXPECT_EQ(run("-b " + stream + " -o out/rec.yuv").status, 0);
  EXPECT_TRUE(fileExists(m_dir + "/out/rec_0.yuv"));
}
