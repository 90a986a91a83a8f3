// Motion vector: two 16-bit components (quarter-sample luma units in texture pictures,
// full-sample units in depth pictures) and the implicit disparity an inter-view
// candidate carries along for disparity derivation.
#pragma once

#include <cstdint>

#include "TLibCommon/CommonDef.h"

class TComMv {
public:
  TComMv() = default;
  TComMv(int hor, int ver) : m_iHor(static_cast<int16_t>(hor)), m_iVer(static_cast<int16_t>(ver)) {}

  void set(int hor, int ver) {
    m_iHor = static_cast<int16_t>(hor);
    m_iVer = static_cast<int16_t>(ver);
  }
  void setHor(int hor) { m_iHor = static_cast<int16_t>(hor); }
  void setVer(int ver) { m_iVer = static_cast<int16_t>(ver); }
  void setZero() { m_iHor = m_iVer = 0; }
  int getHor() const { return m_iHor; }
  int getVer() const { return m_iVer; }
  int getAbsHor() const { return m_iHor < 0 ? -m_iHor : m_iHor; }
  int getAbsVer() const { return m_iVer < 0 ? -m_iVer : m_iVer; }

  // Implicit disparity (the vector came from an inter-view candidate).
  bool getIDVFlag() const { return m_bIDV; }
  void setIDVFlag(bool b) { m_bIDV = b; }
  int getIDVHor() const { return m_iIDVHor; }
  void setIDVHor(int h) { m_iIDVHor = static_cast<int16_t>(h); }
  int getIDVVer() const { return m_iIDVVer; }
  void setIDVVer(int v) { m_iIDVVer = static_cast<int16_t>(v); }
  int getIDVVId() const { return m_iIDVVId; }
  void setIDVVId(int id) { m_iIDVVId = static_cast<int16_t>(id); }
  void clearIDV() {
    m_bIDV = false;
    m_iIDVHor = m_iIDVVer = m_iIDVVId = 0;
  }

  // Component-wise sum, modulo 2^16 as H.265 8.5.3.2.5 wraps mvp + mvd; the result
  // carries no implicit disparity.
  TComMv operator+(const TComMv& rhs) const { return TComMv(m_iHor + rhs.m_iHor, m_iVer + rhs.m_iVer); }
  TComMv operator-(const TComMv& rhs) const { return TComMv(m_iHor - rhs.m_iHor, m_iVer - rhs.m_iVer); }
  TComMv& operator+=(const TComMv& rhs) { return *this = *this + rhs; }

  // Comparisons look at the two components only.
  bool operator==(const TComMv& rhs) const { return m_iHor == rhs.m_iHor && m_iVer == rhs.m_iVer; }
  bool operator!=(const TComMv& rhs) const { return !(*this == rhs); }

  // Temporal scaling of H.265 8.5.3.2.8 by a distance factor in 1/256 units.
  TComMv scaleByFactor(int factor) const {
    return TComMv(scaleComponent(factor, m_iHor), scaleComponent(factor, m_iVer));
  }

private:
  static int scaleComponent(int factor, int v) {
    const int p = factor * v;
    return Clip3(-32768, 32767, (p + 127 + (p < 0 ? 1 : 0)) >> 8);
  }

  int16_t m_iHor = 0;
  int16_t m_iVer = 0;
  bool m_bIDV = false;
  int16_t m_iIDVHor = 0;
  int16_t m_iIDVVer = 0;
  int16_t m_iIDVVId = 0;
};
