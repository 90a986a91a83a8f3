// Deblocking filter (H.265 8.7.2) of a whole reconstructed picture: edge marking on
// transform and prediction block boundaries, boundary strength, and the luma and chroma
// edge decisions and filters. All vertical edges of the picture are filtered before any
// horizontal edge; the filter works in place on the picture's reconstruction planes.
//
// The same result can be had row by row while the picture is decoded, when the data is
// still in the caches: CTU row r, vertical edges then horizontal edges, once row r + 1 is
// decoded. Intra prediction of rows r and r + 1 has then read every sample of row r it
// needs unfiltered; the vertical edges of a row change samples of that row only, and its
// horizontal edges (the row's top edge included) read samples whose vertical edges are
// filtered and that no later vertical edge changes, as in the whole-picture order. This
// applies to pictures of one tile (decoded in raster order); others are filtered whole
// when finished.
//
// Each CTU's edges are derived in a first step from its coding data (edge marking,
// boundary strength, the QP and the sides that keep their samples, per minimum unit on
// the 8x8 grid); the filters then read only these records and the samples. Along with
// decoding, a CTU's records are derived as soon as it is decoded, while its coding data
// is still in the caches, and kept for two CTU rows until its row is filtered.
#pragma once

#include <cstdint>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComRom.h"

class TComDataCU;
class TComPic;

class TComLoopFilter {
public:
  TComLoopFilter() = default;
  virtual ~TComLoopFilter() = default;
  TComLoopFilter(const TComLoopFilter&) = delete;
  TComLoopFilter& operator=(const TComLoopFilter&) = delete;

  // Work arrays for CTUs of 4^maxDepth minimum units (frees any earlier ones).
  void create(uint32_t maxDepth);
  void destroy();

  // loop_filter_across_tiles_enabled_flag of the PPS of the picture to be filtered.
  void setFilterAcrossTiles(bool b) { m_filterAcrossTiles = b; }
  bool getFilterAcrossTiles() const { return m_filterAcrossTiles; }

  // Deblocks the picture's reconstruction in place. CTUs that were never decoded are
  // left alone and count as unavailable neighbours.
  void filterPicture(TComPic* pic);

  // Deblocking along with decoding: ctuDecoded after each CTU of the picture is decoded
  // (in decoding order), then finishPicture once all are, gives the picture of
  // filterPicture (for a stream that decodes each CTU once). finishPicture of a picture
  // without ctuDecoded calls is filterPicture.
  void ctuDecoded(TComPic* pic, uint32_t ctuRsAddr);
  void finishPicture(TComPic* pic);

  // One 4-line luma edge segment (H.265 8.7.2.5.3 decisions, 8.7.2.5.6/7 filters).
  // src points at q0 of the first line; offset steps across the edge (towards q),
  // step along it. noP/noQ: that side keeps its samples. maxVal: largest sample value.
  static void filterLumaSegment(Pel* src, int offset, int step, int tc, int beta, bool noP, bool noQ, int maxVal);
  // numLines chroma lines across one edge (H.265 8.7.2.5.8), same conventions.
  static void filterChromaLines(Pel* src, int offset, int step, int numLines, int tc, bool noP, bool noQ, int maxVal);

private:
  enum { EDGE_VER = 0, EDGE_HOR = 1 };

  // An edge to filter: that of one minimum unit of a CTU on its left (vertical) or top
  // (horizontal) side, with a non-zero boundary strength.
  struct EdgeUnit {
    uint8_t unit;      // raster index of the unit in the CTU
    uint8_t strength;  // boundary strength 1 or 2, plus NO_P and NO_Q
    int8_t qp;         // qPL = (QpQ + QpP + 1) >> 1
  };
  static const uint8_t BS_MASK = 3;
  static const uint8_t NO_P = 4;  // the P side keeps its samples (PCM or bypass)
  static const uint8_t NO_Q = 8;
  // The edges of one CTU to filter, from its coding data, per direction (units on the 8x8
  // grid only), and the slice's offsets.
  struct CtuEdges {
    uint32_t ctuAddr = UINT32_MAX;  // the CTU they belong to; UINT32_MAX for none
    int tcOffset = 0;               // 2 x slice_tc_offset_div2
    int betaOffset = 0;             // 2 x slice_beta_offset_div2
    int chromaQpOffset[2] = {};     // pps_cb_qp_offset, pps_cr_qp_offset
    uint32_t count[2] = {};
    EdgeUnit units[2][MAX_NUM_PART_IDXS_IN_CTU];
  };

