#include "live-tap/LiveTapCore/Control.h"

#include <gtest/gtest.h>

#include <string>

namespace zavro::livetap {
namespace {

TEST(Control, ParsesEachControlLine) {
  struct Case {
    std::string line;
    Control expected;
  } const cases[] = {
      {"pause", Control::pause},
      {"resume", Control::resume},
      {"stop", Control::stop},
      {"  pause  ", Control::pause},
      {"pause\r", Control::pause},
      {"\tresume\r\n", Control::resume},
      {"\xC2\xA0stop\xE2\x80\xA8", Control::stop},
      {"Pause", Control::unknown},
      {"PAUSE", Control::unknown},
      {"pause now", Control::unknown},
      {"pa use", Control::unknown},
      {"", Control::unknown},
      {"   ", Control::unknown},
      {std::string("stop\0", 5), Control::unknown},
      {"stopp", Control::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(parseControl(c.line), c.expected) << "line: " << c.line;
}

}  // namespace
}  // namespace zavro::livetap
