// Layer information report of the VPS: the table format, the section layout, and the
// report of a corpus stream against its fixture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TLibCommon/TComVPS.h"
#include "VpsTestBuilder.h"

using namespace vpstest;

namespace {

// The four sections are printed in the order in which the fixture holds them; swapping two calls
// would break the comparison.
std::string report(const TComVPS& vps) {
  testing::internal::CaptureStdout();
  vps.printScalabilityIds();
  vps.printLayerDependencies();
  vps.printLayerSets();
  vps.printPtli();
  return testing::internal::GetCapturedStdout();
}

// Takes the output of one section through a callable. Calls must not be nested, nor wrapped around
// report(), because GoogleTest permits one stdout capture at a time.
template <typename Print>
std::string capture(Print print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

// Clears each default of VpsDesc that speaks of a second layer. With layerSets and ols empty,
// layer set 0 and OLS 0 are all that remain, and the builder sends no output layer set syntax.
VpsDesc singleLayerDesc() {
  VpsDesc d;
  d.nuhIds = {0};
  d.layerSets = {};
  d.dimensionIds = {{0}};
  d.viewIdLen = 0;
  d.viewIdVal = {};
  d.extraPtlProfiles = {};
  d.ols = {};
  return d;
}

// The blank before the line break is part of the printed rule, and the full-text comparisons below
// depend on it.
const std::string kRule = std::string(59, '-') + " \n";

}  // namespace

TEST(VpsReport, CorpusStreamMatchesFixture) {
  auto vps = parseFirstVpsOfStream(std::string(VENTRIX_TEST_DATA) + "/streams-multilayer/3dhevc_2view_texdepth.265");
  ASSERT_NE(vps, nullptr);
  // Binary mode avoids line-end translation on reading, so the fixture is compared with its bytes
  // as stored.
  std::ifstream in(std::string(VENTRIX_TEST_DATA) + "/data/vps/3dhevc_2view_texdepth.report.txt", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(report(*vps), expected.str());
}

TEST(VpsReport, SingleLayerWithExtension) {
  auto vps = parseVps(singleLayerDesc());
  const std::string deps = capture([&] { vps->printLayerDependencies(); });
  EXPECT_EQ(deps, kRule +
                      "Layer Dependencies\n"
                      "\n"
                      "     direct_dependency_flag[  0]      :  0\n"
                      "\n"
                      "             DependencyFlag[  0]      :  0\n"
                      "\n"
                      "            layer_id_in_nuh      (  1):  0\n"
                      "\n"
                      "           IdPredictedLayer[  0] (  0):\n"
                      "\n"
                      "                 IdRefLayer[  0] (  0):\n"
                      "\n"
                      "           IdDirectRefLayer[  0] (  0):\n"
                      "\n"
                      "             IdRefListLayer[  0] (  0):\n"
                      "\n");
  // The section is searched, not compared whole, because the lines after the layer set lists are
  // not the subject here.
  const std::string sets = capture([&] { vps->printLayerSets(); });
  // The tree-partition line, then the empty highest_layer_idx_plus1 table.
  EXPECT_NE(sets.find("Layer Sets\n\n   TreePartitionLayerIdList[  0] (  1):  0\n\n\n        LayerSetLayerIdList[  0]"),
            std::string::npos)
      << sets;
  const std::string ids = capture([&] { vps->printScalabilityIds(); });
  EXPECT_NE(ids.find("\n                      AuxId           :  0\n"), std::string::npos) << ids;
}

TEST(VpsReport, WithoutExtension) {
  VpsDesc d = singleLayerDesc();
  d.extension = false;
  auto vps = parseVps(d);
  // Without the extension no profile index exists for layer 0, yet its row is still printed, with
  // -1 as the value.
  EXPECT_EQ(capture([&] { vps->printPtli(); }), kRule +
                                                    "PTLI\n"
                                                    "\n"
                                                    "\n"
                                                    "     profile_tier_level_idx[  0] (  1): -1\n"
                                                    "\n");
  // Layer set 0 still lists layer 0, while the decoded list of OLS 0 is empty and shows a count of
  // 0. The tree-partition rows are missing too, which leaves only blank lines after the heading.
  const std::string sets = capture([&] { vps->printLayerSets(); });
  EXPECT_NE(sets.find("Layer Sets\n\n\n\n        LayerSetLayerIdList[  0] (  1):  0\n"), std::string::npos) << sets;
  EXPECT_NE(sets.find("       TargetDecLayerIdList[  0] (  0):\n"), std::string::npos) << sets;
}

// Rows of the nuh_layer_id tables are labelled by nuh_layer_id; values of 1000 and more
// take four characters.
TEST(VpsReport, RowsLabelledByLayerIdAndWideValues) {
  VpsDesc d;
  d.nuhLayerIdPresent = true;
  d.nuhIds = {0, 2, 5};
  d.layerSets = {{0, 2, 5}};
  d.dimensionIds = {{0}, {1}, {2}};
  d.dimIdLen = {2};
  // Ten bits reach 1023, so the view id 1000 can be sent.
  d.viewIdLen = 10;
  d.viewIdVal = {7, 1000, 3};
  // The pairs are VPS indices, not layer ids: {2, 1} makes layer 5 depend on layer 2. The report
  // must turn them into ids, so the row of layer 5 lists 0 and 2.
  d.directDeps = {{1, 0}, {2, 0}, {2, 1}};
  d.ols = {OlsDesc{-1, {}, 3, {1, 2, 2}, -1}};
  auto vps = parseVps(d);
  const std::string deps = capture([&] { vps->printLayerDependencies(); });
  EXPECT_NE(deps.find("           IdDirectRefLayer[  0] (  0):\n"
                      "           IdDirectRefLayer[  2] (  1):  0\n"
                      "           IdDirectRefLayer[  5] (  2):  0  2\n"),
            std::string::npos)
      << deps;
  const std::string ids = capture([&] { vps->printScalabilityIds(); });
  // Columns are three characters wide, so 1000 fills its column and one more and touches the 7
  // before it: "  7", "1000" and "  3" join to "  71000  3".
  EXPECT_NE(ids.find("                     ViewId           :  71000  3\n"), std::string::npos) << ids;
}
