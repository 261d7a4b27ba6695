#include "live-tap/platform/Clock.h"

namespace zavro::livetap {
namespace {

class RealWaiter final : public ClockWaiter {
 public:
  explicit RealWaiter(std::chrono::steady_clock::time_point start) : start_(start) {}

  void wait(std::unique_lock<std::mutex>& lock, std::optional<Duration> until) override {
    if (until) {
      wake_.wait_until(lock, start_ + *until);
    } else {
      wake_.wait(lock);
    }
  }
  void notify() override { wake_.notify_all(); }
  void rest() override {}

 private:
  const std::chrono::steady_clock::time_point start_;
  std::condition_variable wake_;
};

}  // namespace

std::unique_ptr<ClockWaiter> RealClock::makeWaiter(bool) {
  return std::make_unique<RealWaiter>(start_);
}

}  // namespace zavro::livetap
