#pragma once
// DropQueue: the bounded hand-off of audio chunks from the capture's IO callback to the thread that
// writes them to standard output.
//
// Rule for chunks: the producer never waits. A chunk is refused whole, and counted in `dropped`,
// when the lock is busy or when the chunks waiting for the writer plus this one would exceed
// `capacity` bytes. The queue never splits, trims or evicts chunks; the writer receives the
// accepted chunks back to back, in the order they were offered.
//
// Storage: one block of twice the capacity, allocated at creation; nothing is allocated or freed
// afterwards. It is used as a ring, in three consecutive stretches (positions count samples since
// creation and grow, except that `clear` moves `committed_` back to `taken_`; a position's place
// in the block is the position modulo its length, 2 × capacity):
//
//   released_ ........ taken_ ........ committed_ ........ released_ + 2 × capacity
//   |  the writer's batch  |  waiting chunks  |  free: the producer writes its next chunk here
//
// The writer's batch is what the last `take` returned, at most `capacity`; the waiting chunks are
// at most `capacity` by the rule. So whenever the rule would accept a chunk, the free stretch can
// hold it: the producer writes the chunk there first, without the lock (`reserve`), and `offer`
// then only moves `committed_` past it under a try-lock. The lock is never held for more than a
// few integer updates, and never for an allocation, a copy or a free. When `reserve` finds too
// little free room, the waiting chunks plus this one exceed `capacity` at that moment, so the
// chunk is refused as the rule says.
//
// The writer sleeps until the producer rings the queue's doorbell after accepting a chunk, or until
// its deadline (Doorbell.h), in the system's wait primitive that the queue is given at creation:
// the producer wakes it with one system call when it sleeps, and never waits for it.
//
// Threads: one producer (`reserve` and `offer`, the IO thread, real-time); one writer (`take`);
// `clear` from any thread (the control thread); `dropped` from anywhere.
//   - `lock_` guards `taken_`, `waitingChunks_` and the writes of `committed_`.
//   - `committed_` is also read by the producer without the lock: only the producer moves it
//     forward, and `clear` moves it back, which only gives the producer more room.
//   - `released_` is written by the writer and read by the producer without the lock (release /
//     acquire): the writer has finished reading a stretch before the producer may write over it.
//   - The samples themselves are written by the producer before `offer` releases the lock and
//     read by the writer after `take` took it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "live-tap/LiveTapCore/Doorbell.h"

namespace zavro::livetap {

class DropQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // The place of the producer's next chunk in the queue's storage: two parts where the chunk runs
  // past the storage's end (the second part continues the first), else one. Invalid when the
  // chunk cannot be accepted now for lack of room; `offer` then refuses it.
  class Space {
   public:
    std::span<float> first() const { return first_; }
    std::span<float> second() const { return second_; }
    std::size_t size() const { return first_.size() + second_.size(); }
    explicit operator bool() const { return valid_; }

   private:
    friend class DropQueue;
    std::span<float> first_;
    std::span<float> second_;
    std::uint64_t at_ = 0;
    std::uint64_t offset_ = 0;  // at_'s place in the storage
    bool valid_ = false;
  };

  // What one `take` hands the writer: the chunks accepted since the previous take, back to back
  // (two parts where they run past the storage's end). Valid until the writer's next `take`.
  struct Batch {
    std::span<const float> first;
    std::span<const float> second;
    std::size_t chunks = 0;
    bool empty() const { return first.empty() && second.empty(); }
    std::size_t samples() const { return first.size() + second.size(); }
  };

  // `capacityBytes` is counted in whole 4-byte samples. Allocates the storage (2 × capacity).
  // `writerWait`: the system's wait primitive (never null), in which `take` sleeps.
  DropQueue(std::int64_t capacityBytes, std::unique_ptr<WaitPrimitive> writerWait);
  DropQueue(const DropQueue&) = delete;
  DropQueue& operator=(const DropQueue&) = delete;

  // Real-time, producer. Where a chunk of `samples` goes; write all of it, then `offer` it. Never
  // waits, never locks, never allocates. One space at a time.
  [[nodiscard]] Space reserve(std::size_t samples);

  // Real-time, producer. Accepts the chunk written into `space` unless the lock is busy, the
  // waiting chunks plus this one exceed the capacity, or the space is invalid; a refused chunk is
  // counted in `dropped`. A chunk whose space was reserved before a `clear` ran is refused too,
  // like one that finds the lock busy. Never waits, never allocates.
  [[nodiscard]] bool offer(const Space& space);

  // Producer. `reserve`, copy `chunk` in, `offer`.
  [[nodiscard]] bool offer(std::span<const float> chunk);

  // Writer. Sleeps until a chunk was accepted since the last take or `deadline` passed, then takes
  // every waiting chunk, oldest first (possibly none: a clear may have discarded them, and a
  // chunk accepted while the writer was taking may ring for a batch already taken). The previous
  // batch is given back: the writer must be done with it.
  Batch take(Clock::time_point deadline);

  // Discards every waiting chunk and returns how many there were. `dropped` is unchanged; the
  // writer's batch is not touched.
  std::size_t clear();

  // Chunks refused since creation; never reset.
  std::int64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // In bytes, as given at creation.
  std::int64_t capacity() const { return capacityBytes_; }
  // How often the producer had to wake the sleeping writer (Doorbell::wakes).
  std::uint64_t writerWakes() const { return bell_.wakes(); }

 private:
  friend struct DropQueueTestAccess;

  bool refuse();
  // `samples` from `offset` in the storage: up to its end, then on from its start.
  std::array<std::span<float>, 2> stretch(std::uint64_t offset, std::size_t samples) const;

  const std::int64_t capacityBytes_;
  const std::uint64_t limit_;  // capacity in samples
  const std::uint64_t ring_;   // storage length in samples: 2 × limit_
  const std::unique_ptr<float[]> storage_;

  std::mutex lock_;
  std::uint64_t taken_ = 0;                  // start of the waiting chunks
  std::size_t waitingChunks_ = 0;
  std::atomic<std::uint64_t> committed_{0};  // end of the waiting chunks
  std::atomic<std::uint64_t> released_{0};   // start of the writer's batch
  std::atomic<std::int64_t> dropped_{0};     // written by the producer only

  // The producer's own: the place in the storage of position `placeOf_`, so that the next chunk's
  // place is found without a division.
  std::uint64_t placeOf_ = 0;
  std::uint64_t place_ = 0;
  Doorbell bell_;
};

}  // namespace zavro::livetap
