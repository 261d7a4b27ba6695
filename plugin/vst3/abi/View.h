#pragma once
// The editor view and what a Linux host gives it: the frame (resizes) and the frame's run loop
// (file-descriptor and timer callbacks on the host's GUI thread; Linux has no other sanctioned
// way to get them); and the view's content scale, which a host may set.

#include "plugin/vst3/abi/Base.h"

namespace zavro::vst3 {

// Pixels on Linux. 16 bytes, 4-byte aligned.
struct ViewRect {
  int32 left = 0;
  int32 top = 0;
  int32 right = 0;
  int32 bottom = 0;
  int32 Width() const { return right - left; }
  int32 Height() const { return bottom - top; }
};
static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4 && offsetof(ViewRect, bottom) == 12);

// The platform type a Linux host offers: `parent` is an X11 window id.
inline constexpr char kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";
// The platform type a Mac host offers: `parent` is the host's NSView.
inline constexpr char kPlatformTypeNSView[] = "NSView";

class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  static constexpr Uid kIid = kIPlugViewIid;
  virtual tresult isPlatformTypeSupported(const char* type) = 0;  // slot 3
  virtual tresult attached(void* parent, const char* type) = 0;    // slot 4
  virtual tresult removed() = 0;                                    // slot 5
  virtual tresult onWheel(float distance) = 0;                      // slot 6
  virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;  // slot 7
  virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;    // slot 8
  virtual tresult getSize(ViewRect* size) = 0;                      // slot 9
  virtual tresult onSize(ViewRect* newSize) = 0;                    // slot 10
  virtual tresult onFocus(TBool state) = 0;                         // slot 11
  virtual tresult setFrame(IPlugFrame* frame) = 0;                  // slot 12
  virtual tresult canResize() = 0;                                  // slot 13
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;          // slot 14
};

// Queried on the view (optional). The host calls it before or after attached, and whenever the
// factor changes; a view that answers kResultTrue scales itself, reports its size in pixels at that
// factor and tells the host its new size through IPlugFrame::resizeView.
class IPlugViewContentScaleSupport : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
  virtual tresult setContentScaleFactor(float factor) = 0;  // slot 3
};

class IPlugFrame : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;  // slot 3
};

// Plug-in side: called when `fd` is readable.
class IEventHandler : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
  virtual void onFDIsSet(int fd) = 0;  // slot 3
};

// Plug-in side: called every registered interval.
class ITimerHandler : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
  virtual void onTimer() = 0;  // slot 3
};

// Answered by the frame on Linux.
class IRunLoop : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
  virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;          // slot 3
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;                // slot 4
  virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;   // slot 5
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;                       // slot 6
};

static_assert(sizeof(IPlugView) == 8 && sizeof(IPlugFrame) == 8 && sizeof(IRunLoop) == 8 &&
              sizeof(IEventHandler) == 8 && sizeof(ITimerHandler) == 8 && sizeof(IPlugViewContentScaleSupport) == 8);
static_assert(IRunLoop::kIid.bytes[0] == 0x18 && IRunLoop::kIid.bytes[15] == static_cast<char>(0x89));

}  // namespace zavro::vst3
