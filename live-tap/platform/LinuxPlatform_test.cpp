#include "live-tap/platform/LinuxPlatform.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zavro::livetap {
namespace {

TEST(LinuxPlatform, IsNotAMac) {
  LinuxPlatform host;
  EXPECT_EQ(host.osVersion(), OsVersion{});
  EXPECT_FALSE(host.canTapApps());
  EXPECT_FALSE(host.eventTaps().preflightListenEventAccess());
  EXPECT_FALSE(host.eventTaps().requestListenEventAccess());
  EXPECT_EQ(host.eventTaps().createListenOnlyTap(~0ull, [](const InputEvent&) {}), nullptr);
  EXPECT_FALSE(host.eventTaps().keyState(0));
  EXPECT_TRUE(host.workspace().runningApplications().empty());

  AudioSystem& audio = host.audio();
  const auto list = audio.processObjectList();
  EXPECT_TRUE(list.ok());
  EXPECT_TRUE(list.value.empty());
  EXPECT_FALSE(audio.defaultOutputDevice().ok());
  EXPECT_FALSE(audio.translatePIDToProcessObject(::getpid()).ok());
  EXPECT_FALSE(audio.createProcessTap({{}, "A", "ZAVRO Live", true, true}).ok());
  EXPECT_FALSE(audio.createAggregateDevice({}).ok());
  EXPECT_NE(audio.stopDevice(1, 1), 0);
  EXPECT_EQ(audio.addDefaultOutputDeviceListener([] {}), 0);
  EXPECT_FALSE(host.processes().responsiblePid(::getpid()).has_value());
}

TEST(LinuxPlatform, ReadsTheParentFromAProcStatLine) {
  struct Case {
    const char* stat;
    std::optional<std::int32_t> parent;
  } const cases[] = {
      {"42 (bash) S 7 42 42 0 -1", 7},
      {"42 (my prog) R 1234 42", 1234},
      {"42 (a) b) (c) S 99 1", 99},  // the name itself holds ") "
      {"42 ()) S 5 1", 5},
      {"42 (x) S", std::nullopt},
      {"42 (x) S x1 3", std::nullopt},
      {"42 bash S 7", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parentFromProcStat(c.stat), c.parent) << c.stat;
}

TEST(LinuxPlatform, KnowsThisMachinesProcesses) {
  LinuxPlatform host;
  Processes& processes = host.processes();
  EXPECT_EQ(processes.selfPid(), ::getpid());
  const ParentMap parents = processes.allParents();
  ASSERT_TRUE(parents.contains(::getpid()));
  EXPECT_EQ(parents.at(::getpid()), ::getppid());
  EXPECT_EQ(processes.nullSignal(::getpid()), ProcessProbe::exists);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(processes.nullSignal(child), ProcessProbe::gone);
  EXPECT_FALSE(processes.allParents().contains(child));
}

}  // namespace
}  // namespace zavro::livetap
