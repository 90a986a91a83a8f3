/*
 * Turns a failed check into one line of report text and ends the run with it. The three public
 * functions differ in the explanation and the error kind they pass on; all finish in fail, which
 * either throws or exits the process.
 */
#include "TLibCommon/CommonDef.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "TLibCommon/StreamError.h"

namespace {
const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string formatted(const char* fmt, va_list args) {
  va_list copy;
  // Measuring the length uses up a va_list, so it works on a copy and leaves args for the real
  // formatting.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // The extra byte holds the terminator that vsnprintf writes; the resize afterwards drops it.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), fmt, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

[[noreturn]] void fail(const std::string& report, StreamError::Kind kind) {
  if (StreamError::isUnwinding()) throw StreamError(report, kind);
  // Flushing first keeps earlier progress output ahead of the report when both streams share a
  // terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "\n%s\n", report.c_str());
  std::fflush(stderr);
  std::exit(FATAL_EXIT_STATUS);
}

std::string checkText(const char* condition, const char* file, int line) {
  return std::string("ERROR: check failed: ") + condition + " (" + baseName(file) + ":" + std::to_string(line) + ")";
}
}  // namespace

void reportFatal(const char* condition, const char* file, int line) {
  fail(checkText(condition, file, line), StreamError::Kind::CHECK_FAILED);
}

void reportFatalMsg(const char* condition, const char* file, int line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string explanation = formatted(fmt, args);
  // This must come before fail, which never returns.
  va_end(args);
  fail(checkText(condition, file, line) + ": " + explanation, StreamError::Kind::CHECK_FAILED);
}

void reportDataRanOut(const char* condition, const char* file, int line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string explanation = formatted(fmt, args);
  va_end(args);
  fail(checkText(condition, file, line) + ": " + explanation, StreamError::Kind::DATA_RAN_OUT);
}
