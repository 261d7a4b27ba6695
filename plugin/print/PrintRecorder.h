#pragma once
// Prints: records the track while the host plays, into a stereo 32-bit float WAV file in the folder
// the desktop app named, and reports the print through three events.
//
// The audio thread only copies samples into a preallocated lock-free ring (Process). Each print has
// its own recorder thread that waits for the transport, drains the ring into a WavWriter, completes
// the file and hands the events to `Options::send`. Files of a print, both directly in the folder:
//   ".zavro-<print id>.partial"                        while recording (created exclusively)
//   "ZAVRO Print <stamp>[ <clean title>] <id8>.wav"    once complete
// Whatever goes wrong, nothing of the print stays on disk.
//
// States (State(), named by StateName):
//   0 idle       no print running; also after a completed, cancelled or empty print
//   1 armed      the recorder thread waits for the transport to play
//   2 recording  the audio thread pushes audio
//   3 finishing  the audio thread has stopped pushing; the recorder thread completes the file
//   4 failed     the last print failed; LastError says why (until the next Arm)
// Only an audio callback moves a print from armed to recording and from recording to finishing.
//
// Events (compact JSON with sorted keys, non-ASCII as UTF-8), sent on the recorder thread:
//   {"t":"print.started","printId",<position keys of the first recorded callback>}
//   {"t":"print.failed","printId","reason"}
//   {"t":"print.ready","printId","file","frames","sampleRate","channels":2,"meta":{...}}
//     meta: "start"/"end" (position keys), "discontinuities" ([{"frame","ppq"}], at most 200),
//           "droppedFrames":0, "offline", "startedAt", "endedAt" (UTC), "trackId" (when not empty)
// "print.started" goes out once the first audio has reached the recorder thread, so a print that
// records nothing sends no event at all. Every print that sent "print.started" also sends exactly one
// closing event, "print.ready" or "print.failed", whatever ends it (the app keeps a print open until
// then):
//   - a failure (below) sends "print.failed" with its reason and leaves the state failed;
//   - Cancel (only ever the editor's) sends "print.failed" with "The print was cancelled in the ZAVRO
//     plug-in's editor." and leaves the state idle;
//   - teardown (Close, the destructor) while the host still records sends "print.failed" with "ZAVRO
//     was closed before the print ended."; a finishing print, which has all its audio, completes.
// A print ended before its "print.started" (stopped or cancelled while armed) says nothing.
//
// Threads: Arm, Stop, Cancel, Close, the queries and the destructor on the main thread; Process on
// the audio thread (real-time unless the host renders offline, see Process); `send` on the recorder
// thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/audio/BlockRing.h"
#include "plugin/audio/BlockStream.h"
#include "plugin/audio/Playhead.h"

namespace zavro {

namespace testing {
struct PrintRecorderTestAccess;
}

// The recorder's states by index (see above).
enum class PrintState : int32_t { Idle = 0, Armed = 1, Recording = 2, Finishing = 3, Failed = 4 };

// "idle", "armed", "recording", "finishing", "failed" for the indices 0..4 ("idle" otherwise).
const char* StateName(int state);

class PrintRecorder {
 public:
  // The arguments of one print; copied into the recorder thread.
  struct Options {
    std::string folder;         // absolute folder for the print; empty until the app names one
    std::string title;          // free text for the file name (the host's display name)
    std::string trackId;        // the song's track id; may be empty
    double sampleRate = 48000;  // Hz
    std::function<void(const std::string&)> send;  // receives each event; recorder thread; may be empty
  };

  static constexpr size_t kRingBlocks = 1024;
  static constexpr std::chrono::microseconds kOfflineWaitStep{250};
  static constexpr std::chrono::seconds kOfflineStall{2};

  // Allocates the ring (about 5 MiB), so that the audio thread never has to.
  PrintRecorder();
  // Close.
  ~PrintRecorder();
  PrintRecorder(const PrintRecorder&) = delete;
  PrintRecorder& operator=(const PrintRecorder&) = delete;

