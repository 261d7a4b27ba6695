// Standard-output throughput of a capture against `cat` of the same bytes: the capture's writer
// path (chunks of one 480-frame callback offered to the drop queue, the writer taking batches and
// writing them with the program's own writeBatch) into a pipe, and `cat` of a file holding the
// same bytes into an identical pipe, each drained by the same reader. Runs interleaved, prints the
// medians and their ratio. Target: the writer moves at least 0.8 times as many bytes per second
// as cat.
//
// The producer here retries a refused chunk instead of dropping it, so that both sides move the
// same bytes; the real IO block never waits.
//
// usage: bench_livetap_stdout [megabytes=256] [rounds=7]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "live-tap/LiveTapCore/DropQueue.h"
#include "live-tap/platform/SystemThreads.h"
#include "live-tap/zavro_live_tap/AudioOut.h"

namespace {

using namespace zavro::livetap;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkSamples = 480 * 2;  // one callback of stereo frames
constexpr std::int64_t kQueueBytes = 192000;

// Reads `fd` to its end, discarding; returns the bytes read.
std::size_t drainPipe(int fd) {
  std::vector<char> buffer(1 << 16);
  std::size_t total = 0;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) return total;
    total += static_cast<std::size_t>(n);
  }
}

double writerSeconds(const std::vector<float>& samples) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) std::exit(1);
  std::size_t received = 0;
  std::thread reader([&] { received = drainPipe(pipeFds[0]); });
  DropQueue queue(kQueueBytes, systemWaitPrimitive());
  std::atomic<bool> produced{false};
  const auto start = Clock::now();
  std::thread producer([&] {
    for (std::size_t at = 0; at < samples.size(); at += kChunkSamples) {
      const std::span<const float> chunk(samples.data() + at,
                                         std::min(kChunkSamples, samples.size() - at));
      while (!queue.offer(chunk)) std::this_thread::yield();
    }
    produced = true;
  });
  std::size_t written = 0;
  const std::size_t total = samples.size();
  while (written < total) {
    const DropQueue::Batch batch = queue.take(Clock::now() + std::chrono::milliseconds(200));
    if (!writeBatch(pipeFds[1], batch)) std::exit(1);
    written += batch.samples();
  }
  ::close(pipeFds[1]);
  producer.join();
  reader.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(pipeFds[0]);
  if (received != total * sizeof(float)) std::exit(1);
  return seconds;
}

double catSeconds(const std::string& file, std::size_t bytes) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) std::exit(1);
  std::size_t received = 0;
  std::thread reader([&] { received = drainPipe(pipeFds[0]); });
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(file.c_str()), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  reader.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(pipeFds[0]);
  if (received != bytes) std::exit(1);
  return seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<float> samples(megabytes * (1 << 20) / sizeof(float));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 1000) / 1000.0f;

  char path[] = "/tmp/bench-livetap-stdout.XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return 1;
  const std::size_t bytes = samples.size() * sizeof(float);
  if (::write(fd, samples.data(), bytes) != static_cast<ssize_t>(bytes)) return 1;
  ::close(fd);

  std::vector<double> writer, cat;
  for (int round = 0; round < rounds; ++round) {
    cat.push_back(catSeconds(path, bytes));
    writer.push_back(writerSeconds(samples));
  }
  ::unlink(path);
  const double mb = static_cast<double>(bytes) / (1 << 20);
  std::printf("standard output, %zu MiB x %d rounds (medians): capture writer %.0f MiB/s, cat %.0f "
              "MiB/s\n",
              megabytes, rounds, mb / median(writer), mb / median(cat));
  std::printf("ratio capture writer / cat: %.2f (target >= 0.8)\n", median(cat) / median(writer));
  return 0;
}
