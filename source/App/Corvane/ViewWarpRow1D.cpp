#include "ViewWarpRow1D.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__GNUC__)
#define CORVANE_INLINE inline __attribute__((always_inline))
#else
#define CORVANE_INLINE inline
#endif

namespace {

CORVANE_INLINE int clampColumn(int c, int W) {
  return c < 0 ? 0 : (c >= W ? W - 1 : c);
}

// std::trunc of a float without a library call (the sign of a zero is kept too).
CORVANE_INLINE float truncFloat(float v) {
  if (!(std::fabs(v) < 8388608.0f)) return v;  // already whole, or NaN
  return std::copysign(static_cast<float>(static_cast<int>(v)), v);
}

enum PutResult { PUT_DONE, PUT_CRACK_FILLED };

// The warping of one row with the row's pointers held in registers (a local copy: the
// byte stores below could otherwise alias the caller's record).
template <bool CRACK>
struct RowWarper {
  explicit RowWarper(const WarpRow1D& r)
      : depth(r.depth),
        src(r.src),
        labels(r.labels),
        samples(r.samples),
        hole(r.hole),
        z(r.z),
        depthOfLevel(r.depthOfLevel),
        refWidth(r.refWidth),
        W(r.warpWidth),
        upsample(r.upsample),
        foreground(r.foreground),
        minDepth(r.minDepth),
        clean(r.clean),
        nearSign(r.nearSign) {}

  const unsigned char* __restrict depth;
  const uint32_t* __restrict src;
  const unsigned char* __restrict labels;
  uint32_t* __restrict samples;
  unsigned char* __restrict hole;
  float* __restrict z;
  const float* __restrict depthOfLevel;
  const int refWidth, W, upsample, foreground, minDepth;
  const bool clean;
  const int nearSign;

  CORVANE_INLINE bool filled(int c) const { return hole[c] == 0; }

  // Hole target t between filled neighbours: a one-sample crack (t-1 and t+1 filled)
  // or a two-sample one (t-1 and t+2 filled with t+1 a hole, or t-2 and t+1 filled),
  // neighbour columns clamped to the row. False when t is in none.
  CORVANE_INLINE bool findCrack(int t, int* c1, int* c2, int* pattern) const {
    if (W > 4 && static_cast<unsigned>(t - 2) < static_cast<unsigned>(W - 4)) {  // 2 <= t <= W-3
      // Byte loads: a wider load over the bytes just stored would wait for them.
      const bool before = filled(t - 1), after = filled(t + 1);
      if (before) {
        if (after) return *c1 = t - 1, *c2 = t + 1, *pattern = 0, true;
        if (filled(t + 2)) return *c1 = t - 1, *c2 = t + 2, *pattern = 1, true;
        return false;  // the third pattern needs t+1 filled
      }
      if (after && filled(t - 2)) return *c1 = t - 2, *c2 = t + 1, *pattern = 2, true;
      return false;
    }
    auto f = [&](int c) { return filled(clampColumn(c, W)); };
    if (f(t - 1) && f(t + 1)) {
      *c1 = t - 1, *c2 = t + 1, *pattern = 0;
    } else if (f(t - 1) && !f(t + 1) && f(t + 2)) {
      *c1 = t - 1, *c2 = t + 2, *pattern = 1;
    } else if (f(t - 2) && f(t + 1)) {
      *c1 = t - 2, *c2 = t + 1, *pattern = 2;
    } else {
      return false;
    }
    *c1 = clampColumn(*c1, W);
    *c2 = clampColumn(*c2, W);
    return true;
  }

