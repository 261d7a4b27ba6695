#include "live-tap/platform/linux/StreamOwner.h"

#include <map>

namespace zavro::livetap::linuxdesktop {
namespace {

std::optional<std::int32_t> usable(std::optional<std::int32_t> pid) {
  return pid && *pid > 1 ? pid : std::nullopt;
}

// The relay's own stream: the relay declares itself.
bool relaysOwnStream(const StreamClaims& claims) {
  return claims.declared && claims.declared == claims.seen;
}

// The one connected process that calls itself `declared` (its program telling apart several).
const RelayPeer* claimed(const StreamClaims& claims, const std::vector<RelayPeer>& peers) {
  if (!claims.declared || *claims.declared < 1) return nullptr;
  std::vector<const RelayPeer*> named;
  for (const RelayPeer& peer : peers) {
    if (peer.ownPid == *claims.declared && peer.pid > 1) named.push_back(&peer);
  }
  if (named.size() > 1 && !claims.binary.empty()) {
    std::vector<const RelayPeer*> same;
    // The kernel's command name is the program's name cut to 15 bytes.
    for (const RelayPeer* peer : named) {
      if (peer->executable == claims.binary || peer->command == claims.binary.substr(0, 15)) {
        same.push_back(peer);
      }
    }
    named = same;
  }
  return named.size() == 1 ? named.front() : nullptr;
}

}  // namespace

std::optional<std::int32_t> streamOwner(const StreamClaims& claims) {
  if (claims.relayed && !relaysOwnStream(claims)) return std::nullopt;  // relayedOwners decides
  if (!claims.seen || *claims.seen < 1) return usable(claims.declared);
  return usable(claims.seen);
}

std::vector<std::optional<std::int32_t>> relayedOwners(const std::vector<StreamClaims>& claims,
                                                       const std::vector<RelayPeer>& peers) {
  std::vector<const RelayPeer*> picked;
  std::map<const RelayPeer*, int> claimsOf;
  for (const StreamClaims& claim : claims) {
    const RelayPeer* peer = relaysOwnStream(claim) ? nullptr : claimed(claim, peers);
    picked.push_back(peer);
    if (peer != nullptr) ++claimsOf[peer];
  }
  std::vector<std::optional<std::int32_t>> owners;
  for (std::size_t i = 0; i < claims.size(); ++i) {
    const RelayPeer* peer = picked[i];
    if (relaysOwnStream(claims[i])) {
      owners.push_back(usable(claims[i].seen));
    } else if (peer != nullptr && claimsOf[peer] <= peer->connections) {
      owners.push_back(usable(peer->pid));
    } else {
      owners.push_back(std::nullopt);
    }
  }
  return owners;
}

}  // namespace zavro::livetap::linuxdesktop
