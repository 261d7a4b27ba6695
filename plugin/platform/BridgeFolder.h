#pragma once
// Where the plug-in meets the desktop app, and the checks it makes before trusting anything there.
//
// The app keeps a private folder (by default <home>/Library/Application Support/ZAVRO/bridge) with
// the link key file "token" and its listening socket "bridge.sock". The plug-in repairs, creates
// and deletes nothing there: it only looks, and refuses what is not closed to other users.
//
// Checks return false with a short lowercase reason: "missing", "not a plain directory",
// "not a regular file", "belongs to another user", "readable by other users". Nothing here keeps
// state; any thread.

#include <cstddef>
#include <string>

namespace zavro::platform {

// <home>/Library/Application Support/ZAVRO/bridge, where home comes from the user database entry
// of the real user id, else from $HOME, else is empty (giving an absolute path from "/").
std::string DefaultBridgeDir();

// An existing directory (not a symbolic link) of the real user, with no permission bit for group
// or others. On failure `reason` is set; on success it is left alone.
[[nodiscard]] bool PrivateDir(const std::string& path, std::string& reason);

// The same for a regular file.
[[nodiscard]] bool PrivateFile(const std::string& path, std::string& reason);

// One read of at most `max` bytes from a file opened without following a final symbolic link.
// False when it cannot be opened or read; an empty content is a success.
[[nodiscard]] bool ReadSmallFile(const std::string& path, size_t max, std::string& content);

// Not empty and starting with "/".
bool IsAbsolutePath(const std::string& path);

}  // namespace zavro::platform
