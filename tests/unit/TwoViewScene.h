// Synthetic two-view texture-plus-depth access units for the tests of the 3D tools:
// the VPS of four layers (nuh_layer_id 0 texture view 0, 1 depth view 0, 2 texture
// view 1, 3 depth view 1), decoded pictures of any layer and POC with their reference
// lists, motion set per 4x4 unit, samples, and the slice set-up that the picture
// decoder runs before a slice's CTUs (picture table, default view, disparity-candidate
// pictures, texture reference map, depth-to-disparity tables).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComVPS.h"
#include "VpsTestBuilder.h"

namespace scene3d {

// The texture of view 1 depends on the texture and the depth of view 0 (the camera
// parameters of vpstest::textureDepthDesc).
inline vpstest::VpsDesc twoViewDesc() {
  return vpstest::textureDepthDesc(true);
}

// Luma and chroma bit depths of the coding state for the lifetime of the object.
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

// The whole CTU as one CU of the given shape: prediction mode, inter direction and the
// motion of both lists.
inline void setCu(TComDataCU* ctu, bool inter, const TComMvField& f0 = TComMvField(),
                  const TComMvField& f1 = TComMvField(), PartSize shape = SIZE_2Nx2N) {
  const uint32_t size = g_uiMaxCUWidth;
  ctu->setDepthSubParts(0, 0);
  ctu->setSizeSubParts(size, size, 0, 0);
  ctu->setPartSizeSubParts(shape, 0, 0);
  ctu->setPredModeSubParts(inter ? MODE_INTER : MODE_INTRA, 0, 0);
  const uint32_t dir = (f0.getRefIdx() >= 0 ? 1 : 0) | (f1.getRefIdx() >= 0 ? 2 : 0);
  ctu->setInterDirSubParts(dir, 0, 0, 0);
  ctu->setAllMvField(REF_PIC_LIST_0, f0, 0, 0, 0);
  ctu->setAllMvField(REF_PIC_LIST_1, f1, 0, 0, 0);
}

// How addPic makes a picture: size (the scene's unless given), slices starting at the
// given tile-scan CTUs, uniform tile columns, NAL unit type and TemporalId.
struct PicOptions {
  int width = 0, height = 0;
  std::vector<uint32_t> sliceStarts{0};
  int tileColumns = 1;
  int nalType = NAL_UNIT_CODED_SLICE_TRAIL_R;
  int tid = 0;
  PicOptions& size(int w, int h) {
    width = w;
    height = h;
    return *this;
  }
  PicOptions& slices(std::vector<uint32_t> starts) {
    sliceStarts = std::move(starts);
    return *this;
  }
  PicOptions& tiles(int columns) {
    tileColumns = columns;
    return *this;
  }
  PicOptions& nal(int type) {
    nalType = type;
    return *this;
  }
  PicOptions& temporalId(int t) {
    tid = t;
    return *this;
  }
};

class TwoViewScene {
public:
  TwoViewScene(uint32_t ctuSize, int width, int height)
      : m_geometry(ctuSize), m_width(width), m_height(height), m_vps(vpstest::parseVps(twoViewDesc())) {
    for (int l = 0; l < 4; l++) m_ivPicLists.addList(l, &m_layerLists[l]);
    m_ivPicLists.setVPS(m_vps.get());
  }

  // A decoded picture of a layer: every CTU attached, every CTU one intra CU, samples
  // zero; appended to its layer's list.
  TComPic& addPic(int layer, int poc, const PicOptions& o = PicOptions()) {
    m_pics.push_back(std::make_unique<TestPicture>(o.width > 0 ? o.width : m_width, o.height > 0 ? o.height : m_height,
                                                   o.tileColumns));
    TestPicture& p = *m_pics.back();
    const uint32_t ctu = g_uiMaxCUWidth;
    p.sps().setMaxCUWidth(ctu);
    p.sps().setMaxCUHeight(ctu);
    p.sps().setMaxCUDepth(g_uiMaxCUDepth);
    p.sps().setBitDepthY(m_bitDepth);
    p.sps().setBitDepthC(m_bitDepth);
    p.decode(o.sliceStarts, std::vector<int>(o.sliceStarts.size(), 32));
    TComPic& pic = p.pic();
    pic.setLayerId(layer);
    pic.setViewIndex(layer / 2);
    pic.setIsDepth(layer % 2 == 1);
    pic.setReconMark(true);
    for (size_t k = 0; k < o.sliceStarts.size(); k++) {
      TComSlice* s = pic.getSlice(static_cast<int>(k));
      s->setVPS(m_vps.get());
      s->setLayerId(layer);
      s->setViewIndex(layer / 2);
      s->setIsDepth(layer % 2 == 1);
      s->setPOC(poc);
      s->setNalUnitType(o.nalType);
      s->setTLayer(o.tid);
      s->setSliceType(I_SLICE);
      s->setEnableTMVPFlag(false);
      s->setMaxNumMergeCand(5);
      s->setReferenced(true);
    }
    for (uint32_t c = 0; c < pic.getPicSym()->getNumberOfCtusInFrame(); c++) setCu(pic.getCtu(c), false);
    m_layerLists[layer].push_back(&pic);
    return pic;
  }

