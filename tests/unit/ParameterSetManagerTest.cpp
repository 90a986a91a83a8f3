// Parameter-set store: pending and stored sets, activation with its warnings, and
// replaced sets kept alive while they are held.
#include <gtest/gtest.h>

#include <memory>

#include "TLibCommon/TComPPS.h"
#include "TLibCommon/TComSPS.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"

namespace {

// Sets made by these helpers carry only their own id and the id of the set they refer to (PPS to
// SPS, SPS to VPS). Everything else keeps its constructor's value, so the tests can tell sets
// apart only by id and by address.
std::shared_ptr<TComVPS> makeVps(int id) {
  auto v = std::make_shared<TComVPS>();
  v->setVPSId(id);
  return v;
}
std::shared_ptr<TComSPS> makeSps(int id, int vpsId) {
  auto s = std::make_shared<TComSPS>();
  s->setSPSId(id);
  s->setVPSId(vpsId);
  return s;
}
std::shared_ptr<TComPPS> makePps(int id, int spsId) {
  auto p = std::make_shared<TComPPS>();
  p->setPPSId(id);
  p->setSPSId(spsId);
  return p;
}

TEST(ParameterSetStore, PendingSetsComeFirstAndMoveToTheStoredMaps) {
  ParameterSetManagerDecoder store;
  EXPECT_EQ(store.getPendingOrStoredSps(0), nullptr);
  store.storePrefetchedSPS(0, makeSps(0, 0));
  TComSPS* pending = store.getPendingOrStoredSps(0);
  ASSERT_NE(pending, nullptr);
  // getSPS looks only at stored sets, so a pending one stays invisible to it until it is applied.
  EXPECT_EQ(store.getSPS(0), nullptr);
  store.applyPendingParameterSets();
  // The same address shows that the object itself moves between the maps: a pointer taken while
  // the set was pending stays good.
  EXPECT_EQ(store.getSPS(0), pending);
  // A newer pending set with the same id is found before the stored one.
  store.storePrefetchedSPS(0, makeSps(0, 1));
  EXPECT_NE(store.getPendingOrStoredSps(0), pending);
  EXPECT_EQ(store.getPendingOrStoredSps(0)->getVPSId(), 1);
  // Storing a pending set leaves the stored one in place; only applying replaces it.
  EXPECT_EQ(store.getSPS(0), pending);
}

TEST(ParameterSetStore, ReplacedSetStaysAliveUntilReleasedAndUnused) {
  ParameterSetManagerDecoder store;
  auto first = makeSps(0, 0);
  // The weak pointer watches the object without owning it. The move below gives up the test's own
  // reference, as a copy left in first would keep the set from ever expiring.
  std::weak_ptr<TComSPS> weakFirst = first;
  store.storePrefetchedSPS(0, std::move(first));
  store.applyPendingParameterSets();
  TComSPS* plain = store.getSPS(0);  // what a slice of a decoded picture may point to

  // The same id arrives again (repeated headers) and becomes stored.
  store.storePrefetchedSPS(0, makeSps(0, 0));
  store.applyPendingParameterSets();
  EXPECT_NE(store.getSPS(0), plain);
  // An assertion that ends the test here, because the next check dereferences plain.
  ASSERT_FALSE(weakFirst.expired());
  EXPECT_EQ(plain->getSPSId(), 0);  // still a live object

  // A holder of the shared pointer keeps it through a release.
  std::shared_ptr<TComSPS> held = weakFirst.lock();
  held.reset();
  std::shared_ptr<TComSPS> holder = weakFirst.lock();
  // A release passes over a replaced set that has another owner, here holder.
  store.releaseUnusedReplacedSets();
  EXPECT_FALSE(weakFirst.expired());
  holder.reset();
  EXPECT_FALSE(weakFirst.expired());  // the store still keeps it until the next release
  store.releaseUnusedReplacedSets();
  EXPECT_TRUE(weakFirst.expired());
}

TEST(ParameterSetStore, TwoPendingSetsWithOneIdBeforeTheFirstSlice) {
  ParameterSetManagerDecoder store;
  auto a = makePps(3, 0);
  std::weak_ptr<TComPPS> weakA = a;
  store.storePrefetchedPPS(3, std::move(a));
  // The first PPS is replaced while still pending and never becomes the stored one: the later
  // arrival, with SPS id 1, wins.
  store.storePrefetchedPPS(3, makePps(3, 1));
  store.applyPendingParameterSets();
  EXPECT_EQ(store.getPPS(3)->getSPSId(), 1);
  store.releaseUnusedReplacedSets();
  EXPECT_TRUE(weakA.expired());
}

// Ids pair up as PPS 0, SPS 0, VPS 0 and PPS 1, SPS 1, VPS 1. PPS 2 names SPS 5, which is not in
// the store.
class Activation : public testing::Test {
protected:
  void SetUp() override {
    store.storePrefetchedVPS(0, makeVps(0));
    store.storePrefetchedVPS(1, makeVps(1));
    store.storePrefetchedSPS(0, makeSps(0, 0));
    store.storePrefetchedSPS(1, makeSps(1, 1));
    store.storePrefetchedPPS(0, makePps(0, 0));
    store.storePrefetchedPPS(1, makePps(1, 1));
    store.storePrefetchedPPS(2, makePps(2, 5));
    store.applyPendingParameterSets();
  }
  bool activate(int pps, bool irap, int layer, std::string* out) {
    // Capturing around a single call means out holds that activation's warning alone, or is empty.
    testing::internal::CaptureStdout();
    const bool ok = store.activatePpsForLayer(pps, irap, layer);
    *out = testing::internal::GetCapturedStdout();
    return ok;
  }
  ParameterSetManagerDecoder store;
};

TEST_F(Activation, SwitchesSetsAtIrapAndWarnsOtherwise) {
  std::string out;
  EXPECT_TRUE(activate(0, true, 0, &out));
  EXPECT_EQ(out, "");
  EXPECT_EQ(store.getActiveSps(0)->getSPSId(), 0);
  EXPECT_EQ(store.getActiveVPSId(), 0);

  // PPS 1 and its SPS 1 both exist, but SPS 0 is active and this is not an IRAP picture, so the
  // switch is refused and PPS 0 stays active.
  EXPECT_FALSE(activate(1, false, 0, &out));
  EXPECT_EQ(out, "Warning: tried to activate PPS referring to a inactive SPS at non-IRAP.");
  EXPECT_EQ(store.getActivePPSId(0), 0);

  EXPECT_TRUE(activate(1, true, 0, &out));
  EXPECT_EQ(store.getActiveSps(0)->getSPSId(), 1);
  EXPECT_EQ(store.getActiveVPSId(), 1);

  // With irap true, the missing set is the only reason left to refuse: PPS 9 itself, then SPS 5
  // behind PPS 2.
  EXPECT_FALSE(activate(9, true, 0, &out));
  EXPECT_EQ(out, "Warning: tried to activate non-existing PPS.");
  EXPECT_FALSE(activate(2, true, 0, &out));
  EXPECT_EQ(out, "Warning: tried to activate a PPS that refers to a non-existing SPS.");
}

TEST_F(Activation, AnotherLayerKeepsLayerZerosSetsButSharesTheVps) {
  std::string out;
  ASSERT_TRUE(activate(0, true, 0, &out));
  ASSERT_TRUE(activate(1, true, 3, &out));
  EXPECT_EQ(store.getActivePPSId(0), 0);
  EXPECT_EQ(store.getActiveSPSId(0), 0);
  EXPECT_EQ(store.getActivePPSId(3), 1);
  // There is one active VPS for all layers: layer 3 moves it from 0 to 1 although layer 0's SPS
  // still names VPS 0.
  EXPECT_EQ(store.getActiveVPSId(), 1);
}

TEST_F(Activation, SpsFromSeiNeedsItsVps) {
  // SPS 2 names VPS 7, while the fixture stores only VPS 0 and 1.
  store.storePrefetchedSPS(2, makeSps(2, 7));
  store.applyPendingParameterSets();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(store.activateSpsFromSei(2, 0));
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "Warning: tried to activate SPS using an Active parameter sets SEI message. Referenced VPS does not exist.");
  EXPECT_TRUE(store.activateSpsFromSei(1, 4));
  EXPECT_EQ(store.getActiveSPSId(4), 1);
  // This path activates an SPS without a PPS, so layer 4 still reports -1 for its PPS.
  EXPECT_EQ(store.getActivePPSId(4), -1);
}

}  // namespace
