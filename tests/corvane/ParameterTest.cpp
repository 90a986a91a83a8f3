// Parameter file, command-line overrides, listing and camera parameter file.
#include <gtest/gtest.h>

#include <ostream>

#include "CorvaneTestUtil.h"
#include "ParameterViewInterpolation.h"

using namespace corvane_test;

namespace {

// Feeds small text files and argument lists to CParameterViewInterpolation and checks the return
// code together with the fields that hold the values. The order of calls is the same throughout:
// registerConfigLines first, since it ties key names to fields, then the reader, parser or listing
// under test. Standard output is captured around these calls so that messages can be compared or
// kept out of the test log. The camera tests go through a fixture that writes the file, reads it
// and returns the result, with the left, virtual and right cameras at indexes 0, 1 and 2.
struct FileCase {
  const char* text;
  int result;
  unsigned int width;     // SourceWidth after reading
  const char* leftImage;  // LeftViewImageName after reading
};

// What a failing case prints of its parameter.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << "parameter file \"" << c.text << "\"";
}

class ParameterFileTest : public ::testing::TestWithParam<FileCase> {};

// A refusal does not undo earlier lines, so the fields are checked for failing cases too. With
// "SourceWidth 8", then a line of five tokens, then "SourceWidth 9", the result is -1 and the
// width stays 8: the first line was applied and the third was not reached.
TEST_P(ParameterFileTest, ReadsLinesAsTokens) {
  const FileCase& c = GetParam();
  const std::string dir = makeTempDir();
  writeText(dir + "/p.cfg", c.text);
  CParameterViewInterpolation p;
  // The number of registered keys. A new key changes it here and in the line count of the Listing
  // test.
  EXPECT_EQ(32, p.registerConfigLines());
  testing::internal::CaptureStdout();
  EXPECT_EQ(c.result, p.readParameterFile(dir + "/p.cfg"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(c.width, p.m_sourceWidth);
  EXPECT_EQ(c.leftImage, p.m_leftViewImageName);
}

// 1280 and dog038.yuv are the defaults, so a case that expects them says that the key was left
// alone. Up to four tokens on a line are accepted and those after the value are ignored; a fifth
// makes the file malformed.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParameterFileTest,
    ::testing::Values(
        FileCase{"", 1, 1280, "dog038.yuv"}, FileCase{"SourceWidth 720 # comment\n", 1, 720, "dog038.yuv"},
        FileCase{"#SourceWidth 720\n", 1, 1280, "dog038.yuv"}, FileCase{"SourceWidth 640", 1, 640, "dog038.yuv"},
        FileCase{"SourceWidth 720\r\nLeftViewImageName a.yuv\r\n", 1, 720, "a.yuv"},  // no final line feed
        FileCase{"\t SourceWidth\t\t 640  \n", 1, 640, "dog038.yuv"},
        FileCase{"SourceWidth\nLeftViewImageName\n", 1, 0, ""},
        FileCase{"LeftViewImageName a.yuv extra more\n", 1, 1280, "a.yuv"},
        FileCase{"SourceWidth 8\nLeftViewImageName a b c d\nSourceWidth 9\n", -1, 8, "dog038.yuv"},
        // '=' is a value: a string takes it, a number refuses it.
        FileCase{"LeftViewImageName = a.yuv\nSourceWidth = 5\n", -1, 1280, "="},
        FileCase{"UnknownKey 5\nsourcewidth 3\n", 1, 1280, "dog038.yuv"},
        // Unsigned keys refuse values that would wrap or do not fit.
        FileCase{"SourceWidth -1\n", -1, 1280, "dog038.yuv"},
        FileCase{"SourceWidth 4294967296\n", -1, 1280, "dog038.yuv"},
        FileCase{"SourceWidth 4294967295\n", 1, 4294967295u, "dog038.yuv"},
        // Numbers are read whole or refused.
        FileCase{"SourceWidth +64\n", 1, 64, "dog038.yuv"}, FileCase{"SourceWidth 6.4e1\n", -1, 1280, "dog038.yuv"},
        FileCase{"SourceWidth 64abc\n", -1, 1280, "dog038.yuv"},
        FileCase{"SourceWidth 0x40\n", -1, 1280, "dog038.yuv"}));

// The target starts at 7.0, a value none of the inputs gives, so a refused text must leave exactly
// 7.0 behind. For "2abc" that shows the leading 2 was not stored before the rest was refused.
TEST(ParameterFile, DoublesAreReadWhole) {
  const struct {
    const char* value;
    bool ok;
    double read;
  } cases[] = {{"2.5", true, 2.5},  {"-1e3", true, -1000.0}, {"", true, 0.0},     {"2abc", false, 0.0},
               {"1,5", false, 0.0}, {"2.5.1", false, 0.0},   {"inf", false, 0.0}, {"nan", false, 0.0}};
  for (const auto& c : cases) {
    double target = 7.0;
    ConfigLineDbl line("LeftNearestDepthValue", &target, 7.0);
    EXPECT_EQ(c.ok, line.setValue(c.value)) << c.value;
    EXPECT_EQ(c.ok ? c.read : 7.0, target) << c.value;
  }
}

TEST(ParameterFile, MissingFileIsReported) {
  CParameterViewInterpolation p;
  p.registerConfigLines();
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, p.readParameterFile("/nonexistent/x.cfg"));
  // Compared as a whole, so the usage line must follow the error and nothing else may be printed.
  EXPECT_EQ("failed to open /nonexistent/x.cfg parameter file\nUsage: Corvane PARAMETER_FILE [Key=Value ...]\n",
            testing::internal::GetCapturedStdout());
}

