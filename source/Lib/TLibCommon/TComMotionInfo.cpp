/*
 * Motion data is kept per partition in z-scan order, as parallel arrays of vectors, vector
 * differences and reference indices, plus implicit disparities that are allocated only when first
 * needed. getPuRuns turns a prediction unit's shape into contiguous index runs, so the setters
 * reduce to linear fills, while fillRect handles freely placed rectangles. An object either owns
 * its arrays after create or is a view into another one after linkToWithOffset. Views reach the
 * disparities through m_owner and m_offset, because that array may appear after the link was made.
 */
#include "TLibCommon/TComMotionInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "TLibCommon/TComRom.h"

// Runs are relative to the unit's own first partition, not the CU's, so callers pass the unit's
// start index. That is why both units of the symmetric shapes have the same runs. The asymmetric
// shapes use puIdx and accept only 0 and 1.
TComPuRuns getPuRuns(int shape, uint32_t puIdx, uint32_t quadrant) {
  const uint32_t Q = quadrant, H = quadrant >> 1, F = quadrant >> 2;  // quadrant, half, quarter
  TComPuRuns r;
  auto add = [&r](uint32_t start, uint32_t length) {
    r.start[r.count] = start;
    r.length[r.count] = length;
    r.count++;
  };
  switch (shape) {
    case SIZE_2Nx2N:
      add(0, 4 * Q);
      break;
    case SIZE_2NxN:
      add(0, 2 * Q);
      break;
    case SIZE_Nx2N:
      // The left half is quadrants 0 and 2, which are not adjacent in z-scan order: with Q = 16
      // the runs are 0-15 and 32-47.
      add(0, Q);
      add(2 * Q, Q);
      break;
    case SIZE_NxN:
      add(0, Q);
      break;
    case SIZE_2NxnU:
      if (puIdx > 1) ALWAYS_ASSERT(0);
      add(0, H);
      add(Q, H);
      // With Q = 16 this unit starts at partition 8 of the CU, so its three runs cover 8-15, 24-31
      // and 32-63.
      if (puIdx == 1) add(Q + H, 2 * Q);  // quadrants 2 and 3
      break;
    case SIZE_2NxnD:
      if (puIdx > 1) ALWAYS_ASSERT(0);
      if (puIdx == 0) {
        add(0, 2 * Q);
        add(2 * Q, H);
        add(3 * Q, H);
      } else {  // second halves of quadrants 2 and 3
        add(0, H);
        add(Q, H);
      }
      break;
    case SIZE_nLx2N:
      if (puIdx > 1) ALWAYS_ASSERT(0);
      if (puIdx == 0) {  // left quarter column: sub-quadrants 0 and 2 of quadrants 0 and 2
        add(0, F);
        add(H, F);
        add(2 * Q, F);
        add(2 * Q + H, F);
      } else {  // starts at sub-quadrant 1 of quadrant 0
        // With Q = 16 the unit starts at partition 4 of the CU, and the six runs cover 4-7, 12-15,
        // 16-31, 36-39, 44-47 and 48-63.
        add(0, F);
        add(H, F);
        add(H + F, Q);
        add(2 * Q, F);
        add(2 * Q + H, F);
        add(2 * Q + H + F, Q);
      }
      break;
    case SIZE_nRx2N:
      if (puIdx > 1) ALWAYS_ASSERT(0);
      if (puIdx == 0) {  // all but sub-quadrants 1 and 3 of quadrants 1 and 3
        add(0, Q + F);
        add(Q + H, F);
        add(2 * Q, Q + F);
        add(3 * Q + H, F);
      } else {  // starts at sub-quadrant 1 of quadrant 1
        // With Q = 16 the unit starts at partition 20 of the CU, and the runs cover 20-23, 28-31,
        // 52-55 and 60-63.
        add(0, F);
        add(H, F);
        add(2 * Q, F);
        add(2 * Q + H, F);
      }
      break;
    default:
      ALWAYS_ASSERT(0);
  }
  return r;
}

