#include "live-tap/platform/linux/LinuxProcesses.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zavro::livetap {
namespace {

TEST(LinuxProcesses, ReadsTheParentFromAProcStatLine) {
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
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(processes.nullSignal(child), ProcessProbe::gone);
  EXPECT_FALSE(processes.allParents().contains(child));
}

}  // namespace
}  // namespace zavro::livetap
