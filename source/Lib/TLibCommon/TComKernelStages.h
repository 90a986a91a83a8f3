// The rounding of the interpolation passes, shared by the C and the SIMD kernels.
#pragma once

// Rounding added before the final conversion of a 14-bit value to a sample of bitDepth
// bits (H.265 8.5.3.3.4.2: offset1 = 1 << (shift1 - 1), none when shift1 = 14 - bitDepth
// is 0).
inline int finalRounding(int bitDepth) {
  return bitDepth < 14 ? 1 << (13 - bitDepth) : 0;
}

// Offset and shift of a filter pass: (S + offset) >> shift. With h the 14-bit value of a
// first pass (S >> (bitDepth - 8)) and the intermediate h - 8192, the four stagings reduce
// to this form: a second pass over intermediate values sums 64 x 8192 = 524288 less than
// over h.
inline void filterStage(bool first, bool last, int bitDepth, int& offset, int& shift) {
  if (first && last) {
    shift = 6;
    offset = finalRounding(bitDepth) * (1 << (bitDepth - 8));
  } else if (first) {
    shift = bitDepth - 8;
    offset = -8192 * (1 << (bitDepth - 8));
  } else if (last) {
    shift = 20 - bitDepth;
    offset = 524288 + finalRounding(bitDepth) * 64;
  } else {
    shift = 6;
    offset = 0;
  }
}
