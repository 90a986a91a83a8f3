/*
 * Turns the NAL units of one layer into pictures. Parameter sets go to a store shared by all
 * layers, where they wait as pending until a slice or an active-parameter-sets SEI applies them;
 * prefix SEI messages wait in a list for the next picture. For a slice, the activated sets give
 * the sizes and bit depths that are written to process-wide variables, and a buffer is recycled
 * from or added to m_picList. The reconstruction, reference and output marks decide when a buffer
 * is free again. Work on m_curPic ends with finishPicture or abandonPicture, and init must run
 * before slices are fed.
 */
#include "TLibDecoder/TDecTop.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComLevelLimits.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComScalingList.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/CamParamCollector.h"
#include "TLibDecoder/NalUnitTypes.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"
#include "TLibDecoder/TDecGlobals.h"

TDecTop::TDecTop() : m_slicePilot(new TComSlice) {}

// The picture list holds raw pointers, so its pictures have to be deleted explicitly.
TDecTop::~TDecTop() {
  deletePictureBuffers();
  xDropPendingSei();
}

// The pointers handed out here lead to members of this object, so the links hold for as long as
// the decoder lives.
void TDecTop::init() {
  m_gopDecoder.init(&m_sbacDecoder, &m_binCabac);
  m_sbacDecoder.setEngine(&m_binCabac);
  m_entropyDecoder.setEntropyIf(&m_sbacDecoder);
  m_cuDecoder.init(&m_entropyDecoder, &m_trQuant, &m_prediction);
  m_sliceDecoder.init(&m_entropyDecoder, &m_cuDecoder);
  m_gopDecoder.initSliceDecoding(&m_entropyDecoder, &m_sliceDecoder);
  m_gopDecoder.initLoopFilters(&m_loopFilter, &m_sao);
  // The entropy frame, slice and CU decoders and the loop filters are wired here once
  // they exist.
}

const TComSPS* TDecTop::getActiveSps() const {
  return g_parameterSetManagerDecoder.getActiveSps(m_layerId);
}

int TDecTop::getPilotPoc() const {
  return m_slicePilot->getPOC();
}

void TDecTop::deletePictureBuffers() {
  for (TComPic* pic : m_picList) {
    pic->destroy();
    delete pic;
  }
  m_picList.clear();
  m_heldParameterSets.clear();
  m_curPic = nullptr;
  m_picInProgress = false;
  m_sao.destroy();
  m_loopFilter.destroy();
}

// ---------------------------------------------------------------------------------------
// NAL dispatch

bool TDecTop::decodeNalUnit(ParsedNalUnit& nalu, int& skipFrames, int lastWrittenPoc, bool newLayer,
                            bool& sliceSkipped) {
  ALWAYS_ASSERT(nalu.m_bitstream != nullptr);
  // Set before the dispatch because the VPS, SPS and PPS handlers take no NAL unit and read
  // through m_cavlcDecoder.
  m_cavlcDecoder.setBitstream(nalu.m_bitstream.get());

  const int t = nalu.m_nalUnitType;
  // Slices of non-IRAP pictures. After an end of sequence the next picture must be an IRAP
  // picture, hence the assertion.
  if (t >= NAL_UNIT_CODED_SLICE_TRAIL_N && t <= NAL_UNIT_CODED_SLICE_RASL_R) {
    ALWAYS_ASSERT(m_isLastNALWasEos == false);
    return xHandleSliceNal(nalu, skipFrames, lastWrittenPoc, newLayer, sliceSkipped);
  }
  // IRAP slices may follow an end of sequence and clear its mark.
  if (t >= NAL_UNIT_CODED_SLICE_BLA_W_LP && t <= NAL_UNIT_CODED_SLICE_CRA) {
    m_isLastNALWasEos = false;
    return xHandleSliceNal(nalu, skipFrames, lastWrittenPoc, newLayer, sliceSkipped);
  }
  switch (t) {
    case NAL_UNIT_VPS:
      xDecodeVps();
      // A VPS clears the end-of-sequence mark as an IRAP slice does, while SPS, PPS and prefix SEI
      // units leave it as it is.
      m_isLastNALWasEos = false;
      return false;
    case NAL_UNIT_SPS:
      xDecodeSps();
      return false;
    case NAL_UNIT_PPS:
      xDecodePps();
      return false;
    case NAL_UNIT_ACCESS_UNIT_DELIMITER:
    case NAL_UNIT_EOB:
      return false;
    case NAL_UNIT_EOS:
      // A second end of sequence in a row fails here, but just for layer 0, since other layers do
      // not set the mark.
      ALWAYS_ASSERT(m_isLastNALWasEos == false);
      xHandleEndOfSequence();
      return false;
    case NAL_UNIT_FILLER_DATA:
      ALWAYS_ASSERT(m_isLastNALWasEos == false);
      return false;
    case NAL_UNIT_PREFIX_SEI:
      xDecodeSei(nalu);
      return false;
    case NAL_UNIT_SUFFIX_SEI:
      ALWAYS_ASSERT(m_isLastNALWasEos == false);
      xDecodeSei(nalu);
      return false;
    default:
      ALWAYS_ASSERT(0);
  }
  return false;
}

