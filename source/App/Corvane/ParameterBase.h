// Table of configuration lines with the readers of the parameter file and of the
// key=value overrides on the command line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "ConfigLine.h"

class ParameterBase {
public:
  static const int MAX_CONFIG_LINES = 256;

  ParameterBase() = default;
  virtual ~ParameterBase() = default;
  ParameterBase(const ParameterBase&) = delete;
  ParameterBase& operator=(const ParameterBase&) = delete;

  virtual int init(int argc, char** argv) = 0;
  // Creates the lines (every field takes its default); returns their number.
  virtual int registerConfigLines() = 0;

  // 1 when the file was read to its end, -1 when it cannot be opened, a line is
  // malformed or a value is out of its key's range.
  int readParameterFile(const std::string& fileName);
  // Applies argv[2..argc-1] as key=value overrides. 1 when every argument was a
  // valid override of a known key, -1 otherwise (all arguments are still tried).
  int parseCommandLine(int argc, char** argv);
  void printConfigLines() const;
  void releaseConfigLines();

  // Splits one line of the file into at most four tokens; -1 on a malformed line.
  // Leaves the file at the start of the next line. Sets *endOfFile at the end.
  static int readConfigLineTokens(FILE* fp, std::string tokens[4], bool* endOfFile);
  // Splits "key=value"; false when there is no '=', a second '=' or no value.
  static bool splitKeyValue(const std::string& arg, std::string* key, std::string* value);

protected:
  // Adds a line to the first free slot of the table (the table owns it).
  void addConfigLine(ConfigLineBase* line);
  ConfigLineBase* findConfigLine(const std::string& key) const;

  std::unique_ptr<ConfigLineBase> m_configLines[MAX_CONFIG_LINES];
};
