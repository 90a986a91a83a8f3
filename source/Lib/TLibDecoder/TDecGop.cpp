#include "TLibDecoder/TDecGop.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "TLibCommon/SEI.h"
#include "TLibCommon/TComLoopFilter.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSampleAdaptiveOffset.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecGlobals.h"
#include "TLibDecoder/TDecSbac.h"
#include "TLibDecoder/TDecSlice.h"

namespace {
double secondsSince(std::clock_t start) {
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}
}  // namespace

void TDecGop::init(TDecSbac* sbacDecoder, TDecBinCABAC* binCabac) {
  m_sbacDecoder = sbacDecoder;
  m_binCabac = binCabac;
}

void TDecGop::initSliceDecoding(TDecEntropy* entropy, TDecSlice* sliceDecoder) {
  m_entropy = entropy;
  m_sliceDecoder = sliceDecoder;
}

void TDecGop::initLoopFilters(TComLoopFilter* loopFilter, TComSampleAdaptiveOffset* sao) {
  m_loopFilter = loopFilter;
  m_sao = sao;
}

void TDecGop::decodeSlice(TComInputBitstream* bitstream, TComPic* pic) {
  const std::clock_t start = std::clock();
  xDecodeSliceData(bitstream, pic);
  m_decTime += secondsSince(start);
}

void TDecGop::xDecodeSliceData(TComInputBitstream* bitstream, TComPic* pic) {
  if (m_entropy == nullptr || m_sliceDecoder == nullptr) return;
  TComSlice* slice = pic->getCurrSlice();
  const TComPPS* pps = slice->getPPS();

  m_sbacDecoder->setEngine(m_binCabac);
  m_entropy->setEntropyIf(m_sbacDecoder);

  // Sub-streams: with wavefronts one per entry point plus one; otherwise the whole slice
  // data is one sub-stream, tiles included (they restart inside it).
  const bool wpp = pps->getEntropyCodingSyncEnabledFlag();
  const uint32_t numSubStreams = wpp ? static_cast<uint32_t>(slice->getNumEntryPointOffsets()) + 1
                                     : static_cast<uint32_t>(pps->getNumSubstreams());
  ALWAYS_ASSERT_MSG(numSubStreams >= 1 && (wpp || numSubStreams == 1), "%u sub-streams without wavefronts",
                    numSubStreams);

  // Sizes in bits of all but the last sub-stream, from the entry points. With tiles the
  // slice header keeps them as tile byte locations (with wavefronts too).
  std::vector<uint64_t> sizes;
  if (numSubStreams > 1) {
    const std::vector<uint32_t>& substreamSizes = slice->getSubstreamSizes();
    const std::vector<uint32_t>& tileLocations = slice->getTileByteLocations();
    if (!substreamSizes.empty()) {
      sizes.assign(substreamSizes.begin(), substreamSizes.end());
    } else {
      uint64_t previous = 0;
      for (uint32_t location : tileLocations) {
        ALWAYS_ASSERT_MSG(location >= previous, "entry point locations out of order");
        sizes.push_back((location - previous) * 8);
        previous = location;
      }
    }
    ALWAYS_ASSERT_MSG(sizes.size() + 1 >= numSubStreams, "%zu entry point sizes for %u sub-streams", sizes.size(),
                      numSubStreams);
    sizes.resize(numSubStreams - 1);
  }
  uint64_t total = 0;
  for (uint64_t size : sizes) total += size;
  ALWAYS_ASSERT_DATA_LEFT(total <= bitstream->getNumBitsLeft(),
                          "the slice data ran out: its entry points span %llu bits of %u bits of slice data",
                          static_cast<unsigned long long>(total), bitstream->getNumBitsLeft());

  std::vector<std::unique_ptr<TComInputBitstream>> subStreams(numSubStreams);
  std::vector<std::unique_ptr<TDecBinCABAC>> engines(numSubStreams);
  std::vector<std::unique_ptr<TDecSbac>> parsers(numSubStreams);
  std::vector<TComInputBitstream*> subStreamPtrs(numSubStreams);
  std::vector<TDecSbac*> parserPtrs(numSubStreams);
  for (uint32_t i = 0; i < numSubStreams; i++) {
    const uint32_t bits = i + 1 < numSubStreams ? static_cast<uint32_t>(sizes[i]) : bitstream->getNumBitsLeft();
    subStreams[i] = bitstream->splitSubstream(bits);
    engines[i] = std::make_unique<TDecBinCABAC>();
    parsers[i] = std::make_unique<TDecSbac>();
    parsers[i]->setEngine(engines[i].get());
    subStreamPtrs[i] = subStreams[i].get();
    parserPtrs[i] = parsers[i].get();
  }
  for (uint32_t i = numSubStreams - 1; i >= 1; i--) {
    m_entropy->setEntropyIf(parsers[i].get());
    m_entropy->setBitstream(subStreams[i].get());
    m_entropy->initSliceContexts(slice);
  }
  m_entropy->setEntropyIf(m_sbacDecoder);
  m_entropy->setBitstream(subStreams[0].get());
  m_entropy->initSliceContexts(slice);

  // 3D set-up of the picture for this slice: texture of views other than 0 chooses its
  // temporal disparity-candidate pictures (the collocated one and up to one more) and
  // marks the inter-view references of their motion; depth maps the reference indices of
  // its view's texture picture to its own. Then the depth-to-disparity tables.
  if (slice->getIsDepth()) {
    pic->mapTextureRefIdx();
  } else if (slice->getViewIndex() > 0) {
    const int colList = slice->isInterB() ? 1 - static_cast<int>(slice->getColFromL0Flag()) : 0;
    const int colRefIdx = slice->getColRefIdx();
    const TComPic* colPic = colRefIdx >= 0 && colRefIdx < slice->getNumRefIdx(colList) && colRefIdx < MAX_NUM_REF
                                ? slice->getRefPic(colList, colRefIdx)
                                : nullptr;
    pic->setNumDisparityCandPics(
        pic->selectDisparityCandidatePictures(colPic != nullptr ? colPic->getPOC() : INT32_MIN));
    if (!slice->isIntra()) pic->markTemporalIvRefs();
  }
  slice->setDepthToDisparityLUTs();

  parsers[0]->load(m_sbacDecoder);
  // Deblocking follows the decoding CTU row by row (TComLoopFilter).
  if (m_loopFilter != nullptr) m_loopFilter->setFilterAcrossTiles(pps->getLoopFilterAcrossTilesEnabledFlag());
  m_sliceDecoder->setLoopFilter(m_loopFilter);
  m_sliceDecoder->decodeSlice(subStreamPtrs.data(), numSubStreams, pic, m_sbacDecoder, parserPtrs.data());
  m_binCabac->detachBitstream();

  // After its end_of_slice_segment_flag (or end_of_sub_stream_one_bit) a sub-stream holds
  // nothing but the stop bit and its alignment, which the CABAC engine has consumed.
  uint32_t bitsLeft = 0;
  for (const auto& sub : subStreams) bitsLeft += sub->getNumBitsLeft();
  if (bitsLeft > 0) {
    std::printf("\nWarning: %u bytes of slice data left after the end of the slice segment (layer %d, POC %d)",
                bitsLeft / 8, pic->getLayerId(), slice->getPOC());
  }
}

