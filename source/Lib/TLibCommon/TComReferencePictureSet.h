// Reference picture set (H.265 7.4.8): the pictures of the same layer, by POC
// difference, that the current picture or later pictures may reference.
#pragma once

#include "TLibCommon/CommonDef.h"

// Capacity of every per-picture array of a reference picture set. The readers refuse
// sets that would hold more.
static const int MAX_NUM_REF_PICS = 16;

class TComReferencePictureSet {
public:
  TComReferencePictureSet() = default;
  virtual ~TComReferencePictureSet() = default;

  int getNumberOfPictures() const { return m_numberOfPictures; }
  void setNumberOfPictures(int n) { m_numberOfPictures = n; }
  int getNumberOfNegativePictures() const { return m_numberOfNegativePictures; }
  void setNumberOfNegativePictures(int n) { m_numberOfNegativePictures = n; }
  int getNumberOfPositivePictures() const { return m_numberOfPositivePictures; }
  void setNumberOfPositivePictures(int n) { m_numberOfPositivePictures = n; }
  int getNumberOfLongtermPictures() const { return m_numberOfLongtermPictures; }
  void setNumberOfLongtermPictures(int n) { m_numberOfLongtermPictures = n; }

  // Entry accessors; an index outside the capacity ends the run.
  int getDeltaPOC(int i) const { return m_deltaPOC[checkedIdx(i)]; }
  void setDeltaPOC(int i, int d) { m_deltaPOC[checkedIdx(i)] = d; }
  int getPOC(int i) const { return m_POC[checkedIdx(i)]; }
  void setPOC(int i, int poc) { m_POC[checkedIdx(i)] = poc; }
  bool getUsed(int i) const { return m_used[checkedIdx(i)]; }
  void setUsed(int i, bool used) { m_used[checkedIdx(i)] = used; }
  bool getCheckLTMSBPresent(int i) const { return m_checkLtMsb[checkedIdx(i)]; }
  void setCheckLTMSBPresent(int i, bool b) { m_checkLtMsb[checkedIdx(i)] = b; }

  bool getInterRPSPrediction() const { return m_interRPSPrediction; }
  void setInterRPSPrediction(bool b) { m_interRPSPrediction = b; }
  int getDeltaRIdxMinus1() const { return m_deltaRIdxMinus1; }
  void setDeltaRIdxMinus1(int v) { m_deltaRIdxMinus1 = v; }
  int getDeltaRPS() const { return m_deltaRPS; }
  void setDeltaRPS(int v) { m_deltaRPS = v; }
  int getNumRefIdc() const { return m_numRefIdc; }
  void setNumRefIdc(int n) { m_numRefIdc = n; }
  int getRefIdc(int i) const {
    ALWAYS_ASSERT(i >= 0 && i <= MAX_NUM_REF_PICS);
    return m_refIdc[i];
  }
  void setRefIdc(int i, int v) {
    ALWAYS_ASSERT(i >= 0 && i <= MAX_NUM_REF_PICS);
    m_refIdc[i] = v;
  }

  // Sorts all entries by delta POC ascending (used flags travel with them), then
  // reverses the negative entries so that they run from the nearest to the farthest.
  void orderDeltaPocs();

  // The picture count must be >= 0 and, for nuh_layer_id 0, at most the limit
  // (max decoded-picture buffering of the highest sub-layer minus 1).
  void assertPictureCount(int layerId, int spsMaxDecPicBufferingMinus1) const;

  // Makes the set empty (no pictures, no prediction).
  void clear() { *this = TComReferencePictureSet(); }

private:
  static int checkedIdx(int i) {
    ALWAYS_ASSERT(i >= 0 && i < MAX_NUM_REF_PICS);
    return i;
  }

  int m_numberOfPictures = 0;
  int m_numberOfNegativePictures = 0;
  int m_numberOfPositivePictures = 0;
  int m_numberOfLongtermPictures = 0;
  int m_deltaPOC[MAX_NUM_REF_PICS] = {};
  int m_POC[MAX_NUM_REF_PICS] = {};
  bool m_used[MAX_NUM_REF_PICS] = {};
  bool m_interRPSPrediction = false;
  int m_deltaRIdxMinus1 = 0;
  int m_deltaRPS = 0;
  int m_numRefIdc = 0;
  int m_refIdc[MAX_NUM_REF_PICS + 1] = {};
  bool m_checkLtMsb[MAX_NUM_REF_PICS] = {};
};
