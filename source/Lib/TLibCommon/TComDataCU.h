// Coding data of one CTU, or a view of one coding unit inside it: per minimum partition
// (z-scan order) sizes, depths, modes, flags, QP, coded-block flags, intra and inter
// parameters, the 3D tool values and the disparity record; the two motion stores; the
// coefficient and PCM buffers; the neighbouring CTUs; neighbour access, QP prediction,
// most probable modes and the parser's context selections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/DvInfo.h"
#include "TLibCommon/TComAlignedArray.h"
#include "TLibCommon/TComMergeCand.h"
#include "TLibCommon/TComMotionInfo.h"
#include "TLibCommon/TComMv.h"
#include "TLibCommon/TComMvField.h"
#include "TLibCommon/TypeDef.h"

class TComPic;
class TComPicSym;
class TComPicYuv;
class TComSlice;

static const int MRG_MAX_NUM_CANDS = 6;        // entries of a merge list
static const int MRG_MAX_NUM_CANDS_MEM = 11;   // slots of the 3D merge list
static const int NUM_SPATIAL_MERGE_CANDS = 5;  // A1, B1, B0, A0, B2
static const int DC_IDX = 1;
static const int PLANAR_IDX = 0;
static const int VER_IDX = 26;
static const int HOR_IDX = 10;
static const int DM_CHROMA_IDX = 36;
static const int DIM_OFFSET = 37;                // first depth intra mode
static const int NUM_DIM_TYPES = 2;              // 37 wedgelet, 38 contour
static const int NUM_INTRA_MODES_WITH_DIM = 39;  // luma directions 0..38 can be stored
static const uint32_t NOT_VALID_PART = static_cast<uint32_t>(-1);
// Lowest QpY the decoder accepts (QpBdOffsetY of a 14-bit picture, negated).
static const int MIN_QP_VALUE = -6 * (14 - 8);
static const int MAX_QP_VALUE = 51;

class TComDataCU {
public:
  TComDataCU();
  virtual ~TComDataCU();
  TComDataCU(const TComDataCU&) = delete;
  TComDataCU& operator=(const TComDataCU&) = delete;

  // ---- creation, CTU initialisation, views ----
  // A CTU store (isSubCuView false) owns every array; a view owns only its two
  // slice-start arrays and points the rest into a CTU store.
  void create(uint32_t numPartitions, uint32_t cuWidth, uint32_t cuHeight, bool isSubCuView, uint32_t unitSize);
  void destroy();
  // Returns a CTU store to the state create left it in, for a picture that reuses it. The
  // store is detached at once (no picture, slice or neighbours); its arrays are cleared
  // when it is next attached (only what attachToCtu does not set anyway) or by
  // completePendingReset, which picture finishing runs for CTUs that were never decoded.
  void resetStore();
  void completePendingReset();
  // Builds and installs the CTU stores of a picture's CTU map (one per CTU).
  static void createCtuStores(TComPicSym& picSym);

  // Prepares the CTU store for decoding CTU ctuAddr of pic's current slice.
  void attachToCtu(TComPic* pic, uint32_t ctuAddr);
  // Asks the processor to fetch what temporal motion vector prediction reads of this
  // store as a collocated CTU (part size, prediction mode, reference indices and vectors
  // of the first partition of each 16x16 block); a hint, no value changes.
  void prefetchCollocatedMotion() const;
  // Asks the processor to fetch what deblocking reads of this store as the CTU above
  // another (the values of its bottom row of partitions); a hint, no value changes.
  void prefetchBottomRow() const;
  // Asks the processor to fetch this object and its store's bookkeeping, which
  // attachToCtu reads (the CTU decoded next); a hint, no value changes.
  void prefetchForAttach() const;
  // Makes this view describe the CU at z-index absPartIdx of parent.
  void aliasSubCu(TComDataCU* parent, uint32_t absPartIdx);
  // Points this view at src's partition partIdx for the prediction-unit parsing of one
  // list (sizesOnly: shape and size arrays only).
  void aliasInterInfo(TComDataCU* src, uint32_t partIdx, RefPicList refList, bool sizesOnly = false);

  // ---- scalars ----
  TComPic* getPic() const { return m_pcPic; }
  TComSlice* getSlice() const { return m_pcSlice; }
  uint32_t getCtuRsAddr() const { return m_ctuRsAddr; }
  uint32_t getZorderIdxInCtu() const { return m_absZIdxInCtu; }
  uint32_t getCUPelX() const { return m_uiCUPelX; }
  uint32_t getCUPelY() const { return m_uiCUPelY; }
  uint32_t getTotalNumPart() const { return m_uiNumPartition; }
  uint32_t getUnitSize() const { return m_unitSize; }
  bool isSubCuView() const { return m_isSubCuView; }
  // Partitions per CTU of the picture (the store's own count before attachToCtu).
  uint32_t getNumPartInCtu() const { return m_numPartInCtu; }
  // Tile-scan partition address of the CU's first partition.
  uint32_t getSCUAddr() const;
  // Luma position of a partition (index relative to the CU).
  uint32_t getPartPelX(uint32_t partIdx) const;
  uint32_t getPartPelY(uint32_t partIdx) const;

