// Inter prediction syntax of a coding unit: the prediction units (merge_flag, merge_idx,
// inter_pred_idc, ref_idx_lX, mvd_coding, mvp_lX_flag) and the 3D-HEVC CU flags that
// follow them, iv_res_pred_weight_idx and illu_comp_flag. For a 2Nx2N PU without spatial
// merge candidates the merge index is mostly chosen on a known 3D slot (MergeSlotModel).
#pragma once

#include "CodingUnit.h"

class InterPuWriter {
public:
  explicit InterPuWriter(WriterContext& c) : m_c(c) {}

  // The PUs of the CU's part mode with their motion decisions, the ARP weight and IC flag.
  void decide(CodingUnit& cu);
  // Skipped CU: one merged 2Nx2N PU.
  void decideSkip(CodingUnit& cu);
  // Syntax of all PUs, then the ARP weight and the IC flag (a skipped CU has no merge_flag).
  void write(const CodingUnit& cu);

private:
  void decidePu(CodingUnit& cu, PredictionUnit& pu);
  void decideMerge(CodingUnit& cu, PredictionUnit& pu);
  bool probe(const CodingUnit& cu) const;
  void decideArp(CodingUnit& cu);
  bool icCoded(const CodingUnit& cu) const;
  int mvdComponent();
  void writeMergeIdx(int idx);
  void writeAmvp(const CodingUnit& cu, const PredictionUnit& pu);
  void writeMvd(int x, int y);
  void writeArpAndIc(const CodingUnit& cu);
  void countMerge(const CodingUnit& cu, const PredictionUnit& pu);

  WriterContext& m_c;
};
