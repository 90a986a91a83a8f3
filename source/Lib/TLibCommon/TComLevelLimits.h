// Level limits of H.265 Annex A used by the decoder.
#pragma once

#include <cstdint>

// MaxDpbSize of H.265 A.4.2: the most pictures the decoded picture buffer of a stream of
// level general_level_idc may hold for pictures of picSizeInSamplesY luma samples. A level
// that Table A.8 does not list (0 when unknown, 255 for level 8.5) counts as the highest
// listed level, 6.2.
int maxDpbSizeForLevel(uint32_t generalLevelIdc, uint64_t picSizeInSamplesY);
