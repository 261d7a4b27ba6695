#include "tools/headless-host/testing/PlantedFault.h"

#include <cstdlib>

namespace zavro::testing {

Fault FaultNamed(std::string_view name) {
  struct Named {
    std::string_view name;
    Fault fault;
  };
  static constexpr Named kFaults[] = {
      {"leak-reference", Fault::LeakReference},
      {"unknown-interface", Fault::UnknownInterface},
      {"accept-before-initialize", Fault::AcceptBeforeInitialize},
      {"refuse-setup-while-active", Fault::RefuseSetupWhileActive},
      {"wrong-arrangement", Fault::WrongArrangement},
      {"allocate-in-process", Fault::AllocateInProcess},
      {"lock-in-process", Fault::LockInProcess},
      {"sleep-in-process", Fault::SleepInProcess},
      {"write-in-process", Fault::WriteInProcess},
      {"syscall-in-process", Fault::SyscallInProcess},
      {"write-past-block", Fault::WritePastBlock},
      {"state-drift", Fault::StateDrift},
      {"hang-in-set-state", Fault::HangInSetState},
      {"view-keeps-frame", Fault::ViewKeepsFrame},
  };
  for (const Named& n : kFaults) {
    if (n.name == name) return n.fault;
  }
  return Fault::None;
}

Fault PlantedFault() {
  static const Fault fault = [] {
    const char* name = std::getenv("ZAVRO_VALIDATE_FAULT");
    return FaultNamed(name ? name : "");
  }();
  return fault;
}

}  // namespace zavro::testing
