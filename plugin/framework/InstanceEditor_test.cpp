// The framework's main-thread surface: page messages into OnMessage, the web-view editor, the idle
// tick, host recognition, and an instance whose plug-in could not be made.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/Json.h"
#include "plugin/framework/Base64.h"
#include "plugin/framework/Instance.h"
#include "plugin/framework/testing/TestPlugin.h"

namespace zavro::framework::testing {
namespace {

class InstanceEditor : public ::testing::Test {
 protected:
  InstanceEditor() : instance(InstanceInfo{"/bundle/Test.vst3"}) {}
  TestPlugin& plugin() { return PluginOf(instance); }

  Instance instance;
  TestWebView view;
};

// A page message as the page's IPlugSendMsg posts it, with `data` base64-encoded.
std::string PageMessage(const Json& msgTag, const Json& ctrlTag, const std::string& data) {
  return DumpJson(Json{{"msg", "SAMFUI"}, {"msgTag", msgTag}, {"ctrlTag", ctrlTag}, {"data", EncodeBase64(data)}});
}

TEST_F(InstanceEditor, PageMessagesAreDecodedIntoOnMessage) {
  struct Case {
    const char* name;
    std::string text;
    bool delivered;
    int msgTag, ctrlTag;
    std::string data;
  };
  const std::string binary("\0\xff\x01z", 4);
  const Case cases[] = {
      {"a command", PageMessage(1, 7, R"({"cmd":"ready"})"), true, 1, 7, R"({"cmd":"ready"})"},
      {"binary data with a zero byte", PageMessage(1, 0, binary), true, 1, 0, binary},
      {"empty data", PageMessage(3, 2, ""), true, 3, 2, ""},
      {"negative tags", PageMessage(-5, -6, "x"), true, -5, -6, "x"},
      {"no control tag", R"({"msg":"SAMFUI","msgTag":1,"data":"eA=="})", true, 1, -1, "x"},
      {"control tag not an integer", R"({"msg":"SAMFUI","msgTag":1,"ctrlTag":"2","data":"eA=="})", true, 1, -1, "x"},
      {"control tag 1.5", R"({"msg":"SAMFUI","msgTag":1,"ctrlTag":1.5,"data":"eA=="})", true, 1, -1, "x"},
      {"control tag above int32", PageMessage(1, int64_t{1} << 40, "x"), true, 1, INT32_MAX, "x"},
      {"control tag below int32", PageMessage(1, -(int64_t{1} << 40), "x"), true, 1, INT32_MIN, "x"},
      {"control tag above int64", PageMessage(1, UINT64_MAX, "x"), true, 1, INT32_MAX, "x"},
      {"message tag at the int32 limits", PageMessage(INT32_MAX, 0, "x"), true, INT32_MAX, 0, "x"},
      {"message tag above int32", PageMessage(int64_t{INT32_MAX} + 1, 0, "x"), false, 0, 0, ""},
      {"message tag below int32", PageMessage(int64_t{INT32_MIN} - 1, 0, "x"), false, 0, 0, ""},
      {"message tag above int64", PageMessage(UINT64_MAX, 0, "x"), false, 0, 0, ""},
      {"message tag 1.0", R"({"msg":"SAMFUI","msgTag":1.0,"data":"eA=="})", false, 0, 0, ""},
      {"message tag a string", R"({"msg":"SAMFUI","msgTag":"1","data":"eA=="})", false, 0, 0, ""},
      {"no message tag", R"({"msg":"SAMFUI","data":"eA=="})", false, 0, 0, ""},
      {"another message kind", R"({"msg":"SPVFUI","msgTag":1,"data":"eA=="})", false, 0, 0, ""},
      {"no data", R"({"msg":"SAMFUI","msgTag":1})", false, 0, 0, ""},
      {"data not a string", R"({"msg":"SAMFUI","msgTag":1,"data":[1]})", false, 0, 0, ""},
      {"data not base64", R"({"msg":"SAMFUI","msgTag":1,"data":"eA="})", false, 0, 0, ""},
      {"not an object", R"(["SAMFUI",1,"eA=="])", false, 0, 0, ""},
      {"not JSON", R"({"msg":"SAMFUI",)", false, 0, 0, ""},
      {"empty text", "", false, 0, 0, ""},
      {"nested deeper than JSON may be", R"({"msg":"SAMFUI","msgTag":1,"data":"eA==","x":)" + std::string(200, '[') +
                                             std::string(200, ']') + "}", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    plugin().messages.clear();
    instance.PostPageMessage(c.text);
    if (!c.delivered) {
      EXPECT_TRUE(plugin().messages.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(plugin().messages.size(), 1u) << c.name;
    const MessageSeen& m = plugin().messages[0];
    EXPECT_EQ(m.msgTag, c.msgTag) << c.name;
    EXPECT_EQ(m.ctrlTag, c.ctrlTag) << c.name;
    EXPECT_EQ(m.dataSize, static_cast<int>(c.data.size())) << c.name;
    EXPECT_EQ(m.data, c.data) << c.name;
    EXPECT_EQ(m.dataIsNull, c.data.empty()) << c.name;
  }
}

TEST_F(InstanceEditor, TheEditorLoadsItsPageAndSpeaksOnlyOnceItHasLoaded) {
  instance.OpenEditor(&view);
  // The editor-init function ran: the bundle's page, no scrolling.
  ASSERT_EQ(view.loaded.size(), 1u);
  EXPECT_EQ(view.loaded[0], "/bundle/Test.vst3/Contents/Resources/web/index.html");
  EXPECT_FALSE(view.scroll);
  EXPECT_EQ(plugin().uiOpens, 0);
  plugin().EvaluateJavaScript("early()");  // still loading: dropped
  EXPECT_TRUE(view.scripts.empty());

  instance.PageLoaded();
  EXPECT_EQ(plugin().uiOpens, 1);
  plugin().EvaluateJavaScript("ready()");
  EXPECT_EQ(view.scripts, std::vector<std::string>{"ready()"});

  // Closing the window removes the view without OnUIClose; nothing reaches it afterwards.
  instance.CloseEditor();
  EXPECT_EQ(plugin().uiCloses, 0);
  plugin().EvaluateJavaScript("late()");
  instance.PageLoaded();
  EXPECT_EQ(view.scripts.size(), 1u);
  EXPECT_EQ(plugin().uiOpens, 1);

  // Reopening loads the page again and reports it loaded again.
  instance.OpenEditor(&view);
  instance.PageLoaded();
  EXPECT_EQ(view.loaded.size(), 2u);
  EXPECT_EQ(plugin().uiOpens, 2);
}

// The length limit guards the plug-in against the page: scripts to the page always arrive whole,
// page messages longer than the limit are refused.
TEST_F(InstanceEditor, TheLengthLimitAppliesToPageMessagesOnly) {
  instance.OpenEditor(&view);
  instance.PageLoaded();
  plugin().SetMaxJSStringLength(8);
  for (const std::string& script : std::vector<std::string>{"", "12345678", "123456789", std::string(100000, 'x')}) {
    view.scripts.clear();
    plugin().EvaluateJavaScript(script);
    EXPECT_EQ(view.scripts.size(), 1u) << script.size() << " characters";
  }
  const std::pair<std::string, bool> messages[] = {{"12345678", true}, {"123456789", false}};
  for (const auto& [data, passes] : messages) {
    plugin().messages.clear();
    instance.PostPageMessage(PageMessage(1, 0, data));
    EXPECT_EQ(plugin().messages.size(), passes ? 1u : 0u) << data.size() << " bytes";
  }
}

TEST_F(InstanceEditor, OnlyPlainFileNamesLoadFromTheBundle) {
  instance.OpenEditor(&view);
  instance.PageLoaded();
  const std::pair<const char*, bool> cases[] = {
      {"other.html", true},      {"", false},           {"..", false},
      {"../secret", false},      {"web/index.html", false}, {"/etc/passwd", false},
  };
  for (const auto& [name, loads] : cases) {
    view.loaded.clear();
    plugin().LoadFile(name, "test.framework");
    EXPECT_EQ(view.loaded.size(), loads ? 1u : 0u) << name;
    // A refused name starts no loading, so scripts keep reaching the page.
    view.scripts.clear();
    plugin().EvaluateJavaScript("x()");
    EXPECT_EQ(view.scripts.size(), loads ? 0u : 1u) << name;
    instance.PageLoaded();
  }
}

TEST_F(InstanceEditor, HostAndFormatReachThePlugin) {
  instance.SetHost("Ardour", "8.1");
  instance.SetAPI("VST3");
  EXPECT_EQ(plugin().GetHost(), EHost::Ardour);
  EXPECT_EQ(plugin().GetHostStr(), "ardour");
  EXPECT_EQ(plugin().GetHostVersionStr(), "8.1");
  EXPECT_EQ(plugin().GetAPIStr(), "VST3");
  EXPECT_EQ(plugin().GetInstanceInfo().bundlePath, "/bundle/Test.vst3");
  EXPECT_EQ(instance.GetConfig().pluginName, "Framework Test");
}

TEST_F(InstanceEditor, TheIdleTimerTicksUntilStopped) {
  instance.IdleTick();
  EXPECT_EQ(plugin().idleTicks.load(), 1);
  instance.StartIdle();
  instance.StartIdle();  // a second start keeps the one timer
  instance.HostActivated();
  // Correctness only: ticks arrive at all (their pace is not tested here).
  for (int i = 0; i < 500 && plugin().idleTicks.load() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  instance.StopIdle();
  instance.StopIdle();
  const int ticks = plugin().idleTicks.load();
  EXPECT_GE(ticks, 3);
  instance.IdleTick();
  EXPECT_EQ(plugin().idleTicks.load(), ticks + 1);
}

TEST(InstanceWithoutPlugin, EveryEntryIsASafeNoOp) {
  TestPlugin::FailNextCreate();
  Instance instance(InstanceInfo{});
  ASSERT_FALSE(instance.Valid());
  EXPECT_EQ(instance.GetConfig().pluginName, "Framework Test");  // the configuration is still known
  TestWebView view;
  instance.SetHost("REAPER", "7");
  instance.SetAPI("VST3");
  instance.StartIdle();
  instance.SetChannelsConnected(2, 2);
  instance.SetupProcessing(48000, 64, false);
  float samples[4] = {1, 2, 3, 4};
  const float* in[1] = {samples};
  float* out[1] = {samples};
  instance.Process(in, 1, out, 1, 4, ITimeInfo{});
  EXPECT_EQ(samples[3], 4.0f);
  EXPECT_TRUE(instance.SaveState().empty());
  EXPECT_FALSE(instance.LoadState(reinterpret_cast<const uint8_t*>(samples), sizeof samples));
  instance.OpenEditor(&view);
  instance.PageLoaded();
  instance.PostPageMessage(PageMessage(1, 0, "x"));
  instance.CloseEditor();
  instance.IdleTick();
  instance.StopIdle();
  EXPECT_TRUE(view.loaded.empty());
  EXPECT_TRUE(view.scripts.empty());
  // The next instance is made normally again.
  EXPECT_TRUE(Instance(InstanceInfo{}).Valid());
}

}  // namespace
}  // namespace zavro::framework::testing
