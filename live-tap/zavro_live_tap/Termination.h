#pragma once
// How a session process ends on SIGTERM: at once, with exit code 0, no event and no clean-up.
//
// The signal is taken by a thread of its own with sigwait, not by a handler: a handler runs on
// whichever thread the kernel picks, and tools that interpose on blocking calls (the sanitizers)
// may hold it back until that thread's blocking call returns, which for a thread reading standard
// input may be never.

namespace zavro::livetap {

// Blocks SIGTERM in the calling thread, and so in every thread it starts later, and starts the
// thread that waits for it. Call it once, on the main thread, before any other thread starts:
// a thread started earlier could still receive the signal and die of it.
void endOnSigterm();

}  // namespace zavro::livetap
