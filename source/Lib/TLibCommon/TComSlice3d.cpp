// TComSlice: the 3D-HEVC derivations of a slice (H.265 I.7.4.7.1, I.8.3): the 3D tool
// flags, the camera parameters and depth-to-disparity tables, the per-view picture
// table of the access unit, the default reference view and the set-up of advanced
// residual prediction.
#include <cstdlib>

#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"

namespace {

// x / 2^n rounded towards minus infinity (an arithmetic right shift, also for x < 0).
int64_t floorShift(int64_t x, int n) {
  // Integer division truncates towards zero, so a negative x is negated, rounded up and negated
  // back. For x = -5 and n = 2, d is 4 and -((5 + 3) / 4) gives -2, where plain division would
  // give -1.
  const int64_t d = int64_t(1) << n;
  return x >= 0 ? x / d : -((-x + d - 1) / d);
}

}  // namespace

// A tool flag is the SPS enable flag for texture or depth, combined with what the tool needs from
// the layer structure: a layer above the base, reference layers (R), or a particular picture
// component in a direct reference layer. The table set-up, the picture table and the residual
// prediction set-up below read these flags, so this has to run before them.
void TComSlice::deriveSlice3dToolFlags() {
  ALWAYS_ASSERT(m_sps != nullptr && m_vps != nullptr);
  const TComSPS* sps = m_sps;
  const TComVPS* vps = m_vps;
  // Selects the SPS entry: 0 for texture, 1 for depth.
  const int d = m_isDepth ? 1 : 0;
  const bool L = m_layerId > 0;
  const int numRefListLayers = vps->getNumRefListLayers(m_layerId);
  const bool R = numRefListLayers > 0;
  const int curIdx = vps->getLayerIdInVps(m_layerId);

  bool depthOfRefViewsAvailFlag = false;
  bool textOfCurViewAvailFlag = false;
  if (!m_isDepth) {
    // For texture the flag starts true and the first reference view without a matching depth layer
    // clears it. With no reference layers the loop does not run and the flag stays true, so tools
    // that also need a reference layer test R separately.
    depthOfRefViewsAvailFlag = true;
    for (int j = 0; j < numRefListLayers && depthOfRefViewsAvailFlag; j++) {
      const int refViewIdx = vps->getViewIndex(vps->getIdRefListLayer(m_layerId, j));
      bool found = false;
      for (int k = 0; k <= vps->getMaxLayersMinus1() && !found; k++) {
        const int nuhK = vps->getLayerIdInNuh(k);
        // A negative id means index k has no layer; it must be skipped before the id is passed to
        // the other VPS getters.
        if (nuhK < 0 || !vps->getDirectDependencyFlag(curIdx, k)) continue;
        // The match must be a depth layer of the same view as the reference layer, with dependency
        // id and auxiliary id both 0, and the current layer must depend on it directly.
        found = vps->getDepthId(nuhK) && vps->getViewIndex(nuhK) == refViewIdx && vps->getDependencyId(nuhK) == 0 &&
                vps->getAuxId(nuhK) == 0;
      }
      if (!found) depthOfRefViewsAvailFlag = false;
    }
  } else {
    for (int k = 0; k <= vps->getMaxLayersMinus1() && !textOfCurViewAvailFlag; k++) {
      const int nuhK = vps->getLayerIdInNuh(k);
      if (nuhK < 0 || !vps->getDirectDependencyFlag(curIdx, k)) continue;
      // For depth the search runs the other way: the flag starts false and one directly referenced
      // texture layer of the slice's own view sets it.
      textOfCurViewAvailFlag = !vps->getDepthId(nuhK) && vps->getViewIndex(nuhK) == m_viewIndex &&
                               vps->getDependencyId(nuhK) == 0 && vps->getAuxId(nuhK) == 0;
    }
  }

  // R is tested where prediction draws on inter-layer reference pictures. Motion vector scaling
  // and the SDC and intra skip flags need just a layer above the base.
  m_ivMvPredFlag = sps->getIvDiMcEnabledFlag(d) && L && R;
  m_ivMvScalingFlag = sps->getIvMvScalEnabledFlag(d) && L;
  m_ivResPredFlag = sps->getIvResPredEnabledFlag(d) && L && R;
  m_depthRefinementFlag = sps->getDepthRefEnabledFlag(d) && L && depthOfRefViewsAvailFlag;
  m_viewSynthesisPredFlag = sps->getVspMcEnabledFlag(d) && L && R && depthOfRefViewsAvailFlag;
  m_depthBasedBlkPartFlag = sps->getDbbpEnabledFlag(d) && L && depthOfRefViewsAvailFlag;
  m_mpiFlag = sps->getTexMcEnabledFlag(d) && L && textOfCurViewAvailFlag;
  m_intraContourFlag = sps->getIntraContourEnabledFlag(d) && L && textOfCurViewAvailFlag;
  m_intraSdcWedgeFlag = sps->getIntraDcOnlyWedgeEnabledFlag(d) && L;
  m_qtPredFlag = sps->getCqtCuPartPredEnabledFlag(d) && L && textOfCurViewAvailFlag;
  m_interSdcFlag = sps->getInterDcOnlyEnabledFlag(d) && L;
  m_depthIntraSkipFlag = sps->getSkipIntraEnabledFlag(d) && L;

  const int log2IvmcMinus3 = sps->getLog2IvmcSubPbSizeMinus3(d);
  const int log2TexmcMinus3 = sps->getLog2TexmcSubPbSizeMinus3(d);
  ALWAYS_ASSERT_MSG(log2IvmcMinus3 >= 0 && log2IvmcMinus3 <= 3, "log2_ivmc_sub_pb_size_minus3 = %d", log2IvmcMinus3);
  ALWAYS_ASSERT_MSG(log2TexmcMinus3 >= 0 && log2TexmcMinus3 <= 3, "log2_texmc_sub_pb_size_minus3 = %d",
                    log2TexmcMinus3);
  // The coded value 0 to 3 gives a size of 8, 16, 32 or 64 samples; for example 1 gives 1 << 4 =
  // 16. The base layer takes the maximum CU width instead, whatever the coded value.
  m_subPbSize = (m_layerId == 0) ? static_cast<int>(sps->getMaxCUWidth()) : 1 << (log2IvmcMinus3 + 3);
  m_mpiSubPbSize = 1 << (log2TexmcMinus3 + 3);
}

