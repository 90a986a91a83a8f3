/*
 * Applies HEVC sample adaptive offset to a deblocked picture, then puts back the saved samples of
 * PCM and transquant-bypass coding units. Parsed records are first resolved and scaled in raster
 * order, which also notes the components in use. The picture is then offset one CTU at a time:
 * each block is copied with its border into a scratch buffer, and the kernels write from there to
 * the destination. The scratch buffer, kept border lines and component flags are members shared by
 * these steps, so one object can process only one CTU at a time. Restoration comes last, because
 * offsetting afterwards would alter the samples it wrote.
 */
#include "TLibCommon/TComSampleAdaptiveOffset.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

// 8-bit values until the first create.
int g_saoOffsetBound[NUM_SAO_COMPONENTS] = {7, 7, 7};

namespace {

// A CTU that slice decoding reached in this picture (a CTU store has a slice only then).
inline bool isCtuDecoded(const TComPicSym* sym, uint32_t ctuRsAddr) {
  const TComDataCU* ctu = sym->getCtu(ctuRsAddr);
  // All three tests are needed before a caller may use the CTU's slice or its reconstruction; a
  // CTU store can exist without belonging to a picture yet.
  return ctu != nullptr && ctu->getPic() != nullptr && ctu->getSlice() != nullptr;
}

}  // namespace

TComSampleAdaptiveOffset::~TComSampleAdaptiveOffset() {
  destroy();
}

// Rebuilds everything as soon as one argument or bit depth differs from the last call. The luma
// clip table pointer doubles as the mark that buffers exist, so a call after destroy always
// rebuilds, even with the same geometry.
void TComSampleAdaptiveOffset::create(int picWidth, int picHeight, uint32_t ctuWidth, uint32_t ctuHeight,
                                      uint32_t maxDepth) {
  // Activation calls this for every slice: work buffers that already fit are kept.
  const bool unchanged = m_clipTable[SAO_Y] != nullptr && m_picWidth == picWidth && m_picHeight == picHeight &&
                         m_ctuWidth == static_cast<int>(ctuWidth) && m_ctuHeight == static_cast<int>(ctuHeight) &&
                         m_maxDepth == static_cast<int>(maxDepth) && m_bitDepth[SAO_Y] == g_lumaBitDepth &&
                         m_bitDepth[SAO_CB] == g_chromaBitDepth;
  if (unchanged) return;
  destroy();
  ALWAYS_ASSERT(picWidth > 0 && picHeight > 0 && ctuWidth > 0 && ctuHeight > 0);
  m_picWidth = picWidth;
  m_picHeight = picHeight;
  m_ctuWidth = static_cast<int>(ctuWidth);
  m_ctuHeight = static_cast<int>(ctuHeight);
  m_maxDepth = static_cast<int>(maxDepth);
  // Rounds up so that a partial CTU at the right or bottom edge counts: 1080 rows with 64-sample
  // CTUs give (1080 + 63) / 64 = 17 CTU rows, the last one 56 samples high.
  m_numCtusInWidth = (picWidth + m_ctuWidth - 1) / m_ctuWidth;
  m_numCtusInHeight = (picHeight + m_ctuHeight - 1) / m_ctuHeight;
  m_numCtus = m_numCtusInWidth * m_numCtusInHeight;

  // Work buffers for offsetting in place: for each component the picture row above the
  // CTU row and the column left of the CTU as they were before SAO, and a copy of one CTU
  // with its one-sample border.
  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    const int shift = c == SAO_Y ? 0 : 1;
    // The two extra entries are for x = -1 and x = width, so entry i holds the sample at x = i -
    // 1. Chroma planes have half the luma size in both directions.
    m_aboveLine[c].assign(static_cast<size_t>(picWidth >> shift) + 2, 0);
    m_nextAboveLine[c].assign(static_cast<size_t>(picWidth >> shift) + 2, 0);
    m_leftColumn[c].assign(static_cast<size_t>(m_ctuHeight >> shift), 0);
  }
  // Sized for a luma CTU plus one sample on each side. The smaller chroma blocks use the same
  // buffer and the same stride, one component after the other.
  m_blockStride = m_ctuWidth + 2;
  m_block.assign(static_cast<size_t>(m_blockStride) * (m_ctuHeight + 2), 0);

  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    const int bitDepth = c == SAO_Y ? g_lumaBitDepth : g_chromaBitDepth;
    ALWAYS_ASSERT(bitDepth >= 8 && bitDepth <= 16);
    m_bitDepth[c] = bitDepth;
    m_maxSample[c] = (1 << bitDepth) - 1;
    // SaoOffsetVal is sao_offset_abs << log2_sao_offset_scale (H.265 7.4.9.3.2), 0 without
    // the PPS range extension, whatever the bit depth.
    m_offsetShift[c] = 0;
    // The bound stops growing at 10 bits: 8-bit samples give (1 << 3) - 1 = 7, while 10-bit and
    // deeper samples give (1 << 5) - 1 = 31.
    g_saoOffsetBound[c] = (1 << (std::min(bitDepth, 10) - 5)) - 1;

    // Values -range .. 2^bitDepth + range - 1, clipped to the sample range.
    const int range = g_saoOffsetBound[c] << m_offsetShift[c];
    std::vector<int>& table = m_clipTableStorage[c];
    table.resize(static_cast<size_t>(2 * range + (1 << bitDepth)));
    for (int i = 0; i < static_cast<int>(table.size()); i++) table[i] = Clip3(0, m_maxSample[c], i - range);
    // The pointer is moved to the entry for value 0, so negative indices down to -range are valid.
    // At 8 bits range is 7 and the table has 270 entries: index -7 reads 0 and index 262 reads
    // 255. The pointer stays valid only while the storage vector is not resized.
    m_clipTable[c] = table.data() + range;
  }
}

