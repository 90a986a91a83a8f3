// Reference model of the motion-side 3D-HEVC merge tools; see Ref3dMotionModel.h.
#include "Ref3dMotionModel.h"

#include <algorithm>

namespace ref3d {

bool operator==(const Mv& a, const Mv& b) {
  return a.hor == b.hor && a.ver == b.ver;
}

namespace {

int clip3(int lo, int hi, int v) {
  return v < lo ? lo : (v > hi ? hi : v);
}

int numLists(const Slice& s) {
  return s.isB ? 2 : 1;
}

// Quarter-sample vector to the full-sample vector of a depth PU, rounded: (v + 2) >> 2.
Mv toFullSample(const Mv& v) {
  return {(v.hor + 2) >> 2, (v.ver + 2) >> 2};
}

// The stored motion covering (x, y) of a picture of the current access unit, read on the 8x8
// grid that picture's motion is compressed to. Outside the motion field: intra.
const MotionUnit& motionAt(const Picture& pic, int x, int y) {
  static const MotionUnit kNone;
  x = (x >> 3) << 3;
  y = (y >> 3) << 3;
  const int perRow = pic.width / 4;
  const size_t i = static_cast<size_t>((y / 4) * perRow + x / 4);
  if (x < 0 || y < 0 || x >= pic.width || y >= pic.height || i >= pic.motion.size()) return kNone;
  return pic.motion[i];
}

// The reference picture of index r in list w of a picture, or null when there is none.
const RefPic* refOf(const Picture& pic, int w, int r) {
  if (r < 0 || r >= static_cast<int>(pic.refList[w].size())) return nullptr;
  return &pic.refList[w][r];
}

int firstRefWithPoc(const std::vector<RefPic>& list, int poc) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].poc == poc) return static_cast<int>(i);
  return -1;
}

int firstRefOf(const std::vector<RefPic>& list, int poc, int view) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].poc == poc && list[i].viewIdx == view) return static_cast<int>(i);
  return -1;
}

void setList(Cand& c, int x, const Mv& mv, int refIdx) {
  c.mv[x] = mv;
  c.refIdx[x] = refIdx;
  c.idv[x] = Idv();
  c.interDir |= 1 << x;
  c.available = true;
}

void clearList(Cand& c, int x) {
  c.mv[x] = Mv();
  c.refIdx[x] = -1;
  c.idv[x] = Idv();
  c.interDir &= ~(1 << x);
  c.available = c.interDir != 0;
}

// Bi-predicted motion of an 8x4 or 4x8 block keeps list 0 only.
void restrictSmallBi(Cand& c, int w, int h) {
  if (w + h == 12 && c.interDir == 3) clearList(c, 1);
}

// Equality of two slots: availability, inter direction, both lists' vectors and indices.
bool sameSlot(const Cand& a, const Cand& b) {
  if (a.available != b.available || a.interDir != b.interDir) return false;
  for (int x = 0; x < 2; ++x)
    if (!(a.mv[x] == b.mv[x]) || a.refIdx[x] != b.refIdx[x]) return false;
  return true;
}

// Sample (x, y) of a picture's luma plane with the coordinates clipped to the picture (the
// picture's border extension).
int sampleAt(const Picture& pic, int x, int y) {
  x = clip3(0, pic.width - 1, x);
  y = clip3(0, pic.height - 1, y);
  return pic.luma[static_cast<size_t>(y) * pic.width + x];
}

// ---------------------------------------------------------------- texture merging candidate

// Top-left corner of sub-PU k.
void subPuOrigin(const Pu& pu, const SubPuParams& p, int k, int& xs, int& ys) {
  xs = pu.x + p.subW * (k % p.perRow);
  ys = pu.y + p.subH * (k / p.perRow);
}

// Centre of the PU's central sub-PU (the PU centre when the PU is one sub-PU).
void centralPosition(const Pu& pu, const SubPuParams& p, int& xc, int& yc) {
  xc = pu.x + p.subW * ((pu.w / p.subW) >> 1) + p.subW / 2;
  yc = pu.y + p.subH * ((pu.h / p.subH) >> 1) + p.subH / 2;
}

// The texture candidate's own motion: the texture reference is found in the current list by
// POC alone.
Cand textureDefaultMotion(const Slice& s, const Picture& tex, const MotionUnit& mu) {
  Cand c;
  if (mu.intra) return c;
  for (int x = 0; x < numLists(s); ++x) {
    const RefPic* ref = refOf(tex, x, mu.refIdx[x]);
    if (!ref) continue;
    const int k = firstRefWithPoc(s.refList[x], ref->poc);
    if (k >= 0) setList(c, x, toFullSample(mu.mv[x]), k);
  }
  return c;
}