void TDecGop::xFilterPicture(TComPic* pic) {
  const TComSlice* slice = pic->getCurrSlice();
  // CTUs no slice reached: their stores are cleared and their samples set to mid-level.
  pic->resetUndecodedCtus();
  pic->fillUndecodedCtus(slice->getSPS()->getBitDepthY(), slice->getSPS()->getBitDepthC());
  if (m_loopFilter != nullptr) {
    m_loopFilter->setFilterAcrossTiles(slice->getPPS()->getLoopFilterAcrossTilesEnabledFlag());
    m_loopFilter->finishPicture(pic);
  }
  // Without SAO in the SPS the deblocking filter itself leaves PCM and transquant-bypass
  // samples unfiltered, so nothing needs restoring.
  if (m_sao != nullptr && slice->getSPS()->getUseSAO()) {
    m_sao->rebuildCtuParams(pic, pic->getPicSym()->getSAOBlkParam());
    m_sao->applyToPicture(pic);
    m_sao->restorePcmAndLossless(pic);
  }
  // The 8x8 motion is for the other layers of the access unit. A stream of one layer has
  // none, and its later pictures read collocated motion at 16x16 positions only (the
  // top-left unit of each, which the 8x8 stage leaves as it is): it is skipped there.
  const TComVPS* vps = slice->getVPS();
  if (vps == nullptr || vps->getMaxLayersMinus1() > 0) pic->compressMotion(2);
}

