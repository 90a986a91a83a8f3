// Two views of texture and depth as small synthetic pictures for the tests of the 3D
// sample tools: 64x32 pictures with 16x16 CTUs (4x2 CTUs, 4x4 minimum units), every
// CTU one intra 16x16 CU, in the picture lists of four layers: nuh_layer_id 0 texture
// of view 0, 1 depth of view 0, 2 texture of view 1, 3 depth of view 1. The texture of
// view 1 depends on the texture and the depth of view 0.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComVPS.h"
#include "VpsTestBuilder.h"

namespace twoview {

inline vpstest::VpsDesc twoViewDesc() {
  vpstest::VpsDesc d;
  d.nuhIds = {0, 1, 2, 3};
  d.layerSets = {{0, 1}, {0, 1, 2, 3}};
  d.scalabilityTypes = {DEPTH_ID, VIEW_ORDER_INDEX};
  d.dimIdLen = {1, 1};
  d.dimensionIds = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  d.viewIdVal = {2, 5};
  d.directDeps = {{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 1}};
  d.extraPtlProfiles = {6, 8};
  d.ols = {vpstest::OlsDesc{-1, {}, 2, {1, 3}, -1}, vpstest::OlsDesc{-1, {}, 4, {1, 3, 2, 3}, -1}};
  d.dpbSizes = {3, 3, 3, 3, 3, 3};
  d.ext3d = true;
  d.cpPrecision = 5;
  d.camPars = {{515, -2, 518, -4}};
  return d;
}

// Luma and chroma bit depths for the lifetime of the object.
class ScopedBitDepth {
public:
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

using SampleFn = std::function<int(int x, int y)>;

// Every sample of a plane, its margins included (as if the borders were extended).
inline void fillPlane(Pel* origin, int stride, int width, int height, int marginX, int marginY, const SampleFn& f) {
  for (int y = -marginY; y < height + marginY; y++)
    for (int x = -marginX; x < width + marginX; x++)
      origin[y * stride + x] = static_cast<Pel>(f(Clip3(0, width - 1, x), Clip3(0, height - 1, y)));
}
inline void fillLuma(TComPic& pic, const SampleFn& f) {
  TComPicYuv* p = pic.getPicYuvRec();
  fillPlane(p->getLumaAddr(), p->getStride(), p->getWidth(), p->getHeight(), p->getLumaMarginX(), p->getLumaMarginY(),
            f);
}
inline void fillChroma(TComPic& pic, const SampleFn& cb, const SampleFn& cr) {
  TComPicYuv* p = pic.getPicYuvRec();
  const int w = p->getChromaWidth(), h = p->getHeight() / 2;
  fillPlane(p->getCbAddr(), p->getCStride(), w, h, p->getChromaMarginX(), p->getChromaMarginY(), cb);
  fillPlane(p->getCrAddr(), p->getCStride(), w, h, p->getChromaMarginX(), p->getChromaMarginY(), cr);
}
inline SampleFn constant(int v) {
  return [v](int, int) { return v; };
}

// One 2Nx2N (or shape) CU of 16x16 at depth 0: prediction mode, inter direction and the
// motion of both lists.
inline void setCu(TComDataCU* ctu, bool inter, const TComMvField& f0 = TComMvField(),
                  const TComMvField& f1 = TComMvField(), PartSize shape = SIZE_2Nx2N) {
  ctu->setDepthSubParts(0, 0);
  ctu->setSizeSubParts(16, 16, 0, 0);
  ctu->setPartSizeSubParts(shape, 0, 0);
  ctu->setPredModeSubParts(inter ? MODE_INTER : MODE_INTRA, 0, 0);
  const uint32_t dir = (f0.getRefIdx() >= 0 ? 1 : 0) | (f1.getRefIdx() >= 0 ? 2 : 0);
  ctu->setInterDirSubParts(dir, 0, 0, 0);
  ctu->setAllMvField(REF_PIC_LIST_0, f0, 0, 0, 0);
  ctu->setAllMvField(REF_PIC_LIST_1, f1, 0, 0, 0);
}

class TwoViewPictures {
public:
  TwoViewPictures() : m_vps(vpstest::parseVps(twoViewDesc())) {
    for (int l = 0; l < 4; l++) m_ivPicLists.addList(l, &m_layerLists[l]);
    m_ivPicLists.setVPS(m_vps.get());
  }

