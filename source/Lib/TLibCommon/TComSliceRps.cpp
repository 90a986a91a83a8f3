// TComSlice: reference picture sets against the pictures of the layer (H.265 8.3.2):
// marking, the checks of leading pictures and of references across a CRA picture, and
// the search for lost reference pictures.
#include <cstdio>

#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"

namespace {

// POC of a picture in the marking processes: that of its first slice.
int picPoc(const TComPic* pic) {
  return pic->getSlice(0)->getPOC();
}

// The flag is read from slice 0 alone, the same slice on which markPicturesByRps clears it, so the
// two stay in step.
bool isReferencedPic(const TComPic* pic) {
  return pic->getSlice(0)->isReferenced();
}

bool isRasl(int t) {
  return t == NAL_UNIT_CODED_SLICE_RASL_N || t == NAL_UNIT_CODED_SLICE_RASL_R;
}
bool isRadl(int t) {
  return t == NAL_UNIT_CODED_SLICE_RADL_N || t == NAL_UNIT_CODED_SLICE_RADL_R;
}
// The range runs on through the reserved IRAP types, so it is wider than the tests elsewhere in
// these methods that stop at CRA.
bool isIrapType(int t) {
  return t >= NAL_UNIT_CODED_SLICE_BLA_W_LP && t <= NAL_UNIT_RESERVED_IRAP_VCL23;
}

}  // namespace

// POC LSBs repeat with this period: 8 bits give 256, and callers subtract 1 to get the mask 255.
int TComSlice::maxPocLsb() const {
  ALWAYS_ASSERT(m_sps != nullptr);
  return 1 << m_sps->getBitsForPOC();
}

// Returns the first referenced picture, other than one with the current POC, that matches poc.
// Without MSBs only the low bits are compared: with 8 LSB bits, poc 4 also finds picture 260, as
// 260 & 255 is 4.
TComPic* TComSlice::xGetLongTermRefPic(const TComPicList& picList, int poc, bool pocHasMsb) const {
  const int pocMask = maxPocLsb() - 1;
  for (TComPic* pic : picList) {
    if (!pic || !isReferencedPic(pic)) continue;
    const int p = picPoc(pic);
    if (p == m_poc) continue;
    if (pocHasMsb ? (p == poc) : ((p & pocMask) == (poc & pocMask))) return pic;
  }
  // With no match the first list entry stands in, so a non-null result does not prove that the
  // picture was found. An empty list gives null.
  return picList.empty() ? nullptr : picList.front();
}

// pocCRA and associatedIRAPType are carried by the caller from picture to picture: they are read
// here as the state left by earlier pictures and then updated if this one is an IRAP picture.
void TComSlice::checkRpsAgainstCra(const TComReferencePictureSet* pReferencePictureSet, int& pocCRA,
                                   int& associatedIRAPType, const TComPicList& rcListPic) const {
  ALWAYS_ASSERT(pReferencePictureSet != nullptr);
  const int numShortTerm =
      pReferencePictureSet->getNumberOfNegativePictures() + pReferencePictureSet->getNumberOfPositivePictures();
  const int numPics = pReferencePictureSet->getNumberOfPictures();
  // -1 means that no IRAP picture has been recorded yet. Pictures at or before the recorded POC
  // are exempt, since leading pictures may refer to pictures that precede it.
  if (pocCRA != -1 && pocCRA < getPOC()) {
    for (int i = 0; i < numShortTerm; i++) {
      // With pocCRA 32 and a current POC of 40, a delta of -8 gives 32 and passes, while -16 gives
      // 24 and stops.
      ALWAYS_ASSERT_TEXT(getPOC() + pReferencePictureSet->getDeltaPOC(i) >= pocCRA,
                         "getPOC()+pReferencePictureSet->getDeltaPOC(i) >= pocCRA");
    }
    // Long-term entries follow the short-term ones in the set. Those without MSBs give only POC
    // LSBs, so the full POC has to come from a picture in the list.
    for (int i = numShortTerm; i < numPics; i++) {
      if (!pReferencePictureSet->getCheckLTMSBPresent(i)) {
        const TComPic* ltPic = xGetLongTermRefPic(rcListPic, pReferencePictureSet->getPOC(i), false);
        ALWAYS_ASSERT_MSG(ltPic != nullptr, "long-term reference picture of POC LSB %d with an empty picture list",
                          pReferencePictureSet->getPOC(i));
        ALWAYS_ASSERT(xGetLongTermRefPic(rcListPic, pReferencePictureSet->getPOC(i), false)->getPOC() >= pocCRA);
      } else {
        ALWAYS_ASSERT(pReferencePictureSet->getPOC(i) >= pocCRA);
      }
    }
  }
  // The update comes after the checks, so an IRAP picture is itself tested against the previous
  // one. BLA and IDR pictures are recorded too, not just CRA.
  if (m_nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && m_nalUnitType <= NAL_UNIT_CODED_SLICE_CRA) {
    pocCRA = getPOC();
    associatedIRAPType = m_nalUnitType;
  }
}

