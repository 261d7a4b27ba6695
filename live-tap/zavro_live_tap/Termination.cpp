#include "live-tap/zavro_live_tap/Termination.h"

#include <unistd.h>

#include <csignal>

namespace zavro::livetap {
namespace {

void endNow(int) { _exit(0); }

}  // namespace

void endOnSigterm() { std::signal(SIGTERM, endNow); }

}  // namespace zavro::livetap
