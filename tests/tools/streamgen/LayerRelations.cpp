/*
 * Answers which layers a layer may predict from and derives its 3D tool flags from the SPS
 * extension. flags() combines each enable bit with the availability queries, which in turn rest on
 * the direct reference lists of the setup. The setup is held by reference and must outlive this
 * object.
 */
#include "LayerRelations.h"

#include <algorithm>
#include <stdexcept>

const LayerSetup& LayerRelations::layer(int nuhId) const {
  const int i = indexOf(nuhId);
  // The other queries go through here, so an unknown id throws instead of reading as a layer
  // without references.
  if (i < 0) throw std::out_of_range("no such layer");
  return m_s.layers[i];
}

int LayerRelations::indexOf(int nuhId) const {
  for (size_t i = 0; i < m_s.layers.size(); i++) {
    if (m_s.layers[i].nuhLayerId == nuhId) return static_cast<int>(i);
  }
  return -1;
}

int LayerRelations::layerOf(int viewIdx, bool depth) const {
  for (const LayerSetup& l : m_s.layers) {
    if (l.viewOrderIdx == viewIdx && l.depth == depth) return l.nuhLayerId;
  }
  return -1;
}

// Looks at direct references only; a layer reached through another one does not count.
bool LayerRelations::dependsOn(int nuhId, int refNuhId) const {
  const auto& refs = layer(nuhId).directRefs;
  return std::find(refs.begin(), refs.end(), refNuhId) != refs.end();
}

std::vector<int> LayerRelations::refListLayers(int nuhId) const {
  std::vector<int> out;
  for (int r : layer(nuhId).directRefs) {
    if (layer(r).depth == layer(nuhId).depth) out.push_back(r);
  }
  return out;
}

bool LayerRelations::depthOfRefViewsAvailable(int nuhId) const {
  if (layer(nuhId).depth) return false;
  for (int r : refListLayers(nuhId)) {
    const int d = layerOf(layer(r).viewOrderIdx, true);
    // Each reference view needs a depth layer that is also a direct reference of this layer. With
    // no reference-list layers the loop is empty and the result is true.
    if (d < 0 || !dependsOn(nuhId, d)) return false;
  }
  return true;
}

bool LayerRelations::textureOfCurrentViewAvailable(int nuhId) const {
  if (!layer(nuhId).depth) return false;
  const int t = layerOf(layer(nuhId).viewOrderIdx, false);
  return t >= 0 && dependsOn(nuhId, t);
}

Layer3dFlags LayerRelations::flags(int nuhId) const {
  Layer3dFlags f;
  if (!m_s.threeD || nuhId == 0) return f;
  const Sps3dExt& e = m_s.sps3d;
  const bool d = layer(nuhId).depth;
  const bool r = !refListLayers(nuhId).empty();
  const bool depthAvail = depthOfRefViewsAvailable(nuhId);
  const bool texAvail = textureOfCurrentViewAvailable(nuhId);
  // The per-component arrays are indexed by the depth flag: 0 for texture, 1 for depth.
  f.ivMc = e.ivDiMc[d] && r;
  f.ivMvScal = e.ivMvScal[d];
  if (!d) {
    f.arp = e.ivResPred && r;
    f.depthRef = e.depthRef && depthAvail;
    f.vsp = e.vspMc && r && depthAvail;
    f.dbbp = e.dbbp && depthAvail;
  } else {
    f.mpi = e.texMc && texAvail;
    f.contour = e.intraContour && texAvail;
    f.intraWedge = e.intraDcOnlyWedge;
    f.cqt = e.cqtCuPartPred && texAvail;
    f.interDc = e.interDcOnly;
    f.skipIntra = e.skipIntra;
  }
  return f;
}
