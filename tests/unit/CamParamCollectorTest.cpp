// The camera-parameter collector: tables from the VPS or from texture slice headers, the
// per-POC agreement check and the camera table file.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"
#include "TLibDecoder/CamParamCollector.h"

namespace {
const char* kHeaderRows =
    "\n\n"
    "# StartFrame     EndFrame   TargetView     BaseView   CodedScale  CodedOffset    Precision\n"
    "#----------- ------------ ------------ ------------ ------------ ------------ ------------\n";

// A VPS of numViews texture views (layer i = view order index i, view id 10 * i + 1); views
// listed in vpsViews carry their parameters in the VPS, the others in slice headers.
std::unique_ptr<TComVPS> makeVps(int numViews, const std::vector<int>& vpsViews) {
  std::unique_ptr<TComVPS> vps(new TComVPS);
  vps->setMaxLayersMinus1(numViews - 1);
  vps->setScalabilityMaskFlag(VIEW_ORDER_INDEX, true);
  vps->allocCamParTables(numViews);
  static int scale[MAX_NUM_LAYERS][MAX_NUM_LAYERS];
  static int offset[MAX_NUM_LAYERS][MAX_NUM_LAYERS];
  for (int v = 0; v < numViews; v++) {
    vps->setLayerIdInNuh(v, v);
    vps->setLayerIdInVps(v, v);
    vps->setDimensionId(v, 0, v);
    vps->setViewIdVal(v, 10 * v + 1);
    for (int m = 0; m < v; m++) {
      scale[m][v] = 100 * v + m;  // forward, view v towards m
      scale[v][m] = -(100 * v + m);
      offset[m][v] = 7 * v + m;
      offset[v][m] = -(7 * v + m);
    }
  }
  for (int v = 1; v < numViews; v++) {
    bool inVps = false;
    for (int w : vpsViews) inVps = inVps || w == v;
    vps->setCamParsForView(v, true, 5, !inVps, scale, offset);
  }
  return vps;
}

std::string readAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
  return s;
}

std::string row(int start, int end, int target, int base, int scale, int offset, int precision) {
  char line[128];
  std::snprintf(line, sizeof(line), "%12d %12d %12d %12d %12d %12d %12d\n", start, end, target, base, scale, offset,
                precision);
  return line;
}

void textureSlice(TComSlice& slice, int poc, int view, int scale) {
  slice.setPOC(poc);
  slice.setViewIndex(view);
  slice.setIsDepth(false);
  for (int i = 0; i < view; i++) slice.setCodedCamPars(i, scale + i, -(scale + i), 3 + i, -(3 + i));
}

TEST(CamParamCollector, VpsParametersAreWrittenOnceAfterTheFirstTexturePoc) {
  std::FILE* f = std::tmpfile();
  CamParamCollector collector;
  {
    std::unique_ptr<TComVPS> vps = makeVps(3, {1, 2});
    collector.init(f, vps.get());
  }  // the VPS is gone: the collector keeps copies of what it needs
  TComSlice slice;
  for (int poc : {4, 5, 6}) {
    textureSlice(slice, poc, 0, 0);
    collector.collectFromSlice(&slice);
  }
  collector.printForPoc(collector.getLastPoc());
  const int E = 2147483647;
  const std::string expected = std::string("#  ViewIndex       ViewId\n#----------- ------------\n") +
                               "           0            1\n           1           11\n           2           21\n" +
                               kHeaderRows + row(4, E, 0, 1, -100, -7, 5) + row(4, E, 0, 2, -200, -14, 5) +
                               row(4, E, 1, 0, 100, 7, 5) + row(4, E, 1, 2, -201, -15, 5) +
                               row(4, E, 2, 0, 200, 14, 5) + row(4, E, 2, 1, 201, 15, 5);
  EXPECT_EQ(readAll(f), expected);
  collector.uninit();
  std::fclose(f);
}

TEST(CamParamCollector, SliceHeaderParametersAreWrittenPerPoc) {
  std::FILE* f = std::tmpfile();
  CamParamCollector collector;
  std::unique_ptr<TComVPS> vps = makeVps(2, {});
  collector.init(f, vps.get());
  EXPECT_TRUE(collector.getCpInSliceHeader());
  TComSlice slice;
  TComSlice depth;
  depth.setIsDepth(true);
  for (int poc : {0, 1}) {
    textureSlice(slice, poc, 0, 0);
    collector.collectFromSlice(&slice);
    textureSlice(slice, poc, 1, 40 + poc);
    collector.collectFromSlice(&slice);
    collector.collectFromSlice(&slice);  // the same values again: accepted
    depth.setPOC(poc + 10);              // depth slices change nothing
    collector.collectFromSlice(&depth);
  }
  // POC 0 has been written when POC 1 began; POC 1 only at the end.
  const std::string header = std::string("#  ViewIndex       ViewId\n#----------- ------------\n") +
                             "           0            1\n           1           11\n" + kHeaderRows;
  EXPECT_EQ(readAll(f), header + row(0, 0, 0, 1, -40, -3, 5) + row(0, 0, 1, 0, 40, 3, 5));
  std::fseek(f, 0, SEEK_END);
  collector.printForPoc(collector.getLastPoc());
  EXPECT_EQ(readAll(f), header + row(0, 0, 0, 1, -40, -3, 5) + row(0, 0, 1, 0, 40, 3, 5) + row(1, 1, 0, 1, -41, -3, 5) +
                            row(1, 1, 1, 0, 41, 3, 5));
  // Depth slices get the collector's tables: [a][b] with a < b forward, a > b inverse.
  EXPECT_EQ(collector.getCodedScale()[0][1], 41);
  EXPECT_EQ(collector.getCodedScale()[1][0], -41);
  collector.uninit();
  std::fclose(f);
}

TEST(CamParamCollectorDeathTest, DifferentParametersInOnePocEndTheRun) {
  EXPECT_EXIT(
      {
        CamParamCollector collector;
        std::unique_ptr<TComVPS> vps = makeVps(2, {});
        collector.init(nullptr, vps.get());
        TComSlice slice;
        textureSlice(slice, 3, 1, 40);
        collector.collectFromSlice(&slice);
        textureSlice(slice, 3, 1, 41);
        collector.collectFromSlice(&slice);
      },
      testing::ExitedWithCode(2), "camera parameters of views 1/0 differ between slices of POC 3");
}
}  // namespace
