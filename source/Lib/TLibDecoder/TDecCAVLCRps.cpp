// Reference picture sets in the headers: st_ref_pic_set() (H.265 7.3.7) of the SPS and
// the slice header, and the slice's set with its long-term pictures (7.3.6.1, 8.3.2).
#include <cstdint>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComRPSList.h"
#include "TLibCommon/TComReferencePictureSet.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibDecoder/TDecCAVLC.h"

// Decodes the short-term reference picture sets of the SPS and the slice header, and builds the
// complete set of a slice. A set is coded either directly, as POC distances, or as a change to an
// earlier set of the SPS. For a slice, xParseSliceRps picks or parses the short-term part first,
// and xParseLongTermRefPics then appends to it. Both use one index layout: negative distances
// first, then positive ones, then long-term pictures. The picture counts must therefore be right
// before anything is appended.
void TDecCavlc::parseShortTermRefPicSet(const TComSPS* pcSPS, TComReferencePictureSet* rps, int idx) {
  uint32_t code;
  uint32_t interRPSPred = 0;
  // Set 0 has no earlier set to be predicted from, so the flag is not coded for it and stays 0.
  if (idx > 0) readFlag(interRPSPred);
  rps->setInterRPSPrediction(interRPSPred == 1);

  if (interRPSPred) {
    xParseInterRpsPrediction(pcSPS, rps, idx);
  } else {
    readUe(code);
    ALWAYS_ASSERT_MSG(code <= static_cast<uint32_t>(MAX_NUM_REF_PICS), "num_negative_pics = %u exceeds %d", code,
                      MAX_NUM_REF_PICS);
    const int numNeg = static_cast<int>(code);
    readUe(code);
    // The first check keeps MAX_NUM_REF_PICS - numNeg from going negative, which would become a
    // huge limit after the unsigned cast.
    ALWAYS_ASSERT_MSG(code <= static_cast<uint32_t>(MAX_NUM_REF_PICS - numNeg),
                      "num_negative_pics + num_positive_pics = %d + %u exceeds %d", numNeg, code, MAX_NUM_REF_PICS);
    const int numPos = static_cast<int>(code);
    rps->setNumberOfNegativePictures(numNeg);
    rps->setNumberOfPositivePictures(numPos);
    int prev = 0;
    for (int j = 0; j < numNeg; j++) {
      readUe(code);
      ALWAYS_ASSERT_MSG(code <= 32767, "delta_poc_s0_minus1 = %u exceeds 32767", code);
      // Each code is the gap to the previous entry minus 1. Codes 0 and 1 give distances -1 and
      // -3, so the entries run from the nearest preceding picture outwards.
      prev -= static_cast<int>(code) + 1;
      rps->setDeltaPOC(j, prev);
      readFlag(code);
      rps->setUsed(j, code == 1);
    }
    // The positive distances count from the current picture again, not from the last negative
    // entry. Codes 0 and 3 give 1 and 5.
    prev = 0;
    for (int j = numNeg; j < numNeg + numPos; j++) {
      readUe(code);
      ALWAYS_ASSERT_MSG(code <= 32767, "delta_poc_s1_minus1 = %u exceeds 32767", code);
      prev += static_cast<int>(code) + 1;
      rps->setDeltaPOC(j, prev);
      readFlag(code);
      rps->setUsed(j, code == 1);
    }
    rps->setNumberOfPictures(numNeg + numPos);
  }
}

