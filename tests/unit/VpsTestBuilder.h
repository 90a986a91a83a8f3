// Test-only builder of video parameter sets: writes a video_parameter_set_rbsp() with
// vps_extension(), optional vps_vui() and optional 3D extension from a small description,
// and parses VPS NAL units with the decoder's header reader.
//
// The description names what the test means to send; the builder writes exactly those
// values, in syntax order. Where a syntax element is present only because of a derived
// value (necessary layers, alternative output layers), the description carries the values
// the test expects to be read, so the builder never repeats the decoder's derivations.
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/AnnexBread.h"
#include "TLibDecoder/NALread.h"
#include "TLibDecoder/TDecCAVLC.h"
#include "TestBitWriter.h"

namespace vpstest {

// General profile_tier_level part of a profile below 8 (43 reserved bits) or 8 (3D Main).
inline void writePtl(TestBitWriter& w, bool profilePresent, int maxSubLayersMinus1, int profileIdc, int levelIdc) {
  if (profilePresent) {
    w.u(0, 2).flag(false).u(profileIdc, 5);
    for (int j = 0; j < 32; j++) w.flag(j == profileIdc);
    w.u(0, 4);  // progressive, interlaced, non-packed, frame-only
    if ((profileIdc >= 4 && profileIdc <= 7)) {
      w.u(0, 9).u(0, 32).u(0, 2);
    } else {
      w.u(0, 32).u(0, 11);
    }
    w.flag(false);  // inbld_flag or reserved
  }
  w.u(levelIdc, 8);
  for (int i = 0; i < maxSubLayersMinus1; i++) w.flag(false).flag(false);
  if (maxSubLayersMinus1 > 0) {
    for (int i = maxSubLayersMinus1; i < 8; i++) w.u(0, 2);
  }
}

struct RepFormatDesc {
  int width = 256, height = 144;
  bool chromaAndBitDepthPresent = true;
  int chromaFormatIdc = 1, bitDepthLumaMinus8 = 0, bitDepthChromaMinus8 = 0;
  std::vector<int> confWin;  // empty: no window; else left, right, top, bottom
};

struct OlsDesc {
  int layerSetIdxForOlsMinus1 = -1;   // written for added OLSs when NumLayerSets > 2
  std::vector<int> outputLayerFlags;  // written when the OLS codes its output flags
  int numNecessaryLayers = 0;         // necessary positions (one DPB size each)
  std::vector<int> ptlIdx;            // one per necessary layer, written when there are several PTLs
  int altOutputLayerFlag = -1;        // written when >= 0
};

struct BspHrdDesc {
  int numAddHrdParams = 0;
  // Per OLS h >= 1: num_signalled_partitioning_schemes, then per scheme j >= 1 the
  // partition count minus 1; every partition takes every layer position.
  std::vector<std::vector<int>> schemes;  // [h - 1] = {numSchemes, parts_minus1 of scheme 1, ...}
  int numBspSchedulesMinus1 = 0;
  int bspSchedIdx = 0;
};

struct VpsDesc {
  // base part
  bool baseInternal = true;
  int maxSubLayersMinus1 = 0;
  bool temporalIdNesting = true;
  uint32_t reserved0xffff = 0xffff;
  uint32_t decPicBufferingMinus1 = 4, numReorderPics = 2, latencyPlus1 = 0;
  std::vector<int> nuhIds = {0, 1};                    // layer_id_in_nuh per VPS index
  int maxLayersMinus1Coded = -1;                       // -1: nuhIds.size() - 1
  int vpsMaxLayerId = -1;                              // -1: the largest nuh id
  std::vector<std::vector<int>> layerSets = {{0, 1}};  // layer sets 1..: nuh ids
  int numLayerSetsMinus1Coded = -1;                    // -1: layerSets.size()
  bool timingInfo = false;
  bool extension = true;

