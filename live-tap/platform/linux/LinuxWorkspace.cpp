#include "live-tap/platform/linux/LinuxWorkspace.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "live-tap/platform/linux/Logind.h"
#include "live-tap/platform/linux/PipeWireGraph.h"
#include "live-tap/platform/linux/ProcStat.h"
#include "live-tap/platform/linux/X11Input.h"

namespace zavro::livetap::linuxdesktop {
namespace {

std::optional<std::int32_t> pidText(const std::string& text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

std::string prop(const std::map<std::string, std::string>& props, const char* key) {
  const auto found = props.find(key);
  return found == props.end() ? std::string() : found->second;
}

struct Facts {
  std::string name;
  std::string appId;
};

}  // namespace

ProcTable readProcTable() {
  ProcTable table;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return table;
  while (const dirent* entry = ::readdir(proc)) {
    const std::optional<std::int32_t> pid = pidText(entry->d_name);
    if (!pid) continue;
    const std::string base = std::string("/proc/") + entry->d_name;
    std::ifstream statFile(base + "/stat");
    std::stringstream stat;
    stat << statFile.rdbuf();
    std::optional<ProcStat> parsed = parseProcStat(stat.str());
    if (!parsed) continue;
    ProcInfo info{parsed->ppid, std::move(parsed->command), {}};
    char exe[4096];
    const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    if (n > 0) info.program.assign(exe, static_cast<std::size_t>(n));
    table[*pid] = std::move(info);
  }
  ::closedir(proc);
  return table;
}

std::vector<RunningApplication> LinuxWorkspace::runningApplications() {
  // What the graph says about each process: its application name and sandbox app id.
  std::map<std::int32_t, Facts> processes;
  {
    PipeWireGraph& graph = connectGraph_();
    PipeWireGraph::Locked lock(graph);
    auto note = [&](std::optional<std::int32_t> pid, const std::map<std::string, std::string>& props) {
      if (!pid) return;
      Facts& facts = processes[*pid];
      if (facts.name.empty()) facts.name = prop(props, "application.name");
      if (facts.appId.empty()) facts.appId = prop(props, "pipewire.access.portal.app_id");
    };
    for (const auto& [id, node] : graph.nodes()) {
      if (graph.playsForApp(node)) note(node.process, node.props);
    }
    for (const auto& [id, client] : graph.clients()) note(graph.processOf(client), client.props);
  }

  const ProcTable table = readProcTable();
  const std::vector<std::int32_t> windowPids = x11_.windowPids();
  const std::unordered_set<std::int32_t> windowed(windowPids.begin(), windowPids.end());
  std::map<std::int32_t, Facts> apps;  // ordered by pid
  for (const std::int32_t pid : windowPids) {
    if (table.contains(pid)) (void)apps[pid];
  }
  for (const auto& [pid, facts] : processes) {
    if (!table.contains(pid)) continue;  // gone already
    const std::int32_t app = appPidOf(pid, table, windowed);
    Facts& entry = apps[app];
    // Only the app's own process names it: a helper's name is not the app's.
    if (app == pid) entry.name = facts.name;
    if (entry.appId.empty()) entry.appId = facts.appId;
  }

  std::vector<RunningApplication> result;
  for (const auto& [pid, facts] : apps) {
    RunningApplication app;
    app.pid = pid;
    app.activationPolicy = ActivationPolicy::regular;
    if (!facts.name.empty()) {
      app.localizedName = facts.name;
    } else if (const auto info = table.find(pid); info != table.end()) {
      app.localizedName = programName(info->second);
    }
    if (!facts.appId.empty()) app.bundleIdentifier = facts.appId;
    result.push_back(std::move(app));
  }
  return result;
}

void LinuxWorkspace::observeDidActivateApplication(std::function<void()> handler) {
  x11_.observeActivation(std::move(handler));
}

void LinuxWorkspace::observeWillSleep(std::function<void()> handler) {
  logind_.observeWillSleep(std::move(handler));
}

}  // namespace zavro::livetap::linuxdesktop
