// The prediction engine of a layer decoder: its work buffers and intra sample
// prediction (H.265 8.4.4.2): planar, DC with its boundary smoothing, and the 33
// angular directions with the inverse-angle projection and the edge filters of the
// horizontal and vertical directions.
//
// One engine exists per layer decoder. Its buffers are allocated once, at the first
// allocWorkBuffers call; their contents are scratch between calls. Motion-compensated
// prediction, residual prediction and the depth intra modes are members of this engine
// too and use the same buffers: m_predYuv for the two lists, m_filterTmpYuv for the
// first stage of two-stage interpolation, m_arpYuv and m_icDivTable for residual
// prediction and illumination compensation, the luma reference arrays for depth intra
// prediction.
//
// Intra prediction of one transform block: TComPattern::buildLumaRefSamples (or
// buildChromaRefSamples) into getRefSampleBuffer() with getRefSampleStride() and
// getRefSampleHeight(), then predictIntraLuma, or predictIntraChroma with the array of
// TComPattern::getChromaRefSamples(TEXT_CHROMA_U or TEXT_CHROMA_V, chroma size, buffer);
// the chroma mode comes from getChromaPredMode.
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComAlignedArray.h"
#include "TLibCommon/TComPattern.h"
#include "TLibCommon/TComPredictionTables.h"
#include "TLibCommon/TComWeightPrediction.h"
#include "TLibCommon/TComYuv.h"

class TComDataCU;
class TComDLT;
class TComMv;
class TComPic;
class TComPicYuv;
class TComSlice;

class TComPrediction : public TComWeightPrediction {
public:
  // Shape of the reference-sample buffer: room for the two arrays of a 64x64 block.
  static const int REF_SAMPLE_STRIDE = 2 * MAX_CU_SIZE + 1;
  static const int REF_SAMPLE_HEIGHT = 2 * (2 * MAX_CU_SIZE + 1);
  static const int IC_DIV_TABLE_SIZE = 64;
  // Luma blocks up to this size get the DC boundary smoothing and the edge filters of
  // the horizontal and vertical directions.
  static const int EDGE_FILTER_MAX_SIZE = 16;

  TComPrediction();
  ~TComPrediction();
  TComPrediction(const TComPrediction&) = delete;
  TComPrediction& operator=(const TComPrediction&) = delete;

  // Allocates every work buffer on the first call; recomputes m_icDivTable on every call.
  void allocWorkBuffers();

  // ---- work buffers ----
  int* getRefSampleBuffer() { return m_refSampleBuffer.data(); }
  int getRefSampleStride() const { return m_refSampleStride; }
  int getRefSampleHeight() const { return m_refSampleHeight; }
  TComYuv* getPredYuv(RefPicList list) { return &m_predYuv[list & 1]; }
  TComYuv* getArpYuv(int i) { return &m_arpYuv[i & 1]; }
  TComYuv* getFilterTmpYuv() { return &m_filterTmpYuv; }
  const int* getIcDivTable() const { return m_icDivTable; }

  // ---- intra prediction ----
  // Luma prediction of a square block from the luma arrays just built in the
  // reference-sample buffer; mode 0..34.
  void predictIntraLuma(uint32_t mode, Pel* dst, int dstStride, int iWidth, int iHeight);
  // Chroma prediction of a square block of one chroma plane from its array (entry
  // [0][0], see TComPattern::getChromaRefSamples); mode 0..34, never filtered.
  void predictIntraChroma(const int* refArray, uint32_t mode, Pel* dst, int dstStride, int iWidth, int iHeight);

  // Intra direction of a CU's chroma blocks from its chroma mode: DM_CHROMA_IDX stands
  // for the luma direction of the CU's first partition, where a depth intra mode
  // counts as DC; the explicit modes stand for themselves.
  static uint32_t deriveChromaPredMode(uint32_t chromaMode, uint32_t lumaModeOfFirstPart);
  static uint32_t getChromaPredMode(const TComDataCU* cu);

  // ---- predictors; `src` points at entry [1][1] of an array of row stride srcStride ----
  static void xPredictPlanar(const int* src, int srcStride, Pel* dst, int dstStride, int width, int height);
  // DC (dirMode 1) or angular (2..34) prediction; edgeFilters enables the first-column
  // (first-row) filter of the vertical (horizontal) direction.
  static void xPredictAngular(int bitDepth, const int* src, int srcStride, Pel* dst, int dstStride, int width,
                              int height, uint32_t dirMode, bool edgeFilters);
  static int xPredictDc(const int* src, int srcStride, int iWidth, int iHeight);
  // Boundary smoothing of a DC block whose samples all hold the DC value.
  static void xSmoothDcEdges(const int* src, int srcStride, Pel* dst, int dstStride, int width, int height);

  // ---- motion-compensated prediction (TComPredictionInter.cpp) ----
  // Inter prediction of every prediction unit of the CU into dst (a buffer of the CU's
  // size; partition indices relative to the CU).
  void predictInter(TComDataCU* pcCU, TComYuv* dst);
  // The AMVP predictor of list eRefPicList for the PU puIdx whose first partition is
  // uiPartAddr, from the candidates last derived for the CU.
  void fetchAmvpPredictor(TComDataCU* pcCU, uint32_t puIdx, uint32_t uiPartAddr, RefPicList eRefPicList,
                          TComMv& mvPred);

