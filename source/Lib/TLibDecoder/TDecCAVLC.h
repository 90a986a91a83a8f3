// Header reader: video, sequence and picture parameter sets and slice segment headers.
#pragma once

#include <cstdint>
#include <vector>

#include "TLibDecoder/SyntaxElementParser.h"
#include "TLibDecoder/TDecEntropyIf.h"

// Declares the reader that turns the bits of parameter sets and slice segment headers into the
// fields of TComVPS, TComSPS, TComPPS and TComSlice. A caller first attaches a bitstream, then
// calls the parse method for the unit at hand. The public methods split their syntax structure
// into private steps, which have to run in bitstream order because the position in the stream is
// the state they share. Results go straight into the object passed in, and later steps read them
// back from there. Only the two camera parameter tables are kept as data members declared here.
class TComPTL;
class ProfileTierLevel;
class TComHRD;
struct HrdSubLayerInfo;
class TimingInfo;
class TComVUI;
class TComScalingList;
class TComReferencePictureSet;
class TComDLT;
class TComRepFormat;
class TComVideoSignalInfo;
struct WPScalingParam;

// The read functions and m_pcBitstream are not declared in this class; they come from its bases. A
// read moves the shared position forward, so adding, dropping or reordering one read shifts the
// meaning of all the bits after it.
class TDecCavlc : public SyntaxElementParser, public TDecEntropyIf {
public:
  // Camera parameters in the VPS and in slice headers: -2^15 .. 2^15 - 1 (H.265 I.7.4.3.1.7,
  // I.7.4.7.1).
  static const int MIN_CP_VALUE = -(1 << 15);
  // 32767, so the pair of limits spans exactly the range of a signed 16-bit number.
  static const int MAX_CP_VALUE = (1 << 15) - 1;

  TDecCavlc();
  ~TDecCavlc() override;

  // Header operations.
  void initSliceContexts(TComSlice* slice) override;
  // Stores the pointer and nothing else: no bit is read and no earlier result is cleared. The
  // bitstream must stay alive for as long as parse calls are made on it.
  void setBitstream(TComInputBitstream* bitstream) override { m_pcBitstream = bitstream; }
  void parseVideoParameterSet(TComVPS* pcVPS) override;
  void parseSeqParameterSet(TComSPS* pcSPS) override;
  // pcVPS may be null for a PPS without the 3D extension. It is handed on only to the extension
  // step, where the depth lookup tables need the layer list and depth flags of the VPS.
  void parsePicParameterSet(TComPPS* pcPPS, const TComVPS* pcVPS) override;
  // Of the private slice steps, only xParseSliceParameterSetId takes the manager and targetOlsIdx.
  // The steps after it get their parameter sets from the slice, as xParseSliceRps does with
  // getSPS(), so that step has to come before them.
  void parseSliceSegmentHeader(TComSlice* rpcSlice, ParameterSetManagerDecoder* parameterSetManager,
                               int targetOlsIdx) override;
  void parseEndOfSliceSegmentFlag(uint32_t& isLast) override;

