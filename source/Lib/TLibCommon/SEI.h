// Supplemental enhancement information messages (H.265 7.3.5, Annex D, Annex F): one
// class per supported payload type, holding the syntax values as parsed by SEIReader.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "TLibCommon/TComHRD.h"
#include "TLibCommon/TComPictureHash.h"

// Common base through which messages of different types share one list. Code that receives an SEI
// pointer asks payloadType() before casting to the concrete class, so an override must return the
// value that belongs to its own class.
class SEI {
public:
  // The values are the payload type numbers coded in the bitstream, hence the gaps; renumbering
  // them would break the match with parsed messages.
  enum PayloadType {
    BUFFERING_PERIOD = 0,
    PICTURE_TIMING = 1,
    USER_DATA_UNREGISTERED = 5,
    RECOVERY_POINT = 6,
    TONE_MAPPING_INFO = 23,
    FRAME_PACKING = 45,
    DISPLAY_ORIENTATION = 47,
    SOP_DESCRIPTION = 128,
    ACTIVE_PARAMETER_SETS = 129,
    DECODING_UNIT_INFO = 130,
    TEMPORAL_LEVEL0_INDEX = 131,
    DECODED_PICTURE_HASH = 132,
    SCALABLE_NESTING = 133,
    REGION_REFRESH_INFO = 134,
    SUB_BITSTREAM_PROPERTY = 139,
  };

  SEI() = default;
  // Virtual because SEIMessages deletes the messages through base pointers, and derived classes
  // own vectors and nested lists.
  virtual ~SEI() = default;
  virtual PayloadType payloadType() const = 0;
};

// A list of messages that owns them.
typedef std::list<std::unique_ptr<SEI>> SEIMessages;

// The messages of one payload type, in order; the source list keeps them.
std::vector<const SEI*> selectSeiByPayloadType(const SEIMessages& seiList, SEI::PayloadType seiType);
// Moves the messages of one payload type, in order, out of seiList into the result.
SEIMessages extractSeiByPayloadType(SEIMessages& seiList, SEI::PayloadType seiType);
// Deletes every message and empties the list.
void deleteSeiList(SEIMessages& seiList);

// Size limits of the message arrays (H.265 ranges of the counts that size them;
// MAX_CPB_CNT comes with the HRD record).
static const int MAX_SOP_ENTRIES = 1024;      // num_entries_in_sop_minus1 0..1023
static const int MAX_NESTING_NUM_OPS = 1024;  // nesting_num_ops_minus1 0..1023
static const int MAX_NESTING_NUM_LAYER = 64;  // nesting_num_layers_minus1 0..63
static const int MAX_ACTIVE_SPS_IDS = 16;     // num_sps_ids_minus1 0..15
static const int MAX_SUB_STREAMS = 1024;      // num_additional_sub_streams_minus1 0..1023

// Initial CPB removal delays and offsets, one row per CPB. The delays count ticks of a 90 kHz
// clock, so 45000 stands for half a second. The Alt arrays hold the second set of values and stay
// zero when the message carries none.
class SEIBufferingPeriod : public SEI {
public:
  PayloadType payloadType() const override { return BUFFERING_PERIOD; }

  unsigned m_bpSeqParameterSetId = 0;
  bool m_rapCpbParamsPresentFlag = false;
  unsigned m_cpbDelayOffset = 0;
  unsigned m_dpbDelayOffset = 0;
  // [CPB][0 NAL HRD, 1 VCL HRD]
  unsigned m_initialCpbRemovalDelay[MAX_CPB_CNT][2] = {};
  unsigned m_initialCpbRemovalDelayOffset[MAX_CPB_CNT][2] = {};
  unsigned m_initialAltCpbRemovalDelay[MAX_CPB_CNT][2] = {};
  unsigned m_initialAltCpbRemovalDelayOffset[MAX_CPB_CNT][2] = {};
  bool m_concatenationFlag = false;
  // Held with the 1 already added, unlike the members whose names end in Minus1: a coded 0 is
  // stored as 1.
  unsigned m_auCpbRemovalDelayDelta = 0;  // au_cpb_removal_delay_delta_minus1 + 1
  bool m_useAltCpbParamsFlag = false;     // in the payload extension (H.265 v2 and later)
};

// Output timing of a picture and, optionally, the removal timing of its decoding units. Members
// ending in Minus1 keep the coded value, so m_numDecodingUnitsMinus1 = 3 describes four units,
// with vector indices 0 to 3. Check that the vectors are not empty before indexing them, as the
// count alone does not tell.
class SEIPictureTiming : public SEI {
public:
  PayloadType payloadType() const override { return PICTURE_TIMING; }

