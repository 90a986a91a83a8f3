#include "TComSPS.h"

TComSPS::TComSPS() : m_scalingList(new TComScalingList) {
  m_conformanceWindow.setScaledFlag(true);
  m_vuiParameters.getDefaultDisplayWindow().setScaledFlag(true);
}

TComSPS::~TComSPS() = default;
