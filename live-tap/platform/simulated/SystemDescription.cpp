#include "live-tap/platform/simulated/SystemDescription.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "common/Json.h"

namespace zavro::livetap {

bool parseVersionText(std::string_view text, OsVersion& out) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (count == 3 || part.empty() || part.size() > 6) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    parts[count++] = value;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  out = {parts[0], parts[1], parts[2]};
  return true;
}

namespace {

constexpr double kMaxRate = 1e6;
constexpr double kMaxSpeed = 1000;
constexpr std::uint32_t kMaxChannels = 64;
constexpr std::uint32_t kMaxInputStreams = 64;

constexpr const char* kCallNames[kFailingCalls] = {
    "tapCreate", "tapUpdate",   "tapFormat",    "aggregateCreate", "ioProc",
    "deviceStart", "nominalRate", "processTable", "eventTap",
};

std::optional<FailingCall> callNamed(const std::string& name) {
  for (std::size_t i = 0; i < kFailingCalls; ++i) {
    if (name == kCallNames[i]) return static_cast<FailingCall>(i);
  }
  return std::nullopt;
}

std::string shortNumber(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", d);
  return text;
}

// Reads the fields of one JSON object; the first problem becomes the reason and every later read
// fails, so a parser can read a whole object and check once.
class Fields {
 public:
  Fields(const Json& object, std::string where, std::string& reason)
      : object_(object), where_(std::move(where)), reason_(reason) {}

  bool ok() const { return reason_.empty(); }
  bool has(const char* key) const { return object_.find(key) != object_.end(); }
  void fail(const std::string& what) {
    if (reason_.empty()) reason_ = where_ + what;
  }

  // Each reader leaves `out` unchanged when the key is absent and is not `required`.
  void text(const char* key, std::string& out, bool required = false) {
    const Json* v = find(key, required);
    if (v == nullptr) return;
    if (!v->is_string()) return fail(quoted(key) + " must be a string");
    out = v->get_ref<const std::string&>();
  }
  void text(const char* key, std::optional<std::string>& out) {
    if (!has(key)) return;
    std::string s;
    text(key, s);
    out = s;
  }
  void flag(const char* key, bool& out) {
    const Json* v = find(key, false);
    if (v == nullptr) return;
    if (!v->is_boolean()) return fail(quoted(key) + " must be true or false");
    out = v->get<bool>();
  }
  // A finite number in [lo, hi], or in (lo, hi] when `openLow`.
  void number(const char* key, double& out, double lo, double hi, bool openLow,
              bool required = false) {
    const Json* v = find(key, required);
    if (v == nullptr) return;
    const double d = v->is_number() ? v->get<double>() : std::nan("");
    if (!std::isfinite(d) || d < lo || (openLow && d == lo) || d > hi) {
      return fail(quoted(key) + " must be a number " + (openLow ? "above " : "from ") +
                  shortNumber(lo) + (openLow ? " up to " : " to ") + shortNumber(hi));
    }
    out = d;
  }
  // A JSON integer in [lo, hi].
  template <class T>
  void integer(const char* key, T& out, std::int64_t lo, std::int64_t hi, bool required = false) {
    const Json* v = find(key, required);
    if (v == nullptr) return;
    bool inRange = false;
    std::int64_t i = 0;
    if (v->is_number_unsigned()) {
      const std::uint64_t u = v->get<std::uint64_t>();
      inRange = u <= static_cast<std::uint64_t>(hi);
      i = static_cast<std::int64_t>(u);
      inRange = inRange && i >= lo;
    } else if (v->is_number_integer()) {
      i = v->get<std::int64_t>();
      inRange = i >= lo && i <= hi;
    }
    if (!inRange) {
      return fail(quoted(key) + " must be a whole number from " + std::to_string(lo) + " to " +
                  std::to_string(hi));
    }
    out = static_cast<T>(i);
  }
  // The whole 64-bit unsigned range (event flags).
  void bits(const char* key, std::uint64_t& out) {
    const Json* v = find(key, false);
    if (v == nullptr) return;
    if (v->is_number_unsigned()) {
      out = v->get<std::uint64_t>();
    } else if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
      out = static_cast<std::uint64_t>(v->get<std::int64_t>());
    } else {
      fail(quoted(key) + " must be a whole number of at least 0");
    }
  }
  // An array or object member, or null when absent (or wrong, with the reason set).
  const Json* array(const char* key, std::size_t maxSize) {
    const Json* v = find(key, false);
    if (v == nullptr) return nullptr;
    if (!v->is_array()) return fail(quoted(key) + " must be an array"), nullptr;
    if (v->size() > maxSize) {
      return fail(quoted(key) + " has more than " + std::to_string(maxSize) + " entries"), nullptr;
    }
    return v;
  }
  const Json* object(const char* key) {
    const Json* v = find(key, false);
    if (v == nullptr) return nullptr;
    if (!v->is_object()) return fail(quoted(key) + " must be an object"), nullptr;
    return v;
  }

