// zavro-live-tap following a replaced helper on a real Linux desktop: a private PipeWire stack
// (scripts/livetap-stack.sh) that this program starts and stops, and a launcher without a window
// (a shell) that plays through one `paplay` after another, each a process of its own. In the
// same run, the capture of the launcher and a recording of the sink's monitor (`parec`, what the
// user hears) each show a silent gap where one player ends and the next begins. Prints both
// gaps (ms, median of the replacements) and how much more the capture misses than the user does,
// against the target: no more than the sink's gap plus one quantum of the graph.
//
// usage: bench_livetap_follow [replacements=10]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/livetap/BenchStack.h"

extern char** environ;

namespace {

constexpr double kRate = 48000;
constexpr int kBlockFrames = 48;         // 1 ms: a block is loud or quiet
constexpr double kQuantumFrames = 1024;  // the graph's default quantum

// A child whose standard output this program reads whole, on a thread of its own; its standard
// input is a pipe that stays open until `stop`.
class Recorder {
 public:
  explicit Recorder(std::vector<std::string> argv) {
    const zavro::livetap::bench::PipedChild child = zavro::livetap::bench::spawnPiped(std::move(argv));
    pid_ = child.pid;
    in_ = child.in;
    const int out = child.out;
    reader_ = std::thread([this, out] {
      char buffer[65536];
      for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(mutex_);
        bytes_.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(out);
    });
  }

  pid_t pid() const { return pid_; }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return bytes_.size();
  }
  void send(const std::string& text) { (void)!::write(in_, text.data(), text.size()); }

  // Ends it (by `signal`, after closing its input) and returns everything it wrote.
  std::string stop(int signal) {
    ::close(in_);
    if (signal != 0) ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    reader_.join();
    return bytes_;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string bytes_;
};

// `seconds` of a 440 Hz sine on both channels as raw 16-bit stereo at 48 kHz.
void writeTone(const std::string& path, double seconds) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < static_cast<int>(seconds * kRate); ++i) {
    const auto s = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440 * i / kRate)));
    out.write(reinterpret_cast<const char*>(&s), 2);
    out.write(reinterpret_cast<const char*>(&s), 2);
  }
}

// The silent gaps (ms) between stretches of tone in interleaved float stereo, left channel:
// only those inside the first and the last loud block count.
std::vector<double> gapsOf(const std::string& bytes) {
  const std::size_t frames = bytes.size() / 8;
  std::vector<bool> loud;
  for (std::size_t at = 0; at + kBlockFrames <= frames; at += kBlockFrames) {
    float peak = 0;
    for (std::size_t f = at; f < at + kBlockFrames; ++f) {
      float sample = 0;
      std::memcpy(&sample, bytes.data() + f * 8, sizeof sample);
      peak = std::max(peak, std::fabs(sample));
    }
    loud.push_back(peak > 0.02f);
  }
  std::vector<double> gaps;
  const auto first = std::find(loud.begin(), loud.end(), true);
  std::size_t quiet = 0;
  for (auto it = first; it != loud.end(); ++it) {
    if (!*it) {
      ++quiet;
      continue;
    }
    if (quiet > 0) gaps.push_back(static_cast<double>(quiet) * kBlockFrames / kRate * 1000);
    quiet = 0;
  }
  return gaps;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string joined(const std::vector<double>& values) {
  std::string text;
  char number[32];
  for (const double v : values) {
    std::snprintf(number, sizeof number, "%s%.0f", text.empty() ? "" : " ", v);
    text += number;
  }
  return text;
}

void followReplacedHelpers(const std::string& dir, int replacements) {
  const std::string first = dir + "/first.raw";
  const std::string next = dir + "/next.raw";
  writeTone(first, 3.0);  // long enough for the capture to start on it
  writeTone(next, 0.8);
  const std::string paplay = "paplay --raw --format=s16le --rate=48000 --channels=2 ";
  const std::string script = paplay + "'" + first + "'; for i in $(seq 1 " +
                             std::to_string(replacements) + "); do " + paplay + "'" + next +
                             "'; done; exec sleep 600";
  Recorder monitor({"/usr/bin/parec", "--raw", "--format=float32le", "--rate=48000",
                    "--channels=2", "--latency-msec=10", "-d", "zavro_test_48k.monitor"});
  Recorder launcher({"/bin/sh", "-c", script});
  Recorder capture({LIVETAP_BINARY, "capture", "--pid", std::to_string(launcher.pid())});
  // The first player's 3 s, the replacements' 0.8 s each, and a second to spare.
  const double seconds = 3.0 + 0.8 * replacements + 1.5;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 10);
  while (std::chrono::steady_clock::now() < until &&
         static_cast<double>(capture.size()) < (seconds * kRate * 8)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string captured = capture.stop(SIGTERM);
  const std::string heard = monitor.stop(SIGTERM);
  (void)launcher.stop(SIGKILL);

  const std::vector<double> capturedGaps = gapsOf(captured);
  const std::vector<double> heardGaps = gapsOf(heard);
  const double quantumMs = kQuantumFrames / kRate * 1000;
  const double missing = median(capturedGaps);
  const double gap = median(heardGaps);
  std::printf("replaced helper (%d replacements of a paplay under a shell): the capture misses "
              "%.1f ms (median of %zu gaps: %s), the sink's monitor shows %.1f ms (median of %zu: "
              "%s)\n",
              replacements, missing, capturedGaps.size(), joined(capturedGaps).c_str(), gap,
              heardGaps.size(), joined(heardGaps).c_str());
  std::printf("  capture / monitor %.2fx; the capture misses %.1f ms more than the user hears "
              "(target: at most one quantum, %.1f ms: %s)\n",
              gap > 0 ? missing / gap : 0.0, missing - gap, quantumMs,
              missing <= gap + quantumMs ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  // Flags meant for the Google Benchmark programs (run-benchmarks.sh passes them to all) are not
  // ours: only plain numbers count.
  int replacements = 10;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && std::atoi(argv[i]) > 0) replacements = std::atoi(argv[i]);
  }
  ::signal(SIGPIPE, SIG_IGN);
  const zavro::livetap::bench::BenchStack stack("livetap-follow");
  if (!stack.started()) {
    std::fprintf(stderr, "the desktop stack did not start\n");
    return 1;
  }
  followReplacedHelpers(stack.dir(), replacements);
  return 0;
}
