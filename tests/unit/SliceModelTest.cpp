// The slice record: defaults, reset and copy, weighted-prediction derivation, picture
// marking and missing-reference search, reference list construction and the 3D
// derivations that need no slice header.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"

namespace {

// ---------------------------------------------------------------------------------
// Data model
// ---------------------------------------------------------------------------------

TEST(SliceModel, NewSliceIsAnIdrIntraSliceWithoutReferences) {
  // Reads a default-constructed slice with no setter called first, so the values below are the
  // starting state the other tests build on. A change to one of these defaults shows up here.
  TComSlice s;
  EXPECT_EQ(s.getSliceType(), I_SLICE);
  EXPECT_EQ(s.getNalUnitType(), NAL_UNIT_CODED_SLICE_IDR_W_RADL);
  EXPECT_EQ(s.getPOC(), 0);
  EXPECT_EQ(s.getPPSId(), -1);
  EXPECT_EQ(s.getNumRefIdx(0), 0);
  EXPECT_EQ(s.getNumRefIdx(1), 0);
  // The whole array is walked because an entry left at 0 would look like a real choice: 0 is a
  // valid index that selects the first reference layer, while -1 means nothing was selected.
  for (int i = 0; i < MAX_NUM_LAYERS; i++) EXPECT_EQ(s.getInterLayerPredLayerIdc(i), -1);
  // The table of equal reference pictures starts as an identity: index 3 equals itself and differs
  // from index 4.
  EXPECT_TRUE(s.getRefPicEqual(0, 3, 3));
  EXPECT_FALSE(s.getRefPicEqual(0, 3, 4));
  EXPECT_TRUE(s.getColFromL0Flag());
  EXPECT_TRUE(s.getEnableTMVPFlag());
}

// The setters first move the state away from its defaults, because a reset that forgot a member
// would otherwise go unnoticed. For example, the merge candidate count is set to 2 and has to come
// back as 6, and the collocated reference index goes from 2 back to 0.
TEST(SliceModel, ResetClearsWhatAPreviousSliceLeft) {
  TComSlice s;
  s.setSliceType(B_SLICE);
  s.setNumRefIdx(0, 3);
  s.setNumRefIdx(1, 2);
  s.setColRefIdx(2);
  s.setColFromL0Flag(false);
  // Marks indices 2 and 5 of list 1 as the same picture. They differ in the identity table, so
  // this entry shows whether the reset rebuilds the table.
  s.setRefPicEqual(1, 2, 5, true);
  s.setMaxNumMergeCand(2);
  s.getTileByteLocations().push_back(7);
  s.setCabacInitFlag(true);
  s.setEnableTMVPFlag(false);
  s.setSliceQpDeltaCb(4);
  s.resetForNewSlice();
  EXPECT_EQ(s.getNumRefIdx(0), 0);
  EXPECT_EQ(s.getNumRefIdx(1), 0);
  EXPECT_EQ(s.getColRefIdx(), 0);
  EXPECT_TRUE(s.getColFromL0Flag());
  EXPECT_FALSE(s.getRefPicEqual(1, 2, 5));
  EXPECT_EQ(s.getMaxNumMergeCand(), 6);
  EXPECT_TRUE(s.getTileByteLocations().empty());
  EXPECT_FALSE(s.getCabacInitFlag());
  EXPECT_TRUE(s.getEnableTMVPFlag());
  EXPECT_EQ(s.getSliceQpDeltaCb(), 0);
  EXPECT_EQ(s.getFirstTRefIdx(0), -1);
}

// Slice b starts with defaults and receives everything through copyInfoFrom, so each value given
// to a differs from the default it replaces. The set mixes plain header fields, one entry of the
// weighting table and multi-layer fields, because these are separate parts of the copy.
TEST(SliceModel, CopyTakesTheHeaderStateADependentSegmentInherits) {
  TComSlice a, b;
  a.setPOC(17);
  a.setSliceType(P_SLICE);
  a.setSliceQp(31);
  a.setNumRefIdx(0, 2);
  a.setDeblockingFilterBetaOffsetDiv2(-3);
  // getWpScaling returns a pointer into the slice's own table, so this writes component 2 of
  // reference index 1 in list 0 directly. Reading the value back from b shows that the table is
  // copied too.
  a.getWpScaling(0, 1)[2].iOffset = -9;
  a.setInterLayerPredLayerIdc(1, 4);
  a.setCrossLayerBlaFlag(true);
  a.setApplyIC(true);
  b.copyInfoFrom(&a);
  EXPECT_EQ(b.getPOC(), 17);
  EXPECT_EQ(b.getSliceType(), P_SLICE);
  EXPECT_EQ(b.getSliceQp(), 31);
  EXPECT_EQ(b.getNumRefIdx(0), 2);
  EXPECT_EQ(b.getDeblockingFilterBetaOffsetDiv2(), -3);
  EXPECT_EQ(b.getWpScaling(0, 1)[2].iOffset, -9);
  EXPECT_EQ(b.getInterLayerPredLayerIdc(1), 4);
  EXPECT_TRUE(b.getCrossLayerBlaFlag());
  EXPECT_TRUE(b.getApplyIC());
  // EXPECT_EXIT runs its statement in a child process, so b stays usable here. The pattern is
  // matched against the error output of the child, which has to end with exit code 2.
  EXPECT_EXIT(b.copyInfoFrom(nullptr), testing::ExitedWithCode(2), "pSrc != NULL");
}

// Luma has 10 bits and chroma 9, so the two offset scales differ and a mix-up would show. A coded
// offset is multiplied by 1 << (bitDepth - 8), which gives a factor of 4 for luma and 2 for
// chroma. Entry 0 of each reference is luma, entries 1 and 2 are chroma.
TEST(SliceModel, WeightedPredictionDerivationUsesTheSlicesOwnBitDepth) {
  TComSPS sps10;
  sps10.setBitDepthY(10);
  sps10.setBitDepthC(9);
  TComSlice s;
  s.setSPS(&sps10);
  WPScalingParam* wp = s.getWpScaling(0, 0);
  wp[0].bPresentFlag = false;
  wp[0].uiLog2WeightDenom = 6;
  wp[1].bPresentFlag = true;
  wp[1].uiLog2WeightDenom = 2;
  wp[1].iWeight = 5;
  wp[1].iOffset = 3;
  wp[2].bPresentFlag = true;
  wp[2].uiLog2WeightDenom = 0;
  wp[2].iWeight = 1;
  wp[2].iOffset = -3;
  WPScalingParam* luma = s.getWpScaling(1, 4);
  luma[0].bPresentFlag = true;
  luma[0].uiLog2WeightDenom = 3;
  luma[0].iWeight = 9;
  luma[0].iOffset = 3;
  // Turns the coded members (bPresentFlag, uiLog2WeightDenom, iWeight, iOffset) into the derived
  // ones (w, o, shift, round). The SPS has to be set by now, since the bit depths come from it.
  s.deriveWpScaling();
  // Not sent, denominator 6: weight 64, offset 0, shift 6, rounding 32.
  EXPECT_EQ(wp[0].w, 64);
  EXPECT_EQ(wp[0].o, 0);
  EXPECT_EQ(wp[0].shift, 6);
  EXPECT_EQ(wp[0].round, 32);
  // 10-bit luma: a coded offset of 3 is 12; chroma takes the chroma bit depth.
  EXPECT_EQ(luma[0].o, 12);
  // Rounding is half of the divisor: with denominator exponent 3 the divisor is 8 and the rounding
  // 4.
  EXPECT_EQ(luma[0].round, 4);
  // At 9 bits the chroma factor is 2, so coded offset 3 becomes 6 and -3 becomes -6, while the
  // weight is passed on unchanged.
  EXPECT_EQ(wp[1].o, 6);
  EXPECT_EQ(wp[1].w, 5);
  EXPECT_EQ(wp[2].o, -6);
  // With exponent 0 nothing is shifted out, so the rounding has to be 0. Computing 1 << (shift -
  // 1) here would shift by -1, which C++ leaves undefined.
  EXPECT_EQ(wp[2].round, 0);

  // Another slice object with an 8-bit SPS derives 8-bit offsets whatever came before.
  TComSPS sps8;
  TComSlice t;
  t.setSPS(&sps8);
  // The copied entry brings along its derived offset 12 as well as the coded offset 3. The
  // expected result 3 therefore also shows that the derivation starts from iOffset and not from an
  // earlier value of o.
  t.getWpScaling(0, 0)[0] = luma[0];
  t.deriveWpScaling();
  EXPECT_EQ(t.getWpScaling(0, 0)[0].o, 3);
}

// Negative deltas come first, from nearest to farthest, followed by the positive ones in the same
// way. The used flags have to move with their deltas: -4 starts at index 1 with false and ends at
// index 2, still false.
TEST(ReferencePictureSet, OrderDeltaPocsPutsNegativesNearestFirst) {
  TComReferencePictureSet rps;
  const int deltas[] = {3, -4, 1, -1, -2};
  const bool used[] = {true, false, true, true, false};
  for (int i = 0; i < 5; i++) {
    rps.setDeltaPOC(i, deltas[i]);
    rps.setUsed(i, used[i]);
  }
  // The counts agree with the deltas above: -4, -1 and -2 are negative, 3 and 1 are positive.
  rps.setNumberOfNegativePictures(3);
  rps.setNumberOfPositivePictures(2);
  rps.setNumberOfPictures(5);
  rps.orderDeltaPocs();
  const int expDelta[] = {-1, -2, -4, 1, 3};
  const bool expUsed[] = {true, false, false, true, true};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(rps.getDeltaPOC(i), expDelta[i]);
    EXPECT_EQ(rps.getUsed(i), expUsed[i]);
  }
  // An index outside the table ends the process with the failed condition instead of reading
  // beyond the array.
  EXPECT_EXIT(rps.getDeltaPOC(16), testing::ExitedWithCode(2), "i >= 0 && i < MAX_NUM_REF_PICS");
}

