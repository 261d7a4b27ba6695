#include "common/testing/AllocCounter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zavro::testing {
namespace {

thread_local bool counting = false;
thread_local AllocationCounts counts;

// Every block starts with a header that holds its size, so frees count in bytes too. The header is
// a whole multiple of the alignment, so the caller's pointer stays aligned.
std::size_t HeaderFor(std::size_t align) { return std::max(align, alignof(std::max_align_t)); }

void* Allocate(std::size_t size, std::size_t align, bool nothrow) {
  const std::size_t header = HeaderFor(align);
  void* base = nullptr;
  if (align <= alignof(std::max_align_t)) {
    base = std::malloc(header + size);
  } else {
    // aligned_alloc wants a multiple of the alignment.
    base = std::aligned_alloc(align, (header + size + align - 1) / align * align);
  }
  if (base == nullptr) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  auto* p = static_cast<unsigned char*>(base) + header;
  *reinterpret_cast<std::size_t*>(p - sizeof(std::size_t)) = size;
  if (counting) {
    ++counts.allocations;
    counts.liveBytes += static_cast<int64_t>(size);
    counts.peakBytes = std::max(counts.peakBytes, counts.liveBytes);
  }
  return p;
}

void Free(void* ptr, std::size_t align) noexcept {
  if (ptr == nullptr) return;
  auto* p = static_cast<unsigned char*>(ptr);
  if (counting) {
    ++counts.frees;
    counts.liveBytes -= static_cast<int64_t>(*reinterpret_cast<std::size_t*>(p - sizeof(std::size_t)));
  }
  std::free(p - HeaderFor(align));
}

}  // namespace

void StartCountingAllocations() {
  counts = {};
  counting = true;
}

AllocationCounts AllocationsSoFar() { return counts; }

uint64_t StopCountingAllocations() { return StopCountingAllocationsInDetail().allocations; }

AllocationCounts StopCountingAllocationsInDetail() {
  counting = false;
  return counts;
}

}  // namespace zavro::testing

using zavro::testing::Allocate;
using zavro::testing::Free;

namespace {
std::size_t Align(std::align_val_t a) { return static_cast<std::size_t>(a); }
}  // namespace

void* operator new(std::size_t n) { return Allocate(n, 0, false); }
void* operator new[](std::size_t n) { return Allocate(n, 0, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0, true); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, Align(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, Align(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, Align(a), true); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, Align(a), true);
}
void operator delete(void* p) noexcept { Free(p, 0); }
void operator delete[](void* p) noexcept { Free(p, 0); }
void operator delete(void* p, std::size_t) noexcept { Free(p, 0); }
void operator delete[](void* p, std::size_t) noexcept { Free(p, 0); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p, 0); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p, 0); }
void operator delete(void* p, std::align_val_t a) noexcept { Free(p, Align(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { Free(p, Align(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { Free(p, Align(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { Free(p, Align(a)); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { Free(p, Align(a)); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { Free(p, Align(a)); }
