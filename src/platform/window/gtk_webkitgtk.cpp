// The GTK 3 + WebKitGTK 4.1 backend of the window shell's engine.

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/context_menu.hpp"
#include "platform/window/downloads.hpp"
#include "platform/window/engine.hpp"
#include "platform/window/file_drop.hpp"
#include "platform/window/gtk_desktop.hpp"

namespace mv::window {
namespace {

// C callbacks must not let an exception unwind into GLib; one that gets here is a fatal fault.
template <class F>
void guarded(const char* where, F&& f) noexcept {
  // Runs `f` at once. Any exception is printed with `where` and ends the process, so a C callback
  // never unwinds into GLib.
  try {
    f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[window] fatal error in %s: %s\n", where, e.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "[window] fatal error in %s\n", where);
    std::abort();
  }
}

// The user's downloads folder (XDG), or "Downloads" in the home folder when none is set; created
// when missing.
std::string downloads_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gchar* folder = configured ? g_strdup(configured) : g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  // Mode 0700 applies only to folders created here; an existing folder keeps its mode.
  g_mkdir_with_parents(folder, 0700);
  std::string out = folder;
  g_free(folder);
  return out;
}

// Key under which a download's created file path is stored on the download object, for
// on_download_failed to find.
constexpr const char* kReservedPathKey = "mv-reserved-path";

// A download gets a new file of its own in the downloads folder, named after the page's
// suggestion; nothing there is ever replaced.
gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  // Creates a fresh file named after the sanitized suggestion and points the download at it. If
  // the file cannot be made, the download is cancelled and nothing is written.
  guarded("a download", [&] {
    auto path = create_download_file(downloads_folder(), safe_download_name(suggested ? suggested : ""));
    if (!path) {
      std::fprintf(stderr, "[window] download refused: %s\n", path.error().c_str());
      webkit_download_cancel(download);
      return;
    }
    // The stored copy is freed with g_free when the download object goes away.
    g_object_set_data_full(G_OBJECT(download), kReservedPathKey, g_strdup(path->c_str()), g_free);
    gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
    // The file is the one just created for this download, so writing over it is safe.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
  });
  // TRUE tells WebKit the destination was decided here, including when the download was cancelled.
  return TRUE;
}

// A failed download leaves no empty file behind.
void on_download_failed(WebKitDownload* download, GError*, gpointer) {
  const auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedPathKey));
  GStatBuf st;
  // Removes only a regular file that is still empty. lstat keeps a symlink at that path from
  // counting as the file, and a partly written file is kept.
  if (path && g_lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) g_remove(path);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Connected per download, so every download gets its own file and cleanup.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

// The context-menu actions by the engine's own numbers.
#define MV_SAME_ACTION(ours, theirs) static_assert(static_cast<int>(MenuAction::ours) == WEBKIT_CONTEXT_MENU_ACTION_##theirs)
// Each assertion checks that a MenuAction value equals WebKit's number for the same action, so the
// plain cast in on_context_menu is correct. A mismatch stops compilation.
MV_SAME_ACTION(none, NO_ACTION);
MV_SAME_ACTION(go_back, GO_BACK);
MV_SAME_ACTION(go_forward, GO_FORWARD);
MV_SAME_ACTION(stop, STOP);
MV_SAME_ACTION(reload, RELOAD);
MV_SAME_ACTION(copy, COPY);
MV_SAME_ACTION(cut, CUT);
MV_SAME_ACTION(paste, PASTE);
MV_SAME_ACTION(delete_selection, DELETE);
MV_SAME_ACTION(select_all, SELECT_ALL);
MV_SAME_ACTION(input_methods, INPUT_METHODS);
MV_SAME_ACTION(unicode, UNICODE);
MV_SAME_ACTION(spelling_guess, SPELLING_GUESS);
MV_SAME_ACTION(no_guesses_found, NO_GUESSES_FOUND);
MV_SAME_ACTION(ignore_spelling, IGNORE_SPELLING);
MV_SAME_ACTION(learn_spelling, LEARN_SPELLING);
MV_SAME_ACTION(ignore_grammar, IGNORE_GRAMMAR);
MV_SAME_ACTION(inspect_element, INSPECT_ELEMENT);
MV_SAME_ACTION(insert_emoji, INSERT_EMOJI);
MV_SAME_ACTION(paste_as_plain_text, PASTE_AS_PLAIN_TEXT);
MV_SAME_ACTION(custom, CUSTOM);
#undef MV_SAME_ACTION

