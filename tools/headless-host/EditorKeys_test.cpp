// The host's keyboard around the real editor: a DAW's window has the keyboard and Space starts and
// stops its transport, so keys must reach the host's window whatever was clicked in the editor; the
// page takes the keyboard only while one of its text fields is edited. Keys and clicks are real (the
// X server's XTEST), and the host's window reports the key presses that reached it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/headless-host/EditorFixture.h"

namespace zavro::host {
namespace {

const std::vector<std::string> kHostKeys = {"space", "Return", "Home", "Delete", "a"};

class EditorKeysTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenPage();
    editor_.Window().TakeFocus();  // the user works in the DAW's window
    editor_.Window().KeysReceived();
  }

  // Presses the host's keys and returns those that reached the host's window once all have (or
  // after 5 s); the page must send the plug-in nothing meanwhile.
  std::vector<std::string> PressHostKeys() {
    const size_t commandsBefore = editor_.Probe()->PageTexts().size();
    for (const std::string& k : kHostKeys) EXPECT_TRUE(editor_.Window().PressKey(k)) << k;
    std::vector<std::string> got;
    editor_.RunUntil(5, [&] {
      for (std::string& k : editor_.Window().KeysReceived()) got.push_back(std::move(k));
      return got.size() >= kHostKeys.size();
    });
    editor_.Eval("0");
    EXPECT_EQ(editor_.Probe()->PageTexts().size(), commandsBefore) << "a key made the page send a command";
    return got;
  }
  // The page let the field go and the host's window has the keyboard (the page's report reaches the
  // helper before the answer to a later script).
  bool HostHasTheKeyboard(const std::string& field) {
    return editor_.RunUntil(5, [&] {
      return editor_.Eval("document.activeElement.id", 2) != field &&
             editor_.Window().FocusWindow() == editor_.Window().Id();
    });
  }
};

TEST_F(EditorKeysTest, AfterClickingAnyButtonOrPanelTheHostsKeysReachTheHost) {
  // Every button and every panel of the page (its heading, and a point of its own inside its edge).
  const Json targets = ParseJson(editor_.Eval(
      "JSON.stringify([...document.querySelectorAll('button')].filter(b=>b.id&&b.getClientRects().length)"
      ".map(b=>['#'+b.id,0.5,0.5]).concat([...document.querySelectorAll('main section')].flatMap(s=>"
      "[['#'+s.id+' h2',0.3,0.5],['#'+s.id,0.01,0.99]])))"));
  ASSERT_TRUE(targets.is_array());
  ASSERT_GE(targets.size(), 20u) << targets.dump();
  for (const Json& t : targets) {
    const std::string selector = t[0].get<std::string>();
    SCOPED_TRACE(selector);
    ASSERT_TRUE(editor_.Click(selector, t[1].get<double>(), t[2].get<double>()));
    EXPECT_EQ(PressHostKeys(), kHostKeys);
    EXPECT_NE(editor_.Eval("document.activeElement.tagName"), "BUTTON") << "a button kept the focus";
  }
}

// A field takes the keyboard while it is edited, and gives it back in each of the ways a user
// leaves it.
TEST_F(EditorKeysTest, TypingInAFieldWorksAndLeavingItGivesTheKeysBack) {
  struct Case {
    const char* name;
    const char* field;
    const char* typed;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"Return", "alignStart", "12.5", [&] { ASSERT_TRUE(editor_.Window().PressKey("Return")); }},
      {"Escape", "alignBpm", "120", [&] { ASSERT_TRUE(editor_.Window().PressKey("Escape")); }},
      {"a click on a panel", "alignStart", "3", [&] { ASSERT_TRUE(editor_.Click("#livePanel h2")); }},
      {"a click on a button", "alignBpm", "96", [&] { ASSERT_TRUE(editor_.Click("#printArm")); }},
      {"the host taking the focus", "alignStart", "7", [&] { editor_.Window().TakeFocus(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string field = std::string("#") + c.field;
    editor_.Eval("document.getElementById('" + std::string(c.field) + "').value=''; 0");
    ASSERT_TRUE(editor_.Click(field));
    ASSERT_TRUE(editor_.FieldHasTheKeyboard(c.field)) << "the field did not take the keyboard";
    ASSERT_TRUE(editor_.Window().Type(c.typed));
    EXPECT_TRUE(editor_.WaitForValue("document.getElementById('" + std::string(c.field) + "').value", c.typed));
    EXPECT_EQ(editor_.Window().KeysReceived(), std::vector<std::string>{}) << "typing reached the host";
    c.leave();
    ASSERT_TRUE(HostHasTheKeyboard(c.field)) << "the field kept the keyboard";
    EXPECT_EQ(PressHostKeys(), kHostKeys);
    EXPECT_EQ(editor_.Eval("document.getElementById('" + std::string(c.field) + "').value"), c.typed);
  }
  // Return in the start field also applied the alignment it holds.
  EXPECT_TRUE(editor_.WaitForValue(TextOf("alignText") + ".startsWith('Song starts at 12.50 qn')", "true"));
}

}  // namespace
}  // namespace zavro::host
