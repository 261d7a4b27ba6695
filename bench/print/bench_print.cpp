// Print write throughput and offline survival.
//
// Write throughput: the same 32 MiB of stereo float audio (512-frame blocks, as the recorder
// receives them) into a real file, sync included, three ways in one run:
//   BM_RecorderDrain   the recorder's drain loop: BlockRing -> PrintDrain -> WavWriter (1 MiB buffer)
//   BM_Libsndfile      libsndfile writing the same float WAV, then sf_write_sync
//   BM_Fwrite1MiB      a bare fwrite loop through a 1 MiB stdio buffer, then fflush + fsync
// Compare bytes_per_second. Files go to $ZAVRO_BENCH_DIR (default: /tmp) and are deleted.
//
// Offline survival: BM_OfflinePrint/<multiple>/<offline> drives a real PrintRecorder with 512-frame
// callbacks at <multiple> times real time (48 kHz stereo; 0 = as fast as the CPU goes) for 180 s of
// audio, and reports survived = 1 when the print completed, 0 when it failed for lost frames (the
// render then stops early; audio_s says how far it got). <offline> is the playhead's offline flag:
// 1 is a host's offline render, in which the audio thread waits for ring space, so every speed
// should survive and achieved_x_realtime shows what the disk allows; 0 makes the same calls flagged
// real time (never wait, drop), the baseline of the same run, which fails once the render outruns
// the recorder thread by more than the ring holds.

#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/Json.h"
#include "plugin/print/PrintDrain.h"
#include "plugin/print/PrintRecorder.h"
#include "plugin/print/WavWriter.h"

namespace zavro {
namespace {

constexpr int32_t kBlock = 512;
constexpr uint64_t kBytes = 32ull << 20;
constexpr uint64_t kBlocks = kBytes / (kBlock * 8);

std::string BenchDir() {
  const char* dir = std::getenv("ZAVRO_BENCH_DIR");
  return dir && *dir ? dir : "/tmp";
}

std::string BenchFile(const char* name) {
  return BenchDir() + "/zavro-bench-" + std::to_string(getpid()) + "-" + name + ".wav";
}

const std::vector<float>& Signal() {
  static const std::vector<float> s = [] {
    std::vector<float> v(kBlock * 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    return v;
  }();
  return s;
}

void BM_RecorderDrain(benchmark::State& state) {
  BlockRing ring(PrintRecorder::kRingBlocks);
  // Fill every slot's samples once; refilling only rewrites headers, so the loop measures the drain.
  for (size_t i = 0; i < ring.SlotCount(); ++i) {
    AudioBlock* b = ring.FreeSlot();
    std::copy(Signal().begin(), Signal().end(), b->samples);
    ring.Commit();
  }
  ring.Discard();
  const std::string path = BenchFile("drain");
  for (auto _ : state) {
    std::remove(path.c_str());
    WavWriter writer;
    PrintDrain drain;
    if (!writer.Open(path, 48000, 2)) return state.SkipWithError("open");
    uint64_t frame = 0;
    for (uint64_t done = 0; done < kBlocks;) {
      while (done < kBlocks) {
        AudioBlock* b = ring.FreeSlot();
        if (!b) break;
        b->streamFrame = frame;
        b->frames = kBlock;
        b->channels = 2;
        b->dropped = 0;
        b->discontinuity = frame == 0;
        ring.Commit();
        frame += kBlock;
        ++done;
      }
      if (drain.Take(ring, writer) != PrintDrain::Result::Ok) return state.SkipWithError("drain");
    }
    if (!writer.Finalize()) return state.SkipWithError("finalize");
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_Libsndfile(benchmark::State& state) {
  const std::string path = BenchFile("sndfile");
  for (auto _ : state) {
    std::remove(path.c_str());
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) return state.SkipWithError("sf_open");
    for (uint64_t i = 0; i < kBlocks; ++i) {
      if (sf_writef_float(sf, Signal().data(), kBlock) != kBlock) return state.SkipWithError("write");
    }
    sf_write_sync(sf);
    sf_close(sf);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_Fwrite1MiB(benchmark::State& state) {
  const std::string path = BenchFile("fwrite");
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  for (auto _ : state) {
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return state.SkipWithError("fopen");
    std::setvbuf(f, buffer.get(), _IOFBF, 1 << 20);
    for (uint64_t i = 0; i < kBlocks; ++i) {
      if (std::fwrite(Signal().data(), sizeof(float), kBlock * 2, f) != kBlock * 2) return state.SkipWithError("write");
    }
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_OfflinePrint(benchmark::State& state) {
  const double multiple = static_cast<double>(state.range(0));
  const bool offline = state.range(1) != 0;
  constexpr double kSeconds = 180;
  const int callbacks = static_cast<int>(kSeconds * 48000 / kBlock);
  std::vector<double> left(kBlock), right(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    left[i] = Signal()[2 * i];
    right[i] = Signal()[2 * i + 1];
  }
  const double* ch[2] = {left.data(), right.data()};
  const auto period = std::chrono::duration<double>(multiple > 0 ? kBlock / 48000.0 / multiple : 0);
  for (auto _ : state) {
    PrintRecorder recorder;
    std::atomic<int> outcome{0};  // 1 ready, 2 failed
    std::string readyFile;
    PrintRecorder::Options options;
    options.folder = BenchDir();
    options.title = "bench";
    options.send = [&](const std::string& text) {
      const Json e = ParseJson(text);
      const std::string t = StringField(e, "t");
      if (t == "print.ready") {
        readyFile = StringField(e, "file");
        outcome.store(1);
      } else if (t == "print.failed") {
        outcome.store(2);
      }
    };
    std::string error;
    if (!recorder.Arm(options, error)) return state.SkipWithError(error.c_str());
    Playhead p;
    p.sampleRate = 48000;
    p.bpm = 120;
    p.offline = offline;
    const auto start = std::chrono::steady_clock::now();
    int played = 0;
    for (int i = 0; i < callbacks && outcome.load() == 0; ++i, ++played) {
      while (std::chrono::steady_clock::now() - start < period * i) {
      }
      p.playing = true;
      p.samplePos = static_cast<double>(i) * kBlock;
      p.ppq = p.samplePos / 24000.0;
      recorder.Process(ch, 2, kBlock, p);
    }
    const double renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    p.playing = false;
    recorder.Process(ch, 2, kBlock, p);
    while (outcome.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.counters["survived"] = outcome.load() == 1 ? 1 : 0;
    state.counters["achieved_x_realtime"] = played * (kBlock / 48000.0) / renderSeconds;
    state.counters["audio_s"] = played * (kBlock / 48000.0);
    if (!readyFile.empty()) std::remove((BenchDir() + "/" + readyFile).c_str());
  }
}

BENCHMARK(BM_RecorderDrain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Libsndfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Fwrite1MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_OfflinePrint)
    ->ArgsProduct({{100, 200, 300, 500, 700, 1000, 2000, 0}, {1, 0}})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zavro

BENCHMARK_MAIN();
