/*
 * Decodes an H.265 byte stream that may hold several layers and writes each layer's pictures to
 * its own YUV file. decodeBitstream checks the input and runs xDecodeLoop, which passes one NAL
 * unit at a time through xDecodeUnit and then xFinishAndOutput. A unit that turns out to start the
 * next picture is read twice: the first pass finishes the picture before it, the second decodes
 * it. The state kept between units lives in m_loop, while m_unit and m_phase record what was being
 * done, for the messages after a failed check. Decoders, writers, file names and last written POCs
 * share one index per layer, given out in order of first appearance. Finished pictures wait in
 * their decoder's list under an output mark until reordering, a random access point or the end of
 * the stream releases them.
 */
#include "KelDecTop.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "TLibCommon/StreamError.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComVPS.h"
#include "TLibCommon/TComWedgelet.h"
#include "TLibDecoder/AnnexBread.h"
#include "TLibDecoder/NALread.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"
#include "TLibDecoder/TDecTop.h"
#include "VideoIO/TVideoIOYuv.h"

namespace {
// Lies below the POCs of real pictures, so the first picture passes the "POC > last" tests. It is
// also negative, which the field output takes as "no pair written yet".
const int NOTHING_WRITTEN = -INT_MAX;

// Relies on the BLA and IDR types being numbered without gaps, 16 to 20 in H.265. CRA, type 21, is
// left out on purpose: callers that need it test for it separately.
bool isBlaOrIdr(int t) {
  return t >= NAL_UNIT_CODED_SLICE_BLA_W_LP && t <= NAL_UNIT_CODED_SLICE_IDR_N_LP;
}
}  // namespace

// -1 marks a layer without a decoder; xGetDecoderIndex replaces it when the layer first appears.
KelDecTop::KelDecTop() {
  for (int i = 0; i < MAX_NUM_LAYERS; i++) {
    m_layerIdToDecIdx[i] = -1;
    m_lastWrittenPoc[i] = NOTHING_WRITTEN;
  }
}

// The camera parameters were given the file in xHandleVps, so they are released before it is
// closed. After a normal run xDestroyDecoders has already set the pointer to null, and the file is
// not closed twice.
KelDecTop::~KelDecTop() {
  m_camParams.uninit();
  if (m_scaleOffsetFile != nullptr) std::fclose(m_scaleOffsetFile);
}

// Puts the suffix before the extension: "out/rec.yuv" with "_1" gives "out/rec_1.yuv". A dot
// inside a directory name is no extension, so "a.b/rec" gives "a.b/rec_1".
std::string KelDecTop::insertFileNameSuffix(const std::string& base, const std::string& suffix) {
  const size_t sep = base.find_last_of("/\\");
  const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return base + suffix;
  return base.substr(0, dot) + suffix + base.substr(dot);
}

// Returns the layer's decoder index and builds the decoder on first use. Indices follow the order
// of appearance, not the layer id: if layer 2 comes first it gets index 0. An id out of range
// gives -1; xIsDropped removes units with an id above the range before they get here.
int KelDecTop::xGetDecoderIndex(int layerId) {
  if (layerId < 0 || layerId > MAX_NUM_LAYERS - 1) return -1;
  if (m_layerIdToDecIdx[layerId] >= 0) return m_layerIdToDecIdx[layerId];

  ALWAYS_ASSERT(m_numDecoders < MAX_NUM_LAYERS);
  const int i = m_numDecoders;
  m_decoders[i].reset(new TDecTop);
  TDecTop* dec = m_decoders[i].get();
  dec->init();
  dec->setHashCheck(m_pictureHashCheckMode);
  dec->setSharedPicLists(&m_ivPicLists);
  dec->setLayerInitializedFlags(m_layerInitialized);
  dec->setTargetOlsIdx(m_targetOutputLayerSetIdx);
  dec->setCamParamCollector(&m_camParams);
  dec->setLayerId(layerId);
  // The callback captures this object and the index by value, so this object must outlive the
  // decoder and the decoder must keep its slot.
  dec->setPictureBumping([this, i]() { return xBumpPicture(i); });
  // Output marking looks pictures up by layer id and POC through this shared collection, so the
  // new list has to be registered in it.
  m_ivPicLists.addList(layerId, dec->getPicList());

  // File names are appended, not stored by index, so the vector must have grown in step with the
  // decoders for name i to belong to decoder i.
  ALWAYS_ASSERT(m_pchReconFiles.size() == static_cast<size_t>(m_numDecoders));
  // The entry stays null when no reconstruction file was asked for. It is still appended to keep
  // the indices aligned, and the write methods take null as "record the picture but write no
  // file".
  char* name = nullptr;
  if (m_pchReconFile != nullptr) {
    const std::string n = insertFileNameSuffix(m_pchReconFile, "_" + std::to_string(layerId));
    name = new char[n.size() + 1];
    std::copy(n.begin(), n.end(), name);
    name[n.size()] = '\0';
  }
  m_pchReconFiles.push_back(name);

  m_reconWriters[i].reset(new TVideoIOYuv);
  m_reconFileOpened[i] = false;
  m_lastWrittenPoc[i] = NOTHING_WRITTEN;
  m_layerIdToDecIdx[layerId] = i;
  m_numDecoders++;
  return i;
}

