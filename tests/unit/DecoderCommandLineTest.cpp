/*
 * Checks how the decoder reads its command line, at two levels. The first calls parseCommandLine
 * inside the test process, captures both output streams and compares the settings, the messages
 * and the help text with fixed expectations; tables of cases drive most of it, one for the options
 * and one for the layer-id file. The second starts the built program through the shell and checks
 * banner, messages and exit status. Both levels compare against the same help text, whose own
 * layout is verified by a test. Temporary files carry the test's name and the process id, and the
 * tests that create them remove them.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "KelDecCfg.h"
#include "TestFiles.h"

namespace {
using testfiles::readFile;
// The decoder's help text, laid out by hand: names from the fourteen registration strings
// (W = 29 for "      --SEIDecodedPictureHash"), descriptions from column 33, wrapped at
// 47 characters, continuation lines and lines after an embedded line break indented by
// 33 spaces.
const std::string kHelpText =
    "        --help                   this help text\n"
    "  -b,   --BitstreamFile          bitstream input file name\n"
    "  -o,   --ReconFile              reconstructed YUV output file name\n"
    "                                 YUV writing is skipped if omitted\n"
    "  -p,   --ScaleOffsetFile        file with coded scales and offsets\n"
    "  -s,   --SkipFrames             number of frames to skip before random access\n"
    "  -d,   --OutputBitDepth         bit depth of YUV output luma component\n"
    "                                 (default: use 0 for native depth)\n"
    "  -d,   --OutputBitDepthC        bit depth of YUV output chroma component\n"
    "                                 (default: use 0 for native depth)\n"
    "  -x,   --TargetOptLayerSetIdx   Target output layer set index. (default: -1,\n"
    "                                 determine automatically to be equal to highest\n"
    "                                 layer set index\n"
    "  -t,   --MaxTemporalLayer       Maximum Temporal Layer to be decoded. -1 to\n"
    "                                 decode all layers\n"
    "        --SEIDecodedPictureHash  Control handling of decoded picture hash SEI messages\n"
    "                                 \t1: check hash in SEI messages if available in the bitstream\n"
    "                                 \t0: ignore SEI message\n"
    "        --SEIpictureDigest       deprecated alias for SEIDecodedPictureHash\n"
    "  -l,   --TarDecLayerIdSetFile   targetDecLayerIdSet file name. The file should\n"
    "                                 include white space separated LayerId values to\n"
    "                                 be decoded. Omitting the option or a value of\n"
    "                                 -1 in the file decodes all layers.\n"
    "  -w,   --RespectDefDispWindow   Only output content inside the default display window\n"
    "                                 \n"
    "  -v,   --OutputVpsInfo          Output information about the layer dependencies\n"
    "                                 and layer sets\n";

// Exposes the settings for inspection.
struct Cfg : public KelDecCfg {
  using KelDecCfg::m_bitstreamFileName;
  using KelDecCfg::m_maxTemporalLayer;
  using KelDecCfg::m_noLayerIdFile;
  using KelDecCfg::m_outputBitDepthChroma;
  using KelDecCfg::m_outputBitDepthLuma;
  using KelDecCfg::m_pchReconFile;
  using KelDecCfg::m_pchReconFiles;
  using KelDecCfg::m_pictureHashCheckMode;
  using KelDecCfg::m_printVpsInfo;
  using KelDecCfg::m_respectDefaultDisplayWindow;
  using KelDecCfg::m_scaleOffsetFileName;
  using KelDecCfg::m_skipFrames;
  using KelDecCfg::m_targetLayerIdSet;
  using KelDecCfg::m_targetOutputLayerSetIdx;
};

// ok is the parser's answer to whether decoding may start. It is false for a request for help as
// well as for an error, so the two texts are needed to tell these apart.
struct ParseResult {
  bool ok;
  std::string out;
  std::string err;
};

// args is taken by value because the program name has to be put in front, as in a real argv. The
// settings stay in the caller's cfg for inspection after the return.
ParseResult parse(Cfg& cfg, std::vector<const char*> args) {
  args.insert(args.begin(), "Ventrix");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool ok = cfg.parseCommandLine(static_cast<int>(args.size()), args.data());
  // The C streams are flushed while the capture is still active, so buffered text ends up in this
  // result and not in the test's own output.
  std::fflush(stdout);
  std::fflush(stderr);
  ParseResult r{ok, "", ""};
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Building a std::string from a null pointer is undefined. The text "(null)" is also what CmdCase
// expects by default for a file name that was not given, so null and an empty name remain
// different.
std::string str(const char* s) {
  return s == nullptr ? std::string("(null)") : std::string(s);
}

// Temporary files are named after the running test and the process, so that tests
// running in parallel never share one.
std::string tempPath(const std::string& name) {
  // There is no current test outside a running one, hence the fallback name. Parameterised tests
  // have a slash in their suite and test names, which would turn the file name into a path through
  // directories that do not exist.
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  for (char& c : test)
    if (c == '/') c = '_';
  return testing::TempDir() + "ventrix_cmdline_" + std::to_string(getpid()) + "_" + test + "_" + name;
}

// The stream is closed when the function returns, so the content is on disk before the caller
// hands the path to the parser or the program. Binary mode keeps line breaks as given. Removing
// the file is left to the caller.
std::string writeTemp(const std::string& name, const std::string& content) {
  const std::string path = tempPath(name);
  std::ofstream f(path, std::ios::binary);
  f << content;
  return path;
}

// Runs the decoder program with its standard output and error in files.
struct RunResult {
  // Exit status of the shell that ran the program, or -1 if that shell did not exit normally.
  int status;
  std::string out;
  std::string err;
};

// The program runs in the current directory of the test, so files are named by full paths. The
// output names are quoted here, but args is passed to the shell as it stands, and callers quote
// the paths in it themselves. Both files are read into the result before they are removed.
RunResult runVentrix(const std::string& args) {
  const std::string outPath = tempPath("run.out");
  const std::string errPath = tempPath("run.err");
  const std::string cmd =
      std::string("\"") + VENTRIX_BINARY + "\" " + args + " >\"" + outPath + "\" 2>\"" + errPath + "\"";
  const int rc = std::system(cmd.c_str());
  RunResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(outPath), readFile(errPath)};
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

// The comparison stops at the opening bracket, because what follows describes the build and can
// differ from one to the next.
const std::string kBannerStart = "\n3D-Vexa Software: Decoder Version [0.1] based on Oram Version [16.0][";
}  // namespace

// The fixture itself follows the layout: fourteen name columns, the widest 29 characters,
// descriptions in column 33, wrapped lines of at most 47 characters; only texts with an
// embedded line break run longer.
TEST(DecoderCommandLine, HelpFixtureLayout) {
  // Splits each line at fixed columns: two blanks, the name field, then the description from
  // column 33. A mistake made while laying out the text by hand shows up here and not as a
  // puzzling difference in the byte-exact tests.
  std::istringstream lines(kHelpText);
  std::string line;
  size_t widest = 0;
  int options = 0;
  std::vector<std::string> longLines;
  while (std::getline(lines, line)) {
    ASSERT_GE(line.size(), 33u) << line;
    // These 31 characters are the 29 of the widest name plus the gap of two. A field of blanks
    // marks a continuation line, which is not counted as an option.
    const std::string names = line.substr(2, 31);
    const size_t nameEnd = names.find_last_not_of(' ');
    if (nameEnd != std::string::npos) {
      options++;
      // nameEnd is an index, so the width is one more. Six characters before
      // "--SEIDecodedPictureHash" and its 23 make 29.
      widest = std::max(widest, nameEnd + 1);
      EXPECT_EQ(line.substr(0, 2), "  ");
      EXPECT_EQ(line.substr(31, 2), "  ") << line;
    }
    const std::string desc = line.substr(33);
    EXPECT_TRUE(desc.empty() || desc[0] != ' ') << line;
    // Lines above 47 characters are collected instead of refused, and the list is compared as a
    // whole below, so an additional long line fails just as a missing one does.
    if (desc.size() > 47) longLines.push_back(desc);
  }
  EXPECT_EQ(options, 14);
  EXPECT_EQ(widest, 29u);
  EXPECT_EQ(longLines, (std::vector<std::string>{"Control handling of decoded picture hash SEI messages",
                                                 "\t1: check hash in SEI messages if available in the bitstream",
                                                 "Only output content inside the default display window"}));
}

TEST(DecoderCommandLine, HelpIsByteExact) {
  Cfg cfg;
  const ParseResult r = parse(cfg, {"--help"});
  // Help counts as a reason not to decode, so the parser returns false although nothing went wrong
  // and standard error stays empty.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, kHelpText);
  EXPECT_EQ(r.err, "");
}

TEST(DecoderCommandLine, NoArgumentsPrintsHelp) {
  Cfg cfg;
  const ParseResult r = parse(cfg, {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, kHelpText);
}

TEST(DecoderCommandLine, DefaultsAfterParse) {
  Cfg cfg;
  const ParseResult r = parse(cfg, {"-b", "in.hevc"});
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(str(cfg.m_bitstreamFileName), "in.hevc");
  // Names that were not given stay null pointers and do not become empty strings.
  EXPECT_EQ(cfg.m_pchReconFile, nullptr);
  EXPECT_EQ(cfg.m_scaleOffsetFileName, nullptr);
  EXPECT_TRUE(cfg.m_pchReconFiles.empty());
  EXPECT_EQ(cfg.m_skipFrames, 0);
  EXPECT_EQ(cfg.m_outputBitDepthLuma, 0);
  EXPECT_EQ(cfg.m_outputBitDepthChroma, 0);
  EXPECT_EQ(cfg.m_targetOutputLayerSetIdx, -1);
  EXPECT_EQ(cfg.m_maxTemporalLayer, -1);
  EXPECT_EQ(cfg.m_pictureHashCheckMode, 1);
  EXPECT_EQ(cfg.m_respectDefaultDisplayWindow, 0);
  EXPECT_FALSE(cfg.m_printVpsInfo);
  EXPECT_TRUE(cfg.m_noLayerIdFile);
  // Without a layer-id file the list still has one entry, 0. m_noLayerIdFile is what separates
  // this from a file that selects layer 0 alone, so the two have to be read together.
  EXPECT_EQ(cfg.m_targetLayerIdSet, std::vector<int32_t>{0});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Each row: the arguments, whether decoding may start, and the settings that must follow
// (the defaults where a row does not name them).
struct CmdCase {
  const char* label;
  std::vector<const char*> args;
  bool ok = true;
  // An empty bitstream in a refused row tells the Settings test to stop after the messages. The
  // "(null)" defaults match what str() returns for a null pointer.
  std::string bitstream, recon = "(null)", scaleOffset = "(null)";
  int depthLuma = 0, depthChroma = 0, hashMode = 1, maxTemporal = -1, olsIdx = -1, skip = 0, window = 0;
  bool vps = false;
  std::string errText;  // expected standard error

  // This and the following setters return the object itself, so that a row can chain the settings
  // that differ from the defaults. The reference refers to the temporary made by accepted(), which
  // lives until testing::Values has copied the row.
  CmdCase& files(const std::string& r, const std::string& s) {
    recon = r;
    scaleOffset = s;
    return *this;
  }
  CmdCase& depths(int luma, int chroma) {
    depthLuma = luma;
    depthChroma = chroma;
    return *this;
  }
  CmdCase& hash(int mode) {
    hashMode = mode;
    return *this;
  }
  CmdCase& temporalLimit(int t) {
    maxTemporal = t;
    return *this;
  }
  CmdCase& outputLayerSet(int i) {
    olsIdx = i;
    return *this;
  }
  CmdCase& skipFrames(int n) {
    skip = n;
    return *this;
  }
  CmdCase& displayWindow(int w) {
    window = w;
    return *this;
  }
  CmdCase& vpsReport() {
    vps = true;
    return *this;
  }
  CmdCase& err(const std::string& text) {
    errText = text;
    return *this;
  }
};

// Decoding may start with these settings.
CmdCase accepted(const char* label, std::vector<const char*> args, const std::string& bitstream) {
  // The braces fill the first two members in order and leave the others at their defaults, so
  // label and args must remain the first members of CmdCase.
  CmdCase c{label, std::move(args)};
  c.bitstream = bitstream;
  return c;
}
// Refused, with the settings read up to the refusal.
CmdCase refusedWith(const char* label, std::vector<const char*> args, const std::string& bitstream) {
  CmdCase c = accepted(label, std::move(args), bitstream);
  c.ok = false;
  return c;
}
// Refused before any setting matters.
CmdCase refused(const char* label, std::vector<const char*> args, const std::string& err) {
  // bitstream is left empty on purpose of the check in Settings: the row then compares the result
  // and the messages but no setting.
  CmdCase c{label, std::move(args)};
  c.ok = false;
  c.errText = err;
  return c;
}

// What a failing case prints of its parameter.
void PrintTo(const CmdCase& c, std::ostream* os) {
  *os << c.label;
}

class DecoderCommandLineCases : public testing::TestWithParam<CmdCase> {};

TEST_P(DecoderCommandLineCases, Settings) {
  const CmdCase& c = GetParam();
  Cfg cfg;
  const ParseResult r = parse(cfg, c.args);
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.err, c.errText);
  // None of these rows asks for help, so anything on standard output is an error; complaints
  // belong on standard error.
  EXPECT_EQ(r.out, "");
  // A refused row without a bitstream name makes no statement about the settings, and comparing
  // them with the defaults would test values that are not specified.
  if (!c.ok && c.bitstream.empty()) return;
  EXPECT_EQ(str(cfg.m_bitstreamFileName), c.bitstream);
  EXPECT_EQ(str(cfg.m_pchReconFile), c.recon);
  EXPECT_EQ(str(cfg.m_scaleOffsetFileName), c.scaleOffset);
  EXPECT_EQ(cfg.m_outputBitDepthLuma, c.depthLuma);
  EXPECT_EQ(cfg.m_outputBitDepthChroma, c.depthChroma);
  EXPECT_EQ(cfg.m_pictureHashCheckMode, c.hashMode);
  EXPECT_EQ(cfg.m_maxTemporalLayer, c.maxTemporal);
  EXPECT_EQ(cfg.m_targetOutputLayerSetIdx, c.olsIdx);
  EXPECT_EQ(cfg.m_skipFrames, c.skip);
  EXPECT_EQ(cfg.m_respectDefaultDisplayWindow, c.window);
  EXPECT_EQ(cfg.m_printVpsInfo, c.vps);
}

// Some rows rest on how the options are registered. -d belongs to both depths, so "-d 10" sets 10
// and 10, while a long name sets its own depth alone. A long option without a value reads as "1",
// which turns a bare --BitstreamFile into a file called 1; a short one without a value is reported
// and leaves the default. After "--" the word -y is a plain argument and no longer an option.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderCommandLineCases,
    testing::Values(accepted("ShortDSetsBothDepths", {"-b", "s.hevc", "-d", "10"}, "s.hevc").depths(10, 10),
                    accepted("LongChromaDepthAlone", {"-b", "s.hevc", "--OutputBitDepthC=10"}, "s.hevc").depths(0, 10),
                    accepted("LongLumaDepthAlone", {"-b", "s.hevc", "--OutputBitDepth=9"}, "s.hevc").depths(9, 0),
                    accepted("AllOptions",
                             {"--BitstreamFile=a b.hevc", "-o", "rec.yuv", "-p", "cam.txt", "-s", "3", "-x", "2", "-t",
                              "1", "--SEIDecodedPictureHash=0", "-w", "1", "-v", "1"},
                             "a b.hevc")
                        .files("rec.yuv", "cam.txt")
                        .hash(0)
                        .temporalLimit(1)
                        .outputLayerSet(2)
                        .skipFrames(3)
                        .displayWindow(1)
                        .vpsReport(),
                    accepted("HashAliasSharesVariable", {"-b", "s.hevc", "--SEIpictureDigest=0"}, "s.hevc").hash(0),
                    accepted("HashLongWithoutValue", {"-b", "s.hevc", "--SEIDecodedPictureHash"}, "s.hevc"),
                    accepted("BitstreamLongWithoutValueIsNamedOne", {"--BitstreamFile"}, "1"),
                    accepted("EmptyNamesGiveNull", {"-b", "s.hevc", "--ReconFile=", "-p", ""}, "s.hevc"),
                    refused("EmptyBitstreamIsNoBitstream", {"--BitstreamFile="}, "No input file specifed, aborting\n"),
                    refused("NoBitstream", {"-o", "rec.yuv"}, "No input file specifed, aborting\n"),
                    accepted("UnhandledArguments", {"x.hevc", "-b", "s.hevc", "--", "-y"}, "s.hevc")
                        .err("Unhandled argument ignored: `x.hevc'\nUnhandled argument ignored: `-y'\n"),
                    accepted("UnknownOptionGoesOn", {"--Frobnicate=2", "-b", "s.hevc"}, "s.hevc")
                        .err("Unknown option: `Frobnicate' (value:`2')\n"),
                    accepted("ShortOptionWithoutValue", {"-b", "s.hevc", "-s"}, "s.hevc")
                        .err("Not processing option without argument `s'\n"),
                    refused("UnreadableIntRefused", {"-b", "s.hevc", "-s", "abc"},
                            "Error parsing option \"SkipFrames,s\" with argument \"abc\".\n"),
                    refused("UnreadableBoolRefused", {"-b", "s.hevc", "-v", "2"},
                            "Error parsing option \"OutputVpsInfo,v\" with argument \"2\".\n")));

// The whole line is read before help is printed: the stray word is still reported, and the valid
// bitstream name does not make decoding start.
TEST(DecoderCommandLine, HelpAfterOtherOptionsStillEnds) {
  Cfg cfg;
  const ParseResult r = parse(cfg, {"-b", "s.hevc", "extra", "--help"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, kHelpText);
  EXPECT_EQ(r.err, "Unhandled argument ignored: `extra'\n");
}

// Each row: the layer-id file's content (null: the file does not exist), whether decoding
// may start, the final layer list, whether the selection is as without a file, and the
// messages (with %s for the file name).
struct LayerFileCase {
  const char* label;
  const char* content;
  bool ok;
  std::vector<int32_t> layers;
  bool noLayerIdFile;
  std::string errText;
};

// What a failing case prints of its parameter.
void PrintTo(const LayerFileCase& c, std::ostream* os) {
  *os << c.label;
}

class DecoderLayerIdFile : public testing::TestWithParam<LayerFileCase> {};

TEST_P(DecoderLayerIdFile, Selection) {
  const LayerFileCase& c = GetParam();
  // A path through a directory that does not exist cannot be opened, whatever earlier runs left
  // behind. All other rows get a real file with the given content, even an empty one.
  const std::string path =
      c.content == nullptr ? tempPath("no_such_dir/layers.txt") : writeTemp(std::string(c.label) + ".txt", c.content);
  Cfg cfg;
  const ParseResult r = parse(cfg, {"-b", "s.hevc", "-l", path.c_str()});
  std::string expectedErr = c.errText;
  // The path contains the process id, so the table cannot hold it and has a %s in its place. The
  // first %s is replaced, and rows without one stay as they are.
  const size_t at = expectedErr.find("%s");
  if (at != std::string::npos) expectedErr.replace(at, 2, path);
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.err, expectedErr);
  // For a refused file the row's layer list is a mere filler and is not compared.
  if (c.ok) {
    EXPECT_EQ(cfg.m_targetLayerIdSet, c.layers);
    EXPECT_EQ(cfg.m_noLayerIdFile, c.noLayerIdFile);
  }
  if (c.content != nullptr) std::remove(path.c_str());
}

// A list read from a file is expected with one more 0 behind its ids: "0 4 x 5" gives 0, 4, 0,
// because reading stops at the x. Ids outside 0 to 62 are skipped with a warning and reading goes
// on. If no id remains, or a -1 occurs, the result is the same as without a file: the single 0 and
// the flag set. That is why "1 -1 2" is accepted although "1 2" is refused for lacking layer 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderLayerIdFile,
    testing::Values(
        LayerFileCase{
            "WithoutZeroRefused", "1 2", false, {}, false, "TargetDecLayerIdSet must contain LayerId=0, aborting"},
        LayerFileCase{"OutOfRangeIgnored",
                      "0 3 70",
                      true,
                      {0, 3, 0},
                      false,
                      "Warning! Parsed LayerId 70 is not withing allowed range [0,62]. Ignoring this value.\n"},
        LayerFileCase{"NegativeIgnored",
                      "\n 0\t-5\n2\n",
                      true,
                      {0, 2, 0},
                      false,
                      "Warning! Parsed LayerId -5 is not withing allowed range [0,62]. Ignoring this value.\n"},
        LayerFileCase{"Upper bound",
                      "62 0 63",
                      true,
                      {62, 0, 0},
                      false,
                      "Warning! Parsed LayerId 63 is not withing allowed range [0,62]. Ignoring this value.\n"},
        LayerFileCase{"EmptyFile",
                      "",
                      true,
                      {0},
                      true,
                      "No LayerId could be parsed in file %s. Decoding all LayerIds as default.\n"},
        LayerFileCase{"OnlyWhiteSpace",
                      " \n\t\n",
                      true,
                      {0},
                      true,
                      "No LayerId could be parsed in file %s. Decoding all LayerIds as default.\n"},
        LayerFileCase{"NotANumber",
                      "abc 0",
                      true,
                      {0},
                      true,
                      "No LayerId could be parsed in file %s. Decoding all LayerIds as default.\n"},
        LayerFileCase{"OnlyOutOfRangeIds",
                      "70",
                      true,
                      {0},
                      true,
                      "Warning! Parsed LayerId 70 is not withing allowed range [0,62]. Ignoring this value.\n"
                      "No LayerId could be parsed in file %s. Decoding all LayerIds as default.\n"},
        LayerFileCase{"TextEndsTheList", "0 4 x 5", true, {0, 4, 0}, false, ""},
        LayerFileCase{"TrailingLettersEndTheList", "0 4abc 5", true, {0, 4, 0}, false, ""},
        LayerFileCase{"MinusOneDecodesAllLayers", "1 -1 2", true, {0}, true, ""},
        LayerFileCase{"MinusOneAlone", "-1", true, {0}, true, ""},
        LayerFileCase{
            "Unopenable", nullptr, true, {0}, true, "File %s could not be opened. Using all LayerIds as default.\n"}),
    [](const testing::TestParamInfo<LayerFileCase>& info) {
      // Test names may hold letters, digits and underscores but no blanks, so the label "Upper
      // bound" becomes Upper_bound.
      std::string n = info.param.label;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// The program itself: banner, help and exit status.
TEST(DecoderProgram, NoArgumentsPrintsBannerAndHelp) {
  const RunResult r = runVentrix("");
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.out.compare(0, kBannerStart.size(), kBannerStart), 0) << r.out;
  // The match starts at the b of "bit] ", so four characters earlier stands the bracket of "[64
  // bit] ", and six characters later the banner is over. Everything from there to the end must be
  // the help text, with nothing in between or behind it.
  const size_t bannerEnd = r.out.find("bit] \n");
  ASSERT_NE(bannerEnd, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(bannerEnd - 4, 10), "[64 bit] \n");
  EXPECT_EQ(r.out.substr(bannerEnd + 6), kHelpText);
  EXPECT_EQ(r.err, "");
}

TEST(DecoderProgram, HelpOption) {
  const RunResult r = runVentrix("--help");
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.out.compare(0, kBannerStart.size(), kBannerStart), 0) << r.out;
  // Checked as fatal because the subtraction in the next line would wrap around for a shorter
  // output, and substr would throw.
  ASSERT_GE(r.out.size(), kHelpText.size());
  EXPECT_EQ(r.out.substr(r.out.size() - kHelpText.size()), kHelpText);
}

TEST(DecoderProgram, MissingBitstream) {
  const std::string missing = tempPath("missing.hevc");
  // Removing the file first guarantees that it is missing even if an earlier process with the same
  // id left one.
  std::remove(missing.c_str());
  const RunResult r = runVentrix("-b \"" + missing + "\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\nfailed to open bitstream file `" + missing + "' for reading\n");
  EXPECT_EQ(r.out.compare(0, kBannerStart.size(), kBannerStart), 0) << r.out;
  // The banner comes before the attempt to open the file, but the closing time line must not
  // appear, since the run ends at the failure.
  EXPECT_EQ(r.out.find("Total Time"), std::string::npos);
}

TEST(DecoderProgram, RefusedCommandLinesEndWithStatusOne) {
  const std::string layers = writeTemp("layers_1_2.txt", "1 2");
  EXPECT_EQ(runVentrix("-o rec.yuv").status, 1);
  // x.hevc need not exist: the command line is refused before the bitstream is opened. The exact
  // comparison of the messages below shows this, as a failure to open would add its own text.
  EXPECT_EQ(runVentrix("-b x.hevc -s abc").status, 1);
  const RunResult r = runVentrix("-b x.hevc -l \"" + layers + "\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "TargetDecLayerIdSet must contain LayerId=0, aborting");
  std::remove(layers.c_str());
}

TEST(DecoderProgram, ReadsEveryNalUnitAndEndsCleanly) {
  const std::string stream = std::string(VENTRIX_TEST_DATA) + "/streams/intra_nofilt_ctu64_md5.hevc";
  // The hash check is on by default, so status 0 with an empty standard error also covers the
  // picture hashes.
  const RunResult r = runVentrix("-b \"" + stream + "\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\n Total Time: "), std::string::npos) << r.out;
  // The six characters compared are the end of the time line, so nothing may be printed after it.
  EXPECT_EQ(r.out.substr(r.out.size() - 6), " sec.\n");
}

// An empty file holds no NAL unit: it is refused as such, not decoded to nothing.
TEST(DecoderProgram, EmptyBitstreamIsRefused) {
  const std::string empty = writeTemp("empty.hevc", "");
  const RunResult r = runVentrix("-b \"" + empty + "\"");
  // Status 2 keeps a file that exists but holds nothing to decode apart from a missing one, which
  // ends with 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "\nERROR: the bitstream file `" + empty + "' is empty: it holds no NAL unit to decode\n");
  std::remove(empty.c_str());
}

TEST(DecoderProgram, CameraTableFile) {
  const std::string stream = std::string(VENTRIX_TEST_DATA) + "/streams/intra_nofilt_ctu64_md5.hevc";
  const std::string table = tempPath("cam_table.txt");
  // A file left from an earlier run would satisfy the check below without the program having
  // created anything.
  std::remove(table.c_str());
  EXPECT_EQ(runVentrix("-b \"" + stream + "\" -p \"" + table + "\"").status, 0);
  std::ifstream created(table);
  EXPECT_TRUE(created.good());
  std::remove(table.c_str());

  // The parent directory does not exist, so the table cannot be created. The run has to fail
  // although the stream itself is fine, and the message must name the path.
  const std::string unwritable = tempPath("no_such_dir/cam_table.txt");
  const RunResult r = runVentrix("-b \"" + stream + "\" -p \"" + unwritable + "\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(unwritable), std::string::npos) << r.err;
}
