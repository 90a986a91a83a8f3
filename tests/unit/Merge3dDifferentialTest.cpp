// The decoder's 3D merge candidates against the independent reference model of
// Ref3dMotionModel on random access units: random motion fields, reference lists, depth
// samples, tool flags, sub-PU sizes, CU shapes and disparities. For every prediction unit
// the whole 3D merge list (motion, view synthesis and sub-PU flags, the sub-PU motion
// and the implicit disparities), the entry at each merge index when the derivation stops
// early, and the view synthesis sub-block motion must be equal.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Ref3dMotionModel.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPic.h"
#include "TwoViewScene.h"

namespace {

using scene3d::TwoViewScene;

// Every random choice of a seed goes through this one generator, so a failing seed can be
// replayed. Adding, removing or reordering a draw changes everything drawn after it, and so the
// scene behind each seed. The standard leaves the algorithm of uniform_int_distribution open, so
// another standard library may build other scenes from the same seeds.
class Rng {
public:
  explicit Rng(uint32_t seed) : m_gen(seed) {}
  // Both ends are included, and lo must not be greater than hi.
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }
  // The draw is 0 to 99, so chance(40) holds for 0 to 39, chance(0) never and chance(100) always.
  bool chance(int percent) { return range(0, 99) < percent; }
  // The vector must not be empty, or the upper bound becomes -1. The result refers into v, so a
  // caller that passes a temporary has to copy the element within the same expression.
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(range(0, static_cast<int>(v.size()) - 1))];
  }

private:
  std::mt19937 m_gen;
};

// A reference by POC and view only; whether it means texture or depth follows from the picture
// whose list it is in.
struct RefSpec {
  int poc, view;
};

// One random access unit: the pictures of the model and their decoder twins.
class Scene {
public:
  // The generator is held by reference and shared with the caller, so it must outlive the scene.
  Scene(Rng& rng, uint32_t ctuSize, bool currentIsDepth)
      : m_rng(rng), m_scene(ctuSize, 64, 64), m_ctu(static_cast<int>(ctuSize)), m_isDepth(currentIsDepth) {}

  // A picture of the access unit (POC 8) with random motion over its own lists.
  TComPic& auPicture(int layer, ref3d::Picture& model, const std::vector<RefSpec>& l0, const std::vector<RefSpec>& l1) {
    TComPic& pic = m_scene.addPic(layer, kPoc);
    model.poc = kPoc;
    // Layers interleave texture and depth: layer = 2 * view + (1 for depth), so layer 3 is the
    // depth of view 1.
    model.viewIdx = layer / 2;
    model.isDepth = layer % 2 == 1;
    model.width = model.height = 64;
    setLists(pic, model.refList, model.isDepth, l0, l1);
    // The lists must be set first, because the reference indices are drawn from their lengths.
    randomMotion(pic, model, model.isDepth, false);
    randomSamples(pic, model);
    // Only the decoder's picture is compressed; the model took its copy of the motion before this,
    // at full 4x4 resolution.
    pic.compressMotion(2);
    return pic;
  }

  // The current picture (view 1) with its lists and random motion around the CU.
  TComPic& current(ref3d::Slice& s, const std::vector<RefSpec>& l0, const std::vector<RefSpec>& l1) {
    TComPic& pic = m_scene.addPic(m_isDepth ? 3 : 2, kPoc);
    // A scratch picture that gives randomMotion the list lengths. Its motion is dropped on return:
    // the model sees the neighbours of the current CU only through the base merge list that
    // runSeed hands it.
    ref3d::Picture own;
    own.width = own.height = 64;
    setLists(pic, s.refList, m_isDepth, l0, l1);
    own.refList[0] = s.refList[0];
    own.refList[1] = s.refList[1];
    randomMotion(pic, own, m_isDepth, true);
    return pic;
  }

