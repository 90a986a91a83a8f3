/*
 * Chooses random motion data for the prediction units of an inter CU and codes it as merge or AMVP
 * syntax. decide() or decideSkip() must fill the CodingUnit before write() turns it into bins. The
 * residual prediction weight is drawn first, because the merge list and the presence of the
 * illumination compensation flag depend on it. Where a CU has no spatial merge candidates, the
 * first slots of its 3D merge list are known in advance, so the index is steered towards them and
 * the slot hit is counted.
 */
#include "InterPuWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "MergeSlotModel.h"

namespace {

// PU rectangles of a part mode, relative to the CU, for CU size s.
std::vector<PredictionUnit> puLayout(int part, int s) {
  // The asymmetric shapes cut at a quarter: for s = 32, 2NxnU gives 32x8 above 32x24.
  const int h = s / 2, q = s / 4;
  std::vector<std::array<int, 4>> r;
  switch (part) {
    case PART_2NxN:
      r = {{0, 0, s, h}, {0, h, s, h}};
      break;
    case PART_Nx2N:
      r = {{0, 0, h, s}, {h, 0, h, s}};
      break;
    case PART_NxN:
      r = {{0, 0, h, h}, {h, 0, h, h}, {0, h, h, h}, {h, h, h, h}};
      break;
    case PART_2NxnU:
      r = {{0, 0, s, q}, {0, q, s, s - q}};
      break;
    case PART_2NxnD:
      r = {{0, 0, s, s - q}, {0, s - q, s, q}};
      break;
    case PART_nLx2N:
      r = {{0, 0, q, s}, {q, 0, s - q, s}};
      break;
    case PART_nRx2N:
      r = {{0, 0, s - q, s}, {s - q, 0, q, s}};
      break;
    default:
      r = {{0, 0, s, s}};
      break;
  }
  std::vector<PredictionUnit> pus;
  for (const auto& a : r) {
    PredictionUnit pu;
    pu.x = a[0], pu.y = a[1], pu.w = a[2], pu.h = a[3];
    pus.push_back(pu);
  }
  return pus;
}

}  // namespace

int InterPuWriter::mvdComponent() {
  Rng& rng = m_c.rng;
  if (rng.chance(30)) return 0;
  // Mostly short differences, with a few of 25 to 160 to reach longer codes; zero is left to the
  // draw above.
  const int v = rng.chance(10) ? rng.range(25, 160) : rng.range(1, 24);
  return rng.chance(50) ? -v : v;
}

// A 2Nx2N PU without spatial merge candidates in a slice with texture-inherited or
// inter-view candidates: its merge index can land on a known 3D slot.
bool InterPuWriter::probe(const CodingUnit& cu) const {
  const SliceFacts& f = m_c.facts;
  return cu.part == PART_2Nx2N && f.uses3dMergeList() && (f.ivMc || f.mpi) &&
         MergeSlotModel::noSpatialCandidate(m_c.pic, cu.x0, cu.y0, cu.size(), cu.size());
}

void InterPuWriter::decideArp(CodingUnit& cu) {
  cu.arpWeight = 0;
  // CUs that land on known slots mostly go without residual prediction, which removes VSP.
  const int chance = probe(cu) ? m_c.weights.arp / 2 : m_c.weights.arp;
  // The weight stays 0 in this mode, which also keeps the known first merge slot valid, as it is
  // looked up for weight 0.
  if (m_c.facts.content == Content::SkipMergeZero) return;
  if (m_c.facts.arp && cu.part == PART_2Nx2N && m_c.rng.chance(chance)) cu.arpWeight = m_c.rng.range(1, 2);
}

// Tells whether the flag is present in the syntax. It reads the weight and the first PU's merge
// data or references, so these must be decided first.
bool InterPuWriter::icCoded(const CodingUnit& cu) const {
  const SliceFacts& f = m_c.facts;
  if (f.viewIdx == 0 || f.depth || !f.icEnabled || cu.arpWeight != 0 || cu.part != PART_2Nx2N) return false;
  const PredictionUnit& pu = cu.pus[0];
  // Index 0 goes without the flag when the slice says so; other merge indices always carry it.
  if (pu.merge) return !(pu.mergeIdx == 0 && f.icDisabledMergeZero);
  for (int l = 0; l < 2; l++) {
    if ((pu.interDir >> l & 1) && f.refs[l][pu.refIdx[l]].interLayer) return true;
  }
  return false;
}