void TDecTop::xDecodeVps() {
  std::shared_ptr<TComVPS> vps = std::make_shared<TComVPS>();
  m_cavlcDecoder.parseVideoParameterSet(vps.get());
  // Read before the call below: the order in which arguments are evaluated is not fixed, so the
  // pointer could already be moved from.
  const int id = vps->getVPSId();
  g_parameterSetManagerDecoder.storePrefetchedVPS(id, std::move(vps));
  xReleaseReplacedSetsBetweenPictures();
}

void TDecTop::xDecodeSps() {
  std::shared_ptr<TComSPS> sps = std::make_shared<TComSPS>();
  // The layer id is carried in the NAL unit header, not in the SPS payload, so it is filled in
  // from this decoder.
  sps->setLayerId(m_layerId);
  const TComVPS* vps = g_parameterSetManagerDecoder.getPendingOrStoredVps(0);
  // An SPS is accepted only once VPS 0 has arrived, whether it is still pending or already
  // applied.
  ALWAYS_ASSERT(vps != 0);
  m_cavlcDecoder.parseSeqParameterSet(sps.get());
  const int id = sps->getSPSId();
  g_parameterSetManagerDecoder.storePrefetchedSPS(id, std::move(sps));
  xReleaseReplacedSetsBetweenPictures();
}

void TDecTop::xDecodePps() {
  std::shared_ptr<TComPPS> pps = std::make_shared<TComPPS>();
  pps->setLayerId(m_layerId);
  const TComVPS* vps = g_parameterSetManagerDecoder.getPendingOrStoredVps(0);
  m_cavlcDecoder.parsePicParameterSet(pps.get(), vps);
  const int id = pps->getPPSId();
  g_parameterSetManagerDecoder.storePrefetchedPPS(id, std::move(pps));
  xReleaseReplacedSetsBetweenPictures();
}

// A stream that resends its parameter sets without pictures in between would otherwise
// keep every replaced copy until the next picture ends.
void TDecTop::xReleaseReplacedSetsBetweenPictures() {
  // While a picture is in progress the release is left to finishPicture.
  if (!m_picInProgress) g_parameterSetManagerDecoder.releaseUnusedReplacedSets();
}

void TDecTop::xDecodeSei(ParsedNalUnit& nalu) {
  const TComSPS* sps = g_parameterSetManagerDecoder.getActiveSps(m_layerId);
  if (nalu.m_nalUnitType == NAL_UNIT_SUFFIX_SEI) {
    // m_curPic outlives finishPicture, so a suffix message that arrives after the picture was
    // finished still reaches it.
    if (m_curPic != nullptr) {
      m_seiReader.parseSeiMessages(nalu.m_bitstream.get(), m_curPic->getSEIs(), nalu.m_nalUnitType, sps);
    }
    // Without a current picture (its slices were skipped) the messages belong to nothing.
    return;
  }
  // Prefix messages precede the picture they describe, so they are parsed into a local list and
  // then moved to the pending one.
  SEIMessages parsed;
  m_seiReader.parseSeiMessages(nalu.m_bitstream.get(), parsed, nalu.m_nalUnitType, sps);
  xKeepPendingSei(parsed);
  // The message may stem from an earlier NAL unit: as long as it is pending, each further prefix
  // SEI unit applies and activates again.
  if (m_firstPendingAps == nullptr) return;
  // Applying the pending sets may replace sets the unfinished picture still uses; those
  // stay alive through m_heldParameterSets.
  g_parameterSetManagerDecoder.applyPendingParameterSets();
  const SEIActiveParameterSets* seiAps = m_firstPendingAps;
  // Guards the access to element 0 below.
  ALWAYS_ASSERT_TEXT(seiAps->activeSeqParameterSetId.size() > 0, "seiAps->activeSeqParameterSetId.size()>0");
  // A failed activation merely gives a warning; the slice's own activation follows later and is
  // the one that asserts.
  if (!g_parameterSetManagerDecoder.activateSpsFromSei(seiAps->activeSeqParameterSetId[0], m_layerId)) {
    std::printf("Warning SPS activation with Active parameter set SEI failed");
  }
}

