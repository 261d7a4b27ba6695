// zavro-live-tap on a real Linux desktop: a private PipeWire stack (scripts/livetap-stack.sh) that
// this program starts and stops, and zavro-tone-app as the app. Prints three figures:
//   1. capture CPU: the CPU time the capture process spends per second of 48 kHz stereo it
//      delivers, against a plain copy loop moving the same samples (interleaving two channels
//      into a buffer) in this process; as a share of one core and as a ratio, and by thread (the
//      thread that waits in epoll is PipeWire's data thread, which runs the IO block);
//   2. end-to-end latency: from the moment the app's process callback starts filling a buffer
//      with a tone (after silence) to the moment the tone's first sample arrives on the capture's
//      standard output (median of several onsets);
//   3. following a helper replacement: the in-place tap update (setTapDescription, which relinks
//      the capture stream) and the time from that call until the IO block sees the new helper's
//      audio. In a capture this runs as soon as the graph shows the new helper's stream
//      (bench_livetap_follow measures what that costs the captured audio);
//   4. against pw-record: the capture and `pw-record --target` of the same app stream to
//      /dev/null, side by side over the same stretch: each one's CPU time per second of 48 kHz
//      stereo (the scheduler's count, /proc/PID/task/*/schedstat) and their ratio, and how often
//      each wakes up (voluntary context switches per second), the capture's writer thread on its
//      own first: it should wake about once per graph cycle.
//
// usage: bench_livetap_desktop [seconds=5] [onsets=7] [record-seconds=60]

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/livetap/BenchStack.h"

#include "live-tap/platform/linux/PipeWireAudio.h"
#include "live-tap/platform/linux/PipeWireGraph.h"

extern char** environ;

namespace {

using namespace zavro::livetap;
using namespace zavro::livetap::linuxdesktop;
using Clock = std::chrono::steady_clock;

std::int64_t monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// A child with a pipe on standard input and standard output.
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;

  Child(std::vector<std::string> argv, const char* errorFile = "/dev/null") {
    const zavro::livetap::bench::PipedChild child = zavro::livetap::bench::spawnPiped(std::move(argv), errorFile);
    pid = child.pid;
    in = child.in;
    out = child.out;
  }
  void send(const std::string& line) { (void)!::write(in, line.data(), line.size()); }
  // One line of standard output (blocking).
  std::string line() {
    std::string text;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  std::string lineStartingWith(const std::string& prefix) {
    for (int i = 0; i < 100; ++i) {
      const std::string text = line();
      if (text.starts_with(prefix)) return text;
    }
    return {};
  }
  rusage end() {
    ::close(in);
    rusage usage{};
    int status = 0;
    ::wait4(pid, &status, 0, &usage);
    ::close(out);
    return usage;
  }
};

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The capture's standard output, read as it arrives: frames so far, and the monotonic time at
// which the first frame louder than the threshold arrived after `armed` was set.
struct CaptureReader {
  std::atomic<std::int64_t> bytes{0};
  std::atomic<bool> armed{false};
  std::atomic<std::int64_t> loudAt{0};
  std::thread thread;

  explicit CaptureReader(int fd) {
    thread = std::thread([this, fd] {
      std::vector<char> buffer(1 << 16);
      std::size_t carry = 0;
      while (true) {
        const ssize_t n = ::read(fd, buffer.data() + carry, buffer.size() - carry);
        if (n <= 0) return;
        const std::int64_t now = monotonicNs();
        const std::size_t have = carry + static_cast<std::size_t>(n);
        const std::size_t whole = have / 4 * 4;
        if (armed.load() && loudAt.load() == 0) {
          for (std::size_t i = 0; i < whole; i += 4) {
            float sample;
            std::memcpy(&sample, buffer.data() + i, 4);
            if (std::fabs(sample) > 0.05f) {
              loudAt.store(now);
              break;
            }
          }
        }
        bytes.fetch_add(static_cast<std::int64_t>(whole));
        carry = have - whole;
        std::memmove(buffer.data(), buffer.data() + whole, carry);
      }
    });
  }
};

// The CPU time each of a process's threads has run so far, in ns (the scheduler's own count), with
// the kernel function it waits in right now (which tells the threads apart).
struct ThreadCpu {
  std::int64_t ns = 0;
  std::string waitsIn;
};
std::map<std::string, ThreadCpu> threadCpu(pid_t pid) {
  std::map<std::string, ThreadCpu> threads;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = ::opendir(tasks.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
      std::ifstream wchan(tasks + "/" + entry->d_name + "/wchan");
      ThreadCpu& thread = threads[entry->d_name];
      stat >> thread.ns;
      wchan >> thread.waitsIn;
    }
    ::closedir(dir);
  }
  return threads;
}

