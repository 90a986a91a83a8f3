// Weighted-prediction parameters of one reference picture and colour component.
#pragma once

struct WPScalingParam {
  // As coded and reconstructed by pred_weight_table().
  bool bPresentFlag = false;
  int uiLog2WeightDenom = 0;
  int iWeight = 1;
  int iOffset = 0;
  // Derived for the weighting process (H.265 8.5.3.3.4.3).
  int w = 0;
  int o = 0;
  int shift = 0;
  int round = 0;
};
