// This machine's processes through /proc, the null signal, and the app each belongs to.

#include "live-tap/platform/linux/LinuxProcesses.h"

#include "live-tap/platform/linux/LinuxApps.h"
#include "live-tap/platform/linux/X11Input.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zavro::livetap {
namespace {

using namespace linuxdesktop;

TEST(LinuxProcesses, KnowsThisMachinesProcesses) {
  X11Input x11([](std::function<void()>) {});
  LinuxApps apps(x11);
  LinuxProcesses processes(apps);
  EXPECT_EQ(processes.attribution(), Attribution::responsibility);
  EXPECT_EQ(processes.selfPid(), ::getpid());
  const ParentMap parents = processes.allParents();
  ASSERT_TRUE(parents.contains(::getpid()));
  EXPECT_EQ(parents.at(::getpid()), ::getppid());
  EXPECT_EQ(processes.nullSignal(::getpid()), ProcessProbe::exists);

  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // runs until the parent lets go of the pipe
    ::close(hold[1]);
    char byte;
    (void)::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  ::close(hold[0]);
  // A child running this program belongs to the app this process belongs to (its topmost
  // ancestor running the same program, or the nearest with a window).
  const std::optional<std::int32_t> app = processes.responsiblePid(::getpid());
  ASSERT_TRUE(app);
  EXPECT_EQ(processes.responsiblePid(child), app);
  ::close(hold[1]);

  // Ended but not reaped: a zombie, which the null signal itself still reaches.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(::kill(child, 0), 0);
  EXPECT_EQ(processes.nullSignal(child), ProcessProbe::gone) << "a zombie counts as gone";
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(processes.nullSignal(child), ProcessProbe::gone);
  EXPECT_FALSE(processes.allParents().contains(child));
}

// A capture's family rule walks up from each audio process: their chains agree with the whole
// table and hold nothing else.
TEST(LinuxProcesses, ReadsTheAncestorsOfTheProcessesAskedFor) {
  X11Input x11([](std::function<void()>) {});
  LinuxApps apps(x11);
  LinuxProcesses processes(apps);
  const ParentMap all = processes.allParents();
  const ParentMap chain = processes.ancestorsOf({::getpid(), 999999999});
  ASSERT_TRUE(chain.contains(::getpid()));
  for (std::int32_t at = ::getpid(); at > 0 && chain.contains(at); at = chain.at(at)) {
    ASSERT_TRUE(all.contains(at));
    EXPECT_EQ(chain.at(at), all.at(at));
  }
  // Only this process's ancestors (up to the first one whose parent is outside the namespace).
  std::size_t length = 0;
  for (std::int32_t at = ::getpid(); chain.contains(at); at = chain.at(at)) ++length;
  EXPECT_EQ(chain.size(), length);
  EXPECT_TRUE(processes.ancestorsOf({}).empty());
}

}  // namespace
}  // namespace zavro::livetap
