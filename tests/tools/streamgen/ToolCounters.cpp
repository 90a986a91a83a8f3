/*
 * Sums and prints the per-layer counts that add() collects; a tool or a layer without an entry
 * counts as zero.
 */
#include "ToolCounters.h"

long ToolCounters::get(const std::string& tool) const {
  auto it = m_counts.find(tool);
  if (it == m_counts.end()) return 0;
  long total = 0;
  for (const auto& kv : it->second) total += kv.second;
  return total;
}

void ToolCounters::print(std::FILE* out, int numLayers) const {
  std::fprintf(out, "%-34s %7s", "tool", "total");
  for (int l = 0; l < numLayers; l++) std::fprintf(out, " %6s%d", "L", l);
  std::fprintf(out, "\n");
  for (const auto& kv : m_counts) {
    std::fprintf(out, "%-34s %7ld", kv.first.c_str(), get(kv.first));
    for (int l = 0; l < numLayers; l++) {
      // The lookup uses find(), since operator[] cannot be called on a const map.
      auto it = kv.second.find(l);
      std::fprintf(out, " %7ld", it == kv.second.end() ? 0L : it->second);
    }
    std::fprintf(out, "\n");
  }
}