// Runs after each decoded VPS unit. It settles the target output layer set, passes it to the
// decoders and refreshes the layer list that xIsDropped applies from the next unit on.
void KelDecTop::xHandleVps() {
  m_vps = g_parameterSetManagerDecoder.getPendingOrStoredVps(0);
  if (m_vps == nullptr) return;
  // -1 selects the VPS's default output layer set, the last signalled layer set; with a
  // layer-id file the same default applies (the file then only limits the layers decoded).
  if (m_targetOutputLayerSetIdx == -1) m_targetOutputLayerSetIdx = m_vps->getVpsNumLayerSetsMinus1();
  // The signalled layer sets, the added layer sets and the added output layer sets share one index
  // range. With 2 signalled sets (minus1 is 1), 1 added layer set and 1 added output layer set,
  // the highest index is 1 + 1 + 1 = 3.
  const int maxIdx = m_vps->getVpsNumLayerSetsMinus1() + m_vps->getNumAddLayerSets() + m_vps->getNumAddOlss();
  if (m_targetOutputLayerSetIdx < 0 || m_targetOutputLayerSetIdx > maxIdx) {
    std::fprintf(stderr, "\ntarget output layer set index must be in the range of 0 to %d, inclusive \n", maxIdx);
    std::exit(1);
  }
  // Decoders built before this VPS may still hold -1. Those built later take the settled index in
  // xGetDecoderIndex.
  for (int i = 0; i < m_numDecoders; i++) m_decoders[i]->setTargetOlsIdx(m_targetOutputLayerSetIdx);
  if (m_noLayerIdFile) m_targetLayerIdSet = m_vps->getTargetDecLayerIdList(m_targetOutputLayerSetIdx);
  if (m_printVpsInfo) {
    m_vps->printScalabilityIds();
    m_vps->printLayerDependencies();
    m_vps->printLayerSets();
    m_vps->printPtli();
  }
  // Done once per run: a repeated VPS must not start the camera table again.
  if (!m_camParams.isInitialized()) m_camParams.init(m_scaleOffsetFile, m_vps);
}

// Returns 0 when at least one picture was decoded and none was lost, otherwise FATAL_EXIT_STATUS.
// Settings out of range and files that cannot be opened do not return at all: they end the program
// with status 1.
int KelDecTop::decodeBitstream() {
  ALWAYS_ASSERT(m_bitstreamFileName != nullptr);
  if (m_outputBitDepthLuma < 0 || m_outputBitDepthLuma > 16 || m_outputBitDepthChroma < 0 ||
      m_outputBitDepthChroma > 16) {
    std::fprintf(stderr, "\nOutputBitDepth (%d) and OutputBitDepthC (%d) must lie in 0..16 (0: internal bit depth)\n",
                 m_outputBitDepthLuma, m_outputBitDepthChroma);
    std::exit(1);
  }
  // Binary mode keeps the bytes and file offsets exact; the loop seeks to offsets it computes
  // itself.
  std::ifstream bitstreamFile(m_bitstreamFileName, std::ifstream::in | std::ifstream::binary);
  if (!bitstreamFile) {
    std::fprintf(stderr, "\nfailed to open bitstream file `%s' for reading\n", m_bitstreamFileName);
    std::exit(1);
  }
  if (!xIsByteStreamFile(bitstreamFile)) return FATAL_EXIT_STATUS;
  if (m_scaleOffsetFileName != nullptr) {
    m_scaleOffsetFile = std::fopen(m_scaleOffsetFileName, "w");
    if (m_scaleOffsetFile == nullptr) {
      std::fprintf(stderr, "\nfailed to create camera table file `%s' for writing\n", m_scaleOffsetFileName);
      std::exit(1);
    }
  }

  // Built after xIsByteStreamFile has put the file back to byte 0, so that reading starts with the
  // first unit.
  ByteStreamReader bytestream(bitstreamFile);
  // m_skipFrames is handed on to the decoders, so the requested count is kept apart for the
  // message in xReportNothingDecoded.
  m_initialSkipFrames = m_skipFrames;
  initRomTables();
  initDmmWedgeLists();

  int status = 0;
  {
    // A failed check inside decoding unwinds to here: the pictures decoded before it are
    // still written.
    StreamError::UnwindScope unwind(true);
    try {
      xDecodeLoop(bitstreamFile, bytestream);
      m_phase = Phase::OUTPUT;
      if (m_camParams.isInitialized()) m_camParams.printForPoc(m_camParams.getLastPoc());
      // Reordering holds pictures back until enough of them wait, so the end of the stream has to
      // flush each layer's list.
      for (int i = 0; i < m_numDecoders; i++) xWriteRemainingPictures(m_decoders[i]->getPicList(), i);
    } catch (const StreamError& e) {
      status = FATAL_EXIT_STATUS;
      // xSaveDecodedPictures changes m_phase as it works, so the phase that failed is copied
      // first. The two calls after it depend on that copy, while xReportStreamError must run
      // before the phase changes.
      const Phase failedIn = m_phase;
      xReportStreamError(e);
      xSaveDecodedPictures(failedIn);
      xReportLostPictures(failedIn);
    }
  }
  if (status == 0 && !m_lostPictures.empty()) {
    // The stream ended between the NAL units of its last picture.
    status = FATAL_EXIT_STATUS;
    // Passing OUTPUT suppresses the line about the picture of the current slice, which is meant
    // for failures in DECODING.
    xReportLostPictures(Phase::OUTPUT);
  }
  if (status == 0 && m_numPicturesDecoded == 0) {
    status = FATAL_EXIT_STATUS;
    xReportNothingDecoded();
  }
  // Must come after all output, since it frees the picture buffers and closes the writers.
  xDestroyDecoders();
  bitstreamFile.close();
  return status;
}

// Looks at up to the first 4096 bytes and rewinds, so the caller can read the file from its start.
// On false the reason has already been printed.
bool KelDecTop::xIsByteStreamFile(std::ifstream& bitstreamFile) const {
  std::error_code ec;
  // On some platforms a directory opens like a file and fails only when read, so it is tested by
  // name. The error_code overload returns false instead of throwing when the path cannot be
  // examined.
  if (std::filesystem::is_directory(m_bitstreamFileName, ec)) {
    std::fprintf(stderr, "\nERROR: the bitstream `%s' is a directory, not an H.265 byte stream file\n",
                 m_bitstreamFileName);
    return false;
  }
  std::vector<uint8_t> head(4096);
  bitstreamFile.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(bitstreamFile.gcount()));
  // A file shorter than 4096 bytes leaves the end-of-file and fail flags set; without clear() the
  // seek would fail.
  bitstreamFile.clear();
  bitstreamFile.seekg(0);
  if (head.empty()) {
    std::fprintf(stderr, "\nERROR: the bitstream file `%s' is empty: it holds no NAL unit to decode\n",
                 m_bitstreamFileName);
    return false;
  }
  const std::string problem = describeNonAnnexBStart(head.data(), head.size());
  if (problem.empty()) return true;
  std::fprintf(stderr,
               "\nERROR: no Annex B start code (00 00 01) found at the start of the bitstream file `%s': it is not an "
               "H.265 byte stream %s\n",
               m_bitstreamFileName, problem.c_str());
  return false;
}

