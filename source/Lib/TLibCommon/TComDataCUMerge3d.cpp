// The 3D-HEVC merge candidate list (H.265 I.8.5.3.2.1): eleven slots filled from the
// plain H.265 list and from candidates whose motion comes from another picture of the
// access unit: the texture merge candidate of depth PUs (I.8.5.3.2.13), the inter-view
// merge candidates of a PU's disparity vector and their shifted forms (I.8.5.3.2.10 to
// I.8.5.3.2.12), the view synthesis prediction candidate (I.8.5.3.2.14), with the
// sub-PU motion of the first two; and the per-sub-block disparity motion of a PU that
// takes the view synthesis candidate (I.8.5.7).
#include <algorithm>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

namespace {

enum SpatialCand { CAND_A1 = 0, CAND_B1 = 1, CAND_B0 = 2, CAND_A0 = 3, CAND_B2 = 4 };

enum MergeSlot {
  SLOT_MPI = 0,
  SLOT_IVMC = 2,
  SLOT_A1 = 3,
  SLOT_B1 = 4,
  SLOT_VSP = 5,
  SLOT_B0 = 6,
  SLOT_IVDC = 7,
  SLOT_A0 = 8,
  SLOT_B2 = 9,
  SLOT_SHIFTED = 10
};

// Inter-view candidates of deriveInterViewMergeCands.
enum InterViewCand { IV_MC = 0, IV_DC = 1, IV_MC_SHIFTED = 2, IV_DC_SHIFTED = 3 };

int numLists(const TComSlice* s) {
  return s->isInterB() ? 2 : (s->isInterP() ? 1 : 0);
}

// First index of list l of slice s whose reference has the POC (and, with view >= 0, the
// view order index); -1 when there is none.
int findRef(const TComSlice* s, int l, int poc, int view = -1) {
  if (l >= numLists(s)) return -1;
  const int n = std::min(s->getNumRefIdx(l), MAX_NUM_REF);
  for (int i = 0; i < n; i++) {
    if (s->getRefPOC(l, i) != poc) continue;
    if (view >= 0) {
      const TComPic* ref = s->getRefPic(l, i);
      if (ref == nullptr || ref->getViewIndex() != view) continue;
    }
    return i;
  }
  return -1;
}

// The coded CU data of pic covering luma sample (x, y), which must lie inside the
// picture: the CTU store and the partition's index in it. Null when that CTU was never
// decoded (a lost slice) or the partition holds no coded CU.
const TComDataCU* codedCuAt(const TComPic* pic, int x, int y, uint32_t& partIdx) {
  const TComPicSym* sym = pic->getPicSym();
  if (sym == nullptr) return nullptr;
  const uint32_t ctuW = sym->getCtuWidth(), ctuH = sym->getCtuHeight();
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  const uint32_t ctuAddr = (uy / ctuH) * sym->getFrameWidthInCtus() + ux / ctuW;
  if (ctuAddr >= sym->getNumberOfCtusInFrame()) return nullptr;
  const TComDataCU* ctu = pic->getCtu(ctuAddr);
  if (ctu == nullptr || ctu->getPic() == nullptr || ctu->getSlice() == nullptr) return nullptr;
  const uint32_t unit = ctu->getUnitSize();
  const uint32_t raster = ((uy % ctuH) / unit) * (ctuW / unit) + (ux % ctuW) / unit;
  ALWAYS_ASSERT(raster < static_cast<uint32_t>(MAX_NUM_PART_IDXS_IN_CTU));
  partIdx = g_rasterToZOrder[raster];
  if (partIdx >= ctu->getTotalNumPart() || ctu->getPartitionSize(partIdx) == SIZE_NONE) return nullptr;
  return ctu;
}

// The POC of the reference of a coded CU's list l at refIdx; false when refIdx is not a
// reference of that CU's slice.
bool refPocOf(const TComDataCU* cu, int l, int refIdx, int& poc) {
  const TComSlice* s = cu->getSlice();
  if (refIdx < 0 || l >= numLists(s) || refIdx >= std::min(s->getNumRefIdx(l), MAX_NUM_REF)) return false;
  poc = s->getRefPOC(l, refIdx);
  return true;
}

// Whole-sample depth vector of a texture vector: (v + 2) >> 2 per component.
TComMv toDepthVector(const TComMv& v) {
  return TComMv((v.getHor() + 2) >> 2, (v.getVer() + 2) >> 2);
}

bool sameCandidate(const TComMergeCand& a, const TComMergeCand& b) {
  return a.isAvailable() && b.isAvailable() && a.getInterDir() == b.getInterDir() &&
         a.getMvField(0) == b.getMvField(0) && a.getMvField(1) == b.getMvField(1);
}

// Makes the first of slots A1 and B1 that equals cand unavailable.
void pruneFirstSpatialEqual(TComMergeCand* slots, const TComMergeCand& cand) {
  for (int s : {SLOT_A1, SLOT_B1}) {
    if (sameCandidate(slots[s], cand)) {
      slots[s].setAvailable(false);
      return;
    }
  }
}

// Bi-predicted motion of an 8x4 or 4x8 block keeps list 0 only.
void restrictSmallBlock(TComMvField fields[2], uint8_t& dir, int w, int h) {
  if (w + h == 12 && dir == 3) {
    dir = 1;
    fields[1] = TComMvField();
  }
}

}  // namespace

