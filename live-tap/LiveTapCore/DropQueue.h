#pragma once
// DropQueue: the bounded hand-off of audio chunks from the capture's IO callback to the thread that
// writes them to standard output.
//
// The producer never waits: `offer` only tries the lock, and a chunk that finds the lock busy or
// does not fit in `capacity` bytes is refused whole and counted in `dropped`. The queue never
// splits, trims or evicts chunks. The consumer's `take` waits for a signal or a deadline, then
// moves out everything queued, oldest first.
//
// Storage is recycled so that the producer allocates nothing in steady state: `offer` copies the
// block into a spare chunk, and the consumer hands written chunks back with `recycle`. The spares
// are bounded by `capacity` bytes too, so the queue never holds more than twice its capacity.
//
// Threads: `offer` on the IO thread (real-time); `take` and `recycle` on the writer thread;
// `clear` on the control thread; `dropped` from anywhere.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <span>
#include <vector>

namespace zavro::livetap {

class DropQueue {
 public:
  using Chunk = std::vector<std::byte>;
  using Clock = std::chrono::steady_clock;

  explicit DropQueue(std::int64_t capacity);
  DropQueue(const DropQueue&) = delete;
  DropQueue& operator=(const DropQueue&) = delete;

  // Real-time. Appends a copy of `block` unless the lock is busy or the block does not fit; never
  // waits. Allocates only when no spare chunk is large enough (the first chunks of a session).
  [[nodiscard]] bool offer(std::span<const std::byte> block);

  // Waits until a chunk was signalled or `deadline` passed, then moves out every queued chunk,
  // oldest first (possibly none: one signal is given per chunk, but one take empties the queue).
  std::vector<Chunk> take(Clock::time_point deadline);

  // Gives written chunks back for `offer` to reuse; `chunks` is left empty.
  void recycle(std::vector<Chunk>& chunks);

  // Discards every queued chunk and returns how many there were. `dropped` is unchanged.
  std::size_t clear();

  // Chunks refused since creation; never reset.
  std::int64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::int64_t capacity() const { return capacity_; }

 private:
  friend struct DropQueueTestAccess;

  // Under `lock_`: keeps `chunk` as a spare when the spares stay within `capacity_`.
  void keepSpare(Chunk&& chunk);

  const std::int64_t capacity_;
  std::mutex lock_;
  std::vector<Chunk> chunks_;      // waiting for the writer, oldest first
  std::int64_t bytes_ = 0;         // total size of chunks_
  std::vector<Chunk> spares_;      // empty chunks with storage, for offer
  std::int64_t spareBytes_ = 0;    // total capacity of spares_
  std::atomic<std::int64_t> dropped_{0};
  std::counting_semaphore<> ready_{0};
};

}  // namespace zavro::livetap
