#include "ViewInterpolation1DMode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "UpsampleFilters.h"
#include "ViewWarpRow1D.h"

double CViewInterpolation1DMode::depthOfLevel(int view, int level) const {
  const double n = m_set.nearestDepth[view];
  const double f = m_set.farthestDepth[view];
  return 1.0 / ((level / 255.0) * (1.0 / n - 1.0 / f) + 1.0 / f);
}

namespace {

bool needsLabels(const CViewInterpolation1DMode::Settings& s) {
  return s.splattingOption == 2 || s.cleanNoiseOption == 1;
}

int warpRowsHeld(int height, bool keep, int ring) {
  return (keep || height <= ring) ? height : ring;
}

}  // namespace

uint64_t CViewInterpolation1DMode::memoryNeeded(const Settings& s, bool keepWarpedViews) {
  const int S = s.subPelFactor, U = s.upsampleFactor;
  if (s.width <= 0 || s.height <= 0 || s.width > (1 << 24) || s.height > (1 << 24) || S < 1 || S > 2 || U < 1 ||
      U > 2) {
    return 0;
  }
  const uint64_t w = static_cast<uint64_t>(s.width), h = static_cast<uint64_t>(s.height);
  const uint64_t wp = w * S, W = wp * U;
  const uint64_t rows = static_cast<uint64_t>(warpRowsHeld(s.height, keepWarpedViews, RING_ROWS));
  // What allocateBuffers allocates, in its order.
  uint64_t n = 0;
  if (S != 1) n += 8 * wp * h;                               // widened images and depths of both views
  n += 4 * w * h;                                            // previous luma and depth of both views
  if (needsLabels(s)) n += 2 * wp * h;                       // edge labels
  n += 2 * (9 * W * rows + 2 * W + 2 * xHoleCountReach(s));  // warped rows; column and window hole counts
  n += 12 * W;                                               // merged and filled rows
  n += 2 * wp + wp + 4 * 5 * wp + 4 * 2 * wp + 4 * wp;       // narrowing, marks, label lists, targets, packed row
  n += w / 4 + 1 + 2 * w + w;                                // block flags, column SADs, still mask
  return n;
}

int CViewInterpolation1DMode::allocateBuffers() {
  const int w = m_set.width, h = m_set.height;
  const int S = m_set.subPelFactor, U = m_set.upsampleFactor;
  if (memoryNeeded(m_set, m_keepWarpedViews) == 0) return -1;
  m_refWidth = w * S;
  m_warpWidth = m_refWidth * U;
  m_warpRows = warpRowsHeld(h, m_keepWarpedViews, RING_ROWS);
  m_kernels = &CSynthesisKernels::get();
  const size_t inSize = static_cast<size_t>(w) * h;
  const size_t refSize = static_cast<size_t>(m_refWidth) * h;
  const size_t W = static_cast<size_t>(m_warpWidth);
  const size_t warpSize = W * m_warpRows;
  try {
    for (int v = 0; v < 2; v++) {
      if (S != 1) {
        for (int p = 0; p < 3; p++) m_wideImage[v][p].assign(refSize, 0);
        m_wideDepth[v].assign(refSize, 0);
      }
      m_prevLuma[v].assign(inSize, 0);
      m_prevDepth[v].assign(inSize, 0);
      if (needsLabels(m_set)) m_labels[v].assign(refSize, 0);
      WarpedPlanes& p = m_view[v];
      p.samples.assign(warpSize, 0);
      p.hole.assign(warpSize, 1);
      p.z.assign(warpSize, 0.0f);
      p.columnHoles.assign(W + 2 * xHoleCountReach(m_set), 0);
      p.count.assign(W, 0);
    }
    for (int c = 0; c < 3; c++) m_mergedYuv[c].assign(W, 0), m_filledYuv[c].assign(W, 0);
    m_runHole.assign(W, 0);
    m_mergedHole.assign(W, 1);
    m_mergedZ.assign(W, 0.0f);
    for (auto& n : m_narrow) n.assign(static_cast<size_t>(m_refWidth), 0);
    m_marks.assign(static_cast<size_t>(m_refWidth), 0);
    m_labelWork.assign(5 * static_cast<size_t>(m_refWidth), 0);
    m_targets.assign(2 * static_cast<size_t>(m_refWidth), 0);
    m_packedRow.assign(static_cast<size_t>(m_refWidth), 0);
    m_blockChanged.assign(static_cast<size_t>(w / 4) + 1, 0);
    m_columnSad.assign(static_cast<size_t>(w), 0);
    m_stillMask.assign(static_cast<size_t>(w), 0);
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
      const double e = (m_set.focalLength * m_set.baseline[v] / z - m_set.principalPointOffset[v]) * S;
      m_disparityU[v][d] = e * U;
    }
  }
  return 0;
}