// Only the messages of this NAL unit are looked at, so that a run of prefix SEI units costs
// time linear in their number; what waits for a picture that never comes is bounded.
void TDecTop::xKeepPendingSei(SEIMessages& parsed) {
  // Each pass takes one message off the front and owns it, so a message that is not kept is freed
  // at the end of its pass.
  while (!parsed.empty()) {
    std::unique_ptr<SEI> sei = std::move(parsed.front());
    parsed.pop_front();
    // With 256 messages waiting, the 257th is dropped. The warning is printed once and is armed
    // again by xDropPendingSei.
    if (m_pendingSeiMessages.size() >= MAX_PENDING_SEI_MESSAGES) {
      if (!m_pendingSeiOverflowWarned) {
        std::printf(
            "\nWarning: more than %zu prefix SEI messages of layer %d wait for a picture; the later ones are "
            "dropped\n",
            MAX_PENDING_SEI_MESSAGES, m_layerId);
        m_pendingSeiOverflowWarned = true;
      }
      continue;
    }
    // Points into a message owned by the pending list. Moving the unique_ptr does not move the
    // message, so the pointer stays valid until the list is emptied.
    if (m_firstPendingAps == nullptr && sei->payloadType() == SEI::ACTIVE_PARAMETER_SETS) {
      m_firstPendingAps = static_cast<const SEIActiveParameterSets*>(sei.get());
    }
    m_pendingSeiMessages.push_back(std::move(sei));
  }
}

void TDecTop::xDropPendingSei() {
  deleteSeiList(m_pendingSeiMessages);
  // The pointer refers to a message of the list just emptied and must go with it.
  m_firstPendingAps = nullptr;
  m_pendingSeiOverflowWarned = false;
}

void TDecTop::xHandleEndOfSequence() {
  // Only the base layer's end of sequence resets the state; for other layers it is reported and
  // ignored.
  if (m_layerId != 0) {
    std::printf("\nThis bitstream has EOS with non-zero layer id.\n");
    return;
  }
  m_isLastNALWasEos = true;
  // From here to m_lastSkippedPoc the fields return to their initial values, so the next slice is
  // treated as the first of a sequence. INT32_MAX stands for no POC known yet. The pictures and
  // pending SEI messages are left alone.
  m_lastIrapType = NAL_UNIT_INVALID;
  m_lastIrapPoc = 0;
  m_randomAccessPoc = INT32_MAX;
  m_lastSlicePoc = INT32_MAX;
  m_isFirstSliceOfPicture = true;
  m_isFirstSliceOfSequence = true;
  m_lastSliceSkipped = false;
  m_lastSkippedPoc = 0;
  m_noClrasOutputPending = true;
}

void TDecTop::xEmptyPictureBuffer() {
  // A new coded video sequence empties the layer's picture buffer (H.265 C.5.2.2): the
  // pictures due for output have been written by then, the others are dropped. Keeping
  // them would leave pictures whose POCs collide with those of the new sequence.
  for (TComPic* pic : m_picList) {
    // Entries are keyed by address, and a picture allocated later may get the same one, so a stale
    // entry would pass for its own.
    m_heldParameterSets.erase(pic);
    // Prevents a dangling pointer; hasCurPic tests for null and then reports no picture.
    if (pic == m_curPic) m_curPic = nullptr;
    pic->destroy();
    delete pic;
  }
  m_picList.clear();
}

