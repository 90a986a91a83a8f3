// Mutants of the test stream writer's fixtures (tests/streams-3d): flipped bits anywhere or
// inside slice data, truncation, and dropped or repeated NAL units, from a fixed set of
// seeds. Every mutant must end with status 0, 1 or 2, never with a signal, a hang or (in
// the sanitizer build) a sanitizer report.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

using testfiles::kBinary;
using testfiles::kData;
using testfiles::readFile;
const int kSeedsPerStream = 24;

std::vector<std::string> fixtureStreams() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(kData + "/streams-3d")) {
    if (e.path().extension() == ".265") names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// [begin, end) of each NAL unit including its start code.
std::vector<std::pair<size_t, size_t>> nalUnits(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 < s.size(); i++) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
  }
  std::vector<std::pair<size_t, size_t>> units;
  for (size_t k = 0; k < starts.size(); k++)
    units.emplace_back(starts[k], k + 1 < starts.size() ? starts[k + 1] : s.size());
  return units;
}

std::string mutate(const std::string& s, int seed, std::string& what) {
  uint64_t rng = static_cast<uint64_t>(seed) * 7919 + 17;
  const auto units = nalUnits(s);
  std::string m = s;
  switch (seed % 4) {
    case 0: {  // bits flipped anywhere after the first start code
      const int n = 1 + static_cast<int>(nextRandom(rng) % 4);
      for (int k = 0; k < n; k++) {
        const size_t at = 4 + nextRandom(rng) % (m.size() - 4);
        m[at] = static_cast<char>(m[at] ^ (1 << (nextRandom(rng) % 8)));
      }
      what = std::to_string(n) + " bits flipped";
      break;
    }
    case 1: {  // truncated
      const size_t at = 16 + nextRandom(rng) % (m.size() - 16);
      m.resize(at);
      what = "truncated to " + std::to_string(at) + " bytes";
      break;
    }
    case 2: {  // a NAL unit dropped or repeated
      const auto& u = units[nextRandom(rng) % units.size()];
      const std::string unit = s.substr(u.first, u.second - u.first);
      const bool drop = nextRandom(rng) % 2 == 0;
      m = s.substr(0, u.first) + (drop ? std::string() : unit + unit) + s.substr(u.second);
      what = std::string(drop ? "NAL unit dropped at " : "NAL unit repeated at ") + std::to_string(u.first);
      break;
    }
    default: {  // bits flipped in the second half of a slice NAL unit (its slice data)
      std::vector<std::pair<size_t, size_t>> slices;
      for (const auto& u : units) {
        const size_t header = u.first + (s[u.first + 2] == 1 ? 3 : 4);
        if (header < s.size() && ((static_cast<unsigned char>(s[header]) >> 1) & 0x3f) < 32) slices.push_back(u);
      }
      const auto& u = slices[nextRandom(rng) % slices.size()];
      const size_t half = (u.second - u.first) / 2;
      const int n = 1 + static_cast<int>(nextRandom(rng) % 3);
      for (int k = 0; k < n; k++) {
        const size_t at = u.first + half + nextRandom(rng) % (u.second - u.first - half);
        m[at] = static_cast<char>(m[at] ^ (1 << (nextRandom(rng) % 8)));
      }
      what = std::to_string(n) + " bits flipped in the slice at " + std::to_string(u.first);
      break;
    }
  }
  return m;
}

class Streams3dMutants : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(Streams3dMutants, EndWithStatusZeroOneOrTwo) {
  const std::string stream = readFile(kData + "/streams-3d/" + GetParam());
  ASSERT_GT(stream.size(), 100u);
  const testfiles::ScopedTempDir tmp("ventrix_mutant");
  ASSERT_FALSE(tmp.path().empty());
  const char* dir = tmp.path().c_str();
  const std::string path = std::string(dir) + "/mutant.265";
  // As for the fuzzing regressions: sanitizer reports abort, leaks at an orderly exit do not count.
  const std::string env =
      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=0:max_allocation_size_mb=1024 "
      "UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 ";
  for (int seed = 0; seed < kSeedsPerStream; seed++) {
    std::string what;
    const std::string bytes = mutate(stream, seed, what);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + what);
    {
      std::ofstream f(path, std::ios::binary);
      f << bytes;
    }
    const std::string cmd = std::string("cd '") + dir + "' && " + env + "timeout 120 '" + kBinary +
                            "' -b mutant.265 -o out.yuv > stdout.txt 2> stderr.txt";
    const int raw = std::system(cmd.c_str());
    const std::string err = readFile(std::string(dir) + "/stderr.txt");
    ASSERT_TRUE(WIFEXITED(raw)) << err;
    const int status = WEXITSTATUS(raw);
    EXPECT_TRUE(status == 0 || status == 1 || status == 2) << "status " << status << "\n" << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Streams3dMutants, ::testing::ValuesIn(fixtureStreams()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param.substr(0, info.param.size() - 4);
                           std::replace_if(
                               n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return n;
                         });