// The inter-RPS-predicted form of st_ref_pic_set(idx): the reference set, delta_rps, and
// used_by_curr_pic_flag and use_delta_flag for each picture of the reference set and for
// the picture that set belongs to.
void TDecCavlc::xParseInterRpsPrediction(const TComSPS* pcSPS, TComReferencePictureSet* rps, int idx) {
  uint32_t code;
  uint32_t bit;
  int deltaIdxMinus1 = 0;
  // Equality holds for a set in the slice header, for which xParseSliceRps passes the number of
  // SPS sets as idx. Only such a set may choose its reference; others use the set just before
  // them. With 5 sets and delta_idx_minus1 = 1, rIdx is 5 - 1 - 1 = 3.
  if (idx == pcSPS->getRPSList()->getNumberOfReferencePictureSets()) {
    readUe(code);
    ALWAYS_ASSERT_MSG(code <= static_cast<uint32_t>(MAX_NUM_SHORT_TERM_RPS), "delta_idx_minus1 = %u", code);
    deltaIdxMinus1 = static_cast<int>(code);
    ALWAYS_ASSERT_TEXT(deltaIdxMinus1 <= idx - 1, "deltaIdxMinus1 <= idx-1");
  }
  const int rIdx = idx - 1 - deltaIdxMinus1;
  ALWAYS_ASSERT_TEXT(rIdx <= idx - 1 && rIdx >= 0, "rIdx <= idx-1 && rIdx >= 0");
  const TComReferencePictureSet* rpsRef = pcSPS->getRPSList()->getReferencePictureSet(rIdx);
  readCode(1, bit);  // delta_rps_sign
  readUe(code);      // abs_delta_rps_minus1
  ALWAYS_ASSERT_MSG(code <= 32767, "abs_delta_rps_minus1 = %u exceeds 32767", code);
  // The sign bit maps 0 to +1 and 1 to -1: sign 1 with code 2 gives -3.
  const int deltaRPS = (1 - 2 * static_cast<int>(bit)) * static_cast<int>(code + 1);
  int k = 0, k0 = 0, k1 = 0;
  const int refCount = rpsRef->getNumberOfPictures();
  ALWAYS_ASSERT_MSG(refCount >= 0 && refCount <= MAX_NUM_REF_PICS, "reference set of %d pictures", refCount);
  // Runs one step beyond the reference set. The extra step stands for the picture that set belongs
  // to, whose own distance is 0, so its entry becomes deltaRPS itself.
  for (int j = 0; j <= refCount; j++) {
    readFlag(bit);  // used_by_curr_pic_flag
    int refIdc = static_cast<int>(bit);
    // refIdc 1 keeps the picture and marks it used by the current picture, 2 keeps it unused, and
    // 0 drops it. The second flag is read only after a 0, since a used picture is kept in any
    // case.
    if (refIdc == 0) {
      readFlag(bit);  // use_delta_flag
      refIdc = static_cast<int>(bit) << 1;
    }
    if (refIdc == 1 || refIdc == 2) {
      const int deltaPOC = deltaRPS + (j < refCount ? rpsRef->getDeltaPOC(j) : 0);
      // Checked per kept picture, because a full reference set offers one candidate more than
      // fits.
      ALWAYS_ASSERT_MSG(k < MAX_NUM_REF_PICS, "inter-predicted reference picture set holds more than %d pictures",
                        MAX_NUM_REF_PICS);
      rps->setDeltaPOC(k, deltaPOC);
      rps->setUsed(k, refIdc == 1);
      if (deltaPOC < 0)
        k0++;
      else
        k1++;
      k++;
    }
    // Recorded for dropped pictures too, so the list has refCount + 1 entries whatever the value
    // of k.
    rps->setRefIdc(j, refIdc);
  }
  rps->setDeltaRIdxMinus1(deltaIdxMinus1);
  rps->setDeltaRPS(deltaRPS);
  rps->setNumRefIdc(refCount + 1);
  rps->setNumberOfPictures(k);
  rps->setNumberOfNegativePictures(k0);
  rps->setNumberOfPositivePictures(k1);
  // Entries were stored in the order of the reference set. Distances -1 and -3 with deltaRPS -2
  // give -3, -5, -2, which is not yet the nearest-first order of the direct form.
  rps->orderDeltaPocs();
}

