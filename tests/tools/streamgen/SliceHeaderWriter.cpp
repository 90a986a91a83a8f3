/*
 * Turns a filled SliceHeaderDesc and the stream's CodingParams into header bits in the order H.265
 * fixes. The write() method runs top to bottom and hands the reference set, list modification and
 * in-loop filter parts to the three helpers, which append to the same bit writer. Many fields are
 * sent only under a condition on the parameter sets, so CodingParams must be the ones the SPS and
 * PPS were written from, or a decoder loses its place in the bits.
 */
#include "SliceHeaderWriter.h"

#include "VpsTestBuilder.h"

void SliceHeaderWriter::referenceSyntax(TestBitWriter& w, const SliceHeaderDesc& s, const CodingParams& p) {
  if (s.idr) return;
  w.flag(s.spsRpsIdx >= 0);  // short_term_ref_pic_set_sps_flag
  if (s.spsRpsIdx >= 0) {
    // The index width follows from the number of SPS sets: five sets take 3 bits, and a single set
    // takes none because its index can only be 0.
    const int bits = vpstest::ceilLog2(s.numSpsRps);
    if (bits > 0) w.u(static_cast<uint64_t>(s.spsRpsIdx), bits);
  } else {
    ParamSetWriter::stRefPicSet(w, s.rps, s.numSpsRps);
  }
  if (p.tmvp) w.flag(s.sliceTmvp);
}

void SliceHeaderWriter::listModification(TestBitWriter& w, const SliceHeaderDesc& s, const CodingParams& p) {
  if (!p.listsModification || s.numPicTotalCurr <= 1) return;
  const int bits = vpstest::ceilLog2(s.numPicTotalCurr);
  for (int l = 0; l < (s.type == SLICE_B ? 2 : 1); l++) {
    // An empty entry list sends a 0 flag and keeps the initial order; otherwise there must be one
    // entry per active reference, since no count is sent here.
    w.flag(!s.listEntry[l].empty());
    for (int e : s.listEntry[l]) w.u(static_cast<uint64_t>(e), bits);
  }
}

void SliceHeaderWriter::filterSyntax(TestBitWriter& w, const SliceHeaderDesc& s, const CodingParams& p) {
  // Starts from the PPS state and changes only when the slice overrides it, as the last flag
  // depends on the state in force.
  bool deblockDisabled = s.ppsDeblockDisabled;
  if (p.deblockingControl) {
    if (p.deblockingOverride) w.flag(s.deblockOverride);
    if (p.deblockingOverride && s.deblockOverride) {
      w.flag(s.deblockDisabled);
      deblockDisabled = s.deblockDisabled;
      if (!s.deblockDisabled) w.se(s.betaOffsetDiv2).se(s.tcOffsetDiv2);
    }
  }
  // pps_loop_filter_across_slices_enabled_flag is set in every PPS of the writer.
  if (s.saoLuma || s.saoChroma || !deblockDisabled) w.flag(true);
}

TestBitWriter SliceHeaderWriter::write(const SliceHeaderDesc& s, const CodingParams& p) {
  TestBitWriter w;
  w.flag(true);                                           // first_slice_segment_in_pic_flag
  if (s.nalType >= 16 && s.nalType <= 23) w.flag(false);  // no_output_of_prior_pics_flag
  w.ue(static_cast<uint64_t>(s.ppsId));
  w.ue(static_cast<uint64_t>(s.type));
  if (s.pocLsbPresent) w.u(static_cast<uint64_t>(s.pocLsb), p.log2MaxPocLsb);
  referenceSyntax(w, s, p);
  if (s.interLayerPredPresent) w.flag(s.interLayerPred);  // one reference-list layer: nothing more
  if (p.sao) w.flag(s.saoLuma).flag(s.saoChroma);
  if (s.type != SLICE_I) {
    w.flag(true);  // num_ref_idx_active_override_flag
    w.ue(static_cast<uint64_t>(s.numRefIdx[0] - 1));
    if (s.type == SLICE_B) w.ue(static_cast<uint64_t>(s.numRefIdx[1] - 1));
    listModification(w, s, p);
    if (s.type == SLICE_B) w.flag(s.mvdL1Zero);
    if (p.cabacInitPresent) w.flag(s.cabacInitFlag);
    if (s.sliceTmvp) {
      if (s.type == SLICE_B) w.flag(s.colFromL0);
      // The index is left out when the chosen list has one entry, as it can then only be 0.
      const int n = s.colFromL0 ? s.numRefIdx[0] : s.numRefIdx[1];
      if (n > 1) w.ue(static_cast<uint64_t>(s.colRefIdx));
    }
    if (s.icPresent) {
      w.flag(s.icEnabled);
      if (s.icEnabled) w.flag(s.icDisabledMergeZero);
    }
    w.ue(static_cast<uint64_t>(p.fiveMinusMaxNumMergeCand));
  }
  w.se(s.qpDelta);
  if (p.sliceChromaQpOffsets) w.se(0).se(0);
  filterSyntax(w, s, p);
  for (const auto& cp : s.cameraParams) w.se(cp[0]).se(cp[1]).se(cp[2]).se(cp[3]);
  w.rbspTrailingBits();  // byte_alignment(): a one bit, then zeros
  return w;
}