// One buffer per list serves all objects created with that list number, so differences kept here
// last only until another of them writes the same partitions. It is allocated on first use.
TComMotionInfo::StoredMv* TComMotionInfo::sharedDifferenceBuffer(int list) {
  static TComAlignedArray<StoredMv> buffers[2];
  if (buffers[list].size() == 0) buffers[list].allocate(MAX_NUM_PART_IDXS_IN_CTU);
  return buffers[list].data();
}

// A negative sharedDifferences gives the object its own difference array; 0 or 1 selects a shared
// buffer, whose fixed size limits numPartitions. The object must be empty, or the assertions fail.
void TComMotionInfo::create(uint32_t numPartitions, int sharedDifferences) {
  ALWAYS_ASSERT_TEXT(m_pcMv == nullptr, "m_pcMv == NULL");
  ALWAYS_ASSERT_TEXT(m_pcMvd == nullptr, "m_pcMvd == NULL");
  ALWAYS_ASSERT_TEXT(m_piRefIdx == nullptr, "m_piRefIdx == NULL");
  ALWAYS_ASSERT(sharedDifferences < 2 &&
                (sharedDifferences < 0 || numPartitions <= static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU)));
  m_mvStore.allocate(numPartitions);
  if (sharedDifferences < 0) m_mvdStore.allocate(numPartitions);
  m_refIdxStore.allocate(numPartitions);
  m_pcMv = m_mvStore.data();
  m_pcMvd = sharedDifferences < 0 ? m_mvdStore.data() : sharedDifferenceBuffer(sharedDifferences);
  m_piRefIdx = m_refIdxStore.data();
  // Until a partition is written it reads as having no reference.
  std::fill_n(m_piRefIdx, numPartitions, static_cast<int8_t>(NOT_VALID));
  m_uiNumPartition = numPartitions;
  m_owner = this;
  m_offset = 0;
}

// Views linked to this object keep their old pointers, so they must not be used afterwards unless
// they are linked again.
void TComMotionInfo::destroy() {
  ALWAYS_ASSERT_TEXT(m_pcMv != nullptr, "m_pcMv != NULL");
  ALWAYS_ASSERT_TEXT(m_pcMvd != nullptr, "m_pcMvd != NULL");
  ALWAYS_ASSERT_TEXT(m_piRefIdx != nullptr, "m_piRefIdx != NULL");
  m_mvStore.release();
  m_mvdStore.release();
  m_refIdxStore.release();
  m_idvStore.release();
  m_idv = nullptr;
  m_pcMv = nullptr;
  m_pcMvd = nullptr;
  m_piRefIdx = nullptr;
  m_uiNumPartition = 0;
  m_owner = nullptr;
}

void TComMotionInfo::clear() {
  static_assert(std::is_trivially_copyable<StoredMv>::value, "vectors are cleared byte-wise");
  std::memset(static_cast<void*>(m_pcMv), 0, sizeof(StoredMv) * m_uiNumPartition);
  std::memset(static_cast<void*>(m_pcMvd), 0, sizeof(StoredMv) * m_uiNumPartition);
  // Filling by bytes is correct because a stored reference index is a single byte.
  std::memset(m_piRefIdx, NOT_VALID, m_uiNumPartition);
  // The disparity array belongs to the owner, so only this object's range of it is reset.
  if (hasImplicitDisparities()) std::fill_n(m_owner->m_idv + m_offset, m_uiNumPartition, StoredIdv{false, 0, 0, 0});
}

void TComMotionInfo::allocateImplicitDisparities() {
  ALWAYS_ASSERT(m_owner != nullptr);
  TComMotionInfo* o = m_owner;
  if (o->m_idv != nullptr) return;
  // The array is sized for the owner's whole store, not for the calling view, so one allocation
  // serves all views. Later calls find it and return.
  o->m_idvStore.allocate(o->m_mvStore.size());
  o->m_idv = o->m_idvStore.data();
}

