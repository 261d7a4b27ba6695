#include "tools/headless-host/validate/Validate.h"

#include <sys/syscall.h>

#include <cstdlib>
#include <cstring>

#include "common/testing/SyscallTrap.h"
#include "tools/headless-host/validate/Checks.h"
#include "tools/headless-host/validate/RealtimeMonitor.h"

namespace zavro::host {
namespace {

constexpr char kAudioCategory[] = "Audio Module Class";

// A system call's name for a message ("clock_nanosleep"), or its number.
std::string SystemCallName(long number) {
  static const struct {
    long number;
    const char* name;
  } kNames[] = {{SYS_read, "read"},       {SYS_write, "write"},         {SYS_openat, "openat"},
                {SYS_close, "close"},     {SYS_futex, "futex"},         {SYS_nanosleep, "nanosleep"},
                {SYS_clock_nanosleep, "clock_nanosleep"}, {SYS_mmap, "mmap"}, {SYS_munmap, "munmap"},
                {SYS_madvise, "madvise"}, {SYS_brk, "brk"},             {SYS_poll, "poll"},
                {SYS_sendto, "sendto"},   {SYS_recvfrom, "recvfrom"},   {SYS_sched_yield, "sched_yield"},
                {SYS_getppid, "getppid"}};
  for (const auto& n : kNames) {
    if (n.number == number) return n.name;
  }
  return "number " + std::to_string(number);
}

// What a process call did that it must not, counted over every check, with the check it was first
// seen in.
class RealtimeWatch {
 public:
  void Before() { before_ = Now(); }
  void After(const std::string& check) {
    const Counts now = Now();
    for (int k = 0; k < kKinds; ++k) {
      if (now.n[k] > before_.n[k] && firstCheck_[k].empty()) firstCheck_[k] = check;
    }
  }

  Verdict Judge(int kind, const std::string& forbidden, const std::string& watched) const {
    const Counts now = Now();
    if (now.n[kind] == 0) return Verdict::Passed(watched);
    const RealtimeTally tally = RealtimeCallsSoFar();
    std::string first = kind < kRealtimeFaultKinds && tally.first[kind] ? tally.first[kind] : "";
    if (kind == kTrapped) first = "system call " + SystemCallName(testing::SystemCallsCounted().first);
    return Verdict::Failed("process " + forbidden + " " + std::to_string(now.n[kind]) + " time(s), first " + first +
                           " in " + firstCheck_[kind]);
  }

  static constexpr int kTrapped = kRealtimeFaultKinds;  // system calls caught by the trap

 private:
  static constexpr int kKinds = kRealtimeFaultKinds + 1;
  struct Counts {
    uint64_t n[kKinds] = {};
  };
  static Counts Now() {
    Counts c;
    const RealtimeTally tally = RealtimeCallsSoFar();
    for (int k = 0; k < kRealtimeFaultKinds; ++k) c.n[k] = tally.calls[k];
    c.n[kTrapped] = static_cast<uint64_t>(testing::SystemCallsCounted().calls);
    return c;
  }

  Counts before_;
  std::string firstCheck_[kKinds];
};

// Loads the bundle and finds the class under test.
Verdict Load(Target& t) {
  std::string error;
  t.module = BundleModule::Open(t.options.bundle, error);
  if (!t.module) return Verdict::Failed(error);
  FactoryDescription factory;
  if (!t.module->Describe(factory)) return Verdict::Failed("getFactoryInfo refused");
  for (const ClassDescription& c : t.module->Classes()) {
    if (c.category == kAudioCategory) {
      t.audioClass = c;
      return Verdict::Passed("class \"" + c.name + "\"");
    }
  }
  return Verdict::Failed("the factory has no \"Audio Module Class\"");
}

// Unloads the module (factory release, ModuleExit, dlclose), loads it again and uses it.
Verdict Reload(Target& t) {
  Findings f;
  const ClassDescription before = t.audioClass;
  t.module.reset();
  const Verdict loaded = Load(t);
  if (loaded.outcome != Verdict::Outcome::Pass) return loaded;
  f.Expect(std::memcmp(before.cid.bytes, t.audioClass.cid.bytes, 16) == 0 && before.name == t.audioClass.name,
           "the warm load describes another class");
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!f.Expect(s != nullptr, "warm: " + error)) return f.ToVerdict();
  for (const std::string& p : t.PlaySome(*s)) f.Add("warm: " + p);
  std::vector<uint8_t> a, b;
  f.Expect(s->SaveState(a) && s->LoadState(a) == kResultOk && s->SaveState(b) && a == b, "warm: the state does not round-trip");
  f.Expect(s->Destroy() == 0, "warm: the last release did not answer 0");
  return f.ToVerdict("unloaded, loaded again and used");
}

}  // namespace

