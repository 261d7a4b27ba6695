#include "live-tap/platform/linux/StreamOwner.h"

namespace zavro::livetap::linuxdesktop {
namespace {

std::optional<std::int32_t> usable(std::optional<std::int32_t> pid) {
  return pid && *pid > 1 ? pid : std::nullopt;
}

}  // namespace

std::optional<std::int32_t> streamOwner(
    const StreamClaims& claims,
    const std::function<bool(std::int32_t process, std::int32_t relay)>& connected) {
  const std::optional<std::int32_t> declared = usable(claims.declared);
  if (!claims.seen || *claims.seen < 1) return declared;
  const std::optional<std::int32_t> seen = usable(claims.seen);
  if (!claims.relayed || !seen || declared == seen) return seen;
  if (declared && connected(*declared, *seen)) return declared;
  return std::nullopt;
}

}  // namespace zavro::livetap::linuxdesktop
