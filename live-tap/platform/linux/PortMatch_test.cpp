// Which side of the capture stream each output port of a tapped stream feeds.

#include "live-tap/platform/linux/PortMatch.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

using namespace linuxdesktop;

TEST(PortMatch, ChannelsGoToTheirSideMonoAndCentreToBoth) {
  struct Case {
    const char* channel;
    PortSides sides;
  };
  const Case cases[] = {{"FL", {true, false}},  {"FR", {false, true}},  {"MONO", {true, true}},
                        {"FC", {true, true}},   {"RL", {true, false}},  {"SR", {false, true}},
                        {"LFE", {false, false}}, {"", {true, true}},    {"AUX3", {true, true}}};
  for (const Case& c : cases) EXPECT_EQ(captureSides(c.channel), c.sides) << c.channel;
}

}  // namespace
}  // namespace zavro::livetap
