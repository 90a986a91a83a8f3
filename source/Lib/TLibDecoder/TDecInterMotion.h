// Motion of the prediction units of an inter CU from its parsed syntax: the merge
// candidate at merge_idx (with the shared list of small CUs under a parallel merge
// level and the bi-prediction restriction of 8x4 and 4x8 units), or the AMVP predictor
// at mvp_lX_flag plus the decoded difference. Runs PU by PU, so that a later PU sees
// the motion of the earlier ones.
#pragma once

#include <cstdint>

class TComDataCU;
class TComPrediction;

class TDecInterMotion {
public:
  TDecInterMotion() = delete;

  // cu: a view of one CU (partition 0 its first partition).
  static void deriveCuMotion(TComDataCU* cu, TComPrediction* prediction);
};
