// The writer's knowledge of the 3D-HEVC merge list (H.265 I.8.5.3.2.1) for a 2Nx2N PU that
// has no spatial merge candidate (every spatial neighbour outside the picture, not yet
// coded or intra): the texture-inherited, inter-view and view-synthesis candidates then
// take fixed positions, as long as the pictures they come from are wholly inter (the
// candidate exists wherever the disparity points) or wholly intra (it never exists).
// The list is known up to the first candidate whose existence or pruning depends on motion
// the writer does not track; merge indices inside that prefix land on a known slot.
#pragma once

#include <string>
#include <vector>

#include "CodingUnit.h"

class MergeSlotModel {
public:
  // No spatial candidate for the PU at (x, y) of w x h.
  static bool noSpatialCandidate(const PictureModel& pic, int x, int y, int w, int h);
  // The certain prefix of the merge list, given the CU's IC flag and ARP weight.
  static std::vector<std::string> knownPrefix(const SliceFacts& facts, int icFlag, int arpWeight);
};
