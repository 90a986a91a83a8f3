/*
 * Fills the caller's variables from a command line by way of named options. Registration splits an
 * option's name text and files one record under each resulting name; setDefaults then stores the
 * default values, and scanCommandLine overwrites those that argv mentions. That order matters,
 * since applying the defaults after the scan would undo it. The help printer walks the same record
 * list and lines up names and wrapped descriptions in two columns.
 */
#include "ProgramOptions/program_options_lite.h"

#include <algorithm>

namespace qo {
namespace program_options_lite {

OptionAdder OptionRegistry::addOptions() {
  return OptionAdder(*this);
}

void OptionRegistry::registerOption(std::unique_ptr<OptionBase> opt) {
  auto rec = std::make_unique<OptionRecord>();
  const std::string& names = opt->m_name;
  size_t start = 0;
  // For "SkipFrames,s" the first pass takes characters 0 to 9 up to the comma at 10, and the
  // second starts at 11 and takes "s". A missing comma marks the last piece.
  for (;;) {
    const size_t comma = names.find(',', start);
    const std::string piece = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty() && piece[0] == '-') {
      const std::string name = piece.substr(1);
      rec->m_shortNames.push_back(name);
      // The maps hold plain pointers to a record owned by m_optionList. They stay valid when that
      // vector grows, because only the unique_ptr moves, not the record on the heap.
      m_optShortNames[name].push_back(rec.get());
    } else if (piece.size() == 1) {
      rec->m_shortNames.push_back(piece);
      m_optShortNames[piece].push_back(rec.get());
    } else {
      rec->m_longNames.push_back(piece);
      m_optLongNames[piece].push_back(rec.get());
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  rec->m_opt = std::move(opt);
  m_optionList.push_back(std::move(rec));
}

void setDefaults(OptionRegistry& opts) {
  for (const auto& rec : opts.getOptionList()) rec->m_opt->applyDefault();
}

namespace {
// Every option filed under the name parses the value, in registration order.
bool storeValue(const OptionRegistry::NameMap& names, const std::string& name, const std::string& value) {
  const auto it = names.find(name);
  if (it == names.end()) {
    std::cerr << "Unknown option: `" << name << "' (value:`" << value << "')" << std::endl;
    return false;
  }
  // If a later option under this name throws ParseFailure, those before it have already stored
  // their values.
  for (OptionRecord* rec : it->second) rec->m_opt->parse(value);
  return true;
}

// "--name=value", or "--name" meaning the value 1. Never consumes the next argument.
void parseLongOption(OptionRegistry& opts, const std::string& arg) {
  const size_t nameStart = arg.find_first_not_of('-');
  // The search stops at the first '=', so "--name=a=b" gives the value "a=b". With nothing but
  // dashes it starts at the end of the text and finds none.
  const size_t eq = arg.find('=', nameStart == std::string::npos ? arg.size() : nameStart);
  std::string name;
  std::string value = "1";
  if (nameStart != std::string::npos) {
    name = arg.substr(nameStart, eq == std::string::npos ? std::string::npos : eq - nameStart);
  }
  if (eq != std::string::npos) value = arg.substr(eq + 1);
  storeValue(opts.getLongNames(), name, value);
}

// "-name value": the whole text after the dashes is the name. Returns the number of
// arguments consumed after this one.
int parseShortOption(OptionRegistry& opts, int argsLeft, const char* argv[]) {
  const std::string arg(argv[0]);
  const size_t nameStart = arg.find_first_not_of('-');
  const std::string name = nameStart == std::string::npos ? std::string() : arg.substr(nameStart);
  // argsLeft counts the option itself, so 1 means that no argument follows it.
  if (argsLeft <= 1) {
    std::cerr << "Not processing option without argument `" << name << "'" << std::endl;
    return 0;
  }
  storeValue(opts.getShortNames(), name, argv[1]);
  // The value is consumed even when the name is unknown, so it does not turn up among the
  // non-option arguments. It may itself begin with '-', as in "-s -1".
  return 1;
}
}  // namespace

std::list<const char*> scanCommandLine(OptionRegistry& opts, int argc, const char* argv[]) {
  std::list<const char*> nonOptionArgs;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    // A lone "-" and an empty argument count as non-options.
    if (arg[0] != '-' || arg[1] == '\0') {
      nonOptionArgs.push_back(arg);
      continue;
    }
    if (arg[1] == '-' && arg[2] == '\0') {
      // Everything after a bare "--" is passed through unread, even text that begins with '-'.
      for (i++; i < argc; i++) nonOptionArgs.push_back(argv[i]);
      break;
    }
    if (arg[1] == '-') {
      parseLongOption(opts, arg);
    } else {
      i += parseShortOption(opts, argc - i, &argv[i]);
    }
  }
  return nonOptionArgs;
}

std::string formatOptionNames(const OptionRecord& rec) {
  std::string col;
  if (!rec.m_shortNames.empty()) {
    const std::string& shortName = rec.m_shortNames.front();
    col += "-" + shortName;
    if (!rec.m_longNames.empty()) col += ", ";
    // Pads so that long names line up: "-s" plus ", " plus two spaces makes 6 columns, the same as
    // the blank filler used when there is no short name.
    col.append(static_cast<size_t>(std::max(3 - static_cast<int>(shortName.size()), 0)), ' ');
  } else {
    col.append(6, ' ');
  }
  if (!rec.m_longNames.empty()) col += "--" + rec.m_longNames.front();
  return col;
}

void printOptionHelp(OptionRegistry& opts, std::ostream& out) {
  const size_t pageWidth = 80;
  size_t maxNameWidth = 0;
  for (const auto& rec : opts.getOptionList()) maxNameWidth = std::max(maxNameWidth, formatOptionNames(*rec).size());
  // The name column is capped so that one very long name cannot squeeze the descriptions. A widest
  // name of 18 gives column 22 and 58 characters of text; the cap gives column 33 and 47
  // characters.
  const size_t descColumn = std::min<size_t>(maxNameWidth + 2, 31) + 2;
  const size_t descWidth = pageWidth - descColumn;

  for (const auto& rec : opts.getOptionList()) {
    std::string line = "  " + formatOptionNames(*rec);
    const std::string& desc = rec->m_opt->m_desc;
    if (desc.empty()) {
      out << line << '\n';
      continue;
    }
    size_t lineLen = line.size();
    // Names that reach past the column get a line of their own; without this the unsigned
    // descColumn - lineLen below would wrap around.
    if (lineLen > descColumn) {
      out << line << '\n';
      line.clear();
      lineLen = 0;
    }
    size_t pos = 0;
    for (;;) {
      line.append(descColumn - lineLen, ' ');
      lineLen = 0;
      const size_t newline = desc.find('\n', pos);
      if (newline != std::string::npos) {
        // an embedded line break: the text up to it, then a fresh indented line
        line += desc.substr(pos, newline + 1 - pos);
        pos = newline + 1;
        continue;
      }
      if (pos + descWidth > desc.size()) {
        line += desc.substr(pos);
        break;
      }
      size_t split = pos + descWidth;
      bool soft = false;
      // The search includes the position just past the width, so a line may be filled completely
      // when a space follows it.
      const size_t space = desc.rfind(' ', pos + descWidth);
      if (space != std::string::npos) {
        const size_t lastChar = desc.find_last_not_of(' ', space);
        const size_t s = lastChar == std::string::npos ? 0 : lastChar + 1;
        // A space at or before pos belongs to text already written. The word is then longer than
        // the column and is cut at the full width.
        if (s > pos) {
          split = s;
          soft = true;
        }
      }
      line += desc.substr(pos, split - pos);
      if (soft) {
        pos = desc.find_first_not_of(' ', split);
        if (pos == std::string::npos) break;
      } else {
        pos = split;
      }
      if (pos >= desc.size()) break;
      out << line << '\n';
      line.clear();
    }
    out << line << '\n';
  }
}

}  // namespace program_options_lite
}  // namespace qo
