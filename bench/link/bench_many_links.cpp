// Many plug-in instances in one process, as on a producer's dozens of tracks: 64 link threads
// streaming to one app while one audio thread feeds every track at real time, as a host does.
// Target: each link thread at most 1 % of one core, and nothing dropped on the way. Compared, in
// the same run, with a thread that only waits 5 ms at a time, which is what the streaming cadence
// costs at the least.

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/link/ThreadCpu.h"
#include "plugin/audio/BlockStream.h"
#include "plugin/audio/Seqlock.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/link/Frame.h"
#include "plugin/link/FrameDecoder.h"
#include "plugin/testing/LinkTestApp.h"
#include "plugin/testing/BridgeClientTestAccess.h"

namespace zavro {
namespace {

using namespace std::chrono_literals;
using bench::ThreadCpuSeconds;

// One plug-in instance of the many-instance case: its link client, run on a thread of our own so
// that its CPU clock can be read, and its end of the audio hand-off.
struct Track {
  explicit Track(const std::string& dir, int i) {
    BridgeClient::Options o;
    o.bridgeDir = dir;
    o.instanceId = "track-" + std::to_string(i);
    client = std::make_unique<BridgeClient>(o);
    client->ring = &ring;
    client->SetPlayheadSource([this](Playhead& p) { return playhead.Load(p); });
    testing::BridgeClientTestAccess::SetRunning(*client, true);
    link = std::thread([this] { testing::BridgeClientTestAccess::Run(*client); });
    pthread_getcpuclockid(link.native_handle(), &clock);
  }
  ~Track() {
    testing::BridgeClientTestAccess::SetRunning(*client, false);
    client->Wake();
    link.join();
  }
  std::unique_ptr<BridgeClient> client;
  BlockRing ring{512};
  BlockStream stream{&ring};
  Seqlock<Playhead> playhead;
  std::thread link;
  clockid_t clock{};
  bool active = false;  // audio thread only, as in the plug-in's live gate
  uint32_t epoch = 0;
  uint64_t received = 0;  // app thread only: frames received
  uint64_t gaps = 0;      // app thread only: blocks that did not follow the previous one
  uint64_t dropped = 0;   // app thread only: the blocks' own count of frames the ring lost
  std::atomic<uint64_t> receivedShared{0};
};

// The app's side for every track at once: one thread reads all connections, checks that each
// track's blocks follow each other and adds up what arrived.
class ManyReader {
 public:
  ManyReader(std::vector<std::unique_ptr<testing::AppPeer>>& peers, std::vector<Track*> byPeer)
      : peers_(peers), byPeer_(std::move(byPeer)) {
    thread_ = std::thread([this] { Loop(); });
    pthread_getcpuclockid(thread_.native_handle(), &clock_);
  }
  ~ManyReader() {
    stop_.store(true);
    thread_.join();
  }
  clockid_t clock() const { return clock_; }

 private:
  void Loop() {
    std::vector<pollfd> fds;
    for (auto& p : peers_) fds.push_back({p->fd(), POLLIN, 0});
    std::vector<FrameDecoder> decoders(peers_.size());
    std::vector<Frame> frames;
    std::vector<char> buf(1 << 16);
    while (!stop_.load()) {
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(fds[i].fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
          fds[i].fd = -1;
          continue;
        }
        frames.clear();
        if (!decoders[i].Push(buf.data(), static_cast<size_t>(n), frames)) fds[i].fd = -1;
        Track& t = *byPeer_[i];
        for (const Frame& f : frames) {
          if (f.type != kFrameAudio) continue;
          uint32_t count, dropped;
          uint64_t streamFrame;
          std::memcpy(&count, f.payload.data() + 4, 4);
          std::memcpy(&streamFrame, f.payload.data() + 8, 8);
          std::memcpy(&dropped, f.payload.data() + 80, 4);
          t.gaps += streamFrame != t.received + t.dropped + dropped;
          t.dropped += dropped;
          t.received += count;
        }
        t.receivedShared.store(t.received);
      }
    }
  }

  std::vector<std::unique_ptr<testing::AppPeer>>& peers_;
  std::vector<Track*> byPeer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  clockid_t clock_{};
};

// The baseline: a thread that only waits 5 ms at a time on a quiet socket, the streaming cadence.
class WaitOnlyThread {
 public:
  WaitOnlyThread() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) fds_[0] = fds_[1] = -1;
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        pollfd p{fds_[0], POLLIN, 0};
        (void)poll(&p, 1, 5);
      }
    });
    pthread_getcpuclockid(thread_.native_handle(), &clock_);
  }
  ~WaitOnlyThread() {
    stop_.store(true);
    thread_.join();
    close(fds_[0]);
    close(fds_[1]);
  }
  clockid_t clock() const { return clock_; }

 private:
  int fds_[2];
  std::atomic<bool> stop_{false};
  std::thread thread_;
  clockid_t clock_{};
};

