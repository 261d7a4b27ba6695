#include "live-tap/LiveTapCore/PttControl.h"

#include <gtest/gtest.h>

#include <string>

namespace zavro::livetap {
namespace {

PttControl bindKey(std::uint16_t code, std::uint32_t mods) {
  PttControl c;
  c.kind = PttControl::Kind::bind;
  c.binding = {PttBinding::Target::key(code), PttMods{mods}};
  return c;
}

PttControl bindButton(std::int64_t n, std::uint32_t mods) {
  PttControl c;
  c.kind = PttControl::Kind::bind;
  c.binding = {PttBinding::Target::button(n), PttMods{mods}};
  return c;
}

PttControl of(PttControl::Kind kind, bool on = false) {
  PttControl c;
  c.kind = kind;
  c.on = on;
  return c;
}

TEST(PttControl, SmallReadsShortPlainNumbers) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  } const cases[] = {
      {"7", 7},   {"007", 7},         {"15", 15},         {"16", {}},  {"00015", 15},
      {"000007", {}}, {"", {}},       {"-1", {}},         {"+1", {}},  {"1.5", {}},
      {"0x1", {}},    {" 1", {}},     {"\xD9\xA1", {}},   {"0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(small(c.text, 15), c.expected) << "text: " << c.text;
  EXPECT_EQ(small("99999", 99999), 99999);
}

TEST(PttControl, ParsesEachControlLine) {
  using K = PttControl::Kind;
  struct Case {
    std::string line;
    PttControl expected;
  } const cases[] = {
      {"bind key 96 0", bindKey(96, 0)},
      {"bind key 61 9", bindKey(61, 0)},  // right Option: mods forced to 0
      {"bind key 63 15", bindKey(63, 0)}, // Fn
      {"bind key 96 15", bindKey(96, 15)},
      {"bind key 511 0", bindKey(511, 0)},
      {"bind key 0 0", bindKey(0, 0)},
      {"bind key 512 0", of(K::unknown)},
      {"bind key 96 16", of(K::unknown)},
      {"bind button 3 0", bindButton(3, 0)},
      {"bind button 32 0", bindButton(32, 0)},
      {"bind button 2 0", of(K::unknown)},
      {"bind button 33 0", of(K::unknown)},
      {"bind button 4 8", bindButton(4, 8)},
      {"bind button 4 16", of(K::unknown)},
      {"  bind   key    96  0  ", bindKey(96, 0)},
      {"bind key 96 0\r", bindKey(96, 0)},
      {"bind\tkey 96 0", of(K::unknown)},  // a tab does not separate words
      {"bind key 96", of(K::unknown)},
      {"bind key 96 0 0", of(K::unknown)},
      {"bind mouse 3 0", of(K::unknown)},
      {"bind mouse x 0", of(K::unknown)},
      {"bind key -1 0", of(K::unknown)},
      {"bind key 000096 0", of(K::unknown)},
      {"Bind key 96 0", of(K::unknown)},
      {"capture on", of(K::capture, true)},
      {"capture off", of(K::capture, false)},
      {"  capture   on ", of(K::capture, true)},
      {"capture", of(K::unknown)},
      {"capture yes", of(K::unknown)},
      {"capture on now", of(K::unknown)},
      {"unbind", of(K::unbind)},
      {"  unbind \n", of(K::unbind)},
      {"\tstop ", of(K::stop)},
      {"stop now", of(K::unknown)},
      {"", of(K::unknown)},
      {"   ", of(K::unknown)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsePttControl(c.line), c.expected) << "line: " << c.line;
  }
}

}  // namespace
}  // namespace zavro::livetap