  // Starts a print: armed until the transport plays. False with `error` set when a print is already
  // armed, recording or finishing, when `options.folder` is empty, or when no thread can be started;
  // nothing else changes then. Main thread.
  bool Arm(const Options& options, std::string& error);
  // Ends the print at the next audio callback; before recording has begun, abandons it. Main thread.
  void Stop();
  // Abandons the print and deletes its partial file; once "print.started" went out, "print.failed"
  // follows (see above). Main thread.
  void Cancel();
  // Teardown: ends the print and joins its thread, while whatever `send` reaches is still there. A
  // finishing print is completed (file and "print.ready": this waits for the disk, with at most one
  // ring of audio, 4 MiB, left to write); a recording one fails and leaves no file; an armed one is
  // abandoned without a word. The host makes no more callbacks by then. Main thread; the next Arm
  // starts afresh.
  void Close();

  // Seconds recorded by the current or last print. Main thread, while a print runs too.
  double SecondsRecorded() const;
  std::string LastError() const;
  std::string LastFile() const;  // full path of the last completed print
  int State() const { return static_cast<int>(state_.load(std::memory_order_acquire)); }

  // Audio thread, at the end of every callback. `inputs` holds `channels` channel pointers (mono is
  // recorded on both sides, no channel as silence); `playhead` is the callback's snapshot, not
  // advanced.
  // In real time (playhead.offline false): no allocation, no lock, no system call, no wait; frames
  // that find the ring full are dropped, and the print fails ("couldn't keep up").
  // Offline nothing is real-time, so a block that finds the ring full waits for its slot (sleeping
  // in steps of kOfflineWaitStep) while the recorder thread makes room: a print survives a render
  // of any speed. The wait ends without a slot once the print is no longer recording (it failed or
  // was cancelled) or after kOfflineStall without a freed slot; from then on this print never waits
  // again, drops what does not fit and fails as in real time.
  template <typename Sample>
  void Process(const Sample* const* inputs, int channels, int32_t frames, const Playhead& playhead) noexcept;

  // "ZAVRO Print " + stamp + (" " + clean title, when not empty) + " " + first 8 of the id + ".wav".
  // The clean title keeps ASCII letters, digits and spaces, loses trailing spaces and is cut to 40
  // bytes.
  static std::string FileName(const std::string& title, const std::string& printId, const std::string& stamp);
  // The current UTC time, "%Y-%m-%dT%H:%M:%SZ".
  static std::string IsoNow();

 private:
  // Tests set presetFramesForTest_.
  friend struct testing::PrintRecorderTestAccess;

  // Leaves a mark for Arm while the audio thread is inside Process (see Arm).
  class ProcessScope {
   public:
    explicit ProcessScope(std::atomic<uint32_t>& calls) noexcept : calls_(calls) {
      calls_.fetch_add(1, std::memory_order_seq_cst);
    }
    ~ProcessScope() { calls_.fetch_add(1, std::memory_order_release); }

   private:
    std::atomic<uint32_t>& calls_;
  };

  template <typename Sample>
  void PushOffline(const Sample* const* inputs, int channels, int32_t frames, const Playhead& playhead) noexcept;
  // Offline audio thread only: true once the ring has a free slot, false when waiting is over
  // without one (see Process).
  bool WaitForSlot() noexcept;
  void WaitForProcessToLeave() const;

  // The recorder thread's work on one print, step by step (PrintRecorder.cpp): Run opens the file,
  // Record drains the ring into it until the print is over, Complete names it and says so; any
  // step that ends the print without a file ends it through Abandon.
  struct Job;
  void Run(Options options, std::string printId, uint64_t presetFrames);
  // False when the print ended without a file (abandoned on the way).
  bool Record(Job& job);
  bool Drain(Job& job);
  void Announce(Job& job);
  void Complete(Job& job);
  // Deletes the partial file, stops the audio thread's pushing and ends the print: failed with
  // `failure` (which the app is told), or idle, telling the app `notice` as a print.failed when one
  // is given (the closing event of a print it heard start that did not fail).
  void Abandon(Job& job, const char* failure = nullptr, const char* notice = nullptr);

