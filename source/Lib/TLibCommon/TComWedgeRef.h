// One generated wedgelet line and the index of the list pattern it produced (several
// lines can give the same pattern or its complement).
#pragma once

#include <cstdint>

class TComWedgeRef {
public:
  TComWedgeRef() = default;
  TComWedgeRef(uint8_t xS, uint8_t yS, uint8_t xE, uint8_t yE, int refIdx)
      : m_xS(xS), m_yS(yS), m_xE(xE), m_yE(yE), m_refIdx(refIdx) {}
  virtual ~TComWedgeRef() = default;

  uint8_t getStartX() const { return m_xS; }
  uint8_t getStartY() const { return m_yS; }
  uint8_t getEndX() const { return m_xE; }
  uint8_t getEndY() const { return m_yE; }
  int getRefIdx() const { return m_refIdx; }

private:
  uint8_t m_xS = 0, m_yS = 0, m_xE = 0, m_yE = 0;
  int m_refIdx = -1;
};
