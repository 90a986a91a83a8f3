/*
 * Picks random intra modes for a coding unit and turns them into entropy coder bins. decide() has
 * to run first: it stores the modes and indices in the CodingUnit, and the write methods only read
 * them back, so they need the same unit and slice facts. Luma modes are coded relative to the
 * neighbours held in the picture model, which decide() updates PU by PU.
 */
#include "IntraModeWriter.h"

#include <algorithm>
#include <cstdlib>

#include "TLibCommon/TComWedgelet.h"

int IntraModeWriter::wedgeListSize(int puSize) {
  initDmmWedgeLists();
  const int s = std::min(puSize, 16);
  const int idx = s == 4 ? 0 : s == 8 ? 1 : 2;
  return static_cast<int>(g_dmmWedgeLists[idx].size());
}

// The index drawn below wedgeListSize() is written with exactly this many bits, so the count must
// cover the list of the same size; higher bits would be dropped.
int IntraModeWriter::wedgeIdxBits(int puSize) {
  switch (puSize) {
    case 4:
      return 7;
    case 8:
      return 10;
    case 16:
      return 9;
    case 32:
      return 9;
    default:
      return 0;
  }
}

bool IntraModeWriter::depthIntraAllowed(const CodingUnit& cu) const {
  return m_c.facts.depth && (m_c.facts.intraWedge || m_c.facts.contour) && cu.size() < 64;
}

int IntraModeWriter::neighbourMode(int x, int y, int yPb, bool above) const {
  const UnitState* u = m_c.pic.at(x, y);
  if (u == nullptr || !u->intra) return 1;
  const int log2Ctb = m_c.pic.log2Ctb();
  // An above neighbour counts only inside the current CTB row. With 16-sample CTBs and yPb 32, y
  // is 31, before the row start 32, so DC (1) is assumed.
  if (above && y < ((yPb >> log2Ctb) << log2Ctb)) return 1;
  return u->intraMode >= 35 ? 1 : u->intraMode;
}

void IntraModeWriter::mostProbableModes(int x, int y, int cand[3]) const {
  const int a = neighbourMode(x - 1, y, y, false);
  const int b = neighbourMode(x, y - 1, y, true);
  if (a == b) {
    if (a < 2) {
      cand[0] = 0, cand[1] = 1, cand[2] = 26;
    } else {
      // The mode and its two angular neighbours, wrapping within 2 to 33: a = 10 gives 10, 9, 11
      // and a = 2 gives 2, 33, 3.
      cand[0] = a, cand[1] = 2 + ((a + 29) % 32), cand[2] = 2 + ((a - 2 + 1) % 32);
    }
    return;
  }
  cand[0] = a, cand[1] = b;
  // The first of planar, DC and vertical that neither neighbour uses, which keeps the three
  // candidates distinct: 0 and 10 give 1, 0 and 1 give 26.
  cand[2] = (a != 0 && b != 0) ? 0 : (a != 1 && b != 1) ? 1 : 26;
}

void IntraModeWriter::decidePu(CodingUnit& cu, int pu, int x, int y, int size) {
  IntraPu& p = cu.intraPus[pu];
  Rng& rng = m_c.rng;
  if (depthIntraAllowed(cu) && rng.chance(m_c.weights.depthIntra)) {
    const bool contour = m_c.facts.contour && (!m_c.facts.intraWedge || rng.chance(50));
    p.mode = contour ? 38 : 37;
    if (!contour) p.wedgeIdx = rng.below(wedgeListSize(size));
    for (int s = 0; s < 2; s++) p.dcOffset[s] = rng.chance(30) ? 0 : rng.range(-12, 12);
  } else {
    int cand[3];
    mostProbableModes(x, y, cand);
    if (rng.chance(45)) {
      p.mpmIdx = rng.below(3);
      p.mode = cand[p.mpmIdx];
    } else {
      // remMode numbers the 32 modes that are not candidates. Stepping over the candidates works
      // only in ascending order: with 0, 1, 26 a remMode of 24 becomes 25, 26, then 27.
      std::sort(cand, cand + 3);
      p.remMode = rng.below(32);
      p.mode = p.remMode;
      for (int k = 0; k < 3; k++) {
        if (p.mode >= cand[k]) p.mode++;
      }
    }
  }
  // Only the mode is stored here. The next PU sees it as a neighbour only if the units are already
  // marked as coded and intra.
  m_c.pic.setIntraMode(x, y, size, p.mode);
}

