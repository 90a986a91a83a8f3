// Planar frames: allocation, file reading, chroma and colour conversions, upsampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <random>

#include "CorvaneTestUtil.h"
#include "IYuv.h"

using namespace corvane_test;
// Exercises planar 8-bit frames: allocation, reading one frame out of a raw file, conversion to
// and from BGR and 4:4:4, and horizontal upsampling. Sizes are given as height, then width, and
// one buffer holds the luma plane followed by the two chroma planes, which the byte offsets below
// rely on. Conversions and upsampling are called on the destination frame, and an upsampling
// filter must be set on it first. The filters are checked with hand-worked rows and with random
// rows against filterByFormula.
typedef CIYuv<unsigned char> Frame;

namespace {

TEST(Frame, NewFrameIsBlackAndNeutral) {
  // Four rows of six samples: 24 luma bytes and two chroma planes of 2 x 3, so 24 + 6 + 6 = 36,
  // and row 1 of plane 2 starts at 24 + 6 + 3 = 33.
  Frame f(4, 6, 420);
  ASSERT_TRUE(f.hasBuffer());
  EXPECT_EQ(36u, f.getSize());
  EXPECT_EQ(2, f.getHeightUV());
  EXPECT_EQ(3, f.getWidthUV());
  for (size_t i = 0; i < f.getSize(); i++) EXPECT_EQ(i < 24 ? 0 : 128, f.getBuffer()[i]) << i;
  EXPECT_EQ(f.getBuffer() + 24, f.getPlane(1)[0]);
  EXPECT_EQ(f.getBuffer() + 33, f.getPlane(2)[1]);

  testing::internal::CaptureStderr();
  // A refused sampling leaves a frame that can still be queried: no buffer and a sampling of 0.
  Frame bad(4, 6, 411);
  EXPECT_EQ("Unknown chroma sampling\n", testing::internal::GetCapturedStderr());
  EXPECT_FALSE(bad.hasBuffer());
  EXPECT_EQ(0, bad.getSampling());
}

TEST(Frame, ReadsFramesByIndexAndReportsShortReads) {
  const std::string dir = makeTempDir();
  std::vector<unsigned char> data(2 * 12);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<unsigned char>(i);
  writeBytes(dir + "/two.yuv", data);
  FILE* fp = std::fopen((dir + "/two.yuv").c_str(), "rb");
  // A 2 x 4 frame takes 8 + 2 + 2 = 12 bytes, so frame 1 covers bytes 12 to 23 of the file.
  Frame f(2, 4, 420);
  ASSERT_TRUE(f.readFrame(fp, 1));
  EXPECT_EQ(12, f.getBuffer()[0]);
  EXPECT_EQ(23, f.getBuffer()[11]);
  testing::internal::CaptureStderr();
  // Frame 3 would start at byte 36 of a 24-byte file, and a negative index has no position; both
  // print EOF and return false.
  EXPECT_FALSE(f.readFrame(fp, 3));
  EXPECT_FALSE(f.readFrame(fp, -5));
  EXPECT_EQ("EOF\nEOF\n", testing::internal::GetCapturedStderr());
  EXPECT_FALSE(f.readFrame(nullptr, 0));
  std::fclose(fp);
}

TEST(Frame, FindsFramesBeyondTwoGigabytes) {
  const std::string dir = makeTempDir();
  const std::string path = dir + "/big.yuv";
  // A sparse file: frame 200000 of 16 x 1000 luma (24000 bytes a frame) starts at 4.8e9.
  Frame f(1000, 16, 420);
  const int64_t index = 200000;
  // The index is widened before the multiplication; 4.8e9 cut to 32 bits would be 505032704, which
  // lies in the unwritten part and reads as 0 instead of 5.
  const off_t offset = static_cast<off_t>(index) * static_cast<off_t>(f.getSize());
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, fp);
  if (fseeko(fp, offset, SEEK_SET) != 0) GTEST_SKIP() << "no large-file support here";
  std::vector<unsigned char> frame(f.getSize(), 77);
  frame[0] = 5;
  const bool written = std::fwrite(frame.data(), 1, frame.size(), fp) == frame.size();
  std::fclose(fp);
  if (!written) GTEST_SKIP() << "file system refuses large sparse files";
  fp = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f.readFrame(fp, index));
  EXPECT_EQ(5, f.getBuffer()[0]);
  EXPECT_EQ(77, f.getBuffer()[f.getSize() - 1]);
  std::fclose(fp);
  std::remove(path.c_str());
}

