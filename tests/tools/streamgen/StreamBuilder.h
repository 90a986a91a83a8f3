// Builds a whole Annex B stream from a StreamSetup: VPS (through the test VPS builder),
// one SPS and PPS per layer, then per access unit and layer the slice NAL unit with its
// header and CABAC-coded data. It derives each picture's reference picture set from the
// pictures that later access units still use, builds the reference lists of H.265 8.3.4
// and F.8.3.4, and hands each slice the facts its coding-unit syntax depends on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "LayerRelations.h"
#include "ParamSetWriter.h"
#include "PictureModel.h"
#include "SliceHeaderWriter.h"
#include "StreamSetup.h"
#include "ToolCounters.h"

class StreamBuilder {
public:
  explicit StreamBuilder(const StreamSetup& setup);

  std::vector<uint8_t> build();
  const ToolCounters& counters() const { return m_counters; }

private:
  struct PicKey {
    int layer, poc;
    bool operator<(const PicKey& o) const { return layer != o.layer ? layer < o.layer : poc < o.poc; }
  };

  void computeRpsSets();
  std::vector<uint8_t> vpsRbsp() const;
  void parameterSets(std::vector<std::vector<uint8_t>>& nals) const;
  void picture(size_t au, size_t layerIdx, std::vector<std::vector<uint8_t>>& nals);
  SliceHeaderDesc baseHeader(size_t au, const LayerSetup& l, const LayerPicPlan& plan) const;
  void baseFacts(size_t au, const LayerSetup& l, const LayerPicPlan& plan, const SliceHeaderDesc& h,
                 SliceFacts& f) const;
  void buildLists(size_t au, const LayerSetup& l, const LayerPicPlan& plan, SliceHeaderDesc& h, SliceFacts& f);
  void setToolFacts(size_t au, const LayerSetup& l, const LayerPicPlan& plan, SliceHeaderDesc& h, SliceFacts& f);
  void setCameraParams(size_t au, const LayerSetup& l, SliceHeaderDesc& h) const;
  Content plannedContent(size_t au, int layer) const;
  bool present(size_t au, int layer) const;
  void checkContent(const LayerPicPlan& plan, const PictureModel& pic) const;
  int maxDpbSize() const;

  const StreamSetup& m_s;
  LayerRelations m_rel;
  std::vector<Rps> m_rps;     // per access unit
  std::vector<Rps> m_spsRps;  // distinct sets of the SPSs
  std::map<PicKey, std::unique_ptr<PictureModel>> m_models;
  // Per layer, the pictures a collocated picture may be chosen from: none decoded before
  // the last picture with slice_temporal_mvp_enabled_flag 0 (H.265 7.4.7.1).
  std::map<int, std::set<int>> m_tmvpAvailable;
  ToolCounters m_counters;
};
