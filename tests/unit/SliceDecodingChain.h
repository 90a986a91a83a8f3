// The slice-data decoding chain of a layer decoder wired as TDecTop wires it (picture
// decoder, slice decoder, CU decoder, entropy front end, CABAC parser and engine,
// prediction and transform engines), for tests that decode slice data written by the test
// CABAC encoder.
#pragma once

#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComTrQuant.h"
#include "TLibDecoder/TDecBinCoderCABAC.h"
#include "TLibDecoder/TDecCu.h"
#include "TLibDecoder/TDecEntropy.h"
#include "TLibDecoder/TDecGop.h"
#include "TLibDecoder/TDecSbac.h"
#include "TLibDecoder/TDecSlice.h"

struct SliceDecoding {
  SliceDecoding() {
    gop.init(&sbac, &engine);
    gop.initSliceDecoding(&entropy, &sliceDecoder);
    sliceDecoder.init(&entropy, &cu);
    sbac.setEngine(&engine);
    entropy.setEntropyIf(&sbac);
    cu.init(&entropy, &trQuant, &prediction);
  }
  TComPrediction prediction;
  TComTrQuant trQuant;
  TDecSbac sbac;
  TDecBinCABAC engine;
  TDecEntropy entropy;
  TDecCu cu;
  TDecSlice sliceDecoder;
  TDecGop gop;
};
