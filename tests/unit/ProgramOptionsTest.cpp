/*
 * Pins down how the option parser registers names, applies defaults, scans a command line and lays
 * out its help text. Options are bound to plain variables, so a test reads results from those
 * variables after a scan, and from the returned list of unhandled arguments. Defaults have to be
 * applied before scanning, which the shared fixture does in its constructor. Two parameter tables
 * hold the accepted and the rejected command lines, and the remaining tests compare name splitting
 * and help output character by character.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramOptions/program_options_lite.h"

namespace po = qo::program_options_lite;

namespace {
// A registry shaped like the decoder's: two options share the short name d, one bool
// with a short name, and a string and a long-only int.
struct Fixture {
  // The starting values differ from the registered defaults, so DefaultsAreApplied can tell a
  // default that was written from a variable left untouched.
  int skipFrames = -7;
  int depthLuma = -7;
  int depthChroma = -7;
  int hash = -7;
  bool vps = true;
  std::string bitstream = "unset";
  po::OptionRegistry opts;

  Fixture() {
    // Each call in the chain registers one option: its comma-separated names, the variable to
    // write, the default and the help text. The registry writes into this object's members, so the
    // Fixture has to stay alive while opts is in use.
    opts.addOptions()("BitstreamFile,b", bitstream, std::string(""), "bitstream input file name")(
        "SkipFrames,s", skipFrames, 0, "frames")("OutputBitDepth,d", depthLuma, 0, "luma")(
        "OutputBitDepthC,d", depthChroma, 0, "chroma")("SEIDecodedPictureHash", hash, 1, "hash")("OutputVpsInfo,v", vps,
                                                                                                 false, "vps");
    // Overwrites the bound variables, so it must come before a scan; called later it would discard
    // the scanned values.
    po::setDefaults(opts);
  }

  // Takes args by value, so adding the program name at index 0, as in argv, leaves the caller's
  // table row unchanged. The returned pointers become strings so that tests compare text and not
  // addresses.
  std::vector<std::string> scan(std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    const std::list<const char*> rest = po::scanCommandLine(opts, static_cast<int>(args.size()), args.data());
    return std::vector<std::string>(rest.begin(), rest.end());
  }
};

std::string helpOf(po::OptionRegistry& opts) {
  std::ostringstream out;
  po::printOptionHelp(opts, out);
  return out.str();
}
}  // namespace

TEST(ProgramOptions, DefaultsAreApplied) {
  Fixture f;
  EXPECT_EQ(f.skipFrames, 0);
  EXPECT_EQ(f.depthLuma, 0);
  EXPECT_EQ(f.depthChroma, 0);
  EXPECT_EQ(f.hash, 1);
  EXPECT_FALSE(f.vps);
  EXPECT_EQ(f.bitstream, "");
}

// Each row: arguments, then the expected values, the unhandled arguments and the text
// on standard error.
struct ScanCase {
  // Also becomes part of the test name, so it must be unique in the table and use only letters and
  // digits.
  const char* label;
  std::vector<const char*> args;
  // Variables that a row does not set keep the defaults: 0, 0, 0, 1, false and an empty string.
  int skipFrames, depthLuma, depthChroma, hash;
  bool vps;
  std::string bitstream;
  std::vector<std::string> unhandled;
  // Compared exactly, line break included; an empty string requires that the scan prints nothing.
  std::string stderrText;
};

// What a failing case prints of its parameter.
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.label;
}

// Empty because it only ties the parameter type to the suite name; each test builds its own
// Fixture.
class ProgramOptionsScan : public testing::TestWithParam<ScanCase> {};

TEST_P(ProgramOptionsScan, StoresValuesAndReports) {
  const ScanCase& c = GetParam();
  Fixture f;
  // GoogleTest allows one capture of standard error at a time, and GetCapturedStderr ends it. A
  // row whose scan throws would skip that call, so rejected values belong in
  // ProgramOptionsFailure.
  testing::internal::CaptureStderr();
  const std::vector<std::string> rest = f.scan(c.args);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.skipFrames, c.skipFrames);
  EXPECT_EQ(f.depthLuma, c.depthLuma);
  EXPECT_EQ(f.depthChroma, c.depthChroma);
  EXPECT_EQ(f.hash, c.hash);
  EXPECT_EQ(f.vps, c.vps);
  EXPECT_EQ(f.bitstream, c.bitstream);
  EXPECT_EQ(rest, c.unhandled);
  EXPECT_EQ(err, c.stderrText);
}

// A long option takes its value after the equals sign and counts as "1" without one. A short
// option takes the next argument whatever it looks like, so "-s=3" is looked up as the name "s=3"
// and swallows "x.bin", leaving only "rest". Unknown names are reported and scanning goes on. A
// bare "--" is dropped and everything after it is returned unhandled, while a single "-" is an
// ordinary argument. Numbers may have leading spaces and trailing letters: "5abc" stores 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOptionsScan,
    testing::Values(
        ScanCase{"LongWithoutValueIsOne", {"--SEIDecodedPictureHash"}, 0, 0, 0, 1, false, "", {}, ""},
        ScanCase{"LongWithValue", {"--SEIDecodedPictureHash=0"}, 0, 0, 0, 0, false, "", {}, ""},
        ScanCase{"StringLongWithoutValueIsOne", {"--BitstreamFile"}, 0, 0, 0, 1, false, "1", {}, ""},
        ScanCase{"StringKeepsSpaces", {"-b", " a b "}, 0, 0, 0, 1, false, " a b ", {}, ""},
        ScanCase{"EmptyLongValue", {"--BitstreamFile="}, 0, 0, 0, 1, false, "", {}, ""},
        ScanCase{"ExtraLeadingDashesOnLong", {"---SkipFrames=4"}, 4, 0, 0, 1, false, "", {}, ""},
        ScanCase{"SharedShortNameSetsBoth", {"-d", "10"}, 0, 10, 10, 1, false, "", {}, ""},
        ScanCase{"LongNameSetsOne", {"--OutputBitDepthC=10"}, 0, 0, 10, 1, false, "", {}, ""},
        ScanCase{"ShortNameIsNotLong", {"--d=10"}, 0, 0, 0, 1, false, "", {}, "Unknown option: `d' (value:`10')\n"},
        ScanCase{"LongNameIsNotShort",
                 {"-SkipFrames", "3"},
                 0,
                 0,
                 0,
                 1,
                 false,
                 "",
                 {},
                 "Unknown option: `SkipFrames' (value:`3')\n"},
        ScanCase{"ShortWithEqualsConsumesNext",
                 {"-s=3", "x.bin", "rest"},
                 0,
                 0,
                 0,
                 1,
                 false,
                 "",
                 {"rest"},
                 "Unknown option: `s=3' (value:`x.bin')\n"},
        ScanCase{
            "ShortAsLastArgument", {"-s"}, 0, 0, 0, 1, false, "", {}, "Not processing option without argument `s'\n"},
        ScanCase{"ShortValueMayLookLikeOption", {"-b", "--SkipFrames=9"}, 0, 0, 0, 1, false, "--SkipFrames=9", {}, ""},
        ScanCase{"UnknownLong",
                 {"--Nope=2", "--SkipFrames=1"},
                 1,
                 0,
                 0,
                 1,
                 false,
                 "",
                 {},
                 "Unknown option: `Nope' (value:`2')\n"},
        ScanCase{"DoubleDashEndsOptions",
                 {"a", "--", "-s", "5", "--SkipFrames=2", "-"},
                 0,
                 0,
                 0,
                 1,
                 false,
                 "",
                 {"a", "-s", "5", "--SkipFrames=2", "-"},
                 ""},
        ScanCase{"SingleDashIsAnArgument", {"-", "-s", "2"}, 2, 0, 0, 1, false, "", {"-"}, ""},
        ScanCase{"TrailingLettersAfterNumber", {"-s", "5abc"}, 5, 0, 0, 1, false, "", {}, ""},
        ScanCase{"SignedAndSpaced", {"-s", "  -12"}, -12, 0, 0, 1, false, "", {}, ""},
        ScanCase{"BoolOne", {"-v", "1"}, 0, 0, 0, 1, true, "", {}, ""},
        ScanCase{"LastValueWins", {"-s", "1", "--SkipFrames=2", "-s", "3"}, 3, 0, 0, 1, false, "", {}, ""}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.label); });

struct FailureCase {
  const char* label;
  std::vector<const char*> args;
  // The full name string as registered, whichever spelling the command line used: "-s" is reported
  // as "SkipFrames,s".
  std::string optionName;
  std::string value;
};

// What a failing case prints of its parameter.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.label;
}

class ProgramOptionsFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ProgramOptionsFailure, RaisesParseFailure) {
  const FailureCase& c = GetParam();
  Fixture f;
  try {
    f.scan(c.args);
    // Reached only when scan returns normally. FAIL records the failure and returns, and an
    // exception of another type passes the handler and is reported by GoogleTest.
    FAIL() << "no ParseFailure";
  } catch (const po::ParseFailure& e) {
    EXPECT_EQ(e.m_optionName, c.optionName);
    EXPECT_EQ(e.m_value, c.value);
    EXPECT_STREQ(e.what(), "Option Parse Failure");
  }
}

// An int needs at least one digit and must fit: 99999999999 is above the 32-bit maximum of
// 2147483647. An empty value fails here, although a string option accepts it. For a bool, 2, -1
// and words are refused, whereas BoolOne shows 1 accepted.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramOptionsFailure,
                         testing::Values(FailureCase{"NoDigits", {"-s", "abc"}, "SkipFrames,s", "abc"},
                                         FailureCase{"Empty", {"--SkipFrames="}, "SkipFrames,s", ""},
                                         FailureCase{
                                             "OutsideInt", {"-s", "99999999999"}, "SkipFrames,s", "99999999999"},
                                         FailureCase{"BoolTwo", {"-v", "2"}, "OutputVpsInfo,v", "2"},
                                         FailureCase{"BoolWord", {"-v", "true"}, "OutputVpsInfo,v", "true"},
                                         FailureCase{"BoolMinusOne", {"-v", "-1"}, "OutputVpsInfo,v", "-1"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

// Scanning stores values as it goes and does not roll back: 4 is kept, "x" throws, and "-b" is
// never reached, so the bitstream name keeps its default.
TEST(ProgramOptions, ValuesBeforeAFailureStayStored) {
  Fixture f;
  EXPECT_THROW(f.scan({"-s", "4", "-d", "x", "-b", "never"}), po::ParseFailure);
  EXPECT_EQ(f.skipFrames, 4);
  EXPECT_EQ(f.bitstream, "");
}

TEST(ProgramOptions, NameSplitting) {
  int a = 0;
  po::OptionRegistry opts;
  opts.addOptions()("Long,x,-yy,Other,z", a, 0, "");
  const po::OptionRecord& rec = *opts.getOptionList().front();
  // A name with a leading dash or of a single character is short, a longer one is long. The dash
  // of "-yy" is removed, and both lists keep the order of registration.
  EXPECT_EQ(rec.m_longNames, (std::list<std::string>{"Long", "Other"}));
  EXPECT_EQ(rec.m_shortNames, (std::list<std::string>{"x", "yy", "z"}));
  EXPECT_EQ(opts.getShortNames().count("yy"), 1u);
  EXPECT_EQ(opts.getLongNames().count("Other"), 1u);
  // The help column uses the first short and first long name.
  EXPECT_EQ(po::formatOptionNames(rec), "-x,   --Long");
}

TEST(ProgramOptions, NameColumn) {
  int a = 0;
  po::OptionRegistry opts;
  // Long names start at offset 6, with blanks where there is no short name. "-abcd," already fills
  // 6 characters, so one space follows and its long name moves to offset 7. A short name alone is
  // padded to 4 characters, which "-abcd" already exceeds.
  opts.addOptions()("Name,n", a, 0, "")("Name2", a, 0, "")("-ab,Name3", a, 0, "")("-abcd,Name4", a, 0, "")(
      "q", a, 0, "")("-abcd", a, 0, "");
  std::vector<std::string> cols;
  for (const auto& rec : opts.getOptionList()) cols.push_back(po::formatOptionNames(*rec));
  EXPECT_EQ(cols, (std::vector<std::string>{"-n,   --Name", "      --Name2", "-ab,  --Name3", "-abcd, --Name4", "-q  ",
                                            "-abcd"}));
}

// The layout rules on a small registry: column min(W + 2, 31) + 2, soft splits at the last
// space, hard splits of words longer than the width, embedded line breaks, and a name
// column longer than the description column.
TEST(ProgramOptions, HelpLayout) {
  int a = 0;
  {
    // W is the widest name column in a registry, so each block builds its own; one more option
    // could shift every expected line.
    po::OptionRegistry opts;
    // W = 10 ("-a,   --xy"), so C = 14; an empty help text leaves the line as it is.
    opts.addOptions()("xy,a", a, 0, "")("z", a, 0, "short text");
    // The name "-z  " and its two leading spaces take 6 characters, so 8 more reach column 14.
    EXPECT_EQ(helpOf(opts),
              "  -a,   --xy\n"
              "  -z  " +
                  std::string(8, ' ') + "short text\n");
  }
  {
    po::OptionRegistry opts;
    const std::string longWord(100, 'w');
    // The 100-letter word has no space to split at, so it breaks into 72 and 28. "ab  " fits and
    // keeps its trailing spaces, and the empty line in the last text is still indented by 8.
    opts.addOptions()("n", a, 0, longWord)("m", a, 0, "ab  ")("k", a, 0, "one\n\ntwo");
    // W = 4 ("-n  "), C = 8, D = 72: a hard split at 72 characters.
    EXPECT_EQ(helpOf(opts), "  -n    " + longWord.substr(0, 72) + "\n        " + longWord.substr(72) +
                                "\n"
                                "  -m    ab  \n"
                                "  -k    one\n        \n        two\n");
  }
  {
    po::OptionRegistry opts;
    // A text of exactly D characters left is split at its last space, not written whole.
    const std::string name(40, 'L');  // column 48 wide: C = 33, D = 47
    const std::string text = std::string(30, 'a') + " " + std::string(16, 'b');
    // Guards the boundary this block depends on: 30 + 1 + 16 = 47 = D. One character less would
    // fit on a single line.
    ASSERT_EQ(text.size(), 47u);
    opts.addOptions()(name, a, 0, text);
    // The name runs past column 33, so the text starts on a line of its own. The space at the
    // split is dropped.
    EXPECT_EQ(helpOf(opts), "        --" + name + "\n" + std::string(33, ' ') + std::string(30, 'a') + "\n" +
                                std::string(33, ' ') + std::string(16, 'b') + "\n");
  }
  {
    po::OptionRegistry opts;
    // Soft split that leaves only spaces behind stops there.
    opts.addOptions()("n", a, 0, std::string(70, 'x') + "   " + std::string(10, ' '));
    // The text has 70 + 13 = 83 characters, more than D = 72, so it is split; the spaces left over
    // produce no second line.
    EXPECT_EQ(helpOf(opts), "  -n    " + std::string(70, 'x') + "\n");
  }
}
