// What the coding-unit syntax of one slice depends on, as the writer derives it from the
// stream it builds: slice type, reference lists, merge list size and the 3D-HEVC tool
// flags of the slice (H.265 I.7.4.7.1), with the pictures that the texture-inherited and
// inter-view candidates and the depth partition prediction look at.
#pragma once

#include <vector>

#include "PictureModel.h"
#include "StreamTypes.h"

struct SliceFacts {
  SliceKind type = SLICE_I;
  int layerId = 0, viewIdx = 0;
  bool depth = false;
  bool irap = false;  // IDR or CRA
  std::vector<RefEntry> refs[2];
  int maxNumMergeCand = 5;
  bool mvdL1Zero = false;
  bool saoLuma = false, saoChroma = false;
  Content content = Content::Mixed;
  bool lattice = false;

  bool ivMc = false, vsp = false, dbbp = false, mpi = false;
  bool contour = false, intraWedge = false, interDc = false, skipIntra = false;
  bool arp = false;  // iv_res_pred_weight_idx is coded (residual prediction step count 3)
  bool icEnabled = false, icDisabledMergeZero = false;
  bool partPred = false;         // split flags and part modes predicted from the texture CU tree
  bool defaultRefView = false;   // a list holds an inter-view reference of the current POC
  bool vspDepthPresent = false;  // the depth picture of view 0 at this POC exists

  const PictureModel* texture = nullptr;  // own view's texture at this POC (depth slices)
  Content textureContent = Content::Mixed;
  Content ivRefContent = Content::Mixed;  // view 0, same depth flag, this POC

  bool uses3dMergeList() const { return depth || viewIdx > 0; }
  int numRefIdx(int list) const { return static_cast<int>(refs[list].size()); }
};

// Chances in percent of the writer's random decisions.
struct DecisionWeights {
  int split = 45;
  int skip = 25;
  int intra = 20;
  int merge = 45;
  int residual = 45;
  int probe = 85;  // CU without spatial merge candidates codes a merge index on a known 3D slot
  int bypass = 0;  // cu_transquant_bypass_flag
  int depthIntra = 45;
  int sdc = 35;
  int skipIntra = 15;
  int arp = 60;
  int ic = 45;
  int dbbp = 60;
  bool trace = false;  // one line per CU on standard error
};