// -3000000000 lies below the smallest 32-bit int, -2147483648. A plain narrowing would wrap it to
// a positive number; instead the file is refused and the default 40 stays.
TEST(ParameterFile, SignedKeysRefuseValuesOutsideInt) {
  const std::string dir = makeTempDir();
  writeText(dir + "/p.cfg", "BoundaryGrowth -3000000000\n");
  CParameterViewInterpolation p;
  p.registerConfigLines();
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, p.readParameterFile(dir + "/p.cfg"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(40, p.m_boundaryGrowth);
}

// The first two arguments are the program and the parameter file, and the parser passes over them
// without a message. In the rest, '#' cuts off a comment, an argument with no key before '=' is
// skipped silently, and the later of two values for one key wins.
TEST(CommandLine, OverridesAndRefusals) {
  CParameterViewInterpolation p;
  p.registerConfigLines();
  const char* args[] = {"Corvane",          "p.cfg",           "Precision=4", "Filter=2#comment", "=7",
                        "SourceHeight=100", "SourceHeight=200"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(1, p.parseCommandLine(7, const_cast<char**>(args)));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(4u, p.m_precision);
  EXPECT_EQ(2u, p.m_filter);
  EXPECT_EQ(200u, p.m_sourceHeight);

  // Parsing goes on after a bad argument, so one call reports all five problems in argument order
  // and still returns -1.
  const char* bad[] = {
      "Corvane", "p.cfg", "Precision", "Precision=", "Precison=4", "Precision=4=5", "StartFrame=-1", "Filter=1"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, p.parseCommandLine(8, const_cast<char**>(bad)));
  EXPECT_EQ(
      "Unknown argument [Precision]\nUnknown argument [Precision=]\nUnknown parameter [Precison]\n"
      "Unknown argument [Precision=4=5]\nInvalid value [-1] of parameter [StartFrame]\n",
      testing::internal::GetCapturedStdout());
  // This is the 4 set by the first call on the same object: neither "Precision=" nor
  // "Precision=4=5" changed it.
  EXPECT_EQ(4u, p.m_precision);
  EXPECT_EQ(0u, p.m_startFrame);
  EXPECT_EQ(1u, p.m_filter);  // later valid arguments still apply
}

TEST(Listing, PrintsEveryKeyInOrder) {
  CParameterViewInterpolation p;
  p.registerConfigLines();
  testing::internal::CaptureStdout();
  p.printConfigLines();
  const std::string out = testing::internal::GetCapturedStdout();
  // Position 0 means that the listing starts with these keys, with nothing printed before them.
  EXPECT_EQ(0u, out.find("DepthType : 0\nSourceWidth : 1280\nSourceHeight : 960\n"));
  EXPECT_NE(std::string::npos, out.find("\nLeftNearestDepthValue : 0.000000\n"));
  EXPECT_NE(std::string::npos, out.find("\nCameraParameterFile : cam_param.txt\n"));
  EXPECT_NE(std::string::npos, out.find("\nWarpEnhancementOption : 1\nCleanNoiseOption : 1\n"));
  // One line feed for each of the 32 registered keys.
  EXPECT_EQ(32, std::count(out.begin(), out.end(), '\n'));
  // Releasing drops the key table, so the listing becomes empty, while the values live in the
  // object itself.
  p.releaseConfigLines();
  testing::internal::CaptureStdout();
  p.printConfigLines();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(1280u, p.m_sourceWidth);  // values stay after the lines are released
}

class CameraFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = makeTempDir();
    p.registerConfigLines();
    p.m_cameraParameterFile = dir + "/cam.txt";
    p.m_leftCameraName = "L";
    p.m_virtualCameraName = "V";
    p.m_rightCameraName = "R";
  }
  // Replaces cam.txt and reads it into the shared object, so cameras filled by an earlier call are
  // still there on the next one. Google Test allows one capture of standard output at a time, so
  // callers must not hold their own around this.
  int read(const std::string& text, std::string* out = nullptr) {
    writeText(dir + "/cam.txt", text);
    testing::internal::CaptureStdout();
    const int r = p.readCameraParameterFile();
    const std::string o = testing::internal::GetCapturedStdout();
    if (out) *out = o;
    return r;
  }
  std::string dir;
  CParameterViewInterpolation p;
};

