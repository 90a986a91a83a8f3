// TComSlice: reference picture list construction (H.265 8.3.4, F.8.3.4): the
// inter-layer reference layers and pictures, the temporary lists from the reference
// picture set and their modification, and the list data kept for the CTUs.
#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"

// Counts the reference layers that can supply a picture at this slice's temporal sub-layer. The
// base layer has none.
int TComSlice::getNumRefLayerPics() const {
  if (m_layerId == 0 || m_vps == nullptr) return 0;
  const int numRefListLayers = m_vps->getNumRefListLayers(m_layerId);
  const int curIdx = m_vps->getLayerIdInVps(m_layerId);
  int n = 0;
  for (int j = 0; j < numRefListLayers; j++) {
    const int refIdx = m_vps->getLayerIdInVps(m_vps->getIdRefListLayer(m_layerId, j));
    // The reference layer must contain this sub-layer, and above sub-layer 0 the VPS limit must
    // allow it. A limit of 2 admits sub-layers 0 and 1 but not 2; a limit of 0 still admits
    // sub-layer 0.
    if (m_vps->getSubLayersVpsMaxMinus1(refIdx) >= m_tLayer &&
        (m_tLayer == 0 || m_vps->getMaxTidIlRefPicsPlus1(refIdx, curIdx) > m_tLayer)) {
      n++;
    }
  }
  return n;
}

// Returns the position, in the layer's reference list, of the j-th layer that passes the test. If
// layers 0 and 2 of three pass, j = 1 returns 2. The test must stay identical to the one in
// getNumRefLayerPics, or the count and the positions would disagree.
int TComSlice::getRefLayerPicIdc(int j) const {
  ALWAYS_ASSERT(m_vps != nullptr);
  const int numRefListLayers = m_vps->getNumRefListLayers(m_layerId);
  const int curIdx = m_vps->getLayerIdInVps(m_layerId);
  int refLayerPicIdc = -1;
  int curj = 0;
  for (int i = 0; i < numRefListLayers; i++) {
    const int refIdx = m_vps->getLayerIdInVps(m_vps->getIdRefListLayer(m_layerId, i));
    if (m_vps->getSubLayersVpsMaxMinus1(refIdx) >= m_tLayer &&
        (m_tLayer == 0 || m_vps->getMaxTidIlRefPicsPlus1(refIdx, curIdx) > m_tLayer)) {
      if (curj == j) {
        refLayerPicIdc = i;
        break;
      }
      curj++;
    }
  }
  ALWAYS_ASSERT(curj == j);
  // Catches j equal to the number of passing layers: the loop then ends with curj == j, so the
  // check above holds although nothing was found.
  ALWAYS_ASSERT(refLayerPicIdc != -1);
  return refLayerPicIdc;
}

// The order of the tests matters: the VPS default activates all usable layers regardless of the
// slice's enable flag, and the coded count is used just when neither a VPS limit nor a single
// reference layer fixes it at one.
int TComSlice::getNumActiveRefLayerPics() const {
  if (m_layerId == 0 || m_vps == nullptr) return 0;
  const int numRefLayerPics = getNumRefLayerPics();
  if (numRefLayerPics == 0) return 0;
  if (m_vps->getDefaultRefLayersActiveFlag()) return numRefLayerPics;
  if (!m_interLayerPredEnabledFlag) return 0;
  if (m_vps->getMaxOneActiveRefLayerFlag() || m_vps->getNumRefListLayers(m_layerId) == 1) return 1;
  return m_numInterLayerRefPicsMinus1 + 1;
}

// Derives the number of candidate pictures from the syntax alone. buildTempRefPicLists compares it
// with the number of pictures it actually collected.
int TComSlice::getNumRpsCurrTempList() const {
  if (isIntra()) return 0;
  ALWAYS_ASSERT(m_rps != nullptr);
  int numRpsCurrTempList = 0;
  for (int i = 0; i < m_rps->getNumberOfPictures(); i++) {
    if (m_rps->getUsed(i)) numRpsCurrTempList++;
  }
  return numRpsCurrTempList + getNumActiveRefLayerPics();
}

