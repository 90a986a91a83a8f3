// Slice-data decoder of a layer: walks the CTUs of one slice segment in tile-scan order,
// chooses the sub-stream and CABAC state of each CTU (tiles, wavefront parallel
// processing and dependent slice segments, H.265 9.3.1 and 9.3.2.3 to 9.3.2.4), parses
// the SAO parameters of each CTU and hands each CTU to the coding-unit decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TLibDecoder/TDecSbac.h"

class TComInputBitstream;
class TComLoopFilter;
class TComPic;
class TDecCu;
class TDecEntropy;

class TDecSlice {
public:
  TDecSlice() = default;
  virtual ~TDecSlice() = default;
  TDecSlice(const TDecSlice&) = delete;
  TDecSlice& operator=(const TDecSlice&) = delete;

  void init(TDecEntropy* entropy, TDecCu* cuDecoder);
  // The deblocking filter to tell about every decoded CTU (TComLoopFilter::ctuDecoded),
  // or null.
  void setLoopFilter(TComLoopFilter* loopFilter) { m_loopFilter = loopFilter; }

  // Decodes the picture's current slice segment. mainSbac is the layer's parser, started
  // on sub-stream 0 and current in the entropy front end; subSbacs holds one parser per
  // sub-stream, each started on its own sub-stream (parser 0 holding the main parser's
  // state). Returns at the end of the slice segment.
  void decodeSlice(TComInputBitstream* const* subStreams, uint32_t numSubStreams, TComPic* pic, TDecSbac* mainSbac,
                   TDecSbac* const* subSbacs);

  void destroy();

private:
  TDecEntropy* m_entropy = nullptr;        // not owned
  TDecCu* m_cuDecoder = nullptr;           // not owned
  TComLoopFilter* m_loopFilter = nullptr;  // not owned
  // Contexts saved after the second CTU of a row, one per tile column (wavefronts).
  std::vector<std::unique_ptr<TDecSbac>> m_wppStore;
  // Contexts carried into the next dependent slice segment: [0] at the end of the
  // previous segment, [1] after the second CTU of the row in which it ended.
  TDecSbac m_dependentStore[2];
};
