#include "live-tap/LiveTapCore/OsVersion.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

TEST(OsVersion, TapsNeedMacOs14Point2) {
  struct Case {
    int major, minor;
    bool supported;
  } const cases[] = {
      {0, 0, false},  {13, 9, false}, {14, 0, false}, {14, 1, false}, {14, 2, true},
      {14, 10, true}, {15, 0, true},  {26, 0, true},  {-1, 99, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tapsSupported(c.major, c.minor), c.supported) << c.major << "." << c.minor;
  }
}

TEST(OsVersion, TextAlwaysHasThreeNumbers) {
  EXPECT_EQ(versionText({14, 2, 0}), "14.2.0");
  EXPECT_EQ(versionText({14, 1, 2}), "14.1.2");
  EXPECT_EQ(versionText({}), "0.0.0");
}

}  // namespace
}  // namespace zavro::livetap
