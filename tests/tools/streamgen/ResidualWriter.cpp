/*
 * Turns a block of levels into the bins of the residual syntax. The path starts at write, which
 * finds the last level in scan order, codes its position and then visits the sub-blocks backwards
 * down to sub-block 0. Each visit codes the significance flags and passes the positions found to
 * writeLevels for magnitudes and signs. Two members carry greater-1 context state from one
 * sub-block to the next, so the visiting order is part of the result.
 */
#include "ResidualWriter.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "ScanOrder.h"

namespace {

// Raster index of scan position n of sub-block i.
int rasterPos(int log2Size, int scanIdx, int i, int n) {
  // Both scan tables hold (x, y) pairs. In an 8x8 block with the diagonal scan, sub-block 1 is (0,
  // 1), so its position 0 lands at row 4, column 0, index 32.
  const auto& sb = ScanOrder::get(log2Size - 2, scanIdx)[i];
  const auto& p = ScanOrder::get(2, scanIdx)[n];
  return ((sb.second << 2) + p.second) * (1 << log2Size) + (sb.first << 2) + p.first;
}

// Smallest last-position value of prefix p (H.265 7.4.9.11).
int groupMin(int p) {
  // From prefix 4 on, two prefixes share each suffix length: prefixes 4 to 7 start at 4, 6, 8 and
  // 12.
  return p < 4 ? p : (1 << ((p >> 1) - 1)) * (2 + (p & 1));
}

}  // namespace

std::vector<int> ResidualWriter::randomCoefficients(Rng& rng, int log2Size, int densityPercent) {
  const int size = 1 << log2Size;
  std::vector<int> c(static_cast<size_t>(size * size), 0);
  // The last position lies mostly in the low-frequency quarter.
  const int reach = rng.chance(70) ? std::max(1, size / 4) : size;
  for (int y = 0; y < reach; y++) {
    for (int x = 0; x < reach; x++) {
      if (!rng.chance(densityPercent)) continue;
      // The limit is tested before a step of up to 9 is added, so a magnitude can reach 48.
      int level = 1;
      while (level < 40 && rng.chance(35)) level += rng.chance(20) ? rng.range(2, 9) : 1;
      c[y * size + x] = rng.chance(50) ? -level : level;
    }
  }
  // At a low density the loops may leave every level 0, which write rejects; one position inside
  // the reach is therefore forced to hold a level.
  const int x = rng.below(reach), y = rng.below(reach);
  if (c[y * size + x] == 0) c[y * size + x] = rng.chance(50) ? -1 : rng.range(1, 3);
  return c;
}

void ResidualWriter::write(ResidualBlock& b) {
  const int size = 1 << b.log2Size;
  if (static_cast<int>(b.coeff.size()) != size * size) throw std::logic_error("coefficient block size");
  if (b.transformSkip >= 0) m_coder.bin(Ctx::TransformSkipFlag, b.cIdx ? 1 : 0, b.transformSkip);
  const int numSb = 1 << (2 * (b.log2Size - 2));
  int lastSubBlock = -1, lastScanPos = -1;
  // Searches backwards from the highest frequency; the outer loop ends as soon as the inner one
  // has found a level.
  for (int i = numSb - 1; i >= 0 && lastSubBlock < 0; i--) {
    for (int n = 15; n >= 0; n--) {
      if (b.coeff[rasterPos(b.log2Size, b.scanIdx, i, n)] != 0) {
        lastSubBlock = i;
        lastScanPos = n;
        break;
      }
    }
  }
  if (lastSubBlock < 0) throw std::logic_error("residual block without a level");
  const int last = rasterPos(b.log2Size, b.scanIdx, lastSubBlock, lastScanPos);
  writeLastPosition(b, last % size, last / size);
  std::vector<int> csbf(static_cast<size_t>(numSb), 0);
  // The greater-1 state must not leak in from the block coded before.
  m_firstSubBlockWithLevels = true;
  m_lastGreater1Ctx = 1;
  for (int i = lastSubBlock; i >= 0; i--) writeSubBlock(b, i, lastSubBlock, lastScanPos, csbf);
}

void ResidualWriter::writeLastPosition(const ResidualBlock& b, int lastX, int lastY) {
  // With the vertical scan the two coordinates are sent swapped.
  if (b.scanIdx == 2) std::swap(lastX, lastY);
  // Both prefixes go out before either suffix, so each coordinate is visited twice, and the suffix
  // pass works out the prefix again.
  writeLastPrefixSuffix(Ctx::LastXPrefix, b.cIdx, b.log2Size, lastX, false);
  writeLastPrefixSuffix(Ctx::LastYPrefix, b.cIdx, b.log2Size, lastY, false);
  writeLastPrefixSuffix(Ctx::LastXPrefix, b.cIdx, b.log2Size, lastX, true);
  writeLastPrefixSuffix(Ctx::LastYPrefix, b.cIdx, b.log2Size, lastY, true);
}

