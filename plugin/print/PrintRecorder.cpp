#include "plugin/print/PrintRecorder.h"

#include <chrono>
#include <ctime>
#include <system_error>
#include <utility>

#include "common/Json.h"
#include "plugin/audio/Position.h"
#include "common/RandomHex.h"
#include "plugin/platform/PlatformFiles.h"
#include "plugin/print/PrintDrain.h"
#include "plugin/print/WavWriter.h"

namespace zavro {
namespace {

constexpr const char* kAlreadyRunning = "A print is already running.";
constexpr const char* kNoFolder = "Open ZAVRO to print.";
constexpr const char* kCannotStart = "ZAVRO couldn't start the print.";
constexpr const char* kFolderUnwritable =
    "ZAVRO couldn't write to the ZAVRO Prints folder. Some DAWs don't let plugins save files; bounce "
    "as usual and ZAVRO Capture will pick it up.";
constexpr const char* kDiskFull = "ZAVRO couldn't save the print (is the disk full?).";
constexpr const char* kFramesLost =
    "Your computer couldn't keep up, so part of the print was lost. Nothing was sent. Try again (for "
    "an offline bounce, print in real time).";
constexpr const char* kCannotFinish = "ZAVRO couldn't finish saving the print.";
// The ends of a print that the app heard start, when nothing went wrong with it.
constexpr const char* kCancelled = "The print was cancelled in the ZAVRO plug-in's editor.";
constexpr const char* kClosed = "ZAVRO was closed before the print ended.";

constexpr auto kIdleWait = std::chrono::milliseconds(5);

std::string FormatTime(const char* format, bool utc) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  if (utc) {
    gmtime_r(&now, &parts);
  } else {
    localtime_r(&now, &parts);
  }
  char text[64];
  const size_t n = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, n);
}

Json PositionObject(const Playhead& p) {
  Json o = Json::object();
  PutPosition(o, p);
  return o;
}

void Send(const PrintRecorder::Options& options, const Json& event) {
  if (options.send) options.send(DumpJson(event));
}

}  // namespace

const char* StateName(int state) {
  switch (state) {
    case 1: return "armed";
    case 2: return "recording";
    case 3: return "finishing";
    case 4: return "failed";
    default: return "idle";
  }
}

PrintRecorder::PrintRecorder() = default;

PrintRecorder::~PrintRecorder() { Close(); }

void PrintRecorder::Close() {
  closing_.store(true, std::memory_order_relaxed);  // a request; the join orders the rest
  if (worker_.joinable()) worker_.join();
}

bool PrintRecorder::Arm(const Options& options, std::string& error) {
  // seq_cst: part of the single order that WaitForProcessToLeave relies on.
  const PrintState state = state_.load(std::memory_order_seq_cst);
  if (state == PrintState::Armed || state == PrintState::Recording || state == PrintState::Finishing) {
    error = kAlreadyRunning;
    return false;
  }
  if (options.folder.empty()) {
    error = kNoFolder;
    return false;
  }
  const std::string printId = RandomHex32().substr(0, 16);
  if (printId.size() != 16) {
    error = kCannotStart;
    return false;
  }
  // The previous print's thread may still be sending its last event.
  if (worker_.joinable()) worker_.join();
  // A callback that saw the previous print as still recording may be pushing its last blocks; they
  // must land before the discard below, not in the new print.
  WaitForProcessToLeave();
  ring_.Discard();
  stopRequested_.store(false, std::memory_order_relaxed);    // published by the store of armed below
  cancelRequested_.store(false, std::memory_order_relaxed);  // read only by the thread started below
  closing_.store(false, std::memory_order_relaxed);          // read only by the thread started below
  framesRecorded_.store(0, std::memory_order_relaxed);
  sampleRate_ = options.sampleRate;
  std::string previousError;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previousError.swap(lastError_);
  }
  // Release: a callback that sees armed (acquire) also sees the cleared stop request, so it cannot
  // end the new print on the previous print's request.
  state_.store(PrintState::Armed, std::memory_order_release);
  try {
    worker_ = std::thread(&PrintRecorder::Run, this, options, printId, presetFramesForTest_);
  } catch (const std::system_error&) {
    // No thread, no print: back to how things were.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lastError_.swap(previousError);
    }
    state_.store(state, std::memory_order_seq_cst);  // ends the print: see WaitForProcessToLeave
    error = kCannotStart;
    return false;
  }
  return true;
}

