#pragma once
// Messages to Objective-C objects from C++, through the runtime's table (common/macos/ObjcApi.h):
// objc_msgSend cast to the exact function type of each message, as the runtime requires. No
// message sent through here returns a struct: on x86_64 that would need objc_msgSend_stret, and the
// glue never asks for one (see NSRect in AppKitTypes.h).
//
// A Messenger, when given, takes every message instead of objc_msgSend, with its arguments as
// values: the tests run the glue on Linux against a recording runtime this way (on a Mac there is
// none, and the messages go straight to the runtime).
//
// Threads: whatever the receiver allows (AppKit and WebKit objects: the main thread only).

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/macos/AppKitTypes.h"
#include "common/macos/ObjcApi.h"

namespace zavro::framework::mac::objc {

using macos::ObjcBool;
using macos::ObjcClass;
using macos::ObjcId;
using macos::ObjcSel;

// One argument of a message, as a Messenger sees it.
struct MessageArg {
  enum class Kind { Object, Word, Real, Rect } kind = Kind::Word;
  uintptr_t word = 0;  // Object: objects and other pointers; Word: integers and BOOL
  double real = 0;
  macos::NSRect rect{};
};

class Messenger {
 public:
  virtual ~Messenger() = default;
  // `superOf`: for a message to the superclass's implementation, the class whose superclass it is.
  // The answer is the result as a word (0 for void).
  virtual uintptr_t Message(ObjcId receiver, const char* selector, const std::vector<MessageArg>& args,
                            ObjcClass superOf) = 0;
};

class Runtime {
 public:
  explicit Runtime(const macos::ObjcApi& api, Messenger* messenger = nullptr) : api_(api), messenger_(messenger) {}
  const macos::ObjcApi& Api() const { return api_; }

  ObjcSel Sel(const char* name) const { return api_.sel_registerName(name); }

  template <typename Result = void, typename... Args>
  Result Send(ObjcId receiver, const char* selector, Args... args) const {
    static_assert(!std::is_class_v<Result>, "a struct return needs objc_msgSend_stret on x86_64");
    if (messenger_) return Answer<Result>(messenger_->Message(receiver, selector, {Arg(args)...}, nullptr));
    using Fn = Result (*)(ObjcId, ObjcSel, Args...);
    return reinterpret_cast<Fn>(api_.objc_msgSend)(receiver, Sel(selector), args...);
  }

  // The superclass's implementation, from a method we added to `cls`.
  template <typename Result = void, typename... Args>
  Result SendSuper(ObjcId receiver, ObjcClass cls, const char* selector, Args... args) const {
    static_assert(!std::is_class_v<Result>, "a struct return needs objc_msgSendSuper_stret on x86_64");
    if (messenger_) return Answer<Result>(messenger_->Message(receiver, selector, {Arg(args)...}, cls));
    macos::ObjcSuper super{receiver, Send<ObjcClass>(cls, "superclass")};
    using Fn = Result (*)(macos::ObjcSuper*, ObjcSel, Args...);
    return reinterpret_cast<Fn>(api_.objc_msgSendSuper)(&super, Sel(selector), args...);
  }

  // A class from its symbol in a table, realized by a first message (the runtime sets up a class
  // lazily; subclassing one needs it set up).
  ObjcClass Class(void* symbol) const { return symbol ? Send<ObjcClass>(symbol, "class") : nullptr; }

  // An NSString of ours (+1, the caller releases it); null for text that is not UTF-8.
  ObjcId NewString(void* nsStringClass, const std::string& text) const;
  // The UTF-8 text of an NSString (or of anything answering UTF8String); "" for nil.
  std::string Text(ObjcId string) const;
  void Release(ObjcId object) const {
    if (object) Send(object, "release");
  }

 private:
  template <typename T>
  static MessageArg Arg(T value) {
    MessageArg a;
    if constexpr (std::is_same_v<T, macos::NSRect>) {
      a.kind = MessageArg::Kind::Rect;
      a.rect = value;
    } else if constexpr (std::is_floating_point_v<T>) {
      a.kind = MessageArg::Kind::Real;
      a.real = value;
    } else if constexpr (std::is_pointer_v<T>) {
      a.kind = MessageArg::Kind::Object;
      a.word = reinterpret_cast<uintptr_t>(value);
    } else {
      a.word = static_cast<uintptr_t>(value);
    }
    return a;
  }
  template <typename Result>
  static Result Answer(uintptr_t word) {
    if constexpr (std::is_void_v<Result>) {
      (void)word;
    } else if constexpr (std::is_pointer_v<Result>) {
      return reinterpret_cast<Result>(word);
    } else {
      return static_cast<Result>(word);
    }
  }

  const macos::ObjcApi& api_;
  Messenger* messenger_;
};

// The block ABI (clang's Block Implementation Specification): a block is an object whose layout
// starts like this; it is called through `invoke` with itself as the first argument.
struct BlockLayout {
  void* isa;
  int flags;
  int reserved;
  void (*invoke)();
  void* descriptor;
};

template <typename... Args>
void CallBlock(ObjcId block, Args... args) {
  if (block == nullptr) return;
  auto* b = static_cast<BlockLayout*>(block);
  reinterpret_cast<void (*)(void*, Args...)>(b->invoke)(block, args...);
}

}  // namespace zavro::framework::mac::objc
