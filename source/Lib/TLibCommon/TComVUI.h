// Video usability information of the SPS, vui_parameters() (H.265 E.2.1).
#pragma once

#include "TLibCommon/CropWindow.h"
#include "TLibCommon/TComHRD.h"
#include "TLibCommon/TimingInfo.h"

// Holds the SPS VUI as independent values with a getter and setter each, plus a display window,
// HRD parameters and timing information embedded as members. Setters store what they get without
// range checks, and clearing a present flag does not reset the elements that depend on it.
class TComVUI {
public:
  TComVUI() = default;
  virtual ~TComVUI() = default;

// Each use adds a getter, a setter and an initialized member: VUI_FIELD(int, SarWidth, 0) yields
// getSarWidth, setSarWidth and m_SarWidth. The expansion ends in a private section, so ordinary
// declarations after it need their own access specifier.
#define VUI_FIELD(type, name, init) \
public:                             \
  type get##name() const {          \
    return m_##name;                \
  }                                 \
  void set##name(type v) {          \
    m_##name = v;                   \
  }                                 \
                                    \
private:                            \
  type m_##name = init;

  // The start values are what a reader sees for elements absent from the stream. In H.265 a video
  // format of 5 and colour values of 2 stand for unspecified.
  VUI_FIELD(bool, AspectRatioInfoPresentFlag, false)
  VUI_FIELD(int, AspectRatioIdc, 0)
  VUI_FIELD(int, SarWidth, 0)
  VUI_FIELD(int, SarHeight, 0)
  VUI_FIELD(bool, OverscanInfoPresentFlag, false)
  VUI_FIELD(bool, OverscanAppropriateFlag, false)
  VUI_FIELD(bool, VideoSignalTypePresentFlag, false)
  VUI_FIELD(int, VideoFormat, 5)
  VUI_FIELD(bool, VideoFullRangeFlag, false)
  VUI_FIELD(bool, ColourDescriptionPresentFlag, false)
  VUI_FIELD(int, ColourPrimaries, 2)
  VUI_FIELD(int, TransferCharacteristics, 2)
  VUI_FIELD(int, MatrixCoefficients, 2)
  VUI_FIELD(bool, ChromaLocInfoPresentFlag, false)
  VUI_FIELD(int, ChromaSampleLocTypeTopField, 0)
  VUI_FIELD(int, ChromaSampleLocTypeBottomField, 0)
  VUI_FIELD(bool, NeutralChromaIndicationFlag, false)
  VUI_FIELD(bool, FieldSeqFlag, false)
  VUI_FIELD(bool, FrameFieldInfoPresentFlag, false)
  VUI_FIELD(bool, HrdParametersPresentFlag, false)
  VUI_FIELD(bool, BitstreamRestrictionFlag, false)
  VUI_FIELD(bool, TilesFixedStructureFlag, false)
  VUI_FIELD(bool, MotionVectorsOverPicBoundariesFlag, true)
  VUI_FIELD(bool, RestrictedRefPicListsFlag, true)
  VUI_FIELD(int, MinSpatialSegmentationIdc, 0)
  VUI_FIELD(int, MaxBytesPerPicDenom, 2)
  VUI_FIELD(int, MaxBitsPerMinCuDenom, 1)
  VUI_FIELD(int, Log2MaxMvLengthHorizontal, 15)
  VUI_FIELD(int, Log2MaxMvLengthVertical, 15)
#undef VUI_FIELD

public:
  CropWindow& getDefaultDisplayWindow() {
    return m_defaultDisplayWindow;
  }
  const CropWindow& getDefaultDisplayWindow() const {
    return m_defaultDisplayWindow;
  }
  // Never null, as the object is embedded; HrdParametersPresentFlag tells whether its content was
  // signalled. The pointer lives as long as this VUI.
  TComHRD* getHrdParameters() {
    return &m_hrdParameters;
  }
  const TComHRD* getHrdParameters() const {
    return &m_hrdParameters;
  }
  TimingInfo* getTimingInfo() {
    return &m_timingInfo;
  }
  const TimingInfo* getTimingInfo() const {
    return &m_timingInfo;
  }

private:
  CropWindow m_defaultDisplayWindow;
  TComHRD m_hrdParameters;
  TimingInfo m_timingInfo;
};
