// Depth-based block partitioning of the prediction engine (H.265 Annex I): the
// two-segment mask of a texture CU from the co-located block of the reference view's
// depth, and the merge of the CU's two predictions by that mask with the smoothing
// filter across the segment boundary.
#include <algorithm>
#include <cstdint>

#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComRom.h"

namespace {

// Smallest spread between the highest and lowest corner depth that still allows a split. Corners
// 50, 50, 59, 52 spread by 9 and are rejected; with 60 in place of 59 the spread is 10 and
// segmentation goes ahead.
const int DBBP_MIN_CORNER_RANGE = 10;

// One plane: t = the prediction of each sample's segment, then the boundary filter
// along x (horizontal) or y into dst. Positions (x, y) read the mask at
// (x << sub, y << sub).
void mergePlane(const Pel* p0, int stride0, const Pel* p1, int stride1, Pel* dst, int dstStride, const uint8_t* mask,
                int width, int height, int sub, bool horizontal, int maxVal) {
  // The selection is finished in t before any filtering, so the filter reads unsmoothed
  // neighbours, and dst is written only after both predictions have been read.
  Pel t[MAX_CU_SIZE * MAX_CU_SIZE];
  auto m = [&](int x, int y) { return mask[(y << sub) * TComPrediction::DBBP_MASK_STRIDE + (x << sub)]; };
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const int seg = m(x, y);
      if (seg > 1) ALWAYS_ASSERT(0);
      t[y * width + x] = seg ? p1[y * stride1 + x] : p0[y * stride0 + x];
    }
  }
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // At the block edge the missing neighbour is replaced by the sample itself.
      const int xp = horizontal ? std::max(x - 1, 0) : x, xn = horizontal ? std::min(x + 1, width - 1) : x;
      const int yp = horizontal ? y : std::max(y - 1, 0), yn = horizontal ? y : std::min(y + 1, height - 1);
      const int c = t[y * width + x];
      // Only the segments of the two neighbours decide, not that of the centre, so both sides of a
      // boundary are smoothed: 100, 100, 200, 200 split in the middle becomes 100, 125, 175, 200.
      // A segment one sample wide has equal neighbours and stays unfiltered.
      dst[y * dstStride + x] =
          m(xp, yp) == m(xn, yn)
              ? static_cast<Pel>(c)
              : static_cast<Pel>(Clip3(0, maxVal, (t[yp * width + xp] + 2 * c + t[yn * width + xn]) >> 2));
    }
  }
}

}  // namespace

// The result tells whether the split is usable. A false return may leave the mask unwritten, when
// the corners are too flat, or filled, when one segment is too small.
bool TComPrediction::computeDbbpMask(const Pel* depth, int depthStride, int width, int height, uint8_t* mask) {
  ALWAYS_ASSERT_MSG(width > 0 && height > 0 && width <= DBBP_MASK_STRIDE && height <= DBBP_MASK_STRIDE,
                    "depth-based block partitioning of a %dx%d block", width, height);
  const int tl = depth[0], tr = depth[width - 1];
  const int bl = depth[(height - 1) * depthStride], br = depth[(height - 1) * depthStride + width - 1];
  if (std::max({tl, tr, bl, br}) - std::min({tl, tr, bl, br}) < DBBP_MIN_CORNER_RANGE) return false;
  if (width != height) ALWAYS_ASSERT(0);
  uint32_t count[2] = {0, 0};
  segmentDbbpMask(depth, depthStride, width, height, mask, count);
  // Each segment must hold more than an eighth of the block: at 16x16 the limit is 32, so 33
  // samples are needed.
  const uint32_t minCount = static_cast<uint32_t>(width * height) >> 3;
  return count[0] > minCount && count[1] > minCount;
}

void TComPrediction::segmentDbbpMask(const Pel* depth, int depthStride, int width, int height, uint8_t* mask,
                                     uint32_t count[2]) {
  ALWAYS_ASSERT(width > 0 && height > 0 && width <= DBBP_MASK_STRIDE && height <= DBBP_MASK_STRIDE);
  const int tl = depth[0], tr = depth[width - 1];
  const int bl = depth[(height - 1) * depthStride], br = depth[(height - 1) * depthStride + width - 1];
  const int thr = (tl + tr + bl + br) >> 2;
  // Keeps the top-left sample in segment 0 whichever side is deeper. Corners 80, 80, 20, 20 give
  // threshold 50, and as 80 exceeds it, samples above 50 get 0 and the rest 1.
  const bool invert = tl > thr;
  count[0] = count[1] = 0;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const uint8_t seg = (depth[y * depthStride + x] > thr) != invert ? 1 : 0;
      mask[y * DBBP_MASK_STRIDE + x] = seg;
      count[seg]++;
    }
  }
}

void TComPrediction::mergeDbbpPredictions(const TComYuv* const predictions[2], TComYuv* dst, const uint8_t* mask,
                                          int width, int height, PartSize partSize) {
  ALWAYS_ASSERT(width > 0 && height > 0 && width <= DBBP_MASK_STRIDE && height <= DBBP_MASK_STRIDE);
  // SIZE_Nx2N filters along x; every other partition size filters along y.
  const bool horizontal = partSize == SIZE_Nx2N;
  const TComYuv* a = predictions[0];
  const TComYuv* b = predictions[1];
  for (const TComYuv* y : {a, b, static_cast<const TComYuv*>(dst)})
    ALWAYS_ASSERT(y->getWidth() >= static_cast<uint32_t>(width) && y->getHeight() >= static_cast<uint32_t>(height));
  mergePlane(a->getLumaAddr(), static_cast<int>(a->getStride()), b->getLumaAddr(), static_cast<int>(b->getStride()),
             dst->getLumaAddr(), static_cast<int>(dst->getStride()), mask, width, height, 0, horizontal,
             (1 << g_lumaBitDepth) - 1);
  // Chroma planes have half the size and reuse the luma mask at even positions, so chroma sample
  // (3, 2) takes the segment at (6, 4).
  const int cw = width >> 1, ch = height >> 1, maxC = (1 << g_chromaBitDepth) - 1;
  const int sa = static_cast<int>(a->getCStride()), sb = static_cast<int>(b->getCStride());
  const int sd = static_cast<int>(dst->getCStride());
  mergePlane(a->getCbAddr(), sa, b->getCbAddr(), sb, dst->getCbAddr(), sd, mask, cw, ch, 1, horizontal, maxC);
  mergePlane(a->getCrAddr(), sa, b->getCrAddr(), sb, dst->getCrAddr(), sd, mask, cw, ch, 1, horizontal, maxC);
}
