// Counts of the coding units (and a few other units) that use each tool, per layer, as
// the writer codes them; printed as a table at the end of a run.
#pragma once

#include <cstdio>
#include <map>
#include <string>

class ToolCounters {
public:
  void add(int layerId, const std::string& tool, long n = 1) { m_counts[tool][layerId] += n; }
  long get(const std::string& tool) const;
  // "tool  total  L0 L1 ..." lines, in tool-name order.
  void print(std::FILE* out, int numLayers) const;

private:
  std::map<std::string, std::map<int, long>> m_counts;
};
