// The module's entry points on macOS: a host calls bundleEntry with the bundle it loaded, before
// GetPluginFactory (Module.cpp), and bundleExit before unloading it. The module finds its folder
// from its own path (BundlePath.h), so it keeps nothing of the bundle reference.

#include "common/macos/CoreFoundationTypes.h"
#include "plugin/vst3/Module.h"

ZAVRO_EXPORT bool bundleEntry(zavro::macos::CFBundleRef bundle) {
  (void)bundle;
  return zavro::vst3::EnterModule();
}

ZAVRO_EXPORT bool bundleExit() { return zavro::vst3::LeaveModule(); }
