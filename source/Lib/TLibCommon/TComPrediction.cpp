/*
 * Allocates the prediction work buffers and predicts square intra blocks from arrays of
 * neighbouring samples. The luma and chroma entry points check block size and mode, then hand one
 * array to xPredictIntra, which moves the pointer to entry [1][1] and branches to the planar or
 * the angular predictor. DC blocks take the angular path, which fills them with the value of
 * xPredictDc. Luma DC smoothing is a second pass over the finished block. allocWorkBuffers has to
 * run before predictIntraLuma, while predictIntraChroma works from the array its caller passes.
 */
#include "TLibCommon/TComPrediction.h"

#include <algorithm>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComRom.h"

namespace {

// Width of the first stage of two-stage interpolation: the block plus the filter taps.
const uint32_t FILTER_TMP_WIDTH = MAX_CU_SIZE + 16;
const uint32_t FILTER_TMP_HEIGHT = MAX_CU_SIZE + 8;

// Checks a square intra block size against the conversion table; returns log2(size).
int checkedLog2Size(int iWidth, int iHeight) {
  // The range check comes first because the width is the table index in the checks below it.
  ALWAYS_ASSERT_MSG(iWidth >= 0 && iWidth <= MAX_CU_SIZE, "intra block width %d", iWidth);
  // The texts of these two checks are their expressions as written here.
  ALWAYS_ASSERT_TEXT(g_aucConvertToBit[iWidth] >= 0, "g_aucConvertToBit[ iWidth ] >= 0");
  ALWAYS_ASSERT_TEXT(g_aucConvertToBit[iWidth] <= 5, "g_aucConvertToBit[ iWidth ] <= 5");
  ALWAYS_ASSERT(iWidth == iHeight);
  // The table holds log2(size) - 2: a width of 8 reads 1 and returns 3.
  return g_aucConvertToBit[iWidth] + 2;
}

}  // namespace

TComPrediction::TComPrediction() = default;

TComPrediction::~TComPrediction() {
  // This also runs when allocWorkBuffers was never called, so destroy and release must accept
  // buffers that hold nothing.
  for (TComYuv& y : m_predYuv) y.destroy();
  for (TComYuv& y : m_arpYuv) y.destroy();
  m_filterTmpYuv.destroy();
  m_refSampleBuffer.release();
}

void TComPrediction::allocWorkBuffers() {
  // The reference-sample buffer stands for the whole set: once it has data, none of the buffers is
  // created again.
  if (m_refSampleBuffer.data() == nullptr) {
    m_refSampleStride = REF_SAMPLE_STRIDE;
    m_refSampleHeight = REF_SAMPLE_HEIGHT;
    m_refSampleBuffer.allocate(static_cast<size_t>(m_refSampleStride) * m_refSampleHeight);
    for (TComYuv& y : m_predYuv) y.create(MAX_CU_SIZE, MAX_CU_SIZE);
    // Sized for the largest CTU, so that a later SPS with larger CTUs still fits.
    for (TComYuv& y : m_arpYuv) y.create(MAX_CU_SIZE, MAX_CU_SIZE);
    m_filterTmpYuv.create(FILTER_TMP_WIDTH, FILTER_TMP_HEIGHT);
  }
  // Entry i is 32768 / i rounded to nearest, so a division by i can become a multiplication and a
  // shift by 15; entry 3 is (32768 + 1) / 3 = 10923. Entry 0 is set apart to avoid dividing by
  // zero.
  m_icDivTable[0] = 0;
  for (int i = 1; i < IC_DIV_TABLE_SIZE; i++) m_icDivTable[i] = (32768 + i / 2) / i;
}

// ---------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------

void TComPrediction::predictIntraLuma(uint32_t mode, Pel* dst, int dstStride, int iWidth, int iHeight) {
  const int log2Size = checkedLog2Size(iWidth, iHeight);
  ALWAYS_ASSERT_MSG(mode < static_cast<uint32_t>(NUM_INTRA_DIRECTIONS), "luma intra mode %u", mode);
  ALWAYS_ASSERT(m_refSampleBuffer.data() != nullptr);
  const int* array = TComPattern::getRefSamplesForMode(mode, log2Size, m_refSampleBuffer.data());
  const bool edgeFilters = iWidth <= EDGE_FILTER_MAX_SIZE && iHeight <= EDGE_FILTER_MAX_SIZE;
  xPredictIntra(g_lumaBitDepth, array, mode, dst, dstStride, iWidth, iHeight, edgeFilters);
  // Must follow the prediction, since the smoothing takes the DC value from the block itself.
  if (mode == static_cast<uint32_t>(DC_IDX) && edgeFilters) {
    const int stride = 2 * iWidth + 1;
    xSmoothDcEdges(array + stride + 1, stride, dst, dstStride, iWidth, iHeight);
  }
}

