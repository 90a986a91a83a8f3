/*
 * Keeps the coding data of one CTU as arrays with an entry per minimum partition in z-scan order,
 * and lets smaller CU objects act as views into them. A store is created once, attached to a CTU
 * of a picture when a slice reaches it, and then filled by the sub-part setters, usually through
 * views whose pointers are offset into the same arrays. Resetting a store is deferred: the old
 * contents stay until the next attach or completePendingReset. The 3D tool values are allocated on
 * demand in the owning store and reached through an owner pointer plus an offset. After decoding,
 * compressMotion thins the motion to a coarser grid.
 */
#include "TLibCommon/TComDataCU.h"

#include <algorithm>
#include <cstdlib>

#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"

// Storage of a CTU store: every per-partition array and the CTU's sample buffers.
struct TComDataCU::CtuStorage {
  // The raw pointers of TComDataCU, and of the views made from it, point into these arrays.
  // Reallocating one of them alone would leave those pointers dangling.
  TComAlignedArray<uint8_t> width, height, depth, trIdx, transformSkip[3], cbf[3], mergeIndex, lumaDir, chromaDir,
      interDir;
  TComAlignedArray<bool> skip, bypass, merge, ipcm;
  TComAlignedArray<int8_t> partSize, predMode, qp, mvpIdx[2], mvpNum[2];
  TComAlignedArray<Pel> pcm[3];  // allocated by the first attach under PCM or lossless coding
};

namespace {
// The returned pointer holds until the array is allocated again or released.
template <typename T>
T* allocate(TComAlignedArray<T>& a, size_t n) {
  a.allocate(n);
  return a.data();
}

// Coefficients live only while their CU is parsed and reconstructed (one CTU at a time),
// so every CTU store shares one buffer of a CTU's worth; residual parsing zeroes each block it fills.
TCoeff* sharedCoefficients(int comp) {
  static TComAlignedArray<TCoeff> buffers[3];
  // The size of the luma buffer stands for all three planes: the first call allocates them
  // together, later calls just hand out the pointers.
  if (buffers[0].size() == 0) {
    const size_t lumaSamples = static_cast<size_t>(MAX_CU_SIZE) * MAX_CU_SIZE;
    buffers[0].allocate(lumaSamples);
    // A chroma plane has a quarter of the luma samples, as in 4:2:0 sampling.
    buffers[1].allocate(lumaSamples / 4);
    buffers[2].allocate(lumaSamples / 4);
  }
  return buffers[comp].data();
}

template <typename T>
void clearArray(TComAlignedArray<T>& a) {
  // An array that was not allocated has size 0, so clearing it does nothing. The callers rely on
  // this for the PCM sample planes.
  std::fill_n(a.data(), a.size(), T());
}

// A layer above the base layer of a 3D-HEVC stream (a VPS or SPS with the 3D extension).
bool layerUsesTool3dValues(const TComSlice* slice) {
  if (slice->getLayerId() == 0) return false;
  const TComVPS* vps = slice->getVPS();
  const TComSPS* sps = slice->getSPS();
  return (vps != nullptr && vps->getVps3dExtensionFlag()) || (sps != nullptr && sps->getSps3dExtensionFlag());
}

// The reset value of a disparity record (DvInfo()): no vector, view -1.
bool isResetDvInfo(const DvInfo& d) {
  const DvInfo r;
  auto same = [](const TComMv& a, const TComMv& b) {
    // The IDV fields are compared besides ==, so a record that differs from DvInfo() in one of
    // them still counts as a real value. The setters skip their write when this function says
    // reset and no 3D values exist, so a wrong true would lose data.
    return a == b && a.getIDVFlag() == b.getIDVFlag() && a.getIDVHor() == b.getIDVHor() &&
           a.getIDVVer() == b.getIDVVer() && a.getIDVVId() == b.getIDVVId();
  };
  return d.bDV == r.bDV && d.m_aVIdxCan == r.m_aVIdxCan && same(d.m_acNBDV, r.m_acNBDV) &&
         same(d.m_acDoNBDV, r.m_acDoNBDV);
}

void deleteCtuStore(TComDataCU* cu) {
  // This is the deleter that createCtuStores gives to each CTU pointer, so the picture's list
  // releases the stores by itself.
  if (cu == nullptr) return;
  cu->destroy();
  delete cu;
}
}  // namespace

TComDataCU::TComDataCU() = default;

// CtuStorage is a complete type from its definition above onwards, and deleting the object behind
// m_storage needs the complete type.
TComDataCU::~TComDataCU() = default;

