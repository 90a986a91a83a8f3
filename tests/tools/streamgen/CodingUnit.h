// The decisions the writer takes for one coding unit before it codes its syntax, and the
// context the coding-unit writers share.
#pragma once

#include <string>
#include <vector>

#include "PictureModel.h"
#include "Rng.h"
#include "SliceFacts.h"
#include "StreamTypes.h"
#include "SyntaxCoder.h"
#include "ToolCounters.h"

struct WriterContext {
  SyntaxCoder& coder;
  const CodingParams& params;
  const SliceFacts& facts;
  const DecisionWeights& weights;
  PictureModel& pic;
  Rng& rng;
  ToolCounters& counters;
};

struct PredictionUnit {
  int x = 0, y = 0, w = 8, h = 8;
  bool merge = false;
  int mergeIdx = 0;
  int interDir = 1;  // 1 list 0, 2 list 1, 3 both
  int refIdx[2] = {-1, -1};
  int mvd[2][2] = {{0, 0}, {0, 0}};
  int mvpFlag[2] = {0, 0};
};

struct IntraPu {
  int mode = 1;     // 0..34, 37 wedgelet, 38 contour
  int mpmIdx = -1;  // -1: coded as rem_intra_luma_pred_mode
  int remMode = 0;
  int wedgeIdx = 0;
  int dcOffset[2] = {0, 0};
};

struct CodingUnit {
  int x0 = 0, y0 = 0, log2 = 3;
  bool bypass = false, skip = false, intra = false;
  bool skipIntra = false;
  int skipIntraMode = 0;
  int part = PART_2Nx2N;
  bool dbbp = false, sdc = false;
  int arpWeight = 0;
  int icFlag = -1;  // -1: not coded
  std::vector<PredictionUnit> pus;
  IntraPu intraPus[4];
  int chromaIdx = 4;    // intra_chroma_pred_mode
  int chromaMode = 36;  // resulting direction, 36: derived from luma
  bool sdcPresent = true;
  int sdcOffset[2] = {0, 0};
  std::vector<std::string> knownSlots;  // certain 3D merge list prefix (no spatial candidate)

  int size() const { return 1 << log2; }
  int numIntraPus() const { return part == PART_NxN ? 4 : 1; }
};
