// The five video files of a run: the left and right views and depth maps, read, and the
// synthesised view, written. Opening names the file that fails and why; an output that
// is one of the inputs is refused before anything is opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ParameterViewInterpolation.h"

class CProgramFiles {
public:
  enum { LEFT_VIEW, RIGHT_VIEW, LEFT_DEPTH, RIGHT_DEPTH, NUM_INPUTS };

  explicit CProgramFiles(const CParameterViewInterpolation& params);
  ~CProgramFiles();
  CProgramFiles(const CProgramFiles&) = delete;
  CProgramFiles& operator=(const CProgramFiles&) = delete;

  // False, with a message on standard error, when the output names an existing file
  // that is also an input (the same device and inode, whatever the names).
  bool checkOutputIsNoInput() const;
  // Opens the inputs in order, then creates the output; at the first failure prints
  // "Can't open input file(s): NAME (KEY): REASON" or "Can't create output file NAME
  // (KEY): REASON" on standard error and returns false.
  bool open();
  // Warns on standard output about every input whose size is not a whole number of
  // frames of frameSize bytes (widthxheight 4:2:0).
  void warnPartialFrames(uint64_t frameSize, unsigned width, unsigned height) const;

  FILE* input(int i) const { return m_input[i]; }
  FILE* output() const { return m_output; }
  const std::string& outputName() const { return m_outputName; }
  // Closes every file; false when the output's close fails (data not written).
  bool close();

  static const char* const INPUT_KEYS[NUM_INPUTS];
  static const char* const OUTPUT_KEY;

private:
  std::string m_inputName[NUM_INPUTS];
  std::string m_outputName;
  FILE* m_input[NUM_INPUTS] = {nullptr, nullptr, nullptr, nullptr};
  FILE* m_output = nullptr;
};