uint32_t TComDataCU::toRaster(uint32_t z) {
  // The index is relative to the CTU. Z-scan indices 0..3 cover a 2x2 block of units, so with 16
  // units per row index 3 is raster position 17.
  ALWAYS_ASSERT(z < static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  return g_zOrderToRaster[z];
}

uint32_t TComDataCU::toZ(uint32_t r) {
  ALWAYS_ASSERT(r < static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  return g_rasterToZOrder[r];
}

// ---------------------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------------------

void TComDataCU::create(uint32_t numPartitions, uint32_t cuWidth, uint32_t cuHeight, bool isSubCuView,
                        uint32_t unitSize) {
  // The limit matches the one that toRaster and toZ check before they index the scan tables.
  ALWAYS_ASSERT(numPartitions > 0 && numPartitions <= static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  ALWAYS_ASSERT(unitSize > 0);
  m_isSubCuView = isSubCuView;
  m_uiNumPartition = numPartitions;
  m_unitSize = unitSize;
  m_pcPic = nullptr;
  m_pcSlice = nullptr;

  // A store allocates arrays of its own, while a view gets nothing but its partition count here
  // and has no usable array pointers until aliasSubCu or aliasInterInfo sets them.
  if (!isSubCuView) {
    // Creating a store twice without destroy() in between is refused, as views may still point
    // into the old arrays.
    ALWAYS_ASSERT(m_storage == nullptr);
    m_storage.reset(new CtuStorage);
    CtuStorage& s = *m_storage;
    const uint32_t n = numPartitions;
    m_puhWidth = allocate(s.width, n);
    m_puhHeight = allocate(s.height, n);
    m_puhDepth = allocate(s.depth, n);
    m_skipFlag = allocate(s.skip, n);
    m_pePartSize = allocate(s.partSize, n);
    m_pePredMode = allocate(s.predMode, n);
    m_CUTransquantBypass = allocate(s.bypass, n);
    m_phQP = allocate(s.qp, n);
    m_puhTrIdx = allocate(s.trIdx, n);
    for (int c = 0; c < 3; c++) {
      m_puhTransformSkip[c] = allocate(s.transformSkip[c], n);
      m_puhCbf[c] = allocate(s.cbf[c], n);
    }
    m_pbMergeFlag = allocate(s.merge, n);
    m_puhMergeIndex = allocate(s.mergeIndex, n);
    m_puhLumaIntraDir = allocate(s.lumaDir, n);
    m_puhChromaIntraDir = allocate(s.chromaDir, n);
    m_puhInterDir = allocate(s.interDir, n);
    for (int l = 0; l < 2; l++) {
      m_apiMVPIdx[l] = allocate(s.mvpIdx[l], n);
      m_apiMVPNum[l] = allocate(s.mvpNum[l], n);
      // Index -1 stands for no predictor chosen; the value-initialised 0 would be a valid index.
      std::fill_n(m_apiMVPIdx[l], n, static_cast<int8_t>(-1));
    }
    m_pbIPCMFlag = allocate(s.ipcm, n);
    // The 3D tool values are allocated when a layer that uses them attaches the store.
    m_3d.reset();
    // A store is its own owner. Views copy this pointer, so a 3D value set through a view lands in
    // the store.
    m_3dOwner = this;
    m_3dOffset = 0;
    std::fill_n(m_pePartSize, n, static_cast<int8_t>(SIZE_NONE));

    ALWAYS_ASSERT(cuWidth <= static_cast<uint32_t>(MAX_CU_SIZE) && cuHeight <= static_cast<uint32_t>(MAX_CU_SIZE));
    for (int c = 0; c < 3; c++) {
      // All stores get the same coefficient pointers, so the coefficients of one CTU must be used
      // up before the next is parsed.
      m_pcTrCoeff[c] = sharedCoefficients(c);
      m_pcIPCMSample[c] = nullptr;
    }

    m_acMotionInfo[0].create(n, 0);  // differences in the buffer all CTU stores share
    m_acMotionInfo[1].create(n, 1);
    m_numPartInCtu = n;
    // The maximum keeps the unit counts at 1 or more when the unit is larger than the CTU side
    // given.
    m_unitsPerRow = std::max(1u, cuWidth / unitSize);
    m_unitsPerColumn = std::max(1u, cuHeight / unitSize);
  } else {
    m_acMotionInfo[0].setNumPartition(numPartitions);
    m_acMotionInfo[1].setNumPartition(numPartitions);
    // Without an owner, x3dWritable fails instead of writing somewhere; aliasing supplies one.
    m_3dOwner = nullptr;
    m_3dOffset = 0;
  }

  m_sliceStart = m_sliceSegmentStart = 0;
  m_pCtuAboveLeft = m_pCtuAboveRight = m_pCtuAbove = m_pCtuLeft = nullptr;
}

void TComDataCU::destroy() {
  m_pcPic = nullptr;
  m_pcSlice = nullptr;
  // A view owns no arrays, so it just drops its picture and slice. The same test makes a second
  // destroy() of a store harmless.
  if (m_isSubCuView || m_storage == nullptr) return;
  m_acMotionInfo[0].destroy();
  m_acMotionInfo[1].destroy();
  m_storage.reset();
  m_3d.reset();
  m_3dOwner = nullptr;
  // The pointers led into the storage released above. Clearing them also lets the aliasing methods
  // detect a destroyed parent, since they check m_puhWidth.
  m_puhWidth = m_puhHeight = m_puhDepth = m_puhTrIdx = m_puhMergeIndex = nullptr;
  m_puhLumaIntraDir = m_puhChromaIntraDir = m_puhInterDir = nullptr;
  m_skipFlag = m_CUTransquantBypass = m_pbMergeFlag = m_pbIPCMFlag = nullptr;
  m_pePartSize = m_pePredMode = m_phQP = nullptr;
  for (int c = 0; c < 3; c++) {
    m_puhTransformSkip[c] = m_puhCbf[c] = nullptr;
    m_pcTrCoeff[c] = nullptr;
    m_pcIPCMSample[c] = nullptr;
  }
  for (int l = 0; l < 2; l++) m_apiMVPIdx[l] = m_apiMVPNum[l] = nullptr;
}

void TComDataCU::resetStore() {
  ALWAYS_ASSERT(!m_isSubCuView && m_storage != nullptr);
  m_pcPic = nullptr;
  m_pcSlice = nullptr;
  m_pCtuAboveLeft = m_pCtuAboveRight = m_pCtuAbove = m_pCtuLeft = nullptr;
  // The arrays keep the previous contents for now. attachToCtu then clears just what the new slice
  // segment will not rewrite, which saves a full pass over the arrays for a CTU that is covered
  // completely.
  m_resetPending = true;
}

void TComDataCU::completePendingReset() {
  // This serves CTUs that were not attached after resetStore: without it their arrays would still
  // show what the store held before.
  if (!m_resetPending) return;
  xClearStore();
  m_resetPending = false;
}

void TComDataCU::xClearStore() {
  CtuStorage& s = *m_storage;
  for (auto* a :
       {&s.width, &s.height, &s.depth, &s.trIdx, &s.transformSkip[0], &s.transformSkip[1], &s.transformSkip[2],
        &s.cbf[0], &s.cbf[1], &s.cbf[2], &s.mergeIndex, &s.lumaDir, &s.chromaDir, &s.interDir})
    clearArray(*a);
  for (auto* a : {&s.skip, &s.bypass, &s.merge, &s.ipcm}) clearArray(*a);
  for (auto* a : {&s.qp, &s.mvpNum[0], &s.mvpNum[1]}) clearArray(*a);
  if (m_3d != nullptr) {
    // xReset3dValues leaves the disparity records alone, so they are cleared separately.
    xReset3dValues(0);
    clearArray(m_3d->dvInfo);
  }
  for (int c = 0; c < 3; c++) clearArray(s.pcm[c]);
  for (int l = 0; l < 2; l++) std::fill_n(m_apiMVPIdx[l], s.mvpIdx[l].size(), static_cast<int8_t>(-1));
  std::fill_n(m_pePartSize, s.partSize.size(), static_cast<int8_t>(SIZE_NONE));
  // The cleared store has mode 0 and sizes of 0, unlike the partitions prepared by
  // xResetPartitions, which get MODE_NONE and the full CTU size.
  std::fill_n(m_pePredMode, s.predMode.size(), static_cast<int8_t>(0));
  // attachToCtu relies on this order: it clears first and sets the slice starts afterwards,
  // otherwise they would be lost here.
  m_sliceStart = m_sliceSegmentStart = 0;
  m_acMotionInfo[0].clear();
  m_acMotionInfo[1].clear();
}

void TComDataCU::createCtuStores(TComPicSym& picSym) {
  const uint32_t count = picSym.getNumberOfCtusInFrame();
  // The unit is the side of a minimum partition: a CTU width of 64 with a total depth of 4 gives
  // 64 >> 4 = 4 samples.
  const uint32_t unit = picSym.getCtuWidth() >> picSym.getTotalDepth();
  std::vector<TComPicSym::CtuPtr> ctus;
  ctus.reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    // The pointer has its deleter before create() runs, so a check that throws during creation
    // still frees the arrays allocated so far.
    TComPicSym::CtuPtr cu(new TComDataCU, &deleteCtuStore);
    cu->create(picSym.getNumPartitionsInCtu(), picSym.getCtuWidth(), picSym.getCtuHeight(), false, unit);
    ctus.push_back(std::move(cu));
  }
  picSym.setCtus(std::move(ctus));
}

// ---------------------------------------------------------------------------------------
// CTU initialisation and views
// ---------------------------------------------------------------------------------------

void TComDataCU::xResetPartitions(uint32_t from) {
  const uint32_t n = m_uiNumPartition;
  // attachToCtu passes from = n when the segment starts after this CTU, and then nothing is reset.
  if (from >= n) return;
  const uint32_t cnt = n - from;
  // The slice must be attached by now. Its QP is the starting value of the partitions until
  // setQPSubParts writes another one.
  const int qp = m_pcSlice->getSliceQp();
  // The QP is checked before it is narrowed to int8_t below.
  checkQp(qp);
  // Until a CU is parsed, its partitions describe one undivided CTU at depth 0.
  std::fill_n(m_puhWidth + from, cnt, static_cast<uint8_t>(g_uiMaxCUWidth));
  std::fill_n(m_puhHeight + from, cnt, static_cast<uint8_t>(g_uiMaxCUHeight));
  std::fill_n(m_puhDepth + from, cnt, 0);
  std::fill_n(m_skipFlag + from, cnt, false);
  std::fill_n(m_pePartSize + from, cnt, static_cast<int8_t>(SIZE_NONE));
  std::fill_n(m_pePredMode + from, cnt, static_cast<int8_t>(MODE_NONE));
  std::fill_n(m_CUTransquantBypass + from, cnt, false);
  std::fill_n(m_phQP + from, cnt, static_cast<int8_t>(qp));
  std::fill_n(m_puhTrIdx + from, cnt, 0);
  for (int c = 0; c < 3; c++) {
    std::fill_n(m_puhTransformSkip[c] + from, cnt, 0);
    std::fill_n(m_puhCbf[c] + from, cnt, 0);
  }
  std::fill_n(m_pbMergeFlag + from, cnt, false);
  std::fill_n(m_puhMergeIndex + from, cnt, 0);
  std::fill_n(m_puhLumaIntraDir + from, cnt, static_cast<uint8_t>(DC_IDX));
  std::fill_n(m_puhChromaIntraDir + from, cnt, 0);
  std::fill_n(m_puhInterDir + from, cnt, 0);
  for (int l = 0; l < 2; l++) {
    std::fill_n(m_apiMVPIdx[l] + from, cnt, static_cast<int8_t>(-1));
    std::fill_n(m_apiMVPNum[l] + from, cnt, static_cast<int8_t>(-1));
  }
  std::fill_n(m_pbIPCMFlag + from, cnt, false);
  // The disparity records are not reset by this call; attachToCtu clears them when a reset is
  // pending.
  xReset3dValues(from);
}

void TComDataCU::xReset3dValues(uint32_t from) {
  Tool3dValues* t = m_3d.get();
  // Stores without 3D values read as reset already, so there is nothing to write and no reason to
  // allocate.
  if (t == nullptr || from >= m_uiNumPartition) return;
  const uint32_t cnt = m_uiNumPartition - from;
  for (auto* a : {&t->diSkip, &t->subPu, &t->ic, &t->sdc, &t->dbbp}) std::fill_n(a->data() + from, cnt, false);
  for (auto* a : {&t->diSkipMode, &t->dimDeltaDC[0][0], &t->dimDeltaDC[0][1], &t->dimDeltaDC[1][0],
                  &t->dimDeltaDC[1][1], &t->segmentDC[0], &t->segmentDC[1]})
    std::fill_n(a->data() + from, cnt, 0);
  std::fill_n(t->vsp.data() + from, cnt, 0);
  std::fill_n(t->arpw.data() + from, cnt, 0);
  std::fill_n(t->wedge[0].data() + from, cnt, 0);
  std::fill_n(t->wedge[1].data() + from, cnt, 0);
}

TComDataCU::Tool3dValues& TComDataCU::x3dWritable() {
  ALWAYS_ASSERT_MSG(m_3dOwner != nullptr, "3D tool values of a CU view that aliases no CTU");
  // The values belong to the owning store even when the caller is a view. That is why the setters
  // add m_3dOffset to their partition index.
  std::unique_ptr<Tool3dValues>& t = m_3dOwner->m_3d;
  if (t == nullptr) {
    // Allocated with the reset values (TComAlignedArray value-initialises: DvInfo() too).
    t.reset(new Tool3dValues);
    // The owner's partition count is used, not that of the view, so one allocation serves the
    // whole CTU.
    const size_t n = m_3dOwner->m_uiNumPartition;
    for (auto* a : {&t->diSkip, &t->subPu, &t->ic, &t->sdc, &t->dbbp}) a->allocate(n);
    for (auto* a : {&t->diSkipMode, &t->dimDeltaDC[0][0], &t->dimDeltaDC[0][1], &t->dimDeltaDC[1][0],
                    &t->dimDeltaDC[1][1], &t->segmentDC[0], &t->segmentDC[1]})
      a->allocate(n);
    t->vsp.allocate(n);
    t->arpw.allocate(n);
    t->wedge[0].allocate(n);
    t->wedge[1].allocate(n);
    t->dvInfo.allocate(n);
  }
  return *t;
}

void TComDataCU::attachToCtu(TComPic* pic, uint32_t ctuAddr) {
  ALWAYS_ASSERT(pic != nullptr && !m_isSubCuView && m_storage != nullptr);
  const TComPicSym* sym = pic->getPicSym();
  ALWAYS_ASSERT(ctuAddr < sym->getNumberOfCtusInFrame());
  const uint32_t P = sym->getNumPartitionsInCtu();
  // The scan positions and array lengths were fixed by create(), so a picture with another
  // partitioning needs new stores.
  ALWAYS_ASSERT(P == m_uiNumPartition);
  const uint32_t W = sym->getFrameWidthInCtus();

  m_pcPic = pic;
  // The picture's current slice must be set before the attach: slice starts, QP and parameter sets
  // are read from it below.
  m_pcSlice = pic->getCurrSlice();
  ALWAYS_ASSERT(m_pcSlice != nullptr);
  m_ctuRsAddr = ctuAddr;
  // With 256 partitions per CTU, a CTU at position 10 of the order map starts at address 2560;
  // getSCUAddr adds the partition offset to this.
  m_ctuScuAddr = sym->getInverseCtuOrderMap(ctuAddr) * P;
  // In a picture 10 CTUs wide with 64x64 CTUs, address 23 gives x = 3 * 64 = 192 and y = 2 * 64 =
  // 128.
  m_ctuPelX = m_uiCUPelX = (ctuAddr % W) * g_uiMaxCUWidth;
  m_ctuPelY = m_uiCUPelY = (ctuAddr / W) * g_uiMaxCUHeight;
  m_absZIdxInCtu = 0;
  m_numPartInCtu = P;
  m_unitsPerRow = sym->getNumPartInCtuWidth();
  m_unitsPerColumn = sym->getNumPartInCtuHeight();

  // Slice and slice-segment starts of the partitions this slice covers.
  const int64_t base = static_cast<int64_t>(sym->getInverseCtuOrderMap(ctuAddr)) * P;
  const int64_t sliceStart = m_pcSlice->getSliceCurStartAddr();
  const int64_t segmentStart = m_pcSlice->getSliceSegmentCurStartAddr();
  // This block has to run before the slice starts, the partition reset and the motion clearing,
  // because xClearStore overwrites what they set.
  if (m_resetPending) {
    // A slice segment that covers the whole CTU rewrites every array below but the
    // disparity records; otherwise start from the cleared store.
    if (segmentStart > base || sliceStart > base)
      xClearStore();
    else if (m_3d != nullptr)
      clearArray(m_3d->dvInfo);
    m_resetPending = false;
  }
  // Partitions j with j + base at or after the start take it: all of them, since starts
  // are CTU addresses, or none for a start after this CTU.
  if (sliceStart < base + P) m_sliceStart = static_cast<int>(sliceStart);
  // For a start after this CTU the member keeps its earlier value.
  if (segmentStart < base + P) m_sliceSegmentStart = static_cast<int>(segmentStart);

  // Layers whose parameter sets allow the 3D coding tools hold their values and the
  // implicit disparities of their vectors; other layers never need them (their syntax is
  // absent) and read the reset values.
  if (layerUsesTool3dValues(m_pcSlice)) {
    // Called for its side effect: it allocates the 3D arrays now if the store has none yet.
    x3dWritable();
    m_acMotionInfo[0].allocateImplicitDisparities();
    m_acMotionInfo[1].allocateImplicitDisparities();
  }

  // With P = 256 and a segment start of 2560, the CTU at position 10 gets 0 and the one at
  // position 12 gets -512, both of which reset all partitions. The one at position 9 gets 256,
  // which resets none.
  const int64_t firstInSegment = segmentStart - base;
  xResetPartitions(static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(firstInSegment, 0), P)));
  // Only PCM and lossless CUs keep samples (for their restoration after the loop filters):
  // the sample store is allocated when the parameter sets allow either.
  const TComSPS* sps = m_pcSlice->getSPS();
  const TComPPS* pps = m_pcSlice->getPPS();
  const bool keepsSamples =
      (sps != nullptr && sps->getUsePCM()) || (pps != nullptr && pps->getTransquantBypassEnableFlag());
  // Once allocated, the planes stay for later attaches, so the null test avoids repeating the
  // allocation.
  if (keepsSamples && m_pcIPCMSample[0] == nullptr) {
    // With 16x16 units of 4 samples this is 16 * 4 * 16 * 4 = 4096 luma samples, and 1024 for each
    // chroma plane.
    const size_t samples = static_cast<size_t>(m_unitsPerRow) * m_unitSize * m_unitsPerColumn * m_unitSize;
    m_pcIPCMSample[0] = allocate(m_storage->pcm[0], samples);
    m_pcIPCMSample[1] = allocate(m_storage->pcm[1], samples / 4);
    m_pcIPCMSample[2] = allocate(m_storage->pcm[2], samples / 4);
  }
  // The condition holds when the segment began at or before this CTU, so no motion of an earlier
  // segment in it can be lost.
  if (firstInSegment <= 0) {
    // The coefficient buffer needs no clearing: residual parsing zeroes each block it fills.
    m_acMotionInfo[0].clear();
    m_acMotionInfo[1].clear();
    for (int c = 0; c < 3; c++) clearArray(m_storage->pcm[c]);
  }

  // The neighbours follow from the position in the picture alone. Whether they belong to the same
  // slice is not tested here, so a non-null pointer does not say that prediction may use them.
  m_pCtuLeft = m_pCtuAbove = m_pCtuAboveLeft = m_pCtuAboveRight = nullptr;
  if (ctuAddr % W != 0) m_pCtuLeft = pic->getCtu(ctuAddr - 1);
  if (ctuAddr / W != 0) m_pCtuAbove = pic->getCtu(ctuAddr - W);
  if (m_pCtuLeft != nullptr && m_pCtuAbove != nullptr) m_pCtuAboveLeft = pic->getCtu(ctuAddr - W - 1);
  // The last column has no above-right neighbour: with W = 10 and address 19, (19 + 1) % 10 is 0.
  // Without the test the address would wrap to the first CTU of the current row.
  if (m_pCtuAbove != nullptr && (ctuAddr + 1) % W != 0) m_pCtuAboveRight = pic->getCtu(ctuAddr - W + 1);
}

