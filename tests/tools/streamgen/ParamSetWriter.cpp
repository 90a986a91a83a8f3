/*
 * Serialises SPS and PPS descriptions into RBSP bytes, field by field in syntax order. The order
 * of the writer calls is the format itself: a field moved, added or dropped shifts everything
 * after it for the parser. sps() and pps() build the common part, then call the private helpers
 * for the 3D extensions, and close with the trailing bits.
 */
#include "ParamSetWriter.h"

#include <algorithm>
#include <stdexcept>

#include "VpsTestBuilder.h"

void ParamSetWriter::stRefPicSet(TestBitWriter& w, const Rps& rps, int idx) {
  // The first set has no earlier one to predict from, so the flag is absent at index 0.
  if (idx != 0) w.flag(false);  // inter_ref_pic_set_prediction_flag
  w.ue(rps.negative.size()).ue(rps.positive.size());
  int prev = 0;
  for (const auto& e : rps.negative) {
    // Each entry is coded as its distance to the previous one, less one: -1, -3 gives 0, 1. The
    // list must strictly decrease, otherwise the unsigned cast wraps to a huge value.
    w.ue(static_cast<uint64_t>(prev - e.first - 1)).flag(e.second);
    prev = e.first;
  }
  prev = 0;
  for (const auto& e : rps.positive) {
    w.ue(static_cast<uint64_t>(e.first - prev - 1)).flag(e.second);
    prev = e.first;
  }
}

void ParamSetWriter::sps3dExtension(TestBitWriter& w, const Sps3dExt& e) {
  for (int d = 0; d < 2; d++) {
    w.flag(e.ivDiMc[d]).flag(e.ivMvScal[d]);
    if (d == 0) {
      w.ue(static_cast<uint64_t>(e.log2IvmcSubPbMinus3));
      w.flag(e.ivResPred).flag(e.depthRef).flag(e.vspMc).flag(e.dbbp);
    } else {
      w.flag(e.texMc).ue(static_cast<uint64_t>(e.log2TexmcSubPbMinus3));
      w.flag(e.intraContour).flag(e.intraDcOnlyWedge).flag(e.cqtCuPartPred).flag(e.interDcOnly).flag(e.skipIntra);
    }
  }
}

std::vector<uint8_t> ParamSetWriter::sps(const SpsDesc& d, const CodingParams& p) {
  TestBitWriter w;
  // The multi-layer form applies only above layer 0. The value 7 announces it, and the profile,
  // picture format and sub-layer ordering fields are then left out.
  const bool ml = d.multiLayerForm && d.layerId > 0;
  w.u(0, 4);           // sps_video_parameter_set_id
  w.u(ml ? 7 : 0, 3);  // sps_max_sub_layers_minus1 / sps_ext_or_max_sub_layers_minus1
  if (!ml) {
    w.flag(true);  // sps_temporal_id_nesting_flag
    vpstest::writePtl(w, true, 0, d.profileIdc, d.levelIdc);
  }
  w.ue(static_cast<uint64_t>(d.spsId));
  if (ml) {
    w.flag(false);  // update_rep_format_flag: the VPS's format of the layer
  } else {
    w.ue(1).ue(static_cast<uint64_t>(p.width)).ue(static_cast<uint64_t>(p.height));
    w.flag(false);  // conformance_window_flag
    w.ue(0).ue(0);  // bit depths 8
  }
  w.ue(static_cast<uint64_t>(p.log2MaxPocLsb - 4));
  if (!ml) {
    w.flag(true);  // sps_sub_layer_ordering_info_present_flag
    w.ue(static_cast<uint64_t>(d.maxDecPicBufferingMinus1)).ue(static_cast<uint64_t>(d.numReorderPics)).ue(0);
  }
  // Sizes are sent as a minimum and a difference: log2MinCb 3 with log2Ctb 6 writes 0 and 3. The
  // maximum must not be below the minimum.
  w.ue(static_cast<uint64_t>(p.log2MinCb - 3)).ue(static_cast<uint64_t>(p.log2Ctb - p.log2MinCb));
  w.ue(static_cast<uint64_t>(p.log2MinTb - 2)).ue(static_cast<uint64_t>(p.log2MaxTb - p.log2MinTb));
  w.ue(static_cast<uint64_t>(p.maxTrDepthInter)).ue(static_cast<uint64_t>(p.maxTrDepthIntra));
  w.flag(false);  // scaling_list_enabled_flag
  w.flag(p.amp).flag(p.sao);
  w.flag(false);  // pcm_enabled_flag
  w.ue(d.rpsSets.size());
  // The position in rpsSets is the index of the set, so the order matters to whoever refers to
  // one.
  for (size_t i = 0; i < d.rpsSets.size(); i++) stRefPicSet(w, d.rpsSets[i], static_cast<int>(i));
  w.flag(false);  // long_term_ref_pics_present_flag
  w.flag(p.tmvp).flag(p.strongIntraSmoothing);
  w.flag(false);  // vui_parameters_present_flag
  const bool ext = d.ext3d || d.multilayerExt;
  w.flag(ext);
  if (ext) {
    w.flag(false).flag(d.multilayerExt).flag(d.ext3d).u(0, 5);
    if (d.multilayerExt) w.flag(false);  // inter_view_mv_vert_constraint_flag
    if (d.ext3d) sps3dExtension(w, d.sps3d);
  }
  return w.rbspTrailingBits().data();
}

