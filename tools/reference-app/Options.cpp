#include "tools/reference-app/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace zavro::refapp {
namespace {

struct Named {
  Misbehaviour kind;
  const char* name;
};

constexpr Named kMisbehaviours[] = {
    {Misbehaviour::None, "none"},
    {Misbehaviour::Version, "version"},
    {Misbehaviour::NoVersion, "no-version"},
    {Misbehaviour::ShortNonce, "short-nonce"},
    {Misbehaviour::WrongProof, "wrong-proof"},
    {Misbehaviour::UpperProof, "upper-proof"},
    {Misbehaviour::Error, "error"},
    {Misbehaviour::ErrorNoMessage, "error-no-message"},
    {Misbehaviour::Silent, "silent"},
    {Misbehaviour::NoWelcome, "no-welcome"},
    {Misbehaviour::WelcomeEarly, "welcome-early"},
    {Misbehaviour::DoubleChallenge, "double-challenge"},
    {Misbehaviour::Garbage, "garbage"},
    {Misbehaviour::BadLength, "bad-length"},
    {Misbehaviour::NonObject, "non-object"},
    {Misbehaviour::StopReading, "stop-reading"},
    {Misbehaviour::Drop, "drop"},
};

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

bool ParseSigned(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v < 0) return false;
  out = v;
  return true;
}

// One option that takes a value: its name and how the value is stored. False: malformed value.
struct ValueOption {
  const char* name;
  std::function<bool(Options&, const std::string&)> set;
};

bool SetText(std::string& field, const std::string& v) {
  field = v;
  return true;
}

bool SetNonEmpty(std::string& field, const std::string& v) {
  if (v.empty()) return false;
  field = v;
  return true;
}

bool SetCount(uint64_t& field, const std::string& v) { return ParseUnsigned(v, UINT64_MAX, field); }

const std::vector<ValueOption>& ValueOptions() {
  static const std::vector<ValueOption> options = {
      {"--bridge-dir", [](Options& o, const std::string& v) { return SetNonEmpty(o.bridgeDir, v); }},
      {"--out", [](Options& o, const std::string& v) { return SetNonEmpty(o.outDir, v); }},
      {"--print-dir", [](Options& o, const std::string& v) { return SetNonEmpty(o.printDir, v); }},
      {"--wav", [](Options& o, const std::string& v) { return SetNonEmpty(o.wavPath, v); }},
      {"--log", [](Options& o, const std::string& v) { return SetNonEmpty(o.logPath, v); }},
      {"--summary", [](Options& o, const std::string& v) { return SetNonEmpty(o.summaryPath, v); }},
      {"--live-answer", [](Options& o, const std::string& v) { return SetNonEmpty(o.liveAnswer, v); }},
      {"--stop-live-after-frames", [](Options& o, const std::string& v) { return SetCount(o.stopLiveAfterFrames, v); }},
      {"--songs", [](Options& o, const std::string& v) { return ParseUnsigned(v, 100000, o.songs); }},
      {"--send",
       [](Options& o, const std::string& v) {
         o.extraMessages.push_back(v);
         return true;
       }},
      {"--duration", [](Options& o, const std::string& v) { return ParseSeconds(v, o.durationSeconds); }},
      {"--exit-after-frames", [](Options& o, const std::string& v) { return SetCount(o.exitAfterFrames, v); }},
      {"--exit-after-prints", [](Options& o, const std::string& v) { return SetCount(o.exitAfterPrints, v); }},
      {"--exit-after-sessions", [](Options& o, const std::string& v) { return SetCount(o.exitAfterSessions, v); }},
      {"--misbehave", [](Options& o, const std::string& v) { return MisbehaviourFromName(v, o.misbehave); }},
      {"--misbehave-count", [](Options& o, const std::string& v) { return SetCount(o.misbehaveCount, v); }},
      {"--phase",
       [](Options& o, const std::string& v) {
         if (v == "handshake") o.phase = Phase::Handshake;
         else if (v == "steady") o.phase = Phase::Steady;
         else return false;
         return true;
       }},
      {"--after-messages", [](Options& o, const std::string& v) { return SetCount(o.afterMessages, v); }},
      {"--after-seconds", [](Options& o, const std::string& v) { return ParseSeconds(v, o.afterSeconds); }},
      {"--challenge-version", [](Options& o, const std::string& v) { return ParseSigned(v, o.challengeVersion); }},
      {"--error-message", [](Options& o, const std::string& v) { return SetText(o.errorMessage, v); }},
      {"--bad-length",
       [](Options& o, const std::string& v) {
         uint64_t n = 0;
         if (!ParseUnsigned(v, UINT32_MAX, n)) return false;
         o.badLength = static_cast<uint32_t>(n);
         return true;
       }},
      {"--json-text", [](Options& o, const std::string& v) { return SetText(o.jsonText, v); }},
  };
  return options;
}

struct FlagOption {
  const char* name;
  void (*set)(Options&);
};

