// The decoder's inter prediction with residual prediction and illumination compensation,
// and its depth-based block partitioning, against the independent reference model of
// Ref3dSampleModel on random inputs: random samples and motion in the pictures of two
// views, random reference lists, vectors (also far outside the picture), weight indices,
// IC flags, disparities and bit depths 8 to 14. The prediction of every CU, luma and
// chroma, must be equal sample for sample; so must the segmentation masks and the merged
// predictions.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ref3dSampleModel.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComYuv.h"
#include "TwoViewScene.h"

namespace {

using scene3d::TwoViewScene;
namespace rm = ref3dsample;

// Every draw of a scenario comes from one generator, so a failing seed can be run again in the
// same build. An added, removed or moved draw changes all that follow it for that seed. The
// distribution's algorithm is left to the standard library, so another library may give other
// scenarios.
class Rng {
public:
  explicit Rng(uint32_t seed) : m_gen(seed) {}
  // Both bounds are inclusive, and lo must not exceed hi.
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }
  bool chance(int percent) { return range(0, 99) < percent; }
  template <typename T>
  T pick(const std::vector<T>& v) {
    // An empty v would ask for range(0, -1), so callers check that there is something to pick
    // from.
    return v[static_cast<size_t>(range(0, static_cast<int>(v.size()) - 1))];
  }

private:
  std::mt19937 m_gen;
};

// The coding state's bit depths for one test, put back afterwards.
class ScopedBitDepth {
public:
  // The old values are saved by the initialisers, before the body overwrites them. The destructor
  // also runs when an ASSERT leaves the test early.
  ScopedBitDepth(int luma, int chroma) : m_luma(g_lumaBitDepth), m_chroma(g_chromaBitDepth) {
    g_lumaBitDepth = luma;
    g_chromaBitDepth = chroma;
  }
  ~ScopedBitDepth() {
    g_lumaBitDepth = m_luma;
    g_chromaBitDepth = m_chroma;
  }

private:
  int m_luma, m_chroma;
};

const int kSize = 64;
// runSeed tells inter-view references from temporal ones by this POC alone, so no temporal
// reference may use it.
const int kPoc = 8;

struct PicRef {
  int view, poc;
};

// Pictures of views 0 and 1 (nuh_layer_id 0 and 2) in both forms: the decoder's TComPic
// and the model's Picture.
class World {
public:
  // The generator is held by reference and shared with the caller: it must outlive the World, and
  // building pictures advances it.
  World(Rng& rng, uint32_t ctuSize, int bitDepth) : m_rng(rng), m_scene(ctuSize, kSize, kSize), m_bitDepth(bitDepth) {
    m_scene.setBitDepth(bitDepth);
  }

  // A picture with random samples and, with references, random motion per 8x8 block over
  // its lists (whose pictures must exist already).
  TComPic& add(int view, int poc, const std::vector<PicRef>& l0 = {}, const std::vector<PicRef>& l1 = {}) {
    TComPic& pic = m_scene.addPic(2 * view, poc);
    // The deque keeps its elements in place as it grows. m_models, m_order and the reference lists
    // of later pictures hold pointers to them, which a growing vector would invalidate.
    m_pics.emplace_back();
    rm::Picture& m = m_pics.back();
    m.poc = poc;
    m.viewIdx = view;
    m.layerId = 2 * view;
    randomSamples(pic, m);
    const std::vector<PicRef>* refs[2] = {&l0, &l1};
    std::vector<TComPic*> lists[2];
    for (int l = 0; l < 2; l++)
      for (const PicRef& r : *refs[l]) {
        // Both forms get the same pictures in the same order, so one reference index means the
        // same picture to the decoder and to the model.
        lists[l].push_back(decoderPic(r));
        m.refList[l].push_back({&modelPic(r)});
      }
    // Without l0 the picture gets neither lists nor motion; l1 is only meant to be given together
    // with l0.
    if (!l0.empty()) {
      TwoViewScene::setLists(pic, l1.empty() ? P_SLICE : B_SLICE, lists[0], lists[1]);
      m.isB = !l1.empty();
      randomMotion(pic, m);
    }
    pic.getSlice(0)->setReferenced(true);
    m_models[key(view, poc)] = &m;
    m_order[view].push_back(&m);
    return pic;
  }

