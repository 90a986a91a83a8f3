// Weighted sample prediction (H.265 8.5.3.3.4.3): turns one or two predictions held as
// intermediate values (14-bit precision minus 8192) into samples with the explicit
// weights, offsets and shifts of the slice's weighted-prediction table. The base of the
// prediction engine; it has no state of its own.
#pragma once

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TypeDef.h"
#include "TLibCommon/WPScalingParam.h"

class TComDataCU;
class TComSlice;
class TComYuv;

class TComWeightPrediction {
public:
  TComWeightPrediction() = default;
  virtual ~TComWeightPrediction() = default;

  // Points wp0 at the three component records (Y, Cb, Cr) of list 0 for refIdx0 and wp1
  // at those of list 1 for refIdx1 (null for a negative index) and derives their w, o,
  // shift and round fields: for two lists w, o = offset << (bitDepth - 8) per list,
  // shift = log2 denominator + 1 and round = 1 << log2 denominator in the list-0 record;
  // for one list w, o, shift = log2 denominator and round = 1 << (denominator - 1).
  static void getWpParams(TComDataCU* cu, int refIdx0, int refIdx1, WPScalingParam*& wp0, WPScalingParam*& wp1);

  // dst = weighted combination of the two lists at partition partIdx (luma width x
  // height, chroma half size); pred0 and pred1 hold intermediate values.
  static void weightBi(const TComYuv* pred0, const TComYuv* pred1, uint32_t partIdx, int width, int height,
                       const WPScalingParam* wp0, const WPScalingParam* wp1, TComYuv* dst);
  // dst = weighted prediction of one list.
  static void weightUni(const TComYuv* pred, uint32_t partIdx, int width, int height, const WPScalingParam* wp,
                        TComYuv* dst);

  // True when the slice's weights of reference refIdx of list are those of an absent
  // luma_weight and chroma_weight flag (weight 2^denominator, offset 0) in every
  // component: explicit weighting then gives the default weighted prediction exactly.
  static bool hasDefaultWeights(const TComSlice* slice, int list, int refIdx);

  // B slices whose PPS sets weighted_bipred_flag: both, or the one used, of the lists.
  static void applyBiSliceWeights(TComDataCU* cu, const TComYuv* pred0, const TComYuv* pred1, int iRefIdx0,
                                  int iRefIdx1, uint32_t partIdx, int width, int height, TComYuv* dst);
  // P slices whose PPS sets weighted_pred_flag: list `list` of the partition.
  static void applyUniWeights(TComDataCU* cu, const TComYuv* pred, uint32_t partIdx, int width, int height,
                              RefPicList list, TComYuv* dst);

  // The per-plane arithmetic. shift and offset are those of the records (offset: the
  // sum of both lists' o for two lists), the shifts before the adjustment to 14 bits.
  static void weightBiPlane(int bitDepth, const Pel* src0, const Pel* src1, int srcStride, Pel* dst, int dstStride,
                            int width, int height, int w0, int w1, int offset, int shift);
  static void weightUniPlane(int bitDepth, const Pel* src, int srcStride, Pel* dst, int dstStride, int width,
                             int height, int w0, int offset, int shift);
};
