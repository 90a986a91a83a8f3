#include "TLibDecoder/TDecInterMotion.h"

#include "TLibCommon/TComDataCU.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPrediction.h"
#include "TLibCommon/TComSlice.h"

void TDecInterMotion::deriveCuMotion(TComDataCU* cu, TComPrediction* prediction) {
  const TComSlice* slice = cu->getSlice();
  const uint32_t depth = cu->getDepth(0);
  const PartSize shape = cu->getPartitionSize(0);
  const uint32_t numPu = cu->countPartitions();

  TComMvField mvFields[2 * MRG_MAX_NUM_CANDS];
  uint8_t interDirs[MRG_MAX_NUM_CANDS];
  uint32_t numCands = 0;
  // Under a parallel merge level above 4, the PUs of an 8x8 CU share the candidates of
  // the CU taken as one SIZE_2Nx2N unit.
  const bool sharedList = slice->getPPS()->getLog2ParallelMergeLevelMinus2() != 0 && shape != SIZE_2Nx2N &&
                          cu->getWidth(0) <= 8 && !cu->getDBBPFlag(0);
  bool sharedBuilt = false;
  int vspFlags[MRG_MAX_NUM_CANDS] = {};
  bool subPuFlags[MRG_MAX_NUM_CANDS] = {};
  auto buildList = [&](uint32_t puPartIdx, uint32_t puIdx, int mergeIdx) {
    for (int i = 0; i < MRG_MAX_NUM_CANDS; i++) {
      vspFlags[i] = 0;
      subPuFlags[i] = false;
    }
    cu->clearSpatialAvailable();
    cu->buildBaseMergeList(puPartIdx, puIdx, mvFields, interDirs, numCands, mergeIdx);
    cu->collect3dMergeSlots(puPartIdx, puIdx, mvFields, interDirs, nullptr, nullptr, numCands, mergeIdx);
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
          cu->setPartSizeSubParts(SIZE_2Nx2N, 0, depth);
          buildList(0, 0, -1);
          cu->setPartSizeSubParts(shape, 0, depth);
          sharedBuilt = true;
        }
      } else {
        buildList(partIdx, puIdx, mergeIdx);
      }
      uint8_t dir = interDirs[mergeIdx];
      TComMvField f0 = mvFields[2 * mergeIdx];
      TComMvField f1 = mvFields[2 * mergeIdx + 1];
      if (dir == 3 && cu->isBiPredRestricted(puIdx)) {
        dir = 1;
        f1 = TComMvField();
      }
      // The second PU of a shared list keeps VSP flag 0.
      const int vsp = sharedList && puIdx > 0 ? 0 : vspFlags[mergeIdx];
      ALWAYS_ASSERT_MSG(vsp == 0, "view synthesis prediction is not supported");
      ALWAYS_ASSERT_MSG(!subPuFlags[mergeIdx], "sub-PU merge candidates are not supported");
      cu->setVSPFlagSubParts(vsp, partIdx, puIdx, depth);
      cu->setSPIVMPFlagSubParts(false, partIdx, puIdx, depth);
      cu->setInterDirSubParts(dir, partIdx, puIdx, depth);
      cu->setAllMvField(REF_PIC_LIST_0, f0, partIdx, puIdx, depth);
      cu->setAllMvField(REF_PIC_LIST_1, f1, partIdx, puIdx, depth);
      continue;
    }

    for (int l = 0; l < NUM_REF_PIC_LIST_01; l++) {
      const RefPicList list = static_cast<RefPicList>(l);
      if (slice->getNumRefIdx(list) <= 0) continue;
      const int refIdx = cu->getMotionInfo(list)->getRefIdx(partIdx);
      TComMvpCandList* amvp = cu->getMotionInfo(list)->getAMVPInfo();
      cu->buildMvpList(puIdx, list, refIdx, amvp);
      cu->setMVPNumSubParts(amvp->iN, list, partIdx, puIdx, depth);
      if (refIdx < 0) continue;
      TComMv pred;
      prediction->fetchAmvpPredictor(cu, puIdx, partIdx, list, pred);
      cu->setAllMv(list, pred + cu->getMotionInfo(list)->getMvd(partIdx), partIdx, puIdx, depth);
    }
  }
}
