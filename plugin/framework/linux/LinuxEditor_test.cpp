// The Linux editor's failure and shutdown paths with stand-in helpers (small shell scripts) and the
// real helper, on a private Xvfb. The run loop here is the simplest one: poll the helper's socket
// and call the timer.

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/testing/TempDir.h"
#include "common/testing/Xvfb.h"
#include "plugin/framework/Instance.h"
#include "plugin/framework/testing/TestPlugin.h"
#include "plugin/framework/linux/LinuxEditor.h"

namespace zavro::framework::linux_editor {
namespace {

// Alive and not a zombie (a helper orphaned by a killed host is reaped by whoever adopts it, which
// in a container may never happen).
bool ProcessAlive(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// Runs the editor's run-loop calls until `done` or `seconds`.
bool PumpEditor(LinuxEditor& editor, double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{editor.ReadableFd(), POLLIN, 0};
    if (editor.ReadableFd() >= 0 && poll(&p, 1, 10) > 0) editor.Readable();
    else if (editor.ReadableFd() < 0) usleep(10000);
    editor.Idle();
  }
  return true;
}

class LinuxEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(::zavro::testing::EnsureDisplay(error)) << error;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 640, 420, 0, 0, 0);
    XMapWindow(display_, parent_);
    XSync(display_, False);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // The host's window as the host hands it over.
  void* Parent() const { return reinterpret_cast<void*>(parent_); }

  // A stand-in helper: a shell script with `body`.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.Path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  ::zavro::testing::TempDir dir_;
  Display* display_ = nullptr;
  ::Window parent_ = 0;
  Instance instance_{InstanceInfo{"/nonexistent/Test.vst3"}};
};

TEST_F(LinuxEditorTest, AMissingHelperLeavesANoticeAndNoProcess) {
  LinuxEditor editor(instance_, {dir_.Path() + "/no-such-helper", 20000, 200});
  std::string error;
  ASSERT_TRUE(editor.Attach(Parent(), error)) << error;
  EXPECT_EQ(editor.Notice(), kNoticeNoHelper);
  EXPECT_EQ(editor.HelperPid(), -1);
  EXPECT_EQ(editor.ReadableFd(), -1);
  // The product's scripts go nowhere, quietly.
  editor.EvaluateJavaScript("1");
  editor.Idle();
  editor.Detach();
  EXPECT_FALSE(editor.Attached());
}

TEST_F(LinuxEditorTest, AHelperThatNeverLoadsIsKilledAtTheStartUpTimeout) {
  LinuxEditor editor(instance_, {Script("hang", "exec sleep 600"), 300, 200});
  std::string error;
  ASSERT_TRUE(editor.Attach(Parent(), error)) << error;
  const pid_t pid = editor.HelperPid();
  ASSERT_TRUE(ProcessAlive(pid));
  EXPECT_EQ(editor.Notice(), kNoticeLoading);
  EXPECT_TRUE(PumpEditor(editor, 10, [&] { return editor.Notice() != kNoticeLoading; }));
  EXPECT_EQ(editor.Notice(), kNoticeTimeout);
  EXPECT_FALSE(ProcessAlive(pid)) << "killed and reaped by pid";
  editor.Detach();
}

TEST_F(LinuxEditorTest, AHelperThatDiesBeforeLoadingIsRetriedOnceWithoutTheSandbox) {
  const std::string log = dir_.Path() + "/starts";
  LinuxEditor editor(instance_, {Script("dies", "echo \"$*\" >> " + log + "; exit 1"), 20000, 200});
  std::string error;
  ASSERT_TRUE(editor.Attach(Parent(), error)) << error;
  EXPECT_TRUE(PumpEditor(editor, 10, [&] { return editor.Notice() != kNoticeLoading; }));
  EXPECT_EQ(editor.Notice(), kNoticeTimeout);
  std::ifstream in(log);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_FALSE(std::getline(in, third)) << "only one retry";
  EXPECT_NE(first.find("--window " + std::to_string(editor.Window())), std::string::npos) << first;
  EXPECT_EQ(first.find("--no-sandbox"), std::string::npos) << first;
  EXPECT_NE(second.find("--no-sandbox"), std::string::npos) << second;
  editor.Detach();
}

