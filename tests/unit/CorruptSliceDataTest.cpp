// Slice data with one flipped byte: the decoder ends with a picture-hash mismatch (status
// 1) or with an orderly error (status 2), never with a crash or a hang.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {
using testfiles::kBinary;
using testfiles::kData;
using testfiles::readFile;

// Offsets of the first byte after each start code (the NAL unit header).
std::vector<size_t> nalUnitStarts(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 < s.size(); i++) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) starts.push_back(i + 3);
  }
  return starts;
}

struct Flip {
  int slice;        // index of the slice NAL unit in the stream
  double position;  // where in the NAL unit, as a fraction of its size (past its header)
  unsigned mask;    // bits flipped
};

}  // namespace

TEST(CorruptSliceData, FlippedByteEndsWithMismatchOrOrderlyError) {
  const std::string stream = readFile(kData + "/streams/intra_nofilt_ctu64_md5.hevc");
  ASSERT_FALSE(stream.empty());
  const std::vector<size_t> starts = nalUnitStarts(stream);
  std::vector<std::pair<size_t, size_t>> slices;  // [begin, end) of each slice NAL unit
  for (size_t i = 0; i < starts.size(); i++) {
    const int type = (static_cast<unsigned char>(stream[starts[i]]) >> 1) & 0x3f;
    const size_t end = i + 1 < starts.size() ? starts[i + 1] - 3 : stream.size();
    if (type < 32) slices.emplace_back(starts[i], end);
  }
  ASSERT_GE(slices.size(), 3u);

  const Flip flips[] = {{0, 0.05, 0x01}, {0, 0.10, 0xff}, {0, 0.25, 0x10}, {0, 0.50, 0x80}, {0, 0.75, 0x04},
                        {0, 0.98, 0x01}, {1, 0.30, 0x20}, {1, 0.60, 0xff}, {2, 0.90, 0x08}};
  const testfiles::ScopedTempDir tmp("ventrix_corrupt");
  ASSERT_FALSE(tmp.path().empty());
  const char* dir = tmp.path().c_str();
  const std::string path = std::string(dir) + "/corrupt.hevc";
  for (const Flip& flip : flips) {
    const size_t begin = slices[flip.slice].first;
    const size_t size = slices[flip.slice].second - begin;
    // Past the NAL unit header and the few bytes of the slice segment header.
    const size_t offset = begin + 8 + static_cast<size_t>(flip.position * static_cast<double>(size - 8));
    ASSERT_LT(offset, slices[flip.slice].second);
    SCOPED_TRACE("byte " + std::to_string(offset) + " mask " + std::to_string(flip.mask));
    std::string bytes = stream;
    bytes[offset] = static_cast<char>(static_cast<unsigned char>(bytes[offset]) ^ flip.mask);
    {
      std::ofstream f(path, std::ios::binary);
      f << bytes;
    }
    const std::string cmd =
        std::string("cd '") + dir + "' && timeout 60 '" + kBinary + "' -b corrupt.hevc > stdout.txt 2> stderr.txt";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const int status = WEXITSTATUS(raw);
    const std::string out = readFile(std::string(dir) + "/stdout.txt");
    const std::string err = readFile(std::string(dir) + "/stderr.txt");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
    if (status == 1) {
      EXPECT_NE(out.find("(***ERROR***)"), std::string::npos);
    } else {
      EXPECT_EQ(status, 2) << err;
      EXPECT_NE(err.find("check failed"), std::string::npos) << err;
    }
  }
}
