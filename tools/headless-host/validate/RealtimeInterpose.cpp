// The library functions a real-time callback must not call, defined by zavro-headless-host itself
// so that a plug-in module's calls to them bind here first (the program exports them:
// interposed.syms). Each records the call when the calling thread is inside process
// (RealtimeMonitor.h), then does what the library does: the C allocator forwards to glibc's own
// functions (__libc_malloc...), everything else to the next definition in the lookup order (the C
// library's, or a sanitizer's interceptor in front of it).
//
// Built into the program only, never into a library: a library's copy would not be linked in. This
// file includes no header that declares these functions, so it can give them its own parameter
// types; only the symbol names and the machine-level arguments matter for C functions.
//
// The C allocator is left alone in sanitizer builds: their runtimes replace it, and forwarding to
// glibc's would hide every block from them (operator new is still counted there).

#include <dlfcn.h>
#include <stdarg.h>

#include "common/testing/SyscallTrap.h"
#include "tools/headless-host/validate/RealtimeMonitor.h"

namespace {

using zavro::host::NoteRealtimeCall;
using zavro::host::RealtimeFault;

// The next definition of `name`, looked up once (atomically: any thread may be first).
void* Next(void** slot, const char* name) {
  void* p = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (p == nullptr) {
    p = dlsym(RTLD_NEXT, name);
    __atomic_store_n(slot, p, __ATOMIC_RELEASE);
  }
  return p;
}

__attribute__((constructor)) void MarkPresent() { zavro::host::MarkRealtimeInterposersPresent(); }

}  // namespace

// Exported (the build hides every other symbol).
#define ZAVRO_INTERPOSED extern "C" __attribute__((visibility("default")))

