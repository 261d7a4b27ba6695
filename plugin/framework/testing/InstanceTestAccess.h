#pragma once
// Test access to framework::Instance: the product object it owns, for tests that call its
// main-thread members directly (from the thread that acts as the main thread, with the idle timer
// stopped).

#include <atomic>
#include <cstdint>

#include "plugin/framework/Instance.h"

namespace zavro::testing {

struct InstanceTestAccess {
  static framework::Plugin* Product(const framework::Instance& instance) { return instance.plugin_.get(); }
  // The configuration the Instance's editors read (sizes and limits), for tests that set their own.
  static framework::Config& EditorConfig(framework::Instance& instance) { return instance.config_; }
  // The idle timer's ticks so far (not counting IdleTick calls); any thread.
  static int64_t TimerTicks(const framework::Instance& instance) {
    return instance.timerTicks_.load(std::memory_order_relaxed);
  }
};

}  // namespace zavro::testing
