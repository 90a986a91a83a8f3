#include "TLibDecoder/TDecGop.h"

#include <cstdio>
#include <ctime>

#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibDecoder/SEI.h"
#include "TLibDecoder/TDecGlobals.h"

namespace {
double secondsSince(std::clock_t start) {
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}
}  // namespace

void TDecGop::init(TDecSbac* sbacDecoder, TDecBinCABAC* binCabac) {
  m_sbacDecoder = sbacDecoder;
  m_binCabac = binCabac;
}

void TDecGop::decodeSlice(TComInputBitstream* bitstream, TComPic* pic) {
  const std::clock_t start = std::clock();
  xDecodeSliceData(bitstream, pic);
  m_decTime += secondsSince(start);
}

void TDecGop::xDecodeSliceData(TComInputBitstream* /*bitstream*/, TComPic* /*pic*/) {
  // Slice data decoding goes here: split the slice data into its sub-streams, give each
  // its own CABAC parser, set up the 3D candidate pictures and the depth-to-disparity
  // tables, and walk the CTUs of the segment.
}

void TDecGop::xFilterPicture(TComPic* /*pic*/) {
  // Deblocking, SAO (with PCM and lossless restoration) and the 8x8 motion compression
  // go here, in that order.
}

void TDecGop::finishPicture(TComPic* pic) {
  const std::clock_t start = std::clock();
  TComSlice* slice = pic->getCurrSlice();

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
    SEIMessages hashes = selectSeiByPayloadType(pic->getSEIs(), SEI::DECODED_PICTURE_HASH);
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
