#pragma once
// What every check works with: the loaded bundle, the class under test (the factory's first
// "Audio Module Class"), the host's objects, the process thread and the run's options; and the
// steps most checks share (a new instance, started; a few blocks played and judged).
//
// Threads: the main thread.

#include <memory>
#include <string>
#include <vector>

#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/HostObjects.h"
#include "tools/headless-host/validate/AudioBench.h"
#include "tools/headless-host/validate/CheckRunner.h"
#include "tools/headless-host/validate/ProcessThread.h"
#include "tools/headless-host/validate/Subject.h"

namespace zavro::host {

struct ValidateOptions {
  std::string bundle;
  bool passThrough = false;    // the plug-in must give its input back bit for bit
  double deadlineScale = 1;    // every check's deadline is multiplied by this
};

class Target {
 public:
  explicit Target(const ValidateOptions& options) : options(options) {}

  const ValidateOptions& options;
  std::unique_ptr<BundleModule> module;
  ClassDescription audioClass;  // the class under test
  HostContext host{"zavro-headless-host validate"};
  ComponentHandler handler;
  ProcessThread audio;

  bool PassThrough() const { return options.passThrough; }

  // A new instance of the class, initialised with the host's context and handler.
  std::unique_ptr<Subject> NewSubject(std::string& error);
  // The same, started with `setup`.
  std::unique_ptr<Subject> StartedSubject(const Setup& setup, std::string& error);
  // The problems of playing `blocks` through `subject` on the process thread (its current bus
  // channel counts, its set-up's sample size).
  std::vector<std::string> Play(Subject& subject, const std::vector<Block>& blocks, bool refusalsAllowed = false);
  // `count` playing blocks of the set-up's largest size.
  std::vector<std::string> PlaySome(Subject& subject, int count = 4);
  // Whether the host objects got every reference back, and none twice (problems added to `f`).
  void ExpectHostReferencesBack(Findings& f, const std::string& when);
};

// Whether a fixed-size text field holds its terminating zero.
bool Terminated(const char* field, size_t size);

}  // namespace zavro::host
