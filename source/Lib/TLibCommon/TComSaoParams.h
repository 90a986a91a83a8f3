// Sample adaptive offset parameters of one CTU: one record per colour component, as
// parsed from sao() and, after the picture's parameters are rebuilt, resolved (merges
// replaced by the candidate's values) and scaled to the sample bit depth.
#pragma once

// Colour components of an SAO record.
enum SaoComponentIdx { SAO_Y = 0, SAO_CB = 1, SAO_CR = 2, NUM_SAO_COMPONENTS = 3 };

// Mode of a component: off, new parameters, or merged from a neighbouring CTU.
enum SaoMode { SAO_MODE_OFF = 0, SAO_MODE_NEW = 1, SAO_MODE_MERGE = 2, NUM_SAO_MODES = 3 };

// Type index of a component in SAO_MODE_NEW: the four edge-offset classes (H.265
// SaoEoClass) and band offset.
enum SaoModeNewType {
  SAO_TYPE_START_EO = 0,
  SAO_TYPE_EO_0 = SAO_TYPE_START_EO,  // horizontal
  SAO_TYPE_EO_90,                     // vertical
  SAO_TYPE_EO_135,                    // 135-degree diagonal
  SAO_TYPE_EO_45,                     // 45-degree diagonal
  SAO_TYPE_START_BO,
  SAO_TYPE_BO = SAO_TYPE_START_BO,
  NUM_SAO_NEW_TYPES
};

// Type index of a component in SAO_MODE_MERGE.
enum SaoModeMergeType { SAO_MERGE_LEFT = 0, SAO_MERGE_ABOVE = 1, NUM_SAO_MERGE_TYPES };

// Edge index 2 + sign(c - a) + sign(c - b) of an edge-offset sample.
enum SaoEoClass {
  SAO_CLASS_EO_FULL_VALLEY = 0,
  SAO_CLASS_EO_HALF_VALLEY = 1,
  SAO_CLASS_EO_PLAIN = 2,
  SAO_CLASS_EO_HALF_PEAK = 3,
  SAO_CLASS_EO_FULL_PEAK = 4,
  NUM_SAO_EO_CLASSES
};

static const int NUM_SAO_BO_CLASSES_LOG2 = 5;
static const int NUM_SAO_BO_CLASSES = 1 << NUM_SAO_BO_CLASSES_LOG2;  // 32 bands
static const int MAX_NUM_SAO_CLASSES = 32;                           // offset entries of a record
static const int MAX_NUM_SAO_OFFSETS = 4;                            // offsets coded per component

struct SaoComponentParams {
  int modeIdc = SAO_MODE_OFF;  // SaoMode
  int typeIdc = -1;            // SaoModeNewType for SAO_MODE_NEW, SaoModeMergeType for SAO_MODE_MERGE; -1 none
  int bandPosition = -1;       // sao_band_position 0..31 of band offset; -1 none
  // Edge offset: entries 0..4 by SaoEoClass with their signs applied (entry 2 always 0).
  // Band offset: the four offsets at (bandPosition + k) % 32, k = 0..3, the rest 0.
  int offsets[MAX_NUM_SAO_CLASSES] = {};

  void reset() {
    modeIdc = SAO_MODE_OFF;
    typeIdc = -1;
    bandPosition = -1;
    for (int& o : offsets) o = 0;
  }
};

struct SaoCtuParams {
  SaoComponentParams comp[NUM_SAO_COMPONENTS];

  SaoComponentParams& operator[](int c) { return comp[c]; }
  const SaoComponentParams& operator[](int c) const { return comp[c]; }
  void reset() {
    for (SaoComponentParams& p : comp) p.reset();
  }
};
