// A plain, unoptimised reference model of the sample-side inter tools of 3D-HEVC, for
// differential tests of the decoder's prediction engine:
//   - fractional sample interpolation (H.265 8.5.3.3.3) and default weighted sample
//     prediction (8.5.3.3.4.2) of one prediction unit, uni- or bi-predicted;
//   - advanced residual prediction, temporal and inter-view, with its bi-linear filters
//     (H.265 Annex I, residual prediction of I.8.5.3.3);
//   - illumination compensation: parameter derivation and application;
//   - depth-based block partitioning: segmentation mask and merge of the two predictions
//     with the boundary filter.
// Everything is computed sample by sample with 64-bit arithmetic, correct at every bit
// depth from 8 to 14. The model shares no code with the decoder; it includes only the
// standard library. Texture layers in 4:2:0 only.
//
// Units and conventions:
//   - motion and disparity vectors are in quarter luma samples (eighth chroma samples);
//   - intermediate prediction values are H.265's 14-bit predSamples minus 8192;
//   - the inter direction is 1 (list 0), 2 (list 1) or 3 (both lists);
//   - positions are absolute luma sample positions in the picture;
//   - chroma blocks and positions are the luma ones halved.
// A scenario that breaks a precondition documented below makes the functions throw
// std::invalid_argument.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ref3dsample {

// One sample plane in raster order. Reads outside the plane return the nearest edge
// sample, as the padding of reference pictures does.
struct Plane {
  int width = 0, height = 0;
  std::vector<int> s;

  Plane() = default;
  Plane(int w, int h, int fill = 0);
  int at(int x, int y) const;
  void set(int x, int y, int v);
};

// The motion of one 4x4 luma unit of a picture.
struct MotionUnit {
  bool intra = true;
  int refIdx[2] = {-1, -1};
  int mvHor[2] = {0, 0}, mvVer[2] = {0, 0};
};

struct Picture;

// An entry of a reference picture list; POC and view come from the picture.
struct RefEntry {
  const Picture* pic = nullptr;
};

// A decoded picture: its samples, its motion field and the reference lists of its slice
// (one slice per picture).
struct Picture {
  int poc = 0, viewIdx = 0, layerId = 0;
  Plane y, cb, cr;
  // Per 4x4 luma unit, raster order, (width + 3) / 4 units per row, as stored after the
  // 8x8 compression of the same access unit. Empty: every unit is intra.
  std::vector<MotionUnit> motion;
  std::vector<RefEntry> refList[2];
  bool isB = false;

  const Plane& plane(int component) const;  // 0 Y, 1 Cb, 2 Cr
  MotionUnit motionAt(int x, int y) const;  // unit covering luma position (x, y)
};

// The texture picture list of one view, searched in order by POC.
struct View {
  int viewIdx = 0;
  int layerId = 0;  // nuh_layer_id of the view's texture layer
  std::vector<const Picture*> pictures;
};

// The current slice. Weighted prediction is off.
struct Slice {
  int poc = 0, viewIdx = 0;
  bool isB = false;
  int bitDepthY = 8, bitDepthC = 8;
  int ctuSize = 64;  // bounds of the motion vector clipping
  int picWidth = 0, picHeight = 0;
  std::vector<RefEntry> refList[2];
  // Residual-prediction temporal reference index per list (-1: none) and the
  // residual-prediction availability per list and reference layer (indexed by the
  // nuh_layer_id of the reference view's texture layer). Slice-level derivations, given.
  // List 1 of a P slice is never read.
  int rpRefIdx[2] = {-1, -1};
  std::array<std::array<bool, 64>, 2> rpRefAvail{};
};

// Coding-unit shapes, numbered like the part_mode partitionings of H.265.
enum class Shape { k2Nx2N = 0, k2NxN = 1, kNx2N = 2, kNxN = 3, kOther = 4 };

struct CodingUnit {
  int x = 0, y = 0, size = 8;
  Shape shape = Shape::k2Nx2N;
};

struct PredictionUnit {
  int x = 0, y = 0, width = 8, height = 8;
  int interDir = 1;
  int refIdx[2] = {-1, -1};
  int mvHor[2] = {0, 0}, mvVer[2] = {0, 0};
  int arpWeight = 0;  // iv_res_pred_weight_idx: 0 off, 1 full, 2 half residual
  bool icFlag = false;
};

// The CU's neighbouring-block disparity (not depth-refined) and the view it points to.
struct DisparityInfo {
  bool available = false;
  int mvHor = 0, mvVer = 0;
  int viewIdx = 0;
};

// Everything the prediction of one prediction unit reads.
struct Scenario {
  Slice slice;
  std::vector<View> views;           // texture picture lists of the views
  const Picture* current = nullptr;  // reconstructed samples around the CU (IC neighbours)
  CodingUnit cu;
  PredictionUnit pu;
  DisparityInfo dv;
  bool aboveAvailable = false, leftAvailable = false;  // the CU above / on the left exists
};

// A block of final samples: luma width x height, chroma (width / 2) x (height / 2).
struct Block {
  int width = 0, height = 0;
  std::vector<int> y, cb, cr;

  Block() = default;
  Block(int w, int h, int fillY = 0, int fillC = 0);
  std::vector<int>& plane(int component);
  const std::vector<int>& plane(int component) const;
};

// Illumination compensation: predicted sample p becomes Clip3(0, max, ((p x a) >> 5) + b).
struct IcParams {
  int a = 32;
  int b = 0;
};

// The neighbourhood that IC parameters are fitted on, in one component's samples.
struct IcNeighbourhood {
  const Plane* cur = nullptr;               // reconstruction of the current picture
  const Plane* ref = nullptr;               // reference picture
  int x = 0, y = 0, width = 8, height = 8;  // current block
  int refX = 0, refY = 0;                   // top-left sample of the reference block
  bool aboveAvailable = false, leftAvailable = false;
  int bitDepth = 8;
  bool chroma = false;
};

// DBBP segmentation mask: one byte per luma sample of the CU, rows of 64 bytes.
using DbbpMask = std::array<uint8_t, 64 * 64>;

// The final prediction of the scenario's prediction unit.
Block predictPu(const Scenario& sc);

// IC parameters fitted on the given neighbourhood.
IcParams deriveIcParams(const IcNeighbourhood& nb);

// IC parameters of a component (0 Y, 1 Cb, 2 Cr) for list `list` of the scenario's
// prediction unit: the CU's block and the reference block displaced by the PU's clipped
// vector rounded to whole samples.
IcParams deriveIcParams(const Scenario& sc, int list, int component);

// Derives the segmentation mask of a square CU from its virtual depth block (a plane of
// the CU's size, at most 64x64). False when the four corners span less than 10 (the mask
// is then not written) or when a segment holds at most one eighth of the samples (the
// mask is written).
bool computeDbbpMask(const Plane& depth, DbbpMask& mask);

// Merges the two CU-sized predictions (sample values) by the mask, with the boundary
// filter across the segment edge: horizontal for kNx2N, vertical for any other shape.
Block mergeDbbpPredictions(const Block& pred0, const Block& pred1, const DbbpMask& mask, Shape shape, int bitDepthY,
                           int bitDepthC);

}  // namespace ref3dsample
