#pragma once
// The configuration record a plug-in hands to the framework when it is constructed.

#include <cstdint>
#include <string>

namespace zavro::framework {

enum class PlugType { Effect, Instrument, MidiEffect };

// Four ASCII characters packed most significant byte first ('Z','a','L','k' -> 0x5A614C6B).
constexpr uint32_t FourCC(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

struct Config {
  int nParams = 0;
  int nPresets = 1;
  std::string channelIOStr;  // e.g. "1-1 2-2": the input-output channel pairs the plug-in accepts
  std::string pluginName;
  std::string productName;
  std::string mfrName;
  int vendorVersion = 0;     // major * 65536 + minor * 256 + patch
  uint32_t uniqueId = 0;     // four-character plug-in code
  uint32_t mfrId = 0;        // four-character manufacturer code
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;  // state is one opaque chunk
  PlugType plugType = PlugType::Effect;
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
  bool plugHostResize = false;
  std::string bundleID;
  std::string appGroupID;
  std::string vendorUrl;
  std::string vendorEmail;
};

// Passed from the format adapter through MakePlug to the plug-in's constructor.
struct InstanceInfo {
  std::string bundlePath;  // the bundle folder the module was loaded from; empty when unknown
};

}  // namespace zavro::framework