// Applies the set to each picture still marked as referenced: it is kept as short-term, kept or
// turned into long-term, or released. Pictures already released are skipped, so marking cannot
// bring one back. The method is const for the slice, yet it changes the pictures.
void TComSlice::markPicturesByRps(const TComPicList& picList, const TComReferencePictureSet* rps) const {
  ALWAYS_ASSERT(rps != nullptr);
  checkLeadingPictures(picList);

  const int numShortTerm = rps->getNumberOfNegativePictures() + rps->getNumberOfPositivePictures();
  const int numPics = rps->getNumberOfPictures();
  ALWAYS_ASSERT(numShortTerm >= 0 && numPics >= numShortTerm && numPics <= MAX_NUM_REF_PICS);

  for (TComPic* rpcPic : picList) {
    if (!rpcPic || !isReferencedPic(rpcPic)) continue;
    const int poc = picPoc(rpcPic);
    // The LSB mask follows the picture's own SPS where it has one, and this slice's SPS otherwise.
    const TComSPS* picSps = rpcPic->getSlice(0)->getSPS() ? rpcPic->getSlice(0)->getSPS() : m_sps;
    ALWAYS_ASSERT(picSps != nullptr);
    const int pocMask = (1 << picSps->getBitsForPOC()) - 1;

    bool isReference = false;
    bool shortTermMatch = false;
    for (int i = 0; i < numShortTerm; i++) {
      // A long-term picture cannot return to short-term, so only pictures not yet long-term are
      // compared. At current POC 16, a delta of -4 keeps picture 12.
      if (!rpcPic->getIsLongTerm() && poc == m_poc + rps->getDeltaPOC(i)) {
        isReference = true;
        shortTermMatch = true;
        rpcPic->setUsedByCurr(rps->getUsed(i));
        rpcPic->setIsLongTerm(false);
      }
    }
    for (int i = numShortTerm; i < numPics; i++) {
      const bool match =
          rps->getCheckLTMSBPresent(i) ? (poc == rps->getPOC(i)) : ((poc & pocMask) == (rps->getPOC(i) & pocMask));
      // A picture that the set lists as a long-term reference is one, also when it was a
      // short-term reference until now (H.265 8.3.2).
      if (match && (rpcPic->getIsLongTerm() || !shortTermMatch)) {
        isReference = true;
        rpcPic->setIsLongTerm(true);
        rpcPic->setUsedByCurr(rps->getUsed(i));
      }
    }
    // A picture kept by the set must not have been sent as discardable.
    if (isReference) {
      ALWAYS_ASSERT(rpcPic->getSlice(0)->getDiscardableFlag() == 0);
    } else if (poc != m_poc) {
      rpcPic->getSlice(0)->setReferenced(false);
      rpcPic->setUsedByCurr(false);
      rpcPic->setIsLongTerm(false);
    }

    // The flag is read again because the release above may have just cleared it; the
    // temporal-layer rules apply only to pictures that remain.
    if (rpcPic->getSlice(0)->isReferenced()) {
      ALWAYS_ASSERT_TEXT(rpcPic->getSlice(0)->isReferenced() == 0 || rpcPic->getUsedByCurr() == 0 ||
                             rpcPic->getTLayer() <= this->getTLayer(),
                         "rpcPic->getSlice( 0 "
                         ")->isReferenced()==0||rpcPic->getUsedByCurr()==0||rpcPic->getTLayer()<=this->getTLayer()");
      // A TSA picture needs a strictly lower temporal layer, even for kept pictures that it does
      // not use itself.
      if (m_nalUnitType == NAL_UNIT_CODED_SLICE_TSA_N || m_nalUnitType == NAL_UNIT_CODED_SLICE_TSA_R) {
        ALWAYS_ASSERT_TEXT(rpcPic->getSlice(0)->isReferenced() == 0 || rpcPic->getTLayer() < this->getTLayer(),
                           "rpcPic->getSlice( 0 )->isReferenced()==0||rpcPic->getTLayer()<this->getTLayer()");
      }
      // Within the same temporal layer, a picture used for reference must not be flagged as a
      // non-reference picture of that layer.
      if (poc != m_poc && rpcPic->getTLayer() == m_tLayer && rpcPic->getUsedByCurr()) {
        ALWAYS_ASSERT_TEXT(rpcPic->getSlice(0)->isReferenced() == 0 || rpcPic->getUsedByCurr() == 0 ||
                               rpcPic->getSlice(0)->getTemporalLayerNonReferenceFlag() == false,
                           "rpcPic->getSlice( 0 )->isReferenced()==0||rpcPic->getUsedByCurr()==0||rpcPic->getSlice( 0 "
                           ")->getTemporalLayerNonReferenceFlag()==false");
      }
    }
  }
}

