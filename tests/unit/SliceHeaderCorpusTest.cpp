// Slice segment headers of corpus streams against values extracted once with ffmpeg's
// trace_headers (tests/data/slices/*.tsv), and the reference picture lists of a
// hierarchical-B stream against H.265 8.3.2 / 8.3.4 computed from those values.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ParamSetTestUtil.h"
#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"
#include "TLibDecoder/TDecCAVLC.h"
#include "TLibDecoder/TDecGlobals.h"

namespace {

using Row = std::map<std::string, std::string>;

// The cells of the first line become the keys of the later rows. A file that cannot be opened
// gives no rows and no error here, so callers have to check the number of rows.
std::vector<Row> readFixture(const std::string& name) {
  std::ifstream in(std::string(VENTRIX_TEST_DATA) + "/data/slices/" + name + ".tsv");
  std::vector<Row> rows;
  std::string line;
  std::vector<std::string> header;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cells.push_back(c);
    if (header.empty()) {
      header = cells;
      continue;
    }
    Row r;
    // Cells beyond the header are dropped. Cells missing at the end of a row get no key, so r.at()
    // on them throws instead of yielding an empty value.
    for (size_t i = 0; i < header.size() && i < cells.size(); i++) r[header[i]] = cells[i];
    rows.push_back(r);
  }
  return rows;
}

std::vector<int> intList(const std::string& s) {
  std::vector<int> v;
  // A lone "-" is the fixture's empty list, while "-2,-4" is a list of two negative numbers.
  // std::stoi throws on a cell that is no number.
  if (s == "-" || s.empty()) return v;
  std::stringstream ss(s);
  std::string c;
  while (std::getline(ss, c, ',')) v.push_back(std::stoi(c));
  return v;
}

// Parses the parameter sets and slice segment headers of a single-layer stream, one
// slice object per segment, the way the layer decoder sequences them.
class StreamSlices {
public:
  // The constructor reads the whole stream in order, because a PPS or slice header is parsed
  // against the sets stored before it. The sets stay in m_psm, so keep this object alive while the
  // SPS and PPS of its slices are in use.
  explicit StreamSlices(const std::string& stream, const std::string& folder = "streams", int targetOlsIdx = 0) {
    paramset_test::ensureRomTables();
    g_prevTid0Poc = 0;
    const std::string path = std::string(VENTRIX_TEST_DATA) + "/" + folder + "/" + stream;
    for (auto& bytes : paramset_test::readAllNalUnits(path)) {
      const int type = paramset_test::nalUnitTypeOf(bytes);
      auto rn = std::make_unique<paramset_test::ReadNal>(bytes);
      TDecCavlc cavlc;
      cavlc.setBitstream(rn->nalu.m_bitstream.get());
      if (type == NAL_UNIT_VPS) {
        auto vps = std::make_shared<TComVPS>();
        cavlc.parseVideoParameterSet(vps.get());
        m_psm.storePrefetchedVPS(vps->getVPSId(), vps);
      } else if (type == NAL_UNIT_SPS) {
        auto sps = std::make_shared<TComSPS>();
        sps->setLayerId(rn->nalu.m_layerId);
        cavlc.parseSeqParameterSet(sps.get());
        m_psm.storePrefetchedSPS(sps->getSPSId(), sps);
      } else if (type == NAL_UNIT_PPS) {
        auto pps = std::make_shared<TComPPS>();
        pps->setLayerId(rn->nalu.m_layerId);
        cavlc.parsePicParameterSet(pps.get(), m_psm.getPendingOrStoredVps(0));
        m_psm.storePrefetchedPPS(pps->getPPSId(), pps);
      } else if (isSliceNalUnitType(type)) {
        auto slice = std::make_unique<TComSlice>();
        slice->resetForNewSlice();
        // A segment that is not the first of its picture starts from the previous one.
        const bool firstInPic = bytes.size() > 2 && (bytes[2] & 0x80) != 0;
        // A dependent segment leaves out most header fields and inherits them, so the copy must
        // come before the parse. The layer check keeps it from inheriting from another layer's
        // picture. The setters below then write this unit's own type and layers over the copied
        // ones.
        if (!firstInPic && !slices.empty() && slices.back()->getLayerId() == rn->nalu.m_layerId) {
          slice->copyInfoFrom(slices.back().get());
        }
        slice->setNalUnitType(type);
        slice->setTLayer(rn->nalu.m_tempId);
        slice->setLayerId(rn->nalu.m_layerId);
        slice->setReferenced(true);
        // Even types up to RASL_R are pictures not used for reference within their own temporal
        // sub-layer: type 0 sets the flag, type 1 does not. IRAP types start at 16, so the first
        // comparison excludes the even ones among them.
        slice->setTemporalLayerNonReferenceFlag(type <= NAL_UNIT_CODED_SLICE_RASL_R && (type % 2) == 0);
        cavlc.parseSliceSegmentHeader(slice.get(), &m_psm, targetOlsIdx);
        // Taken right after the parse, while the reader still stands at the end of the header. The
        // three vectors grow together, so index n is the same segment in each.
        headerBytes.push_back(rn->nalu.m_bitstream->getByteLocation());
        slices.push_back(std::move(slice));
        rawUnits.push_back(bytes);
      }
    }
  }

