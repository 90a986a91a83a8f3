// Plain records shared by the writer's parts: the layer structure, the coding parameters
// of the parameter sets, the plan of every picture and the per-slice facts that the
// coding-unit syntax depends on.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum SliceKind { SLICE_B = 0, SLICE_P = 1, SLICE_I = 2 };
enum PartMode { PART_2Nx2N, PART_2NxN, PART_Nx2N, PART_NxN, PART_2NxnU, PART_2NxnD, PART_nLx2N, PART_nRx2N };

// sps_3d_extension(): index 0 of the two-entry flags for texture layers, 1 for depth.
struct Sps3dExt {
  bool ivDiMc[2] = {false, false};
  bool ivMvScal[2] = {false, false};
  int log2IvmcSubPbMinus3 = 0;
  bool ivResPred = false, depthRef = false, vspMc = false, dbbp = false;
  bool texMc = false;
  int log2TexmcSubPbMinus3 = 0;
  bool intraContour = false, intraDcOnlyWedge = false, cqtCuPartPred = false, interDcOnly = false, skipIntra = false;
};

struct LayerSetup {
  int nuhLayerId = 0;
  int viewOrderIdx = 0;
  bool depth = false;
  std::vector<int> directRefs;  // nuh_layer_ids this layer directly depends on
};

// The coding tools of the SPS and PPS, shared by every layer of a stream.
struct CodingParams {
  int width = 64, height = 64;
  int log2Ctb = 5, log2MinCb = 3, log2MinTb = 2, log2MaxTb = 5;
  int maxTrDepthInter = 1, maxTrDepthIntra = 1;  // coded values
  int log2MaxPocLsb = 8;
  bool amp = true, sao = true, tmvp = true, strongIntraSmoothing = true;
  bool signHiding = false, transformSkip = false, transquantBypass = false;
  bool cuQpDelta = false;
  int diffCuQpDeltaDepth = 0;
  int initQp = 30;
  int cbQpOffset = 0, crQpOffset = 0;
  bool sliceChromaQpOffsets = false;
  bool cabacInitPresent = false;
  bool deblockingControl = false, deblockingOverride = false;
  bool listsModification = false;
  bool multiLayerSps = true;  // layers above 0 send the multi-layer SPS form
  int fiveMinusMaxNumMergeCand = 0;
  // Fault injection: wedgelet PUs may split their transform tree (TBs smaller than the
  // PU whose pattern index the PU codes).
  bool splitWedgeletTbs = false;
};

// The depth lookup table of one depth layer in the PPS 3D extension.
struct DltSetup {
  bool present = false;
  bool predicted = false;   // from layer 1's table (dlt_pred_flag)
  bool valFlags = false;    // dlt_value_flag per depth value rather than delta_dlt()
  std::vector<int> values;  // ascending; the delta set when predicted
};

// Camera parameters of view 1 against view 0.
struct CameraSetup {
  bool inSliceHeader = false;
  int precision = 5;
  int scale = 400, offset = 0, invScalePlusScale = 0, invOffPlusOff = 0;
  int sliceScaleStep = 0;  // added per access unit when sent in slice headers
};

// SkipMergeZero: every CU skipped with merge index 0 (wholly inter, no residual), so that
// the picture is the prediction of its first merge candidates when its filters are off.
enum class Content { Mixed, AllInter, AllIntra, SkipMergeZero };

struct LayerPicPlan {
  SliceKind sliceType = SLICE_I;
  Content content = Content::Mixed;
  bool interLayerPred = true;
  bool saoLuma = false, saoChroma = false;
  bool deblockOverride = false, deblockDisabled = false;
  int betaOffsetDiv2 = 0, tcOffsetDiv2 = 0;
  int qpDelta = 0;
  bool cabacInitFlag = false;
  bool icEnabled = false, icDisabledMergeZero = false;
  bool mvdL1Zero = false;
  bool rpsInHeader = false;
  bool dropped = false;  // fault injection: the picture's NAL units are not written
  // Intra on a lattice: every CU outside the 16x16 cells whose column and row are both odd
  // is intra, so that the CUs starting those cells have no spatial merge candidate.
  bool lattice = false;
};

struct AccessUnitPlan {
  int poc = 0;
  bool idr = false;
  std::vector<int> refPocs;  // temporal references used by this picture
  std::vector<LayerPicPlan> layers;
};

// One entry of a reference picture list as the writer sees it.
struct RefEntry {
  int poc = 0;
  int viewOrderIdx = 0;
  bool interLayer = false;
};