// This object's own partition count is left unchanged, so clear and the range checks go on using
// it after the link.
void TComMotionInfo::linkToWithOffset(TComMotionInfo* src, uint32_t partOffset) {
  ALWAYS_ASSERT(src != nullptr && partOffset <= src->m_uiNumPartition);
  m_pcMv = src->m_pcMv + partOffset;
  m_pcMvd = src->m_pcMvd + partOffset;
  m_piRefIdx = src->m_piRefIdx + partOffset;
  // Taking the source's owner rather than the source itself makes a view of a view lead straight
  // to the real store. The offsets add up: 64 and then 16 give 80.
  m_owner = src->m_owner;
  m_offset = src->m_offset + partOffset;
}

void TComMotionInfo::xFillMv(uint32_t idx, uint32_t count, const TComMv& mv) {
  std::fill_n(m_pcMv + idx, count, StoredMv{static_cast<int16_t>(mv.getHor()), static_cast<int16_t>(mv.getVer())});
  if (!hasImplicitDisparities()) {
    // Vectors without implicit disparity cost nothing until one that carries it arrives. From then
    // on each fill also writes the disparity entries, so that old ones do not outlive their
    // vector.
    if (!carriesImplicitDisparity(mv)) return;
    allocateImplicitDisparities();
  }
  const StoredIdv d{mv.getIDVFlag(), static_cast<int16_t>(mv.getIDVHor()), static_cast<int16_t>(mv.getIDVVer()),
                    static_cast<int16_t>(mv.getIDVVId())};
  std::fill_n(m_owner->m_idv + m_offset + idx, count, d);
}

// Null arguments leave their arrays untouched. If both mvField and mv are given, the vector of mv
// is written last and wins.
void TComMotionInfo::fillMvFieldByShape(const TComMvField* mvField, const TComMv* mvd, PartSize shape,
                                        uint32_t absPartIdx, uint32_t quadrant, uint32_t puIdx, const TComMv* mv) {
  const TComPuRuns runs = getPuRuns(shape, puIdx, quadrant);
  for (int i = 0; i < runs.count; i++) {
    const uint32_t start = absPartIdx + runs.start[i], len = runs.length[i];
    ALWAYS_ASSERT(start + len <= m_uiNumPartition);
    if (mvField != nullptr) {
      xFillMv(start, len, mvField->getMv());
      std::fill_n(m_piRefIdx + start, len, static_cast<int8_t>(mvField->getRefIdx()));
    }
    if (mv != nullptr) xFillMv(start, len, *mv);
    if (mvd != nullptr)
      std::fill_n(m_pcMvd + start, len,
                  StoredMv{static_cast<int16_t>(mvd->getHor()), static_cast<int16_t>(mvd->getVer())});
  }
}

void TComMotionInfo::setAllMv(const TComMv& mv, PartSize shape, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) {
  // The quadrant size follows from the depth: with 256 partitions, depth 1 gives a block of 64 and
  // a quadrant of 16.
  fillMvFieldByShape(nullptr, nullptr, shape, absPartIdx, (m_uiNumPartition >> (2 * depth)) / 4, puIdx, &mv);
}

void TComMotionInfo::setAllMvd(const TComMv& mvd, PartSize shape, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) {
  fillMvFieldByShape(nullptr, &mvd, shape, absPartIdx, (m_uiNumPartition >> (2 * depth)) / 4, puIdx);
}

void TComMotionInfo::setAllRefIdx(int refIdx, PartSize shape, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) {
  checkRefIdx(refIdx);
  const TComPuRuns runs = getPuRuns(shape, puIdx, (m_uiNumPartition >> (2 * depth)) / 4);
  for (int i = 0; i < runs.count; i++) {
    const uint32_t start = absPartIdx + runs.start[i];
    ALWAYS_ASSERT(start + runs.length[i] <= m_uiNumPartition);
    std::fill_n(m_piRefIdx + start, runs.length[i], static_cast<int8_t>(refIdx));
  }
}

void TComMotionInfo::setAllMvField(const TComMvField& mvField, PartSize shape, uint32_t absPartIdx, uint32_t depth,
                                   uint32_t puIdx) {
  checkRefIdx(mvField.getRefIdx());
  fillMvFieldByShape(&mvField, nullptr, shape, absPartIdx, (m_uiNumPartition >> (2 * depth)) / 4, puIdx);
}

