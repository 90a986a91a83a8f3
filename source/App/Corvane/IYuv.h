// Planar frame of 8-bit samples: Y, U and V planes in one block, with row tables,
// file reading, chroma and colour conversions and horizontal upsampling.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "UpsampleFilters.h"

template <typename T>
class CIYuv {
public:
  CIYuv() = default;
  // Computes the sizes and allocates at once; an unknown chroma format prints
  // "Unknown chroma sampling" and leaves the frame empty with format code 0.
  CIYuv(int height, int width, int chromaFormat);
  virtual ~CIYuv() = default;
  CIYuv(const CIYuv&) = delete;
  CIYuv& operator=(const CIYuv&) = delete;

  // Sets the sizes (as the constructor) and allocates. False when the format or the
  // sizes are refused or the allocation fails.
  bool resize(int height, int width, int chromaFormat);
  // (Re)allocates the block and row tables: luma 0, chroma 128. False on failure.
  bool allocate();

  // Reads frame `index` (-1: at the current position). False without a block or a
  // file, or on a short read ("EOF" on standard error).
  bool readFrame(FILE* fp, int64_t index);
  // Writes the whole block; false on a short write.
  bool writeFrame(FILE* fp) const;

  bool setFromYuvAsBgr(const CIYuv& src);
  bool setFromYuvAs444(const CIYuv& src);
  bool setUpsamplingFilter(unsigned int filterType, unsigned int factor);
  bool upsampleFrom(const CIYuv& src);
  // 8-bit three-channel images of this frame's size (B, G, R or Y, U, V channels).
  bool setFromBgrImage(const cv::Mat& image);
  bool setFromYuv444Image(const cv::Mat& image);

  int getHeight() const { return m_height; }
  int getWidth() const { return m_width; }
  int getHeightUV() const { return m_heightUV; }
  int getWidthUV() const { return m_widthUV; }
  int getSampling() const { return m_sampling; }
  size_t getPlaneSizeY() const { return m_planeSizeY; }
  size_t getPlaneSizeUV() const { return m_planeSizeUV; }
  size_t getSize() const { return m_size; }
  T* getBuffer() { return m_buffer.get(); }
  const T* getBuffer() const { return m_buffer.get(); }
  bool hasBuffer() const { return m_buffer != nullptr; }
  // Row table of plane 0 (Y or B), 1 (U or G) or 2 (V or R).
  T** getPlane(int plane) { return m_planes[plane]; }
  const T* const* getPlane(int plane) const { return m_planes[plane]; }

private:
  bool xSetSizes(int height, int width, int chromaFormat);
  void xRelease();

  int m_height = 0;
  int m_width = 0;
  int m_heightUV = 0;
  int m_widthUV = 0;
  int m_sampling = 0;
  size_t m_planeSizeY = 0;
  size_t m_planeSizeUV = 0;
  size_t m_size = 0;
  std::unique_ptr<T[]> m_buffer;
  std::vector<T*> m_rows;
  T** m_planes[3] = {nullptr, nullptr, nullptr};
  UpsampleFilter m_filter = nullptr;
  int m_filterFactor = 1;
};

extern template class CIYuv<unsigned char>;
