/*
 * Converts between depth values and list indices per layer. Setting a list builds both tables over
 * the full depth range, and the lookups fall back to the identity while a layer's tables are empty
 * or its use flag is off. The bit depth fixes the table length, so it has to be set before the
 * first list.
 */
#include "TLibCommon/TComDLT.h"

#include <cstdlib>

TComDLT::TComDLT(int depthBitDepth) {
  setDepthViewBitDepth(depthBitDepth);
}

void TComDLT::setDepthViewBitDepth(int bitDepth) {
  ALWAYS_ASSERT_MSG(bitDepth >= 8 && bitDepth <= 14, "depth bit depth %d outside 8..14", bitDepth);
  for (int i = 0; i < MAX_NUM_LAYERS; i++)
    ALWAYS_ASSERT_MSG(m_idx2DepthValue[i].empty(), "depth bit depth changed after layer %d was filled", i);
  m_depthViewBitDepth = bitDepth;
  // Without a list the count spans the whole range, 256 values at 8 bits.
  for (int i = 0; i < MAX_NUM_LAYERS; i++) m_numDepthValues[i] = 1 << bitDepth;
}

int TComDLT::getDepthIndex(int layer, int depthValue) const {
  checkLayer(layer);
  if (!m_useDLTFlag[layer]) return depthValue;
  ALWAYS_ASSERT_MSG(depthValue >= 0 && depthValue <= getMaxDepthValue(), "depth value %d outside 0..%d", depthValue,
                    getMaxDepthValue());
  return m_depthValue2idx[layer].empty() ? depthValue : m_depthValue2idx[layer][depthValue];
}

int TComDLT::getDepthValue(int layer, int index) const {
  checkLayer(layer);
  if (!m_useDLTFlag[layer]) return index;
  const int i = Clip3(0, getMaxDepthValue(), index);
  return m_idx2DepthValue[layer].empty() ? i : m_idx2DepthValue[layer][i];
}

std::vector<int> TComDLT::getDepthValues(int layer) const {
  checkLayer(layer);
  std::vector<int> v(m_numDepthValues[layer]);
  for (int i = 0; i < m_numDepthValues[layer]; i++)
    v[i] = m_idx2DepthValue[layer].empty() ? i : m_idx2DepthValue[layer][i];
  return v;
}

void TComDLT::setDepthValues(int layer, const std::vector<int>& values) {
  checkLayer(layer);
  const int count = static_cast<int>(values.size());
  if (count == 0) return;
  const int maxValue = getMaxDepthValue();
  for (int k = 0; k < count; k++) {
    // The whole list is checked before a table is touched, so a rejected list leaves the layer as
    // it was.
    ALWAYS_ASSERT_MSG(values[k] >= 0 && values[k] <= maxValue, "depth lookup value %d outside 0..%d", values[k],
                      maxValue);
    ALWAYS_ASSERT_MSG(k == 0 || values[k] > values[k - 1], "depth lookup values not ascending");
  }
  const int n = maxValue + 1;
  std::vector<int>& idx2depth = m_idx2DepthValue[layer];
  std::vector<int>& depth2idx = m_depthValue2idx[layer];
  idx2depth.resize(n);
  depth2idx.resize(n);
  // Indices past the end of the list keep mapping to themselves.
  for (int i = 0; i < n; i++) idx2depth[i] = i;
  for (int k = 0; k < count; k++) idx2depth[k] = values[k];

  for (int d = 0; d < n; d++) {
    int lower = 0, upper = count - 1;
    for (int k = 1; k < count; k++) {
      if (values[k] > d) {
        lower = k - 1;
        upper = k;
        break;
      }
    }
    // For the list 10, 20, 40 the value 15 lies equally far from 10 and 20 and takes the upper
    // index 1. Beyond the last entry the loop finds no bracket, so 50 compares the first entry
    // with the last and gets 2.
    depth2idx[d] = std::abs(d - values[lower]) < std::abs(d - values[upper]) ? lower : upper;
  }
  m_numDepthValues[layer] = count;
}

void TComDLT::setDepthValuesFromDelta(int layer, const std::vector<int>& refValues,
                                      const std::vector<int>& deltaValues) {
  bool inRef[256] = {}, inDelta[256] = {};
  for (int v : refValues) {
    ALWAYS_ASSERT_MSG(v >= 0 && v <= 255, "predicted depth lookup table holds value %d above 255", v);
    inRef[v] = true;
  }
  for (int v : deltaValues) {
    ALWAYS_ASSERT_MSG(v >= 0 && v <= 255, "depth lookup delta value %d above 255", v);
    inDelta[v] = true;
  }
  std::vector<int> values;
  // Lists 10, 20 and 20, 30 give 10, 30. The rising scan yields the strict order setDepthValues
  // demands; two equal lists give an empty one, which leaves the layer's table unchanged.
  for (int d = 0; d < 256; d++)
    if (inRef[d] != inDelta[d]) values.push_back(d);
  setDepthValues(layer, values);
}
