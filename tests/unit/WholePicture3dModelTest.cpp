// Whole decoded pictures against the independent reference models. The fixtures
// 3d-skip-subpu8 and 3d-skip-subpu16 code every depth picture that has a reference, and every
// texture picture of view 1 after the IDR access unit, as skipped CUs on merge index 0 (the
// texture-inherited candidate in depth, the inter-view motion candidate in texture), with
// deblocking and SAO off and no residual, so such a picture is exactly the prediction of its
// CUs. The stream is decoded by the decoder program's run; each decoded picture is captured
// when it is finished. The motion model (Ref3dMotionModel) derives each CU's candidate and its
// sub-PU motion from the decoded motion of the co-located texture picture (depth) or of view
// 0's texture picture at the CU's disparity (texture; the disparity itself is the decoder's),
// and the sample model (Ref3dSampleModel) predicts every sub-PU from the decoded reference
// pictures. The decoded samples of all three planes must equal that prediction sample by
// sample, and the motion the decoder stored for each 4x4 unit must equal the model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "KelDecTop.h"
#include "Ref3dMotionModel.h"
#include "Ref3dSampleModel.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSlice.h"
#include "TestFiles.h"

namespace {

namespace rm = ref3dsample;

// A reference of a captured picture's slice.
struct RefInfo {
  int layerId = 0, poc = 0, viewIdx = 0;
};

// A coding unit of a captured picture, as the decoder parsed it.
struct CuInfo {
  int x = 0, y = 0, size = 8;
  bool skip = false, partIs2Nx2N = false;
  int mergeIdx = -1;
  ref3d::Disparity dv;  // the CU's disparity as the decoder derived it
};

// What the test keeps of a decoded picture once its decoding has finished.
struct Captured {
  int layerId = 0, poc = 0, viewIdx = 0;
  bool isDepth = false;
  SliceType type = I_SLICE;
  int width = 0, height = 0, ctuSize = 0;
  bool filtersOff = false;                         // deblocking and SAO (luma and chroma) off in its slice
  bool ivMvPred = false, depthRefinement = false;  // slice flags of the inter-view candidates
  rm::Plane y, cb, cr;
  std::vector<ref3d::MotionUnit> motion;  // per 4x4 unit, raster order, vectors as stored
  std::vector<RefInfo> refList[2];
  std::vector<CuInfo> cus;
};

// The CTU and z-order index of the minimum unit covering luma sample (x, y).
const TComDataCU* unitAt(const TComPic& pic, int x, int y, uint32_t& z) {
  const uint32_t ctu = g_uiMaxCUWidth;
  const uint32_t addr =
      (static_cast<uint32_t>(y) / ctu) * pic.getPicSym()->getFrameWidthInCtus() + static_cast<uint32_t>(x) / ctu;
  const TComDataCU* cu = pic.getCtu(addr);
  const uint32_t unit = cu->getUnitSize();
  z = g_rasterToZOrder[((static_cast<uint32_t>(y) % ctu) / unit) * (ctu / unit) +
                       (static_cast<uint32_t>(x) % ctu) / unit];
  return cu;
}

rm::Plane copyPlane(const Pel* org, int stride, int w, int h) {
  rm::Plane p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.set(x, y, org[y * stride + x]);
  return p;
}

// The motion of every 4x4 unit and the coding units of a captured picture.
void captureUnits(const TComPic& pic, Captured& c) {
  for (int y = 0; y < c.height; y += 4) {
    for (int x = 0; x < c.width; x += 4) {
      uint32_t z = 0;
      const TComDataCU* cu = unitAt(pic, x, y, z);
      ref3d::MotionUnit u;
      u.intra = cu->isIntra(z);
      for (int l = 0; l < 2 && !u.intra; l++) {
        const TComMotionInfo* mi = cu->getMotionInfo(static_cast<RefPicList>(l));
        u.refIdx[l] = mi->getRefIdx(z);
        if (u.refIdx[l] >= 0) u.mv[l] = {mi->getMv(z).getHor(), mi->getMv(z).getVer()};
      }
      c.motion.push_back(u);
      const int size = cu->getWidth(z);
      if (x % size == 0 && y % size == 0) {
        const DvInfo dv = cu->getDvInfo(z);
        ref3d::Disparity d;
        d.available = dv.bDV;
        d.nbdv = {dv.m_acNBDV.getHor(), dv.m_acNBDV.getVer()};
        d.refined = {dv.m_acDoNBDV.getHor(), dv.m_acDoNBDV.getVer()};
        d.viewIdx = dv.m_aVIdxCan;
        c.cus.push_back({x, y, size, cu->getSkipFlag(z), cu->getPartitionSize(z) == SIZE_2Nx2N,
                         static_cast<int>(cu->getMergeIndex(z)), d});
      }
    }
  }
}

Captured capture(const TComPic& pic) {
  Captured c;
  const TComSlice* s = pic.getSlice(0);
  const TComPicYuv* rec = pic.getPicYuvRec();
  c.layerId = pic.getLayerId();
  c.poc = pic.getPOC();
  c.viewIdx = pic.getViewIndex();
  c.isDepth = pic.getIsDepth();
  c.type = s->getSliceType();
  c.width = rec->getWidth();
  c.height = rec->getHeight();
  c.ctuSize = static_cast<int>(g_uiMaxCUWidth);
  c.filtersOff = s->getDeblockingFilterDisable() && !s->getSaoEnabledFlagLuma() && !s->getSaoEnabledFlagChroma();
  c.ivMvPred = s->getIvMvPredFlag();
  c.depthRefinement = s->getDepthRefinementFlag();
  c.y = copyPlane(rec->getLumaAddr(), rec->getStride(), c.width, c.height);
  c.cb = copyPlane(rec->getCbAddr(), rec->getCStride(), c.width / 2, c.height / 2);
  c.cr = copyPlane(rec->getCrAddr(), rec->getCStride(), c.width / 2, c.height / 2);
  for (int l = 0; l < 2 && c.type != I_SLICE; l++) {
    if (l == 1 && c.type != B_SLICE) break;
    for (int i = 0; i < s->getNumRefIdx(l); i++) {
      const TComPic* r = s->getRefPic(l, i);
      c.refList[l].push_back({r->getLayerId(), s->getRefPOC(l, i), r->getViewIndex()});
    }
  }
  captureUnits(pic, c);
  return c;
}

// The decoder program's run, keeping every picture it finishes.
class CapturingDecoder : public KelDecTop {
public:
  std::vector<Captured> pictures;

private:
  void xPictureDecoded(const TComPic& pic) override { pictures.push_back(capture(pic)); }
};

std::vector<Captured> decodeAll(const std::string& stream, int& status) {
  CapturingDecoder dec;
  std::vector<const char*> argv{"Ventrix", "-b", stream.c_str()};
  status = dec.parseCommandLine(static_cast<int>(argv.size()), argv.data()) ? dec.decodeBitstream() : -1;
  dec.releaseFileNames();
  return std::move(dec.pictures);
}

std::string where(const Captured& c, int x, int y) {
  std::ostringstream s;
  s << "layer " << c.layerId << " POC " << c.poc << " at (" << x << ", " << y << ")";
  return s.str();
}

// The decoded pictures of one stream and the models' views of them.
class Stream {
public:
  explicit Stream(std::vector<Captured> pics) : m_pics(std::move(pics)) {
    for (const Captured& c : m_pics) m_byKey[{c.layerId, c.poc}] = &c;
  }