void TComSampleAdaptiveOffset::destroy() {
  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    // Swapping with an empty temporary gives the memory back, whereas clear would keep the
    // capacity.
    std::vector<int>().swap(m_clipTableStorage[c]);
    // The stored geometry is left as it is; this null is what makes create and xEnsureFitsPicture
    // treat the object as having no buffers.
    m_clipTable[c] = nullptr;
    std::vector<Pel>().swap(m_aboveLine[c]);
    std::vector<Pel>().swap(m_nextAboveLine[c]);
    std::vector<Pel>().swap(m_leftColumn[c]);
  }
  std::vector<Pel>().swap(m_block);
}

// Lets the per-picture entry points work without a prior create for this geometry. The CTU depth
// is passed on but not compared, since no buffer size depends on it.
void TComSampleAdaptiveOffset::xEnsureFitsPicture(const TComPic* pic) {
  const TComPicYuv* rec = pic->getPicYuvRec();
  const TComPicSym* sym = pic->getPicSym();
  ALWAYS_ASSERT(rec != nullptr && sym != nullptr);
  const bool fits = m_clipTable[SAO_Y] != nullptr && m_picWidth == rec->getWidth() && m_picHeight == rec->getHeight() &&
                    m_ctuWidth == static_cast<int>(sym->getCtuWidth()) &&
                    m_ctuHeight == static_cast<int>(sym->getCtuHeight()) && m_bitDepth[SAO_Y] == g_lumaBitDepth &&
                    m_bitDepth[SAO_CB] == g_chromaBitDepth;
  if (!fits) create(rec->getWidth(), rec->getHeight(), sym->getCtuWidth(), sym->getCtuHeight(), sym->getTotalDepth());
}

