// Forward warping of one reference row of the 1D engine into the warped row of its view:
// each sample moves by the disparity of its depth level to one target column (rounded)
// or to both neighbouring columns (splatting), replacing a target only when it is
// nearer, and closing one- and two-sample cracks from the target's neighbours.
#pragma once

#include <cstdint>

#include "SynthesisKernels.h"

struct WarpRow1D {
  const unsigned char* depth;   // reference row, w' levels
  const uint32_t* src;          // reference row, packed Y, U, V and level
  const unsigned char* labels;  // edge labels of the row; null when not labelled
  uint32_t* samples;            // warped row, W packed samples
  unsigned char* hole;          // 1 hole, 0 filled; all 1 before the row is warped
  float* z;
  const double* disparityU;   // per level, in warped samples (disparity x U)
  const float* depthOfLevel;  // Z per level
  int refWidth;               // w'
  int warpWidth;              // W
  int upsample;               // U
  int foreground;             // levels below this are background (splatting option 2)
  int minDepth;               // lowest level of the frame (crack filling)
  bool clean;                 // leave out samples labelled 4
  int nearSign;               // 1: nearer is the smaller Z, -1: the larger, 0: by level only
  int32_t* targets;           // work space of 2 w'
  const CSynthesisKernels* kernels;
};

// Warps the row with the splatting option, crack filling on or off, and the scan order
// (reverse: from the last column down, rounding up first).
void warpRow1D(const WarpRow1D& r, int splattingOption, bool crackFilling, bool reverse);