  // Sample planes, geometry and bit-depth values of the picture.
  void xSetPicture(TComPic* pic);
  // One direction of one CTU (raster address).
  void xFilterCtu(const TComPic* pic, uint32_t ctuRsAddr, int dir);
  // Both directions of the CTU rows from m_rowsFiltered up to (not including) endRow.
  void xFilterRowsBefore(TComPic* pic, uint32_t endRow);
  // The records of a decoded CTU for the directions of dirMask (bit 0 vertical, bit 1
  // horizontal).
  void xDeriveCtuEdges(const TComDataCU* ctu, CtuEdges& edges, int dirMask);
  void xDeriveCuEdges(const TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, int dirMask, CtuEdges& edges);
  // The records of the units along edge edgeIdx of a CU.
  void xDeriveEdgeUnits(const TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, int dir, uint32_t edgeIdx,
                        CtuEdges& edges) const;
  // The luma and chroma filters of one direction of a CTU from its records.
  void xFilterLumaEdges(const TComDataCU* ctu, const CtuEdges& edges, int dir);
  void xFilterChromaEdges(const TComDataCU* ctu, const CtuEdges& edges, int dir);
  void xSetLoopfilterParam(const TComDataCU* ctu, uint32_t absZIdx);
  void xSetEdgefilterTu(const TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, int dir);
  void xSetEdgefilterPu(const TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, int dir);
  void xSetEdgefilterMultiple(uint32_t absZIdx, uint32_t depth, int dir, uint32_t edgeIdx, bool value);
  // Boundary strength of partition partQ of cuQ across the edge of direction dir, with
  // its neighbour partP of cuP; m_aapucBS holds partQ's transform-edge mark.
  uint8_t xBoundaryStrength(const TComDataCU* cuQ, uint32_t partQ, const TComDataCU* cuP, uint32_t partP,
                            int dir) const;
  // The partition across the edge from partQ (left for vertical, above for horizontal
  // edges) with the slice and tile restrictions of Q's slice; null when there is none or
  // it was never decoded.
  const TComDataCU* xGetNeighbour(const TComDataCU* ctu, int dir, uint32_t partQ, uint32_t& partP) const;
  // z-scan index of the unit i along edge edgeIdx of the block at absZIdx.
  uint32_t xEdgePartIdx(uint32_t absZIdx, int dir, uint32_t edgeIdx, uint32_t i) const;

  uint32_t m_numPartitions = 0;
  std::vector<uint8_t> m_aapucBS[2];         // per direction and partition: transform mark, then strength
  std::vector<uint8_t> m_aapbEdgeFilter[2];  // per direction and partition: an edge on the left/top side
  bool m_internalEdge = false;               // CU parameters of the CU being filtered
  bool m_leftEdge = false;
  bool m_topEdge = false;
  bool m_filterAcrossTiles = true;

  // Deblocking along with decoding: the picture, the CTU rows filtered so far, and the
  // records of the CTUs of two CTU rows (CTU address a in slot (a / W % 2) x W + a % W
  // for W CTUs per row).
  const TComPic* m_incrementalPic = nullptr;
  int m_incrementalPoc = 0;
  uint32_t m_rowsFiltered = 0;
  std::vector<CtuEdges> m_rowEdges;
  CtuEdges m_ctuEdges;  // the records of a CTU that has none kept

  // Geometry and planes of the picture being filtered.
  uint32_t m_maxDepth = 0;
  uint32_t m_unitSize = 4;
  uint32_t m_unitsPerRow = 1;
  int m_picWidth = 0;
  int m_picHeight = 0;
  Pel* m_planes[3] = {};
  int m_strides[3] = {};
  int m_maxLuma = 255;
  int m_maxChroma = 255;
  int m_lumaScale = 1;    // 1 << (luma bit depth - 8)
  int m_chromaScale = 1;  // 1 << (chroma bit depth - 8)
};
