// Coding-unit decoder of a layer: walks the coding quadtree of one CTU, parses every leaf
// coding unit through the entropy-decoding front end into the CTU's coding-unit store,
// settles its QP, detects the end of the slice segment, and reconstructs the CU at once
// into the picture (prediction, inverse transform, addition), so that parsing and
// reconstruction alternate CU by CU.
//
// The decoder is re-created at the first slice of every picture: its creation sizes the
// per-depth work buffers and rebuilds the process-wide z-scan, raster and sample-position
// tables for the CTU size in force.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComYuv.h"
#include "TLibCommon/TypeDef.h"

class TComPrediction;
class TComTrQuant;
class TDecEntropy;

class TDecCu {
public:
  TDecCu() = default;
  virtual ~TDecCu();
  TDecCu(const TDecCu&) = delete;
  TDecCu& operator=(const TDecCu&) = delete;

  // The layer's entropy front end, dequantiser and prediction engine (not owned).
  void init(TDecEntropy* entropy, TComTrQuant* trQuant, TComPrediction* prediction);

  // Allocates the per-depth work buffers and work CUs for g_uiMaxCUWidth, g_uiMaxCUHeight
  // and g_uiMaxCUDepth, and rebuilds the z-scan, raster and sample-position tables.
  void create();
  // Frees every per-depth buffer and work CU.
  void destroy();
  bool isCreated() const { return !m_workCus.empty(); }

  // Set by slice decoding at every CTU start when the PPS enables cu_qp_delta.
  void setQpPending(bool pending) { m_qpPending = pending; }
  bool getQpPending() const { return m_qpPending; }

  // Decodes the coding quadtree node at absPartIdx (z-scan index in the CTU) and depth;
  // isLast becomes true at the end of the slice segment.
  void xDecodeCodingQuadtree(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth, bool& isLast);

  // Rebuilds the z-scan, raster and sample-position tables for CTUs of width x height
  // with `depth` quadtree levels down to the minimum unit.
  static void buildPartitionTables(uint32_t width, uint32_t height, uint32_t depth);

  // Prediction of a CU view with depth-based block partitioning (coded as SIZE_2NxN or
  // SIZE_Nx2N with dbbp_flag) into prediction: the motion of both prediction units, the
  // whole CU predicted with each (the second into second, a buffer of the CU's size),
  // merged by the segmentation mask of the virtual depth block. The motion left in the
  // CU is the coded one.
  void xPredictDbbp(TComDataCU* cu, TComYuv* prediction, TComYuv* second);

private:
  // Leaf coding unit: syntax, QP, slice-segment end, reconstruction.
  void xDecodeCu(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth, bool& isLast);
  void xFinishDecodeCu(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth, bool& isLast);
  bool xDecodeSliceSegmentEnd(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth);
  // QP of the node's partitions in the current slice segment.
  void xSetNodeQp(TComDataCU* ctu, int qp, uint32_t absPartIdx, uint32_t depth);

  void xReconstructCu(TComDataCU* ctu, uint32_t absPartIdx, uint32_t depth);
  void xReconstructIntraCu(TComDataCU* cu, uint32_t depth);
  void xReconstructIntraLumaQt(TComDataCU* cu, uint32_t depth, uint32_t trDepth, uint32_t absPartIdx);
  void xReconstructIntraChromaQt(TComDataCU* cu, uint32_t depth, uint32_t trDepth, uint32_t absPartIdx);
  void xReconstructIntraLumaTu(TComDataCU* cu, uint32_t depth, uint32_t trDepth, uint32_t absPartIdx);
  void xReconstructIntraChromaTu(TComDataCU* cu, uint32_t depth, uint32_t trDepth, uint32_t absPartIdx);
  void xReconstructPcm(TComDataCU* cu, uint32_t depth);
  void xReconstructDepthIntraSkip(TComDataCU* cu, uint32_t depth);
  void xReconstructIntraSdc(TComDataCU* cu, uint32_t depth);
  // Prediction and residual of an inter CU into reco (its buffer, or a view of the picture).
  void xReconstructInterCu(TComDataCU* cu, uint32_t depth, TComYuv* reco);
  // Residual of an inter CU: the transform trees of luma, Cb and Cr into the residual buffer.
  void xDecodeInterResidual(TComDataCU* cu, uint32_t depth);
  // The one entry of motion-compensated prediction (inter CUs, DBBP, inter SDC).
  void xPredictInter(TComDataCU* cu, TComYuv* prediction);
  // Copies the reconstruction of a bypass-coded CU into its saved sample buffers.
  void xSaveLosslessSamples(TComDataCU* cu, uint32_t depth);

  uint32_t m_depthCount = 0;
  std::vector<std::unique_ptr<TComYuv>> m_residualBuffers;
  std::vector<std::unique_ptr<TComYuv>> m_reconBuffers;
  std::vector<std::unique_ptr<TComYuv>> m_dbbpBuffers;
  std::vector<std::unique_ptr<TComDataCU>> m_workCus;
  // Inter CUs without the tools that work on a buffer of their own (depth-based block
  // partitioning, segment-wise DC coding, lossless coding) are reconstructed in place in
  // the picture through this view.
  TComYuv m_pictureView;

  TComTrQuant* m_trQuant = nullptr;
  TComPrediction* m_predictor = nullptr;
  TDecEntropy* m_entropy = nullptr;
  bool m_qpPending = false;
};
