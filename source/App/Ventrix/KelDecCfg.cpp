/*
 * Turns the command line into the decoder's settings and checks the names and layer ids before
 * decoding starts. Options are scanned into local strings and members; the file names are then
 * copied to heap memory that the object owns until its destructor or the application releases it.
 * An output name that denotes a directory is refused, and an optional text file supplies the layer
 * ids to decode. A false result means the caller should not go on, which covers a request for help
 * as well as an error.
 */
#include "KelDecCfg.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "ProgramOptions/program_options_lite.h"
#include "TLibCommon/CommonDef.h"

namespace po = qo::program_options_lite;

namespace {
// A heap copy of the text, or null for an empty text.
char* copyFileName(const std::string& name) {
  if (name.empty()) return nullptr;
  // The extra byte takes the terminating zero. The array form of new obliges each owner to release
  // the copy with delete[].
  char* copy = new char[name.size() + 1];
  std::memcpy(copy, name.c_str(), name.size() + 1);
  return copy;
}
}  // namespace

// Deleting null does nothing, so whoever releases a name earlier must also set its pointer to
// null, or it would be freed twice here.
KelDecCfg::~KelDecCfg() {
  // Names not yet released by the decoder application.
  delete[] m_bitstreamFileName;
  for (char* name : m_pchReconFiles) delete[] name;
  delete[] m_pchReconFile;
  delete[] m_scaleOffsetFileName;
}

bool KelDecCfg::parseCommandLine(int argc, const char* argv[]) {
  bool doHelp = false;
  // The name members are raw char pointers, so the options write to these strings and the copies
  // are made once scanning has succeeded.
  std::string bitstreamFileName;
  std::string reconFileName;
  std::string scaleOffsetFileName;
  std::string targetDecLayerIdSetFile;

  po::OptionRegistry opts;
  // clang-format off
  opts.addOptions()
  ("help", doHelp, false, "this help text")
  ("BitstreamFile,b", bitstreamFileName, std::string(""), "bitstream input file name")
  ("ReconFile,o", reconFileName, std::string(""), "reconstructed YUV output file name\n"
                                                 "YUV writing is skipped if omitted")
  ("ScaleOffsetFile,p", scaleOffsetFileName, std::string(""), "file with coded scales and offsets")
  ("SkipFrames,s", m_skipFrames, 0, "number of frames to skip before random access")
  ("OutputBitDepth,d", m_outputBitDepthLuma, 0,
   "bit depth of YUV output luma component (default: use 0 for native depth)")
  ("OutputBitDepthC,d", m_outputBitDepthChroma, 0,
   "bit depth of YUV output chroma component (default: use 0 for native depth)")
  ("TargetOptLayerSetIdx,x", m_targetOutputLayerSetIdx, -1,
   "Target output layer set index. (default: -1, determine automatically to be equal to highest layer set index")
  ("MaxTemporalLayer,t", m_maxTemporalLayer, -1, "Maximum Temporal Layer to be decoded. -1 to decode all layers")
  ("SEIDecodedPictureHash", m_pictureHashCheckMode, 1, "Control handling of decoded picture hash SEI messages\n"
                                                      "\t1: check hash in SEI messages if available in the bitstream\n"
                                                      "\t0: ignore SEI message")
  ("SEIpictureDigest", m_pictureHashCheckMode, 1, "deprecated alias for SEIDecodedPictureHash")
  ("TarDecLayerIdSetFile,l", targetDecLayerIdSetFile, std::string(""),
   "targetDecLayerIdSet file name. The file should include white space separated LayerId values to be decoded. "
   "Omitting the option or a value of -1 in the file decodes all layers.")
  ("RespectDefDispWindow,w", m_respectDefaultDisplayWindow, 0,
   "Only output content inside the default display window\n")
  ("OutputVpsInfo,v", m_printVpsInfo, false, "Output information about the layer dependencies and layer sets");
  // clang-format on

  po::setDefaults(opts);
  std::list<const char*> argvUnhandled;
  try {
    // Runs after the defaults are stored, so that options given on the command line replace them.
    argvUnhandled = po::scanCommandLine(opts, argc, argv);
  } catch (const po::ParseFailure& e) {
    std::fprintf(stderr, "Error parsing option \"%s\" with argument \"%s\".\n", e.m_optionName.c_str(),
                 e.m_value.c_str());
    return false;
  }
  for (const char* arg : argvUnhandled) std::fprintf(stderr, "Unhandled argument ignored: `%s'\n", arg);

  if (argc <= 1 || doHelp) {
    po::printOptionHelp(opts, std::cout);
    std::cout.flush();
    return false;
  }

  // Frees names left by an earlier parse before the pointers are overwritten. The early returns
  // above leave those names as they were.
  delete[] m_bitstreamFileName;
  delete[] m_pchReconFile;
  delete[] m_scaleOffsetFileName;
  m_bitstreamFileName = copyFileName(bitstreamFileName);
  m_pchReconFile = copyFileName(reconFileName);
  m_scaleOffsetFileName = copyFileName(scaleOffsetFileName);

  if (m_bitstreamFileName == nullptr) {
    std::fprintf(stderr, "No input file specifed, aborting\n");
    return false;
  }
  if (m_pchReconFile != nullptr && !xIsFileName(m_pchReconFile)) {
    // The suggested name gets a slash only when needed: both "out" and "out/" give "out/rec.yuv".
    // Calling back() is valid because an empty name was turned into null.
    std::fprintf(stderr,
                 "ReconFile `%s' names a directory, not a file: give the name of the YUV file to write, e.g. "
                 "`%s%srec.yuv'\n",
                 m_pchReconFile, m_pchReconFile, std::string(m_pchReconFile).back() == '/' ? "" : "/");
    return false;
  }

  // Fails only for a list of usable ids that lacks 0; a file that cannot be opened does not stop
  // the run.
  if (!targetDecLayerIdSetFile.empty() && !xReadLayerIdFile(targetDecLayerIdSetFile.c_str())) return false;

  // The base layer is always decoded.
  m_targetLayerIdSet.push_back(0);
  return true;
}

