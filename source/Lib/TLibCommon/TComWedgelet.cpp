#include "TLibCommon/TComWedgelet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "TLibCommon/CommonDef.h"

alignas(32) bool g_wedgeletScratchPattern[WEDGE_MAX_SCALED_SIZE * WEDGE_MAX_SCALED_SIZE];

std::vector<WedgeList> g_dmmWedgeLists;
std::vector<WedgeRefList> g_dmmWedgeRefLists;
std::vector<WedgeNodeList> g_dmmWedgeNodeLists;

namespace {
const size_t PATTERN_ALIGNMENT = 32;
// Block sizes with a list: 4x4, 8x8 and 16x16 (list index = log2(size) - 2).
const int NUM_WEDGE_LIST_SIZES = 3;

// log2 of a power-of-two size, -1 for any other value.
int log2OfSize(uint32_t size) {
  if (size == 0 || (size & (size - 1)) != 0) return -1;
  int n = 0;
  while ((1u << n) < size) n++;
  return n;
}

// Sets the samples of the line from (xS, yS) to (xE, yE) on a B x B grid: Bresenham
// along the major coordinate, taken in increasing order, the minor coordinate stepping
// when the accumulated error reaches the major delta.
void drawLine(uint8_t* grid, int B, int xS, int yS, int xE, int yE) {
  int x0 = xS, y0 = yS, x1 = xE, y1 = yE;
  const bool steep = std::abs(x1 - x0) < std::abs(y1 - y0);
  if (steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int dMajor = x1 - x0, dMinor = std::abs(y1 - y0);
  const int minorStep = y0 < y1 ? 1 : -1;
  int err = 0;
  for (int major = x0, minor = y0; major <= x1; major++) {
    if (steep)
      grid[major * B + minor] = 1;
    else
      grid[minor * B + major] = 1;
    err += 2 * dMinor;
    if (err >= dMajor) {
      minor += minorStep;
      err -= 2 * dMajor;
    }
  }
}

// A pattern up to complement: sample i is 1 where it differs from sample 0.
std::string complementFreeKey(const TComWedgelet& wedgelet) {
  const bool* p = wedgelet.getPattern();
  const uint32_t n = wedgelet.getWidth() * wedgelet.getHeight();
  std::string key(n, '\0');
  for (uint32_t i = 0; i < n; i++) key[i] = static_cast<char>(p[i] != p[0]);
  return key;
}

// Scans from (x, y) by (dx, dy), setting samples until one is already set (the line) or
// the grid ends.
void fillUntilLine(uint8_t* grid, int B, int x, int y, int dx, int dy) {
  for (; x >= 0 && x < B && y >= 0 && y < B && grid[y * B + x] == 0; x += dx, y += dy) grid[y * B + x] = 1;
}
}  // namespace

TComWedgelet::PatternPtr TComWedgelet::allocatePattern(uint32_t numSamples) {
  const size_t bytes = (numSamples * sizeof(bool) + PATTERN_ALIGNMENT - 1) / PATTERN_ALIGNMENT * PATTERN_ALIGNMENT;
  PatternPtr p(static_cast<bool*>(std::aligned_alloc(PATTERN_ALIGNMENT, bytes)));
  ALWAYS_ASSERT(p != nullptr);
  return p;
}

TComWedgelet::TComWedgelet(uint32_t uiWidth, uint32_t uiHeight) : m_width(uiWidth), m_height(uiHeight) {
  ALWAYS_ASSERT(uiWidth > 0 && uiHeight > 0);
  // Bounded so that the sample count and the coordinates of the generation grid fit.
  ALWAYS_ASSERT_MSG(uiWidth <= 64 && uiHeight <= 64, "wedgelet pattern of %ux%u samples", uiWidth, uiHeight);
  m_pattern = allocatePattern(uiWidth * uiHeight);
  // Starts all 0, so that a pattern read before it is written reads the same in every run.
  std::fill_n(m_pattern.get(), uiWidth * uiHeight, false);
}

TComWedgelet::TComWedgelet(const TComWedgelet& other)
    : m_xS(other.m_xS),
      m_yS(other.m_yS),
      m_xE(other.m_xE),
      m_yE(other.m_yE),
      m_ori(other.m_ori),
      m_res(other.m_res),
      m_width(other.m_width),
      m_height(other.m_height),
      m_scratch(other.m_scratch) {
  if (other.m_pattern) {
    m_pattern = allocatePattern(m_width * m_height);
    std::memcpy(m_pattern.get(), other.m_pattern.get(), m_width * m_height * sizeof(bool));
  }
}

TComWedgelet::TComWedgelet(TComWedgelet&& other) noexcept = default;

TComWedgelet& TComWedgelet::operator=(const TComWedgelet& other) {
  if (this != &other) {
    TComWedgelet copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TComWedgelet& TComWedgelet::operator=(TComWedgelet&& other) noexcept = default;

TComWedgelet::~TComWedgelet() = default;

void TComWedgelet::setWedgelet(uint8_t xS, uint8_t yS, uint8_t xE, uint8_t yE, uint8_t ori, int res) {
  m_xS = xS;
  m_yS = yS;
  m_xE = xE;
  m_yE = yE;
  m_ori = ori;
  m_res = res;
  generatePattern();
}

void TComWedgelet::generatePattern() {
  ALWAYS_ASSERT(m_pattern != nullptr && m_width == m_height);
  bool* pattern = m_pattern.get();
  std::fill_n(pattern, m_width * m_height, false);
  const int B = m_res == 0 ? static_cast<int>(m_width) : m_res == 1 ? 2 * static_cast<int>(m_width) : 0;
  if (B == 0) return;
  const int xS = m_xS, yS = m_yS, xE = m_xE, yE = m_yE;
  ALWAYS_ASSERT_MSG(xS < B && yS < B && xE < B && yE < B && m_ori < WEDGE_NUM_ORIENTATIONS,
                    "wedgelet line (%d,%d)-(%d,%d) orientation %d on a %dx%d grid", xS, yS, xE, yE, m_ori, B, B);

  std::vector<uint8_t> grid(static_cast<size_t>(B) * B, 0);
  uint8_t* g = grid.data();
  drawLine(g, B, xS, yS, xE, yE);

  // Fill the side of the line the orientation names, scan by scan from the block edge.
  int ox = 0, oy = 0;  // sample of each 2x2 square of a half-sample grid that is kept
  switch (m_ori) {
    case WEDGE_ORI_TOP_LEFT:
      for (int x = 0; x < xS; x++) fillUntilLine(g, B, x, 0, 0, 1);
      break;
    case WEDGE_ORI_TOP_RIGHT:
      for (int y = 0; y < yS; y++) fillUntilLine(g, B, B - 1, y, -1, 0);
      ox = 1;
      break;
    case WEDGE_ORI_BOTTOM_RIGHT:
      for (int x = B - 1; x > xS; x--) fillUntilLine(g, B, x, B - 1, 0, -1);
      ox = oy = 1;
      break;
    case WEDGE_ORI_BOTTOM_LEFT:
      for (int y = B - 1; y > yS; y--) fillUntilLine(g, B, 0, y, 1, 0);
      oy = 1;
      break;
    case WEDGE_ORI_VERTICAL:
      if (xS + xE < B) {
        for (int y = 0; y < B; y++) fillUntilLine(g, B, 0, y, 1, 0);
      } else {
        for (int y = 0; y < B; y++) fillUntilLine(g, B, B - 1, y, -1, 0);
        ox = 1;
      }
      break;
    default:  // WEDGE_ORI_HORIZONTAL
      if (yS + yE < B) {
        for (int x = 0; x < B; x++) fillUntilLine(g, B, x, 0, 0, 1);
      } else {
        for (int x = 0; x < B; x++) fillUntilLine(g, B, x, B - 1, 0, -1);
        oy = 1;
      }
      break;
  }

  const int W = static_cast<int>(m_width);
  if (m_res == 0) {
    for (int i = 0; i < W * W; i++) pattern[i] = g[i] != 0;
  } else {
    for (int y = 0; y < W; y++)
      for (int x = 0; x < W; x++) pattern[y * W + x] = g[(2 * y + oy) * B + 2 * x + ox] != 0;
  }
}

bool* TComWedgelet::getPatternForSize(uint32_t size) const {
  const int log2Size = log2OfSize(size), log2Width = log2OfSize(m_width);
  ALWAYS_ASSERT_MSG(size <= WEDGE_MAX_SCALED_SIZE && log2Size >= 0 && log2Width >= 0 && m_width == m_height,
                    "wedgelet pattern of %ux%u samples scaled to %u", m_width, m_height, size);
  const int scale = log2Size - log2Width;
  ALWAYS_ASSERT_TEXT(scale >= 0, "scale>=0");
  for (uint32_t y = 0; y < size; y++)
    for (uint32_t x = 0; x < size; x++)
      m_scratch[y * size + x] = m_pattern.get()[(y >> scale) * m_width + (x >> scale)];
  return m_scratch;
}

bool TComWedgelet::isUniform() const {
  const bool* p = m_pattern.get();
  const uint32_t n = m_width * m_height;
  return std::all_of(p, p + n, [p](bool b) { return b == p[0]; });
}

bool TComWedgelet::checkIdentical(const bool* pattern) const {
  return std::memcmp(m_pattern.get(), pattern, m_width * m_height * sizeof(bool)) == 0;
}

bool TComWedgelet::checkInvIdentical(const bool* pattern) const {
  const bool* p = m_pattern.get();
  const uint32_t n = m_width * m_height;
  for (uint32_t i = 0; i < n; i++)
    if (p[i] == pattern[i]) return false;
  return true;
}

void appendUniqueWedgelet(const TComWedgelet& wedgelet, WedgeList& patterns, WedgeRefList& references) {
  if (wedgelet.isUniform()) return;
  ALWAYS_ASSERT(patterns.empty() ||
                (patterns[0].getWidth() == wedgelet.getWidth() && patterns[0].getHeight() == wedgelet.getHeight()));
  const auto addReference = [&](size_t idx) {
    references.emplace_back(wedgelet.getStartX(), wedgelet.getStartY(), wedgelet.getEndX(), wedgelet.getEndY(),
                            static_cast<int>(idx));
  };
  for (size_t i = 0; i < patterns.size(); i++) {
    if (patterns[i].checkIdentical(wedgelet.getPattern())) {
      addReference(i);
      return;
    }
  }
  for (size_t i = 0; i < patterns.size(); i++) {
    if (patterns[i].checkInvIdentical(wedgelet.getPattern())) {
      addReference(i);
      return;
    }
  }
  patterns.push_back(wedgelet);
  addReference(patterns.size() - 1);
}

void createDmmWedgeList(uint32_t uiWidth, uint32_t uiHeight, WedgeList& patterns, WedgeRefList& references,
                        int resolution) {
  ALWAYS_ASSERT(uiWidth == uiHeight);
  const int W = static_cast<int>(uiWidth);
  const int B = resolution == 0 ? W : resolution == 1 ? 2 * W : 0;
  if (B == 0) return;
  TComWedgelet wedgelet(uiWidth, uiHeight);
  // A list built from empty holds at most one of a pattern and its complement, so both
  // searches of appendUniqueWedgelet find the one index a pattern's complement-free key
  // maps to; a list that already holds patterns takes the searches themselves.
  const bool useKeys = patterns.empty();
  std::unordered_map<std::string, int> listed;
  const auto offer = [&]() {
    if (!useKeys) {
      appendUniqueWedgelet(wedgelet, patterns, references);
      return;
    }
    if (wedgelet.isUniform()) return;
    const auto found = listed.emplace(complementFreeKey(wedgelet), static_cast<int>(patterns.size()));
    if (found.second) patterns.push_back(wedgelet);
    references.emplace_back(wedgelet.getStartX(), wedgelet.getStartY(), wedgelet.getEndX(), wedgelet.getEndY(),
                            found.first->second);
  };
  const int m = B - 1;
  // Per orientation: base start, base end, start step, end step.
  struct Lines {
    int xS0, yS0, xE0, yE0, dxS, dyS, dxE, dyE;
  };
  const Lines lines[WEDGE_NUM_ORIENTATIONS] = {
      {0, 0, 0, 0, 1, 0, 0, 1},  {m, 0, m, 0, 0, 1, -1, 0}, {m, m, m, m, -1, 0, 0, -1},
      {0, m, 0, m, 0, -1, 1, 0}, {0, 0, 0, m, 1, 0, 1, 0},  {m, 0, 0, 0, 0, 1, 0, 1},
  };
  const int startStep = W < 16 ? 1 : 2;
  for (int o = 0; o < WEDGE_NUM_ORIENTATIONS; o++) {
    const Lines& l = lines[o];
    const int endStep = (W < 16 || o > WEDGE_ORI_BOTTOM_LEFT) ? 1 : 2;
    for (int K = 0; K < B; K += startStep) {
      for (int L = 0; L < B; L += endStep) {
        wedgelet.setWedgelet(static_cast<uint8_t>(l.xS0 + K * l.dxS), static_cast<uint8_t>(l.yS0 + K * l.dyS),
                             static_cast<uint8_t>(l.xE0 + L * l.dxE), static_cast<uint8_t>(l.yE0 + L * l.dyE),
                             static_cast<uint8_t>(o), resolution);
        offer();
      }
    }
  }
}

void initDmmWedgeLists() {
  if (!g_dmmWedgeLists.empty()) return;
  // Sizes 4, 8 and 16, list index log2(size) - 2 (= g_aucConvertToBit[size]).
  for (int i = 0; i < NUM_WEDGE_LIST_SIZES; i++) {
    const uint32_t size = 4u << i;
    WedgeList patterns;
    WedgeRefList references;
    createDmmWedgeList(size, size, patterns, references, g_wedgeResolution[i]);
    g_dmmWedgeLists.push_back(std::move(patterns));
    g_dmmWedgeRefLists.push_back(std::move(references));
  }
}

void destroyDmmWedgeLists() {
  for (WedgeList& l : g_dmmWedgeLists) l.clear();
  g_dmmWedgeLists.clear();
  for (WedgeRefList& l : g_dmmWedgeRefLists) l.clear();
  g_dmmWedgeRefLists.clear();
  for (WedgeNodeList& l : g_dmmWedgeNodeLists) l.clear();
  g_dmmWedgeNodeLists.clear();
}
