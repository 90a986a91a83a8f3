// A small command-line option library: typed options bound to the caller's variables,
// several long and short names per option, several options under one name, and a
// two-column help text wrapped at 80 columns.
#pragma once

#include <exception>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qo {
namespace program_options_lite {

// Raised by an option whose value text cannot be converted to the option's type.
struct ParseFailure : public std::exception {
  ParseFailure(const std::string& optionName, const std::string& value) : m_optionName(optionName), m_value(value) {}
  ~ParseFailure() noexcept override {}
  const char* what() const noexcept override { return "Option Parse Failure"; }

  std::string m_optionName;  // the full registration string, e.g. "SkipFrames,s"
  std::string m_value;       // the value text that failed
};

// One registered option: its names as registered and its help text.
struct OptionBase {
  OptionBase(const std::string& name, const std::string& desc) : m_name(name), m_desc(desc) {}
  virtual ~OptionBase() {}

  // Converts the value text and stores it; throws ParseFailure when it cannot be read.
  virtual void parse(const std::string& value) = 0;
  // Stores the option's default value.
  virtual void applyDefault() = 0;

  std::string m_name;
  std::string m_desc;
};

// An option of type int, bool or std::string bound to the caller's variable.
template <typename T>
struct Option : public OptionBase {
  Option(const std::string& name, T& storage, const T& defaultVal, const std::string& desc)
      : OptionBase(name, desc), m_storage(storage), m_defaultVal(defaultVal) {}

  void parse(const std::string& value) override;
  void applyDefault() override { m_storage = m_defaultVal; }

  T& m_storage;  // not owned
  T m_defaultVal;
};

// Decimal integer by stream extraction: leading white space skipped, optional sign,
// reading stops at the first character that cannot belong to the number.
template <>
inline void Option<int>::parse(const std::string& value) {
  std::istringstream in(value);
  int v = 0;
  in >> v;
  if (in.fail()) throw ParseFailure(m_name, value);
  m_storage = v;
}

// An integer read the same way; only 0 and 1 are accepted.
template <>
inline void Option<bool>::parse(const std::string& value) {
  std::istringstream in(value);
  int v = 0;
  in >> v;
  if (in.fail() || (v != 0 && v != 1)) throw ParseFailure(m_name, value);
  m_storage = v != 0;
}

// The whole value text, unchanged.
template <>
inline void Option<std::string>::parse(const std::string& value) {
  m_storage = value;
}

// The names of one option (in the order written) and the option itself (owned).
struct OptionRecord {
  std::list<std::string> m_longNames;
  std::list<std::string> m_shortNames;
  std::unique_ptr<OptionBase> m_opt;
};

class OptionAdder;

// Every registered option, in registration order (which is also the help order), and
// the maps from long and short names to the options filed under them.
class OptionRegistry {
public:
  typedef std::vector<std::unique_ptr<OptionRecord>> RecordList;
  typedef std::map<std::string, std::list<OptionRecord*>> NameMap;

  OptionRegistry() {}
  OptionRegistry(const OptionRegistry&) = delete;
  OptionRegistry& operator=(const OptionRegistry&) = delete;
  virtual ~OptionRegistry() {}

  // Starts a chain of registrations.
  OptionAdder addOptions();
  // Files the option under every name of its name text (split at ','): a piece that
  // begins with '-' or has exactly one character is a short name, any other a long name.
  void registerOption(std::unique_ptr<OptionBase> opt);

  const RecordList& getOptionList() const { return m_optionList; }
  const NameMap& getLongNames() const { return m_optLongNames; }
  const NameMap& getShortNames() const { return m_optShortNames; }

private:
  RecordList m_optionList;
  NameMap m_optLongNames;
  NameMap m_optShortNames;
};

// Chained registration: opts.addOptions()("name,n", var, default, "help")(...);
class OptionAdder {
public:
  explicit OptionAdder(OptionRegistry& parent) : m_parent(parent) {}

  template <typename T, typename D>
  OptionAdder& operator()(const std::string& name, T& storage, const D& defaultVal, const std::string& desc = "") {
    m_parent.registerOption(std::make_unique<Option<T>>(name, storage, T(defaultVal), desc));
    return *this;
  }

private:
  OptionRegistry& m_parent;
};

// Runs applyDefault on every option in registration order.
void setDefaults(OptionRegistry& opts);

// Scans argv[1..argc-1]; returns the arguments that were not options, in order.
// Unknown options and a short option without a value are reported on standard error
// and skipped; a value that cannot be converted raises ParseFailure.
std::list<const char*> scanCommandLine(OptionRegistry& opts, int argc, const char* argv[]);

// Writes the help of every option, 80 columns wide, to out.
void printOptionHelp(OptionRegistry& opts, std::ostream& out = std::cout);

// The name column of one option, from its first short and first long name.
std::string formatOptionNames(const OptionRecord& rec);

}  // namespace program_options_lite
}  // namespace qo
