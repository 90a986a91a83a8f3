#include "ViewInterpolation1DMode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "UpsampleFilters.h"

namespace {

inline int clampInt(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

double CViewInterpolation1DMode::depthOfLevel(int view, int level) const {
  const double n = m_set.nearestDepth[view];
  const double f = m_set.farthestDepth[view];
  return 1.0 / ((level / 255.0) * (1.0 / n - 1.0 / f) + 1.0 / f);
}

int CViewInterpolation1DMode::allocateBuffers() {
  const int w = m_set.width, h = m_set.height;
  const int S = m_set.subPelFactor, U = m_set.upsampleFactor;
  if (w <= 0 || h <= 0 || (S != 1 && S != 2) || (U != 1 && U != 2)) return -1;
  m_refWidth = w * S;
  m_warpWidth = m_refWidth * U;
  const size_t inSize = static_cast<size_t>(w) * h;
  const size_t refSize = static_cast<size_t>(m_refWidth) * h;
  const size_t warpSize = static_cast<size_t>(m_warpWidth) * h;
  try {
    for (int v = 0; v < 2; v++) {
      if (S != 1) {
        for (int p = 0; p < 3; p++) m_wideImage[v][p].assign(refSize, 0);
        m_wideDepth[v].assign(refSize, 0);
      }
      m_prevLuma[v].assign(inSize, 0);
      m_prevDepth[v].assign(inSize, 0);
      if (m_set.splattingOption == 2 || m_set.cleanNoiseOption == 1) m_labels[v].assign(refSize, 0);
    }
    for (WarpedPlanes* p : {&m_view[0], &m_view[1], &m_merged}) {
      for (int c = 0; c < 3; c++) p->yuv[c].assign(warpSize, 0);
      p->level.assign(warpSize, 0);
      p->hole.assign(warpSize, 1);
      p->z.assign(warpSize, 0.0f);
    }
    for (int c = 0; c < 3; c++) {
      m_filled[c].assign(warpSize, 0);
      m_outPlanes[c].assign(refSize, 0);
    }
    m_marks.assign(static_cast<size_t>(m_refWidth), 0);
    m_blockChanged.assign(static_cast<size_t>(w / 4) + 1, 0);
    m_rowTemp.assign(static_cast<size_t>(m_refWidth), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }

  // The view with the shorter baseline weighs more; two zero baselines share equally.
  const double b0 = std::fabs(m_set.baseline[0]), b1 = std::fabs(m_set.baseline[1]);
  if (b0 + b1 > 0.0) {
    m_weightLeft = b1 / (b0 + b1);
    m_weightRight = 1.0 - m_weightLeft;
  } else {
    m_weightLeft = m_weightRight = 0.5;
  }

  for (int v = 0; v < 2; v++) {
    for (int d = 0; d < 256; d++) {
      const double z = depthOfLevel(v, d);
      m_depth[v][d] = static_cast<float>(z);
      m_disparity[v][d] = (m_set.focalLength * m_set.baseline[v] / z - m_set.principalPointOffset[v]) * S;
    }
  }
  return 0;
}

int CViewInterpolation1DMode::synthesizeFrame(unsigned char* leftImage, unsigned char* rightImage,
                                              unsigned char* leftDepth, unsigned char* rightDepth,
                                              unsigned char* output) {
  const int w = m_set.width, h = m_set.height;
  const size_t planeSize = static_cast<size_t>(w) * h;
  unsigned char* images[2] = {leftImage, rightImage};
  unsigned char* depths[2] = {leftDepth, rightDepth};

  if (m_set.temporalImprovementOption == 1) {
    xImproveTemporalConsistency(LEFT, leftImage, leftDepth);
    xImproveTemporalConsistency(RIGHT, rightImage, rightDepth);
  }

  for (int v = 0; v < 2; v++) {
    if (m_set.subPelFactor == 1) {
      for (int p = 0; p < 3; p++) m_refImage[v][p] = images[v] + p * planeSize;
      m_refDepth[v] = depths[v];
    } else {
      for (int p = 0; p < 3; p++) {
        for (int y = 0; y < h; y++) {
          upsampleRow6TapX2(images[v] + p * planeSize + static_cast<size_t>(y) * w,
                            m_wideImage[v][p].data() + static_cast<size_t>(y) * m_refWidth, w);
        }
        m_refImage[v][p] = m_wideImage[v][p].data();
      }
      for (int y = 0; y < h; y++) {
        upsampleRow6TapX2(depths[v] + static_cast<size_t>(y) * w,
                          m_wideDepth[v].data() + static_cast<size_t>(y) * m_refWidth, w);
      }
      m_refDepth[v] = m_wideDepth[v].data();
    }
  }

  xInitFrameBuffers();
  xMergeViews();
  xFillHoles();
  xDownsampleAndOutput(output);
  return 0;
}

void CViewInterpolation1DMode::xImproveTemporalConsistency(int view, const unsigned char* luma, unsigned char* depth) {
  const int w = m_set.width, h = m_set.height;
  const size_t planeSize = static_cast<size_t>(w) * h;
  unsigned char* prevLuma = m_prevLuma[view].data();
  unsigned char* prevDepth = m_prevDepth[view].data();
  if (m_frameNumber != 0) {
    const int blocksX = w / 4, blocksY = h / 4;
    unsigned char* changed = m_blockChanged.data();
    for (int by = 0; by < blocksY; by++) {
      for (int bx = 0; bx < blocksX; bx++) {
        int sad = 0;
        for (int j = 0; j < 4; j++) {
          const size_t row = static_cast<size_t>(by * 4 + j) * w + bx * 4;
          for (int i = 0; i < 4; i++) sad += std::abs(luma[row + i] - prevLuma[row + i]);
        }
        changed[bx] = sad >= 100;
      }
      for (int bx = 0; bx < blocksX; bx++) {
        bool still = true;
        for (int k = std::max(0, bx - 2); k <= std::min(blocksX - 1, bx + 2); k++) still = still && !changed[k];
        if (!still) continue;
        for (int j = 0; j < 4; j++) {
          const size_t row = static_cast<size_t>(by * 4 + j) * w + bx * 4;
          for (int i = 0; i < 4; i++) {
            depth[row + i] = static_cast<unsigned char>(0.75 * prevDepth[row + i] + 0.25 * depth[row + i]);
          }
        }
      }
    }
  }
  std::memcpy(prevLuma, luma, planeSize);
  std::memcpy(prevDepth, depth, planeSize);
}

void CViewInterpolation1DMode::xResetPlanes(WarpedPlanes& p) {
  std::fill(p.yuv[0].begin(), p.yuv[0].end(), 0);
  std::fill(p.yuv[1].begin(), p.yuv[1].end(), 128);
  std::fill(p.yuv[2].begin(), p.yuv[2].end(), 128);
  std::fill(p.level.begin(), p.level.end(), 0);
  std::fill(p.hole.begin(), p.hole.end(), 1);
  std::fill(p.z.begin(), p.z.end(), 0.0f);
}

void CViewInterpolation1DMode::xInitFrameBuffers() {
  xResetPlanes(m_view[0]);
  xResetPlanes(m_view[1]);
  xResetPlanes(m_merged);
  xScanDepthRange(m_refDepth[LEFT]);
  m_needLabels = (m_set.splattingOption == 2 || m_set.cleanNoiseOption == 1) && !m_labels[0].empty();
  if (m_needLabels) {
    const int a = static_cast<int>((m_maxDepth - m_minDepth) * 0.15 / m_set.subPelFactor + 1.0);
    for (int v = 0; v < 2; v++) {
      std::fill(m_labels[v].begin(), m_labels[v].end(), 0);
      xLabelDepthEdges(m_refDepth[v], m_labels[v].data(), a);
    }
  }
  xWarpView(LEFT);
  xWarpView(RIGHT);
}

void CViewInterpolation1DMode::xScanDepthRange(const unsigned char* depth) {
  m_maxDepth = 0;
  m_minDepth = 255;
  for (int y = 0; y < m_set.height; y += 16) {
    const unsigned char* row = depth + static_cast<size_t>(y) * m_refWidth;
    for (int x = 0; x < m_refWidth; x += 16) {
      // Every sample is compared with both ends, so that the minimum cannot stay above
      // the maximum (a sample that raised the maximum may also be the lowest).
      if (row[x] > m_maxDepth) m_maxDepth = row[x];
      if (row[x] < m_minDepth) m_minDepth = row[x];
    }
  }
  m_foregroundThreshold = static_cast<int>((m_maxDepth - m_minDepth) * 0.6 + m_minDepth);
}

void CViewInterpolation1DMode::xLabelDepthEdges(const unsigned char* depth, unsigned char* labels, int a) {
  const int wp = m_refWidth;
  const int g = m_set.boundaryGrowth;
  unsigned char* mark = m_marks.data();
  for (int y = 0; y < m_set.height; y++) {
    const unsigned char* d = depth + static_cast<size_t>(y) * wp;
    unsigned char* L = labels + static_cast<size_t>(y) * wp;
    L[0] = 0;
    for (int j = 1; j < wp; j++) {
      const int diff = d[j] - d[j - 1];
      if (diff > a) {
        L[j] = 1;
      } else if (diff < -a) {
        L[j - 1] = 2;
      } else {
        L[j] = 0;
      }
    }
    std::memset(mark, 0, static_cast<size_t>(wp));
    for (int j = 1; j < wp - 1; j++) {
      if (L[j] == 1 && L[j + 1] == 0 && d[j + 1] - d[j] > 5) {
        mark[j + 1] = 50;
      } else if (L[j] == 2 && L[j - 1] == 0 && d[j - 1] - d[j] > 5) {
        mark[j - 1] = 60;
      } else if (L[j] == 1 && L[j + 1] == 1) {
        mark[j] = 40;
      } else if (L[j] == 2 && L[j - 1] == 2) {
        mark[j] = 40;
      }
    }
    for (int c = 0; c < wp; c++) {
      if (mark[c] == 50) {
        L[c] = 1;
        if (c > 0) L[c - 1] = 0;
      } else if (mark[c] == 60) {
        L[c] = 2;
        if (c + 1 < wp) L[c + 1] = 0;
      } else if (mark[c] == 40) {
        L[c] = 0;
      }
    }
    for (int j = 2; j < wp - 2; j++) {
      if (L[j + 1] == 1 || L[j + 2] == 1 || L[j - 1] == 2 || L[j - 2] == 2) L[j] = 4;
    }
    for (int c = g; c < wp - g; c++) {
      if (L[c] == 1 || L[c] == 2) {
        for (int k = c - g; k <= c + g; k++) {
          if (L[k] == 0) L[k] = 3;
        }
      }
    }
  }
}

void CViewInterpolation1DMode::xWarpView(int view) {
  const int wp = m_refWidth;
  const bool splat = m_set.splattingOption != 0;
  for (int y = 0; y < m_set.height; y++) {
    const unsigned char* d = m_refDepth[view] + static_cast<size_t>(y) * wp;
    if (view == LEFT && m_set.warpEnhancementOption != 0) {
      for (int x = wp - 1; x >= 0; x--) {
        xWarpPixel(view, x, y, d[x], m_depth[view][d[x]], m_disparity[view][d[x]], true);
        if (splat) xWarpPixel(view, x, y, d[x], m_depth[view][d[x]], m_disparity[view][d[x]], false);
      }
    } else {
      for (int x = 0; x < wp; x++) {
        xWarpPixel(view, x, y, d[x], m_depth[view][d[x]], m_disparity[view][d[x]], false);
        if (splat) xWarpPixel(view, x, y, d[x], m_depth[view][d[x]], m_disparity[view][d[x]], true);
      }
    }
  }
}

void CViewInterpolation1DMode::xWarpPixel(int view, int x, int y, int level, float z, double disparity, bool roundUp) {
  const int W = m_warpWidth;
  const size_t refIdx = static_cast<size_t>(y) * m_refWidth + x;
  const double p = (x - disparity) * m_set.upsampleFactor;
  bool splatHere;
  switch (m_set.splattingOption) {
    case 1:
      splatHere = true;
      break;
    case 2:
      splatHere = level < m_foregroundThreshold || (m_needLabels && m_labels[view][refIdx] != 0) || x < 30 ||
                  x > m_refWidth - 30;
      break;
    default:
      splatHere = false;
      break;
  }
  const double tf = splatHere ? (roundUp ? std::ceil(p) : std::floor(p)) : std::floor(p + 0.5);
  // Also drops a NaN position: no conversion of a value outside the row.
  if (!(tf >= 0.0 && tf <= W - 1)) return;
  const int t = static_cast<int>(tf);
  WarpedPlanes& out = m_view[view];
  const size_t row = static_cast<size_t>(y) * W;
  const size_t idx = row + t;

  if (out.hole[idx] == 0) {
    const double n0 = m_set.nearestDepth[0];
    const bool nearer = (n0 > 0.0 && z < out.z[idx]) || (n0 < 0.0 && z > out.z[idx]) || out.level[idx] < level - 3;
    if (!nearer) return;
  } else if (m_set.warpEnhancementOption == 1) {
    // Crack filling from the two filled neighbours around a one- or two-sample gap.
    auto col = [W](int c) { return clampInt(c, 0, W - 1); };
    auto filled = [&](int c) { return out.hole[row + col(c)] == 0; };
    int c1 = -1, c2 = -1;
    double k = 0.0;
    bool halfBound = false;
    if (filled(t - 1) && filled(t + 1)) {
      c1 = col(t - 1), c2 = col(t + 1), k = 0.05;
    } else if (filled(t - 1) && !filled(t + 1) && filled(t + 2)) {
      c1 = col(t - 1), c2 = col(t + 2), k = 0.08, halfBound = true;
    } else if (filled(t - 2) && filled(t + 1)) {
      c1 = col(t - 2), c2 = col(t + 1), k = 0.08, halfBound = true;
    }
    if (c1 >= 0) {
      const int l1 = out.level[row + c1], l2 = out.level[row + c2];
      const int m = (l1 + l2) >> 1;
      const int thr = static_cast<int>(std::trunc((m - m_minDepth) * k + 0.5));
      const int bound = halfBound ? thr / 2 : thr;
      if (std::abs(l1 - l2) < thr && std::abs(level - m) > bound) {
        for (int c = 0; c < 3; c++) {
          out.yuv[c][idx] = static_cast<unsigned char>((out.yuv[c][row + c1] + out.yuv[c][row + c2]) >> 1);
        }
        out.level[idx] = static_cast<unsigned char>(m);
        out.hole[idx] = 0;
        out.z[idx] = std::trunc((out.z[row + c1] + out.z[row + c2]) * 0.5f);
        return;
      }
    }
  }

  if (m_set.cleanNoiseOption == 1 && m_needLabels && m_labels[view][refIdx] == 4) return;
  for (int c = 0; c < 3; c++) out.yuv[c][idx] = m_refImage[view][c][refIdx];
  out.hole[idx] = 0;
  out.level[idx] = static_cast<unsigned char>(level);
  out.z[idx] = z;
}

bool CViewInterpolation1DMode::xNearerIsLeft(float zLeft, float zRight) const {
  return m_set.nearestDepth[0] > 0.0 ? zLeft <= zRight : zRight <= zLeft;
}

int CViewInterpolation1DMode::xCountHoles(int view, int x, int y) const {
  const int reach = 3 * m_set.subPelFactor * m_set.upsampleFactor;
  const int y0 = std::max(y - 3, 0), y1 = std::min(y + 3, m_set.height);
  const int x0 = std::max(x - reach, 0), x1 = std::min(x + reach, m_warpWidth);
  const unsigned char* hole = m_view[view].hole.data();
  int n = 0;
  for (int j = y0; j < y1; j++) {
    const unsigned char* r = hole + static_cast<size_t>(j) * m_warpWidth;
    for (int i = x0; i < x1; i++) n += r[i] != 0;
  }
  return n;
}

void CViewInterpolation1DMode::xMergeViews() {
  const WarpedPlanes& L = m_view[LEFT];
  const WarpedPlanes& R = m_view[RIGHT];
  WarpedPlanes& M = m_merged;
  const long long holeCountLimit =
      static_cast<long long>(m_set.holeCountThreshold) * m_set.subPelFactor * m_set.upsampleFactor;
  const int depthThreshold = m_set.depthThreshold & 0xFF;
  auto take = [&M](const WarpedPlanes& v, size_t i) {
    for (int c = 0; c < 3; c++) M.yuv[c][i] = v.yuv[c][i];
    M.level[i] = v.level[i];
    M.z[i] = v.z[i];
    M.hole[i] = 0;
  };
  auto blend = [&](size_t i) {
    for (int c = 0; c < 3; c++) {
      M.yuv[c][i] = static_cast<unsigned char>(m_weightLeft * L.yuv[c][i] + m_weightRight * R.yuv[c][i]);
    }
    M.level[i] = static_cast<unsigned char>(m_weightLeft * L.level[i] + m_weightRight * R.level[i]);
    M.z[i] = static_cast<float>(m_weightLeft * L.z[i] + m_weightRight * R.z[i]);
    M.hole[i] = 0;
  };
  for (int y = 0; y < m_set.height; y++) {
    for (int x = 0; x < m_warpWidth; x++) {
      const size_t i = static_cast<size_t>(y) * m_warpWidth + x;
      const bool lh = L.hole[i] != 0, rh = R.hole[i] != 0;
      if (lh) {
        if (!rh) take(R, i);
        continue;
      }
      if (rh) {
        take(L, i);
        continue;
      }
      switch (m_set.mergingOption) {
        case 0:
          take(xNearerIsLeft(L.z[i], R.z[i]) ? L : R, i);
          break;
        case 1:
          blend(i);
          break;
        case 2:
          if (std::abs(L.level[i] - R.level[i]) > depthThreshold) {
            take(xNearerIsLeft(L.z[i], R.z[i]) ? L : R, i);
          } else {
            const int gl = xCountHoles(LEFT, x, y), gr = xCountHoles(RIGHT, x, y);
            if (std::abs(gl - gr) < holeCountLimit) {
              blend(i);
            } else {
              take(gl <= gr ? L : R, i);
            }
          }
          break;
        default:
          break;
      }
    }
  }
}

bool CViewInterpolation1DMode::xPickBackgroundSide(float zLeft, float zRight) const {
  return m_set.nearestDepth[0] > 0.0 ? zRight >= zLeft : zLeft >= zRight;
}

void CViewInterpolation1DMode::xFillHoles() {
  const int W = m_warpWidth;
  const unsigned char* hole = m_merged.hole.data();
  const float* z = m_merged.z.data();
  for (int c = 0; c < 3; c++) {
    const unsigned char* src = m_merged.yuv[c].data();
    unsigned char* dst = m_filled[c].data();
    bool spill = false;
    unsigned char spillValue = 0;
    for (int y = 0; y < m_set.height; y++) {
      const size_t row = static_cast<size_t>(y) * W;
      int x = 0;
      // A run that reached the end of the previous row also fills this row's first hole.
      if (spill && hole[row]) {
        dst[row] = spillValue;
        x = 1;
      }
      spill = false;
      while (x < W) {
        if (!hole[row + x]) {
          dst[row + x] = src[row + x];
          x++;
          continue;
        }
        int e = x;
        while (e < W && hole[row + e]) e++;
        unsigned char value;
        if (x == 0) {
          value = e < W ? src[row + e] : 0;
        } else if (hole[row + x - 1]) {
          // The run follows a first sample filled from the previous row: that sample has
          // no depth of its own, so the run is treated as one at the row start.
          value = e < W ? src[row + e] : dst[row + x - 1];
        } else if (e == W) {
          value = src[row + x - 1];
        } else {
          value = xPickBackgroundSide(z[row + x - 1], z[row + e]) ? src[row + e] : src[row + x - 1];
        }
        std::fill(dst + row + x, dst + row + e, value);
        if (e == W) {
          spill = true;
          spillValue = value;
        }
        x = e;
      }
    }
  }
}

void CViewInterpolation1DMode::xDownsampleAndOutput(unsigned char* output) {
  const int w = m_set.width, h = m_set.height, wp = m_refWidth, W = m_warpWidth;
  const int wc = w / 2, hc = h / 2;
  unsigned char* outY = output;
  unsigned char* outU = output + static_cast<size_t>(w) * h;
  unsigned char* outV = outU + static_cast<size_t>(wc) * hc;
  unsigned char* chroma[3] = {nullptr, outU, outV};
  for (int c = 0; c < 3; c++) {
    for (int y = 0; y < h; y++) {
      const unsigned char* f = m_filled[c].data() + static_cast<size_t>(y) * W;
      unsigned char* o = m_outPlanes[c].data() + static_cast<size_t>(y) * wp;
      if (m_set.upsampleFactor == 1) {
        std::memcpy(o, f, static_cast<size_t>(wp));
      } else {
        downsampleHorizontalBy2(f, o, W);
      }
      const unsigned char* narrowed = o;
      if (m_set.subPelFactor == 2) {
        downsampleHorizontalBy2(o, m_rowTemp.data(), wp);
        narrowed = m_rowTemp.data();
      }
      if (c == 0) {
        std::memcpy(outY + static_cast<size_t>(y) * w, narrowed, static_cast<size_t>(w));
      } else if (!(y & 1) && y / 2 < hc) {
        unsigned char* dst = chroma[c] + static_cast<size_t>(y / 2) * wc;
        for (int j = 0; j < wc; j++) dst[j] = narrowed[2 * j];
      }
    }
  }
}
