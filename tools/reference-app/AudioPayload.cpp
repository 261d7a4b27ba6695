#include "tools/reference-app/AudioPayload.h"

#include <cmath>
#include <cstring>

namespace zavro::refapp {
namespace {

// Little-endian reads at an offset the caller has bounds-checked.
uint64_t Le(std::string_view p, size_t off, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[off + static_cast<size_t>(i)]);
  return v;
}

double LeDouble(std::string_view p, size_t off) {
  const uint64_t bits = Le(p, off, 8);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

Json Number(double v) { return std::isfinite(v) ? Json(v) : Json(); }

}  // namespace

bool ParseAudioPayload(std::string_view p, AudioPayload& a, std::string& reason) {
  constexpr size_t kHeader = 88;
  if (p.size() < kHeader) {
    reason = "audio payload shorter than its header";
    return false;
  }
  a.headerSize = static_cast<uint16_t>(Le(p, 0, 2));
  a.version = static_cast<uint8_t>(Le(p, 2, 1));
  a.channels = static_cast<uint8_t>(Le(p, 3, 1));
  a.frames = static_cast<uint32_t>(Le(p, 4, 4));
  a.streamFrame = Le(p, 8, 8);
  a.sampleRate = LeDouble(p, 16);
  a.ppq = LeDouble(p, 24);
  a.barStartPpq = LeDouble(p, 32);
  a.bpm = LeDouble(p, 40);
  a.samplePos = LeDouble(p, 48);
  a.loopStartPpq = LeDouble(p, 56);
  a.loopEndPpq = LeDouble(p, 64);
  a.tsNum = static_cast<uint16_t>(Le(p, 72, 2));
  a.tsDen = static_cast<uint16_t>(Le(p, 74, 2));
  a.flags = static_cast<uint32_t>(Le(p, 76, 4));
  a.dropped = static_cast<uint32_t>(Le(p, 80, 4));
  a.reserved = static_cast<uint32_t>(Le(p, 84, 4));

  if (a.headerSize != kHeader || a.version != 1) {
    reason = "audio header of another size or version";
    return false;
  }
  if (a.channels == 0 || a.frames == 0) {
    reason = "audio frame without channels or frames";
    return false;
  }
  const uint64_t sampleBytes = 4ull * a.frames * a.channels;
  if (p.size() - kHeader != sampleBytes) {
    reason = "audio payload length does not match its frame count";
    return false;
  }
  a.samples = p.substr(kHeader);
  return true;
}

Json AudioHeaderJson(const AudioPayload& a) {
  return Json{
      {"headerSize", a.headerSize},
      {"version", a.version},
      {"channels", a.channels},
      {"frames", a.frames},
      {"streamFrame", a.streamFrame},
      {"sampleRate", Number(a.sampleRate)},
      {"ppq", Number(a.ppq)},
      {"barStartPpq", Number(a.barStartPpq)},
      {"bpm", Number(a.bpm)},
      {"samplePos", Number(a.samplePos)},
      {"loopStartPpq", Number(a.loopStartPpq)},
      {"loopEndPpq", Number(a.loopEndPpq)},
      {"tsNum", a.tsNum},
      {"tsDen", a.tsDen},
      {"flags", a.flags},
      {"playing", (a.flags & kFlagPlaying) != 0},
      {"looping", (a.flags & kFlagLooping) != 0},
      {"discontinuity", (a.flags & kFlagDiscontinuity) != 0},
      {"offline", (a.flags & kFlagOffline) != 0},
      {"droppedFlag", (a.flags & kFlagDropped) != 0},
      {"dropped", a.dropped},
      {"reserved", a.reserved},
  };
}

}  // namespace zavro::refapp
