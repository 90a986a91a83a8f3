// Synthesis engine for rectified cameras that differ only by a horizontal shift:
// every reference sample moves along its row by the disparity of its depth level.
#pragma once

#include <vector>

class CViewInterpolation1DMode {
public:
  static const int LEFT = 0;
  static const int RIGHT = 1;

  // What the controller hands the engine before allocateBuffers.
  struct Settings {
    int width = 0;
    int height = 0;
    int upsampleFactor = 1;  // U: the warped planes are U times finer than the reference
    int subPelFactor = 1;    // S: the references are widened S times
    int splattingOption = 2;
    int boundaryGrowth = 40;
    int mergingOption = 2;
    int depthThreshold = 75;
    int holeCountThreshold = 30;
    int temporalImprovementOption = 1;
    int warpEnhancementOption = 1;
    int cleanNoiseOption = 1;
    double focalLength = 0.0;
    double baseline[2] = {0.0, 0.0};
    double principalPointOffset[2] = {0.0, 0.0};
    double nearestDepth[2] = {0.0, 0.0};
    double farthestDepth[2] = {0.0, 0.0};
  };

  CViewInterpolation1DMode() = default;
  CViewInterpolation1DMode(const CViewInterpolation1DMode&) = delete;
  CViewInterpolation1DMode& operator=(const CViewInterpolation1DMode&) = delete;

  void setSettings(const Settings& s) { m_set = s; }
  const Settings& getSettings() const { return m_set; }
  void setSplattingOption(int option) { m_set.splattingOption = option; }
  void setFrameNumber(int n) { m_frameNumber = n; }

  // 0 on success, -1 when a plane cannot be allocated.
  int allocateBuffers();
  // Images: Y, U, V planes of width x height one after the other (4:4:4); depths:
  // width x height levels (changed in place by the temporal improvement); output: a
  // 4:2:0 frame block of width x height. Returns 0.
  int synthesizeFrame(unsigned char* leftImage, unsigned char* rightImage, unsigned char* leftDepth,
                      unsigned char* rightDepth, unsigned char* output);

  // Warped planes of view v (W x h, W = width x S x U), for the boundary noise removal.
  int getWarpedWidth() const { return m_warpWidth; }
  unsigned char* getWarpedPlane(int view, int plane) { return m_view[view].yuv[plane].data(); }
  unsigned char* getWarpedLevel(int view) { return m_view[view].level.data(); }
  const unsigned char* getWarpedHole(int view) const { return m_view[view].hole.data(); }
  const float* getWarpedZ(int view) const { return m_view[view].z.data(); }
  const unsigned char* getMergedPlane(int plane) const { return m_merged.yuv[plane].data(); }
  const unsigned char* getMergedHole() const { return m_merged.hole.data(); }
  double getWeight(int view) const { return view == LEFT ? m_weightLeft : m_weightRight; }
  int getMaxDepth() const { return m_maxDepth; }
  int getMinDepth() const { return m_minDepth; }
  int getForegroundThreshold() const { return m_foregroundThreshold; }
  const unsigned char* getEdgeLabels(int view) const { return m_labels[view].data(); }
  // Distance of level d in view v.
  double depthOfLevel(int view, int level) const;

private:
  struct WarpedPlanes {
    std::vector<unsigned char> yuv[3];
    std::vector<unsigned char> level;
    std::vector<unsigned char> hole;
    std::vector<float> z;
  };

  void xImproveTemporalConsistency(int view, const unsigned char* luma, unsigned char* depth);
  void xInitFrameBuffers();
  void xResetPlanes(WarpedPlanes& p);
  void xScanDepthRange(const unsigned char* depth);
  void xLabelDepthEdges(const unsigned char* depth, unsigned char* labels, int threshold);
  void xWarpView(int view);
  void xWarpPixel(int view, int x, int y, int level, float z, double disparity, bool roundUp);
  void xMergeViews();
  int xCountHoles(int view, int x, int y) const;
  void xFillHoles();
  bool xPickBackgroundSide(float zLeft, float zRight) const;
  void xDownsampleAndOutput(unsigned char* output);
  bool xNearerIsLeft(float zLeft, float zRight) const;

  Settings m_set;
  int m_refWidth = 0;   // w' = w x S
  int m_warpWidth = 0;  // W = w' x U
  double m_weightLeft = 0.5;
  double m_weightRight = 0.5;
  int m_frameNumber = 0;
  int m_maxDepth = 0;
  int m_minDepth = 255;
  int m_foregroundThreshold = 0;
  bool m_needLabels = false;

  double m_disparity[2][256] = {};  // e x S per level
  float m_depth[2][256] = {};       // Z per level

  const unsigned char* m_refImage[2][3] = {};
  const unsigned char* m_refDepth[2] = {};
  std::vector<unsigned char> m_wideImage[2][3];
  std::vector<unsigned char> m_wideDepth[2];
  std::vector<unsigned char> m_prevLuma[2];
  std::vector<unsigned char> m_prevDepth[2];
  std::vector<unsigned char> m_labels[2];
  std::vector<unsigned char> m_marks;
  std::vector<unsigned char> m_blockChanged;

  WarpedPlanes m_view[2];
  WarpedPlanes m_merged;
  std::vector<unsigned char> m_filled[3];
  std::vector<unsigned char> m_outPlanes[3];
  std::vector<unsigned char> m_rowTemp;
};