// Each pass reads one unit, decodes or drops it, then finishes and outputs what it completes. At a
// boundary the file is moved back and the same unit comes round again, this time as part of the
// new picture.
void KelDecTop::xDecodeLoop(std::ifstream& bitstreamFile, ByteStreamReader& bytestream) {
  m_loop = LoopState();
  bool fileEnded = false;
  while (!fileEnded) {
    const std::streampos location = bitstreamFile.tellg();
    std::vector<uint8_t> nalUnit;
    m_phase = Phase::READING;
    fileEnded = readByteStreamNalUnit(bytestream, nalUnit);
    // Type and layer are filled in only after the header has been parsed. A type still at
    // NAL_UNIT_INVALID therefore tells xReportStreamError that the header itself failed.
    m_unit = UnitInfo();
    m_unit.location = location;
    m_unit.size = nalUnit.size();
    m_unit.last = fileEnded;

    ParsedNalUnit nalu;
    UnitResult r;
    if (nalUnit.empty()) {
      std::fprintf(stderr, "Warning: Attempt to decode an empty NAL unit\n");
      // An empty unit at the end of the file is not skipped: the steps below must still run with
      // fileEnded set to finish the last picture.
      if (!fileEnded) continue;
    } else {
      readNalUnit(nalu, nalUnit);
      m_unit.type = nalu.m_nalUnitType;
      m_unit.layerId = nalu.m_layerId;
      r.dropped = xIsDropped(nalu);
      // A slice read again after a boundary is counted twice. That does no harm, as the counts are
      // only compared with zero.
      if (nalu.isSlice()) (r.dropped ? m_sliceCounts.dropped : m_sliceCounts.taken)++;
    }
    if (r.dropped) {
      // xDecodeUnit normally moves decCur to decLast at the end of the file. A dropped last unit
      // never gets there, so it is done here; otherwise xFinishAndOutput could pick the wrong
      // decoder.
      if (fileEnded) m_loop.decLast = m_loop.decCur;
    } else {
      xDecodeUnit(nalu, location, fileEnded, r);
      if (r.boundary) {
        // Reading the last unit can leave the end-of-file flags set, which would make the seek
        // fail. The recorded position lies three bytes past the point to resume from, so 1003
        // seeks to 1000. The reader is reset because its state belongs to the old position.
        bitstreamFile.clear();
        bitstreamFile.seekg(location - std::streamoff(3));
        bytestream.reset();
        // The unit is read again, so the file has not ended yet even when it was the last.
        fileEnded = false;
      }
    }
    const int nalType = nalUnit.empty() ? NAL_UNIT_INVALID : nalu.m_nalUnitType;
    const int tid = nalUnit.empty() ? 0 : nalu.m_tempId;
    xFinishAndOutput(r, nalType, tid, fileEnded);
  }
}

// Drops a unit for its sub-layer, its layer or its type. With m_maxTemporalLayer 1, temporal id 2
// is dropped while 0 and 1 stay; with layers {0, 2} selected, layer 1 is dropped. An empty
// selection drops no layer, which lets units before the first VPS through. VPS, end-of-sequence
// and end-of-bitstream units count only in layer 0.
bool KelDecTop::xIsDropped(const ParsedNalUnit& nalu) const {
  const int t = nalu.m_nalUnitType;
  return (m_maxTemporalLayer >= 0 &&
          static_cast<unsigned>(nalu.m_tempId) > static_cast<unsigned>(m_maxTemporalLayer)) ||
         (!m_targetLayerIdSet.empty() && std::find(m_targetLayerIdSet.begin(), m_targetLayerIdSet.end(),
                                                   nalu.m_layerId) == m_targetLayerIdSet.end()) ||
         nalu.m_layerId > MAX_NUM_LAYERS - 1 ||
         ((t == NAL_UNIT_VPS || t == NAL_UNIT_EOS || t == NAL_UNIT_EOB) && nalu.m_layerId > 0);
}

// Decodes the unit and works out whether it ends the picture before it. The result goes to
// xFinishAndOutput through r, and the current and last layer, POC and decoder through m_loop.
void KelDecTop::xDecodeUnit(ParsedNalUnit& nalu, std::streampos location, bool fileEnded, UnitResult& r) {
  LoopState& s = m_loop;
  const int d = xGetDecoderIndex(nalu.m_layerId);
  r.unitDec = d;
  // A slice of another layer ends the current picture, but only once a first slice has been taken;
  // before that there is no picture to end.
  const bool newLayer = nalu.isSlice() && nalu.m_layerId != s.layerCur && !s.noVclTaken;
  m_phase = Phase::DECODING;
  r.newPicture = m_decoders[d]->decodeNalUnit(nalu, m_skipFrames, m_lastWrittenPoc[d], newLayer, r.skipped);
  // Has to follow decodeNalUnit, because xHandleVps fetches the parsed VPS from the parameter set
  // manager.
  if (nalu.m_nalUnitType == NAL_UNIT_VPS) xHandleVps();
  r.boundary = (newLayer || r.newPicture) && !r.skipped;
  if (r.skipped) m_sliceCounts.skipped++;
  // The first slice taken ends no picture, so it sets the current layer, POC and decoder without
  // the shift from current to last below.
  if (nalu.isSlice() && !r.skipped && s.noVclTaken) {
    s.layerCur = nalu.m_layerId;
    s.pocCur = m_decoders[d]->getPilotPoc();
    s.decCur = d;
    s.noVclTaken = false;
  }
  if (r.boundary || fileEnded) {
    // Moving layerCur on also makes newLayer false when the unit is read again, so the second pass
    // can decode it.
    s.layerLast = s.layerCur;
    s.layerCur = nalu.m_layerId;
    s.pocLast = s.pocCur;
    s.pocCur = m_decoders[d]->getPilotPoc();
    s.decLast = s.decCur;
    s.decCur = d;
    // A change of POC marks a new access unit. Layer 1 POC 8 after layer 0 POC 8 stays in the same
    // one; layer 0 POC 4 after that starts the next.
    r.newAccessUnit = s.pocCur != s.pocLast;
    if (r.boundary) {
      // The unit is read again once the picture has been finished; a unit that ends a
      // picture twice in a row would never be decoded.
      ALWAYS_ASSERT_MSG(location != s.lastBoundaryLocation, "the NAL unit at byte %lld ends no picture",
                        static_cast<long long>(location));
      s.lastBoundaryLocation = location;
    }
  }
}

