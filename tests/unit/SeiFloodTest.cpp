// Prefix SEI NAL units with no picture between them: each unit's messages are looked at
// once (no rescan of what already waits), and what waits for a picture is bounded, so a
// flood of them costs time and memory linear in their number.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TLibCommon/TComIvPicLists.h"
#include "TLibDecoder/NALread.h"
#include "TLibDecoder/TDecTop.h"
#include "TestFiles.h"

namespace {
using testfiles::kData;
using testfiles::readFile;

// A prefix SEI NAL unit (nuh_layer_id 0, TemporalId 0) holding one recovery point message
// (recovery_poc_cnt 0, both flags 0), without start code.
const std::vector<uint8_t> kRecoveryPointSei = {0x4e, 0x01, 0x06, 0x01, 0x90, 0x80};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}
}  // namespace

TEST(SeiFlood, PrefixSeiMessagesWaitingForAPictureAreBounded) {
  TComIvPicLists lists;
  bool initialized[MAX_NUM_LAYERS] = {};
  TDecTop dec;
  dec.init();
  dec.setSharedPicLists(&lists);
  dec.setLayerInitializedFlags(initialized);
  int skip = 0;
  bool skipped = false;
  testing::internal::CaptureStdout();
  const size_t units = 3 * MAX_PENDING_SEI_MESSAGES;
  for (size_t i = 0; i < units; i++) {
    std::vector<uint8_t> bytes = kRecoveryPointSei;
    ParsedNalUnit nalu;
    readNalUnit(nalu, bytes);
    EXPECT_FALSE(dec.decodeNalUnit(nalu, skip, 0, false, skipped));
    EXPECT_EQ(dec.getNumPendingSeiMessages(), std::min(i + 1, MAX_PENDING_SEI_MESSAGES));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out,
                  "Warning: more than 256 prefix SEI messages of layer 0 wait for a picture; the later ones are "
                  "dropped"),
            1)
      << out;
}

// 30000 recovery point SEI units before the first picture: the stream decodes as without
// them.
TEST(SeiFlood, StreamWithThousandsOfPrefixSeiUnitsDecodesAsWithout) {
  const std::string stream = readFile(kData + "/streams/intra_nofilt_ctu64_md5.hevc");
  // Before the start code of the first slice NAL unit.
  size_t firstSlice = std::string::npos;
  for (size_t p = stream.find(std::string("\0\0\1", 3)); p != std::string::npos;
       p = stream.find(std::string("\0\0\1", 3), p + 3)) {
    if (((static_cast<unsigned char>(stream[p + 3]) >> 1) & 63) < 32) {
      firstSlice = stream[p - 1] == 0 ? p - 1 : p;
      break;
    }
  }
  ASSERT_NE(firstSlice, std::string::npos);
  std::string unit("\0\0\0\1", 4);
  unit.append(kRecoveryPointSei.begin(), kRecoveryPointSei.end());
  std::string flooded = stream.substr(0, firstSlice);
  for (int i = 0; i < 30000; i++) flooded += unit;
  flooded += stream.substr(firstSlice);

  const testfiles::ScopedTempDir tmp("ventrix_sei");
  ASSERT_FALSE(tmp.path().empty());
  const std::string d = tmp.path();
  std::ofstream(d + "/flood.hevc", std::ios::binary) << flooded;
  std::ofstream(d + "/plain.hevc", std::ios::binary) << stream;
  auto run = [&](const std::string& name) {
    const std::string cmd = "cd '" + d + "' && '" + VENTRIX_BINARY + "' -b " + name + ".hevc -o " + name + ".yuv > " +
                            name + ".out 2> " + name + ".err";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(run("flood"), 0) << readFile(d + "/flood.err");
  EXPECT_EQ(run("plain"), 0);
  const std::string out = readFile(d + "/flood.out");
  EXPECT_EQ(count(out, ",(OK)] "), 6);
  EXPECT_EQ(count(out, "Warning: more than 256 prefix SEI messages"), 1);
  const std::string yuv = readFile(d + "/flood_0.yuv");
  EXPECT_FALSE(yuv.empty());
  EXPECT_TRUE(yuv == readFile(d + "/plain_0.yuv"));
}
