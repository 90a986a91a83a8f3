// The Corvane program: console, files, frame loop and exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "CorvaneTestUtil.h"

using namespace corvane_test;

namespace {

const int W = 16, H = 8;
// Bytes of one 4:2:0 frame: 128 luma samples and 64 chroma samples, 192 in all.
const size_t FRAME = W * H * 3 / 2;

// A small rectified set-up: frames of 16 x 8, depth levels 0..255 over distances 2..1.
class ProgramTest : public ::testing::Test {
protected:
  // The videos hold three frames each, which sets the limit for the tests that run past the end of
  // the input.
  void SetUp() override {
    dir = makeTempDir();
    writeFrames("left.yuv", 3, 60);
    writeFrames("right.yuv", 3, 90);
    writeFrames("left_depth.yuv", 3, 128);
    writeFrames("right_depth.yuv", 3, 128);
    writeText(dir + "/cam.txt",
              cameraBlock("L", 4, 8, 4, 0) + cameraBlock("V", 4, 8, 4, 1) + cameraBlock("R", 4, 8, 4, 2));
    writeText(dir + "/p.cfg", parameters());
  }
  // The luma rises by one per frame, so the left view has 60, 61 and 62 and the frames can be told
  // apart. The chroma is a neutral 128.
  void writeFrames(const std::string& name, int frames, int luma) {
    std::vector<unsigned char> data;
    for (int n = 0; n < frames; n++) {
      for (size_t i = 0; i < FRAME; i++) data.push_back(static_cast<unsigned char>(i < W * H ? luma + n : 128));
    }
    writeBytes(dir + "/" + name, data);
  }
  // These are 17 lines, and a line appended by a test is number 18, which the typo.cfg message
  // relies on. Adding a key here shifts that number. The file names are relative, so the program
  // has to run inside the test directory.
  static std::string parameters() {
    return "SourceWidth 16\nSourceHeight 8\nTotalNumberOfFrames 3\n"
           "LeftNearestDepthValue 1\nLeftFarthestDepthValue 2\nRightNearestDepthValue 1\nRightFarthestDepthValue 2\n"
           "CameraParameterFile cam.txt\nLeftCameraName L\nVirtualCameraName V\nRightCameraName R\n"
           "LeftViewImageName left.yuv\nRightViewImageName right.yuv\nLeftDepthMapName left_depth.yuv\n"
           "RightDepthMapName right_depth.yuv\nOutputVirtualViewImageName out.yuv\nSynthesisMode 1\n";
  }
  RunResult run(const std::string& args) { return runCorvane(dir, args); }
  size_t outputSize() { return readBytes(dir + "/out.yuv").size(); }
  std::string dir;
};

// The version and date are patterns so that a new release does not break the test; the layout
// around them is fixed.
const char* BANNER_RE = "Tarsil \\(TRL\\), Version [0-9]+\\.[0-9] v2\n     - Morvell, [A-Za-z.]+ [0-9]{4}\n\n";

TEST_F(ProgramTest, WithoutArgumentsPrintsTheBannerOnly) {
  const RunResult r = run("");
  EXPECT_EQ(0, r.status);
  // regex_match needs the whole output to fit, so anything after the banner fails the test.
  EXPECT_TRUE(std::regex_match(r.out, std::regex(BANNER_RE))) << r.out;
  EXPECT_EQ("", r.err);
}

TEST_F(ProgramTest, RunsEveryFrameWithItsConsoleLine) {
  const RunResult r = run("p.cfg");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos, r.out.find("\nSourceWidth : 16\n"));
  // Times differ from run to run and are matched by form alone. The closing "$" makes the total
  // the last line, and the frame lines must follow each other with no warning in between.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nInitialization: [0-9]+\\.[0-9]{4} sec\n"
                                                  "frame number = 0 \\.\\.\\.\\.->End \\([0-9]+\\.[0-9]{4} sec\\)\n"
                                                  "frame number = 1 \\.\\.\\.\\.->End \\([0-9.]+ sec\\)\n"
                                                  "frame number = 2 \\.\\.\\.\\.->End \\([0-9.]+ sec\\)\n"
                                                  "Total: [0-9]+\\.[0-9]{4} sec\n$")))
      << r.out;
  EXPECT_EQ(3 * FRAME, outputSize());
}

