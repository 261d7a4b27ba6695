#include "tools/reference-app/BridgeSetup.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/RandomHex.h"

namespace zavro::refapp {
namespace {

std::string Why(const std::string& path, const char* what) { return path + ": " + what; }

std::string Errno(const std::string& path) { return path + ": " + std::strerror(errno); }

bool WriteAllFd(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  std::string base = cwd;
  if (base.back() != '/') base += '/';
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  return rest == "." ? cwd : base + rest;
}

namespace {

bool MakeParents(const std::string& path, std::string& reason) {
  if (path.empty()) {
    reason = "empty folder path";
    return false;
  }
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) {
      reason = Errno(parent);
      return false;
    }
  }
  return true;
}

}  // namespace

bool MakeDirs(const std::string& path, std::string& reason) {
  if (!MakeParents(path, reason)) return false;
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    reason = Errno(path);
    return false;
  }
  return true;
}

bool MakePrivateDir(const std::string& path, std::string& reason) {
  if (!MakeParents(path, reason)) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = Errno(path);
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    reason = Errno(path);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    reason = Why(path, "not a plain directory");
    return false;
  }
  if (st.st_uid != getuid()) {
    reason = Why(path, "belongs to another user");
    return false;
  }
  if ((st.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    reason = Errno(path);
    return false;
  }
  return true;
}

bool WriteKeyFile(const std::string& dir, const std::string& key, std::string& reason) {
  const std::string target = dir + "/token";
  const std::string temp = dir + "/.token-" + RandomHex32().substr(0, 16);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = Errno(temp);
    return false;
  }
  const std::string text = key + "\n";
  // The umask can only narrow 0600; fchmod makes the mode exact either way.
  const bool ok = fchmod(fd, 0600) == 0 && WriteAllFd(fd, text.data(), text.size()) && fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  if (!ok) {
    reason = temp + ": " + std::strerror(saved);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    reason = Errno(target);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

ListeningSocket::~ListeningSocket() { Close(); }

bool ListeningSocket::Bind(const std::string& path, std::string& reason) {
  Close();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    reason = Why(path, "too long for a socket address");
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      reason = Why(path, "exists and is not a socket");
      return false;
    }
    // Someone accepting on it is another app instance; leave it alone.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (live) {
      reason = Why(path, "another app is listening on it");
      return false;
    }
    if (unlink(path.c_str()) != 0) {
      reason = Errno(path);
      return false;
    }
  }

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    reason = Errno(path);
    return false;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    reason = Errno(path);
    close(fd);
    return false;
  }
  if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &st) != 0) {
    reason = Errno(path);
    close(fd);
    unlink(path.c_str());
    return false;
  }
  fd_ = fd;
  path_ = path;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return true;
}

bool ListeningSocket::Listen(std::string& reason) {
  if (fd_ < 0) {
    reason = "no socket is bound";
    return false;
  }
  if (listen(fd_, 64) != 0) {
    reason = Errno(path_);
    Close();
    return false;
  }
  return true;
}

void ListeningSocket::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_)
    unlink(path_.c_str());
  path_.clear();
}

}  // namespace zavro::refapp
