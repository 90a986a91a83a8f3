/*
 * Synthesizes a virtual view from two reference cameras by mapping samples through one plane
 * homography per depth level. The pair object owns two more objects of the same class, one per
 * reference view, which initPair sets up and synthesizeFrame drives. In each view the depth is
 * warped forward into the virtual image and smoothed, then texture is fetched backward through the
 * inverse homographies with that depth. Both warps share the masks, 255 in m_V for a filled sample
 * and 255 in m_G for a hole, so depth must come first. The pair then patches one view from the
 * other, blends by camera distance and inpaints what neither view covers.
 */
#include "ViewInterpolationGeneral.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

// Stores the options and allocates nothing. initPair later overwrites size, precision and depth
// type, but colour space, blending mode and noise removal are not among its arguments and keep the
// values given here.
CViewInterpolationGeneral::CViewInterpolationGeneral(int width, int height, int depthType, int colorSpace,
                                                     int precision, int viewBlending, int boundaryNoiseRemoval)
    : m_colorSpace(colorSpace),
      m_viewBlending(viewBlending),
      m_boundaryNoiseRemoval(boundaryNoiseRemoval),
      m_width(width),
      m_height(height),
      m_precision(precision),
      m_depthType(depthType) {}

// Drops both per-view objects, so synthesizeFrame cannot run again until initPair has succeeded.
// The row buffers and flat tables keep their memory; initView resizes them.
void CViewInterpolationGeneral::release() {
  m_left.reset();
  m_right.reset();
  for (cv::Mat* m : {&m_blended, &m_output, &m_commonHoles, &m_crossLeft, &m_crossRight, &m_texture, &m_D, &m_V, &m_G,
                     &m_B, &m_HB, &m_M2, &m_T, &m_D2, &m_element, &m_square}) {
    m->release();
  }
  for (int v = 0; v < 2; v++) {
    m_keptTexture[v].release();
    m_keptDepth[v].release();
    m_keptHoles[v].release();
  }
  m_H.clear();
  m_Hinv.clear();
}

// An estimate that has to follow the allocations by hand. The 11 bytes per sample of a view are
// the 3-channel texture plus eight single-channel planes, and 8 * w is the two 32-bit target rows.
// The pair's 9 are two 3-channel images and three masks; noise removal adds 5 per view for kept
// texture, depth and holes. A size of zero or less counts as 0.
uint64_t CViewInterpolationGeneral::memoryNeeded(int width, int height, bool boundaryNoiseRemoval) {
  const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0, size = w * (height > 0 ? height : 0);
  const uint64_t perView = 11 * size + 8 * w + 2 * NUM_LEVELS * (sizeof(cv::Matx33d) + 9 * sizeof(double));
  const uint64_t pair = 9 * size + (boundaryNoiseRemoval ? 10 * size : 0);
  const uint64_t openCvWork = 16 * size;  // inpainting's distance maps, smoothing borders
  return 2 * perView + pair + openCvWork;
}

// Must return true before synthesizeFrame is called: a failure can leave one view ready and the
// other without cameras or planes.
bool CViewInterpolationGeneral::initPair(int width, int height, int precision, int depthType, double leftNearest,
                                         double leftFarthest, double rightNearest, double rightFarthest,
                                         const CCameraParameters& left, const CCameraParameters& right,
                                         const CCameraParameters& virt) {
  m_width = width;
  m_height = height;
  m_precision = precision;
  m_depthType = depthType;
  m_left.reset(new CViewInterpolationGeneral());
  m_right.reset(new CViewInterpolationGeneral());
  if (!m_left->initView(width, height, precision, depthType, leftNearest, leftFarthest, left, virt)) return false;
  if (!m_right->initView(width, height, precision, depthType, rightNearest, rightFarthest, right, virt)) return false;
  const double dL = m_left->m_cameraDistance, dR = m_right->m_cameraDistance;
  if (dL + dR > 0.0) {
    // The weights are crossed so that the nearer camera counts more: with dL = 1 and dR = 3 the
    // left view gets 0.75 and the right 0.25. They sum to 1, which keeps brightness unchanged in
    // the blend.
    m_weightLeft = dR / (dL + dR);
    m_weightRight = dL / (dL + dR);
  } else {
    // Both reference cameras at the virtual camera: equal shares.
    m_weightLeft = m_weightRight = 0.5;
  }
  m_blended.create(height, width, CV_8UC3);
  m_output.create(height, width, CV_8UC3);
  m_commonHoles.create(height, width, CV_8UC1);
  m_crossLeft.create(height, width, CV_8UC1);
  m_crossRight.create(height, width, CV_8UC1);
  return true;
}