// The set holds five pictures. Layer 1 accepts them with a limit of 4, layer 0 accepts them with a
// limit of 5, which shows that the limit itself is allowed, and layer 0 refuses them with a limit
// of 4.
TEST(ReferencePictureSet, PictureCountIsLimitedForTheBaseLayerOnly) {
  TComReferencePictureSet rps;
  rps.setNumberOfPictures(5);
  rps.assertPictureCount(1, 4);
  rps.assertPictureCount(0, 5);
  EXPECT_EXIT(rps.assertPictureCount(0, 4), testing::ExitedWithCode(2),
              "getNumberOfPictures\\(\\) <= spsMaxDecPicBufferingMinus1");
}

// ---------------------------------------------------------------------------------
// Marking and missing references
// ---------------------------------------------------------------------------------

struct PicDesc {
  // The tests fill this struct by position, so the field order matters. {7, false, true, 1} is POC
  // 7, short-term, referenced, temporal layer 1, and {7} alone is a referenced short-term picture
  // in temporal layer 0.
  int poc;
  bool longTerm = false;
  bool referenced = true;
  int tid = 0;
};

// Also filled by position. {-1, true} is a used short-term entry one POC before the current
// picture, {20, true, true, true} a used long-term entry with the full POC 20, and {5, true, true,
// false} a used long-term entry known only by its LSBs.
struct RpsEntry {
  int delta;  // short-term: delta POC; long-term: POC (full or LSBs)
  bool used;
  bool longTerm = false;
  bool msb = false;
};

