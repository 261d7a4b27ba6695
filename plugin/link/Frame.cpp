#include "plugin/link/Frame.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace zavro {
namespace {

void PutU16(ByteBuffer& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(ByteBuffer& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU64(ByteBuffer& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF64(ByteBuffer& out, double v) { PutU64(out, std::bit_cast<uint64_t>(v)); }

uint16_t TimeSigField(int32_t v) { return v < 0 ? 0 : static_cast<uint16_t>(v & 0xffff); }

}  // namespace

void AppendFrame(ByteBuffer& out, uint8_t type, const void* data, size_t n) {
  PutU32(out, static_cast<uint32_t>(n + 1));
  out.push_back(type);
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

void AppendJsonFrame(ByteBuffer& out, std::string_view text) {
  AppendFrame(out, kFrameJson, text.data(), text.size());
}

void AppendAudioFrame(ByteBuffer& out, const AudioBlock& b) {
  const uint32_t n = static_cast<uint32_t>(b.channels) * static_cast<uint32_t>(b.frames);
  const Playhead& p = b.playhead;
  PutU32(out, 4 * n + 89);
  out.push_back(kFrameAudio);

  PutU16(out, kAudioHeaderSize);
  out.push_back(1);
  out.push_back(static_cast<uint8_t>(b.channels));
  PutU32(out, static_cast<uint32_t>(b.frames));
  PutU64(out, b.streamFrame);
  PutF64(out, p.sampleRate);
  PutF64(out, p.ppq);
  PutF64(out, p.barStartPpq);
  PutF64(out, p.bpm);
  PutF64(out, p.samplePos);
  PutF64(out, p.loopStartPpq);
  PutF64(out, p.loopEndPpq);
  PutU16(out, TimeSigField(p.tsNum));
  PutU16(out, TimeSigField(p.tsDen));
  uint32_t flags = 0;
  if (p.playing) flags |= 0x01;
  if (p.looping) flags |= 0x02;
  if (b.discontinuity) flags |= 0x04;
  if (p.offline) flags |= 0x10;
  if (b.dropped != 0) flags |= 0x20;
  PutU32(out, flags);
  PutU32(out, b.dropped);
  PutU32(out, 0);

  // The samples are the bulk of the frame: copy them in one go where the host is little-endian.
  const size_t at = out.size();
  out.resize(at + 4 * size_t{n});  // grows geometrically, so a reused buffer stops allocating
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data() + at, b.samples, 4 * size_t{n});
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t bits = std::bit_cast<uint32_t>(b.samples[i]);
      for (int k = 0; k < 4; ++k) out[at + 4 * i + k] = static_cast<uint8_t>(bits >> (8 * k));
    }
  }
}

std::string LiveStartJson(double sampleRate, int channels) {
  // std::to_chars writes what printf's %.17g writes in the C locale, whatever LC_NUMERIC the host
  // has set: printf itself would write a decimal comma in many languages, which is not JSON.
  char rate[32];  // at most 24 characters, e.g. -2.2250738585072014e-308
  std::string_view rateText = "null";
  if (std::isfinite(sampleRate)) {
    const std::to_chars_result r = std::to_chars(rate, rate + sizeof rate, sampleRate, std::chars_format::general, 17);
    rateText = std::string_view(rate, static_cast<size_t>(r.ptr - rate));
  }
  char count[12];
  const std::to_chars_result c = std::to_chars(count, count + sizeof count, channels);
  std::string text = "{\"t\":\"live.start\",\"sampleRate\":";
  text += rateText;
  text += ",\"channels\":";
  text.append(count, c.ptr);
  text += ",\"format\":\"f32le\"}";
  return text;
}

}  // namespace zavro