// Scales one component's offsets in place. The array is indexed by class, not by order of
// transmission, and the classes the type does not use are set to 0, so a kernel can look up any
// class. The bound is checked on the unscaled values, which is why a record must not pass through
// here twice when the shift is not 0.
void TComSampleAdaptiveOffset::xScaleOffsets(int comp, SaoComponentParams& params) const {
  const int shift = m_offsetShift[comp];
  const int bound = g_saoOffsetBound[comp];
  int* dstOffsets = params.offsets;
  for (int k = 0; k < MAX_NUM_SAO_CLASSES; k++) {
    ALWAYS_ASSERT_MSG(dstOffsets[k] >= -bound && dstOffsets[k] <= bound, "SAO offset %d beyond %d", dstOffsets[k],
                      bound);
  }
  if (params.typeIdc >= SAO_TYPE_START_EO && params.typeIdc < SAO_TYPE_START_BO) {
    // Offsets may be negative, so they are multiplied by a power of two instead of being shifted
    // left.
    for (int k = 0; k < NUM_SAO_EO_CLASSES; k++) dstOffsets[k] = dstOffsets[k] * (1 << shift);
    for (int k = NUM_SAO_EO_CLASSES; k < MAX_NUM_SAO_CLASSES; k++) dstOffsets[k] = 0;
    // A sample that is neither an edge nor a corner must stay unchanged, so its class may not
    // carry an offset.
    ALWAYS_ASSERT(dstOffsets[SAO_CLASS_EO_PLAIN] == 0);
  } else if (params.typeIdc == SAO_TYPE_BO) {
    ALWAYS_ASSERT_MSG(params.bandPosition >= 0 && params.bandPosition < NUM_SAO_BO_CLASSES, "sao_band_position %d",
                      params.bandPosition);
    // The used bands are saved before the whole array is cleared, then written back scaled. Band
    // numbers wrap around: with 32 bands and four offsets, position 30 covers bands 30, 31, 0 and
    // 1.
    int bandOffsets[MAX_NUM_SAO_OFFSETS];
    for (int k = 0; k < MAX_NUM_SAO_OFFSETS; k++)
      bandOffsets[k] = dstOffsets[(params.bandPosition + k) % NUM_SAO_BO_CLASSES];
    for (int k = 0; k < MAX_NUM_SAO_CLASSES; k++) dstOffsets[k] = 0;
    for (int k = 0; k < MAX_NUM_SAO_OFFSETS; k++)
      dstOffsets[(params.bandPosition + k) % NUM_SAO_BO_CLASSES] = bandOffsets[k] * (1 << shift);
  }
  // Any other type index is refused when the CTU is offset.
}

// Works in raster order because a merge copies the left or above record, which must already be
// resolved and scaled. Afterwards each component is either off or holds its own offsets; no merge
// mode remains.
void TComSampleAdaptiveOffset::rebuildCtuParams(TComPic* pic, SaoCtuParams* records) {
  ALWAYS_ASSERT(pic != nullptr && records != nullptr);
  xEnsureFitsPicture(pic);
  const TComPicSym* sym = pic->getPicSym();
  const uint32_t W = sym->getFrameWidthInCtus();
  const uint32_t numCtus = sym->getNumberOfCtusInFrame();
  // The flags describe one picture, so those left from the previous one are dropped before the
  // records are scanned.
  for (bool& e : m_componentEnabled) e = false;

  for (uint32_t n = 0; n < numCtus; n++) {
    SaoCtuParams& cur = records[n];
    const SaoCtuParams* mergeCand[NUM_SAO_MERGE_TYPES] = {nullptr, nullptr};
    bool anyMerge = false;
    for (int c = 0; c < NUM_SAO_COMPONENTS; c++) anyMerge = anyMerge || cur[c].modeIdc == SAO_MODE_MERGE;
    if (anyMerge) {
      // The position tests come first: at the start of a row n - 1 is the last CTU of the row
      // above, and in the first row n - W would wrap around as an unsigned value.
      if (n % W > 0 && pic->getSaoMergeAvailability(n, n - 1)) mergeCand[SAO_MERGE_LEFT] = &records[n - 1];
      if (n / W > 0 && pic->getSaoMergeAvailability(n, n - W)) mergeCand[SAO_MERGE_ABOVE] = &records[n - W];
    }
    for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
      SaoComponentParams& params = cur[c];
      switch (params.modeIdc) {
        case SAO_MODE_OFF:
          break;
        case SAO_MODE_NEW:
          xScaleOffsets(c, params);
          break;
        case SAO_MODE_MERGE: {
          const SaoCtuParams* mergeTarget = nullptr;
          // In merge mode the type index holds the merge direction. It has to be read before the
          // copy below, which replaces it with the candidate's SAO type.
          if (params.typeIdc == SAO_MERGE_LEFT || params.typeIdc == SAO_MERGE_ABOVE)
            mergeTarget = mergeCand[params.typeIdc];
          ALWAYS_ASSERT_TEXT(mergeTarget != nullptr, "mergeTarget != NULL");
          // Copies the candidate's mode along with its offsets, already scaled, so xScaleOffsets
          // is not called again. If the candidate is off, this component becomes off too.
          params = (*mergeTarget)[c];
          break;
        }
        default:
          ALWAYS_ASSERT_MSG(0, "Not a supported mode");
      }
      // Tested after the switch so that a merge counts by its resolved mode: merging from a
      // candidate that is off does not enable the component.
      if (params.modeIdc != SAO_MODE_OFF) m_componentEnabled[c] = true;
    }
  }
}

