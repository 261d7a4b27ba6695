// The seam's entry points on a Mac: the editor's logic on the Cocoa glue, calling the system's own
// tables. Nothing is pre-started: the web view lives in the host's process and is made in Attach
// (whether making one ahead pays off is for a Mac to measure).

#include "plugin/framework/PlatformEditor.h"
#include "plugin/framework/mac/MacEditor.h"
#include "plugin/framework/mac/objc/CocoaGlue.h"

namespace zavro::framework {

std::unique_ptr<PlatformEditor> MakePlatformEditor(Instance& instance) {
  return std::make_unique<mac::MacEditor>(instance, [](mac::MacGlueEvents& events) -> std::unique_ptr<mac::MacGlue> {
    static const mac::objc::CocoaApis apis{macos::SystemObjcApi(), macos::SystemLibSystemApi(),
                                           macos::SystemAppKitApi(), macos::SystemWebKitApi(),
                                           macos::SystemFoundationApi()};
    return std::make_unique<mac::objc::CocoaGlue>(apis, events);
  });
}

void PrestartEditor(const Instance&) {}

void DropPrestartedEditor() {}

}  // namespace zavro::framework
