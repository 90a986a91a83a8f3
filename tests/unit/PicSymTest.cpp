// CTU map of a picture: tile grid and scan, order maps, slice objects, loop-filter
// boundaries; the shared picture lists.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TLibCommon/TComIvPicLists.h"
#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComPicSym.h"
#include "TLibCommon/TComRom.h"
#include "TLibCommon/TComSlice.h"

namespace {

std::vector<uint32_t> widths(const TComPicSym& sym) {
  std::vector<uint32_t> w;
  for (int c = 0; c <= sym.getNumTileColumnsMinus1(); c++) w.push_back(sym.getTile(c)->getTileWidth());
  return w;
}

std::vector<uint32_t> heights(const TComPicSym& sym) {
  std::vector<uint32_t> h;
  const int cols = sym.getNumTileColumnsMinus1() + 1;
  for (int r = 0; r <= sym.getNumTileRowsMinus1(); r++) h.push_back(sym.getTile(r * cols)->getTileHeight());
  return h;
}

TEST(TileGrid, UniformSpacingOfAFullHdPicture) {
  TComPicSym sym;
  sym.create(1920, 1080, 64, 64, 4);
  EXPECT_EQ(sym.getFrameWidthInCtus(), 30u);
  EXPECT_EQ(sym.getFrameHeightInCtus(), 17u);
  sym.initTileGrid(4, 3, true, {}, {}, true);
  EXPECT_EQ(widths(sym), (std::vector<uint32_t>{7, 8, 7, 8}));
  EXPECT_EQ(heights(sym), (std::vector<uint32_t>{5, 6, 6}));
  const TComTile* t = sym.getTile(1 * 4 + 2);  // row 1, column 2
  EXPECT_EQ(t->getRightEdgeCtu(), 21u);
  EXPECT_EQ(t->getBottomEdgeCtu(), 10u);
  EXPECT_EQ(t->getFirstCtuAddr(), 5u * 30 + 15);
  EXPECT_EQ(sym.getTileIdxMap(5 * 30 + 15), 6u);
  EXPECT_EQ(sym.getTileIdxMap(5 * 30 + 14), 5u);
  EXPECT_EQ(sym.getTileIdxMap(16 * 30 + 29), 11u);
}

TEST(TileGrid, MinimumTileSizeOfMainProfiles) {
  TComPicSym sym;
  sym.create(1920, 1080, 64, 64, 4);
  // Columns of 3, 27 CTUs: 192 samples is below the 256 of the Main profiles.
  EXPECT_EXIT(sym.initTileGrid(2, 1, false, {3}, {}, true), testing::ExitedWithCode(2),
              "m_tileParameters\\[tileIdx\\].getTileWidth\\(\\) >= minWidth");
  // One CTU row (64 samples) is high enough.
  sym.initTileGrid(2, 2, false, {4}, {1}, true);
  EXPECT_EQ(heights(sym), (std::vector<uint32_t>{1, 16}));
  // Other profiles have no minimum.
  sym.initTileGrid(2, 1, false, {3}, {}, false);
  EXPECT_EQ(widths(sym), (std::vector<uint32_t>{3, 27}));
}

TEST(TileGrid, TileCountsAndSizesBeyondThePictureAreRefused) {
  TComPicSym sym;
  sym.create(256, 128, 64, 64, 4);  // 4 x 2 CTUs
  EXPECT_EXIT(sym.initTileGrid(5, 1, true, {}, {}, false), testing::ExitedWithCode(2), "5 tile columns");
  EXPECT_EXIT(sym.initTileGrid(1, 3, true, {}, {}, false), testing::ExitedWithCode(2), "3 tile rows");
  // The last column would be left with no CTU (or wrap around below zero).
  EXPECT_EXIT(sym.initTileGrid(2, 1, false, {4}, {}, false), testing::ExitedWithCode(2), "add up to 4 of 4");
  EXPECT_EXIT(sym.initTileGrid(3, 1, false, {3, 2}, {}, false), testing::ExitedWithCode(2), "add up to 5 of 4");
  EXPECT_EXIT(sym.initTileGrid(1, 2, false, {}, {2}, false), testing::ExitedWithCode(2), "add up to 2 of 2");
}

TEST(TileGrid, TileScanAndOrderMaps) {
  TComPicSym sym;
  sym.create(256, 128, 64, 64, 4);  // 4 x 2 CTUs
  sym.initTileGrid(2, 1, false, {2}, {}, false);
  sym.buildCtuOrderMaps();
  const uint32_t expected[] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_EQ(sym.getCtuOrderMap(i), expected[i]);
    EXPECT_EQ(sym.getInverseCtuOrderMap(expected[i]), i);
  }
  EXPECT_EQ(sym.nextCtuAddrInTileScan(7), 8u);
  EXPECT_EQ(sym.nextCtuAddrInTileScan(5), 2u);
  EXPECT_EQ(sym.getCtuOrderMap(8), 8u);
  EXPECT_EQ(sym.getInverseCtuOrderMap(8), 8u);
  EXPECT_EQ(sym.getCtuOrderMap(100), 8u);  // clamped to the count
  // Partition addresses: CTU 2 (raster) is the fifth in tile scan.
  const uint32_t P = sym.getNumPartitionsInCtu();
  EXPECT_EQ(P, 256u);
  EXPECT_EQ(sym.convertPartAddrByInverseOrderMap(2 * P + 7), 4 * P + 7);
  EXPECT_EQ(sym.convertPartAddrByOrderMap(4 * P + 7), 2 * P + 7);
}

