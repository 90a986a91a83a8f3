// The 3D-HEVC merge reference model (Ref3dMotionModel.h) against values worked out by hand from
// H.265 Annex I (I.8.5.3.2): sub-PU grids, the texture merging candidate, the inter-view
// candidates, the VSP candidate and sub-block disparities, and whole 3D merge lists.
#include <gtest/gtest.h>

#include <memory>

#include "Ref3dMotionModel.h"

namespace {

using namespace ref3d;

MotionUnit l0(int h, int v, int r) {
  MotionUnit m;
  m.intra = false;
  m.refIdx[0] = r;
  m.mv[0] = {h, v};
  return m;
}

MotionUnit bi(int h0, int v0, int r0, int h1, int v1, int r1) {
  MotionUnit m = l0(h0, v0, r0);
  m.refIdx[1] = r1;
  m.mv[1] = {h1, v1};
  return m;
}

const MotionUnit kIntra;

std::unique_ptr<Picture> makePicture(int w, int h, int poc, int view, bool depth, const MotionUnit& fill) {
  auto p = std::make_unique<Picture>();
  p->poc = poc;
  p->viewIdx = view;
  p->isDepth = depth;
  p->width = w;
  p->height = h;
  p->motion.assign(static_cast<size_t>(w / 4) * (h / 4), fill);
  p->luma.assign(static_cast<size_t>(w) * h, 0);
  return p;
}

// The 4x4 motion unit whose top-left sample is (x, y).
MotionUnit& unitAt(Picture& p, int x, int y) {
  return p.motion[(y / 4) * (p.width / 4) + x / 4];
}

// Expected candidate: dir 0 means "none"; list 1 only checked when dir uses it.
struct C {
  int dir;
  int h0, v0, r0;
  int h1 = 0, v1 = 0, r1 = -1;
};
const C kNone = {0, 0, 0, -1};

void expectCand(const Cand& got, const C& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.available, want.dir != 0);
  EXPECT_EQ(got.interDir, want.dir);
  if (want.dir & 1) {
    EXPECT_EQ(got.mv[0].hor, want.h0);
    EXPECT_EQ(got.mv[0].ver, want.v0);
    EXPECT_EQ(got.refIdx[0], want.r0);
  } else {
    EXPECT_EQ(got.refIdx[0], -1);
  }
  if (want.dir & 2) {
    EXPECT_EQ(got.mv[1].hor, want.h1);
    EXPECT_EQ(got.mv[1].ver, want.v1);
    EXPECT_EQ(got.refIdx[1], want.r1);
  } else {
    EXPECT_EQ(got.refIdx[1], -1);
  }
}

}  // namespace

TEST(Ref3dMotionModel, SubPuGrid) {
  struct Row {
    int w, h, s, count, perRow, subW, subH;
  } rows[] = {
      {16, 16, 8, 4, 2, 8, 8},     // 2x2 sub-PUs
      {12, 16, 8, 1, 1, 12, 16},   // 12 is no multiple of 8: the whole PU
      {16, 12, 8, 1, 1, 16, 12},   // likewise in height
      {24, 32, 8, 12, 3, 8, 8},    // AMP part, 3x4 sub-PUs
      {64, 16, 16, 4, 4, 16, 16},  // one row of four
      {32, 8, 16, 1, 1, 32, 8},    // 8 is no multiple of 16
      {16, 16, 64, 1, 1, 16, 16},  // size above the PU
  };
  for (const Row& r : rows) {
    const SubPuParams p = subPuParams(r.w, r.h, r.s);
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " S" + std::to_string(r.s));
    EXPECT_EQ(p.count, r.count);
    EXPECT_EQ(p.perRow, r.perRow);
    EXPECT_EQ(p.subW, r.subW);
    EXPECT_EQ(p.subH, r.subH);
  }
}

