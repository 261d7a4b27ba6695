// The real editor view of the real bundle in our headless host, under a private Xvfb: the page in
// the helper program, embedded in the host's window, read through the page probe and clicked
// through the X server (EditorFixture.h); the helper's life with its host. Installed_test.cpp
// opens what ships.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

#include "tools/headless-host/EditorFixture.h"

namespace zavro::host {
namespace {

bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

int OpenDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

// Processes whose parent is this process.
std::set<pid_t> Children() {
  std::set<pid_t> kids;
  DIR* d = opendir("/proc");
  if (!d) return kids;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    const std::string path = "/proc/" + std::string(e->d_name) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) continue;
    char buffer[512] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(buffer, ')');
    int ppid = 0;
    char state = 0;
    if (n > 0 && close && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid()) kids.insert(pid);
  }
  closedir(d);
  return kids;
}

// A script that posts a page message with ASCII `data` as the page's send() does (base64 by the
// page's own btoa).
std::string PostScript(const Json& msgTag, const std::string& data) {
  return "IPlugSendMsg({msg:'SAMFUI',msgTag:" + DumpJson(msgTag) + ",ctrlTag:0,data:btoa(" + DumpJson(Json(data)) +
         ")}); 'posted'";
}

class EditorViewTest : public EditorFixture {};

TEST_F(EditorViewTest, OpensThePageInTheHostWindowAndEndsItsHelperOnClose) {
  OpenPage();
  const pid_t helper = editor_.HelperPid();
  ASSERT_TRUE(Alive(helper));
  EXPECT_EQ(Text("linkText"), "Open ZAVRO to connect");
  EXPECT_EQ(Text("hostFormat"), "VST3");
  EXPECT_EQ(Text("liveState"), "idle");
  EXPECT_EQ(editor_.Eval("document.getElementById('liveStart').disabled"), "true");
  EXPECT_EQ(editor_.Loop().EventHandlers(), 1u);
  EXPECT_EQ(editor_.Loop().Timers(), 1u);
  editor_.View()->removed();
  EXPECT_FALSE(Alive(helper)) << "removed() waits for the helper";
  EXPECT_EQ(editor_.Window().Descendants(), 0) << "the editor's windows are gone from the host's";
  EXPECT_EQ(editor_.Loop().EventHandlers(), 0u);
  EXPECT_EQ(editor_.Loop().Timers(), 0u);
  EXPECT_EQ(editor_.Loop().HeldReferences(), 0);
}