// Codes a strictly ascending value list by its steps. For 10, 20, 35 the steps are 10 and 15: it
// writes count 3, maximum 15, minimum less one 9 in 4 bits, first value 10, then 0 and 5 in 3 bits
// each.
void ParamSetWriter::deltaDlt(TestBitWriter& w, const std::vector<int>& values) {
  const int n = static_cast<int>(values.size());
  w.u(static_cast<uint64_t>(n), 9);
  int maxDiff = 0, minDiff = 256;
  for (int k = 1; k < n; k++) {
    maxDiff = std::max(maxDiff, values[k] - values[k - 1]);
    minDiff = std::min(minDiff, values[k] - values[k - 1]);
  }
  if (n > 1) w.u(static_cast<uint64_t>(maxDiff), 8);
  if (n > 2) {
    if (maxDiff == 0) throw std::invalid_argument("delta_dlt() with max_diff 0");
    w.u(static_cast<uint64_t>(minDiff - 1), vpstest::ceilLog2(maxDiff + 1));
  } else {
    // With two values the only step is the maximum, so making both equal suppresses the step
    // loop's output.
    minDiff = maxDiff;
  }
  w.u(static_cast<uint64_t>(n > 0 ? values[0] : 0), 8);  // delta_dlt_val0
  for (int k = 1; k < n; k++) {
    // Equal steps follow from the maximum alone and need no further bits.
    if (maxDiff != minDiff) {
      w.u(static_cast<uint64_t>(values[k] - values[k - 1] - minDiff), vpstest::ceilLog2(maxDiff - minDiff + 1));
    }
  }
}

void ParamSetWriter::pps3dExtension(TestBitWriter& w, const PpsDesc& d) {
  const bool present = !d.dlts.empty();
  w.flag(present);  // dlts_present_flag
  if (!present) return;
  w.u(static_cast<uint64_t>(std::max<int>(0, static_cast<int>(d.depthLayers.size()) - 1)), 6);
  w.u(0, 4);  // pps_bit_depth_for_depth_layers_minus8
  // Walking upwards fixes the table order regardless of how depthLayers is sorted. A depth layer
  // without a table still writes a zero flag, which keeps the following layers aligned.
  for (int i = 1; i <= d.vpsMaxLayersMinus1; i++) {
    if (std::find(d.depthLayers.begin(), d.depthLayers.end(), i) == d.depthLayers.end()) continue;
    auto it = d.dlts.find(i);
    const bool use = it != d.dlts.end() && it->second.present;
    w.flag(use);  // dlt_flag
    if (!use) continue;
    const DltSetup& t = it->second;
    w.flag(t.predicted);
    if (!t.predicted) w.flag(t.valFlags);
    // One flag for each of the 256 depth values of 8 bits. A predicted table sends no choice of
    // form and goes through deltaDlt().
    if (t.valFlags && !t.predicted) {
      for (int j = 0; j < 256; j++) w.flag(std::find(t.values.begin(), t.values.end(), j) != t.values.end());
    } else {
      deltaDlt(w, t.values);
    }
  }
}

std::vector<uint8_t> ParamSetWriter::pps(const PpsDesc& d, const CodingParams& p) {
  TestBitWriter w;
  w.ue(static_cast<uint64_t>(d.ppsId)).ue(static_cast<uint64_t>(d.spsId));
  w.flag(false).flag(false).u(0, 3);  // dependent slices, output_flag_present, extra bits
  w.flag(p.signHiding).flag(p.cabacInitPresent);
  // Written less one, so both defaults must be at least 1.
  w.ue(static_cast<uint64_t>(d.numRefIdxDefault[0] - 1)).ue(static_cast<uint64_t>(d.numRefIdxDefault[1] - 1));
  w.se(p.initQp - 26);
  w.flag(false).flag(p.transformSkip);  // constrained_intra_pred_flag
  w.flag(p.cuQpDelta);
  if (p.cuQpDelta) w.ue(static_cast<uint64_t>(p.diffCuQpDeltaDepth));
  w.se(p.cbQpOffset).se(p.crQpOffset);
  w.flag(p.sliceChromaQpOffsets).flag(false).flag(false);  // weighted_pred_flag, weighted_bipred_flag
  w.flag(p.transquantBypass).flag(false).flag(false);      // tiles, entropy_coding_sync
  w.flag(true);                                            // pps_loop_filter_across_slices_enabled_flag
  w.flag(p.deblockingControl);
  // Without the control flag, the disable flag and offsets of the description have no effect on
  // the output.
  if (p.deblockingControl) {
    w.flag(p.deblockingOverride).flag(d.deblockingDisabled);
    if (!d.deblockingDisabled) w.se(d.betaOffsetDiv2).se(d.tcOffsetDiv2);
  }
  w.flag(false);  // pps_scaling_list_data_present_flag
  w.flag(p.listsModification);
  w.ue(0);        // log2_parallel_merge_level_minus2
  w.flag(false);  // slice_segment_header_extension_present_flag
  w.flag(d.ext3d);
  if (d.ext3d) {
    w.flag(false).flag(false).flag(true).u(0, 5);  // range, multilayer, 3d, 5 bits
    pps3dExtension(w, d);
  }
  return w.rbspTrailingBits().data();
}