// The inputs hold frames 0 to 2. Starting at 1, the program writes frames 1 and 2, 384 bytes, and
// meets the end of the input at frame 3. That still counts as success, although five frames were
// asked for.
TEST_F(ProgramTest, ShortInputEndsAfterTheFramesItHad) {
  const RunResult r = run("p.cfg StartFrame=1 TotalNumberOfFrames=5");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("EOF\n", r.err);
  EXPECT_NE(std::string::npos, r.out.find("frame number = 2 ....->End"));
  // No dots follow the 3, because the read fails before the first step of the frame is reported.
  EXPECT_NE(std::string::npos, r.out.find("frame number = 3 Total: "));
  EXPECT_EQ(2 * FRAME, outputSize());
}

// Zero frames is a valid request: set-up and the total are still reported, with no frame line
// between them.
TEST_F(ProgramTest, NoFramesGiveAnEmptyOutput) {
  const RunResult r = run("p.cfg TotalNumberOfFrames=0");
  EXPECT_EQ(0, r.status);
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Initialization: [0-9.]+ sec\nTotal: [0-9.]+ sec\n$"))) << r.out;
  EXPECT_EQ(0u, outputSize());
}

// The parameters in p.cfg are valid, so each override is the sole cause of its error.
// RightNearestDepthValue=2, for example, makes the nearest distance equal to the farthest, which
// is 2 in the file.
TEST_F(ProgramTest, ConfigurationErrorsEndWithStatusOne) {
  struct Case {
    std::string args, message;
  } cases[] = {
      {"missing.cfg", "failed to open missing.cfg parameter file\n"},
      {"p.cfg Precison=4", "Unknown parameter [Precison]\n"},
      {"p.cfg Precision", "Unknown argument [Precision]\n"},
      {"p.cfg SourceWidth=-1", "Invalid value [-1] of parameter [SourceWidth]\n"},
      {"p.cfg SourceHeight=7", "Error: SourceWidth and SourceHeight must be even for YUV 420 frames.\n"},
      {"p.cfg SourceWidth=0", "Error: SourceWidth and SourceHeight must be between 1 and 16384.\n"},
      {"p.cfg LeftNearestDepthValue=0", "Error: LeftNearestDepthValue and LeftFarthestDepthValue must be non-zero"},
      {"p.cfg RightNearestDepthValue=2", "Error: RightNearestDepthValue and RightFarthestDepthValue must be non-zero"},
      {"p.cfg LeftNearestDepthValue=-1", "Error: LeftNearestDepthValue"},
      {"p.cfg BoundaryGrowth=-1", "Error: BoundaryGrowth must not be negative.\n"},
      {"p.cfg ColorSpace=1",
       "Error: The input format must be in YUV 420 with 1D synthesis mode, for the time being.\n"
       "       Check ColorSpace.\n"},
      {"p.cfg VirtualCameraName=X", "Camera \"X\" is not found in the camera parameter file.\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(1, r.status) << c.args;
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << c.args << "\n" << r.out;
    // The error must come before set-up is reported as finished.
    EXPECT_EQ(std::string::npos, r.out.find("Initialization")) << c.args;
  }
  // Kept out of the table because its message goes to standard error, while the table looks in
  // standard output.
  const RunResult r = run("p.cfg CameraParameterFile=nothere.txt");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Can't open camera parameter file: nothere.txt\n", r.err);
}

// "Precision 1 2 3 4" has five tokens, one more than a line may have. In the second part, camera V
// has 13 numbers where 23 are needed; it stands last, so the end of the file cuts it short.
TEST_F(ProgramTest, BrokenParameterAndCameraFilesEndWithStatusOne) {
  writeText(dir + "/five.cfg", parameters() + "Precision 1 2 3 4\n");
  RunResult r = run("five.cfg");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Malformed line in parameter file five.cfg\n"));
  writeText(dir + "/cam.txt",
            cameraBlock("L", 4, 8, 4, 0) + cameraBlock("R", 4, 8, 4, 2) + "V 4 0 8 0 4 4 0 0 1 0 0 1 0\n");
  r = run("p.cfg");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Camera \"V\": fewer than 23 numbers"));
}