void TComDataCU::prefetchCollocatedMotion() const {
  if (m_storage == nullptr) return;
  const CtuStorage& s = *m_storage;
  // The first partition of every 16x16 block (where collocated motion is read).
  const uint32_t step = std::max(1u, 16 / m_unitSize) * std::max(1u, 16 / m_unitSize);
  // The hints ask for read access (0) with high locality (3) and change no state.
  for (uint32_t i = 0; i < m_uiNumPartition; i += step) {
    __builtin_prefetch(s.partSize.data() + i, 0, 3);
    __builtin_prefetch(s.predMode.data() + i, 0, 3);
    for (int l = 0; l < 2; l++) {
      __builtin_prefetch(m_acMotionInfo[l].getRefIdxArray() + i, 0, 3);
      // The byte offset 4 * i takes a stored vector as 4 bytes; it must follow a change of the
      // element size in the motion store.
      __builtin_prefetch(static_cast<const char*>(m_acMotionInfo[l].mvArray()) + 4 * i, 0, 3);
    }
  }
}

void TComDataCU::prefetchBottomRow() const {
  if (m_storage == nullptr || m_unitsPerColumn == 0) return;
  const CtuStorage& s = *m_storage;
  // The z-scan indices of the bottom row lie between those of its first and last units.
  const uint32_t firstZ = g_rasterToZOrder[(m_unitsPerColumn - 1) * m_unitsPerRow];
  const uint32_t lastZ = g_rasterToZOrder[m_unitsPerColumn * m_unitsPerRow - 1];
  auto fetch = [&](const void* base, size_t size) {
    const char* p = static_cast<const char*>(base);
    for (size_t b = firstZ * size; b <= lastZ * size + size - 1; b += 64) __builtin_prefetch(p + b, 0, 3);
    // The 64-byte steps start at an address that may lie inside a cache line, so they can step
    // past the line with the last byte; this fetches it.
    __builtin_prefetch(p + lastZ * size + size - 1, 0, 3);
  };
  for (const auto* a : {&s.trIdx, &s.cbf[0]}) fetch(a->data(), 1);
  for (const auto* a : {&s.bypass, &s.ipcm}) fetch(a->data(), 1);
  for (const auto* a : {&s.partSize, &s.predMode, &s.qp}) fetch(a->data(), 1);
  for (int l = 0; l < 2; l++) {
    fetch(m_acMotionInfo[l].getRefIdxArray(), 1);
    fetch(m_acMotionInfo[l].mvArray(), 4);
  }
}

