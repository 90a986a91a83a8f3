// Synthesis engine for cameras in any position: the depth maps are quantised to 256
// levels and each level is treated as a plane with its own homography from the
// reference view to the virtual view. One object serves as the pair (held by the
// controller) and as each of its two per-view objects.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "CameraParameters.h"
#include "IYuv.h"
#include "RegionInpaint.h"
#include "SynthesisKernels.h"

class CViewInterpolationGeneral {
public:
  static const int NUM_LEVELS = 256;

  CViewInterpolationGeneral() = default;
  // The pair object: sizes and switches from the parameters.
  CViewInterpolationGeneral(int width, int height, int depthType, int colorSpace, int precision, int viewBlending,
                            int boundaryNoiseRemoval);
  virtual ~CViewInterpolationGeneral() { release(); }
  CViewInterpolationGeneral(const CViewInterpolationGeneral&) = delete;
  CViewInterpolationGeneral& operator=(const CViewInterpolationGeneral&) = delete;

  // Bytes the pair object and its views allocate for frames of width x height (with the
  // copies for the boundary noise removal), and an estimate of what the OpenCV calls of
  // a frame take for their own work.
  static uint64_t memoryNeeded(int width, int height, bool boundaryNoiseRemoval);
  bool initPair(int width, int height, int precision, int depthType, double leftNearest, double leftFarthest,
                double rightNearest, double rightFarthest, const CCameraParameters& left,
                const CCameraParameters& right, const CCameraParameters& virt);
  bool initView(int width, int height, int precision, int depthType, double nearest, double farthest,
                const CCameraParameters& reference, const CCameraParameters& virt);
  void release();

  // Planes: row tables of the 4:4:4 working frames (width x Precision wide); depth
  // rows: luma rows of the depth frames (width x height).
  void synthesizeFrame(const unsigned char* const* leftPlanes[3], const unsigned char* const* rightPlanes[3],
                       const unsigned char* const* leftDepth, const unsigned char* const* rightDepth,
                       CIYuv<unsigned char>& output);

  // Per-view results.
  CViewInterpolationGeneral* getView(int i) { return i == 0 ? m_left.get() : m_right.get(); }
  const cv::Matx33d& getHomography(int level) const { return m_H[level]; }
  const cv::Matx33d* getInverseHomographies() const { return m_Hinv.data(); }
  double getCameraDistance() const { return m_cameraDistance; }
  bool getSideFlag() const { return m_side; }
  double getDistanceOfLevel(int level) const { return m_distance[level]; }
  const cv::Mat& getWarpedTexture() const { return m_texture; }
  const cv::Mat& getWarpedDepth() const { return m_D; }
  const cv::Mat& getValidMask() const { return m_V; }
  const cv::Mat& getHoleMask() const { return m_G; }
  const cv::Mat& getHoleOrBoundaryMask() const { return m_HB; }

  // Pair results.
  double getWeightLeft() const { return m_weightLeft; }
  double getWeightRight() const { return m_weightRight; }
  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }
  // Copies of the warped views kept for the boundary noise removal (view 0 left, 1 right).
  const cv::Mat& getKeptTexture(int v) const { return m_keptTexture[v]; }
  const cv::Mat& getKeptDepth(int v) const { return m_keptDepth[v]; }
  const cv::Mat& getKeptHoles(int v) const { return m_keptHoles[v]; }

  // In each row, every run of 255 samples keeps only its last (flag set) or first sample.
  static void xMarkHoleRunEnds(cv::Mat& mask, bool keepLast);

private:
  typedef void (CViewInterpolationGeneral::*DepthWarp)(const unsigned char* const* depth);
  typedef void (CViewInterpolationGeneral::*TextureWarp)(const unsigned char* const* planes[3],
                                                         const unsigned char* const* depth);

  bool xSetupCameras(double nearest, double farthest, const CCameraParameters& reference,
                     const CCameraParameters& virt);
  bool xComputeHomographies(const cv::Matx33d& kRef, const cv::Matx34d& eRef, const cv::Matx34d& pVirt);
  static cv::Matx34d xBuildExtrinsicMatrix(const CCameraParameters& cam);
  // Projects row y of `levels` through the table's homographies into m_column, m_row.
  void xProjectRow(const std::vector<double>& table, const unsigned char* levels, int y, double scale, int cols);
  // The three planes of a working frame, as row tables and, when their rows are evenly
  // spaced, as base pointers with one stride.
  struct TextureSource {
    TextureSource(const unsigned char* const* p[3], int rows);
    const unsigned char* const* planes[3];
    const unsigned char* base[3];
    ptrdiff_t stride;
    bool even;
  };
  // The texture of one row at the projected positions, 0 where invalid (valid: null for
  // all samples) or outside the reference.
  void xFetchTexture(const TextureSource& src, const unsigned char* valid, unsigned char* tex) const;
  // dst = 3 x 3 median of src (images of the view's size, dst not src).
  void xMedian(const cv::Mat& src, cv::Mat& dst) const;
  void xForwardWarpDepth(const unsigned char* const* depth);
  void xWarpDepthSubPel(const unsigned char* const* depth);
  void xWarpDepthIntPel(const unsigned char* const* depth);
  void xWarpTextureSubPel(const unsigned char* const* planes[3], const unsigned char* const* depth);
  void xWarpTextureIntPel(const unsigned char* const* planes[3], const unsigned char* const* depth);

  // Pair data.
  std::unique_ptr<CViewInterpolationGeneral> m_left, m_right;
  double m_weightLeft = 0.5, m_weightRight = 0.5;
  int m_colorSpace = 0;
  int m_viewBlending = 0;
  int m_boundaryNoiseRemoval = 0;
  cv::Mat m_blended, m_output, m_commonHoles, m_crossLeft, m_crossRight;
  cv::Mat m_keptTexture[2], m_keptDepth[2], m_keptHoles[2];
  CRegionInpaint m_inpaint;

  // Shared and per-view data.
  int m_width = 0, m_height = 0, m_precision = 1, m_depthType = 0;
  bool m_side = false;
  double m_cameraDistance = 0.0;
  cv::Mat m_texture, m_D, m_V, m_G, m_B, m_HB, m_M2, m_T, m_D2;
  cv::Mat m_element;
  cv::Mat m_square;  // 3 x 3 square element of the dilation at integer precision
  std::vector<cv::Matx33d> m_H, m_Hinv;
  std::vector<double> m_table, m_inverseTable;  // H and Hinv of every level, 9 doubles each
  std::vector<int32_t> m_column, m_row;         // projections of one row
  const CSynthesisKernels* m_kernels = nullptr;
  double m_distance[NUM_LEVELS] = {};
  DepthWarp m_depthWarp = nullptr;
  TextureWarp m_textureWarp = nullptr;
};
