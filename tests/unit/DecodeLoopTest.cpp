// Whole runs of the decoder program over the corpus and the multi-layer streams: exit
// status, one YUV file per output layer with the right size, the per-picture log, layer and
// sub-layer selection, random access, the camera table, output order, and broken input.
//
// The checks are about everything around the samples (the corpus suite checks the samples
// themselves); most runs switch the picture-hash check off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KelDecTop.h"
#include "TestFiles.h"

namespace {
using testfiles::fileSize;
using testfiles::kBinary;
using testfiles::kData;
using testfiles::readFile;
using testfiles::writeFile;

// Matches do not overlap: the search resumes right behind each hit, so "aa" is found twice in
// "aaaa". The searched text must not be empty, because the position would then stand still and the
// loop would not end.
int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) n++;
  return n;
}

// Returns one vector of columns per data line, and the callers pick columns by index. Blank lines
// are skipped, and a tab at the very end of a line adds no empty last column. A file that cannot
// be opened yields no rows instead of an error; for the corpus manifest the row count assertion in
// the first test catches that.
std::vector<std::vector<std::string>> readTsv(const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream f(name);
  std::string line;
  std::getline(f, line);  // header
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cols.push_back(c);
    rows.push_back(cols);
  }
  return rows;
}

// A scratch directory per test.
class DecodeRun : public testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test calls run() or removes
  // files with an empty directory name.
  void SetUp() override { ASSERT_FALSE(m_dir.empty()); }

  struct Result {
    int status;  // exit status; -1 when the process did not exit normally (signal)
    std::string out;
    std::string err;
  };

  // Runs the decoder program with args (shell words) in the scratch directory.
  Result run(const std::string& args) {
    // The redirections belong to the decoder and not to cd, so both text files are created inside
    // the scratch directory, where relative names such as out.yuv in args resolve too. The shell
    // splits args into words, which is why it stands unquoted here; a path containing a blank
    // would need its own quotes.
    const std::string cmd = "cd '" + m_dir + "' && '" + kBinary + "' " + args + " > stdout.txt 2> stderr.txt";
    const int raw = std::system(cmd.c_str());
    Result r;
    // std::system reports how the shell ended. A decoder killed by a signal can therefore appear
    // as -1 or as the shell's 128 plus the signal number, for example 139 for SIGSEGV; both lie
    // outside the statuses 0, 1 and 2 that the tests accept.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(m_dir + "/stdout.txt");
    r.err = readFile(m_dir + "/stderr.txt");
    // Under the sanitizers a report counts as a crash, whatever the exit status.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    // The undefined-behaviour sanitizer by default prints "file:line: runtime error: ..." without
    // the word Sanitizer and lets the program go on, so it needs a search of its own.
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    return r;
  }

  // Decodes in a child process of this test and returns the (layer, POC) of every picture
  // given to the writers, in order; status is the child's exit status.
  std::vector<std::pair<int, int>> writtenPictures(const std::vector<std::string>& args, int& status) {
    // The using-declaration makes the inherited list of written pictures public, so that the child
    // can read it after decoding without a change to KelDecTop.
    struct Probe : public KelDecTop {
      using KelDecTop::m_writtenPictures;
    };
    const std::string record = m_dir + "/written.txt";
    // Text still buffered at the fork would exist in both processes, and the child's freopen would
    // flush its copy into the test's own output a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    // A crash or an exit inside the decoder ends the child and leaves the test process running.
    // The two share no memory after the fork, so the picture list comes back through the file
    // written.txt.
    const pid_t pid = fork();
    if (pid == 0) {
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(99);
      if (std::freopen((m_dir + "/child_stderr.txt").c_str(), "w", stderr) == nullptr) _exit(99);
      // The first entry stands for the program name, as in a real argv. The others point into the
      // strings of args, which must stay unchanged while the child uses them.
      std::vector<const char*> argv{"Ventrix"};
      for (const std::string& a : args) argv.push_back(a.c_str());
      Probe probe;
      if (!probe.parseCommandLine(static_cast<int>(argv.size()), argv.data())) _exit(98);
      probe.decodeBitstream();
      std::ofstream f(record);
      for (const auto& p : probe.m_writtenPictures) f << p.first << ' ' << p.second << '\n';
      // The explicit close is needed because _exit runs no destructors: pairs still in the
      // stream's buffer would be lost and the parent would read a short list.
      f.close();
      probe.releaseFileNames();
      _exit(0);
    }
    int raw = 0;
    // Waiting comes before reading, since the record is complete only once the child has ended.
    // The child's own codes tell the early exits apart: 98 for a refused command line, 99 for a
    // failed redirection.
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string err = readFile(m_dir + "/child_stderr.txt");
    // Status 0 says no more than that the decoding call returned, so a problem the decoder merely
    // reported has to be found in its messages.
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    std::vector<std::pair<int, int>> written;
    std::ifstream f(record);
    int layer, poc;
    while (f >> layer >> poc) written.emplace_back(layer, poc);
    return written;
  }

  // m_tmp must stay declared before m_dir: members are initialised in order of declaration, and
  // m_dir takes its value from m_tmp.
  testfiles::ScopedTempDir m_tmp{"ventrix_decode"};
  std::string m_dir = m_tmp.path();
};

