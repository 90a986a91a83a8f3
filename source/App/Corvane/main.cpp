// Corvane: synthesises a virtual view between two reference views with their depth
// maps, frame by frame.
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "IYuv.h"
#include "ParameterViewInterpolation.h"
#include "ViewInterpolation.h"

namespace {

const double VERSION = 3.5;

// Exit statuses.
const int EXIT_CONFIGURATION = 1;  // parameter file, override, camera file or value refused
const int EXIT_NO_OUTPUT_FRAME = 2;
const int EXIT_OPEN_FAILED = 3;
const int EXIT_WRITE_FAILED = 4;
const int EXIT_SETUP_FAILED = 10;

double secondsSince(clock_t start) {
  return static_cast<double>(clock() - start) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  CParameterViewInterpolation params;
  CViewInterpolation controller;
  CIYuv<unsigned char> frame;
  const clock_t start = clock();

  std::printf("Tarsil (TRL), Version %.1f v2\n", VERSION);
  std::printf("     - Morvell, December 2026\n\n");

  if (argc < 2) return 0;
  if (params.init(argc, argv) != 1) return EXIT_CONFIGURATION;
  if (!controller.init(params)) return EXIT_SETUP_FAILED;
  if (!frame.resize(static_cast<int>(params.m_sourceHeight), static_cast<int>(params.m_sourceWidth), 420)) {
    return EXIT_NO_OUTPUT_FRAME;
  }

  const std::string names[4] = {params.getLeftViewImageName(), params.getRightViewImageName(),
                                params.getLeftDepthMapName(), params.getRightDepthMapName()};
  FILE* in[4] = {nullptr, nullptr, nullptr, nullptr};
  FILE* out = nullptr;
  bool opened = true;
  for (int i = 0; i < 4 && opened; i++) opened = (in[i] = std::fopen(names[i].c_str(), "rb")) != nullptr;
  if (opened) opened = (out = std::fopen(params.getOutputVirtualViewImageName().c_str(), "wb")) != nullptr;
  if (!opened) {
    std::fprintf(stderr, "Can't open input file(s)\n");
    for (FILE* f : in) {
      if (f) std::fclose(f);
    }
    return EXIT_OPEN_FAILED;
  }
  FILE* const leftView = in[0];
  FILE* const rightView = in[1];
  FILE* const leftDepth = in[2];
  FILE* const rightDepth = in[3];

  std::printf("Initialization: %.4f sec\n", secondsSince(start));
  clock_t mark = clock();
  int status = 0;
  // 64-bit counting: StartFrame + TotalNumberOfFrames cannot wrap.
  const uint64_t first = params.m_startFrame;
  const uint64_t end = first + params.m_totalNumberOfFrames;
  for (uint64_t n = first; n < end; n++) {
    std::printf("frame number = %llu ", static_cast<unsigned long long>(n));
    std::fflush(stdout);
    const int64_t index = static_cast<int64_t>(n);
    if (!controller.getDepthBuffer(true)->readFrame(leftDepth, index) ||
        !controller.getDepthBuffer(false)->readFrame(rightDepth, index)) {
      break;
    }
    std::printf(".");
    controller.setFrameNumber(static_cast<int>(n - first));
    if (!frame.readFrame(leftView, index) || !controller.setReferenceView(true, frame)) break;
    std::printf(".");
    if (!frame.readFrame(rightView, index) || !controller.setReferenceView(false, frame)) break;
    std::printf(".");
    if (!controller.synthesize(frame)) {
      std::fflush(stdout);
      std::fprintf(stderr, "\nSynthesisMode %u is not supported.\n", params.m_synthesisMode);
      status = EXIT_CONFIGURATION;
      break;
    }
    std::printf(".");
    if (!frame.writeFrame(out)) {
      std::fflush(stdout);
      std::fprintf(stderr, "EOF\n");
      std::fprintf(stderr, "Can't write output file %s\n", params.getOutputVirtualViewImageName().c_str());
      status = EXIT_WRITE_FAILED;
      break;
    }
    std::printf("->End (%.4f sec)\n", secondsSince(mark));
    mark = clock();
  }
  std::fflush(stdout);

  for (FILE* f : in) std::fclose(f);
  if (std::fclose(out) != 0 && status == 0) {
    std::fprintf(stderr, "Can't write output file %s\n", params.getOutputVirtualViewImageName().c_str());
    status = EXIT_WRITE_FAILED;
  }
  std::printf("Total: %.4f sec\n", secondsSince(start));
  return status;
}
