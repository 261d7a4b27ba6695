// bench_editor: how fast the editor shows its page, and what its helper costs. The page is read
// through the page probe, which only the test bundle's helper has; the rest of that helper, and the
// plug-in's side, are what ships.
//
//   cold        createView and attached() at once: the helper starts, then loads the page
//   pre-started createView, 3 s of the host's loop, then attached(): the pre-started helper has
//               loaded the page unembedded and is moved into the window
// Time is measured from the attached() call to the helper's report of the page's first painted
// frame (two animation frames after the load), read through the page probe. Memory is the
// proportional set size of the helper and its web processes, with the page shown.
// Extra arguments (the runner's benchmark flags) are ignored.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/Xvfb.h"
#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/PluginInstance.h"
#include "tools/headless-host/RealEditor.h"
#include "tools/headless-host/Scan.h"

namespace {

using namespace zavro::host;

// Parent of every process, from /proc.
std::map<pid_t, pid_t> Parents() {
  std::map<pid_t, pid_t> parents;
  DIR* d = opendir("/proc");
  while (d != nullptr) {
    dirent* e = readdir(d);
    if (!e) break;
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parents[pid] = ppid;
  }
  if (d) closedir(d);
  return parents;
}

// PSS in kB of `root` and every process below it.
long TreePssKb(pid_t root, int* processes) {
  const std::map<pid_t, pid_t> parents = Parents();
  long total = 0;
  *processes = 0;
  for (const auto& [pid, ppid] : parents) {
    pid_t p = pid;
    while (p > 1 && p != root) {
      const auto it = parents.find(p);
      p = it == parents.end() ? 0 : it->second;
    }
    if (p != root) continue;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long kb = 0;
    while (rollup >> key) {
      if (key == "Pss:") {
        rollup >> kb;
        total += kb;
        ++*processes;
        break;
      }
    }
  }
  return total;
}

struct Stats {
  double median, min, max;
};

Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main() {
  std::string error;
  if (!zavro::testing::EnsureDisplay(error)) {
    std::cerr << "bench_editor: " << error << "\n";
    return 1;
  }
  PageProbe::Get();  // sets its variable before any plug-in thread runs
  const ScanResult scan = ScanBundle(ZAVRO_TEST_BUNDLE, "Ardour");
  std::unique_ptr<BundleModule> module = scan.ok ? BundleModule::Open(ZAVRO_TEST_BUNDLE, error) : nullptr;
  HostContext host("Ardour");
  std::unique_ptr<PluginInstance> plugin =
      module ? PluginInstance::Create(*module, scan.classes.front().info.cid, host, error) : nullptr;
  if (!plugin) {
    std::cerr << "bench_editor: " << (scan.ok ? error : scan.error) << "\n";
    return 1;
  }
  constexpr int kRounds = 5;
  // One editor first: the process learns its page (what a pre-started helper loads).
  {
    RealEditor warmup;
    if (!warmup.Open(plugin->Controller(), error) || !warmup.WaitForPage(60)) {
      std::cerr << "bench_editor: the editor did not open: " << error << "\n";
      return 1;
    }
  }
  long pssKb = 0;
  int processes = 0;
  std::map<std::string, std::vector<double>> ms;
  for (int round = 0; round < kRounds; ++round) {
    for (const char* mode : {"cold", "pre-started"}) {
      RealEditor editor;
      const double before = std::strcmp(mode, "cold") == 0 ? 0 : 3.0;
      if (!editor.Open(plugin->Controller(), error, before) || !editor.WaitForPage(60)) {
        std::cerr << "bench_editor: " << mode << " round " << round << " failed: " << error << "\n";
        return 1;
      }
      ms[mode].push_back(
          std::chrono::duration<double, std::milli>(editor.Probe()->FirstPaintedAt() - editor.AttachedAt()).count());
      if (round == kRounds - 1 && std::strcmp(mode, "cold") == 0) {
        editor.Run(1.0);  // settled
        pssKb = TreePssKb(editor.HelperPid(), &processes);
      }
    }
  }
  plugin->Teardown();
  std::printf("%-34s %10s %10s %10s\n", "attached -> first painted page", "median", "min", "max");
  for (const char* mode : {"cold", "pre-started"}) {
    const Stats s = Summarise(ms[mode]);
    std::printf("  %-32s %8.0f ms %7.0f ms %7.0f ms\n", mode, s.median, s.min, s.max);
  }
  std::printf("  pre-started / cold (median)      %10.2f\n",
              Summarise(ms["pre-started"]).median / Summarise(ms["cold"]).median);
  std::printf("helper memory, page shown: %.1f MB PSS in %d processes (helper and its web processes)\n",
              pssKb / 1024.0, processes);
  return 0;
}