bool CViewInterpolationGeneral::initView(int width, int height, int precision, int depthType, double nearest,
                                         double farthest, const CCameraParameters& reference,
                                         const CCameraParameters& virt) {
  release();
  if (precision != 1 && precision != 2 && precision != 4) {
    std::fprintf(stderr, "Illegal Precision setting\n");
    return false;
  }
  m_width = width;
  m_height = height;
  m_precision = precision;
  m_depthType = depthType;
  m_texture = cv::Mat::zeros(height, width, CV_8UC3);
  // The planes must exist at full size before the first frame, because xMedian writes straight
  // through the destination's data pointer and does not allocate.
  for (cv::Mat* m : {&m_D, &m_V, &m_G, &m_B, &m_HB, &m_M2, &m_T, &m_D2}) *m = cv::Mat::zeros(height, width, CV_8UC1);
  m_column.assign(static_cast<size_t>(width), 0);
  m_row.assign(static_cast<size_t>(width), 0);
  m_kernels = &CSynthesisKernels::get();
  if (precision == 1) {
    m_depthWarp = &CViewInterpolationGeneral::xWarpDepthIntPel;
    m_textureWarp = &CViewInterpolationGeneral::xWarpTextureIntPel;
  } else {
    m_depthWarp = &CViewInterpolationGeneral::xWarpDepthSubPel;
    m_textureWarp = &CViewInterpolationGeneral::xWarpTextureSubPel;
  }
  return xSetupCameras(nearest, farthest, reference, virt);
}

// Builds [R | -R t], with m_translation taken as the camera's position in the world: a point at t
// maps to the origin of the camera.
cv::Matx34d CViewInterpolationGeneral::xBuildExtrinsicMatrix(const CCameraParameters& cam) {
  cv::Matx34d e;
  for (int r = 0; r < 3; r++) {
    double t = 0.0;
    for (int c = 0; c < 3; c++) {
      e(r, c) = cam.m_rotation[r][c];
      t += cam.m_rotation[r][c] * cam.m_translation[c];
    }
    e(r, 3) = -t;
  }
  return e;
}

bool CViewInterpolationGeneral::xSetupCameras(double nearest, double farthest, const CCameraParameters& reference,
                                              const CCameraParameters& virt) {
  const cv::Matx33d kRef(reference.m_intrinsic[0]);
  const cv::Matx33d kVirt(virt.m_intrinsic[0]);
  const cv::Matx34d eRef = xBuildExtrinsicMatrix(reference);
  const cv::Matx34d eVirt = xBuildExtrinsicMatrix(virt);
  const cv::Matx34d pVirt = kVirt * eVirt;

  // 7 x 7 disk: rows 0 and 6 hold columns 2..4, rows 1 and 5 columns 1..5, rows 2..4 all.
  m_square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  m_element = cv::Mat::zeros(7, 7, CV_8UC1);
  for (int r = 0; r < 7; r++) {
    const int reach = (r == 0 || r == 6) ? 1 : ((r == 1 || r == 5) ? 2 : 3);
    for (int c = 3 - reach; c <= 3 + reach; c++) m_element.at<unsigned char>(r, c) = 1;
  }

  if (m_depthType != 0 && m_depthType != 1) {
    std::fprintf(stderr, "Error: DepthType must be 0 or 1.\n");
    return false;
  }
  for (int d = 0; d < NUM_LEVELS; d++) {
    // Levels are spaced evenly in 1/z, not in z. With nearest 2 and farthest 10, level 255 gives
    // 2, level 0 gives 10, and level 51 gives 1 / (0.2 * 0.4 + 0.1), about 5.6.
    const double z = 1.0 / ((d / 255.0) * (1.0 / nearest - 1.0 / farthest) + 1.0 / farthest);
    m_distance[d] = m_depthType == 1 ? z : eRef(2, 2) * z + reference.m_translation[2];
  }
  if (!xComputeHomographies(kRef, eRef, pVirt)) return false;

  // Selects which end of a hole run xMarkHoleRunEnds keeps. Without rotation the compared values
  // are the negated x positions, so a reference at x = 5 and a virtual camera at 0 give -5 < 0,
  // hence true and the last sample.
  m_side = eRef(0, 3) < eVirt(0, 3);
  double sq = 0.0;
  for (int r = 0; r < 3; r++) sq += (eRef(r, 3) - eVirt(r, 3)) * (eRef(r, 3) - eVirt(r, 3));
  // Measured between the translation columns -R t, which equals the distance between the camera
  // positions when both cameras share one rotation. initPair turns it into the blending weights.
  m_cameraDistance = std::sqrt(sq);
  return true;
}

