#pragma once
// Single-writer publication of a small trivially copyable value (the transport snapshot).
//
// `seq` is even while `value` is stable and odd while a write is in progress; 0 means nothing was
// ever written. The payload is copied word by word through relaxed atomics, with fences ordering
// them against `seq`, so that a reader racing the writer reads a torn copy it then throws away
// instead of committing a data race (which x86 would hide but the C++ memory model forbids).
//
// Store: the one writer (the audio thread); lock-free, no allocation, no system call.
// Load: any thread; gives up after 8 lost races and returns false.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zavro {

template <typename T>
class Seqlock {
  static_assert(std::is_trivially_copyable_v<T>, "Seqlock copies its payload bytewise");
  static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

 public:
  // Audio thread only.
  void Store(const T& v) noexcept {
    std::array<uint64_t, kWords> words{};
    std::memcpy(words.data(), &v, sizeof(T));
    const uint32_t s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);  // the odd seq is visible before any word
    for (size_t i = 0; i < kWords; ++i) value_[i].store(words[i], std::memory_order_relaxed);
    seq_.store(s + 2, std::memory_order_release);
  }

  // Any thread. False while nothing was stored or after 8 lost races; `out` must then not be used.
  [[nodiscard]] bool Load(T& out) const noexcept {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const uint32_t s = seq_.load(std::memory_order_acquire);
      if (s & 1u) continue;
      std::array<uint64_t, kWords> words;
      for (size_t i = 0; i < kWords; ++i) words[i] = value_[i].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);  // the words are read before seq again
      if (seq_.load(std::memory_order_relaxed) == s) {
        std::memcpy(static_cast<void*>(&out), words.data(), sizeof(T));
        return s != 0;
      }
    }
    return false;
  }

 private:
  std::atomic<uint32_t> seq_{0};
  std::array<std::atomic<uint64_t>, kWords> value_{};
};

}  // namespace zavro
