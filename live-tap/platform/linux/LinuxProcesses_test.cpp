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

}  // namespace
}  // namespace zavro::livetap
