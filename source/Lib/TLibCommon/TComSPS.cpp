/*
 * Completes a parsed SPS with values taken from the VPS or from another SPS, and checks the
 * result. inferRepFormat supplies the format of a multi-layer SPS and, for every SPS, brings both
 * cropping windows to luma units. inferDpbSizesFromVps, inferScalingList and inferVideoSignalInfo
 * each fill a separate group of fields and return early when nothing is to be inferred.
 * assertRpsSizes relies on the final DPB sizes, so for a multi-layer SPS it belongs after
 * inferDpbSizesFromVps.
 */
#include "TLibCommon/TComSPS.h"

// The scaling list exists from construction on, so its getter has an object to return. Both
// windows start flagged as scaled; code that stores chroma-unit offsets has to clear the flag, or
// scaleWindow will skip them.
TComSPS::TComSPS() : m_scalingList(new TComScalingList) {
  m_conformanceWindow.setScaledFlag(true);
  m_vuiParameters.getDefaultDisplayWindow().setScaledFlag(true);
}

TComSPS::~TComSPS() = default;

#include "TLibCommon/TComReferencePictureSet.h"
#include "TLibCommon/TComRepFormat.h"
#include "TLibCommon/TComVPS.h"
#include "TLibCommon/TComVPSVUI.h"
#include "TLibCommon/TComVideoSignalInfo.h"

namespace {
// 4:2:0 (1) and 4:2:2 (2) halve the chroma width; only 4:2:0 also halves the height.
int subWidthC(int chromaFormatIdc) {
  return chromaFormatIdc == 1 || chromaFormatIdc == 2 ? 2 : 1;
}
int subHeightC(int chromaFormatIdc) {
  return chromaFormatIdc == 1 ? 2 : 1;
}

// Scales a window given in chroma samples to luma samples, once.
void scaleWindow(CropWindow& w, int chromaFormatIdc) {
  // Makes repeated calls harmless to the offsets: without the flag a right offset of 4 would
  // become 8, then 16 in 4:2:0.
  if (w.getScaledFlag()) return;
  const int sw = subWidthC(chromaFormatIdc), sh = subHeightC(chromaFormatIdc);
  // Read before setWindow is called, so that a window that was disabled is reset afterwards
  // regardless of what setWindow does to the flag.
  const bool enabled = w.getWindowEnabledFlag();
  w.setWindow(w.getWindowLeftOffset() * sw, w.getWindowRightOffset() * sw, w.getWindowTopOffset() * sh,
              w.getWindowBottomOffset() * sh);
  if (!enabled) w.resetWindow();
  w.setScaledFlag(true);
}

// The window, still in chroma samples, leaves part of the picture.
bool windowFits(const CropWindow& w, int chromaFormatIdc, uint32_t width, uint32_t height) {
  // 64-bit arithmetic keeps the sum and product of large offsets from overflowing. The comparison
  // is strict, so something must remain: at width 1920 in 4:2:0, offsets adding up to 959 fit
  // (1918) and 960 do not. A window already in luma units would be multiplied twice here, so
  // callers pass only unscaled ones.
  const int64_t sw = subWidthC(chromaFormatIdc), sh = subHeightC(chromaFormatIdc);
  return w.getWindowLeftOffset() >= 0 && w.getWindowRightOffset() >= 0 && w.getWindowTopOffset() >= 0 &&
         w.getWindowBottomOffset() >= 0 &&
         sw * (static_cast<int64_t>(w.getWindowLeftOffset()) + w.getWindowRightOffset()) < width &&
         sh * (static_cast<int64_t>(w.getWindowTopOffset()) + w.getWindowBottomOffset()) < height;
}
}  // namespace