// Adds the active sets to those the picture already holds. Comparison is by object, so slices
// sharing a set add it once, while a resent set with the same id counts as a new one.
void TDecTop::xHoldParameterSets(const TComPic* pic) {
  std::vector<std::shared_ptr<const void>>& held = m_heldParameterSets[pic];
  for (const std::shared_ptr<const void>& ps : {m_activeVps, m_activeSps, m_activePps}) {
    if (ps != nullptr && std::find(held.begin(), held.end(), ps) == held.end()) held.push_back(ps);
  }
}

void TDecTop::xActivateSliceParameterSets() {
  ParameterSetManagerDecoder& store = g_parameterSetManagerDecoder;
  // Must come before the lookups, or the slice would be bound to sets that have since been
  // replaced.
  store.applyPendingParameterSets();

  TComSlice* pilot = m_slicePilot.get();
  // The slice names its PPS, the PPS its SPS and the SPS its VPS, so the three are looked up in
  // that order. The SPS and PPS found here are also modified further down.
  TComPPS* pps = store.getPPS(pilot->getPPSId());
  ALWAYS_ASSERT(pps != 0);
  TComSPS* sps = store.getSPS(pps->getSPSId());
  ALWAYS_ASSERT(sps != 0);
  TComVPS* vps = store.getVPS(sps->getVPSId());
  ALWAYS_ASSERT(vps != 0);

  if (!store.activatePpsForLayer(pilot->getPPSId(), isIrapNalType(pilot->getNalUnitType()), m_layerId)) {
    ALWAYS_ASSERT_MSG(0, "Parameter set activation failed!");
  }
  // Shared handles, from which xHoldParameterSets keeps the sets alive for the picture.
  m_activePps = store.getPPSShared(pps->getPPSId());
  m_activeSps = store.getSPSShared(sps->getSPSId());
  m_activeVps = store.getVPSShared(vps->getVPSId());

  sps->inferDpbSizesFromVps(vps, m_targetOlsIdx, m_layerId);
  if (vps->getVpsNumRepFormatsMinus1() == 0) ALWAYS_ASSERT(sps->getUpdateRepFormatFlag() == false);
  sps->assertRpsSizes(vps);

  // The value 7 in an SPS of a non-zero layer marks a multi-layer extension SPS, which sends no
  // sub-layer count of its own; the count comes from the VPS.
  const bool multiLayerSps = sps->getLayerId() != 0 && sps->getSpsExtOrMaxSubLayersMinus1() == 7;
  if (multiLayerSps) {
    const uint32_t uiMaxTLayers = vps->getMaxTLayers();
    ALWAYS_ASSERT(uiMaxTLayers <= MAX_TLAYER);
    sps->setMaxTLayers(uiMaxTLayers);
  }
  bool setNesting = multiLayerSps;
  if (m_layerId > 0 && vps->getNumRefLayers(m_layerId) == 0) {
    if (sps->getLayerId() == 0) {
      setNesting = false;
    } else {
      ALWAYS_ASSERT(sps->getMultiLayerExtSpsFlag() == 0);
    }
  }
  // With a single temporal sub-layer nesting holds trivially, so the flag is true whatever the VPS
  // says.
  if (setNesting) sps->setTemporalNestingFlag(sps->getMaxTLayers() <= 1 ? true : vps->getTemporalNestingFlag());

  // The slice decoder's context store for dependent slice segments is sized here once it
  // exists.

  pilot->setPPS(pps);
  pilot->setPPSId(pps->getPPSId());
  pilot->setSPS(sps);
  pilot->setVPS(vps);

  // A PPS may come from this layer, from layer 0 or from a layer this one depends on; the same
  // rule is applied to the SPS next.
  ALWAYS_ASSERT_TEXT(
      pps->getLayerId() == m_layerId || pps->getLayerId() == 0 || vps->getDependencyFlag(m_layerId, pps->getLayerId()),
      "pps->getLayerId() == m_layerId || pps->getLayerId( ) == 0 || vps->getDependencyFlag( m_layerId, "
      "pps->getLayerId() )");
  ALWAYS_ASSERT_TEXT(
      sps->getLayerId() == m_layerId || sps->getLayerId() == 0 || vps->getDependencyFlag(m_layerId, sps->getLayerId()),
      "sps->getLayerId() == m_layerId || sps->getLayerId( ) == 0 || vps->getDependencyFlag( m_layerId, "
      "sps->getLayerId() )");

  // Has to precede the reads of picture size and bit depth below, because the VPS's representation
  // format can supply them.
  sps->inferRepFormat(vps, m_layerId);

  if (sps->getSpsInferScalingListFlag()) {
    const TComSPS* spsSrc = store.getActiveSps(sps->getSpsScalingListRefLayerId());
    ALWAYS_ASSERT_TEXT(spsSrc != nullptr, "spsSrc != NULL");
    // The source must carry its own list; inference does not chain through a second SPS.
    ALWAYS_ASSERT(!spsSrc->getSpsInferScalingListFlag());
    sps->inferScalingList(spsSrc);
  }

  pilot->deriveSlice3dToolFlags();

  pps->setSPSId(sps->getSPSId());
  const uint32_t ctuHeight = sps->getMaxCUHeight();
  ALWAYS_ASSERT(ctuHeight > 0);
  // Rounds up so that a partial bottom row counts: 1080 lines with 64-sample CTUs give (1080 + 63)
  // / 64 = 17 rows. With wavefronts each row of each tile column is a sub-stream, so two tile
  // columns make 34.
  const int picHeightInCtbs = static_cast<int>((sps->getPicHeightInLumaSamples() + ctuHeight - 1) / ctuHeight);
  pps->setNumSubstreams(pps->getEntropyCodingSyncEnabledFlag() ? picHeightInCtbs * (pps->getNumTileColumnsMinus1() + 1)
                                                               : 1);
  // Each depth level halves the size: a 64-sample CTU with depth 2 gives 16.
  pps->setMinCuDQPSize(sps->getMaxCUWidth() >> pps->getMaxCuDQPDepth());

  // These variables are shared by all layers and overwritten at each activation; canFinishCurPic
  // compares them with the picture's own SPS for that reason.
  g_lumaBitDepth = sps->getBitDepthY();
  g_chromaBitDepth = sps->getBitDepthC();
  g_uiMaxCUWidth = sps->getMaxCUWidth();
  g_uiMaxCUHeight = sps->getMaxCUHeight();
  g_uiMaxCUDepth = sps->getMaxCUDepth();
  // Depth from the smallest coding block down to the smallest transform block: log2 sizes 3 and 2
  // give 1. It is kept from going negative.
  g_addCuDepth = std::max(sps->getLog2MinCodingBlockSize() - static_cast<int>(sps->getQuadtreeTULog2MinSize()), 0);

  for (uint32_t uiDepth = 0; uiDepth < g_uiMaxCUDepth && uiDepth < static_cast<uint32_t>(MAX_SPS_CU_DEPTH); uiDepth++) {
    // Asymmetric partitions are not available at the smallest coding block size. With 64-sample
    // CTUs and 8-sample minimum blocks the difference is 3, so depths 0 to 2 follow the SPS flag
    // and depth 3 gets 0.
    const bool coded = static_cast<int>(uiDepth) < sps->getLog2DiffMaxMinCodingBlockSize();
    sps->setAMPAcc(static_cast<int>(uiDepth), coded ? (sps->getUseAMP() ? 1 : 0) : 0);
  }
  // SAO and deblocking work buffers, re-created for every slice.
  m_sao.destroy();
  m_sao.create(static_cast<int>(sps->getPicWidthInLumaSamples()), static_cast<int>(sps->getPicHeightInLumaSamples()),
               g_uiMaxCUWidth, g_uiMaxCUHeight, g_uiMaxCUDepth);
  m_loopFilter.create(g_uiMaxCUDepth);
}

