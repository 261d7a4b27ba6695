// Lifecycle and states: initialize and terminate again and again, setActive and setProcessing in
// every legal order and in illegal ones, the orders real hosts use, and a teardown that skips the
// deactivation.

#include "tools/headless-host/validate/Checks.h"

namespace zavro::host {
namespace {

// What a plug-in may answer to setProcessing: kNotImplemented means "nothing to do".
bool Done(tresult r) { return r == kResultOk || r == kNotImplemented; }

void ExpectPlays(Findings& f, Target& t, Subject& s, const std::string& when) {
  for (const std::string& p : t.PlaySome(s)) f.Add(when + ": " + p);
}

Verdict InitializeTerminate(Target& t) {
  Findings f;
  std::string error;
  auto s = Subject::Create(t.module->Factory(), t.audioClass.cid, error);
  if (!s) return Verdict::Failed(error);
  IComponent& c = s->Component();
  for (int round = 1; round <= 3; ++round) {
    f.Expect(c.initialize(t.host.Unknown()) == kResultOk, "initialize refused in round " + std::to_string(round));
    f.Expect(c.terminate() == kResultOk, "terminate refused in round " + std::to_string(round));
  }
  t.ExpectHostReferencesBack(f, "after three rounds of initialize and terminate");
  // Hosts that reach one object as component and as controller initialise and terminate it twice.
  c.initialize(t.host.Unknown());
  c.initialize(t.host.Unknown());
  c.terminate();
  c.terminate();
  t.ExpectHostReferencesBack(f, "after a double initialize and terminate");
  if (f.Expect(s->Initialize(t.host.Unknown(), &t.handler, error), "after the rounds: " + error) &&
      f.Expect(s->Start(Setup{}, error), "after the rounds: " + error)) {
    ExpectPlays(f, t, *s, "after the rounds");
  }
  s->Destroy();
  t.ExpectHostReferencesBack(f, "at the end");
  return f.ToVerdict("3 rounds, then twice in a row");
}

Verdict Transitions(Target& t) {
  Findings f;
  std::string error;
  // Before initialize nothing can be switched on.
  {
    auto s = Subject::Create(t.module->Factory(), t.audioClass.cid, error);
    if (!s) return Verdict::Failed(error);
    f.Expect(s->Component().setActive(1) != kResultOk, "setActive(1) before initialize was accepted");
    if (IAudioProcessor* p = QueryInterface<IAudioProcessor>(&s->Component())) {
      f.Expect(p->setProcessing(1) != kResultOk, "setProcessing(1) before initialize was accepted");
      p->setProcessing(0);
      p->release();
    }
    s->Component().setActive(0);
    if (f.Expect(s->Initialize(t.host.Unknown(), &t.handler, error), "after the refused calls: " + error) &&
        f.Expect(s->Start(Setup{}, error), "after the refused calls: " + error)) {
      ExpectPlays(f, t, *s, "after switching on before initialize");
    }
  }
  auto s = t.NewSubject(error);
  if (!s) return Verdict::Failed(error);
  IComponent& c = s->Component();
  IAudioProcessor& p = s->Processor();
  ProcessSetup setup = Setup{}.ToVst3();
  f.Expect(p.setupProcessing(setup) == kResultOk, "setupProcessing refused");
  const auto legal = [&](const char* what, tresult r, bool processing) {
    f.Expect(processing ? Done(r) : r == kResultOk, std::string(what) + " answered " + ResultName(r));
  };
  // The legal orders.
  legal("setActive(1)", c.setActive(1), false);
  legal("setProcessing(1)", p.setProcessing(1), true);
  ExpectPlays(f, t, *s, "active and processing");
  legal("setProcessing(0)", p.setProcessing(0), true);
  legal("setActive(0)", c.setActive(0), false);
  legal("setActive(1) again", c.setActive(1), false);
  legal("setActive(0) without processing", c.setActive(0), false);
  legal("setActive(1)", c.setActive(1), false);
  for (int i = 0; i < 3; ++i) {
    legal("setProcessing(1), repeatedly", p.setProcessing(1), true);
    ExpectPlays(f, t, *s, "processing switched on again");
    legal("setProcessing(0), repeatedly", p.setProcessing(0), true);
  }
  legal("setActive(0)", c.setActive(0), false);
  // Illegal orders: any answer, but no harm.
  p.setProcessing(1);  // while inactive
  p.setProcessing(0);
  c.setActive(0);      // while inactive
  c.setActive(1);
  c.setActive(1);      // twice
  p.setProcessing(1);
  c.setActive(0);      // while processing
  c.setActive(1);
  p.setProcessing(1);
  p.setProcessing(1);  // twice
  ExpectPlays(f, t, *s, "after the illegal orders");
  s->Stop();
  p.setProcessing(0);
  c.setActive(0);
  return f.ToVerdict();
}

Verdict HostCallOrders(Target& t) {
  Findings f;
  std::string error;
  // Ardour's scanner: no activation, yet it switches off.
  {
    auto s = t.NewSubject(error);
    if (!f.Expect(s != nullptr, "scanner order: " + error)) return f.ToVerdict();
    f.Expect(s->Processor().canProcessSampleSize(kSample32) == kResultOk, "canProcessSampleSize(32-bit) refused");
    s->Channels(kInput);
    s->Channels(kOutput);
    s->Processor().setProcessing(0);
    s->Component().setActive(0);
    f.Expect(s->Destroy() == 0, "scanner order: the last release did not answer 0");
  }
  // Ardour's session: the state is restored after activation, while the audio thread processes.
  {
    Setup setup;
    setup.maxBlock = 1024;
    auto s = t.NewSubject(error);
    if (!f.Expect(s != nullptr, "Ardour's order: " + error)) return f.ToVerdict();
    s->Controller()->initialize(t.host.Unknown());  // the same object again, in a single component
    std::vector<uint8_t> state;
    const bool saved = s->SaveState(state);
    if (saved) {
      MemoryStream stream(state);
      s->Controller()->setComponentState(&stream);
    }
    if (f.Expect(s->Start(setup, error), "Ardour's order: " + error)) {
      AudioBench bench(s->Channels(kInput), s->Channels(kOutput), setup.maxBlock, false);
      const PlayReport r = bench.PlayWhile(s->Processor(), t.audio, PlayingBlocks({1024, 1024, 1024, 1024}, 48000), [&] {
        if (saved) f.Expect(s->LoadState(state) == kResultOk, "Ardour's order: its own state was refused while processing");
      });
      for (const std::string& p : r.Problems(t.PassThrough())) f.Add("Ardour's order, state restored meanwhile: " + p);
    }
    s->Destroy();
  }
  // Qtractor's session: activate, process, then set up. The set-up must be taken and the audio must
  // go on in its new block size and rate.
  {
    auto s = t.NewSubject(error);
    if (!f.Expect(s != nullptr, "Qtractor's order: " + error)) return f.ToVerdict();
    f.Expect(s->Component().setActive(1) == kResultOk, "Qtractor's order: setActive(1) refused");
    f.Expect(Done(s->Processor().setProcessing(1)), "Qtractor's order: setProcessing(1) refused");
    Setup setup;
    setup.sampleRate = 44100;
    setup.maxBlock = 2048;
    ProcessSetup wanted = setup.ToVst3();
    const tresult r = s->Processor().setupProcessing(wanted);
    if (f.Expect(r == kResultOk, "Qtractor's order: setupProcessing while active and processing answered " +
                                     ResultName(r) + " (the host then gives no buffers: a silent track)")) {
      for (const std::string& p : t.Play(*s, PlayingBlocks({2048, 2048, 2048}, 44100))) f.Add("Qtractor's order: " + p);
    }
    s->Processor().setProcessing(0);
    s->Component().setActive(0);
  }
  // A set-up after activation in general: a new one, an unchanged one, and new ones while the audio
  // thread processes.
  {
    auto s = t.StartedSubject(Setup{}, error);
    if (!f.Expect(s != nullptr, "set-up while active: " + error)) return f.ToVerdict();
    ProcessSetup same = Setup{}.ToVst3();
    f.Expect(s->Processor().setupProcessing(same) == kResultOk, "an unchanged set-up while processing was refused");
    const Setup sizes[] = {{96000, 256}, {44100, 4096}, {48000, 512}};
    AudioBench bench(s->Channels(kInput), s->Channels(kOutput), 256, false);
    const PlayReport r = bench.PlayWhile(s->Processor(), t.audio, PlayingBlocks(std::vector<int32>(16, 256), 48000), [&] {
      for (int round = 0; round < 20; ++round) {
        ProcessSetup next = sizes[round % 3].ToVst3();
        const tresult answer = s->Processor().setupProcessing(next);
        if (answer != kResultOk) {
          f.Add("a set-up while the audio thread processed answered " + ResultName(answer));
          break;
        }
      }
    });
    for (const std::string& p : r.Problems(t.PassThrough())) f.Add("set-ups while processing: " + p);
  }
  return f.ToVerdict("Ardour's scanner and session, Qtractor's session, set-ups while active");
}

Verdict TerminateWhileActive(Target& t) {
  Findings f;
  std::string error;
  {
    auto s = t.StartedSubject(Setup{}, error);
    if (!s) return Verdict::Failed(error);
    for (const std::string& p : t.PlaySome(*s)) f.Add(p);
    // The host tears down without switching off first.
    s->Controller()->setComponentHandler(nullptr);
    f.Expect(s->Component().terminate() == kResultOk, "terminate while active and processing refused");
    s->MarkTerminated();
    f.Expect(s->Destroy() == 0, "the last release after terminating while active did not answer 0");
  }
  t.ExpectHostReferencesBack(f, "after terminating while active");
  auto again = t.StartedSubject(Setup{}, error);
  if (!f.Expect(again != nullptr, "a new instance afterwards: " + error)) return f.ToVerdict();
  for (const std::string& p : t.PlaySome(*again)) f.Add("a new instance afterwards: " + p);
  return f.ToVerdict();
}

}  // namespace

std::vector<Check> LifecycleChecks() {
  return {
      {"lifecycle.initialize-terminate", 30, InitializeTerminate},
      {"lifecycle.transitions", 30, Transitions},
      {"lifecycle.host-call-orders", 60, HostCallOrders},
      {"lifecycle.terminate-while-active", 30, TerminateWhileActive},
  };
}

}  // namespace zavro::host
