// Files for the tests that run the decoder program: the repository's test data, whole-file
// reads and writes, and a temporary folder that is removed with everything in it.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testfiles {

// The repository root (tests/ and its data below it) and the decoder program.
const std::string kData = VENTRIX_TEST_DATA;
const std::string kBinary = VENTRIX_BINARY;

inline std::string readFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream f(name, std::ios::binary);
  f << bytes;
}

// Size in bytes, -1 when there is no such file.
inline long fileSize(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

inline bool fileExists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

// A new folder below /tmp named after prefix, removed with its contents at destruction.
class ScopedTempDir {
public:
  explicit ScopedTempDir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
    if (mkdtemp(&tmpl[0]) != nullptr) m_path = tmpl;
  }
  ~ScopedTempDir() {
    if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

}  // namespace testfiles
