// Per-slice set-up of the 3D-HEVC disparity derivation on the current picture: the
// temporal candidate pictures of the neighbouring-block disparity search, the
// inter-view references of their motion, and the map from the reference indices of the
// texture picture of the same view to those of a depth slice.
#include <cstdint>
#include <cstdlib>

#include "TLibCommon/TComPic.h"

namespace {

int numLists(const TComSlice* s) {
  return s->isInterB() ? 2 : (s->isInterP() ? 1 : 0);
}

int numRefs(const TComSlice* s, int list) {
  const int n = s->getNumRefIdx(list);
  return n < MAX_NUM_REF ? n : MAX_NUM_REF;
}

// The collocated picture of slice s, null when its index lies outside the list.
const TComPic* collocatedPicture(const TComSlice* s) {
  const int list = s->isInterB() ? 1 - static_cast<int>(s->getColFromL0Flag()) : 0;
  const int idx = s->getColRefIdx();
  if (idx < 0 || idx >= numRefs(s, list)) return nullptr;
  return s->getRefPic(list, idx);
}

bool hasReferenceOfView(const TComSlice* s, int view) {
  for (int l = 0; l < numLists(s); l++)
    for (int i = 0; i < numRefs(s, l); i++) {
      const TComPic* ref = s->getRefPic(l, i);
      if (ref != nullptr && ref->getViewIndex() == view) return true;
    }
  return false;
}

}  // namespace

int TComPic::selectDisparityCandidatePictures(int colPoc) {
  const TComSlice* s = getCurrSlice();
  if (!s->getEnableTMVPFlag()) return 0;
  const int V = s->getViewIndex();
  const int colList = s->isInterB() ? 1 - static_cast<int>(s->getColFromL0Flag()) : 0;

  // Same-view references, the collocated list first; in that list the collocated
  // picture itself is passed over.
  struct Candidate {
    int list, idx;
    const TComSlice* slice;
  };
  Candidate cands[2 * MAX_NUM_REF];
  int n = 0;
  for (int k = 0; k < numLists(s); k++) {
    const int l = k == 0 ? colList : 1 - colList;
    for (int i = 0; i < numRefs(s, l); i++) {
      const TComPic* ref = s->getRefPic(l, i);
      if (ref == nullptr || ref->getViewIndex() != V) continue;
      const TComSlice* rs = ref->getSlice(0);
      if (rs == nullptr || (k == 0 && rs->getPOC() == colPoc)) continue;
      cands[n++] = {l, i, rs};
    }
  }

  // An IRAP picture first; else the nearest of the lowest temporal sub-layer.
  int lowestTid = MAX_TLAYER;
  for (int c = 0; c < n; c++) {
    if (cands[c].slice->isIRAP()) {
      setDisparityCandRefList(cands[c].list);
      setDisparityCandRefIdx(cands[c].idx);
      return 2;
    }
    if (cands[c].slice->getTLayer() < lowestTid) lowestTid = cands[c].slice->getTLayer();
  }
  int best = -1;
  int64_t bestDiff = 255;
  for (int c = 0; c < n; c++) {
    if (cands[c].slice->getTLayer() != lowestTid) continue;
    const int64_t diff = std::llabs(static_cast<int64_t>(s->getPOC()) - cands[c].slice->getPOC());
    if (diff < bestDiff) {
      best = c;
      bestDiff = diff;
    }
  }
  if (best < 0) return 1;
  setDisparityCandRefList(cands[best].list);
  setDisparityCandRefIdx(cands[best].idx);
  return 2;
}

void TComPic::markTemporalIvRefs() {
  const TComSlice* s = getCurrSlice();
  const int count = getNumDisparityCandPics();
  for (int c = 0; c < count && c < 2; c++) {
    const TComPic* cand = nullptr;
    if (c == 0) {
      cand = collocatedPicture(s);
    } else {
      const int l = getDisparityCandRefList(), i = getDisparityCandRefIdx();
      if (l >= 0 && l < 2 && i >= 0 && i < numRefs(s, l)) cand = s->getRefPic(l, i);
    }
    if (cand == nullptr) continue;
    const TComSlice* cs = cand->getSlice(0);
    if (cs == nullptr || cs->isIntra()) continue;
    for (int l = 0; l < numLists(cs); l++)
      for (int j = 0; j < numRefs(cs, l); j++) {
        const TComPic* ref = cs->getRefPic(l, j);
        const bool mark =
            ref != nullptr && ref->getViewIndex() != cs->getViewIndex() && hasReferenceOfView(s, ref->getViewIndex());
        setTemporalIvRef(c, l, j, mark);
      }
  }
}

void TComPic::mapTextureRefIdx() {
  // Entries no texture reference maps stay -1, so that a texture block of another slice
  // with more references never reads the map of an earlier picture.
  for (int l = 0; l < 2; l++)
    for (int j = 0; j < MAX_NUM_REF; j++) setTextureRefIdx(l, j, -1);
  const TComSlice* s = getCurrSlice();
  const TComPic* texture = s->getTexturePic();
  if (texture == nullptr) return;
  const TComSlice* t = texture->getSlice(0);
  if (t == nullptr || t->isIntra()) return;
  for (int l = 0; l < numLists(t); l++)
    for (int j = 0; j < numRefs(t, l); j++) {
      const TComPic* texRef = t->getRefPic(l, j);
      int k = -1;
      if (texRef != nullptr) {
        for (int i = 0; i < numRefs(s, l) && k < 0; i++) {
          const TComPic* ref = s->getRefPic(l, i);
          if (ref != nullptr && s->getRefPOC(l, i) == t->getRefPOC(l, j) &&
              ref->getViewIndex() == texRef->getViewIndex())
            k = i;
        }
      }
      setTextureRefIdx(l, j, k);
    }
}
