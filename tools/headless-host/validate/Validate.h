#pragma once
// `zavro-headless-host validate [--pass-through] [--deadline-scale F] BUNDLE`: a conformance check
// of a VST3 bundle, run the way hosts load it (through its entry points; cold, then warm again in
// the same process). It prints one line per check (CheckRunner.h) and ends with
// "validate: all checks passed" or "validate: FAILED: <names>"; the exit status is 0, or 1 when a
// check failed (2 for a usage error).
//
// The checks (Checks.h) cover the factory and its classes, the lifecycle and the call orders of real
// hosts, buses and arrangements, processing, state, the editor view, and — over every process call
// of every check — the real-time rules: no allocation, no lock, no system call.
//
// Threads: the calling thread is the host's main thread; the process thread (ProcessThread.h) is
// the audio thread.

#include <ostream>
#include <string>
#include <vector>

#include "tools/headless-host/validate/Target.h"

namespace zavro::host {

// Parses the words after "validate"; false with `error` set on a bad one.
bool ParseValidateOptions(const std::vector<std::string>& args, ValidateOptions& out, std::string& error);
std::string ValidateUsage();

// Runs every check on options.bundle; returns the exit status.
int RunValidate(const ValidateOptions& options, std::ostream& out);

}  // namespace zavro::host