// A sub-PU's motion: the texture reference is mapped to the current list by POC and view.
Cand textureSubPuMotion(const Slice& s, const Picture& tex, const MotionUnit& mu) {
  Cand c;
  if (mu.intra) return c;
  for (int x = 0; x < numLists(s); ++x) {
    const RefPic* ref = refOf(tex, x, mu.refIdx[x]);
    if (!ref) continue;
    const int k = firstRefOf(s.refList[x], ref->poc, ref->viewIdx);
    if (k >= 0) setList(c, x, toFullSample(mu.mv[x]), k);
  }
  return c;
}

// ---------------------------------------------------------------- inter-view candidates

// The disparity locating the inter-view candidates: the refined one (vertical 0) or the
// neighbouring-block one.
Mv interViewDisparity(const Slice& s, const Pu& pu) {
  return s.depthRefinement ? Mv{pu.dv.refined.hor, 0} : pu.dv.nbdv;
}

// Motion of the inter-view reference block covering (x, y) (clipped to the picture): per target
// list X, the first of the block's lists X and 1 - X whose (non inter-view) reference has a POC
// present in the current list X.
Cand interViewMotionAt(const Slice& s, const Picture& ref, int x, int y, const Mv& dv, int view) {
  Cand c;
  const MotionUnit& mu = motionAt(ref, clip3(0, ref.width - 1, x), clip3(0, ref.height - 1, y));
  if (mu.intra) return c;
  for (int t = 0; t < numLists(s); ++t) {
    for (int w : {t, 1 - t}) {
      const RefPic* r = refOf(ref, w, mu.refIdx[w]);
      if (!r || r->poc == s.poc) continue;
      const int k = firstRefWithPoc(s.refList[t], r->poc);
      if (k < 0) continue;
      setList(c, t, mu.mv[w], k);
      if (!s.isDepth) c.idv[t] = Idv{true, dv.hor, dv.ver, view};
      break;
    }
  }
  return c;
}

Cand ivmcCentral(const Slice& s, const Pu& pu, const Picture& ref, const Mv& dv, const SubPuParams& p) {
  int xc, yc;
  centralPosition(pu, p, xc, yc);
  return interViewMotionAt(s, ref, xc + ((dv.hor + 2) >> 2), yc + ((dv.ver + 2) >> 2), dv, pu.dv.viewIdx);
}

SubPuField ivmcSubPus(const Slice& s, const Pu& pu, const Picture& ref, const Mv& dv, const SubPuParams& p,
                      const Cand& central) {
  SubPuField f{p.count, p.perRow, p.subW, p.subH, {}};
  for (int k = 0; k < p.count; ++k) {
    int xs, ys;
    subPuOrigin(pu, p, k, xs, ys);
    Cand c = interViewMotionAt(s, ref, xs + p.subW / 2 + ((dv.hor + 2) >> 2), ys + p.subH / 2 + ((dv.ver + 2) >> 2), dv,
                               pu.dv.viewIdx);
    if (!c.available) c = central;
    restrictSmallBi(c, p.subW, p.subH);
    f.sub.push_back(c);
  }
  return f;
}

// Shifted IvMC: the reference block one further (w / 2 + 1, h / 2 + 1) samples away.
Cand ivmcShifted(const Slice& s, const Pu& pu, const Picture& ref, const Mv& dv) {
  const int x = pu.x + pu.w / 2 + ((dv.hor + 2 + (pu.w / 2) * 4 + 4) >> 2);
  const int y = pu.y + pu.h / 2 + ((dv.ver + 2 + (pu.h / 2) * 4 + 4) >> 2);
  return interViewMotionAt(s, ref, x, y, dv, pu.dv.viewIdx);
}

// IvDC (shift 0) and shifted IvDC (shift 4): (DV.hor + shift, 0) toward the first inter-view
// reference of the disparity's view in each list.
Cand ivdc(const Slice& s, const Pu& pu, const Mv& dv, int shift) {
  Cand c;
  for (int x = 0; x < numLists(s); ++x) {
    const int k = firstRefOf(s.refList[x], s.poc, pu.dv.viewIdx);
    if (k >= 0) setList(c, x, Mv{dv.hor + shift, 0}, k);
  }
  return c;
}

