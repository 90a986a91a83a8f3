// VUI of the VPS extension (vps_vui(), H.265 F.7.3.2.1.4).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComVideoSignalInfo.h"
#include "TLibCommon/TComVpsTable.h"
#include "TLibCommon/TComVpsVuiBspHrd.h"

// Stores the syntax elements of the VPS VUI for a parser to fill and other code to query. Rates
// are kept per layer set and sub-layer, the tile, wavefront and offset data in fixed arrays per
// layer, and the video signal infos and HRD parameters as owned objects. Setters do not check one
// element against another, so a present flag and the data it announces must be kept consistent by
// the caller. The one order that matters is to set the video signal info count before storing the
// infos.
class TComVPSVUI {
public:
  // Number of layer sets for which the constructor creates each of the six rate tables.
  static constexpr int MAX_LAYER_SETS = 1024;
  // video_signal_info() structures: 16 through the 4-bit count, one per layer (up to 63)
  // when the count is inferred.
  static constexpr int MAX_VIDEO_SIGNAL_INFOS = MAX_NUM_LAYERS;

  TComVPSVUI();
  ~TComVPSVUI();
  // Deleting the copy operations also leaves the class without move operations, so an object stays
  // where it was created and is passed by pointer or reference.
  TComVPSVUI(const TComVPSVUI&) = delete;
  TComVPSVUI& operator=(const TComVPSVUI&) = delete;

  bool getCrossLayerPicTypeAlignedFlag() const { return m_crossLayerPicTypeAlignedFlag; }
  void setCrossLayerPicTypeAlignedFlag(bool v) { m_crossLayerPicTypeAlignedFlag = v; }
  bool getCrossLayerIrapAlignedFlag() const { return m_crossLayerIrapAlignedFlag; }
  void setCrossLayerIrapAlignedFlag(bool v) { m_crossLayerIrapAlignedFlag = v; }
  bool getAllLayersIdrAlignedFlag() const { return m_allLayersIdrAlignedFlag; }
  void setAllLayersIdrAlignedFlag(bool v) { m_allLayersIdrAlignedFlag = v; }
  bool getBitRatePresentVpsFlag() const { return m_bitRatePresentVpsFlag; }
  void setBitRatePresentVpsFlag(bool v) { m_bitRatePresentVpsFlag = v; }
  bool getPicRatePresentVpsFlag() const { return m_picRatePresentVpsFlag; }
  void setPicRatePresentVpsFlag(bool v) { m_picRatePresentVpsFlag = v; }

  // [layer set][sub-layer]
  bool getBitRatePresentFlag(int i, int j) const { return m_bitRatePresentFlag.get(i, j); }
  void setBitRatePresentFlag(int i, int j, bool v) { m_bitRatePresentFlag.set(i, j, v); }
  bool getPicRatePresentFlag(int i, int j) const { return m_picRatePresentFlag.get(i, j); }
  void setPicRatePresentFlag(int i, int j, bool v) { m_picRatePresentFlag.set(i, j, v); }
  // Reads -1 until a value is set, as do the maximum bit rate and both picture rate values, so an
  // entry never written can be told from a coded 0.
  int getAvgBitRate(int i, int j) const { return m_avgBitRate.get(i, j); }
  void setAvgBitRate(int i, int j, int v) { m_avgBitRate.set(i, j, v); }
  int getMaxBitRate(int i, int j) const { return m_maxBitRate.get(i, j); }
  void setMaxBitRate(int i, int j, int v) { m_maxBitRate.set(i, j, v); }
  int getConstantPicRateIdc(int i, int j) const { return m_constantPicRateIdc.get(i, j); }
  void setConstantPicRateIdc(int i, int j, int v) { m_constantPicRateIdc.set(i, j, v); }
  int getAvgPicRate(int i, int j) const { return m_avgPicRate.get(i, j); }
  void setAvgPicRate(int i, int j, int v) { m_avgPicRate.set(i, j, v); }

