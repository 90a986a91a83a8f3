// Depth lookup tables of a PPS (H.265 I.7.3.2.3.7): per depth layer, the sorted list of
// the depth values that occur, the map from depth value to the index of its nearest list
// entry and the map back. The tables are sized by the depth layers' own bit depth
// (pps_bit_depth_for_depth_layers_minus8 + 8) and lookups are clipped to it.
// Layers are addressed by their index in the VPS.
#pragma once

#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"

class TComDLT {
public:
  explicit TComDLT(int depthBitDepth = 8);

  bool getDltPresentFlag() const { return m_dltPresentFlag; }
  void setDltPresentFlag(bool b) { m_dltPresentFlag = b; }
  bool getUseDLTFlag(int layer) const { return m_useDLTFlag[checkLayer(layer)]; }
  void setUseDLTFlag(int layer, bool b) { m_useDLTFlag[checkLayer(layer)] = b; }
  bool getInterViewDltPredEnableFlag(int layer) const { return m_interViewDltPredEnableFlag[checkLayer(layer)]; }
  void setInterViewDltPredEnableFlag(int layer, bool b) { m_interViewDltPredEnableFlag[checkLayer(layer)] = b; }
  int getNumDepthViews() const { return m_numDepthViews; }  // pps_depth_layers_minus1
  void setNumDepthViews(int n) { m_numDepthViews = n; }

  int getDepthViewBitDepth() const { return m_depthViewBitDepth; }
  // Sets the depth bit depth (8..14); only before any layer's values are set.
  void setDepthViewBitDepth(int bitDepth);
  int getMaxDepthValue() const { return (1 << m_depthViewBitDepth) - 1; }

  // Index of the nearest list entry of a depth value (the value itself when the layer
  // has no table); the value must lie in 0..max depth value.
  int getDepthIndex(int layer, int depthValue) const;
  // Depth value of an index, the index clipped to 0..max depth value (the index itself
  // when the layer has no table).
  int getDepthValue(int layer, int index) const;
  int getDepthValueCount(int layer) const { return m_numDepthValues[checkLayer(layer)]; }
  // The first getDepthValueCount(layer) entries of the index-to-depth table.
  std::vector<int> getDepthValues(int layer) const;

  // values ascending, each in 0..max depth value; a count of 0 changes nothing.
  void setDepthValues(int layer, const std::vector<int>& values);
  // The list of depth values 0..255 that are in exactly one of the two lists.
  void setDepthValuesFromDelta(int layer, const std::vector<int>& refValues, const std::vector<int>& deltaValues);

private:
  static int checkLayer(int layer) {
    ALWAYS_ASSERT_MSG(layer >= 0 && layer < MAX_NUM_LAYERS, "depth lookup table layer %d outside 0..62", layer);
    return layer;
  }

  bool m_dltPresentFlag = false;
  bool m_useDLTFlag[MAX_NUM_LAYERS] = {};
  bool m_interViewDltPredEnableFlag[MAX_NUM_LAYERS] = {};
  int m_numDepthValues[MAX_NUM_LAYERS];
  // Allocated when a layer's values are set; an absent table is the identity.
  std::vector<int> m_depthValue2idx[MAX_NUM_LAYERS];
  std::vector<int> m_idx2DepthValue[MAX_NUM_LAYERS];
  int m_numDepthViews = 0;
  int m_depthViewBitDepth = 8;
};
