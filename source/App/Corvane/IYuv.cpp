/*
 * Holds a planar YUV frame in one packed buffer, Y first, then U and V, with a table of row
 * pointers over it, and converts frames between layouts. resize() is the way in: it drops the old
 * frame, has xSetSizes compute the geometry and then allocate() build the buffer and the row
 * table. Reading and writing move the buffer as one block, so a file holds frames back to back
 * without headers. The conversions write into a frame that is already allocated and return false
 * when the sizes or formats do not fit.
 */
#include "IYuv.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

inline unsigned char clipToByte(double v) {
  // Truncation toward zero, then clipping; NaN becomes 0.
  if (!(v > 0.0)) return 0;
  // Clipping must come before the cast, as converting a double that int cannot hold is undefined.
  if (v >= 255.0) return 255;
  return static_cast<unsigned char>(static_cast<int>(v));
}

// Dividing the maximum tests for overflow without causing one; a zero factor is let through and
// gives 0.
bool multiplyChecked(size_t a, size_t b, size_t* out) {
  if (a != 0 && b > std::numeric_limits<size_t>::max() / a) return false;
  *out = a * b;
  return true;
}

}  // namespace

template <typename T>
CIYuv<T>::CIYuv(int height, int width, int chromaFormat) {
  resize(height, width, chromaFormat);
}

// The fields are cleared first and set only after the checks pass, so a refused size leaves an
// empty geometry. Chroma sizes round down: a 5 x 5 frame in 420 has 2 x 2 chroma planes. For 1024
// x 768 in 420 the size is 786432 + 2 * 196608 = 1179648 samples.
template <typename T>
bool CIYuv<T>::xSetSizes(int height, int width, int chromaFormat) {
  m_sampling = 0;
  m_height = m_width = m_heightUV = m_widthUV = 0;
  m_planeSizeY = m_planeSizeUV = m_size = 0;
  int hUV, wUV;
  switch (chromaFormat) {
    case 400:
      hUV = 0;
      wUV = 0;
      break;
    case 420:
      hUV = height / 2;
      wUV = width / 2;
      break;
    case 422:
      hUV = height;
      wUV = width / 2;
      break;
    case 444:
      hUV = height;
      wUV = width;
      break;
    default:
      std::fprintf(stderr, "Unknown chroma sampling\n");
      return false;
  }
  if (height <= 0 || width <= 0) return false;
  size_t sizeY, sizeUV, size;
  if (!multiplyChecked(static_cast<size_t>(width), static_cast<size_t>(height), &sizeY)) return false;
  if (!multiplyChecked(static_cast<size_t>(wUV), static_cast<size_t>(hUV), &sizeUV)) return false;
  // Rearranged so that sizeY + 2 * sizeUV cannot wrap in the sum that follows.
  if (sizeUV > (std::numeric_limits<size_t>::max() - sizeY) / 2) return false;
  size = sizeY + 2 * sizeUV;
  m_height = height;
  m_width = width;
  m_heightUV = hUV;
  m_widthUV = wUV;
  m_sampling = chromaFormat;
  m_planeSizeY = sizeY;
  m_planeSizeUV = sizeUV;
  m_size = size;
  return true;
}

// The plane pointers lead into m_rows and its entries into m_buffer, so the three are dropped
// together.
template <typename T>
void CIYuv<T>::xRelease() {
  m_buffer.reset();
  m_rows.clear();
  m_planes[0] = m_planes[1] = m_planes[2] = nullptr;
}

template <typename T>
bool CIYuv<T>::resize(int height, int width, int chromaFormat) {
  xRelease();
  if (!xSetSizes(height, width, chromaFormat)) return false;
  if (!allocate()) {
    // A sampling of 0 marks the frame as having no usable format, and allocate() refuses it.
    m_sampling = 0;
    return false;
  }
  return true;
}