 private:
  static std::string quoted(const char* key) { return std::string("\"") + key + "\""; }
  const Json* find(const char* key, bool required) {
    if (!ok()) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end()) {
      if (required) fail(quoted(key) + " is missing");
      return nullptr;
    }
    return &*it;
  }

  const Json& object_;
  std::string where_;
  std::string& reason_;
};

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool readDevices(const Json& list, SystemDescription& d, std::string& reason) {
  std::unordered_set<std::string> uids;
  for (std::size_t i = 0; i < list.size() && reason.empty(); ++i) {
    if (!list[i].is_object()) return reason = "\"devices\" entries must be objects", false;
    Fields f(list[i], "devices[" + std::to_string(i) + "]: ", reason);
    SystemDescription::Device device;
    f.text("uid", device.uid, true);
    f.number("rate", device.rate, 0, kMaxRate, true);
    f.integer("inputStreams", device.inputStreams, 0, kMaxInputStreams);
    f.flag("uidReadable", device.uidReadable);
    if (f.ok() && !uids.insert(device.uid).second) f.fail("the uid is not unique");
    d.devices.push_back(device);
  }
  return reason.empty();
}

bool readProcess(const Json& entry, const std::string& where, SystemDescription::Process& p,
                 std::string& reason) {
  if (!entry.is_object()) return reason = where + "must be an object", false;
  Fields f(entry, where, reason);
  f.integer("pid", p.pid, 1, kInt32Max, true);
  f.integer("ppid", p.ppid, 0, kInt32Max);
  f.flag("alive", p.alive);
  f.text("bundleId", p.bundleId);
  if (f.has("responsible")) {
    std::int32_t responsible = 0;
    f.integer("responsible", responsible, kInt32Min, kInt32Max);
    p.responsible = responsible;
  }
  f.flag("signalable", p.signalable);
  if (const Json* app = f.object("app")) {
    Fields a(*app, where + "app: ", reason);
    SystemDescription::App out;
    a.text("name", out.name);
    a.text("bundleId", out.bundleId);
    std::string policy = "regular";
    a.text("policy", policy);
    if (policy == "regular") {
      out.policy = ActivationPolicy::regular;
    } else if (policy == "accessory") {
      out.policy = ActivationPolicy::accessory;
    } else if (policy == "prohibited") {
      out.policy = ActivationPolicy::prohibited;
    } else {
      a.fail("\"policy\" must be \"regular\", \"accessory\" or \"prohibited\"");
    }
    p.app = out;
  }
  if (const Json* audio = f.object("audio")) {
    Fields a(*audio, where + "audio: ", reason);
    SystemDescription::Audio out;
    a.number("tone", out.tone, 0, kMaxRate / 2, true, true);
    a.flag("playing", out.playing);
    p.audio = out;
  }
  return reason.empty();
}

