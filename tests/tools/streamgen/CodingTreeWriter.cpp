/*
 * Walks the coding quadtree of a CTU, draws the decisions for each coding unit at random and codes
 * them at once. A CU goes through skip, depth intra skip, prediction mode, partition, and then the
 * intra or inter path, which ends in DC offsets or a transform tree. The CodingUnit carries the
 * choices between these steps, while the picture model keeps what later neighbours need for their
 * contexts. The order of the coder calls is the bitstream order, so moving a call changes the
 * syntax even if the decision stays the same.
 */
#include "CodingTreeWriter.h"

#include <cstdio>
#include <stdexcept>

#include "MergeSlotModel.h"

namespace {

bool isHorizontal(int part) {
  return part == PART_2NxN || part == PART_2NxnU || part == PART_2NxnD;
}
bool isVertical(int part) {
  return part == PART_Nx2N || part == PART_nLx2N || part == PART_nRx2N;
}

}  // namespace

CodingTreeWriter::CodingTreeWriter(WriterContext& c)
    : m_c(c), m_intra(c), m_inter(c), m_transform(c.coder, c.params, c.rng, c.weights.residual) {}

void CodingTreeWriter::quadtree(int x0, int y0, int log2) {
  const CodingParams& p = m_c.params;
  // A new quantization group starts at each node of at least this size. With 64x64 CTBs and a
  // depth of 1, nodes of 64 and 32 clear the flag, while smaller ones share the state of their
  // 32x32 parent.
  if (p.cuQpDelta && log2 >= p.log2Ctb - p.diffCuQpDeltaDepth) m_qpDeltaCoded = false;
  if (!split(x0, y0, log2)) {
    codingUnit(x0, y0, log2);
    return;
  }
  const int half = 1 << (log2 - 1);
  for (int k = 0; k < 4; k++) {
    const int x = x0 + (k & 1) * half, y = y0 + (k >> 1) * half;
    // Quarters that start outside the picture have no syntax at all.
    if (x < p.width && y < p.height) quadtree(x, y, log2 - 1);
  }
}

bool CodingTreeWriter::split(int x0, int y0, int log2) {
  const CodingParams& p = m_c.params;
  const int size = 1 << log2;
  // A block crossing the picture edge codes no flag: the split is inferred until the minimum size
  // is reached.
  if (x0 + size > p.width || y0 + size > p.height) return log2 > p.log2MinCb;
  if (log2 == p.log2MinCb) return false;
  const int layer = m_c.pic.layerId();
  if (m_c.facts.partPred) {
    const UnitState* t = m_c.facts.texture->at(x0, y0);
    if (t == nullptr || t->log2Cu > log2) throw std::logic_error("depth CU above a finer texture CU");
    // A texture CU of the same size ends the depth split here, and the flag is left out because
    // the decoder infers it too.
    if (t->log2Cu == log2) {
      m_c.counters.add(layer, "partition prediction: split inferred 0");
      return false;
    }
    m_c.counters.add(layer, "partition prediction: split coded");
  }
  const UnitState* left = m_c.pic.at(x0 - 1, y0);
  const UnitState* above = m_c.pic.at(x0, y0 - 1);
  // The context counts the left and upper neighbours that are split deeper than this node, giving
  // 0 to 2; a missing neighbour counts as 0.
  const int ctx = (left && left->log2Cu < log2 ? 1 : 0) + (above && above->log2Cu < log2 ? 1 : 0);
  // In lattice slices coded splits are forced down to 16x16, the cell size that codingUnit() uses
  // for its pattern.
  const bool s =
      (m_c.facts.lattice && log2 > 4) || m_c.rng.chance(log2 == p.log2Ctb ? m_c.weights.split + 25 : m_c.weights.split);
  m_c.coder.bin(Ctx::SplitCuFlag, ctx, s);
  return s;
}

// Stores what later CUs read about this one. The size, part mode, skip flag and residual
// prediction weight must be final by now, as fill() gets a copy of them in st.
void CodingTreeWriter::record(const CodingUnit& cu) {
  UnitState st;
  st.log2Cu = static_cast<int8_t>(cu.log2);
  st.partMode = static_cast<uint8_t>(cu.part);
  st.intra = cu.intra;
  st.skip = cu.skip;
  st.arpWeight = static_cast<uint8_t>(cu.arpWeight);
  m_c.pic.fill(cu.x0, cu.y0, cu.size(), st);
}