  // Fills the crack at t from c1 and c2 when their levels agree and the sample's level
  // d differs from theirs; true when filled (the sample itself is then not written).
  bool fillCrack(int d, int t, int c1, int c2, int pattern) const {
    const uint32_t s1 = samples[c1], s2 = samples[c2];
    const int l1 = static_cast<int>(sampleByte(s1, 3)), l2 = static_cast<int>(sampleByte(s2, 3));
    const int m = (l1 + l2) >> 1;
    const double k = pattern == 0 ? 0.05 : 0.08;
    const int thr = static_cast<int>((m - minDepth) * k + 0.5);  // truncated toward zero
    const int bound = pattern == 0 ? thr : thr / 2;
    if (!(std::abs(l1 - l2) < thr && std::abs(d - m) > bound)) return false;
    samples[t] = packSample((sampleByte(s1, 0) + sampleByte(s2, 0)) >> 1, (sampleByte(s1, 1) + sampleByte(s2, 1)) >> 1,
                            (sampleByte(s1, 2) + sampleByte(s2, 2)) >> 1, static_cast<unsigned>(m));
    hole[t] = 0;
    z[t] = truncFloat((z[c1] + z[c2]) * 0.5f);
    return true;
  }

  // Puts reference sample x (level d, distance zs) at target t; with `skip` (a sample
  // beside an edge on its far side, when noise is cleaned) only a crack is filled.
  // `front` is the last target written in scan order (beyond it the row is all holes):
  // a target past it is a hole whose crack neighbours on the far side are holes too, so
  // no crack can close there.
  template <bool REVERSE>
  CORVANE_INLINE PutResult put(int x, int d, float zs, int t, bool skip, int& front) const {
    if (REVERSE ? t < front : t > front) {
      if (skip) return PUT_DONE;
      samples[t] = src[x];
      hole[t] = 0;
      z[t] = zs;
      front = t;
      return PUT_DONE;
    }
    if (hole[t] == 0) {
      const float zt = z[t];
      const bool nearer =
          (nearSign > 0 && zs < zt) || (nearSign < 0 && zs > zt) || static_cast<int>(samples[t] >> 24) < d - 3;
      if (!nearer) return PUT_DONE;
    } else if (CRACK) {
      int c1, c2, pattern;
      if (findCrack(t, &c1, &c2, &pattern) && fillCrack(d, t, c1, c2, pattern)) return PUT_CRACK_FILLED;
    }
    if (skip) return PUT_DONE;
    samples[t] = src[x];
    hole[t] = 0;
    z[t] = zs;
    return PUT_DONE;
  }

  // Puts sample x at its targets. A second put at the target just written changes
  // nothing (same level and distance) unless the first one filled a crack there.
  template <bool REVERSE>
  CORVANE_INLINE void place(int x, int t1, int t2, int& front) const {
    const int d = depth[x];
    const float zs = depthOfLevel[d];
    const bool skip = clean && labels[x] == 4;
    const PutResult r = t1 >= 0 ? put<REVERSE>(x, d, zs, t1, skip, front) : PUT_DONE;
    if (t2 >= 0 && (t2 != t1 || r == PUT_CRACK_FILLED)) put<REVERSE>(x, d, zs, t2, skip, front);
  }

  // The targets of the whole row first (no sample depends on another for them), then
  // the samples in scan order.
  void row(const WarpRow1D& r, int mode, bool reverse) const {
    int32_t* const first = r.targets;
    int32_t* const second = r.targets + refWidth;
    WarpTargetsArgs t;
    t.depth = depth;
    t.labels = labels;
    t.disparityU = r.disparityU;
    t.refWidth = refWidth;
    t.warpWidth = W;
    t.upsample = upsample;
    t.foreground = foreground;
    t.mode = mode;
    t.upFirst = reverse;
    t.first = first;
    t.second = second;
    r.kernels->warpTargets(t);
    if (reverse) {
      int front = W;
      for (int x = refWidth - 1; x >= 0; x--) place<true>(x, first[x], second[x], front);
    } else {
      int front = -1;
      for (int x = 0; x < refWidth; x++) place<false>(x, first[x], second[x], front);
    }
  }
};

}  // namespace

void warpRow1D(const WarpRow1D& r, int splattingOption, bool crackFilling, bool reverse) {
  const int mode = splattingOption >= 0 && splattingOption <= 2 ? splattingOption : 3;
  if (crackFilling) {
    RowWarper<true>(r).row(r, mode, reverse);
  } else {
    RowWarper<false>(r).row(r, mode, reverse);
  }
}
