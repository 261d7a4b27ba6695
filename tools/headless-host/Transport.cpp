#include "tools/headless-host/Transport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace zavro::host {
namespace {

bool ParseNumber(std::string_view text, double& out) {
  if (text.empty()) return false;
  const std::string s(text);
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

bool ParsePair(std::string_view text, char sep, double& a, double& b) {
  const size_t at = text.find(sep, 1);
  return at != std::string_view::npos && ParseNumber(text.substr(0, at), a) && ParseNumber(text.substr(at + 1), b);
}

}  // namespace

bool ParseTransportScript(std::string_view text, double sampleRate, std::vector<TransportEvent>& events,
                          std::string& error) {
  events.clear();
  using Kind = TransportEvent::Kind;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t colon = item.find(':');
    double seconds = 0;
    if (colon == std::string_view::npos || !ParseNumber(item.substr(0, colon), seconds) || seconds < 0) {
      error = "bad time in \"" + std::string(item) + "\"";
      return false;
    }
    const std::string_view action = item.substr(colon + 1);
    TransportEvent e;
    e.frame = static_cast<int64_t>(std::llround(seconds * sampleRate));
    bool ok = true;
    if (action == "play") {
      e.kind = Kind::Play;
    } else if (action == "stop") {
      e.kind = Kind::Stop;
    } else if (action == "noloop") {
      e.kind = Kind::NoLoop;
    } else if (action.rfind("tempo=", 0) == 0) {
      e.kind = Kind::Tempo;
      ok = ParseNumber(action.substr(6), e.a) && e.a > 0;
    } else if (action.rfind("sig=", 0) == 0) {
      e.kind = Kind::TimeSig;
      ok = ParsePair(action.substr(4), '/', e.a, e.b) && e.a >= 1 && e.b >= 1;
    } else if (action.rfind("loop=", 0) == 0) {
      e.kind = Kind::Loop;
      ok = ParsePair(action.substr(5), '-', e.a, e.b) && e.a >= 0 && e.b > e.a;
    } else if (action.rfind("locate=", 0) == 0) {
      e.kind = Kind::Locate;
      ok = ParseNumber(action.substr(7), e.a) && e.a >= 0;
    } else {
      ok = false;
    }
    if (!ok) {
      error = "bad action in \"" + std::string(item) + "\"";
      return false;
    }
    events.push_back(e);
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const TransportEvent& x, const TransportEvent& y) { return x.frame < y.frame; });
  return true;
}

Transport::Transport(double sampleRate, std::vector<TransportEvent> events)
    : sampleRate_(sampleRate), events_(std::move(events)) {}

void Transport::Apply(const TransportEvent& e) {
  using Kind = TransportEvent::Kind;
  switch (e.kind) {
    case Kind::Play: playing_ = true; break;
    case Kind::Stop: playing_ = false; break;
    case Kind::Tempo: tempo_ = e.a; break;
    case Kind::TimeSig:
      barOrigin_ = BarStart();
      num_ = static_cast<int>(e.a);
      den_ = static_cast<int>(e.b);
      break;
    case Kind::Loop:
      looping_ = true;
      loopStart_ = e.a;
      loopEnd_ = e.b;
      break;
    case Kind::NoLoop: looping_ = false; break;
    case Kind::Locate:
      ppq_ = e.a;
      samplePos_ = e.a * 60.0 / tempo_ * sampleRate_;
      barOrigin_ = std::min(barOrigin_, ppq_);
      break;
  }
}

double Transport::BarStart() const {
  const double bar = num_ * 4.0 / den_;
  return barOrigin_ + std::floor((ppq_ - barOrigin_) / bar) * bar;
}

void Transport::Fill(vst3::ProcessContext& c, int64_t elapsed) {
  while (next_ < events_.size() && events_[next_].frame <= elapsed) Apply(events_[next_++]);
  c = vst3::ProcessContext{};
  c.state = vst3::kTempoValid | vst3::kTimeSigValid | vst3::kProjectTimeMusicValid | vst3::kBarPositionValid |
            vst3::kContTimeValid | vst3::kSystemTimeValid;
  if (playing_) c.state |= vst3::kPlaying;
  if (loopEnd_ > loopStart_) c.state |= vst3::kCycleValid;
  if (looping_) c.state |= vst3::kCycleActive;
  c.sampleRate = sampleRate_;
  c.projectTimeSamples = static_cast<int64_t>(std::llround(samplePos_));
  c.systemTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();
  c.continousTimeSamples = elapsed;
  c.projectTimeMusic = ppq_;
  c.barPositionMusic = BarStart();
  c.cycleStartMusic = loopStart_;
  c.cycleEndMusic = loopEnd_;
  c.tempo = tempo_;
  c.timeSigNumerator = num_;
  c.timeSigDenominator = den_;
}

void Transport::Advance(int frames) {
  if (!playing_ || frames <= 0) return;
  const double qn = frames / sampleRate_ * tempo_ / 60.0;
  ppq_ += qn;
  samplePos_ += frames;
  if (looping_ && loopEnd_ > loopStart_ && ppq_ >= loopEnd_) {
    const double len = loopEnd_ - loopStart_;
    ppq_ -= len * std::floor((ppq_ - loopStart_) / len);
    samplePos_ = ppq_ * 60.0 / tempo_ * sampleRate_;
    barOrigin_ = std::min(barOrigin_, loopStart_);
  }
}

}  // namespace zavro::host
