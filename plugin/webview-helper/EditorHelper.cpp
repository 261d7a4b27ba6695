// zavro-editor-helper: shows the plug-in's editor page inside the host's window, out of the host's
// process. The plug-in starts it (see plugin/framework/linux/EditorHelper.h) because GTK 3 and
// WebKitGTK must never be loaded into a host that runs a toolkit of its own.
//
//   zavro-editor-helper --fd N --window XID --width W --height H [--no-sandbox]
//
// fd N is the helper's end of a socketpair; both sides write one compact JSON object per line
// (the whole protocol is in plugin/framework/linux/HelperProtocol.h). XID is the plug-in's child
// window that the GtkPlug embeds into; 0 starts the helper unembedded (a pre-started helper that
// loads its page and waits for an "embed" line). The helper stays generic: it forwards the page's
// posts as text and evaluates whatever script it is given.
//
// It quits on a "quit" line, at the end of its socket (the plug-in or the host went away), and when
// its window is destroyed with the host's. Nothing is written to the user's home: the web context
// is ephemeral, and what the toolkits keep on disk anyway (caches, settings, the sandbox's run-time
// files) goes into a private folder under /tmp that the helper removes when it quits.
//
// Developer probe: when ZAVRO_EDITOR_PROBE names a Unix socket, the helper connects to it and
// answers {"id":N,"js":SCRIPT} with {"id":N,"value":TEXT|null}, and reports {"event":"loaded"},
// {"event":"painted"}, {"event":"page","text":...} and {"event":"eval","js":...} (each script the
// plug-in sent, as it arrived). Our headless host reads the page this way.

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <errno.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Defined before any page script runs: the page's send function posts its message as JSON text,
// and the page reports its first painted frame once loaded.
constexpr char kUserScript[] = R"JS((function () {
  window.IPlugSendMsg = function (m) {
    window.webkit.messageHandlers.zavro.postMessage(typeof m === "string" ? m : JSON.stringify(m));
  };
  window.addEventListener("load", function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      window.webkit.messageHandlers.zavroPainted.postMessage("painted");
    }); });
  });
})();)JS";

struct Helper {
  int fd = -1;
  std::string in;
  GtkWidget* plug = nullptr;
  WebKitWebView* view = nullptr;
  std::string loadedPath;
  bool loaded = false;
  bool scroll = true;
  int width = 640, height = 420;
  bool embedded = false;  // a pre-started helper reports its page only once it is shown
  int probeFd = -1;
  std::string probeIn;
};

Helper g;
std::string privateDir;  // removed at exit