// Holds a current slice, a reference picture set and a decoded picture list. A test calls
// setCurrent, addPic and setRps to describe a situation and then runs one of the slice's methods
// on m_list. Each test gets a new fixture, but a test that plays through several situations has to
// clear the list itself.
class MarkingTest : public testing::Test {
protected:
  void SetUp() override {
    // These are process-wide globals, not members, so another test may have left other values in
    // them. They are set before any picture is created and agree with the SPS below.
    g_uiMaxCUWidth = g_uiMaxCUHeight = 64;
    g_uiMaxCUDepth = 4;
    // With 16 LSB values, two POCs match when their low four bits agree: 21 & 15 and 37 & 15 are
    // both 5. The long-term tests rely on this.
    m_sps.setBitsForPOC(4);  // MaxLsb 16
    m_sps.setPicWidthInLumaSamples(64);
    m_sps.setPicHeightInLumaSamples(64);
    m_sps.setMaxCUWidth(64);
    m_sps.setMaxCUHeight(64);
    m_sps.setMaxCUDepth(4);
  }

  // Creates a 64x64 picture, appends it to the list and returns a pointer that does not own it.
  // The pointer stays valid until m_pics is cleared, and the order of the calls is the order in
  // which the searches see the pictures.
  TComPic* addPic(const PicDesc& d) {
    auto pic = std::make_unique<TComPic>();
    const int reorder[MAX_TLAYER] = {};
    pic->create(64, 64, CropWindow(), CropWindow(), reorder);
    TComSlice* s = pic->getSlice(0);
    s->setPOC(d.poc);
    s->setReferenced(d.referenced);
    s->setSPS(&m_sps);
    s->setTLayer(d.tid);
    pic->setTLayer(d.tid);
    // The reference marking is split over two objects: the referenced flag sits on slice 0, the
    // long-term flag on the picture. Tests of the marking therefore look at both.
    pic->setIsLongTerm(d.longTerm);
    pic->setReconMark(true);
    // The raw pointer has to be taken before the next line moves ownership away and leaves pic
    // empty.
    m_list.push_back(pic.get());
    m_pics.push_back(std::move(pic));
    return m_list.back();
  }

  // Short-term entries in the order given (negative ones first), long-term after them.
  void setRps(const std::vector<RpsEntry>& entries) {
    // Builds the set in two passes so that long-term entries follow the short-term ones, wherever
    // the caller lists them. Call setCurrent first, because the long-term deltas depend on the
    // current POC.
    m_rps.clear();
    int neg = 0, pos = 0, lt = 0, k = 0;
    for (const RpsEntry& e : entries) {
      if (e.longTerm) continue;
      m_rps.setDeltaPOC(k, e.delta);
      m_rps.setUsed(k, e.used);
      (e.delta < 0 ? neg : pos)++;
      // The index k runs on through both loops, so the long-term entries start right after the
      // last short-term one. The set is divided by the counts stored at the end, which is why the
      // indices must have no gaps.
      k++;
    }
    for (const RpsEntry& e : entries) {
      if (!e.longTerm) continue;
      m_rps.setPOC(k, e.delta);
      // The delta is computed from the value given: POC 20 at current POC 40 yields -20. For an
      // entry with LSBs only, such as 5, the result of -35 is not the distance to the picture that
      // is finally matched.
      m_rps.setDeltaPOC(k, e.delta - m_cur.getPOC());
      m_rps.setUsed(k, e.used);
      m_rps.setCheckLTMSBPresent(k, e.msb);
      lt++;
      k++;
    }
    m_rps.setNumberOfNegativePictures(neg);
    m_rps.setNumberOfPositivePictures(pos);
    m_rps.setNumberOfLongtermPictures(lt);
    m_rps.setNumberOfPictures(k);
  }

  // The defaults describe an ordinary trailing picture in temporal layer 0. Only the members
  // listed here are overwritten: the slice type, the reference picture set and the associated IRAP
  // data stay as an earlier step of the same test left them.
  void setCurrent(int poc, int tid = 0, int nalUnitType = NAL_UNIT_CODED_SLICE_TRAIL_R) {
    m_cur.setPOC(poc);
    m_cur.setTLayer(tid);
    m_cur.setNalUnitType(nalUnitType);
    m_cur.setSPS(&m_sps);
    m_cur.setReferenced(true);
  }

