#include "ConfigLine.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// A base-10 integer read whole: optional leading white space, an optional sign and
// digits, nothing after them. An empty text reads as 0. False when anything else
// follows the digits or the number does not fit in [minVal, maxVal].
bool parseInteger(const std::string& text, long long minVal, long long maxVal, long long* out) {
  if (text.empty()) {
    *out = 0;
    return minVal <= 0 && 0 <= maxVal;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < minVal || v > maxVal) return false;
  *out = v;
  return true;
}

// A finite decimal or exponent number read whole (an empty text reads as 0).
bool parseDouble(const std::string& text, double* out) {
  if (text.empty()) {
    *out = 0.0;
    return true;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

ConfigLineStr::ConfigLineStr(const std::string& key, std::string* target, const std::string& def)
    : ConfigLineBase(key, TYPE_STRING), m_target(target) {
  *m_target = def;
}

bool ConfigLineStr::setValue(const std::string& value) {
  *m_target = value;
  return true;
}

void ConfigLineStr::print(FILE* stream) const {
  std::fprintf(stream, "%s : %s\n", m_key.c_str(), m_target->c_str());
}

ConfigLineDbl::ConfigLineDbl(const std::string& key, double* target, double def)
    : ConfigLineBase(key, TYPE_DOUBLE), m_target(target) {
  *m_target = def;
}

bool ConfigLineDbl::setValue(const std::string& value) {
  double v = 0.0;
  if (!parseDouble(value, &v)) return false;
  *m_target = v;
  return true;
}

void ConfigLineDbl::print(FILE* stream) const {
  std::fprintf(stream, "%s : %f\n", m_key.c_str(), *m_target);
}

ConfigLineInt::ConfigLineInt(const std::string& key, int* target, int def)
    : ConfigLineBase(key, TYPE_INT), m_target(target) {
  *m_target = def;
}

bool ConfigLineInt::setValue(const std::string& value) {
  long long v = 0;
  if (!parseInteger(value, INT_MIN, INT_MAX, &v)) return false;
  *m_target = static_cast<int>(v);
  return true;
}

void ConfigLineInt::print(FILE* stream) const {
  std::fprintf(stream, "%s : %d\n", m_key.c_str(), *m_target);
}

ConfigLineUInt::ConfigLineUInt(const std::string& key, unsigned int* target, unsigned int def)
    : ConfigLineBase(key, TYPE_UINT), m_target(target) {
  *m_target = def;
}

bool ConfigLineUInt::setValue(const std::string& value) {
  // A negative number would wrap to a huge value: refused.
  long long v = 0;
  if (!parseInteger(value, 0, UINT_MAX, &v)) return false;
  *m_target = static_cast<unsigned int>(v);
  return true;
}

void ConfigLineUInt::print(FILE* stream) const {
  std::fprintf(stream, "%s : %u\n", m_key.c_str(), *m_target);
}
