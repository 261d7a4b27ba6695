#pragma once
// The desktop app's side of the bridge folder: the private folder, the link key file "token" and
// the listening socket "bridge.sock", as the plug-in expects to find them before it trusts them.
//
//   folder        a real directory (not a link) of the current user, mode 0700
//   token         64 lowercase hexadecimal characters and a newline, mode 0600, replaced atomically
//   bridge.sock   a Unix-domain stream socket of the current user, mode 0600
//
// The key is a secret: nothing here returns it in a reason, and callers never log it.
// Failures come back as false plus a short reason naming the path. Any thread.

#include <sys/types.h>

#include <string>

namespace zavro::refapp {

// `path` made absolute against the working directory (no symbolic link is resolved).
std::string AbsolutePath(const std::string& path);

// Creates `path` and its missing parents with the usual 0755 less umask; an existing folder is
// left as it is.
[[nodiscard]] bool MakeDirs(const std::string& path, std::string& reason);

// Creates `path` and its missing parents (parents with the usual 0755 less umask) and makes sure
// `path` is a private directory: refuses a symbolic link or a folder of another user, and narrows a
// wider mode of our own folder to 0700.
[[nodiscard]] bool MakePrivateDir(const std::string& path, std::string& reason);

// Writes `key` plus a newline as dir/token with mode 0600: a new file created exclusively next to
// it, synced, then renamed over the old one, so a reader never sees half a key and a link planted
// at "token" is replaced rather than followed.
[[nodiscard]] bool WriteKeyFile(const std::string& dir, const std::string& key, std::string& reason);

// A listening, non-blocking, close-on-exec Unix-domain stream socket bound at `path`.
class ListeningSocket {
 public:
  ListeningSocket() = default;
  ~ListeningSocket();
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

  // Binds at `path` without accepting yet: a plug-in connecting now is refused, as if nobody were
  // there. A stale socket at `path` (nobody accepting on it) is replaced; a live one, or anything
  // that is not a socket, is refused. The path must fit the platform's socket address.
  [[nodiscard]] bool Bind(const std::string& path, std::string& reason);
  // Starts accepting on the bound socket.
  [[nodiscard]] bool Listen(std::string& reason);
  // Both at once.
  [[nodiscard]] bool Listen(const std::string& path, std::string& reason) { return Bind(path, reason) && Listen(reason); }

  // Closes the socket and removes its file if the file is still the one bound here.
  void Close();

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace zavro::refapp
