#include "Presets.h"

#include <stdexcept>

#include "Rng.h"

namespace {

AccessUnitPlan accessUnit(int poc, bool idr, std::vector<int> refs, const StreamSetup& s, SliceKind type) {
  AccessUnitPlan a;
  a.poc = poc;
  a.idr = idr;
  a.refPocs = std::move(refs);
  for (const LayerSetup& l : s.layers) {
    LayerPicPlan p;
    bool interLayer = false;
    for (int r : l.directRefs) {
      for (const LayerSetup& o : s.layers) interLayer = interLayer || (o.nuhLayerId == r && o.depth == l.depth);
    }
    p.sliceType = idr ? (interLayer ? SLICE_P : SLICE_I) : type;
    a.layers.push_back(p);
  }
  return a;
}

// Decoding order and references of the three picture structures.
void lowDelayP(StreamSetup& s, int numPics) {
  s.aus.push_back(accessUnit(0, true, {}, s, SLICE_I));
  for (int poc = 1; poc < numPics; poc++) {
    std::vector<int> refs = {poc - 1};
    if (poc >= 2) refs.push_back(poc - 2);
    s.aus.push_back(accessUnit(poc, false, refs, s, SLICE_P));
  }
}

void lowDelayB(StreamSetup& s, int numPics) {
  s.aus.push_back(accessUnit(0, true, {}, s, SLICE_I));
  for (int poc = 1; poc < numPics; poc++) {
    std::vector<int> refs = {poc - 1};
    if (poc >= 3) refs.push_back(poc - 3);
    s.aus.push_back(accessUnit(poc, false, refs, s, poc == 1 ? SLICE_P : SLICE_B));
  }
}

void randomAccess(StreamSetup& s) {
  s.aus.push_back(accessUnit(0, true, {}, s, SLICE_I));
  s.aus.push_back(accessUnit(4, false, {0}, s, SLICE_P));
  s.aus.push_back(accessUnit(2, false, {0, 4}, s, SLICE_B));
  s.aus.push_back(accessUnit(1, false, {0, 2}, s, SLICE_B));
  s.aus.push_back(accessUnit(3, false, {2, 4}, s, SLICE_B));
  s.aus.push_back(accessUnit(6, false, {4}, s, SLICE_B));
  s.aus.push_back(accessUnit(5, false, {4, 6}, s, SLICE_B));
}

CodingParams mvParams(int variant) {
  CodingParams p;
  p.signHiding = true;
  p.transformSkip = true;
  p.cuQpDelta = true;
  p.diffCuQpDeltaDepth = 1;
  p.sliceChromaQpOffsets = true;
  p.cbQpOffset = 2, p.crQpOffset = -1;
  p.cabacInitPresent = true;
  p.deblockingControl = true;
  p.deblockingOverride = true;
  p.listsModification = true;
  p.transquantBypass = variant == 2;
  if (variant == 0) {
    p.width = 120, p.height = 72;
  } else if (variant == 1) {
    p.width = 80, p.height = 48, p.log2Ctb = 4, p.log2MaxTb = 4, p.maxTrDepthInter = 0, p.maxTrDepthIntra = 2;
    p.fiveMinusMaxNumMergeCand = 2;
    p.multiLayerSps = false;
  } else {
    p.width = 136, p.height = 80, p.log2Ctb = 6, p.maxTrDepthInter = 2, p.amp = true;
    p.initQp = 34;
  }
  return p;
}

}  // namespace

std::vector<std::string> Presets::names() {
  return {"mv-p",
          "mv-ra",
          "mv-64",
          "3d-subpu8",
          "3d-subpu16",
          "3d-subpu32",
          "3d-skip-subpu8",
          "3d-skip-subpu16",
          "3d-subpu8-fault-no-depth",
          "3d-subpu8-fault-no-depth-layers",
          "3d-subpu16-fault-no-texture",
          "3d-subpu8-fault-camera",
          "3d-subpu16-fault-camera",
          "3d-subpu8-fault-camera-precision",
          "3d-subpu16-fault-camera-32bit",
          "3d-subpu8-fault-subpu64",
          "3d-subpu32-fault-subpu-huge",
          "3d-subpu8-fault-dlt-one",
          "3d-subpu8-fault-wedgelet-split",
          "mv-p-fault-early-end",
          "mv-p-fault-trailing-bytes"};
}

