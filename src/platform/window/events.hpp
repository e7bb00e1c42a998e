#pragma once
// Page event listeners and the broadcast of back-end events to them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/window/command_handler.hpp"
#include "platform/window/reply.hpp"

namespace mv::window {

// Event names: letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name);

// window.__MORVELLAN_IPC__ && window.__MORVELLAN_IPC__.deliver({"event":...,"handler":N,"payload":...})
std::string delivery_script(std::string_view event, std::uint64_t handler, std::string_view payload_json);

// The listeners of the web view. Main thread only.
class EventHub {
 public:
  explicit EventHub(std::function<void(std::string)> evaluate);

  // Registers the page's handler number for an event; answers the new listener id.
  Result<std::uint64_t> listen(std::string_view event, std::uint64_t handler);
  void unlisten(std::string_view event, std::uint64_t listener_id);
  // Runs one delivery script per listener of the event.
  void deliver(std::string_view event, std::string_view payload_json);
  std::size_t listener_count(std::string_view event) const;

 private:
  struct Listener {
    std::uint64_t id;
    std::uint64_t handler;
  };
  std::function<void(std::string)> evaluate_;
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
  std::uint64_t next_id_ = 1;
};

// The application handle commands keep to emit events; safe from any thread.
std::shared_ptr<AppHandle> make_app_handle(std::shared_ptr<EventHub> hub, MainThread main);

}  // namespace mv::window
