#include "ConfigLine.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Reads a base-10 integer the way strtol does (leading white space, optional sign,
// digits up to the first other character, 0 when there are none). False when the
// number does not fit in [minVal, maxVal].
bool parseInteger(const std::string& text, long long minVal, long long maxVal, long long* out) {
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < minVal || v > maxVal) return false;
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
  const double v = std::atof(value.c_str());
  if (!std::isfinite(v)) return false;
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