// The toolkits' files go to a private folder, not the user's home. A desktop session's own bus and
// run-time folder are kept; without a bus, none is launched (that would write into the home).
void UsePrivateFolders() {
  char base[] = "/tmp/zavro-editor-XXXXXX";
  if (!mkdtemp(base)) return;
  privateDir = base;
  for (const char* sub : {"/cache", "/config", "/data", "/run"}) mkdir((privateDir + sub).c_str(), 0700);
  setenv("XDG_CACHE_HOME", (privateDir + "/cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (privateDir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (privateDir + "/data").c_str(), 1);
  if (!getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", (privateDir + "/run").c_str(), 1);
  if (!getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
}

void RemovePrivateFolders() {
  if (privateDir.empty()) return;
  nftw(privateDir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

void ConnectProbe();

// Asks the page for its next painted frame (after a pre-started helper is shown).
constexpr char kPaintProbe[] = R"JS(requestAnimationFrame(function () { requestAnimationFrame(function () {
  window.webkit.messageHandlers.zavroPainted.postMessage("painted"); }); });)JS";

void WriteAll(int fd, const std::string& text) {
  size_t off = 0;
  while (fd >= 0 && off < text.size()) {
    const ssize_t n = send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

void Send(const Json& line) { WriteAll(g.fd, line.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n"); }

void Probe(const Json& line) {
  if (g.probeFd >= 0) WriteAll(g.probeFd, line.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n");
}

void Quit() {
  static bool quitting = false;
  if (quitting) return;
  quitting = true;
  gtk_main_quit();
}

// The host destroys its window (and so ours) whenever it likes; GDK's own handler would end the
// process on the first BadWindow. Every X error here concerns a window that is going away.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Window PlugXid() {
  GdkWindow* w = g.plug ? gtk_widget_get_window(g.plug) : nullptr;
  return w ? GDK_WINDOW_XID(w) : 0;
}

void ApplySize() {
  gtk_widget_set_size_request(GTK_WIDGET(g.view), g.width, g.height);
  // An embedded plug ignores gtk_window_resize: resize its X window directly.
  if (Window xid = PlugXid()) XResizeWindow(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), xid, g.width, g.height);
}

void ApplyScroll() {
  if (!g.loaded) return;
  const char* js = g.scroll ? "document.documentElement.style.overflow='';"
                            : "document.documentElement.style.overflow='hidden';";
  webkit_web_view_evaluate_javascript(g.view, js, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void OnProbeResult(GObject* source, GAsyncResult* result, gpointer data) {
  const int64_t id = GPOINTER_TO_SIZE(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  Json reply = {{"id", id}, {"value", nullptr}};
  if (value) {
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
      char* text = jsc_value_to_string(value);
      reply["value"] = text ? text : "";
      g_free(text);
    }
    g_object_unref(value);
  } else if (error) {
    reply["error"] = error->message;
    g_error_free(error);
  }
  Probe(reply);
}

void HandleLine(const std::string& text) {
  const Json line = Json::parse(text, nullptr, false);
  if (!line.is_object() || !line.contains("t") || !line["t"].is_string()) return;
  const std::string t = line["t"].get<std::string>();
  auto str = [&](const char* key) {
    return line.contains(key) && line[key].is_string() ? line[key].get<std::string>() : std::string();
  };
  auto num = [&](const char* key, int fallback) {
    return line.contains(key) && line[key].is_number_integer() ? line[key].get<int>() : fallback;
  };
  if (t == "quit") {
    Quit();
  } else if (t == "eval") {
    const std::string js = str("js");
    Probe({{"event", "eval"}, {"js", js}});
    if (g.loaded) webkit_web_view_evaluate_javascript(g.view, js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                                      nullptr, nullptr, nullptr, nullptr);
  } else if (t == "load") {
    const std::string path = str("path");
    if (path.empty() || path[0] != '/') return;
    if (path == g.loadedPath && g.loaded) {
      Send({{"t", "loaded"}});  // a pre-started helper has the page already
      return;
    }
    g.loadedPath = path;
    g.loaded = false;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri) webkit_web_view_load_uri(g.view, uri);
    g_free(uri);
  } else if (t == "scroll") {
    g.scroll = line.contains("on") && line["on"].is_boolean() && line["on"].get<bool>();
    ApplyScroll();
  } else if (t == "size") {
    g.width = num("w", g.width);
    g.height = num("h", g.height);
    ApplySize();
  } else if (t == "embed") {
    // A pre-started helper moves its whole plug into the editor's window (moving only the web view
    // between windows would not repaint).
    const Window parent = static_cast<Window>(line.contains("window") && line["window"].is_number_unsigned()
                                                  ? line["window"].get<uint64_t>() : 0);
    g.width = num("w", g.width);
    g.height = num("h", g.height);
    if (parent == 0) return;
    // Into the window first, then shown: mapped before, it would flash up on the desktop.
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XReparentWindow(dpy, PlugXid(), parent, 0, 0);
    gtk_widget_show_all(g.plug);
    ApplySize();
    XMapWindow(dpy, PlugXid());
    XFlush(dpy);
    g.embedded = true;
    ConnectProbe();
    Send({{"t", "ready"}, {"xid", static_cast<uint64_t>(PlugXid())}});
    if (g.loaded) {
      Send({{"t", "loaded"}});
      Probe({{"event", "loaded"}});
      webkit_web_view_evaluate_javascript(g.view, kPaintProbe, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

// Splits `buffer` into lines; each complete one goes to `handle`.
template <typename Handle>
bool ReadLines(int fd, std::string& buffer, Handle handle) {
  char chunk[65536];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<size_t>(n));
  size_t start = 0;
  for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) handle(buffer.substr(start, nl - start));
  buffer.erase(0, start);
  return true;
}

gboolean OnSocket(gint fd, GIOCondition condition, gpointer) {
  if ((condition & G_IO_IN) && ReadLines(fd, g.in, HandleLine)) return G_SOURCE_CONTINUE;
  if (!(condition & G_IO_IN) && !(condition & (G_IO_HUP | G_IO_ERR))) return G_SOURCE_CONTINUE;
  Quit();  // end of file: the plug-in closed the editor or its process is gone
  return G_SOURCE_REMOVE;
}

gboolean OnProbe(gint fd, GIOCondition, gpointer) {
  const bool open = ReadLines(fd, g.probeIn, [](const std::string& text) {
    const Json req = Json::parse(text, nullptr, false);
    if (!req.is_object() || !req.contains("js") || !req["js"].is_string()) return;
    const int64_t id = req.contains("id") && req["id"].is_number_integer() ? req["id"].get<int64_t>() : 0;
    const std::string js = req["js"].get<std::string>();
    webkit_web_view_evaluate_javascript(g.view, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        OnProbeResult, GSIZE_TO_POINTER(id));
  });
  if (open) return G_SOURCE_CONTINUE;
  close(g.probeFd);
  g.probeFd = -1;
  return G_SOURCE_REMOVE;
}

void OnPageMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  if (!text) return;
  if (!g.embedded) {  // nobody to tell yet; the plug-in sends its state when the page is shown
    g_free(text);
    return;
  }
  Send({{"t", "page"}, {"text", text}});
  Probe({{"event", "page"}, {"text", text}});
  g_free(text);
}

void OnPainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  if (!g.embedded) return;
  Send({{"t", "painted"}});
  Probe({{"event", "painted"}});
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g.loaded = true;
  ApplyScroll();
  if (!g.embedded) return;  // told when shown
  Send({{"t", "loaded"}});
  Probe({{"event", "loaded"}});
}

// The web process died: the plug-in shows its notice once the helper is gone.
void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  Send({{"t", "crashed"}});
  Quit();
}

// A click gives the page the keyboard: the host's window knows nothing of our plug.
gboolean OnButtonPress(GtkWidget*, GdkEventButton*, gpointer) {
  if (Window xid = PlugXid()) {
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XSetInputFocus(dpy, xid, RevertToParent, CurrentTime);
  }
  gtk_widget_grab_focus(GTK_WIDGET(g.view));
  return FALSE;
}

void ConnectProbe() {
  if (g.probeFd >= 0) return;
  const char* path = getenv("ZAVRO_EDITOR_PROBE");
  if (!path || !*path || strlen(path) >= sizeof(sockaddr_un::sun_path)) return;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  g.probeFd = fd;
  g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnProbe, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  long long window = -1;
  bool sandbox = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--no-sandbox") sandbox = false;
    else if (a == "--fd" && v) g.fd = std::atoi(v), ++i;
    else if (a == "--window" && v) window = std::atoll(v), ++i;
    else if (a == "--width" && v) g.width = std::atoi(v), ++i;
    else if (a == "--height" && v) g.height = std::atoi(v), ++i;
  }
  if (g.fd < 0 || window < 0) {
    std::fprintf(stderr, "usage: zavro-editor-helper --fd N --window XID [--width W --height H] [--no-sandbox]\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  UsePrivateFolders();
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) return 3;
  XSetErrorHandler(IgnoreXError);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  // The page is our own local file; the sandbox is only a second wall, and it cannot start in
  // some sessions (a D-Bus address without its socket), where the plug-in retries without it.
  webkit_web_context_set_sandbox_enabled(context, sandbox);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::zavro", G_CALLBACK(OnPageMessage), nullptr);
  g_signal_connect(content, "script-message-received::zavroPainted", G_CALLBACK(OnPainted), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "zavro");
  webkit_user_content_manager_register_script_message_handler(content, "zavroPainted");
  WebKitUserScript* script = webkit_user_script_new(kUserScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  g.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                        nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(g.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(g.view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(g.view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
  g_signal_connect(g.view, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);

  g.plug = gtk_plug_new(static_cast<Window>(window));
  g_signal_connect(g.plug, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { Quit(); }), nullptr);
  gtk_container_add(GTK_CONTAINER(g.plug), GTK_WIDGET(g.view));
  if (window != 0) {
    g.embedded = true;
    gtk_widget_show_all(g.plug);
    ApplySize();
    Send({{"t", "ready"}, {"xid", static_cast<uint64_t>(PlugXid())}});
  } else {
    gtk_widget_realize(g.plug);  // unembedded and unmapped until "embed"
    gtk_widget_set_size_request(GTK_WIDGET(g.view), g.width, g.height);
    gtk_widget_realize(GTK_WIDGET(g.view));
  }

  g_unix_fd_add(g.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnSocket, nullptr);
  if (g.embedded) ConnectProbe();
  gtk_main();
  // Leave at once: tearing WebKit down is slow and there is nothing to save. Its web processes
  // end when their connection to this process closes.
  RemovePrivateFolders();
  _exit(0);
}