// For each level, projects the four image corners at that level's distance into the virtual view
// and fits the homography that joins them. Any level that fails makes the whole set-up fail, since
// a depth map may contain every level.
bool CViewInterpolationGeneral::xComputeHomographies(const cv::Matx33d& kRef, const cv::Matx34d& eRef,
                                                     const cv::Matx34d& pVirt) {
  const cv::Matx34d pRef = kRef * eRef;
  cv::Matx44d a;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) a(r, c) = pRef(r, c);
  // The added row (0, 0, 0, 1) makes the projection square and invertible. A world point at
  // distance Z then maps to Z * (x, y, 1, 1/Z), so the inverse applied to (x, y, 1, 1/Z) recovers
  // the point up to scale, which the later division by v[2] removes.
  a(3, 0) = a(3, 1) = a(3, 2) = 0.0;
  a(3, 3) = 1.0;
  cv::Mat aInv;
  if (cv::invert(cv::Mat(a), aInv, cv::DECOMP_LU) == 0.0) {
    std::fprintf(stderr, "Error: the projection matrix of a reference camera is singular.\n");
    return false;
  }
  const cv::Matx34d q = pVirt * cv::Matx44d(aInv);

  m_H.assign(NUM_LEVELS, cv::Matx33d::eye());
  m_Hinv.assign(NUM_LEVELS, cv::Matx33d::eye());
  const double w1 = m_width - 1, h1 = m_height - 1;
  const cv::Point2d corners[4] = {{0.0, 0.0}, {0.0, h1}, {w1, h1}, {w1, 0.0}};
  for (int d = 0; d < NUM_LEVELS; d++) {
    std::vector<cv::Point2d> src(corners, corners + 4), dst(4);
    // An infinite distance is accepted, because its reciprocal is 0; zero and NaN are refused. A
    // refused level or corner leaves h empty, so the check after the fit reports it too.
    bool ok = std::isfinite(1.0 / m_distance[d]) && m_distance[d] != 0.0;
    for (int i = 0; i < 4 && ok; i++) {
      const cv::Vec4d p(corners[i].x, corners[i].y, 1.0, 1.0 / m_distance[d]);
      const cv::Vec3d v = q * p;
      ok = v[2] != 0.0 && std::isfinite(v[0] / v[2]) && std::isfinite(v[1] / v[2]);
      if (ok) dst[i] = cv::Point2d(v[0] / v[2], v[1] / v[2]);
    }
    cv::Mat h;
    if (ok) h = cv::findHomography(src, dst, 0, 3.0);
    if (h.empty() || h.rows != 3 || h.cols != 3) {
      std::fprintf(stderr, "Error: no homography for depth level %d: the camera set-up is degenerate.\n", d);
      return false;
    }
    cv::Mat hInv;
    if (cv::invert(h, hInv, cv::DECOMP_LU) == 0.0 || !cv::checkRange(hInv)) {
      std::fprintf(stderr, "Error: the homography of depth level %d cannot be inverted.\n", d);
      return false;
    }
    m_H[d] = cv::Matx33d(h);
    m_Hinv[d] = cv::Matx33d(hInv);
  }
  // Flat copies for the row kernel, nine doubles per level in row order: level 2 starts at index
  // 18.
  m_table.resize(9 * NUM_LEVELS);
  m_inverseTable.resize(9 * NUM_LEVELS);
  for (int d = 0; d < NUM_LEVELS; d++) {
    std::copy(m_H[d].val, m_H[d].val + 9, m_table.begin() + 9 * d);
    std::copy(m_Hinv[d].val, m_Hinv[d].val + 9, m_inverseTable.begin() + 9 * d);
  }
  return true;
}