// POCs of the log lines of one layer, in decoding order (lines that do not have the log
// line's layout are not counted).
std::vector<int> loggedPocs(const std::string& out, int layer) {
  std::vector<int> pocs;
  // The leading line break is part of the search text, so the word Layer in the middle of a line
  // does not match.
  for (size_t p = out.find("\nLayer "); p != std::string::npos; p = out.find("\nLayer ", p + 1)) {
    // These are set anew for each candidate line, because sscanf leaves a variable untouched when
    // matching stops before it. A consumed value left over from an earlier line would make a
    // cut-off line look complete.
    int l = 0, poc = 0, tid = 0, qp = 0, consumed = 0;
    char type = 0;
    double dt = 0;
    // %n is not counted in the return value. Six conversions prove the line up to the decoding
    // time, and a positive consumed proves that "] [L0" followed as well. "Layer  0   POC    3
    // TId: 0 ( B-SLICE, QP30 ) [DT 0.01] [L0 " yields layer 0 and POC 3, while the message about a
    // missing random access point stops at POC with one conversion and is left out.
    if (std::sscanf(out.c_str() + p, "\nLayer %d   POC %d TId: %d ( %c-SLICE, QP%d ) [DT %lf] [L0 %n", &l, &poc, &tid,
                    &type, &qp, &dt, &consumed) == 6 &&
        consumed > 0 && l == layer)
      pocs.push_back(poc);
  }
  return pocs;
}

// Number of coded video sequences from the corpus features: one per IDR/BLA picture,
// plus one when the stream starts with a CRA picture.
int numCvs(const std::string& features) {
  int n = 0;
  std::stringstream ss(features);
  std::string f;
  while (std::getline(ss, f, ',')) {
    // The count stands behind the last x of an item: "IDR_N_LPx2" adds 2. Calling rfind with
    // position 0 tests for a prefix, so a name that merely contains IDR_ further on does not
    // count.
    const size_t x = f.rfind('x');
    if ((f.rfind("IDR_", 0) == 0 || f.rfind("BLA_", 0) == 0) && x != std::string::npos) n += std::stoi(f.substr(x + 1));
    if (f == "starts-with-CRA") n++;
  }
  return n;
}

// Hash results of the log: "[MD5:<32 hex>,<32 hex>,<32 hex>,(OK)] " or with (***ERROR***).
int countMd5Results(const std::string& out) {
  // Requiring the bracket directly before MD5 keeps "[rxMD5:" entries out of the count. An entry
  // with a digit missing, an upper-case digit or an unknown verdict is not counted either, so a
  // test comparing this number with the picture count also checks the layout.
  int n = 0;
  for (size_t p = out.find("[MD5:"); p != std::string::npos; p = out.find("[MD5:", p + 1)) {
    // q starts behind the five characters of "[MD5:" and, for a well-formed entry, moves 3 * (32 +
    // 1) = 99 characters on to the verdict.
    size_t q = p + 5;
    bool ok = true;
    for (int plane = 0; plane < 3 && ok; plane++) {
      for (int i = 0; i < 32 && ok; i++, q++)
        ok = q < out.size() && std::isxdigit(static_cast<unsigned char>(out[q])) &&
             !std::isupper(static_cast<unsigned char>(out[q]));
      ok = ok && q < out.size() && out[q] == ',';
      q++;
    }
    // ok must be tested first, because compare throws when q lies beyond the end. With ok true the
    // last comma was read at q - 1, so q is at most out.size().
    if (ok && (out.compare(q, 6, "(OK)] ") == 0 || out.compare(q, 15, "(***ERROR***)] ") == 0)) n++;
  }
  return n;
}

// Size of one 4:2:0 picture in the file: a full luma plane plus two chroma planes of a quarter
// each, with two bytes per sample above 8 bits. 416x240 gives 99840 * 3 / 2 = 149760 bytes at 8
// bits and 299520 at 10. The cast comes first so that the whole product is computed as long.
long frameBytes(int w, int h, int bitDepth) {
  return static_cast<long>(w) * h * 3 / 2 * (bitDepth > 8 ? 2 : 1);
}

// ---------------------------------------------------------------------------------------