void InterPuWriter::decideMerge(CodingUnit& cu, PredictionUnit& pu) {
  const SliceFacts& f = m_c.facts;
  Rng& rng = m_c.rng;
  pu.merge = true;
  const bool isProbe = probe(cu);
  const int icChance = isProbe ? m_c.weights.ic / 2 : m_c.weights.ic;
  // The flag is drawn before the index, because the known list prefix depends on it. It remains
  // tentative until icCoded() confirms that it can be sent.
  const int tentativeIc = f.icEnabled && f.viewIdx > 0 && !f.depth && rng.chance(icChance) ? 1 : 0;
  std::vector<std::string> prefix;
  if (isProbe) prefix = MergeSlotModel::knownPrefix(f, cu.arpWeight == 0 ? tentativeIc : 0, cu.arpWeight);
  // The prefix may be longer than the list the slice allows, so the index is drawn from the
  // shorter of the two.
  const int known = std::min<int>(static_cast<int>(prefix.size()), f.maxNumMergeCand);
  pu.mergeIdx = known > 0 && rng.chance(m_c.weights.probe) ? rng.below(known) : rng.below(f.maxNumMergeCand);
  cu.icFlag = icCoded(cu) ? tentativeIc : -1;
  if (f.content == Content::SkipMergeZero) {
    // The first slot of the 3D list precedes the spatial candidates.
    pu.mergeIdx = 0;
    cu.icFlag = icCoded(cu) ? 0 : -1;
    const std::vector<std::string> first = MergeSlotModel::knownPrefix(f, 0, 0);
    // Only the first slot is kept, as the index is fixed to 0.
    cu.knownSlots.assign(first.begin(), first.begin() + std::min<size_t>(first.size(), 1));
    return;
  }
  // The prefix is looked up again because the flag may have been dropped. If it was drawn as 1 but
  // index 0 carries no flag, icFlag is -1 and the list must be the one without compensation.
  cu.knownSlots = isProbe ? MergeSlotModel::knownPrefix(f, cu.icFlag == 1 ? 1 : 0, cu.arpWeight) : prefix;
}

void InterPuWriter::decidePu(CodingUnit& cu, PredictionUnit& pu) {
  const SliceFacts& f = m_c.facts;
  Rng& rng = m_c.rng;
  if (rng.chance(probe(cu) ? 80 : m_c.weights.merge)) {
    decideMerge(cu, pu);
    return;
  }
  pu.merge = false;
  if (f.type == SLICE_P) {
    pu.interDir = 1;
  } else {
    // 8x4 and 4x8 blocks, whose sides add up to 12, may not be bi-predicted, so 3 is left out.
    pu.interDir = pu.w + pu.h == 12 ? rng.range(1, 2) : rng.range(1, 3);
  }
  for (int l = 0; l < 2; l++) {
    if (!(pu.interDir >> l & 1)) continue;
    pu.refIdx[l] = rng.below(f.numRefIdx(l));
    pu.mvd[l][0] = mvdComponent();
    pu.mvd[l][1] = mvdComponent();
    pu.mvpFlag[l] = rng.below(2);
  }
  // With this slice flag the list 1 difference of a bi-predicted PU is not transmitted, so it must
  // be 0 here to match what the decoder assumes.
  if (f.mvdL1Zero && pu.interDir == 3) pu.mvd[1][0] = pu.mvd[1][1] = 0;
}

void InterPuWriter::decide(CodingUnit& cu) {
  cu.pus = puLayout(cu.part, cu.size());
  for (PredictionUnit& pu : cu.pus) pu.x += cu.x0, pu.y += cu.y0;
  // Has to precede the PU loop, since decideMerge() uses the weight both for the known prefix and
  // for the flag's presence.
  decideArp(cu);
  for (PredictionUnit& pu : cu.pus) decidePu(cu, pu);
  const int tentativeIc = m_c.rng.chance(m_c.weights.ic) ? 1 : 0;
  // A merged first PU has its flag from decideMerge() already; for AMVP the references are known
  // only now.
  if (!cu.pus[0].merge) cu.icFlag = icCoded(cu) ? tentativeIc : -1;
}

void InterPuWriter::decideSkip(CodingUnit& cu) {
  cu.part = PART_2Nx2N;
  cu.pus = puLayout(PART_2Nx2N, cu.size());
  cu.pus[0].x += cu.x0, cu.pus[0].y += cu.y0;
  decideArp(cu);
  decideMerge(cu, cu.pus[0]);
}

void InterPuWriter::writeMergeIdx(int idx) {
  const int cMax = m_c.facts.maxNumMergeCand - 1;
  if (cMax <= 0) return;
  m_c.coder.bin(Ctx::MergeIdx, 0, idx > 0);
  // Truncated unary with only the first bin in a context. With five candidates index 2 is 1, 1, 0,
  // and index 4 is 1, 1, 1, 1 without a closing 0.
  for (int k = 1; k < cMax && idx >= k; k++) m_c.coder.bypass(idx > k);
}

