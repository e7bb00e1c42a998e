#pragma once
// A plug-in: a command group the page reaches as "plugin:{name}|{command}", with an optional page
// script. Plug-ins are static tables; each command answers through the call's reply.

#include <memory>
#include <span>
#include <string_view>

#include "platform/json/json.hpp"
#include "platform/window/context.hpp"
#include "platform/window/desktop.hpp"
#include "platform/window/engine.hpp"
#include "platform/window/events.hpp"
#include "platform/window/reply.hpp"

namespace mv::window {

struct PluginCall {
  std::string_view cmd;      // the name as sent: "plugin:opener|open_url"
  std::string_view command;  // "open_url"
  const json::Value& args;
  const Scope& scope;  // the plug-in's scope from the access authority
  const AppContext& context;
  Desktop& desktop;
  EventHub& events;
  std::shared_ptr<ReplySlot> reply;
};

struct PluginCommand {
  std::string_view name;
  void (*run)(PluginCall& call);
};

struct Plugin {
  std::string_view name;
  std::span<const PluginCommand> commands;
  std::string_view page_script;  // empty when the plug-in has none
};

// The four plug-ins registered at start-up.
const Plugin& opener_plugin();
const Plugin& shell_plugin();
const Plugin& dialog_plugin();
const Plugin& fs_plugin();

// The shell's own groups, always present.
const Plugin& event_plugin();
const Plugin& app_plugin();

}  // namespace mv::window
