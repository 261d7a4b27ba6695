#pragma once
// The test plug-in's editor view: it takes an X11 parent and sizes within 100x100 to 800x600 and
// draws nothing. It holds the host's frame between setFrame calls (and keeps it for good under the
// view-keeps-frame fault).
//
// Threads: the host's GUI thread.

#include <atomic>

#include "plugin/vst3/abi/View.h"

namespace zavro::testing {

using namespace zavro::vst3;

class ValidateTestView final : public IPlugView {
 public:
  ValidateTestView() = default;

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return refs_.fetch_add(1) + 1; }
  uint32 release() override;

  tresult isPlatformTypeSupported(const char* type) override;
  tresult attached(void* parent, const char* type) override;
  tresult removed() override;
  tresult onWheel(float) override { return kResultFalse; }
  tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* newSize) override;
  tresult onFocus(TBool) override { return kResultOk; }
  tresult setFrame(IPlugFrame* frame) override;
  tresult canResize() override { return kResultTrue; }
  tresult checkSizeConstraint(ViewRect* rect) override;

 private:
  ~ValidateTestView();

  std::atomic<uint32> refs_{1};
  IPlugFrame* frame_ = nullptr;  // one reference held
  bool attached_ = false;
  ViewRect size_{0, 0, 300, 200};
};

}  // namespace zavro::testing
