#include "live-tap/LiveTapCore/PttMatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zavro::livetap {
namespace {

constexpr std::uint16_t kF5 = 96;
constexpr std::uint16_t kRightOption = 61;
constexpr std::uint16_t kLeftOption = 58;
constexpr std::uint64_t kRightOptionDown = 0x80000 | 0x40;
constexpr std::uint64_t kLeftOptionDown = 0x80000 | 0x20;
const PttMods kNone{0};
const PttMods kShift{PttMods::shift};

PttBinding key(std::uint16_t code, std::uint32_t mods = 0) {
  return {PttBinding::Target::key(code), PttMods{mods}};
}
PttBinding button(std::int64_t n, std::uint32_t mods = 0) {
  return {PttBinding::Target::button(n), PttMods{mods}};
}

using Step = std::function<PttOut(PttMatcher&)>;
using Outs = std::vector<PttOut>;

Outs play(std::optional<PttBinding> binding, const std::vector<Step>& steps) {
  PttMatcher m;
  EXPECT_EQ(m.rebind(binding), PttOut::none);
  Outs outs;
  for (const Step& s : steps) outs.push_back(s(m));
  return outs;
}

Step keyDown(std::uint16_t c, PttMods mods = kNone) {
  return [=](PttMatcher& m) { return m.keyDown(c, mods); };
}
Step keyUp(std::uint16_t c) { return [=](PttMatcher& m) { return m.keyUp(c); }; }
Step flags(std::uint16_t c, std::uint64_t f) {
  return [=](PttMatcher& m) { return m.flagsChanged(c, f); };
}
Step buttonDown(std::int64_t n, PttMods mods = kNone) {
  return [=](PttMatcher& m) { return m.buttonDown(n, mods); };
}
Step buttonUp(std::int64_t n) { return [=](PttMatcher& m) { return m.buttonUp(n); }; }
Step poll(bool held) { return [=](PttMatcher& m) { return m.physical(held); }; }
Step rebind(std::optional<PttBinding> b) { return [=](PttMatcher& m) { return m.rebind(b); }; }
Step reset() { return [](PttMatcher& m) { return m.reset(); }; }

constexpr PttOut N = PttOut::none, D = PttOut::down, U = PttOut::up;

TEST(PttMatcher, TurnsEventsIntoSingleTransitions) {
  struct Case {
    const char* what;
    std::optional<PttBinding> binding;
    std::vector<Step> steps;
    Outs expected;
  };
  const Case cases[] = {
      {"press and release", key(kF5), {keyDown(kF5), keyUp(kF5)}, {D, U}},
      {"auto-repeat is swallowed", key(kF5), {keyDown(kF5), keyDown(kF5), keyUp(kF5)}, {D, N, U}},
      {"release while up", key(kF5), {keyUp(kF5)}, {N}},
      {"other keys do nothing", key(kF5), {keyDown(97), keyUp(97)}, {N, N}},
      {"unbound", std::nullopt, {keyDown(kF5), keyUp(kF5), buttonDown(3)}, {N, N, N}},
      {"mods 0 with Shift held", key(kF5), {keyDown(kF5, kShift), keyUp(kF5)}, {N, N}},
      {"mods Shift without Shift", key(kF5, PttMods::shift), {keyDown(kF5)}, {N}},
      {"mods Shift, Shift released first",
       key(kF5, PttMods::shift),
       {keyDown(kF5, kShift), keyUp(kF5)},
       {D, U}},
      {"a modifier key never matches through keyDown",
       key(kRightOption),
       {keyDown(kRightOption)},
       {N}},
      {"right Option: left Option changes nothing",
       key(kRightOption),
       {flags(kLeftOption, kLeftOptionDown), flags(kLeftOption, 0)},
       {N, N}},
      {"right Option press and release",
       key(kRightOption),
       {flags(kRightOption, kRightOptionDown), flags(kRightOption, kRightOptionDown),
        flags(kRightOption, 0), flags(kRightOption, 0)},
       {D, N, U, N}},
      {"right Option ignores other modifiers held",
       key(kRightOption),
       {flags(kRightOption, kRightOptionDown | 0x20000 | 0x2)},
       {D}},
      {"flags for a key that is not a modifier",
       key(kF5),
       {flags(kF5, ~std::uint64_t{0})},
       {N}},
      {"button press and release", button(4), {buttonDown(4), buttonDown(4), buttonUp(4)}, {D, N, U}},
      {"button with mods", button(4, PttMods::meta),
       {buttonDown(4), buttonDown(4, PttMods{PttMods::meta}), buttonUp(4)}, {N, D, U}},
      {"other button", button(4), {buttonDown(3), buttonUp(3)}, {N, N}},
      {"a key binding ignores buttons", key(kF5), {buttonDown(kF5)}, {N}},
      {"rebind while down", key(kF5), {keyDown(kF5), rebind(key(97)), rebind(std::nullopt)}, {D, U, N}},
      {"reset while down keeps the binding",
       key(kF5),
       {keyDown(kF5), reset(), reset(), keyDown(kF5)},
       {D, U, N, D}},
      {"poll held, released, released", key(kF5),
       {keyDown(kF5), poll(true), poll(false), poll(false), keyUp(kF5)}, {D, N, N, U, N}},
      {"poll never saw it held", key(kF5),
       {keyDown(kF5), poll(false), poll(false), poll(false), keyUp(kF5)}, {D, N, N, N, U}},
      {"a held poll in between restarts the count", key(kF5),
       {keyDown(kF5), poll(true), poll(false), poll(true), poll(false), poll(false)},
       {D, N, N, N, N, U}},
      {"polls while up", key(kF5), {poll(true), poll(false), poll(false)}, {N, N, N}},
      {"a new press forgets earlier polls", key(kF5),
       {keyDown(kF5), poll(true), keyUp(kF5), keyDown(kF5), poll(false), poll(false)},
       {D, N, U, D, N, N}},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c.binding, c.steps), c.expected) << c.what;
}

TEST(PttMatcher, ReportsItsBindingAndState) {
  PttMatcher m;
  EXPECT_FALSE(m.binding());
  EXPECT_EQ(m.rebind(key(kF5)), PttOut::none);
  EXPECT_EQ(m.binding(), key(kF5));
  EXPECT_EQ(m.keyDown(kF5, kNone), PttOut::down);
  EXPECT_TRUE(m.isDown());
  EXPECT_EQ(m.reset(), PttOut::up);
  EXPECT_FALSE(m.isDown());
  EXPECT_EQ(m.binding(), key(kF5));
}

}  // namespace
}  // namespace zavro::livetap