TEST(Frame, NeutralChromaSurvivesBgrRoundTrip) {
  Frame src(2, 4, 420);
  for (int x = 0; x < 4; x++) src.getPlane(0)[0][x] = src.getPlane(0)[1][x] = static_cast<unsigned char>(40 * x + 10);
  // Chroma of 127 adds nothing in this conversion, though a new frame is filled with 128, so B, G
  // and R equal luma: 40 * 3 + 10 = 130 in the last column.
  for (int p = 1; p <= 2; p++) src.getPlane(p)[0][0] = src.getPlane(p)[0][1] = 127;
  Frame bgr(2, 4, 444);
  ASSERT_TRUE(bgr.setFromYuvAsBgr(src));
  for (int p = 0; p < 3; p++) EXPECT_EQ(130, bgr.getPlane(p)[1][3]);
  cv::Mat image(2, 4, CV_8UC3);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < 3; c++) image.ptr<unsigned char>(y)[3 * x + c] = bgr.getPlane(c)[y][x];
  Frame back(2, 4, 420);
  ASSERT_TRUE(back.setFromBgrImage(image));
  EXPECT_EQ(0, std::memcmp(src.getBuffer(), back.getBuffer(), 8));
  EXPECT_EQ(127, back.getPlane(1)[0][1]);
  EXPECT_EQ(127, back.getPlane(2)[0][0]);
  Frame wrongSize(2, 6, 444);
  EXPECT_FALSE(wrongSize.setFromYuvAsBgr(src));
}

TEST(Frame, SpreadsAndAveragesChroma) {
  Frame src(2, 4, 420);
  src.getPlane(1)[0][0] = 10, src.getPlane(1)[0][1] = 20;
  Frame f444(2, 4, 444);
  ASSERT_TRUE(f444.setFromYuvAs444(src));
  const unsigned char expected[4] = {10, 10, 20, 20};
  for (int y = 0; y < 2; y++) EXPECT_EQ(0, std::memcmp(expected, f444.getPlane(1)[y], 4));
  cv::Mat image(2, 4, CV_8UC3, cv::Scalar(0, 0, 0));
  // The first 2 x 2 block holds 1, 2, 0 and 2 in channel 1; with the rounding term 2 the sum is 7,
  // and 7 >> 2 = 1.
  image.at<cv::Vec3b>(0, 0)[1] = 1, image.at<cv::Vec3b>(0, 1)[1] = 2, image.at<cv::Vec3b>(1, 1)[1] = 2;
  Frame out(2, 4, 420);
  ASSERT_TRUE(out.setFromYuv444Image(image));
  EXPECT_EQ((1 + 2 + 0 + 2 + 2) >> 2, out.getPlane(1)[0][0]);
}

TEST(Frame, UpsamplingFilters) {
  // The linear filter repeats the last sample at the row end. The six-tap one can exceed its
  // inputs: at position 2 it gives (20 * 64 + 20 * 64 - 5 * 64 + 64 + 16) >> 5 = 72. Factor 1
  // copies the row, even for type 7.
  struct Case {
    unsigned type, factor;
    std::vector<int> in, out;
  } cases[] = {
      {0, 2, {10, 20}, {10, 15, 20, 20}},
      {1, 2, {50, 50, 50}, {50, 50, 50, 50, 50, 50}},
      {0, 4, {0, 100}, {0, 25, 50, 75, 100, 100, 100, 100}},
      {2, 2, {0, 0, 64, 64}, {0, 0, 0, 32, 64, 72, 64, 62}},
      {7, 1, {3, 4}, {3, 4}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.in.size());
    Frame src(1, n, 444), dst(1, n * static_cast<int>(c.factor), 444);
    for (int i = 0; i < n; i++) src.getPlane(0)[0][i] = static_cast<unsigned char>(c.in[i]);
    ASSERT_TRUE(dst.setUpsamplingFilter(c.type, c.factor));
    ASSERT_TRUE(dst.upsampleFrom(src));
    std::vector<int> got(dst.getPlane(0)[0], dst.getPlane(0)[0] + c.out.size());
    EXPECT_EQ(c.out, got) << "type " << c.type << " factor " << c.factor;
  }
  Frame f(1, 4, 444);
  EXPECT_FALSE(f.setUpsamplingFilter(3, 2));
  EXPECT_FALSE(f.setUpsamplingFilter(1, 3));
}