// Overwrites m_column and m_row with the target of each sample of row y, so callers must use them
// before projecting the next row. A negative column means no target, and m_row is not read for it.
// Callers index with the other targets unchecked, so they depend on the kernel keeping these
// within cols and m_height.
void CViewInterpolationGeneral::xProjectRow(const std::vector<double>& table, const unsigned char* levels, int y,
                                            double scale, int cols) {
  ProjectRowArgs a;
  a.homographies = table.data();
  a.levels = levels;
  a.y = y;
  a.width = m_width;
  a.scale = scale;
  a.cols = cols;
  a.rows = m_height;
  a.outColumn = m_column.data();
  a.outRow = m_row.data();
  m_kernels->projectRow(a);
}

void CViewInterpolationGeneral::xForwardWarpDepth(const unsigned char* const* depth) {
  m_D.setTo(0);
  m_V.setTo(0);
  for (int y = 0; y < m_height; y++) {
    const unsigned char* row = depth[y];
    xProjectRow(m_table, row, y, 1.0, m_width);
    for (int x = 0; x < m_width; x++) {
      const int u = m_column[x];
      if (u < 0) continue;
      const int l = row[x];
      unsigned char* dst = m_D.ptr<unsigned char>(m_row[x]) + u;
      // Acts as a depth buffer: when levels 40 and 90 land on one sample, 90 stays whichever comes
      // first. Equality must pass, or a sample of level 0 landing on the cleared plane would never
      // be marked as filled.
      if (*dst <= l) {
        *dst = static_cast<unsigned char>(l);
        m_V.ptr<unsigned char>(m_row[x])[u] = 255;
      }
    }
  }
}

void CViewInterpolationGeneral::xMedian(const cv::Mat& src, cv::Mat& dst) const {
  m_kernels->median3x3(src.data, static_cast<ptrdiff_t>(src.step), dst.data, static_cast<ptrdiff_t>(dst.step), src.cols,
                       src.rows);
}

// Closes small holes with four median passes, swapping between m_G and m_T for the mask and m_D
// and m_D2 for the depth. A filled sample never becomes a hole, whereas a hole closes once five of
// its 3 x 3 samples are filled. In the first pass, neighbours 50, 60, 70, 80 and 90 with four
// zeros give it the median 50.
void CViewInterpolationGeneral::xWarpDepthSubPel(const unsigned char* const* depth) {
  xForwardWarpDepth(depth);
  cv::Mat& M1 = m_HB;  // work mask here; rebuilt by the texture warp
  cv::bitwise_not(m_V, m_G);
  for (int round = 0; round < 2; round++) {
    xMedian(m_G, m_T);
    // Marks filled samples that the median would turn into holes. Their mask and, further down,
    // their depth are restored, because with six empty samples out of nine the depth median would
    // be 0.
    cv::bitwise_and(m_V, m_T, M1);
    m_G.copyTo(m_T, M1);
    cv::bitwise_not(m_T, m_V);
    xMedian(m_T, m_G);
    cv::bitwise_and(m_V, m_G, m_M2);
    m_T.copyTo(m_G, m_M2);
    xMedian(m_D, m_D2);
    m_D.copyTo(m_D2, M1);
    xMedian(m_D2, m_D);
    m_D2.copyTo(m_D, m_M2);
  }
  // m_V still matches the mask before the last pass, so it is rebuilt from the final holes.
  cv::bitwise_not(m_G, m_V);
}

void CViewInterpolationGeneral::xWarpDepthIntPel(const unsigned char* const* depth) {
  xForwardWarpDepth(depth);
  // Each smoothing reads a copy in a work image (D2 and T are free here).
  m_D.copyTo(m_D2);
  xMedian(m_D2, m_D);
  // Edge-preserving smoothing of the warped depth: 3 x 3 aperture, level sigma 20,
  // spatial sigma 50.
  m_D.copyTo(m_D2);
  cv::bilateralFilter(m_D2, m_D, 3, 20.0, 50.0, cv::BORDER_REPLICATE);
  m_V.copyTo(m_T);
  xMedian(m_T, m_V);
  cv::bitwise_not(m_V, m_G);
}