TEST_F(DecodeRun, EveryCorpusStreamRunsToItsEndWithOneFramePerOutputPicture) {
  const auto rows = readTsv(kData + "/streams/MANIFEST.tsv");
  ASSERT_GT(rows.size(), 40u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0]);
    // Manifest columns used in this file: 0 stream name, 1 width, 2 height, 3 bit depth, 4 number
    // of output pictures, 6 feature list.
    const int w = std::stoi(row[1]), h = std::stoi(row[2]), bd = std::stoi(row[3]), frames = std::stoi(row[4]);
    // The output name is the same for each stream. Without the removal, a run that writes nothing
    // would be measured by the file of the stream before it.
    std::remove((m_dir + "/out_0.yuv").c_str());
    const Result r = run("-b " + kData + "/streams/" + row[0] + " -o out.yuv --SEIDecodedPictureHash=0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), frames * frameBytes(w, h, bd));
    EXPECT_EQ(static_cast<int>(loggedPocs(r.out, 0).size()), frames);
    // loggedPocs counts well-formed picture lines of layer 0, this counts every line starting with
    // Layer. Both equal to frames means that there was no malformed line, no other layer and no
    // message about a missing random access point.
    EXPECT_EQ(countOf(r.out, "\nLayer"), frames);
    EXPECT_NE(r.out.find("\n Total Time: "), std::string::npos);
  }
}

TEST_F(DecodeRun, CorpusPicturesAreWrittenInPocOrderWithinEachCodedVideoSequence) {
  for (const auto& row : readTsv(kData + "/streams/MANIFEST.tsv")) {
    SCOPED_TRACE(row[0]);
    int status = -1;
    const auto written = writtenPictures({"-b", kData + "/streams/" + row[0], "--SEIDecodedPictureHash=0"}, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(static_cast<int>(written.size()), std::stoi(row[4]));
    // ffmpeg's order for these streams: ascending POC inside each coded video sequence.
    int runs = 1;
    // A POC that does not rise starts a new run: 0 1 2 0 1 makes two. The comparison with numCvs
    // relies on each sequence starting at a POC no higher than the last one written before it. A
    // picture out of order inside a sequence adds a run and fails the test.
    for (size_t i = 1; i < written.size(); i++) {
      if (written[i].second <= written[i - 1].second) runs++;
    }
    EXPECT_EQ(runs, numCvs(row[6]));
  }
}

TEST_F(DecodeRun, OutputBitDepthConvertsTenBitStreamsToEightBits) {
  // The three runs write the same out_0.yuv, so each size has to be checked before the next run.
  // Sixteen 416x240 pictures take 2396160 bytes at 8 bits and twice that at 10, so the size shows
  // which depth was written.
  const Result r = run("-b " + kData + "/streams/b10_ra_b3_md5.hevc -o out.yuv -d 8 --SEIDecodedPictureHash=0");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), 16 * frameBytes(416, 240, 8));
  const Result r10 = run("-b " + kData + "/streams/ra_b3_pyramid_md5.hevc -o out.yuv -d 10 --SEIDecodedPictureHash=0");
  EXPECT_EQ(r10.status, 0);
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), 16 * frameBytes(416, 240, 10));
  const Result ri =
      run("-b " + kData + "/streams/intra_nofilt_b10_ctu32_md5.hevc -o out.yuv -d 8 --SEIDecodedPictureHash=0");
  EXPECT_EQ(ri.status, 0);
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), 6 * frameBytes(416, 240, 8));
}

TEST_F(DecodeRun, RefusesOutputBitDepthsOutsideZeroToSixteen) {
  // 17 and -1 lie just outside the range on either side, and the third option shows that chroma is
  // checked without luma being set. A size of -1 means that the file does not exist, so the
  // refusal comes before any output is created.
  for (const char* opt : {"-d 17", "-d -1", "--OutputBitDepthC=20"}) {
    SCOPED_TRACE(opt);
    const Result r = run("-b " + kData + "/streams/size_64x64_ctu64_checksum.hevc -o out.yuv " + opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("must lie in 0..16"), std::string::npos) << r.err;
    EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), -1);
  }
}