int CViewInterpolation1DMode::synthesizeFrame(unsigned char* leftImage, unsigned char* rightImage,
                                              unsigned char* leftDepth, unsigned char* rightDepth,
                                              unsigned char* output) {
  const size_t planeSize = static_cast<size_t>(m_set.width) * m_set.height;
  unsigned char* const images[2] = {leftImage, rightImage};
  unsigned char* const depths[2] = {leftDepth, rightDepth};

  if (m_set.temporalImprovementOption == 1) {
    xImproveTemporalConsistency(LEFT, leftImage, leftDepth);
    xImproveTemporalConsistency(RIGHT, rightImage, rightDepth);
  }
  if (m_set.subPelFactor == 1) {
    for (int v = 0; v < 2; v++) {
      for (int p = 0; p < 3; p++) m_refImage[v][p] = images[v] + p * planeSize;
      m_refDepth[v] = depths[v];
    }
  } else {
    xWidenReferences(images, depths);
  }
  xScanDepthRange(m_refDepth[LEFT]);
  m_needLabels = needsLabels(m_set) && !m_labels[0].empty();
  xSynthesizeRows(output);
  return 0;
}

void CViewInterpolation1DMode::xWidenReferences(unsigned char* const images[2], unsigned char* const depths[2]) {
  const int w = m_set.width, h = m_set.height;
  const size_t planeSize = static_cast<size_t>(w) * h;
  for (int v = 0; v < 2; v++) {
    for (int p = 0; p < 4; p++) {
      const unsigned char* src = p < 3 ? images[v] + p * planeSize : depths[v];
      unsigned char* dst = p < 3 ? m_wideImage[v][p].data() : m_wideDepth[v].data();
      for (int y = 0; y < h; y++) {
        upsampleRow6TapX2(src + static_cast<size_t>(y) * w, dst + static_cast<size_t>(y) * m_refWidth, w);
      }
      if (p < 3) m_refImage[v][p] = dst;
    }
    m_refDepth[v] = m_wideDepth[v].data();
  }
}

void CViewInterpolation1DMode::xImproveTemporalConsistency(int view, const unsigned char* luma, unsigned char* depth) {
  const int w = m_set.width, h = m_set.height;
  const size_t planeSize = static_cast<size_t>(w) * h;
  unsigned char* prevLuma = m_prevLuma[view].data();
  unsigned char* prevDepth = m_prevDepth[view].data();
  if (m_frameNumber != 0) {
    for (int by = 0; by < h / 4; by++) {
      const size_t top = static_cast<size_t>(by) * 4 * w;
      xMarkStillBlocks(luma + top, prevLuma + top);
      const unsigned char* __restrict still = m_stillMask.data();
      for (int j = 0; j < 4; j++) {
        unsigned char* __restrict d = depth + top + static_cast<size_t>(j) * w;
        const unsigned char* __restrict p = prevDepth + top + static_cast<size_t>(j) * w;
        // trunc(0.75 p + 0.25 c) exactly: both terms are multiples of a quarter.
        for (int x = 0; x < w; x++) {
          const unsigned char smoothed = static_cast<unsigned char>((3 * p[x] + d[x]) >> 2);
          d[x] = still[x] ? smoothed : d[x];
        }
      }
    }
  }
  std::memcpy(prevLuma, luma, planeSize);
  std::memcpy(prevDepth, depth, planeSize);
}