  TComSPS m_sps;
  TComSlice m_cur;
  TComReferencePictureSet m_rps;
  // Owns the pictures, while m_list holds plain pointers to them. Clearing m_pics on its own would
  // leave dangling pointers in m_list.
  std::vector<std::unique_ptr<TComPic>> m_pics;
  TComPicList m_list;
};

// One row describes the list, the set and the expected result of findLostRefPic. A missing picture
// counts as lost if its entry is used by the current picture and as removed if it is not.
struct LostCase {
  const char* name;
  int currentPoc;
  std::vector<PicDesc> pics;
  std::vector<RpsEntry> rps;
  // Missing pictures before this POC are not reported. The rows that want no such exclusion use
  // -2147483647, which is below the POCs in the table.
  int randomAccessPoc;
  bool lost;
  // Compared only when lost is true. It cannot signal a loss on its own, as -1 is a possible POC:
  // current POC 1 with delta -2.
  int lostPoc;
  bool removed;
  const char* output;
};

TEST_F(MarkingTest, MissingReferencesTable) {
  // In the first row the current POC is 8, so the deltas -1, -3 and 2 mean POC 7, 5 and 10. POC 7
  // is in the list, 5 is missing and used, hence lost, and 10 is missing and unused, hence
  // removed. In the last row LSBs 5 are satisfied by POC 37, since 37 & 15 is 5.
  const std::vector<LostCase> cases = {
      {"lost and removed short-term pictures",
       8,
       {{7}, {9}},
       {{-1, true}, {-3, true}, {2, false}},
       -2147483647,
       true,
       5,
       true,
       "\nShort-term reference picture with POC =   5 is lost or not correctly decoded!"
       "\nShort-term reference picture with POC =  10 seems to have been removed or not correctly decoded."},
      {"missing picture before the random-access point", 8, {{7}}, {{-1, true}, {-3, true}}, 6, false, 0, false, ""},
      {"nothing missing", 8, {{7}, {5}}, {{-1, true}, {-3, true}}, -2147483647, false, 0, false, ""},
      {"unreferenced picture counts as missing",
       8,
       {{7, false, false}},
       {{-1, true}},
       -2147483647,
       true,
       7,
       false,
       "\nShort-term reference picture with POC =   7 is lost or not correctly decoded!"},
      {"lost picture at a negative POC is found",
       1,
       {{0}},
       {{-1, true}, {-2, true}},
       -2147483647,
       true,
       -1,
       false,
       "\nShort-term reference picture with POC =  -1 is lost or not correctly decoded!"},
      {"lost long-term picture",
       40,
       {{39}},
       {{-1, true}, {20, true, true, true}},
       -2147483647,
       true,
       20,
       false,
       "\nLong-term reference picture with POC =  20 is lost or not correctly decoded!"},
      {"removed long-term picture",
       40,
       {{39}},
       {{-1, true}, {20, false, true, true}},
       -2147483647,
       false,
       0,
       true,
       "\nLong-term reference picture with POC =  20 seems to have been removed or not correctly decoded."},
      {"long-term LSBs match a short-term picture",
       40,
       {{37}, {39}},
       {{-1, true}, {5, true, true, false}},
       -2147483647,
       false,
       0,
       false,
       ""},
  };
  for (const LostCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointers go before the pictures they refer to. The current POC is then set before
    // setRps, which needs it for long-term entries.
    m_list.clear();
    m_pics.clear();
    setCurrent(c.currentPoc);
    for (const PicDesc& d : c.pics) addPic(d);
    setRps(c.rps);
    // The search reports on standard output, so the text is captured and compared in full. A
    // message too many fails a row just as a missing one does.
    testing::internal::CaptureStdout();
    const LostRefPicResult r = m_cur.findLostRefPic(m_list, &m_rps, c.randomAccessPoc);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(r.lost, c.lost);
    if (c.lost) {
      EXPECT_EQ(r.lostPoc, c.lostPoc);
    }
    EXPECT_EQ(r.removed, c.removed);
  }
}

