#include "live-tap/platform/linux/SocketPeers.h"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>

#include "live-tap/platform/linux/ProcStat.h"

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
    const std::string_view digits = link.substr(8, link.size() - 9);
    std::uint64_t inode = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
    if (error == std::errc() && end == digits.data() + digits.size()) inodes.insert(inode);
  }
  ::closedir(fds);
  return inodes;
}

// Calls `pair(inode, peer, named)` for every connected Unix socket of the machine (`named`: it
// has an address); false when the kernel does not answer.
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
  message.request.udiag_show = UDIAG_SHOW_PEER | UDIAG_SHOW_NAME;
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
      std::optional<std::uint32_t> peer;
      bool named = false;
      for (auto* attribute = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(socket) + 1);
           RTA_OK(attribute, attributes); attribute = RTA_NEXT(attribute, attributes)) {
        if (attribute->rta_type == UNIX_DIAG_NAME && RTA_PAYLOAD(attribute) > 0) named = true;
        if (attribute->rta_type != UNIX_DIAG_PEER) continue;
        std::uint32_t value = 0;
        std::memcpy(&value, RTA_DATA(attribute), sizeof value);
        peer = value;
      }
      if (peer) pair(std::uint64_t{socket->udiag_ino}, std::uint64_t{*peer}, named);
    }
  }
  ::close(fd);
  return ok;
}

std::optional<std::int32_t> parsePid(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The pid of `pid` in its own pid namespace: the last of "NSpid:" in its status; `pid` itself on a
// kernel without the line.
std::int32_t ownPidOf(std::int32_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("NSpid:")) continue;
    std::istringstream fields(line.substr(6));
    std::int32_t inner = pid;
    for (std::int32_t value; fields >> value;) inner = value;
    return inner;
  }
  return pid;
}

}  // namespace

std::optional<std::vector<RelayPeer>> relayPeers(std::int32_t relay) {
  if (relay <= 0) return std::nullopt;
  const std::unordered_set<std::uint64_t> relays = socketsOf(relay);
  if (relays.empty()) return std::nullopt;
  // The client ends of the connections the relay accepted.
  std::unordered_set<std::uint64_t> clients;
  const bool answered = forEachUnixPeer([&](std::uint64_t inode, std::uint64_t peer, bool named) {
    if (named && relays.contains(inode)) clients.insert(peer);
  });
  if (!answered) return std::nullopt;
  std::vector<RelayPeer> peers;
  if (clients.empty()) return peers;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  while (const dirent* entry = ::readdir(proc)) {
    const std::optional<std::int32_t> pid = parsePid(entry->d_name);
    if (!pid || *pid <= 1 || *pid == relay) continue;
    int connections = 0;
    for (const std::uint64_t inode : socketsOf(*pid)) connections += clients.contains(inode) ? 1 : 0;
    if (connections == 0) continue;
    const std::optional<ProcStat> stat = readProcStat(*pid);
    if (!stat || stat->ended()) continue;
    RelayPeer peer;
    peer.pid = *pid;
    peer.ownPid = ownPidOf(*pid);
    peer.connections = connections;
    peer.command = stat->command;
    char exe[4096];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(*pid) + "/exe").c_str(), exe, sizeof exe - 1);
    if (n > 0) {
      const std::string_view path(exe, static_cast<std::size_t>(n));
      peer.executable = std::string(path.substr(path.rfind('/') + 1));
    }
    peers.push_back(std::move(peer));
  }
  ::closedir(proc);
  return peers;
}

}  // namespace zavro::livetap::linuxdesktop