// Bad configurations of the files, values, cameras and sizes: each ends with its status
// and says what is wrong, naming the file, key or value; warnings let the run go on.
TEST_F(ProgramTest, BadConfigurationsNameTheProblem) {
  // An unknown key in a file gives a warning and the run goes on, while the same key on the
  // command line is an error. The table has both.
  writeText(dir + "/typo.cfg", parameters() + "Precison 4\n");
  writeText(dir + "/garbage.cfg", parameters() + "SourceWidth 16x\n");
  // The virtual camera is turned by about 0.1 radian around the vertical axis (cosine 0.995, sine
  // 0.0998), so its rotation differs from both side cameras and two warnings are expected.
  writeText(dir + "/turned.txt", cameraBlock("L", 4, 8, 4, 0) + cameraBlock("R", 4, 8, 4, 2) +
                                     "V 4 0 8 0 4 4 0 0 1 0 0 0.995 0 0.0998 1 0 1 0 0 -0.0998 0 0.995 0\n");
  // The extra arguments move a camera off the common line: left by 0.5 vertically, right by -3 in
  // depth. Each gives its own reason in the warning.
  writeText(dir + "/raised.txt",
            cameraBlock("L", 4, 8, 4, 0, 0.5) + cameraBlock("V", 4, 8, 4, 1) + cameraBlock("R", 4, 8, 4, 2, 0.0, -3.0));
  // A second name for right.yuv. Comparing file names would not notice that writing to alias.yuv
  // overwrites an input, so the program has to recognise the file itself. The "../" case below
  // tests the same with another path.
  ASSERT_EQ(0, symlink("right.yuv", (dir + "/alias.yuv").c_str()));
  // The size cases follow from the 576 bytes of each input. At 18x8 a frame takes 216 bytes, so
  // two whole frames are read and the third ends the run with "EOF". At 16x10 a frame takes 240
  // bytes, which does not divide 576 either.
  struct Case {
    std::string args;
    int status;
    std::string out, err;  // each must appear in standard output / standard error
  } cases[] = {
      {"p.cfg LeftViewImageName=none.yuv", 3, "",
       "Can't open input file(s): none.yuv (LeftViewImageName): No such file or directory\n"},
      {"p.cfg RightDepthMapName=none.yuv", 3, "",
       "Can't open input file(s): none.yuv (RightDepthMapName): No such file or directory\n"},
      {"p.cfg LeftDepthMapName=.", 3, "", "Can't open input file(s): . (LeftDepthMapName): Is a directory\n"},
      {"p.cfg OutputVirtualViewImageName=/nonexistent/out.yuv", 3, "",
       "Can't create output file /nonexistent/out.yuv (OutputVirtualViewImageName): No such file or directory\n"},
      {"p.cfg OutputVirtualViewImageName=.", 3, "", "Can't create output file . (OutputVirtualViewImageName): "},
      {"p.cfg OutputVirtualViewImageName=left.yuv", 3, "",
       "Can't create output file left.yuv (OutputVirtualViewImageName): it is the input file left.yuv "
       "(LeftViewImageName)\n"},
      {"p.cfg OutputVirtualViewImageName=alias.yuv", 3, "",
       "Can't create output file alias.yuv (OutputVirtualViewImageName): it is the input file right.yuv "
       "(RightViewImageName)\n"},
      {"p.cfg OutputVirtualViewImageName=../" + dir.substr(dir.rfind('/') + 1) + "/left_depth.yuv", 3, "",
       "it is the input file left_depth.yuv (LeftDepthMapName)\n"},
      {"--help", 1, "failed to open --help parameter file\nUsage: Corvane PARAMETER_FILE [Key=Value ...]\n", ""},
      {"typo.cfg", 0, "Warning: unknown parameter [Precison] in parameter file typo.cfg, line 18, ignored\n", ""},
      {"p.cfg Precison=4", 1, "Unknown parameter [Precison]\n", ""},
      {"garbage.cfg", 1, "Invalid value [16x] of parameter [SourceWidth]\n", ""},
      {"p.cfg SourceWidth=6.4e1", 1, "Invalid value [6.4e1] of parameter [SourceWidth]\n", ""},
      {"p.cfg SourceWidth=64abc", 1, "Invalid value [64abc] of parameter [SourceWidth]\n", ""},
      {"p.cfg LeftNearestDepthValue=2abc", 1, "Invalid value [2abc] of parameter [LeftNearestDepthValue]\n", ""},
      {"p.cfg LeftNearestDepthValue=1,5", 1, "Invalid value [1,5] of parameter [LeftNearestDepthValue]\n", ""},
      {"p.cfg DepthThreshold=0x20", 1, "Invalid value [0x20] of parameter [DepthThreshold]\n", ""},
      {"p.cfg CameraParameterFile=turned.txt", 0,
       "Warning: SynthesisMode 1 (the 1D engine) needs rectified cameras, but the left camera \"L\" and the virtual "
       "camera \"V\" are not: their rotations differ;",
       ""},
      {"p.cfg CameraParameterFile=turned.txt", 0,
       "the right camera \"R\" and the virtual camera \"V\" are not: "
       "their rotations differ;",
       ""},
      {"p.cfg CameraParameterFile=raised.txt", 0,
       "the left camera \"L\" and the virtual camera \"V\" are not: one is above the other;", ""},
      {"p.cfg CameraParameterFile=raised.txt", 0,
       "the right camera \"R\" and the virtual camera \"V\" are not: one is in front of the other;", ""},
      {"p.cfg SourceWidth=18", 0,
       "Warning: left.yuv (LeftViewImageName) holds 576 bytes, which is not a whole number of 18x8 4:2:0 frames of "
       "216 bytes; check SourceWidth and SourceHeight\n",
       "EOF\n"},
      {"p.cfg SourceHeight=10", 0, "Warning: right_depth.yuv (RightDepthMapName) holds 576 bytes, which is not", ""},
  };
  // Taken before the runs, because one case names left.yuv as the output and opening it for
  // writing would empty it.
  const std::vector<unsigned char> left = readBytes(dir + "/left.yuv");
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(c.status, r.status) << c.args << "\n" << r.out << r.err;
    // The messages are looked for as parts of the output, so a run may print more than its case
    // lists. That is why turned.txt and raised.txt appear twice, once for each camera pair.
    EXPECT_NE(std::string::npos, r.out.find(c.out)) << c.args << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.err.find(c.err)) << c.args << "\n" << r.err;
    // Status 3 belongs to opening the files, which must fail before set-up is reported as
    // finished.
    if (c.status == 3) {
      EXPECT_EQ(std::string::npos, r.out.find("Initialization")) << c.args;
    }
  }
  EXPECT_EQ(left, readBytes(dir + "/left.yuv"));  // the refused output truncated nothing
  // Rectified cameras and whole frames: no warning at all.
  const RunResult r = run("p.cfg");
  // Guards against checks that are too strict: the plain set-up must pass them all silently.
  EXPECT_EQ(std::string::npos, r.out.find("Warning")) << r.out;
}