  std::vector<std::unique_ptr<TComSlice>> slices;
  std::vector<std::vector<uint8_t>> rawUnits;  // the slice NAL units as sent
  std::vector<uint32_t> headerBytes;           // header length without emulation prevention

private:
  ParameterSetManagerDecoder m_psm;
};

// Positions of emulation_prevention_three_byte in a NAL unit as sent (found here
// without the NAL reader).
std::vector<size_t> epbPositions(const std::vector<uint8_t>& raw) {
  std::vector<size_t> pos;
  int zeros = 0;
  for (size_t i = 0; i < raw.size(); i++) {
    // A byte of 3 counts when at least two zeros precede it. In 00 00 03 00 00 03 the positions
    // are 2 and 5: the counter restarts after a hit and the zeros behind it count anew.
    if (zeros >= 2 && raw[i] == 3) {
      pos.push_back(i);
      zeros = 0;
      continue;
    }
    zeros = raw[i] == 0 ? zeros + 1 : 0;
  }
  return pos;
}

void compareWithFixture(const std::string& stream) {
  SCOPED_TRACE(stream);
  const std::vector<Row> rows = readFixture(stream);
  ASSERT_FALSE(rows.empty());
  StreamSlices parsed(stream + ".hevc");
  ASSERT_EQ(parsed.slices.size(), rows.size());
  for (size_t n = 0; n < rows.size(); n++) {
    SCOPED_TRACE("slice segment " + std::to_string(n));
    const Row& r = rows[n];
    const TComSlice& s = *parsed.slices[n];
    EXPECT_EQ(s.getNalUnitType(), std::stoi(r.at("nal")));
    EXPECT_EQ(s.getDependentSliceSegmentFlag(), r.at("dep") == "1");
    // The slice keeps addresses in minimum units, the fixture in CTUs. At depth 4 a CTU has 1 << 8
    // = 256 units, so CTU 3 is address 768.
    const uint32_t partsPerCtu = 1u << (2 * s.getSPS()->getMaxCUDepth());
    EXPECT_EQ(s.getSliceSegmentCurStartAddr(), std::stoul(r.at("addr")) * partsPerCtu);
    EXPECT_EQ(parsed.headerBytes[n], std::stoul(r.at("hdrbytes")));
    // A dependent segment does not send these fields itself, so they are compared for independent
    // ones. Entry points are sent by both kinds and are checked outside this block.
    if (r.at("dep") == "0") {
      EXPECT_EQ(static_cast<int>(s.getSliceType()), std::stoi(r.at("type")));
      EXPECT_EQ(s.getSlicePicOrderCntLsb(), std::stoi(r.at("poclsb")));
      const TComReferencePictureSet* rps = s.getRPS();
      ASSERT_NE(rps, nullptr);
      EXPECT_EQ(rps->getNumberOfNegativePictures(), std::stoi(r.at("nneg")));
      EXPECT_EQ(rps->getNumberOfPositivePictures(), std::stoi(r.at("npos")));
      EXPECT_EQ(rps->getNumberOfLongtermPictures(), std::stoi(r.at("nlt")));
      const std::vector<int> deltas = intList(r.at("deltas"));
      const std::vector<int> used = intList(r.at("used"));
      ASSERT_EQ(rps->getNumberOfPictures(), static_cast<int>(deltas.size()));
      for (size_t i = 0; i < deltas.size(); i++) {
        EXPECT_EQ(rps->getDeltaPOC(static_cast<int>(i)), deltas[i]) << "entry " << i;
        EXPECT_EQ(rps->getUsed(static_cast<int>(i)), used[i] == 1) << "entry " << i;
      }
      EXPECT_EQ(s.getNumRefIdx(REF_PIC_LIST_0), std::stoi(r.at("numref0")));
      EXPECT_EQ(s.getNumRefIdx(REF_PIC_LIST_1), std::stoi(r.at("numref1")));
      // The header codes the QP as a difference: an initial value of -2 in the PPS and a delta of
      // 6 give 26 - 2 + 6 = 30.
      EXPECT_EQ(s.getSliceQp(), 26 + s.getPPS()->getPicInitQPMinus26() + std::stoi(r.at("qpdelta")));
      EXPECT_EQ(s.getSaoEnabledFlagLuma(), r.at("sao_luma") == "1");
      EXPECT_EQ(s.getSaoEnabledFlagChroma(), r.at("sao_chroma") == "1");
      EXPECT_EQ(s.getDeblockingFilterDisable(), r.at("dbk_disabled") == "1");
      if (!s.getDeblockingFilterDisable()) {
        EXPECT_EQ(s.getDeblockingFilterBetaOffsetDiv2(), std::stoi(r.at("beta")));
        EXPECT_EQ(s.getDeblockingFilterTcOffsetDiv2(), std::stoi(r.at("tc")));
      }
      EXPECT_EQ(s.getLFCrossSliceBoundaryFlag(), r.at("lf_across") == "1");
      EXPECT_EQ(s.getEnableTMVPFlag(), r.at("tmvp") == "1");
      if (s.getEnableTMVPFlag() && !s.isIntra()) {
        EXPECT_EQ(s.getColFromL0Flag(), r.at("col_l0") == "1");
        EXPECT_EQ(s.getColRefIdx(), std::stoi(r.at("col_idx")));
      }
      if (!s.isIntra()) {
        EXPECT_EQ(s.getMaxNumMergeCand(), std::stoi(r.at("maxmerge")));
      }
      if (r.at("wp_luma_denom") != "-") {
        for (int l = 0; l < 2; l++) {
          const std::string cell = r.at(l == 0 ? "wp_l0" : "wp_l1");
          std::stringstream ss(cell);
          std::string item;
          int i = 0;
          // The items are in order of reference index, which i follows. A cell that is "-" as a
          // whole adds nothing to compare for its list.
          while (cell != "-" && std::getline(ss, item, ',')) {
            const WPScalingParam* wp = s.getWpScaling(l, i);
            EXPECT_EQ(wp[0].uiLog2WeightDenom, std::stoi(r.at("wp_luma_denom")));
            EXPECT_EQ(wp[1].uiLog2WeightDenom, std::stoi(r.at("wp_chroma_denom")));
            if (item == "-") {
              EXPECT_FALSE(wp[0].bPresentFlag);
              // A reference without sent weights gets a weight of one in fixed point: with a
              // denominator of 6, w is 1 << 6 = 64.
              EXPECT_EQ(wp[0].w, 1 << wp[0].uiLog2WeightDenom);
            } else {
              const size_t colon = item.find(':');
              EXPECT_TRUE(wp[0].bPresentFlag);
              EXPECT_EQ(wp[0].iWeight, std::stoi(item.substr(0, colon)));
              EXPECT_EQ(wp[0].iOffset, std::stoi(item.substr(colon + 1)));
              // 8-bit streams: the derived offset is the coded one.
              EXPECT_EQ(wp[0].o, wp[0].iOffset * (1 << (s.getSPS()->getBitDepthY() - 8)));
            }
            i++;
          }
        }
      }
    }
    // Entry points: the sizes in the unit without emulation-prevention bytes.
    EXPECT_EQ(s.getNumEntryPointOffsets(), std::stoi(r.at("num_entry")));
    const std::vector<int> sent = intList(r.at("offsets"));
    const std::vector<size_t> epb = epbPositions(parsed.rawUnits[n]);
    // hdrbytes leaves out emulation prevention bytes, while epb holds positions in the unit as
    // sent. One step for each such byte in the header turns the count into a raw position: 40
    // bytes with one at position 10 give 41. start grows during the loop, so the positions must be
    // ascending, as epbPositions returns them.
    size_t start = std::stoul(r.at("hdrbytes"));
    for (size_t p : epb)
      if (p < start) start++;
    std::vector<uint32_t> expected;
    // The sent sizes include emulation prevention bytes, the decoder's sizes do not. A sent size
    // of 100 with two such bytes in its range is expected as 98, yet start moves on by 100,
    // because it is a position in the raw unit.
    for (int size : sent) {
      uint32_t removed = 0;
      for (size_t p : epb)
        if (p >= start && p < start + size) removed++;
      expected.push_back(size - removed);
      start += size;
    }
    // With tiles the slice keeps running totals in bytes, otherwise single sizes in bits. Parts of
    // 98 and 50 bytes are {98, 148} in the first form and {784, 400} in the second.
    if (s.getPPS()->getTilesEnabledFlag()) {
      std::vector<uint32_t> cumulative;
      uint32_t sum = 0;
      for (uint32_t e : expected) cumulative.push_back(sum += e);
      EXPECT_EQ(s.getTileByteLocations(), cumulative);
    } else {
      std::vector<uint32_t> bits;
      for (uint32_t e : expected) bits.push_back(e * 8);
      EXPECT_EQ(s.getSubstreamSizes(), bits);
    }
  }
}