void TComSampleAdaptiveOffset::applyToPicture(TComPic* pic) {
  ALWAYS_ASSERT(pic != nullptr);
  // The flags come from rebuildCtuParams on this same object; without that call nothing is offset.
  if (!isAnyComponentEnabled()) return;
  xEnsureFitsPicture(pic);
  TComPicSym* sym = pic->getPicSym();
  const SaoCtuParams* records = sym->getSAOBlkParam();
  ALWAYS_ASSERT(records != nullptr);
  TComPicYuv* rec = pic->getPicYuvRec();
  const uint32_t W = sym->getFrameWidthInCtus();
  const uint32_t numCtus = sym->getNumberOfCtusInFrame();
  // CTUs are offset in place in raster order. Before a CTU row is touched, its last
  // sample row is kept for the row below; before a CTU is touched, its last column is
  // kept for the CTU to its right. Every sample a CTU reads is then as deblocking left it.
  for (uint32_t rowStart = 0; rowStart < numCtus; rowStart += W) {
    const int y = m_ctuHeight * static_cast<int>(rowStart / W);
    for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
      const Plane p = xPlane(rec, c);
      const int shift = c == SAO_Y ? 0 : 1;
      // Clamped for a last CTU row that is cut by the picture edge: with height 1080 and 64-sample
      // CTUs, the row at y = 1024 ends at 1079, not 1087.
      const int lastRow = std::min((y + m_ctuHeight) >> shift, p.height) - 1;
      const Pel* from = p.origin + static_cast<ptrdiff_t>(lastRow) * p.stride - 1;
      // Copies from x = -1 to x = width inclusive, so the plane needs a margin of at least one
      // sample on both sides.
      std::copy(from, from + p.width + 2, m_nextAboveLine[c].begin());
    }
    for (uint32_t addr = rowStart; addr < rowStart + W && addr < numCtus; addr++) {
      const SaoBlockSource source = {rec, addr % W > 0, y > 0};
      xOffsetCtu(addr, source, rec, records, pic);
    }
    // The row saved before this CTU row was offset becomes the row above for the next one; the
    // older line is free to be overwritten.
    for (int c = 0; c < NUM_SAO_COMPONENTS; c++) std::swap(m_aboveLine[c], m_nextAboveLine[c]);
  }
}

// With a separate source no border has to be kept, so CTUs can be processed in any order. Samples
// that get no offset are not written, so dst must already hold them. Unlike applyToPicture, this
// does not create the buffers; they must already fit the picture.
void TComSampleAdaptiveOffset::applyToCtu(uint32_t ctuRsAddr, const TComPicYuv* src, TComPicYuv* dst,
                                          const SaoCtuParams* records, const TComPic* pic) {
  ALWAYS_ASSERT(src != nullptr && dst != nullptr && records != nullptr && pic != nullptr && src != dst);
  const SaoBlockSource source = {src, false, false};
  xOffsetCtu(ctuRsAddr, source, dst, records, pic);
}

Pel* TComSampleAdaptiveOffset::xPlaneOrigin(TComPicYuv* pic, int comp) {
  return comp == SAO_Y ? pic->getLumaAddr() : (comp == SAO_CB ? pic->getCbAddr() : pic->getCrAddr());
}

