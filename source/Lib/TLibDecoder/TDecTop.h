// Decoder of one layer (the NAL units of one nuh_layer_id): NAL dispatch, parameter-set
// activation, POC and random-access handling, picture set-up, reference picture
// management and replacement of lost reference pictures.
//
// The application creates one per nuh_layer_id on the layer's first NAL unit, wires it to
// the objects all layers share (picture lists, layer-initialised flags, camera-parameter
// collector) and feeds it the layer's NAL units one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "TLibCommon/SEI.h"
#include "TLibCommon/TComLoopFilter.h"
#include "TLibCommon/TComPicList.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComSampleAdaptiveOffset.h"
#include "TLibCommon/TComTrQuant.h"
#include "TLibDecoder/NALread.h"
#include "TLibDecoder/SEIread.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecCAVLC.h"
#include "TLibDecoder/TDecCu.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecGop.h"
#include "TLibDecoder/TDecSbac.h"
#include "TLibDecoder/TDecSlice.h"

class TComPic;
class TComSlice;
class TComSPS;
class TComIvPicLists;
class CamParamCollector;

// Pictures a layer's list may hold at most, whatever the level allows.
static const int MAX_PICTURES_PER_LAYER = 64;
// Prefix SEI messages kept for the next picture of a layer; a stream sends a few per
// access unit.
static const size_t MAX_PENDING_SEI_MESSAGES = 256;

class TDecTop {
public:
  TDecTop();
  virtual ~TDecTop();
  TDecTop(const TDecTop&) = delete;
  TDecTop& operator=(const TDecTop&) = delete;

  // Wires the work objects together.
  void init();

  void setHashCheck(int mode) { m_gopDecoder.setHashCheck(mode); }
  void setSharedPicLists(TComIvPicLists* lists) { m_sharedPicLists = lists; }
  void setLayerInitializedFlags(bool* flags) { m_layerInitializedFlags = flags; }
  void setTargetOlsIdx(int idx) { m_targetOlsIdx = idx; }
  void setCamParamCollector(CamParamCollector* c) { m_camParamCollector = c; }
  void setLayerId(int layerId) { m_layerId = layerId; }
  // Outputs the first picture in output order of the layer's pictures that wait for
  // output; false when none waits. Called when the picture buffer is full.
  void setPictureBumping(std::function<bool()> bump) { m_bumpPicture = std::move(bump); }

  // Decodes one NAL unit of this layer. True only when a slice starts a new picture: it
  // was not decoded and must be fed again once the current picture has been finished.
  bool decodeNalUnit(ParsedNalUnit& nalu, int& skipFrames, int lastWrittenPoc, bool newLayer, bool& sliceSkipped);
  // Finishes the picture in progress; gives its POC and the layer's picture list.
  void finishPicture(int& poc, TComPicList*& picList);
  // Frees every picture of the list (teardown).
  void deletePictureBuffers();

  TComPicList* getPicList() { return &m_picList; }
  const TComSPS* getActiveSps() const;
  bool getNoOutputPriorPicsFlag() const { return m_hasNoOutputPriorPics; }
  void setNoOutputPriorPicsFlag(bool b) { m_hasNoOutputPriorPics = b; }
  int getNoOutputPriorPicsPoc() const { return m_noOutputPriorPicsPoc; }
  // A picture has been started and not yet finished.
  bool hasCurPic() const { return m_curPic != nullptr && m_picInProgress; }
  // The picture in progress or, after finishPicture, the picture last finished (null before
  // the first picture and once its buffer is freed).
  const TComPic* getLastPic() const { return m_curPic; }
  // The picture in progress has every CTU decoded and no later slice has begun to change
  // it.
  bool isCurPicComplete() const;
  // Complete, and the coding state in force is its own: it can be finished although the
  // stream broke off after it.
  bool canFinishCurPic() const;
  // CTUs of the picture in progress decoded so far, and the CTUs of the picture.
  uint32_t getCurPicDecodedCtus() const { return m_curPicDecodedCtus; }
  uint32_t getCurPicNumCtus() const;
  // POC of the picture in progress (of its first slice).
  int getCurPicPoc() const { return m_curPicPoc; }
  // Gives up the picture in progress, whose decoding was interrupted: it is neither
  // finished nor output, and its buffer is free for reuse.
  void abandonPicture();
  int getPilotPoc() const;
  int getLayerId() const { return m_layerId; }
  bool getIsDepth() const { return m_isDepth; }
  int getRandomAccessPoc() const { return m_randomAccessPoc; }
  // Prefix SEI messages waiting for the next picture of the layer.
  size_t getNumPendingSeiMessages() const { return m_pendingSeiMessages.size(); }

private:
  bool xHandleSliceNal(ParsedNalUnit& nalu, int& skipFrames, int lastWrittenPoc, bool newLayer, bool& sliceSkipped);
  // Steps of a slice NAL unit, in the order xHandleSliceNal takes them.
  void xParseSliceHeader(ParsedNalUnit& nalu);
  void xSetSliceIdentity(TComSlice* pilot, int nalUnitType);
  void xHandleIrapPicture(TComSlice* pilot, int nalUnitType);
  void xApplyPocDecrement(const TComSlice* pilot);
  void xUpdateTmvpAvailability(TComSlice* pilot);
  void xReplaceLostPictures(const TComSlice* pilot);
  void xStartPicture(TComSlice* pilot);
  TComSlice* xBindSliceToPicture(const ParsedNalUnit& nalu, bool startsSlice);
  void xSetUpReferenceLists(TComSlice* pcSlice, int layerId);
  void xSetScalingLists(TComSlice* pcSlice);
  void xDecodeSliceData(ParsedNalUnit& nalu, TComSlice* pcSlice);
  void xActivateSliceParameterSets();
  TComPic* xGetNewPictureBuffer(const TComSlice& slice);
  // A picture of the list that is neither waiting for output nor needed for reference
  // (made ready for reuse), or null.
  TComPic* xFindFreePicture();
  TComPic* xAppendPicture();
  bool xSkipForRandomAccess(int& skipFrames);
  void xCreateLostPicture(int lostPoc);
  void xDecodeVps();
  void xDecodeSps();
  void xDecodePps();
  void xReleaseReplacedSetsBetweenPictures();
  void xDecodeSei(ParsedNalUnit& nalu);
  // Appends the messages of one prefix SEI NAL unit to the pending list (up to its bound).
  void xKeepPendingSei(SEIMessages& parsed);
  // Empties the pending list.
  void xDropPendingSei();
  void xHandleEndOfSequence();
  // Keeps the parameter sets of the slice being decoded alive as long as the picture.
  void xHoldParameterSets(const TComPic* pic);
  // Deletes every picture of the list (start of a new coded video sequence).
  void xEmptyPictureBuffer();

