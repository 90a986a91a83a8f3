/*
 * Checks the YUV file writer by its output bytes: small pictures are painted, written to a
 * temporary file and read back whole. The tests cover bit-depth conversion, cropping, the
 * interleaving of two fields, and the exit on an oversized crop window. The writer is opened with
 * the file depths followed by the internal depths, and is closed before the file is read, since
 * the size checks need the complete output. Expected offsets follow the planar layout: all luma
 * rows, then Cb, then Cr, without stride padding.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TLibCommon/TComPicYuv.h"
#include "VideoIO/TVideoIOYuv.h"

namespace {
std::string tempFile(const char* name) {
  // The process id keeps test processes running in parallel from sharing a file.
  return testing::TempDir() + "ventrix_yuv_" + std::to_string(getpid()) + "_" + name;
}

std::string readAll(const std::string& path) {
  // Binary mode keeps the bytes unchanged. A file that can't be opened yields an empty string,
  // which the callers' size checks reject.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A picture whose luma sample (x, y) is lumaAt(x, y) and whose chroma samples are constant.
template <typename F>
void fill(TComPicYuv& pic, F lumaAt, int cb, int cr) {
  for (int y = 0; y < pic.getHeight(); y++)
    for (int x = 0; x < pic.getWidth(); x++)
      pic.getLumaAddr()[y * pic.getStride() + x] = static_cast<Pel>(lumaAt(x, y));
  for (int y = 0; y < pic.getChromaHeight(); y++)
    for (int x = 0; x < pic.getChromaWidth(); x++) {
      pic.getCbAddr()[y * pic.getCStride() + x] = static_cast<Pel>(cb);
      pic.getCrAddr()[y * pic.getCStride() + x] = static_cast<Pel>(cr);
    }
}
}  // namespace

TEST(YuvWriter, ConvertsBitDepthsAndSampleWidth) {
  struct Case {
    const char* name;
    int internalY, internalC, fileY, fileC;
    int lumaIn, chromaIn;
    int lumaOut, chromaOut;
    // One width serves all planes: it is 2 as soon as either file depth exceeds 8.
    int bytesPerSample;
  };
  const Case cases[] = {
      {"10 to 8 rounds", 10, 10, 8, 8, 514, 2, 129, 1, 1},       // (514 + 2) >> 2, (2 + 2) >> 2
      {"10 to 8 clips", 10, 10, 8, 8, 1023, 1022, 255, 255, 1},  // 1023 -> 256 clipped to 255
      {"8 to 10 shifts", 8, 8, 10, 10, 200, 17, 800, 68, 2},
      {"8 luma 10 chroma", 8, 8, 8, 10, 200, 17, 200, 68, 2},  // both planes two bytes wide
      {"native 12", 12, 12, 12, 12, 4095, 2048, 4095, 2048, 2},
  };
  for (const Case& c : cases) {
    TComPicYuv pic;
    pic.createWithMargins(8, 4, 8, 4, 1, 16, 16);
    fill(
        pic, [&](int, int) { return c.lumaIn; }, c.chromaIn, c.chromaIn);
    const std::string path = tempFile("depth.yuv");
    TVideoIOYuv writer;
    ASSERT_TRUE(writer.open(path, c.fileY, c.fileC, c.internalY, c.internalC)) << c.name;
    ASSERT_TRUE(writer.write(&pic, 0, 0, 0, 0)) << c.name;
    writer.close();
    const std::string data = readAll(path);
    // Removed before the checks, so a failed size assertion leaves no file behind.
    std::remove(path.c_str());
    // 32 luma samples and two 4x2 chroma planes make 48 samples, so 48 or 96 bytes.
    ASSERT_EQ(data.size(), static_cast<size_t>((8 * 4 + 2 * 4 * 2) * c.bytesPerSample)) << c.name;
    // Two-byte samples are stored low byte first: 800 is 32 followed by 3, read as 32 | 3 << 8.
    // The unsigned casts keep a byte such as 129 from turning negative.
    auto sample = [&](size_t i) {
      return c.bytesPerSample == 1
                 ? static_cast<unsigned char>(data[i])
                 : static_cast<unsigned char>(data[2 * i]) | (static_cast<unsigned char>(data[2 * i + 1]) << 8);
    };
    EXPECT_EQ(sample(0), c.lumaOut) << c.name;
    EXPECT_EQ(sample(31), c.lumaOut) << c.name;
    EXPECT_EQ(sample(32), c.chromaOut) << c.name;
    EXPECT_EQ(sample(39), c.chromaOut) << c.name;
  }
}

TEST(YuvWriter, CropsToTheWindow) {
  // 16x12 picture, window cutting 2 columns left, 4 right, 2 rows top and 4 bottom.
  TComPicYuv pic;
  pic.createWithMargins(16, 12, 8, 4, 1, 16, 16);
  // The largest value, 11 * 16 + 15 = 191, fits in 8 bits, so each luma sample has its own value
  // and reveals its position.
  fill(
      pic, [](int x, int y) { return y * 16 + x; }, 7, 9);
  const std::string path = tempFile("crop.yuv");
  TVideoIOYuv writer;
  ASSERT_TRUE(writer.open(path, 8, 8, 8, 8));
  ASSERT_TRUE(writer.write(&pic, 2, 4, 2, 4));
  writer.close();
  const std::string data = readAll(path);
  std::remove(path.c_str());
  // The window leaves 10x6 luma and, with the offsets halved, 5x3 in each chroma plane: 90 bytes,
  // with Cb from 60 and Cr from 75.
  ASSERT_EQ(data.size(), static_cast<size_t>(10 * 6 + 2 * 5 * 3));
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 2 * 16 + 2);    // first luma sample at (2, 2)
  EXPECT_EQ(static_cast<unsigned char>(data[59]), 7 * 16 + 11);  // last at (11, 7)
  EXPECT_EQ(data[60], 7);
  EXPECT_EQ(data[60 + 15], 9);
}

TEST(YuvWriter, InterleavesFieldRows) {
  TComPicYuv top, bottom;
  top.createWithMargins(4, 2, 4, 2, 1, 8, 8);
  bottom.createWithMargins(4, 2, 4, 2, 1, 8, 8);
  fill(
      top, [](int, int y) { return 10 + y; }, 1, 2);
  fill(
      bottom, [](int, int y) { return 20 + y; }, 3, 4);
  for (bool topFirst : {true, false}) {
    const std::string path = tempFile("fields.yuv");
    TVideoIOYuv writer;
    ASSERT_TRUE(writer.open(path, 8, 8, 8, 8));
    ASSERT_TRUE(writer.writeFields(&top, &bottom, 0, 0, 0, 0, topFirst));
    writer.close();
    const std::string data = readAll(path);
    std::remove(path.c_str());
    // Two 4x2 fields form one 4x4 frame with 2x2 chroma planes, 24 bytes in all. Luma rows start
    // every 4 bytes and Cb rows at 16 and 18.
    ASSERT_EQ(data.size(), static_cast<size_t>(4 * 4 + 2 * 2 * 2));
    const int firstRows = topFirst ? 10 : 20, secondRows = topFirst ? 20 : 10;
    EXPECT_EQ(data[0], firstRows);
    EXPECT_EQ(data[4], secondRows);
    EXPECT_EQ(data[8], firstRows + 1);
    EXPECT_EQ(data[12], secondRows + 1);
    EXPECT_EQ(data[16], topFirst ? 1 : 3);  // Cb rows interleave the same way
    EXPECT_EQ(data[18], topFirst ? 3 : 1);
  }
}

TEST(YuvWriterDeath, WindowLargerThanThePictureEndsTheRun) {
  TComPicYuv pic;
  pic.createWithMargins(8, 8, 8, 8, 1, 16, 16);
  const std::string path = tempFile("bad.yuv");
  // Cutting 4 + 6 = 10 columns from a width of 8 leaves nothing to write. The block runs in a
  // child process, so the parent goes on to remove the file.
  EXPECT_EXIT(
      {
        TVideoIOYuv writer;
        writer.open(path, 8, 8, 8, 8);
        writer.write(&pic, 4, 6, 0, 0);
      },
      testing::ExitedWithCode(2), "crop window");
  std::remove(path.c_str());
}
