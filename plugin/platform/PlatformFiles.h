#pragma once
// The operating-system calls behind print files. Every print file is created exclusively, written
// through stdio, synced once, then renamed into place or deleted.
//
// Any thread; each call blocks on the file system, so never call one from the audio thread.

#include <cstdio>
#include <string>

namespace zavro::platform {

// Creates a new file at `path` for writing and wraps it in a "wb" stdio stream. Fails (null) when
// anything already exists at `path` (a symbolic link included, which is never followed), or when the
// folder is missing or not writable. The descriptor is close-on-exec; permissions 0666 before the
// umask. Never leaves a file behind when it fails.
std::FILE* CreateNewFile(const std::string& path);

// Flushes the stream and forces its data to the disk. True only if both succeeded. On Linux that
// is fsync(2). On macOS fsync leaves the data in the drive's own cache, so it asks for the full
// sync (fcntl F_FULLFSYNC), which also flushes the drive, and falls back to fsync where the file
// system refuses it.
bool SyncFile(std::FILE* stream);

// rename(2): an existing file at `to` is replaced.
bool RenameFile(const std::string& from, const std::string& to);

// remove(3).
bool RemoveFile(const std::string& path);

}  // namespace zavro::platform
