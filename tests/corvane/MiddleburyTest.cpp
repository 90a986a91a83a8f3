// Synthesis of the real Middlebury Cones view im4 from im2 and im6.
#include <gtest/gtest.h>

#include "ConesFixture.h"

using namespace corvane_test;

namespace {

// Measures how close Corvane comes to a real photograph: the Cones data is loaded once and shared
// by the tests, and each synthesis writes its inputs to a new directory, runs the program there
// and compares the luma of the last frame with im4. Results are held to floors or to each other
// with a margin, so small changes of output pass. A rise of 1 dB means a mean squared error
// smaller by a factor of about 1.26.
class ConesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    cones = new ConesData();
    // Only recorded here; SetUp asserts it before each test, so missing data fails every test by
    // name and no body runs on empty views.
    loaded = cones->load();
  }
  static void TearDownTestSuite() {
    delete cones;
    cones = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(loaded) << "Cones data missing"; }
  // Runs Corvane over fresh inputs with the overrides; returns the PSNR of the last frame.
  double synthesize(const std::string& overrides, int frames = 1, int noise = 0) {
    const std::string dir = makeTempDir();
    cones->writeInputs(dir, frames, noise);
    const RunResult r = runCorvane(dir, "params.cfg " + overrides);
    // EXPECT and not ASSERT, since the function returns a value; after a failed run the PSNR is
    // still computed, and the test is already marked as failed.
    EXPECT_EQ(0, r.status) << r.out << r.err;
    return cones->lumaPsnr(dir, frames - 1);
  }
  static ConesData* cones;
  static bool loaded;
};

ConesData* ConesTest::cones = nullptr;
bool ConesTest::loaded = false;

TEST_F(ConesTest, OneDimensionalEngineByMergingOption) {
  struct Case {
    const char* overrides;
    double floor;
  } cases[] = {
      {"MergingOption=0", 28.0},
      {"MergingOption=1", 28.9},
      {"MergingOption=2", 28.9},
      {"MergingOption=2 Precision=1", 27.8},
      {"MergingOption=2 Precision=4", 28.4},
  };
  // The floors differ by option, so one that loses quality is caught even while it still beats the
  // weakest case.
  for (const Case& c : cases) {
    const double p = synthesize(c.overrides);
    std::printf("[ cones 1D  ] %-30s luma PSNR %.2f dB\n", c.overrides, p);
    EXPECT_GT(p, c.floor) << c.overrides;
  }
  // A yardstick that is printed and not checked: the PSNR reached with no synthesis at all, by
  // taking the left view as it is.
  const std::vector<unsigned char> unwarped = cones->texture[0];
  std::printf("[ cones     ] im2 itself against im4: %.2f dB\n",
              psnr(unwarped.data(), cones->texture[1].data(), static_cast<size_t>(ConesData::W) * ConesData::H));
}

TEST_F(ConesTest, TemporalImprovementOnNoisyDepth) {
  // Four frames of the static scene whose depth maps carry fresh noise of +-6 levels from
  // the second frame on; the temporal improvement pulls static blocks to the clean first
  // frame's depth.
  const double on = synthesize("TemporalImprovementOption=1", 4, 6);
  const double off = synthesize("TemporalImprovementOption=0", 4, 6);
  const double clean = synthesize("TemporalImprovementOption=1", 4, 0);
  std::printf("[ cones 1D  ] noisy depth, frame 3: temporal improvement on %.2f dB, off %.2f dB; clean %.2f dB\n", on,
              off, clean);
  // The gain has to be clear, not just positive: with 27.0 dB off, on must exceed 27.3. The clean
  // run guards the other side, that the option does no great harm where there is no noise to
  // remove.
  EXPECT_GT(on, off + 0.3);
  EXPECT_GT(clean, 29.0);
}

}  // namespace

namespace {

TEST_F(ConesTest, GeneralEngineAgainstTheOneDimensionalEngine) {
  const double oneD = synthesize("SynthesisMode=1");
  struct Case {
    const char* overrides;
  } cases[] = {{"SynthesisMode=0"},
               {"SynthesisMode=0 Precision=1"},
               {"SynthesisMode=0 Precision=4"},
               {"SynthesisMode=0 ViewBlending=1"},
               {"SynthesisMode=0 Filter=0"},
               {"SynthesisMode=0 Filter=2"},
               {"SynthesisMode=0 DepthType=1"}};
  std::printf("[ cones 1D  ] %-44s luma PSNR %.2f dB\n", "SynthesisMode=1", oneD);
  // These figures are for reading only; a case fails here just when the program does not exit with
  // 0. The quality check below uses the default options of the general engine.
  for (const Case& c : cases) {
    const double p = synthesize(c.overrides);
    std::printf("[ cones gen ] %-44s luma PSNR %.2f dB\n", c.overrides, p);
  }
  const double general = synthesize("SynthesisMode=0");
  EXPECT_GT(general, oneD - 1.0);
}

TEST_F(ConesTest, BoundaryNoiseRemovalOnAndOff) {
  for (const char* engine : {"SynthesisMode=1", "SynthesisMode=0", "SynthesisMode=0 ViewBlending=1",
                             "SynthesisMode=1 Precision=4", "SynthesisMode=0 Precision=1"}) {
    const std::string e(engine);
    const double off = synthesize(e + " BoundaryNoiseRemoval=0");
    const double on = synthesize(e + " BoundaryNoiseRemoval=1");
    std::printf("[ cones BNR ] %-32s off %.2f dB, on %.2f dB\n", engine, off, on);
    // Removal may cost some PSNR but not much: with 29.0 dB off, on must exceed 27.5. No gain is
    // demanded.
    EXPECT_GT(on, off - 1.5) << engine;
  }
}

TEST_F(ConesTest, ExampleParameterAndCameraFilesSynthesiseTheMiddleView) {
  // examples/cones as run_cones.sh uses it, with the inputs made here instead of by ffmpeg.
  const std::string dir = makeTempDir(), examples = std::string(VENTRIX_TEST_DATA) + "/../examples/cones/";
  // Paired by index with the names below. texture[1], the real im4, is not written, as it is the
  // reference.
  const std::vector<unsigned char>* files[] = {&cones->texture[0], &cones->texture[2], &cones->depth[0],
                                               &cones->depth[1]};
  const char* names[] = {"im2.yuv", "im6.yuv", "depth2.yuv", "depth6.yuv"};
  for (int i = 0; i < 4; i++) writeBytes(dir + "/" + names[i], *files[i]);
  for (const char* f : {"cones.cfg", "cones_cameras.txt"}) writeText(dir + "/" + f, readText(examples + f));
  for (const char* mode : {"SynthesisMode=1", "SynthesisMode=0"}) {
    const RunResult r = runCorvane(dir, std::string("cones.cfg ") + mode);
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("Warning")) << r.out;
    // Both modes write the same file, so it is read before the next run replaces it.
    const std::vector<unsigned char> out = readBytes(dir + "/im4_synthesised.yuv");
    // Equal sizes are required before psnr walks both buffers over W * H luma samples.
    ASSERT_EQ(cones->texture[1].size(), out.size());
    const double p = psnr(out.data(), cones->texture[1].data(), static_cast<size_t>(ConesData::W) * ConesData::H);
    std::printf("[ example   ] %s luma PSNR %.2f dB\n", mode, p);
    EXPECT_GT(p, 28.5) << mode;
  }
}

}  // namespace