TEST_F(DecodeRun, TemporalLayerLimitDropsHigherSubLayers) {
  // Dropping sub-layers changes the number of pictures but not their size, so the size per picture
  // comes from the main manifest. SUBLAYERS.tsv supplies the stream, the value for -t and the
  // pictures that remain.
  std::map<std::string, long> bytesPerFrame;
  for (const auto& row : readTsv(kData + "/streams/MANIFEST.tsv"))
    bytesPerFrame[row[0]] = frameBytes(std::stoi(row[1]), std::stoi(row[2]), std::stoi(row[3]));
  for (const auto& row : readTsv(kData + "/streams/SUBLAYERS.tsv")) {
    SCOPED_TRACE(row[0]);
    const Result r =
        run("-b " + kData + "/streams/" + row[0] + " -o out.yuv -t " + row[1] + " --SEIDecodedPictureHash=0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), std::stoi(row[2]) * bytesPerFrame[row[0]]);
  }
}

// Multi-layer selection: per case the options and, per nuh_layer_id, the frames expected
// in out_<id>.yuv (-1: no file).
struct LayerCase {
  const char* stream;
  const char* options;
  const char* layerIdFile;  // content of the layer-id file, or null
  std::map<int, int> frames;
};

TEST_F(DecodeRun, MultiLayerStreamsWriteOneFilePerOutputLayerOfTheSelectedSet) {
  // The selection comes from -x, from a layer-id file or from both. For the texture and depth
  // stream -x 1 writes layers 0 and 1, -x 2 writes 0, 2 and 3, and the file "0 2" writes just
  // these two. Where both are given, a layer is written if the output layer set contains it and
  // the file lists it.
  const std::vector<LayerCase> cases = {
      {"mvhevc_2view.265", "", nullptr, {{0, 12}, {1, 12}}},
      {"mvhevc_2view.265", "-x 0", nullptr, {{0, 12}, {1, -1}}},
      {"mvhevc_2view.265", "-x 1", nullptr, {{0, 12}, {1, 12}}},
      {"mvhevc_2view.265", "-t 0", nullptr, {{0, 12}, {1, 12}}},
      {"mvhevc_2view.265", "", "0", {{0, 12}, {1, -1}}},
      {"mvhevc_2view.265", "", "0 1", {{0, 12}, {1, 12}}},
      // Layer 1 is decoded but not output: no file for it.
      {"mvhevc_2view.265", "-x 0", "0 1", {{0, 12}, {1, -1}}},
      {"3dhevc_2view_texdepth.265", "", nullptr, {{0, 9}, {1, 9}, {2, 9}, {3, 9}}},
      {"3dhevc_2view_texdepth.265", "-x 1", nullptr, {{0, 9}, {1, 9}, {2, -1}, {3, -1}}},
      {"3dhevc_2view_texdepth.265", "-x 2", nullptr, {{0, 9}, {1, -1}, {2, 9}, {3, 9}}},
      {"3dhevc_2view_texdepth.265", "", "0 1", {{0, 9}, {1, 9}, {2, -1}, {3, -1}}},
      {"3dhevc_2view_texdepth.265", "", "0 2", {{0, 9}, {1, -1}, {2, 9}, {3, -1}}},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(std::string(c.stream) + " " + c.options + (c.layerIdFile ? " -l " : "") +
                 (c.layerIdFile ? c.layerIdFile : ""));
    // Rows with -1 expect a file to be absent, so the files of the row before must go. The pattern
    // stands outside the quotes because the shell would not expand it inside them.
    std::system(("rm -f '" + m_dir + "'/out_*.yuv").c_str());
    std::string args =
        "-b " + kData + "/streams-multilayer/" + c.stream + " -o out.yuv --SEIDecodedPictureHash=0 " + c.options;
    if (c.layerIdFile) {
      writeFile(m_dir + "/layers.txt", c.layerIdFile);
      args += " -l layers.txt";
    }
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& lf : c.frames) {
      // -1 passes through unchanged as the size of a missing file. Twelve pictures of 256x144 make
      // 12 * 55296 = 663552 bytes.
      const long expected = lf.second < 0 ? -1 : lf.second * frameBytes(256, 144, 8);
      EXPECT_EQ(fileSize(m_dir + "/out_" + std::to_string(lf.first) + ".yuv"), expected) << "layer " << lf.first;
    }
  }
}

TEST_F(DecodeRun, MultiLayerPicturesAreWrittenInPocOrderPerLayer) {
  for (const auto& row : readTsv(kData + "/streams-multilayer/MANIFEST.tsv")) {
    SCOPED_TRACE(row[0] + " layer " + row[2]);
    int status = -1;
    // The manifest has a row per layer, so a stream is decoded again for each of its layers and
    // the list is then filtered by column 2.
    const auto written =
        writtenPictures({"-b", kData + "/streams-multilayer/" + row[0], "--SEIDecodedPictureHash=0"}, status);
    EXPECT_EQ(status, 0);
    std::vector<int> pocs;
    for (const auto& p : written)
      if (p.first == std::stoi(row[2])) pocs.push_back(p.second);
    std::vector<int> expected;
    // Column 9 holds the layer's picture count. Comparing with the full list 0 to n - 1 catches
    // gaps and duplicates as well as a wrong order; how the layers interleave is not checked.
    for (int i = 0; i < std::stoi(row[9]); i++) expected.push_back(i);
    EXPECT_EQ(pocs, expected);
  }
}

