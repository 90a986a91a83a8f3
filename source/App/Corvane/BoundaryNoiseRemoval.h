// Removal of the thin bands of foreground colour that warping leaves at the
// background side of disoccluded areas: the background side of each wide hole with
// a depth jump is found, a region of similar depth around it is replaced by the
// other view's samples, what is left is filled from horizontal neighbours, and the
// two cleaned views are blended into the output frame.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "IYuv.h"

class CViewInterpolation1DMode;
class CViewInterpolationGeneral;

class CBoundaryNoiseRemoval {
public:
  CBoundaryNoiseRemoval() = default;

  // Bytes the stage allocates for views of width x height with planes factor x width
  // wide (general: the views are blended into a three-channel image).
  static uint64_t memoryNeeded(int width, int height, int factor, bool general);

  void setViewBlending(int v) { m_viewBlending = v; }
  void setColorSpace(int c) { m_colorSpace = c; }

  // The whole stage after each engine's synthesis step; both rewrite the output frame.
  void runGeneral(CViewInterpolationGeneral& engine, CIYuv<unsigned char>& output);
  void run1D(CViewInterpolation1DMode& engine, CIYuv<unsigned char>& output);

  // Steps, public for the tests. Planes are planeWidth() x height bytes.
  void setSize(int width, int height, int factor);
  void allocateImages();
  void estimateDepthStepHomography(const cv::Matx33d* inverseHomographies);
  void estimateDepthStep1D(int view);
  void set1DGeometry(double focalLength, const double baseline[2], const double offset[2], const double nearest[2],
                     const double farthest[2]);
  void setCameraDistances(double left, double right) { m_distance[0] = left, m_distance[1] = right; }
  void markHoleBoundary(const unsigned char* holes, unsigned char* out) const;
  void detectBackgroundBoundary(const unsigned char* holeBoundary, const unsigned char* depth,
                                const unsigned char* holes, unsigned char* out) const;
  void growSimilarRegion(const unsigned char* depth, const unsigned char* holes, const unsigned char* otherHoles,
                         const unsigned char* backgroundBoundary, unsigned char* out) const;
  // Three interleaved samples per pixel; common holes count as holes too.
  void fillHolesInterleaved(unsigned char* frame) const;
  void fillHolesPlanar(unsigned char* y, unsigned char* u, unsigned char* v) const;
  void extractHoleMaskPlanar(unsigned char* depth, const unsigned char* const planes[3], unsigned char* holes) const;
  // Left and right: interleaved (general) or three planes one after the other (1D).
  void blendAndOutput(const unsigned char* left, const unsigned char* right, CIYuv<unsigned char>& output,
                      bool oneDimensional) const;

  int getDepthStep() const { return m_depthStep; }
  void setDepthStep(int s) { m_depthStep = s; }
  int planeWidth() const { return m_factor * m_width; }

private:
  double xPosition1D(int view, int level) const;
  void xFillHoles(unsigned char* const samples[3], int stride, bool useCommonHoles) const;
  void xCopyWarpedView(const CViewInterpolation1DMode& engine, int view);
  void xReplaceAndFill(int view, unsigned char* self, const unsigned char* other, bool interleaved);

  int m_width = 1024;
  int m_height = 768;
  int m_factor = 1;
  int m_viewBlending = 0;
  int m_colorSpace = 0;
  int m_depthStep = 5;
  double m_distance[2] = {0.0, 0.0};
  double m_focalLength = 0.0;
  double m_baseline[2] = {0.0, 0.0};
  double m_offset[2] = {0.0, 0.0};
  double m_nearest[2] = {0.0, 0.0};
  double m_farthest[2] = {0.0, 0.0};

  std::vector<unsigned char> m_holeBoundary, m_backgroundBoundary, m_similarRegion, m_replace;
  std::vector<unsigned char> m_depth[2], m_holes[2], m_commonHoles;
  std::vector<unsigned char> m_views[2];  // the two views being cleaned
  mutable std::vector<unsigned char> m_fillMask;
  mutable cv::Mat m_blendImage;                       // general: the blended views
  mutable std::vector<unsigned char> m_blendRows[3];  // 1D: a blended row and its narrowing
};
