// Residual coding syntax of the CABAC parser (H.265 7.3.8.11, 9.3.4.2.4 to 9.3.4.2.7): the
// last significant position, coded sub-block and significance flags, the greater-than
// flags, the signs with sign data hiding, and coeff_abs_level_remaining with its Rice
// parameter.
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

void TDecSbac::xParseLastSignificantXY(uint32_t& posX, uint32_t& posY, uint32_t log2Size, bool isLuma) {
  const uint32_t cMax = (log2Size << 1) - 1;
  uint32_t offset;
  uint32_t shift;
  uint32_t row;
  if (isLuma) {
    offset = 3 * (log2Size - 2) + ((log2Size - 1) >> 2);
    shift = (log2Size + 1) >> 2;
    row = 0;
  } else {
    offset = 0;
    shift = log2Size - 2;
    row = 1;
  }
  uint32_t prefixX = 0;
  while (prefixX < cMax && xDecodeBin(m_ctxLastSigCoeffXPrefix.get(row, offset + (prefixX >> shift)))) prefixX++;
  uint32_t prefixY = 0;
  while (prefixY < cMax && xDecodeBin(m_ctxLastSigCoeffYPrefix.get(row, offset + (prefixY >> shift)))) prefixY++;
  posX = g_lastPosGroupMin[prefixX];
  if (prefixX > 3) {
    uint32_t suffix = 0;
    suffix = xDecodeBypassBins((prefixX >> 1) - 1);
    posX += suffix;
  }
  posY = g_lastPosGroupMin[prefixY];
  if (prefixY > 3) {
    uint32_t suffix = 0;
    suffix = xDecodeBypassBins((prefixY >> 1) - 1);
    posY += suffix;
  }
}

uint32_t TDecSbac::xReadCoeffAbsLevelRemaining(uint32_t riceParam) {
  const uint32_t prefix = xReadBypassPrefix();  // at most 31
  uint64_t value;
  if (prefix <= 2) {
    value = static_cast<uint64_t>(prefix) << riceParam;
    if (riceParam > 0) {
      uint32_t bits = 0;
      bits = xDecodeBypassBins(riceParam);
      value += bits;
    }
  } else {
    const uint32_t numBits = prefix - 3 + riceParam;  // at most 32
    value = ((uint64_t(1) << (prefix - 3)) + 2) << riceParam;
    if (numBits > 0) {
      uint32_t bits = 0;
      bits = xDecodeBypassBins(numBits);
      value += bits;
    }
  }
  // Levels are 16-bit (CoeffMinY .. CoeffMaxY); no base level exceeds 3.
  ALWAYS_ASSERT_MSG(value <= MAX_COEFF_LEVEL_REMAINING, "coeff_abs_level_remaining %llu",
                    static_cast<unsigned long long>(value));
  return static_cast<uint32_t>(value);
}