// Collects the active inter-layer references of the current POC and splits them by view id. It
// also pads their borders and marks them long-term and referenced; clearInterLayerRefLongTermMarks
// takes the long-term marks back later.
void TComSlice::setRefPicSetInterLayer(const TComIvPicLists* ivPicLists, std::vector<TComPic*>& set0,
                                       std::vector<TComPic*>& set1) {
  set0.clear();
  set1.clear();
  const int numActive = getNumActiveRefLayerPics();
  if (numActive == 0) return;
  ALWAYS_ASSERT(m_vps != nullptr && ivPicLists != nullptr);
  const int viewIdCur = m_vps->getViewId(m_layerId);
  const int viewIdZero = m_vps->getViewId(0);
  for (int i = 0; i < numActive; i++) {
    const int refLayerId = m_vps->getIdRefListLayer(m_layerId, m_interLayerPredLayerIdc[i]);
    TComPic* picRef = ivPicLists->getPic(refLayerId, m_poc);
    ALWAYS_ASSERT(picRef != 0);
    checkSameGeometry(picRef, "inter-layer reference");
    picRef->getPicYuvRec()->extendBorders();
    // Inter-layer references count as long-term in HEVC. The mark sits on the picture itself,
    // which is shared with its own layer, so it must be temporary.
    picRef->setIsLongTerm(true);
    picRef->getSlice(0)->setReferenced(true);
    const int viewIdRef = m_vps->getViewId(refLayerId);
    // Set 0 receives references whose view id is not beyond the current one, seen from the base
    // layer's view. With base view id 0 and current 1, a reference of view id 0 or 1 goes to set 0
    // and one of view id 2 to set 1.
    if ((viewIdCur <= viewIdZero && viewIdCur <= viewIdRef) || (viewIdCur >= viewIdZero && viewIdCur >= viewIdRef)) {
      set0.push_back(picRef);
    } else {
      set1.push_back(picRef);
    }
    ALWAYS_ASSERT(picRef->getSlice(0)->getDiscardableFlag() == false);
  }
}

// Gathers the pictures the current picture may use and orders them into one temporary list per
// direction. The long-term flags run parallel to the pictures, and set0 and set1 must come from
// setRefPicSetInterLayer for the same slice.
void TComSlice::buildTempRefPicLists(const TComPicList& picList, const std::vector<TComPic*>& set0,
                                     const std::vector<TComPic*>& set1,
                                     std::vector<TComPic*> rpsCurrList[NUM_REF_PIC_LIST_01],
                                     std::vector<bool> refPicSetLtCurr[NUM_REF_PIC_LIST_01],
                                     int& numPocTotalCurr) const {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    rpsCurrList[l].clear();
    refPicSetLtCurr[l].clear();
  }
  numPocTotalCurr = 0;
  if (isIntra()) return;
  ALWAYS_ASSERT(m_rps != nullptr);
  const TComReferencePictureSet* rps = m_rps;
  const int numNeg = rps->getNumberOfNegativePictures();
  const int numShortTerm = numNeg + rps->getNumberOfPositivePictures();
  const int numPics = rps->getNumberOfPictures();
  ALWAYS_ASSERT(numNeg >= 0 && numShortTerm >= numNeg && numPics >= numShortTerm && numPics <= MAX_NUM_REF_PICS);

  auto findShortTerm = [&](int i) {
    const int poc = m_poc + rps->getDeltaPOC(i);
    for (TComPic* pic : picList) {
      // Short-term pictures are matched by full POC, current POC plus delta; entries without a
      // picture symbol structure are passed over.
      if (pic && pic->getPicSym() && pic->getSlice(0)->getPOC() == poc) return pic;
    }
    ALWAYS_ASSERT_MSG(false, "short-term reference picture POC %d of POC %d is not available", poc, m_poc);
    // The cast gives both return statements the same type, which return type deduction for the
    // lambda requires.
    return static_cast<TComPic*>(nullptr);
  };

  std::vector<TComPic*> stCurrBefore, stCurrAfter, ltCurr;
  // The set stores negative deltas first, then positive ones, then long-term pictures; index i
  // against numNeg decides whether a picture goes before or after the current one.
  for (int i = 0; i < numShortTerm; i++) {
    if (!rps->getUsed(i)) continue;
    TComPic* pic = findShortTerm(i);
    pic->setIsLongTerm(false);
    pic->getPicYuvRec()->extendBorders();
    (i < numNeg ? stCurrBefore : stCurrAfter).push_back(pic);
  }
  // Long-term entries are read from the last index down, so ltCurr holds them in reverse storage
  // order. Reference indices depend on this order.
  for (int i = numPics - 1; i >= numShortTerm; i--) {
    if (!rps->getUsed(i)) continue;
    TComPic* pic = xGetLongTermRefPic(picList, rps->getPOC(i), rps->getCheckLTMSBPresent(i));
    ALWAYS_ASSERT_MSG(pic != nullptr, "long-term reference picture of POC %d is not available", rps->getPOC(i));
    pic->setIsLongTerm(true);
    pic->getPicYuvRec()->extendBorders();
    ltCurr.push_back(pic);
  }

  numPocTotalCurr =
      static_cast<int>(stCurrBefore.size() + stCurrAfter.size() + ltCurr.size() + set0.size() + set1.size());
  // A mismatch would shift the wrap-around and the index range used when the final lists are
  // filled.
  ALWAYS_ASSERT(numPocTotalCurr == getNumRpsCurrTempList());
  ALWAYS_ASSERT_MSG(numPocTotalCurr > 0, "P or B slice of POC %d without reference pictures", m_poc);
  ALWAYS_ASSERT_MSG(numPocTotalCurr <= MAX_NUM_REF_LIST_ENTRIES, "NumPicTotalCurr = %d exceeds %d", numPocTotalCurr,
                    MAX_NUM_REF_LIST_ENTRIES);

  auto append = [&](int l, const std::vector<TComPic*>& group, bool longTerm) {
    for (TComPic* pic : group) {
      rpsCurrList[l].push_back(pic);
      refPicSetLtCurr[l].push_back(longTerm);
    }
  };
  // List 0 begins with earlier pictures and list 1 with later ones, with the inter-layer sets
  // swapped as well. At POC 8 with references of POC 4 and 16 and one picture V in set0, list 0 is
  // 4, V, 16 and list 1 is 16, 4, V.
  append(0, stCurrBefore, false);
  append(0, set0, true);
  append(0, stCurrAfter, false);
  append(0, ltCurr, true);
  append(0, set1, true);
  int cIdx = static_cast<int>(rpsCurrList[0].size());
  ALWAYS_ASSERT(cIdx == numPocTotalCurr);
  if (isInterB()) {
    append(1, stCurrAfter, false);
    append(1, set1, true);
    append(1, stCurrBefore, false);
    append(1, ltCurr, true);
    append(1, set0, true);
    cIdx = static_cast<int>(rpsCurrList[1].size());
    ALWAYS_ASSERT(cIdx == numPocTotalCurr);
  }
}