TEST_F(LinuxEditorTest, AHelperThatIgnoresQuitIsKilledAfterTheGracePeriod) {
  // It says it is ready (so the editor grants it the grace period), then ignores everything.
  LinuxEditor editor(instance_, {Script("stubborn", "printf '{\"t\":\"ready\",\"xid\":1}\\n' >&3; "
                                                    "trap '' TERM HUP; exec sleep 600"),
                                 20000, 300});
  std::string error;
  ASSERT_TRUE(editor.Attach(Parent(), error)) << error;
  const pid_t pid = editor.HelperPid();
  ASSERT_TRUE(ProcessAlive(pid));
  PumpEditor(editor, 0.5, [] { return false; });
  const auto start = std::chrono::steady_clock::now();
  editor.Detach();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_GE(took, 0.25) << "a ready helper gets its grace period";
  EXPECT_LT(took, 2.0);
}

// Everything under `dir`, as relative paths.
std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    files.push_back(std::filesystem::relative(it->path(), dir).string());
  }
  return files;
}

TEST_F(LinuxEditorTest, TheRealHelperQuitsOnDetachWithoutBeingKilledAndLeavesNothingInTheHome) {
  // The helper's home is an empty folder of ours (HOME is passed on to it); nothing may appear.
  ::zavro::testing::TempDir home;
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.Path().c_str(), 1);
  LinuxEditor editor(instance_, {ZAVRO_EDITOR_HELPER, 30000, 5000});
  std::string error;
  ASSERT_TRUE(editor.Attach(Parent(), error)) << error;
  // The page path does not exist: WebKit still finishes a load (of its error page).
  ASSERT_TRUE(PumpEditor(editor, 30, [&] { return editor.PageLoaded(); }));
  const pid_t pid = editor.HelperPid();
  EXPECT_TRUE(editor.Notice().empty() || editor.Notice() == kNoticeLoading) << "no failure: " << editor.Notice();
  const auto start = std::chrono::steady_clock::now();
  editor.Detach();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_LT(took, 4.0) << "well within the grace period: it quit on its own";
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(FilesUnder(home.Path()), std::vector<std::string>{}) << "the helper wrote into the user's home";
}

std::string ProcFile(pid_t pid, const char* name) {
  return (pid ? "/proc/" + std::to_string(pid) : std::string("/proc/self")) + "/" + name;
}

// Makes the process's peak resident memory its present one ("5" to clear_refs), so that the next
// PeakMemory is the peak from now on.
void ResetPeakMemory(pid_t pid = 0) { std::ofstream(ProcFile(pid, "clear_refs")) << "5"; }

