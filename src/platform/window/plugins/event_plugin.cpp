// The shell's event group: the page's listeners and page-side emits.

#include <array>

#include "platform/window/bridge_message.hpp"
#include "platform/window/plugin.hpp"
#include "platform/window/plugin_args.hpp"

namespace mv::window {
namespace {

// Reads event, then handler, and answers the listener id the event hub assigns. A refusal from the
// hub becomes the rejection.
void listen(PluginCall& call) {
  auto event = required_string(call, "event");
  if (!event) return void(call.reply->reject(event.error()));
  auto handler = required_u64(call, "handler");
  if (!handler) return void(call.reply->reject(handler.error()));
  auto id = call.events.listen(*event, *handler);
  if (!id) return void(call.reply->reject(id.error()));
  call.reply->resolve(*id);
}

void unlisten(PluginCall& call) {
  auto event = required_string(call, "event");
  if (!event) return void(call.reply->reject(event.error()));
  auto id = required_u64(call, "eventId");
  if (!id) return void(call.reply->reject(id.error()));
  // The hub's unlisten gives nothing back to check, so any well-formed pair of arguments resolves
  // null.
  call.events.unlisten(*event, *id);
  call.reply->resolve(nullptr);
}

// Sends a page event to the listeners of the one web view.
void deliver_from_page(PluginCall& call) {
  auto event = required_string(call, "event");
  if (!event) return void(call.reply->reject(event.error()));
  // required_string accepts any string, so the name rules are checked here.
  if (!valid_event_name(*event)) return void(call.reply->reject(invalid_args(call, "event", "invalid event name")));
  // A missing payload key gives a null payload. A present payload is copied as it stands.
  json::Value payload = nullptr;
  if (call.args.is_object())
    if (auto it = call.args.find("payload"); it != call.args.end()) payload = *it;
  // The payload is written to JSON text and passed through valid_utf8 before the hub delivers it.
  call.events.deliver(*event, valid_utf8(json::write(payload)));
  call.reply->resolve(nullptr);
}

void emit(PluginCall& call) { deliver_from_page(call); }

// The target names a window or web view by label; only "main" exists.
void emit_to(PluginCall& call) {
  auto target = required_value(call, "target");
  if (!target) return void(call.reply->reject(target.error()));
  // The target may be a bare label string or an object carrying a label key.
  const json::Value* label = &*target;
  if (target->is_object()) {
    auto it = target->find("label");
    label = it == target->end() ? nullptr : &*it;
  }
  bool is_main = label && label->is_string() && label->get<std::string>() == "main";
  // "main", {"label":"main"} and {"kind":"Any"} all deliver. {"label":"other"} only checks that an
  // event string is present and then resolves null.
  bool any = target->is_object() && target->value("kind", json::Value()) == "Any";
  if (!is_main && !any) {
    auto event = required_string(call, "event");
    if (!event) return void(call.reply->reject(event.error()));
    return void(call.reply->resolve(nullptr));  // no such window: nobody to deliver to
  }
  deliver_from_page(call);
}

// emit and emit_to end in the same deliver_from_page path.
constexpr std::array kCommands{
    PluginCommand{"listen", listen},
    PluginCommand{"unlisten", unlisten},
    PluginCommand{"emit", emit},
    PluginCommand{"emit_to", emit_to},
};

}  // namespace

const Plugin& event_plugin() {
  static const Plugin plugin{"event", kCommands, {}};
  return plugin;
}

}  // namespace mv::window
