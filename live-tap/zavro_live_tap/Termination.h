#pragma once
// How the long-running sessions end on SIGTERM: at once, with exit code 0, no event and no
// clean-up (nothing else is safe inside a signal handler).

namespace zavro::livetap {

void endOnSigterm();

}  // namespace zavro::livetap