void TComDataCU::prefetchForAttach() const {
  auto fetch = [](const void* base, size_t size) {
    const char* p = static_cast<const char*>(base);
    // The hint is for writing (1), as the attach rewrites these fields.
    for (size_t b = 0; b < size; b += 64) __builtin_prefetch(p + b, 1, 3);
  };
  fetch(this, sizeof(TComDataCU));
  // This covers the array handles inside CtuStorage, not the partition arrays they point to.
  if (m_storage != nullptr) fetch(m_storage.get(), sizeof(CtuStorage));
}

void TComDataCU::aliasSubCu(TComDataCU* parent, uint32_t absPartIdx) {
  // Aliasing copies pointers and offsets, not partition data, so writes through the view change
  // the parent's arrays. Pointers and scalars are those of this moment: after the parent is
  // attached again, the view has to be aliased again. A null m_puhWidth shows a parent without
  // arrays.
  ALWAYS_ASSERT(m_isSubCuView && parent != nullptr && parent->m_puhWidth != nullptr);
  // The view's own partition count, set by create(), must fit behind the offset; the setters later
  // check against that count alone.
  ALWAYS_ASSERT(absPartIdx + m_uiNumPartition <= parent->m_uiNumPartition);
  const uint32_t i = absPartIdx;
  m_pcPic = parent->m_pcPic;
  m_pcSlice = parent->m_pcSlice;
  m_ctuRsAddr = parent->m_ctuRsAddr;
  m_ctuScuAddr = parent->m_ctuScuAddr;
  m_numPartInCtu = parent->m_numPartInCtu;
  m_unitsPerRow = parent->m_unitsPerRow;
  m_unitsPerColumn = parent->m_unitsPerColumn;
  m_unitSize = parent->m_unitSize;
  m_ctuPelX = parent->m_ctuPelX;
  m_ctuPelY = parent->m_ctuPelY;
  // The parent may be a view too, so the offsets add up: a view at 16 inside a view at 64 starts
  // at z-scan index 80 of the CTU.
  m_absZIdxInCtu = parent->m_absZIdxInCtu + i;
  const uint32_t r = toRaster(m_absZIdxInCtu);
  m_uiCUPelX = m_ctuPelX + g_rasterToPixelX[r];
  m_uiCUPelY = m_ctuPelY + g_rasterToPixelY[r];

  m_puhWidth = parent->m_puhWidth + i;
  m_puhHeight = parent->m_puhHeight + i;
  m_puhDepth = parent->m_puhDepth + i;
  m_skipFlag = parent->m_skipFlag + i;
  m_pePartSize = parent->m_pePartSize + i;
  m_pePredMode = parent->m_pePredMode + i;
  m_CUTransquantBypass = parent->m_CUTransquantBypass + i;
  m_phQP = parent->m_phQP + i;
  m_puhTrIdx = parent->m_puhTrIdx + i;
  for (int c = 0; c < 3; c++) {
    m_puhTransformSkip[c] = parent->m_puhTransformSkip[c] + i;
    m_puhCbf[c] = parent->m_puhCbf[c] + i;
  }
  m_pbMergeFlag = parent->m_pbMergeFlag + i;
  m_puhMergeIndex = parent->m_puhMergeIndex + i;
  m_puhLumaIntraDir = parent->m_puhLumaIntraDir + i;
  m_puhChromaIntraDir = parent->m_puhChromaIntraDir + i;
  m_puhInterDir = parent->m_puhInterDir + i;
  for (int l = 0; l < 2; l++) {
    m_apiMVPIdx[l] = parent->m_apiMVPIdx[l] + i;
    m_apiMVPNum[l] = parent->m_apiMVPNum[l] + i;
  }
  m_pbIPCMFlag = parent->m_pbIPCMFlag + i;
  m_3dOwner = parent->m_3dOwner;
  // This offset is relative to the owning store, not to the parent, because the 3D arrays are
  // indexed from the owner's start.
  m_3dOffset = parent->m_3dOffset + i;

  // Samples lie in partition order, unit area after unit area: partition 64 with units of 4
  // samples starts at luma sample 64 * 16 = 1024 and at chroma sample 256.
  const size_t lumaOffset = static_cast<size_t>(i) * m_unitSize * m_unitSize;
  m_pcTrCoeff[0] = parent->m_pcTrCoeff[0] + lumaOffset;
  m_pcTrCoeff[1] = parent->m_pcTrCoeff[1] + lumaOffset / 4;
  m_pcTrCoeff[2] = parent->m_pcTrCoeff[2] + lumaOffset / 4;
  for (int c = 0; c < 3; c++) {
    Pel* store = parent->m_pcIPCMSample[c];
    // The planes exist just for streams with PCM or lossless coding. A null pointer is passed on
    // as it is, since an offset added to it would make it look allocated.
    m_pcIPCMSample[c] = store != nullptr ? store + (c == 0 ? lumaOffset : lumaOffset / 4) : nullptr;
  }

  // The motion is linked as well, so vectors set through the view appear in the parent's store.
  m_acMotionInfo[0].linkToWithOffset(&parent->m_acMotionInfo[0], i);
  m_acMotionInfo[1].linkToWithOffset(&parent->m_acMotionInfo[1], i);

  m_pCtuLeft = parent->m_pCtuLeft;
  m_pCtuAbove = parent->m_pCtuAbove;
  m_pCtuAboveLeft = parent->m_pCtuAboveLeft;
  m_pCtuAboveRight = parent->m_pCtuAboveRight;

  // The slice starts are copied values, unlike the arrays, and do not follow later changes in the
  // parent.
  m_sliceStart = parent->m_sliceStart;
  m_sliceSegmentStart = parent->m_sliceSegmentStart;
}