// state.range(0) instances, all streaming 48 kHz stereo to one app; one audio thread feeds every
// track in callbacks of 512 frames at real time. Measured over 3 s of streaming: each link
// thread's CPU share, then, after the audio stops, that every frame pushed arrived.
void BM_ManyInstancesStreaming(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  testing::TempBridge bridge;
  testing::FakeApp app(bridge.dir());
  std::vector<std::unique_ptr<Track>> tracks;
  for (int i = 0; i < n; ++i) tracks.push_back(std::make_unique<Track>(bridge.dir(), i));

  // The app greets each instance as it connects and asks it for live audio at once.
  std::vector<std::unique_ptr<testing::AppPeer>> peers;
  std::vector<Track*> byPeer;
  while (static_cast<int>(peers.size()) < n) {
    auto peer = app.Accept(10000);
    if (!peer) return state.SkipWithError("an instance did not connect");
    const Json hello = peer->Handshake(bridge.key());
    const std::string id = StringField(hello, "instanceId");
    if (id.rfind("track-", 0) != 0) return state.SkipWithError("a handshake failed");
    byPeer.push_back(tracks[static_cast<size_t>(std::stoi(id.substr(6)))].get());
    peer->SendText(R"({"t":"live.state","state":"live"})");
    peers.push_back(std::move(peer));
  }
  for (auto& t : tracks) {
    for (int k = 0; k < 2000 && !t->client->streaming.load(); ++k) std::this_thread::sleep_for(1ms);
    if (!t->client->streaming.load()) return state.SkipWithError("an instance did not start streaming");
  }
  auto reader = std::make_unique<ManyReader>(peers, byPeer);

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    constexpr int kFrames = 512;
    std::vector<double> l(kFrames), r(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      l[static_cast<size_t>(i)] = std::sin(i * 0.01);
      r[static_cast<size_t>(i)] = std::cos(i * 0.01);
    }
    const double* ch[2] = {l.data(), r.data()};
    Playhead p;
    p.sampleRate = 48000;
    p.bpm = 120;
    p.ppq = 0;
    p.playing = true;
    auto next = std::chrono::steady_clock::now();
    while (!stop.load()) {
      for (auto& t : tracks) {
        t->playhead.Store(p);
        if (t->client->streaming.load(std::memory_order_acquire)) {
          const uint32_t epoch = t->client->streamEpoch.load(std::memory_order_acquire);
          if (!t->active || epoch != t->epoch) t->stream.Reset();
          t->active = true;
          t->epoch = epoch;
          t->stream.Push(ch, 2, kFrames, p);
        } else {
          t->active = false;
        }
      }
      p = Advanced(p, kFrames);
      next += std::chrono::microseconds(kFrames * 1000000 / 48000);
      std::this_thread::sleep_until(next);
    }
  });
  clockid_t audioClock;
  pthread_getcpuclockid(audio.native_handle(), &audioClock);

  WaitOnlyThread floor;
  std::this_thread::sleep_for(500ms);
  std::vector<double> cpu(tracks.size(), 0);
  double appCpu = 0, audioCpu = 0, floorCpu = 0, wall = 0;
  uint64_t passes = 0;
  for (auto _ : state) {
    std::vector<double> c0;
    uint64_t p0 = 0;
    for (auto& t : tracks) {
      c0.push_back(ThreadCpuSeconds(t->clock));
      p0 += testing::BridgeClientTestAccess::SessionPasses(*t->client);
    }
    const double a0 = ThreadCpuSeconds(reader->clock()), h0 = ThreadCpuSeconds(audioClock);
    const double f0 = ThreadCpuSeconds(floor.clock());
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    for (size_t i = 0; i < tracks.size(); ++i) {
      cpu[i] += ThreadCpuSeconds(tracks[i]->clock) - c0[i];
      passes += testing::BridgeClientTestAccess::SessionPasses(*tracks[i]->client);
    }
    passes -= p0;
    appCpu += ThreadCpuSeconds(reader->clock()) - a0;
    audioCpu += ThreadCpuSeconds(audioClock) - h0;
    floorCpu += ThreadCpuSeconds(floor.clock()) - f0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  stop.store(true);
  audio.join();

  // Everything pushed must arrive: the links send the last blocks within a few passes.
  for (int k = 0; k < 300; ++k) {
    bool all = true;
    for (auto& t : tracks) all = all && t->receivedShared.load() == t->stream.Position();
    if (all) break;
    std::this_thread::sleep_for(10ms);
  }
  reader.reset();  // joined: the tracks' app-side counts are ours now
  double lost = 0, dropped = 0, gaps = 0, sum = 0, worst = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = *tracks[i];
    lost += static_cast<double>(t.stream.Position() - std::min(t.stream.Position(), t.received));
    dropped += static_cast<double>(t.dropped + t.stream.DroppedSince());
    gaps += static_cast<double>(t.gaps);
    sum += cpu[i];
    worst = std::max(worst, cpu[i]);
  }
  state.counters["link_cpu_percent_per_instance"] = 100.0 * sum / static_cast<double>(n) / wall;
  state.counters["link_cpu_percent_worst"] = 100.0 * worst / wall;
  state.counters["links_cpu_percent_all"] = 100.0 * sum / wall;
  state.counters["wait_only_cpu_percent"] = 100.0 * floorCpu / wall;
  state.counters["ratio_to_wait_only"] = floorCpu > 0 ? sum / static_cast<double>(n) / floorCpu : 0;
  state.counters["app_cpu_percent"] = 100.0 * appCpu / wall;
  state.counters["audio_cpu_percent"] = 100.0 * audioCpu / wall;
  state.counters["passes_per_second_per_instance"] = static_cast<double>(passes) / static_cast<double>(n) / wall;
  state.counters["frames_lost"] = lost;
  state.counters["frames_dropped"] = dropped;
  state.counters["gaps"] = gaps;
  tracks.clear();  // the link threads end and close their connections
}
BENCHMARK(BM_ManyInstancesStreaming)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace zavro