bool readEntry(const Json& entry, const std::string& where, SystemDescription::Entry& e,
               std::string& reason) {
  using Action = SystemDescription::Action;
  if (!entry.is_object()) return reason = where + "must be an object", false;
  Fields f(entry, where, reason);
  f.number("at", e.at, 0, 1e9, false, true);
  std::string action;
  f.text("do", action, true);
  if (!f.ok()) return false;
  struct Named {
    const char* name;
    Action action;
  };
  static constexpr Named kActions[] = {
      {"play", Action::play},       {"silence", Action::silence},
      {"start", Action::start},     {"quit", Action::quit},
      {"defaultOutput", Action::defaultOutput}, {"rate", Action::rate},
      {"fail", Action::fail},       {"key", Action::key},
      {"button", Action::button},   {"tapDisabled", Action::tapDisabled},
      {"sleep", Action::sleep},     {"activate", Action::activate},
  };
  const auto named = std::find_if(std::begin(kActions), std::end(kActions),
                                  [&](const Named& n) { return action == n.name; });
  if (named == std::end(kActions)) return f.fail("unknown \"do\": " + action), false;
  e.action = named->action;
  switch (e.action) {
    case Action::play:
      if (f.has("tone")) {
        double tone = 0;
        f.number("tone", tone, 0, kMaxRate / 2, true);
        e.tone = tone;
      }
      [[fallthrough]];
    case Action::silence:
    case Action::start:
    case Action::quit:
    case Action::activate:
      f.integer("pid", e.pid, 1, kInt32Max, true);
      break;
    case Action::defaultOutput:
      f.text("uid", e.uid, true);
      break;
    case Action::rate:
      f.text("uid", e.uid, true);
      f.number("rate", e.rate, 0, kMaxRate, true, true);
      break;
    case Action::fail: {
      std::string call;
      f.text("call", call, true);
      f.integer("status", e.status, kInt32Min, kInt32Max, true);
      if (f.ok()) {
        if (const auto c = callNamed(call)) {
          e.call = *c;
        } else {
          f.fail("unknown \"call\": " + call);
        }
      }
      break;
    }
    case Action::key:
      f.integer("key", e.key, 0, 0xFFFF, true);
      f.flag("down", e.down);
      f.bits("flags", e.flags);
      f.flag("autorepeat", e.autorepeat);
      f.flag("delivered", e.delivered);
      break;
    case Action::button:
      f.integer("button", e.button, 0, 31, true);
      f.flag("down", e.down);
      f.bits("flags", e.flags);
      f.flag("delivered", e.delivered);
      break;
    case Action::tapDisabled: {
      std::string by = "timeout";
      f.text("by", by);
      if (by != "timeout" && by != "userInput") f.fail("\"by\" must be \"timeout\" or \"userInput\"");
      e.byTimeout = by == "timeout";
      break;
    }
    case Action::sleep:
      break;
  }
  return f.ok();
}

// Cross-references: every pid and uid names something described, and every tone lies below half of
// every rate the world can run at.
bool checkReferences(const SystemDescription& d, std::string& reason) {
  using Action = SystemDescription::Action;
  std::unordered_set<std::int32_t> pids;
  for (const auto& p : d.processes) {
    if (!pids.insert(p.pid).second) {
      return reason = "processes: pid " + std::to_string(p.pid) + " is not unique", false;
    }
  }
  const auto isDevice = [&](const std::string& uid) {
    return std::any_of(d.devices.begin(), d.devices.end(),
                       [&](const auto& device) { return device.uid == uid; });
  };
  if (d.defaultOutput && !isDevice(*d.defaultOutput)) {
    return reason = "\"defaultOutput\" names no described device", false;
  }
  double lowestRate = kMaxRate;
  for (const auto& device : d.devices) lowestRate = std::min(lowestRate, device.rate);
  for (std::size_t i = 0; i < d.timeline.size(); ++i) {
    const auto& e = d.timeline[i];
    const std::string where = "timeline[" + std::to_string(i) + "]: ";
    switch (e.action) {
      case Action::play:
      case Action::silence:
      case Action::start:
      case Action::quit:
      case Action::activate:
        if (!pids.contains(e.pid)) return reason = where + "names no described pid", false;
        break;
      case Action::defaultOutput:
      case Action::rate:
        if (!isDevice(e.uid)) return reason = where + "names no described device", false;
        lowestRate = std::min(lowestRate, e.action == Action::rate ? e.rate : lowestRate);
        break;
      default:
        break;
    }
  }
  const auto toneFits = [&](double tone) { return tone < lowestRate / 2; };
  for (const auto& p : d.processes) {
    if (p.audio && !toneFits(p.audio->tone)) {
      return reason = "process " + std::to_string(p.pid) + ": \"tone\" must stay below half of "
                      "every rate",
             false;
    }
  }
  for (const auto& e : d.timeline) {
    if (e.tone && !toneFits(*e.tone)) {
      return reason = "timeline: \"tone\" must stay below half of every rate", false;
    }
  }
  return true;
}

}  // namespace

