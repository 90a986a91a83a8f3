// Navier-Stokes inpainting (cv::inpaint, INPAINT_NS) worked region by region: the holes
// fall into groups far enough apart not to reach each other, and each group is inpainted
// in its own box with a margin wider than the inpainting reaches, which gives the same
// image as inpainting the whole frame at once at a fraction of the cost when the holes
// cover little of it.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

class CRegionInpaint {
public:
  // out = cv::inpaint(image, mask, radius, cv::INPAINT_NS); image 8-bit, mask 8-bit
  // one-channel of the image's size, out not image.
  void run(const cv::Mat& image, const cv::Mat& mask, cv::Mat& out, double radius);

  // Number of groups of the last run (for the tests).
  int groups() const { return static_cast<int>(m_boxes.size()); }

  static const int BLOCK = 8;  // the holes are grouped by blocks of BLOCK x BLOCK

private:
  struct Box {
    int x0, y0, x1, y1;  // in blocks, inclusive
  };
  void xMarkBlocks(const cv::Mat& mask);
  void xGroupBlocks(int reach);

  int m_blocksX = 0, m_blocksY = 0;
  std::vector<unsigned char> m_hasHole;  // per block
  std::vector<int> m_group;              // per block: 0 none, else the group number
  std::vector<int> m_stack;
  std::vector<Box> m_boxes;  // hole blocks of each group
  cv::Mat m_region;          // the inpainted box of one group
};
