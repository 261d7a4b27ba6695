#pragma once
// What the app keeps of a run: the JSON-lines message log, the WAV file of the received live audio,
// the stream-continuity check and the counters of the summary.
//
// Log lines (one JSON object each, keys sorted):
//   {"seq":n,"ms":since start,"conn":c,"dir":"in"|"out"|"app","kind":k,...}
//   kind "json":  "msg" = the parsed message, or "text" = the payload when it is not JSON
//   kind "audio": "audio" = every header field (AudioHeaderJson), "wavFrame" = the block's first
//                 frame in the WAV file, "step" = "start"|"continues"|"gap"; or "error" when the
//                 payload is malformed
//   kind "frame": a frame of another type: "type", "bytes"
//   kind "raw":   bytes the app wrote on purpose outside the format: "what", "hex" (first 64 bytes),
//                 "bytes"
//   kind "event": "event" plus details (connection accepted, authenticated, closed, ...)
// conn is 0 for the app itself. The link key never appears: nothing that reaches the log holds it.
//
// Single-threaded: the server's loop is the only caller.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "common/Json.h"
#include "plugin/link/Frame.h"
#include "tools/reference-app/StreamCheck.h"
#include "tools/reference-app/WavSink.h"

namespace zavro::refapp {

class Recorder {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Recorder(Clock::time_point start) : start_(start) {}
  ~Recorder() { Close(); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  [[nodiscard]] bool Open(const std::string& logPath, const std::string& wavPath, std::string& reason);
  // Pushes the log and the WAV header to disk (the server calls it a few times a second).
  void Flush();
  void Close();

  void Event(int conn, const std::string& event, Json details = Json::object());
  void JsonIn(int conn, std::string_view text, const Json& parsed);
  void OtherFrameIn(int conn, uint8_t type, size_t bytes);
  void JsonOut(int conn, const Json& message);
  void RawOut(int conn, const std::string& what, const ByteBuffer& bytes);

  // One audio frame's payload: logged, checked for continuity and appended to the WAV file.
  // False when the payload is malformed (it is logged and counted, nothing else).
  bool AudioIn(int conn, std::string_view payload);

  void PrintTaken(const Json& info) { printsTaken_.push_back(info); }
  void PrintRefused(const Json& info) { printsRefused_.push_back(info); }
  void SessionEnded(const Json& record);

  uint64_t AudioBlocks() const { return stream_.Blocks(); }
  uint64_t Prints() const { return printsTaken_.size() + printsRefused_.size(); }
  uint64_t SessionsEnded() const { return sessionsEnded_; }

  // {"audio":{...},"messagesIn":{type:count},"messagesOut":{...},"playhead":{...},"prints":{...},
  //  "sessions":[...],"live":{...}}
  Json Summary() const;

 private:
  void Write(Json line);

  Clock::time_point start_;
  std::FILE* log_ = nullptr;
  uint64_t seq_ = 0;
  WavSink wav_;
  StreamCheck stream_;

  uint64_t malformedAudio_ = 0;
  uint64_t unwrittenAudio_ = 0;  // blocks the WAV file refused (another channel count, 4 GiB)
  uint64_t discontinuityFlags_ = 0;
  uint64_t droppedFrames_ = 0;
  Json firstStamp_;
  Json lastStamp_;
  Json streams_ = Json::array();  // the first 32 streams: where each begins in the WAV file

  std::map<std::string, uint64_t> in_;
  std::map<std::string, uint64_t> out_;
  uint64_t otherFrames_ = 0;
  uint64_t nonObjects_ = 0;
  uint64_t playheads_ = 0;
  uint64_t playheadsPlaying_ = 0;
  Json lastPlayhead_;
  Json lastLiveStart_;
  Json printsTaken_ = Json::array();
  Json printsRefused_ = Json::array();
  Json sessions_ = Json::array();
  uint64_t sessionsEnded_ = 0;
};

}  // namespace zavro::refapp
