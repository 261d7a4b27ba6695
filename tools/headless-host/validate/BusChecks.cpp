// Buses and arrangements: what the buses say they are, whether an arrangement the plug-in accepts is
// the one it then reports (and processes), and switching buses off and on.

#include <bit>

#include "plugin/vst3/Strings.h"
#include "tools/headless-host/validate/Checks.h"

namespace zavro::host {
namespace {

constexpr SpeakerArrangement kArr51 = 0x3F;  // L R C Lfe Ls Rs

std::string ArrangementName(SpeakerArrangement a) {
  switch (a) {
    case kArrEmpty: return "no channels";
    case kArrMono: return "mono";
    case kArrStereo: return "stereo";
    case kArr51: return "5.1";
    default: return std::to_string(std::popcount(a)) + " channels";
  }
}

int32 Count(IComponent& c, int32 type, int32 dir) { return c.getBusCount(type, dir); }

Verdict Infos(Target& t) {
  Findings f;
  std::string error;
  auto s = t.NewSubject(error);
  if (!s) return Verdict::Failed(error);
  IComponent& c = s->Component();
  int audioBuses = 0;
  std::string note;
  for (int32 type : {kAudio, kEvent}) {
    for (int32 dir : {kInput, kOutput}) {
      const int32 n = Count(c, type, dir);
      const std::string kind = std::string(type == kAudio ? "audio " : "event ") + (dir == kInput ? "input" : "output");
      if (!f.Expect(n >= 0, kind + " bus count " + std::to_string(n))) continue;
      if (type == kAudio) audioBuses += n;
      bool auxSeen = false;
      for (int32 i = 0; i < n; ++i) {
        const std::string at = kind + " bus " + std::to_string(i);
        BusInfo bus{};
        if (!f.Expect(c.getBusInfo(type, dir, i, bus) == kResultOk, at + ": getBusInfo refused")) continue;
        f.Expect(bus.mediaType == type && bus.direction == dir, at + ": its info names another kind or direction");
        f.Expect(bus.channelCount >= (type == kAudio && bus.busType == kMain ? 1 : 0),
                 at + ": " + std::to_string(bus.channelCount) + " channels");
        const std::string name = Utf16ToUtf8(bus.name, std::size(bus.name));
        f.Expect(!name.empty(), at + ": no name");
        f.Expect(bus.busType == kMain || bus.busType == kAux, at + ": bus type " + std::to_string(bus.busType));
        f.Expect(!(auxSeen && bus.busType == kMain), at + ": a main bus after an aux bus");
        auxSeen = auxSeen || bus.busType == kAux;
        f.Expect((bus.flags & ~uint32{3}) == 0, at + ": unknown flags " + std::to_string(bus.flags));
        if (type == kAudio) {
          SpeakerArrangement arr = 0;
          if (f.Expect(s->Processor().getBusArrangement(dir, i, arr) == kResultOk, at + ": getBusArrangement refused")) {
            f.Expect(std::popcount(arr) == bus.channelCount, at + ": its arrangement (" + ArrangementName(arr) +
                                                                  ") and its channel count (" +
                                                                  std::to_string(bus.channelCount) + ") disagree");
          }
          note += (note.empty() ? "" : ", ") + kind + " \"" + name + "\" " + std::to_string(bus.channelCount) + " ch";
        }
      }
      BusInfo bus{};
      f.Expect(c.getBusInfo(type, dir, n, bus) != kResultOk, kind + " bus " + std::to_string(n) + " (past the last) was answered");
      f.Expect(c.getBusInfo(type, dir, -1, bus) != kResultOk, kind + " bus -1 was answered");
    }
  }
  f.Expect(audioBuses > 0, "no audio bus at all");
  return f.ToVerdict(note);
}

struct Request {
  SpeakerArrangement in, out;
};

// After setBusArrangements answered `answer`: the plug-in reports what it now has, consistently.
void ExpectTruthful(Findings& f, Subject& s, const Request& q, tresult answer, int32 nIn, int32 nOut) {
  const std::string asked = ArrangementName(q.in) + " -> " + ArrangementName(q.out);
  for (int32 dir : {kInput, kOutput}) {
    if ((dir == kInput ? nIn : nOut) == 0) continue;
    SpeakerArrangement now = 0;
    BusInfo bus{};
    if (s.Processor().getBusArrangement(dir, 0, now) != kResultOk || s.Component().getBusInfo(kAudio, dir, 0, bus) != kResultOk) {
      f.Add("after " + asked + ": the bus no longer answers");
      continue;
    }
    const std::string side = dir == kInput ? "input" : "output";
    f.Expect(std::popcount(now) == bus.channelCount, "after " + asked + ": the " + side + " reports " +
                                                         ArrangementName(now) + " but " +
                                                         std::to_string(bus.channelCount) + " channels");
    const SpeakerArrangement wanted = dir == kInput ? q.in : q.out;
    if (answer == kResultTrue) {
      f.Expect(now == wanted, "setBusArrangements(" + asked + ") answered kResultTrue, but the " + side +
                                  " reports " + ArrangementName(now));
    }
  }
}

Verdict Arrangements(Target& t) {
  Findings f;
  std::string error;
  auto s = t.NewSubject(error);
  if (!s) return Verdict::Failed(error);
  const int32 nIn = Count(s->Component(), kAudio, kInput);
  const int32 nOut = Count(s->Component(), kAudio, kOutput);
  SpeakerArrangement initialIn = 0, initialOut = 0;
  if (nIn > 0) s->Processor().getBusArrangement(kInput, 0, initialIn);
  if (nOut > 0) s->Processor().getBusArrangement(kOutput, 0, initialOut);
  std::vector<Request> requests = {{initialIn, initialOut}};
  for (SpeakerArrangement in : {kArrMono, kArrStereo}) {
    for (SpeakerArrangement out : {kArrMono, kArrStereo}) requests.push_back({in, out});
  }
  requests.push_back({kArr51, kArr51});
  requests.push_back({kArrEmpty, kArrEmpty});
  std::string accepted;
  for (size_t k = 0; k < requests.size(); ++k) {
    const Request& q = requests[k];
    std::vector<SpeakerArrangement> ins(static_cast<size_t>(std::max(nIn, 1)), q.in);
    std::vector<SpeakerArrangement> outs(static_cast<size_t>(std::max(nOut, 1)), q.out);
    const tresult answer = s->Processor().setBusArrangements(ins.data(), nIn, outs.data(), nOut);
    const std::string asked = ArrangementName(q.in) + " -> " + ArrangementName(q.out);
    if (k == 0) {
      f.Expect(answer == kResultTrue, "the plug-in refused its own arrangement (" + asked + ")");
    } else if (q.in == kArrEmpty) {
      f.Expect(answer != kResultTrue, "main buses of no channels were accepted");
    } else if (answer == kResultTrue) {
      accepted += (accepted.empty() ? "" : ", ") + asked;
    }
    ExpectTruthful(f, *s, q, answer, nIn, nOut);
    if (answer != kResultTrue || q.in == kArrEmpty) continue;
    // What the plug-in accepted, it processes.
    if (f.Expect(s->Start(Setup{}, error), "with " + asked + ": " + error)) {
      for (const std::string& p : t.PlaySome(*s, 2)) f.Add("with " + asked + ": " + p);
    }
    s->Stop();
  }
  return f.ToVerdict("accepted " + (accepted.empty() ? std::string("none of the others") : accepted));
}

Verdict Activation(Target& t) {
  Findings f;
  std::string error;
  auto s = t.NewSubject(error);
  if (!s) return Verdict::Failed(error);
  IComponent& c = s->Component();
  for (int32 dir : {kInput, kOutput}) {
    const int32 n = Count(c, kAudio, dir);
    const std::string side = dir == kInput ? "input" : "output";
    for (int32 i = 0; i < n; ++i) {
      f.Expect(c.activateBus(kAudio, dir, i, 0) == kResultOk, "deactivating audio " + side + " bus " + std::to_string(i) + " refused");
      f.Expect(c.activateBus(kAudio, dir, i, 1) == kResultOk, "activating audio " + side + " bus " + std::to_string(i) + " refused");
    }
    f.Expect(c.activateBus(kAudio, dir, n, 1) != kResultOk, "activating audio " + side + " bus " + std::to_string(n) + " (none) was accepted");
    f.Expect(c.activateBus(kAudio, dir, -1, 1) != kResultOk, "activating audio " + side + " bus -1 was accepted");
    const int32 events = Count(c, kEvent, dir);
    f.Expect(c.activateBus(kEvent, dir, events, 1) != kResultOk, "activating a missing event " + side + " bus was accepted");
  }
  if (!f.Expect(s->Start(Setup{}, error), error)) return f.ToVerdict();
  // A host may switch a bus off while the plug-in is active; an inactive bus's channels may be null.
  if (Count(c, kAudio, kInput) > 0) {
    s->Stop();
    c.activateBus(kAudio, kInput, 0, 0);
    c.setActive(1);
    s->Processor().setProcessing(1);
    std::vector<Block> blocks = PlayingBlocks({512, 512}, 48000);
    for (Block& b : blocks) b.nullInputChannels = ~uint64{0};
    for (const std::string& p : t.Play(*s, blocks)) f.Add("with the input bus off: " + p);
    s->Processor().setProcessing(0);
    c.setActive(0);
    c.activateBus(kAudio, kInput, 0, 1);
    c.setActive(1);
    s->Processor().setProcessing(1);
    for (const std::string& p : t.PlaySome(*s)) f.Add("with the input bus on again: " + p);
  }
  return f.ToVerdict();
}

}  // namespace

std::vector<Check> BusChecks() {
  return {
      {"buses.infos", 30, Infos},
      {"buses.arrangements", 60, Arrangements},
      {"buses.activation", 30, Activation},
  };
}

}  // namespace zavro::host
