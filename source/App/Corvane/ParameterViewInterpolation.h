// The configuration of the view synthesis: the 32 keys of the parameter file and the
// three cameras (left, virtual, right) read from the camera parameter file.
#pragma once

#include <string>

#include "CameraParameters.h"
#include "ParameterBase.h"

class CParameterViewInterpolation : public ParameterBase {
public:
  enum CameraIndex { LEFTVIEW = 0, CENTERVIEW = 1, RIGHTVIEW = 2 };
  // Largest accepted SourceWidth and SourceHeight.
  static const unsigned int MAX_FRAME_DIMENSION = 16384;

  CParameterViewInterpolation() = default;

  // 1 on success, -1 on failure (a message has been printed, except without a file).
  int init(int argc, char** argv) override;
  int registerConfigLines() override;
  // 1 when all three cameras were read, 0 otherwise.
  int readCameraParameterFile();

  std::string getCameraParameterFile() const { return m_cameraParameterFile; }
  std::string getLeftCameraName() const { return m_leftCameraName; }
  std::string getVirtualCameraName() const { return m_virtualCameraName; }
  std::string getRightCameraName() const { return m_rightCameraName; }
  std::string getLeftViewImageName() const { return m_leftViewImageName; }
  std::string getRightViewImageName() const { return m_rightViewImageName; }
  std::string getLeftDepthMapName() const { return m_leftDepthMapName; }
  std::string getRightDepthMapName() const { return m_rightDepthMapName; }
  std::string getOutputVirtualViewImageName() const { return m_outputVirtualViewImageName; }

  unsigned int m_depthType = 0;
  unsigned int m_sourceWidth = 0;
  unsigned int m_sourceHeight = 0;
  unsigned int m_totalNumberOfFrames = 0;
  unsigned int m_startFrame = 0;
  double m_leftNearestDepthValue = 0.0;
  double m_leftFarthestDepthValue = 0.0;
  double m_rightNearestDepthValue = 0.0;
  double m_rightFarthestDepthValue = 0.0;
  std::string m_cameraParameterFile;
  std::string m_leftCameraName;
  std::string m_virtualCameraName;
  std::string m_rightCameraName;
  std::string m_leftViewImageName;
  std::string m_rightViewImageName;
  std::string m_leftDepthMapName;
  std::string m_rightDepthMapName;
  std::string m_outputVirtualViewImageName;
  unsigned int m_colorSpace = 0;
  unsigned int m_precision = 0;
  unsigned int m_filter = 0;
  unsigned int m_synthesisMode = 0;
  unsigned int m_boundaryNoiseRemoval = 0;
  unsigned int m_viewBlending = 0;
  int m_splattingOption = 0;
  int m_boundaryGrowth = 0;
  int m_mergingOption = 0;
  int m_depthThreshold = 0;
  int m_holeCountThreshold = 0;
  int m_temporalImprovementOption = 0;
  int m_warpEnhancementOption = 0;
  int m_cleanNoiseOption = 0;

  CCameraParameters m_camera[3];

private:
  // Refuses values that no engine can work with; prints the reason. True when usable.
  bool xCheckValues() const;
  // Warns when the cameras are not rectified (rotations differ, or a vertical or depth
  // offset between the virtual camera and a reference camera) for the 1D engine.
  void xWarnIfNotRectified() const;
  // Reads one camera block; 1 found, 0 not found, -1 broken block.
  int xReadCamera(FILE* fp, const std::string& name, CCameraParameters* camera);
};
