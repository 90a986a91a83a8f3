// A motion vector with the reference index it belongs to (-1: the list is not used).
#pragma once

#include "TLibCommon/TComMv.h"

static const int NOT_VALID = -1;

class TComMvField {
public:
  TComMvField() = default;
  TComMvField(const TComMv& mv, int refIdx) : m_acMv(mv), m_iRefIdx(refIdx) {}

  // Copies the whole vector, implicit disparity included.
  void setMvField(const TComMv& mv, int refIdx) {
    m_acMv = mv;
    m_iRefIdx = refIdx;
  }
  void setRefIdx(int refIdx) { m_iRefIdx = refIdx; }

  const TComMv& getMv() const { return m_acMv; }
  TComMv& getMv() { return m_acMv; }
  int getRefIdx() const { return m_iRefIdx; }
  int getHor() const { return m_acMv.getHor(); }
  int getVer() const { return m_acMv.getVer(); }

  bool operator==(const TComMvField& rhs) const { return m_acMv == rhs.m_acMv && m_iRefIdx == rhs.m_iRefIdx; }
  bool operator!=(const TComMvField& rhs) const { return !(*this == rhs); }

private:
  TComMv m_acMv;
  int m_iRefIdx = NOT_VALID;
};
