// Reference model of the sample-side 3D-HEVC inter tools; see Ref3dSampleModel.h.
#include "Ref3dSampleModel.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "Ref3dSampleModelTables.h"

namespace ref3dsample {

namespace {

using Values = std::vector<int64_t>;

// One prediction of the three components, intermediate or final, in raster order.
struct Prediction {
  std::array<Values, 3> c;
};

struct Mv {
  int x = 0, y = 0;
};

struct Area {
  int x, y, w, h;
};

enum class Filter { kLuma8, kChroma4, kLumaBilinear, kChromaBilinear };

void require(bool cond, const char* what) {
  if (!cond) throw std::invalid_argument(what);
}

// Floor(v / 2^s), the arithmetic right shift of H.265 5.7, whatever the sign of v.
int64_t shr(int64_t v, int s) {
  return v >= 0 ? (v >> s) : ~((~v) >> s);
}

int64_t clip3(int64_t lo, int64_t hi, int64_t v) {
  return v < lo ? lo : (v > hi ? hi : v);
}

int64_t maxSample(int bitDepth) {
  return (int64_t{1} << bitDepth) - 1;
}

// Intermediate value (14-bit predSamples minus 8192) of a sample, and back (the
// default weighted sample prediction of one list, H.265 8.5.3.3.4.2).
int64_t toIntermediate(int64_t s, int bitDepth) {
  return s * (int64_t{1} << (14 - bitDepth)) - 8192;
}

int64_t toSample(int64_t v, int bitDepth) {
  const int shift = 14 - bitDepth;
  const int64_t offset = shift > 0 ? int64_t{1} << (shift - 1) : 0;
  return clip3(0, maxSample(bitDepth), shr(v + 8192 + offset, shift));
}

// ---------------------------------------------------------------------------------------
// Fractional sample interpolation, H.265 8.5.3.3.3, with the 2-tap variants of Annex I.

struct Taps {
  int n;      // number of taps
  int first;  // offset of the first tap from the integer sample position
  int c[8];
};

Taps tapsFor(Filter f, int frac) {
  Taps t{};
  switch (f) {
    case Filter::kLuma8:
      t.n = 8, t.first = -3;
      std::copy(kLumaFilter[frac], kLumaFilter[frac] + 8, t.c);
      break;
    case Filter::kChroma4:
      t.n = 4, t.first = -1;
      std::copy(kChromaFilter[frac], kChromaFilter[frac] + 4, t.c);
      break;
    case Filter::kLumaBilinear:
      t.n = 2, t.first = 0, t.c[0] = 64 - 16 * frac, t.c[1] = 16 * frac;
      break;
    case Filter::kChromaBilinear:
      t.n = 2, t.first = 0, t.c[0] = 64 - 8 * frac, t.c[1] = 8 * frac;
      break;
  }
  return t;
}

bool isChromaFilter(Filter f) {
  return f == Filter::kChroma4 || f == Filter::kChromaBilinear;
}

// Horizontal filter sum at integer position (x, y).
int64_t sumHor(const Plane& p, const Taps& t, int x, int y) {
  int64_t s = 0;
  for (int k = 0; k < t.n; k++) s += int64_t{t.c[k]} * p.at(x + t.first + k, y);
  return s;
}

int64_t sumVer(const Plane& p, const Taps& t, int x, int y) {
  int64_t s = 0;
  for (int k = 0; k < t.n; k++) s += int64_t{t.c[k]} * p.at(x, y + t.first + k);
  return s;
}

// One predicted value at integer position (x, y) with fractions (fx, fy). final: the
// prediction is used alone and becomes samples at once; else an intermediate value.
// H.265 8.5.3.3.3.1 with shift1 = BitDepth - 8, shift2 = 6 and shift3 = 14 - BitDepth.
// A final value is rounded from the filter sum itself: for BitDepth up to 13 this equals
// rounding predSamples with offset1 = 1 << (13 - BitDepth); at 14 the rounding is kept.
int64_t interpolateSample(const Plane& p, Filter f, int x, int y, int fx, int fy, int bd, bool final) {
  const Taps th = tapsFor(f, fx), tv = tapsFor(f, fy);
  if (fx == 0 && fy == 0) {
    const int64_t a = p.at(x, y);
    return final ? a : toIntermediate(a, bd);
  }
  if (fx == 0 || fy == 0) {
    const int64_t s = fy == 0 ? sumHor(p, th, x, y) : sumVer(p, tv, x, y);
    return final ? clip3(0, maxSample(bd), shr(s + 32, 6)) : shr(s, bd - 8) - 8192;
  }
  int64_t s = 0;
  for (int k = 0; k < tv.n; k++) s += int64_t{tv.c[k]} * shr(sumHor(p, th, x, y + tv.first + k), bd - 8);
  return final ? clip3(0, maxSample(bd), shr(s + (int64_t{1} << (19 - bd)), 20 - bd)) : shr(s, 6) - 8192;
}

// The block `a` of plane p displaced by mv (in 1/4 luma or 1/8 chroma samples).
Values interpolate(const Plane& p, Area a, Mv mv, Filter f, int bd, bool final) {
  const int fracBits = isChromaFilter(f) ? 3 : 2;
  const int ix = static_cast<int>(shr(mv.x, fracBits)), iy = static_cast<int>(shr(mv.y, fracBits));
  const int fx = mv.x - ix * (1 << fracBits), fy = mv.y - iy * (1 << fracBits);
  Values out;
  out.reserve(static_cast<size_t>(a.w) * a.h);
  for (int y = 0; y < a.h; y++)
    for (int x = 0; x < a.w; x++) out.push_back(interpolateSample(p, f, a.x + ix + x, a.y + iy + y, fx, fy, bd, final));
  return out;
}

// ---------------------------------------------------------------------------------------
// Scenario access.

int bitDepth(const Scenario& sc, int comp) {
  return comp == 0 ? sc.slice.bitDepthY : sc.slice.bitDepthC;
}

Area puArea(const Scenario& sc, int comp) {
  const PredictionUnit& pu = sc.pu;
  return comp == 0 ? Area{pu.x, pu.y, pu.width, pu.height} : Area{pu.x / 2, pu.y / 2, pu.width / 2, pu.height / 2};
}

bool usesList(const PredictionUnit& pu, int list) {
  return (pu.interDir >> list) & 1;
}

bool listExists(const Slice& s, int list) {
  return list == 0 || s.isB;
}

const Picture& refPicture(const Slice& s, int list, int refIdx) {
  require(listExists(s, list), "list 1 of a P slice");
  require(refIdx >= 0 && refIdx < static_cast<int>(s.refList[list].size()), "reference index outside the list");
  const Picture* pic = s.refList[list][refIdx].pic;
  require(pic != nullptr, "empty reference list entry");
  return *pic;
}

Mv puMv(const PredictionUnit& pu, int list) {
  return {pu.mvHor[list], pu.mvVer[list]};
}

// The residual-prediction temporal reference index of a list. A P slice has no list 1,
// whatever the slice object holds for it.
int rpRefIdx(const Slice& s, int list) {
  if (!listExists(s, list)) return -1;
  const int r = s.rpRefIdx[list];
  return r < static_cast<int>(s.refList[list].size()) ? r : -1;
}

bool rpAvailable(const Scenario& sc, int list, int viewIdx) {
  if (!listExists(sc.slice, list)) return false;
  for (const View& v : sc.views)
    if (v.viewIdx == viewIdx) return v.layerId >= 0 && v.layerId < 64 && sc.slice.rpRefAvail[list][v.layerId];
  return false;
}

// The first picture of the view's texture picture list with the given POC, or null.
const Picture* findViewPicture(const Scenario& sc, int viewIdx, int poc) {
  for (const View& v : sc.views) {
    if (v.viewIdx != viewIdx) continue;
    for (const Picture* p : v.pictures)
      if (p != nullptr && p->poc == poc) return p;
  }
  return nullptr;
}

// Motion vector clipping to the picture plus the margin that padding covers, with the
// bounds taken from the CU position and the CTU size. Only blocks that lie wholly in the
// padding move, so the prediction is the same as with unbounded padding.
Mv clipMv(const Scenario& sc, Mv mv) {
  const int cx = sc.cu.x, cy = sc.cu.y, ctu = sc.slice.ctuSize;
  mv.x = static_cast<int>(clip3((-cx - ctu - 7) * 4, (sc.slice.picWidth - cx + 7) * 4, mv.x));
  mv.y = static_cast<int>(clip3((-cy - ctu - 7) * 4, (sc.slice.picHeight - cy + 7) * 4, mv.y));
  return mv;
}

Mv add(Mv a, Mv b) {
  return {a.x + b.x, a.y + b.y};
}

// distScaleFactor of H.265 8.5.3.2.8 for the POC distances tb = a - b and td = c - d;
// 4096 stands for "unscaled".
int pocScaleFactor(int a, int b, int c, int d) {
  if (c - d == a - b || c == d) return 4096;
  const int td = static_cast<int>(clip3(-128, 127, c - d)), tb = static_cast<int>(clip3(-128, 127, a - b));
  const int tx = (16384 + std::abs(td) / 2) / td;
  return static_cast<int>(clip3(-4096, 4095, shr(int64_t{tb} * tx + 32, 6)));
}

int scaleComponent(int v, int f) {
  const int64_t p = int64_t{f} * v;
  const int64_t mag = (std::llabs(p) + 127) >> 8;
  return static_cast<int>(clip3(-32768, 32767, p < 0 ? -mag : mag));
}

Mv scaleMv(Mv mv, int f) {
  return f == 4096 ? mv : Mv{scaleComponent(mv.x, f), scaleComponent(mv.y, f)};
}

// ---------------------------------------------------------------------------------------
// Illumination compensation.

int64_t icDivisor(int64_t i) {
  return i == 0 ? 0 : (32768 + i / 2) / i;
}

int significantBits(int64_t v) {
  int n = 1;
  while ((v >> n) != 0) n++;
  return n;
}

int log2Size(int v) {
  int n = 0;
  while ((1 << (n + 1)) <= v) n++;
  return n;
}

struct IcSums {
  int64_t sc = 0, sr = 0, srr = 0, src = 0;
};

void accumulate(IcSums& s, int64_t c, int64_t r, int precShift) {
  s.sc += c, s.sr += r;
  s.srr += (r * r) >> precShift;
  s.src += (r * c) >> precShift;
}

int64_t icScale(const IcSums& s, int k, int precShift) {
  const int64_t lambda = s.srr >> 7;
  int64_t xx = ((s.srr + lambda) << k) - ((s.sr * s.sr) >> precShift);
  // Above 12 bits the per-sample shifts can make xx slightly negative for a nearly flat,
  // dark neighbourhood; it is taken as 0 (no correlation to fit), never as a table index.
  xx = std::max<int64_t>(xx, 0);
  const int64_t xy = clip3(0, 2 * xx, ((s.src + lambda) << k) - ((s.sc * s.sr) >> precShift));
  const int n = significantBits(xx);
  const int s2 = std::max(0, n - 6), s3 = std::max(0, n - 18);
  return (icDivisor(xx >> s2) * (xy >> s3)) >> (s2 - s3 + 10);
}

// Applies IC to one predicted component (final samples in, final or intermediate out).
void applyIc(Values& v, IcParams p, int bd, bool toInter) {
  for (int64_t& s : v) {
    s = clip3(0, maxSample(bd), shr(s * p.a, 5) + p.b);
    if (toInter) s = toIntermediate(s, bd);
  }
}

// ---------------------------------------------------------------------------------------
// Block predictions of one list.

// All three components of `pic` over the prediction unit, displaced by mv.
Prediction predictBlock(const Scenario& sc, const Picture& pic, Mv mv, bool bilinear, bool final) {
  Prediction out;
  for (int c = 0; c < 3; c++) {
    const Filter f = c == 0 ? (bilinear ? Filter::kLumaBilinear : Filter::kLuma8)
                            : (bilinear ? Filter::kChromaBilinear : Filter::kChroma4);
    out.c[c] = interpolate(pic.plane(c), puArea(sc, c), mv, f, bitDepth(sc, c), final);
  }
  return out;
}

// dst += (a - b) >> (weight - 1) on intermediate values; the chroma residual is zero for
// blocks of width 8 or less. Converted to samples when the list is used alone.
void addResidual(const Scenario& sc, Prediction& dst, const Prediction& a, const Prediction& b, bool toInter) {
  for (int c = 0; c < 3; c++) {
    const bool withResidual = c == 0 || sc.pu.width > 8;
    for (size_t i = 0; i < dst.c[c].size(); i++) {
      const int64_t res = withResidual ? shr(a.c[c][i] - b.c[c][i], sc.pu.arpWeight - 1) : 0;
      dst.c[c][i] += res;
      if (!toInter) dst.c[c][i] = toSample(dst.c[c][i], bitDepth(sc, c));
    }
  }
}

// 8-tap / 4-tap motion compensation, with IC for an inter-view reference when flagged
// (chroma only for blocks wider than 8).
Prediction predictPlain(const Scenario& sc, int list, bool toInter) {
  const Picture& ref = refPicture(sc.slice, list, sc.pu.refIdx[list]);
  const Mv mv = clipMv(sc, puMv(sc.pu, list));
  const bool ic = sc.pu.icFlag && ref.viewIdx != sc.slice.viewIdx;
  Prediction out;
  for (int c = 0; c < 3; c++) {
    const bool icHere = ic && (c == 0 || sc.pu.width > 8);
    const Filter f = c == 0 ? Filter::kLuma8 : Filter::kChroma4;
    out.c[c] = interpolate(ref.plane(c), puArea(sc, c), mv, f, bitDepth(sc, c), !toInter || icHere);
    if (icHere) applyIc(out.c[c], deriveIcParams(sc, list, c), bitDepth(sc, c), toInter);
  }
  return out;
}

// Temporal residual prediction: the current block from the temporal reference plus the
// difference of the reference view's blocks at the current and at the reference time.
Prediction predictArpTemporal(const Scenario& sc, int list, bool toInter) {
  const Slice& s = sc.slice;
  const Picture* cur = &refPicture(s, list, sc.pu.refIdx[list]);
  Mv mv = puMv(sc.pu, list);
  const Picture *baseCol = nullptr, *baseRef = nullptr;
  const int r = rpRefIdx(s, list);
  if (sc.dv.available && r >= 0 && rpAvailable(sc, list, sc.dv.viewIdx)) {
    const Picture& rp = refPicture(s, list, r);
    baseCol = findViewPicture(sc, sc.dv.viewIdx, s.poc);
    baseRef = findViewPicture(sc, sc.dv.viewIdx, rp.poc);
    if (baseCol != nullptr && baseRef != nullptr) {
      // H.265 I.8.5.3.3 (temporal residual prediction): the vector is scaled to the
      // residual-prediction reference RpRefIdxLX and the block predicted from it.
      mv = scaleMv(mv, pocScaleFactor(s.poc, rp.poc, s.poc, cur->poc));
      cur = &rp;
    }
  }
  const bool residual = baseCol != nullptr && baseRef != nullptr;
  const Mv mvC = clipMv(sc, mv);
  Prediction out = predictBlock(sc, *cur, mvC, true, !toInter && !residual);
  if (residual) {
    const Mv dv{sc.dv.mvHor, sc.dv.mvVer};
    const Prediction col = predictBlock(sc, *baseCol, clipMv(sc, dv), true, false);
    const Prediction ref = predictBlock(sc, *baseRef, clipMv(sc, add(dv, mvC)), true, false);
    addResidual(sc, out, col, ref, toInter);
  }
  return out;
}

// The temporal motion that inter-view residual prediction applies: vector tmv, the
// current-view picture C and the reference-view picture B.
struct IvTemporalMotion {
  Mv tmv;
  const Picture* c = nullptr;
  const Picture* b = nullptr;
};

MotionUnit referenceBlockMotion(const Scenario& sc, const Picture& refPic, Mv dmv) {
  const PredictionUnit& pu = sc.pu;
  const int x = static_cast<int>(clip3(0, sc.slice.picWidth - 1, pu.x + pu.width / 2 + shr(dmv.x + 2, 2)));
  const int y = static_cast<int>(clip3(0, sc.slice.picHeight - 1, pu.y + pu.height / 2 + shr(dmv.y + 2, 2)));
  return refPic.motionAt(x, y);
}

// The temporal motion of the block that a disparity points to in picture refPic of
// view w. H.265 I.8.5.3.3.7: only the lists of the current slice are searched (list 0
// alone in a P slice), since C comes from the current slice's list X.
bool searchReferenceBlock(const Scenario& sc, const Picture& refPic, const MotionUnit& blk, int w,
                          IvTemporalMotion& out) {
  if (blk.intra) return false;
  for (int x = 0; x < 2; x++) {
    if (!listExists(sc.slice, x) || (x == 1 && !refPic.isB)) continue;
    const int ri = blk.refIdx[x];
    if (ri < 0 || ri >= static_cast<int>(refPic.refList[x].size()) || refPic.refList[x][ri].pic == nullptr) continue;
    const Picture& blkRef = *refPic.refList[x][ri].pic;
    const int r = rpRefIdx(sc.slice, x);
    if (blkRef.poc == refPic.poc || r < 0) continue;
    const Picture& c = refPicture(sc.slice, x, r);
    const Picture* b = findViewPicture(sc, w, c.poc);
    if (b == nullptr) continue;
    const Mv v{blk.mvHor[x], blk.mvVer[x]};
    out = {scaleMv(v, pocScaleFactor(refPic.poc, c.poc, refPic.poc, blkRef.poc)), &c, b};
    return true;
  }
  return false;
}

// Temporal motion for list 1 when list 0 is an inter-view prediction too: the search at
// list 0's reference block, else zero motion to reference r of list 0.
bool fetchIvRefTemporalMotion(const Scenario& sc, IvTemporalMotion& out) {
  const Picture& r0 = refPicture(sc.slice, 0, sc.pu.refIdx[0]);
  const MotionUnit blk = referenceBlockMotion(sc, r0, puMv(sc.pu, 0));
  if (searchReferenceBlock(sc, r0, blk, r0.viewIdx, out)) return true;
  const int r = rpRefIdx(sc.slice, 0);
  if (r < 0) return false;
  out = {Mv{}, &refPicture(sc.slice, 0, r), nullptr};
  return true;
}

// Rules a and b: motion taken from the prediction unit's other list (B slices).
bool otherListMotion(const Scenario& sc, int list, int w, IvTemporalMotion& out, bool& applies) {
  const Slice& s = sc.slice;
  const PredictionUnit& pu = sc.pu;
  const int other = 1 - list;
  applies = true;
  if (usesList(pu, other) && refPicture(s, other, pu.refIdx[other]).viewIdx == s.viewIdx) {
    const int r = rpRefIdx(s, other);
    if (r < 0) return false;
    const Picture& c = refPicture(s, other, r);
    const Picture& own = refPicture(s, other, pu.refIdx[other]);
    out = {scaleMv(puMv(pu, other), pocScaleFactor(s.poc, c.poc, s.poc, own.poc)), &c, findViewPicture(sc, w, c.poc)};
    return out.b != nullptr;
  }
  if (list == 1 && usesList(pu, 0) && refPicture(s, 0, pu.refIdx[0]).viewIdx != s.viewIdx) {
    if (!fetchIvRefTemporalMotion(sc, out)) return false;
    out.b = findViewPicture(sc, w, out.c->poc);
    return out.b != nullptr;
  }
  applies = false;
  return false;
}

// The temporal motion of inter-view residual prediction of list `list` whose reference
// refPic belongs to view w; false: no residual.
bool deriveIvTemporalMotion(const Scenario& sc, int list, const Picture& refPic, IvTemporalMotion& out) {
  const int w = refPic.viewIdx;
  if (sc.slice.isB) {
    bool applies = false;
    const bool found = otherListMotion(sc, list, w, out, applies);
    if (applies) return found;
  }
  const MotionUnit blk = referenceBlockMotion(sc, refPic, puMv(sc.pu, list));
  if (searchReferenceBlock(sc, refPic, blk, w, out)) return true;
  const int r = rpRefIdx(sc.slice, list);
  if (r < 0) return false;
  const Picture& c = refPicture(sc.slice, list, r);
  // H.265 I.8.5.3.3.7: with zero motion the reference-view picture is the one of view w
  // at the POC of C, the picture whose presence RpRefPicAvailFlagLX vouches for.
  out = {Mv{}, &c, findViewPicture(sc, w, c.poc)};
  return out.b != nullptr;
}

// Inter-view residual prediction: the block from the inter-view reference plus the
// difference of two temporal predictions, in the current view and in view w.
Prediction predictArpInterView(const Scenario& sc, int list, bool toInter) {
  const Picture& refPic = refPicture(sc.slice, list, sc.pu.refIdx[list]);
  const Mv dmv = puMv(sc.pu, list);
  IvTemporalMotion tm;
  const bool on = rpAvailable(sc, list, refPic.viewIdx) && deriveIvTemporalMotion(sc, list, refPic, tm);
  Prediction out = predictBlock(sc, refPic, clipMv(sc, dmv), true, !toInter && !on);
  if (on) {
    const Prediction c = predictBlock(sc, *tm.c, clipMv(sc, tm.tmv), true, false);
    const Prediction b = predictBlock(sc, *tm.b, clipMv(sc, add(dmv, tm.tmv)), true, false);
    addResidual(sc, out, c, b, toInter);
  }
  return out;
}

Prediction predictList(const Scenario& sc, int list, bool toInter) {
  const Picture& ref = refPicture(sc.slice, list, sc.pu.refIdx[list]);
  if (sc.pu.arpWeight != 0) {
    if (ref.poc == sc.slice.poc) return predictArpInterView(sc, list, toInter);
    if (sc.cu.shape == Shape::k2Nx2N) return predictArpTemporal(sc, list, toInter);
  }
  return predictPlain(sc, list, toInter);
}

void checkScenario(const Scenario& sc) {
  const PredictionUnit& pu = sc.pu;
  require(pu.interDir >= 1 && pu.interDir <= 3, "inter direction");
  require(sc.slice.isB || pu.interDir == 1, "list 1 in a P slice");
  require(pu.width >= 4 && pu.height >= 4 && pu.width % 2 == 0 && pu.height % 2 == 0, "prediction unit size");
  require(pu.arpWeight >= 0 && pu.arpWeight <= 2, "residual prediction weight");
  require(sc.slice.bitDepthY >= 8 && sc.slice.bitDepthY <= 14, "luma bit depth");
  require(sc.slice.bitDepthC >= 8 && sc.slice.bitDepthC <= 14, "chroma bit depth");
}

// ---------------------------------------------------------------------------------------
// DBBP.

// The mask value of component position (x, y): chroma reads the even rows and columns.
int maskAt(const DbbpMask& m, int x, int y, int sub) {
  return m[static_cast<size_t>(y * sub) * 64 + x * sub];
}

void mergeComponent(const std::vector<int>& p0, const std::vector<int>& p1, std::vector<int>& dst, const DbbpMask& mask,
                    int w, int h, int sub, bool horizontal, int bd) {
  std::vector<int> t(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) t[y * w + x] = (maskAt(mask, x, y, sub) ? p1 : p0)[y * w + x];
  dst.assign(t.size(), 0);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const int px = horizontal ? std::max(x - 1, 0) : x, py = horizontal ? y : std::max(y - 1, 0);
      const int nx = horizontal ? std::min(x + 1, w - 1) : x, ny = horizontal ? y : std::min(y + 1, h - 1);
      const int c = t[y * w + x];
      if (maskAt(mask, px, py, sub) == maskAt(mask, nx, ny, sub)) {
        dst[y * w + x] = c;
      } else {
        const int64_t f = (int64_t{t[py * w + px]} + 2 * c + t[ny * w + nx]) >> 2;
        dst[y * w + x] = static_cast<int>(clip3(0, maxSample(bd), f));
      }
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Data types.

Plane::Plane(int w, int h, int fill) : width(w), height(h), s(static_cast<size_t>(w) * h, fill) {}

int Plane::at(int x, int y) const {
  require(width > 0 && height > 0, "empty plane");
  x = std::min(std::max(x, 0), width - 1);
  y = std::min(std::max(y, 0), height - 1);
  return s[static_cast<size_t>(y) * width + x];
}

void Plane::set(int x, int y, int v) {
  s.at(static_cast<size_t>(y) * width + x) = v;
}

const Plane& Picture::plane(int component) const {
  return component == 0 ? y : (component == 1 ? cb : cr);
}

MotionUnit Picture::motionAt(int x, int yPos) const {
  if (motion.empty()) return MotionUnit{};
  const size_t perRow = static_cast<size_t>(y.width + 3) / 4;
  return motion.at(static_cast<size_t>(yPos / 4) * perRow + x / 4);
}

Block::Block(int w, int h, int fillY, int fillC)
    : width(w),
      height(h),
      y(static_cast<size_t>(w) * h, fillY),
      cb(static_cast<size_t>(w / 2) * (h / 2), fillC),
      cr(static_cast<size_t>(w / 2) * (h / 2), fillC) {}

std::vector<int>& Block::plane(int component) {
  return component == 0 ? y : (component == 1 ? cb : cr);
}

const std::vector<int>& Block::plane(int component) const {
  return component == 0 ? y : (component == 1 ? cb : cr);
}

// ---------------------------------------------------------------------------------------
// Interface.

Block predictPu(const Scenario& sc) {
  checkScenario(sc);
  const PredictionUnit& pu = sc.pu;
  Block out(pu.width, pu.height);
  const bool bi = pu.interDir == 3;
  const Prediction p0 = predictList(sc, bi ? 0 : pu.interDir - 1, bi);
  const Prediction p1 = bi ? predictList(sc, 1, true) : Prediction{};
  for (int c = 0; c < 3; c++) {
    const int bd = bitDepth(sc, c), shift = 15 - bd;
    std::vector<int>& dst = out.plane(c);
    for (size_t i = 0; i < dst.size(); i++) {
      // Default weighted sample prediction of two lists, H.265 8.5.3.3.4.2.
      const int64_t v =
          bi ? clip3(0, maxSample(bd), shr(p0.c[c][i] + p1.c[c][i] + 16384 + (1 << (shift - 1)), shift)) : p0.c[c][i];
      dst[i] = static_cast<int>(v);
    }
  }
  return out;
}

IcParams deriveIcParams(const IcNeighbourhood& nb) {
  require(nb.cur != nullptr && nb.ref != nullptr, "IC planes");
  const int precShift = std::max(0, nb.bitDepth - 12), log2W = log2Size(nb.width);
  IcSums sums;
  int k = 0;
  if (nb.aboveAvailable) {
    for (int i = 0; i < nb.width; i += 2)
      accumulate(sums, nb.cur->at(nb.x + i, nb.y - 1), nb.ref->at(nb.refX + i, nb.refY - 1), precShift);
    k = log2W - 1;
  }
  if (nb.leftAvailable) {
    for (int j = 0; j < nb.height; j += 2)
      accumulate(sums, nb.cur->at(nb.x - 1, nb.y + j), nb.ref->at(nb.refX - 1, nb.refY + j), precShift);
    k = nb.aboveAvailable ? k + 1 : log2W - 1;
  }
  if (k <= 0) return IcParams{};
  IcParams p;
  p.a = nb.chroma ? 32 : static_cast<int>(icScale(sums, k, precShift));
  p.b = static_cast<int>(shr(sums.sc - shr(int64_t{p.a} * sums.sr, 5) + (int64_t{1} << (k - 1)), k));
  return p;
}

IcParams deriveIcParams(const Scenario& sc, int list, int component) {
  require(sc.current != nullptr, "current picture");
  const Picture& ref = refPicture(sc.slice, list, sc.pu.refIdx[list]);
  const Mv mv = clipMv(sc, puMv(sc.pu, list));
  const bool chroma = component != 0;
  IcNeighbourhood nb;
  nb.cur = &sc.current->plane(component);
  nb.ref = &ref.plane(component);
  nb.x = chroma ? sc.cu.x / 2 : sc.cu.x;
  nb.y = chroma ? sc.cu.y / 2 : sc.cu.y;
  nb.width = nb.height = chroma ? sc.cu.size / 2 : sc.cu.size;
  nb.refX = nb.x + static_cast<int>(chroma ? shr(mv.x + 4, 3) : shr(mv.x + 2, 2));
  nb.refY = nb.y + static_cast<int>(chroma ? shr(mv.y + 4, 3) : shr(mv.y + 2, 2));
  nb.aboveAvailable = sc.aboveAvailable;
  nb.leftAvailable = sc.leftAvailable;
  nb.bitDepth = bitDepth(sc, component);
  nb.chroma = chroma;
  return deriveIcParams(nb);
}

bool computeDbbpMask(const Plane& depth, DbbpMask& mask) {
  const int w = depth.width, h = depth.height;
  require(w == h && w >= 1 && w <= 64, "DBBP block size");
  const int corners[4] = {depth.at(0, 0), depth.at(w - 1, 0), depth.at(0, h - 1), depth.at(w - 1, h - 1)};
  const auto range = std::minmax_element(corners, corners + 4);
  if (*range.second - *range.first < 10) return false;
  const int64_t thr = shr(int64_t{corners[0]} + corners[1] + corners[2] + corners[3], 2);
  const bool invert = corners[0] > thr;
  int count[2] = {0, 0};
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const int seg = (depth.at(x, y) > thr) != invert ? 1 : 0;
      mask[static_cast<size_t>(y) * 64 + x] = static_cast<uint8_t>(seg);
      count[seg]++;
    }
  }
  const int minCount = (w * h) >> 3;
  return count[0] > minCount && count[1] > minCount;
}

Block mergeDbbpPredictions(const Block& pred0, const Block& pred1, const DbbpMask& mask, Shape shape, int bitDepthY,
                           int bitDepthC) {
  require(pred0.width == pred1.width && pred0.height == pred1.height, "DBBP prediction sizes");
  require(pred0.width <= 64 && pred0.height <= 64, "DBBP block size");
  Block out(pred0.width, pred0.height);
  const bool horizontal = shape == Shape::kNx2N;
  for (int c = 0; c < 3; c++) {
    const int sub = c == 0 ? 1 : 2;
    mergeComponent(pred0.plane(c), pred1.plane(c), out.plane(c), mask, pred0.width / sub, pred0.height / sub, sub,
                   horizontal, c == 0 ? bitDepthY : bitDepthC);
  }
  return out;
}

}  // namespace ref3dsample