void Presets::randomizePictures(StreamSetup& s) {
  Rng rng(s.seed * 2654435761u + 99);
  for (AccessUnitPlan& a : s.aus) {
    for (LayerPicPlan& p : a.layers) {
      p.saoLuma = rng.chance(60);
      p.saoChroma = rng.chance(50);
      p.deblockOverride = rng.chance(50);
      p.deblockDisabled = rng.chance(35);
      p.betaOffsetDiv2 = rng.range(-6, 6);
      p.tcOffsetDiv2 = rng.range(-6, 6);
      p.qpDelta = rng.range(-4, 4);
      p.cabacInitFlag = rng.chance(50);
      p.mvdL1Zero = rng.chance(30);
      p.rpsInHeader = rng.chance(30);
      p.icEnabled = rng.chance(75);
      p.icDisabledMergeZero = rng.chance(50);
    }
  }
}

StreamSetup Presets::mvHevc(const std::string& name, uint64_t seed) {
  StreamSetup s;
  s.name = name;
  s.seed = seed;
  s.layers = {LayerSetup{0, 0, false, {}}, LayerSetup{1, 1, false, {0}}};
  s.viewIds = {0, 1};
  if (name == "mv-p") {
    s.description = "two-view MV-HEVC, low-delay P, 120x72, CTU 32";
    s.params = mvParams(0);
    lowDelayP(s, 6);
  } else if (name == "mv-ra") {
    s.description = "two-view MV-HEVC, hierarchical B in random-access order, 80x48, CTU 16, single-layer SPS form";
    s.params = mvParams(1);
    s.viewIds = {3, 1};
    randomAccess(s);
  } else {
    s.description = "two-view MV-HEVC, low-delay B, 136x80, CTU 64, transquant bypass";
    s.params = mvParams(2);
    s.viewIds = {5, 2};
    lowDelayB(s, 5);
    s.weights.bypass = 10;
  }
  randomizePictures(s);
  // libavcodec 8.1 applies SAO to the chroma samples of transquant-bypass CUs (libde265
  // and Ventrix do not, as H.265 8.7.3 says): chroma SAO stays off where bypass is used.
  // With 16x16 CTUs it also disagrees with both on a few chroma samples next to CTB corners
  // when SAO follows deblocking: such pictures get only one of the two filters.
  for (AccessUnitPlan& a : s.aus) {
    for (LayerPicPlan& p : a.layers) {
      if (s.params.transquantBypass) p.saoChroma = false;
      if (s.params.log2Ctb == 4 && (p.saoLuma || p.saoChroma)) p.deblockOverride = p.deblockDisabled = true;
    }
  }
  return s;
}

