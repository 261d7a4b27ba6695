#pragma once
// PttMatcher: turns raw key, modifier and mouse-button events into the push-to-talk binding's
// "down" and "up" transitions, each reported exactly once.
//
// States: up and down. Up to down by a matching press (`keyDown`, `flagsChanged` with the key
// pressed, `buttonDown`) with exactly the binding's modifiers. Down to up by the matching release
// (modifiers do not matter then), by `reset` or `rebind`, or by `physical` when the target was seen
// held by one poll and then found released by two polls in a row (a release the system lost).
//
// Threads: not thread-safe; the watcher uses it on the main thread only.

#include <cstdint>
#include <optional>

#include "live-tap/LiveTapCore/PttControl.h"
#include "live-tap/LiveTapCore/PttMods.h"

namespace zavro::livetap {

enum class PttOut { none, down, up };

class PttMatcher {
 public:
  // Replaces the binding (absent: watch nothing). `up` when the old one was down.
  PttOut rebind(std::optional<PttBinding> binding);
  // Forgets the pressed state, keeping the binding. `up` when it was down.
  PttOut reset();

  PttOut keyDown(std::uint16_t keyCode, PttMods mods);
  PttOut keyUp(std::uint16_t keyCode);
  PttOut flagsChanged(std::uint16_t keyCode, std::uint64_t flags);
  PttOut buttonDown(std::int64_t button, PttMods mods);
  PttOut buttonUp(std::int64_t button);
  // A poll of the target's physical state while down: `held` is whether it is held right now.
  PttOut physical(bool held);

  const std::optional<PttBinding>& binding() const { return binding_; }
  bool isDown() const { return isDown_; }

 private:
  bool boundToKey(std::uint16_t keyCode) const;
  bool boundToButton(std::int64_t button) const;
  PttOut press();
  PttOut release();

  std::optional<PttBinding> binding_;
  bool isDown_ = false;
  bool seen_ = false;  // a poll has seen the target held since the last press
  int misses_ = 0;     // consecutive polls that found it released after it was seen held
};

}  // namespace zavro::livetap
