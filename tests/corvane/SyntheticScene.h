// A small synthetic scene for Corvane runs: a textured background plane whose depth
// level rises row by row, with a near square and a farther bar before it that move from
// frame to frame. The left and right views are rendered from the layers as seen from
// cameras left and right of the virtual one (disparity level / 8 towards the virtual
// camera, as in the Cones set-up), so occlusions and disocclusions are real ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "CorvaneTestUtil.h"

namespace corvane_test {

class SyntheticScene {
public:
  static const int W = 160;
  static const int H = 96;
  static constexpr double NEAREST = 100.0;
  static constexpr double FARTHEST = 1000.0;
  static constexpr double FOCAL = 1000.0;

  static double baseline() { return 255.0 / (8.0 * FOCAL * (1.0 / NEAREST - 1.0 / FARTHEST)); }

  // Rectified cameras (left, virtual, right) for both engines, and a second virtual
  // camera "quarter" a quarter of the way from the left to the right camera.
  static std::string rectifiedCameras() {
    const double b = baseline(), c = FOCAL * b / FARTHEST;
    return cameraBlock("left", FOCAL, 80.0, 48.0, 0.0) + cameraBlock("virtual", FOCAL, 80.0 + c, 48.0, b) +
           cameraBlock("right", FOCAL, 80.0 + 2 * c, 48.0, 2 * b) +
           cameraBlock("quarter", FOCAL, 80.0 + c / 2, 48.0, b / 2);
  }

  // Converging cameras turned towards the scene, with vertical and depth offsets (the
  // general engine's homographies then vary in all their terms).
  static std::string convergingCameras() {
    const double b = baseline();
    return turnedCamera("left", 0.02, -b, 0.3, 0.5) + turnedCamera("virtual", 0.0, 0.0, 0.0, 0.0) +
           turnedCamera("right", -0.03, b, -0.2, -0.4);
  }

  // Writes FRAMES frames of the four inputs into dir.
  static void writeInputs(const std::string& dir, int frames) {
    std::vector<unsigned char> view[2], depth[2];
    for (int n = 0; n < frames; n++) {
      for (int v = 0; v < 2; v++) render(n, v == 0 ? -1 : 1, &view[v], &depth[v]);
    }
    writeBytes(dir + "/left.yuv", view[0]);
    writeBytes(dir + "/right.yuv", view[1]);
    writeBytes(dir + "/left_depth.yuv", depth[0]);
    writeBytes(dir + "/right_depth.yuv", depth[1]);
  }

  static std::string parameterFile(int frames) {
    return "SourceWidth " + std::to_string(W) + "\nSourceHeight " + std::to_string(H) + "\nTotalNumberOfFrames " +
           std::to_string(frames) +
           "\nLeftNearestDepthValue 100\nLeftFarthestDepthValue 1000\n"
           "RightNearestDepthValue 100\nRightFarthestDepthValue 1000\n"
           "CameraParameterFile cam.txt\nLeftCameraName left\nVirtualCameraName virtual\nRightCameraName right\n"
           "LeftViewImageName left.yuv\nRightViewImageName right.yuv\n"
           "LeftDepthMapName left_depth.yuv\nRightDepthMapName right_depth.yuv\n"
           "OutputVirtualViewImageName out.yuv\n";
  }

private:
  static std::string turnedCamera(const std::string& name, double yaw, double tx, double ty, double tz) {
    std::ostringstream s;
    s.precision(17);
    const double c = std::cos(yaw), si = std::sin(yaw);
    s << name << "\n"
      << FOCAL << " 0 80\n0 " << FOCAL << " 48\n0 0 1\n0\n0\n"
      << c << " 0 " << si << " " << tx << "\n0 1 0 " << ty << "\n"
      << -si << " 0 " << c << " " << tz << "\n\n";
    return s.str();
  }

  static unsigned hash(unsigned x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
  }

  // Layer 0 background, 1 bar, 2 square: the layer's depth level in row Y, and whether
  // it covers column X of the virtual view in frame n.
  static int layerLevel(int layer, int Y) { return layer == 0 ? 30 + Y / 3 : (layer == 1 ? 140 : 230); }
  static bool covers(int layer, int n, int X, int Y) {
    switch (layer) {
      case 0:
        return true;
      case 1:
        return X >= 20 + 2 * n && X < 44 + 2 * n && Y >= 10 && Y < 90;
      default:
        return X >= 90 - 3 * n && X < 130 - 3 * n && Y >= 30 && Y < 70;
    }
  }

  static void sample(int layer, int X, int Y, unsigned char out[3]) {
    const unsigned h = hash(static_cast<unsigned>((X + 1000) * 7919 + Y * 104729 + layer * 15485863));
    switch (layer) {
      case 0:
        out[0] = static_cast<unsigned char>(60 + ((X / 6 + Y / 6) & 1) * 80 + (h & 15));
        out[1] = static_cast<unsigned char>(100 + (X & 31));
        out[2] = static_cast<unsigned char>(150 - (Y & 31));
        break;
      case 1:
        out[0] = static_cast<unsigned char>(200 + (h & 31));
        out[1] = 90;
        out[2] = static_cast<unsigned char>(160 + (h >> 8 & 7));
        break;
      default:
        out[0] = static_cast<unsigned char>(30 + ((X + Y) & 7) * 12 + (h & 7));
        out[1] = static_cast<unsigned char>(170 + (h >> 4 & 15));
        out[2] = 70;
        break;
    }
  }

  // View of the camera on side `side` (-1 left, +1 right): pixel x sees virtual column
  // x + side x level / 8 of the nearest layer there.
  static void render(int n, int side, std::vector<unsigned char>* view, std::vector<unsigned char>* depth) {
    const size_t base = view->size();
    view->resize(base + W * H * 3 / 2);
    depth->resize(base + W * H * 3 / 2, 128);
    unsigned char* Y = view->data() + base;
    unsigned char* U = Y + W * H;
    unsigned char* V = U + W * H / 4;
    unsigned char* D = depth->data() + base;
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        int bestLayer = 0, bestX = x;
        for (int layer = 1; layer < 3; layer++) {
          const int X = x + side * layerLevel(layer, y) / 8;
          if (covers(layer, n, X, y)) bestLayer = layer, bestX = X;
        }
        if (bestLayer == 0) bestX = x + side * layerLevel(0, y) / 8;
        const int bestLevel = layerLevel(bestLayer, y);
        unsigned char s[3];
        sample(bestLayer, bestX, y, s);
        Y[y * W + x] = s[0];
        if (!(x & 1) && !(y & 1)) {
          U[(y / 2) * (W / 2) + x / 2] = s[1];
          V[(y / 2) * (W / 2) + x / 2] = s[2];
        }
        D[y * W + x] = static_cast<unsigned char>(bestLevel);
      }
    }
  }
};

}  // namespace corvane_test