// Only the editing entries of the menu stay; a menu left empty is not shown.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Items are collected before any removal, because removing entries while walking the menu's own
  // list would change that list.
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuEntry> entries;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    items.push_back(item);
    entries.push_back({static_cast<MenuAction>(webkit_context_menu_item_get_stock_action(item)),
                       webkit_context_menu_item_is_separator(item) != FALSE});
  }
  std::vector<bool> kept;
  // `kept` is read in step with `items`, one flag per menu item in menu order.
  guarded("the context menu", [&] { kept = kept_menu_entries(entries); });
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!kept[i]) webkit_context_menu_remove(menu, items[i]);
  // Returning TRUE suppresses the menu, which happens only when every entry was removed.
  return webkit_context_menu_get_n_items(menu) == 0;
}

// The first local file of a dropped URI list: a file: URI of this machine.
std::optional<std::string> first_local_file(GtkSelectionData* data) {
  gchar** uris = gtk_selection_data_get_uris(data);
  std::optional<std::string> path;
  for (gchar** uri = uris; uri && *uri && !path; ++uri) {
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(*uri, &host, nullptr);
    if (file && (!host || g_strcmp0(host, "localhost") == 0)) path = file;
    g_free(file);
    g_free(host);
  }
  g_strfreev(uris);
  return path;
}

bool offers_uri_list(GdkDragContext* context) {
  // Checks the source's offered targets without requesting any data.
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* l = gdk_drag_context_list_targets(context); l; l = l->next)
    if (GDK_POINTER_TO_ATOM(l->data) == uri_list) return true;
  return false;
}

class GtkReplySink final : public ReplySink {
 public:
  // Takes references on the reply and the JS context so a handler can answer after the signal has
  // returned. The destructor drops them.
  GtkReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~GtkReplySink() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  // The JSON text reaches the page as a JS string, not as a parsed value.
  void send(std::string json_text) override {
    GBytes* bytes = g_bytes_new(json_text.data(), json_text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    g_bytes_unref(bytes);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

class GtkEngine;

struct MessageBinding {
  // Its address is the signal data for one handler name, so it must stay put while the content
  // manager exists.
  GtkEngine* engine;
  MessageHandler handler;
};

class GtkEngine final : public Engine {
 public:
  ~GtkEngine() override {
    // Releases the references this engine took, including a drag context still held by an
    // unfinished drop.
    if (drop_.context) g_object_unref(drop_.context);
    if (ucm_) g_object_unref(ucm_);
    if (context_) g_object_unref(context_);
  }

  Result<void> init(const std::string& app_identifier) override {
    // Recorded for on_main_thread, so init must run on the thread that later calls run.
    main_thread_ = std::this_thread::get_id();
    if (!gtk_init_check(nullptr, nullptr)) {
      const char* display = gdk_get_display_arg_name();
      return make_error(std::string("failed to initialize GTK: cannot open display ") + (display ? display : "(default)"));
    }
    // Site data and cache live in per-application folders, such as the user data folder joined
    // with `app_identifier`.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), app_identifier.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), app_identifier.c_str(), nullptr);
    auto* data = webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir,
                                                 nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    // The web context holds its own reference to the data manager, so the local one is dropped.
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), nullptr);
    ucm_ = webkit_user_content_manager_new();
    // Reads window_ at call time; it stays null until create_window, so earlier dialogs have no
    // parent.
    desktop_ = make_gtk_desktop([this] { return GTK_WINDOW(window_); });
    return {};
  }

  void serve_scheme(std::string scheme, SchemeHandler handler) override {
    // One handler is kept, so a later call replaces it for every scheme served through this
    // engine.
    scheme_handler_ = std::move(handler);
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &GtkEngine::on_scheme_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context_);
    // Marking the scheme secure and CORS-enabled lets its pages use secure-context features and
    // fetch across that origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }

  void add_page_script(std::string source, ScriptTime when) override {
    // Injected into the top frame only, at the start or the end of document loading.
    auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          when == ScriptTime::document_start ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                             : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                                          nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm_, script);
    webkit_user_script_unref(script);
  }

