/*
 * Cleans the two warped views of a synthesis engine and blends them into one frame, working on its
 * own copies of their samples, depth and holes. runGeneral and run1D are the entry points: they
 * load both views and mark their common holes before any sample changes. Then, one view after the
 * other, they estimate the depth step and call xReplaceAndFill, which chains the mask steps,
 * borrows samples from the other view and fills the rest. The mask planes and m_depthStep are
 * shared by both passes, so the order of calls matters.
 */
#include "BoundaryNoiseRemoval.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "UpsampleFilters.h"
#include "ViewInterpolation1DMode.h"
#include "ViewInterpolationGeneral.h"

namespace {

inline unsigned char clipToByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<unsigned char>(static_cast<int>(v));
}

}  // namespace

// The 16 bytes per plane sample are nine one-byte planes, two views of three bytes and one mask
// byte: 9 + 6 + 1. The general case adds one three-byte image, the 1D case an upper bound for its
// three row buffers.
uint64_t CBoundaryNoiseRemoval::memoryNeeded(int width, int height, int factor, bool general) {
  const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0, h = height > 0 ? static_cast<uint64_t>(height) : 0;
  const uint64_t n = w * h * static_cast<uint64_t>(factor > 0 ? factor : 1);
  // Nine planes, the two views being cleaned, the fill mask; the blended image or rows.
  return 16 * n + (general ? 3 * w * h : 3 * w * static_cast<uint64_t>(factor));
}

void CBoundaryNoiseRemoval::setSize(int width, int height, int factor) {
  m_width = width;
  m_height = height;
  m_factor = factor;
}

// setSize() must come first, as the plane size is taken from it. The nine planes are sized
// together, so the size of one stands for the others; when it is unchanged, the old contents stay
// until the steps overwrite them.
void CBoundaryNoiseRemoval::allocateImages() {
  const size_t n = static_cast<size_t>(planeWidth()) * m_height;
  if (m_holeBoundary.size() == n) return;
  for (auto* p : {&m_holeBoundary, &m_backgroundBoundary, &m_similarRegion, &m_replace, &m_commonHoles, &m_depth[0],
                  &m_depth[1], &m_holes[0], &m_holes[1]}) {
    p->assign(n, 0);
  }
}

void CBoundaryNoiseRemoval::set1DGeometry(double focalLength, const double baseline[2], const double offset[2],
                                          const double nearest[2], const double farthest[2]) {
  m_focalLength = focalLength;
  for (int v = 0; v < 2; v++) {
    m_baseline[v] = baseline[v];
    m_offset[v] = offset[v];
    m_nearest[v] = nearest[v];
    m_farthest[v] = farthest[v];
  }
}

namespace {

// Mean length, in levels, of the runs of levels over which the position moves by less
// than 3 samples.
template <typename Position>
int depthStepOf(Position p, double reference) {
  // A new run starts when the position is 3 or more away from where the current run began. The run
  // lengths add up to the last level reached, so the result is that level divided by the number of
  // runs. A position moving 1 sample per level from 0 ends its runs at 3, 6, ... 255 and gives 255
  // / 85 = 3; one that hardly moves gives a single run and 255.
  double r = reference;
  int s = 0, sum = 0, count = 0, d = 1, e = 1;
  do {
    for (;;) {
      d++;
      if (d > 255) break;
      e = d;
      if (std::fabs(p(d) - r) >= 3.0) break;
    }
    count++;
    sum += std::abs(e - s);
    s = e;
    r = p(e);
    d++;
  } while (d <= 255);
  // The outer loop runs at least once, so count cannot be 0 here.
  return sum / count;
}

}  // namespace

// Reads hInv[0] to hInv[255], so the array must hold 256 matrices. The position followed is the x
// to which a level's matrix sends pixel (0, 0): the top of its third column divided by the bottom.
void CBoundaryNoiseRemoval::estimateDepthStepHomography(const cv::Matx33d* hInv) {
  const double f = m_factor;
  auto p = [hInv, f](int d) {
    const cv::Matx33d& h = hInv[d];
    return static_cast<double>(static_cast<float>(f * h(0, 2) / h(2, 2) + 0.5));
  };
  m_depthStep = depthStepOf(p, p(0));
}

// The level is linear in 1/z, with 255 at the nearest depth and 0 at the farthest. The position is
// the disparity less the view's offset: focal length 1000, baseline 5 and z 40.7 give 1000 * 5 /
// 40 = 125 before the offset.
double CBoundaryNoiseRemoval::xPosition1D(int view, int level) const {
  const double n = m_nearest[view], f = m_farthest[view];
  const double z = 1.0 / ((level / 255.0) * (1.0 / n - 1.0 / f) + 1.0 / f);
  // The distance is taken in whole units; one below 1 keeps its fraction.
  const double zt = std::trunc(z) != 0.0 ? std::trunc(z) : z;
  return m_focalLength * m_baseline[view] / zt - m_offset[view];
}

