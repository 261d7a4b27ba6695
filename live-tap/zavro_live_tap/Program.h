#pragma once
// The body of a zavro-live-tap program. A program chooses only the platform: the tool that ships
// runs on this machine (main.cpp); the test variant may run on a described world instead
// (live-tap/testing/TestProgram.cpp). Everything else is this.

#include <functional>
#include <memory>
#include <span>

#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/Streams.h"

namespace zavro::livetap {

// Makes the platform for the command about to run. Null when it cannot: it has then written why
// to `streams.err` and set `exitCode`.
using PlatformMaker = std::function<std::unique_ptr<Platform>(const Streams& streams, int& exitCode)>;

// How the program ends: with `exitCode`, and at once (std::_Exit: nothing joined, no destructors
// that could race the threads) when a session's threads may still be running.
struct Ending {
  int exitCode = 0;
  bool threadsRunning = false;
};

// Runs the one command of the process. The command line (`args` without the program name) is
// parsed before anything else: a usage error is the caller's mistake whatever the system, so it is
// answered before the platform is made. Then the platform is made, the system's facts read and the
// command run.
Ending runProgram(std::span<char* const> args, const Streams& streams,
                  const PlatformMaker& makePlatform);

}  // namespace zavro::livetap
