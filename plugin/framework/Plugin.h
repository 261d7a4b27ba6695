#pragma once
// The plug-in base class: what a product derives from and what it may ask of its host.
//
// Threads. The framework gives the plug-in one logical main thread: OnIdle (every 20 ms), state
// save and restore, editor open and close and page messages run one at a time, never on the audio
// thread, so members kept "main thread only" need no lock. ProcessBlock runs on the host's audio
// thread (real-time: no lock, no allocation, no blocking call).
//
// The format adapter never sees the product's class: it drives an Instance (Instance.h), which
// owns the Plugin made by MakePlug.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "plugin/framework/ByteChunk.h"
#include "plugin/framework/Config.h"
#include "plugin/framework/HostInfo.h"
#include "plugin/framework/TimeInfo.h"
#include "plugin/framework/WebView.h"

namespace zavro::framework {

enum class ERoute { kInput, kOutput };

class Plugin {
 public:
  Plugin(const Config& config, const InstanceInfo& info);
  virtual ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // ---- Overridden by the product --------------------------------------------------------------
  // Main thread: the editor's page finished loading (each time it does).
  virtual void OnUIOpen() {}
  // Main thread: the page asked to close. Closing the editor window itself does not call this.
  virtual void OnUIClose() {}
  // Main thread: a message the page sent with IPlugSendMsg ("SAMFUI"), its data base64-decoded.
  virtual bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
    (void)msgTag, (void)ctrlTag, (void)dataSize, (void)data;
    return false;
  }
  // Main thread: append the plug-in's state to `chunk`.
  virtual bool SerializeState(IByteChunk& chunk) const { (void)chunk; return true; }
  // Main thread (possibly while the audio thread runs): read the state at `startPos`; return the
  // position after the plug-in's data.
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { (void)chunk; return startPos; }
  // Main thread, every 20 ms from the host's first activation of the processor or first opening of
  // the editor (whichever comes first) until the plug-in is terminated; never during a plug-in scan.
  virtual void OnIdle() {}
  // Audio thread, real-time. inputs[c] / outputs[c] may be null for a channel that has no buffer.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) = 0;

  // ---- Queries -----------------------------------------------------------------------------------
  // Any thread.
  double GetSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
  int GetBlockSize() const { return blockSize_.load(std::memory_order_relaxed); }
  bool GetRenderingOffline() const { return offline_.load(std::memory_order_relaxed); }
  int NChannelsConnected(ERoute direction) const {
    return (direction == ERoute::kInput ? inputsConnected_ : outputsConnected_).load(std::memory_order_relaxed);
  }
  // Audio thread, during ProcessBlock: the transport of the current block.
  const ITimeInfo& GetTimeInfo() const { return timeInfo_; }
  // Main thread.
  EHost GetHost() const { return host_; }
  std::string GetHostStr() const { return HostText(host_); }
  std::string GetHostVersionStr() const { return hostVersion_; }
  std::string GetAPIStr() const { return api_; }
  const Config& GetConfig() const { return config_; }
  const InstanceInfo& GetInstanceInfo() const { return info_; }

  // ---- Web-view editor (main thread) -------------------------------------------------------------
  // Runs a script in the page, whatever its length. Dropped when there is no web view or while the
  // page is loading.
  void EvaluateJavaScript(const std::string& script);
  // Loads `fileName` from the bundle's web resource folder.
  void LoadFile(const std::string& fileName, const std::string& bundleID);
  void EnableScroll(bool enable);
  // The maximum script length: the largest message the page may send, in bytes of its decoded data.
  // A longer one is refused before OnMessage. Scripts to the page are not limited.
  void SetMaxJSStringLength(int length) { maxJSStringLength_ = length; }
  int GetMaxJSStringLength() const { return maxJSStringLength_; }
  // Runs each time an editor opens, before its page loads.
  void SetEditorInitFunc(std::function<void()> func) { editorInit_ = std::move(func); }

 private:
  friend class Instance;

  Config config_;
  InstanceInfo info_;
  std::atomic<double> sampleRate_{0};
  std::atomic<int> blockSize_{0};
  std::atomic<bool> offline_{false};
  std::atomic<int> inputsConnected_{0};
  std::atomic<int> outputsConnected_{0};
  ITimeInfo timeInfo_;
  EHost host_ = EHost::Unknown;
  std::string hostVersion_;
  std::string api_;
  IWebView* webView_ = nullptr;
  bool pageLoading_ = false;
  int maxJSStringLength_ = 8192;
  std::function<void()> editorInit_;
};

// Defined once by the product: its configuration (also read by the module before any instance
// exists) and its constructor.
Config PluginConfig();
std::unique_ptr<Plugin> CreatePlugin(const InstanceInfo& info);

// Constructs the product's plug-in while holding a process-wide mutex, so instances are never
// constructed concurrently. Returns null if construction failed.
std::unique_ptr<Plugin> MakePlug(const InstanceInfo& info);

}  // namespace zavro::framework