// In the idle and failed states both only leave a request that the next Arm clears.
// Requests publish nothing but themselves, so they are relaxed.
void PrintRecorder::Stop() { stopRequested_.store(true, std::memory_order_relaxed); }
void PrintRecorder::Cancel() { cancelRequested_.store(true, std::memory_order_relaxed); }

double PrintRecorder::SecondsRecorded() const {
  if (!(sampleRate_ > 0)) return 0;
  return static_cast<double>(framesRecorded_.load(std::memory_order_relaxed)) / sampleRate_;
}

std::string PrintRecorder::LastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

std::string PrintRecorder::LastFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastFile_;
}

std::string PrintRecorder::FileName(const std::string& title, const std::string& printId,
                                     const std::string& stamp) {
  std::string clean;
  for (const char c : title) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
    if (keep) clean += c;
  }
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  if (clean.size() > 40) clean.resize(40);
  std::string name = "ZAVRO Print " + stamp;
  if (!clean.empty()) name += " " + clean;
  return name + " " + printId.substr(0, 8) + ".wav";
}

std::string PrintRecorder::IsoNow() { return FormatTime("%Y-%m-%dT%H:%M:%SZ", /*utc=*/true); }

void PrintRecorder::WaitForProcessToLeave() const {
  // seq_cst, like the callback's entry mark, the caller's read of the state and every store that
  // ends a print (idle or failed, by the recorder thread or by Arm): in that single order, either
  // this load sees the callback inside, or the callback enters later and its read of the state
  // (seq_cst too) finds the print ended, never the recording before it.
  const uint32_t calls = processCalls_.load(std::memory_order_seq_cst);
  if ((calls & 1u) == 0) return;
  // Acquire, paired with the exit mark's release: the blocks that callback pushed are in the ring.
  while (processCalls_.load(std::memory_order_acquire) == calls) std::this_thread::yield();
}

bool PrintRecorder::WaitForSlot() noexcept {
  // Only this thread adds blocks, so a ring with room keeps it until the next push.
  if (ring_.Unread() < kRingBlocks) return true;
  const auto giveUp = std::chrono::steady_clock::now() + kOfflineStall;
  for (;;) {
    if (state_.load(std::memory_order_acquire) != PrintState::Recording) return false;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(kOfflineWaitStep);
    if (ring_.Unread() < kRingBlocks) return true;
  }
}

// One print on its recorder thread.
struct PrintRecorder::Job {
  Job(Options o, std::string id)
      : options(std::move(o)),
        printId(std::move(id)),
        fileName(FileName(options.title, printId, FormatTime("%Y-%m-%d %H%M%S", /*utc=*/false))),
        tempPath(options.folder + "/.zavro-" + printId + ".partial"),
        finalPath(options.folder + "/" + fileName) {}

  const Options options;
  const std::string printId;
  const std::string fileName;
  const std::string tempPath;
  const std::string finalPath;
  WavWriter writer;
  PrintDrain drain;
  bool announced = false;  // "print.started" went out
  std::string startedAt;
};

void PrintRecorder::Run(Options options, std::string printId, uint64_t presetFrames) {
  Job job(std::move(options), std::move(printId));
  if (!job.writer.Open(job.tempPath, job.options.sampleRate, 2) ||
      (presetFrames != 0 && !job.writer.SkipFrames(presetFrames))) {
    Abandon(job, kFolderUnwritable);
    return;
  }
  if (Record(job)) Complete(job);
}

bool PrintRecorder::Record(Job& job) {
  for (;;) {
    if (cancelRequested_.load(std::memory_order_relaxed)) {
      // The app closes a print it heard start only on an event; the user's cancel is no failure.
      Abandon(job, nullptr, job.announced ? kCancelled : nullptr);
      return false;
    }
    // Acquire, paired with the callback's swaps to recording and finishing: they publish the start
    // and end playheads and every block pushed before them.
    const PrintState state = state_.load(std::memory_order_acquire);
    if (state == PrintState::Recording && closing_.load(std::memory_order_relaxed)) {
      // The plug-in goes away while the host still plays: the print can never be whole.
      Abandon(job, job.announced ? kClosed : nullptr);
      return false;
    }
    if (state == PrintState::Armed) {
      if (stopRequested_.load(std::memory_order_relaxed) || closing_.load(std::memory_order_relaxed)) {
        // Stopped (or closed) before the transport played. A callback that starts recording now
        // meets the stop request and records nothing; one that already started finds idle next
        // time.
        Abandon(job);
        return false;
      }
      std::this_thread::sleep_for(kIdleWait);
      continue;
    }
    // Recording or finishing: only this thread moves a print on from there. `state` was read before
    // the ring, so once it says finishing, every block of the print is already in the ring.
    if (!Drain(job)) return false;
    // A Cancel that came while this turn ran still wins.
    if (state == PrintState::Finishing && !ring_.Front() && !cancelRequested_.load(std::memory_order_relaxed)) {
      return true;
    }
    if (job.drain.LastTaken() == 0) std::this_thread::sleep_for(kIdleWait);
  }
}

