#include "plugin/framework/mac/testing/FakeCocoa.h"

#include <cstddef>
#include <cstdio>

namespace zavro::framework::mac::testing {
namespace {

FakeCocoa* world = nullptr;
char mainQueueObject;

FakeObject* AsObject(void* p) { return static_cast<FakeObject*>(p); }

macos::ObjcSel FakeSel(const char* name) { return world->Sel(name); }

macos::ObjcClass FakeLookUpClass(const char* name) {
  auto it = world->classes.find(name);
  return it == world->classes.end() ? nullptr : it->second;
}

macos::ObjcClass FakeAllocateClassPair(macos::ObjcClass super, const char* name, size_t) {
  if (world->classes.count(name)) return nullptr;
  auto cls = std::make_unique<FakeObject>();
  cls->id = name;
  cls->isClass = true;
  cls->super = AsObject(super);
  FakeObject* made = cls.get();
  world->objects.push_back(std::move(cls));
  world->classes[name] = made;
  return made;
}

void FakeRegisterClassPair(macos::ObjcClass cls) { AsObject(cls)->registered = true; }

macos::ObjcBool FakeAddMethod(macos::ObjcClass cls, macos::ObjcSel sel, macos::ObjcImp imp, const char* types) {
  const std::string name = static_cast<const char*>(sel);
  AsObject(cls)->methods[name] = imp;
  AsObject(cls)->types[name] = types;
  return true;
}

macos::ObjcBool FakeAddIvar(macos::ObjcClass, const char*, size_t size, uint8_t, const char*) {
  return size == sizeof(void*);
}

macos::ObjcBool FakeAddProtocol(macos::ObjcClass cls, macos::ObjcProtocol protocol) {
  AsObject(cls)->protocols.push_back(static_cast<const char*>(protocol));
  return true;
}

macos::ObjcIvar FakeGetInstanceVariable(macos::ObjcClass, const char* name) {
  return std::string(name) == "zavroGlue" ? world : nullptr;
}

ptrdiff_t FakeIvarOffset(macos::ObjcIvar) {
  static const FakeObject probe;
  return reinterpret_cast<const char*>(&probe.glue) - reinterpret_cast<const char*>(&probe);
}

macos::ObjcProtocol FakeGetProtocol(const char* name) { return world->Sel(name); }

void* FakePoolPush() { return reinterpret_cast<void*>(static_cast<uintptr_t>(++world->poolDepth)); }
void FakePoolPop(void*) { --world->poolDepth; }

void NoMsgSend() {}  // every message goes to the Messenger

void FakeDispatchAsync(macos::DispatchQueue queue, void* context, macos::DispatchFunction work) {
  world->dispatched.push_back({queue, context, work});
}

void FakeDispatchAfter(macos::DispatchTime when, macos::DispatchQueue queue, void* context, macos::DispatchFunction work) {
  world->dispatched.push_back({queue, context, work, when});
}

// Times as nanoseconds from "now" (0), which is all the glue ever asks for.
macos::DispatchTime FakeDispatchTime(macos::DispatchTime when, int64_t delta) {
  return when + static_cast<macos::DispatchTime>(delta);
}

}  // namespace

FakeCocoa::FakeCocoa() : apis_{objc_, system_, appKit_, webKit_, foundation_, this} {
  world = this;
  objc_.sel_registerName = &FakeSel;
  objc_.objc_lookUpClass = &FakeLookUpClass;
  objc_.objc_allocateClassPair = &FakeAllocateClassPair;
  objc_.objc_registerClassPair = &FakeRegisterClassPair;
  objc_.class_addMethod = &FakeAddMethod;
  objc_.class_addIvar = &FakeAddIvar;
  objc_.class_addProtocol = &FakeAddProtocol;
  objc_.class_getInstanceVariable = &FakeGetInstanceVariable;
  objc_.ivar_getOffset = &FakeIvarOffset;
  objc_.objc_getProtocol = &FakeGetProtocol;
  objc_.objc_autoreleasePoolPush = &FakePoolPush;
  objc_.objc_autoreleasePoolPop = &FakePoolPop;
  objc_.objc_msgSend = &NoMsgSend;
  objc_.objc_msgSendSuper = &NoMsgSend;
  objc_.NSObject = SystemClass("NSObject");
  system_.dispatch_async_f = &FakeDispatchAsync;
  system_.dispatch_after_f = &FakeDispatchAfter;
  system_.dispatch_time = &FakeDispatchTime;
  system_._dispatch_main_q = reinterpret_cast<const macos::DispatchQueueObject*>(&mainQueueObject);
  appKit_.NSView = SystemClass("NSView");
  appKit_.NSTextField = SystemClass("NSTextField");
  appKit_.NSColor = SystemClass("NSColor");
  appKit_.NSFont = SystemClass("NSFont");
  webKit_.WKWebView = SystemClass("WKWebView");
  webKit_.WKWebViewConfiguration = SystemClass("WKWebViewConfiguration");
  webKit_.WKUserScript = SystemClass("WKUserScript");
  foundation_.NSString = SystemClass("NSString");
  foundation_.NSURL = SystemClass("NSURL");
  foundation_.NSNumber = SystemClass("NSNumber");
  SystemClass("WKWebView")->super = SystemClass("NSView");
  SystemClass("NSTextField")->super = SystemClass("NSView");
  parentView = New(SystemClass("NSView"));
  window = New(SystemClass("NSWindow"));
  hostResponder = New(SystemClass("NSView"));
  firstResponder = hostResponder;
}

FakeCocoa::~FakeCocoa() { world = nullptr; }

const void* FakeCocoa::mainQueue() const { return &mainQueueObject; }

FakeObject* FakeCocoa::SystemClass(const std::string& name) {
  if (auto it = classes.find(name); it != classes.end()) return it->second;
  auto cls = std::make_unique<FakeObject>();
  cls->id = name;
  cls->isClass = true;
  cls->registered = true;
  FakeObject* made = cls.get();
  objects.push_back(std::move(cls));
  classes[name] = made;
  return made;
}

FakeObject* FakeCocoa::New(FakeObject* cls) {
  auto object = std::make_unique<FakeObject>();
  object->isa = cls;
  object->id = cls->id + "#" + std::to_string(++counts_[cls->id]);
  FakeObject* made = object.get();
  objects.push_back(std::move(object));
  return made;
}

FakeObject* FakeCocoa::NewString(const std::string& text) {
  FakeObject* s = New(SystemClass("NSString"));
  s->text = text;
  return s;
}

FakeObject* FakeCocoa::MadeClass(const std::string& prefix) {
  for (auto& [name, cls] : classes) {
    if (name.rfind(prefix, 0) == 0) return cls;
  }
  return nullptr;
}

FakeObject* FakeCocoa::NewestOf(FakeObject* cls) {
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    if ((*it)->isa == cls) return it->get();
  }
  return nullptr;
}