bool parseSystemDescription(std::string_view text, SystemDescription& out, std::string& reason) {
  reason.clear();
  const Json root = ParseJson(text);
  if (!root.is_object()) {
    reason = "not a JSON object";
    return false;
  }
  SystemDescription d;
  if (!HasString(root, "macos") || !parseVersionText(StringField(root, "macos"), d.macos)) {
    reason = "\"macos\" must be a version such as \"14.2.1\"";
    return false;
  }
  Fields f(root, "", reason);
  if (f.has("inputMonitoring")) {
    std::string access;
    f.text("inputMonitoring", access);
    if (access == "granted") {
      d.inputMonitoring = SystemDescription::Access::granted;
    } else if (access == "denied") {
      d.inputMonitoring = SystemDescription::Access::denied;
    } else if (access == "undetermined") {
      d.inputMonitoring = SystemDescription::Access::undetermined;
    } else {
      reason = "\"inputMonitoring\" must be \"granted\", \"denied\" or \"undetermined\"";
      return false;
    }
  }
  if (f.has("inputMonitoringPrompt")) {
    std::string answer;
    f.text("inputMonitoringPrompt", answer);
    if (answer != "allow" && answer != "deny") {
      reason = "\"inputMonitoringPrompt\" must be \"allow\" or \"deny\"";
      return false;
    }
    d.allowOnPrompt = answer == "allow";
  }
  f.number("speed", d.speed, 0, kMaxSpeed, true);
  f.text("objectLog", d.objectLog);
  if (f.ok() && f.has("objectLog") && (d.objectLog.empty() || d.objectLog.front() != '/')) {
    f.fail("\"objectLog\" must be an absolute path");
  }
  if (const Json* devices = f.array("devices", kMaxDescribedDevices)) {
    if (!readDevices(*devices, d, reason)) return false;
  }
  f.text("defaultOutput", d.defaultOutput);
  if (const Json* format = f.object("tapFormat")) {
    Fields t(*format, "tapFormat: ", reason);
    t.flag("interleaved", d.tapFormat.interleaved);
    t.integer("channels", d.tapFormat.channels, 1, kMaxChannels);
  }
  if (const Json* processes = f.array("processes", kMaxDescribedProcesses)) {
    d.processes.resize(processes->size());
    for (std::size_t i = 0; i < processes->size(); ++i) {
      if (!readProcess((*processes)[i], "processes[" + std::to_string(i) + "]: ", d.processes[i],
                       reason)) {
        return false;
      }
    }
  }
  if (f.has("self")) {
    std::int32_t self = 0;
    f.integer("self", self, 1, kInt32Max);
    d.self = self;
  }
  f.flag("responsibility", d.responsibility);
  if (const Json* failures = f.object("failures")) {
    for (const auto& [name, value] : failures->items()) {
      const auto call = callNamed(name);
      if (!call) return reason = "failures: unknown call \"" + name + "\"", false;
      Fields s(*failures, "failures: ", reason);
      s.integer(name.c_str(), d.failures[static_cast<std::size_t>(*call)], kInt32Min, kInt32Max);
    }
  }
  if (const Json* timeline = f.array("timeline", kMaxTimelineEntries)) {
    d.timeline.resize(timeline->size());
    for (std::size_t i = 0; i < timeline->size(); ++i) {
      if (!readEntry((*timeline)[i], "timeline[" + std::to_string(i) + "]: ", d.timeline[i],
                     reason)) {
        return false;
      }
    }
    std::stable_sort(d.timeline.begin(), d.timeline.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
  }
  if (!reason.empty() || !checkReferences(d, reason)) return false;
  out = std::move(d);
  return true;
}

namespace {

constexpr off_t kMaxDescriptionBytes = 1 << 20;

bool readDescriptionFile(const char* path, std::string& text, std::string& reason) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxDescriptionBytes;
  if (!ok) reason = "not a plain file of at most 1 MiB";
  text.clear();
  char buffer[4096];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0 || text.size() + static_cast<std::size_t>(n) >
                     static_cast<std::size_t>(kMaxDescriptionBytes)) {
      reason = "unreadable";
      ok = false;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool readSystemDescription(const char* path, SystemDescription& out, std::string& reason) {
  std::string text;
  return readDescriptionFile(path, text, reason) && parseSystemDescription(text, out, reason);
}

}  // namespace zavro::livetap