  void xPredictUni(TComDataCU* pcCU, uint32_t partIdx, int width, int height, RefPicList eRefPicList, TComYuv* dst,
                   bool toIntermediate);
  void xPredictBi(TComDataCU* pcCU, uint32_t partIdx, int width, int height, TComYuv* dst);
  void xPredictVspSubBlocks(TComDataCU* pcCU, uint32_t partIdx, int width, int height, RefPicList eRefPicList,
                            TComYuv* dst, bool toIntermediate, int subWidth, int subHeight);
  void xPredictVspBi(TComDataCU* pcCU, uint32_t partIdx, int width, int height, TComYuv* dst);
  static bool xHasIdenticalBiMotion(const TComDataCU* pcCU, uint32_t partIdx);
  // Sub-PUs of subWidth x subHeight in raster order (perRow per row, count in all): the
  // partition index of each, with runs of equal motion merged into larger blocks
  // (absorbed entries get size 0).
  static void xMergeSubPuRuns(const TComDataCU* pcCU, uint32_t partIdx, int subWidth, int subHeight, int perRow,
                              int count, int* outWidths, int* outHeights, uint32_t* outPartIdx);
  // Block motion compensation of one component group from refPic at the CU's partition
  // partIdx displaced by mv (already clipped).
  void xMotionCompLuma(TComDataCU* pcCU, TComPic* refPic, uint32_t partIdx, const TComMv& mv, int width, int height,
                       TComYuv* dst, bool toIntermediate, bool bilinear, bool ic);
  void xMotionCompChroma(TComDataCU* pcCU, TComPic* refPic, uint32_t partIdx, const TComMv& mv, int width, int height,
                         TComYuv* dst, bool toIntermediate, bool bilinear, bool ic);
  // The filter passes of one luma (chroma) block of block motion compensation whose last
  // pass averages with other (m_averageWith); src at the block's integer position.
  void xMotionCompLumaAvg(const Pel* src, int srcStride, Pel* out, int outStride, int width, int height, int xFrac,
                          int yFrac, bool bilinear, const Pel* other, int otherStride);
  void xMotionCompChromaAvg(const Pel* src, int srcStride, Pel* out, int outStride, int width, int height, int xFrac,
                            int yFrac, bool bilinear, const Pel* other, int otherStride);

  // ---- advanced residual prediction (TComPredictionArp.cpp, H.265 Annex I) ----
  // One list of a partition whose residual-prediction weight index is non-zero, predicted
  // into dst at partIdx with the bi-linear filters: intermediate values when
  // toIntermediate is set, samples otherwise. Temporal: the partition refers to a
  // temporal reference; the residual is the difference of the blocks of the disparity's
  // view at the current and at the reference time. Inter-view: the partition refers to
  // a picture of another view at the current time; the residual is the difference of a
  // temporal prediction in the current view and one in that view.
  void xPredictArpTemporal(TComDataCU* pcCU, uint32_t partIdx, int width, int height, RefPicList eRefPicList,
                           TComYuv* dst, bool toIntermediate);
  void xPredictArpInterView(TComDataCU* pcCU, uint32_t partIdx, int width, int height, RefPicList eRefPicList,
                            TComYuv* dst, bool toIntermediate);
  // The temporal motion of the block that the partition's list-0 disparity vector points
  // at in its inter-view reference: the current view's reference picture refPic, the
  // scaled vector mv and the POC of refPic. Without such motion: the list's
  // residual-prediction reference, a zero vector and its POC; false when the list has none.
  bool xFetchIvRefTemporalMotion(TComDataCU* pcCU, uint32_t partIdx, int width, int height, TComPic*& refPic,
                                 TComMv& mv, int& poc);
  // The first picture of the texture picture list of view viewIndex with the POC; null
  // when there is none (or no list for that view).
  static TComPic* xFindViewPicture(const TComSlice* slice, int viewIndex, int poc);

  // ---- illumination compensation (TComPredictionIc.cpp) ----
  // Scale a (in 1/32) and offset b of the linear model fitted on every second sample of
  // the row above and the column left of the CU and of its reference block in
  // refPicYuv displaced by mv (whole samples); (32, 0) without neighbours. eType:
  // TEXT_LUMA, TEXT_CHROMA_U or TEXT_CHROMA_V (chroma: offset only).
  void xDeriveIcParams(const TComDataCU* pcCU, const TComMv& mv, TComPicYuv* refPicYuv, int& a, int& b,
                       TextType eType) const;
  // p = Clip3(0, 2^bitDepth - 1, ((p x a) >> 5) + b) over a block of samples, then
  // converted to intermediate values when toIntermediate is set.
  static void xApplyIc(Pel* p, int stride, int width, int height, int a, int b, int bitDepth, bool toIntermediate);

