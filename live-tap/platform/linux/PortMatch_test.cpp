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

TEST(PortMatch, AJackClientsFirstTwoOutputsAreLeftAndRight) {
  struct Case {
    std::size_t index;
    std::size_t count;
    PortSides sides;
  };
  const Case cases[] = {{0, 1, {true, true}},   {0, 2, {true, false}}, {1, 2, {false, true}},
                        {0, 4, {true, false}},  {1, 4, {false, true}}, {2, 4, {false, false}},
                        {3, 4, {false, false}}};
  for (const Case& c : cases) {
    EXPECT_EQ(jackSides(c.index, c.count), c.sides) << c.index << " of " << c.count;
  }
}

}  // namespace
}  // namespace zavro::livetap
