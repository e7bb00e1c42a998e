#pragma once
// Carries each page message to where it belongs: refused, a plug-in command, or the application's
// command handler; and makes sure it is answered exactly once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/acl.hpp"
#include "platform/window/bridge_message.hpp"
#include "platform/window/command_handler.hpp"
#include "platform/window/context.hpp"
#include "platform/window/desktop.hpp"
#include "platform/window/engine.hpp"
#include "platform/window/events.hpp"
#include "platform/window/plugin.hpp"
#include "platform/window/reply.hpp"

namespace mv::window {

struct RouterParts {
  const AppContext* context = nullptr;
  std::vector<const Plugin*> plugins;  // registered plug-ins; the event and app groups are added
  CommandHandler handler;
  Desktop* desktop = nullptr;
  std::shared_ptr<EventHub> events;
  std::shared_ptr<AppHandle> app;
  std::vector<std::string> local_origins;
};

class Router {
 public:
  explicit Router(RouterParts parts);
  void handle(const PageMessage& message, std::shared_ptr<ReplySlot> reply);

 private:
  void run_plugin(const Route& route, const BridgeMessage& message, const std::shared_ptr<ReplySlot>& reply);

  RouterParts parts_;
};

}  // namespace mv::window
