/*
 * Binds 32 keys to the public fields, fills them and then loads three cameras whose file and names
 * come from those same fields. The order in init matters: registration precedes both readers,
 * overrides follow the file, and cameras are read once their names are final. The rectification
 * warning needs the loaded cameras, and the range checks come last. Camera slots, name arrays and
 * the CameraIndex values share one order (left, virtual, right), so an index means the same view
 * throughout.
 */
#include "ParameterViewInterpolation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int CParameterViewInterpolation::registerConfigLines() {
  addConfigLine(new ConfigLineUInt("DepthType", &m_depthType, 0));
  addConfigLine(new ConfigLineUInt("SourceWidth", &m_sourceWidth, 1280));
  addConfigLine(new ConfigLineUInt("SourceHeight", &m_sourceHeight, 960));
  addConfigLine(new ConfigLineUInt("TotalNumberOfFrames", &m_totalNumberOfFrames, 300));
  addConfigLine(new ConfigLineUInt("StartFrame", &m_startFrame, 0));
  // The four depth defaults of 0.0 are refused later by xCheckValues, so a run has to supply these
  // values in the file or on the command line.
  addConfigLine(new ConfigLineDbl("LeftNearestDepthValue", &m_leftNearestDepthValue, 0.0));
  addConfigLine(new ConfigLineDbl("LeftFarthestDepthValue", &m_leftFarthestDepthValue, 0.0));
  addConfigLine(new ConfigLineDbl("RightNearestDepthValue", &m_rightNearestDepthValue, 0.0));
  addConfigLine(new ConfigLineDbl("RightFarthestDepthValue", &m_rightFarthestDepthValue, 0.0));
  addConfigLine(new ConfigLineStr("CameraParameterFile", &m_cameraParameterFile, "cam_param.txt"));
  addConfigLine(new ConfigLineStr("LeftCameraName", &m_leftCameraName, "param_dog38"));
  addConfigLine(new ConfigLineStr("VirtualCameraName", &m_virtualCameraName, "param_dog39"));
  addConfigLine(new ConfigLineStr("RightCameraName", &m_rightCameraName, "param_dog41"));
  addConfigLine(new ConfigLineStr("LeftViewImageName", &m_leftViewImageName, "dog038.yuv"));
  addConfigLine(new ConfigLineStr("RightViewImageName", &m_rightViewImageName, "dog041.yuv"));
  addConfigLine(new ConfigLineStr("LeftDepthMapName", &m_leftDepthMapName, "depth_dog038.yuv"));
  addConfigLine(new ConfigLineStr("RightDepthMapName", &m_rightDepthMapName, "depth_dog041.yuv"));
  addConfigLine(new ConfigLineStr("OutputVirtualViewImageName", &m_outputVirtualViewImageName, "dog_virtual039.yuv"));
  addConfigLine(new ConfigLineUInt("ColorSpace", &m_colorSpace, 0));
  addConfigLine(new ConfigLineUInt("Precision", &m_precision, 2));
  addConfigLine(new ConfigLineUInt("Filter", &m_filter, 1));
  addConfigLine(new ConfigLineUInt("SynthesisMode", &m_synthesisMode, 0));
  addConfigLine(new ConfigLineUInt("BoundaryNoiseRemoval", &m_boundaryNoiseRemoval, 0));
  addConfigLine(new ConfigLineUInt("ViewBlending", &m_viewBlending, 0));
  addConfigLine(new ConfigLineInt("SplattingOption", &m_splattingOption, 2));
  addConfigLine(new ConfigLineInt("BoundaryGrowth", &m_boundaryGrowth, 40));
  addConfigLine(new ConfigLineInt("MergingOption", &m_mergingOption, 2));
  addConfigLine(new ConfigLineInt("DepthThreshold", &m_depthThreshold, 75));
  addConfigLine(new ConfigLineInt("HoleCountThreshold", &m_holeCountThreshold, 30));
  addConfigLine(new ConfigLineInt("TemporalImprovementOption", &m_temporalImprovementOption, 1));
  addConfigLine(new ConfigLineInt("WarpEnhancementOption", &m_warpEnhancementOption, 1));
  addConfigLine(new ConfigLineInt("CleanNoiseOption", &m_cleanNoiseOption, 1));
  // Kept by hand: it must equal the number of addConfigLine calls above, and the table has room
  // for 255.
  return 32;
}