// Depth slice of view 2, POC 8; its texture picture (view 2) refers to {POC 4 view 2, POC 2
// view 2, POC 8 view 0}, the depth slice to {POC 4 view 2, POC 8 view 1, POC 8 view 0}. Only the
// top-left 4x4 unit of each 8x8 block is set; the other units hold (100, 100), which a reader
// off the 8x8 grid would pick up.
TEST(Ref3dMotionModel, TextureMergeCandidate) {
  struct Row {
    const char* name;
    int w, h;
    MotionUnit b00, b10, b01, b11;  // texture motion at (0, 0), (8, 0), (0, 8), (8, 8)
    C cand;
    std::vector<C> subs;
  } rows[] = {
      {"vector (-3, 6) -> (-1, 2); intra and unmapped sub-PUs take it",
       16,
       16,
       kIntra,
       l0(9, -7, 0),
       l0(5, 5, 1),
       l0(-3, 6, 0),
       {1, -1, 2, 0},
       {{1, -1, 2, 0}, {1, 2, -2, 0}, {1, -1, 2, 0}, {1, -1, 2, 0}}},
      // Inter-view texture reference (POC 8, view 0): the candidate takes the first depth
      // reference of POC 8 (view 1, index 1); the sub-PU maps POC and view (index 2).
      {"inter-view texture reference",
       16,
       16,
       kIntra,
       l0(9, -7, 0),
       l0(5, 5, 1),
       l0(40, 0, 2),
       {1, 10, 0, 1},
       {{1, 10, 0, 1}, {1, 2, -2, 0}, {1, 10, 0, 1}, {1, 10, 0, 2}}},
      {"12x16 is one sub-PU centred at (6, 8)",
       12,
       16,
       kIntra,
       kIntra,
       l0(-3, 6, 0),
       l0(40, 0, 2),
       {1, -1, 2, 0},
       {{1, -1, 2, 0}}},
      {"intra centre: no candidate", 16, 16, l0(1, 1, 0), l0(1, 1, 0), l0(1, 1, 0), kIntra, kNone, {}},
      {"texture reference POC 2 absent from the depth lists", 16, 16, kIntra, kIntra, kIntra, l0(5, 5, 1), kNone, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto tex = makePicture(32, 32, 8, 2, false, l0(100, 100, 0));
    tex->refList[0] = {{4, 2}, {2, 2}, {8, 0}};
    unitAt(*tex, 0, 0) = r.b00;
    unitAt(*tex, 8, 0) = r.b10;
    unitAt(*tex, 0, 8) = r.b01;
    unitAt(*tex, 8, 8) = r.b11;
    Slice s;
    s.poc = 8;
    s.viewIdx = 2;
    s.isDepth = true;
    s.width = s.height = 32;
    s.refList[0] = {{4, 2}, {8, 1}, {8, 0}};
    s.mpi = true;
    s.mpiSubPbSize = 8;
    s.texture[2] = tex.get();
    Pu pu;
    pu.w = r.w;
    pu.h = r.h;
    const SubPuCand t = textureMergeCand(s, pu);
    expectCand(t.cand, r.cand, "candidate");
    EXPECT_EQ(t.cand.subPu, t.cand.available);
    EXPECT_FALSE(t.cand.idv[0].flag);
    ASSERT_EQ(t.field.sub.size(), r.subs.size());
    for (size_t k = 0; k < r.subs.size(); ++k) expectCand(t.field.sub[k], r.subs[k], "sub-PU " + std::to_string(k));
  }
}

// Texture slice of view 1, POC 8, list 0 {POC 4 view 1, POC 8 view 0} (B rows: list 1 as given).
// The reference texture picture (view 0, 128x64) has in every 4x4 unit (ux, uy) the motion
// list 0 (ux, uy) toward POC 4 and list 1 (-ux, -uy) toward POC 12; unit (56, 32) is intra.
TEST(Ref3dMotionModel, InterViewCandidates) {
  struct Row {
    const char* name;
    int x, y, w, h, subPbSize;
    Mv nbdv, refined;
    bool refine, ic, dbbp, depth, isB;
    int view;
    C ivmc;
    std::vector<C> subs;
    C shift, ivdc, ivdcShift;
    std::vector<RefPic> refOfRef = {{4, 0}};  // list 0 of the reference picture
  } rows[] = {
      // Centre (72, 40) + (-18 >> 2) = (67, 40), read at (64, 40); shifted (76, 49) read at (72, 48).
      {"PU at (64, 32), DV (-20, 0)",
       64,
       32,
       16,
       16,
       16,
       {-20, 0},
       {},
       false,
       false,
       false,
       false,
       false,
       0,
       {1, 16, 10, 0},
       {{1, 16, 10, 0}},
       {1, 18, 12, 0},
       {1, -20, 0, 1},
       {1, -16, 0, 1}},
      // Centre (71, 39) read at (64, 32); shifted (72 + (32 >> 2), 40 + (32 >> 2)) = (80, 48).
      {"DV (-6, -6)",
       64,
       32,
       16,
       16,
       16,
       {-6, -6},
       {},
       false,
       false,
       false,
       false,
       false,
       0,
       {1, 16, 8, 0},
       {{1, 16, 8, 0}},
       {1, 20, 12, 0},
       {1, -6, 0, 1},
       {1, -2, 0, 1}},
      // The block's list-0 reference is of the current access unit: not taken; its list-1
      // reference (POC 12) is absent from the current list 0.
      {"reference block predicted from the current access unit",
       64,
       32,
       16,
       16,
       16,
       {-20, 0},
       {},
       false,
       false,
       false,
       false,
       false,
       0,
       kNone,
       {},
       kNone,
       {1, -20, 0, 1},
       {1, -16, 0, 1},
       {{8, 1}}},
      {"ic_flag: disparity candidates only",
       64,
       32,
       16,
       16,
       16,
       {-20, 0},
       {},
       false,
       true,
       false,
       false,
       false,
       0,
       kNone,
       {},
       kNone,
       {1, -20, 0, 1},
       {1, -16, 0, 1}},
      // Sub-PU centres (63, 36), (71, 36), (63, 44), (71, 44); the first reads the intra unit.
      {"2x2 sub-PUs",
       64,
       32,
       16,
       16,
       8,
       {-20, 0},
       {},
       false,
       false,
       false,
       false,
       false,
       0,
       {1, 16, 10, 0},
       {{1, 16, 10, 0}, {1, 16, 8, 0}, {1, 14, 10, 0}, {1, 16, 10, 0}},
       {1, 18, 12, 0},
       {1, -20, 0, 1},
       {1, -16, 0, 1}},
      // x: 8 + (-98 >> 2) = -17 -> 0, y: 8 + 2 = 10; shifted x: 8 + (-62 >> 2) = -8 -> 0, y 8 + 11 = 19.
      {"clipped at the left edge",
       0,
       0,
       16,
       16,
       16,
       {-100, 6},
       {},
       false,
       false,
       false,
       false,
       false,
       0,
       {1, 0, 2, 0},
       {{1, 0, 2, 0}},
       {1, 0, 4, 0},
       {1, -100, 0, 1},
       {1, -96, 0, 1}},
      {"refined disparity, vertical dropped",
       64,
       32,
       16,
       16,
       16,
       {8, 8},
       {-20, 7},
       true,
       false,
       false,
       false,
       false,
       0,
       {1, 16, 10, 0},
       {{1, 16, 10, 0}},
       {1, 18, 12, 0},
       {1, -20, 0, 1},
       {1, -16, 0, 1}},
      // B: list 0 {POC 12 view 1, POC 8 view 0}, list 1 {POC 4 view 1, POC 8 view 0}: each
      // target list falls back to the block's other list.
      {"B slice, crossed lists",
       64,
       32,
       16,
       16,
       16,
       {-20, 0},
       {},
       false,
       false,
       false,
       false,
       true,
       0,
       {3, -16, -10, 0, 16, 10, 0},
       {{3, -16, -10, 0, 16, 10, 0}},
       {3, -18, -12, 0, 18, 12, 0},
       {3, -20, 0, 1, -20, 0, 1},
       {3, -16, 0, 1, -16, 0, 1}},
      {"DBBP: PU centre, no sub-PUs",
       64,
       32,
       16,
       16,
       8,
       {-20, 0},
       {},
       false,
       false,
       true,
       false,
       false,
       0,
       {1, 16, 10, 0},
       {},
       {1, 18, 12, 0},
       {1, -20, 0, 1},
       {1, -16, 0, 1}},
      {"depth: IvMC only, no sub-PUs",
       64,
       32,
       16,
       16,
       8,
       {-20, 0},
       {},
       false,
       false,
       false,
       true,
       false,
       0,
       {1, 16, 10, 0},
       {},
       kNone,
       kNone,
       kNone},
      {"no disparity",
       64,
       32,
       16,
       16,
       16,
       {-20, 0},
       {},
       false,
       false,
       false,
       false,
       false,
       -1,
       kNone,
       {},
       kNone,
       kNone,
       kNone},
      {"8x4 PU", 64, 32, 8, 4, 16, {-20, 0}, {}, false, false, false, false, false, 0, kNone, {}, kNone, kNone, kNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto ref = makePicture(128, 64, 8, 0, r.depth, kIntra);
    ref->refList[0] = r.refOfRef;
    ref->refList[1] = {{12, 0}};
    for (int y = 0; y < 64; y += 4)
      for (int x = 0; x < 128; x += 4) unitAt(*ref, x, y) = bi(x / 4, y / 4, 0, -x / 4, -y / 4, 0);
    unitAt(*ref, 56, 32) = kIntra;
    Slice s;
    s.poc = 8;
    s.viewIdx = 1;
    s.isDepth = r.depth;
    s.isB = r.isB;
    s.width = 128;
    s.height = 64;
    s.refList[0] = {{4, 1}, {8, 0}};
    if (r.isB) {
      s.refList[0] = {{12, 1}, {8, 0}};
      s.refList[1] = {{4, 1}, {8, 0}};
    }
    s.ivMvPred = true;
    s.depthRefinement = r.refine;
    s.subPbSize = r.subPbSize;
    if (r.depth)
      s.depth[0] = ref.get();
    else
      s.texture[0] = ref.get();
    Pu pu;
    pu.x = pu.cuX = r.x;
    pu.y = pu.cuY = r.y;
    pu.w = r.w;
    pu.h = r.h;
    pu.icFlag = r.ic;
    pu.dbbp = r.dbbp;
    pu.dv = {r.view >= 0, r.nbdv, r.refined, r.view};
    const InterViewCands iv = interViewMergeCands(s, pu);
    expectCand(iv.ivmc, r.ivmc, "IvMC");
    expectCand(iv.ivmcShift, r.shift, "shifted IvMC");
    expectCand(iv.ivdc, r.ivdc, "IvDC");
    expectCand(iv.ivdcShift, r.ivdcShift, "shifted IvDC");
    // Texture IvMC vectors carry the disparity that located them; the others carry none.
    const Mv dv = r.refine ? Mv{r.refined.hor, 0} : r.nbdv;
    EXPECT_EQ(iv.ivmc.idv[0].flag, iv.ivmc.available && !r.depth);
    if (iv.ivmc.idv[0].flag) {
      EXPECT_EQ(iv.ivmc.idv[0].hor, dv.hor);
      EXPECT_EQ(iv.ivmc.idv[0].ver, dv.ver);
      EXPECT_EQ(iv.ivmc.idv[0].view, 0);
    }
    EXPECT_FALSE(iv.ivdc.idv[0].flag);
    EXPECT_FALSE(iv.ivdcShift.idv[0].flag);
    ASSERT_EQ(iv.ivmcField.sub.size(), r.subs.size());
    for (size_t k = 0; k < r.subs.size(); ++k) {
      expectCand(iv.ivmcField.sub[k], r.subs[k], "sub-PU " + std::to_string(k));
      EXPECT_TRUE(iv.ivmcField.sub[k].idv[0].flag);
    }
  }
}

TEST(Ref3dMotionModel, VspCandidate) {
  auto depth0 = makePicture(32, 32, 8, 0, true, kIntra);
  struct Row {
    const char* name;
    int viewIdx;
    bool isB, withDepth;
    std::vector<RefPic> list0, list1;
    C want;
  } rows[] = {
      {"first reference of view 0 in list 0", 1, false, true, {{4, 1}, {8, 0}}, {}, {1, -9, 3, 1}},
      {"list 1 when list 0 has none", 1, true, true, {{4, 1}}, {{12, 1}, {8, 0}}, {2, 0, 0, -1, -9, 3, 1}},
      {"no depth picture of the view", 1, false, false, {{4, 1}, {8, 0}}, {}, kNone},
      {"no reference of the view", 1, true, true, {{4, 1}}, {{12, 1}}, kNone},
      {"base view", 0, false, true, {{8, 0}}, {}, kNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Slice s;
    s.poc = 8;
    s.viewIdx = r.viewIdx;
    s.isB = r.isB;
    s.vsp = true;
    s.refList[0] = r.list0;
    s.refList[1] = r.list1;
    if (r.withDepth) s.depth[0] = depth0.get();
    Pu pu;
    pu.w = pu.h = 16;
    pu.dv = {true, {-9, 3}, {-40, 5}, 0};  // the neighbouring-block vector, not the refined one
    const Cand c = vspMergeCand(s, pu);
    expectCand(c, r.want, "VSP");
    EXPECT_EQ(c.vspFlag, r.want.dir ? 1 : 0);
    EXPECT_FALSE(c.idv[0].flag || c.idv[1].flag);
  }
}

// Depth picture of view 0, 32x32, with disparity 3 x depth; texture slice of view 1 in a picture
// of 32x32 with 16x16 CTUs; list 0 {POC 8 view 0, POC 4 view 1}.
TEST(Ref3dMotionModel, VspSubBlockDisparities) {
  struct Row {
    const char* name;
    int x, y, w, h;
    Mv dv;
    int depthKind;  // 0: depth = x, 1: depth = 100 + x - y
    int list, refIdx;
    int vspFlag;                // 0: invalid call
    std::vector<int> perBlock;  // disparity per sub-block, raster order
  } rows[] = {
      // depth = x: TL < BR but not TR < BL -> 4x8; maxima at the right columns 11, 15, 19, 23.
      {"4x8 from the corners", 8, 4, 16, 16, {0, 0}, 0, 0, 0, 1, {33, 45, 57, 69, 33, 45, 57, 69}},
      // Offset ((-10 + 2) >> 2, (6 + 2) >> 2) = (-2, 2): right columns 9, 13, 17, 21.
      {"displaced depth block", 8, 4, 16, 16, {-10, 6}, 0, 0, 0, 1, {27, 39, 51, 63, 27, 39, 51, 63}},
      // 12 is no multiple of 8: 8x4 whatever the corners; right columns 7 and 15.
      {"16x12 uses 8x4", 0, 0, 16, 12, {0, 0}, 0, 0, 0, 5, {21, 45, 21, 45, 21, 45}},
      // Offset 10: columns 26..41 clipped to 31; corners 26, 31, 26, 31 -> 4x8.
      {"clipped at the right edge", 16, 0, 16, 8, {40, 0}, 0, 0, 0, 1, {87, 93, 93, 93}},
      // Vector clipped to -92 (block fully left of the picture): every sample is column 0.
      {"far outside", 0, 0, 16, 8, {-1000, 0}, 0, 0, 0, 5, {0, 0, 0, 0}},
      // depth = 100 + x - y: neither TL < BR nor TR < BL -> 8x4; maximum at each top-right corner.
      {"8x4 from the corners", 8, 8, 16, 16, {0, 0}, 1, 0, 0, 5, {321, 345, 309, 333, 297, 321, 285, 309}},
      {"no reference index", 8, 8, 16, 16, {0, 0}, 0, 0, -1, 0, {}},
      {"reference of the current view", 8, 8, 16, 16, {0, 0}, 0, 0, 1, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto depth = makePicture(32, 32, 8, 0, true, kIntra);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) depth->luma[y * 32 + x] = r.depthKind == 0 ? x : 100 + x - y;
    Slice s;
    s.poc = 8;
    s.viewIdx = 1;
    s.width = s.height = 32;
    s.ctuSize = 16;
    s.vsp = true;
    s.refList[0] = {{8, 0}, {4, 1}};
    s.depth[0] = depth.get();
    for (int d = 0; d < 256; ++d) s.depthToDisparityB[0].push_back(3 * d);
    Pu pu;
    pu.x = r.x;
    pu.y = r.y;
    pu.cuX = r.x & ~15;
    pu.cuY = r.y & ~15;
    pu.w = r.w;
    pu.h = r.h;
    pu.dv = {true, r.dv, {}, 0};
    const VspMotion m = vspSubBlockMotion(s, pu, r.list, r.refIdx);
    EXPECT_EQ(m.valid, r.vspFlag != 0);
    if (!m.valid) continue;
    EXPECT_EQ(m.vspFlag, r.vspFlag);
    const int bw = r.vspFlag == 5 ? 8 : 4, bh = r.vspFlag == 5 ? 4 : 8, perRow = r.w / bw;
    ASSERT_EQ(m.mv.size(), static_cast<size_t>(r.w / 4 * (r.h / 4)));
    for (int y = 0; y < r.h; y += 4) {
      for (int x = 0; x < r.w; x += 4) {
        const int i = (y / 4) * (r.w / 4) + x / 4;
        EXPECT_EQ(m.mv[i].hor, r.perBlock[(y / bh) * perRow + x / bw]) << "block " << x << "," << y;
        EXPECT_EQ(m.mv[i].ver, 0);
        EXPECT_EQ(m.refIdx[i], r.refIdx);
      }
    }
  }
}

namespace {

// Expected list entry of a P slice (list 0 only).
struct E {
  int h, v, r;
  int vsp = 0;
  bool subPu = false;
  bool idv = false;
};

enum { kIc = 1, kArp = 2, kDbbp = 4, kA1Vsp = 8, kShiftDiffers = 16 };
enum { kTexture, kDepth, kBaseView };

Cand baseCand(int h, int v, int r, bool idv) {
  Cand c;
  c.available = true;
  c.interDir = 1;
  c.mv[0] = {h, v};
  c.refIdx[0] = r;
  c.idv[0] = {idv, 5, 5, 0};
  return c;
}

}  // namespace

// Texture rows: view 1, POC 8, P slice, list 0 {POC 4 view 1, POC 8 view 0}, PU (16, 16) 16x16
// (its own CU), inter-view sub-PU size 8, DV (-8, 0) toward view 0. The view-0 texture picture
// holds list 0 (12, 4) toward POC 4 everywhere, so IvMC and its sub-PUs are (12, 4) at index 0
// and the shifted IvMC (read at (24, 32)) equals IvMC unless that block is set to (7, 7). IvDC
// and VSP are (-8, 0) at index 1, shifted IvDC (-4, 0).
// Depth rows: view 1, POC 8, list 0 {POC 4 view 1, POC 8 view 0}, texture sub-PU size 8; the
// view-1 texture holds (8, -4) toward POC 4 everywhere (texture candidate (2, -1) at index 0),
// the view-0 depth picture the given vector toward POC 4; DV (4, 0) toward view 0.
// Base lists: the spatial candidates given (A1, B1, B0, A0, B2 as the mask says), then
// (9, 9) and zero candidates up to 6 entries; A1 carries an implicit disparity.
TEST(Ref3dMotionModel, MergeList3d) {
  const E ivmc{12, 4, 0, 0, true, true}, a1{1, 1, 0}, b1{2, 2, 0}, b0{3, 3, 0}, a0{4, 4, 0};
  const E vsp{-8, 0, 1, 1}, ivdc{-8, 0, 1}, tmp{9, 9, 0}, zero{0, 0, 0};
  const E mpi{2, -1, 0, 0, true};
  const std::vector<Mv> four = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  struct Row {
    const char* name;
    int kind, w, h, flags, n, mask;
    std::vector<Mv> spatial;
    Mv depthIv;
    std::vector<E> want;
  } rows[] = {
      {"slot order, full list", kTexture, 16, 16, 0, 6, 0xF, four, {}, {ivmc, a1, b1, vsp, b0, ivdc}},
      {"IvMC equal to A1 drops A1, keeps B1",
       kTexture,
       16,
       16,
       0,
       6,
       0xF,
       {{12, 4}, {2, 2}, {3, 3}, {4, 4}},
       {},
       {ivmc, b1, vsp, b0, ivdc, a0}},
      {"ic_flag: no IvMC, shifted IvMC or VSP",
       kTexture,
       16,
       16,
       kIc,
       6,
       0xF,
       four,
       {},
       {a1, b1, b0, ivdc, a0, {-4, 0, 1}}},
      {"A1 predicted by VSP: A1 keeps the flag, no VSP slot",
       kTexture,
       16,
       16,
       kA1Vsp,
       6,
       0xF,
       four,
       {},
       {ivmc, {1, 1, 0, 1}, b1, b0, ivdc, a0}},
      {"8x4 PU: spatial and base candidates only",
       kTexture,
       8,
       4,
       0,
       6,
       0x3,
       {{1, 1}, {2, 2}},
       {},
       {a1, b1, tmp, zero, zero, zero}},
      {"shifted IvMC",
       kTexture,
       16,
       16,
       kShiftDiffers,
       6,
       0x1,
       {{1, 1}},
       {},
       {ivmc, a1, vsp, ivdc, {7, 7, 0, 0, false, true}, tmp}},
      {"shifted IvMC equal to IvMC: no shifted IvDC either",
       kTexture,
       16,
       16,
       0,
       6,
       0x1,
       {{1, 1}},
       {},
       {ivmc, a1, vsp, ivdc, tmp, zero}},
      {"MaxNumMergeCand 3", kTexture, 16, 16, 0, 3, 0xF, four, {}, {ivmc, a1, b1}},
      {"DBBP: IvMC without sub-PUs, no VSP",
       kTexture,
       16,
       16,
       kDbbp,
       6,
       0xF,
       four,
       {},
       {{12, 4, 0, 0, false, true}, a1, b1, b0, ivdc, a0}},
      {"ARP: no VSP", kTexture, 16, 16, kArp, 6, 0xF, four, {}, {ivmc, a1, b1, b0, ivdc, a0}},
      {"base view takes the base list",
       kBaseView,
       16,
       16,
       0,
       6,
       0xF,
       four,
       {},
       {{1, 1, 0, 0, false, true}, b1, b0, a0, tmp, zero}},
      {"depth: IvMC equal to the texture candidate, B1 equal too",
       kDepth,
       16,
       16,
       0,
       6,
       0x7,
       {{1, 1}, {2, -1}, {3, 3}},
       {2, -1},
       {mpi, a1, b0, tmp, zero, zero}},
      {"depth: IvMC after the texture candidate",
       kDepth,
       16,
       16,
       0,
       6,
       0x7,
       {{1, 1}, {2, -1}, {3, 3}},
       {6, 6},
       {mpi, {6, 6, 0}, a1, b0, tmp, zero}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const bool depth = r.kind == kDepth;
    auto tex0 = makePicture(64, 64, 8, 0, false, l0(12, 4, 0));
    tex0->refList[0] = {{4, 0}};
    if (r.flags & kShiftDiffers) unitAt(*tex0, 24, 32) = l0(7, 7, 0);
    auto depth0 = makePicture(64, 64, 8, 0, true, l0(r.depthIv.hor, r.depthIv.ver, 0));
    depth0->refList[0] = {{4, 0}};
    auto tex1 = makePicture(64, 64, 8, 1, false, l0(8, -4, 0));
    tex1->refList[0] = {{4, 1}};
    Slice s;
    s.poc = 8;
    s.viewIdx = r.kind == kBaseView ? 0 : 1;
    s.isDepth = depth;
    s.width = s.height = 64;
    s.refList[0] = {{4, 1}, {8, 0}};
    s.ivMvPred = true;
    s.vsp = !depth;
    s.mpi = depth;
    s.subPbSize = s.mpiSubPbSize = 8;
    s.maxNumMergeCand = r.n;
    s.texture[0] = tex0.get();
    s.texture[1] = tex1.get();
    s.depth[0] = depth0.get();
    Pu pu;
    pu.x = pu.y = pu.cuX = pu.cuY = 16;
    pu.w = r.w;
    pu.h = r.h;
    pu.icFlag = r.flags & kIc;
    pu.arpW = r.flags & kArp ? 1 : 0;
    pu.dbbp = r.flags & kDbbp;
    pu.dv = {true, depth ? Mv{4, 0} : Mv{-8, 0}, {}, 0};
    BaseList base;
    base.a1VspFlag = r.flags & kA1Vsp ? 1 : 0;
    size_t next = 0;
    for (int i = 0; i < 5; ++i) {
      if (!(r.mask >> i & 1)) continue;
      base.spatialAvail[i] = true;
      base.entries.push_back(baseCand(r.spatial[next].hor, r.spatial[next].ver, 0, i == 0));
      ++next;
    }
    base.entries.push_back(baseCand(9, 9, 0, false));
    while (base.entries.size() < 6) base.entries.push_back(baseCand(0, 0, 0, false));

    const MergeList list = mergeList3d(s, pu, base);
    EXPECT_EQ(list.count, r.n);
    ASSERT_EQ(list.entries.size(), r.want.size());
    bool anySubPu = false;
    for (size_t i = 0; i < r.want.size(); ++i) {
      const Cand& c = list.entries[i];
      const E& e = r.want[i];
      SCOPED_TRACE("entry " + std::to_string(i));
      EXPECT_EQ(c.interDir, 1);
      EXPECT_EQ(c.mv[0].hor, e.h);
      EXPECT_EQ(c.mv[0].ver, e.v);
      EXPECT_EQ(c.refIdx[0], e.r);
      EXPECT_EQ(c.refIdx[1], -1);
      EXPECT_EQ(c.vspFlag, e.vsp);
      EXPECT_EQ(c.subPu, e.subPu);
      EXPECT_EQ(c.idv[0].flag, e.idv);
      anySubPu |= e.subPu;
    }
    // 16x16 with sub-PU size 8: four sub-PUs, all with the uniform motion.
    ASSERT_EQ(list.subPuField.sub.size(), anySubPu ? 4u : 0u);
    for (const Cand& sub : list.subPuField.sub) {
      EXPECT_EQ(sub.mv[0].hor, depth ? 2 : 12);
      EXPECT_EQ(sub.mv[0].ver, depth ? -1 : 4);
      EXPECT_EQ(sub.refIdx[0], 0);
    }
  }
}
