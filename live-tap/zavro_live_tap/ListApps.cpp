#include "live-tap/zavro_live_tap/ListApps.h"

#include <algorithm>

#include "common/Json.h"
#include "live-tap/LiveTapCore/EventLine.h"
#include "live-tap/zavro_live_tap/AudioProcesses.h"
#include "live-tap/zavro_live_tap/Output.h"
#include "live-tap/zavro_live_tap/Sessions.h"

namespace zavro::livetap {

std::vector<AppEntry> listApps(Platform& platform) {
  const ParentMap parents = listParents(platform);
  const std::vector<AudioProc> all = audioProcesses(platform, parents);
  const std::int32_t self = platform.processes().selfPid();

  std::vector<AppEntry> entries;
  for (const RunningApplication& app : platform.workspace().runningApplications()) {
    if (app.activationPolicy != ActivationPolicy::regular || app.pid == self) continue;
    const std::vector<AudioProc> mine = appAudio(platform, app.pid, app.bundleIdentifier, all, parents,
                                                 Selection::list);
    if (mine.empty()) continue;
    AppEntry entry;
    entry.pid = app.pid;
    entry.bundleId = app.bundleIdentifier.value_or("");
    entry.name = app.localizedName ? *app.localizedName
                 : app.bundleIdentifier ? *app.bundleIdentifier
                                        : "App";
    entry.playing = std::any_of(mine.begin(), mine.end(), [](const AudioProc& p) { return p.running; });
    entry.processes = static_cast<std::int64_t>(mine.size());
    entries.push_back(std::move(entry));
  }
  // UTF-8's byte order is the order of the code points, so this sorts by scalar values. Names are
  // compared as the workspace gives them: no normalisation library is linked, so a name in
  // decomposed form sorts by its decomposed scalars.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AppEntry& a, const AppEntry& b) { return a.name < b.name; });
  return entries;
}

std::string listText(const std::vector<AppEntry>& apps) {
  Json array = Json::array();
  for (const AppEntry& app : apps) {
    array.push_back(Json{{"bundleId", app.bundleId},
                         {"name", app.name},
                         {"pid", app.pid},
                         {"playing", app.playing},
                         {"processes", app.processes}});
  }
  return escapeSolidus(DumpJson(array));
}

int runList(Platform& platform, const SystemFacts&, const Streams& streams) {
  (void)writeAll(streams.out, listText(listApps(platform)) + "\n");
  return 0;
}

}  // namespace zavro::livetap