  // A decoded picture of layer (view layer / 2, depth layer % 2), every CTU intra, of
  // width x height (64 x 32 unless given), with slices starting at the given CTUs.
  TComPic& addPic(int layer, int poc, int width = 64, int height = 32, const std::vector<uint32_t>& sliceStarts = {0}) {
    m_pics.push_back(std::make_unique<TestPicture>(width, height));
    TestPicture& p = *m_pics.back();
    p.sps().setMaxCUWidth(16);
    p.sps().setMaxCUHeight(16);
    p.sps().setMaxCUDepth(2);
    p.decode(sliceStarts, std::vector<int>(sliceStarts.size(), 32));
    TComPic& pic = p.pic();
    pic.setLayerId(layer);
    pic.setViewIndex(layer / 2);
    pic.setIsDepth(layer % 2 == 1);
    pic.setReconMark(true);
    for (size_t k = 0; k < sliceStarts.size(); k++) {
      TComSlice* s = pic.getSlice(static_cast<int>(k));
      s->setVPS(m_vps.get());
      s->setLayerId(layer);
      s->setViewIndex(layer / 2);
      s->setIsDepth(layer % 2 == 1);
      s->setPOC(poc);
      s->setNalUnitType(NAL_UNIT_CODED_SLICE_TRAIL_R);
      s->setSliceType(I_SLICE);
      s->setEnableTMVPFlag(false);
      s->setReferenced(true);
    }
    for (uint32_t c = 0; c < pic.getPicSym()->getNumberOfCtusInFrame(); c++) setCu(pic.getCtu(c), false);
    m_layerLists[layer].push_back(&pic);
    return pic;
  }

  static void setLists(TComPic& pic, SliceType type, const std::vector<TComPic*>& list0,
                       const std::vector<TComPic*>& list1 = {}) {
    TComSlice* s = pic.getSlice(0);
    s->setSliceType(type);
    const std::vector<TComPic*>* lists[2] = {&list0, &list1};
    for (int l = 0; l < 2; l++) {
      s->setNumRefIdx(l, static_cast<int>(lists[l]->size()));
      for (size_t i = 0; i < lists[l]->size(); i++) s->setRefPic((*lists[l])[i], l, static_cast<int>(i));
    }
    s->setRefPocAndLayerLists();
  }

  // The slice set-up of the picture decoder for a texture slice of view 1 with residual
  // prediction (when arp) and depth-based block partitioning (when dbbp): picture
  // table, default view, texture picture list of view 0, residual-prediction set-up.
  void setUpSlice(TComPic& pic, bool arp, bool dbbp = false) {
    TComSlice* s = pic.getSlice(0);
    s->setIvResPredFlag(arp);
    s->setDepthBasedBlkPartFlag(dbbp);
    s->setInterLayerPredEnabledFlag(true);
    s->setInterLayerPredLayerIdc(0, 0);
    s->setTexturePicList(0, &m_layerLists[0]);
    s->buildIvPicTable(&m_ivPicLists);
    s->setDefaultRefView();
    s->setupArp(&m_ivPicLists);
  }

  TComPicList& layerList(int layer) { return m_layerLists[layer]; }

private:
  ScopedCtuGeometry m_geometry{16};
  std::unique_ptr<TComVPS> m_vps;
  std::vector<std::unique_ptr<TestPicture>> m_pics;
  TComPicList m_layerLists[4];
  TComIvPicLists m_ivPicLists;
};

}  // namespace twoview