namespace {

// Layers T0, D0, T1, D1: depth of view 0 depends on its texture; texture of view 1 on
// texture and depth of view 0; depth of view 1 on depth of view 0 and its own texture.
std::vector<LayerSetup> layers3d() {
  return {LayerSetup{0, 0, false, {}}, LayerSetup{1, 0, true, {0}}, LayerSetup{2, 1, false, {0, 1}},
          LayerSetup{3, 1, true, {1, 2}}};
}

Sps3dExt allTools(int log2SubPbMinus3) {
  Sps3dExt e;
  e.ivDiMc[0] = e.ivDiMc[1] = true;
  e.ivMvScal[0] = e.ivMvScal[1] = true;
  e.log2IvmcSubPbMinus3 = log2SubPbMinus3;
  e.ivResPred = e.depthRef = e.vspMc = e.dbbp = true;
  e.texMc = true;
  e.log2TexmcSubPbMinus3 = log2SubPbMinus3;
  e.intraContour = e.intraDcOnlyWedge = e.cqtCuPartPred = e.interDcOnly = e.skipIntra = true;
  return e;
}

// Depth lookup tables: view 0 explicit, view 1 predicted from it.
void depthLookupTables(StreamSetup& s, bool valFlags) {
  Rng rng(s.seed * 31 + 7);
  DltSetup d0;
  d0.present = true;
  d0.valFlags = valFlags;
  for (int v = rng.range(0, 6); v < 256; v += rng.range(3, 14)) d0.values.push_back(v);
  DltSetup d1;
  d1.present = true;
  d1.predicted = true;
  for (int v = rng.range(1, 9); v < 256; v += rng.range(9, 40)) d1.values.push_back(v);
  s.dlts[1] = d0;
  s.dlts[3] = d1;
}

// Picture contents that make the 3D merge slots certain for CUs without spatial
// candidates: per access unit after the first, T0, D0, T1, D1.
void plan3dContents(StreamSetup& s) {
  static const Content pattern[4][4] = {
      {Content::AllInter, Content::Mixed, Content::Mixed, Content::Mixed},        // IvMC in T1, MPI in D0
      {Content::AllIntra, Content::AllInter, Content::AllIntra, Content::Mixed},  // IvMC in D1
      {Content::Mixed, Content::Mixed, Content::AllInter, Content::Mixed},        // MPI in D1
      {Content::AllIntra, Content::Mixed, Content::Mixed, Content::Mixed},        // shifted IvDC in T1
  };
  // The layers whose CUs then land on known slots get the intra lattice.
  static const bool lattice[4][4] = {{false, true, true, false},
                                     {false, false, false, true},
                                     {false, false, false, true},
                                     {false, false, true, false}};
  s.aus[0].layers[2].lattice = true;  // IDR: T0 intra, so VSP, IvDC and shifted IvDC are known in T1
  for (size_t k = 1; k < s.aus.size(); k++) {
    for (size_t l = 0; l < 4; l++) {
      s.aus[k].layers[l].content = pattern[(k - 1) % 4][l];
      s.aus[k].layers[l].lattice = lattice[(k - 1) % 4][l];
    }
  }
}

// Pictures that are their own prediction: after the IDR access unit (and in it for the
// depth of view 1) every depth CU is skipped with merge index 0, the texture-inherited
// candidate, and so is every CU of view 1's texture, on the inter-view motion candidate;
// those pictures have deblocking and SAO off. The texture of view 0 (and view 1's in the
// IDR access unit) is wholly inter, so both candidates exist everywhere.
void skipContents(StreamSetup& s) {
  for (size_t k = 0; k < s.aus.size(); k++) {
    for (size_t l = 0; l < 4; l++) {
      LayerPicPlan& p = s.aus[k].layers[l];
      if (p.sliceType == SLICE_I) continue;
      const bool skipOnly = l % 2 == 1 || (l == 2 && !s.aus[k].idr);
      p.content = skipOnly ? Content::SkipMergeZero : Content::AllInter;
      if (!skipOnly) continue;
      p.deblockOverride = p.deblockDisabled = true;
      p.saoLuma = p.saoChroma = false;
      p.icEnabled = false;
    }
  }
}

}  // namespace

StreamSetup Presets::hevc3d(const std::string& name, uint64_t seed) {
  StreamSetup s;
  s.name = name;
  s.seed = seed;
  s.threeD = true;
  s.layers = layers3d();
  s.viewIds = {0, 1};
  CodingParams& p = s.params;
  p.signHiding = true;
  p.cuQpDelta = true;
  p.diffCuQpDeltaDepth = 1;
  p.cabacInitPresent = true;
  p.deblockingControl = true;
  p.deblockingOverride = true;
  p.width = 96, p.height = 64;
  if (name == "3d-subpu8") {
    s.description = "3D-HEVC T0 D0 T1 D1, low-delay P, 96x64, CTU 32, sub-PU 8, DLT flags, VPS camera parameters";
    s.sps3d = allTools(0);
    lowDelayP(s, 5);
    depthLookupTables(s, true);
  } else if (name == "3d-subpu16") {
    s.description =
        "3D-HEVC T0 D0 T1 D1, hierarchical B, 88x56, CTU 32, sub-PU 16, delta-coded DLT, camera parameters in slice "
        "headers";
    p.width = 88, p.height = 56;
    s.sps3d = allTools(1);
    randomAccess(s);
    s.aus.resize(5);
    depthLookupTables(s, false);
    s.camera.inSliceHeader = true;
    s.camera.sliceScaleStep = 24;
  } else if (name == "3d-skip-subpu8") {
    s.description =
        "3D-HEVC T0 D0 T1 D1, low-delay P, 64x48, CTU 32, sub-PU 8, depth and view-1 texture pictures of skipped "
        "CUs on the texture-inherited and inter-view motion candidates with their filters off";
    p.width = 64, p.height = 48;
    s.sps3d = allTools(0);
    lowDelayP(s, 4);
    depthLookupTables(s, true);
  } else if (name == "3d-skip-subpu16") {
    s.description =
        "3D-HEVC T0 D0 T1 D1, low-delay B, 96x64, CTU 64, sub-PU 16, depth and view-1 texture pictures of skipped "
        "CUs on the texture-inherited and inter-view motion candidates with their filters off";
    p.log2Ctb = 6, p.maxTrDepthInter = 2;
    s.sps3d = allTools(1);
    lowDelayB(s, 4);
    depthLookupTables(s, true);
  } else {
    s.description = "3D-HEVC T0 D0 T1 D1, low-delay B, 128x64, CTU 64, sub-PU 32, DLT flags, AMP, transform skip";
    p.width = 128, p.height = 64, p.log2Ctb = 6, p.maxTrDepthInter = 2;
    p.transformSkip = true;
    s.sps3d = allTools(2);
    lowDelayB(s, 5);
    depthLookupTables(s, true);
    s.viewIds = {2, 4};
  }
  randomizePictures(s);
  if (name.rfind("3d-skip-subpu", 0) == 0) {
    skipContents(s);
  } else {
    plan3dContents(s);
  }
  s.weights.intra = 35;
  DecisionWeights depth = s.weights;
  depth.intra = 40;
  s.layerWeights[1] = s.layerWeights[3] = depth;
  return s;
}