constexpr FlagOption kFlags[] = {
    {"--help", [](Options& o) { o.help = true; }},
    {"-h", [](Options& o) { o.help = true; }},
    {"--verbose", [](Options& o) { o.verbose = true; }},
    {"-v", [](Options& o) { o.verbose = true; }},
    {"--print-summary", [](Options& o) { o.printSummary = true; }},
    {"--no-live", [](Options& o) { o.askLive = false; }},
    {"--signed-out", [](Options& o) { o.signedIn = false; }},
    {"--reject-prints", [](Options& o) { o.rejectPrints = true; }},
};

}  // namespace

const char* MisbehaviourName(Misbehaviour m) {
  for (const Named& n : kMisbehaviours)
    if (n.kind == m) return n.name;
  return "none";
}

bool MisbehaviourFromName(const std::string& name, Misbehaviour& out) {
  for (const Named& n : kMisbehaviours) {
    if (name == n.name) {
      out = n.kind;
      return true;
    }
  }
  return false;
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    // Both "--out DIR" and "--out=DIR".
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inlineValue = true;
    }

    bool known = false;
    for (const FlagOption& f : kFlags) {
      if (name != f.name) continue;
      if (inlineValue) {
        error = name + " takes no value";
        return false;
      }
      f.set(options);
      known = true;
      break;
    }
    if (known) continue;

    for (const ValueOption& o : ValueOptions()) {
      if (name != o.name) continue;
      if (!inlineValue) {
        if (i + 1 >= args.size()) {
          error = name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      if (!o.set(options, value)) {
        error = "bad value for " + name + ": \"" + value + "\"";
        return false;
      }
      known = true;
      break;
    }
    if (!known) {
      error = "unknown option " + name;
      return false;
    }
  }
  return true;
}

std::string HelpText() {
  return R"(Usage: zavro-reference-app [options]

Plays the ZAVRO desktop app's side of the plug-in link: keeps the bridge folder with its key file
"token" and socket "bridge.sock", authenticates each plug-in that connects, asks it for live audio,
records what arrives, takes prints and answers the editor's requests with canned data.
When the socket listens it prints one JSON line {"event":"ready",...} on standard output.
SIGINT or SIGTERM end it cleanly; the summary is written at every exit.

Where:
  --bridge-dir DIR            bridge folder (default: the plug-in's, under the home folder)
  --out DIR                   folder for the files below and for taken prints (OUT/prints)
                              (default: ./zavro-reference-out)
  --print-dir DIR             private print folder announced in "welcome" (default: OUT/print-inbox)
  --wav FILE                  received live audio, 32-bit float WAV (default: OUT/received.wav)
  --log FILE                  every message in and out, one JSON object a line
                              (default: OUT/messages.jsonl)
  --summary FILE              what happened, one JSON object (default: OUT/summary.json)
  --print-summary             also print the summary on standard output at exit
  -v, --verbose               describe each connection's steps on standard error

Behaviour:
  --no-live                   do not send "live.request" after the welcome
  --live-answer STATE         "live.state" state sent in answer to "live.start" (default: live;
                              none: no answer)
  --stop-live-after-frames N  send "live.state" "idle" after N audio frames of a connection
  --signed-out                the welcome's account is signed out
  --songs N                   songs in the answer to "songs.list": the 3 canned ones, then titles in
                              several scripts (default: 3)
  --reject-prints             answer "print.ready" with "print.rejected" and leave the file
  --send JSON                 send this text as a JSON frame after the welcome (and the live
                              request); may be given several times, e.g.
                              --send '{"t":"account","signedIn":false,"label":null}'

Exit (whichever comes first):
  --duration SECONDS          after this long
  --exit-after-frames N       after N audio frames in all
  --exit-after-prints N       after N prints taken or rejected
  --exit-after-sessions N     after N connections have ended

Misbehaviour, for tests:
  --misbehave KIND            one of:
      version                 challenge with "v" = --challenge-version (default 2)
      no-version              challenge without "v"
      short-nonce             challenge nonce of 63 characters
      wrong-proof             welcome with a server proof made with another key
      upper-proof             welcome with the right server proof in uppercase
      error                   "error" with --error-message instead of the welcome
      error-no-message        "error" without "message"
      silent                  accept and never write
      no-welcome              challenge, then never answer the hello
      welcome-early           a welcome before any challenge
      double-challenge        two challenges in a row
      garbage                 an audio-type frame and a type-9 frame, then carry on normally
      bad-length              a frame header with length --bad-length (default 4194305)
      non-object              a JSON frame holding --json-text (default [1,2,3])
      stop-reading            stop reading but keep the connection open
      drop                    close the connection
  --misbehave-count N         only the first N connections misbehave (default: all)
  --phase handshake|steady    garbage, bad-length, non-object: in place of the challenge or after
                              the welcome; drop: on the hello or after the welcome
                              (default: steady)
  --after-messages N          steady faults wait for N frames received after the welcome
  --after-seconds SECONDS     steady faults wait this long after the welcome
                              (either way, never before the plug-in's first frame after the
                              welcome or 250 ms, so that the welcome is read on its own)
  --challenge-version N       the "v" of --misbehave version
  --error-message TEXT        the "message" of --misbehave error
  --bad-length N              the length field of --misbehave bad-length
  --json-text TEXT            the payload of --misbehave non-object

  -h, --help                  this text
)";
}

}  // namespace zavro::refapp
