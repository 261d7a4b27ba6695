#include "tools/reference-app/PrintInbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zavro::refapp {
namespace {

constexpr char kPrefix[] = "ZAVRO Print ";
constexpr char kSuffix[] = ".wav";

// Copies src to a new file dst (created exclusively); for a taken folder on another file system.
bool CopyFile(int in, const std::string& dst) {
  const int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return false;
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ok = fsync(out) == 0 && ok;
  close(out);
  if (!ok) unlink(dst.c_str());
  return ok;
}

}  // namespace

PrintInbox::PrintInbox(std::string printDir, std::string takenDir)
    : printDir_(std::move(printDir)), takenDir_(std::move(takenDir)) {}

bool PrintInbox::IsPrintName(const std::string& n) {
  const size_t pre = sizeof kPrefix - 1, suf = sizeof kSuffix - 1;
  if (n.size() < pre + suf || n.size() > 255) return false;
  if (n.find('/') != std::string::npos || n.find('\0') != std::string::npos) return false;
  return n.compare(0, pre, kPrefix) == 0 && n.compare(n.size() - suf, suf, kSuffix) == 0;
}

PrintInbox::Result PrintInbox::Take(const std::string& fileName, int64_t frames) const {
  Result r;
  if (!IsPrintName(fileName)) {
    r.reason = "ZAVRO didn't take the print: its file name isn't one of ZAVRO's.";
    return r;
  }
  const std::string src = printDir_ + "/" + fileName;
  // O_NOFOLLOW: a link planted under the print's name is refused, not followed.
  const int fd = open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    if (fd >= 0) close(fd);
    r.reason = "ZAVRO couldn't find the print in its folder.";
    return r;
  }
  char head[12] = {};
  const bool wave = pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                    std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
  const bool longEnough = frames < 0 || static_cast<uint64_t>(st.st_size) >= 44 + 8ull * static_cast<uint64_t>(frames);
  if (!wave || !longEnough) {
    close(fd);
    r.reason = "ZAVRO couldn't read the print file.";
    return r;
  }

  // A free name in the app's folder: "<name>", then "<name>.2", "<name>.3", ...
  std::string dst;
  bool moved = false;
  for (int n = 1; n <= 100 && !moved; ++n) {
    dst = takenDir_ + "/" + fileName + (n == 1 ? "" : "." + std::to_string(n));
    if (link(src.c_str(), dst.c_str()) == 0) {
      moved = unlink(src.c_str()) == 0;
      if (!moved) unlink(dst.c_str());
      break;
    }
    if (errno == EEXIST) continue;
    if (errno != EXDEV && errno != EPERM) break;
    // The app's folder is on another file system (or links are not allowed there): copy.
    if (!CopyFile(fd, dst)) {
      if (errno == EEXIST) continue;
      break;
    }
    moved = unlink(src.c_str()) == 0;
    if (!moved) unlink(dst.c_str());
    break;
  }
  close(fd);
  if (!moved) {
    r.reason = "ZAVRO couldn't move the print out of its folder.";
    return r;
  }
  r.ok = true;
  r.path = dst;
  return r;
}

}  // namespace zavro::refapp
