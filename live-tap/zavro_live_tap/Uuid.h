#pragma once
// Random identifiers for the capture's tap and aggregate devices.

#include <string>

namespace zavro::livetap {

// A random (version 4) UUID in its canonical upper-case 36-character form, such as
// "0F8C2D4E-6A1B-4C3D-9E8F-7A6B5C4D3E2F". Empty only when the system has no random source.
std::string newUuid();

}  // namespace zavro::livetap
