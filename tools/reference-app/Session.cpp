#include "tools/reference-app/Session.h"

#include <cctype>
#include <utility>

#include "plugin/link/Proof.h"
#include "common/RandomHex.h"
#include "tools/reference-app/CannedAnswers.h"

namespace zavro::refapp {
namespace {

constexpr auto kHelloDeadline = std::chrono::seconds(10);
// How long a steady fault waits after the welcome when the plug-in has sent nothing since: long
// enough for it to have read the welcome on its own.
constexpr auto kWelcomeSettle = std::chrono::milliseconds(250);

bool IsRequest(const std::string& t) {
  return t == "songs.list" || t == "song.get" || t == "comments.get" || t == "open";
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Session::Session(int id, Setup setup, Recorder& recorder, const PrintInbox& prints)
    : id_(id), setup_(std::move(setup)), recorder_(recorder), prints_(prints), options_(*setup_.options) {
  out_.reserve(4096);
}

void Session::Step(const std::string& step) {
  steps_.push_back(step);
  recorder_.Event(id_, step);
}

void Session::Send(const Json& message) {
  AppendJsonFrame(out_, DumpJson(message));
  recorder_.JsonOut(id_, message);
  ++messagesOut_;
}

void Session::SendRaw(const std::string& what, const ByteBuffer& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  recorder_.RawOut(id_, what, bytes);
}

// Frames the plug-in must skip in either phase: one of the audio type (which only the plug-in may
// send) and one of a type nobody uses.
void Session::Garbage() {
  ByteBuffer bytes;
  const uint8_t noise[16] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                             0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
  AppendFrame(bytes, kFrameAudio, noise, sizeof noise);
  AppendFrame(bytes, 9, "garbage", 7);
  SendRaw("garbage", bytes);
}

// A length field out of range followed by a JSON type byte: the stream can no longer be framed.
void Session::BadLength() {
  const uint32_t n = options_.badLength;
  const ByteBuffer bytes{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                         static_cast<uint8_t>(n >> 24), kFrameJson};
  SendRaw("bad-length", bytes);
}

void Session::NonObject() {
  ByteBuffer bytes;
  AppendJsonFrame(bytes, options_.jsonText);
  SendRaw("non-object", bytes);
}

void Session::Open(Clock::time_point now) {
  openedAt_ = now;
  Step("accepted");
  stage_ = Stage::AwaitHello;
  if (Faulty(Misbehaviour::Silent)) {
    Step("fault:silent");
    return;
  }
  if (FaultyIn(Phase::Handshake, Misbehaviour::Garbage)) {
    Step("fault:garbage");
    Garbage();
  }
  if (FaultyIn(Phase::Handshake, Misbehaviour::BadLength)) {
    Step("fault:bad-length");
    BadLength();
    return;
  }
  if (FaultyIn(Phase::Handshake, Misbehaviour::NonObject)) {
    Step("fault:non-object");
    NonObject();
    return;
  }
  if (Faulty(Misbehaviour::WelcomeEarly)) {
    Step("fault:welcome-early");
    Send({{"t", "welcome"}, {"serverProof", std::string(64, '0')}});
    return;
  }

  serverNonce_ = RandomHex32();
  Json challenge{{"t", "challenge"}, {"v", 1}, {"nonce", serverNonce_}};
  if (Faulty(Misbehaviour::Version)) challenge["v"] = options_.challengeVersion;
  if (Faulty(Misbehaviour::NoVersion)) challenge.erase("v");
  if (Faulty(Misbehaviour::ShortNonce)) challenge["nonce"] = serverNonce_.substr(0, 63);
  for (Misbehaviour m : {Misbehaviour::Version, Misbehaviour::NoVersion, Misbehaviour::ShortNonce})
    if (Faulty(m)) Step(std::string("fault:") + MisbehaviourName(m));
  Send(challenge);
  if (Faulty(Misbehaviour::DoubleChallenge)) {
    Step("fault:double-challenge");
    Send(challenge);
  }
  Step("challenged");
}

void Session::Receive(const void* data, size_t n, Clock::time_point now) {
  if (ended_ || closing_ || !reading_) return;
  frames_.clear();
  const bool framed = decoder_.Push(data, n, frames_);
  for (const zavro::Frame& f : frames_) {
    OnFrame(f, now);
    if (closing_ || !reading_) return;
  }
  if (!framed) Close("frame length out of range");
}

void Session::OnFrame(const zavro::Frame& f, Clock::time_point now) {
  ++framesIn_;
  if (stage_ == Stage::Steady) ++steadyFramesIn_;

  if (f.type == kFrameAudio && stage_ == Stage::Steady) {
    OnAudio(f.payload);
  } else if (f.type != kFrameJson) {
    recorder_.OtherFrameIn(id_, f.type, f.payload.size());
  } else {
    const Json msg = ParseJson(f.payload);
    recorder_.JsonIn(id_, f.payload, msg);
    if (!msg.is_object() || !HasString(msg, "t")) {
      Close("message that is not an object with a string \"t\"");
      return;
    }
    const std::string t = StringField(msg, "t");
    if (stage_ == Stage::Steady) {
      OnSteady(t, msg);
    } else if (t == "hello" && !serverNonce_.empty() && hello_.is_null()) {
      OnHello(msg, now);
    } else if (serverNonce_.empty() || hello_.is_object()) {
      // The app has not challenged, or is holding back its welcome on purpose: it just listens.
    } else {
      Close("unexpected \"" + t + "\" during the handshake");
      return;
    }
  }
  if (stage_ == Stage::Steady) SteadyFault(now);
}

void Session::OnHello(const Json& hello, Clock::time_point now) {
  hello_ = Json{{"instanceId", AnyField(hello, "instanceId")}, {"clientNonce", AnyField(hello, "clientNonce")},
                {"v", AnyField(hello, "v")},                   {"minor", AnyField(hello, "minor")},
                {"plugin", AnyField(hello, "plugin")},         {"host", AnyField(hello, "host")},
                {"sampleRate", AnyField(hello, "sampleRate")}, {"channels", AnyField(hello, "channels")}};
  Step("hello");

  if (FaultyIn(Phase::Handshake, Misbehaviour::Drop)) {
    Step("fault:drop");
    Close("dropped on purpose");
    return;
  }
  if (Faulty(Misbehaviour::NoWelcome)) {
    Step("fault:no-welcome");
    return;
  }
  if (Faulty(Misbehaviour::Error) || Faulty(Misbehaviour::ErrorNoMessage)) {
    Step(std::string("fault:") + MisbehaviourName(options_.misbehave));
    Json error{{"t", "error"}};
    if (Faulty(Misbehaviour::Error)) error["message"] = options_.errorMessage;
    Send(error);
    Close("refused on purpose");
    return;
  }

  const std::string clientNonce = StringField(hello, "clientNonce");
  const std::string expected =
      ClientProof(setup_.key, serverNonce_, clientNonce, StringField(hello, "instanceId"));
  if (!ConstantTimeEquals(expected, StringField(hello, "proof"))) {
    Step("refused:wrong client proof");
    Send({{"t", "error"}, {"message", "ZAVRO couldn't verify this plugin. Restart ZAVRO and your DAW."}});
    Close("wrong client proof");
    return;
  }

  std::string proof = ServerProof(setup_.key, serverNonce_, clientNonce);
  if (Faulty(Misbehaviour::WrongProof)) {
    Step("fault:wrong-proof");
    proof = ServerProof(RandomHex32(), serverNonce_, clientNonce);
  }
  if (Faulty(Misbehaviour::UpperProof)) {
    Step("fault:upper-proof");
    proof = Upper(proof);
  }
  const Json account = options_.signedIn ? Json{{"signedIn", true}, {"label", "Reference App"}}
                                         : Json{{"signedIn", false}, {"label", nullptr}};
  Send({{"t", "welcome"},
        {"serverProof", proof},
        {"account", account},
        {"features", {{"live", true}, {"prints", true}, {"songs", true}, {"comments", true}}},
        {"printDir", setup_.printDir},
        {"app", {{"name", "zavro-reference-app"}, {"version", "0.1.0"}}}});
  authenticated_ = !Faulty(Misbehaviour::WrongProof) && !Faulty(Misbehaviour::UpperProof);
  stage_ = Stage::Steady;
  welcomedAt_ = now;
  Step("welcomed");
  if (options_.askLive) Send({{"t", "live.request"}});
  for (const std::string& text : options_.extraMessages) {
    const Json parsed = ParseJson(text);
    if (parsed.is_object()) {
      AppendJsonFrame(out_, text);
      recorder_.JsonOut(id_, parsed);
      ++messagesOut_;
    } else {
      ByteBuffer bytes;
      AppendJsonFrame(bytes, text);
      SendRaw("extra", bytes);
    }
  }
  SteadyFault(now);
}

void Session::OnSteady(const std::string& t, const Json& msg) {
  if (t == "live.start") {
    if (options_.liveAnswer != "none") Send({{"t", "live.state"}, {"state", options_.liveAnswer}});
  } else if (t == "live.stop") {
    Send({{"t", "live.state"}, {"state", "idle"}});
  } else if (t == "print.ready") {
    OnPrint(msg);
  } else if (IsRequest(t)) {
    Json reply;
    if (CannedAnswer(msg, reply, options_.songs)) Send(reply);
  }
  // "playhead", "live.mark", "print.started", "print.failed" and anything else: logged only.
}

void Session::OnPrint(const Json& msg) {
  const std::string file = StringField(msg, "file");
  const Json printId = AnyField(msg, "printId");
  const Json framesField = AnyField(msg, "frames");
  // Unknown (-1) unless a sane count; the cap keeps the size arithmetic far from overflow.
  int64_t frames = -1;
  if (framesField.is_number_unsigned() && framesField.get<uint64_t>() < (1ull << 40))
    frames = static_cast<int64_t>(framesField.get<uint64_t>());
  PrintInbox::Result r;
  if (options_.rejectPrints) r.reason = "ZAVRO didn't take the print (the reference app refuses prints).";
  else r = prints_.Take(file, frames);

  Json info{{"conn", id_}, {"printId", printId}, {"file", file}, {"frames", framesField}};
  if (r.ok) {
    info["path"] = r.path;
    recorder_.PrintTaken(info);
    Send({{"t", "print.accepted"}, {"printId", printId}, {"file", file}, {"message", "ZAVRO received the print."}});
  } else {
    info["reason"] = r.reason;
    recorder_.PrintRefused(info);
    Send({{"t", "print.rejected"}, {"printId", printId}, {"file", file}, {"reason", r.reason}});
  }
}

void Session::OnAudio(const std::string& payload) {
  if (!recorder_.AudioIn(id_, payload)) return;
  ++audioFrames_;
  if (options_.stopLiveAfterFrames > 0 && audioFrames_ >= options_.stopLiveAfterFrames && !liveStopSent_) {
    liveStopSent_ = true;
    Step("live stopped by the app");
    Send({{"t", "live.state"}, {"state", "idle"}});
  }
}

void Session::SteadyFault(Clock::time_point now) {
  if (faultDone_ || !setup_.misbehaves || stage_ != Stage::Steady) return;
  const Misbehaviour m = options_.misbehave;
  const bool steadyKind = m == Misbehaviour::StopReading ||
                          (options_.phase == Phase::Steady &&
                           (m == Misbehaviour::Garbage || m == Misbehaviour::BadLength ||
                            m == Misbehaviour::NonObject || m == Misbehaviour::Drop));
  if (!steadyKind) return;
  if (steadyFramesIn_ < options_.afterMessages) return;
  if (now - welcomedAt_ < std::chrono::duration<double>(options_.afterSeconds)) return;
  if (steadyFramesIn_ == 0 && now - welcomedAt_ < kWelcomeSettle) return;

  faultDone_ = true;
  Step(std::string("fault:") + MisbehaviourName(m));
  switch (m) {
    case Misbehaviour::Garbage: Garbage(); break;
    case Misbehaviour::BadLength: BadLength(); break;
    case Misbehaviour::NonObject: NonObject(); break;
    case Misbehaviour::StopReading: reading_ = false; break;
    case Misbehaviour::Drop: Close("dropped on purpose"); break;
    default: break;
  }
}

void Session::Tick(Clock::time_point now) {
  if (ended_ || closing_) return;
  if (stage_ != Stage::Steady && now - openedAt_ > kHelloDeadline) {
    Close("no welcome within 10 s");
    return;
  }
  SteadyFault(now);
}

void Session::Close(const std::string& why) {
  if (closing_ || ended_) return;
  closing_ = true;
  end_ = why;
  Step("closing: " + why);
}

void Session::End(const std::string& why) {
  if (ended_) return;
  ended_ = true;
  if (end_.empty()) end_ = why;
  Step("ended: " + why);
}

Json Session::Record() const {
  const char* outcome = authenticated_          ? "authenticated"
                        : stage_ == Stage::Steady ? "welcomed with a bad proof"
                        : !hello_.is_null()       ? "refused or left without a welcome"
                                                  : "no hello";
  return Json{{"conn", id_},
              {"outcome", outcome},
              {"misbehaviour", setup_.misbehaves ? MisbehaviourName(options_.misbehave) : "none"},
              {"steps", steps_},
              {"authenticated", authenticated_},
              {"end", end_},
              {"hello", hello_},
              {"framesIn", framesIn_},
              {"audioFrames", audioFrames_},
              {"messagesOut", messagesOut_}};
}

}  // namespace zavro::refapp