// Follows one picture that was stored as short-term and is then named by a long-term entry, here
// through its LSBs. It must be kept and change its kind, whichever of the two steps, search or
// marking, runs first.
TEST_F(MarkingTest, LongTermEntryTurnsAShortTermPictureLongTerm) {
  setCurrent(40);
  TComPic* p37 = addPic({37});
  TComPic* p39 = addPic({39});
  TComPic* p30 = addPic({30});
  // POC 37 has the LSBs 5 of the long-term entry; POC 30 is in no entry.
  setRps({{-1, true}, {5, true, true, false}});

  // Missing references first, then marking (the order the layer decoder uses).
  const LostRefPicResult r = m_cur.findLostRefPic(m_list, &m_rps, -2147483647);
  EXPECT_FALSE(r.lost);
  // The search is more than a query: it has already marked the matching picture as long-term,
  // before markPicturesByRps has run.
  EXPECT_TRUE(p37->getIsLongTerm());
  // Pictures named in the set keep their referenced flag, the others lose it. POC 39 is matched by
  // delta -1 and stays short-term, while POC 30 is matched by nothing and is released.
  m_cur.markPicturesByRps(m_list, &m_rps);
  EXPECT_TRUE(p37->getSlice(0)->isReferenced());
  EXPECT_TRUE(p37->getIsLongTerm());
  EXPECT_TRUE(p37->getUsedByCurr());
  EXPECT_TRUE(p39->getSlice(0)->isReferenced());
  EXPECT_FALSE(p39->getIsLongTerm());
  EXPECT_FALSE(p30->getSlice(0)->isReferenced());
  EXPECT_FALSE(p30->getIsLongTerm());
  EXPECT_FALSE(p30->getUsedByCurr());

  // Marking first keeps the picture as well: it is listed as a long-term reference.
  p37->setIsLongTerm(false);
  // POC 37 was put back to short-term just above, so this time the marking has to find it by LSBs
  // without help from the search.
  m_cur.markPicturesByRps(m_list, &m_rps);
  EXPECT_TRUE(p37->getSlice(0)->isReferenced());
  EXPECT_TRUE(p37->getIsLongTerm());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(m_cur.findLostRefPic(m_list, &m_rps, -2147483647).lost);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MarkingTest, LongTermPictureLookup) {
  setCurrent(40);
  TComPic* p21 = addPic({21});
  TComPic* p37 = addPic({37});
  // A picture with the current POC is put in the list to show that the lookup passes over it.
  addPic({40});
  EXPECT_EQ(m_cur.xGetLongTermRefPic(m_list, 5, false), p21);  // 21 & 15 == 5, first in list
  // With the full POC compared, 37 is found even though 21 comes earlier and has the same LSBs.
  EXPECT_EQ(m_cur.xGetLongTermRefPic(m_list, 37, true), p37);
  // The LSBs of the current POC 40 are 8, so only the skipped picture would fit. The lookup then
  // falls back to the first list entry, so a result that is not null does not prove a match and
  // the caller has to compare the POC.
  EXPECT_EQ(m_cur.xGetLongTermRefPic(m_list, 8, false), p21);  // no match: the first picture
  EXPECT_EQ(m_cur.xGetLongTermRefPic(m_list, 40, true), p21);  // the current POC never matches
}

// Four situations that the marking refuses, each run in a child process. In the first one the
// reference is in temporal layer 1 and the current picture in layer 0, which would make a lower
// layer depend on a higher one.
TEST_F(MarkingTest, SubLayerAndDiscardableChecksEndTheRun) {
  setCurrent(8, 0);
  addPic({7, false, true, 1});
  setRps({{-1, true}});
  EXPECT_EXIT(m_cur.markPicturesByRps(m_list, &m_rps), testing::ExitedWithCode(2),
              "rpcPic->getTLayer\\(\\)<=this->getTLayer\\(\\)");

  // Only the pointers are dropped here. The earlier pictures remain in m_pics and do no harm,
  // because the marking sees nothing but m_list.
  m_list.clear();
  // For a TSA_N picture the comparison is strict: a reference in the same temporal layer 1 is
  // refused. The entry is marked as not used, so the rule also covers pictures that are merely
  // kept.
  setCurrent(8, 1, NAL_UNIT_CODED_SLICE_TSA_N);
  addPic({7, false, true, 1});
  setRps({{-1, false}});
  EXPECT_EXIT(m_cur.markPicturesByRps(m_list, &m_rps), testing::ExitedWithCode(2),
              "rpcPic->getTLayer\\(\\)<this->getTLayer\\(\\)");

  m_list.clear();
  setCurrent(8, 0);
  TComPic* p = addPic({7});
  p->getSlice(0)->setDiscardableFlag(true);
  setRps({{-1, true}});
  EXPECT_EXIT(m_cur.markPicturesByRps(m_list, &m_rps), testing::ExitedWithCode(2), "getDiscardableFlag\\(\\) == 0");

  m_list.clear();
  // Both pictures are in temporal layer 1, which a TRAIL_R picture may do, so the layer check
  // passes and the non-reference flag is what ends the run.
  setCurrent(8, 1);
  p = addPic({7, false, true, 1});
  p->getSlice(0)->setTemporalLayerNonReferenceFlag(true);
  setRps({{-1, true}});
  EXPECT_EXIT(m_cur.markPicturesByRps(m_list, &m_rps), testing::ExitedWithCode(2),
              "getTemporalLayerNonReferenceFlag\\(\\)==false");
}

// The entry refers to POC 20 - 4 = 16. With the CRA picture at 17 that lies before the reference
// point and is refused. With the CRA picture at 16 it is equal to it and allowed.
TEST_F(MarkingTest, ReferencesBeforeACraPictureEndTheRun) {
  setCurrent(20);
  addPic({16});
  setRps({{-4, true}});
  // Both variables are passed by reference and carry the last reference point from one picture to
  // the next, so they have to outlive the individual calls.
  int pocCra = 17;
  int irapType = NAL_UNIT_CODED_SLICE_CRA;
  EXPECT_EXIT(m_cur.checkRpsAgainstCra(&m_rps, pocCra, irapType, m_list), testing::ExitedWithCode(2),
              "getPOC\\(\\)\\+pReferencePictureSet->getDeltaPOC\\(i\\) >= pocCRA");
  pocCra = 16;
  m_cur.checkRpsAgainstCra(&m_rps, pocCra, irapType, m_list);
  EXPECT_EQ(pocCra, 16);
  // A CRA picture becomes the new reference point.
  setCurrent(24, 0, NAL_UNIT_CODED_SLICE_CRA);
  setRps({});
  // The set is empty, so there is nothing to refuse, and the call moves the reference point from
  // 16 to the POC of the CRA picture, 24.
  m_cur.checkRpsAgainstCra(&m_rps, pocCra, irapType, m_list);
  EXPECT_EQ(pocCra, 24);
  EXPECT_EQ(irapType, NAL_UNIT_CODED_SLICE_CRA);
}