void TDecSbac::parseResidualCoding(TComDataCU* cu, TCoeff* coeff, uint32_t absPartIdx, uint32_t width, uint32_t height,
                                   uint32_t depth, TextType textType) {
  ALWAYS_ASSERT_MSG(width == height && (width == 4 || width == 8 || width == 16 || width == 32),
                    "transform block %ux%u", width, height);
  const TComPPS* pps = cu->getSlice()->getPPS();
  if (pps->getUseTransformSkip()) parseTransformSkipFlag(cu, absPartIdx, width, height, depth, textType);

  const bool isLuma = textType == TEXT_LUMA;
  const bool intra = cu->isIntra(absPartIdx);
  const bool signHidingAllowed = pps->getSignHideFlag() && !cu->getCUTransquantBypass(absPartIdx);
  const uint32_t log2Size = static_cast<uint32_t>(g_aucConvertToBit[width]) + 2;
  // Only the levels of significant positions are written below: the block starts from zero.
  std::fill_n(coeff, width * height, 0);

  // Scan order. The chroma mode "derived from luma" takes the luma mode of the CU's first
  // prediction unit.
  uint32_t scanIdx;
  if (!isLuma && intra && width == 4 && cu->getChromaIntraDir(absPartIdx) == static_cast<uint8_t>(DM_CHROMA_IDX)) {
    const uint32_t cuParts = xPartsAtDepth(cu, cu->getDepth(absPartIdx));
    scanIdx = cu->coefScanIndex(absPartIdx - absPartIdx % cuParts, 4, true, true);
  } else {
    scanIdx = cu->coefScanIndex(absPartIdx, width, isLuma, intra);
  }
  ALWAYS_ASSERT(scanIdx < static_cast<uint32_t>(NUM_SCAN_TYPES));
  const uint32_t* scan = g_auiCoeffScan[scanIdx][log2Size - 1];

  uint32_t lastX = 0;
  uint32_t lastY = 0;
  xParseLastSignificantXY(lastX, lastY, log2Size, isLuma);
  if (scanIdx == 2) std::swap(lastX, lastY);
  TRACE_SE("last_sig_coeff_x", lastX);
  TRACE_SE("last_sig_coeff_y", lastY);
  const uint32_t blkPosLast = lastX + (lastY << log2Size);
  uint32_t scanPosLast = 0;
  while (scan[scanPosLast] != blkPosLast) scanPosLast++;

  const uint32_t groupsPerRow = width >> 2;
  uint8_t codedGroups[64];
  std::fill_n(codedGroups, groupsPerRow * groupsPerRow, static_cast<uint8_t>(0));
  TComCabacContext* sigCtx = &m_ctxSigCoeffFlag.get(isLuma ? 0 : NUM_SIG_COEFF_FLAG_CTX_LUMA);
  const uint32_t csbfRow = isLuma ? 0 : 1;
  const int lastGroup = static_cast<int>(scanPosLast >> 4);
  uint32_t c1 = 1;

  for (int group = lastGroup; group >= 0; group--) {
    const uint32_t groupStart = static_cast<uint32_t>(group) << 4;
    const uint32_t firstPos = scan[groupStart];
    const uint32_t groupX = (firstPos & (width - 1)) >> 2;
    const uint32_t groupY = (firstPos >> log2Size) >> 2;
    uint8_t& groupFlag = codedGroups[groupY * groupsPerRow + groupX];

    uint32_t sigBlkPos[16];
    uint32_t sigScanPos[16];
    int absLevel[16];
    int numNonZero = 0;
    int firstN = 15;
    if (group == lastGroup) {
      sigBlkPos[0] = blkPosLast;
      sigScanPos[0] = scanPosLast;
      numNonZero = 1;
      firstN = static_cast<int>(scanPosLast & 15) - 1;
    }
    if (group == lastGroup || group == 0) {
      groupFlag = 1;
    } else {
      const uint32_t right = groupX + 1 < groupsPerRow ? codedGroups[groupY * groupsPerRow + groupX + 1] : 0;
      const uint32_t below = groupY + 1 < groupsPerRow ? codedGroups[(groupY + 1) * groupsPerRow + groupX] : 0;
      groupFlag = static_cast<uint8_t>(xDecodeBin(m_ctxCodedSubBlockFlag.get(csbfRow, std::min(1u, right + below))));
      TRACE_SE("coded_sub_block_flag", groupFlag);
    }

    if (!groupFlag) continue;  // its coefficients stay zero
    const int patternSigCtx = TComTrQuant::calcPatternSigCtx(codedGroups, groupX, groupY, width, height);
    const bool inferDc = group != lastGroup && group != 0;
    for (int n = firstN; n >= 0; n--) {
      const uint32_t scanPos = groupStart + static_cast<uint32_t>(n);
      const uint32_t blkPos = scan[scanPos];
      uint32_t sig;
      if (n == 0 && inferDc && numNonZero == 0) {
        sig = 1;
      } else {
        const int posX = static_cast<int>(blkPos & (width - 1));
        const int posY = static_cast<int>(blkPos >> log2Size);
        const int ctx =
            TComTrQuant::sigCtxIndex(patternSigCtx, scanIdx, posX, posY, static_cast<int>(log2Size), textType);
        sig = xDecodeBin(sigCtx[ctx]);
        TRACE_SE("sig_coeff_flag", sig);
      }
      if (sig) {
        sigBlkPos[numNonZero] = blkPos;
        sigScanPos[numNonZero] = scanPos;
        numNonZero++;
      }
    }
    if (numNonZero == 0) continue;

    // Greater-1 and greater-2 flags.
    uint32_t ctxSet = (group > 0 && isLuma) ? 2 : 0;
    if (c1 == 0) ctxSet++;
    c1 = 1;
    TComCabacContext* g1Ctx = &m_ctxGreater1Flag.get((isLuma ? 0 : NUM_GREATER1_FLAG_CTX_LUMA) + 4 * ctxSet);
    for (int k = 0; k < numNonZero; k++) absLevel[k] = 1;
    const int numC1 = std::min(numNonZero, C1_FLAG_NUMBER);
    int firstC2Idx = -1;
    for (int k = 0; k < numC1; k++) {
      const uint32_t greater1 = xDecodeBin(g1Ctx[c1]);
      TRACE_SE("coeff_abs_level_greater1_flag", greater1);
      if (greater1) {
        c1 = 0;
        absLevel[k] = 2;
        if (firstC2Idx < 0) firstC2Idx = k;
      } else if (c1 > 0 && c1 < 3) {
        c1++;
      }
    }
    if (firstC2Idx >= 0) {
      const uint32_t greater2 = xDecodeBin(m_ctxGreater2Flag.get((isLuma ? 0 : NUM_GREATER2_FLAG_CTX_LUMA) + ctxSet));
      TRACE_SE("coeff_abs_level_greater2_flag", greater2);
      absLevel[firstC2Idx] += static_cast<int>(greater2);
    }

    // Signs, the first coefficient's in the most significant bit.
    const bool signHidden = signHidingAllowed && sigScanPos[0] - sigScanPos[numNonZero - 1] > 3;
    const uint32_t numSigns = static_cast<uint32_t>(numNonZero) - (signHidden ? 1 : 0);
    uint32_t signs = 0;
    if (numSigns > 0) signs = xDecodeBypassBins(numSigns);
    TRACE_SE("coeff_sign_flags", signs);

    // Remaining levels.
    if (c1 == 0 || numNonZero > C1_FLAG_NUMBER) {
      uint32_t riceParam = 0;
      int firstCoeff2 = 1;
      for (int k = 0; k < numNonZero; k++) {
        const int baseLevel = k < C1_FLAG_NUMBER ? 2 + firstCoeff2 : 1;
        if (absLevel[k] == baseLevel) {
          const uint32_t remaining = xReadCoeffAbsLevelRemaining(riceParam);
          TRACE_SE("coeff_abs_level_remaining", remaining);
          absLevel[k] = baseLevel + static_cast<int>(remaining);
          if (absLevel[k] > (3 << riceParam)) riceParam = std::min<uint32_t>(riceParam + 1, 4);
        }
        if (absLevel[k] >= 2) firstCoeff2 = 0;
      }
    }

    int sumAbs = 0;
    for (int k = 0; k < numNonZero; k++) {
      sumAbs += absLevel[k];
      bool negative;
      if (static_cast<uint32_t>(k) < numSigns)
        negative = ((signs >> (numSigns - 1 - static_cast<uint32_t>(k))) & 1) != 0;
      else
        negative = (sumAbs & 1) != 0;  // the hidden sign of the last coefficient
      coeff[sigBlkPos[k]] = negative ? -absLevel[k] : absLevel[k];
    }
  }
}
