// Profile, tier and level records (H.265 7.3.3) with the inference of the fields that a
// profile_tier_level() structure leaves out.
#pragma once

#include <cstdint>

static const int PTL_NUM_COMPATIBILITY_FLAGS = 32;
static const int PTL_NUM_CONSTRAINT_FLAGS = 9;
static const int PTL_MAX_SUB_LAYERS = 6;  // sub-layers below the highest

class ProfileTierLevel {
public:
  uint32_t m_profileSpace = 0;  // 2 bits
  bool m_tierFlag = false;
  uint32_t m_profileIdc = 0;  // 5 bits
  bool m_profileCompatibilityFlag[PTL_NUM_COMPATIBILITY_FLAGS] = {};
  uint32_t m_levelIdc = 0;  // 8 bits
  bool m_progressiveSourceFlag = false;
  bool m_interlacedSourceFlag = false;
  bool m_nonPackedConstraintFlag = false;
  bool m_frameOnlyConstraintFlag = false;
  // max_12bit, max_10bit, max_8bit, max_422chroma, max_420chroma, max_monochrome, intra,
  // one_picture_only, lower_bit_rate
  bool m_constraintFlags[PTL_NUM_CONSTRAINT_FLAGS] = {};
  bool m_inbldFlag = false;

  uint32_t getProfileSpace() const { return m_profileSpace; }
  bool getTierFlag() const { return m_tierFlag; }
  uint32_t getProfileIdc() const { return m_profileIdc; }
  bool getProfileCompatibilityFlag(int i) const { return m_profileCompatibilityFlag[i]; }
  uint32_t getLevelIdc() const { return m_levelIdc; }
  bool getInbldFlag() const { return m_inbldFlag; }

  // True when profile idc or the compatibility flags lie in lo..hi.
  bool profileInRange(uint32_t lo, uint32_t hi) const;
  // The nine constraint flags are coded (profile 4..7).
  bool constraintFlagsCoded() const { return profileInRange(4, 7); }
  // inbld_flag is coded (profile 1..5).
  bool inbldFlagCoded() const { return profileInRange(1, 5); }
  // Copies profile space, tier, profile idc, compatibility flags, the four source and
  // constraint flags and the nine constraint flags; never the level idc or inbld flag.
  void copyProfileFrom(const ProfileTierLevel& src);
};

class TComPTL {
public:
  ProfileTierLevel m_generalPTL;
  ProfileTierLevel m_subLayerPTL[PTL_MAX_SUB_LAYERS];
  bool m_subLayerProfilePresentFlag[PTL_MAX_SUB_LAYERS] = {};
  bool m_subLayerLevelPresentFlag[PTL_MAX_SUB_LAYERS] = {};

  ProfileTierLevel* getGeneralPTL() { return &m_generalPTL; }
  const ProfileTierLevel* getGeneralPTL() const { return &m_generalPTL; }
  ProfileTierLevel* getSubLayerPTL(int i) { return &m_subLayerPTL[i]; }
  const ProfileTierLevel* getSubLayerPTL(int i) const { return &m_subLayerPTL[i]; }
  bool getSubLayerProfilePresentFlag(int i) const { return m_subLayerProfilePresentFlag[i]; }
  bool getSubLayerLevelPresentFlag(int i) const { return m_subLayerLevelPresentFlag[i]; }
  void setSubLayerProfilePresentFlag(int i, bool v) { m_subLayerProfilePresentFlag[i] = v; }
  void setSubLayerLevelPresentFlag(int i, bool v) { m_subLayerLevelPresentFlag[i] = v; }

  // Inference of the general entry; k is the index of this structure in its VPS and
  // refPtl the structure k - 1 (null when k is 0).
  void inferGeneralPtl(bool profilePresentFlag, int k, const TComPTL* refPTL);
  // Inference of the sub-layer entries that were not sent.
  void inferSubLayerPtl(int maxNumSubLayersMinus1, int k, const TComPTL* refPTL);
};
