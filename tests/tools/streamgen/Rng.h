// Seeded pseudo-random decisions of the stream writer: splitmix64, so that a seed gives
// the same stream on every platform (no standard-library distributions).
#pragma once

#include <cstdint>

class Rng {
public:
  explicit Rng(uint64_t seed) : m_state(seed) {}

  uint64_t next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1 (n >= 1).
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // lo .. hi inclusive.
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }
  // True with the given chance in percent.
  bool chance(int percent) { return below(100) < percent; }

private:
  uint64_t m_state;
};