// Gives a black frame: Y at 0 and both chroma planes at the neutral 128. When either allocation
// fails, the other is released too, so a buffer never exists without its row table.
template <typename T>
bool CIYuv<T>::allocate() {
  xRelease();
  if (m_sampling == 0 || m_size == 0) return false;
  try {
    m_buffer.reset(new T[m_size]);
    // The table gets its final size before pointers into it are taken, since growing a vector can
    // move it.
    m_rows.resize(static_cast<size_t>(m_height) + 2 * static_cast<size_t>(m_heightUV));
  } catch (const std::bad_alloc&) {
    xRelease();
    return false;
  }
  T* y = m_buffer.get();
  std::memset(y, 0, m_planeSizeY * sizeof(T));
  std::fill(y + m_planeSizeY, y + m_size, static_cast<T>(128));
  for (int r = 0; r < m_height; r++) m_rows[r] = y + static_cast<size_t>(r) * m_width;
  T* u = y + m_planeSizeY;
  T* v = u + m_planeSizeUV;
  for (int r = 0; r < m_heightUV; r++) {
    m_rows[m_height + r] = u + static_cast<size_t>(r) * m_widthUV;
    m_rows[m_height + m_heightUV + r] = v + static_cast<size_t>(r) * m_widthUV;
  }
  // The three planes share one table: the Y rows come first, then the U rows, then the V rows.
  m_planes[0] = m_rows.data();
  m_planes[1] = m_rows.data() + m_height;
  m_planes[2] = m_rows.data() + m_height + m_heightUV;
  return true;
}

// An index of -1 reads on from the current file position; other values seek to index * m_size, so
// frame 2 of a 1179648-byte format starts at byte 2359296. After a short read the buffer may hold
// part of the new data.
template <typename T>
bool CIYuv<T>::readFrame(FILE* fp, int64_t index) {
  if (!m_buffer || !fp) return false;
  if (index != -1) {
    // Bounds the index so that the product fits in off_t. The division is defined because a buffer
    // exists only when m_size is not 0.
    const uint64_t maxIndex = static_cast<uint64_t>(std::numeric_limits<off_t>::max()) / m_size;
    if (index < 0 || static_cast<uint64_t>(index) > maxIndex) {
      std::fprintf(stderr, "EOF\n");
      return false;
    }
    fseeko(fp, static_cast<off_t>(static_cast<uint64_t>(index) * m_size), SEEK_SET);
  }
  if (std::fread(m_buffer.get(), sizeof(T), m_size, fp) != m_size) {
    std::fprintf(stderr, "EOF\n");
    return false;
  }
  return true;
}

template <typename T>
bool CIYuv<T>::writeFrame(FILE* fp) const {
  if (!m_buffer || !fp) return false;
  if (std::fwrite(m_buffer.get(), sizeof(T), m_size, fp) != m_size) return false;
  // Report a full disk at this frame, not at the close.
  return std::fflush(fp) == 0;
}

// The target must be a 444 frame of the same size; its planes 0, 1 and 2 receive B, G and R.
// Chroma is repeated, not interpolated, where the source has less of it.
template <typename T>
bool CIYuv<T>::setFromYuvAsBgr(const CIYuv& src) {
  if (m_sampling != 444 || !m_buffer || !src.m_buffer || m_height != src.m_height || m_width != src.m_width) {
    return false;
  }
  for (int y = 0; y < m_height; y++) {
    const T* sy = src.m_planes[0][y];
    T* b = m_planes[0][y];
    T* g = m_planes[1][y];
    T* r = m_planes[2][y];
    for (int x = 0; x < m_width; x++) {
      int cy, cx;
      switch (src.m_sampling) {
        case 444:
          cy = y;
          cx = x;
          break;
        case 422:
          cy = y;
          cx = x / 2;
          break;
        case 420:
          cy = y / 2;
          cx = x / 2;
          break;
        case 400:
          b[x] = g[x] = r[x] = sy[x];
          continue;
        default:
          b[x] = g[x] = r[x] = 0;
          continue;
      }
      // Odd sizes: the last row or column repeats the last chroma sample.
      if (cy >= src.m_heightUV) cy = src.m_heightUV - 1;
      if (cx >= src.m_widthUV) cx = src.m_widthUV - 1;
      // A plane with no samples ends up at -1 after the clamping, as for a 420 source that is 1
      // wide. The pixel then becomes grey from its luma.
      if (cy < 0 || cx < 0) {
        b[x] = g[x] = r[x] = sy[x];
        continue;
      }
      const double Y = sy[x];
      // The zero point of 127 matches setFromBgrImage, where a grey pixel comes to about 127.5 and
      // is stored as 127.
      const double cb = static_cast<double>(src.m_planes[1][cy][cx]) - 127.0;
      const double cr = static_cast<double>(src.m_planes[2][cy][cx]) - 127.0;
      b[x] = clipToByte(Y + 1.772 * cb + 0.5);
      g[x] = clipToByte(Y - 0.344 * cb - 0.714 * cr + 0.5);
      r[x] = clipToByte(Y + 1.402 * cr + 0.5);
    }
  }
  return true;
}

