#pragma once
// Writing whole texts to a stream, unbuffered: every event line reaches its reader at once, in one
// piece where the pipe allows.

#include <string_view>

namespace zavro::livetap {

// Writes all of `text` to `fd`, retrying after signals. False when the stream refused it.
bool writeAll(int fd, std::string_view text);

}  // namespace zavro::livetap
