#include "tools/headless-host/validate/Target.h"

#include <cstring>

namespace zavro::host {

std::unique_ptr<Subject> Target::NewSubject(std::string& error) {
  auto s = Subject::Create(module->Factory(), audioClass.cid, error);
  if (s && !s->Initialize(host.Unknown(), &handler, error)) return nullptr;
  return s;
}

std::unique_ptr<Subject> Target::StartedSubject(const Setup& setup, std::string& error) {
  auto s = NewSubject(error);
  if (s && !s->Start(setup, error)) return nullptr;
  return s;
}

std::vector<std::string> Target::Play(Subject& subject, const std::vector<Block>& blocks, bool refusalsAllowed) {
  int32 capacity = 1;
  for (const Block& b : blocks) capacity = std::max(capacity, b.frames);
  AudioBench bench(subject.Channels(kInput), subject.Channels(kOutput), capacity, subject.CurrentSetup().sample64);
  return bench.Play(subject.Processor(), audio, blocks).Problems(PassThrough(), refusalsAllowed);
}

std::vector<std::string> Target::PlaySome(Subject& subject, int count) {
  const Setup& s = subject.CurrentSetup();
  return Play(subject, PlayingBlocks(std::vector<int32>(static_cast<size_t>(count), s.maxBlock), s.sampleRate));
}

void Target::ExpectHostReferencesBack(Findings& f, const std::string& when) {
  f.Expect(host.HeldReferences() == 0, "the host context kept " + std::to_string(host.HeldReferences()) +
                                           " reference(s) " + when);
  f.Expect(handler.HeldReferences() == 0, "the component handler kept " + std::to_string(handler.HeldReferences()) +
                                              " reference(s) " + when);
  f.Expect(!host.Underflowed(), "the host context was released more often than referenced");
  f.Expect(!handler.Underflowed(), "the component handler was released more often than referenced");
}

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace zavro::host