int CParameterViewInterpolation::init(int argc, char** argv) {
  if (argc < 2) return -1;
  registerConfigLines();
  if (readParameterFile(argv[1]) != 1) return -1;
  if (parseCommandLine(argc, argv) != 1) return -1;
  printConfigLines();
  // The values now sit in the member fields, so the lines that wrote them are no longer needed;
  // from here on a key look-up finds nothing.
  releaseConfigLines();
  if (readCameraParameterFile() != 1) return -1;
  // Mode 1 adds its own conditions. The rectification and depth warnings let the run go on, while
  // a non-zero ColorSpace ends it before the general checks.
  if (m_synthesisMode == 1) {
    xWarnIfNotRectified();
    if (m_depthType == 1) {
      std::printf(
          "Warning: The depth levels must be measured against the cameras. If the world coordinate system does not\n");
      std::printf("originate from the cameras, synthesis results may be incorrect.\n");
    }
    if (m_colorSpace != 0) {
      std::printf("Error: The input format must be in YUV 420 with 1D synthesis mode, for the time being.\n");
      std::printf("       Check ColorSpace.\n");
      return -1;
    }
  }
  if (!xCheckValues()) return -1;
  return 1;
}

namespace {

bool differs(double a, double b) {
  // The tolerance is relative for large values and absolute below 1: 1000 and 1000.0005 count as
  // equal (tolerance 0.001), 0 and 0.00001 as different (tolerance 0.000001). Numbers read from
  // text thus need not match to the last digit.
  return std::fabs(a - b) > 1e-6 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace

void CParameterViewInterpolation::xWarnIfNotRectified() const {
  // The 1D engine moves samples along their rows only: it needs cameras of one
  // orientation that differ by a horizontal shift.
  const char* const roles[3] = {"left", "virtual", "right"};
  const std::string names[3] = {m_leftCameraName, m_virtualCameraName, m_rightCameraName};
  // The step of 2 visits left (0) and right (2), comparing both with the virtual camera at index
  // 1.
  for (int i = 0; i < 3; i += 2) {
    const CCameraParameters &a = m_camera[CENTERVIEW], &b = m_camera[i];
    bool rotation = false;
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) rotation = rotation || differs(a.m_rotation[r][c], b.m_rotation[r][c]);
    }
    // Null marks a condition that holds, so one camera can give up to three warnings.
    // Translation[0] is not compared, because a horizontal shift is what the 1D engine expects.
    const char* what[3] = {rotation ? "their rotations differ" : nullptr,
                           differs(a.m_translation[1], b.m_translation[1]) ? "one is above the other" : nullptr,
                           differs(a.m_translation[2], b.m_translation[2]) ? "one is in front of the other" : nullptr};
    for (const char* w : what) {
      if (!w) continue;
      std::printf(
          "Warning: SynthesisMode 1 (the 1D engine) needs rectified cameras, but the %s camera \"%s\" and the "
          "virtual camera \"%s\" are not: %s; the synthesised view will be wrong (SynthesisMode 0 handles such "
          "cameras)\n",
          roles[i], names[i].c_str(), names[CENTERVIEW].c_str(), w);
    }
  }
}