TEST(SliceHeaderCorpus, HierarchicalB) {
  compareWithFixture("ra_b3_pyramid_md5");
}
TEST(SliceHeaderCorpus, OpenGopWithCraAndRasl) {
  compareWithFixture("ra_openGop_cra_rasl_md5");
}
TEST(SliceHeaderCorpus, FourSlicesPerPicture) {
  compareWithFixture("slices4_ctu16_nosao_md5");
}
TEST(SliceHeaderCorpus, ThreeSlicesWithSao) {
  compareWithFixture("slices3_sao_checksum");
}
TEST(SliceHeaderCorpus, Wavefronts) {
  compareWithFixture("wpp_ctu32_md5");
}
TEST(SliceHeaderCorpus, WeightedBiPrediction) {
  compareWithFixture("weightb_fade_checksum");
}
TEST(SliceHeaderCorpus, DeblockingOffsets) {
  compareWithFixture("deblock_m3p2_saonondeblock_checksum");
}
TEST(SliceHeaderCorpus, FourBitPocLsbs) {
  compareWithFixture("ra_pocwrap_lsb4_checksum");
}
TEST(SliceHeaderCorpus, ChromaQpOffsets) {
  compareWithFixture("chroma_qp_offsets_md5");
}

// Every slice header of every single-layer corpus stream parses.
TEST(SliceHeaderCorpus, EveryCorpusStreamParses) {
  std::ifstream manifest(std::string(VENTRIX_TEST_DATA) + "/streams/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  int streams = 0;
  while (std::getline(manifest, line)) {
    const std::string name = line.substr(0, line.find('\t'));
    SCOPED_TRACE(name);
    StreamSlices parsed(name);
    EXPECT_FALSE(parsed.slices.empty());
    streams++;
  }
  // A manifest that cannot be opened gives no lines, and the loop would then pass without parsing
  // anything; this count makes that a failure.
  EXPECT_GT(streams, 40);
}

// The slice headers of every layer of the multi-layer corpus streams parse; each slice
// takes its layer's identity from the VPS and all layers of an access unit share a POC.
TEST(SliceHeaderCorpus, MultiLayerStreamsParse) {
  struct Layer {
    int viewIndex;
    int viewId;
    bool depth;
  };
  // The place in the vector is the layer id. In the second stream texture and depth alternate, so
  // layers 1 and 3 are the depth of view indices 0 and 1.
  const std::map<std::string, std::vector<Layer>> streams = {
      {"mvhevc_2view.265", {{0, 2, false}, {1, 5, false}}},
      {"3dhevc_2view_texdepth.265", {{0, 2, false}, {0, 2, true}, {1, 5, false}, {1, 5, true}}},
  };
  for (const auto& entry : streams) {
    SCOPED_TRACE(entry.first);
    StreamSlices parsed(entry.first, "streams-multilayer");
    ASSERT_FALSE(parsed.slices.empty());
    std::map<int, int> count;
    int auPoc = 0;
    for (const auto& s : parsed.slices) {
      const int layer = s->getLayerId();
      ASSERT_LT(layer, static_cast<int>(entry.second.size()));
      EXPECT_EQ(s->getViewIndex(), entry.second[layer].viewIndex);
      EXPECT_EQ(s->getViewId(), entry.second[layer].viewId);
      EXPECT_EQ(s->getIsDepth(), entry.second[layer].depth);
      // Layers without reference layers: no inter-layer pictures, no 3D tools.
      EXPECT_EQ(s->getNumActiveRefLayerPics(), 0);
      EXPECT_FALSE(s->getIvMvPredFlag() || s->getViewSynthesisPredFlag() || s->getMpiFlag());
      // Layer 0 sets the POC that the layers after it are compared with, so its slice has to come
      // first in the access unit.
      if (layer == 0) auPoc = s->getPOC();
      EXPECT_EQ(s->getPOC(), auPoc) << "layer " << layer;
      count[layer]++;
    }
    EXPECT_EQ(count.size(), entry.second.size());
  }
}

// ---------------------------------------------------------------------------------
// Reference picture lists of an x265 hierarchical-B stream with several references.
// ---------------------------------------------------------------------------------

// H.265 8.3.4 for lists without modification, from the fixture's RPS: the used
// negative pictures, then the used positive ones (list 1 the other way round),
// repeated up to the active count.
std::vector<int> expectedList(int poc, const std::vector<int>& deltas, const std::vector<int>& used, int nneg, int list,
                              int numRef) {
  // The negative entries come first in the RPS, so i < nneg picks the side. For POC 8 with deltas
  // -2, -4, 2, 4, all used, before is {6, 4} and after is {10, 12}: list 0 becomes 6, 4, 10, 12
  // and list 1 becomes 10, 12, 6, 4.
  std::vector<int> before, after;
  for (size_t i = 0; i < deltas.size(); i++) {
    if (!used[i]) continue;
    (static_cast<int>(i) < nneg ? before : after).push_back(poc + deltas[i]);
  }
  std::vector<int> temp = list == 0 ? before : after;
  const std::vector<int>& second = list == 0 ? after : before;
  temp.insert(temp.end(), second.begin(), second.end());
  std::vector<int> out;
  // An active count above the number of candidates starts over from the first. temp must not be
  // empty when numRef is above 0, since its size is the divisor.
  for (int j = 0; j < numRef; j++) out.push_back(temp[j % temp.size()]);
  return out;
}

// Independent POC derivation (H.265 8.3.1) for a single-layer stream.
struct PocTracker {
  int prevTid0Poc = 0;
  int next(const Row& r, int log2MaxLsb) {
    const int nal = std::stoi(r.at("nal"));
    const int lsb = std::stoi(r.at("poclsb"));
    const int maxLsb = 1 << log2MaxLsb;
    int poc;
    if (nal >= 16 && nal <= 20) {
      poc = lsb;
    } else {
      // With 4-bit LSBs, an anchor of 14 and an LSB of 2 differ by 12, at least 8, so the MSB part
      // rises to 16 and the POC is 18. With an anchor of 18 and an LSB of 15, the anchor's LSB is
      // 2 and 13 is above 8, so the MSB part drops from 16 to 0 and the POC is 15.
      const int prevLsb = prevTid0Poc & (maxLsb - 1);
      const int prevMsb = prevTid0Poc - prevLsb;
      int msb = prevMsb;
      if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) msb += maxLsb;
      if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) msb -= maxLsb;
      poc = msb + lsb;
    }
    const int tid = std::stoi(r.at("tid"));
    // The anchor is a picture of temporal layer 0 with an odd type up to 15, except RADL (7) and
    // RASL (9), or with a type in the IRAP range 16 to 23. It is replaced after the POC is
    // computed, because that POC derives from the earlier anchor.
    if (tid == 0 && (((nal % 2) == 1 && nal <= 15 && nal != 7 && nal != 9) || (nal >= 16 && nal <= 23))) {
      prevTid0Poc = poc;
    }
    return poc;
  }
};