  void on_message(std::string handler_name, MessageHandler handler) override {
    // Appending to a std::list keeps earlier bindings at their addresses.
    auto& binding = bindings_.emplace_back(MessageBinding{this, std::move(handler)});
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm_, handler_name.c_str(), nullptr);
    std::string signal = "script-message-with-reply-received::" + handler_name;
    // The detailed signal name limits this connection to messages sent to `handler_name`.
    g_signal_connect(ucm_, signal.c_str(), G_CALLBACK(&GtkEngine::on_script_message), &binding);
  }

  void set_navigation_filter(NavigationFilter filter) override { navigation_filter_ = std::move(filter); }

  Result<void> create_window(const WindowConfig& config, const Icon& icon) override {
    label_ = config.label;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, config.title.c_str());
    // Sizes are rounded, so 800.6 becomes 801.
    gtk_window_set_default_size(w, static_cast<int>(std::lround(config.inner_size.width)),
                                static_cast<int>(std::lround(config.inner_size.height)));
    gtk_window_set_position(w, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_resizable(w, config.resizable);
    gtk_window_set_decorated(w, config.decorations);
    gtk_window_set_deletable(w, config.closable);
    gtk_window_set_skip_taskbar_hint(w, config.skip_taskbar);
    gtk_window_set_keep_above(w, config.always_on_top);
    gtk_window_set_keep_below(w, config.always_on_bottom);
    gtk_window_set_focus_on_map(w, config.focus);
    gtk_window_set_accept_focus(w, config.focusable);
    if (config.visible_on_all_workspaces) gtk_window_stick(w);
    if (config.maximized) gtk_window_maximize(w);
    if (config.fullscreen) gtk_window_fullscreen(w);
    if (icon.rgba && icon.size() > 0) {
      // Refers to the icon's bytes in read-only data; nothing is copied.
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                   static_cast<int>(icon.height), static_cast<int>(icon.width * 4),
                                                   nullptr, nullptr);
      gtk_window_set_icon(w, pixbuf);
      g_object_unref(pixbuf);
    }
    // Destroying the window stops gtk_main, which ends run and the process.
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    auto* settings = webkit_settings_new();
#ifdef NDEBUG
    constexpr bool kDebugBuild = false;
#else
    constexpr bool kDebugBuild = true;