// Fills the final lists from the temporary ones. Long-term flags are cleared even for an intra
// slice, and a P slice has list 1 emptied so that no stale entries remain.
void TComSlice::setRefPicListsFromTemp(const std::vector<TComPic*> rpsCurrList[NUM_REF_PIC_LIST_01],
                                       const std::vector<bool> refPicSetLtCurr[NUM_REF_PIC_LIST_01],
                                       int numPocTotalCurr) {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    for (int i = 0; i < MAX_NUM_REF_LIST_ENTRIES; i++) m_isUsedAsLongTerm[l][i] = false;
  if (isIntra()) return;
  if (!isInterB()) {
    m_numRefIdx[1] = 0;
    for (int i = 0; i < MAX_NUM_REF_LIST_ENTRIES; i++) m_refPicList[1][i] = nullptr;
  }
  ALWAYS_ASSERT_MSG(numPocTotalCurr > 0, "P or B slice of POC %d without reference pictures", m_poc);
  for (int li = 0; li < (isInterB() ? 2 : 1); li++) {
    ALWAYS_ASSERT_MSG(m_numRefIdx[li] >= 0 && m_numRefIdx[li] <= MAX_NUM_REF, "num_ref_idx_l%d = %d", li,
                      m_numRefIdx[li]);
    const bool modified = m_refPicListModification.getRefPicListModificationFlag(li);
    for (int j = 0; j < m_numRefIdx[li]; j++) {
      // Without modification the temporary list repeats as often as needed: with 2 candidates and
      // 4 active entries the indices are 0, 1, 0, 1. With modification the coded index is taken,
      // which is why the range check follows.
      const int orgIdx =
          modified ? static_cast<int>(m_refPicListModification.getRefPicSetIdx(li, j)) : j % numPocTotalCurr;
      ALWAYS_ASSERT_MSG(orgIdx >= 0 && orgIdx < static_cast<int>(rpsCurrList[li].size()),
                        "list_entry_l%d[%d] = %d with NumPicTotalCurr %d", li, j, orgIdx, numPocTotalCurr);
      ALWAYS_ASSERT_TEXT(rpsCurrList[li][orgIdx] != nullptr, "rpsCurrList[li][orgIdx] != NULL");
      ALWAYS_ASSERT(rpsCurrList[li][orgIdx]->getSlice(0)->getDiscardableFlag() == 0);
      checkSameGeometry(rpsCurrList[li][orgIdx], "reference");
      m_refPicList[li][j] = rpsCurrList[li][orgIdx];
      // The flag is copied into the slice, so it outlives the removal of the temporary long-term
      // marks from inter-layer pictures.
      m_isUsedAsLongTerm[li][j] = refPicSetLtCurr[li][orgIdx];
    }
  }
}