// ---------------------------------------------------------------- merge list

const int kSpatialSlot[5] = {3, 4, 6, 8, 9};  // A1, B1, B0, A0, B2

bool bigEnough(const Pu& pu) {
  return pu.w + pu.h > 12;
}

bool interViewUsable(const Slice& s, const Pu& pu) {
  return s.ivMvPred && bigEnough(pu) && pu.dv.viewIdx >= 0;
}

// A base-list entry as a 3D list entry: no VSP, no sub-PUs, implicit-disparity flags cleared.
Cand fromBase(const Slice& s, const Cand& e) {
  Cand c = e;
  c.available = true;
  c.vspFlag = 0;
  c.subPu = false;
  for (int x = 0; x < 2; ++x) c.idv[x].flag = false;
  if (!s.isB) {
    c.mv[1] = Mv();
    c.refIdx[1] = -1;
    c.idv[1] = Idv();
  }
  return c;
}

int fillSpatialSlots(const Slice& s, const Pu& pu, const BaseList& base, MergeSlots& m) {
  int cursor = 0;
  for (int i = 0; i < 5; ++i) {
    if (!base.spatialAvail[i] || cursor >= static_cast<int>(base.entries.size())) continue;
    Cand& c = m.slot[kSpatialSlot[i]];
    c = fromBase(s, base.entries[cursor++]);
    if (i == 0 && !pu.icFlag && pu.arpW == 0 && !pu.dbbp) c.vspFlag = base.a1VspFlag;
  }
  return cursor;
}

// The first of A1 and B1 that equals cand is dropped.
void pruneFirstSpatial(MergeSlots& m, const Cand& cand) {
  for (int i : {3, 4}) {
    if (sameSlot(m.slot[i], cand)) {
      m.slot[i] = Cand();
      return;
    }
  }
}

void addTextureSlot(const Slice& s, const Pu& pu, MergeSlots& m) {
  if (!s.isDepth || !s.mpi || !bigEnough(pu)) return;
  SubPuCand t = textureMergeCand(s, pu);
  if (!t.cand.available) return;
  pruneFirstSpatial(m, t.cand);
  m.slot[0] = t.cand;
  m.subPuField = t.field;
}

void addInterViewSlots(const Slice& s, const Pu& pu, MergeSlots& m, const InterViewCands& iv) {
  if (iv.ivmc.available) {
    if (!s.isDepth) {
      pruneFirstSpatial(m, iv.ivmc);
      m.slot[2] = iv.ivmc;
      m.slot[2].subPu = !pu.dbbp;
      if (!pu.dbbp) m.subPuField = iv.ivmcField;
    } else if (!(m.slot[0].available && sameSlot(m.slot[0], iv.ivmc))) {
      m.slot[2] = iv.ivmc;
    }
  }
  if (s.isDepth) return;
  if (iv.ivdc.available && !sameSlot(iv.ivdc, m.slot[3]) && !sameSlot(iv.ivdc, m.slot[4])) m.slot[7] = iv.ivdc;
}

void addVspSlot(const Slice& s, const Pu& pu, const BaseList& base, MergeSlots& m) {
  if (base.spatialAvail[0] && base.a1VspFlag != 0) return;
  if (pu.icFlag || pu.arpW != 0 || pu.dbbp || !bigEnough(pu)) return;
  m.slot[5] = vspMergeCand(s, pu);
}

void addShiftedSlot(MergeSlots& m, const InterViewCands& iv) {
  if (iv.ivmcShift.available) {
    if (!sameSlot(iv.ivmcShift, m.slot[2])) m.slot[10] = iv.ivmcShift;
  } else if (iv.ivdcShift.available) {
    m.slot[10] = iv.ivdcShift;
  }
}

void writeList(const Slice& s, const std::vector<Cand>& collected, MergeList& out) {
  const int n = std::max(s.maxNumMergeCand, 0);
  out.entries.assign(n, Cand());
  out.count = std::min(static_cast<int>(collected.size()), n);
  for (int i = 0; i < out.count; ++i) out.entries[i] = collected[i];
}

}  // namespace

// ---------------------------------------------------------------- public functions

SubPuParams subPuParams(int w, int h, int s) {
  if (s <= 0 || w % s != 0 || h % s != 0) return {1, 1, w, h};
  return {(w / s) * (h / s), w / s, s, s};
}

