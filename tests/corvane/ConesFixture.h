// The Middlebury Cones views im2, im4 and im6 as Corvane inputs: textures as 8-bit
// YUV 4:2:0 frames cropped to an even height, the disparity maps of im2 and im6 as
// depth levels, and cameras whose focal length and baselines reproduce the disparities.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <random>
#include <string>
#include <vector>

#include "CorvaneTestUtil.h"
#include "IYuv.h"

namespace corvane_test {

struct ConesData {
  static const int W = 450;
  static const int H = 374;  // 375 rows cropped to an even number
  // Depth level d stands for 1 / ((d / 255)(1/N - 1/F) + 1/F); with the cameras below a
  // level equals the Middlebury value (disparity x 4 between im2 and im6), so the
  // disparity towards im4 is level / 8.
  static constexpr double NEAREST = 100.0;
  static constexpr double FARTHEST = 1000.0;
  static constexpr double FOCAL = 1000.0;
  static constexpr double CX = 200.0;
  double baseline() const { return 255.0 / (8.0 * FOCAL * (1.0 / NEAREST - 1.0 / FARTHEST)); }
  // Principal-point shift that cancels the 1/F term of the disparity.
  double offset() const { return FOCAL * baseline() / FARTHEST; }

  std::vector<unsigned char> texture[3];  // im2, im4, im6 as 4:2:0 frames
  std::vector<unsigned char> depth[2];    // levels of im2 and im6 as 4:2:0 frames

  bool load() {
    const std::string dir = std::string(VENTRIX_TEST_DATA) + "/data/view-synthesis/middlebury2003-quartersize/cones/";
    const char* images[3] = {"im2.png", "im4.png", "im6.png"};
    for (int i = 0; i < 3; i++) {
      cv::Mat bgr = cv::imread(dir + images[i], cv::IMREAD_COLOR);
      if (bgr.empty() || bgr.cols != W || bgr.rows < H) return false;
      CIYuv<unsigned char> f(H, W, 420);
      if (!f.setFromBgrImage(bgr.rowRange(0, H).clone())) return false;
      texture[i].assign(f.getBuffer(), f.getBuffer() + f.getSize());
    }
    const char* disparities[2] = {"disp2.png", "disp6.png"};
    for (int i = 0; i < 2; i++) {
      cv::Mat d = cv::imread(dir + disparities[i], cv::IMREAD_GRAYSCALE);
      if (d.empty() || d.cols != W || d.rows < H) return false;
      CIYuv<unsigned char> f(H, W, 420);
      for (int y = 0; y < H; y++) {
        unsigned char* out = f.getPlane(0)[y];
        const unsigned char* in = d.ptr<unsigned char>(y);
        for (int x = 0; x < W; x++) out[x] = in[x];
        // Unknown disparities (0) take the background (smaller) of their known neighbours.
        for (int x = 0; x < W;) {
          if (out[x] != 0) {
            x++;
            continue;
          }
          int e = x;
          while (e < W && out[e] == 0) e++;
          const int left = x > 0 ? out[x - 1] : 256, right = e < W ? out[e] : 256;
          const int fill = std::min(left, right) == 256 ? 0 : std::min(left, right);
          for (int k = x; k < e; k++) out[k] = static_cast<unsigned char>(fill);
          x = e;
        }
      }
      depth[i].assign(f.getBuffer(), f.getBuffer() + f.getSize());
    }
    return true;
  }

  std::string cameraFile() const {
    const double b = baseline(), c = offset();
    return cameraBlock("left", FOCAL, CX, 180.0, 0.0) + cameraBlock("virtual", FOCAL, CX + c, 180.0, b) +
           cameraBlock("right", FOCAL, CX + 2 * c, 180.0, 2 * b);
  }

  // Writes the inputs (frames copies of the one scene; depth noise of +-noise levels
  // from the second frame on when asked) and the camera and parameter files.
  void writeInputs(const std::string& dir, int frames, int noise = 0) const {
    std::mt19937 rng(1234);
    std::vector<unsigned char> l, r, dl, dr;
    for (int n = 0; n < frames; n++) {
      l.insert(l.end(), texture[0].begin(), texture[0].end());
      r.insert(r.end(), texture[2].begin(), texture[2].end());
      for (int v = 0; v < 2; v++) {
        std::vector<unsigned char> d = depth[v];
        if (noise > 0 && n > 0) {
          for (int i = 0; i < W * H; i++) {
            const int k = static_cast<int>(rng() % (2 * noise + 1)) - noise;
            d[i] = static_cast<unsigned char>(std::min(255, std::max(0, d[i] + k)));
          }
        }
        (v == 0 ? dl : dr).insert((v == 0 ? dl : dr).end(), d.begin(), d.end());
      }
    }
    writeBytes(dir + "/left.yuv", l);
    writeBytes(dir + "/right.yuv", r);
    writeBytes(dir + "/left_depth.yuv", dl);
    writeBytes(dir + "/right_depth.yuv", dr);
    writeText(dir + "/cam.txt", cameraFile());
    writeText(dir + "/params.cfg", parameterFile(frames));
  }

  static std::string parameterFile(int frames) {
    return "DepthType 0\nSourceWidth 450\nSourceHeight 374\nTotalNumberOfFrames " + std::to_string(frames) +
           "\nStartFrame 0\n"
           "LeftNearestDepthValue 100.0\nLeftFarthestDepthValue 1000.0\n"
           "RightNearestDepthValue 100.0\nRightFarthestDepthValue 1000.0\n"
           "CameraParameterFile cam.txt\nLeftCameraName left\nVirtualCameraName virtual\nRightCameraName right\n"
           "LeftViewImageName left.yuv\nRightViewImageName right.yuv\n"
           "LeftDepthMapName left_depth.yuv\nRightDepthMapName right_depth.yuv\n"
           "OutputVirtualViewImageName out.yuv\n"
           "ColorSpace 0\nPrecision 2\nFilter 1\nSynthesisMode 1\nBoundaryNoiseRemoval 0\nViewBlending 0\n"
           "SplattingOption 2\nBoundaryGrowth 40\nMergingOption 2\nDepthThreshold 75\nHoleCountThreshold 30\n"
           "TemporalImprovementOption 1\nWarpEnhancementOption 1\nCleanNoiseOption 1\n";
  }

  // Luma PSNR of frame `frame` of dir/out.yuv against the real im4; -1 when missing.
  double lumaPsnr(const std::string& dir, int frame) const {
    const std::vector<unsigned char> out = readBytes(dir + "/out.yuv");
    const size_t size = texture[1].size();
    if (out.size() < (frame + 1) * size) return -1.0;
    return psnr(out.data() + frame * size, texture[1].data(), static_cast<size_t>(W) * H);
  }
};

}  // namespace corvane_test
