// The synthesis controller: builds the engine chosen by SynthesisMode, owns the
// frames that carry the depth maps and reference views into it and runs one
// synthesis step per frame.
#pragma once

#include <cstdint>
#include <memory>

#include "BoundaryNoiseRemoval.h"
#include "IYuv.h"
#include "ParameterViewInterpolation.h"
#include "ViewInterpolation1DMode.h"
#include "ViewInterpolationGeneral.h"

class CViewInterpolation {
public:
  typedef CIYuv<unsigned char> Frame;

  CViewInterpolation() = default;
  virtual ~CViewInterpolation() = default;
  CViewInterpolation(const CViewInterpolation&) = delete;
  CViewInterpolation& operator=(const CViewInterpolation&) = delete;

  // Bytes a run with these parameters allocates: engine, frames (with the output frame)
  // and boundary noise removal; what the general engine's OpenCV calls take for their
  // own work is estimated.
  static uint64_t memoryNeeded(const CParameterViewInterpolation& params);
  // Builds the engine and the frames; false (with a message for an allocation that
  // fails) when they cannot be set up.
  bool init(const CParameterViewInterpolation& params);
  // Converts a 4:2:0 input view into the working form of the engine.
  bool setReferenceView(bool isLeft, const Frame& frame);
  // One synthesis step into the 4:2:0 output frame; false for an unknown mode.
  bool synthesize(Frame& output);

  void setFrameNumber(int n) { m_frameNumber = n; }
  Frame* getDepthBuffer(bool isLeft) { return isLeft ? m_depthLeft.get() : m_depthRight.get(); }
  CViewInterpolation1DMode* getEngine1D() { return m_engine1D.get(); }
  CViewInterpolationGeneral* getEngineGeneral() { return m_engineGeneral.get(); }

private:
  // The 1D engine's settings from the parameters (warn: about an unsupported Precision).
  static CViewInterpolation1DMode::Settings xSettings1D(const CParameterViewInterpolation& p, bool warn);
  bool xInit(const CParameterViewInterpolation& p);
  bool xSynthesizeGeneral(Frame& output);
  bool xSynthesize1D(Frame& output);

  unsigned int m_mode = 0;
  unsigned int m_boundaryNoiseRemoval = 0;
  unsigned int m_colorSpace = 0;
  unsigned int m_viewBlending = 0;
  int m_frameNumber = 0;
  int m_width = 0;
  int m_height = 0;
  int m_workWidth = 0;

  std::unique_ptr<CViewInterpolation1DMode> m_engine1D;
  std::unique_ptr<CViewInterpolationGeneral> m_engineGeneral;
  std::unique_ptr<CBoundaryNoiseRemoval> m_boundaryNoise;
  std::unique_ptr<Frame> m_depthLeft, m_depthRight;
  std::unique_ptr<Frame> m_workLeft, m_workRight;
  // Conversion frames; null when Precision is 1 (the working frames serve).
  std::unique_ptr<Frame> m_convLeft, m_convRight;
};
