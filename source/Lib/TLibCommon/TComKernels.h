// Sample kernels of the hot loops behind one table of function pointers: interpolation
// passes, default and explicit weighted prediction, reconstruction (prediction plus
// residual), inverse transforms, dequantisation, deblocking edge filters, SAO.
//
// Every kernel has a plain C version (TComKernelsC.cpp), which defines what it computes,
// and may have SSE4.1 and AVX2 versions (simd/) that give exactly the same results. The
// table in use, g_kernels, is chosen once at start-up from the processor's features; the
// SIMD files are the only ones compiled for those instruction sets, so the program runs
// on any x86-64 processor. TComKernels::forLevel gives the table of a level for tests.
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"

struct TComKernels {
  enum Level { LEVEL_C = 0, LEVEL_SSE41 = 1, LEVEL_AVX2 = 2, NUM_LEVELS = 3 };

  // ---- interpolation (TComInterpolationFilter) ----
  // One pass of an N-tap filter (index 0: 8 taps, 1: 4 taps, 2: 2 taps) with the given
  // coefficients over width x height output samples; src points at the sample of the
  // first output position (the kernel reads N/2 - 1 samples before and N/2 after it
  // along the filter direction). isFirst: the input is samples of bitDepth bits, else
  // the intermediate values of an earlier pass; isLast: the output is samples, else
  // intermediate values. The horizontal pass is always first.
  typedef void (*FilterFn)(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height,
                           const int16_t* coeff, int bitDepth);
  static const int NUM_TAP_KINDS = 3;
  FilterFn filterHor[NUM_TAP_KINDS][2];     // [taps][isLast]
  FilterFn filterVer[NUM_TAP_KINDS][2][2];  // [taps][isFirst][isLast]
  // Copy stage of fractional position 0: samples to intermediate values, and back.
  typedef void (*ConvertFn)(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height,
                            int bitDepth);
  ConvertFn toIntermediate;
  ConvertFn toSamples;
  // The same passes ending default weighted bi-prediction: the intermediate values of the
  // pass (as isLast false gives them) averaged with those of the other list's prediction,
  // other, as averageBi does; dst receives samples.
  typedef void (*FilterAvgFn)(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst, int dstStride,
                              int width, int height, const int16_t* coeff, int bitDepth);
  FilterAvgFn filterHorAvg[NUM_TAP_KINDS];     // [taps]
  FilterAvgFn filterVerAvg[NUM_TAP_KINDS][2];  // [taps][isFirst]
  typedef void (*ConvertAvgFn)(const Pel* src, int srcStride, const Pel* other, int otherStride, Pel* dst,
                               int dstStride, int width, int height, int bitDepth);
  ConvertAvgFn toIntermediateAvg;

  // ---- weighted prediction (TComYuv, TComWeightPrediction) ----
  // Default weighted prediction: dst = Clip((a + b + 2 x 8192 + round) >> (15 - bitDepth)),
  // a and b intermediate values.
  typedef void (*AverageFn)(const Pel* a, int aStride, const Pel* b, int bStride, Pel* dst, int dstStride, int width,
                            int height, int bitDepth);
  AverageFn averageBi;
  // Explicit weighting of one prediction (intermediate values): H.265 8.5.3.3.4.3 with
  // log2WD = shift + 14 - bitDepth, weight w0 and offset (already scaled to bitDepth).
  typedef void (*WeightUniFn)(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height, int w0,
                              int offset, int shift, int bitDepth);
  WeightUniFn weightUni;
  // Explicit weighting of two predictions; offset is o0 + o1.
  typedef void (*WeightBiFn)(const Pel* src0, const Pel* src1, int srcStride, Pel* dst, int dstStride, int width,
                             int height, int w0, int w1, int offset, int shift, int bitDepth);
  WeightBiFn weightBi;

  // ---- reconstruction ----
  // dst = Clip3(0, 2^bitDepth - 1, pred + resi); dst may be pred.
  typedef void (*AddClipFn)(const Pel* pred, int predStride, const Pel* resi, int resiStride, Pel* dst, int dstStride,
                            int width, int height, int bitDepth);
  AddClipFn addClip;

  // ---- inverse transforms (TComTrQuant) ----
  // The 2D inverse transform of an N x N block of dequantised coefficients: each taken to
  // 16 bits, the columns transformed and rounded with shift 7 and clipped to 16 bits, the
  // rows with shift2, clipped, and written into the residual (its row stride).
  typedef void (*InvTransformFn)(const TCoeff* coeff, Pel* residual, int stride, int shift2);
  enum TransformKind {
    TRANSFORM_DST4,  // the 4x4 DST-VII of intra luma
    TRANSFORM_DCT4,
    TRANSFORM_DCT8,
    TRANSFORM_DCT16,
    TRANSFORM_DCT32,
    NUM_TRANSFORM_KINDS
  };
  InvTransformFn invTransform[NUM_TRANSFORM_KINDS];

  // ---- dequantisation (TComTrQuant) ----
  // Flat scaling (H.265 8.6.3 with m = 16) of count levels (a multiple of 16):
  // out = Clip3(-32768, 32767, (Clip3(-32768, 32767, level) x scale + 2^(shift - 1)) >> shift),
  // scale = levelScale[qP % 6] << (qP / 6) (below 2^24), shift >= 1.
  typedef void (*DequantFn)(const TCoeff* levels, TCoeff* out, int count, int scale, int shift);
  DequantFn dequantFlat;

  // ---- deblocking (TComLoopFilter) ----
  // One 4-line luma edge segment (H.265 8.7.2.5.3 decisions, 8.7.2.5.6/7 filters) of a
  // vertical edge ([0]: src at q0 of the first row, lines are rows) or a horizontal edge
  // ([1]: src at q0 of the first column, lines are columns); noP/noQ: that side keeps
  // its samples; maxVal: largest sample value.
  typedef void (*DeblockLumaFn)(Pel* src, int stride, int tc, int beta, bool noP, bool noQ, int maxVal);
  DeblockLumaFn deblockLuma[2];

  // ---- sample adaptive offset (TComSampleAdaptiveOffset) ----
  // Edge offset of class 0..3 (H.265 SaoEoClass: horizontal, vertical, 135 and 45 degrees)
  // of every sample c of the block, with a and b its two neighbours of the class in src:
  // dst = Clip(Clip(c) + offsets[2 + sign(c - a) + sign(c - b)]); offsets has 5 entries.
  typedef void (*SaoFn)(const Pel* src, int srcStride, Pel* dst, int dstStride, int width, int height,
                        const int* offsets, int bitDepth);
  SaoFn saoEdge[4];
  // Band offset: dst = Clip(Clip(c) + offsets[Clip(c) >> (bitDepth - 5)]); 32 entries.
  SaoFn saoBand;

  // The table of a level; levels the processor lacks give the table of the best level it
  // has below them.
  static const TComKernels& forLevel(Level level);
  // The best level the processor supports.
  static Level bestLevel();
  static const char* levelName(Level level);
};

// The table in use: forLevel(bestLevel()), chosen before main runs.
extern const TComKernels& g_kernels;

// Fill a table with the kernels of one level (every entry for C; the entries a level
// improves for SSE4.1 and AVX2, on top of the level below).
void registerCKernels(TComKernels& k);
// The C luma edge filter with any offset and step (TComLoopFilter::filterLumaSegment).
void filterLumaSegmentC(Pel* src, int offset, int step, int tc, int beta, bool noP, bool noQ, int maxVal);
void registerSse41Kernels(TComKernels& k);
void registerAvx2Kernels(TComKernels& k);