void CodingTreeWriter::codingUnit(int x0, int y0, int log2) {
  CodingUnit cu;
  cu.x0 = x0, cu.y0 = y0, cu.log2 = log2;
  const SliceFacts& f = m_c.facts;
  const int layer = m_c.pic.layerId();
  m_c.counters.add(layer, "CU");
  if (m_c.params.transquantBypass) {
    cu.bypass = m_c.rng.chance(m_c.weights.bypass);
    m_c.coder.bin(Ctx::CuTransquantBypassFlag, 0, cu.bypass);
    if (cu.bypass) m_c.counters.add(layer, "CU: transquant bypass");
  }
  // Only 16x16 cells with odd column and row may be inter in a lattice slice. The cell at 16,16
  // qualifies, and all eight cells around it are intra, so a CU filling it has no inter
  // neighbours.
  const bool latticeIntra = f.lattice && !(log2 <= 4 && ((x0 >> 4) & 1) && ((y0 >> 4) & 1));
  const bool canInter = f.type != SLICE_I && f.content != Content::AllIntra && !latticeIntra;
  if (f.type != SLICE_I) {
    const UnitState* left = m_c.pic.at(x0 - 1, y0);
    const UnitState* above = m_c.pic.at(x0, y0 - 1);
    const int ctx = (left && left->skip ? 1 : 0) + (above && above->skip ? 1 : 0);
    // A CU likely to land on a known merge slot is skipped with chance 60 instead of the usual
    // weight, so that such slots are hit more often.
    cu.skip =
        canInter && (f.content == Content::SkipMergeZero || m_c.rng.chance(probeCandidate(cu) ? 60 : m_c.weights.skip));
    m_c.coder.bin(Ctx::CuSkipFlag, ctx, cu.skip);
  }
  if (cu.skip) {
    skippedCu(cu);
  } else if (!depthIntraSkip(cu)) {
    const bool canIntra = f.type == SLICE_I || f.content != Content::AllInter;
    cu.intra = !canInter || (canIntra && m_c.rng.chance(m_c.weights.intra));
    if (f.type != SLICE_I) m_c.coder.bin(Ctx::PredModeFlag, 0, cu.intra);
    const int guide = textureGuide(cu);
    // The part mode has to be settled and written before the next call, as it decides whether
    // dbbp_flag and sdc_flag are present.
    decidePartMode(cu, guide);
    writePartMode(cu, guide);
    writeDbbpAndSdc(cu);
    if (cu.intra) {
      intraCu(cu);
    } else {
      interCu(cu);
    }
  }
  m_c.pic.countCu(cu.intra);
  if (m_c.weights.trace) {
    std::fprintf(stderr, "L%d POC %d CU %d,%d %dx%d %s part %d%s%s%s%s\n", layer, m_c.pic.poc(), x0, y0, cu.size(),
                 cu.size(),
                 cu.intra  ? "intra"
                 : cu.skip ? "skip"
                           : "inter",
                 cu.part, cu.bypass ? " bypass" : "", cu.dbbp ? " dbbp" : "", cu.sdc ? " sdc" : "",
                 cu.skipIntra ? " skip-intra" : "");
  }
  m_c.counters.add(layer, cu.intra ? "CU: intra" : cu.skip ? "CU: skip" : "CU: inter, not skipped");
}

void CodingTreeWriter::skippedCu(CodingUnit& cu) {
  // The weight is chosen here, so recording first would store the default 0 and give the
  // right-hand neighbour a wrong context.
  m_inter.decideSkip(cu);
  record(cu);
  m_inter.write(cu);
}

// Returns true when the CU is finished: the skip mode is then its last syntax, with no part mode,
// prediction syntax or residual to follow.
bool CodingTreeWriter::depthIntraSkip(CodingUnit& cu) {
  if (!m_c.facts.skipIntra) return false;
  const bool canIntra = m_c.facts.type == SLICE_I || m_c.facts.content != Content::AllInter;
  cu.skipIntra = canIntra && m_c.rng.chance(m_c.weights.skipIntra);
  // The flag is present whenever the slice enables the tool, so it is coded as 0 even where intra
  // is not allowed.
  m_c.coder.bin(Ctx::SkipIntraFlag, 0, cu.skipIntra);
  if (!cu.skipIntra) return false;
  cu.skipIntraMode = m_c.rng.below(2);
  m_c.coder.bin(Ctx::SkipIntraMode, 0, cu.skipIntraMode);
  cu.intra = true;
  record(cu);
  m_c.pic.setIntraMode(cu.x0, cu.y0, cu.size(), 1);
  m_c.counters.add(m_c.pic.layerId(), "CU: depth intra skip, mode " + std::to_string(cu.skipIntraMode));
  return true;
}

// A CU without spatial merge candidates in a slice with texture-inherited or inter-view
// candidates: its merge index can land on a known 3D slot.
bool CodingTreeWriter::probeCandidate(const CodingUnit& cu) const {
  const SliceFacts& f = m_c.facts;
  // The CU size is used for both dimensions, because a skipped CU has a single PU covering all of
  // it.
  return f.type != SLICE_I && f.uses3dMergeList() && (f.ivMc || f.mpi) &&
         MergeSlotModel::noSpatialCandidate(m_c.pic, cu.x0, cu.y0, cu.size(), cu.size());
}

