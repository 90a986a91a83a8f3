// Helpers of the Corvane tests: scratch directories, files, running the program and
// turning the Middlebury Cones views into Corvane's inputs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane_test {

inline std::string makeTempDir() {
  char tmpl[] = "/tmp/corvane_test_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? std::string(d) : std::string("/tmp");
}

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs Corvane with the given arguments (already shell-quoted where needed) in dir.
inline RunResult runCorvane(const std::string& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir + "' && '" + CORVANE_BINARY + "' " + args + " > stdout.txt 2> stderr.txt";
  RunResult r;
  const int s = std::system(cmd.c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  r.out = readText(dir + "/stdout.txt");
  r.err = readText(dir + "/stderr.txt");
  return r;
}

// One camera block of the camera parameter file: K, two skipped numbers, R | T.
inline std::string cameraBlock(const std::string& name, double f, double cx, double cy, double tx, double ty = 0.0,
                               double tz = 0.0) {
  std::ostringstream s;
  s.precision(17);
  s << name << "\n"
    << f << " 0 " << cx << "\n0 " << f << " " << cy << "\n0 0 1\n0\n0\n"
    << "1 0 0 " << tx << "\n0 1 0 " << ty << "\n0 0 1 " << tz << "\n\n";
  return s.str();
}

// Luma PSNR of two planes of n samples.
inline double psnr(const unsigned char* a, const unsigned char* b, size_t n) {
  double se = 0.0;
  for (size_t i = 0; i < n; i++) {
    const double d = static_cast<double>(a[i]) - b[i];
    se += d * d;
  }
  if (se == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * n / se);
}

}  // namespace corvane_test
