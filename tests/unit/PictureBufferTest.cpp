// The layer decoder keeps only the picture buffers its stream needs: a free buffer is
// reused before a new one is made, never more than the DPB size of the SPS, and never
// more than H.265 A.4.2's MaxDpbSize for the level and picture size; a full buffer
// outputs its first picture in output order (C.5.2.2 bumping) instead of growing.
//
// The fixtures of tests/data/dpb (make_dpb_fixtures.py) are intra pictures that reference
// nothing, with SPSs that declare more buffers than that.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DecoderProbe.h"
#include "PeakMemory.h"
#include "TestFiles.h"

extern char** environ;

namespace {
using testfiles::kData;
using testfiles::readFile;

// The decoder on path (picture hashes not checked, no output file): exit status (or -1) and peak resident size in KiB.
int decodeAndMeasure(const std::string& path, long& peakKiB) {
  return ::decodeAndMeasure(std::vector<std::string>{"-b", path, "--SEIDecodedPictureHash=0"}, peakKiB);
}

class PictureBuffer : public testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(m_dir.empty()); }
  testfiles::ScopedTempDir m_tmp{"ventrix_dpb"};
  std::string m_dir = m_tmp.path();
};
}  // namespace

// Three 8192x4352 pictures at level 6.2, whose SPS declares a DPB of 6 (MaxDpbSize): each
// picture frees the one before, so the run holds one picture buffer, as a run over the
// first picture alone does. Before, every picture got a buffer of its own (about 3 times
// the memory).
TEST_F(PictureBuffer, LargePicturesThatReferenceNothingShareOneBuffer) {
  const std::string stream = kData + "/data/dpb/intra_8192x4352_l62_dpb6.hevc";
  const std::string bytes = readFile(stream);
  // The first picture alone: up to the start code of the second picture's slice.
  size_t second = 0;
  int slices = 0;
  for (size_t p = bytes.find(std::string("\0\0\1", 3)); p != std::string::npos;
       p = bytes.find(std::string("\0\0\1", 3), p + 3)) {
    if (((static_cast<unsigned char>(bytes[p + 3]) >> 1) & 63) < 32 && ++slices == 2) {
      second = bytes[p - 1] == 0 ? p - 1 : p;
      break;
    }
  }
  ASSERT_GT(second, 0u);
  const std::string first = m_dir + "/first.hevc";
  std::ofstream(first, std::ios::binary) << bytes.substr(0, second);

  long tinyKiB = 0, firstKiB = 0, allKiB = 0;
  ASSERT_EQ(decodeAndMeasure(kData + "/data/dpb/intra_192x192_l1_dpb16.hevc", tinyKiB), 0);
  ASSERT_EQ(decodeAndMeasure(first, firstKiB), 0);
  ASSERT_EQ(decodeAndMeasure(stream, allKiB), 0);
  const long perPicture = firstKiB - tinyKiB;
  ASSERT_GT(perPicture, 100 * 1024) << "an 8192x4352 picture costs " << perPicture << " KiB";
  EXPECT_LT(allKiB - firstKiB, perPicture / 2)
      << "peak " << allKiB << " KiB for 3 pictures, " << firstKiB << " KiB for the first";
}

// 192x192 pictures at level 1 (MaxLumaPs 36864: MaxDpbSize 6) whose SPS declares a DPB of
// 16 with 15 pictures of reordering: the level bounds the buffer to 6 pictures, the full
// buffer outputs its lowest POC, and the output stays in order, every picture intact.
TEST_F(PictureBuffer, LevelBoundsTheBufferAndAFullBufferOutputsInOrder) {
  const ProbeRun r =
      runDecoderProbe({"-b", kData + "/data/dpb/intra_192x192_l1_dpb16.hevc", "-o", m_dir + "/out.yuv"}, m_dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.peakPictures.at(0), 6u);
  std::vector<std::pair<int, int>> expected;
  for (int poc = 0; poc < 12; poc++) expected.emplace_back(0, poc);
  EXPECT_EQ(r.written, expected);
  size_t ok = 0;
  for (size_t p = r.out.find(",(OK)] "); p != std::string::npos; p = r.out.find(",(OK)] ", p + 1)) ok++;
  EXPECT_EQ(ok, 12u);
  EXPECT_EQ(readFile(m_dir + "/out_0.yuv").size(), 12u * 192 * 192 * 3 / 2);
}

// No corpus stream makes its layer hold more pictures than its SPS's DPB size (the
// buffer used to grow by one whenever every picture still waited for output).
TEST_F(PictureBuffer, CorpusStreamsStayWithinTheirDpbSize) {
  std::ifstream manifest(kData + "/streams/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  int streams = 0;
  while (std::getline(manifest, line)) {
    const std::string file = line.substr(0, line.find('\t'));
    // Streams of several sequences with different SPSs: the probe knows the last SPS only.
    if (file.empty() || file.rfind("concat_", 0) == 0) continue;
    SCOPED_TRACE(file);
    const ProbeRun r = runDecoderProbe({"-b", kData + "/streams/" + file, "--SEIDecodedPictureHash=0"}, m_dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.peakPictures.count(0), 1u);
    const size_t peak = r.peakPictures.at(0);
    const int dpbSize = r.spsDpbSize.at(0);
    EXPECT_LE(peak, static_cast<size_t>(dpbSize));
    EXPECT_GT(peak, 0u);
    streams++;
  }
  EXPECT_GT(streams, 40);
}
