/*
 * Applies explicit weighted prediction to the luma and chroma blocks of a partition. The two apply
 * methods first have getWpParams turn the slice's weights, offsets and denominators into working
 * values, then pass these plane by plane to the kernels in g_kernels. The working values are
 * stored in the slice's own WPScalingParam entries, so weightBi and weightUni are valid only after
 * getWpParams has run for the same reference indices.
 */
#include "TLibCommon/TComWeightPrediction.h"

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComKernels.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComYuv.h"

namespace {

inline int componentBitDepth(int comp) {
  return comp == 0 ? g_lumaBitDepth : g_chromaBitDepth;
}

}  // namespace

// A negative index means that the list is unused, and its pointer comes back null. The results are
// written into the entries wp0 and wp1 point to, so a later call for the same reference overwrites
// them, with a different shift if it switches between one and two lists.
void TComWeightPrediction::getWpParams(TComDataCU* cu, int iRefIdx0, int iRefIdx1, WPScalingParam*& wp0,
                                       WPScalingParam*& wp1) {
  ALWAYS_ASSERT(iRefIdx0 >= 0 || iRefIdx1 >= 0);
  TComSlice* slice = cu->getSlice();
  const bool bi = iRefIdx0 >= 0 && iRefIdx1 >= 0;
  if (bi) ALWAYS_ASSERT(slice->getPPS()->getWPBiPred());

  wp0 = iRefIdx0 >= 0 ? slice->getWpScaling(REF_PIC_LIST_0, iRefIdx0) : nullptr;
  wp1 = iRefIdx1 >= 0 ? slice->getWpScaling(REF_PIC_LIST_1, iRefIdx1) : nullptr;

  for (int c = 0; c < 3; c++) {
    // Offsets are scaled from 8-bit units to the component's bit depth: at 10 bits the scale is 4,
    // so an offset of -3 becomes -12. The depth must be at least 8, or the shift count is
    // negative.
    const int scale = 1 << (componentBitDepth(c) - 8);
    if (bi) {
      WPScalingParam& a = wp0[c];
      WPScalingParam& b = wp1[c];
      a.w = a.iWeight;
      a.o = a.iOffset * scale;
      b.w = b.iWeight;
      b.o = b.iOffset * scale;
      // The extra bit halves the sum of two weighted predictions. A denominator of 6 gives shift 7
      // and round 64. List 0's denominator serves both lists.
      a.shift = b.shift = a.uiLog2WeightDenom + 1;
      a.round = b.round = 1 << a.uiLog2WeightDenom;
    } else {
      WPScalingParam& p = iRefIdx0 >= 0 ? wp0[c] : wp1[c];
      p.w = p.iWeight;
      p.o = p.iOffset * scale;
      p.shift = p.uiLog2WeightDenom;
      // Half of the divisor, so 32 for a denominator of 6. A denominator of 0 divides by nothing
      // and would make the shift count negative, hence the separate case.
      p.round = p.uiLog2WeightDenom >= 1 ? 1 << (p.uiLog2WeightDenom - 1) : 0;
    }
  }
}

// Compares the raw weights and offsets, so it does not depend on getWpParams. With a denominator
// of 6 the default weight is 64; a single differing component makes the result false.
bool TComWeightPrediction::hasDefaultWeights(const TComSlice* slice, int list, int refIdx) {
  const WPScalingParam* wp = slice->getWpScaling(list, refIdx);
  for (int c = 0; c < 3; c++)
    if (wp[c].iWeight != (1 << wp[c].uiLog2WeightDenom) || wp[c].iOffset != 0) return false;
  return true;
}

void TComWeightPrediction::weightBiPlane(int bitDepth, const Pel* src0, const Pel* src1, int srcStride, Pel* dst,
                                         int dstStride, int width, int height, int w0, int w1, int offset, int shift) {
  g_kernels.weightBi(src0, src1, srcStride, dst, dstStride, width, height, w0, w1, offset, shift, bitDepth);
}

void TComWeightPrediction::weightUniPlane(int bitDepth, const Pel* src, int srcStride, Pel* dst, int dstStride,
                                          int width, int height, int w0, int offset, int shift) {
  g_kernels.weightUni(src, srcStride, dst, dstStride, width, height, w0, offset, shift, bitDepth);
}