// Stores POC and layer id per active entry, so they stay readable without the picture. Active
// entries must be non-null, and the lists must not change afterwards.
void TComSlice::setRefPocAndLayerLists() {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    for (int i = 0; i < m_numRefIdx[l]; i++) {
      const TComPic* pic = m_refPicList[l][i];
      ALWAYS_ASSERT(pic != nullptr);
      m_refPOCList[l][i] = pic->getPOC();
      m_refLayerIdList[l][i] = pic->getLayerId();
    }
  }
}

// Finds the first entry whose long-term mark differs from that of entry 0; marks short, short,
// long give 2. It reads the marks on the pictures, so it must run before
// clearInterLayerRefLongTermMarks. If all entries agree, the field is left as it was.
void TComSlice::setFirstOppositeTermRefIdx() {
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
    if (m_numRefIdx[l] < 1) continue;
    const bool firstLongTerm = m_refPicList[l][0]->getIsLongTerm();
    for (int i = 1; i < m_numRefIdx[l]; i++) {
      if (m_refPicList[l][i]->getIsLongTerm() != firstLongTerm) {
        m_firstOppositeRefIdx[l] = i;
        break;
      }
    }
  }
}

// Insertion sort by ascending POC, which also resets the current slice index of the pictures to 0.
// POCs 8, 0, 4 become 0, 8, 4 and then 0, 4, 8. A picture with a POC already present is placed
// ahead of the earlier one.
void TComSlice::sortPicListByPoc(TComPicList& picList) {
  if (picList.empty()) return;
  picList[0]->setCurrSliceIdx(0);
  for (size_t i = 1; i < picList.size(); i++) {
    TComPic* pic = picList[i];
    pic->setCurrSliceIdx(0);
    const int poc = pic->getPOC();
    size_t j = 0;
    while (j < i && picList[j]->getPOC() < poc) j++;
    if (j < i) {
      picList.erase(picList.begin() + i);
      // Position j lies before the erased position i, so it is still correct after the erase.
      picList.insert(picList.begin() + j, pic);
    }
  }
}

void TComSlice::clearInterLayerRefLongTermMarks(const std::vector<TComPic*>& set0, const std::vector<TComPic*>& set1) {
  for (TComPic* pic : set0) pic->setIsLongTerm(false);
  for (TComPic* pic : set1) pic->setIsLongTerm(false);
}

void TComSlice::checkInterLayerCollocatedPicture() const {
  if (isIntra() || !getEnableTMVPFlag()) return;
  // The collocated picture comes from list 1 just for a B slice that does not take it from list 0.
  const int colList = (isInterB() && !getColFromL0Flag()) ? 1 : 0;
  const int colRefIdx = getColRefIdx();
  ALWAYS_ASSERT_MSG(colRefIdx >= 0 && colRefIdx < getNumRefIdx(colList),
                    "collocated_ref_idx %d outside the %d entries of list %d", colRefIdx, getNumRefIdx(colList),
                    colList);
  TComPic* refPic = getRefPic(colList, colRefIdx);
  ALWAYS_ASSERT(refPic);
  ALWAYS_ASSERT(refPic->getPicSym()->getSlice(0)->getAvailableForTMVPRefFlag() == true);
}

// Completes the lists once they are filled; the steps build on each other.
void TComSlice::finishReferenceLists() {
  // A B slice with an empty list 1 gets a copy of list 0, so both directions have entries.
  if (isInterB() && getNumRefIdx(REF_PIC_LIST_1) == 0) {
    const int n = getNumRefIdx(REF_PIC_LIST_0);
    setNumRefIdx(REF_PIC_LIST_1, n);
    for (int i = 0; i < n; i++) setRefPic(getRefPic(REF_PIC_LIST_0, i), REF_PIC_LIST_1, i);
  }
  if (!isIntra()) {
    // Low delay: no reference follows the current picture in output order.
    bool lowDelay = true;
    for (int l = 0; l < (isInterB() ? 2 : 1) && lowDelay; l++) {
      for (int i = 0; i < getNumRefIdx(l) && lowDelay; i++) {
        const TComPic* ref = getRefPic(l, i);
        // Inter-layer references share the current POC and therefore do not break the low-delay
        // condition.
        if (ref != nullptr && ref->getPOC() > getPOC()) lowDelay = false;
      }
    }
    setCheckLDC(lowDelay);
  }
  // Comes last so that entries just copied into list 1 are recorded too.
  setRefPocAndLayerLists();
}
