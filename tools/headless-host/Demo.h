#pragma once
// The headless host's whole run, as `zavro-headless-host` performs it:
//   0. unless told not to, start the reference desktop app in this process on the plug-in's
//      bridge folder, so that the plug-in links to it and streams its audio live while the demo
//      plays (when another app already serves there, the demo goes on without);
//   1. scan the bundle as Ardour's scanner does;
//   2. create instance A the way Ardour does (host name as given), start it;
//   3. when the bundle has test hooks (the test bundle; the shipped one has none), open A's
//      "editor" through them and read back the host name the plug-in recognised, then give it a
//      song through the page (so that its state carries something);
//   4. process the signal with the scripted transport, checking pass-through and allocations;
//   5. save A's state (behind a 48-byte header, as Ardour does), create instance B, start it,
//      restore the state into B while B's audio thread runs, and compare B's saved state;
//   6. tear both down in Ardour's order and unload the module; stop the app and report what it
//      received (live frames, the host name in the plug-in's greeting).
// Every step prints one line; the result is 0 when everything held. Each step is a function of
// its own in Demo.cpp, named for it.

#include <iosfwd>
#include <string>
#include <vector>

namespace zavro::host {

struct DemoOptions {
  std::string bundle;
  std::string hostName = "Ardour";
  // When set, the recognised host name must equal it: the one the editor page shows (test hooks),
  // else the one the plug-in told the app in this process; a name observed neither way fails.
  std::string expectHost;
  double seconds = 2.0;
  double sampleRate = 48000;
  int blockSize = 512;
  int maxBlock = 0;  // announced maximum; 0 = the block size
  int channels = 2;
  bool sample64 = false;
  bool inPlace = false;
  bool realtime = false;
  bool withApp = true;  // link to the in-process reference app (implies real-time pacing)
  std::string signalFile;  // empty: the generated tone
  std::string transport = "0:play,0.5:tempo=140,1:sig=3/4,1.25:loop=4-8,1.75:noloop";
};

// Parses command-line arguments (without the program name). Returns false with `error` set on a
// bad argument; sets `help` for --help.
bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& options, bool& help, std::string& error);

// The text of --help.
std::string DemoUsage(const std::string& defaultBundle);

// Runs the whole demo, printing to `out`; returns the process exit code (0 = all held,
// 1 = a check failed, 2 = the bundle could not be used).
int RunDemo(const DemoOptions& options, std::ostream& out);

}  // namespace zavro::host
