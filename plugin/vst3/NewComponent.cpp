// The shipped bundle's component: the adapter as it is, answering no interface of our tests.

#include "plugin/vst3/Vst3Component.h"

namespace zavro::vst3 {

Vst3Component* NewComponent(std::unique_ptr<framework::Instance> instance) {
  return new Vst3Component(std::move(instance));
}

}  // namespace zavro::vst3
