// sao() syntax of one CTU (H.265 7.3.8.3), part of the CABAC slice-data parser.
#include "TLibCommon/TComSaoParams.h"
#include "TLibDecoder/TDecSbac.h"

// Starts from a reset record, so a component that is not enabled or switched off keeps its reset
// offsets. A merge writes only the direction into the components and ends the parse; no
// neighbour's offsets are copied here. Otherwise components are read in order, because Cr takes
// its type and edge class from the finished Cb entry.
void TDecSbac::parseSaoCtbParams(SaoCtuParams& params, const bool enabled[3], bool leftMergeAllowed,
                                 bool upMergeAllowed, const int offsetBound[3]) {
  params.reset();
  bool mergeLeft = false;
  bool mergeUp = false;
  if (leftMergeAllowed) mergeLeft = xDecodeBin(m_ctxSaoMergeFlag.get(0)) != 0;
  if (upMergeAllowed && !mergeLeft) mergeUp = xDecodeBin(m_ctxSaoMergeFlag.get(0)) != 0;
  if (mergeLeft || mergeUp) {
    for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
      params[c].modeIdc = SAO_MODE_MERGE;
      params[c].typeIdc = mergeLeft ? SAO_MERGE_LEFT : SAO_MERGE_ABOVE;
    }
    return;
  }

  for (int c = 0; c < NUM_SAO_COMPONENTS; c++) {
    SaoComponentParams& p = params[c];
    if (!enabled[c]) continue;  // stays off
    if (c == SAO_CR) {
      // Cr shares the type and the edge class of Cb.
      p.modeIdc = params[SAO_CB].modeIdc;
      p.typeIdc = params[SAO_CB].typeIdc;
    } else if (xDecodeBin(m_ctxSaoTypeIdx.get(0)) == 0) {
      p.modeIdc = SAO_MODE_OFF;
    } else {
      p.modeIdc = SAO_MODE_NEW;
      p.typeIdc = xDecodeBypassBin() == 0 ? SAO_TYPE_BO : SAO_TYPE_START_EO;
    }
    if (p.modeIdc != SAO_MODE_NEW) continue;

    int offsets[MAX_NUM_SAO_OFFSETS];
    const int cMax = offsetBound[c];
    for (int& o : offsets) {
      // Truncated unary: with cMax 7, bins 1110 give 3, and seven ones give 7 with no closing zero
      // bin to read.
      int v = 0;
      while (v < cMax && xDecodeBypassBin() != 0) v++;
      o = v;
    }
    if (p.typeIdc == SAO_TYPE_BO) {
      for (int& o : offsets) {
        // A zero offset has no sign bin, so reading one would shift every later bin.
        if (o != 0 && xDecodeBypassBin() != 0) o = -o;
      }
      int band = 0;
      for (int i = 0; i < NUM_SAO_BO_CLASSES_LOG2; i++) band = (band << 1) | static_cast<int>(xDecodeBypassBin());
      p.bandPosition = band;
      // The bands wrap around: with 32 classes, band position 30 fills classes 30, 31, 0 and 1.
      for (int k = 0; k < MAX_NUM_SAO_OFFSETS; k++) p.offsets[(band + k) % NUM_SAO_BO_CLASSES] = offsets[k];
    } else {
      if (c != SAO_CR) {
        int eoClass = static_cast<int>(xDecodeBypassBin()) << 1;
        eoClass |= static_cast<int>(xDecodeBypassBin());
        p.typeIdc = SAO_TYPE_START_EO + eoClass;
      } else {
        p.typeIdc = params[SAO_CB].typeIdc;
      }
      // Edge offsets carry no sign bins; the sign follows from the class, positive for valleys and
      // negative for peaks.
      p.offsets[SAO_CLASS_EO_FULL_VALLEY] = offsets[0];
      p.offsets[SAO_CLASS_EO_HALF_VALLEY] = offsets[1];
      p.offsets[SAO_CLASS_EO_PLAIN] = 0;
      p.offsets[SAO_CLASS_EO_HALF_PEAK] = -offsets[2];
      p.offsets[SAO_CLASS_EO_FULL_PEAK] = -offsets[3];
    }
  }
}
