#include "RegionInpaint.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/photo.hpp>

void CRegionInpaint::xMarkBlocks(const cv::Mat& mask) {
  m_blocksX = (mask.cols + BLOCK - 1) / BLOCK;
  m_blocksY = (mask.rows + BLOCK - 1) / BLOCK;
  m_hasHole.assign(static_cast<size_t>(m_blocksX) * m_blocksY, 0);
  for (int y = 0; y < mask.rows; y++) {
    const unsigned char* row = mask.ptr<unsigned char>(y);
    unsigned char* blocks = m_hasHole.data() + static_cast<size_t>(y / BLOCK) * m_blocksX;
    for (int x = 0; x < mask.cols; x++) {
      uint64_t word;  // eight samples without a hole at a time
      if ((x & 7) == 0 && x + 8 <= mask.cols && (std::memcpy(&word, row + x, 8), word == 0)) {
        x += 7;
        continue;
      }
      if (row[x]) blocks[x / BLOCK] = 1;
    }
  }
}

void CRegionInpaint::xGroupBlocks(int reach) {
  // Hole blocks within `reach` blocks of each other (either way) form one group.
  m_group.assign(m_hasHole.size(), 0);
  m_boxes.clear();
  for (int start = 0; start < static_cast<int>(m_hasHole.size()); start++) {
    if (!m_hasHole[start] || m_group[start]) continue;
    const int id = static_cast<int>(m_boxes.size()) + 1;
    Box box = {start % m_blocksX, start / m_blocksX, start % m_blocksX, start / m_blocksX};
    m_group[start] = id;
    m_stack.assign(1, start);
    while (!m_stack.empty()) {
      const int b = m_stack.back();
      m_stack.pop_back();
      const int bx = b % m_blocksX, by = b / m_blocksX;
      box.x0 = std::min(box.x0, bx), box.x1 = std::max(box.x1, bx);
      box.y0 = std::min(box.y0, by), box.y1 = std::max(box.y1, by);
      for (int y = std::max(0, by - reach); y <= std::min(m_blocksY - 1, by + reach); y++) {
        for (int x = std::max(0, bx - reach); x <= std::min(m_blocksX - 1, bx + reach); x++) {
          const int n = y * m_blocksX + x;
          if (m_hasHole[n] && !m_group[n]) {
            m_group[n] = id;
            m_stack.push_back(n);
          }
        }
      }
    }
    m_boxes.push_back(box);
  }
}

void CRegionInpaint::run(const cv::Mat& image, const cv::Mat& mask, cv::Mat& out, double radius) {
  // The inpainting of a sample reads the samples within the rounded radius and their
  // gradients (one sample further) and a distance map (one more): no farther.
  const int reachPixels = cvRound(radius) + 2;
  const int margin = (reachPixels + BLOCK - 1) / BLOCK;
  xMarkBlocks(mask);
  // Holes of two groups are more than 2 x margin blocks apart: neither reaches the other.
  xGroupBlocks(2 * margin + 1);
  image.copyTo(out);
  const size_t pixelSize = image.elemSize();
  for (size_t i = 0; i < m_boxes.size(); i++) {
    const Box& b = m_boxes[i];
    const int id = static_cast<int>(i) + 1;
    const int x0 = std::max(0, (b.x0 - margin) * BLOCK), x1 = std::min(image.cols, (b.x1 + 1 + margin) * BLOCK);
    const int y0 = std::max(0, (b.y0 - margin) * BLOCK), y1 = std::min(image.rows, (b.y1 + 1 + margin) * BLOCK);
    const cv::Rect roi(x0, y0, x1 - x0, y1 - y0);
    cv::inpaint(image(roi), mask(roi), m_region, radius, cv::INPAINT_NS);
    // Only this group's holes are taken: a box may hold holes of another group, which
    // that group's own box inpaints.
    for (int y = y0; y < y1; y++) {
      const unsigned char* m = mask.ptr<unsigned char>(y);
      const int* group = m_group.data() + static_cast<size_t>(y / BLOCK) * m_blocksX;
      const unsigned char* src = m_region.ptr<unsigned char>(y - y0);
      unsigned char* dst = out.ptr<unsigned char>(y);
      for (int x = x0; x < x1; x++) {
        if (m[x] && group[x / BLOCK] == id) {
          std::memcpy(dst + x * pixelSize, src + (x - x0) * pixelSize, pixelSize);
        }
      }
    }
  }
}
