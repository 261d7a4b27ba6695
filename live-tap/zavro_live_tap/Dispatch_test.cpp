// Runs the real programs from the outside and checks what the desktop app relies on: the exit
// code, and what each standard stream carries. On this machine the tool that ships runs; on a
// described world (a simulated Mac), the test variant.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zavro::livetap {
namespace {

const std::string kUsage =
    "usage: zavro-live-tap check | list | capture --pid <pid> | ptt | ptt-access [--request]\n";

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class LiveTapBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/livetap-cli.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    for (const char* name : {"/out", "/err", "/system.json"}) std::remove((dir_ + name).c_str());
    rmdir(dir_.c_str());
  }

  // Runs the program with `args`; `system` is a simulated-system description, or empty for this
  // machine as it is.
  Result run(const std::vector<std::string>& args, const std::string& system = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "ZAVRO_LIVE_TAP_SYSTEM=", 22) != 0) env.emplace_back(*e);
    }
    if (!system.empty()) {
      std::ofstream(dir_ + "/system.json") << system;
      env.push_back("ZAVRO_LIVE_TAP_SYSTEM=" + dir_ + "/system.json");
    } else {
      // This machine, with no audio server and no X server within reach, whatever the session
      // running the tests has: the runtime folder is the empty scratch folder.
      std::erase_if(env, [](const std::string& e) {
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=",
                                 "PIPEWIRE_REMOTE=", "PIPEWIRE_RUNTIME_DIR=", "XDG_RUNTIME_DIR="}) {
          if (e.starts_with(name)) return true;
        }
        return false;
      });
      env.push_back("XDG_RUNTIME_DIR=" + dir_);
    }
    std::vector<std::string> argv{system.empty() ? LIVETAP_BINARY : LIVETAP_TEST_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr,
                                    pointers(argv).data(), pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    Result r;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
      return r;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(dir_ + "/out");
    r.err = slurp(dir_ + "/err");
    return r;
  }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
};

std::string mac(const std::string& version, const std::string& extra = "") {
  return "{\"macos\":\"" + version + "\"" + extra + "}";
}

// The exact lines, spelled out rather than built with eventLine, so the program is checked against
// the format itself.
std::string tooOld(const std::string& version) {
  return "{\"code\":\"macos_too_old\",\"event\":\"error\",\"message\":\"Live needs macOS 14.2 or "
         "later (this Mac has " + version + ").\",\"status\":0}\n";
}

// The same refusal on a Linux machine without a PipeWire server: the code of the Mac's gate, a
// sentence that says what is missing here.
const std::string kNoAudioServer =
    "{\"code\":\"macos_too_old\",\"event\":\"error\",\"message\":\"Live can’t capture apps here: "
    "ZAVRO couldn’t reach the PipeWire audio server. Start PipeWire and WirePlumber in your desktop "
    "session, then try again.\",\"status\":0}\n";

std::string checkLine(bool supported, const std::string& macos) {
  return "{\"event\":\"check\",\"macos\":\"" + macos + "\",\"supported\":" +
         (supported ? "true" : "false") + "}\n";
}

std::string access(bool granted) {
  return std::string("{\"event\":\"ptt_access\",\"granted\":") + (granted ? "true" : "false") +
         "}\n";
}

std::vector<std::string> split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

struct Case {
  std::string args;
  std::string system;  // empty: this machine
  int exitCode;
  std::string out;
  std::string err;
};