TEST(PicSym, SlicesUpToTheCtuCount) {
  TComPicSym sym;
  sym.create(128, 64, 64, 64, 4);  // 2 CTUs
  EXPECT_EQ(sym.getNumAllocatedSlice(), 1u);
  sym.getSlice(0)->setPOC(12);
  sym.getSlice(0)->setSliceQp(30);
  sym.addSlice();
  EXPECT_EQ(sym.getNumAllocatedSlice(), 2u);
  // The new slice starts from the previous one's header state, reset for a new slice.
  EXPECT_EQ(sym.getSlice(1)->getPOC(), 12);
  EXPECT_EQ(sym.getSlice(1)->getSliceQp(), 30);
  EXPECT_EQ(sym.getSlice(1)->getMaxNumMergeCand(), 6);
  EXPECT_EXIT(sym.addSlice(), testing::ExitedWithCode(2), "\\(m_uiNumAllocatedSlice \\+ 1\\) <= m_uiNumCUsInFrame");
  sym.releaseExtraSlices();
  EXPECT_EQ(sym.getNumAllocatedSlice(), 1u);
  // Exchange with a spare slice object.
  std::unique_ptr<TComSlice> spare(new TComSlice);
  spare->setPOC(99);
  TComSlice* before = sym.getSlice(0);
  std::unique_ptr<TComSlice> back = sym.swapSlice(0, std::move(spare));
  EXPECT_EQ(back.get(), before);
  EXPECT_EQ(sym.getSlice(0)->getPOC(), 99);
}

TEST(PicSym, LoopFilterBoundariesAcrossSlicesAndTiles) {
  TComPicSym sym;
  sym.create(256, 128, 64, 64, 4);  // 4 x 2 CTUs
  sym.initTileGrid(2, 1, false, {2}, {}, false);
  sym.buildCtuOrderMaps();
  const uint32_t P = sym.getNumPartitionsInCtu();
  // Slice 0: tile-scan CTUs 0..3 (raster 0, 1, 4, 5); slice 1 from tile-scan CTU 4.
  sym.getSlice(0)->setSliceCurStartAddr(0);
  sym.getSlice(0)->setSliceSegmentCurStartAddr(0);
  sym.getSlice(0)->setLFCrossSliceBoundaryFlag(false);
  sym.addSlice();
  sym.getSlice(1)->setSliceCurStartAddr(4 * P);
  sym.getSlice(1)->setSliceSegmentCurStartAddr(4 * P);
  sym.getSlice(1)->setLFCrossSliceBoundaryFlag(true);

  bool l, r, a, b, al, ar, bl, br;
  // Raster CTU 1 (slice 0): its right neighbour 2 is in slice 1, whose flag allows it.
  sym.deriveLoopFilterBoundaryAvailability(1, l, r, a, b, al, ar, bl, br);
  EXPECT_TRUE(l);
  EXPECT_TRUE(r);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  EXPECT_TRUE(br);  // raster 6, slice 1, flag set
  // Raster CTU 2 (slice 1): its left neighbour is in the earlier slice 0; the current flag allows it.
  sym.deriveLoopFilterBoundaryAvailability(2, l, r, a, b, al, ar, bl, br);
  EXPECT_TRUE(l);
  EXPECT_TRUE(bl);
  // Loop filtering across tiles switched off: the tile boundary closes.
  sym.setLoopFilterAcrossTilesEnabledFlag(false);
  sym.deriveLoopFilterBoundaryAvailability(2, l, r, a, b, al, ar, bl, br);
  EXPECT_FALSE(l);
  EXPECT_FALSE(bl);
  EXPECT_TRUE(r);
  EXPECT_TRUE(b);
  // Slice 0 forbids filtering across its boundary: CTU 5's right neighbour 6 is in slice 1
  // (the neighbour's flag decides), CTU 6's left neighbour in slice 0 (its own flag decides).
  sym.setLoopFilterAcrossTilesEnabledFlag(true);
  sym.getSlice(1)->setLFCrossSliceBoundaryFlag(false);
  sym.deriveLoopFilterBoundaryAvailability(5, l, r, a, b, al, ar, bl, br);
  EXPECT_FALSE(r);
  EXPECT_TRUE(l);
}

