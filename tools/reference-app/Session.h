#pragma once
// One plug-in connection as the desktop app plays it, without the socket: bytes in, bytes out.
//
// Normal course:
//   Open         -> "challenge" {"t":"challenge","v":1,"nonce":64 hex}
//   "hello"      -> its "proof" is checked against ClientProof(key, nonce, clientNonce, instanceId);
//                   right: "welcome" {"serverProof","account","features","printDir","app"}, then
//                   "live.request" unless disabled, then the extra messages of the options;
//                   wrong: "error" and the connection is closed
//   "live.start" -> "live.state" {"state": the configured answer}
//   "live.stop"  -> "live.state" {"state":"idle"}
//   audio frames -> the recorder (WAV, continuity, log); after stopLiveAfterFrames of them,
//                   "live.state" {"state":"idle"} once
//   "print.ready"-> the file is taken from the print folder: "print.accepted" or "print.rejected"
//   requests     -> canned answers (CannedAnswers.h)
// Every frame in and out is logged by the recorder. A message from the plug-in that is not a JSON
// object with a string "t", a frame length out of range, or an unexpected handshake message ends
// the connection. A connection still in its handshake 10 s after it was accepted is closed.
//
// Deliberate faults (Options::misbehave) apply when `Setup::misbehaves` is set.
//
// Single-threaded: the server's loop makes every call. `now` is passed in so that tests control
// time.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Json.h"
#include "plugin/link/Frame.h"
#include "plugin/link/FrameDecoder.h"
#include "tools/reference-app/Options.h"
#include "tools/reference-app/PrintInbox.h"
#include "tools/reference-app/Recorder.h"

namespace zavro::refapp {

class Session {
 public:
  using Clock = std::chrono::steady_clock;

  struct Setup {
    const Options* options = nullptr;  // outlives the session
    std::string key;                   // the link key; never logged
    std::string printDir;              // announced in the welcome
    bool misbehaves = false;           // this connection applies options->misbehave
  };

  Session(int id, Setup setup, Recorder& recorder, const PrintInbox& prints);

  // The connection was accepted: greet.
  void Open(Clock::time_point now);
  // Bytes read from the connection.
  void Receive(const void* data, size_t n, Clock::time_point now);
  // Timers: the hello deadline and the time trigger of a steady fault.
  void Tick(Clock::time_point now);
  // The connection is gone (`why` for the record). Nothing is sent afterwards.
  void End(const std::string& why);

  // Bytes waiting to be written; the server writes and erases them.
  ByteBuffer& Outgoing() { return out_; }
  // False once the session stopped reading on purpose.
  bool Reading() const { return reading_; }
  // The server closes the connection once Outgoing is written.
  bool Closing() const { return closing_; }
  bool Ended() const { return ended_; }
  bool Authenticated() const { return authenticated_; }
  int Id() const { return id_; }

  // {"conn","outcome","misbehaviour","steps":[...],"authenticated","end","hello":{...},"framesIn",
  //  "audioFrames","messagesOut"}; outcome: "authenticated", "welcomed with a bad proof",
  //  "refused or left without a welcome", "no hello".
  Json Record() const;

 private:
  enum class Stage { Greeting, AwaitHello, Steady };

  bool Faulty(Misbehaviour m) const { return setup_.misbehaves && setup_.options->misbehave == m; }
  bool FaultyIn(Phase phase, Misbehaviour m) const { return Faulty(m) && setup_.options->phase == phase; }

  void OnFrame(const Frame& f, Clock::time_point now);
  void OnHello(const Json& hello, Clock::time_point now);
  void OnSteady(const std::string& t, const Json& msg);
  void OnPrint(const Json& msg);
  void OnAudio(const std::string& payload);
  void SteadyFault(Clock::time_point now);
  void Close(const std::string& why);

  void Send(const Json& message);
  void SendRaw(const std::string& what, const ByteBuffer& bytes);
  void Garbage();
  void BadLength();
  void NonObject();
  void Step(const std::string& step);

  int id_;
  Setup setup_;
  Recorder& recorder_;
  const PrintInbox& prints_;
  const Options& options_;

  Stage stage_ = Stage::Greeting;
  FrameDecoder decoder_;
  std::vector<Frame> frames_;
  ByteBuffer out_;
  std::string serverNonce_;
  Clock::time_point openedAt_{};
  Clock::time_point welcomedAt_{};
  bool authenticated_ = false;
  bool reading_ = true;
  bool closing_ = false;
  bool ended_ = false;
  bool faultDone_ = false;
  bool liveStopSent_ = false;
  uint64_t framesIn_ = 0;
  uint64_t steadyFramesIn_ = 0;
  uint64_t audioFrames_ = 0;
  uint64_t messagesOut_ = 0;
  Json hello_;
  std::vector<std::string> steps_;
  std::string end_;
};

}  // namespace zavro::refapp