void TComSlice::setCodedCamPars(int j, int scale, int invScale, int offset, int invOffset) {
  const int k = checkedLayerIdx(j);
  m_codedScale[k] = scale;
  m_invCodedScale[k] = invScale;
  m_codedOffset[k] = offset;
  m_invCodedOffset[k] = invOffset;
}

// Takes over the camera parameters when the VPS says they are coded in the slice header, and
// otherwise changes nothing. It has to run before setDepthToDisparityLUTs, which reads the stored
// values in that case.
void TComSlice::setCamParsFromSliceHeader(const int (*codedScale)[MAX_NUM_LAYERS],
                                          const int (*codedOffset)[MAX_NUM_LAYERS]) {
  if (m_viewIndex <= 0 || m_vps == nullptr || !m_vps->getCpInSliceSegmentHeaderFlag(m_viewIndex)) return;
  ALWAYS_ASSERT(codedScale != nullptr && codedOffset != nullptr);
  const int v = checkedLayerIdx(m_viewIndex);
  for (int j = 0; j < v; j++) {
    // The first index is the source view and the second the target, so swapping them gives the
    // inverse pair. For view 2 and j = 0, [0][2] is the forward parameter and [2][0] the inverse.
    setCodedCamPars(j, codedScale[j][v], codedScale[v][j], codedOffset[j][v], codedOffset[v][j]);
  }
}

// Valid j are the views below the current one, once setDepthToDisparityLUTs has built the tables;
// before that the vector is empty and the check fails. The slice keeps ownership, and the pointer
// dies when the tables are freed or rebuilt.
const int* TComSlice::getDepthToDisparityB(int j) const {
  ALWAYS_ASSERT_MSG(j >= 0 && j < static_cast<int>(m_depthToDisparityB.size()),
                    "no depth-to-disparity table of view %d for view %d", j, m_viewIndex);
  return m_depthToDisparityB[j].get();
}

const int* TComSlice::getDepthToDisparityF(int j) const {
  ALWAYS_ASSERT_MSG(j >= 0 && j < static_cast<int>(m_depthToDisparityF.size()),
                    "no depth-to-disparity table of view %d for view %d", j, m_viewIndex);
  return m_depthToDisparityF[j].get();
}

void TComSlice::freeDepthToDisparityLUTs() {
  m_depthToDisparityB.clear();
  m_depthToDisparityF.clear();
  // Zero lies outside the accepted bit depths of 8 to 16, so the next set-up is certain to
  // allocate again.
  m_depthLutBitDepth = 0;
}