// /dev/full accepts being opened but fails writes as if the disk were full, so the error appears
// in the frame loop. It is missing on some systems, where the test is skipped.
TEST_F(ProgramTest, FailedWriteIsAnError) {
  if (!std::fopen("/dev/full", "wb")) GTEST_SKIP() << "no /dev/full";
  const RunResult r = run("p.cfg OutputVirtualViewImageName=/dev/full");
  EXPECT_EQ(4, r.status);
  EXPECT_EQ(0u, r.err.find("EOF\n")) << r.err;
  // All four dots are there but "->End" is not: the frame was worked through and then failed at
  // its output.
  EXPECT_NE(std::string::npos, r.out.find("frame number = 0 ....Total"));
}

// The mode is checked inside the frame loop, so set-up succeeds and the run stops after three
// dots, one fewer than when the write fails. No byte of the frame is written.
TEST_F(ProgramTest, UnknownSynthesisModeIsRefusedAtTheFirstFrame) {
  const RunResult r = run("p.cfg SynthesisMode=2");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("frame number = 0 ...Total: "));
  EXPECT_NE(std::string::npos, r.err.find("SynthesisMode 2 is not supported."));
  EXPECT_EQ(0u, outputSize());
}

// p.cfg selects the 1D engine, which warns about Precision=3 and still writes its frame. The
// general engine refuses the same value with status 10.
TEST_F(ProgramTest, UnsupportedPrecisionWarnsAndRuns) {
  const RunResult r = run("p.cfg Precision=3 TotalNumberOfFrames=1");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Warning: the precision is not supported yet: 3\n"));
  EXPECT_EQ(FRAME, outputSize());
}