// Looks at the text first, so "out/" and "out/.." are refused even if no such directory exists,
// then asks the file system. With the error code overload a missing path yields false instead of
// throwing, so a file yet to be created is accepted.
bool KelDecCfg::xIsFileName(const std::string& name) {
  const size_t sep = name.find_last_of("/\\");
  const std::string filePart = sep == std::string::npos ? name : name.substr(sep + 1);
  if (filePart.empty() || filePart == "." || filePart == "..") return false;
  std::error_code ec;
  return !std::filesystem::is_directory(name, ec);
}

// Appends the ids in file order. For example "0 1 x 2" gives 0 and 1, "0 1 -1 2" drops the list
// and selects all layers, and "1 2" fails for want of layer 0.
bool KelDecCfg::xReadLayerIdFile(const char* fileName) {
  std::ifstream file(fileName);
  if (!file) {
    std::fprintf(stderr, "File %s could not be opened. Using all LayerIds as default.\n", fileName);
    return true;
  }
  m_noLayerIdFile = false;
  bool allLayers = false;
  bool layerIdZeroFound = false;
  for (;;) {
    file >> std::ws;
    if (file.eof()) break;
    int layerId = 0;
    if (!(file >> layerId)) break;  // an item that is not a number ends the list
    // Tested before the range check, which would otherwise discard -1 as a negative id.
    if (layerId == -1) {
      // -1 decodes all layers, as without a file.
      allLayers = true;
      m_targetLayerIdSet.clear();
      layerIdZeroFound = false;
      break;
    }
    if (layerId < 0 || layerId >= MAX_NUM_LAYERS) {
      std::fprintf(stderr, "Warning! Parsed LayerId %d is not withing allowed range [0,%d]. Ignoring this value.\n",
                   layerId, MAX_NUM_LAYERS - 1);
      continue;
    }
    m_targetLayerIdSet.push_back(layerId);
    if (layerId == 0) layerIdZeroFound = true;
  }

  // Must precede the check for layer 0, since an empty list means all layers and would fail there.
  if (m_targetLayerIdSet.empty()) {
    if (!allLayers) {
      std::fprintf(stderr, "No LayerId could be parsed in file %s. Decoding all LayerIds as default.\n", fileName);
    }
    m_noLayerIdFile = true;
    return true;
  }
  if (!layerIdZeroFound) {
    std::fprintf(stderr, "TargetDecLayerIdSet must contain LayerId=0, aborting");
    return false;
  }
  return true;
}
