// Motion of the prediction units of an inter CU from its parsed syntax: the merge
// candidate at merge_idx (with the shared list of small CUs under a parallel merge
// level and the bi-prediction restriction of 8x4 and 4x8 units), or the AMVP predictor
// at mvp_lX_flag plus the decoded difference. Runs PU by PU, so that a later PU sees
// the motion of the earlier ones.
#pragma once

#include <cstdint>

class TComDataCU;
class TComMvField;
class TComPrediction;

class TDecInterMotion {
public:
  TDecInterMotion() = delete;

  // cu: a view of one CU (partition 0 its first partition).
  static void deriveCuMotion(TComDataCU* cu, TComPrediction* prediction);

private:
  // Writes the motion of every sub-PU of the PU at partIdx (the slice's sub-PU grid).
  static void xSetSubPuMotion(TComDataCU* cu, uint32_t partIdx, int width, int height, const TComMvField* subPuFields,
                              const uint8_t* subPuDirs);
};