// Finishes the picture that has ended, if any, then writes what may leave the lists. It also runs
// for dropped units, with r at its defaults. The finished picture's list, POC and decoder stay in
// m_loop, so later units go on working with them.
void KelDecTop::xFinishAndOutput(const UnitResult& r, int nalType, int tid, bool fileEnded) {
  LoopState& s = m_loop;
  const bool isEos = nalType == NAL_UNIT_EOS;
  if (r.boundary || fileEnded || isEos) {
    // At a boundary or the end of the file the picture of decLast ends; an end of
    // sequence ends the picture in progress.
    const int decFinish = (r.boundary || fileEnded) ? s.decLast : s.decCur;
    // Only here can missing CTUs no longer arrive, so an incomplete picture is given up instead of
    // finished.
    const bool endOfStream = fileEnded && !r.boundary;
    // An end of sequence has already finished its picture, so a file that ends right after it has
    // nothing left to finish. The index check covers a run in which no decoder was ever built.
    if (!(s.previousWasEos && fileEnded) && decFinish < m_numDecoders && m_decoders[decFinish]->hasCurPic() &&
        endOfStream && !m_decoders[decFinish]->isCurPicComplete()) {
      xGiveUpPictureAtEnd(decFinish);
    } else if (!(s.previousWasEos && fileEnded) && decFinish < m_numDecoders && m_decoders[decFinish]->hasCurPic()) {
      m_phase = Phase::FINISHING;
      m_decoders[decFinish]->finishPicture(s.pocOut, s.listOut);
      s.decOut = decFinish;
      // Records the largest number of pictures this layer's list has held after finishing a
      // picture.
      size_t& peak = m_peakPictureCount[m_decoders[decFinish]->getLayerId()];
      peak = std::max(peak, s.listOut->size());
      m_numPicturesDecoded++;
      if (const TComPic* pic = m_decoders[decFinish]->getLastPic()) xPictureDecoded(*pic);
      xMarkPicturesForOutput(r.boundary || fileEnded ? r.newAccessUnit : false, s.pocOut,
                             m_decoders[decFinish]->getLayerId());
    }
    s.previousWasEos = isEos;
  }
  // The pictures of a finished access unit are not compressed to 16x16 motion units:
  // later access units read their motion and prediction modes only at 16x16-aligned
  // positions (the collocated and the disparity-candidate lookups round their positions),
  // where the compression would leave what they read unchanged.
  if (s.listOut == nullptr) return;
  m_phase = Phase::OUTPUT;
  // The file itself is created when its first picture is written: a layer that outputs
  // nothing gets none.
  xFixOutputBitDepths();
  // The order matters: pictures already due are written first, then a no-output-of-prior-pictures
  // request unmarks the waiting ones, and only what is still marked is flushed ahead of a BLA or
  // IDR picture.
  if (r.boundary) xWriteReadyPictures(s.listOut, s.decOut, tid);
  if (r.boundary || nalType == NAL_UNIT_CODED_SLICE_CRA) xApplyNoOutputPriorPics(s.decOut, s.listOut);
  if (r.boundary && r.newPicture && isBlaOrIdr(nalType)) xWriteRemainingPictures(s.listOut, s.decOut);
  // A BLA or IDR picture empties its layer's picture buffer when it is decoded: in a
  // multi-layer stream it may begin its access unit (a new-layer boundary, not a new
  // picture of its decoder), so that layer's waiting pictures are written first.
  if (r.boundary && isBlaOrIdr(nalType) && r.unitDec >= 0 && r.unitDec != s.decOut) {
    xApplyNoOutputPriorPics(r.unitDec, m_decoders[r.unitDec]->getPicList());
    xWriteRemainingPictures(m_decoders[r.unitDec]->getPicList(), r.unitDec);
  }
  // After an end of sequence the next pictures are IRAP pictures that start afresh
  // (H.265 C.5.2.2): every picture still waiting, of every layer, is output now.
  if (isEos) {
    for (int i = 0; i < m_numDecoders; i++) xWriteRemainingPictures(m_decoders[i]->getPicList(), i);
  }
  // Slice-type units (0 to 31 in H.265) that end no picture also release pictures that have become
  // due, here from the list of the decoder in use.
  if (!r.boundary && nalType <= NAL_UNIT_RESERVED_VCL31 && s.decCur < m_numDecoders) {
    xWriteReadyPictures(m_decoders[s.decCur]->getPicList(), s.decCur, tid);
  }
}

void KelDecTop::xReportNothingDecoded() const {
  // The tests run from the broadest cause to the narrowest, and each relies on the earlier ones
  // having failed. "No random access point" is what remains when no other cause fits, so a new
  // cause has to be added before it.
  std::string why;
  if (m_sliceCounts.taken + m_sliceCounts.dropped == 0) {
    why = "the stream holds no coded slice, only other NAL units";
  } else if (m_sliceCounts.taken == 0) {
    why =
        "every coded slice belongs to a layer or sub-layer that is not decoded (see TargetOptLayerSetIdx, "
        "TarDecLayerIdSetFile, MaxTemporalLayer)";
  } else if (m_vps != nullptr && !m_vps->getVpsBaseLayerInternalFlag()) {
    why =
        "the base layer is not in the stream (vps_base_layer_internal_flag is 0), and external base layers are "
        "not supported";
  } else if (m_initialSkipFrames > 0 && m_skipFrames > 0) {
    why = "SkipFrames " + std::to_string(m_initialSkipFrames) + " skipped every slice of the stream";
  } else {
    why =
        "no random access point: every slice was skipped while waiting for an IRAP picture (of a layer whose "
        "reference layers are decoded)";
  }
  // Flushing the normal output first keeps the messages in order when both streams go to the same
  // place.
  std::fflush(stdout);
  std::fprintf(stderr, "\nERROR: no picture was decoded: %s.\n", why.c_str());
}

