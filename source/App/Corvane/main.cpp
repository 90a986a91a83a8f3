// Corvane: synthesises a virtual view between two reference views with their depth
// maps, frame by frame.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <new>
#include <opencv2/core.hpp>

#include "IYuv.h"
#include "MemoryLimit.h"
#include "ParameterViewInterpolation.h"
#include "ProgramFiles.h"
#include "ViewInterpolation.h"

namespace {

const double VERSION = 3.5;

// Exit statuses.
const int EXIT_CONFIGURATION = 1;  // parameter file, override, camera file or value refused
const int EXIT_NO_MEMORY = 2;      // the output frame, or memory during the frame loop
const int EXIT_OPEN_FAILED = 3;    // an input or the output cannot be opened
const int EXIT_WRITE_FAILED = 4;
const int EXIT_SETUP_FAILED = 10;  // the engine cannot be set up (also: not enough memory for it)

double secondsSince(clock_t start) {
  return static_cast<double>(clock() - start) / CLOCKS_PER_SEC;
}

// False, with a message, when the run needs more memory than the process may have.
bool checkMemory(const CParameterViewInterpolation& p) {
  const uint64_t needed = CViewInterpolation::memoryNeeded(p), available = CMemoryLimit::available();
  if (available == 0 || needed <= available) return true;
  std::printf(
      "Error: frames of %ux%u (SourceWidth x SourceHeight) need about %s with %s, more than the %s "
      "of memory this process may use\n",
      p.m_sourceWidth, p.m_sourceHeight, CMemoryLimit::format(needed).c_str(),
      p.m_synthesisMode == 0 ? "the general engine (SynthesisMode 0)" : "the 1D engine (SynthesisMode 1)",
      CMemoryLimit::format(available).c_str());
  return false;
}

// Prints what an OpenCV failure was (an allocation, or else its own message).
void reportOpenCvFailure(const cv::Exception& e, const char* during) {
  if (e.code == cv::Error::StsNoMem) {
    std::printf("Error: out of memory %s\n", during);
  } else {
    std::printf("Error: OpenCV failed %s: %s\n", during, e.what());
  }
}

// The frame loop from StartFrame; returns the exit status.
int synthesizeFrames(CViewInterpolation& controller, const CParameterViewInterpolation& params,
                     CIYuv<unsigned char>& frame, CProgramFiles& files) {
  FILE* const leftView = files.input(CProgramFiles::LEFT_VIEW);
  FILE* const rightView = files.input(CProgramFiles::RIGHT_VIEW);
  FILE* const leftDepth = files.input(CProgramFiles::LEFT_DEPTH);
  FILE* const rightDepth = files.input(CProgramFiles::RIGHT_DEPTH);
  clock_t mark = clock();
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
      return EXIT_CONFIGURATION;
    }
    std::printf(".");
    if (!frame.writeFrame(files.output())) {
      std::fflush(stdout);
      std::fprintf(stderr, "EOF\n");
      std::fprintf(stderr, "Can't write output file %s\n", files.outputName().c_str());
      return EXIT_WRITE_FAILED;
    }
    std::printf("->End (%.4f sec)\n", secondsSince(mark));
    mark = clock();
  }
  return 0;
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
  if (!checkMemory(params) || !controller.init(params)) return EXIT_SETUP_FAILED;
  if (!frame.resize(static_cast<int>(params.m_sourceHeight), static_cast<int>(params.m_sourceWidth), 420)) {
    std::printf("Error: not enough memory for the output frame of %ux%u\n", params.m_sourceWidth,
                params.m_sourceHeight);
    return EXIT_NO_MEMORY;
  }

  CProgramFiles files(params);
  if (!files.checkOutputIsNoInput() || !files.open()) return EXIT_OPEN_FAILED;
  files.warnPartialFrames(frame.getSize(), params.m_sourceWidth, params.m_sourceHeight);

  std::printf("Initialization: %.4f sec\n", secondsSince(start));
  int status = 0;
  try {
    status = synthesizeFrames(controller, params, frame, files);
  } catch (const std::bad_alloc&) {
    std::printf("\nError: out of memory while synthesising a frame\n");
    status = EXIT_NO_MEMORY;
  } catch (const cv::Exception& e) {
    std::printf("\n");
    reportOpenCvFailure(e, "while synthesising a frame");
    status = EXIT_NO_MEMORY;
  }
  std::fflush(stdout);

  if (!files.close() && status == 0) {
    std::fprintf(stderr, "Can't write output file %s\n", files.outputName().c_str());
    status = EXIT_WRITE_FAILED;
  }
  std::printf("Total: %.4f sec\n", secondsSince(start));
  return status;
}
