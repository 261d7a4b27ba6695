// The link's costs that matter:
//
// 1. Draining a backlog: a full live ring (512 full blocks, about 5.5 s of audio, as after a
//    stall) is sent by the running session through a real Unix socket into a reader. Compared
//    with the session's own ceiling (one batch of 262,144 bytes plus one block per pass, a pass
//    lasting at least the 5 ms input wait when the app is quiet) and with writing the same bytes
//    raw over a socket of the same kind, in the same run.
// 2. The link thread's CPU time while 48 kHz stereo streams at real time (target: at most 1 % of
//    one core), and while connected but idle with the transport stopped, against a thread that
//    only sleeps 50 ms at a time (the playhead check's cadence; target: at most 1.5 times it).
// 3. Many instances in one process (bench_many_links.cpp).

#include <pthread.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "plugin/audio/BlockStream.h"
#include "plugin/audio/Seqlock.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/link/Frame.h"
#include "plugin/link/LinkConn.h"
#include "bench/link/ThreadCpu.h"
#include "plugin/testing/BridgeClientTestAccess.h"
#include "plugin/testing/LinkTestApp.h"

namespace zavro {
namespace {

using testing::BridgeClientTestAccess;

using namespace std::chrono_literals;
using bench::ThreadCpuSeconds;

constexpr int kBacklogBlocks = 512;
constexpr size_t kFullFrameBytes = 4189;
constexpr double kPassBytes = 63 * kFullFrameBytes;  // the first batch that passes 262,144 bytes
constexpr double kPassSeconds = 0.005;               // the input wait of a quiet pass

// Reads and counts every byte after an optional handshake, until the connection ends.
class Reader {
 public:
  Reader(testing::FakeApp& app, const std::string* key) {
    thread_ = std::thread([this, &app, key] {
      auto peer = app.Accept(5000);
      if (!peer) return;
      if (key && peer->Handshake(*key).is_null()) return;
      ready_.store(true);
      std::vector<char> buf(1 << 16);
      for (;;) {
        const ssize_t n = recv(peer->fd(), buf.data(), buf.size(), 0);
        if (n <= 0) break;
        bytes_.fetch_add(static_cast<uint64_t>(n));
      }
    });
  }
  ~Reader() { thread_.join(); }
  bool WaitReady() {
    for (int i = 0; i < 2000 && !ready_.load(); ++i) std::this_thread::sleep_for(1ms);
    return ready_.load();
  }
  void WaitFor(uint64_t total) {
    while (bytes_.load() < total) std::this_thread::yield();
  }
  uint64_t bytes() const { return bytes_.load(); }

