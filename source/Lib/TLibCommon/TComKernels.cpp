/*
 * Builds one kernel table per instruction-set level and picks the best one for this processor
 * during static initialisation. Each table starts as a copy of the level below, so a level the
 * processor lacks still yields callable entries.
 */
#include "TLibCommon/TComKernels.h"

namespace {

bool levelSupported(TComKernels::Level level) {
  switch (level) {
    case TComKernels::LEVEL_C:
      return true;
    case TComKernels::LEVEL_SSE41:
      return __builtin_cpu_supports("sse4.1");
    case TComKernels::LEVEL_AVX2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("sse4.1");
    default:
      return false;
  }
}

struct KernelTables {
  TComKernels tables[TComKernels::NUM_LEVELS];
  KernelTables() {
    __builtin_cpu_init();
    registerCKernels(tables[TComKernels::LEVEL_C]);
    // The copy must come before registration, which replaces only the entries this level improves;
    // the others keep pointing at the lower level's kernels.
    tables[TComKernels::LEVEL_SSE41] = tables[TComKernels::LEVEL_C];
    if (levelSupported(TComKernels::LEVEL_SSE41)) registerSse41Kernels(tables[TComKernels::LEVEL_SSE41]);
    tables[TComKernels::LEVEL_AVX2] = tables[TComKernels::LEVEL_SSE41];
    if (levelSupported(TComKernels::LEVEL_AVX2)) registerAvx2Kernels(tables[TComKernels::LEVEL_AVX2]);
  }
};

const KernelTables& kernelTables() {
  static const KernelTables t;
  return t;
}

}  // namespace

const TComKernels& TComKernels::forLevel(Level level) {
  ALWAYS_ASSERT(level >= LEVEL_C && level < NUM_LEVELS);
  return kernelTables().tables[level];
}

TComKernels::Level TComKernels::bestLevel() {
  // For g_kernels this runs before forLevel builds the tables, so it cannot rely on the
  // constructor having initialised the processor data.
  __builtin_cpu_init();
  if (levelSupported(LEVEL_AVX2)) return LEVEL_AVX2;
  if (levelSupported(LEVEL_SSE41)) return LEVEL_SSE41;
  return LEVEL_C;
}

const char* TComKernels::levelName(Level level) {
  static const char* const names[NUM_LEVELS] = {"C", "SSE4.1", "AVX2"};
  return level >= LEVEL_C && level < NUM_LEVELS ? names[level] : "?";
}

const TComKernels& g_kernels = TComKernels::forLevel(TComKernels::bestLevel());
