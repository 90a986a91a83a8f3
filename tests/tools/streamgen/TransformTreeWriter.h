// transform_tree() and transform_unit() of H.265 7.3.8.8 to 7.3.8.10 for one coding unit:
// split_transform_flag with its inferred values, cbf_cb / cbf_cr / cbf_luma, cu_qp_delta
// once per quantisation group, and the residual blocks with the scan order of 7.4.9.11.
#pragma once

#include "ResidualWriter.h"
#include "Rng.h"
#include "StreamTypes.h"
#include "SyntaxCoder.h"

// What the transform tree of a CU depends on.
struct CuTransformInfo {
  int x0 = 0, y0 = 0, log2 = 3;
  bool intra = false;
  int part = PART_2Nx2N;
  bool bypass = false;
  int lumaModes[4] = {1, 1, 1, 1};  // per PU (z-order); 37 / 38 depth intra modes
  int chromaMode = 36;              // 36: derived from luma
};

class TransformTreeWriter {
public:
  TransformTreeWriter(SyntaxCoder& coder, const CodingParams& params, Rng& rng, int residualPercent)
      : m_coder(coder), m_params(params), m_rng(rng), m_residual(coder), m_residualPercent(residualPercent) {}

  // The transform tree of the CU; qpDeltaCoded is IsCuQpDeltaCoded of the quantisation group.
  // Returns whether any block carries a residual.
  bool write(const CuTransformInfo& cu, bool& qpDeltaCoded);

private:
  struct Node {
    int x0, y0, xBase, yBase, log2, trDepth, blkIdx;
    bool parentCb, parentCr;
  };
  void node(const CuTransformInfo& cu, const Node& n, bool& qpDeltaCoded);
  bool splitFlag(const CuTransformInfo& cu, const Node& n);
  void unit(const CuTransformInfo& cu, const Node& n, bool cb, bool cr, bool& qpDeltaCoded);
  void cuQpDelta();
  void residual(const CuTransformInfo& cu, int x, int y, int log2, int cIdx);
  int scanIdx(const CuTransformInfo& cu, int x, int y, int log2, int cIdx) const;
  static int puIndex(const CuTransformInfo& cu, int x, int y);

  SyntaxCoder& m_coder;
  const CodingParams& m_params;
  Rng& m_rng;
  ResidualWriter m_residual;
  int m_residualPercent;
  bool m_anyResidual = false;
};
