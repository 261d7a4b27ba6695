#pragma once
// Build settings shared by the plug-in and every desktop-app side of the link (the reference app
// includes this header too): the two labels that open the client and server proofs. They differ
// so that neither proof can be replayed as the other. Changing either breaks every app built
// with the old value.

#include <string_view>

namespace zavro {

inline constexpr std::string_view kClientProofLabel = "zavro.link.client.v001";
inline constexpr std::string_view kServerProofLabel = "zavro.link.server.v001";

static_assert(kClientProofLabel.size() == 22 && kServerProofLabel.size() == 22);
static_assert(kClientProofLabel != kServerProofLabel);

}  // namespace zavro