// The first run is measured from position 0, not from the position of level 0 as in the homography
// variant.
void CBoundaryNoiseRemoval::estimateDepthStep1D(int view) {
  m_depthStep = depthStepOf([this, view](int d) { return xPosition1D(view, d); }, 0.0);
}

void CBoundaryNoiseRemoval::markHoleBoundary(const unsigned char* holes, unsigned char* out) const {
  const int w = planeWidth(), h = m_height;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const size_t i = static_cast<size_t>(y) * w + x;
      bool edge = false;
      if (holes[i] == 255) {
        // The margins are one wider than the array bounds need: a side neighbour in the outermost
        // column, or an upper or lower one in the outermost row, does not count. A hole at x = 1
        // is therefore not made an edge by a valid sample at x = 0.
        edge = (x >= 2 && holes[i - 1] != 255) || (x <= w - 3 && holes[i + 1] != 255) ||
               (y >= 2 && holes[i - w] != 255) || (y <= h - 3 && holes[i + w] != 255);
      }
      out[i] = edge ? 255 : 0;
    }
  }
}

// Scans each row for hole runs and compares the depth on their two sides. With a hole at 10 to 15,
// k is 16, a is depth[9] and b is depth[17]; for a = 40, b = 90 and a depth step of 5 the left
// side is the background and sample 10 is marked. With the depths swapped, sample 16 is marked,
// which lies just outside the hole. Runs of 3 samples or fewer leave no mark.
void CBoundaryNoiseRemoval::detectBackgroundBoundary(const unsigned char* holeBoundary, const unsigned char* depth,
                                                     const unsigned char* holes, unsigned char* out) const {
  const int w = planeWidth();
  std::memset(out, 0, static_cast<size_t>(w) * m_height);
  for (int y = 0; y < m_height; y++) {
    const size_t row = static_cast<size_t>(y) * w;
    for (int x = 0; x < w;) {
      if (x < 1 || x > w - 2 || holeBoundary[row + x] != 255) {
        x++;
        continue;
      }
      int k = x;
      while (k < w && holes[row + k] == 255) k++;
      // A run that reaches the end of its row has no background sample after it.
      if (k >= w) break;
      const int a = depth[row + x - 1];
      // b is read one sample beyond the end of the run, clamped to the row when k is its last
      // column.
      const int b = depth[row + std::min(k + 1, w - 1)];
      if (k - x > 3) {
        if (std::abs(a - b) > m_depthStep) {
          // The smaller level is the farther one, so the side that has it is the background.
          if (a < b) {
            out[row + x] = 255;
          } else if (a > b) {
            out[row + k] = 255;
          }
        } else {
          // Without a depth jump neither side is singled out, and the boundary samples of the run
          // are kept as they are.
          for (int c = x; c < k; c++) out[row + c] = holeBoundary[row + c] == 255 ? 255 : 0;
        }
      }
      // Sample k is known not to be a hole, so the scan resumes behind it.
      x = k + 1;
    }
  }
}

// Around each marked sample, selects those in a 15 x 15 window, cut at the frame edge, whose depth
// is close to that of the background. The caller replaces what is selected, so a sample must be
// valid in the other view too.
void CBoundaryNoiseRemoval::growSimilarRegion(const unsigned char* depth, const unsigned char* holes,
                                              const unsigned char* otherHoles, const unsigned char* background,
                                              unsigned char* out) const {
  const int w = planeWidth(), h = m_height;
  std::memset(out, 0, static_cast<size_t>(w) * h);
  for (int y = 1; y < h - 1; y++) {
    for (int x = 1; x < w - 1; x++) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (background[i] != 255) continue;
      // A mark may sit inside the hole, where the depth is of no use, so the first valid sample
      // among the centre, right, left, lower and upper ones gives the reference. The loops leave
      // out the frame's border to keep these four neighbours in range.
      const size_t candidates[5] = {i, i + 1, i - 1, i + w, i - w};
      int o = -1;
      for (size_t c : candidates) {
        if (holes[c] != 255) {
          o = depth[c];
          break;
        }
      }
      if (o < 0) continue;
      for (int yy = std::max(0, y - 7); yy <= std::min(h - 1, y + 7); yy++) {
        for (int xx = std::max(0, x - 7); xx <= std::min(w - 1, x + 7); xx++) {
          const size_t j = static_cast<size_t>(yy) * w + xx;
          // The comparison is strict: with a reference of 40 and a step of 5, a level of 44 is
          // taken and 45 is not. Where windows overlap, the later one decides.
          out[j] = (holes[j] != 255 && std::abs(depth[j] - o) < m_depthStep && otherHoles[j] != 255) ? 255 : 0;
        }
      }
    }
  }
}

