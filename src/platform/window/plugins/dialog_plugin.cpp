// Native dialogs: message, ask, confirm, open and save.

#include <array>

#include "platform/window/plugin.hpp"
#include "platform/window/plugin_args.hpp"

namespace mv::window {
namespace {

// Replaces alert with a native message box (the call returns at once) and confirm with an
// asynchronous native confirmation that returns a promise of the choice.
constexpr std::string_view kPageScript = R"js((function () {
  function invoke(cmd, args) {
    return window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: cmd, args: args }))
      .then(function (text) {
        var answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
  }
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message) });
  };
  window.confirm = async function (message) {
    return await invoke('plugin:dialog|confirm', { message: String(message) });
  };
})();)js";

// Maps the page's kind strings to MessageKind. Matching is exact, so "Info" is refused.
struct KindName {
  std::string_view name;
  MessageKind kind;
};
constexpr std::array kKinds{KindName{"info", MessageKind::info}, KindName{"warning", MessageKind::warning},
                            KindName{"error", MessageKind::error}};

// Reads message, title and kind; the labels are read by the caller.
Result<MessageDialog> read_message(PluginCall& call) {
  // The arguments are read in order and the first failure is returned, so a call with no message
  // and a bad title reports only the message.
  auto message = required_string(call, "message");
  if (!message) return Error{message.error()};
  auto title = optional_string(call, "title");
  if (!title) return Error{title.error()};
  auto kind = optional_string(call, "kind");
  if (!kind) return Error{kind.error()};
  // The title defaults to the package name and the kind to info. The buttons start empty and are
  // filled by show.
  MessageDialog dialog{title->value_or(call.context.package.name), std::move(message).value(), MessageKind::info, {}};
  if (*kind) {
    auto row = std::find_if(kKinds.begin(), kKinds.end(), [&](const KindName& k) { return k.name == **kind; });
    // For example, kind "fatal" on message gives "invalid args `kind` for command `message`:
    // unknown dialog kind fatal".
    if (row == kKinds.end()) return make_error(invalid_args(call, "kind", "unknown dialog kind " + **kind));
    dialog.kind = row->kind;
  }
  return dialog;
}

// Shows a message with the given label keys and defaults; answers the choice, or null when
// `answer_choice` is false.
void show(PluginCall& call, std::initializer_list<std::pair<std::string_view, std::string_view>> labels,
          bool answer_choice) {
  auto dialog = read_message(call);
  if (!dialog) return void(call.reply->reject(dialog.error()));
  // Buttons are appended in the order of the list, so ask gets Yes then No. A label that is absent
  // or null takes its fallback text.
  for (const auto& [key, fallback] : labels) {
    auto label = optional_string(call, key);
    if (!label) return void(call.reply->reject(label.error()));
    dialog->buttons.push_back(label->value_or(std::string(fallback)));
  }
  // The callback keeps its own pointer to the reply slot, so the slot stays alive until the dialog
  // closes. When answer_choice is false, the page gets null whichever button was pressed.
  call.desktop.show_message(std::move(dialog).value(), [reply = call.reply, answer_choice](bool accepted) {
    if (answer_choice) reply->resolve(accepted);
    else reply->resolve(nullptr);
  });
}

// message shows one button and answers null, while ask and confirm answer the accepted flag as a
// bool.
void message(PluginCall& call) { show(call, {{"okButtonLabel", "OK"}}, false); }
void ask(PluginCall& call) { show(call, {{"yesButtonLabel", "Yes"}, {"noButtonLabel", "No"}}, true); }
void confirm(PluginCall& call) { show(call, {{"okButtonLabel", "OK"}, {"cancelButtonLabel", "Cancel"}}, true); }

// No args object, no filters key or a null filters value all give an empty list. Any malformed
// entry fails the whole argument with the type text of the first bad value.
Result<std::vector<FileFilter>> read_filters(PluginCall& call) {
  std::vector<FileFilter> filters;
  if (!call.args.is_object()) return filters;
  auto it = call.args.find("filters");
  if (it == call.args.end() || it->is_null()) return filters;
  auto bad = [&](const json::Value& v, std::string_view expected) {
    return make_error(invalid_args(call, "filters", json::invalid_type(v, expected)));
  };
  if (!it->is_array()) return bad(*it, "a sequence");
  for (const auto& f : *it) {
    if (!f.is_object()) return bad(f, "struct DialogFilter");
    FileFilter filter;
    auto name = f.find("name");
    // An absent key is reported through a default-constructed json::Value in the type error.
    if (name == f.end() || !name->is_string()) return bad(name == f.end() ? json::Value() : *name, "a string");
    filter.name = name->get<std::string>();
    auto exts = f.find("extensions");
    if (exts == f.end() || !exts->is_array()) return bad(exts == f.end() ? json::Value() : *exts, "a sequence");
    for (const auto& e : *exts) {
      // A single non-string extension, as in ["md", 3], rejects the whole filters argument.
      if (!e.is_string()) return bad(e, "a string");
      filter.extensions.push_back(e.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// A save dialog never reads multiple or directory, so both keep FileDialog's defaults, and any
// value given for them is ignored, even one of the wrong type.
Result<FileDialog> read_file_dialog(PluginCall& call, bool save) {
  FileDialog dialog;
  dialog.save = save;
  auto title = optional_string(call, "title");
  if (!title) return Error{title.error()};
  dialog.title = title->value_or(call.context.package.name);
  auto filters = read_filters(call);
  if (!filters) return Error{filters.error()};
  dialog.filters = std::move(filters).value();
  auto default_path = optional_string(call, "defaultPath");
  if (!default_path) return Error{default_path.error()};
  dialog.default_path = std::move(default_path).value();
  if (!save) {
    auto multiple = optional_bool(call, "multiple");
    if (!multiple) return Error{multiple.error()};
    auto directory = optional_bool(call, "directory");
    if (!directory) return Error{directory.error()};
    dialog.multiple = multiple->value_or(false);
    dialog.directory = directory->value_or(false);
  }
  return dialog;
}

void choose(PluginCall& call, bool save) {
  auto dialog = read_file_dialog(call, save);
  if (!dialog) return void(call.reply->reject(dialog.error()));
  // This is read before the dialog is moved into choose_files, because the callback still needs
  // it.
  bool multiple = dialog->multiple;
  call.desktop.choose_files(std::move(dialog).value(),
                            [reply = call.reply, multiple](std::optional<std::vector<std::string>> paths) {
                              // A cancelled dialog (nullopt) and an empty selection both answer
                              // null.
                              if (!paths || paths->empty()) return void(reply->resolve(nullptr));
                              if (multiple) return void(reply->resolve(*paths));
                              // In single mode only the first path is answered, so ["/a", "/b"]
                              // gives "/a".
                              reply->resolve(paths->front());
                            });
}

void open(PluginCall& call) { choose(call, false); }
void save(PluginCall& call) { choose(call, true); }

constexpr std::array kCommands{
    PluginCommand{"ask", ask},   PluginCommand{"confirm", confirm}, PluginCommand{"message", message},
    PluginCommand{"open", open}, PluginCommand{"save", save},
};

}  // namespace

// Built on the first call and returned by the same reference afterwards; its page script replaces
// alert and confirm.
const Plugin& dialog_plugin() {
  static const Plugin plugin{"dialog", kCommands, kPageScript};
  return plugin;
}

}  // namespace mv::window