// The part size of the co-located texture CU when it has the same size, else -1.
int CodingTreeWriter::textureGuide(const CodingUnit& cu) const {
  if (!m_c.facts.partPred) return -1;
  const UnitState* t = m_c.facts.texture->at(cu.x0, cu.y0);
  if (t == nullptr || t->log2Cu > cu.log2) throw std::logic_error("depth CU above a finer texture CU");
  return t->log2Cu == cu.log2 ? t->partMode : -1;
}

// Picks a shape that writePartMode() can express for the same guide; the size and AMP conditions
// in the two methods must stay in step.
void CodingTreeWriter::decidePartMode(CodingUnit& cu, int guide) {
  const CodingParams& p = m_c.params;
  Rng& rng = m_c.rng;
  if (guide == PART_2Nx2N) {
    cu.part = PART_2Nx2N;
    return;
  }
  if (cu.intra) {
    cu.part = cu.log2 == p.log2MinCb && rng.chance(30) ? PART_NxN : PART_2Nx2N;
    return;
  }
  const bool amp = p.amp && cu.log2 > p.log2MinCb;
  std::vector<int> shapes;
  if (guide >= 0 && isHorizontal(guide)) {
    shapes = {PART_2NxN};
    if (amp) shapes.insert(shapes.end(), {PART_2NxnU, PART_2NxnD});
  } else if (guide >= 0 && isVertical(guide)) {
    shapes = {PART_Nx2N};
    if (amp) shapes.insert(shapes.end(), {PART_nLx2N, PART_nRx2N});
  } else {
    shapes = {PART_2NxN, PART_Nx2N};
    // Inter NxN exists only at the minimum CU size, and not for 8x8 CUs.
    if (cu.log2 == p.log2MinCb && cu.log2 > 3) shapes.push_back(PART_NxN);
    if (amp) shapes.insert(shapes.end(), {PART_2NxnU, PART_2NxnD, PART_nLx2N, PART_nRx2N});
  }
  cu.part = rng.chance(45) ? PART_2Nx2N : shapes[rng.below(static_cast<int>(shapes.size()))];
  // Depth-based block partitioning needs 2NxN or Nx2N.
  const SliceFacts& f = m_c.facts;
  // Overrides the first draw so that enough CUs get a shape in which dbbp_flag can be coded. A
  // guided CU is left alone, since the new shape might run against the guide's direction.
  if (guide < 0 && f.dbbp && f.defaultRefView && cu.size() > 8 && rng.chance(m_c.weights.dbbp)) {
    cu.part = rng.chance(50) ? PART_2NxN : PART_Nx2N;
  }
}

void CodingTreeWriter::writePartMode(const CodingUnit& cu, int guide) {
  SyntaxCoder& c = m_c.coder;
  const CodingParams& p = m_c.params;
  if (guide >= 0) m_c.counters.add(m_c.pic.layerId(), "partition prediction: part mode guided");
  // The guide already fixes the shape, so not even the first bin is coded.
  if (guide == PART_2Nx2N) return;
  if (cu.intra) {
    // Above the minimum size an intra CU can only be 2Nx2N, which needs no bin.
    if (cu.log2 == p.log2MinCb) c.bin(Ctx::PartMode, 0, cu.part == PART_2Nx2N);
    return;
  }
  const bool amp = p.amp && cu.log2 > p.log2MinCb;
  c.bin(Ctx::PartMode, 0, cu.part == PART_2Nx2N);
  if (cu.part == PART_2Nx2N) return;
  if (guide >= 0 && guide != PART_NxN) {
    // Texture-guided: one bin tells 2Nx2N from the guide's direction, then the AMP choice.
    if (!amp) return;
    // The direction comes from the guide and is not coded. A guided nRx2N is therefore 0, 0 and a
    // bypass 1.
    const bool symmetric = cu.part == PART_2NxN || cu.part == PART_Nx2N;
    c.bin(Ctx::PartMode, 1, symmetric);
    if (!symmetric) c.bypass(cu.part == PART_2NxnD || cu.part == PART_nRx2N);
    return;
  }
  const bool horizontal = isHorizontal(cu.part);
  if (cu.log2 == p.log2MinCb) {
    // At the minimum size 2NxN is 01. An 8x8 Nx2N ends at 00, whereas larger sizes need a third
    // bin: 001 for Nx2N and 000 for NxN.
    c.bin(Ctx::PartMode, 1, horizontal);
    if (!horizontal && cu.log2 > 3) c.bin(Ctx::PartMode, 2, cu.part == PART_Nx2N);
    return;
  }
  c.bin(Ctx::PartMode, 1, horizontal);
  if (!amp) return;
  const bool symmetric = cu.part == PART_2NxN || cu.part == PART_Nx2N;
  // Context 3 tells symmetric from asymmetric shapes, and the bypass bin picks the lower or right
  // variant: 2NxnD is 0, 1, 0 and a bypass 1.
  c.bin(Ctx::PartMode, 3, symmetric);
  if (!symmetric) c.bypass(cu.part == PART_2NxnD || cu.part == PART_nRx2N);
}

