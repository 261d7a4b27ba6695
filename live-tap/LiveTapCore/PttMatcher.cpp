#include "live-tap/LiveTapCore/PttMatcher.h"

namespace zavro::livetap {

PttOut PttMatcher::rebind(std::optional<PttBinding> binding) {
  const bool wasDown = isDown_;
  binding_ = binding;
  isDown_ = false;
  seen_ = false;
  misses_ = 0;
  return wasDown ? PttOut::up : PttOut::none;
}

PttOut PttMatcher::reset() { return rebind(binding_); }

PttOut PttMatcher::keyDown(std::uint16_t keyCode, PttMods mods) {
  // Auto-repeat and duplicate downs are swallowed; modifier keys arrive through flagsChanged.
  if (!boundToKey(keyCode) || isDown_ || isModifierKey(keyCode) || mods != binding_->mods) {
    return PttOut::none;
  }
  return press();
}

PttOut PttMatcher::keyUp(std::uint16_t keyCode) {
  if (!boundToKey(keyCode) || !isDown_) return PttOut::none;
  return release();
}

PttOut PttMatcher::flagsChanged(std::uint16_t keyCode, std::uint64_t flags) {
  if (!boundToKey(keyCode)) return PttOut::none;
  const std::optional<bool> down = modifierDown(keyCode, flags);
  if (!down) return PttOut::none;
  // A modifier-key binding ignores every other modifier held.
  if (*down) return isDown_ ? PttOut::none : press();
  return isDown_ ? release() : PttOut::none;
}

PttOut PttMatcher::buttonDown(std::int64_t button, PttMods mods) {
  if (!boundToButton(button) || isDown_ || mods != binding_->mods) return PttOut::none;
  return press();
}

PttOut PttMatcher::buttonUp(std::int64_t button) {
  if (!boundToButton(button) || !isDown_) return PttOut::none;
  return release();
}

PttOut PttMatcher::physical(bool held) {
  if (!isDown_) return PttOut::none;
  if (held) {
    seen_ = true;
    misses_ = 0;
    return PttOut::none;
  }
  // A press too short for any poll to see is left to its real release event.
  if (!seen_) return PttOut::none;
  if (++misses_ < 2) return PttOut::none;
  return release();
}

bool PttMatcher::boundToKey(std::uint16_t keyCode) const {
  return binding_ && binding_->target.kind == PttBinding::Target::Kind::key &&
         binding_->target.keyCode == keyCode;
}

bool PttMatcher::boundToButton(std::int64_t button) const {
  return binding_ && binding_->target.kind == PttBinding::Target::Kind::button &&
         binding_->target.buttonNumber == button;
}

PttOut PttMatcher::press() {
  isDown_ = true;
  seen_ = false;
  misses_ = 0;
  return PttOut::down;
}

PttOut PttMatcher::release() {
  isDown_ = false;
  return PttOut::up;
}

}  // namespace zavro::livetap
