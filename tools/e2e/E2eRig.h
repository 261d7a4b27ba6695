#pragma once
// The pieces of an end-to-end run of the live link: the real bundle (its test variant) loaded by our
// headless host, its editor opened through the test hooks with a page stand-in that records every
// value the plug-in sends, and the reference desktop app serving from a thread of this process.
//
// The plug-in looks for its bridge folder only at its fixed default place under the user's home,
// so the app runs there too. Two runs at once would meet in that folder: the tests are registered
// to run serially, and what the app received is always filtered by this plug-in's connections.
//
// Threads: everything here is called from the test's thread, except PageView's web-view calls,
// which come from the plug-in's logical main thread (its idle timer or a test-hook call).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/Json.h"
#include "plugin/framework/WebView.h"
#include "tools/headless-host/AppLink.h"
#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/HostObjects.h"
#include "tools/headless-host/PluginInstance.h"
#include "tools/reference-app/Options.h"

namespace zavro::e2e {

using Clock = std::chrono::steady_clock;

// Polls `done` every 10 ms until it holds or `seconds` have passed; returns its last answer.
// Sanitizer builds are several times slower, so callers give generous limits.
bool WaitFor(double seconds, const std::function<bool()>& done);

// Seconds between two points of the steady clock.
double Seconds(Clock::time_point from, Clock::time_point to);

// The plug-in's default bridge folder and its socket path.
std::string BridgeDir();
std::string SocketPath();

// The editor page's stand-in: every "state" object the plug-in sent, with the time it arrived, and
// the last value of every other type.
class PageView final : public framework::IWebView {
 public:
  struct Seen {
    Json state;
    Clock::time_point at;
  };

  void EvaluateJavaScript(const std::string& script) override;
  void LoadFile(const std::string&) override {}
  void EnableScroll(bool) override {}

  std::vector<Seen> States() const;
  Json LastState() const;  // null until the first state
  // Entries of the last state; empty strings until the first state.
  std::string LinkState() const;
  std::string LinkDetail() const;
  std::string LiveState() const;
  std::string PrintState() const;
  std::string PrintNote() const;
  // How many state objects carried link state `state` (each "link" message produces one).
  int CountLink(const std::string& state) const;
  // Arrival time of the first state at or after index `from` whose link state is `state` (and
  // detail `detail` unless null); false when none yet.
  bool FindLink(size_t from, const std::string& state, Clock::time_point& at, size_t* index = nullptr) const;
  // The live states in order of arrival, consecutive repeats folded.
  std::vector<std::string> LiveHistory() const;
  // "no-app > connected > ...": the link states in order of arrival, for failure messages.
  std::string LinkTrace() const;
  // The last value of another type than "state" (an app message passed on to the page), or null.
  Json LastValue(const std::string& type) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> states_;
  std::map<std::string, Json> others_;
};

// One instance of the real bundle, started for 32-bit stereo processing, with its editor open on a
// PageView. The plug-in's own 20 ms idle timer drives its main-thread work (link start, app
// messages, editor updates).
class Plugin {
 public:
  Plugin() = default;
  ~Plugin();  // closes the editor, tears the instance down, unloads the module
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // `hookEditor`: open the editor on the PageView through the test hooks; without it the test
  // opens the real editor view itself (host::RealEditor).
  [[nodiscard]] bool Open(int maxBlock, std::string& error, bool hookEditor = true);

  host::PluginInstance& Instance() { return *instance_; }
  PageView& View() { return view_; }
  // Posts an editor command such as {"cmd":"live.start"} as the page would.
  void Command(const std::string& commandJson);
  // The host name the plug-in reports (the "host" of its hello), from its editor state.
  std::string HostName() const;

 private:
  // A host that no other test of this project plays, so that its connections stand out in the
  // app's log if a test of another build on this machine reaches the same app.
  host::HostContext host_{"Zrythm"};
  std::unique_ptr<host::BundleModule> module_;
  std::unique_ptr<host::PluginInstance> instance_;
  PageView view_;
  bool editorOpen_ = false;
};

// The reference app on the default bridge folder, run on a thread of its own, writing into a fresh
// temporary folder that is removed afterwards.
class App {
 public:
  explicit App(refapp::Options options);  // the destructor stops it and removes its output folder
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Sets the app up and starts serving. Another app still listening on the folder (a test of
  // another build on this machine) is waited out for a while.
  [[nodiscard]] bool Start(std::string& error);
  // Asks the app to stop and waits for it; the app closes its connections and removes its socket.
  void Stop();
  // Summary of the finished run (null before Stop).
  const Json& Summary() const { return link_.Summary(); }

  // Every complete line of the message log so far (the app flushes it about every 200 ms).
  std::vector<Json> Log() const;
  // The connections whose hello named `hostName` and that the app welcomed. A plug-in that read the
  // key file just before this app replaced it is refused once (and retries 5 s later); such a
  // connection never carries anything and is left out.
  std::set<int64_t> ConnectionsOf(const std::string& hostName) const;
  // The received live audio as interleaved floats; empty when the file cannot be read.
  std::vector<float> ReceivedSamples(int& channels) const;
  std::string OutDir() const { return link_.OutDir(); }
  std::string PrintInbox() const { return OutDir() + "/print-inbox"; }

 private:
  host::AppLink link_;
};

// Log lines of connections in `conns` with kind "audio" (valid payloads only), in arrival order.
std::vector<Json> AudioEntries(const std::vector<Json>& log, const std::set<int64_t>& conns);
// Messages with "t" == `type` in direction `dir` ("in": from the plug-in, "out": to it) of `conns`.
std::vector<Json> Messages(const std::vector<Json>& log, const std::set<int64_t>& conns, const std::string& dir,
                           const std::string& type);
// The frames received so far by `conns` (sum of the audio entries' frame counts).
uint64_t AudioFrames(const std::vector<Json>& log, const std::set<int64_t>& conns);

// The rate every end-to-end run uses.
inline constexpr double kRate = 48000;

// A number field, or NaN when absent or not a number.
double Num(const Json& o, const char* key);

}  // namespace zavro::e2e
