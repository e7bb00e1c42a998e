// The URL and file opener: addresses within the opener scope and revealing files, both with the
// system's default handlers.

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/window/glob.hpp"
#include "platform/window/plugin.hpp"
#include "platform/window/plugin_args.hpp"

namespace mv::window {
namespace {

// Sends a primary click without Meta or Alt on a link that opens a new window (target _blank, or
// Ctrl or Shift held) to an http, https, mailto or tel address of another origin to the system.
constexpr std::string_view kPageScript = R"js((function () {
  function invoke(cmd, args) {
    return window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: cmd, args: args }));
  }
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.composedPath().find(function (el) { return el instanceof Node && el.nodeName.toUpperCase() === 'A'; });
    if (!a || !a.href) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(a.href); } catch (_) { return; }
    if (url.origin === window.location.origin) return;
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href });
  });
})();)js";

bool pattern_matches(const json::Value& entry, std::string_view url) {
  if (!entry.is_object()) return false;
  auto it = entry.find("url");
  return it != entry.end() && it->is_string() && glob_match(it->get<std::string>(), url);
}

bool url_in_scope(const Scope& scope, std::string_view url) {
  auto matches = [&](const json::Value& e) { return pattern_matches(e, url); };
  return std::any_of(scope.allow.begin(), scope.allow.end(), matches) &&
         std::none_of(scope.deny.begin(), scope.deny.end(), matches);
}

void open_url(PluginCall& call) {
  auto url = required_string(call, "url");
  if (!url) return void(call.reply->reject(url.error()));
  auto with = optional_string(call, "with");
  if (!with) return void(call.reply->reject(with.error()));
  if (!url_in_scope(call.scope, *url)) return void(call.reply->reject("url not allowed by the opener scope: " + *url));
  if (*with) return void(call.reply->reject("opening with a chosen program is not supported"));
  auto opened = call.desktop.open_uri(*url);
  if (!opened) return void(call.reply->reject(opened.error()));
  call.reply->resolve(nullptr);
}

// Takes `paths` (a list) or `path`; every path must be absolute and exist.
void reveal_item_in_dir(PluginCall& call) {
  std::vector<std::string> paths;
  const json::Value* list = nullptr;
  if (call.args.is_object())
    if (auto it = call.args.find("paths"); it != call.args.end()) list = &*it;
  if (list) {
    if (!list->is_array()) return void(call.reply->reject(invalid_args(call, "paths", json::invalid_type(*list, "a sequence"))));
    for (const auto& p : *list) {
      auto s = json::read_string(p);
      if (!s) return void(call.reply->reject(invalid_args(call, "paths", s.error())));
      paths.push_back(std::move(s).value());
    }
  } else {
    auto path = required_string(call, "path");
    if (!path) return void(call.reply->reject(path.error()));
    paths.push_back(std::move(path).value());
  }
  if (paths.empty()) return void(call.reply->reject("no path to reveal"));
  for (const auto& p : paths) {
    std::error_code ec;
    if (!std::filesystem::path(p).is_absolute() || !std::filesystem::exists(p, ec)) {
      return void(call.reply->reject("path does not exist: " + p));
    }
  }
  auto revealed = call.desktop.reveal(paths);
  if (!revealed) return void(call.reply->reject(revealed.error()));
  call.reply->resolve(nullptr);
}

constexpr std::array kCommands{
    PluginCommand{"open_url", open_url},
    PluginCommand{"reveal_item_in_dir", reveal_item_in_dir},
};

}  // namespace

const Plugin& opener_plugin() {
  static const Plugin plugin{"opener", kCommands, kPageScript};
  return plugin;
}

}  // namespace mv::window
