#include "CommonDef.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}
}  // namespace

void reportFatal(const char* condition, const char* file, int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "\nERROR: check failed: %s (%s:%d)\n", condition, baseName(file), line);
  std::fflush(stderr);
  std::exit(FATAL_EXIT_STATUS);
}

void reportFatalMsg(const char* condition, const char* file, int line, const char* fmt, ...) {
  std::fflush(stdout);
  std::fprintf(stderr, "\nERROR: check failed: %s (%s:%d): ", condition, baseName(file), line);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  std::exit(FATAL_EXIT_STATUS);
}
