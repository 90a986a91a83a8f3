#include "ViewInterpolationGeneral.h"

#include <cstdio>

bool CViewInterpolationGeneral::initPair(int, int, int, int, double, double, double, double, const CCameraParameters&,
                                         const CCameraParameters&, const CCameraParameters&) {
  std::printf("Error: the general synthesis engine (SynthesisMode 0) is not built yet.\n");
  return false;
}