// Stops on a picture whose type contradicts its place around the associated IRAP picture, then
// compares it with the pictures in the list. It changes nothing; markPicturesByRps runs it first,
// before any picture is released.
void TComSlice::checkLeadingPictures(const TComPicList& picList) const {
  const int nalUnitType = m_nalUnitType;
  // Nothing to check before the layer's first IRAP picture.
  if (m_associatedIRAPType == NAL_UNIT_INVALID) return;

  // With the IRAP picture at POC 32, a non-IRAP picture at 28 must be RASL or RADL, and one at 36
  // must be neither.
  if (!isIrapType(nalUnitType) && m_poc < m_associatedIRAPPOC) {
    ALWAYS_ASSERT(nalUnitType == NAL_UNIT_CODED_SLICE_RASL_N || nalUnitType == NAL_UNIT_CODED_SLICE_RASL_R ||
                  nalUnitType == NAL_UNIT_CODED_SLICE_RADL_N || nalUnitType == NAL_UNIT_CODED_SLICE_RADL_R);
  } else if (m_poc > m_associatedIRAPPOC) {
    ALWAYS_ASSERT(nalUnitType != NAL_UNIT_CODED_SLICE_RASL_N && nalUnitType != NAL_UNIT_CODED_SLICE_RASL_R &&
                  nalUnitType != NAL_UNIT_CODED_SLICE_RADL_N && nalUnitType != NAL_UNIT_CODED_SLICE_RADL_R);
  }

  // RASL pictures may refer to pictures before the IRAP picture, so they cannot belong to an IDR
  // picture or to the BLA types that exclude them.
  if (isRasl(nalUnitType)) {
    ALWAYS_ASSERT(this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_BLA_W_RADL &&
                  this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_BLA_N_LP);
    ALWAYS_ASSERT(this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_IDR_N_LP &&
                  this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_IDR_W_RADL);
  }
  // The N_LP types allow no leading pictures at all, so RADL is excluded there too.
  if (isRadl(nalUnitType)) {
    ALWAYS_ASSERT(this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_BLA_N_LP &&
                  this->getAssociatedIRAPType() != NAL_UNIT_CODED_SLICE_IDR_N_LP);
  }

  const bool currentIrap = nalUnitType >= NAL_UNIT_CODED_SLICE_BLA_W_LP && nalUnitType <= NAL_UNIT_CODED_SLICE_CRA;
  const bool irapIsBlaOrCra = (m_associatedIRAPType >= NAL_UNIT_CODED_SLICE_BLA_W_LP &&
                               m_associatedIRAPType <= NAL_UNIT_CODED_SLICE_BLA_N_LP) ||
                              m_associatedIRAPType == NAL_UNIT_CODED_SLICE_CRA;
  for (const TComPic* rpcPic : picList) {
    // Only reconstructed pictures other than the current one count, so the list stands for what
    // was decoded earlier.
    if (!rpcPic || !rpcPic->getReconMark() || picPoc(rpcPic) == m_poc) continue;
    const TComSlice* s0 = rpcPic->getSlice(0);
    // Unless prior output is dropped, an IRAP picture must follow in output order the earlier
    // pictures that are still to be output.
    if (currentIrap && !m_noOutputPriorPicsFlag && s0->getPicOutputFlag()) {
      ALWAYS_ASSERT(rpcPic->getPOC() < this->getPOC());
    }
    // A RADL picture must likewise follow the output pictures that belong to an earlier IRAP
    // picture.
    if (isRadl(nalUnitType) && s0->getPicOutputFlag() && s0->getAssociatedIRAPPOC() < m_associatedIRAPPOC &&
        picPoc(rpcPic) != m_associatedIRAPPOC) {
      ALWAYS_ASSERT(rpcPic->getPOC() < this->getPOC());
    }
    // True for a non-IRAP picture of the same IRAP period; the IRAP picture itself is left out.
    const bool sameIrap = s0->getAssociatedIRAPPOC() == m_associatedIRAPPOC && !isIrapType(s0->getNalUnitType());
    // Leading pictures are decoded before trailing ones, so no picture of this period decoded so
    // far may lie after the IRAP picture.
    if ((isRadl(nalUnitType) || isRasl(nalUnitType)) && sameIrap) {
      ALWAYS_ASSERT(rpcPic->getPOC() <= this->getAssociatedIRAPPOC());
    }
    // RASL pictures are output before the RADL pictures of the same IRAP picture: with RASL at POC
    // 28, a RADL picture already decoded must be above 28.
    if (isRasl(nalUnitType) && irapIsBlaOrCra && sameIrap && isRadl(s0->getNalUnitType())) {
      ALWAYS_ASSERT(rpcPic->getPOC() > this->getPOC());
    }
    // RASL pictures of a CRA picture must follow any earlier IRAP picture in output order.
    if (isRasl(nalUnitType) && m_associatedIRAPType == NAL_UNIT_CODED_SLICE_CRA && isIrapType(s0->getNalUnitType()) &&
        picPoc(rpcPic) < m_associatedIRAPPOC) {
      ALWAYS_ASSERT(this->getPOC() > rpcPic->getSlice(0)->getPOC());
    }
  }
}