  unsigned m_picStruct = 0;
  unsigned m_sourceScanType = 0;
  bool m_duplicateFlag = false;
  unsigned m_auCpbRemovalDelay = 0;  // au_cpb_removal_delay_minus1 + 1
  unsigned m_picDpbOutputDelay = 0;
  unsigned m_picDpbOutputDuDelay = 0;
  unsigned m_numDecodingUnitsMinus1 = 0;
  bool m_duCommonCpbRemovalDelayFlag = false;
  unsigned m_duCommonCpbRemovalDelayMinus1 = 0;
  // num_decoding_units_minus1 + 1 entries each, or empty
  std::vector<unsigned> m_numNalusInDuMinus1;
  std::vector<unsigned> m_duCpbRemovalDelayMinus1;
};

class SEIuserDataUnregistered : public SEI {
public:
  PayloadType payloadType() const override { return USER_DATA_UNREGISTERED; }

  uint8_t m_uuid_iso_iec_11578[16] = {};
  // The 16 bytes of the UUID are not counted: a payload of 20 bytes gives 4 here.
  unsigned m_userDataLength = 0;    // payload size - 16
  std::vector<uint8_t> m_userData;  // empty when the length is 0
};

class SEIRecoveryPoint : public SEI {
public:
  PayloadType payloadType() const override { return RECOVERY_POINT; }

  // Signed, because the recovery point can precede the current picture in output order.
  int m_recoveryPocCnt = 0;
  bool m_exactMatchingFlag = false;
  bool m_brokenLinkFlag = false;
};

// Holds the parameters of every tone mapping model side by side; m_modelId tells which group
// applies. 0 uses the minimum and maximum, 1 the sigmoid pair, 2 the interval starts, 3 the pivots
// and 4 the camera and luminance values. Members of the other groups keep their defaults and carry
// no information.
class SEIToneMappingInfo : public SEI {
public:
  PayloadType payloadType() const override { return TONE_MAPPING_INFO; }

  unsigned m_toneMapId = 0;
  bool m_toneMapCancelFlag = false;
  bool m_toneMapPersistenceFlag = false;
  unsigned m_codedDataBitDepth = 0;
  unsigned m_targetBitDepth = 0;
  unsigned m_modelId = 0;
  unsigned m_minValue = 0;
  unsigned m_maxValue = 0;
  unsigned m_sigmoidMidpoint = 0;
  unsigned m_sigmoidWidth = 0;
  // H.265 codes one start per target value, for example 1024 of them at a target bit depth of 10.
  std::vector<int> m_startOfCodedInterval;
  unsigned m_numPivots = 0;
  // Coded and target pivots pair up by index, each pair giving one point of the mapping curve.
  std::vector<int> m_codedPivotValue;
  std::vector<int> m_targetPivotValue;
  unsigned m_cameraIsoSpeedIdc = 0;
  unsigned m_cameraIsoSpeedValue = 0;
  unsigned m_exposureIndexIdc = 0;
  unsigned m_exposureIndexValue = 0;
  // The sign is kept apart from the unsigned numerator, so both are needed to obtain the
  // compensation value.
  bool m_exposureCompensationValueSignFlag = false;
  unsigned m_exposureCompensationValueNumerator = 0;
  unsigned m_exposureCompensationValueDenomIdc = 0;
  unsigned m_refScreenLuminanceWhite = 0;
  unsigned m_extendedRangeWhiteLevel = 0;
  unsigned m_nominalBlackLevelLumaCodeValue = 0;
  unsigned m_nominalWhiteLevelLumaCodeValue = 0;
  unsigned m_extendedWhiteLevelLumaCodeValue = 0;
};

class SEIFramePacking : public SEI {
public:
  PayloadType payloadType() const override { return FRAME_PACKING; }

  unsigned m_arrangementId = 0;
  // When set, the message ends the persistence of an earlier arrangement and the layout members
  // below hold no coded values.
  bool m_arrangementCancelFlag = false;
  unsigned m_arrangementType = 0;
  bool m_quincunxSamplingFlag = false;
  unsigned m_contentInterpretationType = 0;
  bool m_spatialFlippingFlag = false;
  bool m_frame0FlippedFlag = false;
  bool m_fieldViewsFlag = false;
  bool m_currentFrameIsFrame0Flag = false;
  bool m_frame0SelfContainedFlag = false;
  bool m_frame1SelfContainedFlag = false;
  unsigned m_frame0GridPositionX = 0;
  unsigned m_frame0GridPositionY = 0;
  unsigned m_frame1GridPositionX = 0;
  unsigned m_frame1GridPositionY = 0;
  unsigned m_arrangementReservedByte = 0;
  bool m_arrangementPersistenceFlag = false;
  bool m_upsampledAspectRatio = false;
};

class SEIDisplayOrientation : public SEI {
public:
  PayloadType payloadType() const override { return DISPLAY_ORIENTATION; }