FakeObject* FakeCocoa::NewestIn(FakeObject* superview) {
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    if ((*it)->superview == superview) return it->get();
  }
  return nullptr;
}

void FakeCocoa::Click(FakeObject* view) {
  bool accepts = false;
  for (FakeObject* c = view->isa; c && !accepts; c = c->super) {
    if (auto it = c->methods.find("acceptsFirstResponder"); it != c->methods.end()) {
      accepts = reinterpret_cast<macos::ObjcBool (*)(void*, void*)>(it->second)(view, Sel("acceptsFirstResponder"));
      break;
    }
  }
  if (accepts && !refusesFirstResponder.count(view)) firstResponder = view;
}

macos::ObjcSel FakeCocoa::Sel(const char* name) {
  return const_cast<char*>(selectors_.insert(name).first->c_str());
}

std::vector<std::string> FakeCocoa::Take() {
  std::vector<std::string> now(log_.begin() + static_cast<long>(taken_), log_.end());
  taken_ = log_.size();
  return now;
}

bool FakeCocoa::Logged(const std::string& line) const {
  for (const std::string& l : log_) {
    if (l == line) return true;
  }
  return false;
}

FakeObject* FakeCocoa::Object(uintptr_t word) const {
  for (const auto& o : objects) {
    if (reinterpret_cast<uintptr_t>(o.get()) == word) return o.get();
  }
  return nullptr;
}

std::string FakeCocoa::Name(uintptr_t word) const {
  if (word == 0) return "nil";
  if (FakeObject* o = Object(word)) {
    if (o->isa && o->isa->id == "NSString") return "\"" + o->text + "\"";
    if (o->isa && o->isa->id == "NSURL") return "<" + o->text + ">";
    return o->id;
  }
  return std::to_string(word);
}