  const std::vector<Captured>& pictures() const { return m_pics; }

  const Captured* find(int layerId, int poc) const {
    auto it = m_byKey.find({layerId, poc});
    return it == m_byKey.end() ? nullptr : it->second;
  }

  const Captured* texture(int viewIdx, int poc) const {
    for (const Captured& c : m_pics)
      if (!c.isDepth && c.viewIdx == viewIdx && c.poc == poc) return &c;
    return nullptr;
  }

  // The motion model's picture of a captured one (motion, lists and luma).
  static ref3d::Picture motionPicture(const Captured& c) {
    ref3d::Picture p;
    p.poc = c.poc;
    p.viewIdx = c.viewIdx;
    p.isDepth = c.isDepth;
    p.width = c.width;
    p.height = c.height;
    p.motion = c.motion;
    for (int l = 0; l < 2; l++)
      for (const RefInfo& r : c.refList[l]) p.refList[l].push_back({r.poc, r.viewIdx});
    p.luma = c.y.s;
    return p;
  }

  // The sample model's picture of a captured one (its samples), kept for the stream's life.
  const rm::Picture& samplePicture(const Captured& c) {
    auto it = m_samplePics.find({c.layerId, c.poc});
    if (it != m_samplePics.end()) return it->second;
    rm::Picture& p = m_samplePics[{c.layerId, c.poc}];
    p.poc = c.poc;
    p.viewIdx = c.viewIdx;
    p.layerId = c.layerId;
    p.y = c.y;
    p.cb = c.cb;
    p.cr = c.cr;
    return p;
  }

private:
  std::vector<Captured> m_pics;
  std::map<std::pair<int, int>, const Captured*> m_byKey;
  std::map<std::pair<int, int>, rm::Picture> m_samplePics;
};

// A sub-PU's motion in the sample model's terms, which reads vectors in quarter luma and
// eighth chroma samples: texture vectors as they are (scale 1); depth vectors are in full
// samples, times 4 (scale 4) for the luma prediction.
rm::PredictionUnit samplePu(const ref3d::Cand& m, int x, int y, int w, int h, int scale) {
  rm::PredictionUnit pu;
  pu.x = x, pu.y = y, pu.width = w, pu.height = h;
  pu.interDir = m.interDir;
  for (int l = 0; l < 2; l++) {
    if (!(m.interDir >> l & 1)) continue;
    pu.refIdx[l] = m.refIdx[l];
    pu.mvHor[l] = m.mv[l].hor * scale;
    pu.mvVer[l] = m.mv[l].ver * scale;
  }
  return pu;
}

// The same for the chroma prediction of a depth picture. The decoder displaces the chroma
// blocks of depth pictures by the full-sample vector read in eighth chroma samples (as
// texture chroma reads the quarter-sample luma vector), after clipping it to the picture
// plus margin as the luma vector is clipped (the sample model's bounds, in full samples):
// the model gets that clipped vector unscaled, which its own clipping leaves as it is.
rm::PredictionUnit sampleChromaPu(const ref3d::Cand& m, int x, int y, int w, int h, const rm::Scenario& sc) {
  rm::PredictionUnit pu = samplePu(m, x, y, w, h, 4);
  const rm::Slice& s = sc.slice;
  for (int l = 0; l < 2; l++) {
    if (!(m.interDir >> l & 1)) continue;
    pu.mvHor[l] = std::clamp(m.mv[l].hor, -sc.cu.x - s.ctuSize - 7, s.picWidth - sc.cu.x + 7);
    pu.mvVer[l] = std::clamp(m.mv[l].ver, -sc.cu.y - s.ctuSize - 7, s.picHeight - sc.cu.y + 7);
  }
  return pu;
}

struct PictureCheck {
  int numCus = 0, numSubPus = 0, numSamples = 0, numMismatches = 0, numMotionMismatches = 0;
};

struct Area {
  int x, y, w, h;
};

// The models' inputs for one picture: its slice for the motion model (with the texture
// pictures of the access unit behind it) and the prediction scenario of the sample model.
struct Models {
  std::map<int, ref3d::Picture> textures;  // by view order index
  ref3d::Slice slice;
  rm::Scenario scenario;
};

void setUpMotionSlice(const Stream& st, const Captured& cur, int subPbSize, Models& m) {
  ref3d::Slice& ms = m.slice;
  ms.poc = cur.poc;
  ms.viewIdx = cur.viewIdx;
  ms.isDepth = cur.isDepth;
  ms.isB = cur.type == B_SLICE;
  ms.width = cur.width;
  ms.height = cur.height;
  ms.ctuSize = cur.ctuSize;
  ms.mpi = cur.isDepth;
  ms.ivMvPred = !cur.isDepth && cur.ivMvPred;
  ms.depthRefinement = cur.depthRefinement;
  ms.subPbSize = ms.mpiSubPbSize = subPbSize;
  for (int v = 0; v <= cur.viewIdx; v++) {
    const Captured* tex = st.texture(v, cur.poc);
    if (tex == nullptr || tex == &cur) continue;
    m.textures[v] = Stream::motionPicture(*tex);
    ms.texture[v] = &m.textures[v];
  }
}

bool setUpModels(Stream& st, const Captured& cur, int subPbSize, Models& m) {
  setUpMotionSlice(st, cur, subPbSize, m);
  rm::Slice& ss = m.scenario.slice;
  ss.poc = cur.poc;
  ss.viewIdx = cur.viewIdx;
  ss.isB = cur.type == B_SLICE;
  ss.ctuSize = cur.ctuSize;
  ss.picWidth = cur.width;
  ss.picHeight = cur.height;
  for (int l = 0; l < 2; l++) {
    for (const RefInfo& r : cur.refList[l]) {
      m.slice.refList[l].push_back({r.poc, r.viewIdx});
      const Captured* ref = st.find(r.layerId, r.poc);
      if (ref == nullptr) {
        ADD_FAILURE() << "reference layer " << r.layerId << " POC " << r.poc << " not decoded";
        return false;
      }
      ss.refList[l].push_back({&st.samplePicture(*ref)});
    }
  }
  m.scenario.current = &st.samplePicture(cur);
  return true;
}

// The motion of one sub-PU of a CU.
struct SubPuMotion {
  Area area;
  ref3d::Cand motion;
};

// The sub-PUs of the CU's merge candidate 0, which the stream makes the texture-inherited
// candidate (depth) or the inter-view motion candidate (texture); empty when it is absent.
std::vector<SubPuMotion> candidateZero(const Models& m, const Captured& cur, const CuInfo& cu) {
  ref3d::Pu pu;
  pu.x = pu.cuX = cu.x;
  pu.y = pu.cuY = cu.y;
  pu.w = pu.h = cu.size;
  pu.dv = cu.dv;
  ref3d::Cand cand;
  ref3d::SubPuField f;
  if (cur.isDepth) {
    const ref3d::SubPuCand t = ref3d::textureMergeCand(m.slice, pu);
    cand = t.cand, f = t.field;
  } else {
    const ref3d::InterViewCands iv = ref3d::interViewMergeCands(m.slice, pu);
    cand = iv.ivmc, f = iv.ivmcField;
  }
  std::vector<SubPuMotion> out;
  if (!cand.available) return out;
  if (f.sub.empty()) return {{Area{cu.x, cu.y, cu.size, cu.size}, cand}};
  for (size_t i = 0; i < f.sub.size(); i++) {
    const int k = static_cast<int>(i);
    out.push_back({Area{cu.x + (k % f.perRow) * f.subW, cu.y + (k / f.perRow) * f.subH, f.subW, f.subH}, f.sub[i]});
  }
  return out;
}

// The decoded samples of a sub-PU against the sample model's prediction with its motion.
void compareSamples(const Captured& cur, rm::Scenario& sc, const ref3d::Cand& m, Area a, PictureCheck& out) {
  sc.pu = samplePu(m, a.x, a.y, a.w, a.h, cur.isDepth ? 4 : 1);
  const rm::Block luma = rm::predictPu(sc);
  if (cur.isDepth) sc.pu = sampleChromaPu(m, a.x, a.y, a.w, a.h, sc);
  const rm::Block chroma = cur.isDepth ? rm::predictPu(sc) : luma;
  static const char* const kNames[3] = {"Y", "Cb", "Cr"};
  for (int c = 0; c < 3; c++) {
    const rm::Plane& plane = c == 0 ? cur.y : c == 1 ? cur.cb : cur.cr;
    const std::vector<int>& pred = (c == 0 ? luma : chroma).plane(c);
    const int shift = c == 0 ? 0 : 1, w = a.w >> shift, h = a.h >> shift;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        out.numSamples++;
        const int px = (a.x >> shift) + x, py = (a.y >> shift) + y;
        const int expected = pred[static_cast<size_t>(y * w + x)], got = plane.at(px, py);
        if (expected == got || ++out.numMismatches > 5) continue;
        ADD_FAILURE() << where(cur, px << shift, py << shift) << ": " << kNames[c] << " sample " << got
                      << ", the models give " << expected;
      }
    }
  }
}