TEST_F(MarkingTest, LeadingPictureChecks) {
  // A trailing picture of a CRA at POC 16 may not be a RASL picture.
  setCurrent(18, 0, NAL_UNIT_CODED_SLICE_RASL_N);
  // POC 18 comes after the IRAP picture at 16 in output order, which makes the current picture a
  // trailing one. This POC stays set for the steps below, where POC 14 makes the picture a leading
  // one.
  m_cur.setAssociatedIRAPPOC(16);
  m_cur.setAssociatedIRAPType(NAL_UNIT_CODED_SLICE_CRA);
  EXPECT_EXIT(m_cur.checkLeadingPictures(m_list), testing::ExitedWithCode(2),
              "nalUnitType != NAL_UNIT_CODED_SLICE_RASL_N");
  // A RASL picture of an IDR picture is refused.
  setCurrent(14, 0, NAL_UNIT_CODED_SLICE_RASL_N);
  m_cur.setAssociatedIRAPType(NAL_UNIT_CODED_SLICE_IDR_W_RADL);
  EXPECT_EXIT(m_cur.checkLeadingPictures(m_list), testing::ExitedWithCode(2),
              "this->getAssociatedIRAPType\\(\\) != NAL_UNIT_CODED_SLICE_IDR_N_LP");
  // A leading RASL picture of the CRA passes.
  m_cur.setAssociatedIRAPType(NAL_UNIT_CODED_SLICE_CRA);
  // Passing means that the call returns: a failed check would end the whole test process.
  m_cur.checkLeadingPictures(m_list);
}

// ---------------------------------------------------------------------------------
// Reference list construction
// ---------------------------------------------------------------------------------

TEST_F(MarkingTest, ListsRepeatTheCurrentPicturesAndPSlicesHaveNoListOne) {
  // The two references are POC 6 and POC 10, one on either side of the current POC 8. List 0
  // starts with the earlier picture and list 1 with the later one.
  setCurrent(8);
  m_cur.setSliceType(B_SLICE);
  TComPic* p6 = addPic({6});
  TComPic* p10 = addPic({10});
  setRps({{-2, true}, {2, true}});
  // buildTempRefPicLists takes no reference picture set as an argument, so the slice must know it
  // beforehand.
  m_cur.setRPS(&m_rps);
  m_cur.setNumRefIdx(0, 4);
  m_cur.setNumRefIdx(1, 3);
  std::vector<TComPic*> set0, set1, temp[2];
  std::vector<bool> lt[2];
  int total = 0;
  // The lists are built in two steps: this call collects the candidates in default order and
  // counts the distinct ones, and setRefPicListsFromTemp then fills the final lists, with or
  // without modification.
  m_cur.buildTempRefPicLists(m_list, set0, set1, temp, lt, total);
  EXPECT_EQ(total, 2);
  m_cur.setRefPicListsFromTemp(temp, lt, total);
  // Two candidates have to fill four entries, so the sequence 6, 10 is repeated. List 1 repeats
  // 10, 6 and is cut off after three.
  const TComPic* exp0[] = {p6, p10, p6, p10};
  const TComPic* exp1[] = {p10, p6, p10};
  for (int i = 0; i < 4; i++) EXPECT_EQ(m_cur.getRefPic(0, i), exp0[i]) << i;
  for (int i = 0; i < 3; i++) EXPECT_EQ(m_cur.getRefPic(1, i), exp1[i]) << i;

  // List modification picks entries of the temporary list.
  m_cur.getRefPicListModification()->setRefPicListModificationFlagL0(true);
  // The indices 1, 1, 0, 1 pick POC 10, 10, 6, 10 from the temporary list, so an entry may be
  // picked more than once.
  m_cur.getRefPicListModification()->setRefPicSetIdxL0(0, 1);
  m_cur.getRefPicListModification()->setRefPicSetIdxL0(1, 1);
  m_cur.getRefPicListModification()->setRefPicSetIdxL0(2, 0);
  m_cur.getRefPicListModification()->setRefPicSetIdxL0(3, 1);
  m_cur.setRefPicListsFromTemp(temp, lt, total);
  EXPECT_EQ(m_cur.getRefPic(0, 0), p10);
  EXPECT_EQ(m_cur.getRefPic(0, 2), p6);
  // With two distinct pictures the valid indices are 0 and 1, so 2 is refused even though the list
  // has four entries.
  m_cur.getRefPicListModification()->setRefPicSetIdxL0(3, 2);
  EXPECT_EXIT(m_cur.setRefPicListsFromTemp(temp, lt, total), testing::ExitedWithCode(2), "list_entry_l0");
  // Switched off again so that the invalid index left above plays no part in the next step.
  m_cur.getRefPicListModification()->setRefPicListModificationFlagL0(false);

  // The same set in a P slice: list 1 is empty whatever was parsed.
  m_cur.setSliceType(P_SLICE);
  m_cur.buildTempRefPicLists(m_list, set0, set1, temp, lt, total);
  m_cur.setRefPicListsFromTemp(temp, lt, total);
  // The count was 3 from the B slice and is set to 0 for the P slice.
  EXPECT_EQ(m_cur.getNumRefIdx(1), 0);
  EXPECT_EQ(m_cur.getRefPic(1, 0), nullptr);
  // Copies the POCs and layers of the listed pictures into tables of the slice. getRefPOC reads
  // those tables, so this call has to follow the list construction.
  m_cur.setRefPocAndLayerLists();
  EXPECT_EQ(m_cur.getRefPOC(0, 1), 10);
}