void TComPrediction::predictIntraChroma(const int* refArray, uint32_t mode, Pel* dst, int dstStride, int iWidth,
                                        int iHeight) {
  // Called for its checks alone; the returned log2 is not needed here.
  checkedLog2Size(iWidth, iHeight);
  ALWAYS_ASSERT_MSG(mode < static_cast<uint32_t>(NUM_INTRA_DIRECTIONS), "chroma intra mode %u", mode);
  xPredictIntra(g_chromaBitDepth, refArray, mode, dst, dstStride, iWidth, iHeight, false);
}

void TComPrediction::xPredictIntra(int bitDepth, const int* array, uint32_t mode, Pel* dst, int dstStride, int width,
                                   int height, bool edgeFilters) {
  // A row holds the corner and 2 x width neighbours: for width 8 the stride is 17 and entry [1][1]
  // lies at offset 18. The arrays must have been built with this same stride.
  const int stride = 2 * width + 1;
  const int* origin = array + stride + 1;
  // Planar has to be split off here because xPredictAngular rejects mode 0.
  if (mode == static_cast<uint32_t>(PLANAR_IDX))
    xPredictPlanar(origin, stride, dst, dstStride, width, height);
  else
    xPredictAngular(bitDepth, origin, stride, dst, dstStride, width, height, mode, edgeFilters);
}

uint32_t TComPrediction::deriveChromaPredMode(uint32_t chromaMode, uint32_t lumaModeOfFirstPart) {
  const uint32_t mode = chromaMode == static_cast<uint32_t>(DM_CHROMA_IDX)
                            ? static_cast<uint32_t>(TComDataCU::regularIntraMode(static_cast<int>(lumaModeOfFirstPart)))
                            : chromaMode;
  // The check applies to the resolved mode, so DM_CHROMA_IDX itself need not be a valid direction.
  ALWAYS_ASSERT_MSG(mode < static_cast<uint32_t>(NUM_INTRA_DIRECTIONS), "chroma intra mode %u (luma mode %u)",
                    chromaMode, lumaModeOfFirstPart);
  return mode;
}

uint32_t TComPrediction::getChromaPredMode(const TComDataCU* cu) {
  return deriveChromaPredMode(cu->getChromaIntraDir(0), cu->getLumaIntraDir(0));
}

// ---------------------------------------------------------------------------------------
// Predictors
// ---------------------------------------------------------------------------------------

void TComPrediction::xPredictPlanar(const int* src, int srcStride, Pel* dst, int dstStride, int width, int height) {
  ALWAYS_ASSERT(width == height);
  const int N = width;
  const int log2N = checkedLog2Size(width, height);
  const int* above = src - srcStride;
  // The two far corners lie one sample past the block's edge: above column N, and left of row N.
  const int topRight = above[N];
  const int bottomLeft = src[N * srcStride - 1];

  // Per column: N x top sample, stepped towards the bottom-left sample row by row;
  // per row: N x left sample, stepped towards the top-right sample column by column.
  int topRow[MAX_CU_SIZE];
  int bottomDiff[MAX_CU_SIZE];
  for (int x = 0; x < N; x++) {
    topRow[x] = above[x] << log2N;
    bottomDiff[x] = bottomLeft - above[x];
  }
  for (int y = 0; y < N; y++, dst += dstStride) {
    const int left = src[y * srcStride - 1];
    // The added N is half the final divisor 2N and rounds the result. With N = 4, column x ends up
    // with (3 - x) x left + (x + 1) x topRight + 4, because the step is added before the sample is
    // written.
    int horPred = (left << log2N) + N;
    const int rightDiff = topRight - left;
    for (int x = 0; x < N; x++) {
      topRow[x] += bottomDiff[x];
      horPred += rightDiff;
      dst[x] = static_cast<Pel>((horPred + topRow[x]) >> (log2N + 1));
    }
  }
}

int TComPrediction::xPredictDc(const int* src, int srcStride, int iWidth, int iHeight) {
  ALWAYS_ASSERT(iWidth > 0 && iHeight > 0);
  const int* above = src - srcStride;
  int sum = 0;
  for (int x = 0; x < iWidth; x++) sum += above[x];
  for (int y = 0; y < iHeight; y++) sum += src[y * srcStride - 1];
  // For a square block iWidth is half the divisor, so this rounds to nearest: a 4x4 block with 10
  // above and 13 to the left gives (92 + 4) / 8 = 12.
  return (sum + iWidth) / (iWidth + iHeight);
}