// The motion the decoder stored in each 4x4 unit of a sub-PU against the model's.
void compareMotion(const Captured& cur, const ref3d::Cand& m, Area a, PictureCheck& out) {
  for (int y = a.y; y < a.y + a.h; y += 4) {
    for (int x = a.x; x < a.x + a.w; x += 4) {
      const ref3d::MotionUnit& u = cur.motion[static_cast<size_t>((y / 4) * ((cur.width + 3) / 4) + x / 4)];
      for (int l = 0; l < 2; l++) {
        const bool used = m.interDir >> l & 1;
        const int refIdx = used ? m.refIdx[l] : -1;
        if ((u.refIdx[l] == refIdx && (!used || u.mv[l] == m.mv[l])) || ++out.numMotionMismatches > 5) continue;
        ADD_FAILURE() << where(cur, x, y) << " list " << l << ": reference index " << u.refIdx[l] << ", vector ("
                      << u.mv[l].hor << ", " << u.mv[l].ver << "); the model gives " << refIdx << ", (" << m.mv[l].hor
                      << ", " << m.mv[l].ver << ")";
      }
    }
  }
}

// Predicts the skipped picture `cur` with the models and compares it with the decoded
// picture, sub-PU by sub-PU: the stored motion and the samples of the three planes.
PictureCheck checkPicture(Stream& st, const Captured& cur, int subPbSize) {
  PictureCheck out;
  Models models;
  if (!setUpModels(st, cur, subPbSize, models)) return out;
  for (const CuInfo& cu : cur.cus) {
    out.numCus++;
    if (!cu.skip || !cu.partIs2Nx2N || cu.mergeIdx != 0) {
      ADD_FAILURE() << where(cur, cu.x, cu.y) << ": CU not skipped on merge index 0";
      continue;
    }
    const std::vector<SubPuMotion> subs = candidateZero(models, cur, cu);
    if (subs.empty()) {
      ADD_FAILURE() << where(cur, cu.x, cu.y) << ": the models give no candidate";
      continue;
    }
    models.scenario.cu = {cu.x, cu.y, cu.size, rm::Shape::k2Nx2N};
    for (const SubPuMotion& sub : subs) {
      out.numSubPus++;
      compareSamples(cur, models.scenario, sub.motion, sub.area, out);
      compareMotion(cur, sub.motion, sub.area, out);
    }
  }
  return out;
}