TEST_F(EditorViewTest, SizesWithinTheLimitsAndFollowsTheHost) {
  OpenPage();
  struct Case {
    int w, h;
    int expectW, expectH;
  };
  const Case cases[] = {{800, 600, 800, 600}, {300, 200, 480, 320}, {2000, 1500, 1600, 1200}, {640, 420, 640, 420}};
  for (const Case& c : cases) {
    const ViewRect r = editor_.Resize(c.w, c.h);
    EXPECT_EQ(r.Width(), c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(r.Height(), c.expectH) << c.w << "x" << c.h;
    ViewRect now{};
    editor_.View()->getSize(&now);
    EXPECT_EQ(now.Width(), c.expectW);
    const std::string expected = std::to_string(c.expectW) + "x" + std::to_string(c.expectH);
    EXPECT_TRUE(editor_.WaitForValue("innerWidth+'x'+innerHeight", expected)) << "the page follows to " << expected;
    if (c.expectW == 480 || c.expectW == 1600) {
      // Usable at the limits: every control is inside the window or reachable by scrolling its panel area.
      EXPECT_EQ(editor_.Eval("[...document.querySelectorAll('main button, main input')].every(b=>"
                             "b.getBoundingClientRect().width>0&&b.getBoundingClientRect().right<=innerWidth)"),
                "true");
      editor_.Run(0.5);  // the new size's first frame
      std::string error;
      EXPECT_TRUE(editor_.Screenshot("/tmp/zavro-editor-" + expected + ".png", error)) << error;
    }
  }
}

TEST_F(EditorViewTest, ARealClickReachesThePlugInAndGivesThePageTheKeyboard) {
  OpenPage();
  // A song set through the page's own controls: type a start position, click Align.
  ASSERT_TRUE(editor_.Click("#alignStart"));
  EXPECT_TRUE(editor_.WaitForValue("document.activeElement.id", "alignStart"));
  ASSERT_TRUE(editor_.Window().Type("12.5"));
  EXPECT_TRUE(editor_.WaitForValue("document.getElementById('alignStart').value", "12.5"));
  ASSERT_TRUE(editor_.Click("#alignSet"));
  EXPECT_TRUE(editor_.WaitForValue("document.getElementById('alignText').textContent.startsWith('Song starts at 12.50 qn')",
                                   "true"));
}

// Refusals of the page-message path, end to end: page script -> helper -> socket -> plug-in. A
// refused message must change nothing; the accepted control case shows that the path works.
TEST_F(EditorViewTest, PageMessagesAreRefusedOrAcceptedThroughTheRealPath) {
  OpenPage();
  auto songSet = [](const std::string& title, size_t totalBytes) {
    std::string cmd = R"({"cmd":"song.set","trackId":"t","trackTitle":")" + title;
    const std::string tail = "\"}";
    if (totalBytes > cmd.size() + tail.size()) cmd += std::string(totalBytes - cmd.size() - tail.size(), 'x');
    return cmd + tail;
  };
  struct Case {
    const char* name;
    Json msgTag;
    std::string data;
    bool accepted;
    const char* title;  // what the song's title starts with when accepted
  };
  const Case cases[] = {
      {"a valid command", 1, songSet("OK1", 0), true, "OK1"},
      {"tag 2", 2, songSet("BAD-tag2", 0), false, ""},
      {"no bytes", 1, "", false, ""},
      {"65,537 bytes", 1, songSet("BAD-long", 65537), false, ""},
      {"65,536 bytes", 1, songSet("OK-65536", 65536), true, "OK-65536"},
      {"not JSON", 1, R"({"cmd":"song.set","trackTitle":"BAD-json")", false, ""},
      {"not an object", 1, R"([{"cmd":"song.set","trackTitle":"BAD-array"}])", false, ""},
      {"cmd not a string", 1, R"({"cmd":5,"trackTitle":"BAD-cmd"})", false, ""},
      {"a string tag", "1", songSet("BAD-stringtag", 0), false, ""},
  };
  int marker = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(editor_.Eval(PostScript(c.msgTag, c.data)), "posted");
    // A marker after each case: once its state is shown, the case's message has been handled.
    const std::string mark = "mark-" + std::to_string(++marker);
    ASSERT_EQ(editor_.Eval(PostScript(1, R"({"cmd":"align.set","alignment":{"startPpq":)" + std::to_string(marker) +
                                             R"(,"source":")" + mark + "\"}}")),
              "posted");
    ASSERT_TRUE(editor_.WaitForValue("document.getElementById('alignText').textContent.includes('(" + mark + ")')", "true"));
    const std::string title = Text("songTitle");
    if (c.accepted) {
      EXPECT_EQ(title.substr(0, std::strlen(c.title)), c.title);
    }
    for (const std::string& script : editor_.Probe()->Scripts()) {
      EXPECT_EQ(script.find("BAD-"), std::string::npos) << "a refused message reached the plug-in";
    }
  }
}

TEST_F(EditorViewTest, NonAsciiReachesThePageEscapedAndShowsAsIs) {
  OpenPage();
  ASSERT_EQ(editor_.Eval("send({cmd:'song.set',trackId:'t1',trackTitle:'Caf\\u00e9 Lights'}); 'sent'"), "sent");
  ASSERT_TRUE(editor_.WaitForValue("document.getElementById('songTitle').textContent", "Caf\xC3\xA9 Lights"));
  bool escaped = false;
  for (const std::string& script : editor_.Probe()->Scripts()) {
    EXPECT_EQ(script.find("\xC3\xA9"), std::string::npos) << "raw UTF-8 in a script to the page";
    escaped = escaped || script.find("Caf\\u00e9 Lights") != std::string::npos;
  }
  EXPECT_TRUE(escaped) << "the state carries the six characters \\u00e9";
}

TEST_F(EditorViewTest, AKilledHelperLeavesTheHostRunningWithANotice) {
  OpenPage();
  const pid_t helper = editor_.HelperPid();
  ASSERT_EQ(kill(helper, SIGKILL), 0);
  // The plug-in reaps it by pid and draws its notice; the host's loop goes on.
  EXPECT_TRUE(editor_.RunUntil(10, [&] { return !Alive(helper); })) << "the dead helper was not reaped";
  editor_.Run(0.2);
  EXPECT_EQ(editor_.Window().Descendants(), 1) << "only the editor's own window is left";
  EXPECT_GT(editor_.Window().CountColour(0xc8c9ce), 50) << "the notice is drawn";
  EXPECT_EQ(editor_.Loop().EventHandlers(), 0u) << "the dead helper's socket is unregistered";
  editor_.Close();
}

TEST_F(EditorViewTest, TheHostDestroyingItsWindowEndsTheHelperAndClosingStillWorks) {
  OpenPage();
  const pid_t helper = editor_.HelperPid();
  editor_.Window().Destroy();
  EXPECT_TRUE(editor_.RunUntil(10, [&] { return !Alive(helper); })) << "the helper outlived its window";
  editor_.Close();
}

