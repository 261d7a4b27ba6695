#pragma once
// The description of a simulated macOS, read from a JSON file at start, so that tests and the demo
// can run the real program against the systems it must handle.
//
//   {
//     "macos": "14.2.1",                    required: 1 to 3 decimal numbers joined by "."
//     "inputMonitoring": "granted"          "granted" | "denied" | "undetermined" (default)
//     "inputMonitoringPrompt": "allow"      the user's answer when the prompt shows: "allow" |
//                                           "deny" (default)
//   }
//
// Keys this version does not know are ignored, so descriptions can grow: the running apps, the
// audio processes and the process table, the audio devices and the input events to replay are
// added by the parts of the program that use them. A known key with a value of the wrong kind
// makes the whole description malformed.

#include <string>
#include <string_view>

#include "live-tap/LiveTapCore/OsVersion.h"

namespace zavro::livetap {

struct SystemDescription {
  enum class Access { granted, denied, undetermined };

  OsVersion macos;
  Access inputMonitoring = Access::undetermined;
  bool allowOnPrompt = false;
};

// False with a short lowercase reason when `text` is not a usable description.
bool parseSystemDescription(std::string_view text, SystemDescription& out, std::string& reason);

// "14", "14.2" or "14.2.1"; missing parts are 0. Each part has 1 to 6 ASCII digits.
bool parseVersionText(std::string_view text, OsVersion& out);

}  // namespace zavro::livetap
