// The short-term reference picture sets of an SPS, addressed by index.
#pragma once

#include <memory>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComReferencePictureSet.h"

// Owns the sets in one array. Pointers from getReferencePictureSet stay valid until the next
// create or destroy, which releases that array.
class TComRPSList {
public:
  TComRPSList() = default;
  virtual ~TComRPSList() = default;

  // Replaces the sets by numberOfEntries empty ones (0 allowed).
  void create(int numberOfEntries) {
    ALWAYS_ASSERT(numberOfEntries >= 0);
    // The new array is allocated before the old one is released, so a failed allocation leaves
    // list and count as they were.
    m_referencePictureSets.reset(numberOfEntries > 0 ? new TComReferencePictureSet[numberOfEntries] : nullptr);
    m_numberOfReferencePictureSets = numberOfEntries;
  }
  void destroy() { create(0); }

  int getNumberOfReferencePictureSets() const { return m_numberOfReferencePictureSets; }
  TComReferencePictureSet* getReferencePictureSet(int referencePictureSetNum) {
    // An empty list rejects every index, so the null array is not dereferenced.
    ALWAYS_ASSERT(referencePictureSetNum >= 0 && referencePictureSetNum < m_numberOfReferencePictureSets);
    return &m_referencePictureSets[referencePictureSetNum];
  }
  const TComReferencePictureSet* getReferencePictureSet(int referencePictureSetNum) const {
    ALWAYS_ASSERT(referencePictureSetNum >= 0 && referencePictureSetNum < m_numberOfReferencePictureSets);
    return &m_referencePictureSets[referencePictureSetNum];
  }

private:
  // Must match the array's length, because the index checks rely on it.
  int m_numberOfReferencePictureSets = 0;
  std::unique_ptr<TComReferencePictureSet[]> m_referencePictureSets;
};
