// Reference model of the motion-side 3D-HEVC merge tools (H.265 Annex I, I.8.5.3.2): the
// texture merging candidate with sub-PU motion, the inter-view merging candidates (IvMC with
// sub-PUs, IvDC, shifted IvMC, shifted IvDC), the view synthesis prediction (VSP) merging
// candidate, the 3D merge candidate list with its pruning, and the sub-block disparities of a
// VSP prediction unit.
//
// The model is deliberately plain: it works on the small value types below, recomputes
// everything per call, includes no decoder header and shares no code with the decoder, so that
// differential tests can feed it and the decoder the same random inputs.
//
// Conventions used throughout:
// - Only list 0 is used in P slices: list 1 of the current slice is never searched, and list-1
//   motion of P-slice candidates is reset (zero vector, reference index -1).
// - A candidate list that is not used has a zero vector, reference index -1 and no implicit
//   disparity. interDir is bit 0 for list 0, bit 1 for list 1.
// - Motion of the pictures of the current access unit is read at ((x >> 3) << 3, (y >> 3) << 3)
//   (the 8x8 grid their stored motion is compressed to), from the uncompressed 4x4 field.
#pragma once

#include <vector>

namespace ref3d {

// A motion vector: quarter samples in texture, full samples in depth.
struct Mv {
  int hor = 0;  // horizontal component
  int ver = 0;  // vertical component
};
bool operator==(const Mv& a, const Mv& b);

// The implicit disparity a vector carries: the disparity that located an inter-view motion
// candidate, kept for the disparity derivation of later blocks.
struct Idv {
  bool flag = false;  // the vector carries an implicit disparity
  int hor = 0;        // that disparity, horizontal (quarter samples)
  int ver = 0;        // that disparity, vertical (quarter samples)
  int view = 0;       // view order index the disparity points to
};

// The coded motion of one 4x4 luma block of a picture (before any motion compression).
struct MotionUnit {
  bool intra = true;         // intra coded (no motion)
  int refIdx[2] = {-1, -1};  // reference index per list into the picture's own refList, -1 = unused
  Mv mv[2];                  // vector per list
};

// One entry of a reference picture list.
struct RefPic {
  int poc = 0;      // picture order count
  int viewIdx = 0;  // view order index
};

// A decoded picture of the current access unit.
struct Picture {
  int poc = 0;                     // picture order count
  int viewIdx = 0;                 // view order index
  bool isDepth = false;            // depth picture
  int width = 0, height = 0;       // luma size, multiples of 8
  std::vector<MotionUnit> motion;  // (width / 4) x (height / 4) units, raster order
  std::vector<RefPic> refList[2];  // reference lists of the (single) slice that coded it
  std::vector<int> luma;           // width x height samples, raster order (depth values in depth)
};

// The disparity derived for the CU (its DvInfo).
struct Disparity {
  bool available = false;  // a disparity was found (informative; the model tests viewIdx)
  Mv nbdv;                 // neighbouring-block disparity vector (quarter samples)
  Mv refined;              // depth-refined vector; its vertical component is not used
  int viewIdx = -1;        // view order index the disparity points to, -1 = none
};

// The current slice and what it can reach of the current access unit.
struct Slice {
  int poc = 0;                            // picture order count of the current picture
  int viewIdx = 0;                        // view order index of the current picture
  bool isDepth = false;                   // depth layer
  bool isB = false;                       // B slice (else P)
  int width = 0, height = 0;              // luma picture size
  int ctuSize = 16;                       // CTU width and height (bounds of the VSP vector clipping)
  int bitDepth = 8;                       // luma bit depth (depth sample range)
  std::vector<RefPic> refList[2];         // reference picture lists
  bool ivMvPred = false;                  // inter-view motion prediction (IvMC, IvDC and shifted forms)
  bool mpi = false;                       // texture-to-depth motion inheritance
  bool vsp = false;                       // view synthesis prediction
  bool depthRefinement = false;           // the refined disparity locates the inter-view candidates
  int subPbSize = 8;                      // inter-view sub-PU size in luma samples (texture slices)
  int mpiSubPbSize = 8;                   // texture-inheritance sub-PU size (depth slices)
  int maxNumMergeCand = 6;                // MaxNumMergeCand
  const Picture* texture[8] = {};         // texture picture of the current AU by view order index, or null
  const Picture* depth[8] = {};           // depth picture of the current AU by view order index, or null
  std::vector<int> depthToDisparityB[8];  // per view order index: disparity (quarter samples) by depth
};

// The prediction unit.
struct Pu {
  int x = 0, y = 0, w = 8, h = 8;  // position in the picture and size (luma)
  int cuX = 0, cuY = 0;            // top-left of its CU (bounds of the VSP vector clipping)
  bool icFlag = false;             // illumination compensation (ic_flag)
  int arpW = 0;                    // iv_res_pred_weight_idx
  bool dbbp = false;               // depth-based block partitioning (dbbp_flag)
  Disparity dv;                    // the CU's disparity
};

// A merge candidate, or one sub-PU's motion.
struct Cand {
  bool available = false;    // the candidate exists
  int interDir = 0;          // lists used
  Mv mv[2];                  // vector per list
  int refIdx[2] = {-1, -1};  // reference index per list into the current slice's lists
  Idv idv[2];                // implicit disparity per list
  int vspFlag = 0;           // predicts by view synthesis (VSP slot 1, A1 inherits its neighbour's)
  bool subPu = false;        // carries the per-sub-PU motion of a SubPuField
};

// Per-sub-PU motion of a candidate. count, perRow, subW and subH are also filled when the
// candidate does not exist; sub is then empty.
struct SubPuField {
  int count = 1;          // number of sub-PUs
  int perRow = 1;         // sub-PUs per row
  int subW = 0;           // sub-PU width
  int subH = 0;           // sub-PU height
  std::vector<Cand> sub;  // motion per sub-PU, raster order of the sub-PU grid (available, interDir, mv, refIdx, idv)
};

// The plain H.265 merge list of the PU (8.5.3.2.2), an input of the 3D list.
struct BaseList {
  std::vector<Cand> entries;  // spatial candidates first, in the order A1, B1, B0, A0, B2 of those taken
  bool spatialAvail[5] = {};  // A1, B1, B0, A0, B2 were added to entries
  int a1VspFlag = 0;          // VSP flag stored at the A1 neighbour (0 = not VSP predicted)
};

// 1. Sub-PU grid of a w x h PU for the sub-PU size s: (w / s) x (h / s) sub-PUs of s x s, or one
// sub-PU of the whole PU when w or h is not a multiple of s.
struct SubPuParams {
  int count = 1, perRow = 1, subW = 0, subH = 0;  // as in SubPuField
};
SubPuParams subPuParams(int w, int h, int s);

// A candidate with its per-sub-PU motion.
struct SubPuCand {
  Cand cand;         // the candidate (available false: none)
  SubPuField field;  // its sub-PUs (empty sub when the candidate does not exist)
};

// 2. Texture merging candidate of a depth PU (needs slice.mpi, a depth slice, PU w + h > 12 and
// the texture picture of the current view). The texture motion at the centre of the central
// sub-PU gives the candidate, its reference found in the current list by POC alone; each sub-PU
// takes the texture motion at its own centre with the reference matched by POC and view, or the
// candidate's motion when that yields no list. Vectors (v + 2) >> 2 (full samples). subPu is
// set; vspFlag 0; no implicit disparity.
SubPuCand textureMergeCand(const Slice& slice, const Pu& pu);

// 3. Inter-view merging candidates (needs slice.ivMvPred, PU w + h > 12 and pu.dv.viewIdx >= 0).
// The disparity is pu.dv.refined with vertical 0 when slice.depthRefinement, else pu.dv.nbdv.
// IvMC comes from the texture (depth) picture of the disparity's view, not when pu.icFlag; per
// target list X the reference block's list X, then 1 - X, whose reference is not of the current
// POC and whose POC is in the current list X gives the vector (taken as it is) and the index;
// texture PUs without DBBP also get its sub-PU field, and texture IvMC vectors carry the
// disparity as implicit disparity. IvDC, shifted IvMC and shifted IvDC exist for texture only
// (shifted IvMC not when pu.icFlag); IvDC and shifted IvDC carry no implicit disparity.
// vspFlag 0 and subPu false everywhere (the list decides the slot's sub-PU flag).
struct InterViewCands {
  Cand ivmc;             // inter-view motion candidate (central motion)
  Cand ivdc;             // inter-view disparity candidate
  Cand ivmcShift;        // shifted inter-view motion candidate
  Cand ivdcShift;        // shifted inter-view disparity candidate
  SubPuField ivmcField;  // IvMC sub-PUs (texture without DBBP and with an IvMC; else empty sub)
};
InterViewCands interViewMergeCands(const Slice& slice, const Pu& pu);

// 4. View synthesis prediction merging candidate of a texture PU (slice view > 0, slice.vsp, a
// disparity and the depth picture of its view): the neighbouring-block disparity toward the first
// reference of that view in list 0, else list 1; vspFlag 1. The list adds the PU conditions.
Cand vspMergeCand(const Slice& slice, const Pu& pu);

// 5. The 3D merge list. The eleven slots (0 texture, 1 never used, 2 IvMC, 3 A1, 4 B1, 5 VSP,
// 6 B0, 7 IvDC, 8 A0, 9 B2, 10 shifted) with their conditions and pruning, then the final list:
// the available slots in slot order, then the base entries after the spatial ones, up to
// maxNumMergeCand. Pruning compares availability, interDir and both lists' vectors and indices;
// the texture candidate (depth) or IvMC (texture) drops the first of A1 and B1 it equals.
struct MergeSlots {
  Cand slot[11];          // available slots carry their motion, vspFlag and subPu flag
  SubPuField subPuField;  // sub-PUs of slot 0 or 2, whichever has subPu set (else empty sub)
  int baseCursor = 0;     // first entry of the base list after its spatial candidates
};
MergeSlots mergeSlots3d(const Slice& slice, const Pu& pu, const BaseList& base);

struct MergeList {
  std::vector<Cand> entries;  // maxNumMergeCand entries; those from count on are reset
  int count = 0;              // entries collected (the decoder requires maxNumMergeCand)
  SubPuField subPuField;      // sub-PUs of the entry whose subPu is set (else empty sub)
};
// Base-layer texture (view 0) takes the base list unchanged.
MergeList mergeList3d(const Slice& slice, const Pu& pu, const BaseList& base);

// 6. Motion of a VSP PU for one list and reference index: per 4x4 block of the PU (raster order,
// pu.w / 4 per row) the vector (disparity, 0) of its 8x4 or 4x8 sub-block and refIdx.
struct VspMotion {
  bool valid = false;       // false: a precondition failed (the decoder ends the run there)
  int vspFlag = 0;          // 5 for 8x4 sub-blocks, 1 for 4x8
  int perRow = 0;           // 4x4 blocks per row (pu.w / 4)
  std::vector<Mv> mv;       // per 4x4 block
  std::vector<int> refIdx;  // per 4x4 block
};
VspMotion vspSubBlockMotion(const Slice& slice, const Pu& pu, int list, int refIdx);

}  // namespace ref3d