  // Coding-unit operations: never used on the header reader; each ends the run.
  void parseMvpFlag(int& mvpIdx) override;
  void parseCuSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseSkipIntraFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseCuTransquantBypassFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseSplitCuFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseMergeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth, uint32_t puIdx) override;
  void parseMergeIdx(TComDataCU* cu, uint32_t& mergeIndex) override;
  void parseIvResPredWeightIdx(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseIlluCompFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseDepthDcOffsets(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseSdcFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseDbbpFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parsePartMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parsePredModeFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseIntraLumaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseIntraChromaPredMode(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseInterPredIdc(TComDataCU* cu, uint32_t& interDir, uint32_t absPartIdx) override;
  void parseRefIdx(TComDataCU* cu, int& refIdx, RefPicList refList) override;
  void parseMvd(TComDataCU* cu, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth, RefPicList refList) override;
  void parseSplitTransformFlag(uint32_t& subdivFlag, uint32_t ctxInc) override;
  void parseCbf(TComDataCU* cu, uint32_t absPartIdx, TextType textType, uint32_t trDepth, uint32_t depth) override;
  void parseRqtRootCbf(uint32_t& qtRootCbf) override;
  void parseCuQpDelta(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parsePcmSample(TComDataCU* cu, uint32_t absPartIdx, uint32_t depth) override;
  void parseResidualCoding(TComDataCU* cu, TCoeff* coeff, uint32_t absPartIdx, uint32_t width, uint32_t height,
                           uint32_t depth, TextType textType) override;
  void parseTransformSkipFlag(TComDataCU* cu, uint32_t absPartIdx, uint32_t width, uint32_t height, uint32_t depth,
                              TextType textType) override;
  // Has an empty body, so a call reads no bits and changes nothing, in contrast to the operations
  // above that end the run.
  void parseEndOfSubstream(int initRow, int qp) override {}

  // Syntax structures shared by several headers (TDecCAVLC.cpp, TDecCAVLCRps.cpp).
  void parseProfileTierLevel(TComPTL* rpcPTL, bool profilePresentFlag, int maxNumSubLayersMinus1);
  void parseHrdParameters(TComHRD* hrd, bool commonInfPresentFlag, uint32_t maxNumSubLayersMinus1);
  // The timing fields shared by the VUI and the VPS: timing_info_present_flag,
  // num_units_in_tick, time_scale, poc_proportional_to_timing_flag, num_ticks_poc_diff_one_minus1.
  void parseTimingInfo(TimingInfo* timingInfo);
  // Fills the list object that the caller passes. For a PPS this is the list held by the PPS
  // itself, and the call is made only when pps_scaling_list_data_present_flag was read as 1.
  void parseScalingListData(TComScalingList* scalingList);
  // st_ref_pic_set(idx) into rps; sps supplies the earlier sets for inter-RPS prediction.
  void parseShortTermRefPicSet(const TComSPS* pcSPS, TComReferencePictureSet* rps, int idx);

  // Camera parameters of the latest VPS 3D extension or slice header, by view order
  // index: [j][i] scale (offset) of view i towards view j, [i][j] the inverse.
  const int (*getCodedScale() const)[MAX_NUM_LAYERS] { return m_aaiCodedScale; }
  // Hands out a pointer to the rows of the member array, not a copy. The caller sees the values
  // change when a later header overwrites them, and the pointer must not outlive this reader.
  const int (*getCodedOffset() const)[MAX_NUM_LAYERS] { return m_aaiCodedOffset; }

  // ---- VPS (TDecCAVLCVps.cpp, TDecCAVLCVpsVui.cpp) ----
  void parseVpsExtension(TComVPS* pcVPS);
  void parseRepFormat(uint32_t i, TComRepFormat* pcRepFormat, const TComRepFormat* pcPrevRepFormat);
  void parseDpbSize(TComVPS* pcVPS);
  void parseVpsVui(TComVPS* pcVPS);
  void parseVpsVuiBspHrd(TComVPS* pcVPS);
  void parseVideoSignalInfo(TComVideoSignalInfo* pcVideoSignalInfo);
  void parseVps3dExtension(TComVPS* pcVPS);

  // ---- slice segment header (TDecCAVLCSlice.cpp) ----
  // pred_weight_table() into the slice's weighted-prediction records.
  void parsePredWeightTable(TComSlice* pcSlice);

private:
  // ---- shared structures (TDecCAVLC.cpp, TDecCAVLCRps.cpp) ----
  void parseProfileTierLevelPart(ProfileTierLevel* ptl);
  void xParseHrdCommonInfo(TComHRD* hrd);
  void xParseSubLayerHrdParameters(const TComHRD* hrd, HrdSubLayerInfo& sub, int nalOrVcl);
  void parseScalingList(TComScalingList* scalingList, uint32_t sizeId, uint32_t listId);
  // Needs idx > 0, since the set is built from an earlier one in the SPS list.
  // parseShortTermRefPicSet ensures this by reading the prediction flag only for idx > 0; for idx
  // 0 no earlier set exists.
  void xParseInterRpsPrediction(const TComSPS* pcSPS, TComReferencePictureSet* rps, int idx);
  // v as a 32-bit value; a value that does not fit ends the run naming what it is.
  static int xToInt32(int64_t v, const char* what);

  // ---- seq_parameter_set_rbsp() and vui_parameters(), in reading order (TDecCAVLCSps.cpp) ----
  void xParseSpsTemporalNestingAndPtl(TComSPS* pcSPS);
  void xParseSpsPictureFormat(TComSPS* pcSPS);
  void xParseSpsSubLayerOrdering(TComSPS* pcSPS);
  void xParseSpsBlockSizes(TComSPS* pcSPS);
  void xParseSpsScalingList(TComSPS* pcSPS);
  void xParseSpsPcm(TComSPS* pcSPS);
  void xParseSpsRefPicSets(TComSPS* pcSPS);
  void parseVui(TComVUI* pcVUI, TComSPS* pcSPS);
  void xParseVuiVideoSignalType(TComVUI* pcVUI, const TComSPS* pcSPS);
  void xParseVuiDefaultDisplayWindow(TComVUI* pcVUI, const TComSPS* pcSPS);
  void xParseVuiBitstreamRestriction(TComVUI* pcVUI);
  void xParseSpsExtensions(TComSPS* pcSPS);
  void parseSps3dExtension(TComSPS* pcSPS);

  // ---- pic_parameter_set_rbsp(), in reading order (TDecCAVLCPps.cpp) ----
  void xParsePpsQp(TComPPS* pcPPS);
  // Runs only when tiles_enabled_flag is 1. Without tiles none of the tile fields of the PPS are
  // written by the parser, so they keep the values the object already had.
  void xParsePpsTiles(TComPPS* pcPPS);
  void xParsePpsDeblockingFilter(TComPPS* pcPPS);
  // Has to be the last step of the PPS, because its extension data loop consumes everything up to
  // the end of the payload.
  void xParsePpsExtensions(TComPPS* pcPPS, const TComVPS* pcVPS);
  void parsePpsMultilayerExtension(TComPPS* pcPPS);
  void parsePps3dExtension(TComPPS* pcPPS, const TComVPS* pcVPS);
  // Appends to values and does not clear it first, so the caller passes an empty vector.
  // depthBitDepth sets the largest value allowed in the list: 8 gives 255, 10 gives 1023.
  void parseDeltaDlt(std::vector<int>& values, int depthBitDepth);

  // ---- video_parameter_set_rbsp() and vps_extension(), in reading order (TDecCAVLCVps.cpp) ----
  void xParseVpsSubLayerOrdering(TComVPS* pcVPS);
  void xParseVpsLayerSets(TComVPS* pcVPS);
  void xParseVpsTimingAndHrd(TComVPS* pcVPS);
  void xParseScalabilityDimensions(TComVPS* pcVPS);
  void xParseLayerIds(TComVPS* pcVPS);
  void xParseViewIds(TComVPS* pcVPS);
  void xParseAddLayerSets(TComVPS* pcVPS);
  void xParseSubLayerLimits(TComVPS* pcVPS);
  void xParseVpsProfileTierLevels(TComVPS* pcVPS);
  void xParseOutputLayerSets(TComVPS* pcVPS);
  void xParseOutputLayerSet(TComVPS* pcVPS, int i);
  void xParseRepFormats(TComVPS* pcVPS);
  void xParseDirectDependencyTypes(TComVPS* pcVPS);

  // ---- vps_vui() and vps_vui_bsp_hrd_params(), in reading order (TDecCAVLCVpsVui.cpp) ----
  void xParseVpsVuiRates(TComVPS* pcVPS);
  void xParseVpsVuiVideoSignalInfo(TComVPS* pcVPS);
  void xParseVpsVuiTilesAndWpp(TComVPS* pcVPS);
  void xParseVpsVuiIlpRestrictions(TComVPS* pcVPS);
  void xParseBspPartitioningSchemes(TComVPS* pcVPS, int h);
  void xParseBspSchedules(TComVPS* pcVPS, int h, int numHrdTotal);

  // ---- slice_segment_header(), in reading order (TDecCAVLCSlice.cpp; the reference
  // picture set in TDecCAVLCRps.cpp) ----
  void xParseSliceParameterSetId(TComSlice* rpcSlice, ParameterSetManagerDecoder* parameterSetManager,
                                 int targetOlsIdx);
  void xParseSliceSegmentAddress(TComSlice* rpcSlice, bool firstSliceSegmentInPic);
  void xParseIndependentSliceHeader(TComSlice* rpcSlice);
  void xParseExtraSliceHeaderBits(TComSlice* rpcSlice);
  void xParseSlicePoc(TComSlice* rpcSlice);
  // Relies on the layer id, the SPS and the POC being in the slice already. The POC is needed
  // because long-term pictures are turned into differences from it.
  void xParseSliceRps(TComSlice* rpcSlice);
  // Must follow the short-term part of the set. The numbers of negative and positive pictures
  // decide at which index the long-term entries begin.
  void xParseLongTermRefPics(TComSlice* rpcSlice, TComReferencePictureSet* rps);
  void xParseInterLayerPrediction(TComSlice* rpcSlice);
  void xParseInterSliceHeader(TComSlice* rpcSlice);
  void xParseNumRefIdxActive(TComSlice* rpcSlice);
  void xParseRefPicListModification(TComSlice* rpcSlice);
  void xParseCollocatedRef(TComSlice* rpcSlice);
  uint32_t xParsePredWeightsOfList(TComSlice* pcSlice, int list, int log2WeightDenomLuma, int log2WeightDenomChroma);
  void xParseWeightsOfRef(WPScalingParam* wp);
  void xParseSliceQp(TComSlice* rpcSlice);
  void xParseDeblockingFilter(TComSlice* rpcSlice);
  // The offsets travel from here to xSetEntryPoints in a vector owned by the caller, not in a
  // member, so nothing of them stays in the reader between slices.
  void xParseEntryPointOffsets(TComSlice* rpcSlice, std::vector<uint32_t>& entryPointOffsets);
  void xParseSliceCameraParameters(TComSlice* rpcSlice);
  void xParseSliceHeaderExtension(TComSlice* rpcSlice);
  void xParsePocResetInfo(TComSlice* rpcSlice);
  void xSetEntryPoints(TComSlice* rpcSlice, const std::vector<uint32_t>& entryPointOffsets);

protected:
  // Both tables are square over MAX_NUM_LAYERS, so a view order index used in either dimension
  // must stay below that number. The initializer sets all entries to 0, which keeps a read before
  // the first camera parameters from returning indeterminate values.
  int m_aaiCodedScale[MAX_NUM_LAYERS][MAX_NUM_LAYERS] = {};
  // Uses the same [row][column] convention as the scale table, so one index pair selects a
  // matching scale and offset.
  int m_aaiCodedOffset[MAX_NUM_LAYERS][MAX_NUM_LAYERS] = {};
};