// H.265 I.8.5.3.2 (texture merging candidate and its sub-PUs).
SubPuCand textureMergeCand(const Slice& s, const Pu& pu) {
  SubPuCand r;
  const SubPuParams p = subPuParams(pu.w, pu.h, s.mpiSubPbSize);
  r.field = {p.count, p.perRow, p.subW, p.subH, {}};
  const Picture* tex = s.viewIdx >= 0 && s.viewIdx < 8 ? s.texture[s.viewIdx] : nullptr;
  if (!s.isDepth || !s.mpi || !bigEnough(pu) || !tex) return r;
  int xc, yc;
  centralPosition(pu, p, xc, yc);
  const Cand def = textureDefaultMotion(s, *tex, motionAt(*tex, xc, yc));
  if (!def.available) return r;
  r.cand = def;
  r.cand.subPu = true;
  for (int k = 0; k < p.count; ++k) {
    int xs, ys;
    subPuOrigin(pu, p, k, xs, ys);
    Cand c = textureSubPuMotion(s, *tex, motionAt(*tex, xs + p.subW / 2, ys + p.subH / 2));
    if (!c.available) c = def;
    c.subPu = false;
    restrictSmallBi(c, p.subW, p.subH);
    r.field.sub.push_back(c);
  }
  return r;
}

// H.265 I.8.5.3.2 (inter-view merging candidates, sub-PU inter-view merging candidates).
InterViewCands interViewMergeCands(const Slice& s, const Pu& pu) {
  InterViewCands iv;
  const bool subPus = !s.isDepth && !pu.dbbp;
  const SubPuParams p = subPus ? subPuParams(pu.w, pu.h, s.subPbSize) : SubPuParams{1, 1, pu.w, pu.h};
  iv.ivmcField = {p.count, p.perRow, p.subW, p.subH, {}};
  if (!interViewUsable(s, pu) || pu.dv.viewIdx >= 8) return iv;
  const Mv dv = interViewDisparity(s, pu);
  const Picture* ref = s.isDepth ? s.depth[pu.dv.viewIdx] : s.texture[pu.dv.viewIdx];
  if (ref && !pu.icFlag) {
    iv.ivmc = ivmcCentral(s, pu, *ref, dv, p);
    if (iv.ivmc.available && subPus) iv.ivmcField = ivmcSubPus(s, pu, *ref, dv, p, iv.ivmc);
    if (!s.isDepth) iv.ivmcShift = ivmcShifted(s, pu, *ref, dv);
  }
  if (!s.isDepth) {
    iv.ivdc = ivdc(s, pu, dv, 0);
    iv.ivdcShift = ivdc(s, pu, dv, 4);
  }
  return iv;
}

// H.265 I.8.5.3.2 (view synthesis prediction merging candidate).
Cand vspMergeCand(const Slice& s, const Pu& pu) {
  Cand c;
  const int view = pu.dv.viewIdx;
  if (s.isDepth || s.viewIdx == 0 || !s.vsp || view < 0 || view >= 8 || !s.depth[view]) return c;
  for (int x = 0; x < numLists(s); ++x) {
    for (size_t i = 0; i < s.refList[x].size(); ++i) {
      if (s.refList[x][i].viewIdx != view) continue;
      setList(c, x, pu.dv.nbdv, static_cast<int>(i));
      c.vspFlag = 1;
      return c;
    }
  }
  // H.265 I.8.5.3.2 (VSP merging candidate): without a reference of the disparity's view in
  // either list the candidate is not available.
  return c;
}

MergeSlots mergeSlots3d(const Slice& s, const Pu& pu, const BaseList& base) {
  MergeSlots m;
  const SubPuParams p = subPuParams(pu.w, pu.h, s.isDepth ? s.mpiSubPbSize : s.subPbSize);
  m.subPuField = {p.count, p.perRow, p.subW, p.subH, {}};
  m.baseCursor = fillSpatialSlots(s, pu, base, m);
  addTextureSlot(s, pu, m);
  InterViewCands iv;
  if (interViewUsable(s, pu)) iv = interViewMergeCands(s, pu);
  addInterViewSlots(s, pu, m, iv);
  if (!s.isDepth) addVspSlot(s, pu, base, m);
  if (!s.isDepth && interViewUsable(s, pu)) addShiftedSlot(m, iv);
  if (!m.slot[0].subPu && !m.slot[2].subPu) m.subPuField.sub.clear();
  return m;
}