void TDecGop::finishPicture(TComPic* pic) {
  const std::clock_t start = std::clock();
  TComSlice* slice = pic->getCurrSlice();

  // The last slice segment ends in the picture's last CTU (a CTU at the picture's edge ends
  // before its last partitions), else CTUs were never decoded.
  const uint32_t partsPerCtu = pic->getNumPartitionsInCtu();
  const uint32_t numCtus = pic->getPicSym()->getNumberOfCtusInFrame();
  const uint32_t endAddr = slice->getSliceSegmentCurEndAddr();
  if (endAddr <= (numCtus - 1) * partsPerCtu) {
    std::printf("\nWarning: the slice data of layer %d, POC %d ends after %u of its %u CTUs", pic->getLayerId(),
                slice->getPOC(), (endAddr + partsPerCtu - 1) / partsPerCtu, numCtus);
  }
  xFilterPicture(pic);

  char sliceType = slice->isIntra() ? 'I' : slice->isInterP() ? 'P' : 'B';
  if (!slice->isReferenced()) sliceType = static_cast<char>(sliceType - 'A' + 'a');
  std::printf("\nLayer %2d   POC %4d TId: %1d ( %c-SLICE, QP%3d ) ", pic->getLayerId(), slice->getPOC(),
              slice->getTLayer(), sliceType, slice->getSliceQp());
  std::printf("[DT %6.3f] ", m_decTime + secondsSince(start));
  m_decTime = 0;

  for (int list = 0; list < 2; list++) {
    std::printf("[L%d ", list);
    const int n = slice->getNumRefIdx(list);
    for (int i = 0; i < n && i < MAX_NUM_REF; i++) {
      if (slice->getRefLayerId(list, i) == pic->getLayerId()) {
        std::printf("%d ", slice->getRefPOC(list, i));
      } else {
        std::printf("V%d ", slice->getRefLayerId(list, i));
      }
    }
    std::printf("] ");
  }

  if (m_hashCheck) {
    const std::vector<const SEI*> hashes = selectSeiByPayloadType(pic->getSEIs(), SEI::DECODED_PICTURE_HASH);
    if (hashes.size() > 1) std::printf("Warning: Got multiple decoded picture hash SEI messages. Using first.");
    xCheckPictureHash(pic, hashes.empty() ? nullptr : static_cast<const SEIDecodedPictureHash*>(hashes.front()));
  }
}

const char* TDecGop::xDigestToHexString(const TComDigest& digest, int numBytes) {
  static const char hex[] = "0123456789abcdef";
  static char text[3 * (2 * 16) + 3];
  char* p = text;
  for (int c = 0; c < 3; c++) {
    if (c > 0) *p++ = ',';
    for (int b = 0; b < numBytes && b < 16; b++) {
      *p++ = hex[digest.hash[c][b] >> 4];
      *p++ = hex[digest.hash[c][b] & 0xf];
    }
  }
  *p = '\0';
  return text;
}

void TDecGop::xCheckPictureHash(const TComPic* pic, const SEIDecodedPictureHash* hashSei) {
  const char* name = "";
  const char* status = "(unk)";
  int numBytes = 0;
  TComDigest computed;
  const TComPicYuv& rec = *pic->getPicYuvRec();
  const TComSPS* sps = pic->getCurrSlice()->getSPS();
  const int bitDepthY = sps ? sps->getBitDepthY() : 8;
  const int bitDepthC = sps ? sps->getBitDepthC() : 8;
  if (hashSei != nullptr) {
    switch (hashSei->method) {
      case HASH_MD5:
        name = "MD5";
        numBytes = 16;
        computePictureMd5(rec, computed, bitDepthY, bitDepthC);
        break;
      case HASH_CRC:
        name = "CRC";
        numBytes = 2;
        computePictureCrc(rec, computed, bitDepthY, bitDepthC);
        break;
      case HASH_CHECKSUM:
        name = "Checksum";
        numBytes = 4;
        computePictureChecksum(rec, computed, bitDepthY, bitDepthC);
        break;
      default:
        // A reserved hash_type carries no digest the decoder can check (H.265 D.3.19
        // leaves it to future use): report it and treat the picture as unchecked.
        std::printf("Warning: unknown hash type %d. ", hashSei->method);
        hashSei = nullptr;
        break;
    }
  }
  if (hashSei != nullptr) {
    const bool mismatch = !computed.equalsIn(hashSei->m_digest, numBytes);
    status = mismatch ? "(***ERROR***)" : "(OK)";
    std::printf("[%s:%s,%s] ", name, xDigestToHexString(computed, numBytes), status);
    if (mismatch) {
      g_pictureHashMismatch = true;
      std::printf("[rx%s:%s] ", name, xDigestToHexString(hashSei->m_digest, numBytes));
    }
    return;
  }
  std::printf("[%s:%s,%s] ", name, xDigestToHexString(computed, numBytes), status);
}