TEST(Pic, SaoMergeCandidatesStayInTheSliceAndTile) {
  g_uiMaxCUWidth = g_uiMaxCUHeight = 64;
  g_uiMaxCUDepth = 4;
  TComPic pic;
  const int reorder[MAX_TLAYER] = {};
  pic.create(256, 128, CropWindow(), CropWindow(), reorder);
  TComPicSym* sym = pic.getPicSym();
  sym->initTileGrid(2, 1, false, {2}, {}, false);
  sym->buildCtuOrderMaps();
  EXPECT_TRUE(pic.getSaoMergeAvailability(5, 4));
  EXPECT_TRUE(pic.getSaoMergeAvailability(5, 1));
  EXPECT_FALSE(pic.getSaoMergeAvailability(2, 1));  // other tile
  EXPECT_EQ(pic.getPicYuvRec()->getWidth(), 256);
  EXPECT_EQ(pic.getPicYuvOrg(), nullptr);
  pic.destroy();
  EXPECT_EQ(pic.getPicYuvRec(), nullptr);
}

TEST(IvPicLists, PicturesAreFoundByLayerAndPoc) {
  g_uiMaxCUWidth = g_uiMaxCUHeight = 64;
  g_uiMaxCUDepth = 4;
  std::vector<std::unique_ptr<TComPic>> pics;
  auto make = [&](int layer, int poc, bool recon) {
    auto pic = std::make_unique<TComPic>();
    const int reorder[MAX_TLAYER] = {};
    pic->create(64, 64, CropWindow(), CropWindow(), reorder);
    pic->setLayerId(layer);
    pic->getSlice(0)->setPOC(poc);
    pic->setReconMark(recon);
    pics.push_back(std::move(pic));
    return pics.back().get();
  };
  TComPicList list2 = {make(2, 4, true), make(2, 8, false)};
  TComPicList list0 = {make(0, 4, true), make(0, 8, true)};
  TComPicList listAlso2 = {make(2, 4, true)};
  TComIvPicLists lists;
  lists.addList(2, &list2);
  lists.addList(0, &list0);
  lists.addList(5, &listAlso2);
  EXPECT_EQ(lists.getPic(0, 8), list0[1]);
  EXPECT_EQ(lists.getPic(2, 4), list2[0]);  // the first match
  EXPECT_EQ(lists.getPic(1, 4), nullptr);
  EXPECT_EQ(lists.getPicYuv(2, 8, true), nullptr);  // still being decoded
  EXPECT_EQ(lists.getPicYuv(2, 4, true), list2[0]->getPicYuvRec());
  EXPECT_EQ(lists.getPicYuv(2, 4, false), nullptr);
  EXPECT_EQ(lists.getPicList(0), &list0);
  EXPECT_EQ(lists.getPicList(5), &listAlso2);
  EXPECT_EQ(lists.getPicList(3), nullptr);
}

}  // namespace
