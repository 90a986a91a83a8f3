// How much memory the process may use: the machine's physical memory, lowered by the
// process's address-space and data limits and by its control group's memory limit.
#pragma once

#include <cstdint>
#include <string>

class CMemoryLimit {
public:
  // Bytes the process may allocate; 0 when nothing could be found out (no limit known).
  static uint64_t available();
  // "123.4 MB" style text of a byte count.
  static std::string format(uint64_t bytes);

private:
  static uint64_t xControlGroupLimit();
  static uint64_t xReadNumber(const std::string& path);
};
