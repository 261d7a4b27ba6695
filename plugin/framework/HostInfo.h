#pragma once
// Recognition of the host application from the product name it reports.

#include <string>
#include <string_view>

namespace zavro::framework {

enum class EHost {
  Unknown,
  Reaper, ProTools, Cubase, Nuendo, FLStudio, AbletonLive, Logic, GarageBand, DigitalPerformer,
  StudioOne, BitwigStudio,
  Ardour, Mixbus, Carla, Qtractor, Renoise, Cakewalk, Wavelab, WavelabElements, Tracktion, Waveform,
  Audition, Reason, Samplitude, Sequoia, Zrythm, Lmms, Radium,
};

// The host kind for a product name such as "Ardour", "REAPER" or "Bitwig Studio" (case-insensitive).
EHost RecognizeHost(std::string_view productName);

// The framework's short lower-case text for a host kind ("reaper", "ardour", "bitwig", ...), or
// "Unknown" for an unrecognised host.
std::string HostText(EHost host);

}  // namespace zavro::framework