// The slice's reference picture set: none for an IDR picture; otherwise one of the SPS's
// sets or st_ref_pic_set() in the header, the long-term pictures, and
// slice_temporal_mvp_enabled_flag. A BLA picture reads the set and then discards it.
void TDecCavlc::xParseSliceRps(TComSlice* rpcSlice) {
  uint32_t uiCode;
  const int layerId = rpcSlice->getLayerId();
  const TComSPS* sps = rpcSlice->getSPS();
  // The slice works on its own set. An SPS set is copied into it by value, as the long-term
  // pictures added later must not change the set that other slices refer to.
  TComReferencePictureSet* rps = rpcSlice->getLocalRPS();
  if (rpcSlice->isIDR()) {
    rps->clear();
    rpcSlice->setRPS(rps);
    rpcSlice->setEnableTMVPFlag(false);
    return;
  }
  const int numStRps = sps->getRPSList()->getNumberOfReferencePictureSets();
  readFlag(uiCode);
  if (uiCode) {
    ALWAYS_ASSERT_MSG(numStRps > 0, "short_term_ref_pic_set_sps_flag with no set in the SPS");
    uint32_t idx = 0;
    // Five sets need 3 bits, so codes 5 to 7 are possible and have to be rejected below. A single
    // set needs no bits and idx stays 0.
    const uint32_t numBits = ceilLog2(static_cast<uint32_t>(numStRps));
    if (numBits > 0) readCode(numBits, idx);
    ALWAYS_ASSERT_MSG(idx < static_cast<uint32_t>(numStRps), "short_term_ref_pic_set_idx = %u with %d sets", idx,
                      numStRps);
    *rps = *sps->getRPSList()->getReferencePictureSet(static_cast<int>(idx));
  } else {
    rps->clear();
    parseShortTermRefPicSet(sps, rps, numStRps);
    if (!rps->getInterRPSPrediction()) {
      rps->assertPictureCount(layerId, static_cast<int>(sps->getMaxDecPicBuffering(sps->getMaxTLayers() - 1)) - 1);
    }
  }
  rpcSlice->setRPS(rps);

  if (sps->getLongTermRefsPresent()) xParseLongTermRefPics(rpcSlice, rps);
  if (!rps->getInterRPSPrediction()) {
    rps->assertPictureCount(layerId, static_cast<int>(sps->getMaxDecPicBuffering(sps->getMaxTLayers() - 1)) - 1);
  }
  // The set had to be read in full all the same, because the flag below follows it in the stream.
  if (rpcSlice->isBLA()) {
    rps->clear();
    rpcSlice->setRPS(rps);
  }
  if (sps->getTMVPFlagsPresent()) {
    readFlag(uiCode);
    rpcSlice->setEnableTMVPFlag(uiCode != 0);
  } else {
    rpcSlice->setEnableTMVPFlag(false);
  }
}

