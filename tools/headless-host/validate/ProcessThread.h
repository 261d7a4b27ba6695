#pragma once
// The validator's audio thread. It runs the jobs the main thread hands it, one at a time; a job is
// a loop of the plug-in's process calls with the host's work between them (filling and reading
// preallocated buffers). Where the build allows (common/testing/SyscallTrap.h) the thread confines
// its system calls first, so that every one a plug-in makes inside process is trapped and counted;
// the thread's own waiting goes through the trusted system call. A job must therefore make no
// system call of its own: no output, no allocation beyond what the thread's warm arena serves.
//
// Each process call goes through Process (below), which marks the thread as in process
// (RealtimeMonitor.h) and counts the operator new calls it makes.
//
// Threads: the owner (the main thread) calls everything but Process, which runs inside jobs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "plugin/vst3/abi/Processor.h"

namespace zavro::host {

class ProcessThread {
 public:
  ProcessThread();   // starts the thread and waits until it is ready (confined or not)
  ~ProcessThread();  // ends and joins it (a job still running is waited for)
  ProcessThread(const ProcessThread&) = delete;
  ProcessThread& operator=(const ProcessThread&) = delete;

  // Whether the thread traps system calls.
  bool Confined() const { return confined_; }

  // Runs `job` on the thread and waits for it to end.
  void Run(const std::function<void()>& job);
  // Starts `job` and returns at once; Wait waits for its end. `job` must outlive the run.
  void Start(const std::function<void()>& job);
  void Wait();

  // Inside a job: one process call as a real-time callback, its forbidden calls noted. A call that
  // throws answers kInternalError (and `threw` is set).
  static vst3::tresult Process(vst3::IAudioProcessor& processor, vst3::ProcessData& data, bool* threw = nullptr) noexcept;

 private:
  void Loop();

  // `posted` counts jobs handed over, `finished` jobs done; both only grow. The waits are futexes
  // on them, made through the trusted system call.
  alignas(64) std::atomic<uint32_t> posted_{0};
  alignas(64) std::atomic<uint32_t> finished_{0};
  const std::function<void()>* job_ = nullptr;  // written before `posted` grows
  std::atomic<bool> quit_{false};
  bool confined_ = false;
  std::thread thread_;
};

}  // namespace zavro::host
