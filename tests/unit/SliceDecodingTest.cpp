// Slice-data set-up of picture decoding: the sub-stream split from the entry points of the
// slice header is checked against the slice data before any sub-stream is read.
#include <gtest/gtest.h>

#include <vector>

#include "CodingUnitTestPicture.h"
#include "TLibCommon/TComBitStream.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecCu.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecGop.h"
#include "TLibDecoder/TDecSbac.h"
#include "TLibDecoder/TDecSlice.h"

namespace {

struct SliceDecoding {
  SliceDecoding() {
    gop.init(&sbac, &engine);
    gop.initSliceDecoding(&entropy, &sliceDecoder);
    sliceDecoder.init(&entropy, &cu);
  }
  TDecSbac sbac;
  TDecBinCABAC engine;
  TDecEntropy entropy;
  TDecCu cu;
  TDecSlice sliceDecoder;
  TDecGop gop;
};

// A 64x32 picture of 16x16 CTUs (four columns, two rows) with wavefronts on; slice 0 with
// one entry point whose sub-stream size is given, over `dataBytes` bytes of slice data.
void decodeWithEntryPoint(bool tiles, uint32_t entryBytes, uint32_t dataBytes) {
  ScopedCtuGeometry geometry(16);
  TestPicture picture(64, 32, tiles ? 2 : 1);
  picture.pps().setEntropyCodingSyncEnabledFlag(true);
  picture.pps().setTilesEnabledFlag(tiles);
  TComSlice* slice = picture.pic().getSlice(0);
  slice->setSPS(&picture.sps());
  slice->setPPS(&picture.pps());
  slice->setNumEntryPointOffsets(1);
  if (tiles) {
    // With tiles the header keeps the entry points as byte locations only.
    slice->getTileByteLocations().assign(1, entryBytes);
    slice->allocSubstreamSizes(0);
  } else {
    slice->allocSubstreamSizes(1);
    slice->getSubstreamSizes()[0] = entryBytes * 8;
  }
  std::vector<uint8_t> data(dataBytes, 0x55);
  TComInputBitstream bitstream(&data);
  SliceDecoding decoding;
  decoding.gop.decodeSlice(&bitstream, &picture.pic());
}

}  // namespace

TEST(SliceDecodingDeathTest, EntryPointsBeyondTheSliceDataEndTheRun) {
  EXPECT_EXIT(decodeWithEntryPoint(false, 21, 20), testing::ExitedWithCode(2), "entry points span 168 bits of 160");
  // Tiles and wavefronts together: the sizes come from the tile byte locations.
  EXPECT_EXIT(decodeWithEntryPoint(true, 40, 20), testing::ExitedWithCode(2), "entry points span 320 bits of 160");
}