void TComDataCU::aliasInterInfo(TComDataCU* src, uint32_t partIdx, RefPicList refList, bool sizesOnly) {
  // This is a lighter form of aliasSubCu for reading prediction data of one reference list. QP,
  // cbf, transform, intra direction, coefficient and PCM sample pointers are not set, so they must
  // not be used through a view prepared this way alone.
  ALWAYS_ASSERT(m_isSubCuView && src != nullptr && src->m_puhWidth != nullptr);
  ALWAYS_ASSERT(partIdx < src->m_uiNumPartition);
  const uint32_t i = partIdx;
  // The mask maps the list to array index 0 or 1.
  const int l = refList & 1;
  m_pcPic = src->m_pcPic;
  m_pcSlice = src->m_pcSlice;
  m_ctuRsAddr = src->m_ctuRsAddr;
  m_ctuScuAddr = src->m_ctuScuAddr;
  m_numPartInCtu = src->m_numPartInCtu;
  m_unitsPerRow = src->m_unitsPerRow;
  m_unitsPerColumn = src->m_unitsPerColumn;
  m_unitSize = src->m_unitSize;
  m_ctuPelX = src->m_ctuPelX;
  m_ctuPelY = src->m_ctuPelY;
  m_absZIdxInCtu = src->m_absZIdxInCtu + i;
  const uint32_t r = toRaster(m_absZIdxInCtu);
  m_uiCUPelX = m_ctuPelX + g_rasterToPixelX[r];
  m_uiCUPelY = m_ctuPelY + g_rasterToPixelY[r];
  m_pCtuLeft = src->m_pCtuLeft;
  m_pCtuAbove = src->m_pCtuAbove;
  m_pCtuAboveLeft = src->m_pCtuAboveLeft;
  m_pCtuAboveRight = src->m_pCtuAboveRight;

  m_skipFlag = src->m_skipFlag + i;
  // The 3D tool values are reached through src's store in either form.
  m_3dOwner = src->m_3dOwner;
  m_3dOffset = src->m_3dOffset + i;
  m_pePartSize = src->m_pePartSize + i;
  m_puhWidth = src->m_puhWidth + i;
  m_puhHeight = src->m_puhHeight + i;
  m_puhDepth = src->m_puhDepth + i;
  // After this return the prediction mode, merge data, motion and slice starts still refer to
  // whatever the view was aliased to before.
  if (sizesOnly) return;

  m_pePredMode = src->m_pePredMode + i;
  m_CUTransquantBypass = src->m_CUTransquantBypass + i;
  m_puhInterDir = src->m_puhInterDir + i;
  m_pbMergeFlag = src->m_pbMergeFlag + i;
  m_puhMergeIndex = src->m_puhMergeIndex + i;
  m_apiMVPIdx[l] = src->m_apiMVPIdx[l] + i;
  m_apiMVPNum[l] = src->m_apiMVPNum[l] + i;
  // The other list keeps its earlier link, so a caller that needs both lists has to alias twice.
  m_acMotionInfo[l].linkToWithOffset(&src->m_acMotionInfo[l], i);
  m_sliceStart = src->m_sliceStart;
  m_sliceSegmentStart = src->m_sliceSegmentStart;
}

// ---------------------------------------------------------------------------------------
// Scalars and positions
// ---------------------------------------------------------------------------------------

uint32_t TComDataCU::getSCUAddr() const {
  return m_ctuScuAddr + m_absZIdxInCtu;
}

uint32_t TComDataCU::getPartPelX(uint32_t partIdx) const {
  // partIdx counts from the start of this CU; m_absZIdxInCtu makes it an index into the CTU before
  // the table lookup.
  return m_ctuPelX + g_rasterToPixelX[toRaster(m_absZIdxInCtu + partIdx)];
}

uint32_t TComDataCU::getPartPelY(uint32_t partIdx) const {
  return m_ctuPelY + g_rasterToPixelY[toRaster(m_absZIdxInCtu + partIdx)];
}