  // vps_extension
  int ptl1Profile = 1, basePtlProfile = 1, level = 60;
  bool splitting = false;
  std::vector<int> scalabilityTypes = {VIEW_ORDER_INDEX};  // mask flags set, increasing
  std::vector<int> dimIdLen = {1};                         // coded lengths (splitting: all but the last)
  bool nuhLayerIdPresent = false;
  std::vector<std::vector<int>> dimensionIds = {{0}, {1}};  // per layer (not written for layer 0 or with splitting)
  int viewIdLen = 3;
  std::vector<int> viewIdVal = {2, 5};                 // NumViews entries
  std::vector<std::pair<int, int>> directDeps;         // (i, j): layer i depends on layer j (VPS indices)
  std::vector<std::vector<int>> highestLayerIdxPlus1;  // one row per additional layer set, partitions 1..
  int numAddLayerSetsCoded = -1;                       // -1: highestLayerIdxPlus1.size()
  std::vector<int> extraPtlProfiles = {6};             // structures 2.. (internal base)
  int numPtlMinus1Coded = -1;                          // -1: derived from extraPtlProfiles
  int numAddOlss = 0;
  int defaultOutputLayerIdc = 0;
  std::vector<OlsDesc> ols = {OlsDesc{-1, {}, 2, {1, 2}, -1}};  // OLS 1..
  std::vector<RepFormatDesc> repFormats = {RepFormatDesc{}};
  int numRepFormatsMinus1Coded = -1;
  bool repFormatIdxPresent = false;
  std::vector<int> repFormatIdx;  // layers (internal base: 1..)
  std::vector<int> dpbSizes;      // one value per necessary layer of each OLS 1.., in order; empty: 3 each
  uint32_t dpbNumReorderPics = 0, dpbLatencyIncreasePlus1 = 1;  // per OLS 1..
  uint32_t directDepTypeLenMinus2 = 0;

  // vps_vui
  bool vui = false;
  bool videoSignalInfoIdxPresent = false;
  int numVideoSignalInfoMinus1 = 0;  // written when the index flag is set
  std::vector<int> videoSignalInfoIdx;
  bool bspHrd = false;
  BspHrdDesc bsp;

  // 3D extension: cp_precision and per view n = 1.. either absent ({}), in slice headers
  // ({-1}) or the four values per lower view {scale, off, inv_scale_plus_scale, inv_off_plus_off}.
  bool ext3d = false;
  uint32_t cpPrecision = 5;
  std::vector<std::vector<int>> camPars;

