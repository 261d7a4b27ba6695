// Process runs on the host's audio thread: it must not allocate, lock or call the system. This
// binary links the counting allocation functions (common/testing/AllocCounter.h) to count what the
// calling thread allocates inside Process, and confines a thread with a seccomp filter that traps
// every system call it makes inside Process (common/testing/SyscallTrap.h).

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/AllocCounter.h"
#include "common/testing/SyscallTrap.h"
#include "plugin/print/PrintRecorder.h"
#include "plugin/testing/PrintTestSupport.h"

namespace zavro {
namespace {

using testing::EventLog;
using testing::Gate;
using testing::StartCountingAllocations;
using testing::StopCountingAllocations;
using testing::TempDir;
using testing::WaitForState;

// Callbacks as a host makes them, with preallocated buffers.
class Callbacks {
 public:
  Callbacks() : left_(4096, 0.25), right_(4096, -0.25) {}

  // `inside` runs around the Process call only.
  template <typename Inside>
  void Run(PrintRecorder& r, bool playing, int32_t frames, int channels, Inside&& inside) {
    const double* ch[2] = {left_.data(), channels == 3 ? nullptr : right_.data()};
    Playhead p;
    p.playing = playing;
    p.sampleRate = 48000;
    p.bpm = 120;
    p.ppq = position_ / 24000.0;
    p.samplePos = position_;
    inside([&] { r.Process(ch, channels == 3 ? 2 : channels, frames, p); });
    position_ += frames;
  }

 private:
  std::vector<double> left_, right_;
  double position_ = 0;
};

PrintRecorder::Options OptionsFor(const std::string& folder, EventLog& log) {
  PrintRecorder::Options o;
  o.folder = folder;
  o.send = log.Sink();
  return o;
}

TEST(PrintRealtime, TheAllocationCounterCounts) {
  StartCountingAllocations();
  void* p = ::operator new(16);  // a new-expression could be optimised away
  std::vector<double> v(8);
  const uint64_t allocations = StopCountingAllocations();
  ::operator delete(p);
  EXPECT_EQ(allocations, 2u);
}

TEST(PrintRealtime, ProcessNeverAllocates) {
  TempDir dir;
  Gate gate;
  EventLog log;
  log.SetHook(gate.Hook());
  PrintRecorder recorder;
  Callbacks host;
  uint64_t allocations = 0;
  const auto counted = [&allocations](auto&& call) {
    StartCountingAllocations();
    call();
    allocations += StopCountingAllocations();
  };
  host.Run(recorder, true, 512, 2, counted);  // idle
  std::string error;
  ASSERT_TRUE(recorder.Arm(OptionsFor(dir.Path(), log), error));
  host.Run(recorder, false, 512, 2, counted);  // armed, transport stopped
  for (const int32_t frames : {512, 0, 1, 511, 513, 1300, 4096}) host.Run(recorder, true, frames, 2, counted);
  for (const int channels : {1, 0, 3}) host.Run(recorder, true, 700, channels, counted);  // 3: a null pointer
  ASSERT_TRUE(gate.WaitEntered());
  for (int i = 0; i < 1100; ++i) host.Run(recorder, true, 512, 2, counted);  // the ring overflows
  host.Run(recorder, false, 512, 2, counted);                                // finishing
  gate.Open();
  ASSERT_TRUE(WaitForState(recorder, 4));  // the overflow fails the print
  host.Run(recorder, true, 512, 2, counted);
  EXPECT_EQ(allocations, 0u);
}


// Two runs: callbacks through a whole print, and callbacks that find the ring full while the
// recorder thread is held (in real time the audio thread drops frames and never waits for room).
TEST(PrintRealtime, ProcessMakesNoSystemCall) {
  if (!testing::kSystemCallTrapUsable) GTEST_SKIP() << "sanitizer runtimes make system calls of their own";
  for (const bool overflow : {false, true}) {
    TempDir dir;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(60);  // a child that hangs dies instead of stalling the suite
      testing::InstallSystemCallCounter();
      Gate gate;
      EventLog log;
      if (overflow) log.SetHook(gate.Hook());
      PrintRecorder recorder;
      std::string error;
      if (!recorder.Arm(OptionsFor(dir.Path(), log), error)) _exit(10);
      Callbacks host;
      if (overflow) {
        // Recording starts here, unconfined; the recorder thread is then held in its first event.
        host.Run(recorder, true, 512, 2, [](auto&& call) { call(); });
        if (!gate.WaitEntered()) _exit(13);
      }
      const auto traced = [](auto&& call) {
        testing::SetCountingSystemCalls(true);
        call();
        testing::SetCountingSystemCalls(false);
      };
      std::atomic<bool> confined{false};
      std::thread audio([&] {
        // The thread's own malloc arena is set up on its first use (std::thread frees its start
        // record on the way out): set it up now, while system calls still work.
        void* volatile warm = std::malloc(64);
        std::free(warm);
        if (!testing::TrapSystemCallsOfThisThread()) return;
        confined.store(true);
        if (overflow) {
          for (int i = 0; i < 1100; ++i) host.Run(recorder, true, 512, 2, traced);
          host.Run(recorder, false, 512, 2, traced);
          return;
        }
        host.Run(recorder, false, 512, 2, traced);
        for (const int32_t frames : {512, 0, 1, 1300}) host.Run(recorder, true, frames, 2, traced);
        for (const int channels : {1, 0, 3}) host.Run(recorder, true, 700, channels, traced);
        host.Run(recorder, false, 512, 2, traced);
        host.Run(recorder, true, 512, 2, traced);
      });
      audio.join();
      gate.Open();
      if (!confined.load()) _exit(11);
      // The overflow fails the print; the whole print completes.
      if (!log.WaitForCount(2) || !WaitForState(recorder, overflow ? 4 : 0)) _exit(12);
      const testing::SystemCallCounts trapped = testing::SystemCallsCounted();
      _exit(trapped.calls == 0 ? 0 : 20 + static_cast<int>(trapped.first % 200));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << (overflow ? "ring full: " : "whole print: ")
        << "11: no seccomp; 12: the print did not end as expected; 13: the recorder was not held; 20+n: system call "
           "n - 20";
  }
}

}  // namespace
}  // namespace zavro
