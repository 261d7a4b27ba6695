// The editor's size rules: defaults and limits from the configuration.

#include "plugin/framework/EditorSize.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zavro::framework
