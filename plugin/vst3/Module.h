#pragma once
// The module's life in a host process. The three exported C entry points (Module.cpp, the only
// symbols the module exports) are:
//   bool ModuleEntry(void* handle)   after dlopen; may be called again for every extra load
//   bool ModuleExit()                before dlclose, once per ModuleEntry
//   IPluginFactory* GetPluginFactory()  the factory, with one reference for the caller
// ModuleEntry runs InitModule on its first call and ModuleExit runs DeinitModule on its last.

namespace zavro::vst3 {

// Host main thread. Both return true; the module needs no process-wide set-up of its own.
bool InitModule();
bool DeinitModule();

}  // namespace zavro::vst3