void ResidualWriter::writeLastPrefixSuffix(Ctx set, int cIdx, int log2Size, int pos, bool suffixPass) {
  const int cMax = (log2Size << 1) - 1;
  int prefix = std::min(pos, 3);
  // Picks the largest prefix whose group starts at or below pos. For pos 13 in a 16x16 block,
  // prefix 7 starts at 12, leaving suffix 1 in 2 bits.
  for (int p = cMax; p >= 4; p--) {
    if (groupMin(p) <= pos) {
      prefix = p;
      break;
    }
  }
  if (suffixPass) {
    if (prefix > 3) m_coder.bypassBits(static_cast<uint32_t>(pos - groupMin(prefix)), (prefix >> 1) - 1);
    return;
  }
  const int offset = cIdx == 0 ? 3 * (log2Size - 2) + ((log2Size - 1) >> 2) : 15;
  const int shift = cIdx == 0 ? (log2Size + 1) >> 2 : log2Size - 2;
  for (int k = 0; k < prefix; k++) m_coder.bin(set, offset + (k >> shift), 1);
  // The prefix is truncated unary: at cMax the closing 0 is left out because no longer prefix
  // exists.
  if (prefix < cMax) m_coder.bin(set, offset + (prefix >> shift), 0);
}

int ResidualWriter::sigCtx(const ResidualBlock& b, int xC, int yC, int prevCsbf) const {
  static const int ctxIdxMap[16] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8};
  int ctx;
  if (b.log2Size == 2) {
    ctx = ctxIdxMap[(yC << 2) + xC];
  } else if (xC + yC == 0) {
    ctx = 0;
  } else {
    const int xP = xC & 3, yP = yC & 3;
    // prevCsbf has bit 0 set for a coded right neighbour and bit 1 for the one below. The context
    // rises towards the coded side: with only the right one coded, row 0 of the sub-block gets 2,
    // row 1 gets 1 and the others 0.
    if (prevCsbf == 0) {
      ctx = xP + yP == 0 ? 2 : xP + yP < 3 ? 1 : 0;
    } else if (prevCsbf == 1) {
      ctx = yP == 0 ? 2 : yP == 1 ? 1 : 0;
    } else if (prevCsbf == 2) {
      ctx = xP == 0 ? 2 : xP == 1 ? 1 : 0;
    } else {
      ctx = 2;
    }
    if (b.cIdx == 0) {
      if ((xC >> 2) + (yC >> 2) > 0) ctx += 3;
      ctx += b.log2Size == 3 ? (b.scanIdx == 0 ? 9 : 15) : 21;
    } else {
      ctx += b.log2Size == 3 ? 9 : 12;
    }
  }
  // Luma uses contexts 0 to 26, so chroma starts at 27.
  return b.cIdx == 0 ? ctx : 27 + ctx;
}

void ResidualWriter::writeSubBlock(ResidualBlock& b, int i, int lastSubBlock, int lastScanPos, std::vector<int>& csbf) {
  const int sbWidth = 1 << (b.log2Size - 2);
  const auto& sb = ScanOrder::get(b.log2Size - 2, b.scanIdx)[i];
  const int xS = sb.first, yS = sb.second;
  bool any = false;
  for (int n = 0; n < 16; n++) any = any || b.coeff[rasterPos(b.log2Size, b.scanIdx, i, n)] != 0;
  // The reverse scan has already passed the right and lower neighbours, so their flags are final;
  // those beyond the last sub-block keep their initial 0.
  const int right = xS + 1 < sbWidth ? csbf[yS * sbWidth + xS + 1] : 0;
  const int below = yS + 1 < sbWidth ? csbf[(yS + 1) * sbWidth + xS] : 0;
  bool inferDc = false;
  if (i < lastSubBlock && i > 0) {
    m_coder.bin(Ctx::CodedSubBlockFlag, (b.cIdx ? 2 : 0) + std::min(1, right + below), any ? 1 : 0);
    inferDc = true;
  } else {
    any = true;  // inferred for the last sub-block and sub-block 0
  }
  csbf[yS * sbWidth + xS] = any ? 1 : 0;
  const int prevCsbf = right + (below << 1);
  std::vector<int> sigPos;  // scan positions of the levels, decreasing
  // The last position was already sent explicitly, so it gets no significance flag.
  if (i == lastSubBlock) sigPos.push_back(lastScanPos);
  for (int n = (i == lastSubBlock ? lastScanPos - 1 : 15); n >= 0 && any; n--) {
    const int r = rasterPos(b.log2Size, b.scanIdx, i, n);
    const bool sig = b.coeff[r] != 0;
    // After a coded sub-block flag of 1 with positions 15 to 1 all 0, position 0 must hold a
    // level, and its flag is omitted. Any level found earlier cancels that inference.
    if (n > 0 || !inferDc) {
      const int size = 1 << b.log2Size;
      m_coder.bin(Ctx::SigCoeffFlag, sigCtx(b, r % size, r / size, prevCsbf), sig ? 1 : 0);
      if (sig) inferDc = false;
    }
    if (sig) sigPos.push_back(n);
  }
  if (!sigPos.empty()) writeLevels(b, i, sigPos);
}