CViewInterpolationGeneral::TextureSource::TextureSource(const unsigned char* const* p[3], int rows) {
  // The planes of the working frames are evenly spaced rows; other row tables are
  // read through the tables.
  stride = rows > 1 ? p[0][1] - p[0][0] : 0;
  even = true;
  for (int c = 0; c < 3; c++) {
    planes[c] = p[c];
    base[c] = p[c][0];
    // One stride must fit the rows of all three planes, as xFetchTexture computes a single offset
    // and uses it for each of them.
    for (int r = 1; r < rows && even; r++) even = p[c][r] - p[c][r - 1] == stride;
  }
}

// Needs the targets xProjectRow has just left in m_column and m_row. With valid null, the sign of
// the column alone decides whether a sample is fetched.
void CViewInterpolationGeneral::xFetchTexture(const TextureSource& src, const unsigned char* valid,
                                              unsigned char* tex) const {
  // Every sample is written: the reference texture where valid, else 0.
  const int32_t* __restrict column = m_column.data();
  const int32_t* __restrict row = m_row.data();
  if (!src.even) {
    for (int x = 0; x < m_width; x++) {
      const bool take = (!valid || valid[x]) && column[x] >= 0;
      for (int c = 0; c < 3; c++) tex[3 * x + c] = take ? src.planes[c][row[x]][column[x]] : 0;
    }
    return;
  }
  const unsigned char* __restrict b0 = src.base[0];
  const unsigned char* __restrict b1 = src.base[1];
  const unsigned char* __restrict b2 = src.base[2];
  const ptrdiff_t stride = src.stride;
  for (int x = 0; x < m_width; x++) {
    if ((valid && !valid[x]) || column[x] < 0) {
      tex[3 * x] = tex[3 * x + 1] = tex[3 * x + 2] = 0;
      continue;
    }
    const ptrdiff_t at = row[x] * stride + column[x];
    tex[3 * x] = b0[at];
    tex[3 * x + 1] = b1[at];
    tex[3 * x + 2] = b2[at];
  }
}

// Here the reference planes are m_precision times as wide as the output: width 1024 at precision 4
// reads columns 0 to 4095. Holes are projected as well, but the mask keeps their texture at 0.
void CViewInterpolationGeneral::xWarpTextureSubPel(const unsigned char* const* planes[3], const unsigned char* const*) {
  const int refWidth = m_width * m_precision;
  const TextureSource src(planes, m_height);
  for (int y = 0; y < m_height; y++) {
    unsigned char* valid = m_V.ptr<unsigned char>(y);
    xProjectRow(m_inverseTable, m_D.ptr<unsigned char>(y), y, m_precision, refWidth);
    xFetchTexture(src, valid, m_texture.ptr<unsigned char>(y));
    // A valid sample whose texture lies outside the reference becomes a hole.
    for (int x = 0; x < m_width; x++) {
      if (m_column[x] < 0) valid[x] = 0;
    }
  }
  cv::bitwise_not(m_V, m_G);
  m_G.copyTo(m_B);
  xMarkHoleRunEnds(m_B, m_side);
  m_B.copyTo(m_T);
  // Widens the hole mask on one side, so that samples beside a hole can be taken from the other
  // view. A run at columns 10 to 14 with m_side true keeps 14; the disk spreads it to 11 to 17,
  // and m_HB covers 10 to 17 in that row.
  cv::dilate(m_T, m_B, m_element, cv::Point(3, 3), 1);
  cv::bitwise_or(m_G, m_B, m_HB);
}

void CViewInterpolationGeneral::xWarpTextureIntPel(const unsigned char* const* planes[3], const unsigned char* const*) {
  const TextureSource src(planes, m_height);
  for (int y = 0; y < m_height; y++) {
    xProjectRow(m_inverseTable, m_D.ptr<unsigned char>(y), y, 1.0, m_width);
    xFetchTexture(src, nullptr, m_texture.ptr<unsigned char>(y));
  }
  m_G.copyTo(m_B);
  xMarkHoleRunEnds(m_B, m_side);
  m_B.copyTo(m_T);
  // Two 3 x 3 dilations reach two samples, one less than the disk of the sub-pel path: a run at 10
  // to 14 marked at 14 gives 10 to 16 in m_HB.
  cv::dilate(m_T, m_B, m_square);
  m_B.copyTo(m_T);
  cv::dilate(m_T, m_B, m_square);
  cv::bitwise_or(m_G, m_B, m_HB);
}

