// residual_coding() of H.265 7.3.8.11 (without the range extensions) for one transform
// block of chosen levels: last position, coded sub-block flags, significance, greater-1
// and greater-2 flags, signs with sign data hiding, and the remaining levels with their
// Rice parameter, with the context selection of 9.3.4.2.
#pragma once

#include <vector>

#include "Rng.h"
#include "SyntaxCoder.h"

struct ResidualBlock {
  int log2Size = 2;
  int cIdx = 0;
  int scanIdx = 0;
  bool signHiding = false;  // sign data hiding allowed (PPS flag, no transquant bypass)
  int transformSkip = -1;   // -1: transform_skip_flag absent, else its value
  std::vector<int> coeff;   // raster order, at least one level not 0
};

class ResidualWriter {
public:
  explicit ResidualWriter(SyntaxCoder& coder) : m_coder(coder) {}

  // Codes the block; where a sign is hidden the level takes the sign the decoder infers.
  void write(ResidualBlock& block);

  // Random levels, mostly small and in low frequencies, at least one not 0.
  static std::vector<int> randomCoefficients(Rng& rng, int log2Size, int densityPercent);

private:
  void writeLastPosition(const ResidualBlock& b, int lastX, int lastY);
  void writeLastPrefixSuffix(Ctx set, int cIdx, int log2Size, int pos, bool suffixPass);
  void writeSubBlock(ResidualBlock& b, int i, int lastSubBlock, int lastScanPos, std::vector<int>& csbf);
  void writeLevels(ResidualBlock& b, int i, const std::vector<int>& sigPos);
  void writeRemaining(int value, int rice);
  int sigCtx(const ResidualBlock& b, int xC, int yC, int prevCsbf) const;

  SyntaxCoder& m_coder;
  bool m_firstSubBlockWithLevels = true;
  int m_lastGreater1Ctx = 1;
};
