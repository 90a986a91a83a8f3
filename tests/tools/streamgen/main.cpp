// streamgen: writes a test bitstream of the multi-layer and 3D extensions of HEVC from a
// named setup and a seed, with random coding decisions, and prints how many coding units
// use each tool.
//
//   streamgen --preset NAME [--seed N] [--set NAME=VALUE]... -o FILE
//   streamgen --list
//
// --set overrides a decision chance in percent (split, skip, intra, merge, residual,
// probe, bypass, depthIntra, sdc, skipIntra, arp, ic, dbbp) for every layer, or keeps
// only the first N access units (aus=N), or switches SAO or deblocking on or off in every
// picture (sao=0/1, deblock=0/1), or sets a coding parameter (log2Ctb, log2MaxTb,
// maxTrDepthInter, maxTrDepthIntra, width, height, cuQpDelta, signHiding, transformSkip, amp,
// tmvp, listsModification).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Presets.h"
#include "StreamBuilder.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: streamgen --preset NAME [--seed N] [--set NAME=VALUE]... -o FILE | --list\n");
  return 1;
}

bool applySetting(const std::string& setting, StreamSetup& s) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = setting.substr(0, eq);
  const int v = std::atoi(setting.c_str() + eq + 1);
  if (key == "sao" || key == "deblock") {
    for (AccessUnitPlan& a : s.aus) {
      for (LayerPicPlan& p : a.layers) {
        if (key == "sao") p.saoLuma = p.saoChroma = v != 0;
        if (key == "deblock") p.deblockOverride = true, p.deblockDisabled = v == 0;
      }
    }
    return key == "sao" || (s.params.deblockingControl && s.params.deblockingOverride);
  }
  CodingParams& p = s.params;
  int* param = key == "log2Ctb"           ? &p.log2Ctb
               : key == "log2MaxTb"       ? &p.log2MaxTb
               : key == "maxTrDepthInter" ? &p.maxTrDepthInter
               : key == "maxTrDepthIntra" ? &p.maxTrDepthIntra
               : key == "width"           ? &p.width
               : key == "height"          ? &p.height
                                          : nullptr;
  if (param != nullptr) {
    *param = v;
    return true;
  }
  bool* flag = key == "cuQpDelta"           ? &p.cuQpDelta
               : key == "signHiding"        ? &p.signHiding
               : key == "transformSkip"     ? &p.transformSkip
               : key == "amp"               ? &p.amp
               : key == "tmvp"              ? &p.tmvp
               : key == "listsModification" ? &p.listsModification
                                            : nullptr;
  if (flag != nullptr) {
    *flag = v != 0;
    return true;
  }
  if (key == "aus") {
    if (v < 1 || v > static_cast<int>(s.aus.size())) return false;
    s.aus.resize(static_cast<size_t>(v));
    return true;
  }
  std::vector<DecisionWeights*> all = {&s.weights};
  for (auto& kv : s.layerWeights) all.push_back(&kv.second);
  for (DecisionWeights* w : all) {
    int* field = key == "split"        ? &w->split
                 : key == "skip"       ? &w->skip
                 : key == "intra"      ? &w->intra
                 : key == "merge"      ? &w->merge
                 : key == "residual"   ? &w->residual
                 : key == "probe"      ? &w->probe
                 : key == "bypass"     ? &w->bypass
                 : key == "depthIntra" ? &w->depthIntra
                 : key == "sdc"        ? &w->sdc
                 : key == "skipIntra"  ? &w->skipIntra
                 : key == "arp"        ? &w->arp
                 : key == "ic"         ? &w->ic
                 : key == "dbbp"       ? &w->dbbp
                                       : nullptr;
    if (field == nullptr) return false;
    *field = v;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string preset, out;
  std::vector<std::string> settings;
  uint64_t seed = 1;
  bool trace = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--list") {
      for (const std::string& n : Presets::names()) {
        StreamSetup s;
        Presets::make(n, 1, s);
        std::printf("%-22s %s\n", n.c_str(), s.description.c_str());
      }
      return 0;
    }
    if (a == "--trace") {
      trace = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    if (a == "--preset") {
      preset = argv[++i];
    } else if (a == "--seed") {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--set") {
      settings.push_back(argv[++i]);
    } else if (a == "-o") {
      out = argv[++i];
    } else {
      return usage();
    }
  }
  if (preset.empty() || out.empty()) return usage();
  StreamSetup setup;
  if (!Presets::make(preset, seed, setup)) {
    std::fprintf(stderr, "streamgen: no preset %s\n", preset.c_str());
    return 1;
  }
  for (const std::string& setting : settings) {
    if (!applySetting(setting, setup)) {
      std::fprintf(stderr, "streamgen: cannot apply --set %s\n", setting.c_str());
      return 1;
    }
  }
  setup.weights.trace = trace;
  for (auto& kv : setup.layerWeights) kv.second.trace = trace;
  StreamBuilder builder(setup);
  const std::vector<uint8_t> bytes = builder.build();
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) {
    std::fprintf(stderr, "streamgen: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s (seed %llu): %zu bytes, %s\n", preset.c_str(), static_cast<unsigned long long>(seed), bytes.size(),
              setup.description.c_str());
  std::printf("size: %dx%d\n", setup.params.width, setup.params.height);
  for (const LayerSetup& l : setup.layers) {
    std::printf("layer %d: view order index %d, view_id %d, %s\n", l.nuhLayerId, l.viewOrderIdx,
                setup.viewIds[static_cast<size_t>(l.viewOrderIdx)], l.depth ? "depth" : "texture");
  }
  builder.counters().print(stdout, static_cast<int>(setup.layers.size()));
  return 0;
}
