/*
 * Holds the names and streams of four inputs and one output for a run. The names are copied at
 * construction, so the parameters must be filled in by then. The check for an output that is also
 * an input has to come before open, which truncates the output and does not make that check
 * itself. Closing explicitly is how a caller learns of a failed final write, as the destructor
 * drops the result.
 */
#include "ProgramFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

// Same order as the enum and the constructor's name list, since one index selects key, name and
// stream.
const char* const CProgramFiles::INPUT_KEYS[NUM_INPUTS] = {"LeftViewImageName", "RightViewImageName",
                                                           "LeftDepthMapName", "RightDepthMapName"};
const char* const CProgramFiles::OUTPUT_KEY = "OutputVirtualViewImageName";

CProgramFiles::CProgramFiles(const CParameterViewInterpolation& p)
    : m_inputName{p.getLeftViewImageName(), p.getRightViewImageName(), p.getLeftDepthMapName(),
                  p.getRightDepthMapName()},
      m_outputName(p.getOutputVirtualViewImageName()) {}

CProgramFiles::~CProgramFiles() {
  close();
}

bool CProgramFiles::checkOutputIsNoInput() const {
  // Only an existing regular file is truncated by the creation of the output.
  struct stat out;
  if (stat(m_outputName.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return true;
  for (int i = 0; i < NUM_INPUTS; i++) {
    struct stat in;
    // Device and inode identify the file itself, so links and different spellings of a path are
    // caught. An input that cannot be examined is passed over here; open reports it.
    if (stat(m_inputName[i].c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      std::fprintf(stderr, "Can't create output file %s (%s): it is the input file %s (%s)\n", m_outputName.c_str(),
                   OUTPUT_KEY, m_inputName[i].c_str(), INPUT_KEYS[i]);
      return false;
    }
  }
  return true;
}

namespace {

// fopen, refusing a directory (which opens for reading on some systems). Null with
// errno set on failure.
FILE* openFile(const std::string& name, const char* mode) {
  FILE* f = std::fopen(name.c_str(), mode);
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    // Set after fclose, which may itself change errno.
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

}  // namespace

bool CProgramFiles::open() {
  for (int i = 0; i < NUM_INPUTS; i++) {
    m_input[i] = openFile(m_inputName[i], "rb");
    if (!m_input[i]) {
      std::fprintf(stderr, "Can't open input file(s): %s (%s): %s\n", m_inputName[i].c_str(), INPUT_KEYS[i],
                   std::strerror(errno));
      // Inputs opened so far stay in m_input until close or the destructor releases them.
      return false;
    }
  }
  m_output = std::fopen(m_outputName.c_str(), "wb");
  if (!m_output) {
    std::fprintf(stderr, "Can't create output file %s (%s): %s\n", m_outputName.c_str(), OUTPUT_KEY,
                 std::strerror(errno));
    return false;
  }
  return true;
}

void CProgramFiles::warnPartialFrames(uint64_t frameSize, unsigned width, unsigned height) const {
  for (int i = 0; i < NUM_INPUTS; i++) {
    struct stat st;
    if (!m_input[i] || fstat(fileno(m_input[i]), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The zero test guards the division. At 1280x960 a frame is 1843200 bytes, so a file of
    // 2000000 leaves 156800 over and is reported; an empty file is not.
    if (frameSize == 0 || size % frameSize == 0) continue;
    std::printf(
        "Warning: %s (%s) holds %llu bytes, which is not a whole number of %ux%u 4:2:0 frames of %llu bytes; "
        "check SourceWidth and SourceHeight\n",
        m_inputName[i].c_str(), INPUT_KEYS[i], static_cast<unsigned long long>(size), width, height,
        static_cast<unsigned long long>(frameSize));
  }
}

bool CProgramFiles::close() {
  // Iterating by reference nulls the members themselves, so a second close, as from the
  // destructor, does nothing.
  for (FILE*& f : m_input) {
    if (f) std::fclose(f);
    f = nullptr;
  }
  bool ok = true;
  // fclose flushes buffered data, so a full disk may show up here first.
  if (m_output) ok = std::fclose(m_output) == 0;
  m_output = nullptr;
  return ok;
}