// Fills two tables per lower view, indexed by depth sample value: B from the forward camera
// parameters and F from the inverse ones. Without a tool that needs them it returns early and
// leaves existing tables as they are.
void TComSlice::setDepthToDisparityLUTs() {
  if (!(m_viewSynthesisPredFlag || m_depthRefinementFlag || (m_ivMvPredFlag && m_isDepth))) return;
  ALWAYS_ASSERT(m_sps != nullptr && m_vps != nullptr);
  const int v = checkedLayerIdx(m_viewIndex);
  const int bitDepthY = m_sps->getBitDepthY();
  ALWAYS_ASSERT(bitDepthY >= 8 && bitDepthY <= 16);
  const int numValues = 1 << bitDepthY;

  // The tables are sized by the view order index and the bit depth in force; a slice
  // object that serves another view or bit depth gets new ones.
  if (static_cast<int>(m_depthToDisparityB.size()) != v || m_depthLutBitDepth != bitDepthY) {
    freeDepthToDisparityLUTs();
    for (int j = 0; j < v; j++) {
      m_depthToDisparityB.emplace_back(new int[numValues]);
      m_depthToDisparityF.emplace_back(new int[numValues]);
    }
    m_depthLutBitDepth = bitDepthY;
  }
  ALWAYS_ASSERT(static_cast<int>(m_depthToDisparityB.size()) == v);
  ALWAYS_ASSERT(static_cast<int>(m_depthToDisparityF.size()) == v);

  // The precision is one value for all views; it is taken from the VPS at every call,
  // whatever order the views' slices come in.
  const int cpPrecision = m_vps->getCpPrecision();
  ALWAYS_ASSERT_MSG(cpPrecision >= 0 && cpPrecision <= 5, "cp_precision = %d", cpPrecision);
  const bool inSliceHeader = m_vps->getCpInSliceSegmentHeaderFlag(v);
  const int log2Div = bitDepthY + cpPrecision - 1;
  // Half of the divisor, so that the floor shift rounds to nearest. With 8-bit samples and
  // precision 5, log2Div is 12 and rounding is 2048.
  const int64_t rounding = (int64_t(1) << log2Div) >> 1;
  for (int j = 0; j < v; j++) {
    // Both sources supply the same four values; in the VPS the middle argument 0 selects the
    // forward parameters and 1 the inverse.
    const int64_t scale = inSliceHeader ? m_codedScale[j] : m_vps->getCodedScale(v, 0, j);
    const int64_t offset = inSliceHeader ? m_codedOffset[j] : m_vps->getCodedOffset(v, 0, j);
    const int64_t invScale = inSliceHeader ? m_invCodedScale[j] : m_vps->getCodedScale(v, 1, j);
    const int64_t invOffset = inSliceHeader ? m_invCodedOffset[j] : m_vps->getCodedOffset(v, 1, j);
    int* lutB = m_depthToDisparityB[j].get();
    int* lutF = m_depthToDisparityF[j].get();
    ALWAYS_ASSERT(lutB != nullptr && lutF != nullptr);
    // Offsets may be negative: scaled by multiplication rather than by a left shift.
    const int64_t offsetB = offset * numValues;
    const int64_t offsetF = invOffset * numValues;
    for (int dv = 0; dv < numValues; dv++) {
      // With 8 bits, precision 5, scale 64 and offset -16, offsetB is -4096: dv = 128 gives (2048
      // - 4096 + 8192) / 4096, floored to 1, and dv = 0 gives -2048 / 4096, floored to -1. The
      // sums are 64-bit and narrowed after the shift.
      lutB[dv] = static_cast<int>(floorShift(rounding + offsetB + dv * scale, log2Div));
      lutF[dv] = static_cast<int>(floorShift(rounding + dv * invScale + offsetF, log2Div));
    }
  }
}

// Leaves out motion vector scaling, the SDC flags and depth intra skip. buildIvPicTable uses the
// answer to decide whether picture sizes must be compared.
bool TComSlice::any3dToolReadsOtherPictures() const {
  return m_ivMvPredFlag || m_ivResPredFlag || m_depthRefinementFlag || m_viewSynthesisPredFlag ||
         m_depthBasedBlkPartFlag || m_mpiFlag || m_intraContourFlag || m_qtPredFlag;
}

// Rewrites the whole table of pictures at the current POC, with t = 0 for texture and t = 1 for
// depth. Views above the current one, and views without a layer or picture, get null, so no
// pointer from an earlier picture remains and readers must test for null.
void TComSlice::buildIvPicTable(const TComIvPicLists* ivPicLists) {
  ALWAYS_ASSERT(ivPicLists != nullptr);
  const bool check = any3dToolReadsOtherPictures();
  for (int i = 0; i < MAX_NUM_LAYERS; i++) {
    for (int t = 0; t < 2; t++) {
      TComPic* pic = nullptr;
      if (i <= m_viewIndex && m_vps != nullptr) {
        const int layerIdInNuh = m_vps->getLayerIdInNuhForView(i, t == 1);
        if (layerIdInNuh >= 0) pic = ivPicLists->getPic(layerIdInNuh, m_poc);
      }
      // A picture of the slice's own layer is exempt, and other layers are compared just when an
      // enabled tool may read them.
      if (pic && check && pic->getLayerId() != m_layerId) checkSameGeometry(pic, "inter-view");
      m_ivPicsCurrPoc[t][i] = pic;
    }
  }
}