// Works on both layouts: stride is the distance between horizontal neighbours within a channel, 3
// for interleaved and 1 for planar samples. A pixel counts as a hole when even one of its three
// samples is 0, and it is then cleared in the other two as well.
void CBoundaryNoiseRemoval::xFillHoles(unsigned char* const s[3], int stride, bool useCommonHoles) const {
  const int w = planeWidth(), h = m_height;
  const size_t n = static_cast<size_t>(w) * h;
  m_fillMask.resize(n);
  unsigned char* mask = m_fillMask.data();
  size_t holes = 0;
  for (size_t i = 0; i < n; i++) {
    const size_t k = i * stride;
    const bool hole = s[0][k] == 0 || s[1][k] == 0 || s[2][k] == 0 || (useCommonHoles && m_commonHoles[i] == 255);
    if (hole) s[0][k] = s[1][k] = s[2][k] = 0;
    mask[i] = hole;
    holes += hole;
  }
  // The hole mask is kept apart from the samples (a filled sample may be 0), and the
  // passes stop when one fills nothing (a row of holes only cannot be filled).
  while (holes > 0) {
    size_t filled = 0;
    for (int y = 0; y < h; y++) {
      const size_t row = static_cast<size_t>(y) * w;
      for (int x = 0; x < w; x++) {
        const size_t i = row + x;
        if (!mask[i]) continue;
        const bool left = x > 0 && !mask[i - 1];
        const bool right = x < w - 1 && !mask[i + 1];
        const size_t k = i * stride;
        if (x > 0 && x < w - 1 && left && right) {
          // Filling is in place, so a sample filled earlier in the pass serves as the left
          // neighbour of the next. A row A, hole, hole, hole, B becomes A, A, A, (A + B) / 2, B in
          // one pass, while holes at the start of a row fill one sample per pass from the right.
          for (int c = 0; c < 3; c++) s[c][k] = static_cast<unsigned char>((s[c][k - stride] + s[c][k + stride]) >> 1);
        } else if (right) {
          for (int c = 0; c < 3; c++) s[c][k] = s[c][k + stride];
        } else if (left) {
          for (int c = 0; c < 3; c++) s[c][k] = s[c][k - stride];
        } else {
          continue;
        }
        mask[i] = 0;
        filled++;
      }
    }
    if (filled == 0) break;
    holes -= filled;
  }
}

void CBoundaryNoiseRemoval::fillHolesInterleaved(unsigned char* frame) const {
  unsigned char* const s[3] = {frame, frame + 1, frame + 2};
  // Common holes must be named here, because xReplaceAndFill has copied the other view's samples
  // over them in this layout and they need not be 0.
  xFillHoles(s, 3, true);
}

void CBoundaryNoiseRemoval::fillHolesPlanar(unsigned char* y, unsigned char* u, unsigned char* v) const {
  unsigned char* const s[3] = {y, u, v};
  // The zero test is enough here: run1D derives its hole masks from zero samples, and
  // xReplaceAndFill leaves the common holes untouched in this layout.
  xFillHoles(s, 1, false);
}

void CBoundaryNoiseRemoval::extractHoleMaskPlanar(unsigned char* depth, const unsigned char* const planes[3],
                                                  unsigned char* holes) const {
  const int w = planeWidth();
  const size_t n = static_cast<size_t>(w) * m_height;
  for (size_t i = 0; i < n; i++) {
    const bool hole = planes[0][i] == 0 || planes[1][i] == 0 || planes[2][i] == 0;
    holes[i] = hole ? 255 : 0;
    // Clearing the depth of holes first keeps it from being used as a neighbour in the repair
    // below.
    if (hole) depth[i] = 0;
  }
  for (int y = 0; y < m_height; y++) {
    const size_t row = static_cast<size_t>(y) * w;
    for (int x = 1; x < w - 1; x++) {
      const size_t i = row + x;
      // Only valid samples that have no depth are repaired, from left to right in place: 40, 0, 60
      // becomes 40, 50, 60, and 40, 0, 0 becomes 40, 40 before the next sample is looked at.
      if (holes[i] || depth[i] != 0) continue;
      const int a = depth[i - 1], b = depth[i + 1];
      if (a && b) {
        depth[i] = static_cast<unsigned char>((a + b) >> 1);
      } else if (a || b) {
        depth[i] = static_cast<unsigned char>(a ? a : b);
      }
    }
  }
}

