// Failures of a print: each leaves nothing of the print on disk, reports its text once, and leaves
// the recorder ready for the next Arm.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/print/PrintRecorder.h"
#include "plugin/testing/PrintTestSupport.h"

namespace zavro {
namespace {

using testing::EventLog;
using testing::Gate;
using testing::Host;
using testing::PrintFiles;
using testing::TempDir;
using testing::WaitForState;

constexpr int kIdle = 0, kRecording = 2, kFailed = 4;

const std::string kM1 =
    "ZAVRO couldn't write to the ZAVRO Prints folder. Some DAWs don't let plugins save files; bounce "
    "as usual and ZAVRO Capture will pick it up.";
const std::string kM2 = "ZAVRO couldn't save the print (is the disk full?).";
const std::string kM3 =
    "Your computer couldn't keep up, so part of the print was lost. Nothing was sent. Try again (for "
    "an offline bounce, print in real time).";
const std::string kM4 = "ZAVRO couldn't finish saving the print.";
const std::string kCancelled = "The print was cancelled in the ZAVRO plug-in's editor.";
const std::string kClosed = "ZAVRO was closed before the print ended.";

PrintRecorder::Options OptionsFor(const std::string& folder, EventLog& log) {
  PrintRecorder::Options o;
  o.folder = folder;
  o.title = "Host";
  o.send = log.Sink();
  return o;
}

// What a failed print must look like; "" when it does. For use inside a child process too.
std::string CheckFailure(const PrintRecorder& recorder, const EventLog& log, const std::string& folder,
                         const std::string& reason, size_t eventsBefore) {
  if (!log.WaitForCount(eventsBefore + 1)) return "no event";
  if (!WaitForState(recorder, kFailed)) return "state " + std::string(StateName(recorder.State()));
  const std::vector<Json> events = log.Events();
  const Json& last = events.back();
  if (StringField(last, "t") != "print.failed") return "last event " + DumpJson(last);
  if (StringField(last, "reason") != reason) return "reason " + StringField(last, "reason");
  if (!HasString(last, "printId") || last.size() != 3) return "event " + DumpJson(last);
  if (recorder.LastError() != reason) return "last error " + recorder.LastError();
  if (!PrintFiles(folder).empty()) return "left behind: " + PrintFiles(folder).front();
  return "";
}

// A print that must succeed after a failure; "" when it does.
std::string CheckNextPrintWorks(PrintRecorder& recorder, EventLog& log, const std::string& folder) {
  const size_t before = log.Events().size();
  std::string error;
  if (!recorder.Arm(OptionsFor(folder, log), error)) return "Arm refused: " + error;
  if (!recorder.LastError().empty()) return "last error kept";
  Host host;
  for (int i = 0; i < 10; ++i) host.Play(recorder, 512);
  host.Stop(recorder);
  if (!log.WaitForCount(before + 2)) return "the next print did not complete";
  if (StringField(log.Events().back(), "t") != "print.ready") return "next print: " + DumpJson(log.Events().back());
  if (PrintFiles(folder).size() != 1) return "the next print left no file";
  return "";
}

TEST(PrintFaults, M1AFolderThatCannotBeWritten) {
  TempDir dir;
  std::FILE* f = std::fopen(dir.File("plain").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  for (const std::string& folder : {dir.File("missing"), dir.File("plain"), dir.File("missing/deeper")}) {
    EventLog log;
    PrintRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Arm(OptionsFor(folder, log), error));  // the folder is tried on the recorder thread
    EXPECT_EQ(CheckFailure(recorder, log, folder, kM1, 0), "") << folder;
    EXPECT_EQ(log.Events().size(), 1u);
    EXPECT_EQ(CheckNextPrintWorks(recorder, log, dir.Path()), "") << folder;
    EXPECT_EQ(dir.Names().size(), 2u);  // "plain" and the one good print
    for (const std::string& name : PrintFiles(dir.Path())) std::remove(dir.File(name).c_str());
  }
}

// Runs `body` in a child process whose files may not grow past `limit` bytes. With SIGXFSZ ignored,
// a write past the limit fails with EFBIG, as on a full disk. Returns what `body` returned, or a
// note that the child died.
std::string InChildWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe";
  const pid_t pid = fork();
  if (pid < 0) return "fork";
  if (pid == 0) {
    close(fds[0]);
    std::string result;
    rlimit r{};
    signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &r) != 0) {
      result = "getrlimit";
    } else {
      r.rlim_cur = limit;
      result = setrlimit(RLIMIT_FSIZE, &r) == 0 ? body() : "setrlimit";
    }
    if (!result.empty() && write(fds[1], result.data(), result.size()) < 0) result = "?";
    _exit(result.empty() ? 0 : 1);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child died: " + out;
  if (WEXITSTATUS(status) != 0 && out.empty()) return "child failed";
  return out;
}