  TComDataCU* getCtuLeft() const { return m_pCtuLeft; }
  TComDataCU* getCtuAbove() const { return m_pCtuAbove; }
  TComDataCU* getCtuAboveLeft() const { return m_pCtuAboveLeft; }
  TComDataCU* getCtuAboveRight() const { return m_pCtuAboveRight; }

  TComMotionInfo* getMotionInfo(RefPicList list) { return &m_acMotionInfo[list & 1]; }
  const TComMotionInfo* getMotionInfo(RefPicList list) const { return &m_acMotionInfo[list & 1]; }

  int getCodedQP() const { return m_codedQP; }
  void setCodedQP(int qp) {
    checkQp(qp);
    m_codedQP = static_cast<int8_t>(qp);
  }
  int getDepthIntraSegmentDC(int segment) const { return m_depthIntraSegmentDC[segment & 1]; }
  void setDepthIntraSegmentDC(int segment, int dc) { m_depthIntraSegmentDC[segment & 1] = static_cast<int16_t>(dc); }

  // Working state of the merge derivation.
  bool getSpatialAvailable(int cand) const { return m_spatialAvailable[checkedSpatial(cand)]; }
  void setSpatialAvailable(int cand, bool b) { m_spatialAvailable[checkedSpatial(cand)] = b; }
  void clearSpatialAvailable() {
    for (bool& b : m_spatialAvailable) b = false;
  }
  TComMergeCand* getMergeSlots() { return m_mergeSlots; }
  int getMergeCursor() const { return m_mergeCursor; }
  void setMergeCursor(int c) { m_mergeCursor = c; }
  DvInfo& getCurrentPuDvInfo() { return m_currentPuDvInfo; }

  // ---- per-partition values (index relative to the CU) ----
  uint8_t getWidth(uint32_t idx) const { return m_puhWidth[idx]; }
  uint8_t getHeight(uint32_t idx) const { return m_puhHeight[idx]; }
  uint8_t getDepth(uint32_t idx) const { return m_puhDepth[idx]; }
  bool isSkipped(uint32_t idx) const { return m_skipFlag[idx]; }
  bool getSkipFlag(uint32_t idx) const { return m_skipFlag[idx]; }
  bool getDISFlag(uint32_t idx) const { return x3dValue(&Tool3dValues::diSkip, idx, false); }
  int getDISType(uint32_t idx) const { return x3dValue(&Tool3dValues::diSkipMode, idx, int16_t(0)); }
  PartSize getPartitionSize(uint32_t idx) const { return static_cast<PartSize>(m_pePartSize[idx]); }
  PredMode getPredictionMode(uint32_t idx) const { return static_cast<PredMode>(m_pePredMode[idx]); }
  bool isIntra(uint32_t idx) const { return m_pePredMode[idx] == MODE_INTRA; }
  bool isInter(uint32_t idx) const { return m_pePredMode[idx] == MODE_INTER; }
  bool getCUTransquantBypass(uint32_t idx) const { return m_CUTransquantBypass[idx]; }
  int getQP(uint32_t idx) const { return m_phQP[idx]; }
  uint8_t getTransformIdx(uint32_t idx) const { return m_puhTrIdx[idx]; }
  uint8_t getTransformSkip(uint32_t idx, TextType t) const { return m_puhTransformSkip[compIdx(t)][idx]; }
  uint8_t getCbf(uint32_t idx, TextType t) const { return m_puhCbf[compIdx(t)][idx]; }
  uint8_t getCbf(uint32_t idx, TextType t, uint32_t trDepth) const {
    return (m_puhCbf[compIdx(t)][idx] >> trDepth) & 1;
  }
  bool getMergeFlag(uint32_t idx) const { return m_pbMergeFlag[idx]; }
  uint8_t getMergeIndex(uint32_t idx) const { return m_puhMergeIndex[idx]; }
  uint8_t getLumaIntraDir(uint32_t idx) const { return m_puhLumaIntraDir[idx]; }
  uint8_t getChromaIntraDir(uint32_t idx) const { return m_puhChromaIntraDir[idx]; }
  uint8_t getInterDir(uint32_t idx) const { return m_puhInterDir[idx]; }
  int getMVPIdx(RefPicList l, uint32_t idx) const { return m_apiMVPIdx[l & 1][idx]; }
  int getMVPNum(RefPicList l, uint32_t idx) const { return m_apiMVPNum[l & 1][idx]; }
  bool getIPCMFlag(uint32_t idx) const { return m_pbIPCMFlag[idx]; }
  int getVSPFlag(uint32_t idx) const { return x3dValue(&Tool3dValues::vsp, idx, int8_t(0)); }
  bool getSPIVMPFlag(uint32_t idx) const { return x3dValue(&Tool3dValues::subPu, idx, false); }
  uint8_t getARPW(uint32_t idx) const { return x3dValue(&Tool3dValues::arpw, idx, uint8_t(0)); }
  bool getICFlag(uint32_t idx) const { return x3dValue(&Tool3dValues::ic, idx, false); }
  int getDimDeltaDC(int dimType, int segment, uint32_t idx) const {
    const Tool3dValues* t = x3d();
    return t != nullptr ? t->dimDeltaDC[dimType & 1][segment & 1].data()[m_3dOffset + idx] : 0;
  }
  void setDimDeltaDC(int dimType, int segment, uint32_t idx, int dc) {
    if (dc == 0 && x3d() == nullptr) return;
    x3dWritable().dimDeltaDC[dimType & 1][segment & 1].data()[m_3dOffset + idx] = static_cast<int16_t>(dc);
  }
  int getDmmWedgeTabIdx(int dimType, uint32_t idx) const {
    const Tool3dValues* t = x3d();
    return t != nullptr ? t->wedge[dimType & 1].data()[m_3dOffset + idx] : 0;
  }
  bool getSDCFlag(uint32_t idx) const { return x3dValue(&Tool3dValues::sdc, idx, false); }
  int getSDCSegmentDCOffset(int segment, uint32_t idx) const {
    const Tool3dValues* t = x3d();
    return t != nullptr ? t->segmentDC[segment & 1].data()[m_3dOffset + idx] : 0;
  }
  void setSDCSegmentDCOffset(int segment, uint32_t idx, int dc) {
    if (dc == 0 && x3d() == nullptr) return;
    x3dWritable().segmentDC[segment & 1].data()[m_3dOffset + idx] = static_cast<int16_t>(dc);
  }
  bool getDBBPFlag(uint32_t idx) const { return x3dValue(&Tool3dValues::dbbp, idx, false); }
  DvInfo getDvInfo(uint32_t idx) const { return x3dValue(&Tool3dValues::dvInfo, idx, DvInfo()); }
  // Start addresses of the partition's slice and slice segment. Slices start at CTU
  // boundaries, so every partition of a CTU has the same ones: one value per store.
  int getSliceStartCU(uint32_t) const { return m_sliceStart; }
  int getSliceSegmentStartCU(uint32_t) const { return m_sliceSegmentStart; }
  TComMvField getMvField(RefPicList l, uint32_t idx) const { return m_acMotionInfo[l & 1].getMvField(idx); }