template <typename T>
bool CIYuv<T>::setFromYuvAs444(const CIYuv& src) {
  if (m_sampling != 444 || !m_buffer || !src.m_buffer || m_height != src.m_height || m_width != src.m_width) {
    return false;
  }
  for (int y = 0; y < m_height; y++) std::memcpy(m_planes[0][y], src.m_planes[0][y], m_width * sizeof(T));
  for (int p = 1; p <= 2; p++) {
    for (int y = 0; y < m_height; y++) {
      T* o = m_planes[p][y];
      switch (src.m_sampling) {
        case 444:
          std::memcpy(o, src.m_planes[p][y], m_width * sizeof(T));
          break;
        case 400:
          std::fill(o, o + m_width, static_cast<T>(128));
          break;
        case 420:
        case 422: {
          int cy = src.m_sampling == 420 ? y / 2 : y;
          if (cy >= src.m_heightUV) cy = src.m_heightUV - 1;
          if (cy < 0 || src.m_widthUV == 0) {
            std::fill(o, o + m_width, static_cast<T>(128));
            break;
          }
          const T* s = src.m_planes[p][cy];
          // Whole pairs are written first, and the loop after them handles an odd width: with 5
          // columns and 2 chroma samples, column 4 repeats sample 1.
          const int pairs = std::min(m_width / 2, src.m_widthUV);
          for (int cx = 0; cx < pairs; cx++) o[2 * cx] = o[2 * cx + 1] = s[cx];
          for (int x = 2 * pairs; x < m_width; x++) o[x] = s[std::min(x / 2, src.m_widthUV - 1)];
          break;
        }
        default:
          break;
      }
    }
  }
  return true;
}

// On an unknown type or factor the filter set earlier stays in force.
template <typename T>
bool CIYuv<T>::setUpsamplingFilter(unsigned int filterType, unsigned int factor) {
  const UpsampleFilter f = selectUpsampleFilter(filterType, factor);
  if (!f) return false;
  m_filter = f;
  m_filterFactor = static_cast<int>(factor);
  return true;
}

// Widens the planes horizontally only, so the heights must agree and the widths differ by the
// filter's factor. Chroma is checked on its own: a 420 source 5 wide has 2 chroma columns, and a
// target 10 wide has 5 instead of the 4 needed, so it is refused.
template <typename T>
bool CIYuv<T>::upsampleFrom(const CIYuv& src) {
  if (!m_filter || !m_buffer || !src.m_buffer || m_height != src.m_height ||
      static_cast<int64_t>(m_width) != static_cast<int64_t>(src.m_width) * m_filterFactor ||
      m_heightUV != src.m_heightUV ||
      static_cast<int64_t>(m_widthUV) != static_cast<int64_t>(src.m_widthUV) * m_filterFactor) {
    return false;
  }
  m_filter(src.m_planes[0], m_planes[0], src.m_width, src.m_height);
  if (src.m_heightUV > 0 && src.m_widthUV > 0) {
    m_filter(src.m_planes[1], m_planes[1], src.m_widthUV, src.m_heightUV);
    m_filter(src.m_planes[2], m_planes[2], src.m_widthUV, src.m_heightUV);
  }
  return true;
}

