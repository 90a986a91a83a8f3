// The named stream setups of the fixtures and fault injections.
#pragma once

#include <string>
#include <vector>

#include "StreamSetup.h"

class Presets {
public:
  static std::vector<std::string> names();
  // False when there is no preset of that name.
  static bool make(const std::string& name, uint64_t seed, StreamSetup& out);

private:
  static StreamSetup mvHevc(const std::string& name, uint64_t seed);
  static StreamSetup hevc3d(const std::string& name, uint64_t seed);
  static void applyFault(const std::string& fault, StreamSetup& s);
  static void randomizePictures(StreamSetup& s);
};