  // Whole arrays (as stored for this CU).
  uint8_t* getWidthArray() { return m_puhWidth; }
  uint8_t* getHeightArray() { return m_puhHeight; }
  uint8_t* getDepthArray() { return m_puhDepth; }
  int8_t* getPartSizeArray() { return m_pePartSize; }
  int8_t* getPredModeArray() { return m_pePredMode; }
  int8_t* getQPArray() { return m_phQP; }
  uint8_t* getCbfArray(TextType t) { return m_puhCbf[compIdx(t)]; }
  uint8_t* getLumaIntraDirArray() { return m_puhLumaIntraDir; }
  uint8_t* getInterDirArray() { return m_puhInterDir; }
  bool* getSkipFlagArray() { return m_skipFlag; }
  bool* getIPCMFlagArray() { return m_pbIPCMFlag; }
  bool* getCUTransquantBypassArray() { return m_CUTransquantBypass; }
  // The arrays of the 3D tool values are allocated for this CTU store when asked for.
  bool* getDISFlagArray() { return x3dWritable().diSkip.data() + m_3dOffset; }
  int16_t* getDISTypeArray() { return x3dWritable().diSkipMode.data() + m_3dOffset; }
  uint8_t* getTransformIdxArray() { return m_puhTrIdx; }
  uint8_t* getTransformSkipArray(TextType t) { return m_puhTransformSkip[compIdx(t)]; }
  bool* getMergeFlagArray() { return m_pbMergeFlag; }
  uint8_t* getMergeIndexArray() { return m_puhMergeIndex; }
  uint8_t* getChromaIntraDirArray() { return m_puhChromaIntraDir; }
  int8_t* getMVPIdxArray(RefPicList l) { return m_apiMVPIdx[l & 1]; }
  int8_t* getMVPNumArray(RefPicList l) { return m_apiMVPNum[l & 1]; }
  int8_t* getVSPFlagArray() { return x3dWritable().vsp.data() + m_3dOffset; }
  bool* getSPIVMPFlagArray() { return x3dWritable().subPu.data() + m_3dOffset; }
  uint8_t* getARPWArray() { return x3dWritable().arpw.data() + m_3dOffset; }
  bool* getICFlagArray() { return x3dWritable().ic.data() + m_3dOffset; }
  int16_t* getDimDeltaDCArray(int dimType, int segment) {
    return x3dWritable().dimDeltaDC[dimType & 1][segment & 1].data() + m_3dOffset;
  }
  int* getDmmWedgeTabIdxArray(int dimType) { return x3dWritable().wedge[dimType & 1].data() + m_3dOffset; }
  bool* getSDCFlagArray() { return x3dWritable().sdc.data() + m_3dOffset; }
  int16_t* getSDCSegmentDCOffsetArray(int segment) { return x3dWritable().segmentDC[segment & 1].data() + m_3dOffset; }
  bool* getDBBPFlagArray() { return x3dWritable().dbbp.data() + m_3dOffset; }
  DvInfo* getDvInfoArray() { return x3dWritable().dvInfo.data() + m_3dOffset; }
  // The values of the 3D coding tools are held (for layers whose parameter sets enable
  // those tools, or once a value other than the reset value was written).
  bool hasTool3dValues() const { return x3d() != nullptr; }