void CBoundaryNoiseRemoval::blendAndOutput(const unsigned char* left, const unsigned char* right,
                                           CIYuv<unsigned char>& output, bool oneDimensional) const {
  double lw, rw;
  if (!oneDimensional && m_viewBlending != 0) {
    // The nearer view is taken whole, and on equal distances the left one.
    lw = m_distance[0] <= m_distance[1] ? 1.0 : 0.0;
    rw = 1.0 - lw;
  } else {
    const double a = std::fabs(oneDimensional ? m_baseline[0] : m_distance[0]);
    const double b = std::fabs(oneDimensional ? m_baseline[1] : m_distance[1]);
    if (a + b > 0.0) {
      // The weights are crossed so that the nearer view counts more: distances 1 and 3 give 0.75
      // for the left and 0.25 for the right. Two zero distances would divide by 0 and get equal
      // weights instead.
      lw = b / (a + b);
      rw = a / (a + b);
    } else {
      lw = rw = 0.5;
    }
  }
  if (!oneDimensional) {
    cv::Mat& image = m_blendImage;
    image.create(m_height, m_width, CV_8UC3);  // kept from frame to frame
    for (int y = 0; y < m_height; y++) {
      unsigned char* o = image.ptr<unsigned char>(y);
      const size_t base = static_cast<size_t>(y) * m_width * 3;
      for (int i = 0; i < 3 * m_width; i++) o[i] = clipToByte(left[base + i] * lw + right[base + i] * rw);
    }
    if (m_colorSpace != 0) {
      output.setFromBgrImage(image);
    } else {
      output.setFromYuv444Image(image);
    }
    return;
  }
  const int wf = planeWidth();
  const size_t planeSize = static_cast<size_t>(wf) * m_height;
  std::vector<unsigned char>& blended = m_blendRows[0];  // kept from frame to frame
  std::vector<unsigned char>& half = m_blendRows[1];
  std::vector<unsigned char>& narrow = m_blendRows[2];
  blended.resize(wf), half.resize(wf), narrow.resize(m_width);
  const int wc = output.getWidthUV(), hc = output.getHeightUV();
  for (int c = 0; c < 3; c++) {
    for (int y = 0; y < m_height; y++) {
      const size_t base = c * planeSize + static_cast<size_t>(y) * wf;
      for (int x = 0; x < wf; x++) blended[x] = clipToByte(left[base + x] * lw + right[base + x] * rw + 0.5);
      const unsigned char* row = blended.data();
      if (m_factor == 2) {
        downsampleHorizontalBy2(blended.data(), narrow.data(), wf);
        row = narrow.data();
      } else if (m_factor == 4) {
        // Factor 4 is two halvings in a row, the second one working on a row of wf / 2 samples.
        downsampleHorizontalBy2(blended.data(), half.data(), wf);
        downsampleHorizontalBy2(half.data(), narrow.data(), wf / 2);
        row = narrow.data();
      }
      if (c == 0) {
        std::memcpy(output.getPlane(0)[y], row, static_cast<size_t>(m_width));
      } else if (!(y & 1) && y / 2 < hc) {
        unsigned char* dst = output.getPlane(c)[y / 2];
        // The chroma planes have full height and width here, so every second sample of every
        // second row is kept.
        for (int j = 0; j < wc; j++) dst[j] = row[2 * j];
      }
    }
  }
}

// The masks must be built in this order, since each step reads the one before. The depth and hole
// planes of the view are not updated by the replacement, so they go on describing the warped view.
void CBoundaryNoiseRemoval::xReplaceAndFill(int view, unsigned char* self, const unsigned char* other,
                                            bool interleaved) {
  const int o = 1 - view;
  const size_t n = static_cast<size_t>(planeWidth()) * m_height;
  markHoleBoundary(m_holes[view].data(), m_holeBoundary.data());
  detectBackgroundBoundary(m_holeBoundary.data(), m_depth[view].data(), m_holes[view].data(),
                           m_backgroundBoundary.data());
  growSimilarRegion(m_depth[view].data(), m_holes[view].data(), m_holes[o].data(), m_backgroundBoundary.data(),
                    m_similarRegion.data());
  for (size_t i = 0; i < n; i++) m_replace[i] = (m_holes[view][i] | m_similarRegion[i]) ? 255 : 0;
  if (interleaved) {
    for (size_t i = 0; i < n; i++) {
      if (m_replace[i]) std::memcpy(self + 3 * i, other + 3 * i, 3);
    }
    fillHolesInterleaved(self);
  } else {
    for (size_t i = 0; i < n; i++) {
      // A common hole has nothing to borrow, so it keeps its zero sample and is found again by the
      // fill.
      if (!m_replace[i] || m_commonHoles[i] == 255) continue;
      for (int c = 0; c < 3; c++) self[c * n + i] = other[c * n + i];
    }
    fillHolesPlanar(self, self + n, self + 2 * n);
  }
}

