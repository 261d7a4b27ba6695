// The editor seam on macOS until the web-view editor exists: an editor that never attaches. The
// view offers no NSView (Parent() names the only parent the seam knows), so a host shows no editor;
// one that attaches anyway gets a failure and the plug-in runs on without its window.

#include <memory>

#include "plugin/framework/Instance.h"
#include "plugin/framework/PlatformEditor.h"

namespace zavro::framework {
namespace {

class PlaceholderEditor final : public PlatformEditor {
 public:
  explicit PlaceholderEditor(Instance& instance) : size_(DefaultEditorSize(instance.GetConfig())) {}

  EditorParent Parent() const override { return EditorParent::X11Window; }
  bool Attach(void*, std::string& error) override {
    error = "ZAVRO has no editor window on macOS yet.";
    return false;
  }
  void Detach() override {}
  bool Attached() const override { return false; }
  EditorSize Size() const override { return size_; }
  EditorSize Resize(EditorSize) override { return size_; }
  double Scale() const override { return 1.0; }
  EditorSize SetHostScale(double) override { return size_; }
  int IdleIntervalMs() const override { return 0; }
  void Idle() override {}
  int ReadableFd() const override { return -1; }
  void Readable() override {}

 private:
  EditorSize size_;
};

}  // namespace

std::unique_ptr<PlatformEditor> MakePlatformEditor(Instance& instance) {
  return std::make_unique<PlaceholderEditor>(instance);
}
void PrestartEditor(const Instance&) {}
void DropPrestartedEditor() {}

}  // namespace zavro::framework