  TwoViewScene& scene() { return m_scene; }
  static const int kPoc = 8;

private:
  TComPic& refPicture(int view, bool depth, int poc) {
    // A reference at the current POC is an inter-view one and must exist already, so the pictures
    // of view 0 have to be added before those of view 1. Creating it here would give a picture
    // without the motion and samples the model knows.
    if (poc == kPoc) {
      TComPic* p = m_scene.findPic(2 * view + (depth ? 1 : 0), poc);
      ALWAYS_ASSERT(p != nullptr);
      return *p;
    }
    // Temporal references are created on first use and then shared, so the same POC and view in
    // several lists is one picture.
    if (TComPic* p = m_scene.findPic(2 * view + (depth ? 1 : 0), poc)) return *p;
    return m_scene.addPic(2 * view + (depth ? 1 : 0), poc);
  }

  // Fills both sides in the same order, so a reference index means the same picture to the decoder
  // and to the model. modelLists points to an array of two lists. An empty l1 makes a P slice.
  void setLists(TComPic& pic, std::vector<ref3d::RefPic>* modelLists, bool depth, const std::vector<RefSpec>& l0,
                const std::vector<RefSpec>& l1) {
    std::vector<TComPic*> lists[2];
    const std::vector<RefSpec>* specs[2] = {&l0, &l1};
    for (int l = 0; l < 2; l++) {
      modelLists[l].clear();
      for (const RefSpec& r : *specs[l]) {
        lists[l].push_back(&refPicture(r.view, depth, r.poc));
        modelLists[l].push_back({r.poc, r.view});
      }
    }
    TwoViewScene::setLists(pic, l1.empty() ? P_SLICE : B_SLICE, lists[0], lists[1]);
  }

  TComMv randomMv(bool depth) {
    // Mostly short vectors within 40, and one in five up to 700, which can point far outside the
    // 64x64 picture. Depth vectors are a quarter of that, so at most 175.
    const int r = m_rng.chance(80) ? 40 : 700;
    TComMv mv(m_rng.range(-r, r), m_rng.range(-r, r) / (m_rng.chance(50) ? 1 : 8));
    if (depth) mv = TComMv(mv.getHor() / 4, mv.getVer() / 4);
    // The implicit disparity lives only in the decoder's vector here, since randomMotion copies
    // just the two components into the model.
    if (m_rng.chance(30)) {
      mv.setIDVFlag(true);
      mv.setIDVHor(m_rng.range(-50, 50));
      mv.setIDVVer(m_rng.range(-4, 4));
      mv.setIDVVId(0);
    }
    return mv;
  }

  // Covers the 64x64 picture with 16x16 units of 4x4 samples and writes each unit to both sides. A
  // unit repeats the previous one in 40% of cases, is left without motion in 12%, and otherwise
  // uses each non-empty list with a chance of 60%.
  void randomMotion(TComPic& pic, ref3d::Picture& model, bool depth, bool vsp) {
    model.motion.assign(16 * 16, ref3d::MotionUnit());
    const int n[2] = {static_cast<int>(model.refList[0].size()), static_cast<int>(model.refList[1].size())};
    // Runs of equal motion make equal candidates, and so the pruning, likely.
    TComMvField last[2];
    for (int uy = 0; uy < 16; uy++) {
      for (int ux = 0; ux < 16; ux++) {
        ref3d::MotionUnit& u = model.motion[uy * 16 + ux];
        TComMvField f[2];
        if (m_rng.chance(40)) {
          f[0] = last[0];
          f[1] = last[1];
        } else if (!m_rng.chance(20)) {
          for (int l = 0; l < 2; l++)
            if (n[l] > 0 && m_rng.chance(60)) f[l] = TComMvField(randomMv(depth), m_rng.range(0, n[l] - 1));
        }
        for (int l = 0; l < 2; l++) {
          u.refIdx[l] = f[l].getRefIdx();
          u.mv[l] = {f[l].getHor(), f[l].getVer()};
          // An unused list gets a zero vector on both sides, so no leftover motion can differ.
          if (u.refIdx[l] < 0) u.mv[l] = {}, f[l] = TComMvField();
        }
        // A unit that uses neither list counts as intra, whether it was drawn that way, repeated
        // from such a unit or missed both lists by chance.
        u.intra = u.refIdx[0] < 0 && u.refIdx[1] < 0;
        last[0] = f[0];
        last[1] = f[1];
        // With vsp set, a fifth of the inter units get 1 or 5, the values the view synthesis
        // derivation reports for 4x8 and 8x4 sub-blocks.
        TwoViewScene::setUnit(pic, ux * 4, uy * 4, f[0], f[1], m_rng.chance(30),
                              vsp && !u.intra && m_rng.chance(20) ? m_rng.pick(std::vector<int>{1, 5}) : 0);
      }
    }
  }

