#include "MergeSlotModel.h"

namespace {

bool noCandidateAt(const PictureModel& pic, int x, int y) {
  const UnitState* u = pic.at(x, y);
  return u == nullptr || u->intra;
}

std::vector<std::string> texturePrefix(const SliceFacts& f, int icFlag, int arpWeight) {
  std::vector<std::string> list;
  if (!f.ivMc || !f.defaultRefView) return list;
  if (icFlag != 1) {
    if (f.ivRefContent == Content::Mixed) return list;
    if (f.ivRefContent == Content::AllInter) list.push_back("IvMC");
  }
  if (f.vsp && f.vspDepthPresent && icFlag != 1 && arpWeight == 0) list.push_back("VSP");
  list.push_back("IvDC");
  // The shifted IvMC needs IC off and an inter block at the shifted position; when it
  // exists it may equal IvMC, so only its absence makes the slot certain.
  if (icFlag == 1 || f.ivRefContent == Content::AllIntra) list.push_back("IvDC-shifted");
  return list;
}

std::vector<std::string> depthPrefix(const SliceFacts& f) {
  std::vector<std::string> list;
  if (f.mpi) {
    if (f.texture == nullptr || f.textureContent == Content::Mixed) return list;
    if (f.textureContent == Content::AllInter) list.push_back("MPI");
  }
  if (f.ivMc && f.defaultRefView) {
    if (f.ivRefContent == Content::Mixed) return list;
    // IvMC is pruned when it equals MPI, which the writer cannot tell.
    if (f.ivRefContent == Content::AllInter) {
      if (!list.empty()) return list;
      list.push_back("IvMC");
    }
  }
  return list;
}

}  // namespace

bool MergeSlotModel::noSpatialCandidate(const PictureModel& pic, int x, int y, int w, int h) {
  return noCandidateAt(pic, x - 1, y + h - 1) && noCandidateAt(pic, x + w - 1, y - 1) &&
         noCandidateAt(pic, x + w, y - 1) && noCandidateAt(pic, x - 1, y + h) && noCandidateAt(pic, x - 1, y - 1);
}

std::vector<std::string> MergeSlotModel::knownPrefix(const SliceFacts& facts, int icFlag, int arpWeight) {
  if (!facts.uses3dMergeList() || facts.type == SLICE_I) return {};
  return facts.depth ? depthPrefix(facts) : texturePrefix(facts, icFlag, arpWeight);
}
