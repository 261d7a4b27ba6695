#include "live-tap/platform/simulated/SimulatedSignal.h"

#include <cmath>
#include <numbers>

namespace zavro::livetap {

float simulatedSample(double tone, double rate, std::int64_t k, int channel) {
  switch (channel) {
    case 0:
      return static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * tone *
                                                static_cast<double>(k) / rate));
    case 1:
      return static_cast<float>(0.25 * static_cast<double>(k % 32768) / 32768.0);
    default:
      return 0.0f;
  }
}

}  // namespace zavro::livetap