  int numLayers() const { return static_cast<int>(nuhIds.size()); }
  bool hasDirectRef(int i) const {
    return std::any_of(directDeps.begin(), directDeps.end(),
                       [i](const std::pair<int, int>& d) { return d.first == i; });
  }
  bool depends(int i, int j) const {
    return std::find(directDeps.begin(), directDeps.end(), std::make_pair(i, j)) != directDeps.end();
  }
};

inline int ceilLog2(int v) {
  int n = 0;
  while ((1 << n) < v) n++;
  return n;
}

// The VPS RBSP of the description.
inline std::vector<uint8_t> buildVpsRbsp(const VpsDesc& d) {
  TestBitWriter w;
  const int L = d.numLayers();
  const int maxLayersMinus1 = d.maxLayersMinus1Coded >= 0 ? d.maxLayersMinus1Coded : L - 1;
  const int maxLayerId = d.vpsMaxLayerId >= 0 ? d.vpsMaxLayerId : *std::max_element(d.nuhIds.begin(), d.nuhIds.end());
  const int numLayerSetsMinus1 =
      d.numLayerSetsMinus1Coded >= 0 ? d.numLayerSetsMinus1Coded : static_cast<int>(d.layerSets.size());

  w.u(0, 4).flag(d.baseInternal).flag(true).u(maxLayersMinus1, 6).u(d.maxSubLayersMinus1, 3).flag(d.temporalIdNesting);
  w.u(d.reserved0xffff, 16);
  writePtl(w, true, d.maxSubLayersMinus1, d.basePtlProfile, d.level);
  w.flag(false);  // vps_sub_layer_ordering_info_present_flag
  w.ue(d.decPicBufferingMinus1).ue(d.numReorderPics).ue(d.latencyPlus1);
  w.u(maxLayerId, 6).ue(numLayerSetsMinus1);
  for (int i = 1; i <= std::min(numLayerSetsMinus1, static_cast<int>(d.layerSets.size())); i++) {
    for (int j = 0; j <= maxLayerId; j++) {
      const auto& set = d.layerSets[i - 1];
      w.flag(std::find(set.begin(), set.end(), j) != set.end());
    }
  }
  w.flag(d.timingInfo);
  if (d.timingInfo) w.u(1001, 32).u(60000, 32).flag(false).ue(0);  // no VPS HRD
  w.flag(d.extension);
  if (!d.extension) return w.rbspTrailingBits().data();
  w.alignOne();

  if (maxLayersMinus1 > 0 && d.baseInternal) writePtl(w, false, d.maxSubLayersMinus1, d.ptl1Profile, d.level);
  w.flag(d.splitting);
  for (int t = 0; t < 16; t++) {
    w.flag(std::find(d.scalabilityTypes.begin(), d.scalabilityTypes.end(), t) != d.scalabilityTypes.end());
  }
  for (int len : d.dimIdLen) w.u(len - 1, 3);
  w.flag(d.nuhLayerIdPresent);
  for (int i = 1; i < L; i++) {
    if (d.nuhLayerIdPresent) w.u(d.nuhIds[i], 6);
    if (!d.splitting) {
      for (size_t j = 0; j < d.scalabilityTypes.size(); j++) w.u(d.dimensionIds[i][j], d.dimIdLen[j]);
    }
  }
  w.u(d.viewIdLen, 4);
  if (d.viewIdLen > 0) {
    for (int v : d.viewIdVal) w.u(v, d.viewIdLen);
  }
  for (int i = 1; i < L; i++) {
    for (int j = 0; j < i; j++) w.flag(d.depends(i, j));
  }
  int numIndependent = 0;
  for (int i = 0; i < L; i++) numIndependent += d.hasDirectRef(i) ? 0 : 1;
  if (numIndependent > 1) {
    const int numAdd =
        d.numAddLayerSetsCoded >= 0 ? d.numAddLayerSetsCoded : static_cast<int>(d.highestLayerIdxPlus1.size());
    w.ue(numAdd);
    for (const auto& row : d.highestLayerIdxPlus1) {
      for (size_t t = 0; t < row.size(); t++) w.u(row[t], ceilLog2(2));  // one-layer partitions in these tests
    }
  }
  w.flag(false);  // vps_sub_layers_max_minus1_present_flag
  w.flag(false);  // max_tid_ref_present_flag
  w.flag(false);  // default_ref_layers_active_flag

  const int firstExtraPtl = d.baseInternal ? 2 : 1;
  const int numPtlMinus1 =
      d.numPtlMinus1Coded >= 0 ? d.numPtlMinus1Coded : firstExtraPtl - 1 + static_cast<int>(d.extraPtlProfiles.size());
  w.ue(numPtlMinus1);
  for (size_t e = 0; e < d.extraPtlProfiles.size() && static_cast<int>(e) + firstExtraPtl <= numPtlMinus1; e++) {
    w.flag(true);
    writePtl(w, true, d.maxSubLayersMinus1, d.extraPtlProfiles[e], d.level);
  }

  const int numAddLayerSets = static_cast<int>(d.highestLayerIdxPlus1.size());
  const int numLayerSets = numLayerSetsMinus1 + 1 + numAddLayerSets;
  if (numLayerSets > 1) w.ue(d.numAddOlss).u(d.defaultOutputLayerIdc, 2);
  for (size_t o = 0; o < d.ols.size(); o++) {
    const int i = static_cast<int>(o) + 1;
    const OlsDesc& ols = d.ols[o];
    if (numLayerSets > 2 && i >= numLayerSets) w.u(ols.layerSetIdxForOlsMinus1, ceilLog2(numLayerSets));
    for (int f : ols.outputLayerFlags) w.flag(f != 0);
    if (numPtlMinus1 > 0) {
      for (int p : ols.ptlIdx) w.u(p, ceilLog2(numPtlMinus1 + 1));
    }
    if (ols.altOutputLayerFlag >= 0) w.flag(ols.altOutputLayerFlag != 0);
  }

  const int numRepFormatsMinus1 =
      d.numRepFormatsMinus1Coded >= 0 ? d.numRepFormatsMinus1Coded : static_cast<int>(d.repFormats.size()) - 1;
  w.ue(numRepFormatsMinus1);
  for (const RepFormatDesc& f : d.repFormats) {
    w.u(f.width, 16).u(f.height, 16).flag(f.chromaAndBitDepthPresent);
    if (f.chromaAndBitDepthPresent) {
      w.u(f.chromaFormatIdc, 2);
      if (f.chromaFormatIdc == 3) w.flag(false);
      w.u(f.bitDepthLumaMinus8, 4).u(f.bitDepthChromaMinus8, 4);
    }
    w.flag(!f.confWin.empty());
    for (int v : f.confWin) w.ue(v);
  }
  if (numRepFormatsMinus1 > 0) w.flag(d.repFormatIdxPresent);
  if (d.repFormatIdxPresent) {
    for (int idx : d.repFormatIdx) w.u(idx, ceilLog2(numRepFormatsMinus1 + 1));
  }
  w.flag(false).flag(false);  // max_one_active_ref_layer_flag, vps_poc_lsb_aligned_flag
  for (int i = 1; i < L; i++) {
    if (!d.hasDirectRef(i)) w.flag(true);  // poc_lsb_not_present_flag
  }

  // dpb_size(): one sub-layer per OLS.
  size_t dpbValue = 0;
  for (const OlsDesc& ols : d.ols) {
    w.flag(false);  // sub_layer_flag_info_present_flag
    for (int k = 0; k < ols.numNecessaryLayers; k++) {
      w.ue(dpbValue < d.dpbSizes.size() ? d.dpbSizes[dpbValue] : 3);
      dpbValue++;
    }
    // max_vps_num_reorder_pics, max_vps_latency_increase_plus1
    w.ue(d.dpbNumReorderPics).ue(d.dpbLatencyIncreasePlus1);
  }

  w.ue(d.directDepTypeLenMinus2).flag(false);  // direct_dependency_all_layers_flag
  for (int i = d.baseInternal ? 1 : 2; i < L; i++) {
    for (int j = d.baseInternal ? 0 : 1; j < i; j++) {
      if (d.depends(i, j)) w.u(0, std::min<int>(d.directDepTypeLenMinus2 + 2, 32));
    }
  }
  w.ue(0);  // vps_non_vui_extension_length
  w.flag(d.vui);
  if (d.vui) {
    w.alignOne();
    w.flag(true);               // cross_layer_pic_type_aligned_flag
    w.flag(false);              // all_layers_idr_aligned_flag (cross_layer_irap_aligned_flag inferred 1)
    w.flag(false).flag(false);  // bit_rate_present_vps_flag, pic_rate_present_vps_flag
    w.flag(d.videoSignalInfoIdxPresent);
    int numInfos = maxLayersMinus1 + (d.baseInternal ? 1 : 0);
    if (d.videoSignalInfoIdxPresent) {
      w.u(d.numVideoSignalInfoMinus1, 4);
      numInfos = d.numVideoSignalInfoMinus1 + 1;
    }
    for (int i = 0; i < numInfos; i++) w.u(5, 3).flag(false).u(1 + i % 8, 8).u(1, 8).u(1, 8);
    if (d.videoSignalInfoIdxPresent && d.numVideoSignalInfoMinus1 > 0) {
      for (int idx : d.videoSignalInfoIdx) w.u(idx, 4);
    }
    w.flag(true);                           // tiles_not_in_use_flag
    w.flag(true);                           // wpp_not_in_use_flag
    w.flag(false).flag(false).flag(false);  // single_layer_for_non_irap, higher_layer_irap_skip, ilp_restricted
    w.flag(d.bspHrd);
    if (d.bspHrd) {
      w.ue(d.bsp.numAddHrdParams);
      for (int k = 0; k < std::min(d.bsp.numAddHrdParams, 4); k++) {
        // cprms_add_present_flag (HRD index 0 has none), num_sub_layer_hrd_minus1,
        // hrd_parameters() with neither NAL nor VCL HRD, then one fixed-rate sub-layer
        if (k > 0) w.flag(true);
        w.ue(0);
        w.flag(false).flag(false);  // nal_hrd_parameters_present_flag, vcl_hrd_parameters_present_flag
        w.flag(true);               // fixed_pic_rate_general_flag
        w.ue(0);                    // elemental_duration_in_tc_minus1
        w.ue(0);                    // cpb_cnt_minus1
      }
      for (size_t h = 0; h < d.bsp.schemes.size(); h++) {
        const std::vector<int>& s = d.bsp.schemes[h];
        w.ue(s[0]);
        const int numLayersInOls = static_cast<int>(d.layerSets.at(h).size());
        std::vector<int> partsMinus1 = {numLayersInOls - 1};
        for (size_t j = 1; j < s.size(); j++) {
          w.ue(s[j]);
          partsMinus1.push_back(s[j]);
          if (s[j] >= numLayersInOls) return w.rbspTrailingBits().data();  // the parser stops here
          for (int k = 0; k <= s[j]; k++) {
            for (int r = 0; r < numLayersInOls; r++) w.flag(true);
          }
        }
        if (s[0] > 16) return w.rbspTrailingBits().data();
        for (int pm1 : partsMinus1) {
          w.ue(d.bsp.numBspSchedulesMinus1);
          if (d.bsp.numBspSchedulesMinus1 > 31) return w.rbspTrailingBits().data();
          for (int sc = 0; sc <= d.bsp.numBspSchedulesMinus1; sc++) {
            for (int k = 0; k <= pm1; k++) {
              if (d.bsp.numAddHrdParams > 1) w.u(0, ceilLog2(d.bsp.numAddHrdParams));
              w.ue(d.bsp.bspSchedIdx);
            }
          }
        }
      }
    }
    for (int i = 1; i < L; i++) {
      if (!d.hasDirectRef(i)) w.flag(false);  // base_layer_parameter_set_compatibility_flag
    }
  }

  w.flag(d.ext3d);  // vps_extension2_flag
  if (d.ext3d) {
    w.flag(true);  // vps_3d_extension_flag
    w.alignOne();
    w.ue(d.cpPrecision);
    for (const auto& view : d.camPars) {
      w.flag(!view.empty());
      if (view.empty()) continue;
      const bool inSliceHeader = view.size() == 1 && view[0] == -1;
      w.flag(inSliceHeader);
      if (!inSliceHeader) {
        for (int v : view) w.se(v);
      }
    }
    w.flag(false);  // vps_extension3_flag
  }
  return w.rbspTrailingBits().data();
}

// Parses one VPS NAL unit (header and emulation-prevented payload) into a new VPS.
inline std::unique_ptr<TComVPS> parseVpsNalUnit(std::vector<uint8_t> nalUnit) {
  ParsedNalUnit nalu;
  readNalUnit(nalu, nalUnit);
  std::unique_ptr<TComVPS> vps(new TComVPS);
  TDecCavlc reader;
  reader.setBitstream(nalu.m_bitstream.get());
  reader.parseVideoParameterSet(vps.get());
  return vps;
}

inline std::unique_ptr<TComVPS> parseVps(const VpsDesc& d) {
  return parseVpsNalUnit(TestBitWriter::nalUnit(NAL_UNIT_VPS, 0, 0, buildVpsRbsp(d)));
}

// The first VPS NAL unit of an Annex B file, parsed.
inline std::unique_ptr<TComVPS> parseFirstVpsOfStream(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  ByteStreamReader bs(in);
  bool eof = false;
  while (!eof) {
    std::vector<uint8_t> nal;
    eof = readByteStreamNalUnit(bs, nal);
    if (nal.size() < 2 || ((nal[0] >> 1) & 0x3f) != NAL_UNIT_VPS) continue;
    return parseVpsNalUnit(nal);
  }
  return nullptr;
}

// A texture layer (nuh_layer_id 0) and the depth layer of the same view (1), with the 3D
// extension.
inline VpsDesc textureAndDepthDesc() {
  VpsDesc d;
  d.nuhIds = {0, 1};
  d.layerSets = {{0, 1}};
  d.scalabilityTypes = {DEPTH_ID};
  d.dimIdLen = {1};
  d.dimensionIds = {{0}, {1}};
  d.viewIdVal = {0};
  d.directDeps = {{1, 0}};
  d.extraPtlProfiles = {8};
  d.ols = {OlsDesc{-1, {}, 2, {1, 1}, -1}};
  d.dpbSizes = {3, 3};
  d.ext3d = true;
  return d;
}

// Texture and depth of two views: nuh_layer_id 0 texture view 0, 1 depth view 0, 2 texture
// view 1, 3 depth view 1 (view ids 2 and 5). Depth 0 and texture 1 depend on texture 0,
// depth 1 on depth 0 and texture 1; with textureUsesDepth texture 1 also on depth 0.
// Layer sets {0, 1} and {0, 1, 2, 3} with an output layer set each; the 3D extension with
// camera parameters of view 1 against view 0: scale 515, offset -2 at precision 5 (at 8
// bits the depth-to-disparity table is (2048 - 512 + 515 d) >> 12).
inline VpsDesc textureDepthDesc(bool textureUsesDepth) {
  VpsDesc d;
  d.nuhIds = {0, 1, 2, 3};
  d.layerSets = {{0, 1}, {0, 1, 2, 3}};
  d.scalabilityTypes = {DEPTH_ID, VIEW_ORDER_INDEX};
  d.dimIdLen = {1, 1};
  d.dimensionIds = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  d.viewIdVal = {2, 5};
  d.directDeps = {{1, 0}, {2, 0}, {3, 1}, {3, 2}};
  if (textureUsesDepth) d.directDeps.push_back({2, 1});
  d.extraPtlProfiles = {6, 8};
  d.ols = {OlsDesc{-1, {}, 2, {1, 3}, -1}, OlsDesc{-1, {}, 4, {1, 3, 2, 3}, -1}};
  d.dpbSizes = {3, 3, 3, 3, 3, 3};
  d.ext3d = true;
  d.cpPrecision = 5;
  d.camPars = {{515, -2, 518, -4}};
  return d;
}

}  // namespace vpstest
