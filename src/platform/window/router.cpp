/*
 * Routes each page message. Messages that are not text or fail to parse are rejected. Otherwise
 * route_call uses the command name, the caller's window label, whether its page is local and the
 * access authority to decide whether the call is refused, a plug-in command or an application
 * command. Plug-in commands are looked up by group and name in the registered tables. Application
 * commands go to the configured handler with a responder over the same reply slot.
 */
#include "platform/window/router.hpp"

#include <algorithm>

#include "platform/window/bridge_message.hpp"

namespace mv::window {

Router::Router(RouterParts parts) : parts_(std::move(parts)) {
  // These are appended after the registered plug-ins, so the first-match search in run_plugin
  // reaches them last.
  parts_.plugins.push_back(&event_plugin());
  parts_.plugins.push_back(&app_plugin());
}

void Router::handle(const PageMessage& message, std::shared_ptr<ReplySlot> reply) {
  if (!message.is_text) return void(reply->reject("invalid IPC message: expected a JSON text"));
  auto parsed = parse_bridge_message(message.text);
  if (!parsed) return void(reply->reject(parsed.error()));

  Caller caller{message.window_label, is_local_page(message.page_uri, parts_.local_origins)};
  auto route = route_call(parsed->cmd, caller, parts_.context->authority);
  switch (route.kind) {
    case Route::Kind::refused:
      reply->reject(route.error);
      return;
    case Route::Kind::plugin_command:
      run_plugin(route, *parsed, reply);
      return;
    case Route::Kind::app_command:
      break;
  }
  // The name is copied before parsed->cmd is moved into the call, so the not-found text can still
  // use it.
  std::string name = parsed->cmd;
  CommandCall call{std::move(parsed->cmd), std::move(parsed->args), parts_.app, make_responder(reply)};
  // A missing handler, or one that returns false, gets a not-found rejection. A handler that takes
  // the call answers through the responder.
  if (!parts_.handler || !parts_.handler(std::move(call))) reply->reject(not_found_text(name));
}

void Router::run_plugin(const Route& route, const BridgeMessage& message, const std::shared_ptr<ReplySlot>& reply) {
  auto plugin = std::find_if(parts_.plugins.begin(), parts_.plugins.end(),
                             [&](const Plugin* p) { return p->name == route.group; });
  if (plugin == parts_.plugins.end()) return void(reply->reject(not_supported_text(message.cmd)));
  auto command = std::find_if((*plugin)->commands.begin(), (*plugin)->commands.end(),
                              [&](const PluginCommand& c) { return c.name == route.command; });
  if (command == (*plugin)->commands.end()) return void(reply->reject(not_supported_text(message.cmd)));

  // A group with no entry in plugin_scopes gets this empty Scope, so any check that needs an allow
  // match refuses everything.
  static const Scope kNoScope;
  const auto& scopes = parts_.context->authority.plugin_scopes;
  auto scope = scopes.find(route.group);
  PluginCall call{message.cmd,      route.command,     message.args, scope == scopes.end() ? kNoScope : scope->second,
                  *parts_.context, *parts_.desktop, *parts_.events, reply};
  command->run(call);
}

}  // namespace mv::window
