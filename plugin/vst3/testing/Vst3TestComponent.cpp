#include "plugin/vst3/testing/Vst3TestComponent.h"

#include <string_view>

#include "plugin/vst3/Guard.h"

namespace zavro::vst3 {

Vst3Component* NewComponent(std::unique_ptr<framework::Instance> instance) {
  return new Vst3TestComponent(std::move(instance));
}

tresult Vst3TestComponent::queryInterface(const char* iid, void** obj) {
  if (obj != nullptr && iid != nullptr && SameUid(iid, IZavroTestHooks::kIid)) {
    *obj = static_cast<IZavroTestHooks*>(this);
    addRef();
    return kResultOk;
  }
  return Vst3Component::queryInterface(iid, obj);
}

tresult Vst3TestComponent::openEditor(framework::IWebView* view) {
  if (view == nullptr) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    GetInstance().OpenEditor(view);
    return kResultOk;
  });
}

tresult Vst3TestComponent::pageLoaded() {
  return Guarded(kInternalError, [&] {
    GetInstance().PageLoaded();
    return kResultOk;
  });
}

tresult Vst3TestComponent::postPageMessage(const char* text, int32 size) {
  if (text == nullptr || size < 0) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    GetInstance().PostPageMessage(std::string_view(text, static_cast<size_t>(size)));
    return kResultOk;
  });
}

tresult Vst3TestComponent::closeEditor() {
  return Guarded(kInternalError, [&] {
    GetInstance().CloseEditor();
    return kResultOk;
  });
}

tresult Vst3TestComponent::idleTick() {
  return Guarded(kInternalError, [&] {
    GetInstance().IdleTick();
    return kResultOk;
  });
}

}  // namespace zavro::vst3