 private:
  std::atomic<bool> ready_{false};
  std::atomic<uint64_t> bytes_{0};
  std::thread thread_;
};

void FillFullBlocks(BlockStream& stream, int blocks) {
  static double samples[2][512];
  for (int i = 0; i < 512; ++i) {
    samples[0][i] = std::sin(i * 0.01);
    samples[1][i] = std::cos(i * 0.01);
  }
  const double* ch[2] = {samples[0], samples[1]};
  Playhead p;
  p.sampleRate = 48000;
  for (int b = 0; b < blocks; ++b) stream.Push(ch, 2, 512, p);
}

// A client running its own link thread, connected to a counting reader.
struct ConnectedClient {
  ConnectedClient() {
    BridgeClient::Options o;
    o.bridgeDir = bridge.dir();
    o.instanceId = "bench";
    client = std::make_unique<BridgeClient>(o);
    client->ring = &ring;
    client->Start();
    ok = reader.WaitReady();
    while (ok && client->state.load() != BridgeClient::Link::Connected) std::this_thread::sleep_for(1ms);
  }
  ~ConnectedClient() {
    client->Stop();
    client.reset();  // closes the socket, which ends the reader
  }
  testing::TempBridge bridge;
  testing::FakeApp app{bridge.dir()};
  Reader reader{app, &bridge.key()};
  BlockRing ring{512};
  BlockStream stream{&ring};
  std::unique_ptr<BridgeClient> client;
  bool ok = false;
};

void BM_SessionDrainsBacklog(benchmark::State& state) {
  ConnectedClient c;
  if (!c.ok) return state.SkipWithError("no connection");
  uint64_t expected = c.reader.bytes();
  for (auto _ : state) {
    state.PauseTiming();
    c.client->streaming.store(false);
    std::this_thread::sleep_for(20ms);  // the session notices before the ring fills
    FillFullBlocks(c.stream, kBacklogBlocks);
    expected += kBacklogBlocks * kFullFrameBytes;
    state.ResumeTiming();
    c.client->streaming.store(true);
    c.client->Wake();  // the session would see it only at its next playhead check
    c.reader.WaitFor(expected);
  }
  const double bytes = static_cast<double>(kBacklogBlocks * kFullFrameBytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["ceiling_ms"] = std::ceil(kBacklogBlocks / 63.0) * kPassSeconds * 1000;
  state.counters["audio_x_realtime"] = benchmark::Counter(
      kBacklogBlocks * 512.0 / 48000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SessionDrainsBacklog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The session's ceiling on the same backlog: passes of 63 blocks, each at least one input wait.
void BM_SessionCeiling(benchmark::State& state) {
  for (auto _ : state) {
    const int passes = (kBacklogBlocks + 62) / 63;
    state.SetIterationTime(passes * kPassSeconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(kBacklogBlocks * kFullFrameBytes) * state.iterations());
  state.counters["bytes_per_pass"] = kPassBytes;
}
BENCHMARK(BM_SessionCeiling)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The same bytes written raw, in one go, over a socket set up the same way.
void BM_RawSocketWrite(benchmark::State& state) {
  testing::TempBridge bridge;
  testing::FakeApp app(bridge.dir());
  Reader reader(app, nullptr);
  std::unique_ptr<LinkConn> conn;
  std::string reason;
  if (OpenLink(bridge.dir(), conn, reason) != kLinkConnected || !reader.WaitReady()) {
    return state.SkipWithError("no connection");
  }
  BlockRing ring(512);
  BlockStream stream(&ring);
  FillFullBlocks(stream, kBacklogBlocks);
  ByteBuffer bytes;
  while (const AudioBlock* b = ring.Front()) {
    AppendAudioFrame(bytes, *b);
    ring.PopFront();
  }
  uint64_t expected = 0;
  for (auto _ : state) {
    expected += bytes.size();
    if (!conn->WriteAll(bytes.data(), bytes.size())) return state.SkipWithError("write failed");
    reader.WaitFor(expected);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
  conn.reset();
}
BENCHMARK(BM_RawSocketWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The baseline: a thread that does nothing but the session's 5 ms input wait on a quiet connected
// socket of its own. Wake-ups, not bytes, are what a quiet link costs, and what a wake-up costs
// varies a lot on a shared virtual machine, so it runs beside the link thread in the same window.
class WaitOnlyThread {
 public:
  WaitOnlyThread() : app_(bridge_.dir()), reader_(app_, nullptr) {
    std::string reason;
    if (OpenLink(bridge_.dir(), conn_, reason) != kLinkConnected) return;
    thread_ = std::thread([this] {
      while (!stop_.load()) (void)conn_->Wait(5);
    });
    pthread_getcpuclockid(thread_.native_handle(), &clock_);
  }
  ~WaitOnlyThread() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    conn_.reset();
  }
  bool ok() const { return thread_.joinable(); }
  clockid_t clock() const { return clock_; }

 private:
  testing::TempBridge bridge_;
  testing::FakeApp app_;
  Reader reader_;
  std::unique_ptr<LinkConn> conn_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  clockid_t clock_{};
};

// The other baseline: a thread that only sleeps 50 ms at a time, as a link with nothing to stream
// wakes for its playhead check.
class SleepOnlyThread {
 public:
  SleepOnlyThread() {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "sleep-only");
      while (!stop_.load()) std::this_thread::sleep_for(50ms);
    });
    pthread_getcpuclockid(thread_.native_handle(), &clock_);
  }
  ~SleepOnlyThread() {
    stop_.store(true);
    thread_.join();
  }
  clockid_t clock() const { return clock_; }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  clockid_t clock_{};
};

// The link thread's CPU share, streaming 48 kHz stereo at real time (callbacks of state.range(0)
// frames: one block, so one write, per callback) or
// connected with nothing to stream and the transport stopped, next to the wait-only and
// sleep-only baselines measured over the same seconds.
void LinkThreadCpu(benchmark::State& state, bool streaming) {
  testing::TempBridge bridge;
  testing::FakeApp app(bridge.dir());
  Reader reader(app, &bridge.key());
  BridgeClient::Options o;
  o.bridgeDir = bridge.dir();
  BridgeClient client(o);
  BlockRing ring(512);
  client.ring = &ring;
  Seqlock<Playhead> published;
  client.SetPlayheadSource([&](Playhead& p) { return published.Load(p); });
  // The link thread's body, on a thread whose CPU clock we can read.
  BridgeClientTestAccess::SetRunning(client, true);
  std::thread link([&] {
    pthread_setname_np(pthread_self(), "link");  // for profilers
    BridgeClientTestAccess::Run(client);
  });
  clockid_t clock;
  pthread_getcpuclockid(link.native_handle(), &clock);
  WaitOnlyThread floor;
  SleepOnlyThread sleeper;
  if (!reader.WaitReady() || !floor.ok()) {
    BridgeClientTestAccess::SetRunning(client, false);
    link.join();
    return state.SkipWithError("no connection");
  }
  while (client.state.load() != BridgeClient::Link::Connected) std::this_thread::sleep_for(1ms);
  if (streaming) client.streamEpoch.fetch_add(1);
  client.streaming.store(streaming);
  client.Wake();

  std::atomic<bool> stop{false};
  const int frames = static_cast<int>(state.range(0));
  std::thread audio([&] {
    BlockStream stream(&ring);
    std::vector<double> l(frames), r(frames);
    const double* ch[2] = {l.data(), r.data()};
    Playhead p;
    p.sampleRate = 48000;
    p.bpm = 120;
    p.ppq = 0;
    p.playing = streaming;
    auto next = std::chrono::steady_clock::now();
    while (!stop.load()) {
      published.Store(p);
      if (client.streaming.load()) stream.Push(ch, 2, frames, p);
      if (p.playing) p = Advanced(p, frames);
      next += std::chrono::microseconds(frames * 1000000 / 48000);
      std::this_thread::sleep_until(next);
    }
  });

  double cpu = 0, floorCpu = 0, sleepCpu = 0, wall = 0;
  uint64_t passes = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(clock), f0 = ThreadCpuSeconds(floor.clock());
    const double s0 = ThreadCpuSeconds(sleeper.clock());
    const uint64_t p0 = testing::BridgeClientTestAccess::SessionPasses(client);
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(5s);  // about a hundred wake-ups of the idle link
    cpu += ThreadCpuSeconds(clock) - c0;
    floorCpu += ThreadCpuSeconds(floor.clock()) - f0;
    sleepCpu += ThreadCpuSeconds(sleeper.clock()) - s0;
    passes += testing::BridgeClientTestAccess::SessionPasses(client) - p0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  stop.store(true);
  audio.join();
  BridgeClientTestAccess::SetRunning(client, false);
  link.join();
  state.counters["link_cpu_percent"] = 100.0 * cpu / wall;
  state.counters["wait_only_cpu_percent"] = 100.0 * floorCpu / wall;
  state.counters["ratio_to_wait_only"] = floorCpu > 0 ? cpu / floorCpu : 0;
  state.counters["sleep_only_cpu_percent"] = 100.0 * sleepCpu / wall;
  state.counters["ratio_to_sleep_only"] = sleepCpu > 0 ? cpu / sleepCpu : 0;
  state.counters["passes_per_second"] = static_cast<double>(passes) / wall;
  state.counters["bytes_received"] = static_cast<double>(reader.bytes());
}

void BM_LinkThreadStreaming(benchmark::State& state) { LinkThreadCpu(state, true); }
void BM_LinkThreadIdle(benchmark::State& state) { LinkThreadCpu(state, false); }
BENCHMARK(BM_LinkThreadStreaming)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LinkThreadIdle)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(8);


}  // namespace
}  // namespace zavro

BENCHMARK_MAIN();
