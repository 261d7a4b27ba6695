#include "plugin/webview-helper/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zavro::helper {
namespace {

constexpr char kPrefix[] = "zavro-editor-";
constexpr char kLock[] = "lock";
constexpr time_t kOrphanSeconds = 3600;

void RemoveTree(const std::string& path) {
  // FTW_PHYS: links are removed as links, never followed.
  nftw(path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
}

// True when the folder `name` under the open directory `base` is a stale helper folder (see the
// header). Its lock, when it has one and nobody holds it, is held through `lockFd` meanwhile.
bool Stale(int base, const char* name, int& lockFd) {
  struct stat st {};
  if (fstatat(base, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return false;
  }
  const int dir = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  lockFd = openat(dir, kLock, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int missing = lockFd < 0 ? errno : 0;
  close(dir);
  if (lockFd < 0) return missing == ENOENT && time(nullptr) - st.st_mtime > kOrphanSeconds;
  if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) return true;
  close(lockFd);
  lockFd = -1;
  return false;
}

}  // namespace

int PrivateFolder::RemoveStale(const std::string& base) {
  const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = baseFd >= 0 ? fdopendir(baseFd) : nullptr;
  if (!d) {
    if (baseFd >= 0) close(baseFd);
    return 0;
  }
  int removed = 0;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kPrefix, sizeof kPrefix - 1) != 0) continue;
    int lockFd = -1;
    if (!Stale(dirfd(d), e->d_name, lockFd)) continue;
    RemoveTree(base + "/" + e->d_name);
    if (lockFd >= 0) close(lockFd);
    ++removed;
  }
  closedir(d);
  return removed;
}

bool PrivateFolder::Make() {
  RemoveStale(base_);
  std::string pattern = base_ + "/" + kPrefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  path_ = pattern;
  lockFd_ = open((path_ + "/" + kLock).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    Remove();
    return false;
  }
  return true;
}

void PrivateFolder::Remove() {
  if (path_.empty()) return;
  RemoveTree(path_);
  path_.clear();
}

}  // namespace zavro::helper
