// The shell: opening targets that pass its built-in rule, and spawning programs in its scope.

#include <array>

#include "platform/regex/regex.hpp"
#include "platform/window/bridge_message.hpp"
#include "platform/window/plugin.hpp"
#include "platform/window/plugin_args.hpp"

namespace mv::window {
namespace {

// Once the document is ready, sends a click inside a target="_blank" link to an http, https,
// mailto or tel address to the system shell. It listens on the body, so it sees the click before
// the opener's window listener, which then finds it taken.
constexpr std::string_view kPageScript = R"js((function () {
  function invoke(cmd, args) {
    return window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: cmd, args: args }));
  }
  function install() {
    document.body.addEventListener('click', function (e) {
      var a = e.target instanceof Element ? e.target.closest('a') : null;
      if (!a || !a.href || a.target !== '_blank') return;
      if (!/^(https?:\/\/|mailto:|tel:)/.test(a.href)) return;
      e.preventDefault();
      invoke('plugin:shell|open', { path: a.href });
    });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', install);
  else install();
})();)js";

// The plug-in's built-in rule for what `open` may open.
constexpr std::string_view kOpenRule = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

const regex::Regex& open_rule() {
  static const regex::Regex rule = [] {
    auto compiled = regex::Regex::compile(kOpenRule);
    if (!compiled) throw std::logic_error("shell open rule: " + compiled.error());
    return std::move(compiled).value();
  }();
  return rule;
}

void open(PluginCall& call) {
  auto path = required_string(call, "path");
  if (!path) return void(call.reply->reject(path.error()));
  auto with = optional_string(call, "with");
  if (!with) return void(call.reply->reject(with.error()));
  regex::Match match;
  if (!open_rule().search(*path, 0, match)) {
    return void(call.reply->reject("target not allowed by the shell's open rule " + std::string(kOpenRule) + ": " + *path));
  }
  if (*with) return void(call.reply->reject("opening with a chosen program is not supported"));
  auto opened = call.desktop.open_uri(*path);
  if (!opened) return void(call.reply->reject(opened.error()));
  call.reply->resolve(nullptr);
}

bool program_in_scope(const Scope& scope, std::string_view program) {
  for (const auto& entry : scope.allow)
    if (entry.is_object() && entry.value("name", json::Value()) == program) return true;
  return false;
}

void spawn(PluginCall& call) {
  auto program = required_string(call, "program");
  if (!program) return void(call.reply->reject(program.error()));
  if (!program_in_scope(call.scope, *program)) {
    return void(call.reply->reject("program not allowed on the configured shell scope: " + *program));
  }
  call.reply->reject(not_supported_text(call.cmd));
}

constexpr std::array kCommands{
    PluginCommand{"open", open},
    PluginCommand{"spawn", spawn},
};

}  // namespace

const Plugin& shell_plugin() {
  static const Plugin plugin{"shell", kCommands, kPageScript};
  return plugin;
}

}  // namespace mv::window