std::string LiftFileSizeLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_FSIZE, &r) != 0) return "getrlimit";
  r.rlim_cur = r.rlim_max;
  return setrlimit(RLIMIT_FSIZE, &r) == 0 ? "" : "setrlimit";
}

// M2: the disk refuses a block while the file still has room. M4: the same, but only when the last
// buffered samples go out as the file is finished.
TEST(PrintFaults, DiskFullWhileRecordingOrFinishing) {
  struct Case {
    const char* what;
    rlim_t limit;
    int callbacks;  // of 512 frames (4 KiB); far fewer than the ring holds, so nothing is dropped
    const std::string* reason;
  };
  const Case cases[] = {
      {"M2: full while recording", 1536 * 1024, 700, &kM2},  // past the second 1 MiB write
      {"M4: full while finishing", 64 * 1024, 20, &kM4},     // everything is still in the buffer
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string result = InChildWithFileSizeLimit(c.limit, [&]() -> std::string {
      EventLog log;
      PrintRecorder recorder;
      std::string error;
      if (!recorder.Arm(OptionsFor(dir.Path(), log), error)) return "Arm: " + error;
      Host host;
      for (int i = 0; i < c.callbacks; ++i) host.Play(recorder, 512);
      host.Stop(recorder);
      std::string check = CheckFailure(recorder, log, dir.Path(), *c.reason, 1);
      if (check.empty() && log.Types().front() != "print.started") check = "first event " + log.Types().front();
      if (check.empty()) check = LiftFileSizeLimit();
      if (check.empty()) check = CheckNextPrintWorks(recorder, log, dir.Path());
      return check;
    });
    EXPECT_EQ(result, "") << c.what;
    EXPECT_EQ(dir.Names().size(), 1u) << c.what;  // only the print made after the failure
  }
}

// M3: the host hands over audio faster than the recorder thread writes it. The recorder thread is
// held inside its first event while the host fills the ring of 1024 blocks and goes on.
TEST(PrintFaults, M3TheHostOutrunsTheRecorder) {
  struct Case {
    const char* what;
    bool stopBeforeRelease;  // the gap is at the very end: no later block reports it
  };
  for (const Case c : {Case{"a later block reports the gap", false}, Case{"the gap is at the end", true}}) {
    TempDir dir;
    Gate gate;
    EventLog log;
    log.SetHook(gate.Hook());
    PrintRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Arm(OptionsFor(dir.Path(), log), error));
    Host host;
    host.Play(recorder, 512);
    ASSERT_TRUE(gate.WaitEntered()) << c.what;
    for (int i = 0; i < 1100; ++i) host.Play(recorder, 512);
    if (c.stopBeforeRelease) host.Stop(recorder);
    gate.Open();
    // Keep playing until a block after the gap gets through (or the print has already failed).
    for (int i = 0; i < 20000 && recorder.State() == kRecording; ++i) {
      host.Play(recorder, 512);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(CheckFailure(recorder, log, dir.Path(), kM3, 1), "") << c.what;
    EXPECT_EQ(log.Types(), (std::vector<std::string>{"print.started", "print.failed"})) << c.what;
    EXPECT_EQ(CheckNextPrintWorks(recorder, log, dir.Path()), "") << c.what;
  }
}

