#pragma once
// The tests of the capture's hand-off (Doorbell, DropQueue) sleep in this machine's own wait
// primitive, as the tool does: the pure core's tests reach the system's threads only through here.

#include "live-tap/platform/SystemThreads.h"