uint32_t TComDataCU::picWidth() const {
  // The slice and its SPS must be present, so the size is available after an attach or an alias,
  // not on a fresh object.
  return m_pcSlice->getSPS()->getPicWidthInLumaSamples();
}

uint32_t TComDataCU::picHeight() const {
  return m_pcSlice->getSPS()->getPicHeightInLumaSamples();
}

// ---------------------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------------------

uint32_t TComDataCU::subPartCount(uint32_t absPartIdx, uint32_t depth) const {
  // The count comes from the CTU, not from the view, as depth is measured from the CTU root. 256
  // partitions give 64 at depth 1 and 1 at depth 4. The depth test comes first and so guards the
  // shift.
  ALWAYS_ASSERT_MSG(depth <= static_cast<uint32_t>(MAX_CU_DEPTH) && (m_numPartInCtu >> (2 * depth)) > 0, "CU depth %u",
                    depth);
  const uint32_t n = m_numPartInCtu >> (2 * depth);
  // The room is checked as a difference, since absPartIdx + n could wrap around for a huge index.
  // The first test keeps the difference from going below 0.
  ALWAYS_ASSERT(absPartIdx <= m_uiNumPartition && n <= m_uiNumPartition - absPartIdx);
  return n;
}

template <typename T, typename V>
void TComDataCU::xSetSubParts(T* arr, V value, uint32_t absPartIdx, uint32_t depth) {
  // The partitions of a square CU are contiguous in z-scan order, so one fill covers it. The count
  // check runs before the first write.
  std::fill_n(arr + absPartIdx, subPartCount(absPartIdx, depth), static_cast<T>(value));
}

template <typename T, typename V>
void TComDataCU::xFillByShape(T* arr, V value, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  subPartCount(0, depth);  // checks depth
  // The runs depend on the stored partition shape, so setPartSizeSubParts must have run for this
  // CU. A prediction unit that is not square can fall into several separate z-scan runs.
  const TComPuRuns runs = getPuRuns(m_pePartSize[absPartIdx], puIdx, quadrantSize(depth));
  for (int k = 0; k < runs.count; k++) {
    const uint32_t start = absPartIdx + runs.start[k];
    ALWAYS_ASSERT(start + runs.length[k] <= m_uiNumPartition);
    std::fill_n(arr + start, runs.length[k], static_cast<T>(value));
  }
}

template <typename T, typename V>
void TComDataCU::xSet3dSubParts(TComAlignedArray<T> Tool3dValues::*array, V value, bool isReset, uint32_t absPartIdx,
                                uint32_t depth) {
  const uint32_t n = subPartCount(absPartIdx, depth);
  // Absent 3D arrays already read as the reset value, so writing a reset does not cause an
  // allocation. Streams without 3D tools thus pay nothing for these setters.
  if (isReset && x3d() == nullptr) return;
  // x3dWritable returns the arrays of the whole CTU, so both the view's offset and the index
  // within the view are added.
  std::fill_n((x3dWritable().*array).data() + m_3dOffset + absPartIdx, n, static_cast<T>(value));
}

template <typename T, typename V>
void TComDataCU::xFill3dByShape(TComAlignedArray<T> Tool3dValues::*array, V value, bool isReset, uint32_t absPartIdx,
                                uint32_t puIdx, uint32_t depth) {
  subPartCount(0, depth);  // checks depth
  const TComPuRuns runs = getPuRuns(m_pePartSize[absPartIdx], puIdx, quadrantSize(depth));
  // The runs are checked in a pass of their own, before an allocation or a partial write can
  // happen.
  for (int k = 0; k < runs.count; k++) ALWAYS_ASSERT(absPartIdx + runs.start[k] + runs.length[k] <= m_uiNumPartition);
  if (isReset && x3d() == nullptr) return;
  T* arr = (x3dWritable().*array).data() + m_3dOffset;
  for (int k = 0; k < runs.count; k++)
    std::fill_n(arr + absPartIdx + runs.start[k], runs.length[k], static_cast<T>(value));
}

void TComDataCU::setDepthSubParts(uint32_t depth, uint32_t absPartIdx) {
  // The depth is both the stored value and the size of the region it is written to.
  xSetSubParts(m_puhDepth, depth, absPartIdx, depth);
}

void TComDataCU::setSizeSubParts(uint32_t width, uint32_t height, uint32_t absPartIdx, uint32_t depth) {
  // The limit is tested before both sizes are narrowed to uint8_t.
  ALWAYS_ASSERT_MSG(width <= static_cast<uint32_t>(MAX_CU_SIZE) && height <= static_cast<uint32_t>(MAX_CU_SIZE),
                    "CU size %ux%u", width, height);
  const uint32_t n = subPartCount(absPartIdx, depth);
  std::fill_n(m_puhWidth + absPartIdx, n, static_cast<uint8_t>(width));
  std::fill_n(m_puhHeight + absPartIdx, n, static_cast<uint8_t>(height));
}

void TComDataCU::setPartSizeSubParts(PartSize size, uint32_t absPartIdx, uint32_t depth) {
  // SIZE_NONE is accepted too, which lets a caller return partitions to their unset state. The
  // shape-based setters need a real shape here first.
  ALWAYS_ASSERT_MSG((size >= SIZE_2Nx2N && size <= SIZE_nRx2N) || size == SIZE_NONE, "part size %d", size);
  xSetSubParts(m_pePartSize, size, absPartIdx, depth);
}

void TComDataCU::setPredModeSubParts(PredMode mode, uint32_t absPartIdx, uint32_t depth) {
  ALWAYS_ASSERT_MSG(mode == MODE_INTER || mode == MODE_INTRA || mode == MODE_NONE, "prediction mode %d", mode);
  xSetSubParts(m_pePredMode, mode, absPartIdx, depth);
}

void TComDataCU::setCUTransquantBypassSubParts(bool flag, uint32_t absPartIdx, uint32_t depth) {
  xSetSubParts(m_CUTransquantBypass, flag, absPartIdx, depth);
}

void TComDataCU::setSkipFlagSubParts(bool skip, uint32_t absPartIdx, uint32_t depth) {
  xSetSubParts(m_skipFlag, skip, absPartIdx, depth);
}

void TComDataCU::setDISFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t depth) {
  xSet3dSubParts(&Tool3dValues::diSkip, flag, !flag, absPartIdx, depth);
}

void TComDataCU::setQPSubParts(int qp, uint32_t absPartIdx, uint32_t depth) {
  checkQp(qp);
  xSetSubParts(m_phQP, qp, absPartIdx, depth);
}

void TComDataCU::setLumaIntraDirSubParts(uint32_t dir, uint32_t absPartIdx, uint32_t depth) {
  // 34 is the highest HEVC angular mode; larger numbers pass just when isDimMode accepts them.
  ALWAYS_ASSERT_MSG(dir <= 34 || isDimMode(static_cast<int>(dir)), "luma intra mode %u", dir);
  xSetSubParts(m_puhLumaIntraDir, dir, absPartIdx, depth);
}

void TComDataCU::setChromIntraDirSubParts(uint32_t dir, uint32_t absPartIdx, uint32_t depth) {
  // DM_CHROMA_IDX is stored as it is, so readers have to resolve it to the luma mode themselves.
  ALWAYS_ASSERT_MSG(dir <= 34 || dir == static_cast<uint32_t>(DM_CHROMA_IDX), "chroma intra mode %u", dir);
  xSetSubParts(m_puhChromaIntraDir, dir, absPartIdx, depth);
}

