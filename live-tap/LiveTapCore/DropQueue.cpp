#include "live-tap/LiveTapCore/DropQueue.h"

#include <iterator>

namespace zavro::livetap {

DropQueue::DropQueue(std::int64_t capacity) : capacity_(capacity) {}

bool DropQueue::offer(std::span<const std::byte> block) {
  std::unique_lock guard(lock_, std::try_to_lock);
  if (!guard.owns_lock() || bytes_ + static_cast<std::int64_t>(block.size()) > capacity_) {
    if (guard.owns_lock()) guard.unlock();
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  Chunk chunk;
  if (!spares_.empty()) {
    chunk = std::move(spares_.back());
    spares_.pop_back();
    spareBytes_ -= static_cast<std::int64_t>(chunk.capacity());
  }
  chunk.assign(block.begin(), block.end());
  chunks_.push_back(std::move(chunk));
  bytes_ += static_cast<std::int64_t>(block.size());
  guard.unlock();
  ready_.release();
  return true;
}

std::vector<DropQueue::Chunk> DropQueue::take(Clock::time_point deadline) {
  (void)ready_.try_acquire_until(deadline);
  std::vector<Chunk> out;
  std::lock_guard guard(lock_);
  out.reserve(chunks_.size());
  std::move(chunks_.begin(), chunks_.end(), std::back_inserter(out));
  chunks_.clear();  // the list keeps its storage for the producer
  bytes_ = 0;
  return out;
}

void DropQueue::recycle(std::vector<Chunk>& chunks) {
  std::lock_guard guard(lock_);
  for (Chunk& chunk : chunks) keepSpare(std::move(chunk));
  chunks.clear();
}

std::size_t DropQueue::clear() {
  std::lock_guard guard(lock_);
  const std::size_t count = chunks_.size();
  for (Chunk& chunk : chunks_) keepSpare(std::move(chunk));
  chunks_.clear();
  bytes_ = 0;
  return count;
}

void DropQueue::keepSpare(Chunk&& chunk) {
  const auto size = static_cast<std::int64_t>(chunk.capacity());
  if (size == 0 || spareBytes_ + size > capacity_) return;  // freed here, off the IO thread
  chunk.clear();
  spares_.push_back(std::move(chunk));
  spareBytes_ += size;
}

}  // namespace zavro::livetap