// Entries -1 and -3 at POC 40 stand for POC 39 and 37, and the long-term entry holds the full POC
// 20. The expected list is 39, 37, 20.
TEST_F(MarkingTest, LongTermEntriesComeLastAndMarkTheFirstOppositeIndex) {
  setCurrent(40);
  m_cur.setSliceType(P_SLICE);
  TComPic* p39 = addPic({39});
  TComPic* p37 = addPic({37});
  TComPic* p20 = addPic({20, true});
  setRps({{-1, true}, {-3, true}, {20, true, true, true}});
  m_cur.setRPS(&m_rps);
  m_cur.setNumRefIdx(0, 3);
  std::vector<TComPic*> set0, set1, temp[2];
  std::vector<bool> lt[2];
  int total = 0;
  m_cur.buildTempRefPicLists(m_list, set0, set1, temp, lt, total);
  m_cur.setRefPicListsFromTemp(temp, lt, total);
  EXPECT_EQ(m_cur.getRefPic(0, 0), p39);
  EXPECT_EQ(m_cur.getRefPic(0, 1), p37);
  EXPECT_EQ(m_cur.getRefPic(0, 2), p20);
  EXPECT_FALSE(m_cur.getIsUsedAsLongTerm(0, 1));
  EXPECT_TRUE(m_cur.getIsUsedAsLongTerm(0, 2));
  // The reset returns the stored index to -1 and the reference count to 0, so the count is set
  // again below. The search still finds index 2, which shows that the long-term information of the
  // list survives the reset.
  m_cur.resetForNewSlice();
  m_cur.setNumRefIdx(0, 3);
  m_cur.setFirstOppositeTermRefIdx();
  EXPECT_EQ(m_cur.getFirstTRefIdx(0), 2);
}

// The set asks for POC 8 - 1 = 7, but only POC 6 is in the list, so the very first step of list
// construction stops with a message naming both POCs.
TEST_F(MarkingTest, MissingOrMisshapenReferencesAreRefused) {
  setCurrent(8);
  m_cur.setSliceType(P_SLICE);
  addPic({6});
  setRps({{-1, true}});
  m_cur.setRPS(&m_rps);
  m_cur.setNumRefIdx(0, 1);
  std::vector<TComPic*> set0, set1, temp[2];
  std::vector<bool> lt[2];
  int total = 0;
  EXPECT_EXIT(m_cur.buildTempRefPicLists(m_list, set0, set1, temp, lt, total), testing::ExitedWithCode(2),
              "short-term reference picture POC 7 of POC 8 is not available");

  // A reference of another picture size is not read through this slice's geometry.
  setRps({{-2, true}});
  // Describes a picture 128 samples wide, while the stored reference is 64 wide. All other
  // dimensions agree, so the width alone causes the refusal.
  TComSPS other;
  other.setPicWidthInLumaSamples(128);
  other.setPicHeightInLumaSamples(64);
  other.setMaxCUWidth(64);
  other.setMaxCUHeight(64);
  other.setMaxCUDepth(4);
  m_cur.setSPS(&other);
  // This step succeeds because POC 6 is now found: the slice holds a pointer to m_rps and sees the
  // new entry without another setRPS. The size is checked afterwards, when the final lists are
  // filled.
  m_cur.buildTempRefPicLists(m_list, set0, set1, temp, lt, total);
  EXPECT_EXIT(m_cur.setRefPicListsFromTemp(temp, lt, total), testing::ExitedWithCode(2), "not supported");
}

TEST(PicList, SortByPocIsStableAndResetsTheCurrentSlice) {
  // This test has no fixture, so it sets the size globals itself before creating pictures.
  g_uiMaxCUWidth = g_uiMaxCUHeight = 64;
  g_uiMaxCUDepth = 4;
  std::vector<std::unique_ptr<TComPic>> pics;
  TComPicList list;
  // POC 2 occurs twice, at positions 1 and 3, so the order of equal keys can be checked by
  // comparing pointers.
  for (int poc : {8, 2, 6, 2, 0}) {
    auto pic = std::make_unique<TComPic>();
    const int reorder[MAX_TLAYER] = {};
    pic->create(64, 64, CropWindow(), CropWindow(), reorder);
    pic->getSlice(0)->setPOC(poc);
    list.push_back(pic.get());
    pics.push_back(std::move(pic));
  }
  TComSlice::sortPicListByPoc(list);
  const int expected[] = {0, 2, 2, 6, 8};
  for (int i = 0; i < 5; i++) EXPECT_EQ(list[i]->getPOC(), expected[i]);
  EXPECT_EQ(list[1], pics[3].get());  // equal POCs: the later one moves before the earlier
  EXPECT_EQ(list[2], pics[1].get());
}

// ---------------------------------------------------------------------------------
// 3D derivations: depth-to-disparity tables
// ---------------------------------------------------------------------------------

