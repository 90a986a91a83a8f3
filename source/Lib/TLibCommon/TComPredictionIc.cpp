// Illumination compensation of the prediction engine (H.265 Annex I): a linear
// model p' = ((p x a) >> 5) + b fitted by least squares on every second neighbouring
// sample of the current CU and of its reference block, applied inside luma and chroma
// motion compensation of partitions that predict from another view. Chroma takes the
// offset only.
//
// The sums are 64-bit: at 12 bits the sum of squares of 64 samples already fills 31
// bits before it is scaled, at 14 bits the products do.
#include <algorithm>
#include <cstdint>

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicYuv.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSlice.h"

namespace {

int log2Of(int v) {
  int n = 0;
  while ((1 << (n + 1)) <= v) n++;
  return n;
}

// Number of significant bits of v >= 0; 1 for 0 and 1.
int significantBits(int64_t v) {
  int n = 1;
  while (n < 63 && (v >> n) != 0) n++;
  return n;
}

struct IcSums {
  int64_t sc = 0, sr = 0, srr = 0, src = 0;
  void add(int c, int r, int shift, bool luma) {
    sc += c;
    sr += r;
    if (luma) {
      srr += (static_cast<int64_t>(r) * r) >> shift;
      src += (static_cast<int64_t>(r) * c) >> shift;
    }
  }
};

// The block of one component of the CU in the current picture and of its reference
// block in ref, displaced by the vector in whole samples of that component.
struct IcBlocks {
  const Pel* cur;
  const Pel* ref;
  int curStride, refStride, width, height;
};

IcBlocks icBlocks(const TComDataCU* cu, const TComMv& mv, TComPicYuv* ref, TextType eType) {
  TComPicYuv* rec = cu->getPic()->getPicYuvRec();
  const int ctu = static_cast<int>(cu->getCtuRsAddr());
  const uint32_t z = cu->getZorderIdxInCtu();
  const bool depth = cu->getSlice()->getIsDepth();
  IcBlocks b;
  int dx, dy;
  if (eType == TEXT_LUMA) {
    dx = depth ? mv.getHor() : (mv.getHor() + 2) >> 2;
    dy = depth ? mv.getVer() : (mv.getVer() + 2) >> 2;
    b.cur = rec->getLumaAddr(ctu, z);
    b.ref = ref->getLumaAddr(ctu, z);
    b.curStride = rec->getStride();
    b.refStride = ref->getStride();
    b.width = cu->getWidth(0);
    b.height = cu->getHeight(0);
  } else {
    dx = depth ? (mv.getHor() + 1) >> 1 : (mv.getHor() + 4) >> 3;
    dy = depth ? (mv.getVer() + 1) >> 1 : (mv.getVer() + 4) >> 3;
    const bool cb = eType == TEXT_CHROMA_U;
    b.cur = cb ? rec->getCbAddr(ctu, z) : rec->getCrAddr(ctu, z);
    b.ref = cb ? ref->getCbAddr(ctu, z) : ref->getCrAddr(ctu, z);
    b.curStride = rec->getCStride();
    b.refStride = ref->getCStride();
    b.width = cu->getWidth(0) >> 1;
    b.height = cu->getHeight(0) >> 1;
  }
  b.ref += static_cast<ptrdiff_t>(dy) * b.refStride + dx;
  return b;
}

// Least-squares scale and offset of the luma model over 2^k pairs, regularised towards
// a scale of 1 by Srr >> 7 in both sums.
void lumaModel(const IcSums& s, int k, int shift, const int* divTable, int& a, int& b) {
  const int64_t reg = s.srr >> 7;
  // A sum of squares under the square of the sum can only come from the shifts at 13
  // and 14 bits, where the reference neighbours are all but flat: taken as flat.
  const int64_t xx = std::max<int64_t>(0, ((s.srr + reg) << k) - ((s.sr * s.sr) >> shift));
  const int64_t xy = Clip3<int64_t>(0, 2 * xx, ((s.src + reg) << k) - ((s.sc * s.sr) >> shift));
  const int n = significantBits(xx);
  const int s2 = std::max(0, n - 6);
  const int s3 = std::max(0, n - 18);
  const int64_t divIdx = xx >> s2;
  ALWAYS_ASSERT_MSG(divIdx >= 0 && divIdx < TComPrediction::IC_DIV_TABLE_SIZE,
                    "illumination compensation divisor index %lld", static_cast<long long>(divIdx));
  a = static_cast<int>((divTable[divIdx] * (xy >> s3)) >> (s2 - s3 + 10));
  b = static_cast<int>((s.sc - ((a * s.sr) >> 5) + (static_cast<int64_t>(1) << (k - 1))) >> k);
}

}  // namespace

void TComPrediction::xDeriveIcParams(const TComDataCU* pcCU, const TComMv& mv, TComPicYuv* refPicYuv, int& a, int& b,
                                     TextType eType) const {
  const bool luma = eType == TEXT_LUMA;
  if (!luma && eType != TEXT_CHROMA_U) ALWAYS_ASSERT(eType == TEXT_CHROMA_V);
  const IcBlocks blk = icBlocks(pcCU, mv, refPicYuv, eType);
  const int width = blk.width, height = blk.height;
  const int shift = std::max(0, (luma ? g_lumaBitDepth : g_chromaBitDepth) - 12);
  const uint32_t z = pcCU->getZorderIdxInCtu();

  IcSums s;
  uint32_t idx = 0;
  const bool above = pcCU->findAbovePu(idx, z, true, false, true) != nullptr;
  const bool left = pcCU->findLeftPu(idx, z, true, true) != nullptr;
  if (above) {
    for (int x = 0; x < width; x += 2) s.add(blk.cur[x - blk.curStride], blk.ref[x - blk.refStride], shift, luma);
  }
  if (left) {
    for (int y = 0; y < height; y += 2)
      s.add(blk.cur[y * blk.curStride - 1], blk.ref[y * blk.refStride - 1], shift, luma);
  }
  if (!above && !left) {
    a = 32;
    b = 0;
    return;
  }
  // 2^k sample pairs: width / 2 above, height / 2 on the left (the CU is square).
  const int k = log2Of(width) - 1 + (above && left ? 1 : 0);
  if (luma) {
    lumaModel(s, k, shift, m_icDivTable, a, b);
  } else {
    a = 32;
    b = static_cast<int>((s.sc - s.sr + (static_cast<int64_t>(1) << (k - 1))) >> k);
  }
}

void TComPrediction::xApplyIc(Pel* p, int stride, int width, int height, int a, int b, int bitDepth,
                              bool toIntermediate) {
  const int maxVal = (1 << bitDepth) - 1;
  const int toIntShift = 14 - bitDepth;
  for (int y = 0; y < height; y++, p += stride) {
    for (int x = 0; x < width; x++) {
      const int v = Clip3(0, maxVal, ((p[x] * a) >> 5) + b);
      p[x] = static_cast<Pel>(toIntermediate ? (v << toIntShift) - 8192 : v);
    }
  }
}
