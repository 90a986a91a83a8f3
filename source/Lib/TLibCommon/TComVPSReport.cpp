// Layer information report of TComVPS: scalability ids, layer dependencies, layer sets
// and profile/tier/level indices as small tables of integers on standard output.
#include <iomanip>
#include <iostream>
#include <vector>

#include "TLibCommon/TComVPS.h"

namespace {

// Both sentinels make printRow fill the column with blanks instead of a number. Indices, layer ids
// and list lengths start at 0, so -1 cannot be mistaken for one of them, and an empty list still
// shows its length as (  0).
const int NO_INDEX = -1;
const int NO_COUNT = -1;

// One table row: name (27 characters, right-aligned), index column "[  i]" or five
// spaces, count column " (  n)" or six spaces, ":", then the values, 3 characters each.
void printRow(const char* name, int idx, int count, const std::vector<int>& values) {
  std::ostream& os = std::cout;
  // Fill and alignment stay set on the stream, so they are set here rather than taken over from
  // earlier output. setw holds for one insertion only and is therefore repeated before each field.
  os << std::setfill(' ') << std::right << std::setw(27) << name;
  if (idx == NO_INDEX) {
    // Five blanks equal the width of a bracketed three-digit index, and the six used for a missing
    // count equal " (", three digits and ")". The colons of all row kinds line up only while these
    // widths agree.
    os << "     ";
  } else {
    os << "[" << std::setw(3) << idx << "]";
  }
  if (count == NO_COUNT) {
    os << "      ";
  } else {
    os << " (" << std::setw(3) << count << ")";
  }
  os << ":";
  // The width is a minimum: 7 and 12 print as "  7 12", while a three-digit value fills its field
  // and has no blank before it.
  for (int v : values) os << std::setw(3) << v;
  os << std::endl;
}

void printTableStart() {
  std::cout << std::endl;
}

void printSectionStart(const char* title) {
  // The single space is padded on the left to 60 characters, which draws a rule of 59 dashes. The
  // fill must go back to a space because it persists on the stream and would otherwise pad later
  // output with dashes.
  std::cout << std::setfill('-') << std::setw(60) << ' ' << std::setfill(' ') << std::endl;
  std::cout << title << std::endl;
}

void printSectionEnd() {
  std::cout << std::endl;
}

// A single row without index and count.
void printSingleRow(const char* name, const std::vector<int>& values) {
  printTableStart();
  printRow(name, NO_INDEX, NO_COUNT, values);
}

// Rows of a list of lists, each labelled with its index and its length.
void printListTable(const char* name, const std::vector<int>& indices, const std::vector<std::vector<int>>& rows) {
  printTableStart();
  for (size_t r = 0; r < rows.size(); r++) {
    // indices is read without a bounds check, so it needs at least one entry for each row. With no
    // rows the table is just its leading blank line.
    printRow(name, indices[r], static_cast<int>(rows[r].size()), rows[r]);
  }
}

// Rows of a table with a fixed number of columns, labelled with their index only.
void printMatrixTable(const char* name, const std::vector<std::vector<int>>& rows) {
  printTableStart();
  for (size_t r = 0; r < rows.size(); r++) printRow(name, static_cast<int>(r), NO_COUNT, rows[r]);
}

}  // namespace

// Gathers one list per property in a single pass over the layers, then prints each list as a row.
// Since all lists grow together, column i belongs to the same layer in all six rows.
void TComVPS::printScalabilityIds() const {
  printSectionStart("Scalability Ids");
  const int numLayers = getMaxLayersMinus1() + 1;
  std::vector<int> layerIdxInVps, layerIdInNuh, viewOrderIndex, dependencyId, auxId, viewId;
  for (int i = 0; i < numLayers; i++) {
    // The view, dependency and auxiliary getters are keyed by nuh_layer_id, not by layer index. If
    // layer 1 has id 2, column 1 must be looked up with 2.
    const int nuhId = getLayerIdInNuh(i);
    layerIdxInVps.push_back(i);
    layerIdInNuh.push_back(nuhId);
    viewOrderIndex.push_back(getViewIndex(nuhId));
    dependencyId.push_back(getDependencyId(nuhId));
    auxId.push_back(getAuxId(nuhId));
    viewId.push_back(getViewId(nuhId));
  }
  printSingleRow("layerIdxInVps", layerIdxInVps);
  printSingleRow("layer_id_in_nuh", layerIdInNuh);
  printSingleRow("ViewOrderIndex", viewOrderIndex);
  printSingleRow("DependencyId", dependencyId);
  printSingleRow("AuxId", auxId);
  printSingleRow("ViewId", viewId);
  printSectionEnd();
}

