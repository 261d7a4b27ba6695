#pragma once
// What the plug-in fuzz targets share: a plug-in instance set up the way a host sets it up (the
// fuzzer's thread plays the main and the audio thread; the idle timer never runs, so no link is
// ever started), with its editor open on a web view that only counts what reaches it, and the
// check that a saved state restores into another instance and saves again to the same bytes.
//
// Instances are kept across inputs: making one allocates and clears its two block rings (about
// 6 MiB), which would cut the fuzzer to a few inputs a second. Reset brings back everything a
// state or a page message can change that the saved state holds (song, alignment, bypass flag);
// what else the page may change (the print note, say) only shows in the state sent to the page.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Json.h"
#include "plugin/framework/Base64.h"
#include "plugin/framework/Instance.h"
#include "plugin/framework/WebView.h"

namespace zavro::fuzz {

class CountingWebView final : public framework::IWebView {
 public:
  void EvaluateJavaScript(const std::string& script) override { bytes += script.size(); }
  void LoadFile(const std::string&) override {}
  void EnableScroll(bool) override {}
  size_t bytes = 0;
};

struct FuzzHost {
  FuzzHost() : instance(framework::InstanceInfo{"/nonexistent/ZAVRO.vst3"}) {
    instance.SetAPI("VST3");
    instance.SetHost("Ardour", "8.1");
    instance.SetChannelsConnected(2, 2);
    instance.SetupProcessing(48000, 64, false);
    instance.OpenEditor(&view);
    instance.PageLoaded();
    pristine = instance.SaveState();
  }

  // Song and alignment back to null, the bypass flag back to off.
  void Reset() {
    for (const char* command : {R"({"cmd":"song.clear"})", R"({"cmd":"align.set"})"}) {
      const Json msg = {{"msg", "SAMFUI"}, {"msgTag", 1}, {"ctrlTag", 0}, {"data", framework::EncodeBase64(command)}};
      instance.PostPageMessage(DumpJson(msg));
    }
    if (!instance.LoadState(pristine.data(), pristine.size()) || instance.SaveState() != pristine) std::abort();
  }

  // One block through the audio path, so the plug-in has a transport snapshot.
  void Process() {
    float left[64] = {}, right[64] = {};
    const float* in[2] = {left, right};
    float* out[2] = {left, right};
    framework::ITimeInfo t;
    t.mTempo = 120;
    t.mSamplePos = 0;
    t.mTransportIsRunning = true;
    instance.Process(in, 2, out, 2, 64, t);
  }

  CountingWebView view;
  framework::Instance instance;
  std::vector<uint8_t> pristine;  // the state of a new instance
};

// Whatever the plug-in holds must save into a state that a fresh instance accepts and saves again
// byte for byte; anything else would lose the user's settings with the project.
inline void CheckStateRoundTrip(framework::Instance& instance) {
  static FuzzHost other;
  other.Reset();
  const std::vector<uint8_t> saved = instance.SaveState();
  if (!other.instance.LoadState(saved.data(), saved.size())) std::abort();
  if (other.instance.SaveState() != saved) std::abort();
}

}  // namespace zavro::fuzz