TEST_F(DecodeRun, OutputLayerSetIndexIsRangeCheckedAtEveryVps) {
  // The stream has output layer sets 0 and 1, so 2 is the first index beyond the end. The second
  // case shows that a layer-id file does not switch the check off.
  for (const char* opts : {"-x 2", "-x 7 -l layers.txt"}) {
    SCOPED_TRACE(opts);
    writeFile(m_dir + "/layers.txt", "0 1");
    const Result r =
        run("-b " + kData + "/streams-multilayer/mvhevc_2view.265 -o out.yuv --SEIDecodedPictureHash=0 " + opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\ntarget output layer set index must be in the range of 0 to 1, inclusive \n"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(DecodeRun, CameraTableOfTheTexturePlusDepthStream) {
  const Result r = run("-b " + kData +
                       "/streams-multilayer/3dhevc_2view_texdepth.265 -p cam.txt "
                       "--SEIDecodedPictureHash=0");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(m_dir + "/cam.txt"), readFile(kData + "/data/camera/3dhevc_2view_texdepth_cam.txt"));
  // A stream without camera parameters leaves the table with its header only.
  const Result r2 = run("-b " + kData + "/streams-multilayer/mvhevc_2view.265 -p cam2.txt --SEIDecodedPictureHash=0");
  EXPECT_EQ(r2.status, 0);
  const std::string cam2 = readFile(m_dir + "/cam2.txt");
  // Eight line breaks are the header alone. 2147483647 is the largest 32-bit int and must not turn
  // up in a table without cameras.
  EXPECT_EQ(countOf(cam2, "\n"), 8);
  EXPECT_EQ(cam2.find("2147483647"), std::string::npos);
}

TEST_F(DecodeRun, StreamStartingAtACraSkipsItsRaslPictures) {
  const Result r = run("-b " + kData + "/streams/cra_start_rasl_skipped_md5.hevc -o out.yuv --SEIDecodedPictureHash=0");
  EXPECT_EQ(r.status, 0);
  const std::vector<int> pocs = loggedPocs(r.out, 0);
  ASSERT_EQ(pocs.size(), 16u);
  // The CRA comes first; its leading RASL pictures (lower POCs) are neither decoded nor
  // written.
  for (int poc : pocs) EXPECT_GE(poc, pocs[0]);
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), 16 * frameBytes(416, 240, 8));
  // A CRA at the start is itself a valid entry point, so the decoder must not report that it is
  // waiting for one.
  EXPECT_EQ(r.out.find("No valid random access point"), std::string::npos);
}

// The NAL units of an Annex B stream, each with its start code.
std::vector<std::string> splitNalUnits(const std::string& s) {
  // The length 3 has to be given, because a plain literal would end at its first zero byte. For a
  // four-byte start code the extra zero stays at the end of the unit before, and joining the units
  // restores it; bytes ahead of the first start code are dropped.
  std::vector<size_t> starts;
  for (size_t p = s.find(std::string("\0\0\1", 3)); p != std::string::npos; p = s.find(std::string("\0\0\1", 3), p + 3))
    starts.push_back(p);
  std::vector<std::string> units;
  for (size_t i = 0; i < starts.size(); i++) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : s.size();
    units.push_back(s.substr(starts[i], end - starts[i]));
  }
  return units;
}
// The start code fills bytes 0 to 2, so byte 3 opens the NAL header: one zero bit, six bits of
// type and the top bit of the layer id. 0x40 gives 32, a VPS, and 0x26 gives 19, an IDR picture. A
// unit that is nothing but a start code reads the string's terminating zero and counts as type 0.
int nalType(const std::string& unit) {
  return (static_cast<unsigned char>(unit[3]) >> 1) & 63;
}

TEST_F(DecodeRun, StreamWithoutItsIdrWaitsForTheNextRandomAccessPointAndSaysSoOnce) {
  // Types 19 and 20 are the two IDR kinds. With them gone the parameter sets remain but decoding
  // has no entry point until a later CRA picture.
  std::string cut;
  for (const std::string& u : splitNalUnits(readFile(kData + "/streams/ra_openGop_cra_rasl_md5.hevc")))
    if (nalType(u) != 19 && nalType(u) != 20) cut += u;
  writeFile(m_dir + "/cut.hevc", cut);
  const Result r = run("-b cut.hevc -o out.yuv --SEIDecodedPictureHash=0");
  EXPECT_EQ(r.status, 0);
  // Many NAL units are discarded before the entry point, yet the message has to appear once and
  // not per unit.
  EXPECT_EQ(countOf(r.out,
                    "\nLayer  0   No valid random access point. VCL NAL units of this layer are discarded until next "
                    "layer initialization picture. "),
            1);
  const std::vector<int> pocs = loggedPocs(r.out, 0);
  // An empty list would satisfy the remaining checks without a picture, so this proves that
  // decoding did resume.
  ASSERT_FALSE(pocs.empty());
  for (int poc : pocs) EXPECT_GE(poc, pocs[0]);
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), static_cast<long>(pocs.size()) * frameBytes(416, 240, 8));
}

TEST_F(DecodeRun, EndOfSequenceStartsTheNextSequenceAfresh) {
  const std::string stream = kData + "/data/eos/two_cvs_eos.hevc";
  const Result r = run("-b " + stream + " -o out.yuv --SEIDecodedPictureHash=0");
  EXPECT_EQ(r.status, 0) << r.err;
  // The first sequence has six pictures and the second five. The POC restarts at 0 behind the
  // end-of-sequence unit, and the output must finish 0 to 5 before the second 0: sorting across
  // the border would mix the two sequences.
  EXPECT_EQ(loggedPocs(r.out, 0), (std::vector<int>{0, 3, 2, 1, 5, 4, 0, 3, 2, 1, 4}));
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), 11 * frameBytes(128, 64, 8));
  int status = -1;
  const auto written = writtenPictures({"-b", stream, "--SEIDecodedPictureHash=0"}, status);
  EXPECT_EQ(status, 0);
  std::vector<int> pocs;
  for (const auto& p : written) pocs.push_back(p.second);
  EXPECT_EQ(pocs, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4}));
}

