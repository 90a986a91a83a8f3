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

extern char** environ;

namespace {

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the decoder on path; returns its exit status (or -1) and its peak resident size in KiB.
int decodeAndMeasure(const std::string& path, long& peakKiB) {
  std::string bin = VENTRIX_BINARY, flag = "-b";
  char* argv[] = {bin.data(), flag.data(), const_cast<char*>(path.c_str()), nullptr};
  // Under AddressSanitizer freed memory sits in a quarantine: switch it off, so that
  // the resident size shows what the decoder holds.
  std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
