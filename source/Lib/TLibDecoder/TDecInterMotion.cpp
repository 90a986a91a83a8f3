/*
 * Turns the parsed merge or AMVP syntax of an inter CU into motion stored in that CU. For a merged
 * PU a candidate is copied from a freshly built or shared list, then refined by view-synthesis or
 * sub-PU motion where the candidate asks for it. Otherwise each active list gets its predictor
 * plus the decoded difference. The uniform motion of a PU is written first and the finer motion
 * over it, so these steps cannot be swapped.
 */
#include "TLibDecoder/TDecInterMotion.h"

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComSlice.h"

// Each sub-PU owns two consecutive fields, list 0 then list 1, and one direction: sub-PU 3 reads
// fields 6 and 7 and direction 3.
void TDecInterMotion::xSetSubPuMotion(TComDataCU* cu, uint32_t partIdx, int width, int height,
                                      const TComMvField* subPuFields, const uint8_t* subPuDirs) {
  int count = 1, perRow = 1, subW = width, subH = height;
  cu->getSubPuParams(width, height, count, perRow, subW, subH);
  for (int k = 0; k < count; k++) {
    uint32_t subPart = 0;
    cu->getSubPuPartIdx(partIdx, subW, subH, k, perRow, subPart);
    cu->setSubPuMotion(subPart, subW, subH, &subPuFields[2 * k], subPuDirs[k]);
  }
}

void TDecInterMotion::deriveCuMotion(TComDataCU* cu, TComPrediction* prediction) {
  const TComSlice* slice = cu->getSlice();
  const uint32_t depth = cu->getDepth(0);
  const PartSize shape = cu->getPartitionSize(0);
  const uint32_t numPu = cu->countPartitions();

  TComMvField mvFields[2 * MRG_MAX_NUM_CANDS];
  uint8_t interDirs[MRG_MAX_NUM_CANDS];
  uint32_t numCands = 0;
  // Sub-PU motion of the texture and inter-view merge candidates (the process runs on one
  // thread; the buffers are only written where the 3D tools derive such candidates).
  static TComMvField subPuFields[2 * MAX_NUM_PART_IDXS_IN_CTU];
  static uint8_t subPuDirs[MAX_NUM_PART_IDXS_IN_CTU];
  // Under a parallel merge level above 4, the PUs of an 8x8 CU share the candidates of
  // the CU taken as one SIZE_2Nx2N unit.
  const bool sharedList = slice->getPPS()->getLog2ParallelMergeLevelMinus2() != 0 && shape != SIZE_2Nx2N &&
                          cu->getWidth(0) <= 8 && !cu->getDBBPFlag(0);
  bool sharedBuilt = false;
  int vspFlags[MRG_MAX_NUM_CANDS] = {};
  bool subPuFlags[MRG_MAX_NUM_CANDS] = {};
  // Clears the flags before building, since the arrays outlive one PU and an old flag would
  // otherwise be applied to a new candidate.
  auto buildList = [&](uint32_t puPartIdx, uint32_t puIdx, int mergeIdx) {
    for (int i = 0; i < MRG_MAX_NUM_CANDS; i++) {
      vspFlags[i] = 0;
      subPuFlags[i] = false;
    }
    cu->clearSpatialAvailable();
    cu->buildBaseMergeList(puPartIdx, puIdx, mvFields, interDirs, numCands, mergeIdx);
    cu->collect3dMergeSlots(puPartIdx, puIdx, mvFields, interDirs, subPuFields, subPuDirs, numCands, mergeIdx);
    cu->assembleMergeList3d(mvFields, interDirs, vspFlags, subPuFlags, numCands);
  };

  for (uint32_t puIdx = 0; puIdx < numPu; puIdx++) {
    uint32_t partIdx = 0;
    int width = 0, height = 0;
    cu->partOffsetAndSize(puIdx, partIdx, width, height);

    if (cu->getMergeFlag(partIdx)) {
      const int mergeIdx = cu->getMergeIndex(partIdx);
      ALWAYS_ASSERT_MSG(mergeIdx < slice->getMaxNumMergeCand(), "merge_idx %d", mergeIdx);
      if (sharedList) {
        if (!sharedBuilt) {
          // The CU poses as one 2Nx2N unit only while the list is built. The real shape must be
          // back before motion is stored, because the setters below address PUs by index. The list
          // is built with -1 instead of a merge index, as each PU picks its own entry from it
          // later.
          cu->setPartSizeSubParts(SIZE_2Nx2N, 0, depth);
          buildList(0, 0, -1);
          cu->setPartSizeSubParts(shape, 0, depth);
          sharedBuilt = true;
        }
      } else {
        buildList(partIdx, puIdx, mergeIdx);
      }
      uint8_t dir = interDirs[mergeIdx];
      TComMvField f[2] = {mvFields[2 * mergeIdx], mvFields[2 * mergeIdx + 1]};
      // dir is a mask, 1 for list 0 and 2 for list 1. A restricted PU with 3 drops to 1, and its
      // list 1 field is reset so that no unused vector is stored.
      if (dir == 3 && cu->isBiPredRestricted(puIdx)) {
        dir = 1;
        f[1] = TComMvField();
      }
      // The second PU of a shared list keeps VSP flag 0.
      int vsp = sharedList && puIdx > 0 ? 0 : vspFlags[mergeIdx];
      const bool subPu = subPuFlags[mergeIdx];
      cu->setInterDirSubParts(dir, partIdx, puIdx, depth);
      cu->setAllMvField(REF_PIC_LIST_0, f[0], partIdx, puIdx, depth);
      cu->setAllMvField(REF_PIC_LIST_1, f[1], partIdx, puIdx, depth);
      if (vsp != 0 && !cu->getDBBPFlag(0)) {
        // View synthesis: disparity motion per sub-block for each list the PU uses.
        for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
          if (!(dir & (1 << l))) continue;
          cu->deriveVspSubBlockMotion(partIdx, width, height, static_cast<RefPicList>(l), f[l].getRefIdx(), vsp);
        }
      }
      cu->setVSPFlagSubParts(vsp, partIdx, puIdx, depth);
      cu->setSPIVMPFlagSubParts(subPu, partIdx, puIdx, depth);
      if (subPu) xSetSubPuMotion(cu, partIdx, width, height, subPuFields, subPuDirs);
      continue;
    }

    for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
      const RefPicList list = static_cast<RefPicList>(l);
      if (slice->getNumRefIdx(list) <= 0) continue;
      const int refIdx = cu->getMotionInfo(list)->getRefIdx(partIdx);
      TComMvpCandList* amvp = cu->getMotionInfo(list)->getAMVPInfo();
      // Runs even for a negative refIdx, so that the candidate count is stored for an unused list
      // too; only the vector is skipped.
      cu->buildMvpList(puIdx, list, refIdx, amvp);
      cu->setMVPNumSubParts(amvp->iN, list, partIdx, puIdx, depth);
      if (refIdx < 0) continue;
      TComMv pred;
      prediction->fetchAmvpPredictor(cu, puIdx, partIdx, list, pred);
      // The parsed difference is added to the predictor: (5, -3) with a difference of (2, 1) gives
      // (7, -2).
      cu->setAllMv(list, pred + cu->getMotionInfo(list)->getMvd(partIdx), partIdx, puIdx, depth);
    }
  }
}