// The format's own fields are all checked before the first setter runs; the windows are checked
// after the new picture size is stored. The minimum coding block size, PCM fields, layer id and
// update flag must already be set.
void TComSPS::inferRepFormat(const TComVPS* vps, int layerIdInNuh) {
  if (getMultiLayerExtSpsFlag()) {
    ALWAYS_ASSERT_MSG(vps != nullptr, "a multi-layer SPS needs the VPS for its representation format");
    const int layerIdInVps = vps->getLayerIdInVps(layerIdInNuh);
    // The SPS may name a format itself; otherwise the VPS assigns one by the layer's position in
    // the VPS, which is not the same number as nuh_layer_id.
    const int repFormatIdx =
        getUpdateRepFormatFlag() ? getUpdateRepFormatIndex() : vps->getVpsRepFormatIdx(layerIdInVps);
    ALWAYS_ASSERT_MSG(repFormatIdx >= 0 && repFormatIdx <= vps->getVpsNumRepFormatsMinus1(),
                      "representation format index %d exceeds vps_num_rep_formats_minus1 = %d", repFormatIdx,
                      vps->getVpsNumRepFormatsMinus1());
    const TComRepFormat* repFormat = vps->getRepFormat(repFormatIdx);
    ALWAYS_ASSERT_MSG(repFormat != nullptr, "representation format %d was not sent", repFormatIdx);

    const int chromaFormatIdc = repFormat->getChromaFormatVpsIdc();
    ALWAYS_ASSERT_MSG(chromaFormatIdc == 1, "chroma_format_vps_idc = %d: only 4:2:0 is decoded", chromaFormatIdc);
    const int width = repFormat->getPicWidthVpsInLumaSamples(), height = repFormat->getPicHeightVpsInLumaSamples();
    ALWAYS_ASSERT_MSG(width > 0 && width <= MAX_PIC_DIMENSION && height > 0 && height <= MAX_PIC_DIMENSION,
                      "representation format picture size %dx%d outside 1..%d", width, height, MAX_PIC_DIMENSION);
    // The limit per side is not enough: 16888x16888 passes it but has 285204544 samples, about
    // eight times the permitted area.
    ALWAYS_ASSERT_MSG(int64_t(width) * height <= MAX_PIC_SIZE_IN_SAMPLES,
                      "representation format picture size %dx%d exceeds %lld luma samples", width, height,
                      static_cast<long long>(MAX_PIC_SIZE_IN_SAMPLES));
    // The block size comes from the SPS while the picture size comes from the VPS. A height of
    // 1080 passes with blocks of 8 but fails with blocks of 16.
    const int minCb = 1 << getLog2MinCodingBlockSize();
    ALWAYS_ASSERT_MSG(width % minCb == 0 && height % minCb == 0,
                      "picture size %dx%d is not a multiple of the minimum coding block size %d", width, height, minCb);
    const int lumaMinus8 = repFormat->getBitDepthVpsLumaMinus8(),
              chromaMinus8 = repFormat->getBitDepthVpsChromaMinus8();
    ALWAYS_ASSERT_MSG(lumaMinus8 >= 0 && lumaMinus8 <= 6 && chromaMinus8 >= 0 && chromaMinus8 <= 6,
                      "representation format bit depths %d, %d outside 8..14", lumaMinus8 + 8, chromaMinus8 + 8);
    // PCM samples are shifted up to the coded bit depth, so a larger PCM depth would give a
    // negative shift. The coded depths are known only once the format has been chosen.
    if (getUsePCM())
      ALWAYS_ASSERT_MSG(static_cast<int>(getPCMBitDepthLuma()) <= lumaMinus8 + 8 &&
                            static_cast<int>(getPCMBitDepthChroma()) <= chromaMinus8 + 8,
                        "PCM bit depths %u, %u exceed the coded bit depths %d, %d", getPCMBitDepthLuma(),
                        getPCMBitDepthChroma(), lumaMinus8 + 8, chromaMinus8 + 8);

    setChromaFormatIdc(chromaFormatIdc);
    setPicWidthInLumaSamples(static_cast<uint32_t>(width));
    setPicHeightInLumaSamples(static_cast<uint32_t>(height));
    setBitDepthY(lumaMinus8 + 8);
    setBitDepthC(chromaMinus8 + 8);
    // Each bit above 8 extends the QP range by 6: 10-bit samples give an offset of 12.
    setQpBDOffsetY(6 * lumaMinus8);
    setQpBDOffsetC(6 * chromaMinus8);

    CropWindow& conf = getConformanceWindow();
    conf.setWindow(repFormat->getConfWinVpsLeftOffset(), repFormat->getConfWinVpsRightOffset(),
                   repFormat->getConfWinVpsTopOffset(), repFormat->getConfWinVpsBottomOffset());
    // The offsets were just rewritten in chroma units, so the flag must be cleared for the scaling
    // at the end to apply. This also holds when the method runs again on the same SPS.
    conf.setScaledFlag(false);
    ALWAYS_ASSERT_MSG(windowFits(conf, chromaFormatIdc, width, height),
                      "conformance window offsets (%d, %d, %d, %d) do not fit the %dx%d picture",
                      conf.getWindowLeftOffset(), conf.getWindowRightOffset(), conf.getWindowTopOffset(),
                      conf.getWindowBottomOffset(), width, height);
    const CropWindow& disp = getVuiParameters()->getDefaultDisplayWindow();
    // After an earlier call this window is already in luma units, and windowFits would scale it a
    // second time.
    if (!disp.getScaledFlag())
      ALWAYS_ASSERT_MSG(windowFits(disp, chromaFormatIdc, width, height),
                        "default display window offsets (%d, %d, %d, %d) do not fit the %dx%d picture",
                        disp.getWindowLeftOffset(), disp.getWindowRightOffset(), disp.getWindowTopOffset(),
                        disp.getWindowBottomOffset(), width, height);
  }
  const int chromaFormatIdc = getChromaFormatIdc();
  // Reached by every SPS, including those that carry their own format; monochrome (0) is refused.
  ALWAYS_ASSERT(chromaFormatIdc > 0 && chromaFormatIdc <= MAX_CHROMA_FORMAT_IDC);
  scaleWindow(getConformanceWindow(), chromaFormatIdc);
  scaleWindow(getVuiParameters()->getDefaultDisplayWindow(), chromaFormatIdc);
}