// WATCH(kind, result, name, (parameters), (arguments)): a function that notes the call and forwards.
#define WATCH(kind, R, name, params, args)                                  \
  ZAVRO_INTERPOSED R name params {                                          \
    NoteRealtimeCall(RealtimeFault::kind, #name);                           \
    static void* next = nullptr;                                            \
    using Fn = R(*) params;                                                 \
    return reinterpret_cast<Fn>(Next(&next, #name)) args;                  \
  }

using Ptr = void*;
using Size = unsigned long;
using SSize = long;

// ---- Locks and waits -------------------------------------------------------------------------
WATCH(Lock, int, pthread_mutex_lock, (Ptr m), (m))
WATCH(Lock, int, pthread_mutex_timedlock, (Ptr m, Ptr t), (m, t))
WATCH(Lock, int, pthread_rwlock_rdlock, (Ptr l), (l))
WATCH(Lock, int, pthread_rwlock_wrlock, (Ptr l), (l))
WATCH(Lock, int, pthread_spin_lock, (Ptr l), (l))
WATCH(Lock, int, pthread_cond_wait, (Ptr c, Ptr m), (c, m))
WATCH(Lock, int, pthread_cond_timedwait, (Ptr c, Ptr m, Ptr t), (c, m, t))
WATCH(Lock, int, sem_wait, (Ptr s), (s))
WATCH(Lock, int, sem_timedwait, (Ptr s, Ptr t), (s, t))
WATCH(Lock, int, pthread_join, (unsigned long thread, Ptr result), (thread, result))

// ---- Sleeps ------------------------------------------------------------------------------------
WATCH(SystemCall, int, nanosleep, (Ptr request, Ptr remaining), (request, remaining))
WATCH(SystemCall, int, clock_nanosleep, (int clock, int flags, Ptr request, Ptr remaining),
      (clock, flags, request, remaining))
WATCH(SystemCall, int, usleep, (unsigned int us), (us))
WATCH(SystemCall, unsigned int, sleep, (unsigned int s), (s))

// ---- I/O ---------------------------------------------------------------------------------------
WATCH(SystemCall, SSize, read, (int fd, Ptr buffer, Size n), (fd, buffer, n))
WATCH(SystemCall, SSize, write, (int fd, const void* buffer, Size n), (fd, buffer, n))
WATCH(SystemCall, SSize, pread64, (int fd, Ptr buffer, Size n, long at), (fd, buffer, n, at))
WATCH(SystemCall, SSize, pwrite64, (int fd, const void* buffer, Size n, long at), (fd, buffer, n, at))
WATCH(SystemCall, int, close, (int fd), (fd))
WATCH(SystemCall, Ptr, fopen, (const char* path, const char* mode), (path, mode))
WATCH(SystemCall, int, fclose, (Ptr file), (file))
WATCH(SystemCall, Size, fread, (Ptr buffer, Size size, Size n, Ptr file), (buffer, size, n, file))
WATCH(SystemCall, Size, fwrite, (const void* buffer, Size size, Size n, Ptr file), (buffer, size, n, file))
WATCH(SystemCall, int, fflush, (Ptr file), (file))
WATCH(SystemCall, int, fputs, (const char* text, Ptr file), (text, file))
WATCH(SystemCall, int, puts, (const char* text), (text))
WATCH(SystemCall, SSize, send, (int fd, const void* buffer, Size n, int flags), (fd, buffer, n, flags))
WATCH(SystemCall, SSize, recv, (int fd, Ptr buffer, Size n, int flags), (fd, buffer, n, flags))
WATCH(SystemCall, SSize, sendto, (int fd, const void* buffer, Size n, int flags, Ptr to, unsigned len),
      (fd, buffer, n, flags, to, len))
WATCH(SystemCall, SSize, recvfrom, (int fd, Ptr buffer, Size n, int flags, Ptr from, Ptr len),
      (fd, buffer, n, flags, from, len))
WATCH(SystemCall, int, poll, (Ptr fds, unsigned long n, int timeout), (fds, n, timeout))
WATCH(SystemCall, int, select, (int n, Ptr r, Ptr w, Ptr e, Ptr timeout), (n, r, w, e, timeout))

// open and openat take a mode only when they may create the file (O_CREAT, or O_TMPFILE).
namespace {
constexpr int kCreate = 0100;
constexpr int kTmpFile = 020200000;
unsigned ModeOf(int flags, va_list& rest) {
  return (flags & kCreate) != 0 || (flags & kTmpFile) == kTmpFile ? va_arg(rest, unsigned) : 0;
}
}  // namespace

#define WATCH_OPEN(name)                                                          \
  ZAVRO_INTERPOSED int name(const char* path, int flags, ...) {                   \
    NoteRealtimeCall(RealtimeFault::SystemCall, #name);                           \
    va_list rest;                                                                 \
    va_start(rest, flags);                                                        \
    const unsigned mode = ModeOf(flags, rest);                                    \
    va_end(rest);                                                                 \
    static void* next = nullptr;                                                  \
    return reinterpret_cast<int (*)(const char*, int, ...)>(Next(&next, #name))(path, flags, mode); \
  }
WATCH_OPEN(open)
WATCH_OPEN(open64)

ZAVRO_INTERPOSED int openat(int dir, const char* path, int flags, ...) {
  NoteRealtimeCall(RealtimeFault::SystemCall, "openat");
  va_list rest;
  va_start(rest, flags);
  const unsigned mode = ModeOf(flags, rest);
  va_end(rest);
  static void* next = nullptr;
  return reinterpret_cast<int (*)(int, const char*, int, ...)>(Next(&next, "openat"))(dir, path, flags, mode);
}

ZAVRO_INTERPOSED int printf(const char* format, ...) {
  NoteRealtimeCall(RealtimeFault::SystemCall, "printf");
  static void* next = nullptr;
  va_list rest;
  va_start(rest, format);
  const int n = reinterpret_cast<int (*)(const char*, va_list)>(Next(&next, "vprintf"))(format, rest);
  va_end(rest);
  return n;
}

ZAVRO_INTERPOSED int fprintf(Ptr file, const char* format, ...) {
  NoteRealtimeCall(RealtimeFault::SystemCall, "fprintf");
  static void* next = nullptr;
  va_list rest;
  va_start(rest, format);
  const int n = reinterpret_cast<int (*)(Ptr, const char*, va_list)>(Next(&next, "vfprintf"))(file, format, rest);
  va_end(rest);
  return n;
}

// ---- The C allocator ---------------------------------------------------------------------------
#ifndef ZAVRO_SANITIZED
extern "C" {
Ptr __libc_malloc(Size n);
Ptr __libc_calloc(Size count, Size n);
Ptr __libc_realloc(Ptr p, Size n);
void __libc_free(Ptr p);
Ptr __libc_memalign(Size align, Size n);

__attribute__((visibility("default"))) Ptr malloc(Size n) {
  NoteRealtimeCall(RealtimeFault::Allocation, "malloc");
  return __libc_malloc(n);
}
__attribute__((visibility("default"))) Ptr calloc(Size count, Size n) {
  NoteRealtimeCall(RealtimeFault::Allocation, "calloc");
  return __libc_calloc(count, n);
}
__attribute__((visibility("default"))) Ptr realloc(Ptr p, Size n) {
  NoteRealtimeCall(RealtimeFault::Allocation, "realloc");
  return __libc_realloc(p, n);
}
__attribute__((visibility("default"))) void free(Ptr p) {
  if (p != nullptr) NoteRealtimeCall(RealtimeFault::Allocation, "free");
  __libc_free(p);
}
__attribute__((visibility("default"))) Ptr memalign(Size align, Size n) {
  NoteRealtimeCall(RealtimeFault::Allocation, "memalign");
  return __libc_memalign(align, n);
}
__attribute__((visibility("default"))) Ptr aligned_alloc(Size align, Size n) {
  NoteRealtimeCall(RealtimeFault::Allocation, "aligned_alloc");
  return __libc_memalign(align, n);
}
__attribute__((visibility("default"))) Ptr valloc(Size n) {
  NoteRealtimeCall(RealtimeFault::Allocation, "valloc");
  return __libc_memalign(4096, n);
}
__attribute__((visibility("default"))) int posix_memalign(Ptr* out, Size align, Size n) {
  NoteRealtimeCall(RealtimeFault::Allocation, "posix_memalign");
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return 22;  // EINVAL
  Ptr p = __libc_memalign(align, n);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}  // extern "C"
#endif