std::int64_t cpuNs(pid_t pid) {
  std::int64_t total = 0;
  for (const auto& [tid, thread] : threadCpu(pid)) total += thread.ns;
  return total;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The plain copy loop: one second of 48 kHz stereo interleaved from two channels, per call.
double copyLoopSecondsPerAudioSecond() {
  constexpr std::size_t kFrames = 48000;
  std::vector<float> left(kFrames), right(kFrames), out(2 * kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) left[i] = right[i] = static_cast<float>(i % 100) / 100;
  constexpr int kRounds = 2000;
  volatile float sink = 0;
  const auto start = Clock::now();
  for (int r = 0; r < kRounds; ++r) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      out[2 * i] = left[i];
      out[2 * i + 1] = right[i];
    }
    sink = sink + out[static_cast<std::size_t>(r) % out.size()];
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
}

void captureCpuAndLatency(int seconds, int onsets) {
  Child app({TONE_APP_BINARY, "--name", "Bench Tone", "--muted"});
  (void)app.lineStartingWith("playing");
  Child capture({LIVETAP_BINARY, "capture", "--pid", std::to_string(app.pid)}, "/tmp/bench-livetap-desktop.err");
  CaptureReader reader(capture.out);
  while (reader.bytes.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Latency: silence, then the tone; its first buffer's start against its first captured sample.
  std::vector<double> latencies;
  for (int i = 0; i < onsets; ++i) {
    app.send("mute\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.loudAt.store(0);
    reader.armed.store(true);
    app.send("unmute\n");
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (reader.loudAt.load() == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.armed.store(false);
    app.send("onset\n");
    const std::string onset = app.lineStartingWith("onset ");
    const std::int64_t began = onset.empty() ? 0 : std::stoll(onset.substr(6));
    if (reader.loudAt.load() != 0 && began != 0) latencies.push_back((reader.loudAt.load() - began) / 1e6);
  }
  // CPU: a steady stretch of capture.
  const std::int64_t bytesBefore = reader.bytes.load();
  const auto threadsBefore = threadCpu(capture.pid);
  const std::int64_t cpuBefore = cpuNs(capture.pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto threadsAfter = threadCpu(capture.pid);
  const std::int64_t steadyCpu = cpuNs(capture.pid) - cpuBefore;
  const double steadyAudio = static_cast<double>(reader.bytes.load() - bytesBefore) / (48000.0 * 8);
  std::string perThread;
  for (const auto& [tid, after] : threadsAfter) {
    const auto before = threadsBefore.find(tid);
    const std::int64_t ns = after.ns - (before == threadsBefore.end() ? 0 : before->second.ns);
    char text[128];
    std::snprintf(text, sizeof text, "%s%.2f (waits in %s)", perThread.empty() ? "" : ", ",
                  ns / 1e6 / steadyAudio, after.waitsIn.c_str());
    perThread += text;
  }
  capture.send("stop\n");
  const rusage usage = capture.end();
  reader.thread.join();
  const double audioSeconds = static_cast<double>(reader.bytes.load()) / (48000.0 * 8);
  const double cpu = cpuSeconds(usage);
  const double copy = copyLoopSecondsPerAudioSecond();
  const double steady = steadyCpu / 1e9 / steadyAudio;
  std::printf("capture CPU, steady: %.2f ms per second of 48 kHz stereo (%.2f %% of a core, over"
              " %.1f s of audio)\n", 1000 * steady, 100 * steady, steadyAudio);
  std::printf("  by thread, ms per second of audio: %s\n", perThread.c_str());
  std::printf("capture CPU, whole run with start-up and teardown: %.2f ms per second of audio (%.3f s"
              " CPU for %.1f s)\n", 1000 * cpu / audioSeconds, cpu, audioSeconds);
  std::printf("plain copy loop: %.3f ms per second of audio; steady capture / copy = %.0fx\n",
              1000 * copy, steady / copy);
  std::printf("end-to-end latency, app buffer -> our standard output: median %.1f ms (min %.1f, max %.1f, %zu onsets)\n",
              median(latencies),
              latencies.empty() ? 0 : *std::min_element(latencies.begin(), latencies.end()),
              latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()),
              latencies.size());
  app.send("quit\n");
  (void)app.end();
}

// Voluntary context switches of every thread of `pid` so far, and of its thread named `name`.
struct WakeUps {
  std::int64_t all = 0;
  std::int64_t named = 0;
};
WakeUps wakeUps(pid_t pid, const std::string& name) {
  WakeUps counts;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = ::opendir(tasks.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
      std::string threadName;
      std::getline(comm, threadName);
      std::ifstream status(tasks + "/" + entry->d_name + "/status");
      for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("voluntary_ctxt_switches:")) continue;
        const std::int64_t n = std::stoll(line.substr(24));
        counts.all += n;
        if (threadName == name) counts.named += n;
      }
    }
    ::closedir(dir);
  }
  return counts;
}

