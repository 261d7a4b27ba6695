#include "live-tap/platform/linux/LinuxWorkspace.h"

#include <map>

#include "live-tap/platform/linux/DesktopEntries.h"
#include "live-tap/platform/linux/LinuxApps.h"
#include "live-tap/platform/linux/Logind.h"
#include "live-tap/platform/linux/PipeWireGraph.h"
#include "live-tap/platform/linux/X11Input.h"

namespace zavro::livetap::linuxdesktop {
namespace {

std::string prop(const std::map<std::string, std::string>& props, const char* key) {
  const auto found = props.find(key);
  return found == props.end() ? std::string() : found->second;
}

struct Facts {
  std::string name;
  std::string appId;
};

}  // namespace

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
    for (const auto& [id, client] : graph.clients()) note(client.process, client.props);
  }

  const std::shared_ptr<const AppsSnapshot> snapshot = apps_.snapshot();
  std::map<std::int32_t, Facts> apps;  // ordered by pid
  for (const std::int32_t pid : snapshot->windowPids) (void)apps[pid];
  for (const auto& [pid, facts] : processes) {
    if (!readProcess(pid)) continue;  // gone already
    const std::int32_t app = snapshot->appOf(pid);
    Facts& entry = apps[app];
    // Only the app's own process names it: a helper's name is not the app's.
    if (app == pid) entry.name = facts.name;
    if (entry.appId.empty()) entry.appId = facts.appId;
  }

  std::vector<RunningApplication> result;
  WindowNames windowNames;
  for (const auto& [pid, facts] : apps) {
    RunningApplication app;
    app.pid = pid;
    app.activationPolicy = ActivationPolicy::regular;
    const auto window = snapshot->windowClasses.find(pid);
    if (window != snapshot->windowClasses.end()) {
      app.localizedName = windowNames.nameFor(window->second);
    } else if (!facts.name.empty()) {
      app.localizedName = plainApplicationName(facts.name);
    } else if (const std::optional<ProcInfo> info = readProcess(pid)) {
      app.localizedName = programName(*info);
    } else {
      continue;  // gone already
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
