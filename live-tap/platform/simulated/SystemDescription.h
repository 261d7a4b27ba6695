#pragma once
// The description of a simulated macOS (a "described world"), read from a JSON file at start, so
// that tests and the demo can run the real program against the systems it must handle.
//
//   {
//     "macos": "14.2.1",             required: 1 to 3 decimal numbers joined by "."
//     "inputMonitoring": "granted",  "granted" | "denied" | "undetermined" (default)
//     "inputMonitoringPrompt": "allow",  the answer when the prompt shows: "allow" | "deny" (default)
//     "speed": 1,                    world seconds per real second, in (0, 1000]; default 1
//     "objectLog": "/abs/path",      every audio object created or destroyed is appended as one
//                                    line ("create tap 1000", "start ioproc 1", "stop ioproc 1",
//                                    "destroy aggregate 1001"...), one write with O_APPEND each
//     "devices": [{"uid": "Speakers", "rate": 48000, "inputStreams": 0, "uidReadable": true}],
//                                    output devices; uids unique; rate in (0, 1e6] (default
//                                    48000); inputStreams 0 to 64 (default 0); uidReadable
//                                    default true
//     "defaultOutput": "Speakers",   a device uid; absent = no default output device
//     "tapFormat": {"interleaved": true, "channels": 2},   the taps' format (channels 1 to 64);
//                                    its rate is the default output's when the tap is created
//     "processes": [{                the process table, in order; pids unique, at least 1
//        "pid": 500, "ppid": 1,      ppid >= 0, default 1
//        "alive": true,              false: not started yet (a timeline "start" starts it)
//        "app": {"name": "Music", "bundleId": "com.example.music", "policy": "regular"},
//                                    a running application; policy regular | accessory |
//                                    prohibited; the workspace lists alive apps in this order
//        "bundleId": "com.example.music",   what its audio process object reports
//        "responsible": 500,         the responsibility lookup's answer (default: its own pid)
//        "signalable": true,         false: the null signal answers "not permitted"
//        "audio": {"tone": 440, "playing": true}   an audio process object while alive, playing
//                                    a tone (Hz, above 0 and below half of every described rate)
//     }],
//     "self": 900,                   the tool's own pid in this world (default: the real one)
//     "responsibility": true,        false: the responsibility lookup is unavailable
//     "failures": {"tapCreate": 560947818},   status of a call that fails (0 = succeeds); calls:
//                                    tapCreate tapUpdate tapFormat aggregateCreate ioProc
//                                    deviceStart nominalRate processTable eventTap
//     "timeline": [{"at": 3, "do": "play", "pid": 501}, ...]   at most 10000 entries, applied in
//                                    order of "at" (world seconds from the start, >= 0):
//        play    pid [tone]          starts producing output; a process without "audio" gets an
//                                    audio object first, with "tone" (default 440) (a process
//                                    object that comes or goes fires the process-list listeners)
//        silence pid                 stops producing output (the object stays)
//        start   pid                 a process that is not alive starts
//        quit    pid                 the process ends; its object and app go away
//        defaultOutput uid           the default output changes (listeners fire if it differs;
//                                    a running aggregate keeps its main device)
//        rate    uid rate            a device's rate changes, and that of aggregates on it as main
//                                    device; their nominal-rate listeners fire (also for the same
//                                    rate)
//        fail    call status         sets a failure (0 clears it)
//        key     key [down flags autorepeat delivered]   down and delivered default true; key
//                                    codes 54-63 come as flagsChanged; "delivered": false
//                                    changes only the physical state (a lost event)
//        button  button [down flags delivered]   platform number: 0 left, 1 right, 2 middle...
//        tapDisabled by              "timeout" | "userInput": enabled taps get the notice and stay
//                                    off until enabled again
//        sleep                       the workspace's will-sleep notification
//        activate pid                the workspace's did-activate notification
//   }
//
// Keys this version does not know are ignored; a known key with a value of the wrong kind or out
// of its bounds, a timeline or "failures" entry naming an unknown action or call, and a pid or uid
// naming nothing described make the whole description malformed. At most 10000 processes, 64
// devices and 10000 timeline entries.
//
// Audio, as the simulated Mac delivers it: SimulatedSignal.h.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live-tap/LiveTapCore/OsVersion.h"
#include "live-tap/platform/Workspace.h"

namespace zavro::livetap {

// The calls a description can make fail.
enum class FailingCall {
  tapCreate,
  tapUpdate,
  tapFormat,
  aggregateCreate,
  ioProc,
  deviceStart,
  nominalRate,
  processTable,
  eventTap,
};
inline constexpr std::size_t kFailingCalls = 9;

struct SystemDescription {
  enum class Access { granted, denied, undetermined };

  struct Device {
    std::string uid;
    double rate = 48000;
    std::uint32_t inputStreams = 0;
    bool uidReadable = true;
  };
  struct App {
    std::optional<std::string> name;
    std::optional<std::string> bundleId;
    ActivationPolicy policy = ActivationPolicy::regular;
  };
  struct Audio {
    double tone = 440;
    bool playing = true;
  };
  struct Process {
    std::int32_t pid = 0;
    std::int32_t ppid = 1;
    bool alive = true;
    std::optional<App> app;
    std::optional<std::string> bundleId;
    std::optional<std::int32_t> responsible;
    bool signalable = true;
    std::optional<Audio> audio;
  };
  struct TapFormat {
    bool interleaved = true;
    std::uint32_t channels = 2;
  };
  enum class Action {
    play, silence, start, quit, defaultOutput, rate, fail, key, button, tapDisabled, sleep,
    activate,
  };
  struct Entry {
    double at = 0;
    Action action = Action::sleep;
    std::int32_t pid = 0;
    std::optional<double> tone;  // play
    std::string uid;             // defaultOutput, rate
    double rate = 0;             // rate
    FailingCall call = FailingCall::tapCreate;
    std::int32_t status = 0;     // fail
    std::uint16_t key = 0;
    std::uint32_t button = 0;
    bool down = true;
    std::uint64_t flags = 0;
    bool autorepeat = false;
    bool delivered = true;
    bool byTimeout = true;       // tapDisabled: "timeout" or "userInput"
  };

  OsVersion macos;
  Access inputMonitoring = Access::undetermined;
  bool allowOnPrompt = false;
  double speed = 1;
  std::string objectLog;  // empty: none
  std::vector<Device> devices;
  std::optional<std::string> defaultOutput;
  TapFormat tapFormat;
  std::vector<Process> processes;
  std::optional<std::int32_t> self;
  bool responsibility = true;
  std::array<std::int32_t, kFailingCalls> failures{};  // by FailingCall; 0 = succeeds
  std::vector<Entry> timeline;                         // sorted by `at`, ties in file order
};

inline constexpr std::size_t kMaxDescribedProcesses = 10000;
inline constexpr std::size_t kMaxDescribedDevices = 64;
inline constexpr std::size_t kMaxTimelineEntries = 10000;

// False with a short lowercase reason when `text` is not a usable description.
bool parseSystemDescription(std::string_view text, SystemDescription& out, std::string& reason);

// The description in the file at `path`: a readable regular file of at most 1 MiB (a description
// is a few hundred bytes; the bound keeps a wrong path from reading something huge) that parses.
// False with a short reason otherwise.
bool readSystemDescription(const char* path, SystemDescription& out, std::string& reason);

// "14", "14.2" or "14.2.1"; missing parts are 0. Each part has 1 to 6 ASCII digits.
bool parseVersionText(std::string_view text, OsVersion& out);

}  // namespace zavro::livetap