// Once the app has heard "print.started", a Cancel closes the print for it with "print.failed".
TEST(PrintFaults, CancelAbandonsTheFileAndClosesTheStartedPrint) {
  for (const bool finishing : {false, true}) {
    TempDir dir;
    Gate gate;
    EventLog log;
    log.SetHook(gate.Hook());
    PrintRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Arm(OptionsFor(dir.Path(), log), error));
    Host host;
    for (int i = 0; i < 50; ++i) host.Play(recorder, 512);
    ASSERT_TRUE(gate.WaitEntered());
    if (finishing) host.Stop(recorder);
    EXPECT_EQ(PrintFiles(dir.Path()).size(), 1u);  // the partial file exists now
    recorder.Cancel();
    gate.Open();
    ASSERT_TRUE(log.WaitForCount(2)) << finishing;
    EXPECT_TRUE(WaitForState(recorder, kIdle)) << finishing;
    host.Play(recorder, 512);  // the transport plays on: nothing happens
    EXPECT_EQ(recorder.State(), kIdle);
    EXPECT_TRUE(dir.Names().empty()) << finishing;
    const std::vector<Json> events = log.Events();
    ASSERT_EQ(log.Types(), (std::vector<std::string>{"print.started", "print.failed"})) << finishing;
    EXPECT_EQ(events[1], (Json{{"t", "print.failed"}, {"printId", events[0]["printId"]}, {"reason", kCancelled}}));
    EXPECT_EQ(recorder.LastError(), "");  // the user's choice, not a failure to show
    EXPECT_EQ(CheckNextPrintWorks(recorder, log, dir.Path()), "") << finishing;
  }
}

// What the app hears when the plug-in goes away during a print: nothing about a print it never
// heard of, and an end for every print it did.
TEST(PrintFaults, DestroyingTheRecorderEndsThePrintForTheApp) {
  struct Case {
    const char* what;
    bool play;
    bool stop;
    std::vector<std::string> events;
    size_t files;
  };
  const Case cases[] = {
      {"armed", false, false, {}, 0},
      {"recording", true, false, {"print.started", "print.failed"}, 0},
      {"finishing", true, true, {"print.started", "print.ready"}, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EventLog log;
    Host host;
    {
      PrintRecorder recorder;
      std::string error;
      ASSERT_TRUE(recorder.Arm(OptionsFor(dir.Path(), log), error));
      if (c.play) {
        for (int i = 0; i < 50; ++i) host.Play(recorder, 512);
        ASSERT_TRUE(log.WaitForCount(1)) << c.what;
      }
      if (c.stop) host.Stop(recorder);
    }
    EXPECT_EQ(log.Types(), c.events) << c.what;
    EXPECT_EQ(PrintFiles(dir.Path()).size(), c.files) << c.what;
    EXPECT_EQ(dir.Names().size(), c.files) << c.what;
    if (c.events.size() == 2 && c.events[1] == "print.failed") {
      EXPECT_EQ(StringField(log.Events()[1], "reason"), kClosed) << c.what;
    }
  }
}

// Hosts stop the transport and destroy the plug-in within milliseconds when a project closes or a
// track is deleted: a print that has all its audio is completed and announced all the same.
TEST(PrintFaults, DestroyedRightAfterTheStopThePrintIsCompleted) {
  constexpr int kRounds = 20;
  constexpr int kCallbacks = 100;
  int completed = 0;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    EventLog log;
    Host host;
    {
      PrintRecorder recorder;
      std::string error;
      ASSERT_TRUE(recorder.Arm(OptionsFor(dir.Path(), log), error));
      for (int i = 0; i < kCallbacks; ++i) host.Play(recorder, 512);
      host.Stop(recorder);
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));  // 0 to 3 ms
    }
    const std::vector<std::string> files = PrintFiles(dir.Path());
    bool whole = log.Types() == std::vector<std::string>{"print.started", "print.ready"} && files.size() == 1 &&
                 StringField(log.Events()[1], "file") == files[0];
    if (whole) {
      const auto bytes = testing::ReadBytes(dir.File(files[0]), 58);
      whole = bytes.size() == 8u * 512 * kCallbacks && bytes.size() == host.Played().size() * 4 &&
              std::memcmp(bytes.data(), host.Played().data(), bytes.size()) == 0;
    }
    completed += whole ? 1 : 0;
    EXPECT_TRUE(whole) << "round " << round << ": " << ::testing::PrintToString(log.Types()) << ", "
                       << ::testing::PrintToString(files);
  }
  EXPECT_EQ(completed, kRounds);
}

}  // namespace
}  // namespace zavro
