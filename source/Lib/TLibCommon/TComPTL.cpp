/*
 * Fills in the profile, tier and level fields that a profile_tier_level() structure omitted,
 * working on values already parsed into the object. The general entry borrows from the preceding
 * structure, and sub-layers borrow from that structure or, for the first one, from the next higher
 * entry. For the first structure the general entry must be complete before the sub-layers are
 * inferred, because the highest of them copies it.
 */
#include "TLibCommon/TComPTL.h"

#include "TLibCommon/CommonDef.h"

bool ProfileTierLevel::profileInRange(uint32_t lo, uint32_t hi) const {
  if (m_profileIdc >= lo && m_profileIdc <= hi) return true;
  // A compatibility flag alone is enough: with profile idc 8 and flag 5 set, the range 4..7
  // matches. As hi indexes the flag array, it must stay below 32.
  for (uint32_t j = lo; j <= hi; j++)
    if (m_profileCompatibilityFlag[j]) return true;
  return false;
}

void ProfileTierLevel::copyProfileFrom(const ProfileTierLevel& src) {
  m_profileSpace = src.m_profileSpace;
  m_tierFlag = src.m_tierFlag;
  m_profileIdc = src.m_profileIdc;
  for (int j = 0; j < PTL_NUM_COMPATIBILITY_FLAGS; j++)
    m_profileCompatibilityFlag[j] = src.m_profileCompatibilityFlag[j];
  m_progressiveSourceFlag = src.m_progressiveSourceFlag;
  m_interlacedSourceFlag = src.m_interlacedSourceFlag;
  m_nonPackedConstraintFlag = src.m_nonPackedConstraintFlag;
  m_frameOnlyConstraintFlag = src.m_frameOnlyConstraintFlag;
  for (int j = 0; j < PTL_NUM_CONSTRAINT_FLAGS; j++) m_constraintFlags[j] = src.m_constraintFlags[j];
}

void TComPTL::inferGeneralPtl(bool profilePresentFlag, int k, const TComPTL* refPTL) {
  if (k >= 1) ALWAYS_ASSERT_TEXT(refPTL != nullptr, "refPTL != NULL");
  if (profilePresentFlag) {
    if (!m_generalPTL.constraintFlagsCoded())
      for (int j = 0; j < PTL_NUM_CONSTRAINT_FLAGS; j++) m_generalPTL.m_constraintFlags[j] = false;
    if (!m_generalPTL.inbldFlagCoded()) m_generalPTL.m_inbldFlag = false;
  } else {
    ALWAYS_ASSERT(k > 0);
    const TComPTL* refProfileTierLevel = refPTL;
    ALWAYS_ASSERT_TEXT(refProfileTierLevel != nullptr, "refProfileTierLevel != NULL");
    m_generalPTL.copyProfileFrom(refProfileTierLevel->m_generalPTL);
  }
}

void TComPTL::inferSubLayerPtl(int maxNumSubLayersMinus1, int k, const TComPTL* refPTL) {
  ALWAYS_ASSERT_TEXT(k == 0 || refPTL != nullptr, "k == 0 || refPTL != NULL");
  ALWAYS_ASSERT_MSG(maxNumSubLayersMinus1 >= 0 && maxNumSubLayersMinus1 <= PTL_MAX_SUB_LAYERS,
                    "sub-layer count minus 1 = %d outside 0..6", maxNumSubLayersMinus1);
  // Runs downwards because, with k equal to 0, each entry reads the one above after that has been
  // completed. For maxNumSubLayersMinus1 = 3, entry 2 takes from the general entry, 1 from 2 and 0
  // from 1.
  for (int i = maxNumSubLayersMinus1 - 1; i >= 0; i--) {
    const ProfileTierLevel* src;
    if (k != 0)
      src = &refPTL->m_subLayerPTL[i];
    else
      src = (i == maxNumSubLayersMinus1 - 1) ? &m_generalPTL : &m_subLayerPTL[i + 1];
    ProfileTierLevel& dst = m_subLayerPTL[i];
    if (!m_subLayerLevelPresentFlag[i]) dst.m_levelIdc = src->m_levelIdc;
    if (!m_subLayerProfilePresentFlag[i]) {
      dst.copyProfileFrom(*src);
    } else {
      if (!dst.constraintFlagsCoded())
        for (int j = 0; j < PTL_NUM_CONSTRAINT_FLAGS; j++) dst.m_constraintFlags[j] = src->m_constraintFlags[j];
      if (!dst.inbldFlagCoded()) dst.m_inbldFlag = src->m_inbldFlag;
    }
  }
}
