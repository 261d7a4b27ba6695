// IEditController of the single component object: no parameters, no controller-only state, and
// the web-view editor (Vst3EditorView).

#include <cstring>

#include "plugin/vst3/Guard.h"
#include "plugin/vst3/Vst3Component.h"
#include "plugin/vst3/Vst3EditorView.h"

namespace zavro::vst3 {

tresult Vst3Component::setComponentState(IBStream* state) {
  // The host hands back the state this object already restored as the component.
  (void)state;
  return kResultOk;
}

// A single-component plug-in has no state of the controller's own. Answering "not implemented"
// keeps hosts from storing the component's chunk a second time.
tresult Vst3Component::setControllerState(IBStream* state) {
  (void)state;
  return kNotImplemented;
}

tresult Vst3Component::getControllerState(IBStream* state) {
  (void)state;
  return kNotImplemented;
}

int32 Vst3Component::getParameterCount() { return 0; }

tresult Vst3Component::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  (void)paramIndex, (void)info;
  return kInvalidArgument;
}

tresult Vst3Component::getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) {
  (void)id, (void)valueNormalized, (void)string;
  return kInvalidArgument;
}

tresult Vst3Component::getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) {
  (void)id, (void)string, (void)valueNormalized;
  return kInvalidArgument;
}

ParamValue Vst3Component::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  (void)id;
  return valueNormalized;
}

ParamValue Vst3Component::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  (void)id;
  return plainValue;
}

ParamValue Vst3Component::getParamNormalized(ParamID id) {
  (void)id;
  return 0;
}

tresult Vst3Component::setParamNormalized(ParamID id, ParamValue value) {
  (void)id, (void)value;
  return kInvalidArgument;
}

tresult Vst3Component::setComponentHandler(IComponentHandler* handler) {
  if (handler == handler_) return kResultOk;
  if (handler != nullptr) handler->addRef();
  if (handler_ != nullptr) handler_->release();
  handler_ = handler;
  return kResultOk;
}

// Only the editor, and only when the configuration has one. The view comes with one reference,
// which the host owns.
IPlugView* Vst3Component::createView(const char* name) {
  if (name == nullptr || std::strcmp(name, "editor") != 0 || !instance_->GetConfig().plugHasUI) return nullptr;
  return Guarded<IPlugView*>(nullptr, [&]() -> IPlugView* {
    return new Vst3EditorView(static_cast<IEditController*>(this), *instance_);
  });
}

}  // namespace zavro::vst3