void TComDataCU::setTrIdxSubParts(uint32_t trIdx, uint32_t absPartIdx, uint32_t depth) {
  ALWAYS_ASSERT_MSG(trIdx <= static_cast<uint32_t>(MAX_CU_DEPTH), "transform depth %u", trIdx);
  xSetSubParts(m_puhTrIdx, trIdx, absPartIdx, depth);
}

void TComDataCU::setTransformSkipSubParts(uint32_t useY, uint32_t useU, uint32_t useV, uint32_t absPartIdx,
                                          uint32_t depth) {
  // Nonzero values are stored as 1.
  xSetSubParts(m_puhTransformSkip[0], useY != 0, absPartIdx, depth);
  xSetSubParts(m_puhTransformSkip[1], useU != 0, absPartIdx, depth);
  xSetSubParts(m_puhTransformSkip[2], useV != 0, absPartIdx, depth);
}

void TComDataCU::setTransformSkipSubParts(uint32_t use, TextType t, uint32_t absPartIdx, uint32_t depth) {
  xSetSubParts(m_puhTransformSkip[compIdx(t)], use != 0, absPartIdx, depth);
}

void TComDataCU::setCbfSubParts(uint32_t cbfY, uint32_t cbfU, uint32_t cbfV, uint32_t absPartIdx, uint32_t depth) {
  xSetSubParts(m_puhCbf[0], static_cast<uint8_t>(cbfY), absPartIdx, depth);
  xSetSubParts(m_puhCbf[1], static_cast<uint8_t>(cbfU), absPartIdx, depth);
  xSetSubParts(m_puhCbf[2], static_cast<uint8_t>(cbfV), absPartIdx, depth);
}

void TComDataCU::setCbfSubParts(uint32_t cbf, TextType t, uint32_t absPartIdx, uint32_t depth) {
  xSetSubParts(m_puhCbf[compIdx(t)], static_cast<uint8_t>(cbf), absPartIdx, depth);
}

void TComDataCU::setIPCMFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t depth) {
  xSetSubParts(m_pbIPCMFlag, flag, absPartIdx, depth);
}

void TComDataCU::setARPWSubParts(uint32_t w, uint32_t absPartIdx, uint32_t depth) {
  // Weight index 0 is the reset value and therefore needs no allocation.
  ALWAYS_ASSERT_MSG(w <= 2, "residual prediction weight index %u", w);
  xSet3dSubParts(&Tool3dValues::arpw, w, w == 0, absPartIdx, depth);
}

void TComDataCU::setICFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t depth) {
  xSet3dSubParts(&Tool3dValues::ic, flag, !flag, absPartIdx, depth);
}

void TComDataCU::setSDCFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t depth) {
  xSet3dSubParts(&Tool3dValues::sdc, flag, !flag, absPartIdx, depth);
}

void TComDataCU::setDmmWedgeTabIdxSubParts(int tabIdx, int dimType, uint32_t absPartIdx, uint32_t depth) {
  ALWAYS_ASSERT_MSG(dimType >= 0 && dimType < NUM_DIM_TYPES && tabIdx >= 0, "wedgelet index %d of type %d", tabIdx,
                    dimType);
  const uint32_t n = subPartCount(absPartIdx, depth);
  // The reset shortcut of xSet3dSubParts is repeated by hand: wedge is an array member, and C++
  // has no pointer to member for one element of it.
  if (tabIdx == 0 && x3d() == nullptr) return;
  std::fill_n(x3dWritable().wedge[dimType].data() + m_3dOffset + absPartIdx, n, tabIdx);
}

void TComDataCU::setDvInfoSubParts(const DvInfo& dvInfo, uint32_t absPartIdx, uint32_t depth) {
  // A record equal to DvInfo() causes no allocation, whereas a vector of zero with a valid view
  // index does count as a value.
  xSet3dSubParts(&Tool3dValues::dvInfo, dvInfo, isResetDvInfo(dvInfo), absPartIdx, depth);
}

void TComDataCU::setMergeFlagSubParts(bool merge, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  // The flag applies to one prediction unit, so the fill follows the partition shape and not the
  // whole CU.
  xFillByShape(m_pbMergeFlag, merge, absPartIdx, puIdx, depth);
}

void TComDataCU::setMergeIndexSubParts(uint32_t mergeIdx, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  ALWAYS_ASSERT_MSG(mergeIdx < static_cast<uint32_t>(MRG_MAX_NUM_CANDS), "merge_idx %u", mergeIdx);
  xFillByShape(m_puhMergeIndex, mergeIdx, absPartIdx, puIdx, depth);
}

void TComDataCU::setInterDirSubParts(uint32_t dir, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  ALWAYS_ASSERT_MSG(dir <= 3, "inter direction %u", dir);
  xFillByShape(m_puhInterDir, dir, absPartIdx, puIdx, depth);
}

void TComDataCU::setMVPIdxSubParts(int mvpIdx, RefPicList l, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  // -1 marks the absence of a predictor and is what the arrays are reset to.
  ALWAYS_ASSERT_MSG(mvpIdx >= -1 && mvpIdx < AMVP_MAX_NUM_CANDS, "mvp index %d", mvpIdx);
  xFillByShape(m_apiMVPIdx[l & 1], mvpIdx, absPartIdx, puIdx, depth);
}

void TComDataCU::setMVPNumSubParts(int mvpNum, RefPicList l, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  ALWAYS_ASSERT_MSG(mvpNum >= -1 && mvpNum <= AMVP_MAX_NUM_CANDS_MEM, "mvp count %d", mvpNum);
  xFillByShape(m_apiMVPNum[l & 1], mvpNum, absPartIdx, puIdx, depth);
}

void TComDataCU::setVSPFlagSubParts(int vspFlag, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  xFill3dByShape(&Tool3dValues::vsp, vspFlag, vspFlag == 0, absPartIdx, puIdx, depth);
}

void TComDataCU::setSPIVMPFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  xFill3dByShape(&Tool3dValues::subPu, flag, !flag, absPartIdx, puIdx, depth);
}

void TComDataCU::setDBBPFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  xFill3dByShape(&Tool3dValues::dbbp, flag, !flag, absPartIdx, puIdx, depth);
}

void TComDataCU::setDISTypeSubParts(int mode, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  ALWAYS_ASSERT_MSG(mode >= 0 && mode <= 3, "depth intra skip mode %d", mode);
  xFill3dByShape(&Tool3dValues::diSkipMode, mode, mode == 0, absPartIdx, puIdx, depth);
}

void TComDataCU::setCbfPartRange(uint32_t cbf, TextType t, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  // Unlike setCbfSubParts this writes the partitions of one prediction unit, so the two halves of
  // a CU can differ.
  xFillByShape(m_puhCbf[compIdx(t)], static_cast<uint8_t>(cbf), absPartIdx, puIdx, depth);
}

void TComDataCU::setDvInfoByShape(const DvInfo& dvInfo, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  xFill3dByShape(&Tool3dValues::dvInfo, dvInfo, isResetDvInfo(dvInfo), absPartIdx, puIdx, depth);
}