// The intra-only form decodes bit-exactly already: ffmpeg's output, every picture hash OK.
TEST_F(DecodeRun, EndOfSequenceIntraStreamMatchesTheReferenceOutput) {
  const Result r = run("-b " + kData + "/data/eos/two_cvs_eos_intra.hevc -o out.yuv");
  EXPECT_EQ(r.status, 0) << r.err;
  // The hash check is left at its default, on, so each of the 11 pictures has to report a match.
  EXPECT_EQ(countOf(r.out, ",(OK)] "), 11);
  EXPECT_EQ(loggedPocs(r.out, 0), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4}));
  std::system(("cd '" + m_dir + "' && md5sum out_0.yuv > md5.txt").c_str());
  // md5sum prints the digest in the first 32 characters, followed by the file name.
  EXPECT_EQ(readFile(m_dir + "/md5.txt").substr(0, 32), "adffbdf2d7d159d402429160f3c06e73");
}

// ffmpeg's output for the joined stream.
TEST_F(DecodeRun, EndOfSequenceStreamMatchesTheReferenceOutput) {
  const Result r = run("-b " + kData + "/data/eos/two_cvs_eos.hevc -o out.yuv");
  EXPECT_EQ(r.status, 0);
  std::system(("cd '" + m_dir + "' && md5sum out_0.yuv > md5.txt").c_str());
  EXPECT_EQ(readFile(m_dir + "/md5.txt").substr(0, 32), "3718111d9116dcfa6ec9a4d47b22fd69");
}

TEST_F(DecodeRun, TwoLayerConformanceStreamsRunToTheirEnd) {
  for (const char* name : {"B020.265", "B021.265", "B025.265"}) {
    SCOPED_TRACE(name);
    const Result r = run("-b " + kData + "/external/multilayer/" + name + " -o out.yuv --SEIDecodedPictureHash=0");
    EXPECT_EQ(r.status, 0) << r.err;
    // The two blanks before the 1 belong to the log layout. A match proves that layer 1 was really
    // decoded and not passed over.
    EXPECT_GT(countOf(r.out, "\nLayer  1   POC"), 0);
  }
}

// The SNR pairs output layer 1 only: layer 0 is decoded but gets no file.
TEST_F(DecodeRun, LayerThatOutputsNothingGetsNoFile) {
  for (const char* name : {"B020.265", "B021.265"}) {
    SCOPED_TRACE(name);
    std::system(("rm -f '" + m_dir + "'/out_*.yuv").c_str());
    const Result r = run("-b " + kData + "/external/multilayer/" + name + " -o out.yuv --SEIDecodedPictureHash=0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(countOf(r.out, "\nLayer  0   POC"), 0);
    EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), -1);
    EXPECT_GT(fileSize(m_dir + "/out_1.yuv"), 0);
  }
}

// A stream from which no picture is decoded ends with status 2 and the reason; no file is
// written.
TEST_F(DecodeRun, StreamsFromWhichNoPictureIsDecodedSayWhy) {
  const std::string sets = readFile(kData + "/data/paramsets/B025_paramsets.265");
  // Parameter sets twice in a row make a valid byte stream with several NAL units but without a
  // slice.
  writeFile(m_dir + "/sets.hevc", sets + sets);
  writeFile(m_dir + "/base_only.txt", "0");
  struct Case {
    std::string args;
    const char* why;
  };
  // The first two rows use the same stream and differ in the layer-id file, so the reason has to
  // follow the selection and not the stream alone.
  const std::vector<Case> cases = {
      {"-b " + kData + "/external/multilayer/B023.265",
       "the base layer is not in the stream (vps_base_layer_internal_flag is 0), and external base layers are not "
       "supported"},
      {"-b " + kData + "/external/multilayer/B023.265 -l base_only.txt",
       "every coded slice belongs to a layer or sub-layer that is not decoded"},
      {"-b sets.hevc", "the stream holds no coded slice, only other NAL units"},
      {"-b " + kData + "/streams/intra_nofilt_ctu64_md5.hevc -s 1000", "SkipFrames 1000 skipped every slice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::system(("rm -f '" + m_dir + "'/out_*.yuv").c_str());
    const Result r = run(c.args + " -o out.yuv");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string("ERROR: no picture was decoded: ") + c.why), std::string::npos) << r.err;
    for (int layer = 0; layer < 2; layer++) EXPECT_EQ(fileSize(m_dir + "/out_" + std::to_string(layer) + ".yuv"), -1);
  }
}