MergeList mergeList3d(const Slice& s, const Pu& pu, const BaseList& base) {
  MergeList out;
  std::vector<Cand> collected;
  const int n = s.maxNumMergeCand;
  if (!s.isDepth && s.viewIdx == 0) {
    for (const Cand& e : base.entries) {
      Cand c = e;
      c.available = true;
      collected.push_back(c);
    }
    writeList(s, collected, out);
    out.subPuField.sub.clear();
    return out;
  }
  const MergeSlots m = mergeSlots3d(s, pu, base);
  for (int i = 0; i < 11 && static_cast<int>(collected.size()) < n; ++i)
    if (m.slot[i].available) collected.push_back(m.slot[i]);
  for (size_t j = m.baseCursor; j < base.entries.size() && static_cast<int>(collected.size()) < n; ++j)
    collected.push_back(fromBase(s, base.entries[j]));
  writeList(s, collected, out);
  out.subPuField = m.subPuField;
  out.subPuField.sub.clear();
  for (int i = 0; i < out.count; ++i)
    if (out.entries[i].subPu) out.subPuField = m.subPuField;
  return out;
}

namespace {

// The VSP vector is clipped like any motion vector of the CU (picture plus margin, quarter
// samples). The depth samples are read with clipped coordinates anyway, so this changes nothing.
Mv clipTextureMv(const Slice& s, const Pu& pu, const Mv& mv) {
  return {clip3((-pu.cuX - s.ctuSize - 7) * 4, (s.width - pu.cuX + 7) * 4, mv.hor),
          clip3((-pu.cuY - s.ctuSize - 7) * 4, (s.height - pu.cuY + 7) * 4, mv.ver)};
}

int maxCorner(const Picture& d, int x, int y, int w, int h) {
  return std::max(std::max(sampleAt(d, x, y), sampleAt(d, x + w - 1, y)),
                  std::max(sampleAt(d, x, y + h - 1), sampleAt(d, x + w - 1, y + h - 1)));
}

// 8x4 sub-blocks (true) or 4x8 for the PU's depth block at (x, y).
bool horizontalSplit(const Picture& d, const Pu& pu, int x, int y) {
  if (pu.h % 8 != 0) return true;
  if (pu.w % 8 != 0) return false;
  const int tl = sampleAt(d, x, y), tr = sampleAt(d, x + pu.w - 1, y);
  const int bl = sampleAt(d, x, y + pu.h - 1), br = sampleAt(d, x + pu.w - 1, y + pu.h - 1);
  return (tr < bl) == (tl < br);
}

}  // namespace

// H.265 I.8.5.3.2 / I.8.5.7 (view synthesis prediction: disparity per sub-block from depth).
VspMotion vspSubBlockMotion(const Slice& s, const Pu& pu, int list, int refIdx) {
  VspMotion out;
  const int view = pu.dv.viewIdx;
  if (view < 0 || view >= 8 || !s.depth[view] || list < 0 || list > 1) return out;
  if (refIdx < 0 || refIdx >= static_cast<int>(s.refList[list].size())) return out;
  const int refView = s.refList[list][refIdx].viewIdx;
  if (refView < 0 || refView >= s.viewIdx) return out;
  const Picture& d = *s.depth[view];
  const std::vector<int>& table = s.depthToDisparityB[refView];
  if (d.width <= 0 || d.height <= 0 || d.luma.size() < static_cast<size_t>(d.width) * d.height) return out;
  const Mv dv = clipTextureMv(s, pu, pu.dv.nbdv);
  const int x0 = pu.x + ((dv.hor + 2) >> 2), y0 = pu.y + ((dv.ver + 2) >> 2);
  const bool hor = horizontalSplit(d, pu, x0, y0);
  const int bw = hor ? 8 : 4, bh = hor ? 4 : 8;
  out.perRow = pu.w / 4;
  out.mv.assign(static_cast<size_t>(out.perRow) * (pu.h / 4), Mv());
  out.refIdx.assign(out.mv.size(), refIdx);
  for (int by = 0; by < pu.h; by += bh) {
    for (int bx = 0; bx < pu.w; bx += bw) {
      const int depth = maxCorner(d, x0 + bx, y0 + by, bw, bh);
      if (depth < 0 || depth >= static_cast<int>(table.size())) return VspMotion();
      for (int y = by; y < by + bh; y += 4)
        for (int x = bx; x < bx + bw; x += 4) out.mv[(y / 4) * out.perRow + x / 4] = Mv{table[depth], 0};
    }
  }
  out.vspFlag = hor ? 5 : 1;
  out.valid = true;
  return out;
}

}  // namespace ref3d
