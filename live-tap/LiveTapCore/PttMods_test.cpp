#include "live-tap/LiveTapCore/PttMods.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

TEST(PttMods, TakesOnlyTheFourModifierFlags) {
  EXPECT_EQ(PttMods::fromEventFlags(0).raw, 0u);
  EXPECT_EQ(PttMods::fromEventFlags(0x40000).raw, PttMods::ctrl);
  EXPECT_EQ(PttMods::fromEventFlags(0x80000).raw, PttMods::alt);
  EXPECT_EQ(PttMods::fromEventFlags(0x20000).raw, PttMods::shift);
  EXPECT_EQ(PttMods::fromEventFlags(0x100000).raw, PttMods::meta);
  EXPECT_EQ(PttMods::fromEventFlags(0x1E0000).raw, 15u);
  // Caps Lock, Fn, numeric pad and device-dependent bits do not count.
  EXPECT_EQ(PttMods::fromEventFlags(0x10000 | 0x800000 | 0x200000 | 0x2040 | 0x100).raw, 0u);
  EXPECT_EQ(PttMods::fromEventFlags(~std::uint64_t{0}).raw, 15u);
}

TEST(PttMods, KnowsEachModifierKeysOwnFlagBit) {
  struct Case {
    std::uint16_t key;
    std::uint64_t bit;
  } const cases[] = {{59, 0x1},  {62, 0x2000}, {56, 0x2},  {60, 0x4},       {55, 0x8},
                     {54, 0x10}, {58, 0x20},   {61, 0x40}, {63, 0x800000}};
  for (const Case& c : cases) {
    EXPECT_TRUE(isModifierKey(c.key)) << c.key;
    EXPECT_EQ(modifierDown(c.key, c.bit), true) << c.key;
    EXPECT_EQ(modifierDown(c.key, ~c.bit), false) << c.key;
  }
  for (const std::uint16_t key : {0, 53, 57, 64, 96, 511}) {
    EXPECT_FALSE(isModifierKey(key)) << key;
    EXPECT_EQ(modifierDown(key, ~std::uint64_t{0}), std::nullopt) << key;
  }
}

TEST(PttMods, CountsButtonsFromOne) {
  EXPECT_EQ(humanButton(0), 1);
  EXPECT_EQ(humanButton(2), 3);
}

}  // namespace
}  // namespace zavro::livetap
