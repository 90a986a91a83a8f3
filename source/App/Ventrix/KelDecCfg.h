// The decoder program's settings, filled from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KelDecCfg {
public:
  KelDecCfg() {}
  KelDecCfg(const KelDecCfg&) = delete;
  KelDecCfg& operator=(const KelDecCfg&) = delete;
  virtual ~KelDecCfg();

  // Fills the settings from the command line. True when decoding may start; false
  // when the program must end (help, a refused command line) with exit status 1.
  bool parseCommandLine(int argc, const char* argv[]);

protected:
  // Reads the target layer-id set file; false when the file is refused.
  bool xReadLayerIdFile(const char* fileName);
  // The name has a file part (it does not end with a separator, ".", "..") and is not an
  // existing directory.
  static bool xIsFileName(const std::string& name);

  char* m_bitstreamFileName = nullptr;    // owned heap copy, or null
  std::vector<char*> m_pchReconFiles;     // per layer decoder (owned, null entries allowed)
  char* m_pchReconFile = nullptr;         // base name of the reconstruction files (owned), or null
  char* m_scaleOffsetFileName = nullptr;  // camera table file name (owned), or null
  int32_t m_skipFrames = 0;
  int32_t m_outputBitDepthLuma = 0;         // 0: internal bit depth
  int32_t m_outputBitDepthChroma = 0;       // 0: internal bit depth
  int32_t m_targetOutputLayerSetIdx = -1;   // -1: chosen from the VPS
  int32_t m_maxTemporalLayer = -1;          // -1: all sub-layers
  int32_t m_pictureHashCheckMode = 0;       // 0: ignore decoded picture hash SEI messages
  std::vector<int32_t> m_targetLayerIdSet;  // nuh_layer_id values to decode; empty: every layer
  bool m_noLayerIdFile = true;              // true while the layer selection is taken from the VPS
  int32_t m_respectDefaultDisplayWindow = 0;
  bool m_printVpsInfo = false;
};