  bool getVideoSignalInfoIdxPresentFlag() const { return m_videoSignalInfoIdxPresentFlag; }
  void setVideoSignalInfoIdxPresentFlag(bool v) { m_videoSignalInfoIdxPresentFlag = v; }
  // Starts at 0 while the list is still empty. Even for a single info the setter has to be called
  // with 0 to create its slot.
  int getVpsNumVideoSignalInfoMinus1() const { return m_vpsNumVideoSignalInfoMinus1; }
  // Also sizes the list of video signal infos (all empty) for the count.
  void setVpsNumVideoSignalInfoMinus1(int v);
  // Null for an index beyond the count (or an entry not yet read).
  const TComVideoSignalInfo* getVideoSignalInfo(int i) const;
  // The object stays owned by this class; the pointer is valid until the count is set again or the
  // VUI is destroyed.
  TComVideoSignalInfo* getVideoSignalInfo(int i);
  // i must lie within the count and the slot must be empty.
  void setVideoSignalInfo(int i, std::unique_ptr<TComVideoSignalInfo> info);
  // at() throws std::out_of_range for a bad layer index, unlike the asserts of the video signal
  // info functions. A negative i is caught as well, since it converts to a huge unsigned value.
  int getVpsVideoSignalInfoIdx(int i) const { return m_vpsVideoSignalInfoIdx.at(i); }
  // v is stored without comparing it with the count; getVideoSignalInfo returns null if it later
  // turns out to lie beyond the list.
  void setVpsVideoSignalInfoIdx(int i, int v) { m_vpsVideoSignalInfoIdx.at(i) = v; }

  bool getTilesNotInUseFlag() const { return m_tilesNotInUseFlag; }
  void setTilesNotInUseFlag(bool v) { m_tilesNotInUseFlag = v; }
  bool getTilesInUseFlag(int i) const { return m_tilesInUseFlag.at(i); }
  void setTilesInUseFlag(int i, bool v) { m_tilesInUseFlag.at(i) = v; }
  bool getLoopFilterNotAcrossTilesFlag(int i) const { return m_loopFilterNotAcrossTilesFlag.at(i); }
  void setLoopFilterNotAcrossTilesFlag(int i, bool v) { m_loopFilterNotAcrossTilesFlag.at(i) = v; }
  // [layer index][index among the layer's direct reference layers]
  bool getTileBoundariesAlignedFlag(int i, int j) const { return m_tileBoundariesAlignedFlag.at(i).at(j); }
  // Both indices are bounded by MAX_NUM_LAYERS only; whether layer i really has a j-th direct
  // reference layer is not checked.
  void setTileBoundariesAlignedFlag(int i, int j, bool v) { m_tileBoundariesAlignedFlag.at(i).at(j) = v; }
  bool getWppNotInUseFlag() const { return m_wppNotInUseFlag; }
  void setWppNotInUseFlag(bool v) { m_wppNotInUseFlag = v; }
  bool getWppInUseFlag(int i) const { return m_wppInUseFlag.at(i); }
  void setWppInUseFlag(int i, bool v) { m_wppInUseFlag.at(i) = v; }

  bool getSingleLayerForNonIrapFlag() const { return m_singleLayerForNonIrapFlag; }
  void setSingleLayerForNonIrapFlag(bool v) { m_singleLayerForNonIrapFlag = v; }
  bool getHigherLayerIrapSkipFlag() const { return m_higherLayerIrapSkipFlag; }
  void setHigherLayerIrapSkipFlag(bool v) { m_higherLayerIrapSkipFlag = v; }
  bool getIlpRestrictedRefLayersFlag() const { return m_ilpRestrictedRefLayersFlag; }
  void setIlpRestrictedRefLayersFlag(bool v) { m_ilpRestrictedRefLayersFlag = v; }
  // Reads 0 if never set, whereas the horizontal CTU offset below reads -1.
  int getMinSpatialSegmentOffsetPlus1(int i, int j) const { return m_minSpatialSegmentOffsetPlus1.at(i).at(j); }
  void setMinSpatialSegmentOffsetPlus1(int i, int j, int v) { m_minSpatialSegmentOffsetPlus1.at(i).at(j) = v; }
  bool getCtuBasedOffsetEnabledFlag(int i, int j) const { return m_ctuBasedOffsetEnabledFlag.at(i).at(j); }
  void setCtuBasedOffsetEnabledFlag(int i, int j, bool v) { m_ctuBasedOffsetEnabledFlag.at(i).at(j) = v; }
  int getMinHorizontalCtuOffsetPlus1(int i, int j) const { return m_minHorizontalCtuOffsetPlus1.at(i).at(j); }
  void setMinHorizontalCtuOffsetPlus1(int i, int j, int v) { m_minHorizontalCtuOffsetPlus1.at(i).at(j) = v; }

