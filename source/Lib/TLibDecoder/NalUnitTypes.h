// NAL unit types of coded slices grouped as the decoding process tells them apart.
#pragma once

#include "TLibCommon/TypeDef.h"

inline bool isIrapNalType(int t) {
  return t >= NAL_UNIT_CODED_SLICE_BLA_W_LP && t <= NAL_UNIT_RESERVED_IRAP_VCL23;
}
inline bool isBlaNalType(int t) {
  return t >= NAL_UNIT_CODED_SLICE_BLA_W_LP && t <= NAL_UNIT_CODED_SLICE_BLA_N_LP;
}
inline bool isIdrNalType(int t) {
  return t == NAL_UNIT_CODED_SLICE_IDR_W_RADL || t == NAL_UNIT_CODED_SLICE_IDR_N_LP;
}
inline bool isRaslNalType(int t) {
  return t == NAL_UNIT_CODED_SLICE_RASL_N || t == NAL_UNIT_CODED_SLICE_RASL_R;
}