// num_long_term_sps, num_long_term_pics and the long-term entries, stored from the end
// of the set backwards with their POCs (H.265 8.3.2, equation 8-5).
void TDecCavlc::xParseLongTermRefPics(TComSlice* rpcSlice, TComReferencePictureSet* rps) {
  uint32_t uiCode;
  const TComSPS* sps = rpcSlice->getSPS();
  const uint32_t bitsForPoc = sps->getBitsForPOC();
  const int maxPocLsb = 1 << bitsForPoc;
  const int poc = rpcSlice->getPOC();
  // First index after the short-term entries, and so the lowest one a long-term picture can take.
  const int offset = rps->getNumberOfNegativePictures() + rps->getNumberOfPositivePictures();
  const uint32_t numLtrpInSps = sps->getNumLongTermRefPicSPS();
  ALWAYS_ASSERT_MSG(numLtrpInSps <= 32, "num_long_term_ref_pics_sps = %u exceeds 32", numLtrpInSps);
  uint32_t numLongTermSps = 0;
  if (numLtrpInSps > 0) {
    readUe(uiCode);
    ALWAYS_ASSERT_MSG(uiCode <= numLtrpInSps, "num_long_term_sps = %u exceeds num_long_term_ref_pics_sps = %u", uiCode,
                      numLtrpInSps);
    numLongTermSps = uiCode;
  }
  readUe(uiCode);
  ALWAYS_ASSERT_MSG(uiCode <= static_cast<uint32_t>(MAX_NUM_REF_PICS), "num_long_term_pics = %u", uiCode);
  const int numLongTerm = static_cast<int>(numLongTermSps + uiCode);
  // Both parts of numLongTerm were bounded above, so this sum cannot overflow.
  ALWAYS_ASSERT_MSG(offset + numLongTerm <= MAX_NUM_REF_PICS,
                    "%d short-term and %d long-term reference pictures exceed %d", offset, numLongTerm,
                    MAX_NUM_REF_PICS);
  rps->setNumberOfLongtermPictures(numLongTerm);
  const uint32_t ltIdxBits = ceilLog2(numLtrpInSps > 0 ? numLtrpInSps : 1);
  int64_t deltaPocMsbCycleLt = 0;
  for (int i = 0; i < numLongTerm; i++) {
    // With 2 short-term and 3 long-term pictures, i = 0, 1, 2 go to indices 4, 3, 2.
    const int j = offset + (numLongTerm - 1 - i);
    int pocLsbLt;
    bool used;
    if (i < static_cast<int>(numLongTermSps)) {
      uint32_t ltIdx = 0;
      if (ltIdxBits > 0) readCode(ltIdxBits, ltIdx);
      ALWAYS_ASSERT_MSG(ltIdx < numLtrpInSps, "lt_idx_sps = %u with %u candidates", ltIdx, numLtrpInSps);
      pocLsbLt = static_cast<int>(sps->getLtRefPicPocLsbSps(static_cast<int>(ltIdx)));
      used = sps->getUsedByCurrPicLtSPSFlag(static_cast<int>(ltIdx));
    } else {
      readCode(bitsForPoc, uiCode);
      pocLsbLt = static_cast<int>(uiCode);
      readFlag(uiCode);
      used = uiCode != 0;
    }
    readFlag(uiCode);
    const bool msbPresent = uiCode != 0;
    if (msbPresent) {
      readUe(uiCode);
      // The cycles are coded as differences within two separate groups, the candidates from the
      // SPS and those coded in the header. The sum restarts at the first entry of each group;
      // codes 1 and 2 inside one group mean cycles 1 and 3.
      if (i == 0 || i == static_cast<int>(numLongTermSps)) {
        deltaPocMsbCycleLt = uiCode;
      } else {
        deltaPocMsbCycleLt += uiCode;
      }
      // Removes the low bits of the current POC, goes back the given number of cycles and adds the
      // coded low bits. With POC 300, maxPocLsb 256, cycle 1 and LSB 10 this is 300 - 256 - 44 +
      // 10 = 10. The sum is done in 64 bits because the cycle product can exceed 32 bits.
      const int64_t pocLt =
          static_cast<int64_t>(poc) - deltaPocMsbCycleLt * maxPocLsb - (poc & (maxPocLsb - 1)) + pocLsbLt;
      const int pocLtCurr = xToInt32(pocLt, "long-term reference POC");
      rps->setPOC(j, pocLtCurr);
      rps->setDeltaPOC(j, xToInt32(static_cast<int64_t>(pocLtCurr) - poc, "long-term delta POC"));
      rps->setCheckLTMSBPresent(j, true);
    } else {
      // Without the MSB part only the low bits of the POC are known. They are stored as they are,
      // and the false flag below marks the entry as such.
      rps->setPOC(j, pocLsbLt);
      rps->setDeltaPOC(j, pocLsbLt - poc);
      rps->setCheckLTMSBPresent(j, false);
      // The second group must not inherit the sum of the first, even when its first entry codes no
      // cycle.
      if (i == static_cast<int>(numLongTermSps)) deltaPocMsbCycleLt = 0;
    }
    rps->setUsed(j, used);
  }
  rps->setNumberOfPictures(offset + numLongTerm);
}
