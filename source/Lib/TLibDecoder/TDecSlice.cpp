/*
 * Decodes one slice segment CTU by CTU in decoding order: it picks the starting contexts, then for
 * each CTU parses the SAO parameters, runs the coding quadtree and notifies the loop filter. Most
 * of the work is keeping CABAC contexts right across CTU rows, tiles and segments. m_wppStore
 * holds one context set per tile column, for the next wavefront row to start from.
 * m_dependentStore outlives the call: entry 0 has the contexts at the end of a segment and entry 1
 * the wavefront set, so segments must be decoded in bitstream order.
 */
#include "TLibDecoder/TDecSlice.h"

#include <algorithm>

#include "TLibCommon/TComDLT.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComLoopFilter.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSampleAdaptiveOffset.h"
#include "TLibCommon/TComSaoParams.h"
#include "TLibCommon/TComSlice.h"
#include "TLibDecoder/TDecCu.h"
#include "TLibDecoder/TDecEntropy.h"

// decodeSlice calls through m_cuDecoder, so this has to run first.
void TDecSlice::init(TDecEntropy* entropy, TDecCu* cuDecoder) {
  m_entropy = entropy;
  m_cuDecoder = cuDecoder;
}

// Frees the wavefront context sets; the next decodeSlice allocates them again.
void TDecSlice::destroy() {
  m_wppStore.clear();
}