// The test does not demand matching hashes but that all reports agree: a mismatch on a picture
// line goes with status 1, the closing message and the received hash, and its absence with status
// 0. With the check off, no MD5 text may appear at all.
TEST_F(DecodeRun, HashCheckReportsOnTheLogLineAndThroughTheStatus) {
  const Result r = run("-b " + kData + "/streams/intra_nofilt_ctu64_md5.hevc");
  EXPECT_EQ(countMd5Results(r.out), 6);
  const bool mismatch = r.out.find("(***ERROR***)") != std::string::npos;
  EXPECT_EQ(r.status, mismatch ? 1 : 0);
  EXPECT_EQ(mismatch, r.out.find("***ERROR*** A decoding mismatch occured") != std::string::npos);
  if (mismatch) {
    EXPECT_NE(r.out.find("[rxMD5:"), std::string::npos);
  }
  const Result off = run("-b " + kData + "/streams/intra_nofilt_ctu64_md5.hevc --SEIDecodedPictureHash=0");
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.out.find("MD5"), std::string::npos);
}

TEST_F(DecodeRun, ReconstructionFileThatCannotBeCreatedEndsTheRunWithAnError) {
  const Result r = run("-b " + kData +
                       "/streams/intra_nofilt_ctu64_md5.hevc -o no/such/dir/out.yuv "
                       "--SEIDecodedPictureHash=0");
  EXPECT_NE(r.status, 0);
  // This message is expected on standard output, whereas a write that fails later is reported on
  // standard error.
  EXPECT_NE(r.out.find("\nfailed to write reconstructed YUV file\n"), std::string::npos);
}

TEST_F(DecodeRun, FailedWriteEndsTheRunWithAnError) {
  // out_0.yuv leads to a device that refuses every write.
  ASSERT_EQ(symlink("/dev/full", (m_dir + "/out_0.yuv").c_str()), 0);
  const Result r = run("-b " + kData + "/streams/intra_nofilt_ctu64_md5.hevc -o out.yuv --SEIDecodedPictureHash=0");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("writing to the reconstructed YUV file `out_0.yuv' failed"), std::string::npos) << r.err;
}

// Without suffix SEI messages the last NAL unit of the file is the slice that starts the
// last picture: it ends the picture before it and must still be decoded itself.
TEST_F(DecodeRun, LastNalUnitThatStartsAPictureIsDecoded) {
  // Type 40 is the suffix SEI message; with these removed, the file ends in the last picture's
  // slice.
  std::string stripped;
  for (const std::string& u : splitNalUnits(readFile(kData + "/streams/intra_nofilt_ctu64_md5.hevc")))
    if (nalType(u) != 40) stripped += u;
  writeFile(m_dir + "/stripped.hevc", stripped);
  const Result r = run("-b stripped.hevc -o out.yuv --SEIDecodedPictureHash=0");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(static_cast<int>(loggedPocs(r.out, 0).size()), 6);
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), 6 * frameBytes(416, 240, 8));
}

// An empty file is no byte stream: it is refused as such (more in ForeignInputTest.cpp).
TEST_F(DecodeRun, EmptyBitstreamWritesNothing) {
  writeFile(m_dir + "/empty.hevc", "");
  const Result r = run("-b empty.hevc -o out.yuv");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(countOf(r.err, "ERROR: the bitstream file `empty.hevc' is empty"), 1);
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), -1);
}

// Empty NAL units (a start code right after another) are warned about and skipped.
TEST_F(DecodeRun, EmptyNalUnitsAreSkippedWithAWarning) {
  const std::string stream = readFile(kData + "/streams/intra_nofilt_ctu64_md5.hevc");
  const std::string startCode("\0\0\0\1", 4);
  // The added start code in front meets the stream's own first one, which makes one empty unit.
  // The one at the end has nothing behind it and makes the second, hence two warnings.
  writeFile(m_dir + "/gaps.hevc", startCode + stream + startCode);
  const Result r = run("-b gaps.hevc -o out.yuv --SEIDecodedPictureHash=0");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.err, "Warning: Attempt to decode an empty NAL unit\n"), 2);
  EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"), 6 * frameBytes(416, 240, 8));
}

