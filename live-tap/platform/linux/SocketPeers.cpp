#include "live-tap/platform/linux/SocketPeers.h"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zavro::livetap::linuxdesktop {
namespace {

// The inodes of the sockets `pid` holds ("socket:[N]" links in /proc/<pid>/fd).
std::unordered_set<std::uint64_t> socketsOf(std::int32_t pid) {
  std::unordered_set<std::uint64_t> inodes;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(folder.c_str());
  if (fds == nullptr) return inodes;
  while (const dirent* entry = ::readdir(fds)) {
    char target[64];
    const ssize_t n = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string_view link(target, static_cast<std::size_t>(n));
    if (!link.starts_with("socket:[") || !link.ends_with("]")) continue;
    inodes.insert(std::stoull(std::string(link.substr(8, link.size() - 9))));
  }
  ::closedir(fds);
  return inodes;
}

// Calls `pair(inode, peer)` for every connected Unix socket of the machine; false when the kernel
// does not answer.
template <class Pair>
bool forEachUnixPeer(Pair pair) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = AF_UNIX;
  message.request.udiag_states = ~0u;
  message.request.udiag_show = UDIAG_SHOW_PEER;
  bool ok = ::send(fd, &message, sizeof message, 0) == static_cast<ssize_t>(sizeof message);
  alignas(nlmsghdr) char buffer[32768];
  for (bool done = !ok; !done;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ok = false;
      break;
    }
    int left = static_cast<int>(n);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
        ok = header->nlmsg_type == NLMSG_DONE;
        done = true;
        break;
      }
      const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
      int attributes = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
      for (auto* attribute = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(socket) + 1);
           RTA_OK(attribute, attributes); attribute = RTA_NEXT(attribute, attributes)) {
        if (attribute->rta_type != UNIX_DIAG_PEER) continue;
        std::uint32_t peer = 0;
        std::memcpy(&peer, RTA_DATA(attribute), sizeof peer);
        pair(std::uint64_t{socket->udiag_ino}, std::uint64_t{peer});
      }
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool connectedByUnixSocket(std::int32_t a, std::int32_t b) {
  if (a <= 0 || b <= 0) return false;
  const std::unordered_set<std::uint64_t> mine = socketsOf(a);
  const std::unordered_set<std::uint64_t> theirs = socketsOf(b);
  if (mine.empty() || theirs.empty()) return false;
  bool found = false;
  (void)forEachUnixPeer([&](std::uint64_t inode, std::uint64_t peer) {
    if (mine.contains(inode) && theirs.contains(peer)) found = true;
  });
  return found;
}

}  // namespace zavro::livetap::linuxdesktop
