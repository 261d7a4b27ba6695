#include "plugin/framework/HostInfo.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zavro::framework {
namespace {

struct Known {
  const char* needle;  // lower-case text searched for in the lower-case product name
  EHost host;
  const char* text;
};

// Earlier rows win, so a more specific name must come before a name it contains
// ("wavelab elements" before "wavelab", "nuendo" apart from "cubase").
constexpr Known kKnown[] = {
    {"reaper", EHost::Reaper, "reaper"},
    {"pro tools", EHost::ProTools, "protools"},
    {"protools", EHost::ProTools, "protools"},
    {"cubase", EHost::Cubase, "cubase"},
    {"nuendo", EHost::Nuendo, "nuendo"},
    {"fl studio", EHost::FLStudio, "fruity"},
    {"fruity", EHost::FLStudio, "fruity"},
    {"ableton", EHost::AbletonLive, "live"},
    {"logic", EHost::Logic, "logic"},
    {"garageband", EHost::GarageBand, "garageband"},
    {"digital performer", EHost::DigitalPerformer, "digital performer"},
    {"studio one", EHost::StudioOne, "studio one"},
    {"bitwig", EHost::BitwigStudio, "bitwig"},
    {"mixbus", EHost::Mixbus, "mixbus"},
    {"ardour", EHost::Ardour, "ardour"},
    {"carla", EHost::Carla, "carla"},
    {"qtractor", EHost::Qtractor, "qtractor"},
    {"renoise", EHost::Renoise, "renoise"},
    {"cakewalk", EHost::Cakewalk, "cakewalk"},
    {"sonar", EHost::Cakewalk, "cakewalk"},
    {"wavelab elements", EHost::WavelabElements, "wavelab elements"},
    {"wavelab", EHost::Wavelab, "wavelab"},
    {"tracktion", EHost::Tracktion, "tracktion"},
    {"waveform", EHost::Waveform, "waveform"},
    {"audition", EHost::Audition, "audition"},
    {"reason", EHost::Reason, "reason"},
    {"samplitude", EHost::Samplitude, "samplitude"},
    {"sequoia", EHost::Sequoia, "sequoia"},
    {"zrythm", EHost::Zrythm, "zrythm"},
    {"lmms", EHost::Lmms, "lmms"},
    {"radium", EHost::Radium, "radium"},
};

}  // namespace

EHost RecognizeHost(std::string_view productName) {
  std::string lower(productName);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Known& k : kKnown) {
    if (lower.find(k.needle) != std::string::npos) return k.host;
  }
  return EHost::Unknown;
}

std::string HostText(EHost host) {
  for (const Known& k : kKnown) {
    if (k.host == host) return k.text;
  }
  return "Unknown";
}

}  // namespace zavro::framework
