#pragma once
// The validator's checks, by area; Validate.cpp runs them in this order. Each names its check as
// "area.what", has a deadline in seconds, and judges the Target's bundle.

#include <functional>
#include <string>
#include <vector>

#include "tools/headless-host/validate/CheckRunner.h"
#include "tools/headless-host/validate/Target.h"

namespace zavro::host {

struct Check {
  std::string name;
  double seconds = 30;
  std::function<Verdict(Target&)> run;
};

std::vector<Check> FactoryChecks();     // factory and classes, interface ids, reference counts
std::vector<Check> LifecycleChecks();   // initialize/terminate, setActive/setProcessing, hosts' orders
std::vector<Check> BusChecks();         // bus infos, arrangements, activation
std::vector<Check> ProcessingChecks();  // block sizes, rates, flags, buffers, flush, context
std::vector<Check> StateChecks();       // round trip, concurrency, controller, bad streams
std::vector<Check> EditorChecks();      // the view through IPlugView (most need an X server)

}  // namespace zavro::host