  BlockRing ring_{kRingBlocks};
  BlockStream stream_{&ring_};  // audio thread only
  std::atomic<PrintState> state_{PrintState::Idle};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> closing_{false};  // set by Close; the recorder thread ends the print for teardown
  std::atomic<uint64_t> framesRecorded_{0};
  std::atomic<uint32_t> processCalls_{0};  // odd while the audio thread is inside Process
  bool offlineGaveUp_ = false;              // audio thread: this print waits no more
  double sampleRate_ = 48000;               // main thread
  Playhead startPlayhead_;  // written before the swap to recording, which publishes it
  Playhead endPlayhead_;    // written before the swap to finishing, which publishes it
  // The next prints start their file as if this many frames had already been written, so that the
  // size cap is near (tests only; main thread, before Arm).
  uint64_t presetFramesForTest_ = 0;
  std::thread worker_;

  mutable std::mutex mutex_;  // guards lastFile_ and lastError_; never taken on the audio thread
  std::string lastFile_;
  std::string lastError_;
};

template <typename Sample>
void PrintRecorder::Process(const Sample* const* inputs, int channels, int32_t frames,
                            const Playhead& playhead) noexcept {
  ProcessScope scope(processCalls_);
  // seq_cst after the seq_cst entry mark, so that Arm's wait for the callback to leave is sound
  // (see WaitForProcessToLeave); as an acquire it also sees what Arm cleared before arming.
  const PrintState state = state_.load(std::memory_order_seq_cst);
  if (state != PrintState::Recording) {
    if (state != PrintState::Armed || !playhead.playing) return;
    startPlayhead_ = playhead;
    stream_.Reset();
    offlineGaveUp_ = false;
    PrintState expected = PrintState::Armed;
    // Fails when the print was abandoned meanwhile.
    if (!state_.compare_exchange_strong(expected, PrintState::Recording, std::memory_order_acq_rel)) return;
  }
  if (!playhead.playing || stopRequested_.load(std::memory_order_acquire)) {
    endPlayhead_ = playhead;
    PrintState expected = PrintState::Recording;
    // Never overwrites idle or failed set by the recorder thread.
    state_.compare_exchange_strong(expected, PrintState::Finishing, std::memory_order_acq_rel);
    return;
  }
  const int32_t n = frames > 0 ? frames : 0;
  if (playhead.offline) {
    PushOffline(inputs, channels, n, playhead);
  } else {
    stream_.Push(inputs, channels, n, playhead);
  }
  endPlayhead_ = Advanced(playhead, n);
  framesRecorded_.store(stream_.Position(), std::memory_order_relaxed);
}

// The same blocks, stamps and positions as one Push of the whole callback, but each block waits
// for its slot.
template <typename Sample>
void PrintRecorder::PushOffline(const Sample* const* inputs, int channels, int32_t frames,
                                const Playhead& playhead) noexcept {
  const int n = inputs ? (channels < 0 ? 0 : channels > 2 ? 2 : channels) : 0;
  for (int32_t off = 0; off < frames; off += kBlockFrames) {
    const int32_t k = frames - off < kBlockFrames ? frames - off : kBlockFrames;
    if (!offlineGaveUp_ && !WaitForSlot()) offlineGaveUp_ = true;
    const Sample* part[2] = {n >= 1 && inputs[0] ? inputs[0] + off : nullptr,
                             n >= 2 && inputs[1] ? inputs[1] + off : nullptr};
    stream_.Push(part, n, k, Advanced(playhead, off));
  }
}

}  // namespace zavro