// Returns the plane's geometry in its own samples, with chroma at half the luma width and height.
TComSampleAdaptiveOffset::Plane TComSampleAdaptiveOffset::xPlane(const TComPicYuv* pic, int comp) {
  switch (comp) {
    case SAO_Y:
      return {pic->getLumaAddr(), pic->getStride(), pic->getWidth(), pic->getHeight()};
    case SAO_CB:
      return {pic->getCbAddr(), pic->getCStride(), pic->getWidth() / 2, pic->getHeight() / 2};
    case SAO_CR:
      return {pic->getCrAddr(), pic->getCStride(), pic->getWidth() / 2, pic->getHeight() / 2};
    default:
      ALWAYS_ASSERT_MSG(0, "Not a legal component ID for SAO");
      return {};
  }
}

void TComSampleAdaptiveOffset::xOffsetCtu(uint32_t ctuRsAddr, const SaoBlockSource& source, TComPicYuv* dst,
                                          const SaoCtuParams* records, const TComPic* pic) {
  const TComPicSym* sym = pic->getPicSym();
  ALWAYS_ASSERT(ctuRsAddr < sym->getNumberOfCtusInFrame());
  ALWAYS_ASSERT(m_clipTable[SAO_Y] != nullptr && source.pic->getWidth() == dst->getWidth() &&
                source.pic->getHeight() == dst->getHeight());
  const SaoCtuParams& ctuParams = records[ctuRsAddr];
  const uint32_t W = sym->getFrameWidthInCtus();
  const int x = m_ctuWidth * static_cast<int>(ctuRsAddr % W);
  const int y = m_ctuHeight * static_cast<int>(ctuRsAddr / W);
  // CTUs at the right and bottom edges are cut to the picture: at width 416 with 64-sample CTUs,
  // the seventh column starts at 384 and is 32 wide.
  const int width = std::min(m_ctuWidth, source.pic->getWidth() - x);
  const int height = std::min(m_ctuHeight, source.pic->getHeight() - y);
  const bool active = (ctuParams[SAO_Y].modeIdc != SAO_MODE_OFF || ctuParams[SAO_CB].modeIdc != SAO_MODE_OFF ||
                       ctuParams[SAO_CR].modeIdc != SAO_MODE_OFF) &&
                      isCtuDecoded(sym, ctuRsAddr);

  bool avail[NUM_NEIGHBOURS] = {};
  if (active) {
    sym->deriveLoopFilterBoundaryAvailability(ctuRsAddr, avail[LEFT], avail[RIGHT], avail[ABOVE], avail[BELOW],
                                              avail[ABOVE_LEFT], avail[ABOVE_RIGHT], avail[BELOW_LEFT],
                                              avail[BELOW_RIGHT]);
    // A neighbouring CTU that was never decoded holds no reconstruction to compare with.
    const int64_t a = ctuRsAddr, w = W;
    // Signed 64-bit arithmetic keeps addresses such as a - w - 1 negative near the picture edge
    // instead of wrapping. An address is narrowed and looked up only when its availability flag is
    // already set.
    const int64_t neighbour[NUM_NEIGHBOURS] = {a - 1, a + 1, a - w, a + w, a - w - 1, a - w + 1, a + w - 1, a + w + 1};
    for (int n = 0; n < NUM_NEIGHBOURS; n++)
      avail[n] = avail[n] && isCtuDecoded(sym, static_cast<uint32_t>(neighbour[n]));
  }

  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    const SaoComponentParams& params = ctuParams[c];
    const int shift = c == SAO_Y ? 0 : 1;
    const int bx = x >> shift, by = y >> shift, bw = width >> shift, bh = height >> shift;
    const Plane from = xPlane(source.pic, c);
    const int dstStride = c == SAO_Y ? dst->getStride() : dst->getCStride();
    Pel* to = xPlaneOrigin(dst, c) + static_cast<ptrdiff_t>(by) * dstStride + bx;
    const bool offset = active && params.modeIdc != SAO_MODE_OFF && bw > 0 && bh > 0;
    // Must run before the kept column is updated below: at this point m_leftColumn and its flag
    // still describe the CTU to the left, which the fetch needs.
    if (offset) xFetchBlock(c, from, source, bx, by, bw, bh);
    // The CTU's last column as it is before SAO, for the CTU to its right, when it is
    // offset in place (else that CTU reads the column from the picture).
    m_leftColumnKept[c] = offset && source.pic == dst;
    // The column is taken before xOffsetBlock overwrites it. When this CTU is not offset the flag
    // is false and the next CTU reads the picture, which still has the original samples there.
    if (m_leftColumnKept[c]) {
      const Pel* col = from.origin + static_cast<ptrdiff_t>(by) * from.stride + bx + bw - 1;
      for (int j = 0; j < bh; j++) m_leftColumn[c][j] = col[static_cast<ptrdiff_t>(j) * from.stride];
    }
    if (!offset) continue;
    // The source pointer skips the border row and the border column, so it addresses sample (0, 0)
    // of the block and the kernels can read one sample beyond it on each side.
    xOffsetBlock(c, params.typeIdc, params.offsets, &m_block[m_blockStride + 1], to, m_blockStride, dstStride, bw, bh,
                 avail[LEFT], avail[RIGHT], avail[ABOVE], avail[BELOW], avail[ABOVE_LEFT], avail[ABOVE_RIGHT],
                 avail[BELOW_LEFT], avail[BELOW_RIGHT]);
  }
}