// The rectangle is walked in raster order and each unit converted to z-scan order, as it need not
// match any PU shape. width, height and unit are in samples, and this object's index 0 stands for
// partition absZ of the CTU.
void TComMotionInfo::fillRect(uint32_t absZ, uint32_t unit, uint32_t partIdx, const TComMvField& mvField, int width,
                              int height) {
  checkRefIdx(mvField.getRefIdx());
  const uint32_t unitsPerRow = g_uiMaxCUWidth / unit;
  const uint32_t r0 = g_zOrderToRaster[absZ + partIdx];
  const uint32_t x0 = g_rasterToPixelX[r0], y0 = g_rasterToPixelY[r0];
  ALWAYS_ASSERT(width >= 0 && height >= 0 && x0 + width <= g_uiMaxCUWidth && y0 + height <= g_uiMaxCUHeight);
  for (uint32_t y = y0; y < y0 + static_cast<uint32_t>(height); y += unit) {
    for (uint32_t x = x0; x < x0 + static_cast<uint32_t>(width); x += unit) {
      const uint32_t z = g_rasterToZOrder[(y / unit) * unitsPerRow + x / unit];
      // The first test keeps the unsigned difference from wrapping; the second keeps the write
      // inside this object's partitions.
      ALWAYS_ASSERT(z >= absZ && z - absZ < m_uiNumPartition);
      xFillMv(z - absZ, 1, mvField.getMv());
      m_piRefIdx[z - absZ] = static_cast<int8_t>(mvField.getRefIdx());
    }
  }
}

namespace {
// Copies the first element of each run of N (a constant for the usual 4 and 16, n
// otherwise) into the rest of the run.
template <uint32_t N, typename T>
void spreadRunsOf(T* a, uint32_t count, uint32_t n) {
  if (N != 0) {
    // A whole run at once: the compiler makes one broadcast and a few stores of it.
    T run[N != 0 ? N : 1];
    // An incomplete run at the end is left as it is.
    for (uint32_t first = 0; first + N <= count; first += N) {
      std::fill_n(run, N, a[first]);
      std::memcpy(static_cast<void*>(a + first), run, sizeof(run));
    }
    return;
  }
  for (uint32_t first = 0; first + n <= count; first += n) {
    const T v = a[first];
    for (uint32_t j = 1; j < n; j++) a[first + j] = v;
  }
}
template <typename T>
void spreadRuns(T* a, uint32_t count, uint32_t n) {
  // The branches give the same result; a constant length only lets the copy be done in blocks.
  if (n == 4)
    spreadRunsOf<4>(a, count, n);
  else if (n == 16)
    spreadRunsOf<16>(a, count, n);
  else
    spreadRunsOf<0>(a, count, n);
}
}  // namespace

// Reduces motion to one value per n x n units, that of the first in z-scan order. For n = 4,
// partitions 0-15 all take the values of partition 0. Vector differences are not touched, and
// predModes must cover as many partitions as this object.
void TComMotionInfo::compressToGrid(int8_t* predModes, int n) {
  const int64_t N64 = static_cast<int64_t>(n) * n;
  // The product is formed in 64 bits because n = 65536 would wrap to 0 in 32. An n that is not
  // positive or too large becomes 0 here and fails the assertion.
  const uint32_t N = (n > 0 && N64 <= m_uiNumPartition) ? static_cast<uint32_t>(N64) : 0;
  ALWAYS_ASSERT(N > 0 && N <= m_uiNumPartition);
  spreadRuns(m_pcMv, m_uiNumPartition, N);
  spreadRuns(m_piRefIdx, m_uiNumPartition, N);
  if (predModes != nullptr) spreadRuns(predModes, m_uiNumPartition, N);
  if (hasImplicitDisparities()) spreadRuns(m_owner->m_idv + m_offset, m_uiNumPartition, N);
}
