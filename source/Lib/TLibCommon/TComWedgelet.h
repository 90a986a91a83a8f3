// Two-valued block patterns of depth intra prediction and the process-wide wedgelet lists
// (H.265 I.8.4.4.2.2). A wedgelet splits a square block by a straight line between two
// points of its edges; the bitstream sends only the index of the pattern in the list of
// all distinct patterns of the block size. The lists of 4x4, 8x8 and 16x16 blocks are
// built once before decoding starts; 32x32 blocks use the 16x16 list scaled up.
// The contour mode uses the same pattern class for its texture-derived partitions.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TLibCommon/TComWedgeNode.h"
#include "TLibCommon/TComWedgeRef.h"
#include "TLibCommon/TComWedgeletTables.h"

// Partition lines by the corner or the pair of opposite edges they join.
enum WedgeOrientation : uint8_t {
  WEDGE_ORI_TOP_LEFT = 0,      // top edge to left edge, the top-left corner filled
  WEDGE_ORI_TOP_RIGHT = 1,     // right edge to top edge, the top-right corner filled
  WEDGE_ORI_BOTTOM_RIGHT = 2,  // bottom edge to right edge, the bottom-right corner filled
  WEDGE_ORI_BOTTOM_LEFT = 3,   // left edge to bottom edge, the bottom-left corner filled
  WEDGE_ORI_VERTICAL = 4,      // top edge to bottom edge, the left (or right) side filled
  WEDGE_ORI_HORIZONTAL = 5,    // right edge to left edge, the top (or bottom) side filled
  WEDGE_NUM_ORIENTATIONS = 6
};

// Largest side of a pattern that getPatternForSize can produce.
static const uint32_t WEDGE_MAX_SCALED_SIZE = 32;

// Shared buffer of the scaled patterns (32x32).
extern bool g_wedgeletScratchPattern[WEDGE_MAX_SCALED_SIZE * WEDGE_MAX_SCALED_SIZE];

class TComWedgelet {
public:
  // A pattern of width x height samples, all 0; line and orientation 0.
  TComWedgelet(uint32_t uiWidth, uint32_t uiHeight);
  TComWedgelet(const TComWedgelet& other);
  TComWedgelet(TComWedgelet&& other) noexcept;
  TComWedgelet& operator=(const TComWedgelet& other);
  TComWedgelet& operator=(TComWedgelet&& other) noexcept;
  virtual ~TComWedgelet();

  // Records the line from (xS, yS) to (xE, yE) on the generation grid of the resolution
  // (0: the block size, 1: twice the block size) and generates its pattern. Any other
  // resolution leaves the pattern all 0. The block must be square.
  void setWedgelet(uint8_t xS, uint8_t yS, uint8_t xE, uint8_t yE, uint8_t ori, int res);

  uint8_t getStartX() const { return m_xS; }
  uint8_t getStartY() const { return m_yS; }
  uint8_t getEndX() const { return m_xE; }
  uint8_t getEndY() const { return m_yE; }
  uint8_t getOri() const { return m_ori; }
  int getWedgeRes() const { return m_res; }
  uint32_t getWidth() const { return m_width; }
  uint32_t getHeight() const { return m_height; }

  // width x height samples, row-major: 1 for the filled region (the line included).
  bool* getPattern() { return m_pattern.get(); }
  const bool* getPattern() const { return m_pattern.get(); }
  // The pattern replicated to size x size (size a power of two from the width up to 32)
  // in g_wedgeletScratchPattern; valid until the next call.
  bool* getPatternForSize(uint32_t size) const;

  // Whether all samples are equal.
  bool isUniform() const;
  // Whether a pattern of the same size equals this one, or differs from it in every sample.
  bool checkIdentical(const bool* pattern) const;
  bool checkInvIdentical(const bool* pattern) const;

private:
  struct FreePattern {
    void operator()(bool* p) const { std::free(p); }
  };
  using PatternPtr = std::unique_ptr<bool, FreePattern>;
  static PatternPtr allocatePattern(uint32_t numSamples);

  void generatePattern();

  uint8_t m_xS = 0, m_yS = 0, m_xE = 0, m_yE = 0;
  uint8_t m_ori = 0;
  int m_res = 0;
  uint32_t m_width;
  uint32_t m_height;
  PatternPtr m_pattern;  // 32-byte aligned
  bool* m_scratch = g_wedgeletScratchPattern;
};

typedef std::vector<TComWedgelet> WedgeList;
typedef std::vector<TComWedgeRef> WedgeRefList;
typedef std::vector<TComWedgeNode> WedgeNodeList;

// [g_aucConvertToBit[size]]: the patterns of 4x4, 8x8 and 16x16 blocks.
extern std::vector<WedgeList> g_dmmWedgeLists;
// Per size, one entry per generated non-uniform line, in generation order.
extern std::vector<WedgeRefList> g_dmmWedgeRefLists;
// Stays empty.
extern std::vector<WedgeNodeList> g_dmmWedgeNodeLists;

// Builds the lists of 4x4, 8x8 and 16x16 blocks; does nothing while they exist.
void initDmmWedgeLists();
// Empties the three list-of-lists (called by destroyRomTables).
void destroyDmmWedgeLists();
// All distinct patterns of a width x height block (square) on the grid of the resolution.
void createDmmWedgeList(uint32_t uiWidth, uint32_t uiHeight, WedgeList& patterns, WedgeRefList& references,
                        int resolution);
// Appends the wedgelet unless it is uniform or its pattern or its complement is listed;
// every non-uniform wedgelet adds a reference to the index of its pattern.
void appendUniqueWedgelet(const TComWedgelet& wedgelet, WedgeList& patterns, WedgeRefList& references);
