#include "tools/e2e/E2eRig.h"

#include <cmath>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "plugin/platform/BridgeFolder.h"
#include "tools/headless-host/EditorProbe.h"
#include "common/testing/TempDir.h"

namespace zavro::e2e {
namespace {

// True when a listener accepts connections on the bridge socket.
bool SomeoneListens() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = SocketPath();
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const bool live = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return live;
}

constexpr char kReceivePrefix[] = "window.ZAVRO && ZAVRO.receive(";

std::string Entry(const Json& state, const char* object, const char* key) {
  if (!HasObject(state, object)) return {};
  return StringField(state[object], key);
}

}  // namespace

bool WaitFor(double seconds, const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string BridgeDir() { return platform::DefaultBridgeDir(); }
std::string SocketPath() { return BridgeDir() + "/bridge.sock"; }

// ---- PageView ---------------------------------------------------------------------------------

void PageView::EvaluateJavaScript(const std::string& script) {
  const size_t prefix = sizeof(kReceivePrefix) - 1;
  if (script.rfind(kReceivePrefix, 0) != 0 || script.size() < prefix + 1 || script.back() != ')') return;
  Json value = ParseJson(std::string_view(script).substr(prefix, script.size() - prefix - 1));
  const std::string type = StringField(value, "t");
  std::lock_guard lock(mutex_);
  if (type == "state") states_.push_back({std::move(value), Clock::now()});
  else others_[type] = std::move(value);
}

Json PageView::LastValue(const std::string& type) const {
  std::lock_guard lock(mutex_);
  const auto it = others_.find(type);
  return it == others_.end() ? Json() : it->second;
}

std::string PageView::LinkTrace() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const Seen& s : states_) {
    const std::string detail = Entry(s.state, "link", "detail");
    out += (out.empty() ? "" : " > ") + Entry(s.state, "link", "state") + (detail.empty() ? "" : " (" + detail + ")");
  }
  return out;
}

std::vector<PageView::Seen> PageView::States() const {
  std::lock_guard lock(mutex_);
  return states_;
}

Json PageView::LastState() const {
  std::lock_guard lock(mutex_);
  return states_.empty() ? Json() : states_.back().state;
}

std::string PageView::LinkState() const { return Entry(LastState(), "link", "state"); }
std::string PageView::LinkDetail() const { return Entry(LastState(), "link", "detail"); }
std::string PageView::LiveState() const { return Entry(LastState(), "live", "state"); }
std::string PageView::PrintState() const { return Entry(LastState(), "print", "state"); }
std::string PageView::PrintNote() const { return Entry(LastState(), "print", "note"); }

int PageView::CountLink(const std::string& state) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const Seen& s : states_) n += Entry(s.state, "link", "state") == state ? 1 : 0;
  return n;
}

bool PageView::FindLink(size_t from, const std::string& state, Clock::time_point& at, size_t* index) const {
  std::lock_guard lock(mutex_);
  for (size_t i = from; i < states_.size(); ++i) {
    if (Entry(states_[i].state, "link", "state") != state) continue;
    at = states_[i].at;
    if (index != nullptr) *index = i;
    return true;
  }
  return false;
}

std::vector<std::string> PageView::LiveHistory() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Seen& s : states_) {
    const std::string live = Entry(s.state, "live", "state");
    if (out.empty() || out.back() != live) out.push_back(live);
  }
  return out;
}

// ---- Plugin -----------------------------------------------------------------------------------

bool Plugin::Open(int maxBlock, std::string& error, bool hookEditor) {
  module_ = host::BundleModule::Open(ZAVRO_TEST_BUNDLE_DIR, error);
  if (!module_) return false;
  const std::vector<host::ClassDescription> classes = module_->Classes();
  if (classes.empty()) {
    error = "the bundle declares no class";
    return false;
  }
  instance_ = host::PluginInstance::Create(*module_, classes.front().cid, host_, error);
  if (!instance_) return false;
  host::ProcessConfig config;
  config.maxBlock = maxBlock;
  if (!instance_->Start(config, error)) return false;
  if (!hookEditor) return true;
  vst3::IZavroTestHooks* hooks = instance_->TestHooks();
  if (hooks == nullptr || hooks->openEditor(&view_) != vst3::kResultOk) {
    error = "the module offers no test hooks";
    return false;
  }
  editorOpen_ = true;
  if (hooks->pageLoaded() != vst3::kResultOk) {
    error = "the editor page could not be reported loaded";
    return false;
  }
  return true;
}