bool TComDataCU::isBaseLayerTexture() const {
  return !m_pcSlice->getIsDepth() && m_pcSlice->getViewIndex() == 0;
}

// ---------------------------------------------------------------------------------------
// Sub-PU grid
// ---------------------------------------------------------------------------------------

void TComDataCU::getSubPuParams(int puWidth, int puHeight, int& count, int& countPerRow, int& subWidth,
                                int& subHeight) const {
  const int S = m_pcSlice->getIsDepth() ? m_pcSlice->getMpiSubPbSize() : m_pcSlice->getSubPbSize();
  if (S <= 0 || puWidth % S != 0 || puHeight % S != 0) {
    count = countPerRow = 1;
    subWidth = puWidth;
    subHeight = puHeight;
    return;
  }
  subWidth = subHeight = S;
  countPerRow = puWidth / S;
  count = countPerRow * (puHeight / S);
}

void TComDataCU::getSubPuPartIdx(uint32_t puPartIdx, int subWidth, int subHeight, int k, int countPerRow,
                                 uint32_t& partIdx) const {
  partIdx = getPartIdxAtOffset(puPartIdx, subWidth * (k % countPerRow), subHeight * (k / countPerRow));
}

uint32_t TComDataCU::getPartIdxAtOffset(uint32_t partIdx, int dx, int dy) const {
  const int x = static_cast<int>(getPartPelX(partIdx) - m_ctuPelX) + dx;
  const int y = static_cast<int>(getPartPelY(partIdx) - m_ctuPelY) + dy;
  ALWAYS_ASSERT(x >= 0 && y >= 0 && x < static_cast<int>(g_uiMaxCUWidth) && y < static_cast<int>(g_uiMaxCUHeight));
  const uint32_t z =
      toZ((static_cast<uint32_t>(y) / m_unitSize) * m_unitsPerRow + static_cast<uint32_t>(x) / m_unitSize);
  ALWAYS_ASSERT(z >= m_absZIdxInCtu && z - m_absZIdxInCtu < m_uiNumPartition);
  return z - m_absZIdxInCtu;
}