// The peak of this or another process's resident memory, in bytes (its VmHWM).
size_t PeakMemory(pid_t pid = 0) {
  std::ifstream status(ProcFile(pid, "status"));
  for (std::string key; status >> key;) {
    if (key == "VmHWM:") {
      size_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
  }
  return 0;
}

// What a reader's memory may grow by for a line: the longest line the plug-in sends is 14 MiB (one
// 4 MiB app message escaped for the page, HelperLinesTest), with room for the reading itself; the
// helper's toolkit works meanwhile too. Sanitizers' shadow memory grows with every byte written,
// so their builds check only that the line is dropped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kPluginMemoryBound = SIZE_MAX;
#else
constexpr size_t kPluginMemoryBound = 24u << 20;
#endif
constexpr size_t kHelperMemoryBound = 32u << 20;  // the helper is built without sanitizers
const std::string k64MiB(64u << 20, 'a');

// Either side meets a 64 MiB line (longer than any the other sends): dropped whole without being
// held, and the next line read as ever. The plug-in's side, against a stand-in helper.
TEST_F(LinuxEditorTest, ThePluginDropsA64MiBLineWithoutHoldingIt) {
  LinuxEditor editor(instance_, {Script("long", "printf '{\"t\":\"ready\",\"xid\":1}\\n' >&3; "
                                                "head -c 67108864 /dev/zero | tr '\\0' a >&3; "
                                                "printf '\\n{\"t\":\"loaded\"}\\n' >&3; exec sleep 600"),
                                 20000, 200});
  std::string error;
  ASSERT_TRUE(editor.Attach(Parent(), error)) << error;
  ResetPeakMemory();
  const size_t before = PeakMemory();
  EXPECT_TRUE(PumpEditor(editor, 30, [&] { return editor.PageLoaded(); })) << "the line after it was lost";
  EXPECT_LT(PeakMemory() - before, kPluginMemoryBound) << "the plug-in held the line";
  editor.Detach();
}

// The real helper's side: the shipped program, spoken to directly.
TEST_F(LinuxEditorTest, TheHelperDropsA64MiBLineWithoutHoldingIt) {
  HelperProcess helper;
  std::string error;
  ASSERT_TRUE(helper.Start(ZAVRO_EDITOR_HELPER, parent_, {640, 420}, 1, true, error)) << error;
  LineBuffer lines;
  // Writes `bytes` whole, then waits for the helper's "loaded".
  auto exchange = [&](const std::string& bytes) {
    size_t off = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool loaded = false;
    while (!loaded && std::chrono::steady_clock::now() < end) {
      pollfd p{helper.Fd(), static_cast<short>(POLLIN | (off < bytes.size() ? POLLOUT : 0)), 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (p.revents & POLLOUT) {
        const long n = helper.TryWrite(bytes.data() + off, bytes.size() - off);
        if (n < 0) return false;
        off += static_cast<size_t>(n);
      }
      char buffer[65536];
      const long n = (p.revents & POLLIN) ? helper.TryRead(buffer, sizeof buffer) : -1;
      if (n == 0) return false;
      if (n > 0) {
        for (const std::string& l : lines.Append(std::string_view(buffer, static_cast<size_t>(n)))) {
          loaded = loaded || (off == bytes.size() && DecodeHelperEvent(l).kind == HelperEvent::Kind::Loaded);
        }
      }
    }
    return loaded;
  };
  const std::string page = dir_.Path() + "/page.html";
  std::ofstream(page) << "<p>a page</p>";
  const std::string load = LoadLine(page);
  ASSERT_TRUE(exchange(load)) << "the helper never loaded";
  ResetPeakMemory(helper.Pid());
  const size_t before = PeakMemory(helper.Pid());
  ASSERT_TRUE(exchange(k64MiB + "\n" + load)) << "the line after it was lost";
  EXPECT_LT(PeakMemory(helper.Pid()) - before, kHelperMemoryBound) << "the helper held the line";
  helper.Stop(0);
}

TEST_F(LinuxEditorTest, AHelperEndsWhenItsHostIsKilled) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // The "host": a child process of this test (no other thread runs here, so fork is safe) with an
  // editor whose helper has loaded its page. It is killed without any chance to close the editor.
  const pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    close(pipeFds[0]);
    LinuxEditor editor(instance_, {ZAVRO_EDITOR_HELPER, 30000, 5000});
    std::string error;
    if (!editor.Attach(Parent(), error)) _exit(1);
    PumpEditor(editor, 30, [&] { return editor.PageLoaded(); });
    const pid_t helper = editor.HelperPid();
    if (write(pipeFds[1], &helper, sizeof helper) != sizeof helper) _exit(1);
    PumpEditor(editor, 60, [] { return false; });
    _exit(0);
  }
  close(pipeFds[1]);
  pid_t helper = -1;
  ASSERT_EQ(read(pipeFds[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
  close(pipeFds[0]);
  ASSERT_TRUE(ProcessAlive(helper));
  kill(host, SIGKILL);
  int status = 0;
  waitpid(host, &status, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ProcessAlive(helper) && std::chrono::steady_clock::now() < end) usleep(20000);
  EXPECT_FALSE(ProcessAlive(helper)) << "the helper outlived its host";
}

}  // namespace
}  // namespace zavro::framework::linux_editor
