// Synthesis engine for cameras in any position: warps through one homography per
// depth level.
#pragma once

#include "CameraParameters.h"

class CViewInterpolationGeneral {
public:
  CViewInterpolationGeneral() = default;
  virtual ~CViewInterpolationGeneral() = default;

  bool initPair(int width, int height, int precision, int depthType, double leftNearest, double leftFarthest,
                double rightNearest, double rightFarthest, const CCameraParameters& left,
                const CCameraParameters& right, const CCameraParameters& virt);
};