// Both sources are read with the strides of pred0, so pred1 must have the same layout.
void TComWeightPrediction::weightBi(const TComYuv* pred0, const TComYuv* pred1, uint32_t partIdx, int width, int height,
                                    const WPScalingParam* wp0, const WPScalingParam* wp1, TComYuv* dst) {
  // The two offsets go in as one sum, and wp0's shift suffices because getWpParams gave both lists
  // the same one.
  weightBiPlane(g_lumaBitDepth, pred0->getLumaAddr(partIdx), pred1->getLumaAddr(partIdx),
                static_cast<int>(pred0->getStride()), dst->getLumaAddr(partIdx), static_cast<int>(dst->getStride()),
                width, height, wp0[0].w, wp1[0].w, wp0[0].o + wp1[0].o, wp0[0].shift);
  // Chroma has half the luma size in both directions: a 16x8 partition weights 8x4 samples in each
  // chroma plane.
  const int cw = width >> 1;
  const int ch = height >> 1;
  weightBiPlane(g_chromaBitDepth, pred0->getCbAddr(partIdx), pred1->getCbAddr(partIdx),
                static_cast<int>(pred0->getCStride()), dst->getCbAddr(partIdx), static_cast<int>(dst->getCStride()), cw,
                ch, wp0[1].w, wp1[1].w, wp0[1].o + wp1[1].o, wp0[1].shift);
  weightBiPlane(g_chromaBitDepth, pred0->getCrAddr(partIdx), pred1->getCrAddr(partIdx),
                static_cast<int>(pred0->getCStride()), dst->getCrAddr(partIdx), static_cast<int>(dst->getCStride()), cw,
                ch, wp0[2].w, wp1[2].w, wp0[2].o + wp1[2].o, wp0[2].shift);
}

void TComWeightPrediction::weightUni(const TComYuv* pred, uint32_t partIdx, int width, int height,
                                     const WPScalingParam* wp, TComYuv* dst) {
  weightUniPlane(g_lumaBitDepth, pred->getLumaAddr(partIdx), static_cast<int>(pred->getStride()),
                 dst->getLumaAddr(partIdx), static_cast<int>(dst->getStride()), width, height, wp[0].w, wp[0].o,
                 wp[0].shift);
  const int cw = width >> 1;
  const int ch = height >> 1;
  weightUniPlane(g_chromaBitDepth, pred->getCbAddr(partIdx), static_cast<int>(pred->getCStride()),
                 dst->getCbAddr(partIdx), static_cast<int>(dst->getCStride()), cw, ch, wp[1].w, wp[1].o, wp[1].shift);
  weightUniPlane(g_chromaBitDepth, pred->getCrAddr(partIdx), static_cast<int>(pred->getCStride()),
                 dst->getCrAddr(partIdx), static_cast<int>(dst->getCStride()), cw, ch, wp[2].w, wp[2].o, wp[2].shift);
}

void TComWeightPrediction::applyBiSliceWeights(TComDataCU* cu, const TComYuv* pred0, const TComYuv* pred1, int iRefIdx0,
                                               int iRefIdx1, uint32_t partIdx, int width, int height, TComYuv* dst) {
  const TComPPS* pps = cu->getSlice()->getPPS();
  // Required even when only one index is valid and the block ends up in weightUni.
  ALWAYS_ASSERT(pps->getWPBiPred());
  WPScalingParam* wp0 = nullptr;
  WPScalingParam* wp1 = nullptr;
  getWpParams(cu, iRefIdx0, iRefIdx1, wp0, wp1);
  if (iRefIdx0 >= 0 && iRefIdx1 >= 0) {
    weightBi(pred0, pred1, partIdx, width, height, wp0, wp1, dst);
  } else if (iRefIdx0 >= 0) {
    weightUni(pred0, partIdx, width, height, wp0, dst);
  } else if (iRefIdx1 >= 0) {
    weightUni(pred1, partIdx, width, height, wp1, dst);
  } else {
    ALWAYS_ASSERT(0);
  }
}

void TComWeightPrediction::applyUniWeights(TComDataCU* cu, const TComYuv* pred, uint32_t partIdx, int width, int height,
                                           RefPicList list, TComYuv* dst) {
  const int iRefIdx = cu->getMotionInfo(list)->getRefIdx(partIdx);
  ALWAYS_ASSERT(iRefIdx >= 0);
  WPScalingParam* wp0 = nullptr;
  WPScalingParam* wp1 = nullptr;
  // Passing -1 for the other list selects the single-list shift and rounding, and leaves that
  // list's pointer null, so the call below must pick the pointer by the same test.
  if (list == REF_PIC_LIST_0)
    getWpParams(cu, iRefIdx, -1, wp0, wp1);
  else
    getWpParams(cu, -1, iRefIdx, wp0, wp1);
  weightUni(pred, partIdx, width, height, list == REF_PIC_LIST_0 ? wp0 : wp1, dst);
}