bool CParameterViewInterpolation::xCheckValues() const {
  // Failures are collected rather than returned at once, so one run reports bad sizes, depth
  // ranges and growth together.
  bool ok = true;
  if (m_sourceWidth == 0 || m_sourceHeight == 0 || m_sourceWidth > MAX_FRAME_DIMENSION ||
      m_sourceHeight > MAX_FRAME_DIMENSION) {
    std::printf("Error: SourceWidth and SourceHeight must be between 1 and %u.\n", MAX_FRAME_DIMENSION);
    // The evenness test is skipped for a size already out of range. Evenness matters because 4:2:0
    // chroma planes have half the width and height.
    ok = false;
  } else if ((m_sourceWidth & 1) || (m_sourceHeight & 1)) {
    std::printf("Error: SourceWidth and SourceHeight must be even for YUV 420 frames.\n");
    ok = false;
  }
  const struct {
    const char* view;
    double nearest, farthest;
  } ranges[2] = {{"Left", m_leftNearestDepthValue, m_leftFarthestDepthValue},
                 {"Right", m_rightNearestDepthValue, m_rightFarthestDepthValue}};
  for (const auto& r : ranges) {
    // Level d stands for 1 / ((d/255)(1/N - 1/F) + 1/F): N and F must be non-zero,
    // different, and of one sign so that no level maps to an infinite distance.
    if (r.nearest == 0.0 || r.farthest == 0.0 || r.nearest == r.farthest || (r.nearest > 0.0) != (r.farthest > 0.0)) {
      std::printf("Error: %sNearestDepthValue and %sFarthestDepthValue must be non-zero, different and of one sign.\n",
                  r.view, r.view);
      ok = false;
    }
  }
  if (m_boundaryGrowth < 0) {
    std::printf("Error: BoundaryGrowth must not be negative.\n");
    ok = false;
  }
  return ok;
}

namespace {

// Reads the next white-space-separated token of any length; false at the end of the file.
bool readToken(FILE* fp, std::string* token) {
  token->clear();
  int c;
  // The loop stops with the first character of the token already in c, so the next loop must store
  // c before reading on. A token that ends at the end of the file is still returned.
  while ((c = std::fgetc(fp)) != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
  }
  while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
    token->push_back(static_cast<char>(c));
    c = std::fgetc(fp);
  }
  return !token->empty();
}

bool readNumber(FILE* fp, double* value) {
  // The "%lf" conversion also accepts "nan" and "inf", hence the finiteness test.
  return std::fscanf(fp, "%lf", value) == 1 && std::isfinite(*value);
}

}  // namespace

int CParameterViewInterpolation::xReadCamera(FILE* fp, const std::string& name, CCameraParameters* camera) {
  bool found = false;
  std::string token;
  while (readToken(fp, &token)) {
    // Whole tokens are compared, so "param_dog3" does not match "param_dog38".
    if (token != name) continue;
    found = true;
    double dummy;
    bool ok = true;
    // A block holds 23 numbers after the name: 9 intrinsic values by rows (i = 5 goes to [1][2]),
    // 2 that are read just to step over them, and 3 rows of three rotation values and one
    // translation. The ok flag stops all loops at the first bad number, leaving the camera partly
    // filled.
    for (int i = 0; i < 9 && ok; i++) ok = readNumber(fp, &camera->m_intrinsic[i / 3][i % 3]);
    for (int i = 0; i < 2 && ok; i++) ok = readNumber(fp, &dummy);
    for (int r = 0; r < 3 && ok; r++) {
      for (int c = 0; c < 3 && ok; c++) ok = readNumber(fp, &camera->m_rotation[r][c]);
      if (ok) ok = readNumber(fp, &camera->m_translation[r]);
    }
    if (!ok) return -1;
  }
  // The scan does not stop at a match: a later block of the same name overwrites the earlier one,
  // and a broken one fails the read.
  return found ? 1 : 0;
}

int CParameterViewInterpolation::readCameraParameterFile() {
  FILE* fp = std::fopen(m_cameraParameterFile.c_str(), "r");
  if (!fp) {
    std::fprintf(stderr, "Can't open camera parameter file: %s\n", m_cameraParameterFile.c_str());
    return 0;
  }
  const std::string names[3] = {m_leftCameraName, m_virtualCameraName, m_rightCameraName};
  for (int i = 0; i < 3; i++) {
    // The previous scan ran to the end of the file. Rewinding lets the blocks stand in any order
    // and also clears the end-of-file state.
    if (std::fseek(fp, 0, SEEK_SET) != 0) {
      std::fclose(fp);
      return 0;
    }
    const int result = xReadCamera(fp, names[i], &m_camera[i]);
    if (result == 0) {
      std::printf("Camera \"%s\" is not found in the camera parameter file.\n", names[i].c_str());
      std::fclose(fp);
      return 0;
    }
    if (result < 0) {
      std::printf("Camera \"%s\": fewer than 23 numbers in its block of the camera parameter file.\n",
                  names[i].c_str());
      std::fclose(fp);
      return 0;
    }
  }
  std::fclose(fp);
  return 1;
}