// The caller must hand over mainSbac with its contexts set up and, unless the segment opens a
// wavefront row, already reading the first sub-stream: setBitstream is called here only at the
// start of such rows.
void TDecSlice::decodeSlice(TComInputBitstream* const* subStreams, uint32_t numSubStreams, TComPic* pic,
                            TDecSbac* mainSbac, TDecSbac* const* subSbacs) {
  ALWAYS_ASSERT(numSubStreams >= 1 && subStreams != nullptr && subSbacs != nullptr);
  TComSlice* slice = pic->getCurrSlice();
  const TComSPS* sps = slice->getSPS();
  const TComPPS* pps = slice->getPPS();
  TComPicSym* sym = pic->getPicSym();
  const uint32_t P = sym->getNumPartitionsInCtu();
  const uint32_t W = sym->getFrameWidthInCtus();
  const uint32_t numCtus = sym->getNumberOfCtusInFrame();
  const uint32_t numTileColumns = static_cast<uint32_t>(sym->getNumTileColumnsMinus1()) + 1;
  const bool wpp = pps->getEntropyCodingSyncEnabledFlag();
  const bool dependentSegments = pps->getDependentSliceSegmentsEnabledFlag();
  const uint32_t S = static_cast<uint32_t>(pps->getNumSubstreams());

  // Start addresses count partitions in decoding order: with 256 partitions per CTU, address 2560
  // is CTU 10. The later of the slice and segment starts applies, and the clamp to numCtus lets
  // the assertion catch a start beyond the picture.
  const uint32_t startTs =
      std::min(std::max(slice->getSliceCurStartAddr(), slice->getSliceSegmentCurStartAddr()) / P, numCtus);
  ALWAYS_ASSERT_MSG(startTs < numCtus, "slice segment starts at CTU %u of %u", startTs, numCtus);
  const uint32_t startRs = sym->getCtuOrderMap(startTs);

  // The sets are allocated once and reused by later slices, so each is overwritten with the
  // current contexts to drop what an earlier slice left.
  m_wppStore.resize(numTileColumns);
  for (auto& store : m_wppStore) {
    if (!store) store = std::make_unique<TDecSbac>();
    store->copyContextsFrom(mainSbac);
  }

  if (dependentSegments) {
    const uint32_t tileIdx = sym->getTileIdxMap(startRs);
    const TComTile* tile = sym->getTile(tileIdx);
    const uint32_t firstColumn = tile->getRightEdgeCtu() - tile->getTileWidth() + 1;
    // A dependent segment carries on from the previous one, except at the first CTU of a tile,
    // where contexts start afresh.
    if (slice->getDependentSliceSegmentFlag() && startRs != tile->getFirstCtuAddr()) {
      // Puts back the set saved from the row above, since the loop above has just overwritten it
      // and the row start below may copy from it.
      if (wpp) m_wppStore[tileIdx % numTileColumns]->copyContextsFrom(&m_dependentStore[1]);
      // A segment that starts a CTU row of a wavefront takes the contexts of the row above
      // (or fresh ones) at its first CTU, not those the previous segment ended with.
      if (!(wpp && startRs % W == firstColumn)) {
        mainSbac->copyContextsFrom(&m_dependentStore[0]);
        subSbacs[0]->copyContextsFrom(mainSbac);
      }
    } else {
      if (wpp) m_dependentStore[1].copyContextsFrom(mainSbac);
      m_dependentStore[0].copyContextsFrom(mainSbac);
    }
  }

  if (pps->getDLT() != nullptr && pps->getDLT()->getDltPresentFlag()) {
    const TComSlice* pcSlice = slice;
    ALWAYS_ASSERT(pcSlice->getSPS()->getBitDepthY() == pcSlice->getPPS()->getDLT()->getDepthViewBitDepth());
  }

  const bool sao = sps->getUseSAO();
  uint32_t substream = 0;
  bool isLast = false;
  uint32_t lastColumn = 0;
  // ts counts in decoding order, while ctuRs is the raster address used for neighbours and per-CTU
  // records. isLast is set while the quadtree is decoded.
  for (uint32_t ts = startTs; !isLast && ts < numCtus; ts++) {
    const uint32_t ctuRs = sym->getCtuOrderMap(ts);
    TComDataCU* ctu = pic->getCtu(ctuRs);
    ctu->attachToCtu(pic, ctuRs);
    if (ts + 1 < numCtus) pic->getCtu(sym->getCtuOrderMap(ts + 1))->prefetchForAttach();
    // Deblocking reads the bottom row of the CTU above once this CTU is decoded.
    if (ctuRs >= W) pic->getCtu(ctuRs - W)->prefetchBottomRow();
    // The collocated picture's motion of the CTU to the right (read at the right edge of
    // this CTU and throughout the next) is fetched while this CTU is decoded.
    const int colList = slice->isInterB() ? 1 - static_cast<int>(slice->getColFromL0Flag()) : 0;
    if (!slice->isIntra() && slice->getEnableTMVPFlag() && slice->getColRefIdx() >= 0 &&
        slice->getColRefIdx() < slice->getNumRefIdx(colList)) {
      const TComPic* colPic = slice->getRefPic(colList, slice->getColRefIdx());
      if (colPic != nullptr && colPic->getPicSym() != nullptr &&
          ctuRs + 1 < colPic->getPicSym()->getNumberOfCtusInFrame())
        colPic->getCtu(ctuRs + 1)->prefetchCollocatedMotion();
    }
    const uint32_t tileIdx = sym->getTileIdxMap(ctuRs);
    const TComTile* tile = sym->getTile(tileIdx);
    const uint32_t column = tileIdx % numTileColumns;
    const uint32_t firstColumn = tile->getRightEdgeCtu() - tile->getTileWidth() + 1;
    const uint32_t x = ctuRs % W;
    lastColumn = column;

    // Wavefronts: every CTU row of a tile is a sub-stream of its own, started from the
    // contexts saved after the second CTU of the row above when that CTU belongs to the
    // slice and the tile.
    if (wpp && x == firstColumn) {
      // Sub-streams are counted within the segment: one that starts in the middle of a row uses
      // index 0 for the rest of that row and index 1 for the next.
      if (ts != startTs) {
        substream++;
        ALWAYS_ASSERT_MSG(substream < numSubStreams, "CTU %u needs sub-stream %u of a slice segment with %u", ctuRs,
                          substream, numSubStreams);
      }
      TDecSbac* sub = subSbacs[substream];
      if (ctuRs >= W && x + 1 < W) {
        // With 10 CTUs per row, CTU 20 looks at CTU 11, the second of the row above.
        const uint32_t trRs = ctuRs - W + 1;
        const TComDataCU* tr = pic->getCtu(trRs);
        // Compares the last partition of that CTU with the start of the slice, not of the segment,
        // so a dependent segment may still sync from an earlier segment of its slice. If a test
        // fails, the sub-stream keeps the contexts it came with.
        if (tr != nullptr && tr->getSlice() != nullptr &&
            sym->getInverseCtuOrderMap(trRs) * P + P - 1 >= slice->getSliceCurStartAddr() &&
            sym->getTileIdxMap(trRs) == tileIdx) {
          sub->copyContextsFrom(m_wppStore[column].get());
        }
      }
      mainSbac->setBitstream(subStreams[substream]);
      mainSbac->load(sub);
    }

    // Tiles in one sub-stream: the previous tile's end_of_sub_stream_one_bit, then all
    // contexts restart.
    if (ctuRs == tile->getFirstCtuAddr() && ctuRs != 0 && ts != startTs && S < 2) {
      const uint32_t row =
          TDecSbac::getContextRow(slice->getSliceType(), pps->getCabacInitPresentFlag(), slice->getCabacInitFlag());
      mainSbac->parseEndOfSubstream(static_cast<int>(row), slice->getSliceQp());
    }

    if (sao) {
      SaoCtuParams* records = sym->getSAOBlkParam();
      ALWAYS_ASSERT(records != nullptr);
      SaoCtuParams& record = records[ctuRs];
      const bool luma = slice->getSaoEnabledFlagLuma();
      const bool chroma = slice->getSaoEnabledFlagChroma();
      if (!luma && !chroma) {
        // Records belong to the picture's symbol data, so one without parsed parameters must be
        // cleared of its old values.
        record.reset();
      } else {
        const bool enabled[3] = {luma, chroma, chroma};
        // Merging left needs a CTU in the same row; the x test also keeps ctuRs - 1 from wrapping
        // at CTU 0.
        const bool leftMerge = x > 0 && pic->getSaoMergeAvailability(ctuRs, ctuRs - 1);
        const bool upMerge = ctuRs >= W && pic->getSaoMergeAvailability(ctuRs, ctuRs - W);
        mainSbac->parseSaoCtbParams(record, enabled, leftMerge, upMerge, g_saoOffsetBound);
      }
    }

    if (pps->getUseDQP()) m_cuDecoder->setQpPending(true);
    m_cuDecoder->xDecodeCodingQuadtree(ctu, 0, 0, isLast);
    if (m_loopFilter != nullptr) m_loopFilter->ctuDecoded(pic, ctuRs);

    // Saved after the second CTU of the row, for the copy at the next row start. A tile one CTU
    // wide never gets here, and its above-right CTU fails the tile test too.
    if (wpp && x == firstColumn + 1) m_wppStore[column]->copyContextsFrom(mainSbac);
    // Each wavefront row closes with a terminating bin that must be 1; after the segment's last
    // CTU it is not read.
    if (wpp && x == tile->getRightEdgeCtu() && !isLast) {
      uint32_t binVal = 0;
      mainSbac->parseEndOfSliceSegmentFlag(binVal);
      ALWAYS_ASSERT(binVal);
    }
  }
  ALWAYS_ASSERT_MSG(isLast, "slice segment data runs past the last CTU of the picture");

  // Leaves the contexts for a dependent segment that may follow, with the wavefront set taken from
  // the tile column of the last CTU decoded.
  if (dependentSegments) {
    if (wpp) m_dependentStore[1].copyContextsFrom(m_wppStore[lastColumn].get());
    m_dependentStore[0].copyContextsFrom(mainSbac);
  }
}
