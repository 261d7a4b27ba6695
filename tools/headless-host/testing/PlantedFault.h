#pragma once
// The one fault the validator's test plug-in carries in this process, chosen by the environment
// variable ZAVRO_VALIDATE_FAULT (read when the module is loaded; unset or empty: none). Only this
// test plug-in reads it; it exists to prove that each kind of check of `validate` can fail.
//
//   leak-reference             createInstance keeps its creation reference
//   unknown-interface          queryInterface answers any id with the component
//   accept-before-initialize   setActive(1) before initialize is accepted
//   refuse-setup-while-active  setupProcessing while active is refused (the silent-track bug)
//   wrong-arrangement          setBusArrangements says yes to anything and keeps its channels
//   allocate-in-process        process allocates
//   lock-in-process            process takes a mutex
//   sleep-in-process           process sleeps
//   write-in-process           process writes to a file descriptor
//   syscall-in-process         process makes a system call directly (no library function to watch)
//   write-past-block           process writes one sample past the end of the block
//   state-drift                every load changes the state a little
//   hang-in-set-state          setState never returns
//   view-keeps-frame           the editor view never releases the host's frame

#include <string_view>

namespace zavro::testing {

enum class Fault {
  None,
  LeakReference,
  UnknownInterface,
  AcceptBeforeInitialize,
  RefuseSetupWhileActive,
  WrongArrangement,
  AllocateInProcess,
  LockInProcess,
  SleepInProcess,
  WriteInProcess,
  SyscallInProcess,
  WritePastBlock,
  StateDrift,
  HangInSetState,
  ViewKeepsFrame,
};

// The fault named `name`; None for an empty or unknown name.
Fault FaultNamed(std::string_view name);
// This process's fault (ZAVRO_VALIDATE_FAULT), read once.
Fault PlantedFault();
inline bool Planted(Fault f) { return PlantedFault() == f; }

}  // namespace zavro::testing
