// Hypothetical reference decoder parameters, hrd_parameters() (H.265 E.2.2).
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"

// Sizes the per-CPB arrays below for the largest coded count: cpbCntMinus1 is one less than the
// number of CPBs, so 31 means 32 entries, indexes 0..31.
static const int MAX_CPB_CNT = 32;   // cpb_cnt_minus1 0..31
static const int NUM_HRD_KINDS = 2;  // 0 NAL, 1 VCL

// Parameters of one sub-layer, with arrays indexed [CPB][kind]. Entries 0..cpbCntMinus1 are the
// meaningful ones, so the default of 0 describes one CPB, not none. The arrays are stored inline
// and take over 1 KB per record, so take a reference from TComHRD::subLayer() rather than a copy.
struct HrdSubLayerInfo {
  bool fixedPicRateFlag = false;  // fixed_pic_rate_general_flag
  bool fixedPicRateWithinCvsFlag = false;
  bool lowDelayHrdFlag = false;
  uint32_t picDurationInTcMinus1 = 0;  // elemental_duration_in_tc_minus1
  uint32_t cpbCntMinus1 = 0;
  uint32_t bitRateValueMinus1[MAX_CPB_CNT][NUM_HRD_KINDS] = {};
  // Despite the missing suffix, this and the two arrays after it hold the coded minus1 values, and
  // the getters of TComHRD return them without adding 1: a stored 0 stands for a size value of 1
  // before scaling.
  uint32_t cpbSizeValue[MAX_CPB_CNT][NUM_HRD_KINDS] = {};    // cpb_size_value_minus1
  uint32_t ducpbSizeValue[MAX_CPB_CNT][NUM_HRD_KINDS] = {};  // cpb_size_du_value_minus1
  uint32_t duBitRateValue[MAX_CPB_CNT][NUM_HRD_KINDS] = {};  // bit_rate_du_value_minus1
  bool cbrFlag[MAX_CPB_CNT][NUM_HRD_KINDS] = {};
};

// Holds the parameters common to all sub-layers directly, and one HrdSubLayerInfo for each
// sub-layer. The setters store the value as given, so range checks belong to the caller. Values
// stay in coded form: a tick divisor of 2 is stored as 0, and a delay field 24 bits long as 23.
class TComHRD {
public:
  TComHRD() = default;
  virtual ~TComHRD() = default;

  bool getNalHrdParametersPresentFlag() const { return m_nalHrdParametersPresentFlag; }
  void setNalHrdParametersPresentFlag(bool v) { m_nalHrdParametersPresentFlag = v; }
  bool getVclHrdParametersPresentFlag() const { return m_vclHrdParametersPresentFlag; }
  void setVclHrdParametersPresentFlag(bool v) { m_vclHrdParametersPresentFlag = v; }
  bool getSubPicCpbParamsPresentFlag() const { return m_subPicCpbParamsPresentFlag; }
  void setSubPicCpbParamsPresentFlag(bool v) { m_subPicCpbParamsPresentFlag = v; }
  uint32_t getTickDivisorMinus2() const { return m_tickDivisorMinus2; }
  void setTickDivisorMinus2(uint32_t v) { m_tickDivisorMinus2 = v; }
  uint32_t getDuCpbRemovalDelayLengthMinus1() const { return m_duCpbRemovalDelayLengthMinus1; }
  void setDuCpbRemovalDelayLengthMinus1(uint32_t v) { m_duCpbRemovalDelayLengthMinus1 = v; }
  bool getSubPicCpbParamsInPicTimingSEIFlag() const { return m_subPicCpbParamsInPicTimingSEIFlag; }
  void setSubPicCpbParamsInPicTimingSEIFlag(bool v) { m_subPicCpbParamsInPicTimingSEIFlag = v; }
  uint32_t getDpbOutputDelayDuLengthMinus1() const { return m_dpbOutputDelayDuLengthMinus1; }
  void setDpbOutputDelayDuLengthMinus1(uint32_t v) { m_dpbOutputDelayDuLengthMinus1 = v; }
  uint32_t getBitRateScale() const { return m_bitRateScale; }
  void setBitRateScale(uint32_t v) { m_bitRateScale = v; }
  uint32_t getCpbSizeScale() const { return m_cpbSizeScale; }
  void setCpbSizeScale(uint32_t v) { m_cpbSizeScale = v; }
  uint32_t getDuCpbSizeScale() const { return m_ducpbSizeScale; }
  void setDuCpbSizeScale(uint32_t v) { m_ducpbSizeScale = v; }
  uint32_t getInitialCpbRemovalDelayLengthMinus1() const { return m_initialCpbRemovalDelayLengthMinus1; }
  void setInitialCpbRemovalDelayLengthMinus1(uint32_t v) { m_initialCpbRemovalDelayLengthMinus1 = v; }
  uint32_t getCpbRemovalDelayLengthMinus1() const { return m_cpbRemovalDelayLengthMinus1; }
  void setCpbRemovalDelayLengthMinus1(uint32_t v) { m_cpbRemovalDelayLengthMinus1 = v; }
  uint32_t getDpbOutputDelayLengthMinus1() const { return m_dpbOutputDelayLengthMinus1; }
  void setDpbOutputDelayLengthMinus1(uint32_t v) { m_dpbOutputDelayLengthMinus1 = v; }

