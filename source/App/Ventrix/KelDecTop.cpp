#include "KelDecTop.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibDecoder/AnnexBread.h"
#include "TLibDecoder/NALread.h"

KelDecTop::~KelDecTop() {
  if (m_scaleOffsetFile != nullptr) std::fclose(m_scaleOffsetFile);
}

void KelDecTop::decodeBitstream() {
  ALWAYS_ASSERT(m_bitstreamFileName != nullptr);
  std::ifstream bitstreamFile(m_bitstreamFileName, std::ifstream::in | std::ifstream::binary);
  if (!bitstreamFile) {
    std::fprintf(stderr, "\nfailed to open bitstream file `%s' for reading\n", m_bitstreamFileName);
    std::exit(1);
  }

  if (m_scaleOffsetFileName != nullptr) {
    m_scaleOffsetFile = std::fopen(m_scaleOffsetFileName, "w");
    if (m_scaleOffsetFile == nullptr) {
      std::fprintf(stderr, "\nfailed to create camera table file `%s' for writing\n", m_scaleOffsetFileName);
      std::exit(1);
    }
  }

  ByteStreamReader bytestream(bitstreamFile);
  while (bitstreamFile.good()) {
    std::vector<uint8_t> nalUnit;
    readByteStreamNalUnit(bytestream, nalUnit);
    if (nalUnit.empty()) {
      std::fprintf(stderr, "Warning: Attempt to decode an empty NAL unit\n");
      continue;
    }
    ParsedNalUnit nalu;
    readNalUnit(nalu, nalUnit);
  }

  if (m_scaleOffsetFile != nullptr) {
    std::fclose(m_scaleOffsetFile);
    m_scaleOffsetFile = nullptr;
  }
}

void KelDecTop::releaseFileNames() {
  delete[] m_bitstreamFileName;
  m_bitstreamFileName = nullptr;
  for (char*& name : m_pchReconFiles) {
    delete[] name;
    name = nullptr;
  }
  delete[] m_pchReconFile;
  m_pchReconFile = nullptr;
  delete[] m_scaleOffsetFileName;
  m_scaleOffsetFileName = nullptr;
}
