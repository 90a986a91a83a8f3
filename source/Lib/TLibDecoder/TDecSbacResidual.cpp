// Residual coding syntax of the CABAC parser (H.265 7.3.8.11, 9.3.4.2.4 to 9.3.4.2.7): the
// last significant position, coded sub-block and significance flags, the greater-than
// flags, the signs with sign data hiding, and coeff_abs_level_remaining with its Rice
// parameter.
//
// The block is parsed group by group (4x4 coefficients) through the engine's registers in
// a local object (TDecBinCABAC::Local); each step below reads one kind of syntax element
// of a group.
#include <algorithm>
#include <cstdio>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComRomTables.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComTrQuant.h"
#include "TLibDecoder/TDecSbac.h"
#include "TLibDecoder/TDecSbacTrace.h"

namespace {

using Bins = TDecBinCABAC::Local;
const uint32_t MAX_BYPASS_PREFIX_LENGTH = TDecSbac::MAX_BYPASS_PREFIX_LENGTH;
const uint32_t MAX_COEFF_LEVEL_REMAINING = TDecSbac::MAX_COEFF_LEVEL_REMAINING;

// The block being parsed.
struct ResidualBlock {
  const uint32_t* scan;  // block position by scan position
  uint32_t log2Size;
  uint32_t width;
  uint32_t scanIdx;
  bool isLuma;
  bool signHidingAllowed;
};

// The significant coefficients of one group, in the order parsed (reverse scan order).
struct GroupLevels {
  uint32_t blkPos[16];
  uint32_t scanPos[16];
  int absLevel[16];
  int count = 0;
  void add(uint32_t blk, uint32_t pos) { addIf(1, blk, pos); }
  // Adds the position when sig is 1, without a branch on it (sig flags are hard to
  // predict); the entry after the last is scratch.
  void addIf(uint32_t sig, uint32_t blk, uint32_t pos) {
    blkPos[count] = blk;
    scanPos[count] = pos;
    count += static_cast<int>(sig);
  }
  // Scan positions of the first and the last one parsed (count > 0).
  uint32_t firstScanPos() const { return scanPos[0]; }
  uint32_t lastScanPos() const { return scanPos[count - 1]; }
};

// The contexts of the block's component.
struct ResidualContexts {
  TComCabacContext* lastX;          // last_sig_coeff_x_prefix
  TComCabacContext* lastY;          // last_sig_coeff_y_prefix
  TComCabacContext* codedSubBlock;  // coded_sub_block_flag
  TComCabacContext* sig;            // sig_coeff_flag
  TComCabacContext* greater1;       // coeff_abs_level_greater1_flag
  TComCabacContext* greater2;       // coeff_abs_level_greater2_flag
};

// Number of one bins before a zero bin, all bypass-coded, below MAX_BYPASS_PREFIX_LENGTH.
uint32_t readBypassPrefix(Bins& bins) {
  uint32_t prefix = 0;
  while (bins.decodeBypassBin() != 0) {
    prefix++;
    ALWAYS_ASSERT_MSG(prefix < MAX_BYPASS_PREFIX_LENGTH, "bypass-coded prefix of %u or more one bins",
                      MAX_BYPASS_PREFIX_LENGTH);
  }
  return prefix;
}

uint32_t readCoeffAbsLevelRemaining(Bins& bins, uint32_t riceParam) {
  const uint32_t prefix = readBypassPrefix(bins);  // at most 31
  uint64_t value;
  if (prefix <= 2) {
    value = static_cast<uint64_t>(prefix) << riceParam;
    if (riceParam > 0) value += bins.decodeBypassBins(riceParam);
  } else {
    const uint32_t numBits = prefix - 3 + riceParam;  // at most 32
    value = ((uint64_t(1) << (prefix - 3)) + 2) << riceParam;
    if (numBits > 0) value += bins.decodeBypassBins(numBits);
  }
  // Levels are 16-bit (CoeffMinY .. CoeffMaxY); no base level exceeds 3.
  ALWAYS_ASSERT_MSG(value <= MAX_COEFF_LEVEL_REMAINING, "coeff_abs_level_remaining %llu",
                    static_cast<unsigned long long>(value));
  return static_cast<uint32_t>(value);
}

// last_sig_coeff_x_prefix and _y_prefix with contexts ctx[offset + (i >> shift)], then
// their suffixes.
void parseLastPosition(Bins& bins, const ResidualContexts& ctx, uint32_t log2Size, uint32_t offset, uint32_t shift,
                       uint32_t& posX, uint32_t& posY) {
  const uint32_t cMax = (log2Size << 1) - 1;
  uint32_t prefixX = 0;
  while (prefixX < cMax && bins.decodeBin(ctx.lastX[offset + (prefixX >> shift)])) prefixX++;
  uint32_t prefixY = 0;
  while (prefixY < cMax && bins.decodeBin(ctx.lastY[offset + (prefixY >> shift)])) prefixY++;
  posX = g_lastPosGroupMin[prefixX];
  if (prefixX > 3) posX += bins.decodeBypassBins((prefixX >> 1) - 1);
  posY = g_lastPosGroupMin[prefixY];
  if (prefixY > 3) posY += bins.decodeBypassBins((prefixY >> 1) - 1);
}

// Scan position of the block position blkPos: the group whose first position lies in
// the same 4x4 group, then the position inside it.
uint32_t scanPositionOf(const ResidualBlock& b, uint32_t blkPos) {
  const uint32_t groupMask = ~((3u << b.log2Size) | 3u);
  uint32_t group = 0;
  while ((b.scan[group << 4] & groupMask) != (blkPos & groupMask)) group++;
  uint32_t pos = group << 4;
  while (b.scan[pos] != blkPos) pos++;
  return pos;
}

// sig_coeff_flag of positions n = firstN .. 0 of a group (the DC of a group other than
// the first and last is inferred when no other is set).
void parseSigFlags(Bins& bins, const ResidualBlock& b, TComCabacContext* sigCtx, const uint8_t ctxInGroup[16],
                   uint32_t groupStart, int firstN, bool inferDc, GroupLevels& levels) {
  const uint32_t rowShift = b.log2Size - 2;
  for (int n = firstN; n >= 0; n--) {
    const uint32_t scanPos = groupStart + static_cast<uint32_t>(n);
    const uint32_t blkPos = b.scan[scanPos];
    if (n == 0 && inferDc && levels.count == 0) {
      levels.add(blkPos, scanPos);
      break;
    }
    const uint32_t inGroup = (blkPos & 3) | ((blkPos >> rowShift) & 12);
    const uint32_t sig = bins.decodeBin(sigCtx[ctxInGroup[inGroup]]);
    TRACE_SE("sig_coeff_flag", sig);
    levels.addIf(sig, blkPos, scanPos);
  }
}

// The sigCtx of every position of a group (H.265 9.3.4.2.5, before the chroma offset).
void groupSigContexts(const ResidualBlock& b, int pattern, int group, uint8_t ctxInGroup[16]) {
  if (b.log2Size == 2) {
    std::copy_n(g_sigCtxInGroup[4], 16, ctxInGroup);
    return;
  }
  int base;
  if (b.isLuma)
    base = (b.log2Size == 3 ? (b.scanIdx == 0 ? 9 : 15) : 21) + (group > 0 ? 3 : 0);
  else
    base = b.log2Size == 3 ? 9 : 12;
  for (int i = 0; i < 16; i++) ctxInGroup[i] = static_cast<uint8_t>(g_sigCtxInGroup[pattern][i] + base);
  if (group == 0) ctxInGroup[0] = 0;  // the DC
}

// coeff_abs_level_greater1_flag of the first eight, coeff_abs_level_greater2_flag of the
// first greater than 1; c1 carries the greater1Ctx state from group to group. Returns
// whether a greater-1 flag was set.
bool parseGreaterFlags(Bins& bins, TComCabacContext* g1Ctx, TComCabacContext* g2Ctx, GroupLevels& levels,
                       uint32_t& c1) {
  for (int k = TDecSbac::C1_FLAG_NUMBER; k < levels.count; k++) levels.absLevel[k] = 1;
  const int numC1 = std::min(levels.count, TDecSbac::C1_FLAG_NUMBER);
  int firstC2Idx = -1;
  for (int k = 0; k < numC1; k++) {
    const uint32_t greater1 = bins.decodeBin(g1Ctx[c1]);
    TRACE_SE("coeff_abs_level_greater1_flag", greater1);
    // Without branches on the flag: c1 becomes 0 after a greater-1 flag, else counts up
    // from 1 to 3 (0 stays).
    levels.absLevel[k] = 1 + static_cast<int>(greater1);
    firstC2Idx = (greater1 != 0 && firstC2Idx < 0) ? k : firstC2Idx;
    c1 = greater1 != 0 ? 0 : c1 + (c1 - 1u < 2u ? 1u : 0u);
  }
  if (firstC2Idx < 0) return false;
  const uint32_t greater2 = bins.decodeBin(*g2Ctx);
  TRACE_SE("coeff_abs_level_greater2_flag", greater2);
  levels.absLevel[firstC2Idx] += static_cast<int>(greater2);
  return true;
}

// coeff_abs_level_remaining of the coefficients whose level reached its base level.
void parseRemainingLevels(Bins& bins, GroupLevels& levels) {
  uint32_t riceParam = 0;
  int firstCoeff2 = 1;
  for (int k = 0; k < levels.count; k++) {
    const int baseLevel = k < TDecSbac::C1_FLAG_NUMBER ? 2 + firstCoeff2 : 1;
    if (levels.absLevel[k] == baseLevel) {
      const uint32_t remaining = readCoeffAbsLevelRemaining(bins, riceParam);
      TRACE_SE("coeff_abs_level_remaining", remaining);
      levels.absLevel[k] = baseLevel + static_cast<int>(remaining);
      if (levels.absLevel[k] > (3 << riceParam)) riceParam = std::min<uint32_t>(riceParam + 1, 4);
    }
    if (levels.absLevel[k] >= 2) firstCoeff2 = 0;
  }
}

// The signed levels into the block: the first coefficient's sign in the most significant
// of the sign bins, a hidden sign (the last coefficient's) from the parity of the sum.
void writeLevels(const GroupLevels& levels, uint32_t signs, uint32_t numSigns, TCoeff* coeff) {
  int sumAbs = 0;
  for (int k = 0; k < levels.count; k++) {
    sumAbs += levels.absLevel[k];
    bool negative;
    if (static_cast<uint32_t>(k) < numSigns)
      negative = ((signs >> (numSigns - 1 - static_cast<uint32_t>(k))) & 1) != 0;
    else
      negative = (sumAbs & 1) != 0;
    coeff[levels.blkPos[k]] = negative ? -levels.absLevel[k] : levels.absLevel[k];
  }
}

// coded_sub_block_flag of a group (inferred 1 for the first and the last).
bool parseCodedSubBlockFlag(Bins& bins, TComCabacContext* ctx, uint8_t* codedGroups, uint32_t groupsPerRow,
                            uint32_t groupX, uint32_t groupY, bool inferred) {
  uint8_t& flag = codedGroups[groupY * groupsPerRow + groupX];
  if (inferred) {
    flag = 1;
    return true;
  }
  const uint32_t right = groupX + 1 < groupsPerRow ? codedGroups[groupY * groupsPerRow + groupX + 1] : 0;
  const uint32_t below = groupY + 1 < groupsPerRow ? codedGroups[(groupY + 1) * groupsPerRow + groupX] : 0;
  flag = static_cast<uint8_t>(bins.decodeBin(ctx[std::min(1u, right + below)]));
  TRACE_SE("coded_sub_block_flag", flag);
  return flag != 0;
}

// Every group from the one holding the last significant coefficient down to the first.
void parseGroups(Bins& bins, const ResidualBlock& b, const ResidualContexts& ctx, uint32_t blkPosLast, TCoeff* coeff) {
  const uint32_t scanPosLast = scanPositionOf(b, blkPosLast);
  const uint32_t groupsPerRow = b.width >> 2;
  uint8_t codedGroups[64];
  std::fill_n(codedGroups, groupsPerRow * groupsPerRow, static_cast<uint8_t>(0));
  const int lastGroup = static_cast<int>(scanPosLast >> 4);
  uint32_t c1 = 1;

  for (int group = lastGroup; group >= 0; group--) {
    const uint32_t groupStart = static_cast<uint32_t>(group) << 4;
    const uint32_t firstPos = b.scan[groupStart];
    const uint32_t groupX = (firstPos & (b.width - 1)) >> 2;
    const uint32_t groupY = (firstPos >> b.log2Size) >> 2;
    GroupLevels levels;
    int firstN = 15;
    if (group == lastGroup) {
      levels.add(blkPosLast, scanPosLast);
      firstN = static_cast<int>(scanPosLast & 15) - 1;
    }
    const bool inferred = group == lastGroup || group == 0;
    if (!parseCodedSubBlockFlag(bins, ctx.codedSubBlock, codedGroups, groupsPerRow, groupX, groupY, inferred))
      continue;  // its coefficients stay zero
    uint8_t ctxInGroup[16];
    groupSigContexts(b, TComTrQuant::calcPatternSigCtx(codedGroups, groupX, groupY, b.width, b.width), group,
                     ctxInGroup);
    parseSigFlags(bins, b, ctx.sig, ctxInGroup, groupStart, firstN, !inferred, levels);
    if (levels.count == 0) continue;

    uint32_t ctxSet = (group > 0 && b.isLuma) ? 2 : 0;
    if (c1 == 0) ctxSet++;
    c1 = 1;
    parseGreaterFlags(bins, ctx.greater1 + 4 * ctxSet, ctx.greater2 + ctxSet, levels, c1);
    const bool signHidden = b.signHidingAllowed && levels.firstScanPos() - levels.lastScanPos() > 3;
    const uint32_t numSigns = static_cast<uint32_t>(levels.count) - (signHidden ? 1 : 0);
    const uint32_t signs = numSigns > 0 ? bins.decodeBypassBins(numSigns) : 0;
    TRACE_SE("coeff_sign_flags", signs);
    if (c1 == 0 || levels.count > TDecSbac::C1_FLAG_NUMBER) parseRemainingLevels(bins, levels);
    writeLevels(levels, signs, numSigns, coeff);
  }
}

}  // namespace

