// slice_segment_header() of a first (and only) slice segment of a picture, H.265 7.3.6.1
// with the multi-layer (F.7.3.6.1) and 3D (I.7.3.6.1) additions, up to byte_alignment().
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ParamSetWriter.h"
#include "StreamTypes.h"
#include "TestBitWriter.h"

struct SliceHeaderDesc {
  int nalType = 1;
  int ppsId = 0;
  SliceKind type = SLICE_I;
  bool pocLsbPresent = true;
  int pocLsb = 0;
  bool idr = false;
  int numSpsRps = 0;
  int spsRpsIdx = -1;  // -1: explicit set in the header
  Rps rps;
  bool sliceTmvp = false;
  bool interLayerPredPresent = false;
  bool interLayerPred = false;
  bool saoLuma = false, saoChroma = false;
  int numRefIdx[2] = {0, 0};
  int numPicTotalCurr = 0;
  std::vector<int> listEntry[2];  // list modification entries, empty: none
  bool mvdL1Zero = false;
  bool cabacInitFlag = false;
  bool colFromL0 = true;
  int colRefIdx = 0;
  bool icPresent = false, icEnabled = false, icDisabledMergeZero = false;
  int qpDelta = 0;
  bool deblockOverride = false, deblockDisabled = false;
  int betaOffsetDiv2 = 0, tcOffsetDiv2 = 0;
  bool ppsDeblockDisabled = false;
  std::vector<std::array<int, 4>> cameraParams;  // per lower view: scale, off, inv scale + scale, inv off + off
};

class SliceHeaderWriter {
public:
  // Header bits (with byte_alignment()) of the slice.
  static TestBitWriter write(const SliceHeaderDesc& s, const CodingParams& p);

private:
  static void referenceSyntax(TestBitWriter& w, const SliceHeaderDesc& s, const CodingParams& p);
  static void listModification(TestBitWriter& w, const SliceHeaderDesc& s, const CodingParams& p);
  static void filterSyntax(TestBitWriter& w, const SliceHeaderDesc& s, const CodingParams& p);
};
