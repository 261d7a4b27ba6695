#include "tools/headless-host/testing/ValidateTestView.h"

#include <algorithm>
#include <cstring>

#include "tools/headless-host/testing/PlantedFault.h"

namespace zavro::testing {

ValidateTestView::~ValidateTestView() {
  if (frame_ != nullptr && !Planted(Fault::ViewKeepsFrame)) frame_->release();
}

tresult ValidateTestView::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (!SameUid(iid, FUnknown::kIid) && !SameUid(iid, IPlugView::kIid)) return kNoInterface;
  *obj = static_cast<IPlugView*>(this);
  addRef();
  return kResultOk;
}

uint32 ValidateTestView::release() {
  const uint32 left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

tresult ValidateTestView::isPlatformTypeSupported(const char* type) {
  return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult ValidateTestView::attached(void* parent, const char* type) {
  if (parent == nullptr || attached_ || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  attached_ = true;
  return kResultOk;
}

tresult ValidateTestView::removed() {
  attached_ = false;
  return kResultOk;
}

tresult ValidateTestView::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  *size = size_;
  return kResultOk;
}

tresult ValidateTestView::onSize(ViewRect* newSize) {
  if (newSize == nullptr) return kInvalidArgument;
  ViewRect r = *newSize;
  checkSizeConstraint(&r);
  size_ = r;
  return kResultOk;
}

tresult ValidateTestView::setFrame(IPlugFrame* frame) {
  if (frame == frame_) return kResultOk;
  if (frame != nullptr) frame->addRef();
  if (frame_ != nullptr && !Planted(Fault::ViewKeepsFrame)) frame_->release();
  frame_ = frame;
  return kResultOk;
}

tresult ValidateTestView::checkSizeConstraint(ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  rect->right = rect->left + std::clamp(rect->Width(), 100, 800);
  rect->bottom = rect->top + std::clamp(rect->Height(), 100, 600);
  return kResultOk;
}

}  // namespace zavro::testing
