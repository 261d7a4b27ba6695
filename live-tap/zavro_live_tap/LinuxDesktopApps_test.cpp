// Which app the tool names on the private Linux desktop, and whom it follows: apps started by
// apps (with windows or without, with a window manager or not), JACK clients through PipeWire's
// JACK library, streams that declare a process id of their choosing, an app that dies but is not
// reaped; and the standard input of a session fed without line feeds, and the X server going
// away under push-to-talk.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/testing/Xvfb.h"
#include "live-tap/testing/DesktopStack.h"

namespace zavro::livetap {
namespace {

using namespace testing;

// The children of `pid` (from /proc); empty when it has none or is gone.
std::vector<std::int32_t> childrenOf(std::int32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<std::int32_t> children;
  for (std::int32_t child; in >> child;) children.push_back(child);
  return children;
}

// The first child of `pid`, once it has one; 0 when none comes.
std::int32_t firstChild(std::int32_t pid) {
  std::int32_t child = 0;
  (void)eventually([&] {
    const std::vector<std::int32_t> children = childrenOf(pid);
    child = children.empty() ? 0 : children.front();
    return child != 0;
  }, 5s);
  return child;
}

// The process has ended (gone, or a zombie nobody reaped yet).
bool ended(std::int32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
         stat[close + 2] == 'X';
}

Json listNow() {
  LiveTapProcess run(LIVETAP_BINARY, inStack({"list"}));
  EXPECT_EQ(run.wait(), 0);
  return ParseJson(run.output());
}

// The list's entries by pid.
std::map<std::int64_t, Json> byPid(const Json& list) {
  std::map<std::int64_t, Json> entries;
  for (const Json& e : list) entries[AnyField(e, "pid").get<std::int64_t>()] = e;
  return entries;
}

// Every audio stream belongs to exactly one listed app. Each case starts an outer program (pid
// `outer`) that starts a player (its child); the list must settle on the expected entries.
TEST_F(LinuxDesktop, EveryStreamBelongsToOneListedApp) {
  const std::string tone = TONE_APP_BINARY;
  const std::string paplay = "paplay --raw --format=s16le --rate=48000 --channels=2 /dev/zero";
  struct Case {
    const char* what;
    std::string script;  // $0 is the tone app
    bool withoutWindowManager;
    // Expected entries: the outer program and its player (name, processes); absent when the
    // entry must not be listed.
    std::optional<std::pair<std::string, int>> outer;
    std::optional<std::pair<std::string, int>> player;
  } const cases[] = {
      {"a windowed app running a windowed player (a terminal)",
       "exec 3<&0; \"$0\" --name Player --window <&3 & exec \"$0\" --name Terminal --silent --window",
       false,
       std::nullopt, std::pair<std::string, int>{"Player", 1}},
      {"a program that plays and starts a player, no windows",
       paplay + " & exec \"$0\" --name Parent", false,
       std::pair<std::string, int>{"Parent", 1}, std::pair<std::string, int>{"paplay", 1}},
      {"a windowed app that started a player, no window manager",
       paplay + " & exec \"$0\" --name 'Windowed Player' --silent --window", true,
       std::pair<std::string, int>{"Windowed Player", 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<StackRestart> restart;
    if (c.withoutWindowManager) {
      restart.emplace(StackRestart{"openbox"});
      ASSERT_EQ(::kill(stackServicePid("openbox"), SIGTERM), 0);
      const std::int32_t windowManager = stackServicePid("openbox");
      ASSERT_TRUE(eventually([&] { return ended(windowManager); }, 5s)) << "openbox stays";
    }
    LiveTapProcess outer("/bin/sh", inStack({"-c", c.script, TONE_APP_BINARY}));
    const std::int32_t player = firstChild(outer.pid());
    ASSERT_GT(player, 0) << "no player started";
    std::map<std::int64_t, Json> entries;
    Json list;
    const auto matches = [&](std::int32_t pid, const std::optional<std::pair<std::string, int>>& want) {
      const auto found = entries.find(pid);
      if (!want) return found == entries.end();
      return found != entries.end() && StringField(found->second, "name") == want->first &&
             AnyField(found->second, "processes") == want->second;
    };
    // The window maps, the stream starts and the app's name arrives a moment after the start.
    const bool settled = eventually([&] {
      list = listNow();
      entries = byPid(list);
      return matches(outer.pid(), c.outer) && matches(player, c.player);
    }, 10s, 100ms);
    EXPECT_TRUE(settled) << "outer " << outer.pid() << ", player " << player << ": " << list;
    ::kill(player, SIGTERM);
  }
}

// A JACK client (PipeWire's JACK library: nodes without a media class, ports without positions)
// is an app like any other: listed under its pid, captured from its first two ports (a single
// port to both sides).
TEST_F(LinuxDesktop, JackClientsAreListedAndCaptured) {
  struct Case {
    int ports;
    double left;
    double right;
  } const cases[] = {{2, 440, 660}, {1, 550, 550}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ports) + " ports");
    LiveTapProcess jack("/usr/bin/pw-jack",
                        inStack({JACK_TONE_APP_BINARY, "--name", "Jack Tone", "--left",
                                 std::to_string(c.left), "--right", std::to_string(c.right),
                                 "--ports", std::to_string(c.ports)}));
    ASSERT_TRUE(jack.waitForLine(kOut, [](const std::string& l) { return l == "playing"; }, 10s))
        << "the JACK client did not start";
    // pw-jack runs the client in its own process (it execs it).
    const std::int32_t pid = jack.pid();
    Json list;
    ASSERT_TRUE(eventually([&] {
      list = listNow();
      return byPid(list).contains(pid);
    }, 5s, 100ms)) << "the JACK client is not listed: " << list;
    EXPECT_TRUE(BoolField(byPid(list)[pid], "playing", false));
    Capture capture(pid);
    ASSERT_TRUE(capture.event("started")) << "the JACK client was not captured";
    const std::size_t before = capture.process.output().size();
    ASSERT_TRUE(capture.process.waitForOutput(before + 48000 * 8, 5s));
    expectTone(tail(capture.process.output(), 0.5, 48000), 48000, c.left, c.right, "the JACK client");
    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);
    jack.send("quit\n");
    EXPECT_EQ(jack.wait(), 0);
  }
  expectGraphClean();
}

// A stream is listed under the process the server saw on the client's socket, never under a pid
// the client declares: a native client naming pid 2 (a kernel thread), a client in a pid
// namespace of its own (which names itself 1). A PulseAudio app reaches the server through
// pipewire-pulse, so the server sees the relay: its app's declared pid is taken when that process
// is connected to the relay, and a pid that is not (pid 2) lists the stream under no app.
TEST_F(LinuxDesktop, AStreamBelongsToTheProcessTheServerSaw) {
  const std::vector<std::string> paplay = {"--raw", "--format=s16le", "--rate=48000",
                                           "--channels=2", "/dev/zero"};
  struct Case {
    const char* what;
    std::string binary;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool child;   // the player is the child of the process started (unshare forks)
    bool listed;  // listed under its own pid (else under none)
  };
  std::vector<Case> cases = {
      {"a native client naming pid 2", TONE_APP_BINARY,
       {"--name", "Spoof", "--left", "440", "--right", "660"},
       {"PIPEWIRE_PROPS={ application.process.id = 2 }"}, false, true},
      {"a PulseAudio client", "/usr/bin/paplay", paplay, {}, false, true},
      {"a PulseAudio client naming pid 2", "/usr/bin/paplay", paplay,
       {"PULSE_PROP=application.process.id=2"}, false, false},
  };
  if (::geteuid() == 0) {
    cases.push_back({"a native client in its own pid namespace", "/usr/bin/unshare",
                     {"-pf", TONE_APP_BINARY, "--name", "Namespaced", "--left", "440", "--right",
                      "660"},
                     {}, true, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiveTapProcess player(c.binary, inStack(c.args, c.env));
    const std::int32_t pid = c.child ? firstChild(player.pid()) : player.pid();
    ASSERT_GT(pid, 0);
    // The stream is in the graph (whoever it is listed under) before the list is judged.
    ASSERT_TRUE(eventually([&] {
      return shell("pw-dump 2>/dev/null").find("\"Stream/Output/Audio\"") != std::string::npos;
    }, 10s, 100ms));
    Json list;
    const bool listed = eventually([&] {
      list = listNow();
      return byPid(list).contains(pid);
    }, c.listed ? 10s : 2s, 100ms);
    EXPECT_EQ(listed, c.listed) << "pid " << pid << ": " << list;
    EXPECT_FALSE(byPid(list).contains(2)) << list;
    EXPECT_FALSE(byPid(list).contains(1)) << list;
    player.signal(SIGTERM);
    (void)player.wait();
  }
}

// An app that has exited but that its parent has not reaped yet (a zombie, which the null
// signal still reaches) is gone: its capture ends with "process_exited".
TEST_F(LinuxDesktop, AZombieAppEndsTheCapture) {
  // The shell becomes `sleep`, which never reaps the tone app it started (reading the shell's
  // standard input, which a command in the background would not get by itself).
  LiveTapProcess parent("/bin/sh", inStack({"-c", "exec 3<&0; \"$0\" --name Zombie --left 440 --right 660 <&3 & exec sleep 600",
                                             TONE_APP_BINARY}));
  ASSERT_TRUE(parent.waitForLine(kOut, [](const std::string& l) { return l == "playing"; }, 5s));
  const std::int32_t app = firstChild(parent.pid());
  ASSERT_GT(app, 0);
  Capture capture(app);
  ASSERT_TRUE(capture.event("started"));
  ASSERT_EQ(::kill(app, SIGKILL), 0);
  EXPECT_EQ(capture.process.wait(10s), 3) << "the zombie kept the capture running";
  EXPECT_EQ(capture.process.events(kErr).back(), Json({{"event", "process_exited"}, {"pid", app}}));
  EXPECT_TRUE(std::ifstream("/proc/" + std::to_string(app) + "/stat").good()) << "reaped after all";
  expectGraphClean();
}

// The peak memory of a process so far, in kB.
std::int64_t peakMemory(std::int32_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
  }
  return -1;
}

// Standard input without line feeds: the session reads it all in fixed memory, ignores the
// over-long line, and obeys the next one.
TEST_F(LinuxDesktop, StandardInputWithoutLineFeedsCostsFixedMemory) {
  ToneApp app("Tone", 440, 660);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int fd;               // where its events go
    const char* started;  // the event that says it runs
    const char* stopped;  // the last event of "stop"
  } const cases[] = {
      {"capture", {"capture", "--pid", std::to_string(app.process.pid())}, kErr, "started", "stopped"},
      {"ptt", {"ptt"}, kOut, "ready", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiveTapProcess tool(LIVETAP_BINARY, inStack(c.args));
    ASSERT_TRUE(tool.waitForEvent(c.fd, c.started, 8s));
    const std::int64_t before = peakMemory(tool.pid());
    // 32 MiB of zeros; each write returns once the tool has read most of it (a pipe holds 64 KiB).
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 32; ++i) tool.send(zeros);
    const std::int64_t after = peakMemory(tool.pid());
    EXPECT_LT(after - before, 8 * 1024) << "kB more for a line without end";
    tool.send("\nstop\n");
    EXPECT_EQ(tool.wait(), 0) << "the line after the long one was not obeyed";
    if (c.stopped != nullptr) {
      EXPECT_EQ(tool.eventNames(c.fd).back(), c.stopped);
    }
  }
}

// The X server dies while the push-to-talk key is held: the key is released, the watch says it
// can no longer run, and the tool ends with 3 (never Xlib's own exit). On a private X server of
// its own, so the stack's stays.
TEST_F(LinuxDesktop, PushToTalkEndsWithThreeWhenTheXServerGoes) {
  zavro::testing::Xvfb x;
  std::string error;
  ASSERT_TRUE(x.Start(error, 640, 480)) << error;
  LiveTapProcess ptt(LIVETAP_BINARY, inStack({"ptt"}, {"DISPLAY=" + x.Display()}));
  ASSERT_TRUE(ptt.waitForEvent(kOut, "ready", 8s));
  ptt.send("bind key 96 0\n");
  // The binding takes a moment to reach the watcher: press again until it says "down".
  const std::string xdotool = "DISPLAY=" + x.Display() + " xdotool ";
  ASSERT_TRUE(eventually([&] {
    (void)shell(xdotool + "keyup F5 keydown F5");
    return ptt.waitForEvent(kOut, "down", 500ms).has_value();
  }, 20s, 0ms)) << "the binding never took";
  ASSERT_EQ(::kill(x.Pid(), SIGKILL), 0);
  EXPECT_EQ(ptt.wait(10s), 3);
  const std::vector<Json> events = ptt.events(kOut);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], Json({{"event", "up"}, {"reason", "tap_disabled"}}));
  EXPECT_EQ(StringField(events.back(), "event"), "error");
  EXPECT_EQ(StringField(events.back(), "code"), "tap_failed");
  EXPECT_NE(StringField(events.back(), "message").find("X server"), std::string::npos);
  x.Stop();
}

}  // namespace
}  // namespace zavro::livetap
