#pragma once
// A session of zavro-live-tap (`Capture`, `PushToTalkTap`) run inside the test process the way
// the program runs it, its `run` on a thread of its own standing in for the program's main
// thread, but on a simulated Mac whose clock the test steps (SteppedMac in
// platform/simulated/testing/SimulatedMacs.h), and with pipes on its three standard streams
// (StreamPipes.h, with the far ends as the session's streams).
//
// The world does not move unless the test moves it, and every step waits until the world and the
// session's main loop have settled: what a test sees after a step is everything that step caused
// on the main loop. Threads that do not work to the clock (the capture's writer and control
// threads, push-to-talk's output queue and input thread) are waited for through what they write.
//
// Threads: one test thread drives it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "live-tap/platform/simulated/testing/SimulatedMacs.h"
#include "live-tap/testing/StreamPipes.h"

namespace zavro::livetap::testing {

template <class Session>
class SessionRun : public StreamPipes {
 public:
  using Make = std::function<std::unique_ptr<Session>(Platform&, const Streams&)>;

  // Makes the session with `make` on the described world and starts its `run`.
  SessionRun(const std::string& world, const Make& make, const PipeOptions& options = {})
      : StreamPipes(options), world_(world) {
    session_ = make(world_.mac(), far());
    std::promise<int> exit;
    exit_.future = exit.get_future();
    runner_ = std::thread([this, exit = std::move(exit)]() mutable {
      exit.set_value(session_->run());
      // The main thread works to the clock no more.
      world_.clock().release();
    });
  }
  // Ends the session if it still runs (`end`).
  ~SessionRun() { (void)end(); }

  SteppedMac& world() { return world_; }
  Session& session() { return *session_; }

  [[nodiscard]] bool advanceTo(Clock::Duration time) { return world_.advanceTo(time); }
  [[nodiscard]] bool advanceBy(Clock::Duration by) { return world_.advanceBy(by); }

  // The session's exit code once `run` has returned, waiting up to `timeout` of real time while
  // the world stands still; none when it still runs.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = 10s) {
    if (exit_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return exit_.get_future_value();
  }

  // Moves the world on in steps of `step` until the session has ended (at most `most` of world
  // time); its exit code, or none.
  std::optional<int> advanceUntilExit(Clock::Duration step, Clock::Duration most) {
    const Clock::Duration until = world_.now() + most;
    while (exit_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      if (world_.now() >= until || !world_.advanceBy(step)) return std::nullopt;
    }
    return waitForExit(0s);
  }

  // Moves the world on in steps of `step` until `seen` holds (checked before every step), at most
  // `most` of world time; whether it held. For what the session does outside its main loop (a
  // capture waiting for its app tries again between steps).
  [[nodiscard]] bool advanceUntil(const std::function<bool()>& seen, Clock::Duration step,
                                  Clock::Duration most) {
    const Clock::Duration until = world_.now() + most;
    while (!seen()) {
      if (world_.now() >= until || !world_.advanceBy(step)) return false;
    }
    return true;
  }

  // Runs `task` on the session's main loop and waits until it ran.
  void onMainLoop(std::function<void()> task) {
    auto job = std::make_shared<std::packaged_task<void()>>(std::move(task));
    std::future<void> done = job->get_future();
    world_.mac().mainLoop().post([job] { (*job)(); });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "the main loop never ran the task";
  }

  // Ends the session as the end of its standard input does, moving the world on while it needs
  // the time (a capture still waiting for its app); then the session is destroyed and its outputs
  // end, so that everything it wrote can be read. Its exit code; -1 when it did not end.
  int end() {
    if (!session_) return ended_;
    closeInput();
    const std::optional<int> code = advanceUntilExit(std::chrono::milliseconds(500), std::chrono::seconds(60));
    if (!code) {
      // Its threads still use everything here: nothing can be torn down.
      std::fprintf(stderr, "the session did not end\n");
      std::abort();
    }
    runner_.join();
    session_.reset();
    closeFar();
    finish();
    if (hasSanitizerReport(errorText())) ADD_FAILURE() << "a fault was reported:\n" << errorText();
    ended_ = *code;
    return ended_;
  }

 private:
  // A future whose value can be read more than once.
  struct Exit {
    std::future<int> future;
    std::optional<int> value;
    std::future_status wait_for(std::chrono::milliseconds timeout) {
      return value ? std::future_status::ready : future.wait_for(timeout);
    }
    int get_future_value() {
      if (!value) value = future.get();
      return *value;
    }
  };

  SteppedMac world_;
  std::unique_ptr<Session> session_;
  Exit exit_;
  std::thread runner_;
  int ended_ = -1;
};

}  // namespace zavro::livetap::testing
