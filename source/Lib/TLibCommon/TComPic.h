// One decoded picture of one layer: CTU map, reconstruction planes, marks, windows,
// SEI messages, layer identity and the per-slice 3D candidate tables.
#pragma once

#include <cstdint>
#include <memory>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/CropWindow.h"
#include "TLibCommon/SEI.h"
#include "TLibCommon/TComPicList.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComSlice.h"

class TComPic {
public:
  TComPic();
  virtual ~TComPic();
  TComPic(const TComPic&) = delete;
  TComPic& operator=(const TComPic&) = delete;

  // Builds the CTU map and the reconstruction planes for the coding state in force
  // (g_uiMaxCUWidth, g_uiMaxCUHeight, g_uiMaxCUDepth).
  void create(int width, int height, const CropWindow& conformanceWindow, const CropWindow& defaultDisplayWindow,
              const int numReorderPics[MAX_TLAYER]);
  virtual void destroy();

  int getTLayer() const { return m_tLayer; }
  void setTLayer(int t) { m_tLayer = t; }
  bool getIsLongTerm() const { return m_isLongTerm; }
  void setIsLongTerm(bool b) { m_isLongTerm = b; }
  bool getUsedByCurr() const { return m_usedByCurr; }
  void setUsedByCurr(bool b) { m_usedByCurr = b; }

  TComPicSym* getPicSym() { return m_picSym.get(); }
  const TComPicSym* getPicSym() const { return m_picSym.get(); }
  TComSlice* getSlice(int i) const { return m_picSym->getSlice(static_cast<uint32_t>(i)); }
  TComSlice* getCurrSlice() const { return getSlice(static_cast<int>(m_currSliceIdx)); }
  int getPOC() const { return getCurrSlice()->getPOC(); }
  uint32_t getCurrSliceIdx() const { return m_currSliceIdx; }
  void setCurrSliceIdx(uint32_t i) { m_currSliceIdx = i; }
  uint32_t getNumAllocatedSlice() const { return m_picSym->getNumAllocatedSlice(); }
  void allocateNewSlice() { m_picSym->addSlice(); }
  void releaseExtraSlices() { m_picSym->releaseExtraSlices(); }
  TComDataCU* getCtu(uint32_t ctuRsAddr) const { return m_picSym->getCtu(ctuRsAddr); }
  // Thins every CTU's motion and prediction modes to (4 / scale) x 4 luma blocks.
  void compressMotion(int scale);
  // Clears the CTU stores of a reused picture that no slice attached (the stores that
  // were attached were cleared then); picture finishing runs it before the loop filters.
  void resetUndecodedCtus();
  // Sets the samples of every CTU that no slice attached to the middle of the sample
  // range, so that a picture with a lost slice reads the same in every run.
  void fillUndecodedCtus(int bitDepthY, int bitDepthC);
  uint32_t getNumPartitionsInCtu() const { return m_picSym->getNumPartitionsInCtu(); }

  TComPicYuv* getPicYuvOrg() const { return m_picYuvOrg.get(); }
  TComPicYuv* getPicYuvRec() const { return m_picYuvRec.get(); }

  bool getReconMark() const { return m_reconMark; }
  void setReconMark(bool b) { m_reconMark = b; }
  bool getOutputMark() const { return m_outputMark; }
  void setOutputMark(bool b) { m_outputMark = b; }
  bool getPicOutputFlag() const { return m_picOutputFlag; }
  void setPicOutputFlag(bool b) { m_picOutputFlag = b; }
  int getNumReorderPics(int tLayer) const {
    ALWAYS_ASSERT(tLayer >= 0 && tLayer < MAX_TLAYER);
    return m_numReorderPics[tLayer];
  }
  bool isTopField() const { return m_isTopField; }
  void setTopField(bool b) { m_isTopField = b; }
  bool isField() const { return m_isField; }
  void setField(bool b) { m_isField = b; }
  const CropWindow& getConformanceWindow() const { return m_conformanceWindow; }
  const CropWindow& getDefDisplayWindow() const { return m_defaultDisplayWindow; }

