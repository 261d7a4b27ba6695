#include "plugin/framework/HostInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zavro::framework {
namespace {

TEST(HostInfo, ProductNamesAreRecognised) {
  const struct {
    const char* product;
    EHost host;
    const char* text;
  } cases[] = {
      {"REAPER", EHost::Reaper, "reaper"},
      {"reaper64", EHost::Reaper, "reaper"},
      {"Ardour", EHost::Ardour, "ardour"},
      {"Mixbus32C", EHost::Mixbus, "mixbus"},  // before "ardour", which Mixbus products may contain
      {"Ardour Mixbus", EHost::Mixbus, "mixbus"},
      {"Bitwig Studio", EHost::BitwigStudio, "bitwig"},
      {"Cubase Pro 13", EHost::Cubase, "cubase"},
      {"Nuendo", EHost::Nuendo, "nuendo"},
      {"FL Studio", EHost::FLStudio, "fruity"},
      {"Ableton Live 12", EHost::AbletonLive, "live"},
      {"Logic Pro X", EHost::Logic, "logic"},
      {"Studio One", EHost::StudioOne, "studio one"},
      {"WaveLab Elements 12", EHost::WavelabElements, "wavelab elements"},
      {"WaveLab Pro 12", EHost::Wavelab, "wavelab"},
      {"Tracktion Waveform", EHost::Tracktion, "tracktion"},
      {"Waveform 13", EHost::Waveform, "waveform"},
      {"SONAR", EHost::Cakewalk, "cakewalk"},
      {"Carla", EHost::Carla, "carla"},
      {"Zrythm", EHost::Zrythm, "zrythm"},
      {"", EHost::Unknown, "Unknown"},
      {"Some Host", EHost::Unknown, "Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecognizeHost(c.product), c.host) << c.product;
    EXPECT_EQ(HostText(RecognizeHost(c.product)), c.text) << c.product;
  }
}

TEST(HostInfo, EveryKnownHostHasATextOfItsOwn) {
  std::set<std::string> texts;
  for (int h = static_cast<int>(EHost::Reaper); h <= static_cast<int>(EHost::Radium); ++h) {
    const std::string text = HostText(static_cast<EHost>(h));
    EXPECT_NE(text, "Unknown") << h;
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
}

}  // namespace
}  // namespace zavro::framework
