#include "live-tap/zavro_live_tap/Termination.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace zavro::livetap {

void endOnSigterm() {
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &terminate, nullptr) != 0) return;
  std::thread([terminate] {
    int signal = 0;
    while (sigwait(&terminate, &signal) != 0) {
    }
    _exit(0);
  }).detach();
}

}  // namespace zavro::livetap
