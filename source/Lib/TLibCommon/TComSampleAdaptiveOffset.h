// Sample adaptive offset (H.265 8.7.3) of a deblocked picture, CTU by CTU, from the
// per-CTU records of the picture's CTU map; then the restoration of the samples of PCM
// coding units with PCM loop filtering disabled and of transquant-bypass coding units,
// which the in-loop filters must leave untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/TComSaoParams.h"

class TComDataCU;
class TComPic;
class TComPicYuv;

// Largest sao_offset_abs per component, (1 << (min(bitDepth, 10) - 5)) - 1; written by
// TComSampleAdaptiveOffset::create, read by the SAO syntax parser.
extern int g_saoOffsetBound[NUM_SAO_COMPONENTS];

class TComSampleAdaptiveOffset {
public:
  TComSampleAdaptiveOffset() = default;
  virtual ~TComSampleAdaptiveOffset();
  TComSampleAdaptiveOffset(const TComSampleAdaptiveOffset&) = delete;
  TComSampleAdaptiveOffset& operator=(const TComSampleAdaptiveOffset&) = delete;

  // Work buffers, clip tables and offset bounds for the picture geometry given and the
  // bit depths in force (g_lumaBitDepth, g_chromaBitDepth). Work buffers that already fit
  // are kept.
  void create(int picWidth, int picHeight, uint32_t ctuWidth, uint32_t ctuHeight, uint32_t maxDepth);
  void destroy();

  // Turns the parsed records (one per CTU in raster order) into resolved, scaled records
  // in place: merges take their candidate's values, offsets are scaled to the bit depth.
  // Runs exactly once per picture, before applyToPicture / applyToCtu.
  void rebuildCtuParams(TComPic* pic, SaoCtuParams* records);
  // Offsets every CTU of the picture in place (nothing when no component is enabled in the
  // picture), keeping only the samples of the CTU borders that SAO reads after their CTU
  // was offset.
  void applyToPicture(TComPic* pic);
  // Offsets one CTU (raster address), reading src and writing dst (another picture).
  void applyToCtu(uint32_t ctuRsAddr, const TComPicYuv* src, TComPicYuv* dst, const SaoCtuParams* records,
                  const TComPic* pic);
  // Rewrites PCM CUs (with pcm_loop_filter_disabled_flag) and transquant-bypass CUs from
  // their saved samples.
  void restorePcmAndLossless(TComPic* pic);

  // Some CTU of the picture uses the component (after rebuildCtuParams).
  bool isComponentEnabled(int comp) const { return comp >= 0 && comp < NUM_SAO_COMPONENTS && m_componentEnabled[comp]; }
  bool isAnyComponentEnabled() const { return m_componentEnabled[0] || m_componentEnabled[1] || m_componentEnabled[2]; }
  // Left shift of the parsed offsets (log2 of the SAO offset scale).
  int getOffsetShift(int comp) const { return m_offsetShift[comp]; }

private:
  enum Neighbour { LEFT, RIGHT, ABOVE, BELOW, ABOVE_LEFT, ABOVE_RIGHT, BELOW_LEFT, BELOW_RIGHT, NUM_NEIGHBOURS };
  struct Plane {
    const Pel* origin;
    int stride, width, height;
  };
  // Where the samples around a CTU come from: the source picture, except the row above
  // (inPlaceAbove) and the column left (inPlaceLeft), which come from the kept lines when
  // the picture is offset in place.
  struct SaoBlockSource {
    const TComPicYuv* pic;
    bool inPlaceLeft;
    bool inPlaceAbove;
  };
  static Plane xPlane(const TComPicYuv* pic, int comp);
  static Pel* xPlaneOrigin(TComPicYuv* pic, int comp);
  // Offsets the enabled components of one CTU into dst; keeps its last columns for the
  // next CTU when offsetting in place.
  void xOffsetCtu(uint32_t ctuRsAddr, const SaoBlockSource& source, TComPicYuv* dst, const SaoCtuParams* records,
                  const TComPic* pic);
  // Copies the bw x bh block at (bx, by) of a component with its one-sample border into
  // m_block.
  void xFetchBlock(int comp, const Plane& from, const SaoBlockSource& source, int bx, int by, int bw, int bh);
  // The sample process of one block of one component (SaoModeNewType typeIdx, resolved
  // and scaled offsets), with the availability of the eight neighbouring CTUs.
  void xOffsetBlock(int comp, int typeIdx, const int* offsets, const Pel* src, Pel* dst, int srcStride, int dstStride,
                    int width, int height, bool isLeftAvail, bool isRightAvail, bool isAboveAvail, bool isBelowAvail,
                    bool isAboveLeftAvail, bool isAboveRightAvail, bool isBelowLeftAvail, bool isBelowRightAvail);
  // create again when the picture's geometry or the bit depths differ from the last create.
  void xEnsureFitsPicture(const TComPic* pic);
  void xScaleOffsets(int comp, SaoComponentParams& params) const;
  void xRestoreCu(const TComPic* pic, TComDataCU* ctu, uint32_t absZIdx, uint32_t depth, bool pcmNoFilter);
  // Sample value brought into the component's range before a table read.
  int xClipSample(int comp, int v) const { return v < 0 ? 0 : (v > m_maxSample[comp] ? m_maxSample[comp] : v); }

  int m_offsetShift[NUM_SAO_COMPONENTS] = {};
  int m_bitDepth[NUM_SAO_COMPONENTS] = {};
  int m_maxSample[NUM_SAO_COMPONENTS] = {};
  int* m_clipTable[NUM_SAO_COMPONENTS] = {};  // entry for value 0 inside m_clipTableStorage
  std::vector<int> m_clipTableStorage[NUM_SAO_COMPONENTS];
  std::vector<Pel> m_aboveLine[NUM_SAO_COMPONENTS];      // x = -1 .. width of the row above the CTU row
  std::vector<Pel> m_nextAboveLine[NUM_SAO_COMPONENTS];  // the same for the next CTU row
  std::vector<Pel> m_leftColumn[NUM_SAO_COMPONENTS];     // the column left of the CTU
  bool m_leftColumnKept[NUM_SAO_COMPONENTS] = {};        // whether m_leftColumn holds it (the CTU was offset)
  std::vector<Pel> m_block;                              // one CTU with its border, stride m_blockStride
  int m_blockStride = 0;
  int m_picWidth = 0;
  int m_picHeight = 0;
  int m_ctuWidth = 0;
  int m_ctuHeight = 0;
  int m_maxDepth = 0;
  int m_numCtusInWidth = 0;
  int m_numCtusInHeight = 0;
  int m_numCtus = 0;
  bool m_componentEnabled[NUM_SAO_COMPONENTS] = {};
};
