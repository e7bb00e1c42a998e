/*
 * Implements the desktop services on GTK: it opens URIs with the default handler, reveals files
 * through the session bus file manager (falling back to opening a folder), and shows message and
 * file dialogs without blocking. Each dialog keeps its callback in a heap Pending object passed as
 * signal data. The first "response" calls the callback, then the dialog is destroyed. Destroying
 * it releases the closure, whose destroy notifier deletes the Pending. The parent window is
 * fetched from the supplied function on every call, so a dialog opened before the window exists
 * gets no parent.
 */
#include "platform/window/gtk_desktop.hpp"

#include <array>

namespace mv::window {
namespace {

// Takes ownership of the GError: copies its message and frees it. A failure reported without an
// error object yields "unknown error".
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Keeps a callback alive for as long as its dialog exists.
template <class F>
struct Pending {
  F done;
  // Set by the first response, so a later response never calls `done` a second time.
  bool answered = false;
};

// Indexed by the dialog kind cast to int, so kinds 0, 1 and 2 map to info, warning and error in
// that order.
constexpr std::array kMessageTypes{GTK_MESSAGE_INFO, GTK_MESSAGE_WARNING, GTK_MESSAGE_ERROR};

class GtkDesktop final : public Desktop {
 public:
  explicit GtkDesktop(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  Result<void> open_uri(const std::string& uri) override {
    GError* error = nullptr;
    // Shows the URI with the application the desktop has registered for it, such as a browser for
    // an https: address. The GError is turned into the returned error text.
    if (!gtk_show_uri_on_window(parent_(), uri.c_str(), GDK_CURRENT_TIME, &error)) return make_error(take_error(error));
    return {};
  }

  // Asks the file manager to show the items; without one, opens the folder of the first item.
  Result<void> reveal(const std::vector<std::string>& paths) override {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus) {
      GVariantBuilder uris;
      g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
      for (const auto& p : paths) {
        gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
        if (uri) g_variant_builder_add(&uris, "s", uri);
        g_free(uri);
      }
      // Calls ShowItems with the URIs collected above and waits up to 5000 ms. A path that cannot
      // be turned into a file URI is left out of the list rather than failing the call.
      GVariant* result = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      // The bus reference is released before the result is checked. A missing reply just means the
      // fallback below is used.
      g_object_unref(bus);
      if (result) {
        g_variant_unref(result);
        return {};
      }
    } else {
      // No session bus is not an error here; the folder fallback below is taken instead.
      g_clear_error(&error);
    }
    gchar* dir = g_path_get_dirname(paths.front().c_str());
    gchar* uri = g_filename_to_uri(dir, nullptr, nullptr);
    g_free(dir);
    if (!uri) return make_error("cannot reveal " + paths.front());
    auto opened = open_uri(uri);
    g_free(uri);
    return opened;
  }

  void show_message(MessageDialog dialog, std::function<void(bool)> done) override {
    GtkWidget* widget = gtk_message_dialog_new(parent_(), GTK_DIALOG_DESTROY_WITH_PARENT, kMessageTypes[static_cast<int>(dialog.kind)],
                                               GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    // At most two buttons are used. The second rejects and the first accepts, so {"Delete",
    // "Cancel"} reports true for Delete and false for Cancel. With no buttons, a single "OK"
    // accepts.
    if (dialog.buttons.size() > 1) gtk_dialog_add_button(GTK_DIALOG(widget), dialog.buttons[1].c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.buttons.empty() ? "OK" : dialog.buttons[0].c_str(),
                          GTK_RESPONSE_ACCEPT);
    using P = Pending<std::function<void(bool)>>;
    // Owned by the signal closure from here on. Any response other than accept, such as closing
    // the dialog, reports false.
    auto* pending = new P{std::move(done)};
    g_signal_connect_data(widget, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                            auto* p = static_cast<P*>(data);
                            if (!p->answered) {
                              p->answered = true;
                              p->done(response == GTK_RESPONSE_ACCEPT);
                            }
                            // The dialog is destroyed only after the callback has run, and on
                            // every response.
                            gtk_widget_destroy(GTK_WIDGET(d));
                          }),
                          pending, [](gpointer data, GClosure*) { delete static_cast<P*>(data); }, GConnectFlags{});
    gtk_widget_show(widget);
  }

  void choose_files(FileDialog dialog, std::function<void(std::optional<std::vector<std::string>>)> done) override {
    // `save` takes precedence over `directory`; with neither set, the dialog opens existing files.
    GtkFileChooserAction action = dialog.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* widget = gtk_file_chooser_dialog_new(dialog.title.c_str(), parent_(), action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, dialog.save ? "_Save" : "_Open",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
    // Multiple selection applies only to opening; a save dialog always yields one name.
    gtk_file_chooser_set_select_multiple(chooser, dialog.multiple && !dialog.save);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, dialog.save);
    for (const auto& f : dialog.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      // Each extension becomes a glob, so "png" adds the pattern "*.png".
      for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    // An existing folder becomes the starting folder. A relative path in a save dialog is proposed
    // as the file name. Any other path is preselected as a file.
    if (dialog.default_path) {
      const char* path = dialog.default_path->c_str();
      if (g_file_test(path, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, path);
      else if (dialog.save && !g_path_is_absolute(path)) gtk_file_chooser_set_current_name(chooser, path);
      else gtk_file_chooser_set_filename(chooser, path);
    }
    using P = Pending<std::function<void(std::optional<std::vector<std::string>>)>>;
    auto* pending = new P{std::move(done)};
    g_signal_connect_data(widget, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                            auto* p = static_cast<P*>(data);
                            if (!p->answered) {
                              p->answered = true;
                              // Stays empty on cancel or close, which tells the caller no choice
                              // was made, not that an empty set was chosen.
                              std::optional<std::vector<std::string>> paths;
                              if (response == GTK_RESPONSE_ACCEPT) {
                                paths.emplace();
                                // The list and each name in it are owned by the caller, so both
                                // are freed after copying.
                                GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                                for (GSList* n = names; n; n = n->next) {
                                  paths->emplace_back(static_cast<char*>(n->data));
                                  g_free(n->data);
                                }
                                g_slist_free(names);
                              }
                              p->done(std::move(paths));
                            }
                            gtk_widget_destroy(GTK_WIDGET(d));
                          }),
                          pending, [](gpointer data, GClosure*) { delete static_cast<P*>(data); }, GConnectFlags{});
    gtk_widget_show(widget);
  }

 private:
  // Called anew each time a dialog or URI launch needs a parent window.
  std::function<GtkWindow*()> parent_;
};

}  // namespace

// The returned object keeps `parent` and calls it later, so whatever the function reads must
// outlive the desktop.
std::unique_ptr<Desktop> make_gtk_desktop(std::function<GtkWindow*()> parent) {
  return std::make_unique<GtkDesktop>(std::move(parent));
}

}  // namespace mv::window