void TComSampleAdaptiveOffset::xFetchBlock(int comp, const Plane& from, const SaoBlockSource& source, int bx, int by,
                                           int bw, int bh) {
  // Rows -1 .. bh and columns -1 .. bw around the block: the row above from the kept line
  // and the left column from the kept column where their CTUs are already offset, the
  // rest from the picture (samples outside it come from the margins and are never used).
  const Pel* p = from.origin + static_cast<ptrdiff_t>(by) * from.stride + bx;
  Pel* b = m_block.data();
  // Entry bx of the kept line is the sample at x = bx - 1, so both sources start at the above-left
  // corner.
  const Pel* above = source.inPlaceAbove ? &m_aboveLine[comp][bx] : p - from.stride - 1;
  std::copy(above, above + bw + 2, b);
  for (int j = 0; j <= bh; j++) {
    const Pel* row = p + static_cast<ptrdiff_t>(j) * from.stride;
    Pel* out = b + static_cast<ptrdiff_t>(j + 1) * m_blockStride;
    // The kept column covers only the block's own rows. The below-left corner, at j == bh, belongs
    // to a CTU in the next row that has not been offset yet, so the picture still has the right
    // value.
    out[0] = source.inPlaceLeft && m_leftColumnKept[comp] && j < bh ? m_leftColumn[comp][j] : row[-1];
    std::copy(row, row + bw + 1, out + 1);
  }
}