void CViewInterpolation1DMode::xMarkStillBlocks(const unsigned char* luma, const unsigned char* prevLuma) {
  // A 4 x 4 block has changed when the luma SAD against the previous frame is 100 or
  // more; a block is still when it and the two blocks on either side in its block row
  // are unchanged. stillMask is 1 on every sample of a still block (0 beyond the last
  // whole block).
  const int w = m_set.width, blocksX = w / 4;
  // Column sums of four absolute differences of bytes (at most 1020) in 16 bits.
  uint16_t* __restrict columnSad = m_columnSad.data();
  const unsigned char* __restrict a = luma;
  const unsigned char* __restrict b = prevLuma;
  for (int x = 0; x < 4 * blocksX; x++) {
    unsigned sad = 0;
    for (int j = 0; j < 4; j++) {
      const unsigned char p = a[j * w + x], q = b[j * w + x];
      sad += static_cast<unsigned char>(p > q ? p - q : q - p);
    }
    columnSad[x] = static_cast<uint16_t>(sad);
  }
  unsigned char* changed = m_blockChanged.data();
  for (int bx = 0; bx < blocksX; bx++) {
    const uint16_t* c = columnSad + 4 * bx;
    changed[bx] = c[0] + c[1] + c[2] + c[3] >= 100;
  }
  unsigned char* still = m_stillMask.data();
  std::memset(still, 0, static_cast<size_t>(w));
  // Changed blocks among bx-2 .. bx+2, kept as the window slides.
  int near = 0;
  for (int k = 0; k < std::min(2, blocksX); k++) near += changed[k];
  for (int bx = 0; bx < blocksX; bx++) {
    if (bx + 2 < blocksX) near += changed[bx + 2];
    if (bx >= 3) near -= changed[bx - 3];
    std::memset(still + 4 * bx, near == 0 ? 1 : 0, 4);
  }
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

int CViewInterpolation1DMode::xLabelThreshold() const {
  return static_cast<int>((m_maxDepth - m_minDepth) * 0.15 / m_set.subPelFactor + 1.0);
}

void CViewInterpolation1DMode::xLabelRow(const unsigned char* d, unsigned char* L, int a) {
  const int wp = m_refWidth;
  // 1: the first sample after a rise of more than a, the last before such a fall (a
  // fall's 2 wins over a rise's 1 on one sample).
  L[0] = (wp > 1 && d[1] - d[0] < -a) ? 2 : 0;
  if (a >= 0) {
    // In bytes: with a >= 0, a difference above a is a saturated difference above a
    // (and none is above 255).
    const unsigned char* __restrict dr = d;
    unsigned char* __restrict Lr = L;
    const unsigned char ab = static_cast<unsigned char>(std::min(a, 255));
    for (int j = 1; j < wp - 1; j++) {
      const unsigned char fall = dr[j] > dr[j + 1] ? dr[j] - dr[j + 1] : 0;
      const unsigned char rise = dr[j] > dr[j - 1] ? dr[j] - dr[j - 1] : 0;
      Lr[j] = fall > ab ? 2 : (rise > ab ? 1 : 0);
    }
  } else {
    for (int j = 1; j < wp - 1; j++) L[j] = d[j + 1] - d[j] < -a ? 2 : (d[j] - d[j - 1] > a ? 1 : 0);
  }
  if (wp > 1) L[wp - 1] = d[wp - 1] - d[wp - 2] > a ? 1 : 0;
  // The later steps work only around edge samples, which are few; a row without any
  // stays unlabelled.
  int* const edges = m_labelWork.data();
  int n = 0;
  for (int j = 0; j < wp;) {
    uint64_t word;
    if (j + 8 <= wp && (std::memcpy(&word, L + j, 8), word == 0)) {
      j += 8;
      continue;
    }
    if (L[j]) edges[n++] = j;
    j++;
  }
  if (n == 0) return;
  int* const labelled = edges + 2 * wp;
  n = xMarkEdgePairs(d, L, edges, n, labelled);
  xMarkFarSides(L, labelled, n, labelled + wp);
  xGrowEdgeBands(L, labelled, n);
}

int CViewInterpolation1DMode::xMarkEdgePairs(const unsigned char* d, unsigned char* L, const int* edges, int n,
                                             int* labelled) {
  // 2 and 3: an edge sample beside a steep unlabelled one moves there, and a sample of a
  // pair of equal labels loses its label; the marks are applied in column order.
  const int wp = m_refWidth;
  unsigned char* mark = m_marks.data();  // all 0 between rows
  int* const touched = labelled - wp;
  int t = 0;
  for (int i = 0; i < n; i++) {
    const int j = edges[i];
    if (j < 1 || j > wp - 2) continue;
    if (L[j] == 1 && L[j + 1] == 0 && d[j + 1] - d[j] > 5) {
      mark[j + 1] = 50, touched[t++] = j + 1;
    } else if (L[j] == 2 && L[j - 1] == 0 && d[j - 1] - d[j] > 5) {
      mark[j - 1] = 60, touched[t++] = j - 1;
    } else if ((L[j] == 1 && L[j + 1] == 1) || (L[j] == 2 && L[j - 1] == 2)) {
      mark[j] = 40, touched[t++] = j;
    }
  }
  std::sort(touched, touched + t);
  t = static_cast<int>(std::unique(touched, touched + t) - touched);
  for (int i = 0; i < t; i++) {
    const int c = touched[i];
    if (mark[c] == 50) {
      L[c] = 1;
      if (c > 0) L[c - 1] = 0;
    } else if (mark[c] == 60) {
      L[c] = 2;
      if (c + 1 < wp) L[c + 1] = 0;
    } else {
      L[c] = 0;
    }
    mark[c] = 0;
  }
  // Labels now stand only at the edge samples and the marked columns: the columns
  // still labelled 1 or 2, in order.
  n = static_cast<int>(std::merge(edges, edges + n, touched, touched + t, labelled) - labelled);
  n = static_cast<int>(std::unique(labelled, labelled + n) - labelled);
  int k = 0;
  for (int i = 0; i < n; i++) {
    if (L[labelled[i]] == 1 || L[labelled[i]] == 2) labelled[k++] = labelled[i];
  }
  return k;
}

void CViewInterpolation1DMode::xMarkFarSides(unsigned char* L, const int* edges, int n, int* candidates) {
  // 4: the two samples before a 1 and after a 2 become 4, in column order and in place
  // (a 2 turned into 4 no longer marks the samples after it).
  const int wp = m_refWidth;
  int m = 0;
  for (int i = 0; i < n; i++) {
    const int c = edges[i];
    const int s = L[c] == 1 ? -1 : 1;
    candidates[m++] = c + s;
    candidates[m++] = c + 2 * s;
  }
  std::sort(candidates, candidates + m);
  m = static_cast<int>(std::unique(candidates, candidates + m) - candidates);
  for (int i = 0; i < m; i++) {
    const int j = candidates[i];
    if (j < 2 || j >= wp - 2) continue;
    if (L[j + 1] == 1 || L[j + 2] == 1 || L[j - 1] == 2 || L[j - 2] == 2) L[j] = 4;
  }
}

void CViewInterpolation1DMode::xGrowEdgeBands(unsigned char* L, const int* edges, int n) {
  // 5: every unlabelled sample within g samples of an edge sample (1 or 2) in columns
  // g..w'-g-1 becomes 3; the edge samples themselves never change here.
  const int wp = m_refWidth, g = m_set.boundaryGrowth;
  if (g < 0) return;
  int from = 0;
  for (int i = 0; i < n; i++) {
    const int c = edges[i];
    if (c < g || c > wp - g - 1 || (L[c] != 1 && L[c] != 2)) continue;
    for (int k = std::max(c - g, from); k <= c + g; k++) {
      if (L[k] == 0) L[k] = 3;
    }
    from = c + g + 1;
  }
}

size_t CViewInterpolation1DMode::xRingRow(int y) const {
  const int r = m_warpRows == m_set.height ? y : (y & (RING_ROWS - 1));
  return static_cast<size_t>(r) * m_warpWidth;
}

void CViewInterpolation1DMode::xSynthesizeRows(unsigned char* output) {
  const int h = m_set.height;
  const int threshold = m_needLabels ? xLabelThreshold() : 0;
  m_spill = false;
  for (int y = 0; y < h + LOOKAHEAD; y++) {
    if (y < h) {
      for (int v = 0; v < 2 && m_needLabels; v++) {
        const size_t row = static_cast<size_t>(y) * m_refWidth;
        xLabelRow(m_refDepth[v] + row, m_labels[v].data() + row, threshold);
      }
      xWarpView(LEFT, y);
      xWarpView(RIGHT, y);
    }
    const int m = y - LOOKAHEAD;
    if (m < 0) continue;
    xMergeRow(m);
    xFillRow();
    xOutputRow(m, output);
  }
}

void CViewInterpolation1DMode::xWarpView(int view, int y) {
  WarpedPlanes& p = m_view[view];
  const size_t refRow = static_cast<size_t>(y) * m_refWidth;
  const size_t row = xRingRow(y);
  WarpRow1D r;
  r.depth = m_refDepth[view] + refRow;
  m_kernels->packRow(m_refImage[view][0] + refRow, m_refImage[view][1] + refRow, m_refImage[view][2] + refRow, r.depth,
                     m_packedRow.data(), m_refWidth);
  r.src = m_packedRow.data();
  r.samples = p.samples.data() + row;
  r.labels = m_needLabels ? m_labels[view].data() + refRow : nullptr;
  r.hole = p.hole.data() + row;
  r.z = p.z.data() + row;
  r.disparityU = m_disparityU[view];
  r.depthOfLevel = m_depth[view];
  r.refWidth = m_refWidth;
  r.warpWidth = m_warpWidth;
  r.upsample = m_set.upsampleFactor;
  r.foreground = m_foregroundThreshold;
  r.minDepth = m_minDepth;
  r.clean = m_set.cleanNoiseOption == 1 && m_needLabels;
  const double n0 = m_set.nearestDepth[0];
  r.nearSign = n0 > 0.0 ? 1 : (n0 < 0.0 ? -1 : 0);
  r.targets = m_targets.data();
  r.kernels = m_kernels;
  std::memset(r.hole, 1, static_cast<size_t>(m_warpWidth));
  const bool reverse = view == LEFT && m_set.warpEnhancementOption != 0;
  warpRow1D(r, m_set.splattingOption, m_set.warpEnhancementOption == 1, reverse);
}

void CViewInterpolation1DMode::xUpdateHoleCounts(int view, int y) {
  WarpedPlanes& p = m_view[view];
  const int W = m_warpWidth, h = m_set.height;
  const int reach = xHoleCountReach(m_set);
  // Holes per column over rows y-3 .. y+2, between `reach` zeros at either end: add the
  // row entering the window, drop the one leaving it.
  uint8_t* __restrict col = p.columnHoles.data() + reach;
  if (y == 0) std::memset(p.columnHoles.data(), 0, p.columnHoles.size());
  for (int r = y == 0 ? 0 : y + 2; r <= std::min(y + 2, h - 1); r++) {
    const unsigned char* __restrict hole = p.hole.data() + xRingRow(r);
    for (int x = 0; x < W; x++) col[x] = static_cast<uint8_t>(col[x] + hole[x]);
  }
  if (y - 4 >= 0) {
    const unsigned char* __restrict hole = p.hole.data() + xRingRow(y - 4);
    for (int x = 0; x < W; x++) col[x] = static_cast<uint8_t>(col[x] - hole[x]);
  }
  // Columns x - reach .. x + reach - 1: the zeros stand for the columns outside the row.
  m_kernels->windowSums(p.columnHoles.data(), p.count.data(), W, reach);
}

void CViewInterpolation1DMode::xMergeRow(int y) {
  const size_t row = xRingRow(y);
  MergeRowArgs a;
  for (int v = 0; v < 2; v++) {
    WarpedPlanes& p = m_view[v];
    a.samples[v] = p.samples.data() + row;
    a.hole[v] = p.hole.data() + row;
    a.z[v] = p.z.data() + row;
    a.count[v] = p.count.data();
    if (m_set.mergingOption == 2) xUpdateHoleCounts(v, y);
  }
  for (int c = 0; c < 3; c++) a.outYuv[c] = m_mergedYuv[c].data();
  a.outHole = m_mergedHole.data();
  a.outZ = m_mergedZ.data();
  a.width = m_warpWidth;
  a.option = m_set.mergingOption;
  a.depthThreshold = m_set.depthThreshold & 0xFF;
  const long long limit = static_cast<long long>(m_set.holeCountThreshold) * m_set.subPelFactor * m_set.upsampleFactor;
  // Hole counts differ by at most 6 x 6 x S x U; larger limits all mean "always".
  a.holeLimit = static_cast<int32_t>(std::max(0LL, std::min(limit, 1LL << 30)));
  a.weightLeft = m_weightLeft;
  a.weightRight = m_weightRight;
  a.positiveNearest = m_set.nearestDepth[0] > 0.0;
  m_kernels->mergeRow(a);
}

void CViewInterpolation1DMode::xFillSingleHoles() {
  // A hole between two filled samples takes the one on the background side; this
  // decides most holes, none of which is the source of another, so the row is copied
  // with them filled in one pass. The other holes are marked in m_runHole for xFillRow.
  FillSingleHolesArgs a;
  a.hole = m_mergedHole.data();
  a.z = m_mergedZ.data();
  for (int c = 0; c < 3; c++) a.src[c] = m_mergedYuv[c].data(), a.dst[c] = m_filledYuv[c].data();
  a.run = m_runHole.data();
  a.width = m_warpWidth;
  a.positiveNearest = m_set.nearestDepth[0] > 0.0;
  m_kernels->fillSingleHoles(a);
}

void CViewInterpolation1DMode::xFillRow() {
  const int W = m_warpWidth;
  if (W >= 3) {
    xFillSingleHoles();
  } else {
    for (int c = 0; c < 3; c++) std::memcpy(m_filledYuv[c].data(), m_mergedYuv[c].data(), static_cast<size_t>(W));
    std::memcpy(m_runHole.data(), m_mergedHole.data(), static_cast<size_t>(W));
  }
  const unsigned char* hole = m_mergedHole.data();
  const unsigned char* run = m_runHole.data();
  const float* z = m_mergedZ.data();
  unsigned char* s[3] = {m_filledYuv[0].data(), m_filledYuv[1].data(), m_filledYuv[2].data()};
  const bool positiveNearest = m_set.nearestDepth[0] > 0.0;
  int x = 0;
  // A run that reached the end of the previous row also fills this row's first hole.
  if (m_spill && hole[0]) {
    for (int c = 0; c < 3; c++) s[c][0] = m_spillValue[c];
    x = 1;
  }
  m_spill = false;
  while (x < W) {
    // The next run [x, e) of two or more holes (or of one at a row end): skip the rest,
    // eight samples at a time where possible.
    uint64_t word;
    while (x + 8 <= W && (std::memcpy(&word, run + x, 8), word == 0)) x += 8;
    while (x < W && !run[x]) x++;
    if (x == W) break;
    int e = x + 1;
    while (e < W && hole[e]) e++;
    // The sample whose value fills the run; -1 for 0. The filled samples keep their
    // values, so the source is read from the row being filled.
    int from;
    if (x == 0 || hole[x - 1]) {
      // At the row start, or after a first sample filled from the previous row (which
      // has no depth of its own).
      from = e < W ? e : (x == 0 ? -1 : x - 1);
    } else if (e == W) {
      from = x - 1;
    } else {
      const float zl = z[x - 1], zr = z[e];
      const bool right = positiveNearest ? zr >= zl : zl >= zr;
      from = right ? e : x - 1;
    }
    for (int c = 0; c < 3; c++) {
      const unsigned char value = from < 0 ? 0 : s[c][from];
      // Most runs are one or two samples long.
      s[c][x] = value;
      if (e - x == 2) {
        s[c][x + 1] = value;
      } else if (e - x > 2) {
        std::memset(s[c] + x + 1, value, static_cast<size_t>(e - x - 1));
      }
      if (e == W) m_spillValue[c] = value;
    }
    m_spill = e == W;
    x = e;
  }
}

void CViewInterpolation1DMode::xOutputRow(int y, unsigned char* output) {
  const int w = m_set.width, h = m_set.height, wp = m_refWidth, W = m_warpWidth;
  const int wc = w / 2, hc = h / 2;
  for (int c = 0; c < 3; c++) {
    // Chroma is taken from even rows only.
    if (c > 0 && ((y & 1) || y / 2 >= hc)) continue;
    const unsigned char* narrowed = m_filledYuv[c].data();
    if (m_set.upsampleFactor != 1) {
      m_kernels->downsampleRow(narrowed, m_narrow[0].data(), W);
      narrowed = m_narrow[0].data();
    }
    if (m_set.subPelFactor == 2) {
      m_kernels->downsampleRow(narrowed, m_narrow[1].data(), wp);
      narrowed = m_narrow[1].data();
    }
    if (c == 0) {
      std::memcpy(output + static_cast<size_t>(y) * w, narrowed, static_cast<size_t>(w));
    } else {
      unsigned char* dst =
          output + static_cast<size_t>(w) * h + static_cast<size_t>(c - 1) * wc * hc + static_cast<size_t>(y / 2) * wc;
      for (int j = 0; j < wc; j++) dst[j] = narrowed[2 * j];
    }
  }
}
