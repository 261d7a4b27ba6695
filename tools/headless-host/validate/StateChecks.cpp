// State: the bytes a plug-in saves come back the same after a load (save, load, save), also into
// another instance and through streams that move a few bytes at a time; a load from another thread
// while the audio thread processes; the controller given the component's state; and streams that
// are empty, cut short or garbage, which must be refused without changing anything.

#include <random>
#include <thread>

#include "tools/headless-host/validate/Checks.h"

namespace zavro::host {
namespace {

std::string Size(const std::vector<uint8_t>& b) { return std::to_string(b.size()) + " bytes"; }

// Where two states first differ, for a message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "they differ from byte " + std::to_string(i) + " (" + Size(a) + ", then " + Size(b) + ")";
}

// `now` (saved when `saved`) must be `before`.
void ExpectSame(Findings& f, const std::vector<uint8_t>& before, bool saved, const std::vector<uint8_t>& now,
                const std::string& problem) {
  if (!saved) {
    f.Add(problem + ": getState refused");
  } else if (now != before) {
    f.Add(problem + ": " + FirstDifference(before, now));
  }
}

Verdict RoundTrip(Target& t) {
  Findings f;
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) return Verdict::Failed(error);
  std::vector<uint8_t> first, again, loaded, other;
  if (!f.Expect(s->SaveState(first), "getState refused")) return f.ToVerdict();
  ExpectSame(f, first, s->SaveState(again), again, "two saves in a row differ");
  f.Expect(s->LoadState(first) == kResultOk, "setState refused the plug-in's own state");
  ExpectSame(f, first, s->SaveState(loaded), loaded, "save, load, save changed the state");
  f.Expect(s->LoadState(first, 7) == kResultOk, "setState refused its own state read 7 bytes at a time");
  ExpectSame(f, first, s->SaveState(loaded), loaded, "a load 7 bytes at a time changed the state");
  auto fresh = t.StartedSubject(Setup{}, error);
  if (!f.Expect(fresh != nullptr, "another instance: " + error)) return f.ToVerdict();
  f.Expect(fresh->LoadState(first) == kResultOk, "another instance refused the state");
  ExpectSame(f, first, fresh->SaveState(other), other, "the state loaded into another instance saves differently");
  for (const std::string& p : t.PlaySome(*fresh)) f.Add("after loading: " + p);
  return f.ToVerdict(Size(first));
}

Verdict WhileProcessing(Target& t) {
  Findings f;
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) return Verdict::Failed(error);
  std::vector<uint8_t> state;
  if (!f.Expect(s->SaveState(state), "getState refused")) return f.ToVerdict();
  AudioBench bench(s->Channels(kInput), s->Channels(kOutput), 256, false);
  int loads = 0, refused = 0, changed = 0;
  const PlayReport r = bench.PlayWhile(s->Processor(), t.audio, PlayingBlocks(std::vector<int32>(8, 256), 48000), [&] {
    std::thread background([&] {
      for (; loads < 40; ++loads) {
        if (s->LoadState(state) != kResultOk) ++refused;
        std::vector<uint8_t> now;
        if (!s->SaveState(now) || now != state) ++changed;
      }
    });
    background.join();
  });
  f.Expect(refused == 0, std::to_string(refused) + " of " + std::to_string(loads) + " loads were refused");
  f.Expect(changed == 0, std::to_string(changed) + " saves after a load differed from the state loaded");
  for (const std::string& p : r.Problems(t.PassThrough())) f.Add("audio meanwhile: " + p);
  return f.ToVerdict(std::to_string(loads) + " loads from another thread during " + std::to_string(r.calls) + " process calls");
}

Verdict ControllerState(Target& t) {
  Findings f;
  std::string error;
  auto s = t.NewSubject(error);
  if (!s) return Verdict::Failed(error);
  std::vector<uint8_t> component;
  if (!f.Expect(s->SaveState(component), "getState refused")) return f.ToVerdict();
  MemoryStream stream(component);
  const tresult r = s->Controller()->setComponentState(&stream);
  f.Expect(r == kResultOk || r == kNotImplemented, "the controller refused the component's state (" + ResultName(r) + ")");
  MemoryStream own;
  const tresult saved = s->Controller()->getControllerState(&own);
  std::string note = "no state of the controller's own";
  if (saved == kResultOk) {
    MemoryStream back(own.Bytes());
    f.Expect(s->Controller()->setControllerState(&back) == kResultOk, "the controller refused its own state");
    note = "controller state " + Size(own.Bytes());
  }
  f.Expect(stream.HeldReferences() == 0 && own.HeldReferences() == 0, "a state stream's references did not balance");
  return f.ToVerdict(note);
}

Verdict BadStreams(Target& t) {
  Findings f;
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) return Verdict::Failed(error);
  std::vector<uint8_t> good;
  if (!f.Expect(s->SaveState(good), "getState refused")) return f.ToVerdict();
  struct Bad {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Bad> bad = {{"an empty stream", {}}};
  const size_t step = std::max<size_t>(1, good.size() / 64);
  for (size_t n = 1; n < good.size(); n += (n < 16 ? 1 : step)) {
    bad.push_back({"the state cut to " + std::to_string(n) + " of " + Size(good), {good.begin(), good.begin() + n}});
  }
  bad.push_back({"64 zero bytes", std::vector<uint8_t>(64, 0)});
  bad.push_back({"64 bytes of 0xFF", std::vector<uint8_t>(64, 0xFF)});
  std::mt19937 random(11);
  for (size_t n : {7, 64, 1000}) {
    std::vector<uint8_t> noise(n);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    bad.push_back({std::to_string(n) + " random bytes", noise});
  }
  int accepted = 0;
  for (const Bad& b : bad) {
    if (s->LoadState(b.bytes) == kResultOk) {
      if (++accepted <= 3) f.Add("setState accepted " + b.name);
    }
  }
  if (accepted > 3) f.Add(std::to_string(accepted) + " bad streams accepted in all");
  std::vector<uint8_t> after;
  ExpectSame(f, good, s->SaveState(after), after, "the bad streams changed the state");
  for (const std::string& p : t.PlaySome(*s)) f.Add("after the bad streams: " + p);
  return f.ToVerdict(std::to_string(bad.size()) + " streams refused");
}

}  // namespace

std::vector<Check> StateChecks() {
  return {
      {"state.round-trip", 30, RoundTrip},
      {"state.while-processing", 60, WhileProcessing},
      {"state.controller", 30, ControllerState},
      {"state.bad-streams", 30, BadStreams},
  };
}

}  // namespace zavro::host
