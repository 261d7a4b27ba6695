#include "tools/headless-host/EditorTour.h"

#include <sys/stat.h>

#include <ostream>

#include "common/testing/XSettings.h"
#include "common/testing/Xvfb.h"
#include "tools/headless-host/AppLink.h"
#include "tools/headless-host/AudioRun.h"
#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/PluginInstance.h"
#include "tools/headless-host/RealEditor.h"
#include "tools/headless-host/Scan.h"
#include "tools/reference-app/Options.h"

namespace zavro::host {
namespace {

std::string Text(const char* id) { return std::string("document.getElementById('") + id + "').textContent"; }

}  // namespace

int RunEditorTour(const std::string& bundle, const std::string& dir, std::ostream& out) {
  std::string error;
  mkdir(dir.c_str(), 0755);
  // Always a private display: the screenshots must not depend on (or disturb) the user's desktop.
  testing::Xvfb xvfb;
  if (!xvfb.Start(error)) {
    out << "  editor: cannot start Xvfb: " << error << "\n";
    return 2;
  }
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  PageProbe::Get();  // sets its variable before any plug-in thread runs
  const ScanResult scan = ScanBundle(bundle, "Ardour");
  std::unique_ptr<BundleModule> module = scan.ok ? BundleModule::Open(bundle, error) : nullptr;
  if (!module) {
    out << "  editor: cannot load the bundle: " << (scan.ok ? error : scan.error) << "\n";
    return 2;
  }
  HostContext host("Ardour");
  std::unique_ptr<PluginInstance> plugin = PluginInstance::Create(*module, scan.classes.front().info.cid, host, error);
  ProcessConfig config;
  if (!plugin || !plugin->Start(config, error)) {
    out << "  editor: cannot start an instance: " << error << "\n";
    return 2;
  }
  RealEditor editor;
  if (!editor.Open(plugin->Controller(), error)) {
    out << "  editor: the view did not open: " << error << "\n";
    return 1;
  }
  if (!editor.WaitForPage()) {
    out << "  editor: " << (editor.Probe()->Connections() == 0
                                ? "no page probe answered: the tour needs the test bundle, whose helper has the probe"
                                : "the page did not load")
        << "\n";
    return 1;
  }
  int shots = 0;
  auto shoot = [&](const char* name, bool reached, const std::string& what) {
    editor.Run(0.3);
    const std::string path = dir + "/" + name;
    const bool saved = editor.Screenshot(path, error);
    shots += saved && reached;
    out << "  " << (reached ? "" : "NOT REACHED: ") << what << ": " << (saved ? path : "FAILED " + error) << "\n";
  };
  shoot("1-no-app.png", editor.WaitForValue(Text("linkText"), "Open ZAVRO to connect", 10), "no app");

  refapp::Options options;
  options.askLive = false;
  options.songs = 302;
  AppLink app(options);
  if (!app.Start(error)) out << "  (the reference app did not start: " << error << ")\n";
  const bool linked = editor.WaitForValue(Text("linkText"), "Connected to ZAVRO", 30);
  const bool live = linked && editor.Click("#liveStart") && editor.WaitForValue(Text("liveState"), "live", 30);
  // Some audio so that the playhead moves and the live stream carries something.
  RunOptions run;
  run.blocks = int64_t{1} << 40;
  run.realtime = true;
  run.countAllocations = false;
  run.signal = Signal::Tone(config.sampleRate);
  ParseTransportScript("0:locate=16,0:play", config.sampleRate, run.transport, error);
  auto audio = std::make_unique<AudioThread>(*plugin, run);
  editor.Run(1.0);
  shoot("2-linked-live.png", live, "linked and live");

  const bool song = editor.Click("#songsList") &&
                    editor.WaitForValue("document.querySelectorAll('#songs .item').length", "302", 30) &&
                    editor.Click("#songs .item") && editor.WaitForValue(Text("songTitle"), "Night Drive", 30);
  editor.Click("#songComments");
  editor.WaitForValue("document.querySelectorAll('#comments .comment').length", "2", 10);
  shoot("3-song.png", song, "song chosen");

  const bool printing = editor.Click("#printArm") && editor.WaitForValue(Text("printState"), "recording", 30);
  editor.Run(2.0);
  shoot("4-printing.png", printing, "printing");
  editor.Click("#printStop");
  editor.WaitForValue(Text("printState"), "idle", 30);

  const bool listed = editor.Click("#songsList") &&
                      editor.WaitForValue("document.querySelectorAll('#songs .item').length", "302", 30);
  shoot("5-song-list.png", listed, "the app's 302 songs");
  const bool searched = editor.Click("#songFilter") && editor.FieldHasTheKeyboard("songFilter") &&
                        editor.Window().Type("zur") &&
                        editor.WaitForValue("document.querySelectorAll('#songs .item').length<100", "true", 10);
  shoot("6-song-search.png", searched, "searched");
  editor.Click("#pickerClose");

  editor.Resize(480, 320);
  shoot("7-smallest.png", editor.WaitForValue("innerWidth+'x'+innerHeight", "480x320", 10), "the smallest size");

  editor.Close();
  testing::XSettings desktop;
  const bool scaled = desktop.Start(2, error) && editor.Open(plugin->Controller(), error) && editor.WaitForPage() &&
                      editor.WaitForValue("devicePixelRatio+' '+innerWidth+'x'+innerHeight", "2 640x420", 10);
  shoot("8-scale-2.png", scaled, "on a desktop scaled to 200 %");

  audio.reset();
  editor.Close();
  plugin->Teardown();
  plugin.reset();
  app.Stop();
  return shots == 8 ? 0 : 1;
}

}  // namespace zavro::host
