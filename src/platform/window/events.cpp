/*
 * Tracks which page handlers listen to which event and delivers events by evaluating one script
 * per listener in the web view. Listening, unlistening and delivery run on the main thread.
 * HubAppHandle lets any thread emit: it serialises the payload where it is called and posts the
 * delivery to the main thread.
 */
#include "platform/window/events.hpp"

#include <algorithm>

#include "platform/window/bridge_message.hpp"

namespace mv::window {
namespace {

class HubAppHandle final : public AppHandle {
 public:
  HubAppHandle(std::shared_ptr<EventHub> hub, MainThread main) : hub_(std::move(hub)), main_(std::move(main)) {}

  void emit(std::string_view event, const json::Value& payload) override {
    // Serialising and UTF-8 repair happen on the caller's thread, so only plain strings cross
    // threads. The captured hub pointer keeps the hub alive until the posted task runs.
    std::string text = valid_utf8(json::write(payload));
    main_.post([hub = hub_, event = std::string(event), text = std::move(text)] { hub->deliver(event, text); });
  }

 private:
  std::shared_ptr<EventHub> hub_;
  MainThread main_;
};

bool event_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

}  // namespace

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), event_char);
}

std::string delivery_script(std::string_view event, std::uint64_t handler, std::string_view payload_json) {
  // The event name is JSON-encoded as a string. payload_json is pasted in raw, so it must already
  // be JSON text.
  std::string msg = "{\"event\":" + json::write(json::Value(std::string(event))) +
                    ",\"handler\":" + std::to_string(handler) + ",\"payload\":" + std::string(payload_json) + "}";
  // The guard makes the script a no-op in a page that has no IPC object.
  return "window.__MORVELLAN_IPC__ && window.__MORVELLAN_IPC__.deliver(" + msg + ")";
}

EventHub::EventHub(std::function<void(std::string)> evaluate) : evaluate_(std::move(evaluate)) {}

Result<std::uint64_t> EventHub::listen(std::string_view event, std::uint64_t handler) {
  if (!valid_event_name(event)) {
    return make_error("invalid event name: event names may hold only letters, digits, '-', '/', ':' and '_'");
  }
  // Ids come from one counter shared by all events, start at 1 and are never handed out twice by
  // the same hub.
  auto id = next_id_++;
  auto it = listeners_.find(event);
  if (it == listeners_.end()) it = listeners_.emplace(std::string(event), std::vector<Listener>{}).first;
  it->second.push_back({id, handler});
  return id;
}

void EventHub::unlisten(std::string_view event, std::uint64_t listener_id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  std::erase_if(it->second, [&](const Listener& l) { return l.id == listener_id; });
  // Removing the emptied entry keeps the map from growing with dead event names; listener_count
  // then answers 0.
  if (it->second.empty()) listeners_.erase(it);
}

void EventHub::deliver(std::string_view event, std::string_view payload_json) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  auto listeners = it->second;  // a delivery may not change the list under us
  for (const auto& l : listeners) evaluate_(delivery_script(event, l.handler, payload_json));
}

std::size_t EventHub::listener_count(std::string_view event) const {
  auto it = listeners_.find(event);
  return it == listeners_.end() ? 0 : it->second.size();
}

std::shared_ptr<AppHandle> make_app_handle(std::shared_ptr<EventHub> hub, MainThread main) {
  return std::make_shared<HubAppHandle>(std::move(hub), std::move(main));
}

}  // namespace mv::window