void TComPrediction::xSmoothDcEdges(const int* src, int srcStride, Pel* dst, int dstStride, int width, int height) {
  // Read before dst[0] is overwritten; the later edge samples need the unsmoothed value.
  const int dc = dst[0];
  const int* above = src - srcStride;
  // The corner touches both edges and weighs them 1:1:2 with the DC; the other edge samples use
  // 1:3.
  dst[0] = static_cast<Pel>((src[-1] + above[0] + 2 * dc + 2) >> 2);
  for (int x = 1; x < width; x++) dst[x] = static_cast<Pel>((above[x] + 3 * dc + 2) >> 2);
  for (int y = 1; y < height; y++) dst[y * dstStride] = static_cast<Pel>((src[y * srcStride - 1] + 3 * dc + 2) >> 2);
}

void TComPrediction::xPredictAngular(int bitDepth, const int* src, int srcStride, Pel* dst, int dstStride, int width,
                                     int height, uint32_t dirMode, bool edgeFilters) {
  ALWAYS_ASSERT(dirMode > 0);
  ALWAYS_ASSERT_MSG(dirMode < static_cast<uint32_t>(NUM_INTRA_DIRECTIONS), "intra direction %u", dirMode);
  if (dirMode == static_cast<uint32_t>(DC_IDX)) {
    const Pel dc = static_cast<Pel>(xPredictDc(src, srcStride, width, height));
    for (int y = 0; y < height; y++, dst += dstStride) std::fill_n(dst, width, dc);
    return;
  }
  ALWAYS_ASSERT_MSG(width == height && width > 0 && width <= MAX_CU_SIZE, "angular intra block %dx%d", width, height);

  // Vertical directions predict from the row above (main reference) with the left
  // column as side reference; horizontal ones the other way round, writing the block
  // transposed. Index 0 of both lines is the corner sample.
  const int N = width;
  const bool vertical = dirMode >= 18;
  const int angle = g_intraPredAngle[dirMode];
  const int* above = src - srcStride;
  // Leaves N entries below index 0 for the projected side samples and 2N above it for directions
  // that reach past the block.
  int mainLine[3 * MAX_CU_SIZE + 1];
  int side[2 * MAX_CU_SIZE + 1];
  int* ref = mainLine + MAX_CU_SIZE;  // ref[-N .. 2N]
  for (int i = 0; i <= 2 * N; i++) {
    const int a = above[i - 1];
    const int l = i == 0 ? above[-1] : src[(i - 1) * srcStride - 1];
    ref[i] = vertical ? a : l;
    side[i] = vertical ? l : a;
  }
  if (angle < 0) {
    // Project the side reference onto the extension of the main one.
    const int invAngle = -g_invAngle[dirMode];
    // The last row reaches furthest back, which sets how many entries are needed. With N = 4 and
    // angle -26, -104 >> 5 is -4, so last is 3 and ref[-1] to ref[-3] are filled; a shallow angle
    // such as -2 gives 0 and the loop does nothing.
    const int last = -((N * angle) >> 5) - 1;
    for (int k = 1; k <= last; k++) ref[-k] = side[(k * invAngle + 128) >> 8];
  }

  // Swapping the two steps writes the transposed block directly, so the loops below serve both
  // direction groups.
  const int rowStep = vertical ? dstStride : 1;
  const int colStep = vertical ? 1 : dstStride;
  if (angle == 0) {
    for (int y = 0; y < N; y++)
      for (int x = 0; x < N; x++) dst[y * rowStep + x * colStep] = static_cast<Pel>(ref[x + 1]);
    if (edgeFilters) {
      // Adds half the change along the side reference to the first line, which can leave the
      // sample range, hence the clip. With ref[1] = 100, side[0] = 95 and side[y + 1] = 90, the
      // result is 100 - 3 = 97.
      const int maxVal = (1 << bitDepth) - 1;
      for (int y = 0; y < N; y++)
        dst[y * rowStep] = static_cast<Pel>(Clip3(0, maxVal, ref[1] + ((side[y + 1] - side[0]) >> 1)));
    }
    return;
  }
  for (int y = 0; y < N; y++) {
    // Displacement of this row in 1/32 sample. The shift rounds down and the mask keeps the
    // remainder non-negative: -26 splits into idx -1 and fract 6, so the weights are 26 and 6.
    const int pos = (y + 1) * angle;
    const int idx = pos >> 5;
    const int fract = pos & 31;
    Pel* row = dst + y * rowStep;
    const int* r = ref + idx + 1;
    // Besides saving work, this keeps r[x + 1] from being read: at angle 32 the last row ends
    // exactly at ref[2N], the last entry filled.
    if (fract == 0) {
      for (int x = 0; x < N; x++) row[x * colStep] = static_cast<Pel>(r[x]);
    } else {
      for (int x = 0; x < N; x++)
        row[x * colStep] = static_cast<Pel>(((32 - fract) * r[x] + fract * r[x + 1] + 16) >> 5);
    }
  }
}
