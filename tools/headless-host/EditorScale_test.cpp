// The real editor's size on the screen: HiDPI (the host's content scale, else the desktop's, a
// desktop being xsettingsd publishing what scaled desktops publish) and the host's resizes, as our
// host and as Qtractor make them. What counts is what the page itself sees: its viewport times its
// pixel ratio is the window, it lays out at the logical size, and every panel is inside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/testing/XSettings.h"
#include "tools/headless-host/EditorFixture.h"

namespace zavro::host {
namespace {

// What is wrong with the page's layout in a window of w x h pixels at `scale` ("" when nothing):
// the viewport in window pixels must be the window (to within one of the page's pixels), the page's
// own size the window's divided by the scale, and the header, every panel and the footer inside it.
std::string LayoutProblems(RealEditor& editor, int w, int h, double scale) {
  const std::string script =
      "(function(){const s=devicePixelRatio,W=" + std::to_string(w) + ",H=" + std::to_string(h) +
      ",S=" + std::to_string(scale) +
      ",p=[];"
      "if(Math.abs(s-S)>0.01)p.push('pixel ratio '+s);"
      "if(Math.abs(innerWidth*s-W)>=s||Math.abs(innerHeight*s-H)>=s)p.push('viewport '+innerWidth+'x'+innerHeight+"
      "' at '+s);"
      "for(const e of document.querySelectorAll('header, main section, footer')){const r=e.getBoundingClientRect();"
      "if(r.left<-1||r.top<-1||r.right>innerWidth+1||r.bottom>innerHeight+1||r.width<1)"
      "p.push((e.id||e.tagName)+' at '+[r.left,r.top,r.right,r.bottom].map(Math.round));}"
      "return p.join('; ');})()";
  return editor.Eval(script, 5, "no answer");
}

// Waits until the page has the layout of a w x h window at `scale`; the problems left when not.
std::string WaitForLayout(RealEditor& editor, int w, int h, double scale) {
  std::string problems;
  editor.RunUntil(10, [&] { return (problems = LayoutProblems(editor, w, h, scale)).empty(); });
  return problems;
}

class EditorScaleTest : public EditorFixture {};

TEST_F(EditorScaleTest, ThePageLaysOutAtTheLogicalSizeAtTheHostsScaleElseTheDesktops) {
  struct Case {
    const char* name;
    double desktop;     // 0: the desktop publishes no scale
    float host;         // 0: the host gives none
    float hostLater;    // a factor the host sets while the editor is open (0: none)
    double scale;       // what the editor must be shown at
  };
  const Case cases[] = {
      {"a plain desktop", 0, 0, 0, 1},
      {"the host's 1.5", 0, 1.5f, 0, 1.5},
      {"the host's 2", 0, 2, 0, 2},
      {"a desktop at 200 %", 2, 0, 0, 2},
      {"a desktop at 150 %", 1.5, 0, 0, 1.5},
      {"the host's 1 on a desktop at 200 %", 2, 1, 0, 1},
      {"the host's 2 set while open", 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::optional<testing::XSettings> desktop;
    if (c.desktop > 0) {
      ASSERT_TRUE(desktop.emplace().Start(c.desktop, error)) << error;
    }
    ASSERT_NO_FATAL_FAILURE(OpenPage(c.host));
    if (c.hostLater > 0) {
      ASSERT_EQ(editor_.SetScale(c.hostLater), kResultTrue);
      EXPECT_EQ(editor_.Loop().ResizeRequests(), 1) << "the view asks the host for its new size";
    }
    // The default size, then the largest this screen shows whole.
    for (const auto& [w, h] : {std::pair{static_cast<int>(640 * c.scale), static_cast<int>(420 * c.scale)},
                               std::pair{1600, 1200}}) {
      if (w != editor_.Window().Width()) editor_.Resize(w, h);
      ViewRect size{};
      editor_.View()->getSize(&size);
      EXPECT_EQ(size.Width(), w);
      EXPECT_EQ(size.Height(), h);
      EXPECT_EQ(editor_.Window().Width(), w);
      EXPECT_EQ(WaitForLayout(editor_, w, h, c.scale), "") << w << "x" << h;
      // A real click lands where the page's own geometry says its field is.
      ASSERT_TRUE(editor_.Click("#alignStart"));
      EXPECT_TRUE(editor_.WaitForValue("document.activeElement.id", "alignStart")) << "the click missed the field";
      ASSERT_TRUE(editor_.Window().PressKey("Escape"));
      EXPECT_TRUE(editor_.WaitForValue("document.activeElement.id", ""));
    }
    editor_.Close();
  }
}

// A host's resizes, each in the way our host or Qtractor makes it, on a screen 1000 pixels tall
// (smaller than the editor's largest size): the last size the host gave always wins.
class EditorResizeTest : public EditorFixture {
 protected:
  bool StartDisplay(std::string& error) override {
    if (!xvfb_.Start(error, 1600, 1000)) return false;
    const char* old = std::getenv("DISPLAY");
    savedDisplay_ = old ? old : "";
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    return true;
  }
  void TearDown() override {
    EditorFixture::TearDown();
    if (!savedDisplay_.empty()) setenv("DISPLAY", savedDisplay_.c_str(), 1);
  }

  // Qtractor: the user drags the window to w x h; its resize event asks checkSizeConstraint, resizes
  // the window to the answer when it differs, and calls onSize; the window system's answer to that
  // resize comes back as a second event, which does the same.
  void QtractorResize(int w, int h) {
    IPlugView* view = editor_.View();
    ASSERT_EQ(view->canResize(), kResultTrue);
    editor_.Window().Resize(w, h);
    for (int event = 0; event < 2; ++event) {
      ViewRect r{0, 0, editor_.Window().Width(), editor_.Window().Height()};
      ASSERT_EQ(view->checkSizeConstraint(&r), kResultTrue);
      if (r.Width() != editor_.Window().Width() || r.Height() != editor_.Window().Height()) {
        editor_.Window().Resize(r.Width(), r.Height());
      }
      view->onSize(&r);
      editor_.Run(0.01);
    }
  }

  testing::Xvfb xvfb_;
  std::string savedDisplay_;
};

TEST_F(EditorResizeTest, TheLastSizeTheHostGaveWinsWhateverTheScreen) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  std::mt19937 random(18);
  std::vector<std::pair<int, int>> burst;
  for (int i = 0; i < 150; ++i) {
    burst.emplace_back(std::uniform_int_distribution<int>(400, 1700)(random),
                       std::uniform_int_distribution<int>(250, 1300)(random));
  }
  burst.emplace_back(683, 347);
  struct Case {
    const char* name;
    bool qtractor;
    double gapSeconds;
    std::vector<std::pair<int, int>> sizes;
    int w, h;
  };
  const Case cases[] = {
      {"three resizes 50 ms apart", false, 0.05, {{640, 1100}, {700, 1100}, {700, 400}}, 700, 400},
      {"Qtractor, below the minimum", true, 0.05, {{300, 200}}, 480, 320},
      {"Qtractor, taller than the screen", true, 0.05, {{1700, 1300}}, 1600, 1200},
      {"Qtractor, smaller again", true, 0.05, {{800, 600}}, 800, 600},
      {"a burst of 151 resizes 10 ms apart", false, 0.01, burst, 683, 347},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [w, h] : c.sizes) {
      if (c.qtractor) {
        ASSERT_NO_FATAL_FAILURE(QtractorResize(w, h));
        editor_.Run(c.gapSeconds);
      } else {
        editor_.Resize(w, h, c.gapSeconds);
      }
    }
    ViewRect size{};
    editor_.View()->getSize(&size);
    EXPECT_EQ(size.Width(), c.w);
    EXPECT_EQ(size.Height(), c.h);
    EXPECT_EQ(editor_.Window().Width(), c.w);
    EXPECT_EQ(editor_.Window().Height(), c.h);
    EXPECT_EQ(WaitForLayout(editor_, c.w, c.h, 1), "");
    editor_.Run(0.3);  // and it stays so
    EXPECT_EQ(LayoutProblems(editor_, c.w, c.h, 1), "");
  }
}

}  // namespace
}  // namespace zavro::host