  // Sub-layer record i (0..6).
  HrdSubLayerInfo& subLayer(int i) { return m_hrdSubLayerInfo[checkedSubLayer(i)]; }
  // Read access for const objects; the getters below go through it and so share its index check.
  const HrdSubLayerInfo& subLayer(int i) const { return m_hrdSubLayerInfo[checkedSubLayer(i)]; }

  bool getFixedPicRateFlag(int i) const { return subLayer(i).fixedPicRateFlag; }
  bool getFixedPicRateWithinCvsFlag(int i) const { return subLayer(i).fixedPicRateWithinCvsFlag; }
  bool getLowDelayHrdFlag(int i) const { return subLayer(i).lowDelayHrdFlag; }
  uint32_t getPicDurationInTcMinus1(int i) const { return subLayer(i).picDurationInTcMinus1; }
  uint32_t getCpbCntMinus1(int i) const { return subLayer(i).cpbCntMinus1; }
  // j selects the CPB and nalOrVcl the kind. The check in subLayer() covers i alone, so callers
  // keep j within 0..getCpbCntMinus1(i) and nalOrVcl at 0 or 1, here and in the getters below.
  uint32_t getBitRateValueMinus1(int i, int j, int nalOrVcl) const {
    return subLayer(i).bitRateValueMinus1[j][nalOrVcl];
  }
  uint32_t getCpbSizeValueMinus1(int i, int j, int nalOrVcl) const { return subLayer(i).cpbSizeValue[j][nalOrVcl]; }
  uint32_t getDuCpbSizeValueMinus1(int i, int j, int nalOrVcl) const { return subLayer(i).ducpbSizeValue[j][nalOrVcl]; }
  uint32_t getDuBitRateValueMinus1(int i, int j, int nalOrVcl) const { return subLayer(i).duBitRateValue[j][nalOrVcl]; }
  bool getCbrFlag(int i, int j, int nalOrVcl) const { return subLayer(i).cbrFlag[j][nalOrVcl]; }

private:
  // Returns i unchanged so that the check can sit inside the subscript of both subLayer()
  // overloads and runs before the array is touched.
  static int checkedSubLayer(int i) {
    ALWAYS_ASSERT_MSG(i >= 0 && i < MAX_TLAYER, "HRD sub-layer index %d outside 0..6", i);
    return i;
  }

  bool m_nalHrdParametersPresentFlag = false;
  bool m_vclHrdParametersPresentFlag = false;
  bool m_subPicCpbParamsPresentFlag = false;
  uint32_t m_tickDivisorMinus2 = 0;
  uint32_t m_duCpbRemovalDelayLengthMinus1 = 0;
  bool m_subPicCpbParamsInPicTimingSEIFlag = false;
  uint32_t m_dpbOutputDelayDuLengthMinus1 = 0;
  uint32_t m_bitRateScale = 0;
  uint32_t m_cpbSizeScale = 0;
  uint32_t m_ducpbSizeScale = 0;
  uint32_t m_initialCpbRemovalDelayLengthMinus1 = 0;
  uint32_t m_cpbRemovalDelayLengthMinus1 = 0;
  uint32_t m_dpbOutputDelayLengthMinus1 = 0;
  HrdSubLayerInfo m_hrdSubLayerInfo[MAX_TLAYER];
};