void TComDataCU::setAllMvField(RefPicList l, const TComMvField& mvField, uint32_t absPartIdx, uint32_t puIdx,
                               uint32_t depth) {
  // NOT_VALID is allowed as the lowest index, for a list that the prediction unit does not use.
  ALWAYS_ASSERT_MSG(mvField.getRefIdx() >= NOT_VALID && mvField.getRefIdx() < MAX_NUM_REF, "reference index %d",
                    mvField.getRefIdx());
  // The result is dropped: the call is made for its check of the depth, which quadrantSize needs
  // before use.
  subPartCount(0, depth);
  m_acMotionInfo[l & 1].fillMvFieldByShape(&mvField, nullptr, getPartitionSize(absPartIdx), absPartIdx,
                                           quadrantSize(depth), puIdx);
}

void TComDataCU::setAllMv(RefPicList l, const TComMv& mv, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  subPartCount(0, depth);
  // Just the last argument carries data. No reference index is passed, so that one is set by
  // setAllRefIdx.
  m_acMotionInfo[l & 1].fillMvFieldByShape(nullptr, nullptr, getPartitionSize(absPartIdx), absPartIdx,
                                           quadrantSize(depth), puIdx, &mv);
}

void TComDataCU::setAllMvd(RefPicList l, const TComMv& mvd, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  subPartCount(0, depth);
  // The difference goes in as the second argument, without a motion field or a final vector.
  m_acMotionInfo[l & 1].fillMvFieldByShape(nullptr, &mvd, getPartitionSize(absPartIdx), absPartIdx, quadrantSize(depth),
                                           puIdx);
}

void TComDataCU::setAllRefIdx(RefPicList l, int refIdx, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth) {
  ALWAYS_ASSERT_MSG(refIdx >= NOT_VALID && refIdx < MAX_NUM_REF, "reference index %d", refIdx);
  // The generic fill writes straight into the reference index array and leaves the vectors alone.
  xFillByShape(m_acMotionInfo[l & 1].getRefIdxArray(), refIdx, absPartIdx, puIdx, depth);
}

// ---------------------------------------------------------------------------------------
// Prediction-unit geometry
// ---------------------------------------------------------------------------------------

uint32_t TComDataCU::countPartitions(uint32_t absPartIdx) const {
  const int shape = m_pePartSize[absPartIdx];
  // SIZE_NONE or a damaged value has no partition count and fails here.
  if (shape >= 8 || shape < 0) ALWAYS_ASSERT(0);
  // The asymmetric shapes have two prediction units, just as 2NxN and Nx2N have.
  return shape == SIZE_2Nx2N ? 1 : (shape == SIZE_NxN ? 4 : 2);
}

void TComDataCU::partOffsetAndSize(uint32_t puIdx, uint32_t& partOffset, int& width, int& height, uint32_t absPartIdx,
                                   bool isSubCu) const {
  // With isSubCu false this object is the CU itself and entry 0 describes it. With true the CU
  // starts at absPartIdx inside a larger object, and the offset returned is relative to that CU.
  const uint32_t uiTmpAbsPartIdx = isSubCu ? absPartIdx : 0;
  const int w = m_puhWidth[uiTmpAbsPartIdx], h = m_puhHeight[uiTmpAbsPartIdx];
  // Partitions of the CU: width x height over the minimum unit area.
  const uint32_t N = isSubCu ? static_cast<uint32_t>(w * h) / (m_unitSize * m_unitSize) : m_uiNumPartition;
  partOffset = 0;
  switch (m_pePartSize[uiTmpAbsPartIdx]) {
    case SIZE_2NxN:
      width = w;
      height = h >> 1;
      // The lower half starts at the third quadrant: 64 >> 1 = 32.
      partOffset = puIdx == 0 ? 0 : N >> 1;
      break;
    case SIZE_Nx2N:
      width = w >> 1;
      height = h;
      // The right half starts at the second quadrant: 64 >> 2 = 16.
      partOffset = puIdx == 0 ? 0 : N >> 2;
      break;
    case SIZE_NxN:
      width = w >> 1;
      height = h >> 1;
      partOffset = puIdx * (N >> 2);
      break;
    case SIZE_2NxnU:
      width = w;
      height = puIdx == 0 ? h >> 2 : (h >> 1) + (h >> 2);
      // The upper part is 32x8. Offset 64 >> 3 = 8 is the third 8x8 block of the first quadrant,
      // at (0, 8), where the 24-row part begins.
      partOffset = puIdx == 0 ? 0 : N >> 3;
      break;
    case SIZE_2NxnD:
      width = w;
      height = puIdx == 0 ? (h >> 1) + (h >> 2) : h >> 2;
      // 32 + 8 = 40 is 8 rows below the start of the third quadrant, so the lower part begins at
      // (0, 24).
      partOffset = puIdx == 0 ? 0 : (N >> 1) + (N >> 3);
      break;
    case SIZE_nLx2N:
      width = puIdx == 0 ? w >> 2 : (w >> 1) + (w >> 2);
      height = h;
      // 64 >> 4 = 4 is the second 8x8 block, at (8, 0).
      partOffset = puIdx == 0 ? 0 : N >> 4;
      break;
    case SIZE_nRx2N:
      width = puIdx == 0 ? (w >> 1) + (w >> 2) : w >> 2;
      height = h;
      // 16 + 4 = 20 is the second 8x8 block of the second quadrant, at (24, 0).
      partOffset = puIdx == 0 ? 0 : (N >> 2) + (N >> 4);
      break;
    default:
      // An undivided CU keeps offset 0; an unset shape ends up here too and fails.
      ALWAYS_ASSERT(m_pePartSize[uiTmpAbsPartIdx] == SIZE_2Nx2N);
      width = w;
      height = h;
      break;
  }
}

void TComDataCU::getPuPosAndSize(uint32_t puIdx, int& x, int& y, int& width, int& height) const {
  // The shape is read from entry 0, so the object must be a view placed at the CU. The inner check
  // cannot hold once the range test has matched, so it reports a shape out of range.
  if (m_pePartSize[0] < 0 || m_pePartSize[0] > SIZE_nRx2N) ALWAYS_ASSERT(m_pePartSize[0] == SIZE_2Nx2N);
  uint32_t offset = 0;
  partOffsetAndSize(puIdx, offset, width, height);
  // The offset is turned into a position in the whole picture, not one relative to the CTU.
  x = static_cast<int>(getPartPelX(offset));
  y = static_cast<int>(getPartPelY(offset));
}

void TComDataCU::readMvField(const TComDataCU* cu, uint32_t partIdx, RefPicList l, TComMvField& mvField) {
  if (cu == nullptr) {
    // A neighbour that does not exist reads like one without motion in this list, so callers can
    // pass the neighbour pointer on without a test.
    mvField.setMvField(TComMv(), NOT_VALID);
    return;
  }
  mvField = cu->getMvField(l, partIdx);
}

// ---------------------------------------------------------------------------------------
// Motion compression
// ---------------------------------------------------------------------------------------

void TComDataCU::compressMotion(int scale) {
  ALWAYS_ASSERT(scale == 1 || scale == 2);
  ALWAYS_ASSERT(!m_isSubCuView && m_storage != nullptr);
  // Scale 1 gives a grid of 16 samples and scale 2 one of 8. With units of 4 samples that is n = 4
  // or n = 2 units per side.
  const int factor = (4 / scale) * 4;
  const int n = factor / static_cast<int>(m_unitSize);
  // A unit larger than the grid, such as 16 against 8, divides to 0; the motion is then coarser
  // than the grid already and stays as it is.
  if (n <= 0) return;
  m_acMotionInfo[0].compressToGrid(m_pePredMode, n);
  m_acMotionInfo[1].compressToGrid(nullptr, n);  // the modes are thinned once
}