  void randomSamples(TComPic& pic, ref3d::Picture& model) {
    model.luma.assign(64 * 64, 0);
    const int base = m_rng.range(0, 255);
    const int edge = m_rng.range(0, 64);
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        // Two flat areas divided by a slanted edge, with 5% noise. With base 40 and edge 32, (20,
        // 10) gives 25 < 32 and so 40, while (30, 10) gives 35 and so 215.
        const int v = m_rng.chance(5) ? m_rng.range(0, 255) : (x + y / 2 < edge ? base : 255 - base);
        model.luma[y * 64 + x] = v;
        TwoViewScene::setLuma(pic, x, y, v);
      }
  }

  Rng& m_rng;
  TwoViewScene m_scene;
  int m_ctu;
  bool m_isDepth;
};

// One to four entries, duplicates allowed. Inter-view entries are view 0 at the current POC, the
// others are temporal pictures of view 1.
std::vector<RefSpec> randomList(Rng& rng, bool allowInterView) {
  std::vector<RefSpec> l;
  const int n = rng.range(1, 4);
  for (int i = 0; i < n; i++) {
    if (allowInterView && rng.chance(35))
      l.push_back({Scene::kPoc, 0});
    else
      l.push_back({rng.pick(std::vector<int>{0, 4, 12, 16}), 1});
  }
  return l;
}

// Implicit disparities are not printed, so two candidates that read the same in a failure message
// differ in those.
std::string describe(const ref3d::Cand& c) {
  std::ostringstream o;
  o << "dir " << c.interDir << " L0 (" << c.mv[0].hor << "," << c.mv[0].ver << ")/" << c.refIdx[0] << " L1 ("
    << c.mv[1].hor << "," << c.mv[1].ver << ")/" << c.refIdx[1] << " vsp " << c.vspFlag << " subPu " << c.subPu;
  return o.str();
}

// f points to two consecutive fields, list 0 and then list 1, which is why callers pass &fields[2
// * i]. In dir, bit 0 stands for list 0 and bit 1 for list 1; 0 means no candidate.
ref3d::Cand toCand(const TComMvField* f, int dir, int vsp, bool subPu) {
  ref3d::Cand c;
  c.available = dir != 0;
  c.interDir = dir;
  for (int l = 0; l < 2; l++) {
    c.mv[l] = {f[l].getHor(), f[l].getVer()};
    c.refIdx[l] = f[l].getRefIdx();
    const TComMv& mv = f[l].getMv();
    c.idv[l] = {mv.getIDVFlag(), mv.getIDVHor(), mv.getIDVVer(), mv.getIDVVId()};
  }
  c.vspFlag = vsp;
  c.subPu = subPu;
  return c;
}

// Equal motion, flags and implicit disparities of the used lists.
bool sameCand(const ref3d::Cand& a, const ref3d::Cand& b, bool compareFlags) {
  if (a.interDir != b.interDir) return false;
  if (compareFlags && (a.vspFlag != b.vspFlag || a.subPu != b.subPu)) return false;
  for (int l = 0; l < 2; l++) {
    // Fields of a list the direction does not use may hold anything and are not compared.
    if (!(a.interDir & (1 << l))) continue;
    if (!(a.mv[l] == b.mv[l]) || a.refIdx[l] != b.refIdx[l]) return false;
    if (a.idv[l].flag != b.idv[l].flag) return false;
    if (a.idv[l].flag &&
        (a.idv[l].hor != b.idv[l].hor || a.idv[l].ver != b.idv[l].ver || a.idv[l].view != b.idv[l].view))
      return false;
  }
  return true;
}