// Picks the lowest view index that has a picture of the current POC in an active reference list.
// The lists must be final first. If a slice of view 2 refers to view 1 and then view 0, the result
// is 0, because views form the outer loop.
void TComSlice::setDefaultRefView() {
  m_defaultRefViewIdx = -1;
  m_defaultRefViewIdxAvailableFlag = false;
  if (m_viewIndex <= 0) return;
  const int numLists = isInterB() ? 2 : (isInterP() ? 1 : 0);
  for (int i = 0; i < m_viewIndex && !m_defaultRefViewIdxAvailableFlag; i++) {
    for (int l = 0; l < numLists && !m_defaultRefViewIdxAvailableFlag; l++) {
      for (int r = 0; r < m_numRefIdx[l]; r++) {
        const TComPic* pic = m_refPicList[l][r];
        if (pic && pic->getPOC() == m_poc && pic->getViewIndex() == i) {
          m_defaultRefViewIdx = i;
          m_defaultRefViewIdxAvailableFlag = true;
          break;
        }
      }
    }
  }
}

// Needs final reference lists, the tool flags and the result of setDefaultRefView. The outputs are
// reset first, so an early return leaves residual prediction off.
void TComSlice::setupArp(const TComIvPicLists* ivPicLists) {
  m_arpStepNum = 0;
  m_arpTRefIdx[0] = m_arpTRefIdx[1] = -1;
  for (int l = 0; l < NUM_REF_PIC_LIST_01; l++)
    for (int i = 0; i < MAX_NUM_LAYERS; i++) m_arpRefPicAvailable[l][i] = false;
  if (!m_ivResPredFlag || isIRAP()) return;

  const int numLists = isInterB() ? 2 : (isInterP() ? 1 : 0);
  bool anyTemporal = false;
  for (int l = 0; l < numLists; l++) {
    int best = -1;
    int bestDiff = 0;
    for (int r = 0; r < m_numRefIdx[l]; r++) {
      const TComPic* pic = m_refPicList[l][r];
      // An entry with the current POC is an inter-layer picture and cannot serve as the temporal
      // reference.
      if (!pic || pic->getPOC() == m_poc) continue;
      const int diff = std::abs(pic->getPOC() - m_poc);
      // The strict comparison keeps the lower index on a tie: at POC 8 with entries of POC 4 and
      // 12, both 4 away, index 0 wins.
      if (best < 0 || diff < bestDiff) {
        best = r;
        bestDiff = diff;
      }
    }
    m_arpTRefIdx[l] = best;
    anyTemporal = anyTemporal || best >= 0;
  }
  // Residual prediction needs a temporal reference in at least one list and a default reference
  // view; lacking either, the step count stays 0.
  m_arpStepNum = (anyTemporal && m_defaultRefViewIdxAvailableFlag) ? 3 : 0;
  if (m_arpStepNum == 0) return;

  ALWAYS_ASSERT(m_vps != nullptr && ivPicLists != nullptr);
  const int numActive = getNumActiveRefLayerPics();
  for (int l = 0; l < numLists; l++) {
    for (int k = 0; k < numActive; k++) {
      const int r = m_vps->getIdRefListLayer(m_layerId, m_interLayerPredLayerIdc[k]);
      bool available = false;
      if (m_arpTRefIdx[l] >= 0) {
        const int w = m_vps->getViewIndex(r);
        const int textureLayer = m_vps->getLayerIdInNuhForView(w, false);
        if (textureLayer >= 0) {
          const int tPoc = m_refPicList[l][m_arpTRefIdx[l]]->getPOC();
          TComPic* pic = ivPicLists->getPic(textureLayer, tPoc);
          // The reference view must hold a texture picture at the POC of the temporal reference,
          // still marked as referenced. With the temporal reference at POC 4 and reference view 0,
          // that is view 0's texture picture at POC 4.
          if (pic && pic->getSlice(0)->isReferenced()) {
            checkSameGeometry(pic, "residual-prediction reference");
            available = true;
          }
        }
      }
      // Indexed by layer id r, not by position k; layers that are not active keep the false set at
      // the top.
      m_arpRefPicAvailable[l][checkedLayerIdx(r)] = available;
    }
  }
}
