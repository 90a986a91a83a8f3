/*
 * Plans and writes a complete stream from a StreamSetup. The build() method first derives the
 * reference picture sets, because the parameter sets carry them and the DPB sizes that follow from
 * them, and then codes the pictures access unit by access unit, layer by layer. For each picture a
 * header description and a set of slice facts are filled side by side, so that the bits of the
 * header and the choices of the coding-unit writer agree. The finished picture models and the
 * per-layer TMVP sets stay in members, where later pictures look them up, so pictures must be
 * coded in decoding order.
 */
#include "StreamBuilder.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "SliceDataWriter.h"
#include "TLibCommon/TypeDef.h"
#include "TestBitWriter.h"
#include "VpsTestBuilder.h"

// Keeps a reference to the setup rather than a copy, so the setup must outlive the builder and
// stay unchanged while it builds.
StreamBuilder::StreamBuilder(const StreamSetup& setup) : m_s(setup), m_rel(setup) {}

// A picture keeps every earlier picture that it or a later access unit refers to.
void StreamBuilder::computeRpsSets() {
  m_rps.assign(m_s.aus.size(), Rps());
  for (size_t k = 0; k < m_s.aus.size(); k++) {
    const AccessUnitPlan& au = m_s.aus[k];
    if (au.idr) continue;
    std::set<int> keep;
    // Collects what this and the following access units refer to, stopping before the next IDR,
    // since nothing is kept across it.
    for (size_t j = k; j < m_s.aus.size() && !(j > k && m_s.aus[j].idr); j++) {
      for (int r : m_s.aus[j].refPocs) keep.insert(r);
    }
    std::set<int> decoded;
    // Walks back to the latest IDR, including it. Only these pictures can be in the set: a POC
    // that is needed later but not yet decoded is left out. With POCs 0, 4, 2 in decoding order
    // and 2 referring to 0 and 4, the set of POC 4 is just -4, and that of POC 2 is -2 and +2.
    for (size_t j = k; j-- > 0;) {
      decoded.insert(m_s.aus[j].poc);
      if (m_s.aus[j].idr) break;
    }
    Rps& rps = m_rps[k];
    for (int poc : keep) {
      if (!decoded.count(poc)) continue;
      // A picture kept only for later access units stays in the set with used false, which keeps
      // it out of this picture's lists.
      const bool used = std::find(au.refPocs.begin(), au.refPocs.end(), poc) != au.refPocs.end();
      (poc < au.poc ? rps.negative : rps.positive).emplace_back(poc - au.poc, used);
    }
    // Both halves end up with the nearest picture first, the order in which the set is coded and
    // from which buildLists() fills the lists.
    std::sort(rps.negative.begin(), rps.negative.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::sort(rps.positive.begin(), rps.positive.end());
    if (std::find(m_spsRps.begin(), m_spsRps.end(), rps) == m_spsRps.end()) m_spsRps.push_back(rps);
  }
}

// The largest reference set plus one place for the current picture. The result is only right once
// computeRpsSets() has run.
int StreamBuilder::maxDpbSize() const {
  int n = 1;
  for (const Rps& r : m_rps) n = std::max(n, r.size() + 1);
  return n;
}

std::vector<uint8_t> StreamBuilder::vpsRbsp() const {
  vpstest::VpsDesc d;
  const int numLayers = static_cast<int>(m_s.layers.size());
  d.nuhIds.clear();
  d.dimensionIds.clear();
  d.directDeps.clear();
  std::vector<int> all;
  // Dependencies are stored as pairs of layer positions, so the nuh_layer_ids in directRefs are
  // mapped through indexOf().
  for (int i = 0; i < numLayers; i++) {
    const LayerSetup& l = m_s.layers[i];
    d.nuhIds.push_back(l.nuhLayerId);
    all.push_back(l.nuhLayerId);
    if (m_s.threeD) {
      d.dimensionIds.push_back({l.depth ? 1 : 0, l.viewOrderIdx});
    } else {
      d.dimensionIds.push_back({l.viewOrderIdx});
    }
    for (int r : l.directRefs) d.directDeps.emplace_back(i, m_rel.indexOf(r));
  }
  d.nuhLayerIdPresent = false;
  if (m_s.threeD) {
    // The order of the types has to match the order of the values pushed into dimensionIds above:
    // depth first, then view.
    d.scalabilityTypes = {DEPTH_ID, VIEW_ORDER_INDEX};
    d.dimIdLen = {1, 1};
  }
  d.viewIdVal = m_s.viewIds;
  d.layerSets = {all};
  vpstest::OlsDesc ols;
  ols.numNecessaryLayers = numLayers;
  ols.ptlIdx.assign(numLayers, 2);
  ols.ptlIdx[0] = 1;
  d.ols = {ols};
  d.extraPtlProfiles = {m_s.threeD ? 8 : 6};
  d.repFormats = {vpstest::RepFormatDesc{m_s.params.width, m_s.params.height, true, 1, 0, 0, {}}};
  d.decPicBufferingMinus1 = static_cast<uint32_t>(maxDpbSize() - 1);
  d.numReorderPics = 2;
  d.dpbSizes.assign(numLayers, maxDpbSize() - 1);
  d.dpbNumReorderPics = 2;
  d.level = 93;
  if (m_s.threeD) {
    const CameraSetup& c = m_s.camera;
    d.ext3d = true;
    d.cpPrecision = static_cast<uint32_t>(c.precision);
    d.camPars.clear();
    // View 0 has no camera parameters. When they go into slice headers, a lone -1 takes the place
    // of the four values, and setCameraParams() supplies them per picture.
    for (size_t v = 1; v < m_s.viewIds.size(); v++) {
      if (c.inSliceHeader) {
        d.camPars.push_back({-1});
      } else {
        d.camPars.push_back({c.scale, c.offset, c.invScalePlusScale, c.invOffPlusOff});
      }
    }
  }
  return vpstest::buildVpsRbsp(d);
}

void StreamBuilder::parameterSets(std::vector<std::vector<uint8_t>>& nals) const {
  nals.push_back(TestBitWriter::nalUnit(NAL_UNIT_VPS, 0, 0, vpsRbsp()));
  // Gathered before the main loop because the PPS of every layer receives the full list of depth
  // layers.
  std::vector<int> depthLayers;
  for (const LayerSetup& l : m_s.layers) {
    if (l.depth) depthLayers.push_back(l.nuhLayerId);
  }
  for (const LayerSetup& l : m_s.layers) {
    SpsDesc sps;
    // SPS and PPS ids both equal the nuh_layer_id, which is also the ppsId that baseHeader() puts
    // into the slices.
    sps.spsId = sps.layerId = l.nuhLayerId;
    sps.multiLayerForm = m_s.params.multiLayerSps;
    sps.profileIdc = l.nuhLayerId == 0 ? 1 : (m_s.threeD ? 8 : 6);
    sps.maxDecPicBufferingMinus1 = maxDpbSize() - 1;
    sps.numReorderPics = 2;
    sps.rpsSets = m_spsRps;
    sps.ext3d = m_s.threeD && l.nuhLayerId > 0;
    sps.multilayerExt = !m_s.threeD && l.nuhLayerId > 0;
    sps.sps3d = m_s.sps3d;
    nals.push_back(TestBitWriter::nalUnit(NAL_UNIT_SPS, l.nuhLayerId, 0, ParamSetWriter::sps(sps, m_s.params)));
    PpsDesc pps;
    pps.ppsId = pps.spsId = l.nuhLayerId;
    pps.ext3d = m_s.threeD && l.depth;
    pps.vpsMaxLayersMinus1 = static_cast<int>(m_s.layers.size()) - 1;
    pps.depthLayers = depthLayers;
    pps.dlts = m_s.dlts;
    nals.push_back(TestBitWriter::nalUnit(NAL_UNIT_PPS, l.nuhLayerId, 0, ParamSetWriter::pps(pps, m_s.params)));
  }
}

// False for a layer that the setup does not have as well as for a picture planned as dropped, so
// callers may pass a failed layerOf() result.
bool StreamBuilder::present(size_t au, int layer) const {
  const int i = m_rel.indexOf(layer);
  return i >= 0 && !m_s.aus[au].layers[i].dropped;
}

Content StreamBuilder::plannedContent(size_t au, int layer) const {
  if (!present(au, layer)) return Content::Mixed;
  const LayerPicPlan& p = m_s.aus[au].layers[m_rel.indexOf(layer)];
  if (p.sliceType == SLICE_I) return Content::AllIntra;
  return p.content == Content::SkipMergeZero ? Content::AllInter : p.content;
}

std::vector<uint8_t> StreamBuilder::build() {
  // Plans are looked up by layer position, so a short list would be read past its end later on.
  for (const AccessUnitPlan& au : m_s.aus) {
    if (au.layers.size() != m_s.layers.size()) throw std::invalid_argument("access unit plan without every layer");
  }
  computeRpsSets();
  std::vector<std::vector<uint8_t>> nals;
  parameterSets(nals);
  // Layers run inside access units, so a depth picture finds the model of its texture only if the
  // texture layer comes earlier in the setup.
  for (size_t au = 0; au < m_s.aus.size(); au++) {
    for (size_t l = 0; l < m_s.layers.size(); l++) picture(au, l, nals);
  }
  return TestBitWriter::byteStream(nals);
}

// Fills the initial lists, draws the active entries from them and picks the collocated picture. It
// reads the inter-layer flags of the header, so baseHeader() must come first.
void StreamBuilder::buildLists(size_t au, const LayerSetup& l, const LayerPicPlan& plan, SliceHeaderDesc& h,
                               SliceFacts& f) {
  const AccessUnitPlan& a = m_s.aus[au];
  std::vector<RefEntry> before, after, il0, il1;
  for (const auto& e : m_rps[au].negative) {
    if (e.second) before.push_back(RefEntry{a.poc + e.first, l.viewOrderIdx, false});
  }
  for (const auto& e : m_rps[au].positive) {
    if (e.second) after.push_back(RefEntry{a.poc + e.first, l.viewOrderIdx, false});
  }
  if (h.interLayerPredPresent && h.interLayerPred) {
    const int v0 = m_s.viewIds[0], vc = m_s.viewIds[l.viewOrderIdx];
    for (int r : m_rel.refListLayers(l.nuhLayerId)) {
      const int vr = m_s.viewIds[m_rel.layer(r).viewOrderIdx];
      // An inter-layer reference goes to the first group unless the current view id lies strictly
      // between view 0 and the reference view. With ids v0 = 1, vc = 2 and vr = 3 it goes to the
      // second group; with vr = 1 it goes to the first.
      const bool set0 = (vc <= v0 && vc <= vr) || (vc >= v0 && vc >= vr);
      (set0 ? il0 : il1).push_back(RefEntry{a.poc, m_rel.layer(r).viewOrderIdx, true});
    }
  }
  std::vector<RefEntry> temp[2];
  // The two lists hold the same pictures in different order. For POC 2 with references 0 and 4 and
  // an inter-view picture in il0, list 0 is 0, inter-view, 4 and list 1 is 4, 0, inter-view.
  for (const auto* g : {&before, &il0, &after, &il1}) temp[0].insert(temp[0].end(), g->begin(), g->end());
  for (const auto* g : {&after, &il1, &before, &il0}) temp[1].insert(temp[1].end(), g->begin(), g->end());
  const int total = static_cast<int>(temp[0].size());
  h.numPicTotalCurr = total;
  if (plan.sliceType == SLICE_I) return;
  if (total == 0) throw std::invalid_argument("P or B slice without references");
  // A generator of its own, seeded by access unit and layer, keeps the list choices repeatable and
  // apart from the draws of the slice data.
  Rng rng(m_s.seed * 7919 + au * 31 + static_cast<uint64_t>(l.nuhLayerId));
  for (int list = 0; list < (plan.sliceType == SLICE_B ? 2 : 1); list++) {
    // One entry more than there are pictures makes a picture appear twice: with two pictures and
    // three entries the unmodified list is 0, 1, 0.
    const int n = std::min(15, total + (m_s.params.listsModification && rng.chance(25) ? 1 : 0));
    h.numRefIdx[list] = n;
    // The test for more than one picture matches listModification(), which sends no entries
    // otherwise; the list used here would then differ from the one signalled.
    const bool modify = m_s.params.listsModification && total > 1 && rng.chance(50);
    for (int j = 0; j < n; j++) {
      const int entry = modify ? rng.below(total) : j % total;
      if (modify) h.listEntry[list].push_back(entry);
      f.refs[list].push_back(temp[list][entry]);
    }
  }
  // The collocated picture is a temporal reference that is still available for TMVP.
  const std::set<int>& available = m_tmvpAvailable[l.nuhLayerId];
  h.colFromL0 = plan.sliceType != SLICE_B || rng.chance(50);
  // A B slice tries the drawn list first and then the other one; a P slice has only list 0. If no
  // entry qualifies, TMVP is switched off for the slice.
  for (int pass = 0; pass < 2; pass++) {
    const int list = h.colFromL0 ? 0 : 1;
    for (size_t j = 0; j < f.refs[list].size(); j++) {
      if (!f.refs[list][j].interLayer && available.count(f.refs[list][j].poc)) {
        h.colRefIdx = static_cast<int>(j);
        return;
      }
    }
    if (plan.sliceType != SLICE_B) break;
    h.colFromL0 = !h.colFromL0;
  }
  h.sliceTmvp = false;
}

// Combines the layer's 3D flags with what this picture really has. It needs the lists of
// buildLists(), because residual prediction asks for both a temporal and an inter-view reference.
void StreamBuilder::setToolFacts(size_t au, const LayerSetup& l, const LayerPicPlan& plan, SliceHeaderDesc& h,
                                 SliceFacts& f) {
  const Layer3dFlags lf = m_rel.flags(l.nuhLayerId);
  const AccessUnitPlan& a = m_s.aus[au];
  f.ivMc = lf.ivMc, f.vsp = lf.vsp, f.dbbp = lf.dbbp, f.mpi = lf.mpi;
  f.contour = lf.contour, f.intraWedge = lf.intraWedge, f.interDc = lf.interDc, f.skipIntra = lf.skipIntra;
  bool temporal = false;
  for (int list = 0; list < 2; list++) {
    for (const RefEntry& e : f.refs[list]) {
      if (e.interLayer && e.viewOrderIdx < l.viewOrderIdx) f.defaultRefView = true;
      if (!e.interLayer) temporal = true;
    }
  }
  f.arp = lf.arp && !a.idr && temporal && f.defaultRefView;
  // The 3D candidates raise the limit from 5 to 6, so a coded value of 2 leaves 4 candidates with
  // them and 3 without.
  f.maxNumMergeCand = (lf.ivMc || lf.vsp || lf.mpi ? 6 : 5) - m_s.params.fiveMinusMaxNumMergeCand;
  h.icPresent = m_s.threeD && plan.sliceType != SLICE_I && l.viewOrderIdx > 0 && !l.depth &&
                !m_rel.refListLayers(l.nuhLayerId).empty();
  h.icEnabled = h.icPresent && plan.icEnabled;
  h.icDisabledMergeZero = plan.icDisabledMergeZero;
  f.icEnabled = h.icEnabled;
  // The header sends this flag only after an enabled icEnabled, so the fact is masked the same
  // way.
  f.icDisabledMergeZero = h.icEnabled && plan.icDisabledMergeZero;
  const int texLayer = m_rel.layerOf(l.viewOrderIdx, false);
  if (l.depth && texLayer >= 0 && present(au, texLayer)) {
    // Throws if the texture picture of this access unit has not been coded yet. The pointer stays
    // valid because the model is owned by m_models.
    f.texture = m_models.at(PicKey{texLayer, a.poc}).get();
    f.textureContent = plannedContent(au, texLayer);
  }
  f.partPred = lf.cqt && f.texture != nullptr && plan.sliceType != SLICE_I && !a.idr;
  const int refView = m_rel.layerOf(0, l.depth);
  f.ivRefContent = l.viewOrderIdx > 0 && refView >= 0 ? plannedContent(au, refView) : Content::Mixed;
  const int baseDepth = m_rel.layerOf(0, true);
  f.vspDepthPresent = baseDepth >= 0 && present(au, baseDepth);
}

void StreamBuilder::setCameraParams(size_t au, const LayerSetup& l, SliceHeaderDesc& h) const {
  const CameraSetup& c = m_s.camera;
  if (!m_s.threeD || !c.inSliceHeader || l.depth || l.viewOrderIdx == 0) return;
  // Each lower view gets the same four values. The scale moves with the access unit: 400 with a
  // step of 8 gives 424 in access unit 3.
  for (int j = 0; j < l.viewOrderIdx; j++) {
    h.cameraParams.push_back(
        {c.scale + static_cast<int>(au) * c.sliceScaleStep, c.offset, c.invScalePlusScale, c.invOffPlusOff});
  }
}

// Compares the coded picture with its plan, since plannedContent() tells other layers about the
// plan and not about the CUs that were written.
void StreamBuilder::checkContent(const LayerPicPlan& plan, const PictureModel& pic) const {
  if ((plan.content == Content::AllInter || plan.content == Content::SkipMergeZero) && pic.numIntraCus() != 0)
    throw std::logic_error("intra CU in an all-inter picture");
  if (plan.content == Content::AllIntra && pic.numInterCus() != 0)
    throw std::logic_error("inter CU in an all-intra picture");
}

// The header fields that follow from the plan and the parameter sets alone.
SliceHeaderDesc StreamBuilder::baseHeader(size_t au, const LayerSetup& l, const LayerPicPlan& plan) const {
  const AccessUnitPlan& a = m_s.aus[au];
  const CodingParams& p = m_s.params;
  SliceHeaderDesc h;
  h.nalType = a.idr ? NAL_UNIT_CODED_SLICE_IDR_W_RADL : NAL_UNIT_CODED_SLICE_TRAIL_R;
  h.ppsId = l.nuhLayerId;
  h.type = plan.sliceType;
  h.idr = a.idr;
  // Only an IDR picture of layer 0 goes without the POC LSBs.
  h.pocLsbPresent = l.nuhLayerId > 0 || !a.idr;
  // Keeps the low bits: with 8 bits, POC 260 is sent as 4.
  h.pocLsb = a.poc & ((1 << p.log2MaxPocLsb) - 1);
  h.numSpsRps = static_cast<int>(m_spsRps.size());
  if (!a.idr) {
    h.rps = m_rps[au];
    h.spsRpsIdx = plan.rpsInHeader
                      ? -1
                      : static_cast<int>(std::find(m_spsRps.begin(), m_spsRps.end(), m_rps[au]) - m_spsRps.begin());
  }
  // Provisional: buildLists() clears it when no collocated picture can be found.
  h.sliceTmvp = p.tmvp && !a.idr;
  h.interLayerPredPresent = l.nuhLayerId > 0 && !m_rel.refListLayers(l.nuhLayerId).empty();
  h.interLayerPred = plan.interLayerPred;
  h.saoLuma = p.sao && plan.saoLuma;
  h.saoChroma = p.sao && plan.saoChroma;
  h.mvdL1Zero = plan.sliceType == SLICE_B && plan.mvdL1Zero;
  h.cabacInitFlag = p.cabacInitPresent && plan.sliceType != SLICE_I && plan.cabacInitFlag;
  h.qpDelta = plan.qpDelta;
  h.deblockOverride = plan.deblockOverride;
  h.deblockDisabled = plan.deblockDisabled;
  h.betaOffsetDiv2 = plan.betaOffsetDiv2;
  h.tcOffsetDiv2 = plan.tcOffsetDiv2;
  setCameraParams(au, l, h);
  return h;
}

void StreamBuilder::baseFacts(size_t au, const LayerSetup& l, const LayerPicPlan& plan, const SliceHeaderDesc& h,
                              SliceFacts& f) const {
  f.type = plan.sliceType;
  f.layerId = l.nuhLayerId;
  f.viewIdx = l.viewOrderIdx;
  f.depth = l.depth;
  f.irap = m_s.aus[au].idr;
  f.mvdL1Zero = h.mvdL1Zero;
  f.saoLuma = h.saoLuma;
  f.saoChroma = h.saoChroma;
  f.content = plan.content;
  // The lattice mixes intra and inter CUs, so it is ignored for plans that demand one kind.
  f.lattice = plan.lattice && plan.content == Content::Mixed;
}

void StreamBuilder::picture(size_t au, size_t layerIdx, std::vector<std::vector<uint8_t>>& nals) {
  const AccessUnitPlan& a = m_s.aus[au];
  const LayerSetup& l = m_s.layers[layerIdx];
  const LayerPicPlan& plan = a.layers[layerIdx];
  const CodingParams& p = m_s.params;
  auto model = std::make_unique<PictureModel>(p.width, p.height, p.log2Ctb, a.poc, l.nuhLayerId);
  // The order matters: the lists depend on the header, and the tool facts on both.
  SliceHeaderDesc h = baseHeader(au, l, plan);
  SliceFacts f;
  buildLists(au, l, plan, h, f);
  setToolFacts(au, l, plan, h, f);
  baseFacts(au, l, plan, h, f);
  const int initType = plan.sliceType == SLICE_I   ? 0
                       : plan.sliceType == SLICE_P ? (h.cabacInitFlag ? 2 : 1)
                                                   : (h.cabacInitFlag ? 1 : 2);
  auto w = m_s.layerWeights.find(l.nuhLayerId);
  const DecisionWeights& weights = w != m_s.layerWeights.end() ? w->second : m_s.weights;
  Rng rng(m_s.seed * 1000003 + au * 1009 + layerIdx * 17 + 1);
  const std::vector<uint8_t> data = SliceDataWriter::write(p, f, weights, initType, p.initQp + h.qpDelta, *model, rng,
                                                           m_counters, au == 0 && layerIdx == 0 ? m_s.earlyEndCtus : 0);
  checkContent(plan, *model);
  // Updated after buildLists() has read it. A slice without TMVP empties the set first, so that
  // later pictures can choose only this one or its successors.
  std::set<int>& tmvp = m_tmvpAvailable[l.nuhLayerId];
  if (!h.sliceTmvp) tmvp.clear();
  tmvp.insert(a.poc);
  // A dropped picture is still coded and its model kept; only its NAL unit is left out, so later
  // pictures are written as if it had been sent.
  if (present(au, l.nuhLayerId)) {
    TestBitWriter bits = SliceHeaderWriter::write(h, p);
    bits.bytes(data);
    if (m_s.trailingBytes && au == 0 && layerIdx == 1) bits.bytes({0x5a, 0xa5});
    nals.push_back(TestBitWriter::nalUnit(h.nalType, l.nuhLayerId, 0, bits.data()));
    m_counters.add(l.nuhLayerId, "pictures");
  } else {
    m_counters.add(l.nuhLayerId, "pictures dropped");
  }
  m_models[PicKey{l.nuhLayerId, a.poc}] = std::move(model);
}