  // Starts as true, unlike the other cancel flags here, so a message that has not been filled in
  // asks for no flip or rotation.
  bool m_cancelFlag = true;
  bool m_horFlip = false;
  bool m_verFlip = false;
  // In units of 1/65536 of a full turn: 16384 means 90 degrees anticlockwise.
  unsigned m_anticlockwiseRotation = 0;
  bool m_persistenceFlag = false;
};

// Entry i of the four arrays describes picture i of the structure. Valid indices run from 0 to
// m_numPicsInSopMinus1, so a value of 7 means eight entries; the rest of the fixed arrays stays
// zero. The arrays make the object large, which argues for keeping it on the heap.
class SEISOPDescription : public SEI {
public:
  PayloadType payloadType() const override { return SOP_DESCRIPTION; }

  unsigned m_sopSeqParameterSetId = 0;
  unsigned m_numPicsInSopMinus1 = 0;
  unsigned m_sopDescVclNaluType[MAX_SOP_ENTRIES] = {};
  unsigned m_sopDescTemporalId[MAX_SOP_ENTRIES] = {};
  unsigned m_sopDescStRpsIdx[MAX_SOP_ENTRIES] = {};
  int m_sopDescPocDelta[MAX_SOP_ENTRIES] = {};
};

class SEIActiveParameterSets : public SEI {
public:
  PayloadType payloadType() const override { return ACTIVE_PARAMETER_SETS; }

  int activeVPSId = 0;
  bool m_selfContainedCvsFlag = false;
  bool m_noParameterSetUpdateFlag = false;
  int numSpsIdsMinus1 = 0;
  std::vector<int> activeSeqParameterSetId;  // numSpsIdsMinus1 + 1 SPS ids
};

class SEIDecodingUnitInfo : public SEI {
public:
  PayloadType payloadType() const override { return DECODING_UNIT_INFO; }

  unsigned m_decodingUnitIdx = 0;
  unsigned m_duSptCpbRemovalDelay = 0;  // 0 when absent
  // Tells whether m_picSptDpbOutputDuDelay was coded; its 0 is otherwise just the default.
  bool m_dpbOutputDuDelayPresentFlag = false;
  unsigned m_picSptDpbOutputDuDelay = 0;
};

class SEITemporalLevel0Index : public SEI {
public:
  PayloadType payloadType() const override { return TEMPORAL_LEVEL0_INDEX; }

  // An 8-bit counter in the bitstream, so 255 is followed by 0 and comparisons must allow for the
  // wrap.
  unsigned tl0Idx = 0;
  unsigned rapIdx = 0;  // irap_pic_id
};

class SEIDecodedPictureHash : public SEI {
public:
  PayloadType payloadType() const override { return DECODED_PICTURE_HASH; }

  // hash_type as coded: 0 MD5, 1 CRC, 2 checksum; other values are reserved and carry
  // no digest (the checker warns and goes on).
  int method = 0;
  TComDigest m_digest;
};

// Wraps other messages and states which operation points or layers they apply to. m_nestingOpFlag
// chooses between the operation point arrays and the layer list. The nested messages belong to
// this object and are destroyed with it. The payload type helpers look at the list they are given
// and do not descend into m_nestedSEIs, so nested messages have to be searched separately.
class SEIScalableNesting : public SEI {
public:
  PayloadType payloadType() const override { return SCALABLE_NESTING; }

  bool m_bitStreamSubsetFlag = false;
  bool m_nestingOpFlag = false;
  bool m_defaultOpFlag = false;
  unsigned m_nestingNumOpsMinus1 = 0;
  // A value of 3 covers temporal ids 0 to 2.
  unsigned m_nestingMaxTemporalIdPlus1[MAX_NESTING_NUM_OPS] = {};
  unsigned m_nestingOpIdx[MAX_NESTING_NUM_OPS] = {};
  bool m_allLayersFlag = false;
  unsigned m_nestingNoOpMaxTemporalIdPlus1 = 0;
  unsigned m_nestingNumLayersMinus1 = 0;
  uint8_t m_nestingLayerId[MAX_NESTING_NUM_LAYER] = {};
  SEIMessages m_nestedSEIs;
};

class SEIGradualDecodingRefreshInfo : public SEI {
public:
  PayloadType payloadType() const override { return REGION_REFRESH_INFO; }

  bool m_gdrForegroundFlag = false;
};

// The vectors run in parallel, with index i describing sub-stream i in each. The count already
// includes the added 1, so a coded 0 means one sub-stream, while the default 0 goes with empty
// vectors.
class SEISubBitstreamProperty : public SEI {
public:
  PayloadType payloadType() const override { return SUB_BITSTREAM_PROPERTY; }

  int m_activeVpsId = -1;
  int m_numAdditionalSubStreams = 0;  // num_additional_sub_streams_minus1 + 1
  std::vector<int> m_subBitstreamMode;
  std::vector<int> m_outputLayerSetIdxToVps;
  std::vector<int> m_highestSublayerId;
  std::vector<int> m_avgBitRate;
  std::vector<int> m_maxBitRate;
};
