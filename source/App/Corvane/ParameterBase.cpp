/*
 * Owns a table of configuration lines and fills the fields behind them from text, first the
 * parameter file, then command-line overrides. A derived class must add its lines before either
 * reader runs, since both look a key up in the table and hand the text to setValue, which accepts
 * or refuses it. Slots fill from the front without gaps, so a walk stops at the first empty one.
 * Releasing the table ends look-up and printing but leaves the fields in the derived object.
 */
#include "ParameterBase.h"

void ParameterBase::addConfigLine(ConfigLineBase* line) {
  // The last slot stays null: it ends every walk over the table.
  for (int i = 0; i < MAX_CONFIG_LINES - 1; i++) {
    if (!m_configLines[i]) {
      m_configLines[i].reset(line);
      return;
    }
  }
  // Reached with 255 lines stored: the caller has already given up ownership, so the refused line
  // is freed here.
  delete line;
}

ConfigLineBase* ParameterBase::findConfigLine(const std::string& key) const {
  for (int i = 0; i < MAX_CONFIG_LINES && m_configLines[i]; i++) {
    if (m_configLines[i]->getKey() == key) return m_configLines[i].get();
  }
  return nullptr;
}

int ParameterBase::readConfigLineTokens(FILE* fp, std::string tokens[4], bool* endOfFile) {
  for (int i = 0; i < 4; i++) tokens[i].clear();
  int index = 0;
  bool comment = false;
  bool malformed = false;
  *endOfFile = false;
  for (;;) {
    const int c = std::fgetc(fp);
    if (c == EOF) {
      *endOfFile = true;
      break;
    }
    if (c == '\n') break;
    // A file written with CR LF line ends reads the same.
    if (c == '\r' || comment) continue;
    if (c == '#') {
      comment = true;
    } else if (c == '\t' || c == ' ') {
      // Repeated blanks are skipped while the current token is empty, so "Precision  4 # x" gives
      // "Precision" and "4". At index 3 a further blank marks the line malformed, yet reading goes
      // on to the line end.
      if (index == 3) {
        malformed = true;
      } else if (!tokens[index].empty()) {
        index++;
      }
    } else if (!malformed) {
      tokens[index].push_back(static_cast<char>(c));
    }
  }
  return malformed ? -1 : 1;
}

int ParameterBase::readParameterFile(const std::string& fileName) {
  FILE* fp = std::fopen(fileName.c_str(), "r");
  if (!fp) {
    std::printf("failed to open %s parameter file\n", fileName.c_str());
    std::printf("Usage: Corvane PARAMETER_FILE [Key=Value ...]\n");
    return -1;
  }
  std::string tokens[4];
  bool endOfFile = false;
  // The flag is tested after the body, so a last line without a line end is still applied. Values
  // set before a failing line stay set.
  for (int lineNumber = 1; !endOfFile; lineNumber++) {
    if (readConfigLineTokens(fp, tokens, &endOfFile) != 1) {
      std::printf("Malformed line in parameter file %s\n", fileName.c_str());
      std::fclose(fp);
      return -1;
    }
    if (tokens[0].empty()) continue;
    ConfigLineBase* line = findConfigLine(tokens[0]);
    if (!line) {
      std::printf("Warning: unknown parameter [%s] in parameter file %s, line %d, ignored\n", tokens[0].c_str(),
                  fileName.c_str(), lineNumber);
    } else if (!line->setValue(tokens[1])) {
      std::printf("Invalid value [%s] of parameter [%s]\n", tokens[1].c_str(), tokens[0].c_str());
      std::fclose(fp);
      return -1;
    }
  }
  std::fclose(fp);
  return 1;
}

bool ParameterBase::splitKeyValue(const std::string& arg, std::string* key, std::string* value) {
  key->clear();
  value->clear();
  bool seenEquals = false;
  for (char c : arg) {
    // "Precision=4#x" gives key Precision and value 4; "#x" ends before any '=' and is refused.
    if (c == '#') break;
    if (c == '=') {
      if (seenEquals) return false;
      seenEquals = true;
    } else if (seenEquals) {
      value->push_back(c);
    } else {
      key->push_back(c);
    }
  }
  return seenEquals && !value->empty();
}

int ParameterBase::parseCommandLine(int argc, char** argv) {
  int result = 1;
  // argv[1] is the parameter file, so overrides start at 2.
  for (int i = 2; i < argc; i++) {
    std::string key, value;
    if (!splitKeyValue(argv[i], &key, &value)) {
      std::printf("Unknown argument [%s]\n", argv[i]);
      result = -1;
      continue;
    }
    if (key.empty()) continue;
    ConfigLineBase* line = findConfigLine(key);
    if (!line) {
      std::printf("Unknown parameter [%s]\n", key.c_str());
      result = -1;
    } else if (!line->setValue(value)) {
      std::printf("Invalid value [%s] of parameter [%s]\n", value.c_str(), key.c_str());
      result = -1;
    }
  }
  return result;
}

void ParameterBase::printConfigLines() const {
  for (int i = 0; i < MAX_CONFIG_LINES && m_configLines[i]; i++) m_configLines[i]->print(stdout);
}

void ParameterBase::releaseConfigLines() {
  for (int i = 0; i < MAX_CONFIG_LINES; i++) m_configLines[i].reset();
}
