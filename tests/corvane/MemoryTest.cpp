// Memory: what a run is estimated to need against what it takes, refusal of a run that
// needs more than the process may use, and allocations that fail during set-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "CorvaneTestUtil.h"
#include "ParameterViewInterpolation.h"
#include "ViewInterpolation.h"

using namespace corvane_test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The tests set Corvane's own memory estimate against the peak of a real run, then limit the
// address space, of a forked child or of the test process itself, to see a refusal and a reported
// failure. Each of them looks at this constant first and skips when it is true. GCC defines the
// macro under -fsanitize=address.
const bool SANITIZED = true;  // shadow memory and red zones change every figure
#else
const bool SANITIZED = false;
#endif

// A status of -1 means that the wait failed or a signal ended the child; it cannot be mistaken for
// an exit code, which lies between 0 and 255. Linux gives the peak in units of 1024 bytes.
struct ChildRun {
  int status = -1;
  long maxRssKb = 0;
  std::string out;
};

// Runs Corvane in dir with the arguments, under an address-space limit when asLimit is
// not 0; returns its status, peak resident set and standard output.
ChildRun runChild(const std::string& dir, const std::vector<std::string>& args, rlim_t asLimit = 0) {
  ChildRun result;
  const pid_t pid = fork();
  if (pid == 0) {
    // Up to execv only the child is changed, so the test keeps its own directory, streams and
    // limits. The child leaves by _exit because exit would run handlers and flush buffers copied
    // from the test process.
    if (chdir(dir.c_str()) != 0) _exit(127);
    // O_TRUNC drops the output of an earlier run in the same directory.
    const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // Limits outlive execv, so Corvane itself starts under this one. With the hard limit lowered
    // too, an unprivileged program cannot raise it again.
    if (asLimit != 0) {
      const struct rlimit r = {asLimit, asLimit};
      setrlimit(RLIMIT_AS, &r);
    }
    std::vector<char*> argv = {const_cast<char*>(CORVANE_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(CORVANE_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  // wait4 gives the usage of this child alone; RUSAGE_CHILDREN would give the largest child so far
  // and spoil the comparison of a small run with a large one.
  if (wait4(pid, &status, 0, &usage) == pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxRssKb = usage.ru_maxrss;
  }
  result.out = readText(dir + "/stdout.txt");
  return result;
}

// One frame of w x h in each input (grey views, a depth ramp) and rectified cameras.
std::string writeScene(int w, int h) {
  const std::string dir = makeTempDir();
  // Luma followed by quarter-size chroma planes: 16 x 8 gives 128 + 64 = 192 bytes. The depth
  // starts as a copy, so its chroma stays at 128 when the loop fills the luma.
  std::vector<unsigned char> view(static_cast<size_t>(w) * h * 3 / 2, 128), depth = view;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) depth[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(x * 255 / w);
  for (const char* name : {"left.yuv", "right.yuv"}) writeBytes(dir + "/" + name, view);
  for (const char* name : {"left_depth.yuv", "right_depth.yuv"}) writeBytes(dir + "/" + name, depth);
  writeText(dir + "/cam.txt", cameraBlock("L", 500, w / 2.0, h / 2.0, 0) + cameraBlock("V", 500, w / 2.0, h / 2.0, 1) +
                                  cameraBlock("R", 500, w / 2.0, h / 2.0, 2));
  // The file names are bare, so they resolve only with dir as the working directory, which
  // runChild sets and estimate works round with full paths.
  writeText(dir + "/p.cfg",
            "SourceWidth " + std::to_string(w) + "\nSourceHeight " + std::to_string(h) +
                "\nTotalNumberOfFrames 1\n"
                "LeftNearestDepthValue 100\nLeftFarthestDepthValue 1000\n"
                "RightNearestDepthValue 100\nRightFarthestDepthValue 1000\n"
                "CameraParameterFile cam.txt\nLeftCameraName L\nVirtualCameraName V\nRightCameraName R\n"
                "LeftViewImageName left.yuv\nRightViewImageName right.yuv\n"
                "LeftDepthMapName left_depth.yuv\nRightDepthMapName right_depth.yuv\n"
                "OutputVirtualViewImageName out.yuv\n");
  return dir;
}

// The estimate of the parameters the program would run with.
uint64_t estimate(const std::string& dir, const std::vector<std::string>& overrides) {
  std::vector<std::string> args = {"Corvane", dir + "/p.cfg", "CameraParameterFile=" + dir + "/cam.txt"};
  for (const std::string& o : overrides) args.push_back(o);
  // Pointers are taken only once args is complete, as a later push_back could move the strings.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  CParameterViewInterpolation p;
  testing::internal::CaptureStdout();
  const int ok = p.init(static_cast<int>(argv.size()), argv.data());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(1, ok);
  return CViewInterpolation::memoryNeeded(p);
}

TEST(Memory, EstimateCoversWhatARunTakes) {
  if (SANITIZED) GTEST_SKIP() << "resident sizes of a sanitized build";
  const std::string tiny = writeScene(16, 8), dir = writeScene(1024, 768);
  const std::vector<std::vector<std::string>> cases = {
      {"SynthesisMode=1", "Precision=1"},
      {"SynthesisMode=1", "Precision=2"},
      {"SynthesisMode=1", "Precision=4"},
      {"SynthesisMode=1", "Precision=2", "BoundaryNoiseRemoval=1"},
      {"SynthesisMode=0", "Precision=1"},
      {"SynthesisMode=0", "Precision=2"},
      {"SynthesisMode=0", "Precision=4", "BoundaryNoiseRemoval=1"},
  };
  for (const auto& overrides : cases) {
    std::vector<std::string> args = {"p.cfg"};
    args.insert(args.end(), overrides.begin(), overrides.end());
    // The 16 x 8 run with the same options stands for what the program takes at almost no frame
    // size; subtracting it leaves the part that grows with the frames.
    const ChildRun base = runChild(tiny, args), run = runChild(dir, args);
    ASSERT_EQ(0, run.status) << run.out;
    const double taken = (run.maxRssKb - base.maxRssKb) * 1024.0;
    const double needed = static_cast<double>(estimate(dir, overrides));
    std::string name;
    for (const std::string& o : overrides) name += o + " ";
    std::printf("[ memory    ] %-50s taken %6.1f MB, estimated %6.1f MB\n", name.c_str(), taken / 1048576,
                needed / 1048576);
    // An estimate too low would let a run start that cannot finish; one too high would refuse a
    // run that fits. With 100e6 bytes taken it must lie between 90e6 and 204e6. The 4e6 gives
    // slack when little is taken.
    EXPECT_GT(needed, 0.9 * taken) << name;
    EXPECT_LT(needed, 2.0 * taken + 4e6) << name;
  }
  std::filesystem::remove_all(tiny);
  std::filesystem::remove_all(dir);
}

TEST(Memory, RunThatNeedsMoreThanTheProcessMayUseIsRefused) {
  if (SANITIZED) GTEST_SKIP() << "a sanitized build needs a large address space";
  // 8192 x 8192 needs far more than 1 GB with either engine; nothing is allocated for
  // it and no input is opened (the inputs hold 16 x 8 frames).
  const std::string dir = writeScene(16, 8);
  for (const char* mode : {"SynthesisMode=0", "SynthesisMode=1"}) {
    const ChildRun r = runChild(dir, {"p.cfg", mode, "SourceWidth=8192", "SourceHeight=8192"}, 1ull << 30);
    EXPECT_EQ(10, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Error: frames of 8192x8192 (SourceWidth x SourceHeight) need about "))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find(" of memory this process may use\n")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Initialization")) << r.out;
  }
  std::filesystem::remove_all(dir);
}

// Bytes of this process's address space (VmSize).
uint64_t addressSpace() {
  std::istringstream status(readText("/proc/self/status"));
  std::string key;
  uint64_t kb = 0;
  while (status >> key) {
    // An entry of 12345 kB gives 12345 * 1024 = 12641280 bytes; the 0 below means that no entry
    // was found.
    if (key == "VmSize:" && status >> kb) return kb * 1024;
  }
  return 0;
}

TEST(Memory, AllocationThatFailsDuringSetUpIsReported) {
  if (SANITIZED) GTEST_SKIP() << "a sanitized build needs a large address space";
  const std::string dir = writeScene(16, 8);
  struct rlimit old;
  ASSERT_EQ(0, getrlimit(RLIMIT_AS, &old));
  for (const char* mode : {"SynthesisMode=0", "SynthesisMode=1"}) {
    std::string args[] = {"Corvane",
                          dir + "/p.cfg",
                          "CameraParameterFile=" + dir + "/cam.txt",
                          mode,
                          "SourceWidth=16384",
                          "SourceHeight=16384",
                          "BoundaryNoiseRemoval=1"};
    char* argv[7];
    for (int i = 0; i < 7; i++) argv[i] = &args[i][0];
    CParameterViewInterpolation p;
    testing::internal::CaptureStdout();
    // The parameters are read before the limit falls, so only the controller meets it.
    ASSERT_EQ(1, p.init(7, argv));
    testing::internal::GetCapturedStdout();
    // Room for 256 MB more than the test's address space now: the set-up runs out early.
    const struct rlimit tight = {static_cast<rlim_t>(addressSpace() + (256u << 20)), old.rlim_max};
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    CViewInterpolation controller;
    testing::internal::CaptureStdout();
    const bool ok = controller.init(p);
    const std::string out = testing::internal::GetCapturedStdout();
    // The limit is lifted before the results are checked: reporting a failure takes memory, and a
    // failed ASSERT would leave the test with the limit still in force.
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &old));
    EXPECT_FALSE(ok) << mode;
    EXPECT_NE(std::string::npos,
              out.find("Error: out of memory while setting up the synthesis of 16384x16384 frames\n"))
        << mode << "\n"
        << out;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