void Presets::applyFault(const std::string& fault, StreamSetup& s) {
  if (fault == "no-depth") {
    // Depth of both views missing in access unit 2: view 1's texture still uses view
    // synthesis, depth-based partitioning and depth refinement.
    s.aus[2].layers[1].dropped = s.aus[2].layers[3].dropped = true;
    s.description += "; depth pictures of access unit 2 dropped";
  } else if (fault == "no-depth-layers") {
    // Two texture views only, the SPS with every tool on: view synthesis, depth-based
    // partitioning and depth refinement have no depth to use and are off for the slices.
    s.layers = {LayerSetup{0, 0, false, {}}, LayerSetup{1, 1, false, {0}}};
    for (AccessUnitPlan& a : s.aus) a.layers = {a.layers[0], a.layers[2]};
    s.dlts.clear();
    s.layerWeights.clear();
    s.description += "; no depth layers";
  } else if (fault == "no-texture") {
    // Texture of view 1 missing in access unit 3: its depth uses texture-inherited
    // candidates, contour partitions and partition prediction.
    s.aus[3].layers[2].dropped = true;
    s.description += "; texture of view 1 in access unit 3 dropped";
  } else if (fault == "camera-precision") {
    s.camera.precision = 31;
    s.description += "; cp_precision 31";
  } else if (fault == "camera-32bit") {
    // Within 32 bits, outside the 16-bit range of camera parameters.
    s.camera.scale = 2147483647;
    s.camera.offset = -2147483647;
    s.camera.invScalePlusScale = 0;
    s.camera.invOffPlusOff = 0;
    s.description += "; camera parameters of 31 bits";
  } else if (fault == "camera") {
    s.camera.scale = 2147483647;
    s.camera.offset = -2147483647;
    s.camera.invScalePlusScale = -2147483647;
    s.camera.invOffPlusOff = 2147483647;
    s.description += "; extreme camera parameters";
  } else if (fault == "subpu64") {
    s.sps3d.log2IvmcSubPbMinus3 = s.sps3d.log2TexmcSubPbMinus3 = 3;
    s.description += "; sub-PU size 64";
  } else if (fault == "subpu-huge") {
    s.sps3d.log2IvmcSubPbMinus3 = 29;
    s.sps3d.log2TexmcSubPbMinus3 = 60;
    s.description += "; sub-PU size exponents 32 and 63";
  } else if (fault == "wedgelet-split") {
    s.params.splitWedgeletTbs = true;
    s.weights.depthIntra = 70;
    s.description += "; wedgelet PUs with transform blocks smaller than the PU";
  } else if (fault == "early-end") {
    s.earlyEndCtus = 4;
    s.description += "; the first picture's slice data ends after 4 CTUs";
  } else if (fault == "trailing-bytes") {
    s.trailingBytes = true;
    s.description += "; two bytes after the slice data of layer 1's first picture";
  } else if (fault == "dlt-one") {
    s.dlts[1].values = {128};
    s.dlts[3].values = {128};
    s.description += "; depth lookup tables of one value (view 1 predicted: empty)";
  }
}

bool Presets::make(const std::string& name, uint64_t seed, StreamSetup& out) {
  for (const std::string& n : names()) {
    if (n != name) continue;
    const size_t fault = name.find("-fault-");
    const std::string base = fault == std::string::npos ? name : name.substr(0, fault);
    out = name.rfind("mv-", 0) == 0 ? mvHevc(base, seed) : hevc3d(base, seed);
    out.name = name;
    if (fault != std::string::npos) applyFault(name.substr(fault + 7), out);
    return true;
  }
  return false;
}