  // Work objects. The prediction engine, slice decoder, CU decoder, entropy frame, loop
  // filter and SAO are added here together with the slice-data decoding.
  TComPrediction m_prediction;
  TComTrQuant m_trQuant;
  TDecGop m_gopDecoder;
  TDecSlice m_sliceDecoder;
  TDecCu m_cuDecoder;
  TDecEntropy m_entropyDecoder;
  TComLoopFilter m_loopFilter;
  TComSampleAdaptiveOffset m_sao;
  TDecCavlc m_cavlcDecoder;
  TDecSbac m_sbacDecoder;
  TDecBinCABAC m_binCabac;
  SEIReader m_seiReader;

  int m_dpbCapacity = 0;
  std::function<bool()> m_bumpPicture;
  int m_lastIrapType = NAL_UNIT_INVALID;
  int m_lastIrapPoc = 0;
  int m_randomAccessPoc = INT32_MAX;
  TComPicList m_picList;  // owned pictures
  bool* m_layerInitializedFlags = nullptr;
  int m_targetOlsIdx = -1;
  std::unique_ptr<TComSlice> m_slicePilot;
  SEIMessages m_pendingSeiMessages;
  const SEIActiveParameterSets* m_firstPendingAps = nullptr;  // the first such message of the list, or null
  bool m_pendingSeiOverflowWarned = false;
  TComPic* m_curPic = nullptr;
  bool m_picInProgress = false;
  int m_curPicPoc = 0;
  // CTUs (in tile scan) of the picture in progress covered without a gap by its slice
  // segments decoded so far (a gap stops the count), and whether a slice of it is being
  // handled right now.
  uint32_t m_curPicDecodedCtus = 0;
  bool m_curPicHasGap = false;
  bool m_curPicSliceInHand = false;
  uint32_t m_uiSliceIdx = 0;
  int m_lastSlicePoc = INT32_MAX;
  bool m_isFirstSliceOfPicture = true;
  bool m_isFirstSliceOfSequence = true;
  bool m_lastSliceSkipped = false;
  int m_lastSkippedPoc = 0;
  bool m_isFirstSliceOfBitstream = true;
  int m_noOutputPriorPicsPoc = -1;
  bool m_hasNoOutputPriorPics = false;
  bool m_lastCraNoRaslOutput = false;
  bool m_isLastNALWasEos = false;
  // Set by an end of sequence of the base layer: the next base-layer IRAP picture has
  // NoClrasOutputFlag 1 and clears every layer-initialised flag (H.265 F.8.1.3).
  bool m_noClrasOutputPending = false;
  int m_layerId = 0;
  int m_viewId = 0;
  int m_viewIndex = 0;
  bool m_isDepth = false;
  TComIvPicLists* m_sharedPicLists = nullptr;
  CamParamCollector* m_camParamCollector = nullptr;
  std::vector<TComPic*> m_interLayerRefSet0;
  std::vector<TComPic*> m_interLayerRefSet1;

  // Parameter sets in use by each picture of the list. The store keeps a replaced set
  // alive only while someone holds it; the pictures' slices point to their sets.
  std::map<const TComPic*, std::vector<std::shared_ptr<const void>>> m_heldParameterSets;
  std::shared_ptr<const void> m_activeVps, m_activeSps, m_activePps;
};
