// The layer relations of a stream's VPS that the slices depend on (H.265 F.7.4.3.1 and
// I.7.4.7.1): reference-list layers (direct references with the same depth flag), the
// depth of the reference views and the texture of the current view, and the slice-level
// 3D tool flags of each layer.
#pragma once

#include <vector>

#include "StreamSetup.h"

struct Layer3dFlags {
  bool ivMc = false, ivMvScal = false, arp = false, depthRef = false, vsp = false, dbbp = false;
  bool mpi = false, contour = false, intraWedge = false, cqt = false, interDc = false, skipIntra = false;
};

class LayerRelations {
public:
  explicit LayerRelations(const StreamSetup& s) : m_s(s) {}

  const LayerSetup& layer(int nuhId) const;
  // Index in the layer list (= VPS index) of a nuh_layer_id, -1 when absent.
  int indexOf(int nuhId) const;
  // The layer of a view order index and depth flag, -1 when absent.
  int layerOf(int viewIdx, bool depth) const;
  std::vector<int> refListLayers(int nuhId) const;
  bool depthOfRefViewsAvailable(int nuhId) const;
  bool textureOfCurrentViewAvailable(int nuhId) const;
  Layer3dFlags flags(int nuhId) const;
  bool dependsOn(int nuhId, int refNuhId) const;

private:
  const StreamSetup& m_s;
};