uintptr_t FakeCocoa::Message(macos::ObjcId receiver, const char* selector, const std::vector<objc::MessageArg>& args,
                             macos::ObjcClass superOf) {
  FakeObject* self = AsObject(receiver);
  const std::string sel = selector;
  std::string line = (superOf ? "super " : "") + Name(reinterpret_cast<uintptr_t>(receiver)) + " " + sel;
  for (const objc::MessageArg& a : args) {
    char text[96];
    switch (a.kind) {
      case objc::MessageArg::Kind::Object:
        line += " " + Name(a.word);
        break;
      case objc::MessageArg::Kind::Word:
        line += " " + std::to_string(a.word);
        break;
      case objc::MessageArg::Kind::Real:
        std::snprintf(text, sizeof text, " %g", a.real);
        line += text;
        break;
      case objc::MessageArg::Kind::Rect:
        std::snprintf(text, sizeof text, " {%g,%g,%g,%g}", a.rect.x, a.rect.y, a.rect.width, a.rect.height);
        line += text;
        break;
    }
  }
  if (sel == "initWithBytes:length:encoding:") {
    line = Name(reinterpret_cast<uintptr_t>(receiver)) + " " + sel;  // its text is what it makes
  }
  log_.push_back(line);
  auto arg = [&](size_t i) { return i < args.size() ? args[i].word : 0; };
  auto make = [&](const std::string& cls) { return reinterpret_cast<uintptr_t>(New(SystemClass(cls))); };

  if (self == nullptr) return 0;
  if (auto it = self->answers.find(sel); it != self->answers.end()) return it->second;
  if (sel == "class") return reinterpret_cast<uintptr_t>(self);
  if (sel == "superclass") return reinterpret_cast<uintptr_t>(self->super);
  if (sel == "alloc") return reinterpret_cast<uintptr_t>(New(self));
  if (sel == "initWithBytes:length:encoding:") {
    self->text.assign(reinterpret_cast<const char*>(arg(0)), arg(1));
    log_.back() += " \"" + self->text + "\"";
    return reinterpret_cast<uintptr_t>(self);
  }
  if (sel.rfind("init", 0) == 0) return reinterpret_cast<uintptr_t>(self);
  if (sel == "UTF8String") return reinterpret_cast<uintptr_t>(self->text.c_str());
  if (sel == "retain") {
    ++self->retains;
    return reinterpret_cast<uintptr_t>(self);
  }
  if (sel == "release") {
    --self->retains;
    return 0;
  }
  if (sel == "userContentController" || sel == "layer") {
    const uintptr_t made = make(sel == "layer" ? "CALayer" : "WKUserContentController");
    self->answers[sel] = made;
    return made;
  }
  if (sel == "labelWithString:") return make("NSTextField");
  if (sel == "colorWithSRGBRed:green:blue:alpha:") return make("NSColor");
  if (sel == "CGColor") return make("CGColor");
  if (sel == "systemFontOfSize:") return make("NSFont");
  if (sel == "fileURLWithPath:isDirectory:") {
    FakeObject* url = New(SystemClass("NSURL"));
    url->text = "file://" + Object(arg(0))->text + (arg(1) ? "/" : "");
    return reinterpret_cast<uintptr_t>(url);
  }
  if (sel == "absoluteString") return reinterpret_cast<uintptr_t>(NewString(self->text));
  if (sel == "window") return inWindow ? reinterpret_cast<uintptr_t>(window) : 0;
  if (sel == "firstResponder") return reinterpret_cast<uintptr_t>(firstResponder);
  if (sel == "makeFirstResponder:") {
    FakeObject* wanted = Object(arg(0));
    if (wanted && refusesFirstResponder.count(wanted)) return 0;
    firstResponder = wanted ? wanted : window;
    return 1;
  }
  if (sel == "isKindOfClass:") {
    for (FakeObject* c = self->isa; c; c = c->super) {
      if (reinterpret_cast<uintptr_t>(c) == arg(0)) return 1;
    }
    return 0;
  }
  if (sel == "performKeyEquivalent:") return 1;  // the superclass's: taken
  if (sel == "addSubview:") {
    if (FakeObject* child = Object(arg(0))) child->superview = self;
    return 0;
  }
  return 0;
}

}  // namespace zavro::framework::mac::testing