// Returns a buffer set up for the slice's SPS, reusing a free one, adding one or outputting
// waiting pictures to free one. The slice needs its SPS, its temporal layer and, outside layer 0,
// its VPS.
TComPic* TDecTop::xGetNewPictureBuffer(const TComSlice& slice) {
  const TComSPS* sps = slice.getSPS();
  ALWAYS_ASSERT(sps != nullptr);
  const CropWindow& conformanceWindow = sps->getConformanceWindow();
  CropWindow defaultDisplayWindow;
  if (sps->getVuiParametersPresentFlag()) defaultDisplayWindow = sps->getVuiParameters()->getDefaultDisplayWindow();
  // The offsets are compared with luma sizes below, so both windows must already be in luma
  // samples.
  ALWAYS_ASSERT_TEXT(conformanceWindow.getScaledFlag(), "conformanceWindow .getScaledFlag()");
  ALWAYS_ASSERT(defaultDisplayWindow.getScaledFlag());

  const int width = static_cast<int>(sps->getPicWidthInLumaSamples());
  const int height = static_cast<int>(sps->getPicHeightInLumaSamples());
  ALWAYS_ASSERT_MSG(width > 0 && height > 0, "picture size %dx%d", width, height);
  // The conformance window must leave samples to output (H.265 7.4.3.2.1).
  if (conformanceWindow.getWindowEnabledFlag()) {
    const int l = conformanceWindow.getWindowLeftOffset(), r = conformanceWindow.getWindowRightOffset();
    const int tp = conformanceWindow.getWindowTopOffset(), b = conformanceWindow.getWindowBottomOffset();
    // The strict comparison leaves at least one column and one row.
    ALWAYS_ASSERT_MSG(l >= 0 && r >= 0 && tp >= 0 && b >= 0 && l + r < width && tp + b < height,
                      "conformance window offsets %d/%d/%d/%d do not fit a %dx%d picture", l, r, tp, b, width, height);
  }

  int numReorderPics[MAX_TLAYER];
  const int tid = slice.getTLayer();
  ALWAYS_ASSERT(tid >= 0 && tid < MAX_TLAYER);
  // The base layer takes its reorder and buffer limits from the SPS, the other layers from the
  // VPS.
  if (m_layerId == 0) {
    for (int i = 0; i < MAX_TLAYER; i++) numReorderPics[i] = sps->getNumReorderPics(i);
    m_dpbCapacity = static_cast<int>(sps->getMaxDecPicBuffering(tid));
  } else {
    const TComVPS* vps = slice.getVPS();
    ALWAYS_ASSERT(vps != nullptr);
    for (int i = 0; i < MAX_TLAYER; i++) numReorderPics[i] = vps->getNumReorderPics(i);
    m_dpbCapacity = vps->getMaxDecPicBuffering(tid);
  }
  // The level bounds the buffer whatever the DPB size sent (H.265 A.4.2).
  const uint32_t levelIdc = sps->getMultiLayerExtSpsFlag() ? 0 : sps->getPTL()->getGeneralPTL()->getLevelIdc();
  const int maxDpbSize =
      std::min(MAX_PICTURES_PER_LAYER,
               maxDpbSizeForLevel(levelIdc, static_cast<uint64_t>(width) * static_cast<uint64_t>(height)));
  // At least one picture, at most what the level allows: with a maximum of 6, a sent size of 8
  // becomes 6 and 0 becomes 1.
  m_dpbCapacity = Clip3(1, maxDpbSize, m_dpbCapacity);

  // A free buffer first; a new one only while the buffer is below its DPB size; when it is
  // full, the pictures waiting for output are output ("bumped", H.265 C.5.2.2) until one
  // is free.
  TComPic* pic = xFindFreePicture();
  // m_dpbCapacity is the soft limit and maxDpbSize the hard one: with 4 and 6, up to two more
  // pictures may be added below once bumping frees nothing. The bumping loop ends when the
  // callback finds no picture waiting.
  if (pic == nullptr && static_cast<int>(m_picList.size()) < m_dpbCapacity) pic = xAppendPicture();
  while (pic == nullptr && m_bumpPicture && m_bumpPicture()) pic = xFindFreePicture();
  if (pic == nullptr) {
    // Every picture is a reference picture: only a broken stream (or lost pictures put
    // back) gets here.
    ALWAYS_ASSERT_MSG(static_cast<int>(m_picList.size()) < maxDpbSize,
                      "layer %d needs more than %d pictures of %dx%d, the most that level_idc %u allows "
                      "(MaxDpbSize, H.265 A.4.2)",
                      m_layerId, maxDpbSize, width, height, levelIdc);
    pic = xAppendPicture();
  }
  // create re-creates or, for an unchanged geometry, reuses the buffer's storage.
  pic->create(width, height, conformanceWindow, defaultDisplayWindow, numReorderPics);
  // Samples of CTUs that no slice reaches are set to mid-level when the picture is finished.
  m_heldParameterSets.erase(pic);
  // The sets held for the buffer's former content are gone by now, so the caller has to call
  // xHoldParameterSets after this, as xCreateLostPicture does.
  return pic;
}

