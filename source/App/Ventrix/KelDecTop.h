// The decoder program's run: reads the bitstream NAL unit by NAL unit.
#pragma once

#include <cstdio>

#include "KelDecCfg.h"

class KelDecTop : public KelDecCfg {
public:
  KelDecTop() {}
  ~KelDecTop() override;

  // The whole decoding run over the bitstream named on the command line.
  void decodeBitstream();
  // Frees every file name held by the settings.
  void releaseFileNames();

private:
  std::FILE* m_scaleOffsetFile = nullptr;  // the camera table file, or null
};
