#include "common/testing/SyscallTrap.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>

// The one instruction a confined thread may make system calls from: a function of our own whose
// `syscall` is followed by the label the filter compares the caller's instruction pointer with (the
// kernel reports the address after the instruction).
#if defined(__x86_64__)
extern "C" long zavro_trusted_syscall(long number, long a1, long a2, long a3, long a4, long a5, long a6);
extern "C" const char zavro_trusted_syscall_return[];
asm(R"(
  .text
  .globl zavro_trusted_syscall
  .hidden zavro_trusted_syscall
  .type zavro_trusted_syscall, @function
zavro_trusted_syscall:
  movq %rdi, %rax
  movq %rsi, %rdi
  movq %rdx, %rsi
  movq %rcx, %rdx
  movq %r8, %r10
  movq %r9, %r8
  movq 8(%rsp), %r9
  syscall
  .globl zavro_trusted_syscall_return
  .hidden zavro_trusted_syscall_return
zavro_trusted_syscall_return:
  ret
  .size zavro_trusted_syscall, .-zavro_trusted_syscall
)");
#endif

namespace zavro::testing {
namespace {

thread_local bool counting = false;
std::atomic<int64_t> trapped{0};
std::atomic<long> firstTrapped{-1};

void OnSigsys(int, siginfo_t* info, void*) {
  if (!counting) return;
  trapped.fetch_add(1, std::memory_order_relaxed);
  long expected = -1;
  firstTrapped.compare_exchange_strong(expected, info->si_syscall, std::memory_order_relaxed);
}

}  // namespace

void InstallSystemCallCounter() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnSigsys;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSYS, &sa, nullptr);
  });
}

bool TrapSystemCallsOfThisThread() {
#if defined(__x86_64__)
  if (!kSystemCallTrapUsable) return false;
  const auto trusted = reinterpret_cast<uint64_t>(zavro_trusted_syscall_return);
  const auto low = static_cast<uint32_t>(trusted);
  const auto high = static_cast<uint32_t>(trusted >> 32);
  constexpr uint32_t kIpLow = offsetof(seccomp_data, instruction_pointer);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 5, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 4, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kIpLow),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, low, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kIpLow + 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
#else
  return false;
#endif
}

void SetCountingSystemCalls(bool on) noexcept { counting = on; }

SystemCallCounts SystemCallsCounted() noexcept {
  return {trapped.load(std::memory_order_relaxed), firstTrapped.load(std::memory_order_relaxed)};
}

long TrustedSystemCall(long number, long a1, long a2, long a3, long a4, long a5, long a6) noexcept {
#if defined(__x86_64__)
  return zavro_trusted_syscall(number, a1, a2, a3, a4, a5, a6);
#else
  const long r = syscall(number, a1, a2, a3, a4, a5, a6);
  return r == -1 ? -errno : r;
#endif
}

}  // namespace zavro::testing