// Looks up each entry of the set among the referenced pictures and reports the missing ones.
// Entries used by the current picture count as lost, the others only as removed. lostPoc ends up
// as the last lost POC found, so a short-term loss replaces a long-term one.
LostRefPicResult TComSlice::findLostRefPic(const TComPicList& picList, const TComReferencePictureSet* rps,
                                           int randomAccessPoc) const {
  ALWAYS_ASSERT(rps != nullptr);
  LostRefPicResult result;
  const int numShortTerm = rps->getNumberOfNegativePictures() + rps->getNumberOfPositivePictures();
  const int numPics = rps->getNumberOfPictures();
  ALWAYS_ASSERT(numShortTerm >= 0 && numPics >= numShortTerm && numPics <= MAX_NUM_REF_PICS);
  const int pocMask = maxPocLsb() - 1;

  auto ltMatches = [&](const TComPic* pic, int i) {
    const int p = picPoc(pic);
    return rps->getCheckLTMSBPresent(i) ? (p == rps->getPOC(i)) : ((p & pocMask) == (rps->getPOC(i) & pocMask));
  };

  for (int i = numShortTerm; i < numPics; i++) {
    bool available = false;
    // Pictures already marked long-term are preferred; only if none matches does the second pass
    // accept any referenced picture.
    for (const TComPic* pic : picList) {
      if (pic && isReferencedPic(pic) && pic->getIsLongTerm() && ltMatches(pic, i)) {
        available = true;
        break;
      }
    }
    if (!available) {
      for (TComPic* pic : picList) {
        if (pic && isReferencedPic(pic) && ltMatches(pic, i)) {
          // The new mark also hides the picture from the short-term search below, which is why the
          // long-term entries go first.
          pic->setIsLongTerm(true);
          available = true;
          break;
        }
      }
    }
    if (available) continue;
    const int p = m_poc + rps->getDeltaPOC(i);
    // Pictures before the random access point were not decoded, so their absence is expected and
    // not reported.
    if (p < randomAccessPoc) continue;
    if (rps->getUsed(i)) {
      std::printf("\nLong-term reference picture with POC = %3d is lost or not correctly decoded!", p);
      result.lost = true;
      result.lostPoc = p;
    } else {
      std::printf("\nLong-term reference picture with POC = %3d seems to have been removed or not correctly decoded.",
                  p);
      result.removed = true;
    }
  }

  for (int i = 0; i < numShortTerm; i++) {
    const int p = m_poc + rps->getDeltaPOC(i);
    bool available = false;
    for (const TComPic* pic : picList) {
      if (pic && isReferencedPic(pic) && !pic->getIsLongTerm() && picPoc(pic) == p) {
        available = true;
        break;
      }
    }
    if (available || p < randomAccessPoc) continue;
    if (rps->getUsed(i)) {
      std::printf("\nShort-term reference picture with POC = %3d is lost or not correctly decoded!", p);
      result.lost = true;
      result.lostPoc = p;
    } else {
      std::printf("\nShort-term reference picture with POC = %3d seems to have been removed or not correctly decoded.",
                  p);
      result.removed = true;
    }
  }
  // The messages begin with a newline and end without one, so the last could otherwise stay in the
  // buffer.
  std::fflush(stdout);
  return result;
}