void IntraModeWriter::decide(CodingUnit& cu) {
  const int n = cu.numIntraPus();
  const int size = n == 4 ? cu.size() / 2 : cu.size();
  for (int pu = 0; pu < n; pu++) {
    decidePu(cu, pu, cu.x0 + (pu & 1) * size, cu.y0 + (pu >> 1) * size, size);
    const int mode = cu.intraPus[pu].mode;
    m_c.counters.add(m_c.pic.layerId(), mode == 37   ? "intra: wedgelet PU"
                                        : mode == 38 ? "intra: contour PU"
                                                     : "intra: angular/planar/DC PU");
  }
  cu.chromaIdx = m_c.rng.below(5);
  if (cu.chromaIdx == 4) {
    cu.chromaMode = 36;
  } else {
    static const int list[4] = {0, 26, 10, 1};
    // A list entry equal to the first PU's luma mode would duplicate index 4, so 34 replaces it:
    // luma 26 with index 1 gives 34.
    cu.chromaMode = list[cu.chromaIdx] == cu.intraPus[0].mode ? 34 : list[cu.chromaIdx];
  }
}

void IntraModeWriter::writeDepthIntraMode(const CodingUnit& cu, int pu) {
  const IntraPu& p = cu.intraPus[pu];
  const bool isDepthIntra = p.mode >= 37;
  m_c.coder.bin(Ctx::NotDepthIntraFlag, 0, isDepthIntra ? 0 : 1);
  if (!isDepthIntra) return;
  // With just one of the two tools enabled the mode is already implied, so no bin is spent on it.
  if (m_c.facts.intraWedge && m_c.facts.contour) m_c.coder.bin(Ctx::DepthIntraMode, 0, p.mode == 38 ? 1 : 0);
  if (p.mode == 37) {
    const int size = cu.numIntraPus() == 4 ? cu.size() / 2 : cu.size();
    const int bits = wedgeIdxBits(size);
    for (int b = 0; b < bits; b++) m_c.coder.bypass((p.wedgeIdx >> b) & 1);  // least significant first
  }
}

void IntraModeWriter::writeLuma(const CodingUnit& cu) {
  const int n = cu.numIntraPus();
  for (int pu = 0; pu < n; pu++) {
    if (depthIntraAllowed(cu)) writeDepthIntraMode(cu, pu);
    if (cu.intraPus[pu].mode < 36) m_c.coder.bin(Ctx::PrevIntraLumaPred, 0, cu.intraPus[pu].mpmIdx >= 0);
  }
  // The indices need a second pass because the flags of all PUs come before the first index.
  for (int pu = 0; pu < n; pu++) {
    const IntraPu& p = cu.intraPus[pu];
    if (p.mode >= 36) continue;
    if (p.mpmIdx >= 0) {
      m_c.coder.truncatedUnaryBypass(static_cast<uint32_t>(p.mpmIdx), 2);
    } else {
      m_c.coder.bypassBits(static_cast<uint32_t>(p.remMode), 5);
    }
  }
}

void IntraModeWriter::writeChroma(const CodingUnit& cu) {
  m_c.coder.bin(Ctx::IntraChromaPredMode, 0, cu.chromaIdx == 4 ? 0 : 1);
  if (cu.chromaIdx != 4) m_c.coder.bypassBits(static_cast<uint32_t>(cu.chromaIdx), 2);
}

void IntraModeWriter::writeOffset(int offset, int numSegments) {
  // A single segment codes the magnitude less one, so its offset must not be zero. For two
  // segments, -5 gives three one bins, no closing zero, remainder 2 and sign 1.
  const int m = std::abs(offset) - (numSegments == 1 ? 1 : 0);
  const int prefix = std::min(m, 3);
  for (int k = 0; k < prefix; k++) m_c.coder.bin(Ctx::DepthDcAbs, 0, 1);
  if (prefix < 3) m_c.coder.bin(Ctx::DepthDcAbs, 0, 0);
  if (prefix == 3) m_c.coder.expGolombBypass(static_cast<uint32_t>(m - 3), 0);
  if (offset != 0) m_c.coder.bypass(offset < 0 ? 1 : 0);
}

void IntraModeWriter::writeDcOffsets(const CodingUnit& cu, int pu) {
  if (pu >= 0) {
    for (int s = 0; s < 2; s++) writeOffset(cu.intraPus[pu].dcOffset[s], 2);
    return;
  }
  const int numSegments = cu.intra && cu.intraPus[0].mode >= 37 ? 2 : 1;
  if (cu.intra) m_c.coder.bin(Ctx::DepthDcFlag, 0, cu.sdcPresent);
  if (!cu.sdcPresent) return;
  for (int s = 0; s < numSegments; s++) writeOffset(cu.sdcOffset[s], numSegments);
}
