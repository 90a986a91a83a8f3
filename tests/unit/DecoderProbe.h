// Runs the decoder program's KelDecTop in a child process of the test and reports what the
// program does not print: the pictures given to the writers and the most pictures each
// layer's buffer held.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KelDecTop.h"
#include "TLibCommon/TComSPS.h"
#include "TLibDecoder/ParameterSetManagerDecoder.h"

struct ProbeRun {
  int status = -1;  // exit status; -1 when the child did not exit normally
  std::string out, err;
  std::vector<std::pair<int, int>> written;  // (nuh_layer_id, POC), in the order given to the writers
  std::map<int, size_t> peakPictures;        // nuh_layer_id -> most pictures held at once
  // nuh_layer_id -> DPB size (sps_max_dec_pic_buffering_minus1 + 1 of the highest sub-layer)
  // of the SPS active for the layer at the end of the run
  std::map<int, int> spsDpbSize;
};

// Decodes with the command-line arguments args (after the program name); the child's
// standard output and error go to files in dir.
inline ProbeRun runDecoderProbe(const std::vector<std::string>& args, const std::string& dir) {
  struct Probe : public KelDecTop {
    using KelDecTop::m_peakPictureCount;
    using KelDecTop::m_writtenPictures;
  };
  const std::string record = dir + "/probe_record.txt";
  std::remove(record.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen((dir + "/probe_stdout.txt").c_str(), "w", stdout) == nullptr) _exit(99);
    if (std::freopen((dir + "/probe_stderr.txt").c_str(), "w", stderr) == nullptr) _exit(99);
    std::vector<const char*> argv{"Ventrix"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    int status = 98;
    {
      Probe probe;
      if (probe.parseCommandLine(static_cast<int>(argv.size()), argv.data())) status = probe.decodeBitstream();
      std::ofstream f(record);
      for (const auto& p : probe.m_writtenPictures) f << "w " << p.first << ' ' << p.second << '\n';
      for (const auto& p : probe.m_peakPictureCount) {
        f << "p " << p.first << ' ' << p.second << '\n';
        const TComSPS* sps = g_parameterSetManagerDecoder.getActiveSps(p.first);
        if (sps != nullptr) f << "d " << p.first << ' ' << sps->getMaxDecPicBuffering(sps->getMaxTLayers() - 1) << '\n';
      }
      probe.releaseFileNames();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  ProbeRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto readAll = [](const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  r.out = readAll(dir + "/probe_stdout.txt");
  r.err = readAll(dir + "/probe_stderr.txt");
  std::ifstream f(record);
  std::string kind;
  long a, b;
  while (f >> kind >> a >> b) {
    if (kind == "w") r.written.emplace_back(static_cast<int>(a), static_cast<int>(b));
    if (kind == "p") r.peakPictures[static_cast<int>(a)] = static_cast<size_t>(b);
    if (kind == "d") r.spsDpbSize[static_cast<int>(a)] = static_cast<int>(b);
  }
  return r;
}
