// This machine's processes through /proc and the null signal.

#include "live-tap/platform/linux/LinuxProcesses.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zavro::livetap {
namespace {

using linuxdesktop::LinuxProcesses;

TEST(LinuxProcesses, KnowsThisMachinesProcesses) {
  LinuxProcesses processes;
  EXPECT_EQ(processes.selfPid(), ::getpid());
  const ParentMap parents = processes.allParents();
  ASSERT_TRUE(parents.contains(::getpid()));
  EXPECT_EQ(parents.at(::getpid()), ::getppid());
  EXPECT_EQ(processes.nullSignal(::getpid()), ProcessProbe::exists);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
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
