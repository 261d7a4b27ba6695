#include "tools/reference-app/Recorder.h"

#include <cerrno>
#include <cstring>

#include "plugin/link/Proof.h"
#include "tools/reference-app/AudioPayload.h"

namespace zavro::refapp {

bool Recorder::Open(const std::string& logPath, const std::string& wavPath, std::string& reason) {
  Close();
  log_ = std::fopen(logPath.c_str(), "w");
  if (!log_) {
    reason = logPath + ": " + std::strerror(errno);
    return false;
  }
  return wav_.Open(wavPath, reason);
}

void Recorder::Flush() {
  if (log_) std::fflush(log_);
  wav_.Flush();
}

void Recorder::Close() {
  if (log_) {
    std::fclose(log_);
    log_ = nullptr;
  }
  wav_.Close();
}

void Recorder::Write(Json line) {
  line["seq"] = ++seq_;
  line["ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  if (!log_) return;
  const std::string text = DumpJson(line);
  std::fwrite(text.data(), 1, text.size(), log_);
  std::fputc('\n', log_);
}

void Recorder::Event(int conn, const std::string& event, Json details) {
  if (!details.is_object()) details = Json::object();
  details["conn"] = conn;
  details["dir"] = "app";
  details["kind"] = "event";
  details["event"] = event;
  Write(std::move(details));
}

void Recorder::JsonIn(int conn, std::string_view text, const Json& parsed) {
  Json line{{"conn", conn}, {"dir", "in"}, {"kind", "json"}};
  if (parsed.is_discarded()) line["text"] = std::string(text);
  else line["msg"] = parsed;
  Write(std::move(line));

  if (!parsed.is_object()) {
    ++nonObjects_;
    return;
  }
  const std::string t = StringField(parsed, "t");
  ++in_[t];
  if (t == "playhead") {
    ++playheads_;
    if (BoolField(parsed, "playing")) ++playheadsPlaying_;
    lastPlayhead_ = parsed;
  } else if (t == "live.start") {
    lastLiveStart_ = parsed;
  }
}

void Recorder::OtherFrameIn(int conn, uint8_t type, size_t bytes) {
  ++otherFrames_;
  Write({{"conn", conn}, {"dir", "in"}, {"kind", "frame"}, {"type", type}, {"bytes", bytes}});
}

void Recorder::JsonOut(int conn, const Json& message) {
  ++out_[StringField(message, "t")];
  Write({{"conn", conn}, {"dir", "out"}, {"kind", "json"}, {"msg", message}});
}

void Recorder::RawOut(int conn, const std::string& what, const ByteBuffer& bytes) {
  const size_t shown = bytes.size() < 64 ? bytes.size() : 64;
  Write({{"conn", conn},
         {"dir", "out"},
         {"kind", "raw"},
         {"what", what},
         {"bytes", bytes.size()},
         {"hex", ToHex(bytes.data(), shown)}});
}

bool Recorder::AudioIn(int conn, std::string_view payload) {
  AudioPayload a;
  std::string reason;
  if (!ParseAudioPayload(payload, a, reason)) {
    ++malformedAudio_;
    Write({{"conn", conn}, {"dir", "in"}, {"kind", "audio"}, {"bytes", payload.size()}, {"error", reason}});
    return false;
  }
  const uint64_t wavFrame = wav_.Frames();
  const StreamCheck::Step step = stream_.Add(a.streamFrame, a.frames);
  if (!wav_.Append(a.channels, a.sampleRate, a.samples, a.frames)) ++unwrittenAudio_;
  if (a.flags & kFlagDiscontinuity) ++discontinuityFlags_;
  droppedFrames_ += a.dropped;

  Json header = AudioHeaderJson(a);
  if (firstStamp_.is_null()) firstStamp_ = header;
  lastStamp_ = header;
  if (step == StreamCheck::Step::StreamStart && streams_.size() < 32)
    streams_.push_back({{"wavFrame", wavFrame}, {"conn", conn}, {"stamp", header}});

  const char* stepName = step == StreamCheck::Step::StreamStart ? "start"
                         : step == StreamCheck::Step::Continues ? "continues"
                                                                : "gap";
  Write({{"conn", conn}, {"dir", "in"}, {"kind", "audio"}, {"audio", std::move(header)},
         {"wavFrame", wavFrame}, {"step", stepName}, {"bytes", payload.size()}});
  return true;
}

void Recorder::SessionEnded(const Json& record) {
  ++sessionsEnded_;
  if (sessions_.size() < 1000) sessions_.push_back(record);
}

Json Recorder::Summary() const {
  Json audio = stream_.ToJson();
  audio["malformed"] = malformedAudio_;
  audio["unwritten"] = unwrittenAudio_;
  audio["discontinuityFlags"] = discontinuityFlags_;
  audio["droppedFrames"] = droppedFrames_;
  audio["wavFrames"] = wav_.Frames();
  audio["wavChannels"] = wav_.Channels();
  audio["wavSampleRate"] = wav_.SampleRate();
  audio["firstStamp"] = firstStamp_;
  audio["lastStamp"] = lastStamp_;
  audio["streamStarts"] = streams_;

  Json in = Json::object(), out = Json::object();
  for (const auto& [t, n] : in_) in[t] = n;
  for (const auto& [t, n] : out_) out[t] = n;

  return Json{
      {"audio", audio},
      {"messagesIn", in},
      {"messagesOut", out},
      {"otherFramesIn", otherFrames_},
      {"nonObjectsIn", nonObjects_},
      {"playhead", {{"messages", playheads_}, {"playing", playheadsPlaying_}, {"last", lastPlayhead_}}},
      {"live", {{"lastStart", lastLiveStart_}}},
      {"prints", {{"taken", printsTaken_}, {"refused", printsRefused_}}},
      {"sessions", sessions_},
  };
}

}  // namespace zavro::refapp
