/*
 * Sets up one of two synthesis engines from the parameters and drives it frame by frame. init must
 * succeed first; for each frame the caller then fills the two depth buffers, passes both views to
 * setReferenceView and calls synthesize. The views are converted to 4:4:4 working frames, which
 * only the general engine's path widens in advance. The engine reads those frames and the depth
 * maps and writes the output, and boundary noise removal, when enabled, runs afterwards on the
 * engine and that output.
 */
#include "ViewInterpolation.h"

#include <cstdio>
#include <new>

// Shared by memoryNeeded and xInit, so that the estimate and the real allocation start from the
// same settings; only xInit asks for the warning. The focal length is taken from the left camera
// alone.
CViewInterpolation1DMode::Settings CViewInterpolation::xSettings1D(const CParameterViewInterpolation& p, bool warn) {
  const CCameraParameters& camL = p.m_camera[CParameterViewInterpolation::LEFTVIEW];
  const CCameraParameters& camV = p.m_camera[CParameterViewInterpolation::CENTERVIEW];
  const CCameraParameters& camR = p.m_camera[CParameterViewInterpolation::RIGHTVIEW];
  CViewInterpolation1DMode::Settings s;
  s.width = static_cast<int>(p.m_sourceWidth);
  s.height = static_cast<int>(p.m_sourceHeight);
  s.focalLength = camL.m_intrinsic[0][0];
  // Centre minus reference, so views on opposite sides get opposite signs: cameras at 0, 5 and 10
  // give 5 and -5. The engine's disparities keep the sign, while its blend weights use the
  // magnitudes.
  s.baseline[0] = camV.m_translation[0] - camL.m_translation[0];
  s.baseline[1] = camV.m_translation[0] - camR.m_translation[0];
  // Same order of subtraction as the baselines, because the engine subtracts this offset from
  // focalLength x baseline / z.
  s.principalPointOffset[0] = camV.m_intrinsic[0][2] - camL.m_intrinsic[0][2];
  s.principalPointOffset[1] = camV.m_intrinsic[0][2] - camR.m_intrinsic[0][2];
  s.nearestDepth[0] = p.m_leftNearestDepthValue;
  s.farthestDepth[0] = p.m_leftFarthestDepthValue;
  s.nearestDepth[1] = p.m_rightNearestDepthValue;
  s.farthestDepth[1] = p.m_rightFarthestDepthValue;
  // Precision is the product of the two factors, each of which the engine limits to 2, so 4 is
  // split as 2 x 2. subPelFactor widens the reference rows themselves; upsampleFactor makes only
  // the warped rows finer.
  switch (p.m_precision) {
    case 1:
      s.upsampleFactor = 1, s.subPelFactor = 1;
      break;
    case 2:
      s.upsampleFactor = 2, s.subPelFactor = 1;
      break;
    case 4:
      s.upsampleFactor = 2, s.subPelFactor = 2;
      break;
    default:
      if (warn) std::printf("Warning: the precision is not supported yet: %d\n", static_cast<int>(p.m_precision));
      s.upsampleFactor = 1, s.subPelFactor = 1;
      break;
  }
  s.splattingOption = p.m_splattingOption;
  s.boundaryGrowth = p.m_boundaryGrowth;
  s.mergingOption = p.m_mergingOption;
  s.depthThreshold = p.m_depthThreshold;
  s.holeCountThreshold = p.m_holeCountThreshold;
  s.temporalImprovementOption = p.m_temporalImprovementOption;
  s.warpEnhancementOption = p.m_warpEnhancementOption;
  s.cleanNoiseOption = p.m_cleanNoiseOption;
  return s;
}

// Must be kept in step with the allocations in xInit. For the general engine at precision 2 the
// frames alone come to 4.5 + 12 + 6 = 22.5 bytes per pixel: depth and output, widened working
// frames, conversion frames.
uint64_t CViewInterpolation::memoryNeeded(const CParameterViewInterpolation& p) {
  // Widened to 64 bits before multiplying, so large frame sizes do not wrap.
  const uint64_t w = p.m_sourceWidth, h = p.m_sourceHeight, size = w * h;
  const bool noiseRemoval = p.m_boundaryNoiseRemoval != 0;
  // The depth frames, the output frame (4:2:0) and the two working frames (4:4:4).
  uint64_t n = 2 * (size * 3 / 2) + size * 3 / 2;
  if (p.m_synthesisMode != 0) {
    const CViewInterpolation1DMode::Settings s = xSettings1D(p, false);
    n += 2 * 3 * size + CViewInterpolation1DMode::memoryNeeded(s, noiseRemoval);
    if (noiseRemoval)
      n += CBoundaryNoiseRemoval::memoryNeeded(s.width, s.height, s.subPelFactor * s.upsampleFactor, false);
  } else {
    // Any other precision is counted as 1.
    const uint64_t precision = p.m_precision == 2 || p.m_precision == 4 ? p.m_precision : 1;
    // The conversion frames exist only when the working frames are wider than the input.
    n += 2 * 3 * size * precision + (precision != 1 ? 2 * 3 * size : 0);
    n += CViewInterpolationGeneral::memoryNeeded(static_cast<int>(w), static_cast<int>(h), noiseRemoval);
    if (noiseRemoval) n += CBoundaryNoiseRemoval::memoryNeeded(static_cast<int>(w), static_cast<int>(h), 1, true);
  }
  return n;
}