// Uses two kinds of key: the flag matrices run over layer indices, while the reference lists run
// over nuh_layer_id values. The row of ids printed between them lets a reader translate one into
// the other.
void TComVPS::printLayerDependencies() const {
  printSectionStart("Layer Dependencies");
  const int numLayers = getMaxLayersMinus1() + 1;

  std::vector<std::vector<int>> direct(numLayers), dependency(numLayers);
  for (int i = 0; i < numLayers; i++) {
    for (int j = 0; j < numLayers; j++) {
      // Row i is the dependent layer and column j the layer it may refer to, so a 1 at [2][0]
      // means that layer 2 directly depends on layer 0.
      direct[i].push_back(getDirectDependencyFlag(i, j) ? 1 : 0);
      dependency[i].push_back(getDependencyFlag(i, j));
    }
  }
  printMatrixTable("direct_dependency_flag", direct);
  printMatrixTable("DependencyFlag", dependency);

  std::vector<int> nuhIds;
  // Kept in layer order, because this list serves both as the lookup keys below and as the row
  // labels of the four list tables.
  for (int i = 0; i < numLayers; i++) nuhIds.push_back(getLayerIdInNuh(i));
  printTableStart();
  printRow("layer_id_in_nuh", NO_INDEX, numLayers, nuhIds);

  std::vector<std::vector<int>> predicted, ref, directRef, refList;
  for (int nuhId : nuhIds) {
    predicted.push_back(refs(m_idPredictedLayer, nuhId));
    ref.push_back(refs(m_idRefLayer, nuhId));
    directRef.push_back(refs(m_idDirectRefLayer, nuhId));
    refList.push_back(refs(m_idRefListLayer, nuhId));
  }
  printListTable("IdPredictedLayer", nuhIds, predicted);
  printListTable("IdRefLayer", nuhIds, ref);
  printListTable("IdDirectRefLayer", nuhIds, directRef);
  printListTable("IdRefListLayer", nuhIds, refList);
  printSectionEnd();
}

void TComVPS::printLayerSets() const {
  printSectionStart("Layer Sets");

  std::vector<int> indices;
  // The labels are simply 0, 1, 2 and so on, one per independent layer, so
  // m_treePartitionLayerIdList must not have more rows than there are independent layers.
  for (int k = 0; k < getNumIndependentLayers(); k++) indices.push_back(k);
  printListTable("TreePartitionLayerIdList", indices, m_treePartitionLayerIdList);

  printTableStart();
  // Without additional layer sets the loop does nothing and only the blank line of the table
  // remains.
  for (int i = 0; i < getNumAddLayerSets(); i++) {
    std::vector<int> values;
    for (int t = 0; t < getNumIndependentLayers(); t++) values.push_back(getHighestLayerIdxPlus1(i, t));
    printRow("highest_layer_idx_plus1", i, getNumIndependentLayers(), values);
  }

  printTableStart();
  for (int lsIdx = 0; lsIdx < getNumLayerSets(); lsIdx++) {
    printRow("LayerSetLayerIdList", lsIdx, getNumLayersInIdList(lsIdx), getLayerSetLayerIdList(lsIdx));
  }

  const int numOls = getNumOutputLayerSets();
  std::vector<int> olsToLs;
  // Several output layer sets can map to the same layer set, so values may repeat in this row.
  for (int i = 0; i < numOls; i++) olsToLs.push_back(olsIdxToLsIdx(i));
  printTableStart();
  printRow("OlsIdxToLsIdx", NO_INDEX, numOls, olsToLs);

  printTableStart();
  for (int i = 0; i < numOls; i++) {
    // Flags are stored by position in the layer set's id list, so the output layer set index is
    // first mapped to its layer set. If set 3 maps to a layer set with two layers, row 3 has two
    // flags.
    const int n = getNumLayersInIdList(olsIdxToLsIdx(i));
    std::vector<int> values;
    for (int j = 0; j < n; j++) values.push_back(getOutputLayerFlag(i, j) ? 1 : 0);
    printRow("OutputLayerFlag", i, n, values);
  }

  printTableStart();
  for (int i = 0; i < numOls; i++) {
    const std::vector<int> list = getTargetOptLayerIdList(i);
    printRow("TargetOptLayerIdList", i, static_cast<int>(list.size()), list);
  }

  printTableStart();
  for (int i = 0; i < numOls; i++) {
    const int n = getNumLayersInIdList(olsIdxToLsIdx(i));
    std::vector<int> values;
    for (int j = 0; j < n; j++) values.push_back(getNecessaryLayerFlag(i, j) ? 1 : 0);
    printRow("NecessaryLayerFlag", i, n, values);
  }

  printTableStart();
  for (int i = 0; i < numOls; i++) {
    const std::vector<int> list = getTargetDecLayerIdList(i);
    printRow("TargetDecLayerIdList", i, static_cast<int>(list.size()), list);
  }
  printSectionEnd();
}

void TComVPS::printPtli() const {
  printSectionStart("PTLI");

  printTableStart();
  // The bound is inclusive because the stored count is one less than the number of entries: a
  // value of 1 prints rows 0 and 1.
  for (int v = 0; v <= getVpsNumProfileTierLevelMinus1(); v++) {
    const ProfileTierLevel* ptl = getPTL(v)->getGeneralPTL();
    printRow(
        "VpsProfileTierLevel", v, NO_COUNT,
        {static_cast<int>(ptl->getProfileIdc()), ptl->getTierFlag() ? 1 : 0, static_cast<int>(ptl->getLevelIdc())});
  }

  printTableStart();
  for (int i = 0; i < getNumOutputLayerSets(); i++) {
    const int n = getNumLayersInIdList(olsIdxToLsIdx(i));
    std::vector<int> values;
    // The value is an index into the profile, tier and level table printed above, so it can be
    // matched with that table's row labels.
    for (int j = 0; j < n; j++) values.push_back(getProfileTierLevelIdx(i, j));
    printRow("profile_tier_level_idx", i, n, values);
  }
  printSectionEnd();
}
