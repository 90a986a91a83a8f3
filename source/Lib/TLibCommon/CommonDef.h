// Common definitions shared by the whole decoder: limits, small helpers and the
// always-on failure check.
#pragma once

#include <cstdint>
#include <cstdlib>

typedef int16_t Pel;     // one decoded sample
typedef int32_t TCoeff;  // one transform coefficient

static const int MAX_NUM_LAYERS = 63;  // nuh_layer_id 0..62 decoded
static const int MAX_NUM_LAYER_IDS = 64;
static const int MAX_TLAYER = 7;    // temporal sub-layers
static const int MAX_NUM_REF = 16;  // entries per reference picture list

// Exit status of a run ended by a failed check (a bitstream that violates the
// standard, or a feature the decoder does not support).
static const int FATAL_EXIT_STATUS = 2;

// Reports a failed check (condition text, source file, line) on standard error and
// ends the process; inside a StreamError::UnwindScope(true) it throws a StreamError with
// that report instead (StreamError.h). Never returns.
[[noreturn]] void reportFatal(const char* condition, const char* file, int line);
// Same, with a formatted explanation printed after the condition.
[[noreturn]] void reportFatalMsg(const char* condition, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Same, for data that ran out before the syntax being read ended.
[[noreturn]] void reportDataRanOut(const char* condition, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// The one check for bad input and broken invariants. Unlike assert() it stays in
// Release builds: a bitstream is untrusted input.
#define ALWAYS_ASSERT(cond)                              \
  do {                                                   \
    if (!(cond)) reportFatal(#cond, __FILE__, __LINE__); \
  } while (0)

// The check with an explanation naming the offending value, e.g.
// ALWAYS_ASSERT_MSG(n <= 32, "num_long_term_ref_pics_sps = %u exceeds 32", n);
#define ALWAYS_ASSERT_MSG(cond, ...)                                     \
  do {                                                                   \
    if (!(cond)) reportFatalMsg(#cond, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

// The check that the data being read has not run out: a NAL unit, an SEI payload or a
// sub-stream that ends before its syntax does. It fails like ALWAYS_ASSERT_MSG (the
// explanation says in words what ran out); the decode loop tells a stream that was cut
// short by it.
#define ALWAYS_ASSERT_DATA_LEFT(cond, ...)                                 \
  do {                                                                     \
    if (!(cond)) reportDataRanOut(#cond, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

// The same checks for conditions whose printed text is fixed with a spelling of its own
// (spacing that the source's formatting does not keep): text is printed in place of the
// condition.
#define ALWAYS_ASSERT_TEXT(cond, text)                  \
  do {                                                  \
    if (!(cond)) reportFatal(text, __FILE__, __LINE__); \
  } while (0)
#define ALWAYS_ASSERT_MSG_TEXT(cond, text, ...)                         \
  do {                                                                  \
    if (!(cond)) reportFatalMsg(text, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)
#define ALWAYS_ASSERT_DATA_LEFT_TEXT(cond, text, ...)                     \
  do {                                                                    \
    if (!(cond)) reportDataRanOut(text, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

template <typename T>
inline T Clip3(T minVal, T maxVal, T a) {
  return a < minVal ? minVal : (a > maxVal ? maxVal : a);
}
