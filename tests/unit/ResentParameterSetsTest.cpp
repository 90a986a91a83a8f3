// A stream that resends its parameter sets over and over without a picture between
// them must decode in bounded memory: each replaced set is freed once nothing holds
// it, not kept until a picture ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PeakMemory.h"

extern char** environ;

namespace {

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The decoder on path: exit status (or -1) and peak resident size in KiB.
int decodeAndMeasure(const std::string& path, long& peakKiB) {
  return ::decodeAndMeasure(std::vector<std::string>{"-b", path}, peakKiB);
}

}  // namespace

TEST(ResentParameterSets, ThousandsOfCopiesDecodeInBoundedMemory) {
  // VPS, SPS and PPS of one stream (172 bytes), 4000 times: about 160 KiB of sets
  // per copy were kept before, some 600 MiB in all.
  const std::vector<char> sets = readFile(std::string(VENTRIX_TEST_DATA) + "/data/paramsets/B025_paramsets.265");
  ASSERT_FALSE(sets.empty());
  char path[] = "/tmp/ventrix_resent_sets_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 4000; i++) ASSERT_EQ(write(fd, sets.data(), sets.size()), static_cast<ssize_t>(sets.size()));
  close(fd);

  long peakKiB = 0;
  const int status = decodeAndMeasure(path, peakKiB);
  std::remove(path);
  // No picture: the run says so and ends with status 2.
  EXPECT_EQ(status, 2);
  EXPECT_LT(peakKiB, 150 * 1024) << "peak resident size " << peakKiB << " KiB";
}
