// DPB sizes of the output layer sets (dpb_size(), H.265 F.7.3.2.1.3).
//
// Indexing: [i][k][j] with i the output layer set index, k the POSITION OF THE LAYER IN
// THE LAYER SET of that output layer set, i.e. the index into
// LayerSetLayerIdList[ olsIdxToLsIdx( i ) ] (not the position among the necessary layers,
// and not the position in TargetDecLayerIdList, which skips layers that are not
// necessary), and j the sub-layer. TComVPS::getLayerIdxInLayerSet() maps a nuh_layer_id to
// k. Entries the VPS did not send hold DPB_SIZE_NOT_SENT.
#pragma once

#include <climits>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComVpsTable.h"

class TComVpsDpbSizeTable {
public:
  static constexpr int MAX_OLS = 3072;
  static constexpr int DPB_SIZE_NOT_SENT = INT_MIN;

  TComVpsDpbSizeTable()
      : m_subLayerFlagInfoPresentFlag(MAX_OLS, false),
        m_subLayerDpbInfoPresentFlag(MAX_OLS, subLayerDpbInfoDefault()),
        m_maxVpsDecPicBufferingMinus1(MAX_OLS, notSentRow()),
        m_maxVpsNumReorderPics(MAX_OLS, 0),
        m_maxVpsLatencyIncreasePlus1(MAX_OLS, 0) {}

  bool getSubLayerFlagInfoPresentFlag(int i) const { return m_subLayerFlagInfoPresentFlag.get(i, 0); }
  void setSubLayerFlagInfoPresentFlag(int i, bool v) { m_subLayerFlagInfoPresentFlag.set(i, 0, v); }
  bool getSubLayerDpbInfoPresentFlag(int i, int j) const { return m_subLayerDpbInfoPresentFlag.get(i, j); }
  void setSubLayerDpbInfoPresentFlag(int i, int j, bool v) { m_subLayerDpbInfoPresentFlag.set(i, j, v); }

  // max_vps_dec_pic_buffering_minus1 of output layer set i, layer-set position k,
  // sub-layer j; the value must have been sent.
  int getMaxVpsDecPicBufferingMinus1(int i, int k, int j) const {
    ALWAYS_ASSERT(k >= 0 && k < MAX_NUM_LAYERS && j >= 0 && j < MAX_TLAYER);
    ALWAYS_ASSERT_MSG(m_maxVpsDecPicBufferingMinus1[i][k][j] >= 0,
                      "max_vps_dec_pic_buffering_minus1[%d][%d][%d] was not sent", i, k, j);
    return m_maxVpsDecPicBufferingMinus1[i][k][j];
  }
  // The stored value, DPB_SIZE_NOT_SENT included.
  int getMaxVpsDecPicBufferingMinus1Raw(int i, int k, int j) const {
    ALWAYS_ASSERT(k >= 0 && k < MAX_NUM_LAYERS && j >= 0 && j < MAX_TLAYER);
    return m_maxVpsDecPicBufferingMinus1[i][k][j];
  }
  void setMaxVpsDecPicBufferingMinus1(int i, int k, int j, int v) {
    ALWAYS_ASSERT(k >= 0 && k < MAX_NUM_LAYERS && j >= 0 && j < MAX_TLAYER);
    m_maxVpsDecPicBufferingMinus1.at(i, k)[j] = v;
  }
  int getMaxVpsNumReorderPics(int i, int j) const { return m_maxVpsNumReorderPics.get(i, j); }
  void setMaxVpsNumReorderPics(int i, int j, int v) { m_maxVpsNumReorderPics.set(i, j, v); }
  int getMaxVpsLatencyIncreasePlus1(int i, int j) const { return m_maxVpsLatencyIncreasePlus1.get(i, j); }
  void setMaxVpsLatencyIncreasePlus1(int i, int j, int v) { m_maxVpsLatencyIncreasePlus1.set(i, j, v); }

private:
  static std::array<int, MAX_TLAYER> notSentRow() {
    std::array<int, MAX_TLAYER> row;
    row.fill(DPB_SIZE_NOT_SENT);
    return row;
  }
  static std::array<bool, MAX_TLAYER> subLayerDpbInfoDefault() {
    std::array<bool, MAX_TLAYER> row{};
    row[0] = true;
    return row;
  }

  TComVpsTable<bool, 1> m_subLayerFlagInfoPresentFlag;
  TComVpsTable<bool, MAX_TLAYER> m_subLayerDpbInfoPresentFlag;
  TComVpsTable<std::array<int, MAX_TLAYER>, MAX_NUM_LAYERS> m_maxVpsDecPicBufferingMinus1;  // [i][k][j]
  TComVpsTable<int, MAX_TLAYER> m_maxVpsNumReorderPics;
  TComVpsTable<int, MAX_TLAYER> m_maxVpsLatencyIncreasePlus1;
};