void CodingTreeWriter::writeDbbpAndSdc(CodingUnit& cu) {
  const SliceFacts& f = m_c.facts;
  const int layer = m_c.pic.layerId();
  if (f.dbbp && f.defaultRefView && (cu.part == PART_2NxN || cu.part == PART_Nx2N) && cu.size() > 8) {
    cu.dbbp = m_c.rng.chance(m_c.weights.dbbp);
    m_c.coder.bin(Ctx::DbbpFlag, 0, cu.dbbp);
    if (cu.dbbp) m_c.counters.add(layer, "CU: DBBP");
  }
  // SDC needs an undivided depth CU, and intra and inter CUs are enabled by different slice
  // switches.
  if (f.depth && cu.part == PART_2Nx2N && (cu.intra ? f.intraWedge : f.interDc)) {
    cu.sdc = m_c.rng.chance(m_c.weights.sdc);
    m_c.coder.bin(Ctx::SdcFlag, 0, cu.sdc);
    if (cu.sdc) m_c.counters.add(layer, cu.intra ? "CU: SDC intra" : "CU: SDC inter");
  }
}

void CodingTreeWriter::decideSdcOffsets(CodingUnit& cu) {
  Rng& rng = m_c.rng;
  // Modes 37 and 38 divide the block into two segments with an offset each. The luma mode must be
  // decided before this is called.
  const int numSegments = cu.intra && cu.intraPus[0].mode >= 37 ? 2 : 1;
  cu.sdcPresent = !cu.intra || rng.chance(80);
  for (int s = 0; s < 2; s++) {
    cu.sdcOffset[s] = 0;
    if (!cu.sdcPresent || s >= numSegments) continue;
    // A lone offset is drawn from 1 upwards and is never 0; with two segments either one may be 0.
    const int v = numSegments == 1 ? rng.range(1, 12) : rng.range(0, 12);
    cu.sdcOffset[s] = rng.chance(50) ? -v : v;
  }
}

void CodingTreeWriter::intraCu(CodingUnit& cu) {
  record(cu);
  m_intra.decide(cu);
  m_intra.writeLuma(cu);
  // An SDC CU carries neither a chroma mode nor a transform tree: its residual is just the DC
  // offsets.
  if (!cu.sdc) m_intra.writeChroma(cu);
  if (cu.sdc) {
    decideSdcOffsets(cu);
    m_intra.writeDcOffsets(cu, -1);
    return;
  }
  if (m_c.facts.depth) {
    for (int pu = 0; pu < cu.numIntraPus(); pu++) {
      // Without SDC, offsets belong to single PUs, so only those with a partitioned mode write
      // them.
      if (cu.intraPus[pu].mode >= 37) m_intra.writeDcOffsets(cu, pu);
    }
  }
  transformTree(cu);
}

void CodingTreeWriter::interCu(CodingUnit& cu) {
  m_inter.decide(cu);
  record(cu);
  m_inter.write(cu);
  if (cu.sdc) {
    decideSdcOffsets(cu);
    m_intra.writeDcOffsets(cu, -1);
    return;
  }
  // A merged 2Nx2N CU that is not skipped has no rqt_root_cbf; it is inferred as 1 and the
  // transform tree follows directly.
  if (!(cu.part == PART_2Nx2N && cu.pus[0].merge)) {
    const bool rootCbf = m_c.rng.chance(m_c.weights.residual + 10);
    m_c.coder.bin(Ctx::RqtRootCbf, 0, rootCbf);
    if (!rootCbf) return;
  }
  transformTree(cu);
}

void CodingTreeWriter::transformTree(CodingUnit& cu) {
  CuTransformInfo t;
  t.x0 = cu.x0, t.y0 = cu.y0, t.log2 = cu.log2;
  t.intra = cu.intra;
  t.part = cu.part;
  t.bypass = cu.bypass;
  for (int k = 0; k < 4; k++) t.lumaModes[k] = cu.intraPus[k].mode;
  t.chromaMode = cu.chromaMode;
  // The flag belongs to the quantization group, so CUs of one group pass the same state on to the
  // transform writer.
  if (m_transform.write(t, m_qpDeltaCoded)) m_c.counters.add(m_c.pic.layerId(), "CU: with residual");
}
