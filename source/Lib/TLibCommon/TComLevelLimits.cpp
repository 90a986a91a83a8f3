/*
 * Derives the picture buffer capacity from a level's luma limit: the smaller the picture against
 * that limit, the more pictures fit, from 6 up to 16.
 */
#include "TLibCommon/TComLevelLimits.h"

#include <algorithm>

namespace {
// H.265 Table A.8: general_level_idc (30 times the level number) and MaxLumaPs.
struct LevelLumaLimit {
  uint32_t levelIdc;
  uint64_t maxLumaPs;
};
const LevelLumaLimit kMaxLumaPs[] = {
    {30, 36864},    {60, 122880},   {63, 245760},   {90, 552960},    {93, 983040},    {120, 2228224},  {123, 2228224},
    {150, 8912896}, {153, 8912896}, {156, 8912896}, {180, 35651584}, {183, 35651584}, {186, 35651584},
};
const uint64_t kHighestMaxLumaPs = 35651584;
// maxDpbPicBuf of A.4.2 for the profiles this decoder takes.
const int kMaxDpbPicBuf = 6;
}  // namespace

int maxDpbSizeForLevel(uint32_t generalLevelIdc, uint64_t picSizeInSamplesY) {
  uint64_t maxLumaPs = kHighestMaxLumaPs;
  for (const LevelLumaLimit& l : kMaxLumaPs) {
    if (l.levelIdc == generalLevelIdc) maxLumaPs = l.maxLumaPs;
  }
  // Tested from the smallest bound up, so the first match gives the largest count. With level 120,
  // 1280x720 is 921600 samples, above 557056 but within 1114112, giving 12; here 24 is capped to
  // 16.
  if (picSizeInSamplesY <= (maxLumaPs >> 2)) return std::min(4 * kMaxDpbPicBuf, 16);
  if (picSizeInSamplesY <= (maxLumaPs >> 1)) return std::min(2 * kMaxDpbPicBuf, 16);
  if (picSizeInSamplesY <= ((3 * maxLumaPs) >> 2)) return std::min((4 * kMaxDpbPicBuf) / 3, 16);
  return kMaxDpbPicBuf;
}
