// Synthesis engine for rectified cameras that differ only by a horizontal shift:
// every reference sample moves along its row by the disparity of its depth level.
//
// A frame is worked row by row: each reference row is warped into the warped rows of
// its view, and two rows later (the hole counts of merging look three rows down) the
// row is merged, its holes are filled and it is narrowed into the output frame. The
// warped views are kept whole only when the boundary noise removal needs them after
// the frame; otherwise they live in a ring of a few rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SynthesisKernels.h"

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
  // Keep the whole warped views of each frame (for the boundary noise removal); set
  // before allocateBuffers.
  void setKeepWarpedViews(bool keep) { m_keepWarpedViews = keep; }

  // Bytes that allocateBuffers takes for these settings; 0 when the sizes overflow.
  static uint64_t memoryNeeded(const Settings& s, bool keepWarpedViews);
  // 0 on success, -1 when a plane cannot be allocated.
  int allocateBuffers();
  // Images: Y, U, V planes of width x height one after the other (4:4:4); depths:
  // width x height levels (changed in place by the temporal improvement); output: a
  // 4:2:0 frame block of width x height. Returns 0.
  int synthesizeFrame(unsigned char* leftImage, unsigned char* rightImage, unsigned char* leftDepth,
                      unsigned char* rightDepth, unsigned char* output);

  // Warped planes of view v (W x h, W = width x S x U) of the last frame, kept only with
  // setKeepWarpedViews(true): Y, U, V and level packed (packSample), undefined where
  // the hole mask is 1.
  int getWarpedWidth() const { return m_warpWidth; }
  const uint32_t* getWarpedSamples(int view) const { return m_view[view].samples.data(); }
  const unsigned char* getWarpedHole(int view) const { return m_view[view].hole.data(); }
  double getWeight(int view) const { return view == LEFT ? m_weightLeft : m_weightRight; }
  int getMaxDepth() const { return m_maxDepth; }
  int getMinDepth() const { return m_minDepth; }
  int getForegroundThreshold() const { return m_foregroundThreshold; }
  const unsigned char* getEdgeLabels(int view) const { return m_labels[view].data(); }
  // Distance of level d in view v.
  double depthOfLevel(int view, int level) const;

private:
  // Rows of one view's warped planes: a whole frame, or a ring of RING_ROWS rows.
  struct WarpedPlanes {
    std::vector<uint32_t> samples;  // Y, U, V and level packed
    std::vector<unsigned char> hole;
    std::vector<float> z;
    // Running count of holes per column over the rows of the hole-count window, with
    // zeros beyond either end of the row.
    std::vector<uint8_t> columnHoles;
    std::vector<uint8_t> count;  // hole count around each sample of the row being merged
  };
  static const int RING_ROWS = 8;  // the hole-count window spans 7 rows
  static const int LOOKAHEAD = 2;  // rows warped ahead of the row merged

  void xImproveTemporalConsistency(int view, const unsigned char* luma, unsigned char* depth);
  void xMarkStillBlocks(const unsigned char* luma, const unsigned char* prevLuma);
  void xWidenReferences(unsigned char* const images[2], unsigned char* const depths[2]);
  void xScanDepthRange(const unsigned char* depth);
  int xLabelThreshold() const;
  void xLabelRow(const unsigned char* d, unsigned char* L, int threshold);
  int xMarkEdgePairs(const unsigned char* d, unsigned char* L, const int* edges, int n, int* labelled);
  void xMarkFarSides(unsigned char* L, const int* edges, int n, int* candidates);
  void xGrowEdgeBands(unsigned char* L, const int* edges, int n);
  void xSynthesizeRows(unsigned char* output);
  void xWarpView(int view, int y);
  size_t xRingRow(int y) const;
  // Half the width of the hole-count window: 3 S U.
  static int xHoleCountReach(const Settings& s) { return 3 * s.subPelFactor * s.upsampleFactor; }
  void xUpdateHoleCounts(int view, int y);
  void xMergeRow(int y);
  void xFillSingleHoles();
  void xFillRow();
  void xOutputRow(int y, unsigned char* output);

  Settings m_set;
  bool m_keepWarpedViews = false;
  int m_refWidth = 0;   // w' = w x S
  int m_warpWidth = 0;  // W = w' x U
  int m_warpRows = 0;   // rows held of each warped view
  double m_weightLeft = 0.5;
  double m_weightRight = 0.5;
  int m_frameNumber = 0;
  int m_maxDepth = 0;
  int m_minDepth = 255;
  int m_foregroundThreshold = 0;
  bool m_needLabels = false;
  const CSynthesisKernels* m_kernels = nullptr;

  double m_disparityU[2][256] = {};  // e x S x U per level (e x S: in reference samples)
  float m_depth[2][256] = {};        // Z per level

  const unsigned char* m_refImage[2][3] = {};
  const unsigned char* m_refDepth[2] = {};
  std::vector<unsigned char> m_wideImage[2][3];
  std::vector<unsigned char> m_wideDepth[2];
  std::vector<unsigned char> m_prevLuma[2];
  std::vector<unsigned char> m_prevDepth[2];
  std::vector<unsigned char> m_labels[2];
  std::vector<unsigned char> m_marks;
  std::vector<uint32_t> m_packedRow;  // the reference row being warped, packed
  std::vector<int32_t> m_targets;     // two target columns per reference sample of a row
  std::vector<int> m_labelWork;       // edge, mark, label and candidate lists of one row (5 w')
  std::vector<unsigned char> m_blockChanged;
  std::vector<uint16_t> m_columnSad;       // luma SAD of each column of a block row
  std::vector<unsigned char> m_stillMask;  // 1 on the samples of still blocks

  WarpedPlanes m_view[2];
  // The row being merged, then filled and narrowed.
  std::vector<unsigned char> m_mergedYuv[3];
  std::vector<unsigned char> m_filledYuv[3];
  std::vector<unsigned char> m_runHole;  // holes left after the single ones are filled
  std::vector<unsigned char> m_mergedHole;
  std::vector<float> m_mergedZ;
  std::vector<unsigned char> m_narrow[2];  // W -> w' and w' -> w
  bool m_spill = false;                    // the last hole run reached the row end
  unsigned char m_spillValue[3] = {0, 0, 0};
};
