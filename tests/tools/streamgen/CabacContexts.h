// The context variables of one slice's CABAC encoding: one set per syntax element, each
// initialised from the decoder library's init tables (the H.265 9.3.2.2 values and the
// 3D-HEVC ones) for the slice's initType and QP. Which context a bin takes is decided by
// the syntax writers; this class only holds and initialises the sets.
#pragma once

#include <cstdint>
#include <vector>

#include "TestCabacEncoder.h"

enum class Ctx {
  SplitCuFlag,
  CuSkipFlag,
  SkipIntraFlag,
  SkipIntraMode,
  MergeFlag,
  MergeIdx,
  ArpWeight,
  IcFlag,
  PartMode,
  PredModeFlag,
  PrevIntraLumaPred,
  IntraChromaPredMode,
  CuQpDeltaAbs,
  InterPredIdc,
  RefIdx,
  Mvd,  // 0: abs_mvd_greater0_flag, 1: abs_mvd_greater1_flag
  Cbf,  // 0..1 cbf_luma, 4..7 cbf_cb / cbf_cr
  SplitTransformFlag,
  RqtRootCbf,
  CodedSubBlockFlag,  // 0..1 luma, 2..3 chroma
  SigCoeffFlag,       // 0..26 luma, 27..41 chroma
  LastXPrefix,        // 0..14 luma, 15..17 chroma
  LastYPrefix,
  Greater1Flag,  // 0..15 luma, 16..23 chroma
  Greater2Flag,  // 0..3 luma, 4..5 chroma
  MvpFlag,
  SaoMergeFlag,
  SaoTypeIdx,
  TransformSkipFlag,  // 0 luma, 1 chroma
  CuTransquantBypassFlag,
  DepthIntraMode,  // contour versus wedgelet
  DepthDcFlag,
  DepthDcAbs,
  NotDepthIntraFlag,
  SdcFlag,
  DbbpFlag,
  Count
};

class CabacContexts {
public:
  CabacContexts();
  // initType 0 (I), 1 or 2 (H.265 9.3.2.2), slice QP.
  void init(int initType, int sliceQp);
  cabac_test::TestContext& at(Ctx set, int idx);

private:
  std::vector<cabac_test::TestContext> m_sets[static_cast<int>(Ctx::Count)];
};
