// Entry point of the multi-layer and 3D HEVC decoder.
#include <cstdio>
#include <ctime>

#include "KelDecTop.h"
#include "TLibDecoder/TDecGlobals.h"
#ifdef __AFL_HAVE_MANUAL_CONTROL
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComWedgelet.h"
#endif

#define VENTRIX_VERSION "0.1"
#define ORAM_VERSION "16.0"

#if defined(__linux__)
#define VENTRIX_ONOS "[Linux]"
#elif defined(__APPLE__)
#define VENTRIX_ONOS "[Mac OS X]"
#elif defined(_WIN32)
#define VENTRIX_ONOS "[Windows]"
#elif defined(__unix__)
#define VENTRIX_ONOS "[Unix]"
#else
#define VENTRIX_ONOS "[Unknown OS]"
#endif

#define VENTRIX_STR2(x) #x
#define VENTRIX_STR(x) VENTRIX_STR2(x)
#if defined(__clang__)
#define VENTRIX_COMPILEDBY \
  "[clang " VENTRIX_STR(__clang_major__) "." VENTRIX_STR(__clang_minor__) "." VENTRIX_STR(__clang_patchlevel__) "]"
#elif defined(__GNUC__)
#define VENTRIX_COMPILEDBY \
  "[GCC " VENTRIX_STR(__GNUC__) "." VENTRIX_STR(__GNUC_MINOR__) "." VENTRIX_STR(__GNUC_PATCHLEVEL__) "]"
#else
#define VENTRIX_COMPILEDBY "[Unknown compiler]"
#endif

int main(int argc, char* argv[]) {
#ifdef __AFL_HAVE_MANUAL_CONTROL
  // Fuzzing build (afl-clang-fast): build the process-wide tables once, then start
  // the fork server, so that each run skips their construction.
  initRomTables();
  initDmmWedgeLists();
  __AFL_INIT();
#endif
  KelDecTop decoder;

  std::printf("\n");
  std::printf("3D-Vexa Software: Decoder Version [%s] based on Oram Version [%s]", VENTRIX_VERSION, ORAM_VERSION);
  std::printf("%s", VENTRIX_ONOS);
  std::printf("%s", VENTRIX_COMPILEDBY);
  std::printf("[%d bit] ", static_cast<int>(sizeof(void*) * 8));
  std::printf("\n");
  std::fflush(stdout);

  if (!decoder.parseCommandLine(argc, const_cast<const char**>(argv))) {
    decoder.releaseFileNames();
    return 1;
  }

  const std::clock_t start = std::clock();
  const int status = decoder.decodeBitstream();
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;

  if (g_pictureHashMismatch) {
    std::printf("\n\n***ERROR*** A decoding mismatch occured: signalled md5sum does not match\n");
  }
  std::printf("\n Total Time: %12.3f sec.\n", seconds);

  decoder.releaseFileNames();
  // A stream that could not be decoded to its end outranks a hash mismatch.
  if (status != 0) return status;
  return g_pictureHashMismatch ? 1 : 0;
}