namespace {

void reportNoMemory(const CParameterViewInterpolation& p) {
  std::printf("Error: out of memory while setting up the synthesis of %ux%u frames\n", p.m_sourceWidth,
              p.m_sourceHeight);
}

}  // namespace

// Memory can run out as std::bad_alloc or, inside OpenCV, as a cv::Exception with StsNoMem; both
// give the same message. Other exception types pass through. After false, members built before the
// failure remain, so the object must not be used for synthesis.
bool CViewInterpolation::init(const CParameterViewInterpolation& p) {
  // An allocation that fails is reported and refused, never thrown on.
  try {
    return xInit(p);
  } catch (const std::bad_alloc&) {
    reportNoMemory(p);
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) {
      reportNoMemory(p);
    } else {
      std::printf("Error: OpenCV failed while setting up the synthesis: %s\n", e.what());
    }
  }
  return false;
}

// Builds the engine first, since it settles m_workWidth, which the frames below are sized by.
bool CViewInterpolation::xInit(const CParameterViewInterpolation& p) {
  m_mode = p.m_synthesisMode;
  m_boundaryNoiseRemoval = p.m_boundaryNoiseRemoval;
  m_colorSpace = p.m_colorSpace;
  m_viewBlending = p.m_viewBlending;
  m_width = static_cast<int>(p.m_sourceWidth);
  m_height = static_cast<int>(p.m_sourceHeight);
  m_workWidth = m_width;
  const CCameraParameters& camL = p.m_camera[CParameterViewInterpolation::LEFTVIEW];
  const CCameraParameters& camV = p.m_camera[CParameterViewInterpolation::CENTERVIEW];
  const CCameraParameters& camR = p.m_camera[CParameterViewInterpolation::RIGHTVIEW];

  if (m_mode != 0) {
    m_engine1D.reset(new CViewInterpolation1DMode());
    m_engine1D->setSettings(xSettings1D(p, true));
    // Has to come before allocateBuffers: without it the engine may hold just a ring of warped
    // rows, whereas noise removal runs after the whole frame is done and needs all of them.
    m_engine1D->setKeepWarpedViews(m_boundaryNoiseRemoval != 0);
    // The engine catches std::bad_alloc itself and returns nonzero, so the handler in init does
    // not see it.
    if (m_engine1D->allocateBuffers() != 0) {
      reportNoMemory(p);
      return false;
    }
  } else {
    m_engineGeneral.reset(
        new CViewInterpolationGeneral(m_width, m_height, static_cast<int>(p.m_depthType),
                                      static_cast<int>(p.m_colorSpace), static_cast<int>(p.m_precision),
                                      static_cast<int>(p.m_viewBlending), static_cast<int>(p.m_boundaryNoiseRemoval)));
    // The cameras are passed as left, right, centre, with the target view last.
    if (!m_engineGeneral->initPair(m_width, m_height, static_cast<int>(p.m_precision), static_cast<int>(p.m_depthType),
                                   p.m_leftNearestDepthValue, p.m_leftFarthestDepthValue, p.m_rightNearestDepthValue,
                                   p.m_rightFarthestDepthValue, camL, camR, camV)) {
      return false;
    }
    // Precision is 1, 2 or 4 here: the general engine fetches texture from views
    // widened that many times. (The 1D engine widens the views itself.)
    m_workWidth = m_width * static_cast<int>(p.m_precision);
  }

  if (m_boundaryNoiseRemoval != 0 && m_mode == 1 && p.m_splattingOption != 1) {
    std::printf("\nWarning: When you use 1D Mode, 'Boundary Noise Removal' mode supports only \n");
    std::printf("         only 'SplattingOption = 1'.\n");
    std::printf("         Hence, 'SplattingOption' is changed to '1'.\n\n");
    // Changing the option after allocateBuffers works because option 1 on its own needs no edge
    // labels, so no further buffer is required.
    m_engine1D->setSplattingOption(1);
  }
  m_boundaryNoise.reset(new CBoundaryNoiseRemoval());
  m_boundaryNoise->setViewBlending(static_cast<int>(m_viewBlending));
  m_boundaryNoise->setColorSpace(static_cast<int>(m_colorSpace));

  m_depthLeft.reset(new Frame(m_height, m_width, 420));
  m_depthRight.reset(new Frame(m_height, m_width, 420));
  // 4:4:4 gives three full-size planes; the 1D engine finds them at multiples of width x height in
  // a single buffer.
  m_workLeft.reset(new Frame(m_height, m_workWidth, 444));
  m_workRight.reset(new Frame(m_height, m_workWidth, 444));
  if (m_workWidth != m_width) {
    m_convLeft.reset(new Frame(m_height, m_width, 444));
    m_convRight.reset(new Frame(m_height, m_width, 444));
  }
  bool allocated = true;
  // A frame without a buffer is detected here and does not depend on an exception.
  for (Frame* f : {m_depthLeft.get(), m_depthRight.get(), m_workLeft.get(), m_workRight.get()}) {
    allocated = allocated && f->hasBuffer();
  }
  // Both conversion frames are created together, so testing one pointer is enough.
  if (m_convLeft) allocated = allocated && m_convLeft->hasBuffer() && m_convRight->hasBuffer();
  if (!allocated) {
    reportNoMemory(p);
    return false;
  }

  // Factor 1 leaves the views at input width, because the 1D engine does its own widening.
  if (m_mode != 0) {
    m_workLeft->setUpsamplingFilter(0, 1);
    m_workRight->setUpsamplingFilter(0, 1);
  } else if (!m_workLeft->setUpsamplingFilter(p.m_filter, p.m_precision) ||
             !m_workRight->setUpsamplingFilter(p.m_filter, p.m_precision)) {
    return false;
  }
  return true;
}

