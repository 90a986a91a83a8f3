// The decoder program's run: reads the bitstream NAL unit by NAL unit, runs one layer
// decoder per nuh_layer_id, finds picture and access-unit boundaries, selects the output
// layers and writes their pictures in output order, one YUV file per layer.
#pragma once

#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KelDecCfg.h"
#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPicList.h"
#include "TLibCommon/TypeDef.h"
#include "TLibDecoder/CamParamCollector.h"

class ByteStreamReader;
class StreamError;
class TDecTop;
class TVideoIOYuv;
struct ParsedNalUnit;
class TComVPS;
class TComPic;

class KelDecTop : public KelDecCfg {
public:
  KelDecTop();
  ~KelDecTop() override;

  // The whole decoding run over the bitstream named on the command line. Returns the exit
  // status: 0, or FATAL_EXIT_STATUS when the stream breaks the standard, uses what is not
  // supported or is cut short; the pictures decoded before such an error are written.
  int decodeBitstream();
  // Frees every file name held by the settings.
  void releaseFileNames();

  // Puts suffix before the last '.' of the file name part of base (after the last
  // directory separator), or at its end when that part has no '.'.
  static std::string insertFileNameSuffix(const std::string& base, const std::string& suffix);

protected:
  // (nuh_layer_id, POC) of every picture given to the writers, in output order; kept
  // whether or not a reconstruction file is named.
  std::vector<std::pair<int, int>> m_writtenPictures;
  // The most pictures each layer (by nuh_layer_id) held at once.
  std::map<int, size_t> m_peakPictureCount;
  // Called with every picture the decode loop finishes (loop filters applied; not those saved
  // after a failed check), before any picture is written; the picture and those it
  // references are intact during the call.
  virtual void xPictureDecoded(const TComPic& pic) { (void)pic; }

private:
  // What the run is doing, for the report of a failed check.
  enum class Phase { READING, DECODING, FINISHING, OUTPUT };
  // The NAL unit in hand.
  struct UnitInfo {
    std::streampos location = 0;  // file position after its start code
    size_t size = 0;              // bytes, emulation prevention included
    int type = NAL_UNIT_INVALID;  // until its header has been read
    int layerId = -1;
    bool last = false;  // the last NAL unit of the file
  };
  // The decode loop's state across NAL units.
  struct LoopState {
    int layerCur = 0;          // nuh_layer_id of the VCL unit that began the picture in progress
    int pocCur = -INT_MAX;     // POC of the picture in progress
    int pocLast = -INT_MAX;    // POC of the picture last finished
    int layerLast = -INT_MAX;  // nuh_layer_id of that picture
    int decCur = 0;            // decoder of the picture in progress
    int decLast = 0;           // decoder of the picture last finished
    bool noVclTaken = true;
    bool previousWasEos = false;
    int pocOut = -1;  // POC and list returned by the last finishPicture
    TComPicList* listOut = nullptr;
    int decOut = 0;  // decoder of listOut
    std::streampos lastBoundaryLocation = -1;
  };
  // What handling one NAL unit gave.
  struct UnitResult {
    bool dropped = true;
    bool boundary = false, newPicture = false, newAccessUnit = false, skipped = false;
    int unitDec = -1;  // decoder of the unit
  };

  // False, after a message, when the bitstream is a directory, an empty file or a file that
  // does not begin like an Annex B byte stream.
  bool xIsByteStreamFile(std::ifstream& bitstreamFile) const;
  void xDecodeLoop(std::ifstream& bitstreamFile, ByteStreamReader& bytestream);
  bool xIsDropped(const ParsedNalUnit& nalu) const;
  void xDecodeUnit(ParsedNalUnit& nalu, std::streampos location, bool fileEnded, UnitResult& r);
  void xFinishAndOutput(const UnitResult& r, int nalType, int tid, bool fileEnded);
  // After a failed check: its report, with where it happened; the pictures decoded
  // completely before it (a picture in progress whose slices all came is finished) are
  // written; the incomplete ones are named.
  void xReportStreamError(const StreamError& e);
  void xSaveDecodedPictures(Phase failedIn);
  void xReportLostPictures(Phase failedIn);
  // At the end of the stream: the picture in progress of the decoder lacks slices.
  void xGiveUpPictureAtEnd(int decIdx);

  int xGetDecoderIndex(int layerId);
  void xDestroyDecoders();
  void xHandleVps();

  void xMarkPicturesForOutput(bool newAccessUnit, int poc, int layerId);
  void xMarkAlternativeOutputPicture(int targetLayerId, int poc);
  void xApplyNoOutputPriorPics(int decIdx, TComPicList* list);
  void xWriteReadyPictures(TComPicList* list, int decIdx, int tid);
  void xWriteRemainingPictures(TComPicList* list, int decIdx);
  // Writes the first picture in output order (a field pair for fields) waiting in the
  // layer's full picture buffer (H.265 C.5.2.2 "bumping"); false when none waits.
  bool xBumpPicture(int decIdx);
  // After writing: the picture no longer waits for output and, when it is no reference
  // picture either, its buffer is free.
  void xUnmarkWritten(TComPic* pic);
  void xWritePicture(int decIdx, const TComPic* pic);
  void xWriteFieldPair(int decIdx, const TComPic* first, const TComPic* second);
  // The crop of a picture for writing: conformance window, with -w also the default
  // display window; ends the run when it does not fit the picture.
  void xGetCrop(const TComPic* pic, int& left, int& right, int& top, int& bottom) const;
  void xOpenReconFile(int decIdx);
  // An output bit depth of 0 becomes the internal bit depth in force (once, for every
  // layer's file).
  void xFixOutputBitDepths();
  // The run decoded no picture: why, on standard error.
  void xReportNothingDecoded() const;

  std::unique_ptr<TDecTop> m_decoders[MAX_NUM_LAYERS];
  std::unique_ptr<TVideoIOYuv> m_reconWriters[MAX_NUM_LAYERS];
  int m_layerIdToDecIdx[MAX_NUM_LAYERS];
  int m_numDecoders = 0;
  TComIvPicLists m_ivPicLists;
  bool m_layerInitialized[MAX_NUM_LAYERS] = {};
  const TComVPS* m_vps = nullptr;  // VPS id 0 at the last VPS NAL unit (not owned)
  int m_lastWrittenPoc[MAX_NUM_LAYERS];
  bool m_reconFileOpened[MAX_NUM_LAYERS] = {};
  bool m_altOutputMarked = false;
  std::FILE* m_scaleOffsetFile = nullptr;  // the camera table file, or null
  CamParamCollector m_camParams;

  Phase m_phase = Phase::READING;
  UnitInfo m_unit;
  LoopState m_loop;
  std::vector<std::pair<int, int>> m_lostPictures;  // (nuh_layer_id, POC) given up after an error
  // Slice NAL units: handed to a decoder, dropped by the layer and sub-layer selection,
  // skipped by a decoder (random access, SkipFrames).
  struct SliceCounts {
    long taken = 0, dropped = 0, skipped = 0;
  } m_sliceCounts;
  long m_numPicturesDecoded = 0;
  int m_initialSkipFrames = 0;
};
