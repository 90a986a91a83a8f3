#include "TLibDecoder/TDecBinCoderCABAC.h"

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComCabacTables.h"

void TDecBinCABAC::startDecoding() {
  ALWAYS_ASSERT_MSG(m_pcTComBitstream != nullptr, "arithmetic decoder started without a bitstream");
  ALWAYS_ASSERT(m_pcTComBitstream->getNumBitsUntilByteAligned() == 0);
  m_range = 510;
  m_bitsNeeded = -8;
  m_scaledOffset = static_cast<uint32_t>(m_pcTComBitstream->loadByte()) << 8;
  m_scaledOffset |= m_pcTComBitstream->loadByte();
}

void TDecBinCABAC::finishDecoding() {
  const uint32_t lastByte = m_pcTComBitstream->lastLoadedByte();
  // The last bit taken into the 9-bit offset window is the stop bit, every look-ahead bit
  // after it is 0.
  ALWAYS_ASSERT(((lastByte << (8 + m_bitsNeeded)) & 0xff) == 0x80);
}

uint32_t TDecBinCABAC::decodeBypassBinString(uint32_t numBins) {
  Local local(*this);
  return local.decodeBypassBins(numBins);
}

void TDecBinCABAC::decodeTerminate(uint32_t& ruiBin) {
  m_range -= 2;
  const uint32_t scaledRange = m_range << 7;
  if (m_scaledOffset >= scaledRange) {
    // No renormalisation: the caller finishes or restarts the engine.
    ruiBin = 1;
    return;
  }
  ruiBin = 0;
  if (scaledRange < (256u << 7)) {
    m_range = scaledRange >> 6;
    m_scaledOffset += m_scaledOffset;
    if (++m_bitsNeeded == 0) {
      m_bitsNeeded = -8;
      m_scaledOffset += m_pcTComBitstream->loadByte();
    }
  }
}

void TDecBinCABAC::readPcmCode(uint32_t uiLength, uint32_t& ruiCode) {
  // After a terminating bin of 1 the look-ahead bits all lie in the last loaded byte, so the
  // bit reader already stands at the byte boundary that follows pcm_alignment_zero_bit.
  ALWAYS_ASSERT(uiLength > 0);
  m_pcTComBitstream->read(uiLength, ruiCode);
}

void TDecBinCABAC::copyEngineState(TDecBinIf* pcTDecBinIf) {
  const TDecBinCABAC* pcTDecBinCABAC = pcTDecBinIf->getCabacEngine();
  ALWAYS_ASSERT_MSG(pcTDecBinCABAC != nullptr, "engine state copied from an engine that is not a CABAC engine");
  m_range = pcTDecBinCABAC->m_range;
  m_scaledOffset = pcTDecBinCABAC->m_scaledOffset;
  m_bitsNeeded = pcTDecBinCABAC->m_bitsNeeded;
}