TEST_F(LiveTapBinary, UsageErrorsWriteOnlyTheUsageText) {
  const std::string old = mac("14.1.2");
  const Case cases[] = {
      {"", "", 64, "", kUsage},
      {"bogus", "", 64, "", kUsage},
      {"CHECK", "", 64, "", kUsage},
      {"ptt extra", "", 64, "", kUsage},
      {"ptt-access --request extra", "", 64, "", kUsage},
      {"ptt-access --other", "", 64, "", kUsage},
      {"capture", "", 64, "", kUsage},
      {"capture --pid", "", 64, "", kUsage},
      {"capture --pid 0", "", 64, "", kUsage},
      {"capture --pid -7", "", 64, "", kUsage},
      {"capture --pid 12x", "", 64, "", kUsage},
      {"capture --pid 4294967296", "", 64, "", kUsage},
      // Decided before the version gate, on an old system too.
      {"capture --pid 0", old, 64, "", kUsage},
      {"capture --pid", mac("15.0"), 64, "", kUsage},
  };
  for (const Case& c : cases) {
    const Result r = run(split(c.args), c.system);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

TEST_F(LiveTapBinary, CheckAndPttAccessAnswerOnStandardOutput) {
  const std::string undecidedYes = mac("14.2", R"(,"inputMonitoring":"undetermined","inputMonitoringPrompt":"allow")");
  const std::string undecidedNo = mac("14.2", R"(,"inputMonitoring":"undetermined","inputMonitoringPrompt":"deny")");
  const std::string granted = mac("13.0", R"(,"inputMonitoring":"granted")");
  const std::string denied = mac("15.1", R"(,"inputMonitoring":"denied","inputMonitoringPrompt":"allow")");
  const Case cases[] = {
      // This machine is not a Mac, and has no audio server and no X server: no taps, no
      // version, no input to listen to.
      {"check", "", 0, checkLine(false, "0.0.0"), ""},
      {"check extra words --pid 5", "", 0, checkLine(false, "0.0.0"), ""},
      {"ptt-access", "", 0, access(false), ""},
      {"ptt-access --request", "", 0, access(false), ""},
      // Simulated Macs.
      {"check", mac("14.1.2"), 0, checkLine(false, "14.1.2"), ""},
      {"check", mac("14.1"), 0, checkLine(false, "14.1.0"), ""},
      {"check", mac("14.2"), 0, checkLine(true, "14.2.0"), ""},
      {"check", mac("15.0"), 0, checkLine(true, "15.0.0"), ""},
      {"check", mac("26.0.1"), 0, checkLine(true, "26.0.1"), ""},
      {"check", mac("13.7.4"), 0, checkLine(false, "13.7.4"), ""},
      // No version gate for ptt-access; only --request shows the prompt.
      {"ptt-access", granted, 0, access(true), ""},
      {"ptt-access --request", granted, 0, access(true), ""},
      {"ptt-access", undecidedYes, 0, access(false), ""},
      {"ptt-access --request", undecidedYes, 0, access(true), ""},
      {"ptt-access --request", undecidedNo, 0, access(false), ""},
      {"ptt-access --request", denied, 0, access(false), ""},
  };
  for (const Case& c : cases) {
    const Result r = run(split(c.args), c.system);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << " on " << c.system;
    EXPECT_EQ(r.out, c.out) << c.args << " on " << c.system;
    EXPECT_EQ(r.err, c.err) << c.args << " on " << c.system;
  }
}

TEST_F(LiveTapBinary, ListAndCaptureNeedMacOs14Point2) {
  const Case cases[] = {
      {"list", "", 2, "", kNoAudioServer},
      {"capture --pid 123", "", 2, "", kNoAudioServer},
      {"list", mac("14.1.2"), 2, "", tooOld("14.1.2")},
      {"list extra", mac("14.1.2"), 2, "", tooOld("14.1.2")},
      {"capture --pid 123", mac("14.1.2"), 2, "", tooOld("14.1.2")},
      {"capture extra --pid +42 --pid 13", mac("14.1.2"), 2, "", tooOld("14.1.2")},
      {"capture --pid 123", mac("13"), 2, "", tooOld("13.0.0")},
  };
  for (const Case& c : cases) {
    const Result r = run(split(c.args), c.system);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << " on " << c.system;
    EXPECT_EQ(r.out, c.out) << c.args << " on " << c.system;
    EXPECT_EQ(r.err, c.err) << c.args << " on " << c.system;
  }
}

// A usage error is the caller's mistake whatever the system: it is answered before the system
// description is read, so even an unusable one does not hide it.
TEST_F(LiveTapBinary, UsageErrorsComeBeforeTheSystemDescription) {
  for (const std::string bad : {"not json", "{}"}) {
    for (const std::string args : {"", "bogus", "capture --pid 0", "ptt extra"}) {
      const Result r = run(split(args), bad);
      EXPECT_EQ(r.exitCode, 64) << args << " on " << bad;
      EXPECT_EQ(r.out, "") << args << " on " << bad;
      EXPECT_EQ(r.err, kUsage) << args << " on " << bad;
    }
  }
}

TEST_F(LiveTapBinary, AnUnusableSystemDescriptionStopsTheProgram) {
  for (const std::string bad : {"not json", "{}", R"({"macos":"14.x"})"}) {
    for (const std::string args : {"check", "list", "capture --pid 5", "ptt-access"}) {
      const Result r = run(split(args), bad);
      EXPECT_EQ(r.exitCode, 78) << args << " on " << bad;
      EXPECT_EQ(r.out, "") << args << " on " << bad;
      EXPECT_TRUE(r.err.starts_with("{\"code\":\"system_description\",\"event\":\"error\""))
          << r.err;
    }
  }
}

}  // namespace
}  // namespace zavro::livetap
