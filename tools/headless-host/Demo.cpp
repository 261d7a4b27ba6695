#include "tools/headless-host/Demo.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "common/Json.h"
#include "tools/headless-host/AppLink.h"
#include "tools/headless-host/AudioRun.h"
#include "tools/headless-host/EditorProbe.h"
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
       "  --expect-host NAME   fail unless the plug-in reports this recognised host name\n"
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

int RunDemo(const DemoOptions& o, std::ostream& out) {
  out << "ZAVRO headless host\n";
  Line(out, "bundle", o.bundle);
  AppLink app;
  if (o.withApp) {
    std::string why;
    Line(out, "desktop app", app.Start(why) ? "reference app serving on the plug-in's bridge folder" : "not started: " + why);
  }

  // 1. Scan.
  const ScanResult scan = ScanBundle(o.bundle, o.hostName);
  if (!scan.ok) {
    Line(out, "scan", "FAILED: " + scan.error);
    return 2;
  }
  const ScannedClass& cls = scan.classes.front();
  Line(out, "scan", "ok, " + std::to_string(scan.classes.size()) + " class \"" + cls.info.name + "\" (" +
                        cls.info.subCategories + ", version " + cls.info.version + ", " + cls.info.sdkVersion +
                        "), " + std::to_string(cls.audioIn) + " in / " + std::to_string(cls.audioOut) + " out, vendor " +
                        scan.factory.vendor);

  std::vector<TransportEvent> events;
  std::string error;
  if (!ParseTransportScript(o.transport, o.sampleRate, events, error)) {
    Line(out, "transport", "bad script: " + error);
    return 2;
  }
  RunOptions run;
  run.blockSize = o.blockSize;
  run.inPlace = o.inPlace;
  run.realtime = o.realtime || app.Running();
  run.transport = events;
  run.signal = Signal::Tone(o.sampleRate);
  if (!o.signalFile.empty() && !Signal::FromFile(o.signalFile, run.signal, error)) {
    Line(out, "signal", error);
    return 2;
  }
  const int64_t frames = std::llround(o.seconds * o.sampleRate);
  run.blocks = o.blockSize > 0 ? (frames + o.blockSize - 1) / o.blockSize : 16;

  // 2. Instance A, created and started as Ardour does.
  EnableTestHooks();
  std::unique_ptr<BundleModule> module = BundleModule::Open(o.bundle, error);
  if (!module) {
    Line(out, "load", "FAILED: " + error);
    return 2;
  }
  HostContext host(o.hostName);
  ProcessConfig config;
  config.sampleRate = o.sampleRate;
  config.maxBlock = o.maxBlock > 0 ? o.maxBlock : std::max(o.blockSize, 1);
  config.channels = o.channels;
  config.sample64 = o.sample64;
  std::unique_ptr<PluginInstance> a = PluginInstance::Create(*module, cls.info.cid, host, error);
  if (!a || !a->Start(config, error)) {
    Line(out, "instance", "FAILED: " + error);
    return 2;
  }
  bool allHeld = a->ChannelsAccepted();
  Line(out, "instance", std::string("created, initialised twice, started (") + (o.channels == 1 ? "mono" : "stereo") +
                            " " + (a->ChannelsAccepted() ? "accepted" : "REFUSED") + ", " +
                            (o.sample64 ? "64" : "32") + "-bit, max block " + std::to_string(config.maxBlock) + ")");

  // 3. What the plug-in recognised, seen through its editor page; then a song for the state.
  EditorProbe probe;
  std::string hostEntry;
  if (IZavroTestHooks* hooks = a->TestHooks(); hooks != nullptr && hooks->openEditor(&probe) == kResultOk) {
    hooks->pageLoaded();
    hostEntry = probe.LastHostEntry();
    const std::string song = PageMessage(
        R"({"cmd":"song.set","trackId":"demo-track","versionId":"v1","trackTitle":"Demo Song \u266b",)"
        R"("versionTitle":"Take 1","projectTitle":"Headless"})");
    hooks->postPageMessage(song.data(), static_cast<int32>(song.size()));
    hooks->closeEditor();
  }
  const Json hostJson = ParseJson(hostEntry);
  const std::string recognised = StringField(hostJson, "name");
  Line(out, "host name given", "\"" + o.hostName + "\" (IHostApplication::getName asked " +
                                   std::to_string(host.NameQueries()) + " time(s))");
  if (hostEntry.empty()) {
    Line(out, "host recognised", "not observable (the module has no test hooks)");
  } else {
    Line(out, "host recognised", "\"" + recognised + "\", format \"" + StringField(hostJson, "format") + "\"");
  }
  if (!o.expectHost.empty() && recognised != o.expectHost) {
    Line(out, "expected host", "MISMATCH: expected \"" + o.expectHost + "\"");
    allHeld = false;
  }

  // 4. Audio.
  const RunReport r = RunAudio(*a, run);
  std::ostringstream audio;
  audio << r.blocks << " blocks of " << o.blockSize << " frames (" << r.frames << " frames, "
        << std::fixed << std::setprecision(2) << r.frames / o.sampleRate << " s), " << r.playingBlocks << " playing";
  if (r.failedCalls > 0) audio << ", " << r.failedCalls << " FAILED calls";
  Line(out, "processed", audio.str());
  Line(out, "pass-through", r.bitExact ? "bit-exact" : "NOT bit-exact (first difference at frame " +
                                                          std::to_string(r.firstMismatch) + ")");
  Line(out, "allocations", std::to_string(r.allocations) + " inside process calls");
  allHeld = allHeld && r.failedCalls == 0 && r.bitExact && r.allocations == 0 && r.blocks > 0;

  // 5. State: A's chunk into a fresh, running instance B.
  std::vector<uint8_t> saved;
  const bool savedOk = a->SaveState(saved, 48);
  std::unique_ptr<PluginInstance> b = PluginInstance::Create(*module, cls.info.cid, host, error);
  bool restored = false;
  std::vector<uint8_t> again;
  if (savedOk && b && b->Start(config, error)) {
    RunOptions background = run;
    background.blocks = 1 << 30;
    background.realtime = true;
    AudioThread audioThread(*b, background);
    const tresult loaded = b->LoadState(saved);
    audioThread.Stop();
    restored = loaded == kResultOk && b->SaveState(again) && again == saved;
  }
  Line(out, "state saved", savedOk ? std::to_string(saved.size()) + " bytes (product chunk + bypass flag)" : "FAILED");
  Line(out, "state restored", restored ? "into a new instance while it processed; its saved state is identical"
                                       : "FAILED");
  allHeld = allHeld && savedOk && restored;

  // 6. Teardown.
  a->Teardown();
  if (b) b->Teardown();
  const bool balanced = host.HeldReferences() == 0 && a->Handler().HeldReferences() == 0;
  a.reset();
  b.reset();
  module.reset();
  Line(out, "teardown", std::string("Ardour's order, terminate twice; host references returned: ") + YesNo(balanced));
  allHeld = allHeld && balanced;
  if (app.Running()) {
    const AppReport seen = app.Stop();
    std::ostringstream live;
    live << seen.liveFrames << " frames of live audio (" << std::fixed << std::setprecision(2)
         << seen.liveFrames / o.sampleRate << " s) from " << seen.sessions << " link session(s)";
    Line(out, "app received", live.str());
    if (!seen.hostInGreeting.empty()) Line(out, "app was told", "host \"" + seen.hostInGreeting + "\"");
  }
  out << (allHeld ? "All checks held.\n" : "SOME CHECKS FAILED.\n");
  return allHeld ? 0 : 1;
}

}  // namespace zavro::host