namespace {

// Luma position of the centre of a w x h PU at (x, y) made of sw x sh sub-PUs: the
// PU's centre for one sub-PU, else the centre of its central sub-PU.
void subPuGridCentre(int x, int y, int w, int h, int sw, int sh, int& cx, int& cy) {
  if (sw == w && sh == h) {
    cx = x + w / 2;
    cy = y + h / 2;
  } else {
    cx = x + sw * ((w / sw) >> 1) + sw / 2;
    cy = y + sh * ((h / sh) >> 1) + sh / 2;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Texture merge candidate
// ---------------------------------------------------------------------------------------

namespace {

// Default motion of the texture merge candidate from the texture block covering (x, y):
// per list, the block's vector (in whole samples) with the first reference of the depth
// slice's list of the same POC. Returns the lists found.
uint8_t textureDefaultMotion(const TComSlice* slice, const TComPic* texture, int x, int y, TComMvField fields[2]) {
  fields[0] = fields[1] = TComMvField();
  uint32_t part = 0;
  const TComDataCU* cu = codedCuAt(texture, x, y, part);
  if (cu == nullptr || cu->isIntra(part)) return 0;
  uint8_t dir = 0;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    const RefPicList list = static_cast<RefPicList>(l);
    int poc = 0;
    if (!refPocOf(cu, l, cu->getMotionInfo(list)->getRefIdx(part), poc)) continue;
    const int refIdx = findRef(slice, l, poc);
    if (refIdx < 0) continue;
    fields[l].setMvField(toDepthVector(cu->getMotionInfo(list)->getMv(part)), refIdx);
    dir |= static_cast<uint8_t>(1 << l);
  }
  return dir;
}

// Motion of one sub-PU from the texture block covering (x, y), through the picture's map
// of texture reference indices; 0 when the block gives no list.
uint8_t textureSubPuMotion(const TComPic* cur, const TComPic* texture, int x, int y, TComMvField fields[2]) {
  fields[0] = fields[1] = TComMvField();
  uint32_t part = 0;
  const TComDataCU* cu = codedCuAt(texture, x, y, part);
  if (cu == nullptr || cu->isIntra(part)) return 0;
  uint8_t dir = 0;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    const RefPicList list = static_cast<RefPicList>(l);
    const int r = cu->getMotionInfo(list)->getRefIdx(part);
    if (r < 0 || r >= MAX_NUM_REF) continue;
    const int mapped = cur->getTextureRefIdx(l, r);
    if (mapped < 0) continue;
    fields[l].setMvField(toDepthVector(cu->getMotionInfo(list)->getMv(part)), mapped);
    dir |= static_cast<uint8_t>(1 << l);
  }
  return dir;
}

}  // namespace

bool TComDataCU::deriveTextureMergeCand(uint32_t puIdx, TComMvField mvFields[2], uint8_t& interDir,
                                        TComMvField* subPuMvFields, uint8_t* subPuInterDirs) const {
  const TComSlice* slice = m_pcSlice;
  const TComPic* texture = slice->getTexturePic();
  ALWAYS_ASSERT_MSG(texture != nullptr && texture->getPicSym() != nullptr,
                    "texture picture of view %d at POC %d for the texture merge candidate is missing",
                    slice->getViewIndex(), slice->getPOC());
  int x = 0, y = 0, w = 0, h = 0;
  getPuPosAndSize(puIdx, x, y, w, h);
  int count = 1, perRow = 1, sw = w, sh = h;
  getSubPuParams(w, h, count, perRow, sw, sh);
  int cx = 0, cy = 0;
  subPuGridCentre(x, y, w, h, sw, sh, cx, cy);
  interDir = textureDefaultMotion(slice, texture, cx, cy, mvFields);
  if (interDir == 0) return false;

  ALWAYS_ASSERT(count <= MAX_NUM_PART_IDXS_IN_CTU);
  for (int k = 0; k < count; k++) {
    TComMvField* f = &subPuMvFields[2 * k];
    uint8_t dir =
        textureSubPuMotion(m_pcPic, texture, x + (k % perRow) * sw + sw / 2, y + (k / perRow) * sh + sh / 2, f);
    if (dir == 0) {
      f[0] = mvFields[0];
      f[1] = mvFields[1];
      dir = interDir;
    }
    restrictSmallBlock(f, dir, sw, sh);
    subPuInterDirs[k] = dir;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Inter-view merge candidates
// ---------------------------------------------------------------------------------------

namespace {

// The disparity vector of the inter-view candidates: the depth-refined one with vertical
// 0 when the slice refines, else the neighbouring-block disparity.
TComMv interViewDisparity(const TComSlice* slice, const DvInfo& d) {
  return slice->getDepthRefinementFlag() ? TComMv(d.m_acDoNBDV.getHor(), 0) : d.m_acNBDV;
}

// Motion of the inter-view reference block covering (x, y) (clipped into the picture)
// for the current slice: per target list X, the first of the block's lists X and 1 - X
// whose temporal reference has a POC found in the current slice's list X. For texture
// the vectors carry the disparity as implicit disparity. Returns the lists found.
uint8_t interViewBlockMotion(const TComSlice* slice, const TComPic* ref, int x, int y, const TComMv& dv, int dvView,
                             TComMvField fields[2]) {
  fields[0] = fields[1] = TComMvField();
  const int W = ref->getPicYuvRec()->getWidth(), H = ref->getPicYuvRec()->getHeight();
  uint32_t part = 0;
  const TComDataCU* cu = codedCuAt(ref, Clip3(0, W - 1, x), Clip3(0, H - 1, y), part);
  if (cu == nullptr || cu->isIntra(part)) return 0;
  uint8_t dir = 0;
  for (int X = 0; X < NUM_REF_PIC_LIST_01; X++) {
    for (int k = 0; k < 2; k++) {
      const int Wl = k == 0 ? X : 1 - X;
      const RefPicList list = static_cast<RefPicList>(Wl);
      int poc = 0;
      if (!refPocOf(cu, Wl, cu->getMotionInfo(list)->getRefIdx(part), poc) || poc == slice->getPOC()) continue;
      const int refIdx = findRef(slice, X, poc);
      if (refIdx < 0) continue;
      TComMv mv = cu->getMotionInfo(list)->getMv(part);
      mv.clearIDV();
      if (!slice->getIsDepth()) {
        mv.setIDVFlag(true);
        mv.setIDVHor(dv.getHor());
        mv.setIDVVer(dv.getVer());
        mv.setIDVVId(dvView);
      }
      fields[X].setMvField(mv, refIdx);
      dir |= static_cast<uint8_t>(1 << X);
      break;
    }
  }
  return dir;
}

}  // namespace

void TComDataCU::deriveInterViewMergeCands(uint32_t puIdx, int refIdx[8], TComMv vectors[8], const DvInfo& dvInfo,
                                           int interDirs[4], bool isDepth, TComMvField* subPuMvFields,
                                           uint8_t* subPuInterDirs, bool icFlag) const {
  const TComSlice* slice = m_pcSlice;
  for (int i = 0; i < 8; i++) {
    refIdx[i] = NOT_VALID;
    vectors[i] = TComMv();
  }
  for (int i = 0; i < 4; i++) interDirs[i] = 0;
  const int view = dvInfo.m_aVIdxCan;
  ALWAYS_ASSERT_MSG(view >= 0 && view < MAX_NUM_LAYERS, "disparity of view %d", view);
  const TComMv dv = interViewDisparity(slice, dvInfo);
  int x = 0, y = 0, w = 0, h = 0;
  getPuPosAndSize(puIdx, x, y, w, h);
  auto store = [&](int cand, const TComMvField fields[2], int dir) {
    interDirs[cand] = dir;
    for (int l = 0; l < 2; l++) {
      vectors[2 * cand + l] = fields[l].getMv();
      refIdx[2 * cand + l] = fields[l].getRefIdx();
    }
  };

  if (!icFlag) {
    const TComPic* ref = slice->getIvPic(isDepth, view);
    ALWAYS_ASSERT_MSG(ref != nullptr && ref->getPicSym() != nullptr && ref->getPicYuvRec() != nullptr,
                      "%s picture of view %d at POC %d for the inter-view merge candidate is missing",
                      isDepth ? "depth" : "texture", view, slice->getPOC());
    const TComMv off = toDepthVector(dv);
    // Sub-PUs for texture without depth-based block partitioning.
    const bool subPus = !isDepth && !getDBBPFlag(0);
    int count = 1, perRow = 1, sw = w, sh = h;
    if (subPus) getSubPuParams(w, h, count, perRow, sw, sh);
    int cx = 0, cy = 0;
    subPuGridCentre(x, y, w, h, sw, sh, cx, cy);
    TComMvField centre[2];
    const uint8_t centreDir = interViewBlockMotion(slice, ref, cx + off.getHor(), cy + off.getVer(), dv, view, centre);
    store(IV_MC, centre, centreDir);
    if (centreDir != 0 && subPus) {
      ALWAYS_ASSERT(count <= MAX_NUM_PART_IDXS_IN_CTU);
      for (int k = 0; k < count; k++) {
        TComMvField* f = &subPuMvFields[2 * k];
        uint8_t dir = interViewBlockMotion(slice, ref, x + (k % perRow) * sw + sw / 2 + off.getHor(),
                                           y + (k / perRow) * sh + sh / 2 + off.getVer(), dv, view, f);
        if (dir == 0) {
          f[0] = centre[0];
          f[1] = centre[1];
          dir = centreDir;
        }
        restrictSmallBlock(f, dir, sw, sh);
        subPuInterDirs[k] = dir;
      }
    }
    if (!isDepth) {
      // Shifted: the centre moved by a further w/2 + 1 and h/2 + 1 samples.
      const int sx = x + w / 2 + ((dv.getHor() + 2 + (w / 2) * 4 + 4) >> 2);
      const int sy = y + h / 2 + ((dv.getVer() + 2 + (h / 2) * 4 + 4) >> 2);
      TComMvField shifted[2];
      const uint8_t shiftedDir = interViewBlockMotion(slice, ref, sx, sy, dv, view, shifted);
      store(IV_MC_SHIFTED, shifted, shiftedDir);
    }
  }
  if (isDepth) return;

  // Disparity candidates: the disparity toward the inter-view reference of the view.
  TComMvField dc[2], dcShifted[2];
  int dir = 0;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    const int r = findRef(slice, l, slice->getPOC(), view);
    if (r < 0) continue;
    dc[l].setMvField(TComMv(dv.getHor(), 0), r);
    dcShifted[l].setMvField(TComMv(dv.getHor() + 4, 0), r);
    dir |= 1 << l;
  }
  store(IV_DC, dc, dir);
  store(IV_DC_SHIFTED, dcShifted, dir);
}

// ---------------------------------------------------------------------------------------
// View synthesis candidate and the shifted slot
// ---------------------------------------------------------------------------------------

bool TComDataCU::addVspMergeCand(int mrgCandIdx, const DvInfo& dvInfo, int& count) {
  const TComSlice* slice = m_pcSlice;
  const int view = dvInfo.m_aVIdxCan;
  if (slice->getViewIndex() == 0 || !slice->getViewSynthesisPredFlag() || view < 0 || view >= MAX_NUM_LAYERS ||
      slice->getIvPic(true, view) == nullptr)
    return false;
  for (int l = 0; l < numLists(slice); l++) {
    const int n = std::min(slice->getNumRefIdx(l), MAX_NUM_REF);
    for (int i = 0; i < n; i++) {
      const TComPic* ref = slice->getRefPic(l, i);
      if (ref == nullptr || ref->getViewIndex() != view) continue;
      TComMvField fields[2];
      TComMv mv = dvInfo.m_acNBDV;
      mv.clearIDV();
      fields[l].setMvField(mv, i);
      m_mergeSlots[SLOT_VSP].set(fields, static_cast<uint8_t>(1 << l), 1, false);
      count++;
      return mrgCandIdx >= 0 && count - 1 == mrgCandIdx;
    }
  }
  return false;
}

bool TComDataCU::addShiftedMergeCand(int mrgCandIdx, int& count, const int interDirs[4], const TComMv vectors[8],
                                     const int refIdx[8]) {
  auto slotFrom = [&](int cand, TComMergeCand& slot) {
    TComMvField fields[2];
    for (int l = 0; l < 2; l++) {
      TComMv mv = vectors[2 * cand + l];
      if (cand == IV_DC_SHIFTED) mv.clearIDV();
      fields[l].setMvField(mv, refIdx[2 * cand + l]);
    }
    slot.set(fields, static_cast<uint8_t>(interDirs[cand]), 0, false);
  };
  TComMergeCand cand;
  if (interDirs[IV_MC_SHIFTED] != 0) {
    slotFrom(IV_MC_SHIFTED, cand);
    if (sameCandidate(cand, m_mergeSlots[SLOT_IVMC])) return false;
  } else if (interDirs[IV_DC_SHIFTED] != 0) {
    slotFrom(IV_DC_SHIFTED, cand);
  } else {
    return false;
  }
  m_mergeSlots[SLOT_SHIFTED] = cand;
  count++;
  return mrgCandIdx >= 0 && count - 1 == mrgCandIdx;
}

// ---------------------------------------------------------------------------------------
// The eleven slots and the final list
// ---------------------------------------------------------------------------------------

void TComDataCU::collect3dMergeSlots(uint32_t puPartIdx, uint32_t puIdx, TComMvField* mvFields, uint8_t* interDirs,
                                     TComMvField* subPuMvFields, uint8_t* subPuInterDirs, uint32_t& numCands,
                                     int mrgCandIdx) {
  if (isBaseLayerTexture()) return;
  const TComSlice* slice = m_pcSlice;
  const bool isDepth = slice->getIsDepth();
  const bool bDBBPFlag = getDBBPFlag(puPartIdx);
  ALWAYS_ASSERT(bDBBPFlag == getDBBPFlag(0));
  for (TComMergeCand& c : m_mergeSlots) c.reset();
  m_mergeCursor = 0;
  for (uint32_t i = 0; i < numCands; i++) {
    mvFields[2 * i].getMv().setIDVFlag(false);
    mvFields[2 * i + 1].getMv().setIDVFlag(false);
  }

  int x = 0, y = 0, w = 0, h = 0;
  getPuPosAndSize(puIdx, x, y, w, h);
  const bool ic = getICFlag(puPartIdx), arp = getARPW(puPartIdx) != 0;
  const bool plainTools = !ic && !arp && !bDBBPFlag;
  const int a1Vsp = xFillSpatialSlots(puPartIdx, h, plainTools, mvFields, interDirs);

  // Early stop: the slots are counted in their final order as they become known.
  int count = 0;
  auto reached = [&](int slot) {
    if (!m_mergeSlots[slot].isAvailable()) return false;
    count++;
    return mrgCandIdx >= 0 && count - 1 == mrgCandIdx;
  };
  const bool largeEnough = w + h > 12;

  // Texture merge candidate (slot 0).
  if (slice->getMpiFlag() && largeEnough) {
    ALWAYS_ASSERT_MSG(subPuMvFields != nullptr && subPuInterDirs != nullptr, "no sub-PU motion store");
    TComMvField fields[2];
    uint8_t dir = 0;
    if (deriveTextureMergeCand(puIdx, fields, dir, subPuMvFields, subPuInterDirs)) {
      m_mergeSlots[SLOT_MPI].set(fields, dir, 0, true);
      pruneFirstSpatialEqual(m_mergeSlots, m_mergeSlots[SLOT_MPI]);
    }
  }
  if (reached(SLOT_MPI)) return;

  // Inter-view candidates (slots 2, 7 and 10).
  const DvInfo& d = getDvInfo(puPartIdx);
  const bool interView = slice->getIvMvPredFlag() && largeEnough && d.m_aVIdxCan != -1;
  int ivRefIdx[8];
  TComMv ivVectors[8];
  int ivDirs[4] = {0, 0, 0, 0};
  if (interView) {
    ALWAYS_ASSERT_MSG(subPuMvFields != nullptr && subPuInterDirs != nullptr, "no sub-PU motion store");
    // Depth PUs keep the texture candidate's sub-PU motion: theirs has none.
    deriveInterViewMergeCands(puIdx, ivRefIdx, ivVectors, d, ivDirs, isDepth, isDepth ? nullptr : subPuMvFields,
                              isDepth ? nullptr : subPuInterDirs, ic);
    if (ivDirs[0] != 0) {
      TComMvField fields[2] = {TComMvField(ivVectors[0], ivRefIdx[0]), TComMvField(ivVectors[1], ivRefIdx[1])};
      TComMergeCand ivmc;
      ivmc.set(fields, static_cast<uint8_t>(ivDirs[0]), 0, !isDepth && !bDBBPFlag);
      if (!isDepth) {
        pruneFirstSpatialEqual(m_mergeSlots, ivmc);
        m_mergeSlots[SLOT_IVMC] = ivmc;
      } else if (!sameCandidate(m_mergeSlots[SLOT_MPI], ivmc)) {
        m_mergeSlots[SLOT_IVMC] = ivmc;
      }
    }
  }
  if (reached(SLOT_IVMC)) return;
  if (reached(SLOT_A1) || reached(SLOT_B1)) return;

  // View synthesis candidate (slot 5).
  if ((!getSpatialAvailable(CAND_A1) || a1Vsp == 0) && plainTools && largeEnough &&
      addVspMergeCand(mrgCandIdx, d, count))
    return;
  if (reached(SLOT_B0)) return;

  // Disparity candidate (slot 7), unless it equals A1 or B1.
  if (interView && !isDepth && ivDirs[1] != 0) {
    TComMv v0 = ivVectors[2], v1 = ivVectors[3];
    v0.clearIDV();
    v1.clearIDV();
    TComMvField fields[2] = {TComMvField(v0, ivRefIdx[2]), TComMvField(v1, ivRefIdx[3])};
    TComMergeCand ivdc;
    ivdc.set(fields, static_cast<uint8_t>(ivDirs[1]), 0, false);
    if (!sameCandidate(m_mergeSlots[SLOT_A1], ivdc) && !sameCandidate(m_mergeSlots[SLOT_B1], ivdc))
      m_mergeSlots[SLOT_IVDC] = ivdc;
  }
  if (reached(SLOT_IVDC) || reached(SLOT_A0) || reached(SLOT_B2)) return;

  // Shifted candidate (slot 10).
  if (interView && !isDepth) addShiftedMergeCand(mrgCandIdx, count, ivDirs, ivVectors, ivRefIdx);
}

int TComDataCU::xFillSpatialSlots(uint32_t puPartIdx, int puHeight, bool plainTools, const TComMvField* mvFields,
                                  const uint8_t* interDirs) {
  static const int spatialSlot[NUM_SPATIAL_MERGE_CANDS] = {SLOT_A1, SLOT_B1, SLOT_B0, SLOT_A0, SLOT_B2};
  int a1Vsp = 0;
  for (int c = 0; c < NUM_SPATIAL_MERGE_CANDS; c++) {
    if (!getSpatialAvailable(c)) continue;
    int vsp = 0;
    if (c == CAND_A1 && plainTools) {
      const uint32_t LB = toZ(toRaster(m_absZIdxInCtu + puPartIdx) +
                              (static_cast<uint32_t>(puHeight) / m_unitSize - 1) * m_unitsPerRow);
      uint32_t idx = 0;
      const TComDataCU* a1 = findLeftPu(idx, LB);
      if (a1 != nullptr) vsp = a1->getVSPFlag(idx);
      a1Vsp = vsp;
    }
    m_mergeSlots[spatialSlot[c]].set(&mvFields[2 * m_mergeCursor], interDirs[m_mergeCursor], vsp, false);
    m_mergeCursor++;
  }
  return a1Vsp;
}

void TComDataCU::assembleMergeList3d(TComMvField* mvFields, uint8_t* interDirs, int* vspFlags, bool* subPuFlags,
                                     uint32_t& numCands) {
  if (isBaseLayerTexture()) return;
  const int N = m_pcSlice->getMaxNumMergeCand();
  ALWAYS_ASSERT(N >= 1 && N <= MRG_MAX_NUM_CANDS);
  const bool isB = m_pcSlice->isInterB();
  TComMvField fields[2 * MRG_MAX_NUM_CANDS];
  uint8_t dirs[MRG_MAX_NUM_CANDS] = {};
  int vsps[MRG_MAX_NUM_CANDS] = {};
  bool subPus[MRG_MAX_NUM_CANDS] = {};
  bool fromSlot[MRG_MAX_NUM_CANDS] = {};
  int iCount = 0;
  for (int s = 0; s < MRG_MAX_NUM_CANDS_MEM && iCount < N; s++) {
    if (!m_mergeSlots[s].isAvailable()) continue;
    m_mergeSlots[s].writeToList(iCount, fields, dirs, vsps, subPus);
    fromSlot[iCount] = true;
    iCount++;
  }
  while (iCount < N && m_mergeCursor < static_cast<int>(numCands)) {
    fields[2 * iCount] = mvFields[2 * m_mergeCursor];
    fields[2 * iCount + 1] = isB ? mvFields[2 * m_mergeCursor + 1] : TComMvField();
    dirs[iCount] = interDirs[m_mergeCursor];
    vsps[iCount] = 0;
    iCount++;
    m_mergeCursor++;
  }
  for (int i = 0; i < N; i++) {
    interDirs[i] = 0;
    mvFields[2 * i] = TComMvField();
    mvFields[2 * i + 1] = TComMvField();
  }
  for (int i = 0; i < iCount; i++) {
    mvFields[2 * i] = fields[2 * i];
    mvFields[2 * i + 1] = fields[2 * i + 1];
    interDirs[i] = dirs[i];
    vspFlags[i] = vsps[i];
    if (fromSlot[i]) subPuFlags[i] = subPus[i];
  }
  numCands = static_cast<uint32_t>(iCount);
  ALWAYS_ASSERT(iCount == getSlice()->getMaxNumMergeCand());
}

// ---------------------------------------------------------------------------------------
// View synthesis prediction: disparity motion per sub-block
// ---------------------------------------------------------------------------------------

void TComDataCU::deriveVspSubBlockMotion(uint32_t partIdx, int puWidth, int puHeight, RefPicList refList, int refIdx,
                                         int& vspFlag) {
  const TComSlice* slice = m_pcSlice;
  const DvInfo d = getDvInfo(partIdx);
  const int view = d.m_aVIdxCan;
  const TComPic* pRefPicBaseDepth = view >= 0 && view < MAX_NUM_LAYERS ? slice->getIvPic(true, view) : nullptr;
  ALWAYS_ASSERT_MSG_TEXT(pRefPicBaseDepth != nullptr, "pRefPicBaseDepth != NULL",
                         "depth picture of view %d at POC %d for view synthesis is missing", view, slice->getPOC());
  TComPicYuv* pcBaseViewDepthPicYuv = pRefPicBaseDepth->getPicYuvRec();
  ALWAYS_ASSERT_MSG_TEXT(pcBaseViewDepthPicYuv != nullptr, "pcBaseViewDepthPicYuv != NULL",
                         "depth picture of view %d at POC %d has no samples", view, slice->getPOC());
  pcBaseViewDepthPicYuv->extendBorders();
  const int iRefIdx = refIdx;
  ALWAYS_ASSERT(iRefIdx >= 0);
  ALWAYS_ASSERT_MSG(iRefIdx < std::min(slice->getNumRefIdx(refList), MAX_NUM_REF), "ref_idx %d", iRefIdx);
  const TComPic* refPic = slice->getRefPic(refList, iRefIdx);
  const TComPicYuv* pcBaseViewTxtPicYuv = refPic != nullptr ? refPic->getPicYuvRec() : nullptr;
  ALWAYS_ASSERT_TEXT(pcBaseViewTxtPicYuv != nullptr, "pcBaseViewTxtPicYuv != NULL");
  const int txtRefViewIdx = refPic->getViewIndex();
  // The text of this check is its expression as written here.
  ALWAYS_ASSERT(txtRefViewIdx < getSlice()->getViewIndex());
  const int* table = slice->getDepthToDisparityB(txtRefViewIdx);

  TComMv dv = d.m_acNBDV;
  clipMv(dv);
  const int x = static_cast<int>(getPartPelX(partIdx)) + ((dv.getHor() + 2) >> 2);
  const int y = static_cast<int>(getPartPelY(partIdx)) + ((dv.getVer() + 2) >> 2);
  const Pel* depth = pcBaseViewDepthPicYuv->getLumaAddr();
  const int stride = pcBaseViewDepthPicYuv->getStride();
  // The clipped vector keeps every sample read inside the extended borders.
  auto at = [&](int px, int py) { return static_cast<int>(depth[static_cast<ptrdiff_t>(py) * stride + px]); };

  int subW = 8, subH = 4;
  if (puHeight % 8 != 0) {
    subW = 8, subH = 4;
  } else if (puWidth % 8 != 0) {
    subW = 4, subH = 8;
  } else {
    const int tl = at(x, y), tr = at(x + puWidth - 1, y);
    const int bl = at(x, y + puHeight - 1), br = at(x + puWidth - 1, y + puHeight - 1);
    if ((tr < bl) != (tl < br)) subW = 4, subH = 8;
  }
  vspFlag = subW == 8 ? 5 : 1;

  // The motion store holds one vector per minimum unit: with units above 4x4 each unit
  // takes the disparity of its whole area, so that no sub-block reaches outside the PU.
  const int blockW = std::max(subW, static_cast<int>(m_unitSize));
  const int blockH = std::max(subH, static_cast<int>(m_unitSize));
  for (int sy = 0; sy < puHeight; sy += blockH) {
    for (int sx = 0; sx < puWidth; sx += blockW) {
      const int bw = std::min(blockW, puWidth - sx), bh = std::min(blockH, puHeight - sy);
      const int x0 = x + sx, y0 = y + sy, x1 = x0 + bw - 1, y1 = y0 + bh - 1;
      const int maxDepth = std::max(std::max(at(x0, y0), at(x1, y0)), std::max(at(x0, y1), at(x1, y1)));
      const TComMv mv(table[maxDepth], 0);
      const uint32_t sub = getPartIdxAtOffset(partIdx, sx, sy);
      m_acMotionInfo[refList & 1].fillRect(m_absZIdxInCtu, m_unitSize, sub, TComMvField(mv, iRefIdx), bw, bh);
    }
  }
}

void TComDataCU::setSubPuMotion(uint32_t partIdx, int width, int height, const TComMvField fields[2],
                                uint8_t interDir) {
  m_acMotionInfo[0].fillRect(m_absZIdxInCtu, m_unitSize, partIdx, fields[0], width, height);
  m_acMotionInfo[1].fillRect(m_absZIdxInCtu, m_unitSize, partIdx, fields[1], width, height);
  for (int dy = 0; dy < height; dy += static_cast<int>(m_unitSize))
    for (int dx = 0; dx < width; dx += static_cast<int>(m_unitSize))
      m_puhInterDir[getPartIdxAtOffset(partIdx, dx, dy)] = interDir;
}
