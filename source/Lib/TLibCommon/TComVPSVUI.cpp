/*
 * Sets the start values of the VPS VUI tables and manages the list of video signal infos. The
 * count must be set before any info is stored, because it creates the slots; the getters return
 * null for a slot that is empty or lies beyond the count.
 */
#include "TLibCommon/TComVPSVUI.h"

TComVPSVUI::TComVPSVUI()
    : m_bitRatePresentFlag(MAX_LAYER_SETS, false),
      m_picRatePresentFlag(MAX_LAYER_SETS, false),
      m_avgBitRate(MAX_LAYER_SETS, -1),
      m_maxBitRate(MAX_LAYER_SETS, -1),
      m_constantPicRateIdc(MAX_LAYER_SETS, -1),
      m_avgPicRate(MAX_LAYER_SETS, -1) {
  // The member has no initializer of its own, so without this loop its entries would be
  // indeterminate.
  for (auto& row : m_minHorizontalCtuOffsetPlus1) row.fill(-1);
}

TComVPSVUI::~TComVPSVUI() = default;

void TComVPSVUI::setVpsNumVideoSignalInfoMinus1(int v) {
  // -1 (no video signal info) when the count is inferred for a VPS whose only layer is an
  // external base layer.
  ALWAYS_ASSERT_MSG(v >= -1 && v < MAX_VIDEO_SIGNAL_INFOS, "vps_num_video_signal_info_minus1 = %d out of range", v);
  m_vpsNumVideoSignalInfoMinus1 = v;
  // Clearing first destroys the old infos, which a plain resize would partly keep; pointers
  // obtained earlier become invalid. A v of 3 gives four empty slots, -1 gives none.
  m_videoSignalInfo.clear();
  m_videoSignalInfo.resize(static_cast<size_t>(v) + 1);
}

const TComVideoSignalInfo* TComVPSVUI::getVideoSignalInfo(int i) const {
  ALWAYS_ASSERT(i >= 0 && i < MAX_VIDEO_SIGNAL_INFOS);
  return i < static_cast<int>(m_videoSignalInfo.size()) ? m_videoSignalInfo[i].get() : nullptr;
}

TComVideoSignalInfo* TComVPSVUI::getVideoSignalInfo(int i) {
  ALWAYS_ASSERT(i >= 0 && i < MAX_VIDEO_SIGNAL_INFOS);
  return i < static_cast<int>(m_videoSignalInfo.size()) ? m_videoSignalInfo[i].get() : nullptr;
}

void TComVPSVUI::setVideoSignalInfo(int i, std::unique_ptr<TComVideoSignalInfo> info) {
  ALWAYS_ASSERT_MSG(i >= 0 && i < static_cast<int>(m_videoSignalInfo.size()),
                    "video signal info %d beyond vps_num_video_signal_info_minus1 = %d", i,
                    m_vpsNumVideoSignalInfoMinus1);
  // A filled slot is never overwritten; setting the count again empties it.
  ALWAYS_ASSERT(m_videoSignalInfo[i] == nullptr);
  m_videoSignalInfo[i] = std::move(info);
}
