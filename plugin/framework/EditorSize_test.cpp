// The editor's size rules: defaults and limits from the configuration, in pixels at a content scale.

#include "plugin/framework/EditorSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace zavro::framework {
namespace {

TEST(EditorSizeTest, SizesStayWithinTheConfigurationsLimits) {
  Config c;
  c.plugWidth = 640, c.plugHeight = 420;
  c.minWidth = 480, c.maxWidth = 1600, c.minHeight = 320, c.maxHeight = 1200;
  c.plugHostResize = true;
  EXPECT_EQ(DefaultEditorSize(c), (EditorSize{640, 420}));
  struct Case {
    EditorSize wanted, got;
  };
  const Case cases[] = {{{800, 600}, {800, 600}},     {{479, 319}, {480, 320}},   {{1601, 1201}, {1600, 1200}},
                        {{-5, 0}, {480, 320}},         {{480, 1200}, {480, 1200}}, {{100000, 50}, {1600, 320}}};
  for (const Case& k : cases) {
    EXPECT_EQ(ConstrainEditorSize(c, k.wanted), k.got) << k.wanted.width << "x" << k.wanted.height;
  }
  Config fixed = c;
  fixed.plugHostResize = false;
  EXPECT_EQ(ConstrainEditorSize(fixed, {900, 700}), (EditorSize{640, 420}));
  Config none;  // no size, no limits
  EXPECT_EQ(DefaultEditorSize(none), (EditorSize{640, 420}));
  none.plugHostResize = true;
  EXPECT_EQ(ConstrainEditorSize(none, {3000, 2}), (EditorSize{3000, 2}));
  Config inverted = c;
  inverted.minWidth = 900, inverted.maxWidth = 700;
  EXPECT_EQ(ConstrainEditorSize(inverted, {800, 400}).width, 900);
}

// The configuration's sizes are logical: at scale S the window and its limits are S times them.
TEST(EditorSizeTest, AtAContentScaleSizesAndLimitsAreTheLogicalOnesTimesTheScale) {
  Config c;
  c.plugWidth = 640, c.plugHeight = 420;
  c.minWidth = 480, c.maxWidth = 1600, c.minHeight = 320, c.maxHeight = 1200;
  c.plugHostResize = true;
  struct Case {
    double scale;
    EditorSize byDefault, wanted, got;
  };
  const Case cases[] = {
      {1, {640, 420}, {300, 200}, {480, 320}},
      {1.5, {960, 630}, {300, 200}, {720, 480}},
      {1.5, {960, 630}, {1001, 777}, {1001, 777}},  // any pixel size within the limits stays as it is
      {1.5, {960, 630}, {5000, 5000}, {2400, 1800}},
      {2, {1280, 840}, {700, 400}, {960, 640}},
      {2, {1280, 840}, {1700, 1300}, {1700, 1300}},
      {1.25, {800, 525}, {10, 10}, {600, 400}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(DefaultEditorSize(c, k.scale), k.byDefault) << k.scale;
    EXPECT_EQ(ConstrainEditorSize(c, k.wanted, k.scale), k.got) << k.scale << " " << k.wanted.width;
  }
  // The same logical size at another scale.
  EXPECT_EQ(RescaleEditorSize(c, {800, 600}, 1, 2), (EditorSize{1600, 1200}));
  EXPECT_EQ(RescaleEditorSize(c, {1600, 1200}, 2, 1.5), (EditorSize{1200, 900}));
  EXPECT_EQ(RescaleEditorSize(c, {1600, 1200}, 1, 2), (EditorSize{3200, 2400}));
  EXPECT_EQ(RescaleEditorSize(c, {480, 320}, 2, 1), (EditorSize{480, 320}));
}

TEST(EditorSizeTest, ScalesAreKeptFromOneToFour) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> cases[] = {{0, 1},   {-2, 1}, {0.75, 1}, {1, 1},  {1.5, 1.5},
                                             {2, 2},   {4, 4},  {9, 4},    {inf, 1}, {std::nan(""), 1}};
  for (const auto& [factor, scale] : cases) EXPECT_EQ(EditorScale(factor), scale) << factor;
}

}  // namespace
}  // namespace zavro::framework