// Goes through the pictures in decoding order without decoding samples: the RPS is applied to the
// pictures kept so far, the lists are built and compared with expectedList, and the picture joins
// the others. Expected POCs come from the fixture through PocTracker, so an error in the parser's
// POC cannot confirm itself.
void checkReferenceLists(const std::string& stream) {
  SCOPED_TRACE(stream);
  const std::vector<Row> rows = readFixture(stream);
  StreamSlices parsed(stream + ".hevc");
  ASSERT_EQ(parsed.slices.size(), rows.size());

  std::vector<std::unique_ptr<TComPic>> pictures;
  TComPicList picList;
  PocTracker pocs;
  int checkedLists = 0;
  int maxRefs = 0;
  for (size_t n = 0; n < parsed.slices.size(); n++) {
    SCOPED_TRACE("slice segment " + std::to_string(n));
    std::unique_ptr<TComSlice>& parsedSlice = parsed.slices[n];
    const TComSPS* sps = parsedSlice->getSPS();
    const int expectedPoc = pocs.next(rows[n], static_cast<int>(sps->getBitsForPOC()));
    ASSERT_EQ(parsedSlice->getPOC(), expectedPoc);
    if (!rows[n].count("first") || rows[n].at("first") != "1") continue;  // one slice per picture here

    // Activation sets the coding state that the pictures are created with.
    g_uiMaxCUWidth = sps->getMaxCUWidth();
    g_uiMaxCUHeight = sps->getMaxCUHeight();
    g_uiMaxCUDepth = sps->getMaxCUDepth();

    TComSlice* slice = parsedSlice.get();
    // Missing references are looked for in the list as the earlier pictures left it, before
    // markPicturesByRps updates the marks.
    const LostRefPicResult lost = slice->findLostRefPic(picList, slice->getRPS(), -2147483647);
    EXPECT_FALSE(lost.lost);
    EXPECT_FALSE(lost.removed);
    slice->markPicturesByRps(picList, slice->getRPS());

    auto pic = std::make_unique<TComPic>();
    const int reorder[MAX_TLAYER] = {};
    pic->create(static_cast<int>(sps->getPicWidthInLumaSamples()), static_cast<int>(sps->getPicHeightInLumaSamples()),
                sps->getConformanceWindow(), CropWindow(), reorder);
    // The picture takes over the slice, and what it held before comes back into parsed.slices[n].
    // From here on the parsed slice has to be reached through the picture.
    parsedSlice = pic->getPicSym()->swapSlice(0, std::move(parsedSlice));
    slice = pic->getSlice(0);

    std::vector<TComPic*> set0, set1;
    std::vector<TComPic*> temp[2];
    std::vector<bool> lt[2];
    int numPocTotalCurr = 0;
    // The order of the three calls matters: candidates are gathered from the picture list, the
    // active entries are chosen from them, and then their POCs are stored for getRefPOC below.
    slice->buildTempRefPicLists(picList, set0, set1, temp, lt, numPocTotalCurr);
    slice->setRefPicListsFromTemp(temp, lt, numPocTotalCurr);
    slice->setRefPocAndLayerLists();

    const Row& r = rows[n];
    for (int l = 0; l < 2; l++) {
      const int numRef = slice->getNumRefIdx(l);
      ASSERT_EQ(numRef, std::stoi(r.at(l == 0 ? "numref0" : "numref1")));
      if (numRef == 0) continue;
      const std::vector<int> expected =
          expectedList(expectedPoc, intList(r.at("deltas")), intList(r.at("used")), std::stoi(r.at("nneg")), l, numRef);
      std::vector<int> got;
      for (int i = 0; i < numRef; i++) {
        got.push_back(slice->getRefPOC(l, i));
        EXPECT_EQ(slice->getRefPic(l, i)->getPOC(), slice->getRefPOC(l, i));
        EXPECT_FALSE(slice->getIsUsedAsLongTerm(l, i));
      }
      EXPECT_EQ(got, expected) << "list " << l << " of POC " << expectedPoc;
      checkedLists++;
      maxRefs = std::max(maxRefs, numRef);
    }

    // Finished picture: a short-term reference, reconstructed.
    pic->getSlice(0)->setReferenced(true);
    pic->setIsLongTerm(false);
    pic->setReconMark(true);
    // Added once its own lists are checked, so the picture cannot turn up as its own reference.
    // picList holds a plain pointer and `pictures` the ownership; moving the owner does not move
    // the picture.
    picList.push_back(pic.get());
    pictures.push_back(std::move(pic));
    TComSlice::sortPicListByPoc(picList);
  }
  // Without these two checks a stream with hardly any inter pictures, or with one reference per
  // list, would pass while testing next to nothing.
  EXPECT_GT(checkedLists, 10);
  EXPECT_GE(maxRefs, 2);
}

