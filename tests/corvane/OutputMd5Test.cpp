// Output MD5s of a table of Corvane runs over both engines and their options, on the
// Cones views and on a synthetic scene. Every figure was recorded with the plain
// (unoptimised) synthesis code; faster code must give the same bytes.
#include <gtest/gtest.h>
#include <md5.h>

#include <filesystem>
#include <map>

#include "ConesFixture.h"
#include "SyntheticScene.h"

using namespace corvane_test;

namespace {

// Keys of the table of input directories. The enum is unscoped, so a scene prints as its number in
// test output: 0 for CONES, 1 for SYNTHETIC, 2 for CONVERGING.
enum Scene { CONES, SYNTHETIC, CONVERGING };

// One row of the tables: which inputs to use, what to add to the command line, and the digest
// expected of the whole output file as 32 lower-case hex digits. The pointers refer to string
// literals, so copies made by the test framework stay valid.
struct Md5Case {
  Scene scene;
  const char* overrides;
  const char* md5;
};

// GoogleTest prints the parameter of a test through this operator, which it finds because it sits
// in the namespace of Md5Case; without it the raw bytes of the struct would be shown. The second
// Cones splatting row, for instance, appears as "0 SynthesisMode=1 SplattingOption=1". The digest
// is left out, as the failed comparison shows it anyway.
std::ostream& operator<<(std::ostream& os, const Md5Case& c) {
  return os << c.scene << " " << c.overrides;
}

// Cones: two frames, the second with depth noise of +-4 levels (the temporal improvement
// then smooths static blocks). Synthetic scenes: three frames of moving objects.
const int CONES_FRAMES = 2;
// Used both to write the inputs and to work out the expected output size, so the two cannot drift
// apart. A change here alters the output and with it every digest of the two synthetic scenes.
const int SYNTHETIC_FRAMES = 3;

// Holds the inputs shared by all rows of a table. They are written once per instantiation, and
// each test then only adds its overrides and reads the output, so no test may alter an input file.
// With two instantiations the set-up and the clean-up each run twice in a full run.
class OutputMd5Test : public ::testing::TestWithParam<Md5Case> {
protected:
  static void SetUpTestSuite() {
    // Assignment replaces the paths of an earlier instantiation, whose directories were removed by
    // its clean-up.
    for (Scene s : {CONES, SYNTHETIC, CONVERGING}) dirs[s] = makeTempDir();
    ConesData cones;
    conesLoaded = cones.load();
    // Without the Cones data only the rows of that scene fail, each by its own assertion; the
    // synthetic scenes are written and tested all the same.
    if (conesLoaded) cones.writeInputs(dirs[CONES], CONES_FRAMES, 4);
    // The two synthetic scenes get the same views and the same parameter file. They differ in the
    // contents of cam.txt alone, so a digest that changes for only one of them points to the
    // handling of the cameras.
    for (Scene s : {SYNTHETIC, CONVERGING}) {
      SyntheticScene::writeInputs(dirs[s], SYNTHETIC_FRAMES);
      writeText(dirs[s] + "/params.cfg", SyntheticScene::parameterFile(SYNTHETIC_FRAMES));
    }
    writeText(dirs[SYNTHETIC] + "/cam.txt", SyntheticScene::rectifiedCameras());
    writeText(dirs[CONVERGING] + "/cam.txt", SyntheticScene::convergingCameras());
  }
  static void TearDownTestSuite() {
    for (auto& d : dirs) std::filesystem::remove_all(d.second);
  }
  static std::map<Scene, std::string> dirs;
  static bool conesLoaded;
};

// Empty until the suite is set up. The bodies look directories up with operator[], which would
// quietly add an empty path for a scene that the set-up had left out, so a new scene has to be
// added there too.
std::map<Scene, std::string> OutputMd5Test::dirs;
bool OutputMd5Test::conesLoaded = false;

std::string md5Of(const std::vector<unsigned char>& data) {
  // Room for the 32 digits and the closing null that MD5Data writes. The return below copies the
  // text into a std::string before the array goes out of scope.
  char hex[MD5_DIGEST_STRING_LENGTH];
  MD5Data(data.data(), data.size(), hex);
  return hex;
}

// Runs the program over the shared inputs of the scene, takes the output into memory, and checks
// exit status, size and digest in that order. The first two are assertions, so a digest is
// compared only for a complete output of a run that succeeded.
TEST_P(OutputMd5Test, OutputIsUnchanged) {
  const Md5Case& c = GetParam();
  if (c.scene == CONES) {
    ASSERT_TRUE(conesLoaded) << "Cones data missing";
  }
  const std::string& dir = dirs[c.scene];
  // The seed and the process id are the same for all rows run by one process in one pass, so
  // successive rows of a scene reuse this name. That works because each row deletes its output
  // after reading it.
  const std::string out = "out_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                          std::to_string(getpid()) + ".yuv";
  // The output name is given on the command line, ahead of the overrides of the row, and is
  // relative to the directory of the scene, where it is read back below.
  const RunResult r = runCorvane(dir, "params.cfg OutputVirtualViewImageName=" + out + " " + c.overrides);
  ASSERT_EQ(0, r.status) << r.out << r.err;
  const std::vector<unsigned char> bytes = readBytes(dir + "/" + out);
  // Removed before the size and digest are checked, so a failed check leaves no file behind and a
  // later row cannot read the output of this one as its own.
  std::filesystem::remove(dir + "/" + out);
  // Bytes in a frame: a full luma plane and two chroma planes of a quarter each, hence 3 / 2. A
  // frame of 16 x 8 would take 192 bytes. The cast comes first so that the product is formed in
  // size_t.
  const size_t frame = c.scene == CONES ? static_cast<size_t>(ConesData::W) * ConesData::H * 3 / 2
                                        : static_cast<size_t>(SyntheticScene::W) * SyntheticScene::H * 3 / 2;
  // Checked apart from the digest because a missing or surplus frame is then reported as a size,
  // where a digest would only say that something differs.
  ASSERT_EQ(frame * (c.scene == CONES ? CONES_FRAMES : SYNTHETIC_FRAMES), bytes.size());
  // One side is a std::string, so the text is compared and not the pointers. A single changed byte
  // in any frame, luma or chroma, fails the row; there is no tolerance as in the PSNR tests, and a
  // deliberate change of output needs new figures.
  EXPECT_EQ(c.md5, md5Of(bytes)) << c.overrides;
}

// The 1D engine: every precision and merging option, with and without boundary noise
// removal, on both scenes; then the warping options one at a time.
const Md5Case ONE_D[] = {
    {CONES, "SynthesisMode=1 Precision=1 MergingOption=0 BoundaryNoiseRemoval=0", "4dab7038425a71365625cdcf979fe303"},
    {CONES, "SynthesisMode=1 Precision=1 MergingOption=1 BoundaryNoiseRemoval=0", "1e9c99e0c348d7c57ae18469df8f8349"},
    {CONES, "SynthesisMode=1 Precision=1 MergingOption=2 BoundaryNoiseRemoval=0", "ff431305ef1683964370c4ff7f9bebef"},
    {CONES, "SynthesisMode=1 Precision=2 MergingOption=0 BoundaryNoiseRemoval=0", "ad790c09c3974d01ae79ef91aa80474c"},
    {CONES, "SynthesisMode=1 Precision=2 MergingOption=1 BoundaryNoiseRemoval=0", "0b420583a8572d0bd185abafe6c8ce3c"},
    {CONES, "SynthesisMode=1 Precision=2 MergingOption=2 BoundaryNoiseRemoval=0", "cda022ea25e021140ae54967fdf1fd54"},
    {CONES, "SynthesisMode=1 Precision=4 MergingOption=0 BoundaryNoiseRemoval=0", "e801c2e4dd2805daf2c3c29026388a43"},
    {CONES, "SynthesisMode=1 Precision=4 MergingOption=1 BoundaryNoiseRemoval=0", "b4b51a620a77f13dcc26e4590a5960f6"},
    {CONES, "SynthesisMode=1 Precision=4 MergingOption=2 BoundaryNoiseRemoval=0", "cd311be58b1be7e95ad878d0cdfcf86b"},
    {CONES, "SynthesisMode=1 Precision=1 MergingOption=0 BoundaryNoiseRemoval=1", "5ea251d56c519587c11fa0859ea68b9c"},
    {CONES, "SynthesisMode=1 Precision=1 MergingOption=1 BoundaryNoiseRemoval=1", "5ea251d56c519587c11fa0859ea68b9c"},
    {CONES, "SynthesisMode=1 Precision=1 MergingOption=2 BoundaryNoiseRemoval=1", "5ea251d56c519587c11fa0859ea68b9c"},
    {CONES, "SynthesisMode=1 Precision=2 MergingOption=0 BoundaryNoiseRemoval=1", "b6ca66df007ce531974ff57e11ed7325"},
    {CONES, "SynthesisMode=1 Precision=2 MergingOption=1 BoundaryNoiseRemoval=1", "b6ca66df007ce531974ff57e11ed7325"},
    {CONES, "SynthesisMode=1 Precision=2 MergingOption=2 BoundaryNoiseRemoval=1", "b6ca66df007ce531974ff57e11ed7325"},
    {CONES, "SynthesisMode=1 Precision=4 MergingOption=0 BoundaryNoiseRemoval=1", "52f88309263657459b85e73dfec1f50c"},
    {CONES, "SynthesisMode=1 Precision=4 MergingOption=1 BoundaryNoiseRemoval=1", "52f88309263657459b85e73dfec1f50c"},
    {CONES, "SynthesisMode=1 Precision=4 MergingOption=2 BoundaryNoiseRemoval=1", "52f88309263657459b85e73dfec1f50c"},
    {SYNTHETIC, "SynthesisMode=1 Precision=1 MergingOption=0 BoundaryNoiseRemoval=0",
     "a02619a63fa153f339083b7362e0cc67"},
    {SYNTHETIC, "SynthesisMode=1 Precision=1 MergingOption=1 BoundaryNoiseRemoval=0",
     "34a662aa9300dd989c650c17930d4b6c"},
    {SYNTHETIC, "SynthesisMode=1 Precision=1 MergingOption=2 BoundaryNoiseRemoval=0",
     "34a662aa9300dd989c650c17930d4b6c"},
    {SYNTHETIC, "SynthesisMode=1 Precision=2 MergingOption=0 BoundaryNoiseRemoval=0",
     "6ce93b13890b1893d3d0af6c487ac0e4"},
    {SYNTHETIC, "SynthesisMode=1 Precision=2 MergingOption=1 BoundaryNoiseRemoval=0",
     "a200eb6570c5d69f6a72724bdb9b7cdc"},
    {SYNTHETIC, "SynthesisMode=1 Precision=2 MergingOption=2 BoundaryNoiseRemoval=0",
     "a200eb6570c5d69f6a72724bdb9b7cdc"},
    {SYNTHETIC, "SynthesisMode=1 Precision=4 MergingOption=0 BoundaryNoiseRemoval=0",
     "676934e1a27ed0942a82ba851bdccc94"},
    {SYNTHETIC, "SynthesisMode=1 Precision=4 MergingOption=1 BoundaryNoiseRemoval=0",
     "fee664e62a8226c55cfd81d6a40b3e77"},
    {SYNTHETIC, "SynthesisMode=1 Precision=4 MergingOption=2 BoundaryNoiseRemoval=0",
     "fcd3a61b27bcac414519a344ecdaf6a4"},
    {SYNTHETIC, "SynthesisMode=1 Precision=1 MergingOption=0 BoundaryNoiseRemoval=1",
     "b1bbf0e6e38b4e59a3f3e8e0f2acc56a"},
    {SYNTHETIC, "SynthesisMode=1 Precision=1 MergingOption=1 BoundaryNoiseRemoval=1",
     "b1bbf0e6e38b4e59a3f3e8e0f2acc56a"},
    {SYNTHETIC, "SynthesisMode=1 Precision=1 MergingOption=2 BoundaryNoiseRemoval=1",
     "b1bbf0e6e38b4e59a3f3e8e0f2acc56a"},
    {SYNTHETIC, "SynthesisMode=1 Precision=2 MergingOption=0 BoundaryNoiseRemoval=1",
     "afd1b0e2b4858b0ef86958294724bb5b"},
    {SYNTHETIC, "SynthesisMode=1 Precision=2 MergingOption=1 BoundaryNoiseRemoval=1",
     "afd1b0e2b4858b0ef86958294724bb5b"},
    {SYNTHETIC, "SynthesisMode=1 Precision=2 MergingOption=2 BoundaryNoiseRemoval=1",
     "afd1b0e2b4858b0ef86958294724bb5b"},
    {SYNTHETIC, "SynthesisMode=1 Precision=4 MergingOption=0 BoundaryNoiseRemoval=1",
     "71446b3705c108108cda58b0dd8a1bd6"},
    {SYNTHETIC, "SynthesisMode=1 Precision=4 MergingOption=1 BoundaryNoiseRemoval=1",
     "71446b3705c108108cda58b0dd8a1bd6"},
    {SYNTHETIC, "SynthesisMode=1 Precision=4 MergingOption=2 BoundaryNoiseRemoval=1",
     "71446b3705c108108cda58b0dd8a1bd6"},
    {CONES, "SynthesisMode=1 SplattingOption=0", "53014b28b3d11648e51da45b0034cc6f"},
    {CONES, "SynthesisMode=1 SplattingOption=1", "3d12d70b58c974468a3ab59f54724964"},
    {CONES, "SynthesisMode=1 SplattingOption=1 Precision=4", "2817a3f3c8f2c87ec3d7658ba64f0278"},
    {CONES, "SynthesisMode=1 WarpEnhancementOption=0", "bb858a9b4d3f55615e9f5a0c7fc28b66"},
    {CONES, "SynthesisMode=1 WarpEnhancementOption=2", "bb858a9b4d3f55615e9f5a0c7fc28b66"},
    {CONES, "SynthesisMode=1 CleanNoiseOption=0", "2a44048536f857345d6c770bbddc5fd3"},
    {CONES, "SynthesisMode=1 CleanNoiseOption=0 SplattingOption=1", "16645d1dc90becfa53a80788ed2661f5"},
    {CONES, "SynthesisMode=1 TemporalImprovementOption=0", "d8ab3e62bd6d7a82605739bb977b165f"},
    {CONES, "SynthesisMode=1 BoundaryGrowth=3 DepthThreshold=20 HoleCountThreshold=5",
     "849b7245dce04b87fa3af76239f09ad5"},
    {CONES, "SynthesisMode=1 MergingOption=3", "954b3c04204a9cda6c1a8313cdf4304e"},
    {SYNTHETIC, "SynthesisMode=1 SplattingOption=0 Precision=4", "a88eb5dad75c2e2e7b5a33e8d0cc7850"},
    {SYNTHETIC, "SynthesisMode=1 WarpEnhancementOption=0 CleanNoiseOption=0", "c15d8c6c17edb0279236622c0dc33a67"},
    // A virtual camera nearer to the left one: unequal weights and disparities.
    {SYNTHETIC, "SynthesisMode=1 VirtualCameraName=quarter", "ff5c96143cc84271719779349382f9ca"},
    {SYNTHETIC, "SynthesisMode=1 VirtualCameraName=quarter Precision=4 BoundaryNoiseRemoval=1",
     "3a4a8f222ec8ba7471d462eb3904c965"},
    // Negative distances: the nearer sample is the one of larger Z.
    {SYNTHETIC,
     "SynthesisMode=1 LeftNearestDepthValue=-100 LeftFarthestDepthValue=-1000 RightNearestDepthValue=-100 "
     "RightFarthestDepthValue=-1000",
     "ff38311caeb7b7fae51879a7efa9ab72"},
};

// The general engine: every precision with and without boundary noise removal on the
// three scenes, then the filters, view blending, colour space and depth type.
const Md5Case GENERAL[] = {
    {CONES, "SynthesisMode=0 Precision=1 BoundaryNoiseRemoval=0", "303b7802248866bd76c1adccf0f16e48"},
    {CONES, "SynthesisMode=0 Precision=2 BoundaryNoiseRemoval=0", "2c7d92b8da0f1522ac3a996737bb4f89"},
    {CONES, "SynthesisMode=0 Precision=4 BoundaryNoiseRemoval=0", "0858c53a214a153d9f9c9078e393b794"},
    {CONES, "SynthesisMode=0 Precision=1 BoundaryNoiseRemoval=1", "7b2f7d7f14992d819e2a1edc8420859f"},
    {CONES, "SynthesisMode=0 Precision=2 BoundaryNoiseRemoval=1", "094422b8ca1c6aa753450cac782a049f"},
    {CONES, "SynthesisMode=0 Precision=4 BoundaryNoiseRemoval=1", "ce123bde3dd58d3a9acf2df0707c5eef"},
    {SYNTHETIC, "SynthesisMode=0 Precision=1 BoundaryNoiseRemoval=0", "f130ae5f2f80ee793aef53b3d1bd3244"},
    {SYNTHETIC, "SynthesisMode=0 Precision=2 BoundaryNoiseRemoval=0", "459a9c459f1f990fc5857ceeec512dda"},
    {SYNTHETIC, "SynthesisMode=0 Precision=4 BoundaryNoiseRemoval=0", "f7a36a1ad7bddd84c2c8744f60a6899c"},
    {SYNTHETIC, "SynthesisMode=0 Precision=1 BoundaryNoiseRemoval=1", "da6875dcbfaf1a55c38bc8ca6fc1feca"},
    {SYNTHETIC, "SynthesisMode=0 Precision=2 BoundaryNoiseRemoval=1", "e58878be6cff499b80823de7748b4752"},
    {SYNTHETIC, "SynthesisMode=0 Precision=4 BoundaryNoiseRemoval=1", "51a6fba9c9681f2bb940dfb2c5a6d591"},
    {CONVERGING, "SynthesisMode=0 Precision=1 BoundaryNoiseRemoval=0", "83940f5e186855d470c5273646950bc0"},
    {CONVERGING, "SynthesisMode=0 Precision=2 BoundaryNoiseRemoval=0", "691c77daf2b08fc8795ddb9ed7459790"},
    {CONVERGING, "SynthesisMode=0 Precision=4 BoundaryNoiseRemoval=0", "6221513733102e4a456ffa6e58c5aa5a"},
    {CONVERGING, "SynthesisMode=0 Precision=1 BoundaryNoiseRemoval=1", "4a164e5cced5b787b5fd601222a3a603"},
    {CONVERGING, "SynthesisMode=0 Precision=2 BoundaryNoiseRemoval=1", "78ac2f6a911f34cfba7938fa4f96f4a3"},
    {CONVERGING, "SynthesisMode=0 Precision=4 BoundaryNoiseRemoval=1", "acd35fd47216fb0eca88a6c3508e145f"},
    {CONES, "SynthesisMode=0 Filter=0", "a926e853a6c77da42147aae211fcbfc5"},
    {CONES, "SynthesisMode=0 Filter=2", "0d79775ef51a66a13a4991dcdcc08ef7"},
    {CONES, "SynthesisMode=0 Filter=0 Precision=4", "5f322d330b5fa27aebaebcd664e06581"},
    {CONES, "SynthesisMode=0 Filter=2 Precision=4", "b07ead1bb4c858c9dda5fcfad4124c13"},
    {CONVERGING, "SynthesisMode=0 ViewBlending=1", "0b74e4128bb32302f02ab73cd010bf41"},
    {CONVERGING, "SynthesisMode=0 ViewBlending=1 BoundaryNoiseRemoval=1", "df7f7c9a6a54d75d4eebb75338c530db"},
    {SYNTHETIC, "SynthesisMode=0 VirtualCameraName=quarter", "0668ba6207e89aabd2cdfc8e155c1edd"},
    {SYNTHETIC, "SynthesisMode=0 VirtualCameraName=quarter ViewBlending=1 Precision=4",
     "628abf102418bfe19e3a5f202ef10501"},
    {CONES, "SynthesisMode=0 ColorSpace=1", "0d6ca7773c33448102258913817e7699"},
    {CONES, "SynthesisMode=0 ColorSpace=1 BoundaryNoiseRemoval=1 Precision=4", "6b3b046e42a732d2b313b093d2ea6adb"},
    {CONVERGING, "SynthesisMode=0 DepthType=1", "45679b931e59ac21b358ccd350f26f13"},
    {CONVERGING, "SynthesisMode=0 DepthType=1 Filter=2 ColorSpace=1", "cc78291764488b0e8aca5452c8da5782"},
};

// Some rows share a digest, which is itself a result to keep. With BoundaryNoiseRemoval=1, merging
// options 0, 1 and 2 give the same bytes at each precision on both scenes. Without it, options 1
// and 2 agree on the synthetic scene at precision 1 and 2 but not at 4. WarpEnhancementOption 0
// and 2 also agree on Cones. The converging cameras are not used with this engine.
INSTANTIATE_TEST_SUITE_P(OneDimensionalEngine, OutputMd5Test, ::testing::ValuesIn(ONE_D));
// All digests in this table differ, so each combination of options listed has a visible effect on
// the output. Tests are numbered by position in their table, as in
// GeneralEngine/OutputMd5Test.OutputIsUnchanged/0 for the first row; a row put in the middle
// shifts the numbers after it, and with them any filter that names a test by number.
INSTANTIATE_TEST_SUITE_P(GeneralEngine, OutputMd5Test, ::testing::ValuesIn(GENERAL));

}  // namespace
