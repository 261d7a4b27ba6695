#include "plugin/testing/PrintTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zavro::testing {
namespace {

constexpr auto kGuard = std::chrono::seconds(20);

}  // namespace

std::vector<unsigned char> ReadBytes(const std::string& path, size_t offset, size_t count) {
  std::vector<unsigned char> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0) {
    unsigned char buf[65536];
    while (out.size() < count) {
      const size_t want = std::min(sizeof buf, count - out.size());
      const size_t n = std::fread(buf, 1, want, f);
      if (n == 0) break;
      out.insert(out.end(), buf, buf + n);
    }
  }
  std::fclose(f);
  return out;
}

uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint32_t U32At(const std::vector<unsigned char>& b, size_t o) {
  return uint32_t{b[o]} | uint32_t{b[o + 1]} << 8 | uint32_t{b[o + 2]} << 16 | uint32_t{b[o + 3]} << 24;
}

uint16_t U16At(const std::vector<unsigned char>& b, size_t o) {
  return static_cast<uint16_t>(b[o] | b[o + 1] << 8);
}

std::function<void(const std::string&)> EventLog::Sink() {
  return [this](const std::string& text) {
    const Json event = ParseJson(text);
    if (hook_) hook_(event);
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  };
}

std::vector<Json> EventLog::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<std::string> EventLog::Types() const {
  std::vector<std::string> types;
  for (const Json& e : Events()) types.push_back(StringField(e, "t"));
  return types;
}

bool EventLog::WaitForCount(size_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kGuard, [&] { return events_.size() >= count; });
}

std::function<void(const Json&)> Gate::Hook() {
  return [this](const Json&) {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  };
}

bool Gate::WaitEntered() {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kGuard, [&] { return entered_; });
}

void Gate::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

bool WaitForState(const PrintRecorder& recorder, int state) {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (recorder.State() != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

Playhead Host::Now(bool playing) const {
  Playhead p;
  p.ppq = ppq_;
  p.barStartPpq = 8;
  p.bpm = bpm_;
  p.samplePos = samplePos_;
  p.sampleRate = sampleRate_;
  p.tsNum = 4;
  p.tsDen = 4;
  p.playing = playing;
  return p;
}

Playhead Host::Play(PrintRecorder& recorder, int32_t frames, int channels) {
  left_.resize(static_cast<size_t>(frames));
  right_.resize(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i) {
    // A 64-bit LCG; doubles in [-1, 1) with bits below float precision, so rounding is exercised.
    seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
    left_[i] = static_cast<double>(static_cast<int64_t>(seed_)) / 9223372036854775808.0;
    right_[i] = -0.5 * left_[i] + 0.25;
  }
  const double* ch[2] = {left_.data(), right_.data()};
  const Playhead p = Now(true);
  recorder.Process(ch, channels, frames, p);
  for (int32_t i = 0; i < frames; ++i) {
    const float l = channels >= 1 ? static_cast<float>(left_[i]) : 0.0f;
    const float r = channels >= 2 ? static_cast<float>(right_[i]) : l;
    played_.push_back(l);
    played_.push_back(r);
  }
  samplePos_ += frames;
  ppq_ += bpm_ / 60.0 * frames / sampleRate_;
  return p;
}

Playhead Host::Stop(PrintRecorder& recorder, int32_t frames) {
  std::vector<double> silence(static_cast<size_t>(frames), 0.0);
  const double* ch[2] = {silence.data(), silence.data()};
  const Playhead p = Now(false);
  recorder.Process(ch, 2, frames, p);
  return p;
}

bool HasShape(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    const bool ok = pattern[i] == '#' ? digit : pattern[i] == '%' ? digit || (c >= 'a' && c <= 'f') : c == pattern[i];
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> PrintFiles(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      const auto ends = [&](const std::string& s) {
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
      };
      if (ends(".partial") || ends(".wav")) out.push_back(name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zavro::testing