const PartSize kShapes[] = {SIZE_2Nx2N, SIZE_2NxN, SIZE_Nx2N, SIZE_NxN, SIZE_2NxnU, SIZE_2NxnD, SIZE_nLx2N, SIZE_nRx2N};

// One random access unit and prediction unit.
// How often each slot of the 3D list held a candidate over the seeds.
struct Coverage {
  int slots[11] = {};
  int subPuEntries = 0;
  int vspMotion = 0;
};

// An ASSERT that fails in here only returns from this function, so the calling loop has to check
// for failures itself.
void runSeed(uint32_t seed, Coverage& coverage) {
  Rng rng(seed);
  const uint32_t ctuSize = rng.chance(50) ? 16 : 32;
  const bool isDepth = rng.chance(35);
  Scene scene(rng, ctuSize, isDepth);
  // The slice keeps pointers to these pictures, so they must live until the last call into the
  // model.
  ref3d::Picture t0, d0, t1;
  ref3d::Slice s;
  s.poc = Scene::kPoc;
  s.viewIdx = 1;
  s.isDepth = isDepth;
  s.width = s.height = 64;
  s.ctuSize = static_cast<int>(ctuSize);
  s.bitDepth = 8;

  // View 0 predicts from its own temporal pictures; the texture of view 1 (for a depth
  // current picture) from both views.
  const bool b = rng.chance(70);
  auto view0List = [&]() {
    std::vector<RefSpec> l;
    for (int i = rng.range(1, 3); i > 0; i--) l.push_back({rng.pick(std::vector<int>{0, 4, 12, 16}), 0});
    return l;
  };
  TComPic& t0pic = scene.auPicture(0, t0, view0List(), rng.chance(60) ? view0List() : std::vector<RefSpec>{});
  TComPic& d0pic = scene.auPicture(1, d0, view0List(), rng.chance(60) ? view0List() : std::vector<RefSpec>{});
  (void)t0pic;
  (void)d0pic;
  s.texture[0] = &t0;
  s.depth[0] = &d0;
  if (isDepth) {
    scene.auPicture(2, t1, randomList(rng, true), rng.chance(60) ? randomList(rng, true) : std::vector<RefSpec>{});
    s.texture[1] = &t1;
  }
  const std::vector<RefSpec> l0 = randomList(rng, true);
  const std::vector<RefSpec> l1 = b ? randomList(rng, true) : std::vector<RefSpec>{};
  // randomList never returns an empty list, so this agrees with the slice type that setLists
  // derives from l1.
  s.isB = b;
  TComPic& cur = scene.current(s, l0, l1);
  TComSlice* slice = cur.getSlice(0);
  s.ivMvPred = rng.chance(80);
  s.mpi = isDepth && rng.chance(80);
  s.vsp = !isDepth && rng.chance(70);
  s.depthRefinement = !isDepth && rng.chance(40);
  s.subPbSize = rng.pick(std::vector<int>{8, 16, 32, 64});
  s.mpiSubPbSize = rng.pick(std::vector<int>{8, 16, 32, 64});
  s.maxNumMergeCand = rng.range(1, 6);
  slice->setIvMvPredFlag(s.ivMvPred);
  slice->setMpiFlag(s.mpi);
  slice->setViewSynthesisPredFlag(s.vsp);
  slice->setDepthRefinementFlag(s.depthRefinement);
  slice->setSubPbSize(s.subPbSize);
  slice->setMpiSubPbSize(s.mpiSubPbSize);
  slice->setMaxNumMergeCand(s.maxNumMergeCand);
  scene.scene().setUpSlice(cur);
  if (!isDepth && (s.vsp || s.depthRefinement)) {
    // The model gets a copy of the decoder's own table, so the conversion from depth to disparity
    // is shared input here and not itself compared.
    const int* table = slice->getDepthToDisparityB(0);
    s.depthToDisparityB[0].assign(table, table + 256);
  }

  // The CU and its prediction unit.
  std::vector<uint32_t> sizes;
  for (uint32_t z = 8; z <= ctuSize; z *= 2) sizes.push_back(z);
  const uint32_t size = rng.pick(sizes);
  PartSize shape = kShapes[rng.range(0, 7)];
  // 8x8 CUs have no asymmetric shapes and no inter NxN.
  if (size == 8 && shape >= SIZE_NxN) shape = SIZE_2NxN;
  // The CU is aligned to its own size and stays inside the picture: size 16 gives positions 0, 16,
  // 32 or 48.
  const int cx = static_cast<int>(size) * rng.range(0, 64 / static_cast<int>(size) - 1);
  const int cy = static_cast<int>(size) * rng.range(0, 64 / static_cast<int>(size) - 1);
  TComDataCU* cu = scene.scene().inter(cur, cx, cy, size, shape);
  const uint32_t depth = cu->getDepth(0);
  const uint32_t numPu = cu->countPartitions();
  const uint32_t puIdx = static_cast<uint32_t>(rng.range(0, static_cast<int>(numPu) - 1));
  uint32_t puPart = 0;
  int pw = 0, ph = 0;
  cu->partOffsetAndSize(puIdx, puPart, pw, ph);

  ref3d::Pu pu;
  pu.x = static_cast<int>(cu->getPartPelX(puPart));
  pu.y = static_cast<int>(cu->getPartPelY(puPart));
  pu.w = pw;
  pu.h = ph;
  pu.cuX = cx;
  pu.cuY = cy;
  pu.icFlag = !isDepth && rng.chance(20);
  pu.arpW = !isDepth && rng.chance(20) ? rng.range(1, 2) : 0;
  pu.dbbp = !isDepth && (shape == SIZE_2NxN || shape == SIZE_Nx2N) && rng.chance(30);
  cu->setICFlagSubParts(pu.icFlag, 0, depth);
  cu->setARPWSubParts(static_cast<uint32_t>(pu.arpW), 0, depth);
  for (uint32_t k = 0; k < numPu; k++) {
    uint32_t off = 0;
    int w = 0, h = 0;
    cu->partOffsetAndSize(k, off, w, h);
    cu->setDBBPFlagSubParts(pu.dbbp, off, k, depth);
  }
  // In 15% of the seeds the CU keeps a default DvInfo without a disparity. Otherwise it points to
  // view 0, and the refined vector differs from the plain one only horizontally.
  DvInfo dv;
  if (rng.chance(85)) {
    dv.bDV = true;
    dv.m_aVIdxCan = 0;
    dv.m_acNBDV = TComMv(rng.range(-300, 300), rng.chance(70) ? 0 : rng.range(-20, 20));
    dv.m_acDoNBDV = TComMv(rng.range(-300, 300), dv.m_acNBDV.getVer());
  }
  cu->setDvInfoSubParts(dv, 0, depth);
  pu.dv = {dv.bDV,
           {dv.m_acNBDV.getHor(), dv.m_acNBDV.getVer()},
           {dv.m_acDoNBDV.getHor(), dv.m_acDoNBDV.getVer()},
           dv.m_aVIdxCan};

  // The plain list, as the decoder builds it, is the input of both.
  TComMvField fields[2 * MRG_MAX_NUM_CANDS];
  uint8_t dirs[MRG_MAX_NUM_CANDS];
  uint32_t numCands = 0;
  cu->clearSpatialAvailable();
  // The last argument is the merge index to stop at; -1 builds the whole list. The entries are
  // copied into base right away, because the 3D steps below work on the same arrays.
  cu->buildBaseMergeList(puPart, puIdx, fields, dirs, numCands, -1);
  ref3d::BaseList base;
  for (uint32_t i = 0; i < numCands; i++) base.entries.push_back(toCand(&fields[2 * i], dirs[i], 0, false));
  for (int c = 0; c < 5; c++) base.spatialAvail[c] = cu->getSpatialAvailable(c);
  {
    const uint32_t unit = cu->getUnitSize();
    uint32_t idx = 0;
    // A1 is the left neighbour of the lowest unit in the PU's first column. findLeftPu sets idx to
    // the position inside the CU it returns; without such a CU the flag counts as 0.
    const uint32_t lb = cu->getPartIdxAtOffset(puPart, 0, ph - static_cast<int>(unit));
    const TComDataCU* a1 = cu->findLeftPu(idx, cu->getZorderIdxInCtu() + lb);
    base.a1VspFlag = a1 != nullptr ? a1->getVSPFlag(idx) : 0;
  }

  const ref3d::MergeList expected = ref3d::mergeList3d(s, pu, base);
  const ref3d::MergeSlots slots = ref3d::mergeSlots3d(s, pu, base);
  // Coverage is counted from the model's slots before pruning and list length can hide a
  // candidate.
  for (int k = 0; k < 11; k++) coverage.slots[k] += slots.slot[k].available ? 1 : 0;
  // Being static, these keep values from earlier seeds. They are read only for an entry marked as
  // sub-PU, and only up to its sub-PU count.
  static TComMvField subFields[2 * MAX_NUM_PART_IDXS_IN_CTU];
  static uint8_t subDirs[MAX_NUM_PART_IDXS_IN_CTU];
  int vsps[MRG_MAX_NUM_CANDS] = {};
  bool subPus[MRG_MAX_NUM_CANDS] = {};
  cu->collect3dMergeSlots(puPart, puIdx, fields, dirs, subFields, subDirs, numCands, -1);
  cu->assembleMergeList3d(fields, dirs, vsps, subPus, numCands);
  // The list is expected to be filled up to the maximum, however few candidates were found.
  ASSERT_EQ(static_cast<int>(numCands), s.maxNumMergeCand);
  ASSERT_EQ(expected.entries.size(), numCands);
  std::vector<ref3d::Cand> got;
  for (uint32_t i = 0; i < numCands; i++) got.push_back(toCand(&fields[2 * i], dirs[i], vsps[i], subPus[i]));
  for (uint32_t i = 0; i < numCands; i++) {
    EXPECT_TRUE(sameCand(got[i], expected.entries[i], true))
        << "entry " << i << ": decoder " << describe(got[i]) << ", model " << describe(expected.entries[i]);
    // If only one side has the flag, sameCand has already reported it above, and there is no
    // sub-PU motion to compare.
    if (got[i].subPu && expected.entries[i].subPu) {
      coverage.subPuEntries++;
      int count = 0, perRow = 0, sw = 0, sh = 0;
      cu->getSubPuParams(pw, ph, count, perRow, sw, sh);
      ASSERT_EQ(static_cast<size_t>(count), expected.subPuField.sub.size());
      for (int k = 0; k < count; k++) {
        const ref3d::Cand sub = toCand(&subFields[2 * k], subDirs[k], 0, false);
        EXPECT_TRUE(sameCand(sub, expected.subPuField.sub[static_cast<size_t>(k)], false))
            << "sub-PU " << k << ": decoder " << describe(sub) << ", model "
            << describe(expected.subPuField.sub[static_cast<size_t>(k)]);
      }
    }
  }

  // Stopping at a merge index yields the same entry.
  for (int idx = 0; idx < s.maxNumMergeCand; idx++) {
    cu->clearSpatialAvailable();
    cu->buildBaseMergeList(puPart, puIdx, fields, dirs, numCands, idx);
    cu->collect3dMergeSlots(puPart, puIdx, fields, dirs, subFields, subDirs, numCands, idx);
    // The flags still hold the results of the previous pass and must be cleared before the list is
    // assembled again.
    for (int i = 0; i < MRG_MAX_NUM_CANDS; i++) vsps[i] = 0, subPus[i] = false;
    cu->assembleMergeList3d(fields, dirs, vsps, subPus, numCands);
    // Only the entry at idx is compared, since a derivation that stops there need not have
    // finished the others.
    const ref3d::Cand c = toCand(&fields[2 * idx], dirs[idx], vsps[idx], subPus[idx]);
    EXPECT_TRUE(sameCand(c, expected.entries[static_cast<size_t>(idx)], true))
        << "stopped at " << idx << ": decoder " << describe(c) << ", model "
        << describe(expected.entries[static_cast<size_t>(idx)]);
  }

  // View synthesis motion toward the first reference of the disparity's view.
  if (!isDepth && dv.m_aVIdxCan == 0) {
    for (int l = 0; l < (b ? 2 : 1); l++) {
      // The first entry of view 0 in this list, or -1 if it has only temporal references, in which
      // case the list is skipped.
      int refIdx = -1;
      for (int i = 0; i < slice->getNumRefIdx(l) && refIdx < 0; i++)
        if (slice->getRefPic(l, i)->getViewIndex() == 0) refIdx = i;
      if (refIdx < 0) continue;
      // The table is empty when both view synthesis and depth refinement were off. Switching the
      // flag on at this point cannot disturb the merge comparisons, which are already done.
      if (s.depthToDisparityB[0].empty()) {
        slice->setViewSynthesisPredFlag(true);
        slice->setDepthToDisparityLUTs();
        const int* table = slice->getDepthToDisparityB(0);
        s.depthToDisparityB[0].assign(table, table + 256);
      }
      const ref3d::VspMotion vm = ref3d::vspSubBlockMotion(s, pu, l, refIdx);
      ASSERT_TRUE(vm.valid);
      int vspFlag = 0;
      // This writes the motion into the CU itself, where getMvField reads it back, so it has to
      // come after everything that derives merge candidates from the CU.
      cu->deriveVspSubBlockMotion(puPart, pw, ph, static_cast<RefPicList>(l), refIdx, vspFlag);
      EXPECT_EQ(vspFlag, vm.vspFlag);
      for (int y = 0; y < ph; y += 4)
        for (int x = 0; x < pw; x += 4) {
          const TComMvField f = cu->getMvField(static_cast<RefPicList>(l), cu->getPartIdxAtOffset(puPart, x, y));
          // Both sides are compared per 4x4 block, which fits 8x4 and 4x8 sub-blocks alike. With
          // four blocks per row, (12, 8) is entry 2 * 4 + 3 = 11.
          const size_t k = static_cast<size_t>((y / 4) * vm.perRow + x / 4);
          EXPECT_TRUE(f.getHor() == vm.mv[k].hor && f.getVer() == vm.mv[k].ver && f.getRefIdx() == vm.refIdx[k])
              << "VSP block (" << x << "," << y << ") list " << l << ": decoder (" << f.getHor() << "," << f.getVer()
              << ")/" << f.getRefIdx() << ", model (" << vm.mv[k].hor << "," << vm.mv[k].ver << ")/" << vm.refIdx[k];
        }
      coverage.vspMotion++;
    }
  }
}

TEST(Merge3dDifferential, DecoderAgreesWithTheModelOnRandomAccessUnits) {
  Coverage coverage;
  for (uint32_t seed = 1; seed <= 1500; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    runSeed(seed, coverage);
    // Stops at the first failing seed, which the trace names. The coverage checks below may then
    // fail as well, merely because few seeds ran.
    if (HasFailure()) break;
  }
  // The random scenes reach every slot the 3D list fills (slot 1 never is).
  const char* names[11] = {"texture",        "-",  "inter-view motion",    "A1", "B1",
                           "view synthesis", "B0", "inter-view disparity", "A0", "B2",
                           "shifted"};
  for (int k = 0; k < 11; k++) {
    if (k != 1) EXPECT_GT(coverage.slots[k], 25) << names[k];
  }
  EXPECT_GT(coverage.subPuEntries, 25);
  // Counted once per list, so a B slice can add two for a single seed.
  EXPECT_GT(coverage.vspMotion, 250);
}

}  // namespace
