#include "tools/headless-host/Demo.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "common/Json.h"
#include "tools/headless-host/AppLink.h"
#include "tools/headless-host/AudioRun.h"
#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/EditorProbe.h"
#include "tools/headless-host/PluginInstance.h"
#include "tools/headless-host/Scan.h"

namespace zavro::host {
namespace {

bool ToNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

bool ToInt(const std::string& text, int& out, int min, int max) {
  double v = 0;
  if (!ToNumber(text, v) || v != std::floor(v) || v < min || v > max) return false;
  out = static_cast<int>(v);
  return true;
}

void Line(std::ostream& out, const std::string& label, const std::string& text) {
  out << "  " << std::left << std::setw(18) << (label + ":") << text << "\n";
}

const char* YesNo(bool v) { return v ? "yes" : "no"; }

}  // namespace

std::string DemoUsage(const std::string& defaultBundle) {
  std::ostringstream s;
  s << "Usage: zavro-headless-host [options]\n"
       "Loads a VST3 bundle through its exported entry points like a DAW, runs audio through it\n"
       "and reports what it saw: scan, recognised host name, blocks processed, pass-through,\n"
       "allocations on the audio thread, state saved and restored.\n\n"
       "Options:\n"
       "  --bundle PATH        the ZAVRO.vst3 folder (default: "
    << defaultBundle
    << ")\n"
       "  --host-name NAME     the host application name the plug-in is told (default: Ardour)\n"
       "  --expect-host NAME   fail unless the plug-in reports this recognised host name (on its\n"
       "                       page through the test bundle's hooks, or to the app in this process)\n"
       "  --seconds S          audio to process (default: 2)\n"
       "  --sample-rate HZ     (default: 48000)\n"
       "  --block N            frames per process call, 0 allowed (default: 512)\n"
       "  --max-block N        maximum announced in setupProcessing (default: the block size)\n"
       "  --channels 1|2       mono->mono or stereo->stereo (default: 2)\n"
       "  --double             64-bit samples (default: 32-bit)\n"
       "  --in-place           output buffers are the input buffers\n"
       "  --realtime           pace the process calls at the speed of the audio\n"
       "  --no-app             do not start the reference desktop app (by default it runs in this\n"
       "                       process on the plug-in's bridge folder and the plug-in streams to it)\n"
       "  --signal FILE        a WAV file as input (default: a generated tone)\n"
       "  --transport SCRIPT   comma-separated SECONDS:ACTION items; actions play, stop,\n"
       "                       tempo=BPM, sig=N/D, loop=START-END (quarter notes), noloop,\n"
       "                       locate=QN (default: "
    << DemoOptions().transport
    << ")\n"
       "  --help               this text\n\n"
       "Exit status: 0 all checks held, 1 a check failed, 2 the bundle could not be used or bad usage.\n";
  return s.str();
}

bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& o, bool& help, std::string& error) {
  help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    const std::string value = hasValue ? args[i + 1] : std::string();
    bool ok = true;
    bool usedValue = true;
    if (a == "--help" || a == "-h") {
      help = true;
      usedValue = false;
    } else if (a == "--double") {
      o.sample64 = true, usedValue = false;
    } else if (a == "--in-place") {
      o.inPlace = true, usedValue = false;
    } else if (a == "--realtime") {
      o.realtime = true, usedValue = false;
    } else if (a == "--no-app") {
      o.withApp = false, usedValue = false;
    } else if (!hasValue) {
      error = a.rfind("--", 0) == 0 ? a + " needs a value" : "unknown argument " + a;
      return false;
    } else if (a == "--bundle") {
      o.bundle = value;
    } else if (a == "--host-name") {
      o.hostName = value;
    } else if (a == "--expect-host") {
      o.expectHost = value;
    } else if (a == "--seconds") {
      ok = ToNumber(value, o.seconds) && o.seconds >= 0 && o.seconds <= 3600;
    } else if (a == "--sample-rate") {
      ok = ToNumber(value, o.sampleRate) && o.sampleRate >= 8000 && o.sampleRate <= 768000;
    } else if (a == "--block") {
      ok = ToInt(value, o.blockSize, 0, 1 << 20);
    } else if (a == "--max-block") {
      ok = ToInt(value, o.maxBlock, 1, 1 << 20);
    } else if (a == "--channels") {
      ok = ToInt(value, o.channels, 1, 2);
    } else if (a == "--signal") {
      o.signalFile = value;
    } else if (a == "--transport") {
      o.transport = value;
    } else {
      error = "unknown option " + a;
      return false;
    }
    if (!ok) {
      error = "bad value for " + a + ": " + value;
      return false;
    }
    if (usedValue) ++i;
  }
  return true;
}