  TComPic* decoderPic(const PicRef& r) { return m_scene.findPic(2 * r.view, r.poc); }
  // Throws std::out_of_range for a picture that has not been added, which is why references are
  // added before the pictures that use them.
  rm::Picture& modelPic(const PicRef& r) { return *m_models.at(key(r.view, r.poc)); }
  // The model's texture picture list of a view, in the decoder's list order.
  std::vector<const rm::Picture*> viewList(int view) const {
    return std::vector<const rm::Picture*>(m_order[view].begin(), m_order[view].end());
  }
  TwoViewScene& scene() { return m_scene; }

private:
  // Unique for POCs 0 to 999: view 1 at POC 8 gives 1008.
  static int key(int view, int poc) { return view * 1000 + poc; }

  // Each value is drawn once and written to both forms. The content is a linear ramp with noise
  // and a few outliers, so that neighbouring samples are related, as a fit on them needs, yet the
  // clipping limits are reached too.
  void randomSamples(TComPic& pic, rm::Picture& m) {
    const int maxVal = (1 << m_bitDepth) - 1;
    TComPicYuv* rec = pic.getPicYuvRec();
    m.y = rm::Plane(kSize, kSize);
    m.cb = rm::Plane(kSize / 2, kSize / 2);
    m.cr = rm::Plane(kSize / 2, kSize / 2);
    const int gx = m_rng.range(-40, 40), gy = m_rng.range(-40, 40), base = m_rng.range(0, maxVal);
    const int noise = m_rng.pick(std::vector<int>{0, 3, maxVal / 8});
    auto value = [&](int x, int y) {
      if (m_rng.chance(2)) return m_rng.range(0, maxVal);
      // The slope grows with the bit depth: gx = 40, gy = 0 at x = 8 adds 40 at 8 bits and 160 at
      // 10 bits. It is multiplied, not shifted, because the ramp can be negative.
      const int v = base + ((gx * x + gy * y) / 8) * (1 << (m_bitDepth - 8)) + m_rng.range(-noise, noise);
      return Clip3(0, maxVal, v);
    };
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        const int v = value(x, y);
        m.y.set(x, y, v);
        rec->getLumaAddr()[y * rec->getStride() + x] = static_cast<Pel>(v);
      }
    for (int c = 0; c < 2; c++) {
      Pel* plane = c == 0 ? rec->getCbAddr() : rec->getCrAddr();
      for (int y = 0; y < kSize / 2; y++)
        for (int x = 0; x < kSize / 2; x++) {
          const int v = value(x, y);
          (c == 0 ? m.cb : m.cr).set(x, y, v);
          plane[y * rec->getCStride() + x] = static_cast<Pel>(v);
        }
    }
    // Comes after the last sample is written, because the margins repeat the edge samples and
    // vectors pointing outside the picture read them.
    rec->extendBorders();
  }

  // Random motion per 8x8 block, the grid the access unit's pictures are compressed to.
  void randomMotion(TComPic& pic, rm::Picture& m) {
    m.motion.assign((kSize / 4) * (kSize / 4), rm::MotionUnit());
    for (int by = 0; by < kSize; by += 8)
      for (int bx = 0; bx < kSize; bx += 8) {
        rm::MotionUnit u;
        TComMvField f[2];
        for (int l = 0; l < (m.isB ? 2 : 1); l++) {
          if (!m_rng.chance(60)) continue;
          const int refIdx = m_rng.range(0, static_cast<int>(m.refList[l].size()) - 1);
          const TComMv mv(m_rng.range(-80, 80), m_rng.range(-40, 40));
          f[l] = TComMvField(mv, refIdx);
          u.refIdx[l] = refIdx;
          u.mvHor[l] = mv.getHor();
          u.mvVer[l] = mv.getVer();
        }
        // With neither list drawn the block counts as intra: about 40% of the blocks with one
        // list, 16% (0.4 x 0.4) with two.
        u.intra = u.refIdx[0] < 0 && u.refIdx[1] < 0;
        // The four 4x4 units of the block get equal motion. Whichever of them the compression
        // below keeps, the decoder's motion still matches the model's 4x4 grid, which is not
        // compressed.
        for (int y = by; y < by + 8; y += 4)
          for (int x = bx; x < bx + 8; x += 4) {
            m.motion[(y / 4) * (kSize / 4) + x / 4] = u;
            TwoViewScene::setUnit(pic, x, y, f[0], f[1]);
          }
      }
    pic.compressMotion(2);
  }

  Rng& m_rng;
  TwoViewScene m_scene;
  int m_bitDepth;
  std::deque<rm::Picture> m_pics;
  std::map<int, rm::Picture*> m_models;
  std::vector<rm::Picture*> m_order[2];
};