// Streams edited around one NAL unit: a lost reference picture is re-created from the
// nearest picture of the layer; parameter sets resent between the slices of a picture
// replace the stored ones while the picture still uses them.
TEST_F(DecodeRun, EditedStreamsDecodeAroundTheEdit) {
  struct EditCase {
    const char* stream;
    const char* what;
    // Besides being the expected picture count, this number selects the edit in the loop below: 16
    // drops a picture and 12 resends parameter sets. A new case needs a value that picks the right
    // edit.
    int frames;
    std::vector<std::string> messages;
  };
  const std::vector<EditCase> cases = {
      {"ld_p_ref4_md5.hevc",
       "drop the fourth picture",
       16,
       {"\nShort-term reference picture with POC =   3 is lost or not correctly decoded!", "\ninserting lost poc : 3\n",
        "copying picture 2 to 3 (4)\n"}},
      {"slices3_ctu64_nosao_checksum.hevc", "resend the parameter sets inside pictures", 12, {}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string(c.stream) + ": " + c.what);
    const std::vector<std::string> units = splitNalUnits(readFile(kData + "/streams/" + c.stream));
    std::string edited;
    int slices = 0;
    std::string paramSets;
    for (const std::string& u : units) {
      const int t = nalType(u);
      if (t >= 32 && t <= 34) paramSets += u;
      if (t < 32) {
        // Types below 32 are slices. The first stream has one slice per picture, so the fourth is
        // POC 3, and the count stays 16 because the decoder re-creates it. The second has three
        // per picture: slices 5 and 6 of the second picture get the sets in front, slice 4 does
        // not.
        slices++;
        if (c.frames == 16 && slices == 4) continue;
        // Before the second and third slice of every picture after the first.
        if (c.frames == 12 && slices > 3 && slices % 3 != 1) edited += paramSets;
      }
      edited += u;
    }
    writeFile(m_dir + "/edited.hevc", edited);
    std::remove((m_dir + "/out_0.yuv").c_str());
    const Result r = run("-b edited.hevc -o out.yuv --SEIDecodedPictureHash=0");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& m : c.messages) EXPECT_NE(r.out.find(m), std::string::npos) << m;
    const auto rows = readTsv(kData + "/streams/MANIFEST.tsv");
    for (const auto& row : rows) {
      if (row[0] != c.stream) continue;
      EXPECT_EQ(fileSize(m_dir + "/out_0.yuv"),
                c.frames * frameBytes(std::stoi(row[1]), std::stoi(row[2]), std::stoi(row[3])));
    }
  }
}

// Truncated and corrupted streams end with status 0 or an orderly error, never a signal.
TEST_F(DecodeRun, BrokenStreamsEndInAnOrderlyWay) {
  const std::vector<std::string> sources = {kData + "/streams/ra_b3_pyramid_md5.hevc",
                                            kData + "/streams/concat_2cvs_ctu64_ctu16_md5.hevc",
                                            kData + "/streams-multilayer/3dhevc_2view_texdepth.265"};
  for (const std::string& src : sources) {
    const std::string bytes = readFile(src);
    std::vector<std::pair<std::string, std::string>> variants;
    // The cut at 5 leaves hardly more than a start code, the ones at 40 and 120 end near the start
    // of the stream, and the last removes the final seven bytes. The casts give all list elements
    // the same type.
    for (size_t len : {size_t(5), size_t(40), size_t(120), bytes.size() / 3, bytes.size() - 7})
      variants.emplace_back("cut at " + std::to_string(len), bytes.substr(0, len));
    for (size_t step : {size_t(97), size_t(1021)}) {
      std::string flipped = bytes;
      // XOR with a non-zero value changes every byte it touches, so no position is left as it was
      // by chance. The first 30 bytes stay intact.
      for (size_t p = 30; p < flipped.size(); p += step) flipped[p] = static_cast<char>(flipped[p] ^ 0x5a);
      variants.emplace_back("bytes flipped every " + std::to_string(step), flipped);
    }
    std::string zeroed = bytes;
    for (size_t p = bytes.size() / 2; p < bytes.size() / 2 + 64 && p < bytes.size(); p++) zeroed[p] = 0;
    variants.emplace_back("zeroed run", zeroed);
    std::string noParams;
    // Type 33 is the SPS, without which the slices refer to parameters that do not exist.
    for (const std::string& u : splitNalUnits(bytes))
      if (nalType(u) != 33) noParams += u;
    variants.emplace_back("without SPS", noParams);
    for (const auto& v : variants) {
      SCOPED_TRACE(src + ": " + v.first);
      writeFile(m_dir + "/broken.hevc", v.second);
      const Result r = run("-b broken.hevc -o out.yuv --SEIDecodedPictureHash=0");
      // Each source gives nine variants. Any other status points to a signal or a crash.
      EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << "status " << r.status << "\n" << r.err;
      if (r.status == 2) {
        EXPECT_NE(r.err.find("ERROR"), std::string::npos) << r.err;
      }
    }
  }
}

// The suffix goes before the last dot, provided that the dot comes after the last slash. In
// "out.d/rec" the dot belongs to the directory, so the suffix is appended at the end.
TEST(DecoderFileNames, LayerSuffixGoesBeforeTheExtensionOfTheFileNameItself) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rec.yuv", "rec_2.yuv"},     {"rec", "rec_2"},
      {"out.d/rec", "out.d/rec_2"}, {"out.d/rec.yuv", "out.d/rec_2.yuv"},
      {"a.b.yuv", "a.b_2.yuv"},     {"/tmp/x.y/z", "/tmp/x.y/z_2"},
  };
  for (const auto& c : cases) EXPECT_EQ(KelDecTop::insertFileNameSuffix(c.first, "_2"), c.second) << c.first;
}
}  // namespace