TComPic* TDecTop::xFindFreePicture() {
  for (TComPic* cand : m_picList) {
    // The reconstruction mark is set when a picture is finished, so the one in progress could
    // otherwise look free.
    if (m_picInProgress && cand == m_curPic) continue;
    // A buffer without decoded content to keep, for example one given up by abandonPicture.
    if (!cand->getReconMark() && !cand->getOutputMark()) {
      cand->setOutputMark(false);
      cand->setPicOutputFlag(false);
      return cand;
    }
    // A decoded picture that has been output and is no longer used for reference.
    if (!cand->getSlice(0)->isReferenced() && !cand->getOutputMark()) {
      cand->setOutputMark(false);
      cand->setPicOutputFlag(false);
      // The old samples and their extended borders no longer count once the buffer is reused.
      cand->setReconMark(false);
      cand->getPicYuvRec()->setBorderExtension(false);
      return cand;
    }
  }
  return nullptr;
}

// The list owns the picture; deletePictureBuffers or xEmptyPictureBuffer deletes it.
TComPic* TDecTop::xAppendPicture() {
  TComPic* pic = new TComPic;
  m_picList.push_back(pic);
  return pic;
}

void TDecTop::xCreateLostPicture(int lostPoc) {
  std::printf("\ninserting lost poc : %d\n", lostPoc);
  // The re-created picture takes the layer's own active sets: it must look like the
  // pictures it stands in for.
  ParameterSetManagerDecoder& store = g_parameterSetManagerDecoder;
  TComSPS* sps = store.getActiveSps(m_layerId);
  TComPPS* pcPPS = store.getActivePps(m_layerId);
  ALWAYS_ASSERT_TEXT(sps != nullptr, "sps != NULL");
  ALWAYS_ASSERT_TEXT(pcPPS != nullptr, "pcPPS!=NULL");
  // Relies on xActivateSliceParameterSets having bound the pilot slice to its VPS.
  const TComVPS* vps = m_slicePilot->getVPS();

  // A temporary slice that merely carries the sets and temporal layer 0 into xGetNewPictureBuffer;
  // the buffer's own slice is set up again afterwards.
  TComSlice tmp;
  tmp.setSPS(sps);
  tmp.setPPS(pcPPS);
  tmp.setVPS(vps);
  tmp.setLayerId(m_layerId);
  tmp.setTLayer(0);
  tmp.resetForNewSlice();
  TComPic* pic = xGetNewPictureBuffer(tmp);
  TComSlice* slice0 = pic->getSlice(0);
  slice0->setSPS(sps);
  slice0->setPPS(pcPPS);
  slice0->setPPSId(pcPPS->getPPSId());
  slice0->setVPS(vps);
  slice0->setLayerId(m_layerId);
  slice0->resetForNewSlice();
  xHoldParameterSets(pic);

  const int pilotPoc = m_slicePilot->getPOC();
  const TComPicYuv* rec = pic->getPicYuvRec();
  // Whole planes are copied, so a source must match in size and margins, and the new picture
  // itself is excluded.
  auto usable = [&](const TComPic* cand) {
    const TComPicYuv* c = cand->getPicYuvRec();
    return cand != pic && cand->getReconMark() && c != nullptr && c->getWidth() == rec->getWidth() &&
           c->getHeight() == rec->getHeight() && c->getLumaMarginX() == rec->getLumaMarginX() &&
           c->getLumaMarginY() == rec->getLumaMarginY();
  };
  // The first pass finds the smallest POC distance, the second copies the first picture at that
  // distance. For lost POC 8 and candidates 4, 6 and 16 the distances are 4, 2 and 8, so 6 is
  // copied. On a tie list order decides; without a usable candidate nothing is copied.
  int closest = 1000000;
  for (const TComPic* cand : m_picList) {
    if (!usable(cand)) continue;
    const int d = std::abs(cand->getPOC() - lostPoc);
    if (d != 0 && cand->getPOC() != pilotPoc && d < closest) closest = d;
  }
  for (const TComPic* cand : m_picList) {
    if (!usable(cand)) continue;
    if (std::abs(cand->getPOC() - lostPoc) == closest && cand->getPOC() != pilotPoc) {
      std::printf("copying picture %d to %d (%d)\n", cand->getPOC(), lostPoc, pilotPoc);
      cand->getPicYuvRec()->copyAllPlanesTo(pic->getPicYuvRec());
      break;
    }
  }

  pic->setCurrSliceIdx(0);
  // The CTU stores are attached to the picture here once they exist.
  slice0->setReferenced(true);
  slice0->setPOC(lostPoc);
  updatePrevTid0Poc(lostPoc, slice0->getNalUnitType(), slice0->getTLayer());
  pic->setLayerId(m_layerId);
  pic->setViewId(m_viewId);
  pic->setViewIndex(m_viewIndex);
  pic->setIsDepth(m_isDepth);
  pic->setReconMark(true);
  // Keeps the buffer from being reused until it has been output.
  pic->setOutputMark(true);
  // Without a random access point so far, decoding counts as starting at this POC.
  if (m_randomAccessPoc == INT32_MAX) m_randomAccessPoc = lostPoc;
}