bool ParseValidateOptions(const std::vector<std::string>& args, ValidateOptions& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--pass-through") {
      out.passThrough = true;
    } else if (a == "--deadline-scale" && i + 1 < args.size()) {
      char* end = nullptr;
      out.deadlineScale = std::strtod(args[++i].c_str(), &end);
      if (end == args[i].c_str() || *end != 0 || !(out.deadlineScale > 0)) {
        error = "--deadline-scale takes a positive number";
        return false;
      }
    } else if (!a.empty() && a[0] != '-' && out.bundle.empty()) {
      out.bundle = a;
    } else {
      error = "unexpected argument \"" + a + "\"";
      return false;
    }
  }
  if (out.bundle.empty()) {
    error = "validate needs a bundle (NAME.vst3)";
    return false;
  }
  return true;
}

std::string ValidateUsage() {
  return "usage: zavro-headless-host validate [--pass-through] [--deadline-scale F] BUNDLE.vst3\n"
         "  Checks a VST3 bundle as hosts load it and prints one line per check (PASS, FAIL with the\n"
         "  reason, SKIPPED with why), then \"validate: all checks passed\" or \"validate: FAILED: ...\".\n"
         "  --pass-through      also require the output to equal the input bit for bit\n"
         "  --deadline-scale F  multiply every check's deadline by F (slow builds)\n"
         "  The editor checks need an X server (DISPLAY).\n";
}

int RunValidate(const ValidateOptions& options, std::ostream& out) {
  out << "validate " << options.bundle << (options.passThrough ? " (pass-through)" : "") << "\n";
  CheckRunner runner(out, options.deadlineScale);
  Target target(options);
  RealtimeWatch watch;

  std::vector<Check> checks;
  for (auto* area : {FactoryChecks, LifecycleChecks, BusChecks, ProcessingChecks, StateChecks, EditorChecks}) {
    for (Check& c : area()) checks.push_back(std::move(c));
  }
  checks.push_back({"module.reload", 60, Reload});

  if (runner.Run("module.load", 30, [&] { return Load(target); }).outcome != Verdict::Outcome::Pass) {
    for (const Check& c : checks) runner.Record(c.name, Verdict::Skipped("the module did not load"));
    for (const char* name : {"realtime.no-allocation", "realtime.no-lock", "realtime.no-system-call"}) {
      runner.Record(name, Verdict::Skipped("the module did not load"));
    }
    return runner.Finish();
  }
  for (const Check& c : checks) {
    watch.Before();
    runner.Run(c.name, c.seconds, [&] { return c.run(target); });
    watch.After(c.name);
  }

  const bool interposed = RealtimeInterposersPresent();
  const std::string allocator = !interposed           ? "operator new only"
                                : testing::kSystemCallTrapUsable ? "operator new and the C allocator"
                                                                 : "operator new only (a sanitizer owns the C allocator)";
  runner.Run("realtime.no-allocation", 5, [&] {
    return watch.Judge(static_cast<int>(RealtimeFault::Allocation), "allocated", allocator);
  });
  runner.Run("realtime.no-lock", 5, [&] {
    if (!interposed) return Verdict::Skipped("this program does not watch the lock functions");
    return watch.Judge(static_cast<int>(RealtimeFault::Lock), "took a lock or waited", "mutexes, read-write and spin locks, waits, semaphores, joins");
  });
  runner.Run("realtime.no-system-call", 5, [&] {
    Verdict v = watch.Judge(static_cast<int>(RealtimeFault::SystemCall), "slept or did I/O", "");
    if (v.outcome == Verdict::Outcome::Fail) return v;
    const Verdict trapped = watch.Judge(RealtimeWatch::kTrapped, "made a system call", "");
    if (trapped.outcome == Verdict::Outcome::Fail) return trapped;
    return Verdict::Passed(target.audio.Confined() ? "every system call trapped on the process thread"
                                                   : "sleep and I/O functions watched; system calls are not trapped "
                                                     "in a sanitizer build");
  });
  return runner.Finish();
}

}  // namespace zavro::host
