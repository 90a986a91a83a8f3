// Everything a stream is made from: layers, coding parameters, 3D tool flags, depth lookup
// tables, camera parameters, the access units in decoding order and the decision chances.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SliceFacts.h"
#include "StreamTypes.h"

struct StreamSetup {
  std::string name;
  std::string description;
  uint64_t seed = 1;
  bool threeD = false;  // VPS, SPS and PPS 3D extensions
  std::vector<LayerSetup> layers;
  std::vector<int> viewIds;  // per view order index
  CodingParams params;
  Sps3dExt sps3d;
  std::map<int, DltSetup> dlts;  // by nuh_layer_id
  CameraSetup camera;
  std::vector<AccessUnitPlan> aus;
  DecisionWeights weights;
  std::map<int, DecisionWeights> layerWeights;  // by nuh_layer_id, in place of weights
  // Fault injection in the first picture of layer 0: the slice data ends after this many
  // CTUs (0: at the last CTU), and junk bytes follow the slice data of layer 1's first picture.
  int earlyEndCtus = 0;
  bool trailingBytes = false;
};