// The context-coded bins of both components come before the bypass bins. For x = -5, y = 0 they
// are 1, 0, 1, then 3 as a first-order Exp-Golomb code and sign 1.
void InterPuWriter::writeMvd(int x, int y) {
  SyntaxCoder& c = m_c.coder;
  c.bin(Ctx::Mvd, 0, x != 0);
  c.bin(Ctx::Mvd, 0, y != 0);
  if (x != 0) c.bin(Ctx::Mvd, 1, std::abs(x) > 1);
  if (y != 0) c.bin(Ctx::Mvd, 1, std::abs(y) > 1);
  for (int v : {x, y}) {
    if (v == 0) continue;
    if (std::abs(v) > 1) c.expGolombBypass(static_cast<uint32_t>(std::abs(v) - 2), 1);
    c.bypass(v < 0 ? 1 : 0);
  }
}

void InterPuWriter::writeAmvp(const CodingUnit& cu, const PredictionUnit& pu) {
  SyntaxCoder& c = m_c.coder;
  const SliceFacts& f = m_c.facts;
  if (f.type == SLICE_B) {
    const int ctDepth = m_c.pic.log2Ctb() - cu.log2;
    // The bi-prediction bin is left out where the block size rules it out; the list bin then
    // follows in context 4.
    if (pu.w + pu.h != 12) c.bin(Ctx::InterPredIdc, ctDepth, pu.interDir == 3);
    if (pu.interDir != 3) c.bin(Ctx::InterPredIdc, 4, pu.interDir == 2);
  }
  for (int l = 0; l < 2; l++) {
    if (!(pu.interDir >> l & 1)) continue;
    const int cMax = f.numRefIdx(l) - 1;
    // The index is cut off at the list's end. With four references index 2 is 1, 1, 0, the last
    // bin in bypass; a single reference codes nothing.
    for (int k = 0; k < cMax && k <= pu.refIdx[l]; k++) {
      const int bit = pu.refIdx[l] > k ? 1 : 0;
      if (k < 2) {
        c.bin(Ctx::RefIdx, k, bit);
      } else {
        c.bypass(bit);
      }
    }
    if (!(l == 1 && f.mvdL1Zero && pu.interDir == 3)) writeMvd(pu.mvd[l][0], pu.mvd[l][1]);
    c.bin(Ctx::MvpFlag, 0, pu.mvpFlag[l]);
    m_c.counters.add(m_c.pic.layerId(),
                     f.refs[l][pu.refIdx[l]].interLayer ? "AMVP: inter-layer reference" : "AMVP: temporal reference");
  }
}

void InterPuWriter::writeArpAndIc(const CodingUnit& cu) {
  SyntaxCoder& c = m_c.coder;
  const int layer = m_c.pic.layerId();
  if (m_c.facts.arp && cu.part == PART_2Nx2N) {
    const UnitState* left = m_c.pic.at(cu.x0 - 1, cu.y0);
    // The first bin takes context 0 or 1 from the left neighbour's weight; context 2 tells weight
    // 2 from 1.
    c.bin(Ctx::ArpWeight, left != nullptr && left->arpWeight != 0 ? 1 : 0, cu.arpWeight != 0);
    if (cu.arpWeight != 0) c.bin(Ctx::ArpWeight, 2, cu.arpWeight == 2);
    m_c.counters.add(layer, "ARP weight " + std::to_string(cu.arpWeight));
  }
  if (cu.icFlag >= 0) {
    c.bin(Ctx::IcFlag, 0, cu.icFlag);
    m_c.counters.add(layer, cu.icFlag ? "IC flag 1" : "IC flag 0");
  }
}

void InterPuWriter::countMerge(const CodingUnit& cu, const PredictionUnit& pu) {
  const int layer = m_c.pic.layerId();
  const SliceFacts& f = m_c.facts;
  if (!f.ivMc && !f.vsp && !f.mpi) {
    m_c.counters.add(layer, "merge: no 3D candidates in the slice");
  } else if (pu.mergeIdx < static_cast<int>(cu.knownSlots.size())) {
    m_c.counters.add(layer, "merge slot: " + cu.knownSlots[pu.mergeIdx]);
    if (m_c.weights.trace) {
      std::fprintf(stderr, "merge L%d POC %d %d,%d idx %d slot %s\n", layer, m_c.pic.poc(), pu.x, pu.y, pu.mergeIdx,
                   cu.knownSlots[pu.mergeIdx].c_str());
    }
  } else {
    m_c.counters.add(layer, "merge: 3D list, slot not tracked");
  }
}

void InterPuWriter::write(const CodingUnit& cu) {
  for (const PredictionUnit& pu : cu.pus) {
    // A skipped CU is merged by definition and sends no merge flag.
    if (!cu.skip) m_c.coder.bin(Ctx::MergeFlag, 0, pu.merge);
    if (pu.merge) {
      writeMergeIdx(pu.mergeIdx);
      countMerge(cu, pu);
    } else {
      writeAmvp(cu, pu);
    }
  }
  // These belong to the whole CU and follow the syntax of its last PU.
  writeArpAndIc(cu);
}
