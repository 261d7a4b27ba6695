#pragma once
// One capture IO callback's audio, from the tap's buffers to the writer's queue, in one pass over
// the samples: they are interleaved to stereo straight into the queue's free storage, metered on
// the way, and the chunk is then offered under the queue's try-lock.
//
// Real-time: runs on the capture's IO thread. Never waits, never allocates, takes no lock but the
// queue's try-lock.

#include "live-tap/LiveTapCore/DropQueue.h"
#include "live-tap/LiveTapCore/TapBuffers.h"

namespace zavro::livetap {

// Offers the 2 × `taken.frames` samples of the stereo output of `taken` to `queue` (the offer's
// result is only counted by the queue) and returns their `peak`, which is measured whether or not
// the queue accepts them. With no frames nothing is offered and the peak is 0.
float offerTapChunk(const TapInput& taken, DropQueue& queue);

}  // namespace zavro::livetap