// Gives 0 when there is no picture or it has no CTU structure yet.
uint32_t TDecTop::getCurPicNumCtus() const {
  const TComPicSym* sym = m_curPic != nullptr ? m_curPic->getPicSym() : nullptr;
  return sym != nullptr ? sym->getNumberOfCtusInFrame() : 0;
}

bool TDecTop::isCurPicComplete() const {
  // After a gap the count has stopped, and a slice in hand may have altered the picture, so the
  // count alone does not prove completeness.
  if (!hasCurPic() || m_curPicSliceInHand || m_curPicHasGap) return false;
  // A 1920x1080 picture with 64-sample CTUs needs 30 * 17 = 510.
  return m_curPicDecodedCtus == getCurPicNumCtus();
}

bool TDecTop::canFinishCurPic() const {
  if (!isCurPicComplete()) return false;
  // Finishing runs with the process-wide coding state, which a later slice of another
  // layer may have changed.
  const TComSPS* sps = m_curPic->getSlice(0)->getSPS();
  return sps != nullptr && sps->getMaxCUWidth() == g_uiMaxCUWidth && sps->getMaxCUHeight() == g_uiMaxCUHeight &&
         sps->getMaxCUDepth() == g_uiMaxCUDepth && sps->getBitDepthY() == g_lumaBitDepth &&
         sps->getBitDepthC() == g_chromaBitDepth;
}