// Edge types compare each sample with two neighbours, so a sample whose neighbour lies in an
// unavailable CTU must be left out. The block is split into rectangles in which every sample has
// both neighbours; samples outside them are not written and keep what dst holds.
void TComSampleAdaptiveOffset::xOffsetBlock(int comp, int typeIdx, const int* offsets, const Pel* src, Pel* dst,
                                            int srcStride, int dstStride, int width, int height, bool isLeftAvail,
                                            bool isRightAvail, bool isAboveAvail, bool isBelowAvail,
                                            bool isAboveLeftAvail, bool isAboveRightAvail, bool isBelowLeftAvail,
                                            bool isBelowRightAvail) {
  if (width <= 0 || height <= 0) return;
  const int bitDepth = m_bitDepth[comp];
  // The kernels offset every sample of a rectangle (x0 .. x1 - 1, y0 .. y1 - 1).
  auto run = [&](int x0, int x1, int y0, int y1) {
    // Empty rectangles are normal, for instance when a missing neighbour excludes a whole row, so
    // callers pass their limits without checking them.
    if (x1 <= x0 || y1 <= y0) return;
    const Pel* s = src + static_cast<ptrdiff_t>(y0) * srcStride + x0;
    Pel* d = dst + static_cast<ptrdiff_t>(y0) * dstStride + x0;
    if (typeIdx == SAO_TYPE_BO)
      g_kernels.saoBand(s, srcStride, d, dstStride, x1 - x0, y1 - y0, offsets, bitDepth);
    else
      g_kernels.saoEdge[typeIdx](s, srcStride, d, dstStride, x1 - x0, y1 - y0, offsets, bitDepth);
  };
  // Limits for rows whose horizontal neighbours lie only in the left and right CTUs. With a block
  // 64 wide and neither side available, columns 1 to 62 remain.
  const int startX = isLeftAvail ? 0 : 1;
  const int endX = isRightAvail ? width : width - 1;

  switch (typeIdx) {
    case SAO_TYPE_EO_0:
      run(startX, endX, 0, height);
      break;
    case SAO_TYPE_EO_90:
      run(0, width, isAboveAvail ? 0 : 1, isBelowAvail ? height : height - 1);
      break;
    case SAO_TYPE_EO_135:
      // First row: neighbours above-left (x - 1, -1) and below-right (x + 1, 1); last row:
      // (x - 1, height - 2) and below-right (x + 1, height).
      run(isAboveLeftAvail ? 0 : 1, isAboveAvail ? endX : 1, 0, 1);
      run(startX, endX, 1, height - 1);
      // Mirrors the first row: only the last column depends on the below-right CTU, so without the
      // CTU below the range starts at width - 1. The height test keeps a one-row block from being
      // handled a second time as its own last row.
      if (height > 1) run(isBelowAvail ? startX : width - 1, isBelowRightAvail ? width : width - 1, height - 1, height);
      break;
    case SAO_TYPE_EO_45:
      // First row: neighbours above-right (x + 1, -1) and below-left (x - 1, 1); last row:
      // (x + 1, height - 2) and below-left (x - 1, height).
      run(isAboveAvail ? startX : width - 1, isAboveRightAvail ? width : width - 1, 0, 1);
      run(startX, endX, 1, height - 1);
      if (height > 1) run(isBelowLeftAvail ? 0 : 1, isBelowAvail ? endX : 1, height - 1, height);
      break;
    case SAO_TYPE_BO:
      // Band offset depends only on the sample's own value, so the availability flags play no
      // part.
      run(0, width, 0, height);
      break;
    default:
      ALWAYS_ASSERT_MSG(0, "Not a supported SAO types");
  }
}

// Finds out from the first slice's parameter sets whether the picture can contain such coding
// units at all, and skips the walk over the CTUs if not. CTUs that were not decoded are passed
// over, since xRestoreCu needs their slice.
void TComSampleAdaptiveOffset::restorePcmAndLossless(TComPic* pic) {
  ALWAYS_ASSERT(pic != nullptr);
  TComPicSym* sym = pic->getPicSym();
  if (sym == nullptr || sym->getNumAllocatedSlice() == 0) return;
  const TComSlice* slice = pic->getSlice(0);
  const TComSPS* sps = slice->getSPS();
  const TComPPS* pps = slice->getPPS();
  if (sps == nullptr || pps == nullptr) return;
  const bool pcmNoFilter = sps->getUsePCM() && sps->getPCMFilterDisableFlag();
  if (!pcmNoFilter && !pps->getTransquantBypassEnableFlag()) return;
  for (uint32_t addr = 0; addr < sym->getNumberOfCtusInFrame(); addr++) {
    if (!isCtuDecoded(sym, addr)) continue;
    xRestoreCu(pic, sym->getCtu(addr), 0, 0, pcmNoFilter);
  }
}

