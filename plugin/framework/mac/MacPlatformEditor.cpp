// The seam's entry points on a Mac: the editor's logic on the Cocoa glue, calling the system's own
// tables. WKWebView starts fast enough inside the host's process that nothing is pre-started.

#include "plugin/framework/PlatformEditor.h"
#include "plugin/framework/mac/MacEditor.h"
#include "plugin/framework/mac/objc/CocoaGlue.h"

namespace zavro::framework {

std::unique_ptr<PlatformEditor> MakePlatformEditor(Instance& instance) {
  return std::make_unique<mac::MacEditor>(instance, [](mac::MacGlueEvents& events) -> std::unique_ptr<mac::MacGlue> {
    static const mac::objc::CocoaApis apis{macos::SystemobjcApi(), macos::SystemlibSystemApi(),
                                           macos::SystemAppKitApi(), macos::SystemWebKitApi(),
                                           macos::SystemFoundationApi()};
    return std::make_unique<mac::objc::CocoaGlue>(apis, events);
  });
}

void PrestartEditor(const Instance&) {}

void DropPrestartedEditor() {}

}  // namespace zavro::framework
