// IZavroTestHooks of the single component object: straight calls into the framework's editor and
// main-thread entries.

#include <string_view>

#include "plugin/vst3/Guard.h"
#include "plugin/vst3/Vst3Component.h"

namespace zavro::vst3 {

tresult Vst3Component::openEditor(framework::IWebView* view) {
  if (view == nullptr) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    instance_->OpenEditor(view);
    return kResultOk;
  });
}

tresult Vst3Component::pageLoaded() {
  return Guarded(kInternalError, [&] {
    instance_->PageLoaded();
    return kResultOk;
  });
}

tresult Vst3Component::postPageMessage(const char* text, int32 size) {
  if (text == nullptr || size < 0) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    instance_->PostPageMessage(std::string_view(text, static_cast<size_t>(size)));
    return kResultOk;
  });
}

tresult Vst3Component::closeEditor() {
  return Guarded(kInternalError, [&] {
    instance_->CloseEditor();
    return kResultOk;
  });
}

tresult Vst3Component::idleTick() {
  return Guarded(kInternalError, [&] {
    instance_->IdleTick();
    return kResultOk;
  });
}

}  // namespace zavro::vst3
