// coding_quadtree() and coding_unit() of one CTU (H.265 7.3.8.4 and 7.3.8.5 with the
// 3D-HEVC additions): split_cu_flag and part_mode, both predicted from the texture CU tree
// in depth slices, cu_transquant_bypass_flag, cu_skip_flag, the depth intra skip flag,
// pred_mode_flag, dbbp_flag, sdc_flag, the prediction syntax, the DC offsets of depth CUs,
// rqt_root_cbf and the transform tree. Every decision is taken at random and recorded in
// the picture model, which later CUs take their contexts from.
#pragma once

#include "CodingUnit.h"
#include "InterPuWriter.h"
#include "IntraModeWriter.h"
#include "TransformTreeWriter.h"

class CodingTreeWriter {
public:
  explicit CodingTreeWriter(WriterContext& c);

  void writeCtu(int ctuX, int ctuY) { quadtree(ctuX, ctuY, m_c.params.log2Ctb); }

private:
  void quadtree(int x0, int y0, int log2);
  bool split(int x0, int y0, int log2);
  void codingUnit(int x0, int y0, int log2);
  void skippedCu(CodingUnit& cu);
  bool depthIntraSkip(CodingUnit& cu);
  int textureGuide(const CodingUnit& cu) const;
  bool probeCandidate(const CodingUnit& cu) const;
  void decidePartMode(CodingUnit& cu, int guide);
  void writePartMode(const CodingUnit& cu, int guide);
  void writeDbbpAndSdc(CodingUnit& cu);
  void intraCu(CodingUnit& cu);
  void interCu(CodingUnit& cu);
  void decideSdcOffsets(CodingUnit& cu);
  void transformTree(CodingUnit& cu);
  void record(const CodingUnit& cu);

  WriterContext& m_c;
  IntraModeWriter m_intra;
  InterPuWriter m_inter;
  TransformTreeWriter m_transform;
  bool m_qpDeltaCoded = false;
};
