/*
 * Walks the coding quadtree of a CTU, parses each CU it reaches and reconstructs that CU at once,
 * so that later CUs can predict from its samples. The sizes in the global CTU variables must be
 * set before create(), which builds the buffers and scan tables, and init() must supply the
 * parser, transform and predictor before decoding starts. Each quadtree depth has its own work CU,
 * residual buffer and reconstruction buffer, and the work CU is aliased onto the CTU's data rather
 * than holding a separate result. The flag m_qpPending runs through the recursion and tells
 * whether the current QP group still waits for a coded delta QP. The end-of-segment result travels
 * back up through isLast and stops the parsing of the nodes that follow.
 */
#include "TLibDecoder/TDecCu.h"

#include <algorithm>

#include "TLibCommon/TComDLT.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPattern.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComTrQuant.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecInterMotion.h"

namespace {

// Each level divides a node into four, so the count drops by two bits per depth: with 256 units in
// the CTU, a node at depth 2 covers 256 >> 4 = 16.
uint32_t partsAtDepth(const TComDataCU* cu, uint32_t depth) {
  return cu->getNumPartInCtu() >> (2 * depth);
}

// Scaling-list matrix of a block (H.265 matrixId): intra Y, Cb, Cr 0..2, inter 3..5.
int scalingListType(bool intra, TextType text) {
  const int scalingListType = (intra ? 0 : 3) + (text == TEXT_LUMA ? 0 : (text == TEXT_CHROMA_U ? 1 : 2));
  ALWAYS_ASSERT(scalingListType < SCALING_LIST_NUM);
  return scalingListType;
}

// The picture-level and slice-level offsets add up. Any type other than TEXT_CHROMA_U gets the Cr
// offsets, so luma must not be passed in.
int chromaQpOffset(const TComSlice* slice, TextType text) {
  const TComPPS* pps = slice->getPPS();
  return text == TEXT_CHROMA_U ? pps->getChromaCbQpOffset() + slice->getSliceQpDeltaCb()
                               : pps->getChromaCrQpOffset() + slice->getSliceQpDeltaCr();
}

// dst = Clip3(0, maxVal, pred + resi) for a size x size block, written into the buffer and
// into the picture.
void addClipAndStore(Pel* pred, uint32_t predStride, const Pel* resi, uint32_t resiStride, Pel* pic, int picStride,
                     uint32_t size, int maxVal) {
  for (uint32_t y = 0; y < size; y++) {
    for (uint32_t x = 0; x < size; x++) {
      const int v = Clip3(0, maxVal, static_cast<int>(pred[x]) + resi[x]);
      // The clipped value also replaces the prediction, because xReconstructCu later stores this
      // buffer in the picture and xSaveLosslessSamples copies from it. With maxVal 255, a
      // prediction of 250 and a residual of 10 give 255 in both places.
      pred[x] = static_cast<Pel>(v);
      pic[x] = static_cast<Pel>(v);
    }
    pred += predStride;
    resi += resiStride;
    pic += picStride;
  }
}

// Serves blocks without a coded residual, whose prediction already is the reconstruction. Both
// strides count samples, not bytes.
void copyBlock(const Pel* src, uint32_t srcStride, Pel* dst, int dstStride, uint32_t size) {
  for (uint32_t y = 0; y < size; y++) {
    std::copy(src, src + size, dst);
    src += srcStride;
    dst += dstStride;
  }
}

// The disparity record of the CU at absPartIdx of ctu, derived before the CU is parsed:
// the work CU of its depth, aliased onto the CU, is presented as one 2Nx2N prediction
// unit of the CU size (the part sizes and sizes are put back afterwards). Depth CUs take
// the default disparity; texture CUs search their neighbours, refined from depth when the
// slice uses depth-based block partitioning.
void deriveCuDisparity(TComDataCU* ctu, TComDataCU* work, uint32_t absPartIdx, uint32_t depth) {
  const TComSlice* slice = ctu->getSlice();
  work->aliasInterInfo(ctu, absPartIdx, REF_PIC_LIST_0, true);
  const uint32_t n = partsAtDepth(ctu, depth);
  // The three save arrays below have a fixed size, so the number of units in the CU must fit them.
  ALWAYS_ASSERT(n <= static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  int8_t partSizes[MAX_NUM_PART_IDXS_IN_CTU];
  uint8_t widths[MAX_NUM_PART_IDXS_IN_CTU];
  uint8_t heights[MAX_NUM_PART_IDXS_IN_CTU];
  // The setters below overwrite these entries, and the same work CU exposes the CTU's own data, so
  // the parsed values have to survive the derivation.
  std::copy_n(work->getPartSizeArray(), n, partSizes);
  std::copy_n(work->getWidthArray(), n, widths);
  std::copy_n(work->getHeightArray(), n, heights);
  work->setPartSizeSubParts(SIZE_2Nx2N, 0, depth);
  work->setSizeSubParts(g_uiMaxCUWidth >> depth, g_uiMaxCUHeight >> depth, 0, depth);
  DvInfo dvInfo;
  if (slice->getIsDepth()) {
    work->deriveDefaultDisparity(dvInfo);
  } else {
    work->deriveNeighbourDisparity(dvInfo, slice->getDepthBasedBlkPartFlag());
  }
  // The record is written through the CTU with absPartIdx, while the work CU above is addressed
  // from 0.
  ctu->setDvInfoSubParts(dvInfo, absPartIdx, depth);
  std::copy_n(partSizes, n, work->getPartSizeArray());
  std::copy_n(widths, n, work->getWidthArray());
  std::copy_n(heights, n, work->getHeightArray());
}

}  // namespace

TDecCu::~TDecCu() {
  destroy();
}

// The three objects are used by pointer and destroy() leaves them alone, so they must outlive the
// decoding, and a later create() needs no new init().
void TDecCu::init(TDecEntropy* entropy, TComTrQuant* trQuant, TComPrediction* prediction) {
  m_entropy = entropy;
  m_trQuant = trQuant;
  m_predictor = prediction;
}

// The tables turn a z-order index into a raster index and that into a pixel position. The value
// depth + 1 counts the levels including the undivided CTU, so a depth of 4 gives 5 levels.
void TDecCu::buildPartitionTables(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t* cursor = g_zOrderToRaster;
  buildZOrderToRaster(depth + 1, 1, 0, cursor);
  buildRasterToZOrder(width, height, depth + 1);
  buildRasterToPixelXY(width, height, depth + 1);
}

void TDecCu::create() {
  // Makes a repeated call possible when the CTU size changes: without it the new buffers would be
  // appended behind the old ones and the depth index would pick the wrong sizes.
  destroy();
  const uint32_t depthCount = g_uiMaxCUDepth;
  ALWAYS_ASSERT_MSG(depthCount >= 1 && depthCount <= static_cast<uint32_t>(MAX_CU_DEPTH) &&
                        g_uiMaxCUWidth <= static_cast<uint32_t>(MAX_CU_SIZE) && g_uiMaxCUWidth >= 8 &&
                        g_uiMaxCUHeight == g_uiMaxCUWidth,
                    "CTU of %ux%u with %u levels", g_uiMaxCUWidth, g_uiMaxCUHeight, depthCount);
  m_depthCount = depthCount + 1;
  // Side of the smallest unit in luma samples: a 64 wide CTU with 4 levels gives 64 >> 4 = 4.
  const uint32_t unitSize = g_uiMaxCUWidth >> depthCount;
  for (uint32_t d = 0; d < depthCount; d++) {
    const uint32_t w = g_uiMaxCUWidth >> d;
    const uint32_t h = g_uiMaxCUHeight >> d;
    m_residualBuffers.push_back(std::make_unique<TComYuv>());
    m_residualBuffers.back()->create(w, h);
    m_reconBuffers.push_back(std::make_unique<TComYuv>());
    m_reconBuffers.back()->create(w, h);
    m_dbbpBuffers.push_back(std::make_unique<TComYuv>());
    m_dbbpBuffers.back()->create(w, h);
    m_workCus.push_back(std::make_unique<TComDataCU>());
    // The unit count shrinks with depth while the unit size stays the same: with 4 levels, depth 0
    // holds 1 << 8 = 256 units and depth 1 holds 1 << 6 = 64.
    m_workCus.back()->create(1u << (2 * (depthCount - d)), w, h, true, unitSize);
  }
  m_qpPending = false;
  buildPartitionTables(g_uiMaxCUWidth, g_uiMaxCUHeight, depthCount);
}

void TDecCu::destroy() {
  // The work CUs are told to release their contents before the vector drops the objects
  // themselves.
  for (auto& cu : m_workCus) cu->destroy();
  m_workCus.clear();
  m_residualBuffers.clear();
  m_reconBuffers.clear();
  m_dbbpBuffers.clear();
  // With a count of 0 the depth test at the start of xDecodeCodingQuadtree fails for every depth,
  // so decoding cannot run on released buffers.
  m_depthCount = 0;
}

// ---------------------------------------------------------------------------------------
// Coding quadtree
// ---------------------------------------------------------------------------------------

void TDecCu::xSetNodeQp(TComDataCU* ctu, int qp, uint32_t absPartIdx, uint32_t depth) {
  ctu->setQpInCurrentSegment(qp, absPartIdx, depth);
}

// Handles one quadtree node and recurses in z-order. isLast is both input and output: once a leaf
// sets it, the remaining siblings at every level are filled in without parsing.
void TDecCu::xDecodeCodingQuadtree(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth, bool& isLast) {
  ALWAYS_ASSERT_MSG(isCreated() && depth < m_depthCount, "coding quadtree depth %u", depth);
  const TComSlice* slice = ctu->getSlice();
  const TComSPS* sps = slice->getSPS();
  const TComPPS* pps = slice->getPPS();
  const uint32_t picWidth = sps->getPicWidthInLumaSamples();
  const uint32_t picHeight = sps->getPicHeightInLumaSamples();
  // absPartIdx is a z-order index, so it needs the raster table before the pixel tables can give
  // its position inside the CTU.
  const uint32_t raster = g_zOrderToRaster[absPartIdx];
  const uint32_t x = ctu->getCUPelX() + g_rasterToPixelX[raster];
  const uint32_t y = ctu->getCUPelY() + g_rasterToPixelY[raster];
  const uint32_t width = g_uiMaxCUWidth >> depth;
  const uint32_t height = g_uiMaxCUHeight >> depth;
  const uint32_t nodeParts = partsAtDepth(ctu, depth);
  const uint32_t segmentStart = slice->getSliceSegmentCurStartAddr();
  // Counted in smallest units across CTUs, the same scale as segmentStart, so the two can be
  // compared directly.
  const uint32_t nodeStart = ctu->getSCUAddr() + absPartIdx;

  // True when the slice segment begins in the middle of this node. With a start at 80, a node of
  // 64 units at 64 spans 64 to 127 and must be divided to reach the start; a node beginning
  // exactly at 80 need not be.
  const bool startsInside = nodeStart < segmentStart && nodeStart + nodeParts > segmentStart;
  const bool boundary = startsInside || x + width > picWidth || y + height > picHeight;
  // Depth of the smallest CU: with 4 levels, of which g_addCuDepth takes 1 below the CU, nodes
  // stop splitting at depth 3.
  const uint32_t minCuDepthLimit = g_uiMaxCUDepth - static_cast<uint32_t>(g_addCuDepth);
  // A boundary node has no flag in the bitstream and its split is inferred, so reading one here
  // would put the parser out of step.
  if (!boundary) m_entropy->decodeSplitCuFlag(ctu, absPartIdx, depth);

  // The split flag is handed over through the stored depth: a value greater than the current depth
  // means split.
  const bool split = (ctu->getDepth(absPartIdx) > depth && depth < minCuDepthLimit) || boundary;
  // Equality picks exactly one node level as root of a QP group. Unsplit CUs larger than the group
  // are handled in xDecodeCu.
  const bool dqpGroupRoot = pps->getUseDQP() && width == pps->getMinCuDQPSize();
  if (split) {
    // A node of the smallest CU size lies inside the picture (its size divides it), so a
    // boundary split can only go down to it; a broken SPS must not recurse further.
    ALWAYS_ASSERT_MSG(depth + 1 < m_depthCount, "CU at (%u, %u) of %ux%u crosses the picture edge", x, y, width,
                      height);
    if (dqpGroupRoot) {
      // The group starts with no delta QP seen and with the predicted QP over its whole area. The
      // CUs inside, which may be smaller than the group, share this pending state.
      m_qpPending = true;
      xSetNodeQp(ctu, ctu->predictQp(absPartIdx), absPartIdx, depth);
    }
    const uint32_t quarter = nodeParts >> 2;
    for (uint32_t i = 0; i < 4; i++) {
      const uint32_t childIdx = absPartIdx + i * quarter;
      // A child that ends at or before the segment start belongs to an earlier segment and must
      // keep its data. With the start at 80 and a quarter of 16, the child at 64 is passed over
      // and the one at 80 is decoded.
      if (ctu->getSCUAddr() + childIdx + quarter <= segmentStart) continue;
      const uint32_t childRaster = g_zOrderToRaster[childIdx];
      const uint32_t cx = ctu->getCUPelX() + g_rasterToPixelX[childRaster];
      const uint32_t cy = ctu->getCUPelY() + g_rasterToPixelY[childRaster];
      if (!isLast && cx < picWidth && cy < picHeight) {
        xDecodeCodingQuadtree(ctu, childIdx, depth + 1, isLast);
      } else {
        // Children outside the picture, or behind the end of the segment, have no syntax. They
        // still get a depth and a size, so the CTU's arrays hold a definite value there.
        ctu->setDepthSubParts(depth + 1, childIdx);
        ctu->setSizeSubParts(g_uiMaxCUWidth >> (depth + 1), g_uiMaxCUHeight >> (depth + 1), childIdx, depth + 1);
      }
    }
    // Still pending after all children means that none of them carried a delta QP, so the whole
    // group falls back to its prediction.
    if (dqpGroupRoot && m_qpPending) {
      const uint32_t P = ctu->getNumPartInCtu();
      // If the node's first unit lies in an earlier segment, the prediction is taken at the first
      // unit of the current one instead: a start address of 336 with 256 units per CTU gives unit
      // 336 % 256 = 80.
      const uint32_t qpSource = static_cast<uint32_t>(ctu->getSliceSegmentStartCU(absPartIdx)) == segmentStart
                                    ? absPartIdx
                                    : segmentStart % P;
      xSetNodeQp(ctu, ctu->predictQp(qpSource), absPartIdx, depth);
    }
    return;
  }
  xDecodeCu(ctu, absPartIdx, depth, isLast);
}

// Parses one CU, settles its QP and the end flag, then reconstructs it. The parse calls must stay
// in this order, since the bitstream has no markers and the presence of later elements depends on
// earlier ones.
void TDecCu::xDecodeCu(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth, bool& isLast) {
  const TComSlice* slice = ctu->getSlice();
  const TComPPS* pps = slice->getPPS();
  const uint32_t width = g_uiMaxCUWidth >> depth;

  // A CU at least as large as the QP group opens its own group. With a group size of 16, a 32 wide
  // CU resets the state here, while an 8 wide CU keeps the state set at its 16 wide parent node.
  if (pps->getUseDQP() && width >= pps->getMinCuDQPSize()) {
    m_qpPending = true;
    ctu->setQPSubParts(ctu->predictQp(absPartIdx), absPartIdx, depth);
  }

  // The disparity record of CUs of P and B slices with a tool that reads it: inter-view
  // motion or residual prediction, view synthesis prediction (its merge candidate and
  // sub-block disparities), depth-based block partitioning (its depth block).
  if (!slice->isIntra() && (slice->getIvMvPredFlag() || slice->getIvResPredFlag() ||
                            slice->getViewSynthesisPredFlag() || slice->getDepthBasedBlkPartFlag())) {
    deriveCuDisparity(ctu, m_workCus[depth].get(), absPartIdx, depth);
  }

  if (pps->getTransquantBypassEnableFlag()) m_entropy->decodeCuTransquantBypassFlag(ctu, absPartIdx, depth);
  if (!slice->isIntra()) m_entropy->decodeCuSkipFlag(ctu, absPartIdx, depth);

  // A skipped CU has no coefficients and therefore no delta QP, so m_qpPending passes unchanged to
  // the next CU of the group.
  if (ctu->isSkipped(absPartIdx)) {
    m_entropy->decodeMergeIdx(ctu, 0, absPartIdx, depth);
    m_entropy->decodeIvResPredWeightIdx(ctu, absPartIdx, depth);
    m_entropy->decodeIlluCompFlag(ctu, absPartIdx, depth);
    // The merge candidate's motion is taken with the motion derivation of inter
    // prediction (xPredictInter).
    xFinishDecodeCu(ctu, absPartIdx, depth, isLast);
    xReconstructCu(ctu, absPartIdx, depth);
    return;
  }

  m_entropy->decodeSkipIntraFlag(ctu, absPartIdx, depth);
  // With this flag set, nothing more is parsed before the end of the CU: its samples come from
  // neighbouring depth values in xReconstructDepthIntraSkip.
  if (!ctu->getDISFlag(absPartIdx)) {
    m_entropy->decodePredModeFlag(ctu, absPartIdx, depth);
    m_entropy->decodePartMode(ctu, absPartIdx, depth);
    m_entropy->decodeSdcFlag(ctu, absPartIdx, depth);
    // Raw samples can occur only in an undivided intra CU, so no flag is read for other shapes.
    if (ctu->isIntra(absPartIdx) && ctu->getPartitionSize(absPartIdx) == SIZE_2Nx2N) {
      m_entropy->decodePcmSample(ctu, absPartIdx, depth);
    }
    // A CU with raw samples needs neither prediction data nor coefficients, so it leaves the
    // pending delta QP untouched as well.
    if (!ctu->getIPCMFlag(absPartIdx)) {
      m_entropy->decodePredInfo(ctu, absPartIdx, depth, m_workCus[depth].get());
      // Goes in as "a delta QP may still come" and returns false once one was read. Storing it
      // back keeps later CUs of the same group from expecting a second one.
      bool codeDqp = m_qpPending;
      m_entropy->decodeCoefficients(ctu, absPartIdx, depth, width, g_uiMaxCUHeight >> depth, codeDqp);
      m_qpPending = codeDqp;
    }
  }

  xFinishDecodeCu(ctu, absPartIdx, depth, isLast);
  // Must follow xFinishDecodeCu, because dequantization uses the QP set there.
  xReconstructCu(ctu, absPartIdx, depth);
}

// While the delta QP is pending the CU takes the predicted QP. Otherwise it takes the coded one,
// which also covers later CUs of a group whose delta came with an earlier CU.
void TDecCu::xFinishDecodeCu(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth, bool& isLast) {
  if (ctu->getSlice()->getPPS()->getUseDQP()) {
    xSetNodeQp(ctu, m_qpPending ? ctu->predictQp(absPartIdx) : ctu->getCodedQP(), absPartIdx, depth);
  }
  isLast = xDecodeSliceSegmentEnd(ctu, absPartIdx, depth);
}

// Reads the end flag where the bitstream has one, after the last CU of a CTU, and records where
// the segment ends. It returns true only when the flag was read and set.
bool TDecCu::xDecodeSliceSegmentEnd(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth) {
  TComSlice* slice = ctu->getSlice();
  const TComSPS* sps = slice->getSPS();
  const uint32_t raster = g_zOrderToRaster[absPartIdx];
  const uint32_t right = ctu->getCUPelX() + g_rasterToPixelX[raster] + ctu->getWidth(absPartIdx);
  const uint32_t bottom = ctu->getCUPelY() + g_rasterToPixelY[raster] + ctu->getHeight(absPartIdx);
  const uint32_t granularity = g_uiMaxCUWidth;
  // The picture edge counts as a CTU edge, since a cut-off CTU ends there: with 64 sample CTUs and
  // a height of 1080, a bottom of 1080 leaves 56 after the modulo but still matches the height.
  const bool atCtuEnd = (right % granularity == 0 || right == sps->getPicWidthInLumaSamples()) &&
                        (bottom % granularity == 0 || bottom == sps->getPicHeightInLumaSamples());
  if (!atCtuEnd) return false;
  uint32_t isLast = 0;
  m_entropy->decodeEndOfSliceSegmentFlag(isLast);
  if (isLast == 0) return false;
  const TComPicSym* sym = ctu->getPic()->getPicSym();
  const uint32_t P = ctu->getNumPartInCtu();
  // The address is exclusive, one past the last unit. For the CTU at position 2 with 256 units, a
  // CU at 192 and depth 1 gives 512 + 192 + 64 = 768, the start of the next CTU.
  const uint32_t endAddr = sym->getInverseCtuOrderMap(ctu->getCtuRsAddr()) * P + absPartIdx + partsAtDepth(ctu, depth);
  slice->setSliceSegmentCurEndAddr(endAddr);
  if (!slice->getDependentSliceSegmentFlag()) slice->setSliceCurEndAddr(endAddr);
  return true;
}

// ---------------------------------------------------------------------------------------
// Reconstruction
// ---------------------------------------------------------------------------------------

void TDecCu::xReconstructCu(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth) {
  TComDataCU* cu = m_workCus[depth].get();
  // From here on indexes are relative to the CU: unit 0 of the work CU is unit absPartIdx of the
  // CTU.
  cu->aliasSubCu(ctu, absPartIdx);
  // The residual buffer needs no clearing: intra blocks write the residual of each coded
  // transform block before using it, the inter transform tree writes the whole CU.
  TComPicYuv* rec = ctu->getPic()->getPicYuvRec();
  // Plain inter CUs are predicted straight into the picture, which saves the final copy. The
  // excluded kinds need the separate buffer: block partitioning blends two predictions,
  // segment-wise DC coding fills chroma as one unbroken run, and xSaveLosslessSamples reads from
  // m_reconBuffers.
  if (cu->getPredictionMode(0) == MODE_INTER && !cu->getDBBPFlag(0) && !cu->getSDCFlag(0) &&
      !cu->getCUTransquantBypass(0)) {
    m_pictureView.viewPicture(rec, ctu->getCtuRsAddr(), absPartIdx, cu->getWidth(0), cu->getHeight(0));
    xReconstructInterCu(cu, depth, &m_pictureView);
    return;
  }

  switch (cu->getPredictionMode(0)) {
    case MODE_INTRA:
      // The skip mode is tested first, then segment-wise DC coding; the ordinary path takes what
      // remains, including raw samples.
      if (cu->getDISFlag(0)) {
        xReconstructDepthIntraSkip(cu, depth);
      } else if (cu->getSDCFlag(0)) {
        xReconstructIntraSdc(cu, depth);
      } else {
        xReconstructIntraCu(cu, depth);
      }
      break;
    case MODE_INTER:
      xReconstructInterCu(cu, depth, m_reconBuffers[depth].get());
      break;
    default:
      ALWAYS_ASSERT(0);
  }

  // CUs with raw samples are left out because their sample arrays already hold the parsed data,
  // which this copy would replace with the values scaled to the full bit depth.
  if (ctu->getSlice()->getPPS()->getTransquantBypassEnableFlag() && cu->getCUTransquantBypass(0) &&
      !cu->getIPCMFlag(0)) {
    xSaveLosslessSamples(cu, depth);
  }

  // Ordinary intra blocks have already reached the picture one by one and are rewritten with equal
  // values. For the other kinds this is the step that delivers the final samples.
  m_reconBuffers[depth]->storeLumaInPicture(rec, ctu->getCtuRsAddr(), absPartIdx);
  m_reconBuffers[depth]->storeChromaInPicture(rec, ctu->getCtuRsAddr(), absPartIdx);
}

// Each plane is copied as one run, which relies on a buffer stride equal to the CU width; the
// buffer of this depth is created at that size. A 32x32 CU gives 1024 luma samples and 256 per
// chroma plane.
void TDecCu::xSaveLosslessSamples(TComDataCU* cu, uint32_t depth) {
  const TComYuv* reco = m_reconBuffers[depth].get();
  const uint32_t w = cu->getWidth(0);
  const uint32_t h = cu->getHeight(0);
  std::copy(reco->getLumaAddr(), reco->getLumaAddr() + w * h, cu->getPCMSampleY());
  const uint32_t chromaSamples = (w >> 1) * (h >> 1);
  std::copy(reco->getCbAddr(), reco->getCbAddr() + chromaSamples, cu->getPCMSampleCb());
  std::copy(reco->getCrAddr(), reco->getCrAddr() + chromaSamples, cu->getPCMSampleCr());
}

void TDecCu::xReconstructIntraCu(TComDataCU* cu, uint32_t depth) {
  if (cu->getIPCMFlag(0)) {
    xReconstructPcm(cu, depth);
    return;
  }
  // An NxN CU has four prediction units, each with its own luma direction, so its transform tree
  // starts one level down. A CU of 4 units then gives each prediction unit 1.
  const bool nxn = cu->getPartitionSize(0) == SIZE_NxN;
  const uint32_t numPu = nxn ? 4 : 1;
  const uint32_t startTrDepth = nxn ? 1 : 0;
  const uint32_t puParts = cu->getTotalNumPart() / numPu;
  for (uint32_t pu = 0; pu < numPu; pu++) xReconstructIntraLumaQt(cu, depth, startTrDepth, pu * puParts);
  // Chroma runs as a second pass over the same tree, after the luma of the whole CU.
  for (uint32_t pu = 0; pu < numPu; pu++) xReconstructIntraChromaQt(cu, depth, startTrDepth, pu * puParts);
}

void TDecCu::xReconstructIntraLumaQt(TComDataCU* cu, uint32_t depth, uint32_t trDepth, uint32_t absPartIdx) {
  if (cu->getTransformIdx(absPartIdx) == trDepth) {
    xReconstructIntraLumaTu(cu, depth, trDepth, absPartIdx);
    return;
  }
  // A leaf depth above the starting level would never be met by going down, so the recursion would
  // not end. An NxN CU starting at 1 with a stored transform depth of 0 stops here.
  ALWAYS_ASSERT_MSG(trDepth < cu->getTransformIdx(absPartIdx) && depth + trDepth < static_cast<uint32_t>(MAX_CU_DEPTH),
                    "transform depth %u below %u", cu->getTransformIdx(absPartIdx), trDepth);
  // The four children follow each other in z-order: with 64 units in the CU, those below transform
  // depth 0 start 16 units apart.
  const uint32_t quarter = cu->getTotalNumPart() >> (2 * (trDepth + 1));
  for (uint32_t i = 0; i < 4; i++) xReconstructIntraLumaQt(cu, depth, trDepth + 1, absPartIdx + i * quarter);
}

// Follows the luma recursion down to the same leaves. The leaf function decides whether a chroma
// block belongs to that leaf, because 4x4 luma leaves share one.
void TDecCu::xReconstructIntraChromaQt(TComDataCU* cu, uint32_t depth, uint32_t trDepth, uint32_t absPartIdx) {
  if (cu->getTransformIdx(absPartIdx) == trDepth) {
    xReconstructIntraChromaTu(cu, depth, trDepth, absPartIdx);
    return;
  }
  ALWAYS_ASSERT_MSG(trDepth < cu->getTransformIdx(absPartIdx) && depth + trDepth < static_cast<uint32_t>(MAX_CU_DEPTH),
                    "transform depth %u below %u", cu->getTransformIdx(absPartIdx), trDepth);
  const uint32_t quarter = cu->getTotalNumPart() >> (2 * (trDepth + 1));
  for (uint32_t i = 0; i < 4; i++) xReconstructIntraChromaQt(cu, depth, trDepth + 1, absPartIdx + i * quarter);
}

void TDecCu::xReconstructIntraLumaTu(TComDataCU* cu, uint32_t depth, uint32_t trDepth, uint32_t absPartIdx) {
  const TComSlice* slice = cu->getSlice();
  const TComSPS* sps = slice->getSPS();
  const uint32_t size = cu->getWidth(0) >> trDepth;
  TComYuv* reco = m_reconBuffers[depth].get();
  TComYuv* resi = m_residualBuffers[depth].get();
  TComPicYuv* picYuv = cu->getPic()->getPicYuvRec();

  bool above = false;
  bool left = false;
  // The reference samples are built anew for each transform block, since the neighbour may be a
  // block of the same CU that was finished just before.
  TComPattern::buildLumaRefSamples(cu, absPartIdx, trDepth, m_predictor->getRefSampleBuffer(),
                                   m_predictor->getRefSampleStride(), m_predictor->getRefSampleHeight(), above, left);
  const uint32_t mode = cu->getLumaIntraDir(absPartIdx);
  Pel* pred = reco->getLumaAddr(absPartIdx);
  const uint32_t stride = reco->getStride();
  // Depth modes divide the block into two segments. The null argument declines the contour
  // pattern, which is of use only in xReconstructIntraSdc.
  if (TComDataCU::isDimMode(static_cast<int>(mode))) {
    m_predictor->predictDepthIntra(cu, absPartIdx, mode, pred, static_cast<int>(stride), static_cast<int>(size),
                                   static_cast<int>(size), nullptr);
  } else {
    m_predictor->predictIntraLuma(mode, pred, static_cast<int>(stride), static_cast<int>(size), static_cast<int>(size));
  }

  Pel* pic = picYuv->getLumaAddr(static_cast<int>(cu->getCtuRsAddr()), cu->getZorderIdxInCtu() + absPartIdx);
  const int picStride = picYuv->getStride();
  // With no coded residual the prediction is final. It still has to reach the picture now, because
  // the next block takes its reference samples from there.
  if (!cu->getCbf(absPartIdx, TEXT_LUMA, trDepth)) {
    copyBlock(pred, stride, pic, picStride, size);
    return;
  }
  // The QP state of m_trQuant is shared by luma and chroma, so it is set before each use rather
  // than once per CU.
  m_trQuant->setBlockQp(cu->getQP(0), false, sps->getQpBDOffsetY(), 0);
  Pel* residual = resi->getLumaAddr(absPartIdx);
  const uint32_t unitArea = cu->getUnitSize() * cu->getUnitSize();
  // Coefficients lie in z-order with one full unit area per unit: with 4x4 units, the block at
  // unit 4 starts at coefficient 64.
  const TCoeff* coeff = cu->getCoeffY() + absPartIdx * unitArea;
  m_trQuant->inverseTransformBlock(cu->getCUTransquantBypass(0), false, mode, residual, resi->getStride(), coeff, size,
                                   size, scalingListType(true, TEXT_LUMA),
                                   cu->getTransformSkip(absPartIdx, TEXT_LUMA) != 0);
  addClipAndStore(pred, stride, residual, resi->getStride(), pic, picStride, size, (1 << sps->getBitDepthY()) - 1);
}

void TDecCu::xReconstructIntraChromaTu(TComDataCU* cu, uint32_t depth, uint32_t trDepth, uint32_t absPartIdx) {
  const TComSlice* slice = cu->getSlice();
  const TComSPS* sps = slice->getSPS();
  uint32_t chromaTrDepth = trDepth;
  if ((cu->getWidth(0) >> trDepth) == 4) {
    // One 4x4 chroma block per 8x8 luma area, reconstructed with the first 4x4 luma block.
    const uint32_t uiTrDepth = trDepth;
    ALWAYS_ASSERT(uiTrDepth > 0);
    // Number of units in the 8x8 luma area above this leaf. In an 8x8 CU of 4 units at transform
    // depth 1 it is 4, so units 1 to 3 return and unit 0 reconstructs the chroma for all.
    const uint32_t parentParts = cu->getTotalNumPart() >> (2 * (trDepth - 1));
    if (absPartIdx % parentParts != 0) return;
    chromaTrDepth = trDepth - 1;
  }
  // Chroma has half the luma size in each direction. For the 4x4 luma case the parent depth gives
  // 8 >> 1 = 4, not 2.
  const uint32_t size = (cu->getWidth(0) >> chromaTrDepth) >> 1;
  TComYuv* reco = m_reconBuffers[depth].get();
  TComYuv* resi = m_residualBuffers[depth].get();
  TComPicYuv* picYuv = cu->getPic()->getPicYuvRec();
  const uint32_t unitArea = cu->getUnitSize() * cu->getUnitSize();
  // The mode is looked up for the CU as a whole, so all its chroma blocks share it, even with four
  // luma prediction units.
  const uint32_t mode = TComPrediction::getChromaPredMode(cu);
  const int maxVal = (1 << sps->getBitDepthC()) - 1;

  bool above = false;
  bool left = false;
  int* refBuffer = m_predictor->getRefSampleBuffer();
  // One call prepares both chroma planes in the shared buffer. The loop then selects its plane
  // from it, so nothing in between may reuse that buffer.
  TComPattern::buildChromaRefSamples(cu, absPartIdx, chromaTrDepth, refBuffer, m_predictor->getRefSampleStride(),
                                     m_predictor->getRefSampleHeight(), above, left);
  for (const TextType text : {TEXT_CHROMA_U, TEXT_CHROMA_V}) {
    Pel* pred = reco->getAddr(text, absPartIdx);
    const uint32_t stride = reco->getCStride();
    m_predictor->predictIntraChroma(TComPattern::getChromaRefSamples(text, size, refBuffer), mode, pred,
                                    static_cast<int>(stride), static_cast<int>(size), static_cast<int>(size));
    const int ctuAddr = static_cast<int>(cu->getCtuRsAddr());
    const uint32_t zIdx = cu->getZorderIdxInCtu() + absPartIdx;
    Pel* pic = text == TEXT_CHROMA_U ? picYuv->getCbAddr(ctuAddr, zIdx) : picYuv->getCrAddr(ctuAddr, zIdx);
    const int picStride = picYuv->getCStride();
    if (!cu->getCbf(absPartIdx, text, chromaTrDepth)) {
      copyBlock(pred, stride, pic, picStride, size);
      continue;
    }
    // Cb and Cr can have different QP offsets, so the QP is set inside the loop.
    m_trQuant->setBlockQp(cu->getQP(0), true, sps->getQpBDOffsetC(), chromaQpOffset(slice, text));
    Pel* residual = resi->getAddr(text, absPartIdx);
    // A chroma plane has a quarter of the luma coefficients: unit 4 with 4x4 units starts at (4 *
    // 16) >> 2 = 16.
    const TCoeff* coeff = cu->getCoeff(text) + ((absPartIdx * unitArea) >> 2);
    // Chroma passes DCT_ONLY_MODE in place of its direction, as H.265 keeps the 4x4 sine transform
    // for luma.
    m_trQuant->inverseTransformBlock(cu->getCUTransquantBypass(0), true, DCT_ONLY_MODE, residual, resi->getCStride(),
                                     coeff, size, size, scalingListType(true, text),
                                     cu->getTransformSkip(absPartIdx, text) != 0);
    addClipAndStore(pred, stride, residual, resi->getCStride(), pic, picStride, size, maxVal);
  }
}

// Scales the raw samples up to the bit depth of the picture and writes them to the buffer;
// xReconstructCu stores them.
void TDecCu::xReconstructPcm(TComDataCU* cu, uint32_t depth) {
  const TComSPS* sps = cu->getSlice()->getSPS();
  TComYuv* reco = m_reconBuffers[depth].get();
  const uint32_t w = cu->getWidth(0);
  const uint32_t h = cu->getHeight(0);
  auto plane = [](const Pel* src, Pel* dst, uint32_t dstStride, uint32_t width, uint32_t height, int shift) {
    for (uint32_t y = 0; y < height; y++) {
      for (uint32_t x = 0; x < width; x++) dst[x] = static_cast<Pel>(src[x] << shift);
      // The parsed samples are packed without gaps, so the source advances by the plane width and
      // not by a stride.
      src += width;
      dst += dstStride;
    }
  };
  // With 8 bit samples and a raw depth of 5 the shift is 3, so a raw 31 becomes 248. The assertion
  // below is needed because shifting by a negative count is undefined.
  const int shiftY = sps->getBitDepthY() - static_cast<int>(sps->getPCMBitDepthLuma());
  const int shiftC = sps->getBitDepthC() - static_cast<int>(sps->getPCMBitDepthChroma());
  ALWAYS_ASSERT_MSG(shiftY >= 0 && shiftC >= 0, "PCM bit depths %u/%u above the sample bit depths",
                    sps->getPCMBitDepthLuma(), sps->getPCMBitDepthChroma());
  plane(cu->getPCMSampleY(), reco->getLumaAddr(), reco->getStride(), w, h, shiftY);
  plane(cu->getPCMSampleCb(), reco->getCbAddr(), reco->getCStride(), w >> 1, h >> 1, shiftC);
  plane(cu->getPCMSampleCr(), reco->getCrAddr(), reco->getCStride(), w >> 1, h >> 1, shiftC);
}

// Fills the whole CU with one depth value, chosen from two candidates by the parsed type. The CU
// must be square, since the fills use w * w as one run.
void TDecCu::xReconstructDepthIntraSkip(TComDataCU* cu, uint32_t depth) {
  const TComSPS* sps = cu->getSlice()->getSPS();
  const uint32_t w = cu->getWidth(0);
  if (w != cu->getHeight(0)) ALWAYS_ASSERT(0);
  Pel candidates[2] = {0, 0};
  int count = 0;
  for (int direction = 0; direction < 2 && count < 2; direction++) {
    Pel sample = 0;
    // A direction without a sample leaves no gap, so the second direction can supply candidate 0.
    // Equal samples are both kept and then the two types give the same block.
    if (cu->neighbourDepthSample(sample, direction)) candidates[count++] = sample;
  }
  const int maxY = (1 << sps->getBitDepthY()) - 1;
  // With no neighbour at all, 8 bit depth starts from 128 and the next line makes the second
  // candidate 129.
  if (count == 0) candidates[0] = static_cast<Pel>(1 << (sps->getBitDepthY() - 1));
  // One neighbour of 60 gives the pair 60 and 61. At the top of the range the clip makes both
  // equal, 255 and 255 for 8 bits.
  if (count < 2) candidates[1] = static_cast<Pel>(Clip3(0, maxY, candidates[0] + 1));
  const int mode = cu->getDISType(0);
  ALWAYS_ASSERT_MSG(mode == 0 || mode == 1, "depth intra skip mode %d", mode);
  TComYuv* reco = m_reconBuffers[depth].get();
  std::fill_n(reco->getLumaAddr(), w * w, candidates[mode]);
  const Pel midC = static_cast<Pel>(1 << (sps->getBitDepthC() - 1));
  std::fill_n(reco->getCbAddr(), (w >> 1) * (w >> 1), midC);
  std::fill_n(reco->getCrAddr(), (w >> 1) * (w >> 1), midC);
}

// Predicts the CU, finds one DC value per segment and shifts all samples of a segment by the same
// amount, so the shape of the prediction stays and only its level changes.
void TDecCu::xReconstructIntraSdc(TComDataCU* cu, uint32_t depth) {
  const TComSlice* slice = cu->getSlice();
  const TComSPS* sps = slice->getSPS();
  const uint32_t w = cu->getWidth(0);
  ALWAYS_ASSERT_MSG(w == cu->getHeight(0), "segment-wise DC coded CU of %ux%u", w, cu->getHeight(0));
  const uint32_t mode = cu->getLumaIntraDir(0);
  const bool dim = TComDataCU::isDimMode(static_cast<int>(mode));
  // The two pattern arrays below are sized for DIM_MAX_SIZE, so a larger depth mode CU would write
  // past them.
  ALWAYS_ASSERT_MSG(!dim || w <= static_cast<uint32_t>(TComPrediction::DIM_MAX_SIZE),
                    "depth intra mode %u in a CU of %ux%u", mode, w, w);
  TComYuv* reco = m_reconBuffers[depth].get();
  TComPicYuv* picYuv = cu->getPic()->getPicYuvRec();
  const int ctuAddr = static_cast<int>(cu->getCtuRsAddr());
  const uint32_t stride = reco->getStride();
  const int picStride = picYuv->getStride();
  const int maxY = (1 << sps->getBitDepthY()) - 1;

  // A CU larger than the largest transform block is predicted in blocks of that size, each
  // from its own reference samples, written into the picture before the next one.
  uint32_t trDepth = 0;
  while ((w >> trDepth) > (1u << sps->getQuadtreeTULog2MaxSize()) && trDepth < 3) trDepth++;
  const uint32_t blockSize = w >> trDepth;
  // A 64 wide CU with a largest transform of 32 reaches transform depth 1 and is predicted in 4
  // blocks of 32.
  const uint32_t numBlocks = 1u << (2 * trDepth);
  const uint32_t blockParts = cu->getTotalNumPart() / numBlocks;
  // The contour pattern of the CU, each block's pattern at the block's position.
  bool contour[TComPrediction::DIM_MAX_SIZE * TComPrediction::DIM_MAX_SIZE];
  bool blockContour[TComPrediction::DIM_MAX_SIZE * TComPrediction::DIM_MAX_SIZE];
  for (uint32_t b = 0; b < numBlocks; b++) {
    const uint32_t partIdx = b * blockParts;
    bool above = false;
    bool left = false;
    TComPattern::buildLumaRefSamples(cu, partIdx, trDepth, m_predictor->getRefSampleBuffer(),
                                     m_predictor->getRefSampleStride(), m_predictor->getRefSampleHeight(), above, left);
    Pel* pred = reco->getLumaAddr(partIdx);
    if (dim) {
      m_predictor->predictDepthIntra(cu, partIdx, mode, pred, static_cast<int>(stride), static_cast<int>(blockSize),
                                     static_cast<int>(blockSize), blockContour);
      // The contour depends on each block's own surroundings, so it is collected here as the
      // blocks are predicted. The wedgelet pattern comes from a table for the full CU width
      // instead.
      if (mode == static_cast<uint32_t>(DIM_OFFSET + 1)) {
        // partIdx counts from the start of the CU, so the CTU tables give the block's offset
        // inside the CU directly.
        const uint32_t raster = g_zOrderToRaster[partIdx];
        bool* to = contour + g_rasterToPixelY[raster] * w + g_rasterToPixelX[raster];
        for (uint32_t y = 0; y < blockSize; y++)
          std::copy(blockContour + y * blockSize, blockContour + (y + 1) * blockSize, to + y * w);
      }
    } else {
      m_predictor->predictIntraLuma(mode, pred, static_cast<int>(stride), static_cast<int>(blockSize),
                                    static_cast<int>(blockSize));
    }
    // The next block needs this prediction as its neighbour, still without the DC residual. The
    // final samples replace it when xReconstructCu stores the CU; a single block has no successor
    // and needs no early copy.
    if (numBlocks > 1) {
      copyBlock(pred, stride, picYuv->getLumaAddr(ctuAddr, cu->getZorderIdxInCtu() + partIdx), picStride, blockSize);
    }
  }

  // Segments: the wedgelet or contour pattern of a depth intra mode, else one segment.
  const bool* segmentMap = nullptr;
  if (mode == static_cast<uint32_t>(DIM_OFFSET)) {
    segmentMap = TComPrediction::getWedgeletPattern(w, cu->getDmmWedgeTabIdx(0, 0));
  } else if (dim) {
    segmentMap = contour;
  }
  const uint32_t numSegments = dim ? 2 : 1;
  Pel* p = reco->getLumaAddr();
  int predDc[2] = {0, 0};
  if (dim) {
    predDc[0] = cu->getDepthIntraSegmentDC(0);
    predDc[1] = cu->getDepthIntraSegmentDC(1);
  } else {
    // Rounded mean of the four corner samples: 100, 102, 104 and 107 sum to 413, and (413 + 2) >>
    // 2 = 103.
    predDc[0] = (p[0] + p[w - 1] + p[(w - 1) * stride] + p[(w - 1) * stride + w - 1] + 2) >> 2;
  }
  const TComDLT* dlt = slice->getPPS()->getDLT();
  // A layer index of -1 stands for no parameter set and turns the lookup table off on the next
  // line.
  const int layerIdx = slice->getVPS() != nullptr ? slice->getVPS()->getLayerIdInVps(slice->getLayerId()) : -1;
  const bool useDlt = dlt != nullptr && layerIdx >= 0 && dlt->getUseDLTFlag(layerIdx);
  int residual[2] = {0, 0};
  for (uint32_t s = 0; s < numSegments; s++) {
    const int offset = cu->getSDCSegmentDCOffset(static_cast<int>(s), 0);
    int value = predDc[s] + offset;
    // With a lookup table the offset counts table entries, not sample values. If 50 has index 3
    // and index 4 holds 58, an offset of 1 gives 58 and thus a residual of 8.
    if (useDlt) value = dlt->getDepthValue(layerIdx, Clip3(0, maxY, dlt->getDepthIndex(layerIdx, predDc[s]) + offset));
    residual[s] = value - predDc[s];
  }
  for (uint32_t y = 0; y < w; y++) {
    for (uint32_t x = 0; x < w; x++) {
      // Without a pattern every sample falls into segment 0, the only one whose residual was
      // computed in that case.
      const uint32_t ucSegment = segmentMap != nullptr && segmentMap[y * w + x] ? 1 : 0;
      p[y * stride + x] = static_cast<Pel>(Clip3(0, maxY, p[y * stride + x] + residual[ucSegment]));
    }
  }
  // Chroma of a depth CU carries no information: mid-level at the chroma bit depth.
  const Pel midC = static_cast<Pel>(1 << (sps->getBitDepthC() - 1));
  std::fill_n(reco->getCbAddr(), (w >> 1) * (w >> 1), midC);
  std::fill_n(reco->getCrAddr(), (w >> 1) * (w >> 1), midC);
}

// Predicts into reco and adds the residual in place. reco may be a view of the picture, where rows
// are wider than the CU, so the transform path leaves addressing to its methods.
void TDecCu::xReconstructInterCu(TComDataCU* cu, uint32_t depth, TComYuv* reco) {
  if (cu->getDBBPFlag(0)) {
    xPredictDbbp(cu, reco, m_dbbpBuffers[depth].get());
  } else {
    xPredictInter(cu, reco);
  }
  if (cu->getSDCFlag(0)) {
    // Segment-wise DC coding: one DC residual over the luma block, chroma at mid-level.
    const TComSPS* sps = cu->getSlice()->getSPS();
    const int maxY = (1 << sps->getBitDepthY()) - 1;
    // Inter CUs have a single segment, and the offset is added to the samples directly, without
    // the lookup table step of the intra case.
    const int offset = cu->getSDCSegmentDCOffset(0, 0);
    const uint32_t w = cu->getWidth(0);
    const uint32_t h = cu->getHeight(0);
    Pel* p = reco->getLumaAddr();
    for (uint32_t y = 0; y < h; y++) {
      for (uint32_t x = 0; x < w; x++)
        p[y * reco->getStride() + x] = static_cast<Pel>(Clip3(0, maxY, p[y * reco->getStride() + x] + offset));
    }
    const Pel midC = static_cast<Pel>(1 << (sps->getBitDepthC() - 1));
    std::fill_n(reco->getCbAddr(), (w >> 1) * (h >> 1), midC);
    std::fill_n(reco->getCrAddr(), (w >> 1) * (h >> 1), midC);
    return;
  }
  // Without any coded coefficients the prediction is the result. The residual buffer then still
  // holds values of an earlier CU and must not be added.
  if (!cu->getCbf(0, TEXT_LUMA, 0) && !cu->getCbf(0, TEXT_CHROMA_U, 0) && !cu->getCbf(0, TEXT_CHROMA_V, 0)) return;
  xDecodeInterResidual(cu, depth);
  const TComYuv* resi = m_residualBuffers[depth].get();
  reco->addResidualLuma(reco, resi, cu->getWidth(0));
  reco->addResidualChroma(reco, resi, cu->getWidth(0) >> 1);
}

// Rebuilds the residual of all three planes from transform depth 0 over the full CU, so no part of
// the buffer keeps old values before it is added.
void TDecCu::xDecodeInterResidual(TComDataCU* cu, uint32_t depth) {
  const TComSlice* slice = cu->getSlice();
  const TComSPS* sps = slice->getSPS();
  TComYuv* resi = m_residualBuffers[depth].get();
  const uint32_t w = cu->getWidth(0);
  const uint32_t h = cu->getHeight(0);
  const int qp = cu->getQP(0);
  m_trQuant->setBlockQp(qp, false, sps->getQpBDOffsetY(), 0);
  m_trQuant->inverseTransformTree(cu, 0, TEXT_LUMA, resi->getLumaAddr(), 0, resi->getStride(), w, h, 0,
                                  cu->getCoeffY());
  for (const TextType text : {TEXT_CHROMA_U, TEXT_CHROMA_V}) {
    // Replaces the QP state left by luma or by the other chroma plane, since each plane has its
    // own offset.
    m_trQuant->setBlockQp(qp, true, sps->getQpBDOffsetC(), chromaQpOffset(slice, text));
    m_trQuant->inverseTransformTree(cu, 0, text, resi->getAddr(text), 0, resi->getCStride(), w >> 1, h >> 1, 0,
                                    cu->getCoeff(text));
  }
}

void TDecCu::xPredictInter(TComDataCU* cu, TComYuv* prediction) {
  // Parsing leaves merge motion unresolved, so it has to be derived before the predictor can use
  // the motion fields.
  TDecInterMotion::deriveCuMotion(cu, m_predictor);
  m_predictor->predictInter(cu, prediction);
}

// ---------------------------------------------------------------------------------------
// Depth-based block partitioning
// ---------------------------------------------------------------------------------------

void TDecCu::xPredictDbbp(TComDataCU* cu, TComYuv* prediction, TComYuv* second) {
  const TComSlice* slice = cu->getSlice();
  if (slice->getIsDepth() || slice->isIntra()) ALWAYS_ASSERT(0);
  const uint32_t depth = cu->getDepth(0);
  const int size = cu->getWidth(0);
  // Kept because the partition size is overwritten below; both the restoring step and the final
  // blend need the true shape.
  const PartSize shape = cu->getPartitionSize(0);

  int stride = 0;
  const Pel* depthBlock = cu->fetchVirtualDepthBlock(size, size, stride);
  ALWAYS_ASSERT_MSG(depthBlock != nullptr && stride != 0,
                    "depth picture of view %d (POC %d) for depth-based block partitioning is missing",
                    cu->getDvInfo(0).m_aVIdxCan, slice->getPOC());
  // The mask lives for this CU only. Where the depth fails the usability tests of the
  // mask (corners spanning less than 10, or a segment of at most an eighth of the
  // block), which an encoder applies when it chooses the tool, the CU still takes the
  // thresholded mask, as H.265 derives it with no such tests: flat depth gives one
  // segment, the first prediction unit's motion over the whole CU.
  uint8_t mask[TComPrediction::DBBP_MASK_STRIDE * TComPrediction::DBBP_MASK_STRIDE];
  if (!TComPrediction::computeDbbpMask(depthBlock, stride, size, size, mask)) {
    uint32_t count[2];
    TComPrediction::segmentDbbpMask(depthBlock, stride, size, size, mask, count);
  }

  // Runs while the CU still has its two-part shape, so that each prediction unit gets its own
  // motion.
  TDecInterMotion::deriveCuMotion(cu, m_predictor);
  uint32_t partIdx[2] = {0, 0};
  uint8_t interDir[2] = {0, 0};
  TComMvField fields[2][2];
  for (uint32_t k = 0; k < 2; k++) {
    int w = 0, h = 0;
    cu->partOffsetAndSize(k, partIdx[k], w, h);
    const uint32_t p = partIdx[k];
    // Only direction and motion fields are saved and put back here, so a prediction unit using one
    // of these other tools would not be reproduced by the two full-size predictions.
    if (cu->getARPW(p) != 0 || cu->getICFlag(p) || cu->getSPIVMPFlag(p) || cu->getVSPFlag(p) != 0) ALWAYS_ASSERT(0);
    interDir[k] = cu->getInterDir(p);
    for (int l = 0; l < 2; l++) fields[k][l] = cu->getMvField(static_cast<RefPicList>(l), p);
  }

  // Presented as one undivided unit, the CU can be predicted at full size twice, once with each
  // unit's motion. The mask may take samples of either prediction anywhere in the block.
  cu->setPartSizeSubParts(SIZE_2Nx2N, 0, depth);
  for (uint32_t k = 0; k < 2; k++) {
    cu->setInterDirSubParts(interDir[k], 0, 0, depth);
    for (int l = 0; l < 2; l++) cu->setAllMvField(static_cast<RefPicList>(l), fields[k][l], 0, 0, depth);
    m_predictor->predictInter(cu, k == 0 ? prediction : second);
  }
  // The shape and each unit's motion return to the aliased CTU data, so later CUs that use this
  // one as a neighbour see its real partitioning and not the motion of the second pass over the
  // whole block.
  cu->setPartSizeSubParts(shape, 0, depth);
  for (uint32_t k = 0; k < 2; k++) {
    cu->setDBBPFlagSubParts(true, partIdx[k], k, depth);
    cu->setInterDirSubParts(interDir[k], partIdx[k], k, depth);
    for (int l = 0; l < 2; l++) cu->setAllMvField(static_cast<RefPicList>(l), fields[k][l], partIdx[k], k, depth);
  }

  const TComYuv* const predictions[2] = {prediction, second};
  // The first prediction is both input and output, so the blend happens in place and the caller
  // finds the result in prediction; second is scratch space.
  TComPrediction::mergeDbbpPredictions(predictions, prediction, mask, size, size, shape);
}