// Call it for both views before each synthesize. Returns false before init has created the frames,
// or when conversion or widening fails.
bool CViewInterpolation::setReferenceView(bool isLeft, const Frame& frame) {
  Frame* work = isLeft ? m_workLeft.get() : m_workRight.get();
  Frame* conv = isLeft ? m_convLeft.get() : m_convRight.get();
  if (!work) return false;
  // Without a conversion frame the view is converted straight into the working frame, which is
  // then both source and destination of upsampleFrom.
  if (!conv) conv = work;
  // Any nonzero colour space selects BGR planes, zero keeps YUV.
  const bool converted = m_colorSpace != 0 ? conv->setFromYuvAsBgr(frame) : conv->setFromYuvAs444(frame);
  if (!converted) return false;
  return work->upsampleFrom(*conv);
}

bool CViewInterpolation::synthesize(Frame& output) {
  if (m_mode == 0) return xSynthesizeGeneral(output);
  if (m_mode == 1) return xSynthesize1D(output);
  // init builds the 1D engine for every nonzero mode, but only mode 1 is run.
  return false;
}

bool CViewInterpolation::xSynthesizeGeneral(Frame& output) {
  if (!m_engineGeneral || output.getWidth() != m_width || output.getHeight() != m_height) return false;
  const unsigned char* const* left[3] = {m_workLeft->getPlane(0), m_workLeft->getPlane(1), m_workLeft->getPlane(2)};
  const unsigned char* const* right[3] = {m_workRight->getPlane(0), m_workRight->getPlane(1), m_workRight->getPlane(2)};
  // Only plane 0 of the 4:2:0 depth frames carries depth.
  m_engineGeneral->synthesizeFrame(left, right, m_depthLeft->getPlane(0), m_depthRight->getPlane(0), output);
  if (m_boundaryNoiseRemoval != 0) m_boundaryNoise->runGeneral(*m_engineGeneral, output);
  return true;
}

bool CViewInterpolation::xSynthesize1D(Frame& output) {
  // The sampling is checked here because the 1D engine writes luma and then two quarter-size
  // chroma planes at fixed offsets in one buffer.
  if (!m_engine1D || output.getWidth() != m_width || output.getHeight() != m_height || output.getSampling() != 420) {
    return false;
  }
  // Must precede synthesizeFrame: temporal smoothing is skipped for frame 0, which has no previous
  // frame to compare with.
  m_engine1D->setFrameNumber(m_frameNumber);
  // With temporalImprovementOption 1 the engine smooths the depth buffers in place, so they need
  // fresh depth for each frame.
  m_engine1D->synthesizeFrame(m_workLeft->getBuffer(), m_workRight->getBuffer(), m_depthLeft->getBuffer(),
                              m_depthRight->getBuffer(), output.getBuffer());
  if (m_boundaryNoiseRemoval != 0) m_boundaryNoise->run1D(*m_engine1D, output);
  return true;
}