// A stream cut short between two NAL units of its last picture.
void KelDecTop::xGiveUpPictureAtEnd(int decIdx) {
  TDecTop* dec = m_decoders[decIdx].get();
  std::fflush(stdout);
  std::fprintf(stderr,
               "\nERROR: the stream ends inside picture POC %d of layer %d: its slice segments cover %u of its "
               "%u CTUs.\n",
               dec->getCurPicPoc(), dec->getLayerId(), dec->getCurPicDecodedCtus(), dec->getCurPicNumCtus());
  // Stored as layer id, then POC, the order xReportLostPictures reads them in. Both are taken
  // before the picture is given up.
  m_lostPictures.emplace_back(dec->getLayerId(), dec->getCurPicPoc());
  dec->abandonPicture();
}

// ---------------------------------------------------------------------------------------
// A run ended by a failed check

void KelDecTop::xReportStreamError(const StreamError& e) {
  std::fflush(stdout);
  // The recorded position lies three bytes past the one to report, so 1003 is shown as byte 1000.
  // The first unit, at position 0, would give a negative number and is shown as byte 0.
  const long long at = m_unit.location > 0 ? static_cast<long long>(m_unit.location) - 3 : 0;
  if (m_phase == Phase::READING || m_phase == Phase::DECODING) {
    // Running out of data means a cut stream only in the last unit. In an earlier unit the
    // contents are at fault, and the general message below is used.
    if (e.dataRanOut() && m_unit.last) {
      // The commonest broken input: a stream cut short, its last NAL unit incomplete.
      if (m_unit.type == NAL_UNIT_INVALID) {
        std::fprintf(stderr,
                     "\nERROR: the stream ends inside a NAL unit: the last NAL unit (%zu bytes at byte %lld) is "
                     "cut short inside its header.\n",
                     m_unit.size, at);
      } else {
        std::fprintf(stderr,
                     "\nERROR: the stream ends inside a NAL unit: the last NAL unit (nal_unit_type %d, "
                     "nuh_layer_id %d, %zu bytes at byte %lld) is cut short.\n",
                     m_unit.type, m_unit.layerId, m_unit.size, at);
      }
      // The line above already says "ERROR: ", so those seven characters are left out when the
      // message begins with them.
      std::fprintf(stderr, "(%s)\n", e.what() + (std::strncmp(e.what(), "ERROR: ", 7) == 0 ? 7 : 0));
      return;
    }
    std::fprintf(stderr, "\n%s\n", e.what());
    if (m_unit.type == NAL_UNIT_INVALID) {
      std::fprintf(stderr, "in the NAL unit of %zu bytes at byte %lld%s\n", m_unit.size, at,
                   m_unit.last ? ", the last of the stream" : "");
    } else {
      std::fprintf(stderr, "in the NAL unit at byte %lld (nal_unit_type %d, nuh_layer_id %d, %zu bytes%s)\n", at,
                   m_unit.type, m_unit.layerId, m_unit.size, m_unit.last ? ", the last of the stream" : "");
    }
    return;
  }
  std::fprintf(stderr, "\n%s\n", e.what());
  // A failure while finishing or writing is not tied to the unit just read, so the phase is named
  // instead of a byte position.
  std::fprintf(
      stderr, "%s\n",
      m_phase == Phase::FINISHING ? "while finishing a decoded picture" : "while writing the decoded pictures");
}

// Rescues what was complete before the failure: pictures in progress are finished or recorded as
// lost, then all lists are flushed. A second failure is caught here and ends the rescue, so
// decodeBitstream still reaches its report and cleanup.
void KelDecTop::xSaveDecodedPictures(Phase failedIn) {
  try {
    for (int i = 0; i < m_numDecoders; i++) {
      TDecTop* dec = m_decoders[i].get();
      if (!dec->hasCurPic()) continue;
      // After a failure in finishing, pictures in progress are not finished again but given up,
      // since the same step has just failed.
      if (failedIn != Phase::FINISHING && dec->canFinishCurPic()) {
        // Every slice of the picture came before the failure.
        m_phase = Phase::FINISHING;
        int poc = 0;
        TComPicList* list = nullptr;
        dec->finishPicture(poc, list);
        m_numPicturesDecoded++;
        // No more pictures of this access unit will come, so it is passed as ended. Otherwise a
        // lower layer's picture could go on waiting for the target layer's.
        xMarkPicturesForOutput(true, poc, dec->getLayerId());
      } else {
        m_lostPictures.emplace_back(dec->getLayerId(), dec->getCurPicPoc());
        dec->abandonPicture();
      }
    }
    m_phase = Phase::OUTPUT;
    if (m_camParams.isInitialized()) m_camParams.printForPoc(m_camParams.getLastPoc());
    for (int i = 0; i < m_numDecoders; i++) xWriteRemainingPictures(m_decoders[i]->getPicList(), i);
  } catch (const StreamError& again) {
    std::fprintf(stderr, "\n%s\nwhile saving the pictures decoded before the error\n", again.what());
  }
}

void KelDecTop::xReportLostPictures(Phase failedIn) {
  for (const auto& lost : m_lostPictures) {
    std::fprintf(stderr, "Picture POC %d of layer %d is incomplete: it is not written.\n", lost.second, lost.first);
  }
  // If the failing slice's layer has no entry in the lost list, its picture would go unmentioned,
  // so it gets a line of its own.
  const bool unitWasSlice = m_unit.type != NAL_UNIT_INVALID && isSliceNalUnitType(m_unit.type);
  const bool lostInItsLayer = std::any_of(m_lostPictures.begin(), m_lostPictures.end(),
                                          [&](const std::pair<int, int>& p) { return p.first == m_unit.layerId; });
  if (unitWasSlice && !lostInItsLayer && failedIn == Phase::DECODING) {
    std::fprintf(stderr, "The picture of that slice (layer %d) is not decoded.\n", m_unit.layerId);
  }
  // Counts pictures released for output, which are recorded even when no reconstruction file is
  // written.
  std::fprintf(stderr, "%zu picture(s) output: every picture decoded completely before the error.\n",
               m_writtenPictures.size());
  std::fflush(stderr);
}

// Replaces 0 by the internal bit depth, so it must run after the stream has set that depth. The
// first call fixes the values for all layers, and later calls find them nonzero and change
// nothing.
void KelDecTop::xFixOutputBitDepths() {
  if (m_pchReconFile == nullptr) return;
  if (m_outputBitDepthLuma == 0) m_outputBitDepthLuma = g_lumaBitDepth;
  if (m_outputBitDepthChroma == 0) m_outputBitDepthChroma = g_chromaBitDepth;
}

