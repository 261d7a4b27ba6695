// The module's exported entry points.

#include "plugin/vst3/Module.h"

#include <mutex>

#include "plugin/vst3/Guard.h"
#include "plugin/vst3/Vst3Factory.h"

namespace zavro::vst3 {
namespace {

std::mutex entryMutex;
int entryCount = 0;  // guarded by entryMutex

}  // namespace

bool InitModule() { return true; }
bool DeinitModule() { return true; }

bool EnterModule() {
  return Guarded(false, [] {
    std::lock_guard lock(entryMutex);
    if (entryCount == 0 && !InitModule()) return false;
    ++entryCount;
    return true;
  });
}

bool LeaveModule() {
  return Guarded(false, [] {
    std::lock_guard lock(entryMutex);
    if (entryCount == 0) return false;  // more exits than entries
    return --entryCount == 0 ? DeinitModule() : true;
  });
}

}  // namespace zavro::vst3

ZAVRO_EXPORT bool ModuleEntry(void* sharedLibraryHandle) {
  (void)sharedLibraryHandle;
  return zavro::vst3::EnterModule();
}

ZAVRO_EXPORT bool ModuleExit() { return zavro::vst3::LeaveModule(); }

ZAVRO_EXPORT zavro::vst3::IPluginFactory* GetPluginFactory() {
  using namespace zavro::vst3;
  return Guarded<IPluginFactory*>(nullptr, [] {
    Vst3Factory& factory = Vst3Factory::Get();
    factory.addRef();
    return static_cast<IPluginFactory*>(&factory);
  });
}