// Chroma is taken from the even pixels of even rows (422: of every row) without averaging, unlike
// setFromYuv444Image.
template <typename T>
bool CIYuv<T>::setFromBgrImage(const cv::Mat& image) {
  if (!m_buffer || image.type() != CV_8UC3 || image.rows != m_height || image.cols != m_width) return false;
  for (int y = 0; y < m_height; y++) {
    const unsigned char* px = image.ptr<unsigned char>(y);
    for (int x = 0; x < m_width; x++, px += 3) {
      const double B = px[0], G = px[1], R = px[2];
      m_planes[0][y][x] = clipToByte(0.299 * R + 0.587 * G + 0.114 * B + 0.5);
      const double U = 0.5 * B - 0.331 * G - 0.169 * R + 127.5;
      const double V = 0.5 * R - 0.419 * G - 0.081 * B + 127.5;
      int cy = -1, cx = -1;
      switch (m_sampling) {
        case 444:
          cy = y;
          cx = x;
          break;
        case 422:
          if (!(x & 1)) cy = y, cx = x / 2;
          break;
        case 420:
          if (!(x & 1) && !(y & 1)) cy = y / 2, cx = x / 2;
          break;
        default:
          break;
      }
      // Drops what has no place in the chroma planes: with a height of 5 in 420, row 4 maps to
      // chroma row 2, but only rows 0 and 1 exist.
      if (cy >= 0 && cy < m_heightUV && cx < m_widthUV) {
        m_planes[1][cy][cx] = clipToByte(U);
        m_planes[2][cy][cx] = clipToByte(V);
      }
    }
  }
  return true;
}

template <typename T>
bool CIYuv<T>::setFromYuv444Image(const cv::Mat& image) {
  if (!m_buffer || image.type() != CV_8UC3 || image.rows != m_height || image.cols != m_width) return false;
  for (int y = 0; y < m_height; y++) {
    // __restrict promises that the image and this frame do not overlap.
    const unsigned char* __restrict px = image.ptr<unsigned char>(y);
    T* __restrict luma = m_planes[0][y];
    for (int x = 0; x < m_width; x++) luma[x] = px[3 * x];
  }
  for (int cy = 0; cy < m_heightUV; cy++) {
    T* __restrict u = m_planes[1][cy];
    T* __restrict v = m_planes[2][cy];
    switch (m_sampling) {
      case 444: {
        const unsigned char* r = image.ptr<unsigned char>(cy);
        for (int cx = 0; cx < m_widthUV; cx++) u[cx] = r[3 * cx + 1], v[cx] = r[3 * cx + 2];
        break;
      }
      case 422: {
        const unsigned char* r = image.ptr<unsigned char>(cy);
        for (int cx = 0; cx < m_widthUV; cx++) {
          // Offsets 1 and 4 are the U samples of two neighbouring pixels, 2 and 5 their V samples.
          // Adding 1 before the shift rounds halves up.
          u[cx] = static_cast<T>((r[6 * cx + 1] + r[6 * cx + 4] + 1) >> 1);
          v[cx] = static_cast<T>((r[6 * cx + 2] + r[6 * cx + 5] + 1) >> 1);
        }
        break;
      }
      case 420: {
        const unsigned char* r0 = image.ptr<unsigned char>(2 * cy);
        const unsigned char* r1 = image.ptr<unsigned char>(2 * cy + 1);
        for (int cx = 0; cx < m_widthUV; cx++) {
          // Mean of a 2 x 2 block, rounded by the added 2: 10, 11, 12 and 12 give (45 + 2) >> 2 =
          // 11. As the chroma sizes round down, 2 * cy + 1 stays inside the image.
          u[cx] = static_cast<T>((r0[6 * cx + 1] + r0[6 * cx + 4] + r1[6 * cx + 1] + r1[6 * cx + 4] + 2) >> 2);
          v[cx] = static_cast<T>((r0[6 * cx + 2] + r0[6 * cx + 5] + r1[6 * cx + 2] + r1[6 * cx + 5] + 2) >> 2);
        }
        break;
      }
      default:
        for (int cx = 0; cx < m_widthUV; cx++) u[cx] = v[cx] = static_cast<T>(128);
        break;
    }
  }
  return true;
}

// The member definitions are visible only in this source file, so another sample type needs its
// own instantiation here to link.
template class CIYuv<unsigned char>;