TEST(ReferenceLists, HierarchicalBMatchesTheSignalledSets) {
  checkReferenceLists("ra_b3_pyramid_md5");
}
TEST(ReferenceLists, PocWrapMatchesTheSignalledSets) {
  checkReferenceLists("ra_pocwrap_lsb4_checksum");
}
TEST(ReferenceLists, OpenGopMatchesTheSignalledSets) {
  checkReferenceLists("ra_openGop_cra_rasl_md5");
}

}  // namespace

// An MV-HEVC access unit whose second view predicts from the first: the layer-1 IDR
// picture is a P slice with one inter-layer reference. Without the 3D extension in its
// VPS the header carries no illumination-compensation flags; read as if it did, the rest
// of the header would be off by one bit.
TEST(SliceHeaderCorpus, MultiViewInterLayerSliceWithoutThe3dExtension) {
  // Output layer set 0 holds just the base layer, so set 1 is asked for to have view 1 parsed
  // together with its reference layer.
  StreamSlices parsed("B025.265", "external/multilayer", 1);
  ASSERT_EQ(parsed.slices.size(), 2u);
  const TComSlice& base = *parsed.slices[0];
  const TComSlice& view1 = *parsed.slices[1];
  EXPECT_EQ(base.getSliceType(), I_SLICE);
  EXPECT_EQ(view1.getLayerId(), 1);
  EXPECT_EQ(view1.getSliceType(), P_SLICE);
  EXPECT_EQ(view1.getPOC(), base.getPOC());
  // default_ref_layers_active_flag: the one reference layer is active without being signalled
  EXPECT_EQ(view1.getNumActiveRefLayerPics(), 1);
  EXPECT_FALSE(view1.getApplyIC());
  // Values read by hand from the header's bits, which end exactly at its byte alignment.
  EXPECT_EQ(view1.getMaxNumMergeCand(), 5);
  EXPECT_EQ(view1.getSliceQp(), 33);
  EXPECT_TRUE(view1.getSaoEnabledFlagLuma());
}
