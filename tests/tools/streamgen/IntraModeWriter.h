// Intra prediction syntax of a coding unit: the luma modes with their most probable modes
// (H.265 8.4.2), the depth intra modes of 3D-HEVC (wedgelet with its pattern index,
// contour), intra_chroma_pred_mode, and the DC offsets of depth intra and segment-wise
// DC coded CUs.
#pragma once

#include "CodingUnit.h"

class IntraModeWriter {
public:
  explicit IntraModeWriter(WriterContext& c) : m_c(c) {}

  // Chooses the mode of every PU (recording it in the picture model, so that later PUs
  // derive their most probable modes from it) and the chroma mode.
  void decide(CodingUnit& cu);
  void writeLuma(const CodingUnit& cu);
  void writeChroma(const CodingUnit& cu);
  // depth_dc offsets: of PU pu of a depth intra CU, or of an SDC CU (pu = -1).
  void writeDcOffsets(const CodingUnit& cu, int pu);

  // Number of wedgelet patterns of a PU of the given size (the 16x16 list for 32x32).
  static int wedgeListSize(int puSize);
  // Bits of the wedgelet pattern index.
  static int wedgeIdxBits(int puSize);

private:
  void decidePu(CodingUnit& cu, int pu, int x, int y, int size);
  void mostProbableModes(int x, int y, int cand[3]) const;
  int neighbourMode(int x, int y, int yPb, bool above) const;
  bool depthIntraAllowed(const CodingUnit& cu) const;
  void writeDepthIntraMode(const CodingUnit& cu, int pu);
  void writeOffset(int offset, int numSegments);

  WriterContext& m_c;
};