#endif
    webkit_settings_set_enable_javascript(settings, config.javascript_enabled);
    // Developer tools follow the configuration and otherwise default to on in debug builds only.
    webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(kDebugBuild));
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm_,
                                         "settings", settings, nullptr));
    g_object_unref(settings);
    // Every navigation and new-window request goes through on_decide_policy and the navigation
    // filter.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkEngine::on_decide_policy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    // Ahead of the web view's own handlers, which give the page no files for a dropped URI list.
    g_signal_connect(view_, "drag-drop", G_CALLBACK(&GtkEngine::on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(&GtkEngine::on_drag_data_received), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    if (config.visible) gtk_widget_show_all(window_);
    if (config.focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
  }

  void load(std::string url) override { webkit_web_view_load_uri(view_, url.c_str()); }

  void evaluate(std::string script) override {
    // Does nothing before the view exists. The script's result and errors are not collected.
    if (!view_) return;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  Desktop& desktop() override { return *desktop_; }

  void post(std::function<void()> task) override {
    using Task = std::function<void()>;
    // Runs the task once on the main loop at default priority. The destroy notifier deletes it
    // after that run, and can be called from any thread.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          guarded("a main-thread task", [p] { (*static_cast<Task*>(p))(); });
          return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer p) { delete static_cast<Task*>(p); });
  }

  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  [[noreturn]] void run() override {
    // Returns only after the window is destroyed.
    gtk_main();
    // Detached workers may still hold process-wide state; end without running destructors.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
  }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkEngine*>(data);
    guarded("the asset scheme", [&] {
      const char* path = webkit_uri_scheme_request_get_path(request);
      auto response = self->scheme_handler_(path ? path : "");
      if (!response) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
      }
      // The body moves to the heap and is freed by the GBytes' free function, so its bytes are not
      // copied.
      auto* body = new std::vector<std::uint8_t>(std::move(response->body));
      GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                 [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      auto* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
      webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
      // Every found asset is answered with 200; a missing one becomes a not-found error above.
      webkit_uri_scheme_response_set_status(answer, 200, "OK");
      webkit_uri_scheme_request_finish_with_response(request, answer);
      g_object_unref(answer);
      g_object_unref(stream);
      g_bytes_unref(bytes);
    });
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* binding = static_cast<MessageBinding*>(data);
    GtkEngine* self = binding->engine;
    guarded("a page message", [&] {
      PageMessage message;
      message.is_text = jsc_value_is_string(value);
      // A value that is not a string leaves the text empty with is_text false.
      if (message.is_text) {
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // The length comes from the bytes, so text containing NUL characters is kept whole.
        message.text.assign(text ? text : "", size);
        g_bytes_unref(bytes);
      }
      const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
      message.page_uri = uri ? uri : "";
      message.window_label = self->label_;
      binding->handler(std::move(message), std::make_unique<GtkReplySink>(reply, jsc_value_get_context(value)));
    });
    // TRUE tells WebKit the reply will come through the sink.
    return TRUE;
  }

  // Only local pages may be shown, in the main frame and in every sub-frame; no new windows. The
  // page's own blob: addresses (its downloads) are saved as files instead.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<GtkEngine*>(data);
    bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // Response decisions and other kinds are left to WebKit's default handling.
    if (!new_window && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Refuses when there is no filter or no URI. An exception from the filter ends the process
    // inside guarded.
    auto verdict = NavigationVerdict::refuse;
    guarded("the navigation filter", [&] {
      if (uri && self->navigation_filter_) verdict = self->navigation_filter_(uri, new_window);
    });
    // Show loads the page. Download in the window turns this navigation into a download. Download
    // in a new window starts a separate download of the URI and ignores the window. Refuse ignores
    // the request.
    if (verdict == NavigationVerdict::show) {
      webkit_policy_decision_use(decision);
    } else if (verdict == NavigationVerdict::download && !new_window) {
      webkit_policy_decision_download(decision);
    } else {
      // The download starts on its own; the returned reference is dropped at once.
      if (verdict == NavigationVerdict::download) g_object_unref(webkit_web_view_download_uri(view, uri));
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // A drop of a URI list is the shell's: it asks for the list, reads the first local file and
  // hands it to the page at the drop point. The web view never performs it, so it never
  // navigates to a dropped address.
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                               gpointer data) {
    auto* self = static_cast<GtkEngine*>(data);
    // Drags without a URI list are left to the web view's own handlers.
    if (!offers_uri_list(context)) return FALSE;
    // A new drop replaces an unfinished one and releases its context.
    if (self->drop_.context) g_object_unref(self->drop_.context);
    self->drop_ = {GDK_DRAG_CONTEXT(g_object_ref(context)), x, y};
    // The data arrives later in on_drag_data_received, which matches it by this context.
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                                    guint, guint time, gpointer data) {
    auto* self = static_cast<GtkEngine*>(data);
    // Data for any other drag, such as the web view's own requests, passes through untouched.
    if (context != self->drop_.context) return;
    // Keeps the web view's handler from also acting on this data.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    PendingDrop drop = self->drop_;
    // Cleared before delivery, so a guarded abort or a later drop never sees this drop as pending.
    self->drop_ = {};
    bool delivered = false;
    guarded("a dropped file", [&] { delivered = self->deliver_drop(selection, drop.x, drop.y); });
    // Reports success or failure to the source and never asks it to delete the original.
    gtk_drag_finish(context, delivered, FALSE, time);
    // Releases the reference taken in on_drag_drop.
    g_object_unref(drop.context);
  }

  bool deliver_drop(GtkSelectionData* selection, double x, double y) {
    // A negative length means the data could not be retrieved.
    if (gtk_selection_data_get_length(selection) < 0) return false;
    auto path = first_local_file(selection);
    if (!path) return false;
    // Only the application's own page receives a file.
    const char* uri = webkit_web_view_get_uri(view_);
    // Reuses the navigation filter: the file is delivered only while the current page would itself
    // be shown.
    if (!uri || !navigation_filter_ || navigation_filter_(uri, false) != NavigationVerdict::show) return false;
    auto bytes = read_dropped_file(*path);
    if (!bytes) {
      std::fprintf(stderr, "[window] dropped file not read: %s\n", bytes.error().c_str());
      return false;
    }
    gchar* name = g_path_get_basename(path->c_str());
    double zoom = webkit_web_view_get_zoom_level(view_);
    // Widget pixels become page coordinates by dividing by the zoom level, so x = 300 at zoom 1.5
    // gives 200. A zero, negative or NaN zoom counts as 1.
    if (!(zoom > 0)) zoom = 1;
    evaluate(file_drop_script(name, *bytes, x / zoom, y / zoom));
    g_free(name);
    return true;
  }

  struct PendingDrop {
    // The drag context held between the drop and its data, with the drop point in widget pixels.
    GdkDragContext* context = nullptr;
    int x = 0;
    int y = 0;
  };

  std::thread::id main_thread_;
  PendingDrop drop_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string label_;
  SchemeHandler scheme_handler_;
  NavigationFilter navigation_filter_;
  std::list<MessageBinding> bindings_;  // stable addresses for the signal data
  std::unique_ptr<Desktop> desktop_;
};

}  // namespace

std::unique_ptr<Engine> make_engine() { return std::make_unique<GtkEngine>(); }

}  // namespace mv::window
