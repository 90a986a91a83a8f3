// The decoder program's run: reads the bitstream NAL unit by NAL unit, runs one layer
// decoder per nuh_layer_id, finds picture and access-unit boundaries, selects the output
// layers and writes their pictures in output order, one YUV file per layer.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KelDecCfg.h"
#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPicList.h"
#include "TLibDecoder/CamParamCollector.h"

class TDecTop;
class TVideoIOYuv;
class TComVPS;
class TComPic;

class KelDecTop : public KelDecCfg {
public:
  KelDecTop();
  ~KelDecTop() override;

  // The whole decoding run over the bitstream named on the command line.
  void decodeBitstream();
  // Frees every file name held by the settings.
  void releaseFileNames();

  // Puts suffix before the last '.' of the file name part of base (after the last
  // directory separator), or at its end when that part has no '.'.
  static std::string insertFileNameSuffix(const std::string& base, const std::string& suffix);

protected:
  // (nuh_layer_id, POC) of every picture given to the writers, in output order; kept
  // whether or not a reconstruction file is named.
  std::vector<std::pair<int, int>> m_writtenPictures;

private:
  int xGetDecoderIndex(int layerId);
  void xDestroyDecoders();
  void xHandleVps();

  void xMarkPicturesForOutput(bool newAccessUnit, int poc, int layerId);
  void xMarkAlternativeOutputPicture(int targetLayerId, int poc);
  void xApplyNoOutputPriorPics(int decIdx, TComPicList* list);
  void xWriteReadyPictures(TComPicList* list, int decIdx, int tid);
  void xWriteRemainingPictures(TComPicList* list, int decIdx);
  void xWritePicture(int decIdx, const TComPic* pic);
  void xWriteFieldPair(int decIdx, const TComPic* first, const TComPic* second);
  // The crop of a picture for writing: conformance window, with -w also the default
  // display window; ends the run when it does not fit the picture.
  void xGetCrop(const TComPic* pic, int& left, int& right, int& top, int& bottom) const;
  void xOpenReconFile(int decIdx);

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
};
