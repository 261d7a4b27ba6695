#include "plugin/webview-helper/EditorHelper.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <errno.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavro::helper {
namespace {

using namespace framework::linux_editor;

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

// Asks the page for its next painted frame (after a pre-started helper is shown).
constexpr char kNextPaint[] = R"JS(requestAnimationFrame(function () { requestAnimationFrame(function () {
  window.webkit.messageHandlers.zavroPainted.postMessage("painted"); }); });)JS";

struct Helper {
  int fd = -1;
  LineBuffer in;
  GtkWidget* plug = nullptr;
  WebKitWebView* view = nullptr;
  std::string loadedPath;
  bool loaded = false;
  bool scroll = true;
  int width = 640, height = 420;
  bool embedded = false;  // a pre-started helper reports its page only once it is shown
  PageWatcher* watcher = nullptr;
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

void Send(const std::string& line) {
  size_t off = 0;
  while (g.fd >= 0 && off < line.size()) {
    const ssize_t n = send(g.fd, line.data() + off, line.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
  if (g.watcher) g.watcher->Sent(line);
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

void Evaluate(const char* script, gssize length = -1) {
  webkit_web_view_evaluate_javascript(g.view, script, length, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ApplySize() {
  gtk_widget_set_size_request(GTK_WIDGET(g.view), g.width, g.height);
  // An embedded plug ignores gtk_window_resize: resize its X window directly.
  if (Window xid = PlugXid()) XResizeWindow(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), xid, g.width, g.height);
}

void ApplyScroll() {
  if (!g.loaded) return;
  Evaluate(g.scroll ? "document.documentElement.style.overflow='';"
                    : "document.documentElement.style.overflow='hidden';");
}

void Shown() {
  g.embedded = true;
  if (g.watcher) g.watcher->Shown(g.view);
}

void Load(const std::string& path) {
  if (path == g.loadedPath && g.loaded) {
    Send(LoadedLine());  // a pre-started helper has the page already
    return;
  }
  g.loadedPath = path;
  g.loaded = false;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri) webkit_web_view_load_uri(g.view, uri);
  g_free(uri);
}

// A pre-started helper moves its whole plug into the editor's window (moving only the web view
// between windows would not repaint).
void Embed(const HelperCommand& c) {
  g.width = c.width;
  g.height = c.height;
  // Into the window first, then shown: mapped before, it would flash up on the desktop.
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XReparentWindow(dpy, PlugXid(), static_cast<Window>(c.window), 0, 0);
  gtk_widget_show_all(g.plug);
  ApplySize();
  XMapWindow(dpy, PlugXid());
  XFlush(dpy);
  Shown();
  Send(ReadyLine(PlugXid()));
  if (g.loaded) {
    Send(LoadedLine());
    Evaluate(kNextPaint);
  }
}

void HandleLine(const std::string& text) {
  using K = HelperCommand::Kind;
  const HelperCommand c = DecodeHelperCommand(text);
  if (g.watcher && c.kind != K::Unknown) g.watcher->Received(c);
  switch (c.kind) {
    case K::Quit:
      Quit();
      break;
    case K::Eval:
      if (g.loaded) Evaluate(c.text.c_str(), static_cast<gssize>(c.text.size()));
      break;
    case K::Load:
      Load(c.text);
      break;
    case K::Scroll:
      g.scroll = c.on;
      ApplyScroll();
      break;
    case K::Size:
      g.width = c.width;
      g.height = c.height;
      ApplySize();
      break;
    case K::Embed:
      Embed(c);
      break;
    case K::Unknown:
      break;
  }
}

gboolean OnSocket(gint fd, GIOCondition condition, gpointer) {
  if (condition & G_IO_IN) {
    char chunk[65536];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
    if (n > 0) {
      for (const std::string& line : g.in.Append(std::string_view(chunk, static_cast<size_t>(n)))) HandleLine(line);
      return G_SOURCE_CONTINUE;
    }
  } else if (!(condition & (G_IO_HUP | G_IO_ERR))) {
    return G_SOURCE_CONTINUE;
  }
  Quit();  // end of file: the plug-in closed the editor or its process is gone
  return G_SOURCE_REMOVE;
}

void OnPageMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  if (!text) return;
  // Before it is shown nobody is there to tell; the plug-in sends its state when the page is shown.
  if (g.embedded) Send(PageLine(text));
  g_free(text);
}

void OnPainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  if (g.embedded) Send(PaintedLine());
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g.loaded = true;
  ApplyScroll();
  if (g.embedded) Send(LoadedLine());  // otherwise told when shown
}

// The web process died: the plug-in shows its notice once the helper is gone.
void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  Send(CrashedLine());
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

WebKitWebView* MakeView(bool sandbox) {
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

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);
  return view;
}

}  // namespace

int RunEditorHelper(int argc, char** argv, PageWatcher* watcher) {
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
  g.watcher = watcher;
  std::signal(SIGPIPE, SIG_IGN);
  UsePrivateFolders();
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) return 3;
  XSetErrorHandler(IgnoreXError);

  g.view = MakeView(sandbox);
  g.plug = gtk_plug_new(static_cast<Window>(window));
  g_signal_connect(g.plug, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { Quit(); }), nullptr);
  gtk_container_add(GTK_CONTAINER(g.plug), GTK_WIDGET(g.view));
  if (window != 0) {
    gtk_widget_show_all(g.plug);
    ApplySize();
    Shown();
    Send(ReadyLine(PlugXid()));
  } else {
    gtk_widget_realize(g.plug);  // unembedded and unmapped until "embed"
    gtk_widget_set_size_request(GTK_WIDGET(g.view), g.width, g.height);
    gtk_widget_realize(GTK_WIDGET(g.view));
  }

  g_unix_fd_add(g.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnSocket, nullptr);
  gtk_main();
  // Leave at once: tearing WebKit down is slow and there is nothing to save. Its web processes
  // end when their connection to this process closes.
  RemovePrivateFolders();
  _exit(0);
}

}  // namespace zavro::helper