void TComSPS::inferScalingList(const TComSPS* spsSrc) {
  if (!getSpsInferScalingListFlag()) return;
  ALWAYS_ASSERT_TEXT(spsSrc != nullptr, "spsSrc != NULL");
  // The source must have a list of its own: inference goes one step and does not follow a chain of
  // SPSs.
  ALWAYS_ASSERT(!spsSrc->getSpsInferScalingListFlag());
  m_scalingList->copyFrom(*spsSrc->getScalingList());
}

// The sizes depend on the output layer set, so an SPS filled for one olsIdx has to be filled again
// for another. The number of sub-layers must be set first, because it bounds the loop.
void TComSPS::inferDpbSizesFromVps(const TComVPS* vps, int olsIdx, int layerIdInNuh) {
  if (!getMultiLayerExtSpsFlag()) return;
  ALWAYS_ASSERT_MSG(vps != nullptr, "a multi-layer SPS needs the VPS for its DPB sizes");
  ALWAYS_ASSERT_MSG(olsIdx >= 0 && olsIdx < vps->getNumOutputLayerSets(),
                    "output layer set %d outside the %d of the VPS", olsIdx, vps->getNumOutputLayerSets());
  const TComVpsDpbSizeTable* dpbSize = vps->getDpbSize();
  ALWAYS_ASSERT(dpbSize != nullptr);
  // The VPS stores the sizes by the layer's position in the output layer set's layer set.
  for (int j = 0; j < static_cast<int>(getMaxTLayers()); j++) {
    const int maxDecPicBufferingMinus1 = vps->getMaxVpsDecPicBufferingMinus1ForLayer(olsIdx, layerIdInNuh, j);
    ALWAYS_ASSERT_MSG(maxDecPicBufferingMinus1 >= 0 && maxDecPicBufferingMinus1 < MAX_VPS_DPB_SIZE,
                      "max_vps_dec_pic_buffering_minus1 = %d outside 0..%d", maxDecPicBufferingMinus1,
                      MAX_VPS_DPB_SIZE - 1);
    // Stored as a picture count, so a coded 4 becomes 5; assertRpsSizes subtracts the 1 again.
    setMaxDecPicBuffering(j, static_cast<uint32_t>(maxDecPicBufferingMinus1) + 1);
    // Reorder and latency values are looked up by set and sub-layer alone, unlike the buffer size,
    // which also depends on the layer.
    setNumReorderPics(j, dpbSize->getMaxVpsNumReorderPics(olsIdx, j));
    // Kept in plus-one form, where 0 means no latency limit, so no 1 is added or removed.
    setMaxLatencyIncrease(j, static_cast<uint32_t>(dpbSize->getMaxVpsLatencyIncreasePlus1(olsIdx, j)));
  }
}

void TComSPS::inferVideoSignalInfo(const TComVPS* vps, int layerIdInNuh) {
  // The base layer, a null VPS and a VPS without VUI all leave the SPS's own signal information in
  // place.
  if (layerIdInNuh == 0 || vps == nullptr || !vps->getVpsVuiPresentFlag()) return;
  const TComVPSVUI* vpsVUI = vps->getVPSVUI();
  ALWAYS_ASSERT_TEXT(vpsVUI != nullptr, "vpsVUI != NULL");
  const int idx = vpsVUI->getVpsVideoSignalInfoIdx(vps->getLayerIdInVps(layerIdInNuh));
  ALWAYS_ASSERT_MSG(idx >= 0 && idx <= vpsVUI->getVpsNumVideoSignalInfoMinus1(),
                    "vps_video_signal_info_idx = %d exceeds vps_num_video_signal_info_minus1 = %d", idx,
                    vpsVUI->getVpsNumVideoSignalInfoMinus1());
  const TComVideoSignalInfo* videoSignalInfo = vpsVUI->getVideoSignalInfo(idx);
  ALWAYS_ASSERT_TEXT(videoSignalInfo != nullptr, "videoSignalInfo != NULL");
  TComVUI* vui = getVuiParameters();
  // Only these five values are replaced; the rest of the VUI keeps what it had.
  vui->setVideoFormat(videoSignalInfo->getVideoVpsFormat());
  vui->setVideoFullRangeFlag(videoSignalInfo->getVideoFullRangeVpsFlag());
  vui->setColourPrimaries(videoSignalInfo->getColourPrimariesVps());
  vui->setTransferCharacteristics(videoSignalInfo->getTransferCharacteristicsVps());
  vui->setMatrixCoefficients(videoSignalInfo->getMatrixCoeffsVps());
}

void TComSPS::assertRpsSizes(const TComVPS* /*vps*/) const {
  // The limit comes from the highest sub-layer. A sub-layer count of 0 would give index -1, which
  // checkIndex rejects.
  const int spsMaxDecPicBufferingMinus1 =
      static_cast<int>(getMaxDecPicBuffering(static_cast<int>(getMaxTLayers()) - 1)) - 1;
  for (int i = 0; i < m_RPSList.getNumberOfReferencePictureSets(); i++) {
    const TComReferencePictureSet* rps = m_RPSList.getReferencePictureSet(i);
    // Sets coded by prediction from another set are skipped; only explicitly coded ones are
    // counted against the limit.
    if (!rps->getInterRPSPrediction()) rps->assertPictureCount(getLayerId(), spsMaxDecPicBufferingMinus1);
  }
}
