#include "MemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// The smaller of a and b, where 0 stands for no limit.
uint64_t lower(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

}  // namespace

uint64_t CMemoryLimit::xReadNumber(const std::string& path) {
  std::ifstream f(path);
  unsigned long long v = 0;
  if (!(f >> v)) return 0;  // missing, or "max"
  return static_cast<uint64_t>(v);
}

uint64_t CMemoryLimit::xControlGroupLimit() {
  // cgroup v2: "0::/path" and memory.max; v1: "N:memory:/path" and memory.limit_in_bytes
  // (a v1 group without a limit reports a huge number, which changes nothing below).
  std::ifstream self("/proc/self/cgroup");
  uint64_t limit = 0;
  std::string line;
  while (std::getline(self, line)) {
    const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    if (controllers.empty()) {
      limit = lower(limit, xReadNumber("/sys/fs/cgroup" + path + "/memory.max"));
    } else if (controllers == "memory") {
      limit = lower(limit, xReadNumber("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"));
      limit = lower(limit, xReadNumber("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    }
  }
  return limit;
}

uint64_t CMemoryLimit::available() {
  uint64_t limit = 0;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) limit = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit r;
    if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY) limit = lower(limit, r.rlim_cur);
  }
  return lower(limit, xControlGroupLimit());
}

std::string CMemoryLimit::format(uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}
