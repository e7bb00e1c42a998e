/*
 * Turns a fixed table of plug-in groups and their commands into the page's permission table: each
 * command becomes one key, and each key gets the same grant naming the window "main". Plug-in
 * scopes follow: "fs" gets an empty scope and "opener" one allow entry per URL pattern. The result
 * depends only on these constants.
 */
#include "config/capability.hpp"

#include <array>
#include <initializer_list>
#include <string_view>

namespace mv::config {
namespace {

// One row of the table: a group name and the command names granted in it.
struct GroupGrant {
  std::string_view group;
  std::initializer_list<std::string_view> commands;
};

// The shell's built-in groups first, then the plug-ins. `shell_version` reports the window shell's
// own version.
const std::initializer_list<GroupGrant> kGranted{
    {"app", {"bundle_type", "identifier", "name", "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size",
      "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
      "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
      "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme", "title"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"fs",
     {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"shell", {"open", "spawn"}},
};

// URL patterns for the opener scope; each one becomes its own allow entry.
constexpr std::array kOpenerUrls{"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

window::Authority build_authority() {
  window::Authority authority;
  const window::Grant main_window{true, {"main"}};
  // Keys take the form "plugin:<group>|<command>"; for example, the row "event" with "emit" gives
  // "plugin:event|emit". A command listed twice in a group would append a second grant under the
  // same key.
  for (const auto& row : kGranted)
    for (auto command : row.commands)
      authority.allowed["plugin:" + std::string(row.group) + "|" + std::string(command)].push_back(main_window);

  // Creates an "fs" scope entry whose allow list is empty.
  authority.plugin_scopes["fs"] = {};
  auto& opener = authority.plugin_scopes["opener"];
  for (const char* url : kOpenerUrls) opener.allow.push_back(json::Value{{"url", url}});
  return authority;
}

}  // namespace mv::config