  // The picture of a layer and POC made by addPic, null when there is none.
  TComPic* findPic(int layer, int poc) {
    for (auto& p : m_pics)
      if (p->pic().getLayerId() == layer && p->pic().getPOC() == poc) return &p->pic();
    return nullptr;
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

  // The CTU store and partition index of the 4x4 unit covering luma sample (x, y).
  static TComDataCU* unitAt(TComPic& pic, int x, int y, uint32_t& z) {
    const uint32_t ctu = g_uiMaxCUWidth;
    const uint32_t addr =
        (static_cast<uint32_t>(y) / ctu) * pic.getPicSym()->getFrameWidthInCtus() + static_cast<uint32_t>(x) / ctu;
    TComDataCU* cu = pic.getCtu(addr);
    const uint32_t unit = cu->getUnitSize();
    z = g_rasterToZOrder[((static_cast<uint32_t>(y) % ctu) / unit) * (ctu / unit) +
                         (static_cast<uint32_t>(x) % ctu) / unit];
    return cu;
  }

  // Motion of the unit covering (x, y); intra when neither field has a reference.
  static void setUnit(TComPic& pic, int x, int y, const TComMvField& f0, const TComMvField& f1, bool skip = false,
                      int vspFlag = 0) {
    uint32_t z = 0;
    TComDataCU* cu = unitAt(pic, x, y, z);
    const int dir = (f0.getRefIdx() >= 0 ? 1 : 0) | (f1.getRefIdx() >= 0 ? 2 : 0);
    cu->getPredModeArray()[z] = static_cast<int8_t>(dir != 0 ? MODE_INTER : MODE_INTRA);
    cu->getInterDirArray()[z] = static_cast<uint8_t>(dir);
    cu->getSkipFlagArray()[z] = skip;
    cu->getVSPFlagArray()[z] = static_cast<int8_t>(vspFlag);
    const TComMvField* f[2] = {&f0, &f1};
    for (int l = 0; l < 2; l++) {
      TComMotionInfo* mi = cu->getMotionInfo(static_cast<RefPicList>(l));
      mi->setMv(z, f[l]->getMv());
      mi->getRefIdxArray()[z] = static_cast<int8_t>(f[l]->getRefIdx());
    }
  }

  static void setLuma(TComPic& pic, int x, int y, int value) {
    TComPicYuv* rec = pic.getPicYuvRec();
    rec->getLumaAddr()[y * rec->getStride() + x] = static_cast<Pel>(value);
  }

  // The slice set-up of the picture decoder for slice 0 of pic.
  void setUpSlice(TComPic& pic) {
    TComSlice* s = pic.getSlice(0);
    // View 1's texture predicts from view 0's (its first reference-list layer).
    if (!s->getIsDepth() && s->getViewIndex() > 0) {
      s->setInterLayerPredEnabledFlag(true);
      s->setInterLayerPredLayerIdc(0, 0);
    }
    s->setDefaultRefView();
    s->setupArp(&m_ivPicLists);
    if (s->getViewIndex() > 0) s->setTexturePicList(0, &m_layerLists[0]);
    s->buildIvPicTable(&m_ivPicLists);
    if (s->getIsDepth()) {
      pic.mapTextureRefIdx();
    } else if (s->getViewIndex() > 0) {
      const int colList = s->isInterB() ? 1 - static_cast<int>(s->getColFromL0Flag()) : 0;
      const TComPic* col =
          s->getNumRefIdx(colList) > s->getColRefIdx() ? s->getRefPic(colList, s->getColRefIdx()) : nullptr;
      pic.setNumDisparityCandPics(pic.selectDisparityCandidatePictures(col ? col->getPOC() : INT32_MIN));
      if (!s->isIntra()) pic.markTemporalIvRefs();
    }
    s->setDepthToDisparityLUTs();
  }

  // A CU of size x size at (x, y) of pic with one prediction shape, inter, and a work CU
  // view onto it (what the CU decoder hands the motion derivation).
  TComDataCU* inter(TComPic& pic, int x, int y, uint32_t size, PartSize shape) {
    uint32_t z = 0;
    TComDataCU* ctu = unitAt(pic, x, y, z);
    uint32_t depth = 0;
    while ((g_uiMaxCUWidth >> depth) > size) depth++;
    ctu->setDepthSubParts(depth, z);
    ctu->setSizeSubParts(size, size, z, depth);
    ctu->setPartSizeSubParts(shape, z, depth);
    ctu->setPredModeSubParts(MODE_INTER, z, depth);
    m_work = std::make_unique<TComDataCU>();
    m_work->create(ctu->getNumPartInCtu() >> (2 * depth), size, size, true, ctu->getUnitSize());
    m_work->aliasSubCu(ctu, z);
    return m_work.get();
  }

  TComVPS* vps() { return m_vps.get(); }
  TComPicList& layerList(int layer) { return m_layerLists[layer]; }
  // Bit depth of the pictures added from now on.
  void setBitDepth(int bitDepth) { m_bitDepth = bitDepth; }
  int width() const { return m_width; }
  int height() const { return m_height; }

private:
  ScopedCtuGeometry m_geometry;
  int m_width, m_height;
  int m_bitDepth = 8;
  std::unique_ptr<TComVPS> m_vps;
  std::vector<std::unique_ptr<TestPicture>> m_pics;
  TComPicList m_layerLists[4];
  TComIvPicLists m_ivPicLists;
  std::unique_ptr<TComDataCU> m_work;
};

}  // namespace scene3d
