#pragma once
// A recording Objective-C world for the Mac editor's glue (objc/CocoaGlue) on Linux: tables of
// runtime functions that keep classes, methods and objects of their own, and a Messenger that takes
// every message, logs it as one line ("<receiver> <selector> <arguments>") and answers as AppKit,
// WebKit and Foundation would for the messages the glue sends. The methods the glue adds to its
// classes are kept, so that a test can call them as WebKit would. Test-only; one world per process
// (the runtime's functions are plain C functions).
//
// Threads: the test's thread only.

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin/framework/mac/objc/CocoaGlue.h"

namespace zavro::framework::mac::testing {

struct FakeObject {
  void* glue = nullptr;            // where the glue's ivar is (ivar_getOffset answers its offset)
  std::string id;                  // as the log names it: "NSView#3", or a class's own name
  FakeObject* isa = nullptr;       // an instance's class
  FakeObject* super = nullptr;     // a class's superclass
  FakeObject* superview = nullptr; // a view's, once added
  bool isClass = false;
  std::string text;                // an NSString's, an NSURL's absoluteString
  std::map<std::string, uintptr_t> answers;  // a property the test sets: selector -> answer
  std::map<std::string, macos::ObjcImp> methods;  // a class's methods added at run time
  std::map<std::string, std::string> types;
  std::vector<std::string> protocols;
  bool registered = false;
  int retains = 1;
};

class FakeCocoa final : public objc::Messenger {
 public:
  FakeCocoa();
  ~FakeCocoa() override;

  const objc::CocoaApis& Apis() const { return apis_; }

  // A system class (made on first use) and a new instance of one.
  FakeObject* SystemClass(const std::string& name);
  FakeObject* New(FakeObject* cls);
  FakeObject* NewString(const std::string& text);
  // The class the glue made whose name starts with `prefix`, and its newest instance.
  FakeObject* MadeClass(const std::string& prefix);
  FakeObject* NewestOf(FakeObject* cls);
  FakeObject* NewestOf(const std::string& systemClass) { return NewestOf(SystemClass(systemClass)); }
  // The newest view added to `superview`.
  FakeObject* NewestIn(FakeObject* superview);
  // A method the glue added to `cls`, as `Fn`.
  template <typename Fn>
  Fn Method(FakeObject* cls, const std::string& selector) {
    return reinterpret_cast<Fn>(cls->methods.at(selector));
  }
  macos::ObjcSel Sel(const char* name);

  // The messages logged since the last Take.
  std::vector<std::string> Take();
  bool Logged(const std::string& line) const;

  uintptr_t Message(macos::ObjcId receiver, const char* selector, const std::vector<objc::MessageArg>& args,
                    macos::ObjcClass superOf) override;

  // A mouse-down on `view` as AppKit handles it: the view is asked whether it accepts first
  // responder (a method the glue added, else no), and made the window's first responder if it does.
  void Click(FakeObject* view);

  // The host's side.
  FakeObject* parentView;
  FakeObject* window;
  FakeObject* hostResponder;       // the window's first responder before the editor
  FakeObject* firstResponder;
  std::set<FakeObject*> refusesFirstResponder;
  bool inWindow = true;

  // dispatch_async_f calls not yet run, and the autorelease pools open now.
  struct Dispatched {
    const void* queue;
    void* context;
    void (*work)(void*);
    uint64_t when = 0;  // dispatch_after_f's time (dispatch_time's answer: the delay in ns)
  };
  std::vector<Dispatched> dispatched;
  int poolDepth = 0;
  const void* mainQueue() const;

  std::deque<std::unique_ptr<FakeObject>> objects;
  std::map<std::string, FakeObject*> classes;

 private:
  std::string Name(uintptr_t word) const;
  FakeObject* Object(uintptr_t word) const;

  std::vector<std::string> log_;
  size_t taken_ = 0;
  std::map<std::string, int> counts_;
  std::set<std::string> selectors_;
  macos::ObjcApi objc_;
  macos::LibSystemApi system_;
  macos::AppKitApi appKit_;
  macos::WebKitApi webKit_;
  macos::FoundationApi foundation_;
  objc::CocoaApis apis_;
};

}  // namespace zavro::framework::mac::testing