TComMv randomVector(Rng& rng) {
  // Mostly within 60 quarter samples (15 luma samples); the rest reach 1500 (375 samples), far
  // beyond a 64x64 picture. Half of the vertical components are divided by 4.
  const int r = rng.chance(85) ? 60 : 1500;
  return TComMv(rng.range(-r, r), rng.range(-r, r) / (rng.chance(50) ? 1 : 4));
}

// How often each path ran over the seeds.
struct Coverage {
  // The counters are checked after the last seed, so a change to the random choices that stops
  // reaching a path fails the test instead of quietly testing less.
  int temporalArp = 0, interViewArp = 0, ic = 0, icParams = 0, bi = 0, highBitDepth = 0;
};

// Builds one scenario, gives each choice to both the decoder's CU and the model's Scenario, then
// compares the IC parameters and after them the samples. A failed ASSERT only leaves this
// function, so the caller has to look for failures itself.
void runSeed(uint32_t seed, Coverage& coverage) {
  Rng rng(seed);
  const uint32_t ctuSize = rng.chance(50) ? 16 : 32;
  // At 14 bits the decoder's interpolation truncates where H.265 does and the model
  // rounds; there only the IC parameters are compared.
  const int bitDepth = rng.pick(std::vector<int>{8, 8, 8, 10, 12, 13, 14});
  // Declared before the world, so the globals are put back only after the world is destroyed.
  const ScopedBitDepth bitDepths(bitDepth, bitDepth);
  World world(rng, ctuSize, bitDepth);

  // View 0 at some of POCs 0, 4, 12, 16 and at the current POC with motion over them;
  // view 1 at 0, 4, 12 and 16.
  std::vector<int> v0Pocs;
  // A POC left out here is a picture that view 0 lacks while view 1 has it. If all four are left
  // out, view 0's picture at the current POC has no lists and no motion.
  for (int p : {0, 4, 12, 16})
    if (rng.chance(75)) v0Pocs.push_back(p);
  for (int p : v0Pocs) world.add(0, p);
  std::vector<PicRef> r0, r1;
  if (!v0Pocs.empty()) {
    // The count is drawn once, when the loop starts. The same picture may be picked again, so
    // lists can hold duplicates.
    for (int i = rng.range(1, 3); i > 0; i--) r0.push_back({0, rng.pick(v0Pocs)});
    if (rng.chance(60))
      for (int i = rng.range(1, 2); i > 0; i--) r1.push_back({0, rng.pick(v0Pocs)});
  }
  world.add(0, kPoc, r0, r1);
  for (int p : {0, 4, 12, 16}) world.add(1, p);

  // The current picture: view 1, lists of its own temporal pictures and view 0's.
  const bool isB = rng.chance(65);
  std::vector<PicRef> lists[2];
  for (int l = 0; l < (isB ? 2 : 1); l++)
    for (int i = rng.range(1, 4); i > 0; i--)
      lists[l].push_back(rng.chance(35) ? PicRef{0, kPoc} : PicRef{1, rng.pick(std::vector<int>{0, 4, 12, 16})});
  TComPic& cur = world.add(1, kPoc, lists[0], lists[1]);
  TComSlice* slice = cur.getSlice(0);
  slice->setIvResPredFlag(true);
  slice->setApplyIC(true);
  // Runs once the lists and both flags are set; the residual prediction state copied to the model
  // below is read from the slice after it.
  world.scene().setUpSlice(cur);

  rm::Scenario sc;
  rm::Slice& s = sc.slice;
  s.poc = kPoc;
  s.viewIdx = 1;
  s.isB = isB;
  s.bitDepthY = s.bitDepthC = bitDepth;
  s.ctuSize = static_cast<int>(ctuSize);
  s.picWidth = s.picHeight = kSize;
  for (int l = 0; l < 2; l++) {
    for (const PicRef& r : lists[l]) s.refList[l].push_back({&world.modelPic(r)});
    // The reference index and the availability flags are taken from the decoder's slice. The
    // comparison thus covers how they are used, not how they are derived.
    s.rpRefIdx[l] = l < (isB ? 2 : 1) ? slice->getFirstTRefIdxArp(l) : -1;
    for (int layer = 0; layer < MAX_NUM_LAYERS; layer++)
      s.rpRefAvail[static_cast<size_t>(l)][static_cast<size_t>(layer)] = slice->getArpRefPicAvailable(l, layer);
  }
  sc.views = {rm::View{0, 0, world.viewList(0)}, rm::View{1, 2, world.viewList(1)}};
  sc.current = &world.modelPic({1, kPoc});

  // A 2Nx2N CU (the shape that codes the weight index and the IC flag).
  std::vector<int> sizes;
  for (int z = 8; z <= static_cast<int>(ctuSize); z *= 2) sizes.push_back(z);
  const int size = rng.pick(sizes);
  // Aligned to its own size, the CU stays inside the picture and inside one CTU: size 16 gives 0,
  // 16, 32 or 48.
  const int cx = size * rng.range(0, kSize / size - 1), cy = size * rng.range(0, kSize / size - 1);
  TComDataCU* cu = world.scene().inter(cur, cx, cy, static_cast<uint32_t>(size), SIZE_2Nx2N);
  const uint32_t depth = cu->getDepth(0);
  sc.cu = {cx, cy, size, rm::Shape::k2Nx2N};
  rm::PredictionUnit& pu = sc.pu;
  pu.x = cx;
  pu.y = cy;
  pu.width = pu.height = size;
  // Bit 0 stands for list 0 and bit 1 for list 1, so 3 is bi-prediction; a P slice has only 1.
  pu.interDir = isB ? rng.range(1, 3) : 1;
  for (int l = 0; l < 2; l++) {
    TComMvField f;
    if (pu.interDir & (1 << l)) {
      const TComMv mv = randomVector(rng);
      f = TComMvField(mv, rng.range(0, static_cast<int>(lists[l].size()) - 1));
      pu.refIdx[l] = f.getRefIdx();
      pu.mvHor[l] = mv.getHor();
      pu.mvVer[l] = mv.getVer();
    }
    // Written for an unused list too, with the default field, so that both lists of the CU are set
    // explicitly.
    cu->setAllMvField(static_cast<RefPicList>(l), f, 0, 0, depth);
  }
  cu->setInterDirSubParts(static_cast<uint32_t>(pu.interDir), 0, 0, depth);
  pu.arpWeight = slice->getARPStepNum() > 0 && rng.chance(70) ? rng.range(1, 2) : 0;
  // Residual prediction and illumination compensation exclude each other in a CU: the flag is
  // drawn only when the weight is 0.
  pu.icFlag = pu.arpWeight == 0 && rng.chance(50);
  cu->setARPWSubParts(static_cast<uint32_t>(pu.arpWeight), 0, depth);
  cu->setICFlagSubParts(pu.icFlag, 0, depth);
  DvInfo dv;
  if (rng.chance(85)) {
    dv.bDV = true;
    dv.m_aVIdxCan = 0;
    dv.m_acNBDV = randomVector(rng);
  }
  cu->setDvInfoSubParts(dv, 0, depth);
  // Without a disparity the model gets reference view -1; otherwise it is view 0, as in
  // m_aVIdxCan.
  sc.dv = {dv.bDV, dv.m_acNBDV.getHor(), dv.m_acNBDV.getVer(), dv.bDV ? 0 : -1};
  // Only the top and left picture edges take a neighbour away from the model's CU.
  sc.aboveAvailable = cy > 0;
  sc.leftAvailable = cx > 0;

  rm::Block expected;
  try {
    expected = rm::predictPu(sc);
  } catch (const std::invalid_argument& e) {
    // A scenario outside the model's limits is reported as a failure of this seed instead of an
    // exception that ends the whole run.
    FAIL() << "the model refused the scenario: " << e.what();
  }
  TComPrediction prediction;
  prediction.allocWorkBuffers();
  for (int l = 0; l < 2; l++) {
    if (!(pu.interDir & (1 << l)) || !pu.icFlag) continue;
    TComMv mv(pu.mvHor[l], pu.mvVer[l]);
    // xDeriveIcParams is given a clipped vector, so a copy is clipped here; the scenario keeps the
    // vector as drawn.
    cu->clipMv(mv);
    TComPicYuv* ref = slice->getRefPic(l, pu.refIdx[l])->getPicYuvRec();
    const TextType types[3] = {TEXT_LUMA, TEXT_CHROMA_U, TEXT_CHROMA_V};
    for (int c = 0; c < 3; c++) {
      int a = 0, b = 0;
      prediction.xDeriveIcParams(cu, mv, ref, a, b, types[c]);
      const rm::IcParams want = rm::deriveIcParams(sc, l, c);
      ASSERT_EQ(a, want.a) << "IC scale, list " << l << " component " << c;
      ASSERT_EQ(b, want.b) << "IC offset, list " << l << " component " << c;
    }
    // Counts each list with the flag set, temporal references included, so it grows faster than
    // coverage.ic, which takes inter-view references only.
    coverage.icParams++;
  }
  // A 14-bit seed therefore adds to icParams alone; highBitDepth counts 12 and 13 bits.
  if (bitDepth == 14) return;
  TComYuv got;
  got.create(static_cast<uint32_t>(size), static_cast<uint32_t>(size));
  prediction.predictInter(cu, &got);

  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++)
      ASSERT_EQ(got.getLumaAddr()[y * static_cast<int>(got.getStride()) + x], expected.y[y * size + x])
          << "luma (" << x << ", " << y << ")";
  for (int c = 0; c < 2; c++) {
    const Pel* plane = c == 0 ? got.getCbAddr() : got.getCrAddr();
    const std::vector<int>& want = c == 0 ? expected.cb : expected.cr;
    for (int y = 0; y < size / 2; y++)
      for (int x = 0; x < size / 2; x++)
        ASSERT_EQ(plane[y * static_cast<int>(got.getCStride()) + x], want[y * (size / 2) + x])
            << (c == 0 ? "Cb" : "Cr") << " (" << x << ", " << y << ")";
  }

  for (int l = 0; l < 2; l++) {
    if (!(pu.interDir & (1 << l))) continue;
    const bool interView = lists[l][static_cast<size_t>(pu.refIdx[l])].poc == kPoc;
    // Counted where the slice makes the residual available (the disparity, for temporal).
    const bool available = s.rpRefAvail[static_cast<size_t>(l)][0] && (interView || dv.bDV);
    if (pu.arpWeight != 0 && available) (interView ? coverage.interViewArp : coverage.temporalArp)++;
    if (pu.icFlag && interView) coverage.ic++;
  }
  if (pu.interDir == 3) coverage.bi++;
  if (bitDepth > 10) coverage.highBitDepth++;
}

