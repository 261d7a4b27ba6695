#pragma once
// A descriptor that other threads make readable to wake the link thread out of its poll().
//
// One per link client, created with it and closed with it: an eventfd on Linux (linux/), a pipe on
// macOS (mac/: the read end is polled, the write end signalled). Signalling is one
// non-blocking write and never fails in a way that matters: a counter or pipe that is already full
// is already readable. Draining resets it, so that the next poll sleeps again.
//
// Signal: any thread but the audio thread (it is a system call). Fd and Drain: the polling thread.
// When the descriptor could not be created, Valid() is false, Signal does nothing, and the
// poller must not sleep longer than it could afford to without being woken.

namespace zavro::platform {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  bool Valid() const { return readFd_ >= 0; }
  // Readable from the first Signal until the next Drain; -1 when not valid.
  int Fd() const { return readFd_; }
  void Signal();
  void Drain();

 private:
  int readFd_ = -1;
  int writeFd_ = -1;  // the same as readFd_ for an eventfd
};

}  // namespace zavro::platform