// Creates the file when the layer's first picture is written. Later calls return at once, as do
// calls for a layer without a file name.
void KelDecTop::xOpenReconFile(int decIdx) {
  if (m_pchReconFiles[decIdx] == nullptr || m_reconFileOpened[decIdx]) return;
  xFixOutputBitDepths();
  if (!m_reconWriters[decIdx]->open(m_pchReconFiles[decIdx], m_outputBitDepthLuma, m_outputBitDepthChroma)) {
    std::printf("\nfailed to write reconstructed YUV file\n");
    std::fprintf(stderr, "\ncannot create the reconstructed YUV file `%s'\n", m_pchReconFiles[decIdx]);
    std::exit(1);
  }
  m_reconFileOpened[decIdx] = true;
}

void KelDecTop::xDestroyDecoders() {
  destroyRomTables();
  for (int i = 0; i < m_numDecoders; i++) {
    if (m_reconWriters[i]) {
      m_reconWriters[i]->close();
      m_reconWriters[i].reset();
    }
    m_decoders[i]->deletePictureBuffers();
    m_decoders[i].reset();
  }
  // Released before the file is closed, because the camera parameters were set up with it. The
  // pointer is then cleared so that the destructor does not close it again.
  m_camParams.uninit();
  if (m_scaleOffsetFile != nullptr) {
    std::fclose(m_scaleOffsetFile);
    m_scaleOffsetFile = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Output

void KelDecTop::xMarkPicturesForOutput(bool newAccessUnit, int poc, int layerId) {
  // Without a VPS, or with an index beyond its output layer sets, the marks stay as they are.
  if (m_vps == nullptr) return;
  const int olsIdx = m_targetOutputLayerSetIdx;
  if (olsIdx < 0 || olsIdx >= m_vps->getNumOutputLayerSets()) return;
  std::vector<int> targetOptLayerIdList = m_vps->getTargetOptLayerIdList(olsIdx);
  // A VPS without vps_extension derives no lists: its one output layer is the base layer.
  if (targetOptLayerIdList.empty()) targetOptLayerIdList.push_back(0);

  // In this mode one output layer is wanted, and a lower layer's picture may stand in for it. With
  // target layer 2, a layer 2 picture that may be output is marked itself; if it may not be, or
  // never comes, xMarkAlternativeOutputPicture picks a replacement.
  if (m_vps->getEffectiveAltOutputLayerFlag(olsIdx)) {
    ALWAYS_ASSERT(targetOptLayerIdList.size() == 1);
    const int target = targetOptLayerIdList[0];
    TComPic* curPic = m_ivPicLists.getPic(layerId, poc);
    ALWAYS_ASSERT_TEXT(curPic != nullptr, "curPic != NULL");
    if (layerId == target) {
      if (curPic->getPicOutputFlag()) {
        curPic->setOutputMark(true);
      } else {
        xMarkAlternativeOutputPicture(target, poc);
      }
      m_altOutputMarked = true;
    } else if (layerId < target && !newAccessUnit) {
      // The target layer's picture of this access unit is still to come.
    } else if (!m_altOutputMarked) {
      xMarkAlternativeOutputPicture(target, poc);
    }
    if (newAccessUnit) m_altOutputMarked = false;
    return;
  }

  // Visits the pictures with this POC in all layers, not just the one finished last. A frame
  // already written has had its output flag cleared, so this pass does not mark it again.
  for (int i = 0; i < m_numDecoders; i++) {
    const int layer = m_decoders[i]->getLayerId();
    TComPic* pic = m_ivPicLists.getPic(layer, poc);
    if (pic == nullptr || !pic->getReconMark()) continue;
    const bool isOutputLayer =
        std::find(targetOptLayerIdList.begin(), targetOptLayerIdList.end(), layer) != targetOptLayerIdList.end();
    pic->setOutputMark(isOutputLayer && pic->getPicOutputFlag());
  }
}

// Picks the highest layer the target depends on that has an output picture at this POC. All
// candidates are unmarked on the way and only the best is marked again: if target 2 depends on 0
// and 1 and both have one, layer 1 is output and layer 0 is not.
void KelDecTop::xMarkAlternativeOutputPicture(int targetLayerId, int poc) {
  TComPic* best = nullptr;
  int bestLayer = -1;
  for (int i = 0; i < m_numDecoders; i++) {
    const int layer = m_decoders[i]->getLayerId();
    // Layer ids serve as VPS layer indices here; both must be listed in the VPS.
    if (m_vps->getLayerIdInNuh(targetLayerId) < 0 || m_vps->getLayerIdInNuh(layer) < 0) continue;
    if (!m_vps->getDependencyFlag(targetLayerId, layer)) continue;
    TComPic* pic = m_ivPicLists.getPic(layer, poc);
    if (pic == nullptr || !pic->getReconMark() || !pic->getPicOutputFlag()) continue;
    pic->setOutputMark(false);
    pic->setPicOutputFlag(false);
    if (layer > bestLayer) {
      bestLayer = layer;
      best = pic;
    }
  }
  if (best != nullptr) {
    best->setOutputMark(true);
    best->setPicOutputFlag(true);
  }
}

// Unmarks the waiting pictures, except the one whose POC came with the request, so they are never
// written. The request is cleared at the end and thus acts once. List entries with a null
// getPicSym are passed over, as in the other list walks here.
void KelDecTop::xApplyNoOutputPriorPics(int decIdx, TComPicList* list) {
  TDecTop* dec = m_decoders[decIdx].get();
  if (!dec->getNoOutputPriorPicsFlag()) return;
  for (TComPic* pic : *list) {
    if (pic->getPicSym() != nullptr && pic->getPOC() != dec->getNoOutputPriorPicsPoc()) {
      pic->setOutputMark(false);
      pic->setPicOutputFlag(false);
    }
  }
  dec->setNoOutputPriorPicsFlag(false);
}

// Adds up the conformance window and, if asked for, the default display window. Both must hold
// scaled offsets, because the sums are compared with the picture's width and height: a bottom
// offset of 8 on 1088 lines leaves 1080.
void KelDecTop::xGetCrop(const TComPic* pic, int& left, int& right, int& top, int& bottom) const {
  const CropWindow& conf = pic->getConformanceWindow();
  const CropWindow& defDisp = pic->getDefDisplayWindow();
  ALWAYS_ASSERT_TEXT(conf.getScaledFlag(), "conf .getScaledFlag()");
  ALWAYS_ASSERT(defDisp.getScaledFlag());
  left = right = top = bottom = 0;
  if (conf.getWindowEnabledFlag()) {
    left = conf.getWindowLeftOffset();
    right = conf.getWindowRightOffset();
    top = conf.getWindowTopOffset();
    bottom = conf.getWindowBottomOffset();
  }
  if (m_respectDefaultDisplayWindow && defDisp.getWindowEnabledFlag()) {
    left += defDisp.getWindowLeftOffset();
    right += defDisp.getWindowRightOffset();
    top += defDisp.getWindowTopOffset();
    bottom += defDisp.getWindowBottomOffset();
  }
  const TComPicYuv* rec = pic->getPicYuvRec();
  // The comparison is strict, so at least one column and one row remain. Offsets of 1000 and 920
  // on a width of 1920 are refused.
  ALWAYS_ASSERT_MSG(left >= 0 && right >= 0 && top >= 0 && bottom >= 0 && left + right < rec->getWidth() &&
                        top + bottom < rec->getHeight(),
                    "output window offsets %d/%d/%d/%d do not fit the %dx%d picture", left, right, top, bottom,
                    rec->getWidth(), rec->getHeight());
}

void KelDecTop::xWritePicture(int decIdx, const TComPic* pic) {
  // Recorded before the file name is looked at, so the count in the final report is right even
  // without a reconstruction file.
  m_writtenPictures.emplace_back(m_decoders[decIdx]->getLayerId(), pic->getPOC());
  if (m_pchReconFiles[decIdx] == nullptr) return;
  xOpenReconFile(decIdx);
  int left, right, top, bottom;
  xGetCrop(pic, left, right, top, bottom);
  if (!m_reconWriters[decIdx]->write(pic->getPicYuvRec(), left, right, top, bottom)) {
    std::fprintf(stderr, "\nwriting to the reconstructed YUV file `%s' failed\n", m_pchReconFiles[decIdx]);
    std::exit(1);
  }
}

// Writes two fields with one writer call. The first field's crop window serves both, so the two
// must be the same size, and its parity tells the writer which lines come first.
void KelDecTop::xWriteFieldPair(int decIdx, const TComPic* first, const TComPic* second) {
  m_writtenPictures.emplace_back(m_decoders[decIdx]->getLayerId(), first->getPOC());
  m_writtenPictures.emplace_back(m_decoders[decIdx]->getLayerId(), second->getPOC());
  if (m_pchReconFiles[decIdx] == nullptr) return;
  xOpenReconFile(decIdx);
  int left, right, top, bottom;
  xGetCrop(first, left, right, top, bottom);
  const TComPicYuv* a = first->getPicYuvRec();
  const TComPicYuv* b = second->getPicYuvRec();
  ALWAYS_ASSERT_MSG(a->getWidth() == b->getWidth() && a->getHeight() == b->getHeight(),
                    "fields of POC %d and %d differ in size", first->getPOC(), second->getPOC());
  if (!m_reconWriters[decIdx]->writeFields(a, b, left, right, top, bottom, first->isTopField())) {
    std::fprintf(stderr, "\nwriting to the reconstructed YUV file `%s' failed\n", m_pchReconFiles[decIdx]);
    std::exit(1);
  }
}

// Writes the pictures that reordering no longer has to hold back. A frame goes out when more
// pictures wait than the SPS reorder limit allows, or when the buffer holds more than the SPS
// permits.
void KelDecTop::xWriteReadyPictures(TComPicList* list, int decIdx, int tid) {
  if (list == nullptr || list->empty()) return;
  const TComSPS* sps = m_decoders[decIdx]->getActiveSps();
  if (sps == nullptr) return;
  const int numSubLayers = static_cast<int>(sps->getMaxTLayers());
  int t = m_maxTemporalLayer;
  // The SPS limits are taken for the highest sub-layer decoded. With 3 sub-layers, a setting of -1
  // or 5 gives 2, while a setting of 1 stays 1.
  if (t < 0 || t >= numSubLayers) t = numSubLayers - 1;
  t = Clip3(0, MAX_TLAYER - 1, t);
  const int maxNrSublayers = Clip3(0, MAX_TLAYER - 1, tid);
  const int numReorderPics = sps->getNumReorderPics(t);
  const int maxDecPicBuffering = static_cast<int>(sps->getMaxDecPicBuffering(t));
  int last = m_lastWrittenPoc[decIdx];

  int pending = 0, fullness = 0;
  for (const TComPic* pic : *list) {
    if (pic->getPicSym() == nullptr) continue;
    // A picture fills the buffer while it waits for output or is still referenced; only waiting
    // ones count as pending. Three waiting and two written but referenced give pending 3 and
    // fullness 5.
    if (pic->getOutputMark() && pic->getPOC() > last) {
      pending++;
      fullness++;
    } else if (pic->getSlice(0)->isReferenced()) {
      fullness++;
    }
  }

  TComPicList& pics = *list;
  // One entry decides whether the whole list is treated as fields or frames. The list is not empty
  // here, so entry 0 exists.
  const TComPic* probe = pics[pending > 2 && pics.size() > 1 ? 1 : 0];
  if (probe->getPicSym() != nullptr && probe->isField()) {
    if (pending <= 2) return;
    for (size_t k = 0; k + 1 < pics.size(); k++) {
      TComPic* first = pics[k];
      TComPic* second = pics[k + 1];
      if (first->getPicSym() == nullptr || second->getPicSym() == nullptr) continue;
      if (!first->getOutputMark() || !second->getOutputMark()) continue;
      if (pending <= first->getNumReorderPics(maxNrSublayers) || pending <= second->getNumReorderPics(maxNrSublayers))
        continue;
      const int p1 = first->getPOC(), p2 = second->getPOC();
      // A pair is an even POC and the one after it, and it must follow the last written field
      // directly. After POC 3 only 4 and 5 qualify; with nothing written yet, any such pair does.
      if (p1 % 2 != 0 || p2 != p1 + 1 || !(p1 == last + 1 || last < 0)) continue;
      xWriteFieldPair(decIdx, first, second);
      last = p2;
      for (TComPic* f : {first, second}) {
        // A field no longer used for reference gives up its reconstruction mark too. One still
        // referenced keeps it, because later pictures read it.
        if (!f->getSlice(0)->isReferenced() && f->getReconMark()) {
          f->setReconMark(false);
          f->getPicYuvRec()->setBorderExtension(false);
        }
        f->setOutputMark(false);
      }
      pending -= 2;
    }
  } else {
    for (TComPic* pic : pics) {
      if (pic->getPicSym() == nullptr) continue;
      if (!pic->getOutputMark() || pic->getPOC() <= last) continue;
      // With a reorder limit of 2 and 3 pictures waiting, one is written, and the next stays
      // unless the buffer is still too full. The walk follows list order and raises last, so a
      // lower POC further down the list would be passed over.
      if (!(pending > numReorderPics || fullness > maxDecPicBuffering)) continue;
      xWritePicture(decIdx, pic);
      last = pic->getPOC();
      const bool referenced = pic->getSlice(0)->isReferenced();
      if (!referenced && pic->getReconMark()) {
        pic->setReconMark(false);
        pic->getPicYuvRec()->setBorderExtension(false);
      }
      pic->setOutputMark(false);
      // With this flag cleared, xMarkPicturesForOutput cannot mark the written frame again when
      // another layer finishes the same POC.
      pic->setPicOutputFlag(false);
      // A referenced picture stays in the buffer after being written, so only an unreferenced one
      // lowers the fullness.
      if (!referenced) fullness--;
      pending--;
    }
  }
  m_lastWrittenPoc[decIdx] = last;
}

// Called back by the decoder to force out one picture, whatever the reorder limits say. It
// searches the whole list for the lowest waiting POC, so list order does not matter here. False
// means nothing was written: no picture waits, or the lowest one is a field without its partner.
bool KelDecTop::xBumpPicture(int decIdx) {
  TComPicList& pics = *m_decoders[decIdx]->getPicList();
  TComPic* first = nullptr;
  for (TComPic* pic : pics) {
    if (pic->getPicSym() == nullptr || !pic->getOutputMark()) continue;
    if (first == nullptr || pic->getPOC() < first->getPOC()) first = pic;
  }
  if (first == nullptr) return false;
  if (first->isField()) {
    // Fields go out in pairs (POC 2n, 2n + 1).
    TComPic* second = nullptr;
    for (TComPic* pic : pics) {
      if (pic->getPicSym() != nullptr && pic->getOutputMark() && pic->getPOC() == first->getPOC() + 1) second = pic;
    }
    if (first->getPOC() % 2 != 0 || second == nullptr) return false;
    xWriteFieldPair(decIdx, first, second);
    for (TComPic* f : {first, second}) xUnmarkWritten(f);
    m_lastWrittenPoc[decIdx] = second->getPOC();
    return true;
  }
  xWritePicture(decIdx, first);
  xUnmarkWritten(first);
  first->setPicOutputFlag(false);
  // Keeps xWriteReadyPictures in step: it now passes over pictures up to this POC.
  m_lastWrittenPoc[decIdx] = first->getPOC();
  return true;
}

// Clears the output mark after writing, and the reconstruction mark as well if no picture refers
// to this one any more. The output flag is left alone; xBumpPicture clears it itself for frames.
void KelDecTop::xUnmarkWritten(TComPic* pic) {
  if (!pic->getSlice(0)->isReferenced() && pic->getReconMark()) {
    pic->setReconMark(false);
    pic->getPicYuvRec()->setBorderExtension(false);
  }
  pic->setOutputMark(false);
}

// Writes all marked frames in list order, or all complete field pairs, without regard to the
// reorder limits. Used where no later picture may come before them: at the end of the stream, at
// an end of sequence and ahead of BLA or IDR pictures.
void KelDecTop::xWriteRemainingPictures(TComPicList* list, int decIdx) {
  if (list == nullptr || list->empty()) return;
  TComPicList& pics = *list;
  if (pics[0]->getPicSym() != nullptr && pics[0]->isField()) {
    for (size_t k = 0; k + 1 < pics.size(); k++) {
      TComPic* first = pics[k];
      TComPic* second = pics[k + 1];
      if (first->getPicSym() == nullptr || second->getPicSym() == nullptr) continue;
      if (!first->getOutputMark() || !second->getOutputMark()) continue;
      const int p1 = first->getPOC(), p2 = second->getPOC();
      // Only an even POC followed directly by its odd partner makes a pair; POC 5 and 6 do not,
      // and the walk moves on by one entry.
      if (p1 % 2 != 0 || p2 != p1 + 1) continue;
      xWriteFieldPair(decIdx, first, second);
      for (TComPic* f : {first, second}) {
        if (!f->getSlice(0)->isReferenced() && f->getReconMark()) {
          f->setReconMark(false);
          f->getPicYuvRec()->setBorderExtension(false);
        }
        f->setOutputMark(false);
      }
    }
  } else {
    for (TComPic* pic : pics) {
      if (pic->getPicSym() == nullptr || !pic->getOutputMark()) continue;
      xWritePicture(decIdx, pic);
      if (!pic->getSlice(0)->isReferenced() && pic->getReconMark()) {
        pic->setReconMark(false);
        pic->getPicYuvRec()->setBorderExtension(false);
      }
      pic->setOutputMark(false);
      pic->setPicOutputFlag(false);
    }
  }
  // POCs may start again from a low value after a flush. Keeping the old value would make
  // xWriteReadyPictures hold back the new pictures as already written.
  m_lastWrittenPoc[decIdx] = NOTHING_WRITTEN;
}

// Frees the name copies, including those xGetDecoderIndex made with new[]. Pointers are set to
// null, so a second call does nothing, and the vector keeps its length so that its indices still
// match the decoders.
void KelDecTop::releaseFileNames() {
  delete[] m_bitstreamFileName;
  m_bitstreamFileName = nullptr;
  for (char*& name : m_pchReconFiles) {
    delete[] name;
    name = nullptr;
  }
  delete[] m_pchReconFile;
  m_pchReconFile = nullptr;
  delete[] m_scaleOffsetFileName;
  m_scaleOffsetFileName = nullptr;
}