// Follows the coding quadtree from the CTU down to each coding unit and rewrites it from its saved
// samples if it is PCM or bypass coded. Positions without coded data end the descent.
void TComSampleAdaptiveOffset::xRestoreCu(const TComPic* pic, TComDataCU* ctu, uint32_t absZIdx, uint32_t depth,
                                          bool pcmNoFilter) {
  if (ctu->getPartitionSize(absZIdx) == SIZE_NONE || ctu->getPredictionMode(absZIdx) == MODE_NONE) return;
  const TComPicSym* sym = pic->getPicSym();
  const uint32_t maxDepth = sym->getTotalDepth();
  const uint32_t numParts = sym->getNumPartitionsInCtu();
  TComPicYuv* rec = pic->getPicYuvRec();
  if (depth < ctu->getDepth(absZIdx) && depth < maxDepth) {
    // Number of smallest partitions in one child. With 256 partitions per CTU the children of
    // depth 0 start at 0, 64, 128 and 192, and those of depth 1 are 16 apart.
    const uint32_t quarter = numParts >> (2 * (depth + 1));
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t idx = absZIdx + k * quarter;
      const uint32_t raster = g_zOrderToRaster[idx];
      const int x = static_cast<int>(ctu->getCUPelX() + g_rasterToPixelX[raster]);
      const int y = static_cast<int>(ctu->getCUPelY() + g_rasterToPixelY[raster]);
      // At the picture edge a split may be implied, and children that begin outside the picture
      // have no samples to restore.
      if (x < rec->getWidth() && y < rec->getHeight()) xRestoreCu(pic, ctu, idx, depth + 1, pcmNoFilter);
    }
    return;
  }
  const bool isPcm = pcmNoFilter && ctu->getIPCMFlag(absZIdx);
  if (!isPcm && !ctu->isBypassCoded(absZIdx)) return;

  const TComSPS* sps = ctu->getSlice()->getSPS();
  // PCM samples are stored at their own bit depth and must be raised to the internal one: from 8
  // to 10 bits the shift is 2, so 200 becomes 800. Bypass samples are already at the internal
  // depth.
  const int shiftY = isPcm ? std::max(g_lumaBitDepth - static_cast<int>(sps->getPCMBitDepthLuma()), 0) : 0;
  const int shiftC = isPcm ? std::max(g_chromaBitDepth - static_cast<int>(sps->getPCMBitDepthChroma()), 0) : 0;
  const uint32_t raster = g_zOrderToRaster[absZIdx];
  const int x = static_cast<int>(ctu->getCUPelX() + g_rasterToPixelX[raster]);
  const int y = static_cast<int>(ctu->getCUPelY() + g_rasterToPixelY[raster]);
  const int size = static_cast<int>(sym->getCtuWidth() >> depth);
  const uint32_t unitArea = sym->getMinCUWidth() * sym->getMinCUHeight();
  if (x + size > rec->getWidth() || y + size > rec->getHeight()) return;

  auto restorePlane = [](const Pel* saved, Pel* plane, int stride, int blockSize, int shift) {
    for (int j = 0; j < blockSize; j++) {
      for (int i = 0; i < blockSize; i++) plane[i] = static_cast<Pel>(saved[i] * (1 << shift));
      // The saved samples of a coding unit are packed without gaps, so their stride is the block
      // size, while the picture plane has its own stride.
      saved += blockSize;
      plane += stride;
    }
  };
  // Saved samples lie in z-order, which makes each coding unit one contiguous run starting at its
  // partition index times the area of a partition. With 4x4 partitions, index 64 starts at luma
  // sample 1024.
  restorePlane(ctu->getPCMSampleY() + absZIdx * unitArea,
               rec->getLumaAddr() + static_cast<ptrdiff_t>(y) * rec->getStride() + x, rec->getStride(), size, shiftY);
  const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(y / 2) * rec->getCStride() + x / 2;
  // Each chroma plane has a quarter of the luma samples, so the same index 64 starts at 64 * 16 /
  // 4 = 256.
  restorePlane(ctu->getPCMSampleCb() + absZIdx * unitArea / 4, rec->getCbAddr() + chromaOffset, rec->getCStride(),
               size / 2, shiftC);
  restorePlane(ctu->getPCMSampleCr() + absZIdx * unitArea / 4, rec->getCrAddr() + chromaOffset, rec->getCStride(),
               size / 2, shiftC);
}
