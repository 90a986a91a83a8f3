// The SPS and PPS RBSPs of the streams the writer makes: seq_parameter_set_rbsp() in the
// single-layer and the multi-layer form (H.265 7.3.2.2 and F.7.3.2.2) with the SPS 3D
// extension (I.7.3.2.2.5), pic_parameter_set_rbsp() with the PPS 3D extension and its
// depth lookup tables, and st_ref_pic_set().
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "StreamTypes.h"
#include "TestBitWriter.h"

// A short-term RPS: delta POCs with their used flags, negatives closest first.
struct Rps {
  std::vector<std::pair<int, bool>> negative, positive;
  bool operator==(const Rps& o) const { return negative == o.negative && positive == o.positive; }
  int size() const { return static_cast<int>(negative.size() + positive.size()); }
};

struct SpsDesc {
  int spsId = 0, layerId = 0;
  bool multiLayerForm = false;
  int profileIdc = 1, levelIdc = 93;
  int maxDecPicBufferingMinus1 = 4, numReorderPics = 0;
  std::vector<Rps> rpsSets;
  bool ext3d = false;
  bool multilayerExt = false;
  Sps3dExt sps3d;
};

struct PpsDesc {
  int ppsId = 0, spsId = 0;
  int numRefIdxDefault[2] = {1, 1};
  bool deblockingDisabled = false;
  int betaOffsetDiv2 = 0, tcOffsetDiv2 = 0;
  bool ext3d = false;
  int vpsMaxLayersMinus1 = 0;
  std::map<int, DltSetup> dlts;  // by nuh_layer_id of the depth layers (the others are skipped)
  std::vector<int> depthLayers;  // nuh_layer_ids of every depth layer of the VPS
};

class ParamSetWriter {
public:
  static std::vector<uint8_t> sps(const SpsDesc& d, const CodingParams& p);
  static std::vector<uint8_t> pps(const PpsDesc& d, const CodingParams& p);
  // st_ref_pic_set(idx) without inter-RPS prediction.
  static void stRefPicSet(TestBitWriter& w, const Rps& rps, int idx);

private:
  static void sps3dExtension(TestBitWriter& w, const Sps3dExt& e);
  static void pps3dExtension(TestBitWriter& w, const PpsDesc& d);
  static void deltaDlt(TestBitWriter& w, const std::vector<int>& values);
};
