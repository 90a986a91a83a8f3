// Timing information of the VPS and of the VUI (H.265 E.2.1, 7.3.2.1).
#pragma once

#include <cstdint>

// Plain storage: the setters check nothing and the fields are public as well, so valid ranges are
// up to the caller.
class TimingInfo {
public:
  bool m_timingInfoPresentFlag = false;
  // A tick lasts m_numUnitsInTick / m_timeScale seconds; the defaults 1001 / 60000 give about
  // 59.94 ticks per second.
  uint32_t m_numUnitsInTick = 1001;
  uint32_t m_timeScale = 60000;
  bool m_pocProportionalToTimingFlag = false;
  // Stored minus one, as coded: 0 means one tick per picture order count step.
  uint32_t m_numTicksPocDiffOneMinus1 = 0;

  bool getTimingInfoPresentFlag() const { return m_timingInfoPresentFlag; }
  void setTimingInfoPresentFlag(bool v) { m_timingInfoPresentFlag = v; }
  uint32_t getNumUnitsInTick() const { return m_numUnitsInTick; }
  void setNumUnitsInTick(uint32_t v) { m_numUnitsInTick = v; }
  uint32_t getTimeScale() const { return m_timeScale; }
  void setTimeScale(uint32_t v) { m_timeScale = v; }
  bool getPocProportionalToTimingFlag() const { return m_pocProportionalToTimingFlag; }
  void setPocProportionalToTimingFlag(bool v) { m_pocProportionalToTimingFlag = v; }
  uint32_t getNumTicksPocDiffOneMinus1() const { return m_numTicksPocDiffOneMinus1; }
  void setNumTicksPocDiffOneMinus1(uint32_t v) { m_numTicksPocDiffOneMinus1 = v; }
};
