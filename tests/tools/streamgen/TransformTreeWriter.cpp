/*
 * Codes a randomly chosen transform tree for one coding unit. write() clears m_anyResidual and
 * starts the recursion in node(), which codes the split flag, then the chroma flags, and either
 * visits four children in z-order or hands a leaf to unit(). There the luma flag, a QP delta if
 * one is still due, and the residual blocks follow in that order. qpDeltaCoded travels by
 * reference, so one leaf's delta suppresses those of later leaves.
 */
#include "TransformTreeWriter.h"

#include <cstdlib>

namespace {

// The direction of a luma mode for scan selection: depth intra modes count as DC.
int scanDirection(int mode) {
  return mode >= 37 ? 1 : mode;
}

}  // namespace

bool TransformTreeWriter::write(const CuTransformInfo& cu, bool& qpDeltaCoded) {
  m_anyResidual = false;
  node(cu, Node{cu.x0, cu.y0, cu.x0, cu.y0, cu.log2, 0, 0, false, false}, qpDeltaCoded);
  return m_anyResidual;
}

bool TransformTreeWriter::splitFlag(const CuTransformInfo& cu, const Node& n) {
  const bool intraSplit = cu.intra && cu.part == PART_NxN;
  // The forced first split of an NxN intra CU does not use up the configured depth: with
  // maxTrDepthIntra 0 the limit is 1, so the four depth-1 nodes exist but code no further split
  // flag.
  const int maxTrafoDepth = cu.intra ? m_params.maxTrDepthIntra + (intraSplit ? 1 : 0) : m_params.maxTrDepthInter;
  const bool interSplit = m_params.maxTrDepthInter == 0 && !cu.intra && cu.part != PART_2Nx2N && n.trDepth == 0;
  if (n.log2 <= m_params.log2MaxTb && n.log2 > m_params.log2MinTb && n.trDepth < maxTrafoDepth &&
      !(intraSplit && n.trDepth == 0)) {
    // A wedgelet PU keeps its pattern index's block size: the decoder predicts each
    // transform block from the list of the block's own size.
    const bool wedgelet = cu.intra && cu.lumaModes[puIndex(cu, n.x0, n.y0)] == 37 && !m_params.splitWedgeletTbs;
    const bool split = !wedgelet && m_rng.chance(40);
    m_coder.bin(Ctx::SplitTransformFlag, 5 - n.log2, split);
    return split;
  }
  return n.log2 > m_params.log2MaxTb || (intraSplit && n.trDepth == 0) || interSplit;
}

void TransformTreeWriter::node(const CuTransformInfo& cu, const Node& n, bool& qpDeltaCoded) {
  const bool split = splitFlag(cu, n);
  bool cb = n.parentCb, cr = n.parentCr;
  if (n.log2 > 2) {
    // A parent flag of 0 short-circuits to 0, skipping the random draw as well as the bin. At 4x4
    // this block is not entered and the parent's flags pass through.
    cb = (n.trDepth == 0 || n.parentCb) && m_rng.chance(m_residualPercent);
    cr = (n.trDepth == 0 || n.parentCr) && m_rng.chance(m_residualPercent);
    if (n.trDepth == 0 || n.parentCb) m_coder.bin(Ctx::Cbf, 4 + n.trDepth, cb);
    if (n.trDepth == 0 || n.parentCr) m_coder.bin(Ctx::Cbf, 4 + n.trDepth, cr);
  }
  if (!split) {
    unit(cu, n, cb, cr, qpDeltaCoded);
    return;
  }
  const int half = 1 << (n.log2 - 1);
  for (int k = 0; k < 4; k++) {
    const Node child{n.x0 + (k & 1) * half, n.y0 + (k >> 1) * half, n.x0, n.y0, n.log2 - 1, n.trDepth + 1, k, cb, cr};
    node(cu, child, qpDeltaCoded);
  }
}