void TDecSbac::parseResidualCoding(TComDataCU* cu, TCoeff* coeff, uint32_t absPartIdx, uint32_t width, uint32_t height,
                                   uint32_t depth, TextType textType) {
  ALWAYS_ASSERT_MSG(width == height && (width == 4 || width == 8 || width == 16 || width == 32),
                    "transform block %ux%u", width, height);
  ALWAYS_ASSERT(m_cabac != nullptr);
  const TComPPS* pps = cu->getSlice()->getPPS();
  if (pps->getUseTransformSkip()) parseTransformSkipFlag(cu, absPartIdx, width, height, depth, textType);

  ResidualBlock b;
  b.isLuma = textType == TEXT_LUMA;
  b.width = width;
  b.log2Size = static_cast<uint32_t>(g_aucConvertToBit[width]) + 2;
  b.signHidingAllowed = pps->getSignHideFlag() && !cu->getCUTransquantBypass(absPartIdx);
  // Scan order. The chroma mode "derived from luma" takes the luma mode of the CU's first
  // prediction unit.
  const bool intra = cu->isIntra(absPartIdx);
  if (!b.isLuma && intra && width == 4 && cu->getChromaIntraDir(absPartIdx) == static_cast<uint8_t>(DM_CHROMA_IDX)) {
    const uint32_t cuParts = xPartsAtDepth(cu, cu->getDepth(absPartIdx));
    b.scanIdx = cu->coefScanIndex(absPartIdx - absPartIdx % cuParts, 4, true, true);
  } else {
    b.scanIdx = cu->coefScanIndex(absPartIdx, width, b.isLuma, intra);
  }
  ALWAYS_ASSERT(b.scanIdx < static_cast<uint32_t>(NUM_SCAN_TYPES));
  b.scan = g_auiCoeffScan[b.scanIdx][b.log2Size - 1];
  // Only the levels of significant positions are written below: the block starts from zero.
  std::fill_n(coeff, width * height, 0);

  const uint32_t row = b.isLuma ? 0 : 1;
  const ResidualContexts ctx = {&m_ctxLastSigCoeffXPrefix.get(row, 0),
                                &m_ctxLastSigCoeffYPrefix.get(row, 0),
                                &m_ctxCodedSubBlockFlag.get(row, 0),
                                &m_ctxSigCoeffFlag.get(b.isLuma ? 0 : NUM_SIG_COEFF_FLAG_CTX_LUMA),
                                &m_ctxGreater1Flag.get(b.isLuma ? 0 : NUM_GREATER1_FLAG_CTX_LUMA),
                                &m_ctxGreater2Flag.get(b.isLuma ? 0 : NUM_GREATER2_FLAG_CTX_LUMA)};
  Bins bins(*m_cabac);
  // last_sig_coeff_x/y (their prefix contexts by block size), exchanged for vertical scans.
  const uint32_t offset = b.isLuma ? 3 * (b.log2Size - 2) + ((b.log2Size - 1) >> 2) : 0;
  const uint32_t shift = b.isLuma ? (b.log2Size + 1) >> 2 : b.log2Size - 2;
  uint32_t lastX = 0;
  uint32_t lastY = 0;
  parseLastPosition(bins, ctx, b.log2Size, offset, shift, lastX, lastY);
  if (b.scanIdx == 2) std::swap(lastX, lastY);
  TRACE_SE("last_sig_coeff_x", lastX);
  TRACE_SE("last_sig_coeff_y", lastY);
  parseGroups(bins, b, ctx, lastX + (lastY << b.log2Size), coeff);
}
