// IPlugView (with its run-loop handlers) of the editor: thin forwarders onto the framework's editor
// seam.

#include "plugin/vst3/Vst3EditorView.h"

#include <cmath>
#include <cstring>
#include <string>

#include "plugin/vst3/Guard.h"

namespace zavro::vst3 {

using framework::EditorParent;
using framework::EditorSize;

namespace {

const char* PlatformTypeOf(EditorParent parent) {
  switch (parent) {
    case EditorParent::X11Window:
      return kPlatformTypeX11EmbedWindowID;
    case EditorParent::NSView:
      return kPlatformTypeNSView;
  }
  return "";
}

}  // namespace

Vst3EditorView::Vst3EditorView(FUnknown* owner, framework::Instance& instance)
    : owner_(owner), instance_(instance), editor_(framework::MakePlatformEditor(instance)) {
  owner_->addRef();
  // Hosts create the view right before attaching it: the editor's slow start overlaps the host's
  // own window work.
  framework::PrestartEditor(instance_);
}

Vst3EditorView::~Vst3EditorView() {
  Unregister();
  editor_->Detach();
  owner_->release();
}

tresult Vst3EditorView::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  if (SameUid(iid, FUnknown::kIid) || SameUid(iid, IPlugView::kIid)) {
    *obj = static_cast<IPlugView*>(this);
  } else if (SameUid(iid, IPlugViewContentScaleSupport::kIid)) {
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
  } else if (SameUid(iid, IEventHandler::kIid)) {
    *obj = static_cast<IEventHandler*>(this);
  } else if (SameUid(iid, ITimerHandler::kIid)) {
    *obj = static_cast<ITimerHandler*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 Vst3EditorView::addRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Vst3EditorView::release() {
  const uint32 left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

tresult Vst3EditorView::isPlatformTypeSupported(const char* type) {
  return type != nullptr && std::strcmp(type, PlatformTypeOf(editor_->Parent())) == 0 ? kResultTrue : kResultFalse;
}

tresult Vst3EditorView::attached(void* parent, const char* type) {
  if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  return Guarded(kInternalError, [&] {
    if (editor_->Attached()) return kResultFalse;
    const int interval = editor_->IdleIntervalMs();
    if (interval > 0) {
      void* loop = nullptr;
      if (frame_ == nullptr || frame_->queryInterface(IRunLoop::kIid.bytes, &loop) != kResultOk || loop == nullptr) {
        return kResultFalse;  // no run loop: nothing would ever serve the editor
      }
      runLoop_ = static_cast<IRunLoop*>(loop);
    }
    std::string error;
    if (!editor_->Attach(parent, error)) {
      Unregister();
      return kResultFalse;
    }
    FollowFd();
    if (runLoop_ != nullptr) {
      timerRegistered_ =
          runLoop_->registerTimer(static_cast<ITimerHandler*>(this), static_cast<uint64>(interval)) == kResultOk;
    }
    return kResultOk;
  });
}

tresult Vst3EditorView::removed() {
  return Guarded(kInternalError, [&] {
    Unregister();
    editor_->Detach();
    return kResultOk;
  });
}

// The page takes its wheel through its own window, and no key from the host (see the header).
tresult Vst3EditorView::onWheel(float) { return kResultFalse; }
tresult Vst3EditorView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult Vst3EditorView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult Vst3EditorView::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  const EditorSize s = editor_->Size();
  *size = ViewRect{0, 0, s.width, s.height};
  return kResultOk;
}

tresult Vst3EditorView::onSize(ViewRect* newSize) {
  if (newSize == nullptr) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    editor_->Resize({newSize->Width(), newSize->Height()});
    return kResultOk;
  });
}

tresult Vst3EditorView::onFocus(TBool) { return kResultOk; }

tresult Vst3EditorView::setFrame(IPlugFrame* frame) {
  frame_ = frame;
  return kResultOk;
}

tresult Vst3EditorView::canResize() { return instance_.GetConfig().plugHostResize ? kResultTrue : kResultFalse; }

tresult Vst3EditorView::checkSizeConstraint(ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  const EditorSize s =
      framework::ConstrainEditorSize(instance_.GetConfig(), {rect->Width(), rect->Height()}, editor_->Scale());
  rect->right = rect->left + s.width;
  rect->bottom = rect->top + s.height;
  return kResultTrue;
}

tresult Vst3EditorView::setContentScaleFactor(float factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    const EditorSize before = editor_->Size();
    const EditorSize after = editor_->SetHostScale(factor);
    if (after != before && frame_ != nullptr) {
      ViewRect r{0, 0, after.width, after.height};
      frame_->resizeView(static_cast<IPlugView*>(this), &r);
    }
    return kResultTrue;
  });
}

void Vst3EditorView::onFDIsSet(int fd) {
  (void)fd;
  Guarded(0, [&] {
    editor_->Readable();
    FollowFd();
    return 0;
  });
}

void Vst3EditorView::onTimer() {
  Guarded(0, [&] {
    editor_->Idle();
    FollowFd();
    return 0;
  });
}

// The editor's descriptor may change after any call into it (Linux: a helper restarted or gone).
void Vst3EditorView::FollowFd() {
  if (runLoop_ == nullptr || editor_->ReadableFd() == registeredFd_) return;
  if (registeredFd_ >= 0) runLoop_->unregisterEventHandler(static_cast<IEventHandler*>(this));
  registeredFd_ = -1;
  const int fd = editor_->ReadableFd();
  if (fd >= 0 && runLoop_->registerEventHandler(static_cast<IEventHandler*>(this), fd) == kResultOk) {
    registeredFd_ = fd;
  }
}

void Vst3EditorView::Unregister() {
  if (runLoop_ == nullptr) return;
  if (registeredFd_ >= 0) runLoop_->unregisterEventHandler(static_cast<IEventHandler*>(this));
  if (timerRegistered_) runLoop_->unregisterTimer(static_cast<ITimerHandler*>(this));
  registeredFd_ = -1;
  timerRegistered_ = false;
  runLoop_->release();
  runLoop_ = nullptr;
}

}  // namespace zavro::vst3