void ResidualWriter::writeLevels(ResidualBlock& b, int i, const std::vector<int>& sigPos) {
  std::vector<int> absLevel, raster;
  for (int n : sigPos) {
    raster.push_back(rasterPos(b.log2Size, b.scanIdx, i, n));
    absLevel.push_back(std::abs(b.coeff[raster.back()]));
  }
  int ctxSet = (i == 0 || b.cIdx > 0) ? 0 : 2;
  // Moves to the neighbouring context set when the previous sub-block with levels had a greater-1
  // flag of 1: greater1Ctx drops to 0 there and cannot rise again.
  if (!m_firstSubBlockWithLevels && m_lastGreater1Ctx == 0) ctxSet++;
  m_firstSubBlockWithLevels = false;
  int greater1Ctx = 1, firstGreater1 = -1;
  const int numG1 = std::min<int>(8, static_cast<int>(sigPos.size()));
  for (int k = 0; k < numG1; k++) {
    const int flag = absLevel[k] > 1 ? 1 : 0;
    m_coder.bin(Ctx::Greater1Flag, (b.cIdx ? 16 : 0) + ctxSet * 4 + std::min(3, greater1Ctx), flag);
    if (flag) {
      greater1Ctx = 0;
      if (firstGreater1 < 0) firstGreater1 = k;
    } else if (greater1Ctx > 0) {
      greater1Ctx++;
    }
  }
  m_lastGreater1Ctx = greater1Ctx;
  if (firstGreater1 >= 0) m_coder.bin(Ctx::Greater2Flag, (b.cIdx ? 4 : 0) + ctxSet, absLevel[firstGreater1] > 2);
  // Needs a distance of at least 4 scan positions between the first and last level of the
  // sub-block.
  const bool hidden = b.signHiding && sigPos.front() - sigPos.back() > 3;
  if (hidden) {
    int sum = 0;
    for (int a : absLevel) sum += a;
    // The parity of the magnitude sum carries the sign of the level lowest in scan order: a sum of
    // 5 makes it negative, a sum of 6 positive. The block is updated so that it matches what is
    // decoded.
    b.coeff[raster.back()] = (sum & 1) ? -absLevel.back() : absLevel.back();
  }
  for (size_t k = 0; k < sigPos.size(); k++) {
    if (hidden && k + 1 == sigPos.size()) break;
    m_coder.bypass(b.coeff[raster[k]] < 0 ? 1 : 0);
  }
  int rice = 0;
  for (size_t k = 0; k < sigPos.size(); k++) {
    const int g1 = static_cast<int>(k) < numG1 ? (absLevel[k] > 1 ? 1 : 0) : 0;
    const int g2 = static_cast<int>(k) == firstGreater1 ? (absLevel[k] > 2 ? 1 : 0) : 0;
    const int base = 1 + g1 + g2;
    // full is the largest magnitude the flags could express for this level; a remainder follows
    // only when it is reached. Levels 5, 2, 1 send remainders 2 and 0, and nothing for the 1.
    const int full = k < 8 ? (static_cast<int>(k) == firstGreater1 ? 3 : 2) : 1;
    if (base != full) continue;
    writeRemaining(absLevel[k] - base, rice);
    // Large levels raise the Rice parameter for those that follow: the 5 above exceeds 3, so rice
    // goes from 0 to 1.
    if (absLevel[k] > 3 * (1 << rice)) rice = std::min(rice + 1, 4);
  }
}

void ResidualWriter::writeRemaining(int value, int rice) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint32_t cMax = 4u << rice;
  // Short form: a unary quotient of at most three ones, a 0, then rice low bits. Value 5 with rice
  // 1 gives 110 and then 1. Larger values start with four ones, which the short form cannot
  // produce.
  if (v < cMax) {
    for (uint32_t q = v >> rice; q > 0; q--) m_coder.bypass(1);
    m_coder.bypass(0);
    m_coder.bypassBits(v & ((1u << rice) - 1), rice);
  } else {
    m_coder.bypassBits(15, 4);
    m_coder.expGolombBypass(v - cMax, rice + 1);
  }
}