  // ---- depth-based block partitioning (TComPredictionDbbp.cpp) ----
  // Masks hold one byte per luma sample of the CU, 0 or 1, in rows of DBBP_MASK_STRIDE.
  static const int DBBP_MASK_STRIDE = MAX_CU_SIZE;
  // Two-segment mask of a square depth block: samples above the mean of the four
  // corners against the others, the top-left sample in segment 0. False when the
  // corners span less than 10 (mask untouched) or a segment holds at most one eighth
  // of the block (mask written).
  static bool computeDbbpMask(const Pel* depth, int depthStride, int width, int height, uint8_t* mask);
  // The thresholded mask of computeDbbpMask without its usability tests: samples above
  // the mean of the four corners against the others, the top-left sample in segment 0;
  // count receives the size of each segment.
  static void segmentDbbpMask(const Pel* depth, int depthStride, int width, int height, uint8_t* mask,
                              uint32_t count[2]);
  // Per sample, the prediction of the sample's segment, with the [1 2 1] filter across
  // the segment boundary (horizontal for SIZE_Nx2N, vertical otherwise), luma and both
  // chroma planes (chroma reads the mask at even positions). dst may be predictions[0].
  static void mergeDbbpPredictions(const TComYuv* const predictions[2], TComYuv* dst, const uint8_t* mask, int width,
                                   int height, PartSize partSize);

  // ---- depth intra prediction (TComPredictionDepth.cpp) ----
  // Block widths of the depth modelling modes.
  static const int DIM_MIN_SIZE = 4;
  static const int DIM_MAX_SIZE = 32;
  // Wedgelet (37) or contour (38) prediction of the square luma block at partition
  // absPartIdx of cu, from the unfiltered luma array just built in the reference-sample
  // buffer. Without segment-wise DC coding the delta DCs are applied through the depth
  // lookup table. Both segment DCs are left in cu (setDepthIntraSegmentDC). When
  // contourPattern is not null it receives the iWidth x iHeight contour pattern of a
  // mode-38 block (a wedgelet block leaves it untouched).
  void predictDepthIntra(TComDataCU* cu, uint32_t absPartIdx, uint32_t uiIntraMode, Pel* dst, int dstStride, int iWidth,
                         int iHeight, bool* contourPattern);
  // Pattern (width x width samples, row-major) of wedgelet wedgeIdx of a block of the
  // width: the entry of the list of min(width, 16), replicated 2x2 for 32x32 blocks (then
  // in the shared scratch pattern, valid until the next enlargement).
  static const bool* getWedgeletPattern(uint32_t width, int wedgeIdx);
  // The two segment DCs of a size x size pattern from the neighbouring samples; ref
  // points at entry [1][1] of an unfiltered luma array of row stride refStride.
  static void xPredictSegmentDcs(const int* ref, int refStride, const bool* pattern, int patternStride, int size,
                                 int& dc0, int& dc1);
  static void xFillSegments(Pel* dst, int dstStride, const bool* pattern, int patternStride, int size, int dc0,
                            int dc1);
  // The final DC of a segment: predicted DC plus delta DC, in the index domain of the
  // layer's depth lookup table when it uses one (dlt may be null), clipped to 0..maxVal.
  static int xApplyDeltaDc(const TComDLT* dlt, int layer, int predDc, int deltaDc, int maxVal);
  // Contour pattern (row-major, stride width): 1 where the co-located texture sample
  // exceeds the mean of the texture block's four corners.
  static void xDeriveContourPattern(const TComDataCU* cu, uint32_t absPartIdx, int width, int height, bool* pattern);
  static void xCopyTextureBlock(const TComDataCU* cu, uint32_t absPartIdx, Pel* dst, int width, int height);

private:
  // Inter-view residual prediction: the current view's picture C, the picture B of view
  // of the reference R and the temporal vector tmv of the residual; false switches the
  // residual off.
  bool xDeriveIvArpMotion(TComDataCU* pcCU, uint32_t partIdx, int width, int height, RefPicList eRefPicList,
                          const TComPic* refPic, TComPic*& picC, TComPic*& picB, TComMv& tmv);
  // Residual of advanced residual prediction into m_arpYuv[0]: picture c at vector
  // mvC minus picture b at mvB (both clipped here), halved for weight index 2, then
  // added to dst.
  void xAddArpResidual(TComDataCU* pcCU, uint32_t partIdx, int width, int height, TComPic* c, TComMv mvC, TComPic* b,
                       TComMv mvB, TComYuv* dst, bool toIntermediate);

  static void xPredictIntra(int bitDepth, const int* array, uint32_t mode, Pel* dst, int dstStride, int width,
                            int height, bool edgeFilters);

  TComAlignedArray<int> m_refSampleBuffer;
  int m_refSampleStride = 0;
  int m_refSampleHeight = 0;
  TComYuv m_predYuv[2];
  TComYuv m_arpYuv[2];
  TComYuv m_filterTmpYuv;
  // While set, the last filter pass of block motion compensation into samples averages
  // with these intermediate values (the first list's) at the same partition: default
  // weighted bi-prediction folded into the second list's prediction.
  const TComYuv* m_averageWith = nullptr;
  int m_icDivTable[IC_DIV_TABLE_SIZE] = {};
};
