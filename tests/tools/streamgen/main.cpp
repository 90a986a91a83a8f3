// streamgen: writes a test bitstream of the multi-layer and 3D extensions of HEVC from a
// named setup and a seed, with random coding decisions, and prints how many coding units
// use each tool.
//
//   streamgen --preset NAME [--seed N] [--set NAME=VALUE]... [--trace] -o FILE
//   streamgen --list
//
// --set overrides a decision chance in percent (split, skip, intra, merge, residual,
// probe, bypass, depthIntra, sdc, skipIntra, arp, ic, dbbp) for every layer, or keeps
// only the first N access units (aus=N), or switches SAO or deblocking on or off in every
// picture (sao=0/1, deblock=0/1), or sets a coding parameter (log2Ctb, log2MaxTb,
// maxTrDepthInter, maxTrDepthIntra, width, height, cuQpDelta, signHiding, transformSkip, amp,
// tmvp, listsModification). --trace prints every CU, SAO parameter set and merge index
// on a known 3D slot to standard error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Presets.h"
#include "StreamBuilder.h"

namespace {

struct Options {
  std::string preset, out;
  std::vector<std::string> settings;
  uint64_t seed = 1;
  bool trace = false;
  bool list = false;
};

int usage() {
  std::fprintf(stderr, "usage: streamgen --preset NAME [--seed N] [--set NAME=VALUE]... [--trace] -o FILE | --list\n");
  return 1;
}

int* weightField(DecisionWeights& w, const std::string& key) {
  const std::map<std::string, int*> fields = {
      {"split", &w.split},       {"skip", &w.skip},           {"intra", &w.intra},   {"merge", &w.merge},
      {"residual", &w.residual}, {"probe", &w.probe},         {"bypass", &w.bypass}, {"depthIntra", &w.depthIntra},
      {"sdc", &w.sdc},           {"skipIntra", &w.skipIntra}, {"arp", &w.arp},       {"ic", &w.ic},
      {"dbbp", &w.dbbp}};
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : it->second;
}

bool setParam(CodingParams& p, const std::string& key, int v) {
  const std::map<std::string, int*> ints = {{"log2Ctb", &p.log2Ctb},
                                            {"log2MaxTb", &p.log2MaxTb},
                                            {"maxTrDepthInter", &p.maxTrDepthInter},
                                            {"maxTrDepthIntra", &p.maxTrDepthIntra},
                                            {"width", &p.width},
                                            {"height", &p.height}};
  const std::map<std::string, bool*> flags = {{"cuQpDelta", &p.cuQpDelta},
                                              {"signHiding", &p.signHiding},
                                              {"transformSkip", &p.transformSkip},
                                              {"amp", &p.amp},
                                              {"tmvp", &p.tmvp},
                                              {"listsModification", &p.listsModification}};
  if (ints.count(key)) return *ints.at(key) = v, true;
  if (flags.count(key)) return *flags.at(key) = v != 0, true;
  return false;
}

bool setFilters(StreamSetup& s, const std::string& key, int v) {
  if (key != "sao" && key != "deblock") return false;
  for (AccessUnitPlan& a : s.aus) {
    for (LayerPicPlan& p : a.layers) {
      if (key == "sao") p.saoLuma = p.saoChroma = v != 0;
      if (key == "deblock") p.deblockOverride = true, p.deblockDisabled = v == 0;
    }
  }
  return key == "sao" || (s.params.deblockingControl && s.params.deblockingOverride);
}

bool applySetting(const std::string& setting, StreamSetup& s) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = setting.substr(0, eq);
  const int v = std::atoi(setting.c_str() + eq + 1);
  if (key == "aus") {
    if (v < 1 || v > static_cast<int>(s.aus.size())) return false;
    s.aus.resize(static_cast<size_t>(v));
    return true;
  }
  if (setFilters(s, key, v) || setParam(s.params, key, v)) return true;
  if (weightField(s.weights, key) == nullptr) return false;
  *weightField(s.weights, key) = v;
  for (auto& kv : s.layerWeights) *weightField(kv.second, key) = v;
  return true;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--list" || a == "--trace") {
      (a == "--list" ? o.list : o.trace) = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--preset") {
      o.preset = v;
    } else if (a == "--seed") {
      o.seed = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a == "--set") {
      o.settings.push_back(v);
    } else if (a == "-o") {
      o.out = v;
    } else {
      return false;
    }
  }
  return o.list || (!o.preset.empty() && !o.out.empty());
}

void printSetup(const StreamSetup& s) {
  std::printf("size: %dx%d\n", s.params.width, s.params.height);
  for (const LayerSetup& l : s.layers) {
    std::printf("layer %d: view order index %d, view_id %d, %s\n", l.nuhLayerId, l.viewOrderIdx,
                s.viewIds[static_cast<size_t>(l.viewOrderIdx)], l.depth ? "depth" : "texture");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage();
  if (o.list) {
    for (const std::string& n : Presets::names()) {
      StreamSetup s;
      Presets::make(n, 1, s);
      std::printf("%-36s %s\n", n.c_str(), s.description.c_str());
    }
    return 0;
  }
  StreamSetup setup;
  if (!Presets::make(o.preset, o.seed, setup)) {
    std::fprintf(stderr, "streamgen: no preset %s\n", o.preset.c_str());
    return 1;
  }
  for (const std::string& setting : o.settings) {
    if (!applySetting(setting, setup)) {
      std::fprintf(stderr, "streamgen: cannot apply --set %s\n", setting.c_str());
      return 1;
    }
  }
  setup.weights.trace = o.trace;
  for (auto& kv : setup.layerWeights) kv.second.trace = o.trace;
  StreamBuilder builder(setup);
  const std::vector<uint8_t> bytes = builder.build();
  std::ofstream f(o.out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) {
    std::fprintf(stderr, "streamgen: cannot write %s\n", o.out.c_str());
    return 1;
  }
  std::printf("%s (seed %llu): %zu bytes, %s\n", o.preset.c_str(), static_cast<unsigned long long>(o.seed),
              bytes.size(), setup.description.c_str());
  printSetup(setup);
  builder.counters().print(stdout, static_cast<int>(setup.layers.size()));
  return 0;
}