// One turn of the recording: the print announced once its first audio is here, then whatever the
// ring holds into the file. False when that ended the print.
bool PrintRecorder::Drain(Job& job) {
  if (!job.announced && ring_.Front()) Announce(job);
  const PrintDrain::Result result = job.drain.Take(ring_, job.writer);
  if (result == PrintDrain::Result::DiskRefused) {
    Abandon(job, kDiskFull);
    return false;
  }
  if (job.drain.LimitReached()) stopRequested_.store(true, std::memory_order_relaxed);
  if (result == PrintDrain::Result::FramesDropped) {
    Abandon(job, kFramesLost);
    return false;
  }
  return true;
}

void PrintRecorder::Announce(Job& job) {
  job.startedAt = IsoNow();
  Json started{{"t", "print.started"}, {"printId", job.printId}};
  PutPosition(started, startPlayhead_);
  Send(job.options, started);
  job.announced = true;
}

// The print has all its audio in the file: check it is whole, put it in its place, report it.
void PrintRecorder::Complete(Job& job) {
  if (job.drain.FramesWritten() == 0) {
    Abandon(job);
    return;
  }
  // Frames dropped in the last callbacks have no later block to report them.
  if (!job.drain.LimitReached() && framesRecorded_.load(std::memory_order_relaxed) != job.drain.StreamEnd()) {
    Abandon(job, kFramesLost);
    return;
  }
  if (!job.writer.Finalize() || !platform::RenameFile(job.tempPath, job.finalPath)) {
    Abandon(job, kCannotFinish);  // the writer deletes the file it left at the temporary path
    return;
  }
  Json discontinuities = Json::array();
  for (const PrintDrain::Discontinuity& d : job.drain.Discontinuities()) {
    discontinuities.push_back({{"frame", d.frame}, {"ppq", Finite(d.ppq) ? Json(d.ppq) : Json()}});
  }
  Json meta{{"start", PositionObject(startPlayhead_)},
            {"end", PositionObject(endPlayhead_)},
            {"discontinuities", std::move(discontinuities)},
            {"droppedFrames", 0},
            {"offline", startPlayhead_.offline},
            {"startedAt", job.startedAt},
            {"endedAt", IsoNow()}};
  if (!job.options.trackId.empty()) meta["trackId"] = job.options.trackId;
  const Json ready{{"t", "print.ready"},
                   {"printId", job.printId},
                   {"file", job.fileName},
                   {"frames", job.writer.Frames()},
                   {"sampleRate", job.options.sampleRate},
                   {"channels", 2},
                   {"meta", std::move(meta)}};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastFile_ = job.finalPath;
  }
  // Ends the print (seq_cst, see WaitForProcessToLeave); as a release it also tells a main thread
  // that reads idle (acquire) that the file is in its final place.
  state_.store(PrintState::Idle, std::memory_order_seq_cst);
  Send(job.options, ready);
}

void PrintRecorder::Abandon(Job& job, const char* failure, const char* notice) {
  // The file goes before the state says the print is over, so that whoever sees idle or failed
  // sees no file.
  job.writer.Abort();  // deletes only what this writer created
  stopRequested_.store(true, std::memory_order_relaxed);
  if (failure != nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = failure;
  }
  // Ends the print: see WaitForProcessToLeave.
  state_.store(failure != nullptr ? PrintState::Failed : PrintState::Idle, std::memory_order_seq_cst);
  const char* told = failure != nullptr ? failure : notice;
  if (told != nullptr) Send(job.options, Json{{"t", "print.failed"}, {"printId", job.printId}, {"reason", told}});
}

}  // namespace zavro
