#pragma once
// The reference app's command line: what it serves, where it writes, when it stops, and how it
// misbehaves on purpose so that tests can drive the plug-in's failure paths.
//
// Parsing is pure: no file is touched and nothing is printed. Every failure comes back as a short
// reason naming the option.

#include <cstdint>
#include <string>
#include <vector>

namespace zavro::refapp {

// Deliberate faults. The handshake ones replace a step of the app's greeting; the steady ones
// start once the trigger of Options (`afterMessages` / `afterSeconds`) is reached after the welcome.
enum class Misbehaviour {
  None,
  // Handshake.
  Version,          // challenge with "v" = challengeVersion
  NoVersion,        // challenge without "v"
  ShortNonce,       // challenge whose nonce has 63 characters
  WrongProof,       // welcome whose serverProof is made with another key
  UpperProof,       // welcome with the right proof in uppercase hexadecimal
  Error,            // "error" (with errorMessage) instead of the welcome
  ErrorNoMessage,   // "error" without "message"
  Silent,           // accept, never write anything
  NoWelcome,        // challenge, then never answer the hello
  WelcomeEarly,     // a welcome before any challenge
  DoubleChallenge,  // two challenges in a row
  // Either phase (`phase`; Drop in the handshake closes on the hello).
  Garbage,          // frames of type 2 and of an unknown type, then carry on normally
  BadLength,        // a frame header whose length is badLength
  NonObject,        // a JSON frame holding jsonText
  Drop,             // close the connection
  // Steady.
  StopReading,      // keep the connection open but read nothing more
};

enum class Phase { Handshake, Steady };

struct Options {
  // Where.
  std::string bridgeDir;   // empty: the plug-in's default bridge folder
  std::string outDir = "zavro-reference-out";
  std::string printDir;    // empty: outDir/print-inbox
  std::string wavPath;     // empty: outDir/received.wav
  std::string logPath;     // empty: outDir/messages.jsonl
  std::string summaryPath; // empty: outDir/summary.json
  bool printSummary = false;
  bool verbose = false;

  // Behaviour.
  bool askLive = true;               // send "live.request" after the welcome
  std::string liveAnswer = "live";   // "live.state" answered to "live.start"; "none": no answer
  uint64_t stopLiveAfterFrames = 0;  // per connection; 0: never
  bool signedIn = true;
  uint64_t songs = 3;  // how many songs "songs.list" lists (CannedSongs)
  bool rejectPrints = false;
  std::vector<std::string> extraMessages;  // JSON texts sent as they are after the welcome

  // Exit (0: no limit). Whichever comes first; SIGINT and SIGTERM always end the run.
  double durationSeconds = 0;
  uint64_t exitAfterFrames = 0;
  uint64_t exitAfterPrints = 0;
  uint64_t exitAfterSessions = 0;

  // Misbehaviour.
  Misbehaviour misbehave = Misbehaviour::None;
  uint64_t misbehaveCount = 0;  // only the first n connections; 0: all of them
  Phase phase = Phase::Steady;  // for Garbage, BadLength, NonObject and Drop
  // Frames received after the welcome before a steady fault. Whatever the trigger, a steady fault
  // never goes out before the plug-in has evidently read the welcome (its first frame after it, or
  // 250 ms), because a plug-in drops the whole read in which it meets a framing fault.
  uint64_t afterMessages = 0;
  double afterSeconds = 0;      // seconds after the welcome before a steady fault
  int64_t challengeVersion = 2;
  std::string errorMessage = "ZAVRO refused this plugin on purpose (reference app test).";
  uint32_t badLength = 4194305;
  std::string jsonText = "[1,2,3]";

  bool help = false;
};

// Parses argv[1..]. False with `error` set on an unknown option, a missing or malformed value.
[[nodiscard]] bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The --help text.
std::string HelpText();

// The command-line name of a misbehaviour ("upper-proof"), and back.
const char* MisbehaviourName(Misbehaviour m);
[[nodiscard]] bool MisbehaviourFromName(const std::string& name, Misbehaviour& out);

}  // namespace zavro::refapp
