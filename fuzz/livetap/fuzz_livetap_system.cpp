// Simulated-system descriptions: any text is either a usable description or refused with a reason.

#include <cstddef>
#include <cstdint>
#include <string>

#include "live-tap/platform/SystemDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zavro::livetap::SystemDescription description;
  std::string reason;
  if (!zavro::livetap::parseSystemDescription(text, description, reason) && reason.empty()) {
    __builtin_trap();
  }
  zavro::livetap::OsVersion version;
  (void)zavro::livetap::parseVersionText(text, version);
  return 0;
}