namespace {

// What the steps of one run share. Members go in reverse order: instances before the host context
// and the module they use, the app last.
struct DemoRun {
  DemoRun(const DemoOptions& options, std::ostream& stream) : o(options), out(stream), host(options.hostName) {}

  const DemoOptions& o;
  std::ostream& out;
  AppLink app;
  ScannedClass cls;
  RunOptions audio;
  ProcessConfig config;
  std::unique_ptr<BundleModule> module;
  HostContext host;
  std::unique_ptr<PluginInstance> a;
  std::string recognised;      // the host name the page showed; empty when not observed
  bool expectPending = false;  // --expect-host waits for the app's report
  bool allHeld = true;
};

// 0. The reference app in this process.
void StartApp(DemoRun& r) {
  std::string why;
  Line(r.out, "desktop app",
       r.app.Start(why) ? "reference app serving on the plug-in's bridge folder" : "not started: " + why);
}

// 1. Ardour's scan; false when the bundle cannot be used.
bool Scan(DemoRun& r) {
  const ScanResult scan = ScanBundle(r.o.bundle, r.o.hostName);
  if (!scan.ok) {
    Line(r.out, "scan", "FAILED: " + scan.error);
    return false;
  }
  r.cls = scan.classes.front();
  Line(r.out, "scan", "ok, " + std::to_string(scan.classes.size()) + " class \"" + r.cls.info.name + "\" (" +
                          r.cls.info.subCategories + ", version " + r.cls.info.version + ", " +
                          r.cls.info.sdkVersion + "), " + std::to_string(r.cls.audioIn) + " in / " +
                          std::to_string(r.cls.audioOut) + " out, vendor " + scan.factory.vendor);
  return true;
}

// The audio to play: the transport script and the signal; false on a bad one.
bool PrepareAudio(DemoRun& r) {
  const DemoOptions& o = r.o;
  std::string error;
  if (!ParseTransportScript(o.transport, o.sampleRate, r.audio.transport, error)) {
    Line(r.out, "transport", "bad script: " + error);
    return false;
  }
  r.audio.blockSize = o.blockSize;
  r.audio.inPlace = o.inPlace;
  r.audio.realtime = o.realtime || r.app.Running();
  r.audio.signal = Signal::Tone(o.sampleRate);
  if (!o.signalFile.empty() && !Signal::FromFile(o.signalFile, r.audio.signal, error)) {
    Line(r.out, "signal", error);
    return false;
  }
  const int64_t frames = std::llround(o.seconds * o.sampleRate);
  r.audio.blocks = o.blockSize > 0 ? (frames + o.blockSize - 1) / o.blockSize : 16;
  r.config.sampleRate = o.sampleRate;
  r.config.maxBlock = o.maxBlock > 0 ? o.maxBlock : std::max(o.blockSize, 1);
  r.config.channels = o.channels;
  r.config.sample64 = o.sample64;
  return true;
}

// 2. Instance A, created and started as Ardour does; false when that fails.
bool StartInstance(DemoRun& r) {
  std::string error;
  r.module = BundleModule::Open(r.o.bundle, error);
  if (!r.module) {
    Line(r.out, "load", "FAILED: " + error);
    return false;
  }
  r.a = PluginInstance::Create(*r.module, r.cls.info.cid, r.host, error);
  if (!r.a || !r.a->Start(r.config, error)) {
    Line(r.out, "instance", "FAILED: " + error);
    return false;
  }
  r.allHeld = r.a->ChannelsAccepted();
  Line(r.out, "instance", std::string("created, initialised twice, started (") +
                              (r.o.channels == 1 ? "mono" : "stereo") + " " +
                              (r.a->ChannelsAccepted() ? "accepted" : "REFUSED") + ", " +
                              (r.o.sample64 ? "64" : "32") + "-bit, max block " + std::to_string(r.config.maxBlock) +
                              ")");
  return true;
}

// Compares the recognised host name with --expect-host.
void CheckExpectedHost(DemoRun& r, const std::string& recognised) {
  if (r.o.expectHost.empty() || recognised == r.o.expectHost) return;
  Line(r.out, "expected host", "MISMATCH: expected \"" + r.o.expectHost + "\"");
  r.allHeld = false;
}

// 3. What the plug-in recognised, seen through its editor page (the test bundle's hooks); then a
//    song for the state.
void ReadEditor(DemoRun& r) {
  Line(r.out, "host name given", "\"" + r.o.hostName + "\" (IHostApplication::getName asked " +
                                     std::to_string(r.host.NameQueries()) + " time(s))");
  EditorProbe probe;
  IZavroTestHooks* hooks = r.a->TestHooks();
  if (hooks == nullptr || hooks->openEditor(&probe) != kResultOk) {
    Line(r.out, "host recognised", r.app.Running() ? "told to the app (below); this bundle has no test hooks"
                                                   : "not observable (this bundle has no test hooks)");
    r.expectPending = true;
    return;
  }
  hooks->pageLoaded();
  const Json entry = ParseJson(probe.LastHostEntry());
  const std::string song = PageMessage(
      R"({"cmd":"song.set","trackId":"demo-track","versionId":"v1","trackTitle":"Demo Song \u266b",)"
      R"("versionTitle":"Take 1","projectTitle":"Headless"})");
  hooks->postPageMessage(song.data(), static_cast<int32>(song.size()));
  hooks->closeEditor();
  r.recognised = StringField(entry, "name");
  Line(r.out, "host recognised", "\"" + r.recognised + "\", format \"" + StringField(entry, "format") + "\"");
  CheckExpectedHost(r, r.recognised);
}

// 4. The signal through A with the scripted transport: pass-through and allocations.
void PlayAudio(DemoRun& r) {
  const RunReport rep = RunAudio(*r.a, r.audio);
  std::ostringstream audio;
  audio << rep.blocks << " blocks of " << r.o.blockSize << " frames (" << rep.frames << " frames, " << std::fixed
        << std::setprecision(2) << rep.frames / r.o.sampleRate << " s), " << rep.playingBlocks << " playing";
  if (rep.failedCalls > 0) audio << ", " << rep.failedCalls << " FAILED calls";
  Line(r.out, "processed", audio.str());
  Line(r.out, "pass-through", rep.bitExact ? "bit-exact" : "NOT bit-exact (first difference at frame " +
                                                             std::to_string(rep.firstMismatch) + ")");
  Line(r.out, "allocations", std::to_string(rep.allocations) + " inside process calls");
  r.allHeld = r.allHeld && rep.failedCalls == 0 && rep.bitExact && rep.allocations == 0 && rep.blocks > 0;
}

// 5. A's state (behind Ardour's 48-byte header) into a fresh instance B while B processes; B's
//    saved state must be the same. B is torn down here too.
void RoundTripState(DemoRun& r) {
  std::vector<uint8_t> saved;
  const bool savedOk = r.a->SaveState(saved, 48);
  std::string error;
  std::unique_ptr<PluginInstance> b = PluginInstance::Create(*r.module, r.cls.info.cid, r.host, error);
  bool restored = false;
  if (savedOk && b && b->Start(r.config, error)) {
    RunOptions background = r.audio;
    background.blocks = 1 << 30;
    background.realtime = true;
    AudioThread audioThread(*b, background);
    const tresult loaded = b->LoadState(saved);
    audioThread.Stop();
    std::vector<uint8_t> again;
    restored = loaded == kResultOk && b->SaveState(again) && again == saved;
  }
  if (b) b->Teardown();
  Line(r.out, "state saved", savedOk ? std::to_string(saved.size()) + " bytes (product chunk + bypass flag)" : "FAILED");
  Line(r.out, "state restored",
       restored ? "into a new instance while it processed; its saved state is identical" : "FAILED");
  r.allHeld = r.allHeld && savedOk && restored;
}

// 6. Teardown in Ardour's order, the module unloaded; then what the app received.
void TearDown(DemoRun& r) {
  r.a->Teardown();
  const bool balanced = r.host.HeldReferences() == 0 && r.a->Handler().HeldReferences() == 0;
  r.a.reset();
  r.module.reset();
  Line(r.out, "teardown", std::string("Ardour's order, terminate twice; host references returned: ") + YesNo(balanced));
  r.allHeld = r.allHeld && balanced;
  std::string told;
  if (r.app.Running()) {
    const AppReport seen = r.app.Stop();
    std::ostringstream live;
    live << seen.liveFrames << " frames of live audio (" << std::fixed << std::setprecision(2)
         << seen.liveFrames / r.o.sampleRate << " s) from " << seen.sessions << " link session(s)";
    Line(r.out, "app received", live.str());
    told = seen.hostInGreeting;
    if (!told.empty()) Line(r.out, "app was told", "host \"" + told + "\"");
  }
  if (r.expectPending) CheckExpectedHost(r, told);
}

}  // namespace

int RunDemo(const DemoOptions& o, std::ostream& out) {
  out << "ZAVRO headless host\n";
  Line(out, "bundle", o.bundle);
  DemoRun run(o, out);
  if (o.withApp) StartApp(run);
  if (!Scan(run) || !PrepareAudio(run) || !StartInstance(run)) return 2;
  ReadEditor(run);
  PlayAudio(run);
  RoundTripState(run);
  TearDown(run);
  out << (run.allHeld ? "All checks held.\n" : "SOME CHECKS FAILED.\n");
  return run.allHeld ? 0 : 1;
}

}  // namespace zavro::host
