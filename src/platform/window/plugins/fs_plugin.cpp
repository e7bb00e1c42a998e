// The file system: the granted read-only commands and mkdir, each checked against the plug-in's
// path scope. The application's scope is empty, so every path is refused.

#include <algorithm>
#include <array>

#include "platform/window/bridge_message.hpp"
#include "platform/window/glob.hpp"
#include "platform/window/plugin.hpp"
#include "platform/window/plugin_args.hpp"

namespace mv::window {
namespace {

bool entry_matches(const json::Value& entry, std::string_view path) {
  const json::Value* pattern = &entry;
  if (entry.is_object()) {
    auto it = entry.find("path");
    if (it == entry.end()) return false;
    pattern = &*it;
  }
  return pattern->is_string() && glob_match(pattern->get<std::string>(), path);
}

bool path_in_scope(const Scope& scope, std::string_view path) {
  auto matches = [&](const json::Value& e) { return entry_matches(e, path); };
  return std::any_of(scope.allow.begin(), scope.allow.end(), matches) &&
         std::none_of(scope.deny.begin(), scope.deny.end(), matches);
}

void path_command(PluginCall& call) {
  auto path = required_string(call, "path");
  if (!path) return void(call.reply->reject(path.error()));
  if (!path_in_scope(call.scope, *path)) return void(call.reply->reject("forbidden path: " + *path));
  call.reply->reject(not_supported_text(call.cmd));
}

// Line readers are opened by read_text_file_lines, which the empty scope never lets through.
void read_text_file_lines_next(PluginCall& call) {
  auto rid = required_u64(call, "rid");
  if (!rid) return void(call.reply->reject(rid.error()));
  call.reply->reject("unknown resource id " + std::to_string(*rid));
}

constexpr std::array kCommands{
    PluginCommand{"exists", path_command},
    PluginCommand{"mkdir", path_command},
    PluginCommand{"read_dir", path_command},
    PluginCommand{"read_file", path_command},
    PluginCommand{"read_text_file", path_command},
    PluginCommand{"read_text_file_lines", path_command},
    PluginCommand{"read_text_file_lines_next", read_text_file_lines_next},
};

}  // namespace

const Plugin& fs_plugin() {
  static const Plugin plugin{"fs", kCommands, {}};
  return plugin;
}

}  // namespace mv::window
