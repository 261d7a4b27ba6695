#include "live-tap/LiveTapCore/DropQueue.h"

#include <algorithm>
#include <array>

namespace zavro::livetap {

DropQueue::DropQueue(std::int64_t capacityBytes, std::unique_ptr<WaitPrimitive> writerWait)
    : capacityBytes_(capacityBytes),
      limit_(static_cast<std::uint64_t>(std::max<std::int64_t>(capacityBytes, 0)) / sizeof(float)),
      ring_(2 * limit_),
      storage_(new float[ring_]),
      bell_(std::move(writerWait)) {}

std::array<std::span<float>, 2> DropQueue::stretch(std::uint64_t offset,
                                                   std::size_t samples) const {
  const auto head = static_cast<std::size_t>(std::min<std::uint64_t>(samples, ring_ - offset));
  return {std::span(storage_.get() + offset, head), std::span(storage_.get(), samples - head)};
}

DropQueue::Space DropQueue::reserve(std::size_t samples) {
  // Read in this order: `committed_` can only move back (a clear) and `released_` only forward,
  // so a lack of room seen here was real at the first read, when the waiting chunks plus this
  // one exceeded the capacity.
  const std::uint64_t at = committed_.load(std::memory_order_acquire);
  const std::uint64_t released = released_.load(std::memory_order_acquire);
  Space space;
  if (samples > limit_ || at + samples > released + ring_) return space;
  space.at_ = at;
  space.valid_ = true;
  if (samples == 0) return space;
  const std::uint64_t offset = at == placeOf_ ? place_ : at % ring_;
  placeOf_ = at;
  place_ = offset;
  space.offset_ = offset;
  const auto [first, second] = stretch(offset, samples);
  space.first_ = first;
  space.second_ = second;
  return space;
}

bool DropQueue::refuse() {
  // The producer is the only writer of the count: no read-modify-write needed.
  dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return false;
}

bool DropQueue::offer(const Space& space) {
  if (!space.valid_) return refuse();
  std::unique_lock guard(lock_, std::try_to_lock);
  if (!guard.owns_lock()) return refuse();
  const std::uint64_t committed = committed_.load(std::memory_order_relaxed);
  // A clear since `reserve` moved the end back: the space now lies beyond it.
  if (committed != space.at_ || committed - taken_ + space.size() > limit_) {
    guard.unlock();
    return refuse();
  }
  committed_.store(committed + space.size(), std::memory_order_release);
  ++waitingChunks_;
  guard.unlock();
  if (space.size() > 0) {  // an empty space has no place
    placeOf_ = committed + space.size();
    place_ = space.offset_ + space.size();
    if (place_ >= ring_) place_ -= ring_;
  }
  bell_.ring();
  return true;
}

bool DropQueue::offer(std::span<const float> chunk) {
  const Space space = reserve(chunk.size());
  if (space) {
    std::copy_n(chunk.begin(), space.first().size(), space.first().begin());
    std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(space.first().size()), chunk.end(),
              space.second().begin());
  }
  return offer(space);
}

DropQueue::Batch DropQueue::take(Clock::time_point deadline) {
  (void)bell_.waitUntil(deadline);
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  Batch batch;
  {
    std::lock_guard guard(lock_);
    from = taken_;
    to = committed_.load(std::memory_order_relaxed);
    // The previous batch has been written: its stretch is free for the producer again.
    released_.store(from, std::memory_order_release);
    taken_ = to;
    batch.chunks = waitingChunks_;
    waitingChunks_ = 0;
  }
  if (from == to) return batch;
  const auto [first, second] = stretch(from % ring_, static_cast<std::size_t>(to - from));
  batch.first = first;
  batch.second = second;
  return batch;
}

std::size_t DropQueue::clear() {
  std::lock_guard guard(lock_);
  const std::size_t count = waitingChunks_;
  waitingChunks_ = 0;
  committed_.store(taken_, std::memory_order_release);
  return count;
}

}  // namespace zavro::livetap
