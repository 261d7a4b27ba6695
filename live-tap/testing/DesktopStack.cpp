#include "live-tap/testing/DesktopStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace zavro::livetap::testing {

namespace {
constexpr double kToneLevel = 0.25 / 1.4142135623730951;  // RMS of the tone app's sine
}  // namespace

const char* stackDir() { return std::getenv("ZAVRO_LIVETAP_STACK"); }

// The "export NAME='value'" and "unset NAME ..." lines of stack.env.
std::vector<std::string> stackEnv() {
  std::vector<std::string> env;
  std::ifstream in(std::string(stackDir()) + "/stack.env");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("export ")) {
      std::string assignment = line.substr(7);
      std::erase(assignment, '\'');
      env.push_back(assignment);
    } else if (line.starts_with("unset ")) {
      std::istringstream names(line.substr(6));
      for (std::string name; names >> name;) env.push_back(name);
    }
  }
  return env;
}

std::string shell(const std::string& command) {
  const std::string full = ". '" + std::string(stackDir()) + "/stack.env'; " + command;
  std::string output;
  if (FILE* pipe = ::popen(full.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

bool stackScript(const std::string& command, const std::string& arguments) {
  const std::string full = std::string(LIVETAP_STACK_SCRIPT) + " " + command + " '" + stackDir() +
                           "' " + arguments + " >&2";
  return std::system(full.c_str()) == 0;
}

StackRestart::~StackRestart() {
  if (!done) {
    EXPECT_TRUE(stackScript("restart", services)) << "the stack's " << services;
  }
}

std::int32_t stackServicePid(const std::string& name) {
  std::ifstream in(std::string(stackDir()) + "/pids");
  std::int32_t found = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::int32_t pid = 0;
    std::string service;
    if (words >> pid >> service && service == name) found = pid;
  }
  return found;
}

bool eventually(const std::function<bool()>& probe, std::chrono::milliseconds limit,
                std::chrono::milliseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!probe()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

LiveTapProcess::Options inStack(std::vector<std::string> args, std::vector<std::string> extra) {
  LiveTapProcess::Options options;
  options.args = std::move(args);
  options.env = stackEnv();
  options.env.insert(options.env.end(), extra.begin(), extra.end());
  return options;
}

namespace {

std::vector<std::string> toneArgs(const std::string& name, double left, double right, bool silent,
                                  std::vector<std::string> extra) {
  std::vector<std::string> args =
      silent ? std::vector<std::string>{"--name", name, "--silent"}
             : std::vector<std::string>{"--name", name, "--left", std::to_string(left), "--right",
                                        std::to_string(right)};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

ToneApp::ToneApp(const std::string& name, double left, double right, bool silent,
                 std::vector<std::string> extraArgs, std::vector<std::string> env)
    : process(TONE_APP_BINARY,
              inStack(toneArgs(name, left, right, silent, std::move(extraArgs)), std::move(env))) {
  EXPECT_TRUE(waitForLine(silent ? "connected" : "playing")) << name << " did not start";
}

bool ToneApp::waitForLine(const std::string& text, int count) {
  return process.waitForLine(kOut, [&](const std::string& line) { return line == text; }, 5s, count)
      .has_value();
}

std::int32_t ToneApp::helper(int count) {
  const std::optional<std::string> line = process.waitForLine(
      kOut, [](const std::string& l) { return l.starts_with("helper "); }, 5s, count);
  return line ? std::stoi(line->substr(7)) : -1;
}

std::int64_t ToneApp::skipped() {
  process.send("skipped\n");
  const std::optional<std::string> line = process.waitForLine(
      kOut, [](const std::string& l) { return l.starts_with("skipped "); }, 5s, ++skippedAsked);
  return line ? std::stoll(line->substr(8)) : -1;
}

ToneApp::~ToneApp() { process.send("quit\n"); }

Capture::Capture(std::int32_t pid, std::vector<std::string> env)
    : process(LIVETAP_BINARY, inStack({"capture", "--pid", std::to_string(pid)}, std::move(env))) {}

std::optional<Json> Capture::event(std::string_view name, int count,
                                   std::chrono::milliseconds timeout) {
  return process.waitForEvent(kErr, name, timeout, count);
}

int Capture::count(std::string_view name) const {
  const std::vector<std::string> names = process.eventNames(kErr);
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// The frequency is the strongest of 100 to 1500 Hz to the nearest 1 Hz (Goertzel), which a gap or
// a repeated buffer under load does not move, where counting zero crossings would.
Channel measure(const std::vector<float>& samples, int channel, double rate) {
  Channel result;
  std::vector<double> x;
  for (std::size_t i = channel; i < samples.size(); i += 2) x.push_back(samples[i]);
  double sum = 0;
  for (const double v : x) sum += v * v;
  result.rms = x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
  auto power = [&](double f) {
    const double coefficient = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (const double v : x) {
      const double s0 = v + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  };
  // 5 Hz steps, then 1 Hz steps around the strongest.
  double best = -1;
  for (double f = 100; f <= 1500; f += 5) {
    if (const double p = power(f); p > best) {
      best = p;
      result.frequency = f;
    }
  }
  const double coarse = result.frequency;
  for (double f = coarse - 4; f <= coarse + 4; f += 1) {
    if (const double p = power(f); p > best) {
      best = p;
      result.frequency = f;
    }
  }
  return result;
}

std::vector<float> tail(const std::string& bytes, double seconds, double rate) {
  const std::size_t frame = 8;
  const std::size_t whole = bytes.size() / frame * frame;
  const auto want = static_cast<std::size_t>(seconds * rate) * frame;
  return samplesOf(std::string_view(bytes).substr(whole > want ? whole - want : 0, std::min(want, whole)));
}

void expectTone(const std::vector<float>& samples, double rate, double left, double right,
                const std::string& what) {
  const Channel l = measure(samples, 0, rate);
  const Channel r = measure(samples, 1, rate);
  EXPECT_NEAR(l.frequency, left, 3) << what << ": left channel";
  EXPECT_NEAR(r.frequency, right, 3) << what << ": right channel";
  EXPECT_NEAR(l.rms, kToneLevel, kToneLevel * 0.15) << what << ": left level";
  EXPECT_NEAR(r.rms, kToneLevel, kToneLevel * 0.15) << what << ": right level";
}

double largestBreak(const std::vector<float>& samples, int channel, double hz, double rate) {
  const double c = 2 * std::cos(2 * M_PI * hz / rate);
  double worst = 0;
  for (std::size_t i = channel + 4; i < samples.size(); i += 2) {
    const double predicted = c * samples[i - 2] - samples[i - 4];
    worst = std::max(worst, std::fabs(samples[i] - predicted));
  }
  return worst;
}

namespace {

std::set<std::int64_t> captureNodes(const Json& graph) {
  std::set<std::int64_t> ours;
  for (const Json& object : graph) {
    const Json props = AnyField(AnyField(object, "info"), "props");
    if (StringField(props, "node.name") == "zavro-live-tap") {
      ours.insert(AnyField(object, "id").get<std::int64_t>());
    }
  }
  return ours;
}

// pw-dump may list an object twice (once more for a change during the dump): each id counts once.
std::vector<std::int64_t> linksInto(const Json& graph, const std::set<std::int64_t>& nodes) {
  std::set<std::int64_t> links;
  for (const Json& object : graph) {
    const Json input = AnyField(AnyField(object, "info"), "input-node-id");
    if (input.is_number_integer() && nodes.contains(input.get<std::int64_t>())) {
      links.insert(AnyField(object, "id").get<std::int64_t>());
    }
  }
  return {links.begin(), links.end()};
}

}  // namespace

// Asks for a while, because the server removes a gone client's objects as it notices the hang-up.
void expectGraphClean() {
  std::string leftover;
  const bool clean = eventually([&] {
    const Json graph = ParseJson(shell("pw-dump 2>/dev/null"));
    const std::set<std::int64_t> ours = captureNodes(graph);
    leftover.clear();
    if (!ours.empty()) leftover = "node " + std::to_string(*ours.rbegin());
    if (!linksInto(graph, ours).empty()) leftover += " and a link";
    return graph.is_array() && leftover.empty();
  }, 5s, 50ms);
  EXPECT_TRUE(clean) << "left in the graph: " << leftover;
}

std::vector<std::int64_t> linksIntoCapture() {
  const Json graph = ParseJson(shell("pw-dump 2>/dev/null"));
  return linksInto(graph, captureNodes(graph));
}

std::int64_t captureNode() {
  const std::set<std::int64_t> ours = captureNodes(ParseJson(shell("pw-dump 2>/dev/null")));
  return ours.size() == 1 ? *ours.begin() : -1;
}

void setDefaultSink(const std::string& name) {
  (void)shell("pw-metadata -n default 0 default.configured.audio.sink '{\"name\":\"" + name +
              "\"}' Spa:String:JSON >/dev/null");
  EXPECT_TRUE(eventually([&] {
    return shell("pw-metadata -n default 0 default.audio.sink").find(name) != std::string::npos;
  }, 5s)) << "the session manager did not make " << name << " the default sink";
}

}  // namespace zavro::livetap::testing