void TDecTop::abandonPicture() {
  if (!hasCurPic()) return;
  // Clearing both marks, and m_picInProgress below, lets xFindFreePicture hand the buffer out
  // again. m_curPic itself stays set.
  m_curPic->setReconMark(false);
  m_curPic->setOutputMark(false);
  m_curPic->setPicOutputFlag(false);
  m_picInProgress = false;
  m_curPicSliceInHand = false;
  // Makes the next slice start a new picture.
  m_isFirstSliceOfPicture = true;
}

// Completes the picture, then makes it available for reference and output. A picture must be in
// progress with at least one slice; the returned list remains owned by this decoder.
void TDecTop::finishPicture(int& poc, TComPicList*& picList) {
  ALWAYS_ASSERT(m_curPic != nullptr && m_picInProgress);
  // The picture stays in progress until its filters and hash check are through: one that
  // fails there is not complete.
  m_gopDecoder.finishPicture(m_curPic);
  m_picInProgress = false;
  TComSlice::sortPicListByPoc(m_picList);
  // m_uiSliceIdx is one past the last slice here, so the POC is that of the last slice.
  poc = m_curPic->getSlice(static_cast<int>(m_uiSliceIdx) - 1)->getPOC();
  picList = &m_picList;
  m_cuDecoder.destroy();
  TComSlice::clearInterLayerRefLongTermMarks(m_interLayerRefSet0, m_interLayerRefSet1);
  TComSlice* slice0 = m_curPic->getSlice(0);
  // A finished picture starts out as a reference, which keeps xFindFreePicture from reusing it
  // until that mark is removed and its output is done.
  slice0->setReferenced(true);
  m_curPic->setIsLongTerm(false);
  m_curPic->setReconMark(true);
  m_curPic->setPicOutputFlag(slice0->getPicOutputFlag());
  m_isFirstSliceOfPicture = true;
  // Sets replaced while the picture was in progress may go now, unless a picture still
  // holds them.
  g_parameterSetManagerDecoder.releaseUnusedReplacedSets();
}
