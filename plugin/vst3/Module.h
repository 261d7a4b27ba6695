#pragma once
// The module's life in a host process. The exported C entry points (the only symbols the module
// exports) are, on Linux (Module.cpp):
//   bool ModuleEntry(void* handle)   after dlopen; may be called again for every extra load
//   bool ModuleExit()                before dlclose, once per ModuleEntry
// on macOS (MacEntry.cpp), with the same meaning:
//   bool bundleEntry(CFBundleRef bundle)   after the host loaded the bundle
//   bool bundleExit()                      before it unloads it
// and on both:
//   IPluginFactory* GetPluginFactory()  the factory, with one reference for the caller
// The first entry runs InitModule and the last exit DeinitModule (EnterModule, LeaveModule).

#define ZAVRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace zavro::vst3 {

// Host main thread. Both return true; the module needs no process-wide set-up of its own.
bool InitModule();
bool DeinitModule();

// An entry point's count of the host's loads: true when the module is ready (EnterModule) or was
// left in order (LeaveModule; false for more exits than entries).
bool EnterModule();
bool LeaveModule();

}  // namespace zavro::vst3
