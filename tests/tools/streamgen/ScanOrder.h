// Scan orders of H.265 6.5.3 to 6.5.5 (up-right diagonal, horizontal, vertical) for the
// block sizes 1x1 to 8x8, built by the writer itself: inside a 4x4 sub-block, and over the
// sub-blocks of a transform block.
#pragma once

#include <utility>
#include <vector>

class ScanOrder {
public:
  // Positions (x, y) of a 2^log2 x 2^log2 grid in scan order; scanIdx 0 diagonal,
  // 1 horizontal, 2 vertical; log2 0..3.
  static const std::vector<std::pair<int, int>>& get(int log2, int scanIdx);

private:
  static std::vector<std::pair<int, int>> build(int size, int scanIdx);
};