// The filters' outputs for source position i as their formulas give them, with
// indexes clamped (linear, six-tap) or reflected about the end samples (cubic).
std::vector<int> filterByFormula(unsigned type, unsigned factor, const std::vector<int>& a) {
  const int n = static_cast<int>(a.size());
  auto clampAt = [&](int i) { return a[std::min(std::max(i, 0), n - 1)]; };
  // Index -1 becomes 1 and n becomes n - 2. The final clamp matters for short rows: with n = 2,
  // index 3 reflects to -1 and is then held at 0.
  auto reflectAt = [&](int i) {
    if (n == 1) return a[0];
    if (i < 0) i = -i;
    if (i > n - 1) i = 2 * (n - 1) - i;
    return a[std::min(std::max(i, 0), n - 1)];
  };
  auto clip = [](int v) { return std::min(255, std::max(0, v)); };
  std::vector<int> out;
  for (int i = 0; i < n; i++) {
    const int c = a[i];
    const int sixTap = clip((clampAt(i - 2) - 5 * clampAt(i - 1) + 20 * c + 20 * clampAt(i + 1) - 5 * clampAt(i + 2) +
                             clampAt(i + 3) + 16) >>
                            5);
    const int p = reflectAt(i - 1), nx = reflectAt(i + 1), nn = reflectAt(i + 2), cn = clampAt(i + 1);
    const int cubic = clip((5 * c + 5 * nx - p - nn + 4) >> 3);
    std::vector<int> s;
    if (factor == 2) {
      s = {c, type == 0 ? (c + cn + 1) >> 1 : (type == 1 ? cubic : sixTap)};
    } else if (type == 0) {
      s = {c, (3 * c + cn + 2) >> 2, (c + cn + 1) >> 1, (c + 3 * cn + 2) >> 2};
    } else if (type == 1) {
      s = {c, clip((-9 * p + 57 * c + 19 * nx - 3 * nn + 32) >> 6), cubic,
           clip((-3 * p + 19 * c + 57 * nx - 9 * nn + 32) >> 6)};
    } else {
      // The quarter positions average the already rounded and clipped six-tap value with a
      // neighbour, so rounding happens twice.
      s = {c, (sixTap + c + 1) >> 1, sixTap, (sixTap + cn + 1) >> 1};
    }
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

TEST(Frame, UpsamplingFiltersOfRandomRowsFollowTheirFormulas) {
  std::mt19937 rng(5);
  for (unsigned factor : {2u, 4u}) {
    for (unsigned type = 0; type < 3; type++) {
      // The six-tap window reaches from i - 2 to i + 3, so in rows of fewer than six samples it is
      // clamped at every position.
      for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 33, 64, 1001}) {
        std::vector<int> in(n);
        for (int& v : in) v = static_cast<int>(rng() % 256);
        Frame src(1, n, 444), dst(1, n * static_cast<int>(factor), 444);
        for (int i = 0; i < n; i++) src.getPlane(0)[0][i] = static_cast<unsigned char>(in[i]);
        ASSERT_TRUE(dst.setUpsamplingFilter(type, factor));
        ASSERT_TRUE(dst.upsampleFrom(src));
        const std::vector<int> got(dst.getPlane(0)[0], dst.getPlane(0)[0] + n * factor);
        ASSERT_EQ(filterByFormula(type, factor, in), got) << "type " << type << " factor " << factor << " width " << n;
      }
    }
  }
}

}  // namespace
