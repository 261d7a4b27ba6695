#pragma once
// System-wide input events, in the shape of the Mac's event taps: a listen-only tap receives a
// copy of every keyboard and extra-mouse-button event and can never swallow or change one; the
// combined session state answers which keys and buttons are held right now.
//
// Threads: create taps and read state on the main thread; a tap's callback runs on the main loop.

#include <cstdint>
#include <functional>
#include <memory>

namespace zavro::livetap {

// The event types a push-to-talk tap watches, by their numbers on the Mac, the two notices a tap
// receives when the system switches it off (it may be enabled again), and the notice that it is
// gone for good (the Mac's invalidated tap port; the X server going away), after which it never
// delivers anything again.
enum class EventType : std::uint32_t {
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
  otherMouseDown = 25,
  otherMouseUp = 26,
  tapDisabledByTimeout = 0xFFFFFFFE,
  tapDisabledByUserInput = 0xFFFFFFFF,
  tapInvalidated = 0xFFFFFFFD,
};

inline constexpr std::uint64_t eventMaskBit(EventType type) {
  return std::uint64_t{1} << static_cast<std::uint32_t>(type);
}

// One event as the tap sees it: its type, flags word and integer fields.
struct InputEvent {
  EventType type = EventType::keyDown;
  std::uint64_t flags = 0;         // modifier flags, device-dependent bits included
  std::int64_t keycode = 0;        // key events: the virtual key code
  std::int64_t autorepeat = 0;     // key events: non-zero for an auto-repeat
  std::int64_t buttonNumber = 0;   // mouse events: the platform's number (middle is 2)
};

// An installed tap. Destroying it removes it.
class EventTap {
 public:
  virtual ~EventTap() = default;
  virtual void enable(bool on) = 0;
};

using EventTapCallback = std::function<void(const InputEvent& event)>;

class EventTaps {
 public:
  virtual ~EventTaps() = default;

  // Input Monitoring: may this process listen to keyboard and mouse events? `preflight` only
  // checks; `request` may show the system's prompt and answers with the user's decision.
  virtual bool preflightListenEventAccess() = 0;
  virtual bool requestListenEventAccess() = 0;

  // A listen-only, session-level tap appended after the existing ones, for the event types in
  // `eventMask` (one `eventMaskBit` per type; the disabled and invalidated notices always arrive).
  // Disabled until `enable(true)`. Null when the system refuses it.
  virtual std::unique_ptr<EventTap> createListenOnlyTap(std::uint64_t eventMask,
                                                       EventTapCallback callback) = 0;

  // The combined session state, right now.
  virtual bool keyState(std::uint16_t keyCode) = 0;
  virtual bool buttonState(std::uint32_t platformButton) = 0;
};

}  // namespace zavro::livetap