TEST_F(EditorViewTest, FiftyOpensAndClosesLeakNoProcessDescriptorOrWindow) {
  // One editor first: opening it starts the plug-in's idle loop and link, which keep their own
  // descriptors for the instance's life.
  OpenPage();
  editor_.Close();
  std::string error;
  PageProbe::Get()->Poll();
  const int fdsBefore = OpenDescriptors();
  const std::set<pid_t> kidsBefore = Children();
  std::set<pid_t> helpers;
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(editor_.Open(instance_->Controller(), error)) << error;
    // Every fifth editor loads its page; the others close while their helper starts.
    if (i % 5 == 0) ASSERT_TRUE(editor_.WaitForPage());
    else editor_.Run(0.05);
    if (editor_.HelperPid() > 0) helpers.insert(editor_.HelperPid());
    editor_.View()->removed();
    EXPECT_EQ(editor_.Window().Descendants(), 0);
    editor_.Close();
  }
  EXPECT_GE(helpers.size(), 10u);
  for (pid_t pid : helpers) EXPECT_FALSE(Alive(pid)) << pid;
  EXPECT_EQ(Children(), kidsBefore);
  PageProbe::Get()->Poll();  // reads the end of the last helper's probe connection
  EXPECT_EQ(OpenDescriptors(), fdsBefore);
}

bool Zombie(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return false;
  char buffer[512] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  const char* close = std::strrchr(buffer, ')');
  return n > 0 && close && close[1] == ' ' && close[2] == 'Z';
}

// The command line of `pid` ("" while it is being started: posix_spawn returns once the child has
// released its parent's memory, a moment before the new program's arguments are in place).
std::string CommandLine(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r");
  if (!f) return {};
  std::string cmdline;
  char buffer[1024];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) cmdline.append(buffer, n);
  std::fclose(f);
  return cmdline;
}

// The helpers of this process that were pre-started (unembedded: "--window 0" on their command
// line), once every child has its command line (after at most 10 s).
std::set<pid_t> PrestartedHelpers() {
  std::set<pid_t> found;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (bool starting = true; starting && std::chrono::steady_clock::now() < end;) {
    found.clear();
    starting = false;
    for (pid_t pid : Children()) {
      const std::string cmdline = CommandLine(pid);
      starting = starting || (cmdline.empty() && Alive(pid) && !Zombie(pid));
      if (cmdline.find("zavro-editor-helper") != std::string::npos &&
          cmdline.find(std::string("--window\0" "0\0", 11)) != std::string::npos) {
        found.insert(pid);
      }
    }
    if (starting) usleep(5000);
  }
  return found;
}

TEST_F(EditorViewTest, OnePreStartedHelperIsMovedIntoTheWindowAndEndsWithTheLastInstance) {
  OpenPage();  // the process learns its page
  editor_.Close();
  EXPECT_TRUE(PrestartedHelpers().empty());
  // Two views created and not attached: still one pre-started helper.
  IPlugView* first = instance_->Controller().createView("editor");
  IPlugView* second = instance_->Controller().createView("editor");
  ASSERT_TRUE(first && second);
  const std::set<pid_t> waiting = PrestartedHelpers();
  EXPECT_EQ(waiting.size(), 1u);
  first->release();
  second->release();
  EXPECT_EQ(PrestartedHelpers(), waiting) << "a view released unattached leaves the helper waiting";
  // The next editor takes it: its page is shown by the pre-started process.
  std::string error;
  ASSERT_TRUE(editor_.Open(instance_->Controller(), error, /*beforeAttach=*/2.0)) << error;
  ASSERT_TRUE(editor_.WaitForPage());
  EXPECT_EQ(std::set<pid_t>{editor_.HelperPid()}, waiting);
  EXPECT_TRUE(editor_.WaitForValue("document.getElementById('hostName').textContent", "ardour"));
  editor_.Close();
  EXPECT_FALSE(Alive(*waiting.begin()));
  // One left waiting from that last createView ends with the instance.
  IPlugView* third = instance_->Controller().createView("editor");
  third->release();
  EXPECT_EQ(PrestartedHelpers().size(), 1u);
  instance_->Teardown();
  instance_.reset();
  EXPECT_TRUE(PrestartedHelpers().empty()) << "the pre-started helper outlived the last instance";
}

TEST(EditorModuleTest, TheModuleLoadsNoToolkit) {
  for (const char* bundle : {ZAVRO_BUNDLE, ZAVRO_TEST_BUNDLE}) {
    const std::string command = "ldd " + BundleModule::ModulePathOf(bundle);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string all;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) all += line;
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_NE(all.find("libX11"), std::string::npos) << all;
    for (const char* toolkit : {"gtk", "gdk", "webkit", "javascriptcore", "glib", "gobject", "cairo"}) {
      EXPECT_EQ(all.find(toolkit), std::string::npos) << toolkit << " in\n" << all;
    }
  }
}

}  // namespace
}  // namespace zavro::host
