// A field-coded stream (field_seq_flag, pic_struct top/bottom field) is written as frames
// of two fields whose rows interleave, the top field first. The reference list of the
// corpus holds the fields one by one, so the written frames are split back into fields
// and compared field by field.
#include <gtest/gtest.h>
#include <md5.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::string md5Hex(const std::vector<unsigned char>& data) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, data.data(), data.size());
  unsigned char digest[16];
  MD5Final(digest, &ctx);
  char hex[33];
  for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

std::vector<std::string> referenceFieldMd5s(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> md5s;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int index;
    std::string md5;
    fields >> index >> md5;
    md5s.push_back(md5);
  }
  return md5s;
}
}  // namespace

TEST(FieldOutput, FieldPairsAreInterleavedTopFieldFirst) {
  const std::string root = VENTRIX_TEST_DATA;
  const std::string base = testing::TempDir() + "ventrix_fields_" + std::to_string(getpid()) + ".yuv";
  const std::string written = testing::TempDir() + "ventrix_fields_" + std::to_string(getpid()) + "_0.yuv";
  const std::string cmd = std::string("\"") + VENTRIX_BINARY + "\" -b " + root +
                          "/streams/interlace_fieldseq_checksum.hevc -o " + base + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "every picture hash must match";

  std::ifstream in(written, std::ios::binary);
  std::vector<unsigned char> yuv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(written.c_str());

  const int w = 416, fieldH = 240;  // the stream's field size
  const size_t fieldBytes = static_cast<size_t>(w) * fieldH * 3 / 2;
  const std::vector<std::string> reference =
      referenceFieldMd5s(root + "/streams/framemd5/interlace_fieldseq_checksum.txt");
  ASSERT_EQ(reference.size(), 12u);
  ASSERT_EQ(yuv.size(), reference.size() * fieldBytes);

  for (size_t frame = 0; frame < reference.size() / 2; frame++) {
    const unsigned char* f = yuv.data() + frame * 2 * fieldBytes;
    std::vector<unsigned char> field[2];
    // Planes of the frame: Y of w x 2*fieldH, then Cb and Cr of w/2 x fieldH.
    const int planeW[3] = {w, w / 2, w / 2};
    const int frameRows[3] = {2 * fieldH, fieldH, fieldH};
    size_t offset = 0;
    for (int p = 0; p < 3; p++) {
      for (int row = 0; row < frameRows[p]; row++) {
        const unsigned char* src = f + offset + static_cast<size_t>(row) * planeW[p];
        field[row & 1].insert(field[row & 1].end(), src, src + planeW[p]);
      }
      offset += static_cast<size_t>(planeW[p]) * frameRows[p];
    }
    EXPECT_EQ(md5Hex(field[0]), reference[2 * frame]) << "top field of frame " << frame;
    EXPECT_EQ(md5Hex(field[1]), reference[2 * frame + 1]) << "bottom field of frame " << frame;
  }
}
