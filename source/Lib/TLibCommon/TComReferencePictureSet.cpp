/*
 * Sorts the short-term entries of a set and checks its picture count. Sorting relies on the
 * negative and positive counts being set first.
 */
#include "TLibCommon/TComReferencePictureSet.h"

void TComReferencePictureSet::orderDeltaPocs() {
  const int numNeg = m_numberOfNegativePictures;
  const int numPics = m_numberOfNegativePictures + m_numberOfPositivePictures;
  ALWAYS_ASSERT(numNeg >= 0 && numPics >= 0 && numPics <= MAX_NUM_REF_PICS);

  // Insertion sort by delta POC, ascending.
  for (int j = 1; j < numPics; j++) {
    const int deltaPoc = m_deltaPOC[j];
    const bool used = m_used[j];
    int k = j - 1;
    // Equal values are not moved past each other, so duplicates keep their order.
    while (k >= 0 && m_deltaPOC[k] > deltaPoc) {
      m_deltaPOC[k + 1] = m_deltaPOC[k];
      m_used[k + 1] = m_used[k];
      k--;
    }
    m_deltaPOC[k + 1] = deltaPoc;
    m_used[k + 1] = used;
  }
  // Negative pictures nearest first.
  for (int j = 0, k = numNeg - 1; j < k; j++, k--) {
    // With two negative pictures, the sorted -4, -1, 2 becomes -1, -4, 2.
    const int deltaPoc = m_deltaPOC[j];
    const bool used = m_used[j];
    m_deltaPOC[j] = m_deltaPOC[k];
    m_used[j] = m_used[k];
    m_deltaPOC[k] = deltaPoc;
    m_used[k] = used;
  }
}

void TComReferencePictureSet::assertPictureCount(int layerId, int spsMaxDecPicBufferingMinus1) const {
  ALWAYS_ASSERT(getNumberOfPictures() >= 0);
  // Other layers are checked only for a count that is not negative.
  if (layerId == 0) {
    ALWAYS_ASSERT(getNumberOfPictures() <= spsMaxDecPicBufferingMinus1);
  }
}
