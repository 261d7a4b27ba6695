#include "plugin/audio/Position.h"

#include <gtest/gtest.h>

#include <limits>

namespace zavro {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PutPosition, DefaultsAreAllNullButTheFlags) {
  Json o;
  PutPosition(o, Playhead{});
  ASSERT_EQ(o.size(), 13u);
  for (const char* key : {"ppq", "barStartPpq", "bpm", "tsNum", "tsDen", "loopStartPpq", "loopEndPpq", "samplePos",
                          "seconds", "sampleRate"}) {
    EXPECT_TRUE(o[key].is_null()) << key;
  }
  EXPECT_EQ(o["playing"], false);
  EXPECT_EQ(o["looping"], false);
  EXPECT_EQ(o["offline"], false);
}

TEST(PutPosition, RangesDecideWhatIsWritten) {
  struct Case {
    const char* name;
    void (*set)(Playhead&);
    const char* key;
    Json expected;
  };
  const Case cases[] = {
      {"bpm 0.5", [](Playhead& p) { p.bpm = 0.5; }, "bpm", nullptr},
      {"bpm 1", [](Playhead& p) { p.bpm = 1; }, "bpm", 1.0},
      {"bpm 2000", [](Playhead& p) { p.bpm = 2000; }, "bpm", 2000.0},
      {"bpm 2500", [](Playhead& p) { p.bpm = 2500; }, "bpm", nullptr},
      {"bpm inf", [](Playhead& p) { p.bpm = kInf; }, "bpm", nullptr},
      {"tsNum 64", [](Playhead& p) { p.tsNum = 64; }, "tsNum", 64},
      {"tsNum 65", [](Playhead& p) { p.tsNum = 65; }, "tsNum", nullptr},
      {"tsDen 128", [](Playhead& p) { p.tsDen = 128; }, "tsDen", 128},
      {"tsDen 0", [](Playhead& p) { p.tsDen = 0; }, "tsDen", nullptr},
      {"rate 4000", [](Playhead& p) { p.sampleRate = 4000; }, "sampleRate", nullptr},
      {"rate 8000", [](Playhead& p) { p.sampleRate = 8000; }, "sampleRate", 8000.0},
      {"rate 768001", [](Playhead& p) { p.sampleRate = 768001; }, "sampleRate", nullptr},
      {"seconds at 4000", [](Playhead& p) { p.sampleRate = 4000; p.samplePos = 8000; }, "seconds", 2.0},
      {"seconds rate 0", [](Playhead& p) { p.samplePos = 8000; }, "seconds", nullptr},
      {"seconds overflow", [](Playhead& p) { p.sampleRate = 1e-310; p.samplePos = 1e300; }, "seconds", nullptr},
      {"ppq NaN", [](Playhead& p) { p.ppq = kNaN; }, "ppq", nullptr},
      {"ppq -1", [](Playhead& p) { p.ppq = -1; }, "ppq", -1.0},
      {"loop", [](Playhead& p) { p.loopStartPpq = 4; }, "loopStartPpq", 4.0},
  };
  for (const Case& c : cases) {
    Playhead p;
    c.set(p);
    Json o;
    PutPosition(o, p);
    EXPECT_EQ(o[c.key], c.expected) << c.name;
  }
}

TEST(PutPosition, KeepsOtherKeysAndReplacesItsOwn) {
  Json o = {{"t", "playhead"}, {"streamFrame", 42}, {"ppq", "old"}};
  Playhead p;
  p.ppq = 1.5;
  p.playing = true;
  PutPosition(o, p);
  EXPECT_EQ(o["t"], "playhead");
  EXPECT_EQ(o["streamFrame"], 42);
  EXPECT_EQ(o["ppq"], 1.5);
  EXPECT_EQ(o["playing"], true);
  EXPECT_EQ(o.size(), 15u);
}

}  // namespace
}  // namespace zavro
