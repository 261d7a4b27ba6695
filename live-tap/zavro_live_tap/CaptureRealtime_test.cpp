// The capture's IO block in steady state: no allocation, and no lock but the queue's try-lock,
// while the writer drains the queue on another thread, sleeping between chunks: the block's way
// of waking it (a system call on the queue's doorbell) costs no lock and no allocation either.
//
// Locks are counted by interposing pthread_mutex_lock for this program (std::mutex::lock ends
// there; try_lock does not). Sanitizer runtimes interpose it themselves, so those builds count
// allocations only.

#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "common/testing/AllocCounter.h"
#include "live-tap/testing/CaptureTestAccess.h"
#include "live-tap/platform/simulated/testing/SimulatedMacs.h"

#if !defined(__has_feature)
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZAVRO_COUNT_LOCKS 0
#else
#define ZAVRO_COUNT_LOCKS 1
#endif

#if ZAVRO_COUNT_LOCKS
namespace {
thread_local bool countingLocks = false;
thread_local int locksTaken = 0;
}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (countingLocks) ++locksTaken;
  return real(mutex);
}
#endif

namespace zavro::livetap {
namespace {

// Whether a thread of this process is asleep in the kernel right now.
bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

TEST(CaptureRealtime, TheIOBlockNeitherAllocatesNorLocks) {
#if ZAVRO_COUNT_LOCKS
  {  // The detector sees a plain lock.
    std::mutex probe;
    countingLocks = true;
    probe.lock();
    countingLocks = false;
    probe.unlock();
    ASSERT_EQ(locksTaken, 1);
    locksTaken = 0;
  }
#endif
  const auto mac = testing::makeMac(
      R"({"macos":"14.4","devices":[{"uid":"Speakers","rate":48000}],"defaultOutput":"Speakers",
          "processes":[{"pid":500,"app":{"name":"Music"},"audio":{"tone":440,"playing":true}}]})");
  Capture capture(*mac, 500, Streams{});

  // One device input ahead of a non-interleaved stereo tap, 512 frames a cycle.
  constexpr std::size_t kFrames = 512;
  std::vector<float> device(kFrames, 0.75f), left(kFrames, 0.25f), right(kFrames, -0.5f);
  const InputBuffer input[3] = {{device.data(), kFrames * 4, 1},
                                {left.data(), kFrames * 4, 1},
                                {right.data(), kFrames * 4, 1}};
  CaptureTestAccess::setStreams(capture, 1, 2);

  DropQueue& queue = CaptureTestAccess::queue(capture);
  std::atomic<bool> done{false};
  std::atomic<pid_t> writerTid{0};
  std::thread writer([&] {
    writerTid = static_cast<pid_t>(::syscall(SYS_gettid));
    while (!done) (void)queue.take(DropQueue::Clock::now() + std::chrono::milliseconds(200));
  });
  while (writerTid == 0) std::this_thread::yield();
  constexpr int kCycles = 20000;
  constexpr int kWokenEvery = 500;  // cycles that find the writer asleep
  zavro::testing::StartCountingAllocations();
#if ZAVRO_COUNT_LOCKS
  countingLocks = true;
#endif
  for (int i = 0; i < kCycles; ++i) {
    if (i % kWokenEvery == 0) {
      // Reading /proc allocates and may lock: not counted, it is not the block's.
      const std::uint64_t allocations = zavro::testing::StopCountingAllocations();
#if ZAVRO_COUNT_LOCKS
      countingLocks = false;
#endif
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!asleep(writerTid) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
      ASSERT_EQ(allocations, 0u) << "before cycle " << i;
      zavro::testing::StartCountingAllocations();
#if ZAVRO_COUNT_LOCKS
      countingLocks = true;
#endif
    }
    CaptureTestAccess::onAudio(capture, input);
  }
#if ZAVRO_COUNT_LOCKS
  countingLocks = false;
  EXPECT_EQ(locksTaken, 0);
#endif
  EXPECT_EQ(zavro::testing::StopCountingAllocations(), 0u);
  done = true;
  writer.join();
  EXPECT_EQ(CaptureTestAccess::tapFrames(capture), std::int64_t{kCycles} * kFrames);
  EXPECT_GE(queue.writerWakes(), std::uint64_t{kCycles / kWokenEvery})
      << "the block never had to wake the sleeping writer";
}

}  // namespace
}  // namespace zavro::livetap