// The R block is written out to show the layout: nine intrinsic numbers by rows, two numbers that
// are skipped (7 and 8), then three rows of three rotation numbers and one translation number, 23
// in all. The translation is therefore 3, 0.5, -4. L appears twice, and 111 from the later block
// replaces 100.
TEST_F(CameraFileTest, ReadsBlocksAndLastBlockWins) {
  const std::string text = cameraBlock("L", 100, 10, 20, 1) + cameraBlock("V", 200, 11, 21, 2) +
                           "R 300 0 12 0 300 22 0 0 1 7 8 1 0 0 3 0 1 0 0.5 0 0 1 -4\n" +
                           cameraBlock("L", 111, 10, 20, 5);
  ASSERT_EQ(1, read(text));
  EXPECT_EQ(111.0, p.m_camera[0].m_intrinsic[0][0]);
  EXPECT_EQ(5.0, p.m_camera[0].m_translation[0]);
  EXPECT_EQ(200.0, p.m_camera[1].m_intrinsic[1][1]);
  EXPECT_EQ(12.0, p.m_camera[2].m_intrinsic[0][2]);
  EXPECT_EQ(1.0, p.m_camera[2].m_intrinsic[2][2]);
  EXPECT_EQ(1.0, p.m_camera[2].m_rotation[1][1]);
  EXPECT_EQ(0.5, p.m_camera[2].m_translation[1]);
  EXPECT_EQ(-4.0, p.m_camera[2].m_translation[2]);
}

// Left and virtual share the name L, so a single block must fill indexes 0 and 1. The long tokens
// come first, and the second ends in L, which must not count as the name.
TEST_F(CameraFileTest, OneBlockServesTwoRolesAndLongTokensAreHarmless) {
  p.m_virtualCameraName = "L";
  const std::string longToken(1000, 'x');
  ASSERT_EQ(
      1, read(longToken + " " + longToken + "L\n" + cameraBlock("L", 100, 10, 20, 1) + cameraBlock("R", 1, 2, 3, 4)));
  EXPECT_EQ(100.0, p.m_camera[1].m_intrinsic[0][0]);
  EXPECT_EQ(1.0, p.m_camera[1].m_translation[0]);
}

// A block that is cut short by a word, by the end of the file or by "nan" fails the whole read.
// The "nan" block has all 23 entries, so it is the value that is refused and not the length.
TEST_F(CameraFileTest, RefusesMissingCamerasAndShortBlocks) {
  std::string out;
  EXPECT_EQ(0, read(cameraBlock("L", 1, 2, 3, 4) + cameraBlock("R", 1, 2, 3, 4), &out));
  EXPECT_EQ("Camera \"V\" is not found in the camera parameter file.\n", out);
  EXPECT_EQ(0, read(cameraBlock("L", 1, 2, 3, 4) + "V 1 2 3 word 5 6\n" + cameraBlock("R", 1, 2, 3, 4)));
  EXPECT_EQ(0, read(cameraBlock("L", 1, 2, 3, 4) + cameraBlock("R", 1, 2, 3, 4) + "V 1 2 3\n"));
  EXPECT_EQ(0, read(cameraBlock("L", 1, 2, 3, 4) + "V nan 0 1 0 1 1 0 0 1 0 0 1 0 0 0 0 1 0 0 0 0 1 0\n" +
                    cameraBlock("R", 1, 2, 3, 4)));
  p.m_cameraParameterFile = dir + "/missing.txt";
  // This message goes to standard error, which read() does not capture, so the reader is called
  // directly.
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, p.readCameraParameterFile());
  EXPECT_EQ("Can't open camera parameter file: " + dir + "/missing.txt\n", testing::internal::GetCapturedStderr());
}

}  // namespace
