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
  return {"mv-p", "mv-ra", "mv-64"};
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

StreamSetup Presets::hevc3d(const std::string& name, uint64_t seed) {
  throw std::invalid_argument("3D presets are not written yet: " + name + std::to_string(seed));
}

void Presets::applyFault(const std::string&, StreamSetup&) {}

bool Presets::make(const std::string& name, uint64_t seed, StreamSetup& out) {
  if (name.rfind("mv-", 0) == 0) {
    for (const std::string& n : names()) {
      if (n == name) {
        out = mvHevc(name, seed);
        return true;
      }
    }
    return false;
  }
  return false;
}
