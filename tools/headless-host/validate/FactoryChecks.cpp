// Factory and classes: what a host reads before it creates anything, the ids a plug-in must refuse,
// and whether every reference the plug-in hands out or takes comes back once.

#include <cstring>

#include "plugin/vst3/Strings.h"
#include "tools/headless-host/validate/Checks.h"
#include "tools/headless-host/validate/HostParameters.h"

namespace zavro::host {
namespace {

constexpr char kAudioCategory[] = "Audio Module Class";
constexpr char kControllerCategory[] = "Component Controller Class";
constexpr int32 kKnownFactoryFlags = 1 | 2 | 8 | 16;
constexpr uint32 kDistributable = 1;

// An id no plug-in uses.
constexpr Uid kUnknownId = MakeUid(0x0BADC0DE, 0x5A5A5A5A, 0xA5A5A5A5, 0x12345678);

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The count an object holds right now, read as hosts can: addRef's answer, minus the addRef.
uint32 CountOf(FUnknown* object) {
  const uint32 n = object->addRef();
  object->release();
  return n - 1;
}

Verdict FactoryInfo(Target& t) {
  Findings f;
  PFactoryInfo info{};
  const tresult r = t.module->Factory().getFactoryInfo(&info);
  if (!f.Expect(r == kResultOk, "getFactoryInfo answered " + ResultName(r))) return f.ToVerdict();
  f.Expect(Terminated(info.vendor, sizeof info.vendor) && Terminated(info.url, sizeof info.url) &&
               Terminated(info.email, sizeof info.email),
           "a text field of the factory info has no terminating zero");
  f.Expect(!Text(info.vendor, sizeof info.vendor).empty(), "the factory names no vendor");
  f.Expect((info.flags & ~kKnownFactoryFlags) == 0, "unknown factory flags " + std::to_string(info.flags));
  return f.ToVerdict("vendor \"" + Text(info.vendor, sizeof info.vendor) + "\"");
}

Verdict ClassInfos(Target& t) {
  Findings f;
  IPluginFactory& factory = t.module->Factory();
  const int32 n = factory.countClasses();
  if (!f.Expect(n > 0, "countClasses answered " + std::to_string(n))) return f.ToVerdict();
  for (int32 i = 0; i < n; ++i) {
    const std::string at = "class " + std::to_string(i);
    PClassInfo info{};
    if (!f.Expect(factory.getClassInfo(i, &info) == kResultOk, at + ": getClassInfo refused")) continue;
    f.Expect(Terminated(info.category, sizeof info.category) && Terminated(info.name, sizeof info.name),
             at + ": a text field has no terminating zero");
    f.Expect(!Text(info.name, sizeof info.name).empty(), at + ": no name");
    f.Expect(info.cardinality > 0, at + ": cardinality " + std::to_string(info.cardinality));
    PClassInfo2 info2{};
    if (IPluginFactory2* factory2 = t.module->Factory2()) {
      if (f.Expect(factory2->getClassInfo2(i, &info2) == kResultOk, at + ": getClassInfo2 refused")) {
        f.Expect(std::memcmp(&info, &info2, sizeof info) == 0,
                 at + ": getClassInfo2 disagrees with getClassInfo (id, cardinality, category or name)");
        f.Expect(Terminated(info2.subCategories, sizeof info2.subCategories) &&
                     Terminated(info2.vendor, sizeof info2.vendor) && Terminated(info2.version, sizeof info2.version) &&
                     Terminated(info2.sdkVersion, sizeof info2.sdkVersion),
                 at + ": a text field of getClassInfo2 has no terminating zero");
      }
    }
    if (IPluginFactory3* factory3 = t.module->Factory3()) {
      PClassInfoW w{};
      if (f.Expect(factory3->getClassInfoUnicode(i, &w) == kResultOk, at + ": getClassInfoUnicode refused")) {
        f.Expect(std::memcmp(w.cid, info.cid, 16) == 0 && w.cardinality == info.cardinality &&
                     Text(w.category, sizeof w.category) == Text(info.category, sizeof info.category),
                 at + ": getClassInfoUnicode disagrees with getClassInfo");
        f.Expect(Utf16ToUtf8(w.name, std::size(w.name)) == Text(info.name, sizeof info.name),
                 at + ": the UTF-16 name differs from the 8-bit one");
        if (t.module->Factory2() != nullptr) {
          f.Expect(w.classFlags == info2.classFlags &&
                       Text(w.subCategories, sizeof w.subCategories) == Text(info2.subCategories, sizeof info2.subCategories) &&
                       Utf16ToUtf8(w.version, std::size(w.version)) == Text(info2.version, sizeof info2.version),
                   at + ": getClassInfoUnicode disagrees with getClassInfo2 (flags, sub-categories or version)");
        }
      }
    }
  }
  PClassInfo info{};
  f.Expect(factory.getClassInfo(n, &info) != kResultOk, "getClassInfo(" + std::to_string(n) + ") was answered");
  f.Expect(factory.getClassInfo(-1, &info) != kResultOk, "getClassInfo(-1) was answered");
  PClassInfo2 info2{};
  if (t.module->Factory2()) f.Expect(t.module->Factory2()->getClassInfo2(n, &info2) != kResultOk, "getClassInfo2 out of range was answered");
  PClassInfoW w{};
  if (t.module->Factory3()) f.Expect(t.module->Factory3()->getClassInfoUnicode(n, &w) != kResultOk, "getClassInfoUnicode out of range was answered");
  return f.ToVerdict(std::to_string(n) + " class(es)" + (t.module->Factory3() ? ", both versions and UTF-16" :
                                                          t.module->Factory2() ? ", both versions" : ""));
}

Verdict Categories(Target& t) {
  Findings f;
  const std::string subs = t.audioClass.subCategories;
  f.Expect(t.audioClass.category == kAudioCategory, "the class's category is \"" + t.audioClass.category + "\"");
  if (!t.audioClass.hasInfo2) return f.ToVerdict("no sub-categories: the factory has no getClassInfo2");
  bool known = false;
  size_t start = 0;
  for (;;) {
    const size_t bar = subs.find('|', start);
    const std::string token = subs.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    f.Expect(!token.empty() && token.front() != ' ' && token.back() != ' ',
             "sub-categories \"" + subs + "\" hold an empty or padded entry");
    for (const char* main : {"Fx", "Instrument", "Spatial", "Generator", "Analyzer"}) known = known || token == main;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  f.Expect(known, "sub-categories \"" + subs + "\" name no kind of plug-in (Fx, Instrument, Spatial, Generator)");
  f.Expect((t.audioClass.classFlags & ~uint32{3}) == 0, "unknown class flags " + std::to_string(t.audioClass.classFlags));
  return f.ToVerdict("\"" + t.audioClass.category + "\", \"" + subs + "\"");
}

// The class named by `cid`, when the factory has it.
const ClassDescription* ClassOf(const std::vector<ClassDescription>& classes, const char* cid) {
  for (const ClassDescription& c : classes) {
    if (std::memcmp(c.cid.bytes, cid, 16) == 0) return &c;
  }
  return nullptr;
}

Verdict ControllerClass(Target& t) {
  Findings f;
  std::string error;
  auto s = Subject::Create(t.module->Factory(), t.audioClass.cid, error);
  if (!s) return Verdict::Failed(error);
  if (!f.Expect(s->Component().initialize(t.host.Unknown()) == kResultOk, "initialize refused")) return f.ToVerdict();
  char cid[16] = {};
  const tresult answer = s->Component().getControllerClassId(cid);
  IEditController* self = QueryInterface<IEditController>(&s->Component());
  const std::vector<ClassDescription> classes = t.module->Classes();
  std::string note;
  if (self != nullptr) {
    self->release();
    note = "the component is its own controller";
    f.Expect((t.audioClass.classFlags & kDistributable) == 0,
             "a component that is its own controller claims to be distributable (class flag 1)");
    if (answer == kResultOk) {
      const ClassDescription* c = ClassOf(classes, cid);
      f.Expect(c == nullptr || c->category == kControllerCategory,
               "getControllerClassId names a class that is no controller");
    }
  } else {
    const ClassDescription* c = answer == kResultOk ? ClassOf(classes, cid) : nullptr;
    if (f.Expect(c != nullptr && c->category == kControllerCategory,
                 "the component is no controller and getControllerClassId names none of the factory's controller classes")) {
      void* obj = nullptr;
      if (f.Expect(t.module->Factory().createInstance(cid, IEditController::kIid.bytes, &obj) == kResultOk && obj,
                   "the controller class cannot be created")) {
        auto* controller = static_cast<IEditController*>(obj);
        f.Expect(controller->initialize(t.host.Unknown()) == kResultOk, "the controller's initialize refused");
        controller->terminate();
        f.Expect(controller->release() == 0, "the controller's last release did not answer 0");
        note = "controller \"" + c->name + "\"";
      }
    }
  }
  s->Component().terminate();
  s.reset();
  return f.ToVerdict(note);
}

// Queries `object` for an id it cannot know: it must answer no, with a null pointer.
void ExpectRefusal(Findings& f, FUnknown* object, const std::string& what) {
  void* obj = &obj;  // not null: the plug-in must clear it
  const tresult r = object->queryInterface(kUnknownId.bytes, &obj);
  f.Expect(r != kResultOk, what + " answered an unknown interface id with kResultOk");
  f.Expect(obj == nullptr, what + " left the pointer set for an unknown interface id");
  if (r == kResultOk && obj != nullptr && obj != &obj) static_cast<FUnknown*>(obj)->release();
}

Verdict UnknownIds(Target& t) {
  Findings f;
  IPluginFactory& factory = t.module->Factory();
  void* obj = &obj;
  tresult r = factory.createInstance(kUnknownId.bytes, IComponent::kIid.bytes, &obj);
  f.Expect(r != kResultOk && obj == nullptr, "createInstance with an unknown class id answered " + ResultName(r) +
                                                 (obj ? " and left the pointer set" : ""));
  if (r == kResultOk && obj != nullptr && obj != &obj) static_cast<FUnknown*>(obj)->release();
  obj = &obj;
  r = factory.createInstance(t.audioClass.cid.bytes, kUnknownId.bytes, &obj);
  f.Expect(r != kResultOk && obj == nullptr, "createInstance with an unknown interface id answered " + ResultName(r) +
                                                 (obj ? " and left the pointer set" : ""));
  if (r == kResultOk && obj != nullptr && obj != &obj) static_cast<FUnknown*>(obj)->release();
  ExpectRefusal(f, &factory, "the factory");

  std::string error;
  auto s = t.NewSubject(error);
  if (!s) return Verdict::Failed(error);
  ExpectRefusal(f, &s->Component(), "the component");
  ExpectRefusal(f, &s->Processor(), "the audio processor");
  ExpectRefusal(f, s->Controller(), "the controller");
  // One object, one identity: FUnknown from each of its interfaces is the same pointer.
  FUnknown* a = QueryInterface<FUnknown>(&s->Component());
  FUnknown* b = QueryInterface<FUnknown>(&s->Processor());
  f.Expect(a != nullptr && a == b, "FUnknown queried from the component and from its processor differ");
  if (!s->SeparateController()) {
    FUnknown* c = QueryInterface<FUnknown>(s->Controller());
    f.Expect(c == a, "FUnknown queried from the component and from its controller differ");
    if (c) c->release();
  }
  if (a) a->release();
  if (b) b->release();
  return f.ToVerdict();
}

Verdict References(Target& t) {
  Findings f;
  IPluginFactory& factory = t.module->Factory();
  const uint32 up = factory.addRef();
  f.Expect(factory.release() + 1 == up, "the factory's addRef and release do not balance");

  void* obj = nullptr;
  if (factory.createInstance(t.audioClass.cid.bytes, IComponent::kIid.bytes, &obj) != kResultOk || obj == nullptr) {
    return Verdict::Failed("createInstance refused");
  }
  auto* component = static_cast<IComponent*>(obj);
  const uint32 start = CountOf(component);
  f.Expect(start >= 1, "a new component counts " + std::to_string(start) + " references");
  // Every interface handed out adds one reference, and its release takes it back.
  auto* processor = QueryInterface<IAudioProcessor>(component);
  f.Expect(processor != nullptr && CountOf(component) == start + 1, "querying IAudioProcessor did not add one reference");
  auto* controller = QueryInterface<IEditController>(component);
  const uint32 expected = start + (processor ? 1 : 0) + (controller ? 1 : 0);
  f.Expect(CountOf(component) == expected, "querying IEditController did not add one reference");

  MemoryStream stream;
  EmptyParameterChanges changes;
  if (f.Expect(component->initialize(t.host.Unknown()) == kResultOk, "initialize refused") && processor) {
    if (controller) controller->setComponentHandler(&t.handler);
    ProcessSetup setup = Setup{}.ToVst3();
    processor->setupProcessing(setup);
    component->setActive(1);
    processor->setProcessing(1);
    AudioBench bench(0, 0, 1, false);
    Block flush;
    flush.frames = 0;
    flush.inputChanges = &changes;
    flush.outputChanges = &changes;
    bench.Play(*processor, t.audio, {flush});
    component->getState(&stream);
    stream.SetPosition(0);
    component->setState(&stream);
    processor->setProcessing(0);
    component->setActive(0);
    if (controller) controller->setComponentHandler(nullptr);
    component->terminate();
  }
  f.Expect(stream.HeldReferences() == 0 && !stream.Underflowed(), "a state stream's references did not balance");
  f.Expect(changes.HeldReferences() == 0, "the parameter changes kept a reference");
  t.ExpectHostReferencesBack(f, "after terminate");
  uint32 left = expected;
  for (FUnknown* o : {static_cast<FUnknown*>(processor), static_cast<FUnknown*>(controller)}) {
    if (o == nullptr) continue;
    const uint32 now = o->release();
    f.Expect(now + 1 == left, "a release answered " + std::to_string(now) + " after " + std::to_string(left));
    left = now;
  }
  const uint32 last = component->release();
  f.Expect(last == 0, "the component's last release answered " + std::to_string(last) +
                          ", not 0: it leaked " + std::to_string(last) + " reference(s)");
  return f.ToVerdict();
}

}  // namespace

std::vector<Check> FactoryChecks() {
  return {
      {"factory.info", 10, FactoryInfo},
      {"factory.class-infos", 10, ClassInfos},
      {"factory.categories", 10, Categories},
      {"factory.controller-class", 30, ControllerClass},
      {"factory.unknown-ids", 30, UnknownIds},
      {"factory.references", 30, References},
  };
}

}  // namespace zavro::host
