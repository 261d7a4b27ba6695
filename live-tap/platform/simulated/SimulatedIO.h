#pragma once
// The IO thread of one started IO proc on a simulated aggregate device: every 512 frames of the
// main device's current rate, in world time, it builds the device's input buffer list (the main
// device's own input streams first, each a mono buffer of kDeviceInputSample, then each tap's
// buffers: one interleaved buffer, or one mono buffer per channel, as the tap's format says) and
// calls the IO block with it.
//
// All buffers are allocated when the IO starts; the thread itself allocates nothing, takes no lock
// but its own between cycles (to wait for the world's clock), and reads the world only through the
// atomic fields of SimulatedObjects.h. A thread that falls far behind a world that runs by itself
// (a busy machine, a very fast world) skips the lost time rather than delivering it in a burst; the
// taps' frames stay contiguous either way. On a stepped clock it delivers every cycle.
//
// Threads: created and stopped by the audio system (any thread but the IO thread itself).

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "live-tap/platform/AudioSystem.h"
#include "live-tap/platform/simulated/SimulatedObjects.h"
#include "live-tap/platform/simulated/WorldClock.h"

namespace zavro::livetap {

inline constexpr std::size_t kSimulatedIOFrames = 512;

class SimulatedIO {
 public:
  // `main`, the taps and the processes must outlive the IO.
  SimulatedIO(WorldClock& clock, const SimulatedDevice& main,
              std::vector<std::shared_ptr<SimulatedTap>> taps,
              const std::vector<std::unique_ptr<SimulatedProcess>>& processes, IOBlock block);
  ~SimulatedIO();
  SimulatedIO(const SimulatedIO&) = delete;
  SimulatedIO& operator=(const SimulatedIO&) = delete;

  // Returns once the block has run for the last time. Not on the IO thread.
  void stop();
  bool onIOThread() const { return std::this_thread::get_id() == threadId_.load(); }

 private:
  struct TapSlot {
    std::shared_ptr<SimulatedTap> tap;
    float* data = nullptr;                      // its samples within `storage_`
    std::vector<SimulatedTap::Covered> covered;  // scratch of the tap's capacity
  };

  void run();
  void fill(TapSlot& slot);

  WorldClock& clock_;
  const SimulatedDevice& main_;
  const std::vector<std::unique_ptr<SimulatedProcess>>& processes_;
  IOBlock block_;
  std::vector<float> storage_;
  std::vector<InputBuffer> buffers_;
  std::vector<TapSlot> slots_;
  std::mutex mutex_;  // guards `stopping_`; the IO thread waits under it between cycles
  std::unique_ptr<ClockWaiter> waiter_;
  bool stopping_ = false;
  std::atomic<std::thread::id> threadId_{};
  std::thread thread_;
};

}  // namespace zavro::livetap
