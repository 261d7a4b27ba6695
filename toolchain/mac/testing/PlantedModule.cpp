// A small stand-in for the bundle's module, for the bundle check's tests
// (scripts/check-mac-bundle_test.py): linked as is, it passes every check of the module, calling
// CoreFoundation through our list's table; each ZAVRO_PLANT_* macro plants one fault the check
// must catch.

#include "common/macos/CoreFoundationApi.h"

#define ZAVRO_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(ZAVRO_PLANT_UNLISTED_SYMBOL)
// A CoreFoundation function no list of ours declares (the test links against a stub that has it).
extern "C" zavro::macos::CFBundleRef CFBundleGetMainBundle();
#endif
#if defined(ZAVRO_PLANT_UNDECLARED_LIBRARY)
// A function of a library no list declares.
extern "C" int PlantedFunction();
#endif
#if defined(ZAVRO_PLANT_NEWER_WEAK)
// A function the test's lists call newer than macOS 11.0, imported weak as it must be...
extern "C" __attribute__((weak_import)) void CFPlantedNewer();
#elif defined(ZAVRO_PLANT_NEWER_STRONG)
// ... and imported strongly: the bundle would not load on an older system.
extern "C" void CFPlantedNewer();
#endif

namespace {
int entries = 0;
}

ZAVRO_EXPORT bool bundleEntry(zavro::macos::CFBundleRef bundle) {
  // A real call through the table, so that the slice binds framework symbols of our list.
  const auto& cf = zavro::macos::SystemCoreFoundationApi();
  if (bundle != nullptr) cf.CFRelease(cf.CFRetain(bundle));
#if defined(ZAVRO_PLANT_UNLISTED_SYMBOL)
  if (CFBundleGetMainBundle() == nullptr) return false;
#endif
#if defined(ZAVRO_PLANT_UNDECLARED_LIBRARY)
  if (PlantedFunction() != 0) return false;
#endif
#if defined(ZAVRO_PLANT_NEWER_WEAK) || defined(ZAVRO_PLANT_NEWER_STRONG)
  if (&CFPlantedNewer != nullptr) CFPlantedNewer();
#endif
  return ++entries > 0;
}

ZAVRO_EXPORT bool bundleExit() { return --entries >= 0; }

ZAVRO_EXPORT void* GetPluginFactory() { return nullptr; }

#if defined(ZAVRO_PLANT_EXTRA_EXPORT)
// Exported beside the three entry points (the test's exports list names it too).
ZAVRO_EXPORT int ZavroPlantedExport() { return entries; }
#endif
