#pragma once
// The helper's private folder: what GTK and WebKit keep on disk anyway (caches, settings, the web
// sandbox's run-time files) goes into /tmp/zavro-editor-XXXXXX instead of the user's home, and the
// helper removes it when it quits. A helper that cannot quit cleanly (killed, closed while still
// starting, its X server gone) leaves its folder behind, so each helper first removes the folders
// of helpers that no longer run:
//   - a helper holds an exclusive lock (flock) on the file "lock" in its folder for its whole life
//     (close-on-exec: its web processes do not keep it); the kernel frees it however the helper ends;
//   - a folder is stale when it is a real directory (never a link) named zavro-editor-*, owned by
//     this user, whose lock nobody holds; or, without a lock file (a helper that died in the moment
//     between making its folder and its lock, or of an older version), one unchanged for an hour;
//   - a stale folder is removed without following any link inside it.
//
// Threads: the helper's main thread, before any other starts.

#include <string>

namespace zavro::helper {

class PrivateFolder {
 public:
  explicit PrivateFolder(std::string base = "/tmp") : base_(std::move(base)) {}
  ~PrivateFolder() = default;  // the folder stays until Remove (the helper ends with _exit)
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Removes stale folders, then makes this helper's and takes its lock. False when no folder could
  // be made (the helper then runs with the toolkits' defaults).
  bool Make();
  const std::string& Path() const { return path_; }
  // Removes the folder (the lock goes with the process).
  void Remove();

  // Removes the stale folders under `base` (see above); returns how many.
  static int RemoveStale(const std::string& base);

 private:
  std::string base_;
  std::string path_;
  int lockFd_ = -1;
};

}  // namespace zavro::helper
