#include "plugin/webview-helper/EditorHelper.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugin/webview-helper/Keyboard.h"
#include "plugin/webview-helper/PagePolicy.h"
#include "plugin/webview-helper/PageScript.h"
#include "plugin/webview-helper/PrivateFolder.h"

namespace zavro::helper {
namespace {

using namespace framework::linux_editor;

// The page's background and its quiet text colour (plugin/web/index.html): what the helper's
// window shows until the page has painted, so that opening never flashes white.
constexpr GdkRGBA kPageBackground = {0x13 / 255.0, 0x14 / 255.0, 0x18 / 255.0, 1};
constexpr char kLoadingCss[] =
    "window, overlay { background-color: #131418; } label.loading { color: #8d909b; font-size: %dpx; }";

struct Helper {
  int fd = -1;
  LineBuffer in;
  GtkWidget* plug = nullptr;
  GtkWidget* loading = nullptr;  // the "Loading…" label, until the page has painted
  GtkCssProvider* css = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::string loadedPath;
  std::string pageUri;  // the file URI of the page being shown; nothing else may be
  bool loaded = false;
  bool scroll = true;
  int width = 640, height = 420;
  double scale = 1;
  bool embedded = false;  // a pre-started helper reports its page only once it is shown
  Keyboard keyboard;
  PageWatcher* watcher = nullptr;
};

Helper g;
PrivateFolder privateFolder;  // removed at exit

// The toolkits' files go to a private folder, not the user's home. A desktop session's own bus and
// run-time folder are kept; without a bus, none is launched (that would write into the home).
void UsePrivateFolders() {
  if (!privateFolder.Make()) return;
  const std::string& dir = privateFolder.Path();
  for (const char* sub : {"/cache", "/config", "/data", "/run"}) mkdir((dir + sub).c_str(), 0700);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  if (!getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
  if (!getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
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

Display* Dpy() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

Window PlugXid() {
  GdkWindow* w = g.plug ? gtk_widget_get_window(g.plug) : nullptr;
  return w ? GDK_WINDOW_XID(w) : 0;
}

void Evaluate(const char* script, gssize length = -1) {
  webkit_web_view_evaluate_javascript(g.view, script, length, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The window is exactly the size the plug-in last gave. The toolkit never sizes it itself: its
// own resizes lag behind quick ones and stop at the screen's edge, so the web view asks for no size
// and the window is resized here (and by the plug-in) directly; the toolkit follows the window.
void ApplySize() {
  if (!g.embedded) {
    gtk_window_resize(GTK_WINDOW(g.plug), g.width, g.height);  // laid out at its size before it is shown
    return;
  }
  if (Window xid = PlugXid()) XResizeWindow(Dpy(), xid, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height));
}

// The page lays out at the logical size: the window's pixels divided by the scale.
void ApplyScale(double scale) {
  g.scale = scale;
  webkit_web_view_set_zoom_level(g.view, scale);
  webkit_user_content_manager_remove_all_scripts(g.content);
  WebKitUserScript* script = webkit_user_script_new(UserScript(scale).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(g.content, script);
  webkit_user_script_unref(script);
  if (g.loaded) Evaluate(PixelRatioScript(scale).c_str());
  char css[sizeof kLoadingCss + 16];
  std::snprintf(css, sizeof css, kLoadingCss, static_cast<int>(12 * scale + 0.5));
  gtk_css_provider_load_from_data(g.css, css, -1, nullptr);
}

void ApplyScroll() {
  if (!g.loaded) return;
  Evaluate(framework::ScrollScript(g.scroll));
}

void Shown() {
  g.embedded = true;
  g.keyboard.Attach(g.plug, GTK_WIDGET(g.view));
  if (g.watcher) g.watcher->Shown(g.view);
}

void Load(const std::string& path) {
  if (path == g.loadedPath && g.loaded) {
    Send(LoadedLine());  // a pre-started helper has the page already
    return;
  }
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g.loadedPath = path;
  g.pageUri = uri;
  g.loaded = false;
  webkit_web_view_load_uri(g.view, uri);
  g_free(uri);
}

// A pre-started helper moves its whole plug into the editor's window (moving only the web view
// between windows would not repaint).
void Embed(const HelperCommand& c) {
  g.width = c.width;
  g.height = c.height;
  ApplyScale(c.scale);
  // Into the window first, then shown: mapped before, it would flash up on the desktop.
  XReparentWindow(Dpy(), PlugXid(), static_cast<Window>(c.window), 0, 0);
  gtk_widget_show_all(g.plug);
  Shown();
  ApplySize();
  XMapWindow(Dpy(), PlugXid());
  XFlush(Dpy());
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
      if (c.scale != g.scale) ApplyScale(c.scale);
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

// The text of a script message, when it is a string.
std::string MessageText(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

void OnPageMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  // Before it is shown nobody is there to tell; the plug-in sends its state when the page is shown.
  if (!g.embedded || !ShowsPage(g.view, g.pageUri)) return;
  const std::string text = MessageText(result);
  if (!text.empty()) Send(PageLine(text));
}

void OnPainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  if (!g.embedded) return;
  if (g.loading) gtk_widget_hide(g.loading);
  Send(PaintedLine());
}

void OnKeyboard(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (g.embedded && value && jsc_value_is_boolean(value)) g.keyboard.PageWantsKeys(jsc_value_to_boolean(value));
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

WebKitWebView* MakeView(bool sandbox) {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  // The page is our own local file; the sandbox is only a second wall, and it cannot start in
  // some sessions (a D-Bus address without its socket), where the plug-in retries without it.
  webkit_web_context_set_sandbox_enabled(context, sandbox);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g.content = webkit_user_content_manager_new();
  const struct {
    const char* name;
    GCallback handler;
  } handlers[] = {{"zavro", G_CALLBACK(OnPageMessage)},
                  {"zavroPainted", G_CALLBACK(OnPainted)},
                  {"zavroKeyboard", G_CALLBACK(OnKeyboard)}};
  for (const auto& h : handlers) {
    g_signal_connect(g.content, ("script-message-received::" + std::string(h.name)).c_str(), h.handler, nullptr);
    webkit_user_content_manager_register_script_message_handler(g.content, h.name);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            g.content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_web_view_set_background_color(view, &kPageBackground);
  KeepToPage(view, &g.pageUri);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
  // The window gives the view its size (ApplySize).
  gtk_widget_set_size_request(GTK_WIDGET(view), 1, 1);
  return view;
}

// The helper's window: the web view with a quiet "Loading…" over it until the page has painted,
// on the page's background.
GtkWidget* MakePlug(long long window) {
  GtkWidget* plug = gtk_plug_new(static_cast<Window>(window));
  g_signal_connect(plug, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { Quit(); }), nullptr);
  g.css = gtk_css_provider_new();
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(g.css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(g.view));
  g.loading = gtk_label_new("Loading\u2026");
  gtk_style_context_add_class(gtk_widget_get_style_context(g.loading), "loading");
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), g.loading);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), g.loading, TRUE);
  gtk_container_add(GTK_CONTAINER(plug), overlay);
  return plug;
}

// Reads a number argument in the "C" form whatever the locale.
double NumberArgument(const char* text, double fallback) {
  double v = fallback;
  const auto r = std::from_chars(text, text + std::strlen(text), v);
  return r.ec == std::errc() ? v : fallback;
}

}  // namespace

int RunEditorHelper(int argc, char** argv, PageWatcher* watcher) {
  long long window = -1;
  bool sandbox = true;
  double scale = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--no-sandbox") sandbox = false;
    else if (a == "--fd" && v) g.fd = std::atoi(v), ++i;
    else if (a == "--window" && v) window = std::atoll(v), ++i;
    else if (a == "--width" && v) g.width = std::atoi(v), ++i;
    else if (a == "--height" && v) g.height = std::atoi(v), ++i;
    else if (a == "--scale" && v) scale = NumberArgument(v, 1), ++i;
  }
  if (g.fd < 0 || window < 0 || !(scale >= framework::kMinEditorScale && scale <= framework::kMaxEditorScale)) {
    std::fprintf(stderr, "usage: zavro-editor-helper --fd N --window XID [--width W --height H] [--scale S] "
                         "[--no-sandbox]\n");
    return 2;
  }
  g.watcher = watcher;
  std::signal(SIGPIPE, SIG_IGN);
  UsePrivateFolders();
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) return 3;
  XSetErrorHandler(IgnoreXError);
  // The content scale is the plug-in's to give (the host's or the desktop's) and the page's zoom
  // carries it: the toolkit's own scaling stays at 1 and its text at 96 dpi, whatever the desktop
  // publishes (WebKit would scale the page by those as well).
  gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
  g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", 96 * 1024, nullptr);

  g.view = MakeView(sandbox);
  g.plug = MakePlug(window);
  ApplyScale(scale);
  if (window != 0) {
    gtk_widget_show_all(g.plug);
    Shown();
    ApplySize();
    Send(ReadyLine(PlugXid()));
  } else {
    ApplySize();
    gtk_widget_realize(g.plug);  // unembedded and unmapped until "embed"
    gtk_widget_realize(GTK_WIDGET(g.view));
  }

  g_unix_fd_add(g.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnSocket, nullptr);
  gtk_main();
  // Leave at once: tearing WebKit down is slow and there is nothing to save. Its web processes
  // end when their connection to this process closes.
  privateFolder.Remove();
  _exit(0);
}

}  // namespace zavro::helper