void againstPwRecord(int seconds) {
  Child app({TONE_APP_BINARY, "--name", "Bench Tone"});
  (void)app.lineStartingWith("playing");
  Child capture({LIVETAP_BINARY, "capture", "--pid", std::to_string(app.pid)},
                "/tmp/bench-livetap-desktop.err");
  CaptureReader reader(capture.out);
  Child record({"/usr/bin/pw-record", "--target", "zavro-tone-app", "--rate", "48000", "--channels",
                "2", "--format", "f32", "/dev/null"});
  while (reader.bytes.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // both settled
  const std::int64_t bytesBefore = reader.bytes.load();
  const std::int64_t oursBefore = cpuNs(capture.pid);
  const std::int64_t theirsBefore = cpuNs(record.pid);
  const WakeUps oursWokeBefore = wakeUps(capture.pid, "zavro-writer");
  const WakeUps theirsWokeBefore = wakeUps(record.pid, "");
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double ours = (cpuNs(capture.pid) - oursBefore) / 1e9 / elapsed;
  const double theirs = (cpuNs(record.pid) - theirsBefore) / 1e9 / elapsed;
  const WakeUps oursWoke = wakeUps(capture.pid, "zavro-writer");
  const WakeUps theirsWoke = wakeUps(record.pid, "");
  const double audio = static_cast<double>(reader.bytes.load() - bytesBefore) / (48000.0 * 8);
  std::printf("writer wake-ups: %.1f per second (the graph runs %.1f cycles a second at 1024 "
              "frames)\n", (oursWoke.named - oursWokeBefore.named) / elapsed, 48000.0 / 1024);
  std::printf("against pw-record --target, %.0f s side by side (%.1f s of audio captured):\n",
              elapsed, audio);
  std::printf("  capture:    %.3f %% of a core, %.1f wake-ups a second (all threads)\n", 100 * ours,
              (oursWoke.all - oursWokeBefore.all) / elapsed);
  std::printf("  pw-record:  %.3f %% of a core, %.1f wake-ups a second (all threads)\n",
              100 * theirs, (theirsWoke.all - theirsWokeBefore.all) / elapsed);
  std::printf("  capture / pw-record CPU = %.2fx\n", theirs > 0 ? ours / theirs : 0.0);
  capture.send("stop\n");
  (void)capture.end();
  reader.thread.join();
  ::kill(record.pid, SIGINT);
  (void)record.end();
  app.send("quit\n");
  (void)app.end();
}

void helperFollowCost(int rounds) {
  PipeWireGraph graph;
  if (!graph.connect(3)) {
    std::printf("helper follow: no PipeWire\n");
    return;
  }
  PipeWireAudio audio(graph, [](std::function<void()>) {});
  Child app({TONE_APP_BINARY, "--name", "Bench Browser", "--silent"});
  (void)app.lineStartingWith("connected");
  app.send("spawn 440 660\n");
  std::int32_t helper = std::stoi(app.lineStartingWith("helper ").substr(7));
  auto processObject = [&](std::int32_t pid) {
    for (int i = 0; i < 300; ++i) {
      const auto object = audio.translatePIDToProcessObject(pid);
      if (object.ok() && object.value != 0) return object.value;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return AudioObjectID{0};
  };
  TapDescription description{{processObject(helper)}, "BENCH-TAP", "bench", true, true};
  const auto tap = audio.createProcessTap(description);
  AggregateDescription aggregate;
  aggregate.name = "bench";
  aggregate.uid = "bench";
  aggregate.mainSubDevice = graph.defaultSinkName();
  aggregate.taps = {{"BENCH-TAP", true}};
  {
    PipeWireGraph::Locked lock(graph);
    aggregate.mainSubDevice = graph.defaultSinkName();
  }
  const auto device = audio.createAggregateDevice(aggregate);
  std::atomic<std::int64_t> loudAt{0};
  const auto proc = audio.createIOProc(device.value, [&](std::span<const InputBuffer> input,
                                                         const IOCycleTime&) {
    if (input.empty() || input[0].data == nullptr || loudAt.load(std::memory_order_relaxed) != 0) return;
    const auto* samples = static_cast<const float*>(input[0].data);
    for (std::uint32_t i = 0; i < input[0].byteSize / 4; ++i) {
      if (std::fabs(samples[i]) > 0.05f) {
        loudAt.store(monotonicNs(), std::memory_order_relaxed);
        return;
      }
    }
  });
  (void)audio.startDevice(device.value, proc.value);
  std::vector<double> calls, follows;
  for (int r = 0; r < rounds; ++r) {
    app.send("spawn " + std::to_string(500 + r) + " 700\n");  // ends the old helper
    helper = std::stoi(app.lineStartingWith("helper ").substr(7));
    const AudioObjectID object = processObject(helper);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the new helper plays, untapped
    loudAt.store(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loudAt.store(0);
    description.processes = {object};
    const std::int64_t start = monotonicNs();
    (void)audio.setTapDescription(tap.value, description);
    const std::int64_t returned = monotonicNs();
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (loudAt.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
    calls.push_back((returned - start) / 1e6);
    if (loudAt.load() != 0) follows.push_back((loudAt.load() - start) / 1e6);
  }
  (void)audio.stopDevice(device.value, proc.value);
  (void)audio.destroyIOProc(device.value, proc.value);
  (void)audio.destroyAggregateDevice(device.value);
  (void)audio.destroyProcessTap(tap.value);
  std::printf("helper replacement: the in-place tap update takes %.3f ms (median of %d); the new "
              "helper's audio reaches the IO block %.1f ms after it (median of %zu)\n",
              median(calls), rounds, median(follows), follows.size());
  app.send("quit\n");
  (void)app.end();
}

}  // namespace

int main(int argc, char** argv) {
  // Flags meant for the Google Benchmark programs (run-benchmarks.sh passes them to all) are not
  // ours: only plain numbers count.
  std::vector<int> numbers;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && std::atoi(argv[i]) > 0) numbers.push_back(std::atoi(argv[i]));
  }
  const int seconds = numbers.size() > 0 ? numbers[0] : 5;
  const int onsets = numbers.size() > 1 ? numbers[1] : 7;
  const int recordSeconds = numbers.size() > 2 ? numbers[2] : 60;
  ::signal(SIGPIPE, SIG_IGN);
  const zavro::livetap::bench::BenchStack stack("livetap-stack");
  if (!stack.started()) {
    std::fprintf(stderr, "the desktop stack did not start\n");
    return 1;
  }
  captureCpuAndLatency(seconds, onsets);
  helperFollowCost(7);
  againstPwRecord(recordSeconds);
  return 0;
}