  // Coefficient and PCM buffers of the CU (z-scan order of minimum units).
  TCoeff* getCoeffY() { return m_pcTrCoeff[0]; }
  TCoeff* getCoeffCb() { return m_pcTrCoeff[1]; }
  TCoeff* getCoeffCr() { return m_pcTrCoeff[2]; }
  TCoeff* getCoeff(TextType t) { return m_pcTrCoeff[compIdx(t)]; }
  Pel* getPCMSampleY() { return m_pcIPCMSample[0]; }
  Pel* getPCMSampleCb() { return m_pcIPCMSample[1]; }
  Pel* getPCMSampleCr() { return m_pcIPCMSample[2]; }
  Pel* getPCMSample(TextType t) { return m_pcIPCMSample[compIdx(t)]; }

  // ---- setters over a sub-CU: the getNumPartInCtu() >> (2 x depth) partitions from
  // absPartIdx (relative to this CU) ----
  void setDepthSubParts(uint32_t depth, uint32_t absPartIdx);
  void setSizeSubParts(uint32_t width, uint32_t height, uint32_t absPartIdx, uint32_t depth);
  void setPartSizeSubParts(PartSize size, uint32_t absPartIdx, uint32_t depth);
  void setPredModeSubParts(PredMode mode, uint32_t absPartIdx, uint32_t depth);
  void setCUTransquantBypassSubParts(bool flag, uint32_t absPartIdx, uint32_t depth);
  void setSkipFlagSubParts(bool skip, uint32_t absPartIdx, uint32_t depth);
  void setDISFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t depth);
  void setQPSubParts(int qp, uint32_t absPartIdx, uint32_t depth);
  void setLumaIntraDirSubParts(uint32_t dir, uint32_t absPartIdx, uint32_t depth);
  void setChromIntraDirSubParts(uint32_t dir, uint32_t absPartIdx, uint32_t depth);
  void setTrIdxSubParts(uint32_t trIdx, uint32_t absPartIdx, uint32_t depth);
  void setTransformSkipSubParts(uint32_t useY, uint32_t useU, uint32_t useV, uint32_t absPartIdx, uint32_t depth);
  void setTransformSkipSubParts(uint32_t use, TextType t, uint32_t absPartIdx, uint32_t depth);
  void setCbfSubParts(uint32_t cbfY, uint32_t cbfU, uint32_t cbfV, uint32_t absPartIdx, uint32_t depth);
  void setCbfSubParts(uint32_t cbf, TextType t, uint32_t absPartIdx, uint32_t depth);
  void setIPCMFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t depth);
  void setARPWSubParts(uint32_t w, uint32_t absPartIdx, uint32_t depth);
  void setICFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t depth);
  void setSDCFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t depth);
  void setDmmWedgeTabIdxSubParts(int tabIdx, int dimType, uint32_t absPartIdx, uint32_t depth);
  void setDvInfoSubParts(const DvInfo& dvInfo, uint32_t absPartIdx, uint32_t depth);

  // ---- setters over one prediction unit (absPartIdx: the PU's first partition) ----
  void setMergeFlagSubParts(bool merge, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setMergeIndexSubParts(uint32_t mergeIdx, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setInterDirSubParts(uint32_t dir, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setMVPIdxSubParts(int mvpIdx, RefPicList l, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setMVPNumSubParts(int mvpNum, RefPicList l, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setVSPFlagSubParts(int vspFlag, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setSPIVMPFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setDBBPFlagSubParts(bool flag, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setDISTypeSubParts(int mode, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setCbfPartRange(uint32_t cbf, TextType t, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setDvInfoByShape(const DvInfo& dvInfo, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  // Motion of one list over one PU, with the same geometry as the setters above.
  void setAllMvField(RefPicList l, const TComMvField& mvField, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setAllMv(RefPicList l, const TComMv& mv, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setAllMvd(RefPicList l, const TComMv& mvd, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  void setAllRefIdx(RefPicList l, int refIdx, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);

  // ---- prediction-unit geometry ----
  // Prediction units of the CU's shape (1, 2 or 4).
  uint32_t countPartitions(uint32_t absPartIdx = 0) const;
  // PU puIdx: partition offset and size (for the sub-CU at absPartIdx when isSubCu).
  void partOffsetAndSize(uint32_t puIdx, uint32_t& partOffset, int& width, int& height, uint32_t absPartIdx = 0,
                         bool isSubCu = false) const;
  // Luma position and size of PU puIdx of the CU's first partition's shape.
  void getPuPosAndSize(uint32_t puIdx, int& x, int& y, int& width, int& height) const;
  // The partition's motion of one list; zero vector and reference index -1 for a null cu.
  static void readMvField(const TComDataCU* cu, uint32_t partIdx, RefPicList l, TComMvField& mvField);

  // ---- neighbour access (indices are z-scan indices inside the CTU) ----
  // Each lookup returns the CU holding the neighbour and its index there: this CU
  // (index relative to it), the current CTU's store, or a neighbouring CTU's store
  // (absolute index); null when unavailable.
  const TComDataCU* findLeftPu(uint32_t& partIdx, uint32_t curPartIdx, bool enforceSliceRestriction = true,
                               bool enforceTileRestriction = true) const;
  const TComDataCU* findAbovePu(uint32_t& partIdx, uint32_t curPartIdx, bool enforceSliceRestriction = true,
                                bool stopAtCtuBoundary = false, bool enforceTileRestriction = true) const;
  const TComDataCU* findAboveLeftPu(uint32_t& partIdx, uint32_t curPartIdx) const;
  const TComDataCU* findAboveRightPu(uint32_t& partIdx, uint32_t partIdxRT) const;
  const TComDataCU* findBelowLeftPu(uint32_t& partIdx, uint32_t partIdxLB) const;
  const TComDataCU* findBelowLeftPuWithOffset(uint32_t& partIdx, uint32_t partIdxLB, uint32_t offset) const;
  const TComDataCU* findAboveRightPuWithOffset(uint32_t& partIdx, uint32_t partIdxRT, uint32_t offset) const;

  // ---- QP prediction (indices relative to this CU) ----
  int predictQp(uint32_t absPartIdx) const;
  int getLastCodedQp(uint32_t absPartIdx) const;
  int getLastValidPartIdx(int absPartIdx) const;
  void setQpInCurrentSegment(int qp, uint32_t absPartIdx, uint32_t depth);
  void setQpWhereNoCbf(int qp, uint32_t absPartIdx, uint32_t depth, bool& found);
  bool isBypassCoded(uint32_t partIdx) const;

  // ---- intra modes and parser contexts (indices relative to this CU) ----
  int deriveMostProbableModes(uint32_t partIdx, int modes[3]) const;
  int deriveChromaCandidates(uint32_t partIdx, int modes[5]) const;
  uint32_t splitFlagContext(uint32_t partIdx, uint32_t depth) const;
  uint32_t skipFlagContext(uint32_t partIdx) const;
  uint32_t arpWeightContext(uint32_t partIdx) const;
  uint32_t minTuLog2Size(uint32_t partIdx) const;
  bool isIcFlagCoded(uint32_t partIdx) const;
  bool isIcApplied(uint32_t partIdx) const;
  bool neighbourDepthSample(Pel& sample, int direction) const;
  uint32_t coefScanIndex(uint32_t partIdx, uint32_t width, bool isLuma, bool isIntra) const;

  static bool isDimMode(int mode) { return mode == DIM_OFFSET || mode == DIM_OFFSET + 1; }
  static int getDimType(int mode) { return isDimMode(mode) ? mode - DIM_OFFSET : -1; }
  // A depth intra mode counts as DC where a regular intra direction is needed.
  static int regularIntraMode(int mode) { return isDimMode(mode) ? DC_IDX : mode; }

  // ---- motion compression of a finished picture ----
  // Thins the motion of both lists and the prediction-mode array to blocks of
  // (4 / scale) x 4 luma samples (scale 2: 8x8, scale 1: 16x16).
  void compressMotion(int scale);

  // ---- merge and AMVP candidates (TComDataCUCandidates.cpp); partition indices are
  // relative to this CU unless said otherwise ----
  // The H.265 merge candidate list of the PU whose first partition is puPartIdx: spatial,
  // temporal, combined bi-predictive and zero candidates, MaxNumMergeCand entries in
  // mvFields (2 per candidate) and interDirs. With mrgCandIdx >= 0 the derivation may
  // stop once that entry is known.
  void buildBaseMergeList(uint32_t puPartIdx, uint32_t puIdx, TComMvField* mvFields, uint8_t* interDirs,
                          uint32_t& numCands, int mrgCandIdx = -1);
  // The 3D-HEVC list of depth layers and of texture layers of views other than 0: the
  // eleven slots (texture-inherited, inter-view, spatial, view synthesis, shifted) from
  // the base list just built (numCands entries), then the final list over the same
  // arrays. Both return at once for base-layer texture. The slots derived by the 3D
  // tools are only reached when the slice enables those tools.
  void collect3dMergeSlots(uint32_t puPartIdx, uint32_t puIdx, TComMvField* mvFields, uint8_t* interDirs,
                           TComMvField* subPuMvFields, uint8_t* subPuInterDirs, uint32_t& numCands,
                           int mrgCandIdx = -1);
  void assembleMergeList3d(TComMvField* mvFields, uint8_t* interDirs, int* vspFlags, bool* subPuFlags,
                           uint32_t& numCands);
  bool isBaseLayerTexture() const;

  // ---- 3D merge candidates (TComDataCUMerge3d.cpp) ----
  // Sub-PU grid of a PU of the slice's sub-PU size (texture inheritance in depth slices,
  // inter-view otherwise): one sub-PU of the whole PU unless both sizes are multiples.
  void getSubPuParams(int puWidth, int puHeight, int& count, int& countPerRow, int& subWidth, int& subHeight) const;
  // Partition index (relative to this CU) of the top-left unit of sub-PU k.
  void getSubPuPartIdx(uint32_t puPartIdx, int subWidth, int subHeight, int k, int countPerRow,
                       uint32_t& partIdx) const;
  // Partition index (relative to this CU) of the unit at luma offset (dx, dy) from the
  // top-left sample of partition partIdx.
  uint32_t getPartIdxAtOffset(uint32_t partIdx, int dx, int dy) const;
  // Texture merge candidate of a depth PU: the default motion from the texture picture of
  // the view at the PU's (or central sub-PU's) centre, and the motion of every sub-PU
  // (subPuMvFields: 2 per sub-PU, raster order). False when there is none.
  bool deriveTextureMergeCand(uint32_t puIdx, TComMvField mvFields[2], uint8_t& interDir, TComMvField* subPuMvFields,
                              uint8_t* subPuInterDirs) const;
  // Inter-view candidates of PU puIdx from the disparity dvInfo: [0] motion (with sub-PU
  // motion for texture without depth-based block partitioning), [1] disparity, [2]
  // shifted motion, [3] shifted disparity; refIdx and vectors [2 x candidate + list],
  // interDirs 0 where a candidate does not exist. No motion candidates when icFlag is set;
  // depth PUs get the motion candidate only.
  void deriveInterViewMergeCands(uint32_t puIdx, int refIdx[8], TComMv vectors[8], const DvInfo& dvInfo,
                                 int interDirs[4], bool isDepth, TComMvField* subPuMvFields, uint8_t* subPuInterDirs,
                                 bool icFlag) const;
  // Fills the view synthesis slot; count is the running position in the final list.
  // True when the candidate just added sits at mrgCandIdx.
  bool addVspMergeCand(int mrgCandIdx, const DvInfo& dvInfo, int& count);
  // Fills the shifted slot from the shifted motion candidate, else the shifted disparity.
  bool addShiftedMergeCand(int mrgCandIdx, int& count, const int interDirs[4], const TComMv vectors[8],
                           const int refIdx[8]);
  // Disparity motion of a view synthesis PU for one list: per 8x4 or 4x8 sub-block the
  // disparity of the largest corner depth sample of its block in the depth picture of the
  // disparity's view, written into this CU's motion store; vspFlag 5 (8x4) or 1 (4x8).
  void deriveVspSubBlockMotion(uint32_t partIdx, int puWidth, int puHeight, RefPicList refList, int refIdx,
                               int& vspFlag);
  // Motion of one sub-PU: both lists and the inter direction over a w x h rectangle.
  void setSubPuMotion(uint32_t partIdx, int width, int height, const TComMvField fields[2], uint8_t interDir);
  // Equal inter direction and, for every list used, equal vector and reference index.
  bool hasEqualMotion(uint32_t partIdx, const TComDataCU* other, uint32_t otherPartIdx) const;
  // A bi-predicted merge candidate of PU puIdx becomes list-0 prediction.
  bool isBiPredRestricted(uint32_t puIdx) const;
  // The two motion vector predictors of PU puIdx for list refList and reference refIdx.
  void buildMvpList(uint32_t puIdx, RefPicList refList, int refIdx, TComMvpCandList* list) const;
  // Collocated vector of partition colPartIdx (absolute) of CTU colCtuAddr in the
  // collocated picture, scaled for the target refIdx of list refList.
  bool xGetCollocatedMv(RefPicList refList, uint32_t colCtuAddr, uint32_t colPartIdx, TComMv& mv, int& refIdx,
                        bool allowAltRefIdx) const;
  // Temporal candidate of the PU at puPartIdx (w x h): bottom-right, then centre.
  bool xGetTemporalMv(uint32_t puPartIdx, int width, int height, RefPicList refList, TComMv& mv, int& refIdx,
                      bool allowAltRefIdx) const;
  // Neighbour in direction 0 left, 1 above, 2 above-right, 3 below-left, 4 above-left of
  // partition partIdx (absolute in the CTU); adds its vector when it refers to the target.
  bool xAddMvpCandUnscaled(TComMvpCandList* list, RefPicList refList, int refIdx, uint32_t partIdx,
                           int direction) const;
  bool xAddMvpCandScaled(TComMvpCandList* list, RefPicList refList, int refIdx, uint32_t partIdx, int direction) const;
  // Distance factor of H.265 8.5.3.2.8 for (cur - curRef) over (col - colRef); 4096 for
  // an unscaled vector, also when the collocated distance is 0.
  static int xPocScaleFactor(int curPoc, int curRefPoc, int colPoc, int colRefPoc);
  // Clips a vector so that a block of this CU stays inside the picture plus its margin.
  void clipMv(TComMv& mv) const;

  // ---- disparity derivation (TComDataCUDisparity.cpp) ----
  // Neighbouring-block disparity of a texture CU presented as one 2Nx2N prediction unit:
  // the temporal candidate pictures, spatial A1 and B1, the implicit disparities of
  // skipped neighbours, then the default reference view; with the slice's depth
  // refinement and refineRequested, the horizontal component is refined from the
  // reference view's depth. Returns dvInfo.bDV.
  bool deriveNeighbourDisparity(DvInfo& dvInfo, bool refineRequested) const;
  // Disparity of a depth CU: the default reference view at the middle depth value; false
  // (dvInfo unchanged) without a default reference view.
  bool deriveDefaultDisparity(DvInfo& dvInfo) const;
  // table[maximum of the four corner samples of the w x h block at (x, y) displaced by dv
  // (quarter samples), corners clipped to the planes].
  static int xDepthToDisparity(const TComPicYuv* depthPlanes, const TComMv& dv, int x, int y, int w, int h,
                               const int* table);
  // Replaces the horizontal component of mv by the disparity of the CU's block in the
  // depth picture of view.
  void refineDisparityFromDepth(int view, const TComPic* depthPic, TComMv& mv) const;
  // The width x height block of the depth picture of the CU's disparity view at the CU
  // position displaced by the disparity, kept inside the picture; null for depth CUs or
  // without that depth picture.
  const Pel* fetchVirtualDepthBlock(int width, int height, int& stride) const;

private:
  struct CtuStorage;
  // Per-partition values of the 3D coding tools (owned by a CTU store, allocated on
  // demand); views reach them through the store they alias.
  struct Tool3dValues {
    TComAlignedArray<bool> diSkip, subPu, ic, sdc, dbbp;
    TComAlignedArray<int16_t> diSkipMode, dimDeltaDC[NUM_DIM_TYPES][2], segmentDC[2];
    TComAlignedArray<int8_t> vsp;
    TComAlignedArray<uint8_t> arpw;
    TComAlignedArray<int> wedge[NUM_DIM_TYPES];
    TComAlignedArray<DvInfo> dvInfo;
  };
  const Tool3dValues* x3d() const { return m_3dOwner != nullptr ? m_3dOwner->m_3d.get() : nullptr; }
  // The values of the store this CU belongs to, allocated (reset values) if needed.
  Tool3dValues& x3dWritable();
  template <typename T>
  T x3dValue(TComAlignedArray<T> Tool3dValues::*array, uint32_t idx, T resetValue) const {
    const Tool3dValues* t = x3d();
    return t != nullptr ? (t->*array).data()[m_3dOffset + idx] : resetValue;
  }
  // Sets the reset values of partitions from..numPartitions-1 of the 3D tool values (when held).
  void xReset3dValues(uint32_t from);
  // Sub-CU or prediction-unit fill of a 3D tool array; nothing to write while the values
  // are not held and the value is the reset value (the geometry is checked all the same).
  template <typename T, typename V>
  void xSet3dSubParts(TComAlignedArray<T> Tool3dValues::*array, V value, bool isReset, uint32_t absPartIdx,
                      uint32_t depth);
  template <typename T, typename V>
  void xFill3dByShape(TComAlignedArray<T> Tool3dValues::*array, V value, bool isReset, uint32_t absPartIdx,
                      uint32_t puIdx, uint32_t depth);

  static uint32_t compIdx(TextType t) { return t == TEXT_LUMA ? 0 : (t == TEXT_CHROMA_V ? 2 : 1); }
  static int checkedSpatial(int cand) {
    ALWAYS_ASSERT(cand >= 0 && cand < NUM_SPATIAL_MERGE_CANDS);
    return cand;
  }
  static void checkQp(int qp) {
    ALWAYS_ASSERT_MSG(qp >= MIN_QP_VALUE && qp <= MAX_QP_VALUE, "QP %d outside %d..%d", qp, MIN_QP_VALUE, MAX_QP_VALUE);
  }
  // Number of partitions of a sub-CU at depth, checked against this CU.
  uint32_t subPartCount(uint32_t absPartIdx, uint32_t depth) const;
  template <typename T, typename V>
  void xSetSubParts(T* arr, V value, uint32_t absPartIdx, uint32_t depth);
  template <typename T, typename V>
  void xFillByShape(T* arr, V value, uint32_t absPartIdx, uint32_t puIdx, uint32_t depth);
  uint32_t quadrantSize(uint32_t depth) const { return (getNumPartInCtu() >> (2 * depth)) / 4; }

  // Neighbour helpers.
  const TComDataCU* currentCtu() const;
  bool isAvailableInOtherCtu(const TComDataCU* ctu, uint32_t partIdxInCtu, uint32_t curPartIdx) const;
  uint32_t picWidth() const;
  uint32_t picHeight() const;
  // Raster index of a z-scan index and back, inside the CTU.
  static uint32_t toRaster(uint32_t z);
  static uint32_t toZ(uint32_t r);
  bool sameRowOrCol(uint32_t r1, uint32_t r2) const {
    return ((r1 ^ r2) % m_unitsPerRow) == 0 || (r1 ^ r2) < m_unitsPerRow;
  }
  void xResetPartitions(uint32_t from);
  // Clears every array to the state create left it in.
  void xClearStore();
  // Copies the spatial candidates of the base list into their slots; returns A1's VSP
  // flag (0 unless IC, ARP and DBBP are all off).
  int xFillSpatialSlots(uint32_t puPartIdx, int puHeight, bool plainTools, const TComMvField* mvFields,
                        const uint8_t* interDirs);

  TComPic* m_pcPic = nullptr;
  TComSlice* m_pcSlice = nullptr;
  uint32_t m_ctuRsAddr = 0;
  // The CTU's first partition in the slice-data order of the picture (what getSCUAddr adds
  // the z-scan index to), set with the CTU address.
  uint32_t m_ctuScuAddr = 0;
  uint32_t m_absZIdxInCtu = 0;
  uint32_t m_uiCUPelX = 0;
  uint32_t m_uiCUPelY = 0;
  uint32_t m_uiNumPartition = 0;
  uint32_t m_unitSize = 0;
  uint32_t m_numPartInCtu = 0;    // partitions per CTU of the picture
  uint32_t m_unitsPerRow = 1;     // minimum units per CTU row
  uint32_t m_unitsPerColumn = 1;  // minimum units per CTU column
  uint32_t m_ctuPelX = 0;         // luma position of the CTU
  uint32_t m_ctuPelY = 0;
  TComMotionInfo m_acMotionInfo[2];
  TComDataCU* m_pCtuAboveLeft = nullptr;
  TComDataCU* m_pCtuAboveRight = nullptr;
  TComDataCU* m_pCtuAbove = nullptr;
  TComDataCU* m_pCtuLeft = nullptr;
  bool m_isSubCuView = false;
  bool m_resetPending = false;  // resetStore ran; the arrays still hold an earlier picture's data
  bool m_spatialAvailable[NUM_SPATIAL_MERGE_CANDS] = {};
  TComMergeCand m_mergeSlots[MRG_MAX_NUM_CANDS_MEM];
  int m_mergeCursor = 0;
  DvInfo m_currentPuDvInfo;
  int8_t m_codedQP = 0;
  int16_t m_depthIntraSegmentDC[2] = {};

  // Per-partition arrays (owned by m_storage in a CTU store).
  uint8_t* m_puhWidth = nullptr;
  uint8_t* m_puhHeight = nullptr;
  uint8_t* m_puhDepth = nullptr;
  bool* m_skipFlag = nullptr;
  int8_t* m_pePartSize = nullptr;
  int8_t* m_pePredMode = nullptr;
  bool* m_CUTransquantBypass = nullptr;
  int8_t* m_phQP = nullptr;
  uint8_t* m_puhTrIdx = nullptr;
  uint8_t* m_puhTransformSkip[3] = {};
  uint8_t* m_puhCbf[3] = {};
  bool* m_pbMergeFlag = nullptr;
  uint8_t* m_puhMergeIndex = nullptr;
  uint8_t* m_puhLumaIntraDir = nullptr;
  uint8_t* m_puhChromaIntraDir = nullptr;
  uint8_t* m_puhInterDir = nullptr;
  int8_t* m_apiMVPIdx[2] = {};
  int8_t* m_apiMVPNum[2] = {};
  bool* m_pbIPCMFlag = nullptr;
  int m_sliceStart = 0;  // of every partition (see getSliceStartCU)
  int m_sliceSegmentStart = 0;
  TCoeff* m_pcTrCoeff[3] = {};
  Pel* m_pcIPCMSample[3] = {};

  std::unique_ptr<CtuStorage> m_storage;
  std::unique_ptr<Tool3dValues> m_3d;  // CTU stores only
  TComDataCU* m_3dOwner = nullptr;     // the CTU store whose 3D tool values this CU uses
  uint32_t m_3dOffset = 0;             // partition 0 of this CU in them
};