  // SEI messages attached to the picture (owned; deleted by destroy).
  SEIMessages& getSEIs() { return m_seiMessages; }

  int getLayerId() const { return m_layerId; }
  void setLayerId(int id) { m_layerId = id; }
  int getViewId() const { return m_viewId; }
  void setViewId(int v) { m_viewId = v; }
  int getViewIndex() const { return m_viewIndex; }
  void setViewIndex(int v) { m_viewIndex = v; }
  bool getIsDepth() const { return m_isDepth; }
  void setIsDepth(bool b) { m_isDepth = b; }

  // True when the candidate CTU lies in the slice and tile of CTU ctuRsAddr, not before
  // the slice's first CTU (SAO merge candidates).
  bool getSaoMergeAvailability(uint32_t ctuRsAddr, uint32_t candRsAddr) const;

  // Temporal disparity-candidate pictures and their inter-view reference marks.
  int getNumDisparityCandPics() const { return m_numDdvCandPics; }
  void setNumDisparityCandPics(int n) { m_numDdvCandPics = n; }
  int getDisparityCandRefIdx() const { return m_ddvRefIdx; }
  void setDisparityCandRefIdx(int i) { m_ddvRefIdx = i; }
  int getDisparityCandRefList() const { return m_ddvRefList; }
  void setDisparityCandRefList(int l) { m_ddvRefList = l; }
  bool isTemporalIvRef(int cand, int list, int refIdx) const {
    ALWAYS_ASSERT(cand >= 0 && cand < 2 && list >= 0 && list < 2 && refIdx >= 0 && refIdx < MAX_NUM_REF);
    return m_temporalIvRef[cand][list][refIdx];
  }
  void setTemporalIvRef(int cand, int list, int refIdx, bool b) {
    ALWAYS_ASSERT(cand >= 0 && cand < 2 && list >= 0 && list < 2 && refIdx >= 0 && refIdx < MAX_NUM_REF);
    m_temporalIvRef[cand][list][refIdx] = b;
  }
  int getTextureRefIdx(int list, int refIdx) const {
    ALWAYS_ASSERT(list >= 0 && list < 2 && refIdx >= 0 && refIdx < MAX_NUM_REF);
    return m_textureRefIdx[list][refIdx];
  }
  void setTextureRefIdx(int list, int refIdx, int v) {
    ALWAYS_ASSERT(list >= 0 && list < 2 && refIdx >= 0 && refIdx < MAX_NUM_REF);
    m_textureRefIdx[list][refIdx] = v;
  }
  // Per-slice 3D set-up from the current slice (TComPicDisparity.cpp): the temporal
  // disparity-candidate pictures besides the collocated one at POC colPoc (returns their
  // number, 0 to 2, and stores the second one's list and index), the inter-view
  // references of the candidates' motion, and the texture-to-depth reference index map.
  int selectDisparityCandidatePictures(int colPoc);
  void markTemporalIvRefs();
  void mapTextureRefIdx();

private:
  int m_tLayer = 0;
  bool m_isLongTerm = false;
  bool m_usedByCurr = false;
  std::unique_ptr<TComPicSym> m_picSym;
  std::unique_ptr<TComPicYuv> m_picYuvOrg;  // never created by the decoder
  std::unique_ptr<TComPicYuv> m_picYuvRec;
  bool m_reconMark = false;
  bool m_outputMark = false;
  bool m_picOutputFlag = false;
  uint32_t m_currSliceIdx = 0;
  int m_numReorderPics[MAX_TLAYER] = {};
  bool m_isTopField = false;
  bool m_isField = false;
  CropWindow m_conformanceWindow;
  CropWindow m_defaultDisplayWindow;
  SEIMessages m_seiMessages;
  int m_layerId = 0;
  int m_viewId = 0;
  int m_viewIndex = 0;
  bool m_isDepth = false;
  int m_ddvRefIdx = 0;
  int m_ddvRefList = 0;
  int m_numDdvCandPics = 0;
  bool m_temporalIvRef[2][2][MAX_NUM_REF] = {};
  int m_textureRefIdx[2][MAX_NUM_REF] = {};
};