TEST(InterSample3dDifferential, PredictionAgreesWithTheModelOnRandomPartitions) {
  Coverage coverage;
  for (uint32_t seed = 1; seed <= 1500; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    runSeed(seed, coverage);
    // Stops at the first failing seed, the one named by the trace.
    if (HasFailure()) break;
  }
  EXPECT_GT(coverage.temporalArp, 100);
  EXPECT_GT(coverage.interViewArp, 100);
  EXPECT_GT(coverage.ic, 100);
  EXPECT_GT(coverage.bi, 100);
  EXPECT_GT(coverage.highBitDepth, 100);
  EXPECT_GT(coverage.icParams, 300);
}

TEST(InterSample3dDifferential, DbbpMaskAndMergeAgreeWithTheModel) {
  int masks = 0, refused = 0;
  for (uint32_t seed = 1; seed <= 400; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const int size = rng.pick(std::vector<int>{16, 32, 64});
    // Matters to the merge only; the depth samples stay within 0 to 255 at either bit depth.
    const int bitDepth = rng.pick(std::vector<int>{8, 10});
    const ScopedBitDepth bitDepths(bitDepth, bitDepth);
    // Depth: two levels split by a random line, a few outliers, sometimes nearly flat.
    const int a = rng.range(0, 255), b = rng.chance(20) ? a + rng.range(-9, 9) : rng.range(0, 255);
    const int px = rng.range(0, size - 1), py = rng.range(0, size - 1), dx = rng.range(-8, 8), dy = rng.range(-8, 8);
    std::vector<Pel> depth(static_cast<size_t>(size * size));
    rm::Plane plane(size, size);
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        // The sign of the cross product tells the side of the line through (px, py) along (dx,
        // dy). With px = 8, dx = 0 and dy = 4, samples with x > 8 get a and the others b. If dx
        // and dy are both 0, the whole block gets b.
        int v = (x - px) * dy - (y - py) * dx > 0 ? a : b;
        if (rng.chance(1)) v = rng.range(0, 255);
        // In the nearly flat case b can leave the range: a = 250 with + 9 gives 259, which becomes
        // 255.
        v = Clip3(0, 255, v);
        depth[static_cast<size_t>(y * size + x)] = static_cast<Pel>(v);
        plane.set(x, y, v);
      }
    uint8_t mask[TComPrediction::DBBP_MASK_STRIDE * TComPrediction::DBBP_MASK_STRIDE];
    rm::DbbpMask modelMask;
    // Both masks start from the same filler and are compared even after a refusal, so one side
    // writing samples that the other leaves alone shows up as a difference.
    std::fill(std::begin(mask), std::end(mask), 7);
    modelMask.fill(7);
    const bool ok = TComPrediction::computeDbbpMask(depth.data(), size, size, size, mask);
    ASSERT_EQ(ok, rm::computeDbbpMask(plane, modelMask));
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) ASSERT_EQ(mask[y * 64 + x], modelMask[static_cast<size_t>(y * 64 + x)]);
    if (!ok) {
      // A refused block has no mask to merge by, so the seed ends here, but it is counted: the
      // test requires enough of both outcomes.
      refused++;
      continue;
    }
    masks++;
    // Merge two random predictions by the mask.
    const PartSize shape = rng.chance(50) ? SIZE_2NxN : SIZE_Nx2N;
    TComYuv preds[2], out;
    rm::Block blocks[2] = {rm::Block(size, size), rm::Block(size, size)};
    const int maxVal = (1 << bitDepth) - 1;
    for (int k = 0; k < 2; k++) {
      preds[k].create(static_cast<uint32_t>(size), static_cast<uint32_t>(size));
      for (int c = 0; c < 3; c++) {
        const int w = c == 0 ? size : size / 2;
        Pel* p = c == 0 ? preds[k].getLumaAddr() : (c == 1 ? preds[k].getCbAddr() : preds[k].getCrAddr());
        const int stride = static_cast<int>(c == 0 ? preds[k].getStride() : preds[k].getCStride());
        for (int y = 0; y < w; y++)
          for (int x = 0; x < w; x++) {
            const int v = rng.range(0, maxVal);
            p[y * stride + x] = static_cast<Pel>(v);
            // The model's planes are packed, w samples per row, and hold the same value as the
            // decoder's buffer.
            blocks[k].plane(c)[static_cast<size_t>(y * w + x)] = v;
          }
      }
    }
    out.create(static_cast<uint32_t>(size), static_cast<uint32_t>(size));
    const TComYuv* const in[2] = {&preds[0], &preds[1]};
    TComPrediction::mergeDbbpPredictions(in, &out, mask, size, size, shape);
    const rm::Block want = rm::mergeDbbpPredictions(
        blocks[0], blocks[1], modelMask, shape == SIZE_2NxN ? rm::Shape::k2NxN : rm::Shape::kNx2N, bitDepth, bitDepth);
    for (int c = 0; c < 3; c++) {
      const int w = c == 0 ? size : size / 2;
      const Pel* p = c == 0 ? out.getLumaAddr() : (c == 1 ? out.getCbAddr() : out.getCrAddr());
      const int stride = static_cast<int>(c == 0 ? out.getStride() : out.getCStride());
      for (int y = 0; y < w; y++)
        for (int x = 0; x < w; x++)
          ASSERT_EQ(p[y * stride + x], want.plane(c)[static_cast<size_t>(y * w + x)])
              << "component " << c << " (" << x << ", " << y << ")";
    }
  }
  // Both outcomes have to occur often enough over the 400 seeds, or the agreement above would say
  // little about one of them.
  EXPECT_GT(masks, 150);
  EXPECT_GT(refused, 40);
}

}  // namespace