void TransformTreeWriter::unit(const CuTransformInfo& cu, const Node& n, bool cb, bool cr, bool& qpDeltaCoded) {
  bool luma;
  if (cu.intra || n.trDepth != 0 || cb || cr) {
    luma = m_rng.chance(m_residualPercent + 10);
    m_coder.bin(Ctx::Cbf, n.trDepth == 0 ? 1 : 0, luma);
  } else {
    luma = true;  // inferred
  }
  // For 4x4 luma blocks the chroma flags are those of the parent 8x8 node.
  if (luma || cb || cr) {
    // The delta precedes the residuals. A 4x4 leaf can code it for its parent's chroma flags
    // alone, although that chroma is written later.
    if (m_params.cuQpDelta && !qpDeltaCoded) {
      cuQpDelta();
      qpDeltaCoded = true;
    }
  }
  if (luma) residual(cu, n.x0, n.y0, n.log2, 0);
  if (n.log2 > 2) {
    if (cb) residual(cu, n.x0, n.y0, n.log2 - 1, 1);
    if (cr) residual(cu, n.x0, n.y0, n.log2 - 1, 2);
  } else if (n.blkIdx == 3) {
    // Four 4x4 luma blocks share one 4x4 block per chroma component, written after the last of
    // them at the parent's origin.
    if (cb) residual(cu, n.xBase, n.yBase, 2, 1);
    if (cr) residual(cu, n.xBase, n.yBase, 2, 2);
  }
}

void TransformTreeWriter::cuQpDelta() {
  const int delta = m_rng.chance(30) ? 0 : m_rng.range(-6, 6);
  const int absVal = std::abs(delta);
  // The prefix is unary, cut off at 5. A delta of -6 gives five 1 bins with no closing 0, then the
  // suffix value 1 and the sign bin 1.
  const int prefix = absVal < 5 ? absVal : 5;
  for (int k = 0; k < prefix; k++) m_coder.bin(Ctx::CuQpDeltaAbs, k == 0 ? 0 : 1, 1);
  if (prefix < 5) m_coder.bin(Ctx::CuQpDeltaAbs, prefix == 0 ? 0 : 1, 0);
  if (prefix == 5) m_coder.expGolombBypass(static_cast<uint32_t>(absVal - 5), 0);
  if (absVal > 0) m_coder.bypass(delta < 0 ? 1 : 0);
}

int TransformTreeWriter::puIndex(const CuTransformInfo& cu, int x, int y) {
  const int half = 1 << (cu.log2 - 1);
  return cu.part == PART_NxN ? ((x - cu.x0) >= half ? 1 : 0) + ((y - cu.y0) >= half ? 2 : 0) : 0;
}

int TransformTreeWriter::scanIdx(const CuTransformInfo& cu, int x, int y, int log2, int cIdx) const {
  if (!cu.intra || !(log2 == 2 || (log2 == 3 && cIdx == 0))) return 0;
  int mode;
  const int pu = puIndex(cu, x, y);
  if (cIdx == 0) {
    mode = scanDirection(cu.lumaModes[pu]);
  } else {
    mode = cu.chromaMode == 36 ? scanDirection(cu.lumaModes[0]) : cu.chromaMode;
  }
  // Near-horizontal modes scan vertically (2) and near-vertical ones horizontally (1). DC, mode 1,
  // falls through to the diagonal scan.
  if (mode >= 6 && mode <= 14) return 2;
  if (mode >= 22 && mode <= 30) return 1;
  return 0;
}

void TransformTreeWriter::residual(const CuTransformInfo& cu, int x, int y, int log2, int cIdx) {
  m_anyResidual = true;
  ResidualBlock b;
  b.log2Size = log2;
  b.cIdx = cIdx;
  b.scanIdx = scanIdx(cu, x, y, log2, cIdx);
  b.signHiding = m_params.signHiding && !cu.bypass;
  if (m_params.transformSkip && !cu.bypass && log2 == 2) b.transformSkip = m_rng.chance(30) ? 1 : 0;
  b.coeff = ResidualWriter::randomCoefficients(m_rng, log2, log2 > 3 ? 8 : 25);
  m_residual.write(b);
}