  bool getVpsVuiBspHrdPresentFlag() const { return m_vpsVuiBspHrdPresentFlag; }
  void setVpsVuiBspHrdPresentFlag(bool v) { m_vpsVuiBspHrdPresentFlag = v; }
  // Null until parameters are handed over. The present flag is separate: setting it to true
  // creates no object, so test the pointer before using it.
  TComVpsVuiBspHrdParameters* getVpsVuiBspHrdParameters() { return m_vpsVuiBspHrdParameters.get(); }
  const TComVpsVuiBspHrdParameters* getVpsVuiBspHrdParameters() const { return m_vpsVuiBspHrdParameters.get(); }
  // Takes ownership and destroys any parameters held before, so earlier pointers to them become
  // invalid. Passing null removes them.
  void setVpsVuiBspHrdParameters(std::unique_ptr<TComVpsVuiBspHrdParameters> p) {
    m_vpsVuiBspHrdParameters = std::move(p);
  }

  bool getBaseLayerParameterSetCompatibilityFlag(int i) const { return m_baseLayerParameterSetCompatibilityFlag.at(i); }
  void setBaseLayerParameterSetCompatibilityFlag(int i, bool v) { m_baseLayerParameterSetCompatibilityFlag.at(i) = v; }

private:
  // These fixed arrays live inside the object. A LayerTable grows with the square of the layer
  // limit, 63 layers giving 3969 entries per table, which makes the object large for a stack
  // variable.
  template <typename T>
  using LayerRow = std::array<T, MAX_NUM_LAYERS>;
  template <typename T>
  using LayerTable = std::array<LayerRow<T>, MAX_NUM_LAYERS>;

  bool m_crossLayerPicTypeAlignedFlag = false;
  // Unlike the other flags of this class it starts as true, so code that does not find the element
  // in the stream must set false itself if that is the meaning.
  bool m_crossLayerIrapAlignedFlag = true;
  bool m_allLayersIdrAlignedFlag = false;
  bool m_bitRatePresentVpsFlag = false;
  bool m_picRatePresentVpsFlag = false;
  // The rate tables get their size and start value in the constructor: false for the two flag
  // tables, -1 for the four value tables. A new table has to be added there too.
  TComVpsTable<bool, MAX_TLAYER> m_bitRatePresentFlag;
  TComVpsTable<bool, MAX_TLAYER> m_picRatePresentFlag;
  TComVpsTable<int, MAX_TLAYER> m_avgBitRate;
  TComVpsTable<int, MAX_TLAYER> m_maxBitRate;
  TComVpsTable<int, MAX_TLAYER> m_constantPicRateIdc;
  TComVpsTable<int, MAX_TLAYER> m_avgPicRate;

  bool m_videoSignalInfoIdxPresentFlag = false;
  int m_vpsNumVideoSignalInfoMinus1 = 0;
  // Holding pointers lets a slot exist but be empty, which is how a missing info is told from a
  // default one.
  std::vector<std::unique_ptr<TComVideoSignalInfo>> m_videoSignalInfo;  // sized by the count
  LayerRow<int> m_vpsVideoSignalInfoIdx{};

  bool m_tilesNotInUseFlag = false;
  LayerRow<bool> m_tilesInUseFlag{};
  LayerRow<bool> m_loopFilterNotAcrossTilesFlag{};
  LayerTable<bool> m_tileBoundariesAlignedFlag{};
  bool m_wppNotInUseFlag = false;
  LayerRow<bool> m_wppInUseFlag{};

  bool m_singleLayerForNonIrapFlag = false;
  bool m_higherLayerIrapSkipFlag = false;
  bool m_ilpRestrictedRefLayersFlag = false;
  LayerTable<int> m_minSpatialSegmentOffsetPlus1{};
  LayerTable<bool> m_ctuBasedOffsetEnabledFlag{};
  // Has no braces because the constructor fills it with -1; the other layer tables start zeroed.
  LayerTable<int> m_minHorizontalCtuOffsetPlus1;

  bool m_vpsVuiBspHrdPresentFlag = false;
  std::unique_ptr<TComVpsVuiBspHrdParameters> m_vpsVuiBspHrdParameters;

  LayerRow<bool> m_baseLayerParameterSetCompatibilityFlag{};
};
