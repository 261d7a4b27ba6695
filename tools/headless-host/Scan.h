#pragma once
// A plug-in scan in the order of Ardour's VST3 scanner: load the module, require factory info,
// and for each class in the "Audio Module Class" category create an instance, initialise it,
// require an audio processor that takes 32-bit samples, count its main and aux audio channels
// and event buses, then setProcessing(0), setActive(0) without activation, terminate, release.

#include <string>
#include <vector>

#include "tools/headless-host/BundleModule.h"

namespace zavro::host {

struct ScannedClass {
  ClassDescription info;
  int audioIn = 0, audioOut = 0, auxIn = 0, auxOut = 0;
  int eventIn = 0, eventOut = 0;
};

struct ScanResult {
  bool ok = false;
  std::string error;  // why the scan failed
  FactoryDescription factory;
  std::vector<ScannedClass> classes;  // the accepted ones
};

// Main thread. `hostName` is what the scan's host context calls itself.
ScanResult ScanBundle(const std::string& bundlePath, const std::string& hostName);

}  // namespace zavro::host