// The file sets all 32 registered keys, so no result depends on a default. The overrides then
// switch engine, precision, filter, blending and noise removal. ColorSpace=1 is accepted here
// because SynthesisMode is 0; with mode 1 it is a configuration error.
TEST_F(ProgramTest, EveryKeySetRunsBothEnginesFrameByFrame) {
  const std::string all =
      "DepthType 0\nSourceWidth 16\nSourceHeight 8\nTotalNumberOfFrames 3\nStartFrame 0\n"
      "LeftNearestDepthValue 1.0\nLeftFarthestDepthValue 2.0\nRightNearestDepthValue 1.0\n"
      "RightFarthestDepthValue 2.0\nCameraParameterFile cam.txt\nLeftCameraName L\nVirtualCameraName V\n"
      "RightCameraName R\nLeftViewImageName left.yuv\nRightViewImageName right.yuv\n"
      "LeftDepthMapName left_depth.yuv\nRightDepthMapName right_depth.yuv\nOutputVirtualViewImageName out.yuv\n"
      "ColorSpace 0\nPrecision 2\nFilter 1\nSynthesisMode 0\nBoundaryNoiseRemoval 0\nViewBlending 0\n"
      "SplattingOption 2\nBoundaryGrowth 40\nMergingOption 2\nDepthThreshold 75\nHoleCountThreshold 30\n"
      "TemporalImprovementOption 1\nWarpEnhancementOption 1\nCleanNoiseOption 1\n";
  writeText(dir + "/all.cfg", all);
  // The group must match three times in a row between set-up and total, so a warning among the
  // frame lines fails the match.
  const std::regex frames(
      "\nInitialization: [0-9.]+ sec\n(frame number = [0-2] \\.\\.\\.\\.->End \\([0-9.]+ sec\\)\n){3}"
      "Total: [0-9.]+ sec\n$");
  for (const char* args :
       {"all.cfg", "all.cfg BoundaryNoiseRemoval=1", "all.cfg SynthesisMode=1",
        "all.cfg SynthesisMode=1 BoundaryNoiseRemoval=1 SplattingOption=1", "all.cfg ColorSpace=1",
        "all.cfg Precision=1 ViewBlending=1 BoundaryNoiseRemoval=1", "all.cfg Precision=4 Filter=2"}) {
    // The runs share one directory and write the same out.yuv. The size check expects 576 bytes,
    // so a run must replace the earlier output and not append to it.
    const RunResult r = run(args);
    EXPECT_EQ(0, r.status) << args << r.out << r.err;
    EXPECT_EQ("", r.err) << args;
    EXPECT_TRUE(std::regex_search(r.out, frames)) << args << "\n" << r.out;
    EXPECT_EQ(3 * FRAME, outputSize()) << args;
  }
}

// p.cfg sets no SplattingOption, so it is the default that gets changed to 1. The run continues
// with the new value and writes its frame.
TEST_F(ProgramTest, BoundaryNoiseRemovalMakesTheOneDimensionalEngineSplat) {
  const RunResult r = run("p.cfg BoundaryNoiseRemoval=1 TotalNumberOfFrames=1");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos,
            r.out.find("\nWarning: When you use 1D Mode, 'Boundary Noise Removal' mode supports only \n"
                       "         only 'SplattingOption = 1'.\n"
                       "         Hence, 'SplattingOption' is changed to '1'.\n\n"));
  EXPECT_EQ(FRAME, outputSize());
}

// These settings pass the general checks and fail when the general engine is set up, which has its
// own status.
TEST_F(ProgramTest, GeneralEngineSetUpFailuresEndWithStatusTen) {
  // V has all 23 numbers, so the camera reader accepts it. Its intrinsic matrix is all zero and
  // cannot be inverted, so no homography can be computed, starting with depth level 0.
  writeText(dir + "/flat.txt", cameraBlock("L", 4, 8, 4, 0) + cameraBlock("R", 4, 8, 4, 2) +
                                   "V 0 0 0 0 0 0 0 0 0 0 0 1 0 0 1 0 1 0 0 0 0 1 0\n");
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {{"Precision=3", "Illegal Precision setting\n"},
               {"DepthType=2", "Error: DepthType must be 0 or 1.\n"},
               {"Filter=3", ""},
               {"CameraParameterFile=flat.txt", "Error: no homography for depth level 0"}};
  for (const Case& c : cases) {
    // The override is needed because p.cfg selects the 1D engine, which would take Precision=3
    // with a warning.
    const RunResult r = run(std::string("p.cfg SynthesisMode=0 ") + c.args);
    EXPECT_EQ(10, r.status) << c.args;
    // Position 0 requires standard error to start with the message, with nothing printed ahead of
    // it.
    EXPECT_EQ(0u, r.err.find(c.message)) << c.args << "\n" << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("Initialization")) << c.args;
  }
}

}  // namespace
