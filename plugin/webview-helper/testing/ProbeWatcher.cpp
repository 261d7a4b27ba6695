#include "plugin/webview-helper/testing/ProbeWatcher.h"

#include <glib-unix.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "plugin/webview-helper/testing/ProbeProtocol.h"

namespace zavro::helper {
namespace {

using framework::linux_editor::DecodeHelperEvent;
using framework::linux_editor::HelperCommand;
using framework::linux_editor::HelperEvent;

// One script under evaluation: where its result goes.
struct Pending {
  ProbeWatcher* watcher;
  int64_t id;
};

}  // namespace

void ProbeWatcher::Shown(WebKitWebView* view) {
  view_ = view;
  if (fd_ >= 0) return;
  const char* path = std::getenv(kProbeVariable);
  if (!path || !*path || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  fd_ = fd;
  g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable, this);
}

void ProbeWatcher::Received(const HelperCommand& command) {
  if (command.kind == HelperCommand::Kind::Eval) Write(ProbeEventLine("eval", "js", command.text));
}

void ProbeWatcher::Sent(std::string_view line) {
  const HelperEvent e = DecodeHelperEvent(line.substr(0, line.find('\n')));
  if (e.kind == HelperEvent::Kind::Loaded) Write(ProbeEventLine("loaded"));
  if (e.kind == HelperEvent::Kind::Painted) Write(ProbeEventLine("painted"));
  if (e.kind == HelperEvent::Kind::Page) Write(ProbeEventLine("page", "text", e.text));
}

void ProbeWatcher::Write(const std::string& line) {
  size_t off = 0;
  while (fd_ >= 0 && off < line.size()) {
    const ssize_t n = send(fd_, line.data() + off, line.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

gboolean ProbeWatcher::OnReadable(gint fd, GIOCondition, gpointer self) {
  auto* w = static_cast<ProbeWatcher*>(self);
  char chunk[65536];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
  if (n <= 0) {
    close(w->fd_);
    w->fd_ = -1;
    return G_SOURCE_REMOVE;
  }
  for (const std::string& text : w->in_.Append(std::string_view(chunk, static_cast<size_t>(n)))) {
    const ProbeRequest r = DecodeProbeRequest(text);
    if (!r.valid || !w->view_) continue;
    webkit_web_view_evaluate_javascript(w->view_, r.script.c_str(), static_cast<gssize>(r.script.size()), nullptr,
                                        nullptr, nullptr, OnResult, new Pending{w, r.id});
  }
  return G_SOURCE_CONTINUE;
}

void ProbeWatcher::OnResult(GObject* source, GAsyncResult* result, gpointer data) {
  const Pending pending = *static_cast<Pending*>(data);
  delete static_cast<Pending*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::optional<std::string> text;
  std::string why;
  if (value) {
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
      char* s = jsc_value_to_string(value);
      text = s ? s : "";
      g_free(s);
    }
    g_object_unref(value);
  } else if (error) {
    why = error->message;
    g_error_free(error);
  }
  pending.watcher->Write(ProbeResultLine(pending.id, text, why));
}

}  // namespace zavro::helper
