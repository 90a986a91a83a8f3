/*
 * Writes the slice data of one picture CTU by CTU in raster order: optional SAO parameters, the
 * coding tree, then the end-of-slice bin. Random choices are drawn as the syntax is written, so
 * reordering calls changes the stream a seed gives.
 */
#include "SliceDataWriter.h"

#include <algorithm>
#include <cstdio>

#include "CodingTreeWriter.h"

std::vector<uint8_t> SliceDataWriter::write(const CodingParams& params, const SliceFacts& facts,
                                            const DecisionWeights& weights, int initType, int sliceQp,
                                            PictureModel& pic, Rng& rng, ToolCounters& counters, int maxCtus) {
  SyntaxCoder coder(initType, sliceQp);
  WriterContext c{coder, params, facts, weights, pic, rng, counters};
  CodingTreeWriter tree(c);
  const int ctb = 1 << params.log2Ctb;
  // Partial CTUs at the right and bottom edges count as whole ones: 120x72 with 32x32 CTBs gives 4
  // by 3.
  const int widthCtbs = (params.width + ctb - 1) / ctb, heightCtbs = (params.height + ctb - 1) / ctb;
  // A positive maxCtus ends the slice data early, and the last CTU written still carries the end
  // bin of 1; 0 or less means the whole picture.
  const int numCtus = maxCtus > 0 ? std::min(maxCtus, widthCtbs * heightCtbs) : widthCtbs * heightCtbs;
  for (int addr = 0; addr < numCtus; addr++) {
    const int rx = addr % widthCtbs, ry = addr / widthCtbs;
    if (facts.saoLuma || facts.saoChroma) sao(c, rx, ry);
    tree.writeCtu(rx * ctb, ry * ctb);
    coder.terminate(addr == numCtus - 1 ? 1 : 0);
  }
  return coder.finishSliceData();
}

void SliceDataWriter::saoComponent(WriterContext& c, int cIdx, int& typeIdx) {
  SyntaxCoder& coder = c.coder;
  Rng& rng = c.rng;
  if (cIdx < 2) {
    // Component 2 sends no type of its own and uses the one the call for component 1 left in
    // typeIdx.
    typeIdx = rng.below(3);  // 0 off, 1 band offset, 2 edge offset
    coder.bin(Ctx::SaoTypeIdx, 0, typeIdx != 0);
    if (typeIdx != 0) coder.bypass(typeIdx == 2);
  }
  if (typeIdx == 0) return;
  int offsets[4];
  for (int& o : offsets) {
    o = rng.chance(40) ? 0 : rng.range(1, 7);
    coder.truncatedUnaryBypass(static_cast<uint32_t>(o), 7);  // (1 << (Min(bitDepth, 10) - 5)) - 1
  }
  int signs[4] = {0, 0, 0, 0}, band = -1, eoClass = -1;
  // Band offsets send signs for non-zero values only, then the band position. Edge offsets send no
  // signs, so the trace shows their magnitudes.
  if (typeIdx == 1) {
    for (int k = 0; k < 4; k++) {
      if (offsets[k] != 0) coder.bypass(static_cast<uint32_t>(signs[k] = rng.below(2)));
    }
    band = rng.below(32);
    coder.bypassBits(static_cast<uint32_t>(band), 5);
  } else if (cIdx < 2) {
    eoClass = rng.below(4);
    coder.bypassBits(static_cast<uint32_t>(eoClass), 2);
  }
  if (c.weights.trace) {
    std::fprintf(stderr, "  SAO c%d type %d offsets %d %d %d %d band %d class %d\n", cIdx, typeIdx,
                 signs[0] ? -offsets[0] : offsets[0], signs[1] ? -offsets[1] : offsets[1],
                 signs[2] ? -offsets[2] : offsets[2], signs[3] ? -offsets[3] : offsets[3], band, eoClass);
  }
}

void SliceDataWriter::sao(WriterContext& c, int rx, int ry) {
  bool merged = false;
  // Merging left is offered only where a left CTU exists, and merging up only if left was not
  // taken. A merged CTU sends no parameters.
  if (rx > 0) {
    merged = c.rng.chance(30);
    c.coder.bin(Ctx::SaoMergeFlag, 0, merged);
  }
  if (ry > 0 && !merged) {
    merged = c.rng.chance(30);
    c.coder.bin(Ctx::SaoMergeFlag, 0, merged);
  }
  c.counters.add(c.pic.layerId(), merged ? "SAO: CTU merged" : "SAO: CTU with own parameters");
  if (c.weights.trace)
    std::fprintf(stderr, "L%d POC %d SAO CTU %d,%d%s\n", c.pic.layerId(), c.pic.poc(), rx, ry, merged ? " merged" : "");
  if (merged) return;
  int chromaType = 0;
  int lumaType = 0;
  if (c.facts.saoLuma) saoComponent(c, 0, lumaType);
  if (c.facts.saoChroma) {
    saoComponent(c, 1, chromaType);
    saoComponent(c, 2, chromaType);
  }
}