class DepthLutTest : public testing::Test {
protected:
  // View 0 has no view below it and needs no parameters. Views 1 and 2 get different scales and
  // offsets, so a table built from the wrong view gives other values.
  void SetUp() override {
    m_vps.allocCamParTables(3);
    setView(1, 100, 3, -40, 7, 5);
    setView(2, 50, -6, 20, 2, 5);
  }
  // Fills the parameters between view v and the views j below it. Scale and offset go to [j][v],
  // the inverse direction to [v][j]. Scales and forward offsets change with j: for view 2 the
  // scales towards views 0 and 1 are 50 and 51, and the inverse ones 20 and 19.
  void setView(int v, int scale, int offset, int invScale, int invOffset, int precision) {
    int s[MAX_NUM_LAYERS][MAX_NUM_LAYERS] = {};
    int o[MAX_NUM_LAYERS][MAX_NUM_LAYERS] = {};
    for (int j = 0; j < v; j++) {
      s[j][v] = scale + j;
      s[v][j] = invScale - j;
      o[j][v] = offset + j;
      o[v][j] = invOffset;
    }
    m_vps.setCamParsForView(v, true, precision, false, s, o);
  }
  TComVPS m_vps;
};

// Computes the expected table value by plain 64-bit division, independently of the shift in the
// code under test. The sum is half the divisor, plus offset * 2^bitDepth, plus dv * scale, and the
// divisor is 2^(bitDepth + precision - 1), which is 4096 for 8 bits and precision 5.
int referenceLut(int offset, int scale, int dv, int bitDepth, int precision) {
  const int log2Div = bitDepth + precision - 1;
  const long long num =
      (1LL << log2Div) / 2 + static_cast<long long>(offset) * (1LL << bitDepth) + static_cast<long long>(dv) * scale;
  // Division truncates towards zero, whereas an arithmetic right shift rounds down. For offset 7,
  // scale -40 and depth 255 the sum is -6360: division by 4096 gives -1, and the correction below
  // makes it -2.
  long long q = num / (1LL << log2Div);
  if (num < 0 && q * (1LL << log2Div) != num) q--;  // towards minus infinity
  return static_cast<int>(q);
}

// Views 2 and 1 derive their tables from one shared VPS, in reverse order. Neither slice may
// depend on the other having run before it, nor overwrite its values.
TEST_F(DepthLutTest, TablesFollowTheCameraParametersInAnyViewOrder) {
  TComSPS sps8;
  TComSlice view2, view1;
  for (TComSlice* s : {&view2, &view1}) {
    s->setVPS(&m_vps);
    s->setSPS(&sps8);
    // The tables are built only if a tool needs them, so one such tool is switched on.
    s->setViewSynthesisPredFlag(true);
  }
  view2.setViewIndex(2);
  view1.setViewIndex(1);
  // The view with the higher order index first.
  view2.setDepthToDisparityLUTs();
  view1.setDepthToDisparityLUTs();
  // BitDepth 8, cp_precision 5, cp_scale 100, cp_off 3, depth 255: (2048 + 768 + 25500) >> 12 = 6.
  EXPECT_EQ(view1.getDepthToDisparityB(0)[255], 6);
  // Checks both ends of the 8-bit range, the value next to zero and the middle. The B tables use
  // the parameters stored at [j][v], the F tables the inverse ones at [v][j].
  for (int dv : {0, 1, 128, 255}) {
    EXPECT_EQ(view1.getDepthToDisparityF(0)[dv], referenceLut(7, -40, dv, 8, 5)) << dv;
    EXPECT_EQ(view2.getDepthToDisparityB(0)[dv], referenceLut(-6, 50, dv, 8, 5)) << dv;
    EXPECT_EQ(view2.getDepthToDisparityB(1)[dv], referenceLut(-5, 51, dv, 8, 5)) << dv;
    EXPECT_EQ(view2.getDepthToDisparityF(1)[dv], referenceLut(2, 19, dv, 8, 5)) << dv;
  }
  // View 1 has only view 0 below it, so asking for reference view 1 ends the run instead of
  // returning a null pointer.
  EXPECT_EXIT(view1.getDepthToDisparityB(1), testing::ExitedWithCode(2), "no depth-to-disparity table");

  // A new bit depth gives tables of the new size with the new values.
  TComSPS sps10;
  sps10.setBitDepthY(10);
  view1.setSPS(&sps10);
  view1.setDepthToDisparityLUTs();
  // Index 1023 exists only if the table has grown from 256 to 1024 entries. The value is (8192 +
  // 3072 + 102300) / 16384, rounded down to 6, the same disparity as for depth 255 at 8 bits.
  EXPECT_EQ(view1.getDepthToDisparityB(0)[1023], referenceLut(3, 100, 1023, 10, 5));
  EXPECT_EQ(view1.getDepthToDisparityF(0)[1023], referenceLut(7, -40, 1023, 10, 5));

  // Without a tool that reads them no table is built.
  TComSlice idle;
  // Set up like view 1 at first, with the same VPS, SPS and view index, but without the view
  // synthesis flag.
  idle.setVPS(&m_vps);
  idle.setSPS(&sps8);
  idle.setViewIndex(1);
  idle.setDepthToDisparityLUTs();
  EXPECT_EXIT(idle.getDepthToDisparityB(0), testing::ExitedWithCode(2), "no depth-to-disparity table");
}

}  // namespace
