#include "live-tap/platform/SystemDescription.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

TEST(SystemDescription, ReadsVersionTexts) {
  struct Case {
    std::string text;
    bool ok;
    OsVersion version;
  } const cases[] = {
      {"14.2.1", true, {14, 2, 1}}, {"14.2", true, {14, 2, 0}}, {"15", true, {15, 0, 0}},
      {"014.01.0", true, {14, 1, 0}}, {"", false, {}},          {"14.", false, {}},
      {".14", false, {}},             {"14..2", false, {}},     {"14.2.1.0", false, {}},
      {"14.2b", false, {}},           {"-14", false, {}},       {"1234567", false, {}},
  };
  for (const Case& c : cases) {
    OsVersion v{9, 9, 9};
    EXPECT_EQ(parseVersionText(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.version) << c.text;
    }
  }
}

TEST(SystemDescription, ReadsADescription) {
  SystemDescription d;
  std::string reason;
  ASSERT_TRUE(parseSystemDescription(
      R"({"macos":"14.1.2","inputMonitoring":"granted","inputMonitoringPrompt":"allow",
          "apps":[{"pid":500}]})",
      d, reason))
      << reason;
  EXPECT_EQ(d.macos, (OsVersion{14, 1, 2}));
  EXPECT_EQ(d.inputMonitoring, SystemDescription::Access::granted);
  EXPECT_TRUE(d.allowOnPrompt);

  ASSERT_TRUE(parseSystemDescription(R"({"macos":"15.0"})", d, reason));
  EXPECT_EQ(d.inputMonitoring, SystemDescription::Access::undetermined);
  EXPECT_FALSE(d.allowOnPrompt);
}

TEST(SystemDescription, RefusesMalformedDescriptions) {
  const char* const texts[] = {
      "",
      "[]",
      "{\"macos\":\"14.2\",}",
      "{}",
      R"({"macos":14.2})",
      R"({"macos":"fourteen"})",
      R"({"macos":"14.2","inputMonitoring":true})",
      R"({"macos":"14.2","inputMonitoring":"maybe"})",
      R"({"macos":"14.2","inputMonitoringPrompt":"yes"})",
  };
  for (const char* text : texts) {
    SystemDescription d;
    std::string reason;
    EXPECT_FALSE(parseSystemDescription(text, d, reason)) << text;
    EXPECT_FALSE(reason.empty()) << text;
  }
}

}  // namespace
}  // namespace zavro::livetap