void CBoundaryNoiseRemoval::runGeneral(CViewInterpolationGeneral& engine, CIYuv<unsigned char>& output) {
  CViewInterpolationGeneral& e = engine;
  setSize(engine.getWidth(), engine.getHeight(), 1);
  setCameraDistances(e.getView(0)->getCameraDistance(), e.getView(1)->getCameraDistance());
  allocateImages();
  const int w = m_width, h = m_height;
  for (int v = 0; v < 2; v++) {
    m_views[v].resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; y++) {
      // Copied row by row, as the rows of a cv::Mat may be padded while the planes here are
      // packed.
      std::memcpy(m_views[v].data() + static_cast<size_t>(y) * w * 3, engine.getKeptTexture(v).ptr<unsigned char>(y),
                  static_cast<size_t>(w) * 3);
      std::memcpy(m_depth[v].data() + static_cast<size_t>(y) * w, engine.getKeptDepth(v).ptr<unsigned char>(y),
                  static_cast<size_t>(w));
      std::memcpy(m_holes[v].data() + static_cast<size_t>(y) * w, engine.getKeptHoles(v).ptr<unsigned char>(y),
                  static_cast<size_t>(w));
    }
  }
  const size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; i++) m_commonHoles[i] = (m_holes[0][i] == 255 && m_holes[1][i] == 255) ? 255 : 0;
  for (int v = 0; v < 2; v++) {
    // The step differs between the views and is read by the mask functions, so it is set just
    // before each pass. View 1 is cleaned second and borrows from the already cleaned view 0.
    estimateDepthStepHomography(e.getView(v)->getInverseHomographies());
    xReplaceAndFill(v, m_views[v].data(), m_views[1 - v].data(), true);
  }
  blendAndOutput(m_views[0].data(), m_views[1].data(), output, false);
}

void CBoundaryNoiseRemoval::xCopyWarpedView(const CViewInterpolation1DMode& engine, int v) {
  // A hole of the warped view reads as black (Y 0, U and V 128) at level 0.
  const size_t n = static_cast<size_t>(planeWidth()) * m_height;
  const unsigned char* hole = engine.getWarpedHole(v);
  const uint32_t* samples = engine.getWarpedSamples(v);
  const uint32_t black = packSample(0, 128, 128, 0);
  unsigned char* dst[4] = {m_views[v].data(), m_views[v].data() + n, m_views[v].data() + 2 * n, m_depth[v].data()};
  for (size_t i = 0; i < n; i++) {
    // The zero Y is what makes extractHoleMaskPlanar recognise the sample as a hole afterwards.
    const uint32_t s = hole[i] ? black : samples[i];
    for (int c = 0; c < 4; c++) dst[c][i] = static_cast<unsigned char>(sampleByte(s, c));
  }
}

void CBoundaryNoiseRemoval::run1D(CViewInterpolation1DMode& engine, CIYuv<unsigned char>& output) {
  const CViewInterpolation1DMode::Settings& s = engine.getSettings();
  // The planes are as wide as the engine's upsampled rows; blendAndOutput brings factors 2 and 4
  // back to the output width.
  setSize(s.width, s.height, s.subPelFactor * s.upsampleFactor);
  set1DGeometry(s.focalLength, s.baseline, s.principalPointOffset, s.nearestDepth, s.farthestDepth);
  allocateImages();
  const size_t n = static_cast<size_t>(planeWidth()) * m_height;
  for (int v = 0; v < 2; v++) {
    m_views[v].resize(3 * n);
    xCopyWarpedView(engine, v);
    const unsigned char* const planes[3] = {m_views[v].data(), m_views[v].data() + n, m_views[v].data() + 2 * n};
    extractHoleMaskPlanar(m_depth[v].data(), planes, m_holes[v].data());
  }
  for (size_t i = 0; i < n; i++) m_commonHoles[i] = (m_holes[0][i] == 255 && m_holes[1][i] == 255) ? 255 : 0;
  for (int v = 0; v < 2; v++) {
    estimateDepthStep1D(v);
    xReplaceAndFill(v, m_views[v].data(), m_views[1 - v].data(), false);
  }
  blendAndOutput(m_views[0].data(), m_views[1].data(), output, true);
}
