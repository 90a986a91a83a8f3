// Geometry of one camera: intrinsic matrix, rotation and the camera centre in world
// coordinates.
#pragma once

class CCameraParameters {
public:
  double m_intrinsic[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  double m_rotation[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  double m_translation[3] = {0.0, 0.0, 0.0};
};