struct StreamCase {
  const char* file;
  int subPbSize;  // inter-view and texture-inheritance sub-PU size
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.file;
}

class WholePicture3dModelTest : public ::testing::TestWithParam<StreamCase> {};

// Every depth picture with references, and every texture picture of view 1 after the IDR
// access unit (POC 0), is checked whole.
TEST_P(WholePicture3dModelTest, SkippedPicturesEqualTheModelsPrediction) {
  const StreamCase& sc = GetParam();
  int status = 0;
  Stream st(decodeAll(testfiles::kData + "/streams-3d/" + sc.file, status));
  ASSERT_EQ(status, 0);
  std::map<int, int> checked;  // pictures checked per layer
  int picturesWithSubPus = 0;  // pictures with CUs of several sub-PUs
  for (const Captured& c : st.pictures()) {
    if (c.isDepth ? c.type == I_SLICE : c.viewIdx == 0 || c.poc == 0) continue;
    SCOPED_TRACE(where(c, 0, 0));
    ASSERT_TRUE(c.filtersOff);
    const PictureCheck r = checkPicture(st, c, sc.subPbSize);
    EXPECT_EQ(r.numSamples, c.width * c.height * 3 / 2) << "the CUs do not cover the picture";
    EXPECT_EQ(r.numMismatches, 0);
    EXPECT_EQ(r.numMotionMismatches, 0);
    checked[c.layerId]++;
    picturesWithSubPus += r.numSubPus > r.numCus ? 1 : 0;
  }
  // Depth of both views and view 1's texture, with CUs of several sub-PUs among them.
  EXPECT_GT(checked[1], 0);
  EXPECT_GT(checked[2], 0);
  EXPECT_GT(checked[3], 0);
  EXPECT_GT(picturesWithSubPus, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WholePicture3dModelTest,
                         ::testing::Values(StreamCase{"3d-skip-subpu8.265", 8}, StreamCase{"3d-skip-subpu16.265", 16}),
                         [](const ::testing::TestParamInfo<StreamCase>& i) {
                           return std::string("SubPu") + std::to_string(i.param.subPbSize);
                         });

}  // namespace
