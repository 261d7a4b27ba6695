#pragma once
// The test bundle's component: the shipped adapter (Vst3Component.h) that also answers
// IZavroTestHooks (TestHooks.h), with straight calls into the framework's editor and main-thread
// entries. Its NewComponent is linked into the test bundle only.
//
// Threads: as Vst3Component; the hooks on the main thread.

#include <memory>

#include "plugin/vst3/Vst3Component.h"
#include "plugin/vst3/testing/TestHooks.h"

namespace zavro::vst3 {

class Vst3TestComponent final : public Vst3Component, public IZavroTestHooks {
 public:
  using Vst3Component::Vst3Component;

  // ---- FUnknown: IZavroTestHooks besides everything Vst3Component answers ----
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return Vst3Component::addRef(); }
  uint32 release() override { return Vst3Component::release(); }

  // ---- IZavroTestHooks (main thread) ----
  tresult openEditor(framework::IWebView* view) override;
  tresult pageLoaded() override;
  tresult postPageMessage(const char* text, int32 size) override;
  tresult closeEditor() override;
  tresult idleTick() override;
};

}  // namespace zavro::vst3