// Reduces each horizontal run of 255 to one sample, in place: the last if keepLast, else the
// first. A run of one sample stays, and a run touching the image border can keep its mark on the
// border.
void CViewInterpolationGeneral::xMarkHoleRunEnds(cv::Mat& mask, bool keepLast) {
  for (int y = 0; y < mask.rows; y++) {
    unsigned char* r = mask.ptr<unsigned char>(y);
    for (int x = 0; x < mask.cols;) {
      uint64_t word;  // eight samples without any mark at a time
      // memcpy permits a load at any alignment. The width test stops the load from passing the row
      // end, so the last few samples are stepped singly.
      if (x + 8 <= mask.cols && (std::memcpy(&word, r + x, 8), word == 0)) {
        x += 8;
        continue;
      }
      if (r[x] != 255) {
        x++;
        continue;
      }
      int e = x;
      while (e < mask.cols && r[e] == 255) e++;
      const int keep = keepLast ? e - 1 : x;
      for (int k = x; k < e; k++) r[k] = k == keep ? 255 : 0;
      x = e;
    }
  }
}

void CViewInterpolationGeneral::synthesizeFrame(const unsigned char* const* leftPlanes[3],
                                                const unsigned char* const* rightPlanes[3],
                                                const unsigned char* const* leftDepth,
                                                const unsigned char* const* rightDepth, CIYuv<unsigned char>& output) {
  CViewInterpolationGeneral& L = *m_left;
  CViewInterpolationGeneral& R = *m_right;
  (L.*L.m_depthWarp)(leftDepth);
  (L.*L.m_textureWarp)(leftPlanes, leftDepth);
  (R.*R.m_depthWarp)(rightDepth);
  (R.*R.m_textureWarp)(rightPlanes, rightDepth);

  // These copies must be taken before the cross-filling below, which overwrites both textures in
  // place.
  if (m_boundaryNoiseRemoval != 0) {
    L.m_texture.copyTo(m_keptTexture[0]);
    R.m_texture.copyTo(m_keptTexture[1]);
    L.m_D.copyTo(m_keptDepth[0]);
    R.m_D.copyTo(m_keptDepth[1]);
    L.m_G.copyTo(m_keptHoles[0]);
    R.m_G.copyTo(m_keptHoles[1]);
  }

  // Since m_HB contains the view's holes, a sample filled in just one view ends up with the same
  // texture in both, and the weighted sum returns it unchanged. With m_viewBlending 1, the view of
  // greater weight overwrites the other wherever it is filled.
  cv::bitwise_and(L.m_HB, R.m_V, m_crossLeft);
  R.m_texture.copyTo(L.m_texture, (m_viewBlending == 1 && m_weightLeft < m_weightRight) ? R.m_V : m_crossLeft);
  cv::bitwise_and(R.m_HB, L.m_V, m_crossRight);
  // Reads the left texture after it was patched, so the order matters. Where both views are filled
  // but lie in both margins, left 100 and right 60 become 60 and 60; the reverse order would give
  // 100.
  L.m_texture.copyTo(R.m_texture, (m_viewBlending == 1 && m_weightRight < m_weightLeft) ? L.m_V : m_crossRight);
  cv::bitwise_and(L.m_G, R.m_G, m_commonHoles);
  cv::addWeighted(L.m_texture, m_weightLeft, R.m_texture, m_weightRight, 0.0, m_blended);
  m_blended.setTo(cv::Scalar(128, 128, 0), m_commonHoles);
  m_inpaint.run(m_blended, m_commonHoles, m_output, 5.0);
  // The warps and the blend treat the three channels alike, so the colour space matters only for
  // this conversion.
  if (m_colorSpace != 0) {
    output.setFromBgrImage(m_output);
  } else {
    output.setFromYuv444Image(m_output);
  }
}
