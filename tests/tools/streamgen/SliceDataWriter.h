// slice_segment_data() of a slice that covers the whole picture: per CTU in raster scan the
// SAO syntax (H.265 7.3.8.3), the coding quadtree and end_of_slice_segment_flag, coded by
// CABAC with the contexts initialised for the slice.
#pragma once

#include <cstdint>
#include <vector>

#include "CodingUnit.h"

class SliceDataWriter {
public:
  // The slice data bytes (with rbsp_slice_segment_trailing_bits) of the picture.
  static std::vector<uint8_t> write(const CodingParams& params, const SliceFacts& facts, const DecisionWeights& weights,
                                    int initType, int sliceQp, PictureModel& pic, Rng& rng, ToolCounters& counters,
                                    int maxCtus = 0);

private:
  static void sao(WriterContext& c, int rx, int ry);
  static void saoComponent(WriterContext& c, int cIdx, int& typeIdx);
};