Plugin::~Plugin() {
  if (instance_) {
    if (editorOpen_) instance_->TestHooks()->closeEditor();
    instance_->Teardown();
  }
  instance_.reset();
  module_.reset();
}

void Plugin::Command(const std::string& commandJson) {
  const std::string text = host::PageMessage(commandJson);
  instance_->TestHooks()->postPageMessage(text.data(), static_cast<vst3::int32>(text.size()));
}

std::string Plugin::HostName() const { return Entry(view_.LastState(), "host", "name"); }

// ---- App --------------------------------------------------------------------------------------

App::App(refapp::Options options) : link_(std::move(options)) {}

bool App::Start(std::string& error) {
  // Another reference app (of a test run of another build on this machine) may be serving in the
  // folder. Setting up now would replace its key under it, so wait until it has gone.
  if (!WaitFor(30, [] { return !SomeoneListens(); })) {
    error = "another app keeps listening on " + SocketPath();
    return false;
  }
  return link_.Start(error);
}

void App::Stop() { link_.Stop(); }

std::vector<Json> App::Log() const {
  std::vector<Json> out;
  std::istringstream lines(testing::ReadFile(OutDir() + "/messages.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    Json value = ParseJson(line);
    if (value.is_object()) out.push_back(std::move(value));  // a half-flushed last line is skipped
  }
  return out;
}

std::set<int64_t> App::ConnectionsOf(const std::string& hostName) const {
  std::set<int64_t> named, welcomed;
  for (const Json& line : Log()) {
    if (StringField(line, "kind") != "json" || !HasObject(line, "msg")) continue;
    const Json& msg = line["msg"];
    const Json conn = AnyField(line, "conn");
    if (!conn.is_number_integer()) continue;
    const std::string dir = StringField(line, "dir"), t = StringField(msg, "t");
    if (dir == "in" && t == "hello" && HasObject(msg, "host") && StringField(msg["host"], "name") == hostName)
      named.insert(conn.get<int64_t>());
    if (dir == "out" && t == "welcome") welcomed.insert(conn.get<int64_t>());
  }
  std::set<int64_t> conns;
  for (int64_t c : named) {
    if (welcomed.count(c) != 0) conns.insert(c);
  }
  return conns;
}

std::vector<float> App::ReceivedSamples(int& channels) const {
  // received.wav: 58-byte header (channel count at byte 22), then little-endian 32-bit floats.
  const std::string bytes = testing::ReadFile(OutDir() + "/received.wav");
  channels = 0;
  if (bytes.size() < 58) return {};
  channels = static_cast<uint8_t>(bytes[22]) | (static_cast<uint8_t>(bytes[23]) << 8);
  std::vector<float> samples((bytes.size() - 58) / sizeof(float));
  std::memcpy(samples.data(), bytes.data() + 58, samples.size() * sizeof(float));
  return samples;
}

// ---- Log helpers ------------------------------------------------------------------------------

namespace {

bool OfConnection(const Json& line, const std::set<int64_t>& conns) {
  const Json conn = AnyField(line, "conn");
  return conn.is_number_integer() && conns.count(conn.get<int64_t>()) > 0;
}

}  // namespace

std::vector<Json> AudioEntries(const std::vector<Json>& log, const std::set<int64_t>& conns) {
  std::vector<Json> out;
  for (const Json& line : log) {
    if (StringField(line, "kind") == "audio" && HasObject(line, "audio") && OfConnection(line, conns))
      out.push_back(line);
  }
  return out;
}

std::vector<Json> Messages(const std::vector<Json>& log, const std::set<int64_t>& conns, const std::string& dir,
                           const std::string& type) {
  std::vector<Json> out;
  for (const Json& line : log) {
    if (StringField(line, "kind") != "json" || StringField(line, "dir") != dir || !HasObject(line, "msg") ||
        !OfConnection(line, conns))
      continue;
    if (StringField(line["msg"], "t") == type) out.push_back(line["msg"]);
  }
  return out;
}

uint64_t AudioFrames(const std::vector<Json>& log, const std::set<int64_t>& conns) {
  uint64_t frames = 0;
  for (const Json& line : AudioEntries(log, conns)) {
    const Json n = AnyField(line["audio"], "frames");
    if (n.is_number_unsigned()) frames += n.get<uint64_t>();
  }
  return frames;
}

double Num(const Json& o, const char* key) {
  const Json v = AnyField(o, key);
  return v.is_number() ? v.get<double>() : NAN;
}

}  // namespace zavro::e2e
